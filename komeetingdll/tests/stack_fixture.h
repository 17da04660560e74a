#pragma once
// Whole-stack fixture: a real local cloud program and participants, each a
// process of its own (komeetingdll_stack_participant) with its own home and
// runtime folder, running the real controller, adapter, signalling and web
// API libraries against that one cloud.
#include <gtest/gtest.h>

#include <localcloud/localcloudscript.h>
#include <testsupport/childprocess.h>
#include <testsupport/temphome.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// How a participant is started elsewhere: a command in front of it (such as
// "ip netns exec <ns>"), more environment, and the text of its settings file
// ("user_data/sys_cfg.ini" of its user data folder) written before it starts.
struct StackLaunch {
    std::vector<std::string> prefix;
    std::vector<std::pair<std::string, std::string>> environment;
    std::string settings;
};

class StackParticipant final {
public:
    // `home` is this participant's own folder; `cloudDir` the shared cloud.
    StackParticipant(const std::string& home, const std::string& cloudDir);
    StackParticipant(const std::string& home, const std::string& cloudDir, const StackLaunch& launch);
    ~StackParticipant();

    bool send(const std::string& command);
    // Sends a command and waits for its result line; INT32_MIN on time-out.
    int run(const std::string& command, int timeoutMs = 10000);
    // Creates nothing: signs in with an account the cloud knows and waits
    // until the user information is loaded.
    bool signIn(const std::string& phone, const std::string& password);

    // Number of lines so far: a mark to wait from.
    size_t mark();
    // Waits for a line at or after `from` starting with `prefix`; the line,
    // or nullopt-like empty with false.
    bool waitLine(const std::string& prefix, size_t from, std::string* line = nullptr, int timeoutMs = 15000);
    bool waitMsg(int id, size_t from, std::string* line = nullptr, int timeoutMs = 15000)
    {
        return waitLine("MSG " + std::to_string(id) + " ", from, line, timeoutMs);
    }
    // Lines at or after `from` that start with `prefix`.
    std::vector<std::string> linesWith(const std::string& prefix, size_t from = 0);
    // The controller's state as "key=value" words of a STATE line.
    std::string state(const std::string& key);
    std::string dump(size_t from = 0);
    // Stops or continues the participant's process (SIGSTOP / SIGCONT).
    void signal(int number);

    int customerId = 0;
    std::string deviceId;
    int deviceType = 0;
    std::string roomId;

private:
    void readLoop();

    km::test::TempDir m_program;
    std::unique_ptr<km::test::ChildProcess> m_child;
    std::thread m_reader;
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<std::string> m_lines;
    bool m_ended = false;
};

class StackTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new participant with an account of its own (phone 1380000000<n>).
    StackParticipant& AddSignedIn(const std::string& nickname);
    // The cloud's global meeting id of a running meeting number.
    std::string GlobalId(const std::string& meetingNumber);
    // `host` starts its own meeting and `guest` enters it.
    void HostWithGuest(StackParticipant& host, StackParticipant& guest, std::string& number, std::string& gid);
    pid_t CloudPid() const { return m_cloud ? m_cloud->pid() : -1; }

    km::test::TempDir m_root;
    std::string m_cloudDir;
    std::unique_ptr<km::test::ChildProcess> m_cloud;
    std::unique_ptr<localcloud::LocalCloudScript> m_script;
    std::vector<std::unique_ptr<StackParticipant>> m_participants;
};
