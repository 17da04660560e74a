// A worker with rounds of its own between its items: each round comes once
// the items waiting are handled, or once the wait it asked for passed.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "streamworker.h"

namespace {

using kortc::StreamWorker;
using namespace std::chrono_literals;

// What the worker did, in order: "item N" and "tick (N waiting)".
struct Journal {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::string> lines;
    int ticks = 0;

    void Add(std::string line, bool tick)
    {
        std::lock_guard<std::mutex> lock(mu);
        lines.push_back(std::move(line));
        ticks += tick ? 1 : 0;
        cv.notify_all();
    }
    bool WaitTicks(int n)
    {
        std::unique_lock<std::mutex> lock(mu);
        return cv.wait_for(lock, 10s, [&] { return ticks >= n; });
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(mu);
        return lines;
    }
};

TEST(StreamWorkerTicking, ARoundComesAfterTheItemsWaitingNotBetweenThem)
{
    Journal journal;
    std::mutex gateMu;
    std::condition_variable gateCv;
    bool gateOpen = false;
    StreamWorker<int> worker;
    worker.StartTicking(
        "test-tick", 0,
        [&](int& item) {
            if (item == 0) {
                std::unique_lock<std::mutex> lock(gateMu);
                gateCv.wait(lock, [&] { return gateOpen; });
            }
            journal.Add("item " + std::to_string(item), false);
        },
        1h,
        [&] {
            journal.Add("tick (" + std::to_string(worker.Waiting()) + " waiting)", true);
            return std::chrono::milliseconds(1h);
        });
    // Item 0 holds the worker while 1..3 are handed over behind it.
    worker.Post(0);
    worker.Post(1);
    worker.Post(2);
    worker.Post(3);
    {
        std::lock_guard<std::mutex> lock(gateMu);
        gateOpen = true;
    }
    gateCv.notify_all();
    ASSERT_TRUE(journal.WaitTicks(1));
    worker.Post(4);
    ASSERT_TRUE(journal.WaitTicks(2));
    worker.Stop();
    EXPECT_EQ(journal.Lines(), (std::vector<std::string>{"item 0", "item 1", "item 2", "item 3", "tick (0 waiting)",
                                                          "item 4", "tick (0 waiting)"}));
}

TEST(StreamWorkerTicking, RoundsComeWithoutItemsAsOftenAsTheyAsk)
{
    Journal journal;
    StreamWorker<int> worker;
    // A first wait of an hour, then a millisecond: the rounds come only once
    // the first item has woken the worker, and then on their own.
    worker.StartTicking(
        "test-tickwait", 0, [&](int& item) { journal.Add("item " + std::to_string(item), false); }, 1h,
        [&] {
            journal.Add("tick", true);
            return std::chrono::milliseconds(1);
        });
    worker.Post(7);
    ASSERT_TRUE(journal.WaitTicks(5));
    worker.Stop();
    const auto lines = journal.Lines();
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines.front(), "item 7");
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], "tick") << i;
}

TEST(StreamWorkerTicking, StopEndsALongWaitAndNoRoundFollowsIt)
{
    Journal journal;
    StreamWorker<int> worker;
    worker.StartTicking(
        "test-tickstop", 0, [&](int& item) { journal.Add("item " + std::to_string(item), false); }, 1h,
        [&] {
            journal.Add("tick", true);
            return std::chrono::milliseconds(1h);
        });
    worker.Post(1);
    ASSERT_TRUE(journal.WaitTicks(1));
    // Waiting an hour now: a stop that did not wake it would hang here.
    worker.Stop();
    EXPECT_FALSE(worker.Post(2));
    EXPECT_EQ(journal.Lines(), (std::vector<std::string>{"item 1", "tick"}));
}

} // namespace
