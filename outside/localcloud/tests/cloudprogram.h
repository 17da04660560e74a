#pragma once
// Test helpers shared by the tests that run the cloud program itself: the
// program on a data folder of its own, the wall clock in milliseconds as
// the cloud stamps its records, and the keeping of a socket's JSON messages.

#include "wire/cloudhttp.h"
#include "wire/cloudlocator.h"
#include "testsupport/childprocess.h"
#include "testsupport/scopedenv.h"
#include "testsupport/temphome.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace cloudtest {

inline long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The cloud program on a data folder of its own; the test's sign-ins,
// scripts and clients reach it through that folder.
class CloudProgram {
public:
    CloudProgram()
    {
        m_process = std::make_unique<km::test::ChildProcess>(km::test::binDir() + "/localcloud",
                                                             std::vector<std::string>{"--data", m_dir.path()});
        std::string line;
        if (m_process->readLine(line, 20000)) {
            std::istringstream in(line);
            std::string word;
            in >> word >> m_port;
        }
        m_env.set("KM_LOCALCLOUD_DIR", m_dir.path());
        localcloud::ForgetKnownPort();
    }
    int port() const { return m_port; }
    const std::string& folder() const { return m_dir.path(); }

private:
    km::test::TempDir m_dir;
    km::test::ScopedEnv m_env;
    std::unique_ptr<km::test::ChildProcess> m_process;
    int m_port = 0;
};

// Keeps one message a socket got, when it is JSON, and wakes whoever waits on `arrived`.
inline void KeepJsonMessage(const std::string& text, std::mutex& mutex, std::vector<Json::Value>& got,
                            std::condition_variable* arrived = nullptr)
{
    Json::Value m;
    if (!localcloud::ParseJsonText(text, m))
        return;
    std::lock_guard<std::mutex> lock(mutex);
    got.push_back(m);
    if (arrived)
        arrived->notify_all();
}

} // namespace cloudtest
