#pragma once
// The common ground of the service tests that reach the local cloud: a
// private home, the cloud and its scripting, a board login, a driven clock
// and a pump of this thread's task.

#include <Common/threadpool.h>
#include <localcloud/localcloudscript.h>
#include <localcloud/localcloudserver.h>
#include <testsupport/fakeclock.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace servicetest {

// One driven clock for the test program; `Util::Tick` reads it while a
// fixture asked for it.
km::test::FakeClock& Clock();

// Runs this thread's task (its inbox and timers) until pred holds; false when
// the real-time limit passes first.
template <typename Pred>
bool Pump(Pred pred, int limitMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        int busy = 0;
        ThreadPoolV4::DispatchInternal(&busy);
        if (pred())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

class CloudTest : public ::testing::Test {
protected:
    // Starts the cloud, seeds a board login (`token` for user `user`), points
    // the configuration at a private folder and starts the HTTPS library.
    // With `guest` the user cache holds that guest and its token.
    void StartCloud(const std::string& token, const std::string& user, bool drivenClock, bool guest);
    void TearDown() override;
    // A file of `size` bytes in the private folder; its full path.
    std::wstring MakeFile(const std::string& name, size_t size, std::string* content = nullptr);
    std::wstring Folder() const { return std::wstring(m_dir.path().begin(), m_dir.path().end()); }

    km::test::TempHome m_home;
    km::test::TempDir m_dir;
    localcloud::LocalCloudServer m_server;
    std::unique_ptr<localcloud::LocalCloudScript> m_script;

private:
    bool m_driven = false;
};

} // namespace servicetest
