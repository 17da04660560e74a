#pragma once
// Common ground of the channel and role tests: a private home with its own
// local cloud, a board websocket logged in as a guest user through the real
// websocket library, a driven tick clock, a pump of this thread's task, and
// records to send.

#include <Common/path.h>
#include <Common/threadpool.h>
#include <Common/tickcount.h>
#include <Common/xdata/records.h>
#include <ZedUdidudOre/zedudidudore.h>
#include <localcloud/localcloudscript.h>
#include <localcloud/localcloudserver.h>
#include <testsupport/fakeclock.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace channeltest {

km::test::FakeClock& Clock();

// Runs this thread's task until pred holds; false when the real-time limit
// passes first.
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

// A stroke of `points` dots from (10, 10) on, one per millisecond from `t0`.
std::shared_ptr<IntermediateActionStroke> Stroke(uint32_t uid, uint64_t seq, int points, int64_t t0 = 1000,
                                                 float x0 = 10.0f);
// The dots of every stroke of a list, by object id, in order.
size_t DotCount(const IntermediateActionList& actions);

// A cloud of this test's own and a board socket logged in as `user`.
class BoardCloudTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Logs the websocket library in as `user` (a board token is seeded).
    void ConnectBoard(const std::string& user);
    // A signature of the IM login information for `user`.
    std::string ImSignature(const std::string& user);
    // Logs the IM tunnel in as `user` and joins "room-1" (logged out at
    // tear-down).
    void LogInIm(const std::string& user);

    km::test::TempHome m_home;
    localcloud::LocalCloudServer m_server;
    std::unique_ptr<localcloud::LocalCloudScript> m_script;
    int m_tokens = 0;
    bool m_im_logged_in = false;
};

} // namespace channeltest
