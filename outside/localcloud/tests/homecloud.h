#pragma once
// Test helper: the cloud program on the default data folder of the test's
// home, found as its own tools find it, its memory figures read from /proc;
// stopped with SIGTERM and its exit checked.

#include "rawsocket.h"

#include "wire/cloudhttp.h"
#include "wire/cloudlocator.h"
#include "testsupport/childprocess.h"
#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

class HomeCloud {
public:
    // Starts it and waits until it answers; a fatal failure of the test when it does not.
    void start()
    {
        m_folder = localcloud::DefaultDataFolder();
        m_process = std::make_unique<km::test::ChildProcess>(
            km::test::binDir() + "/localcloud", std::vector<std::string>{"--data", m_folder, "--idle-exit", "120"});
        std::string line;
        ASSERT_TRUE(m_process->readLine(line, 20000)) << "the cloud did not start";
        m_port = localcloud::FindRunning();
        ASSERT_GT(m_port, 0);
        // Up and answering before its size is taken.
        Json::Value health;
        ASSERT_EQ(localcloud::GetJson("/_health", health), 200);
    }
    // Ends it as a service manager would; it must leave cleanly.
    void stop()
    {
        if (!m_process)
            return;
        m_process->kill(SIGTERM);
        EXPECT_EQ(m_process->wait(), 0);
    }

    int port() const { return m_port; }
    const std::string& folder() const { return m_folder; }
    pid_t pid() const { return m_process ? m_process->pid() : -1; }

    // A "Vm..." figure of the program (VmRSS, VmHWM), in bytes; -1 when absent.
    long long vmBytes(const std::string& field) const { return VmBytes(std::to_string(pid()), field); }
    // Starts the program's peak resident size (VmHWM) again from what it holds now.
    bool resetPeak() const
    {
        std::ofstream out("/proc/" + std::to_string(pid()) + "/clear_refs");
        out << "5";
        out.flush();
        return out.good();
    }

private:
    std::string m_folder;
    std::unique_ptr<km::test::ChildProcess> m_process;
    int m_port = 0;
};
