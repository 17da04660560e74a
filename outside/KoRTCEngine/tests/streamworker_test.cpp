/*
 * Puts StreamWorker<int> through its ordering, trimming, pacing, draining and stopping, with the
 * worker's thread held at chosen points so that the outcome does not hang on timing alone. Several
 * tests share one pattern: a Held gate is closed, item 0 is posted and seen to enter the handler,
 * and later items then pile up behind it. What was handled is compared once Drain or Stop has
 * returned. Two tests do without the gate and call Drain or Stop from inside the handler, where
 * the worker's own thread must not wait for itself.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>

#include "streamworker.h"

namespace {

using kortc::StreamWorker;
using namespace std::chrono_literals;

// A handler that records what it handled and can be held at a gate, so
// that items pile up behind the one under way.
struct Held {
    // Guards the three fields below, which the worker's thread and the test's thread both use.
    std::mutex mu;
    std::condition_variable cv;
    bool open = true;
    // Counted before the gate, while handled grows after it: with item 0 held, entered is 1 and
    // handled is still empty.
    int entered = 0;
    std::vector<int> handled;

    void Handle(int& item)
    {
        std::unique_lock<std::mutex> lock(mu);
        ++entered;
        cv.notify_all();
        // The wait gives up mu, so Open and WaitEntered can take it while an item is held here.
        cv.wait(lock, [this] { return open; });
        handled.push_back(item);
    }
    void Close()
    {
        std::lock_guard<std::mutex> lock(mu);
        open = false;
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mu);
        open = true;
        cv.notify_all();
    }
    // Until the handler took `n` items in.
    bool WaitEntered(int n)
    {
        std::unique_lock<std::mutex> lock(mu);
        // Bounded, so a worker that never takes the item fails the test instead of hanging it.
        return cv.wait_for(lock, 5s, [this, n] { return entered >= n; });
    }
    std::vector<int> Handled()
    {
        std::lock_guard<std::mutex> lock(mu);
        return handled;
    }
};

// Items 0..posted-1 handed over while the handler holds item 0; then what
// waits is trimmed to `keep`, and the rest runs.
struct TrimCase {
    const char* name;
    int posted;
    // Counts waiting items only; the one already in the handler is not among them.
    size_t keep;
    std::vector<int> dropped;
    std::vector<int> handled;
};

void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.name; }

class StreamWorkerTrim : public ::testing::TestWithParam<TrimCase> {};

TEST_P(StreamWorkerTrim, DropsTheOldestWaitingAndDrainCountsThemDone)
{
    const TrimCase& c = GetParam();
    Held held;
    StreamWorker<int> worker;
    worker.Start("test-worker", 0, [&held](int& item) { held.Handle(item); });
    // Closed before the first post, or item 0 could run straight through and nothing would pile
    // up.
    held.Close();
    ASSERT_TRUE(worker.Post(0));
    // Item 0 must have left the queue first, or it would count as waiting and could be dropped as
    // the oldest.
    ASSERT_TRUE(held.WaitEntered(1));
    for (int i = 1; i < c.posted; ++i)
        ASSERT_TRUE(worker.Post(i));
    EXPECT_EQ(worker.Waiting(), size_t(c.posted - 1));
    // With 5 posted and keep 2, items 1 to 4 wait, 1 and 2 come back as dropped, and 0, 3 and 4
    // are handled.
    EXPECT_EQ(worker.DropOldest(c.keep), c.dropped);
    held.Open();
    // Returns only if the dropped items no longer count as outstanding, since the handler never
    // sees them.
    worker.Drain();
    EXPECT_EQ(held.Handled(), c.handled);
    EXPECT_EQ(worker.Waiting(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StreamWorkerTrim,
    ::testing::Values(TrimCase{"KeepMoreThanWait", 5, 10, {}, {0, 1, 2, 3, 4}},
                      TrimCase{"KeepExactlyWhatWaits", 5, 4, {}, {0, 1, 2, 3, 4}},
                      TrimCase{"KeepTwo", 5, 2, {1, 2}, {0, 3, 4}},
                      TrimCase{"KeepNone", 5, 0, {1, 2, 3, 4}, {0}},
                      TrimCase{"NothingWaits", 1, 0, {}, {0}}),
    [](const ::testing::TestParamInfo<TrimCase>& info) { return std::string(info.param.name); });

TEST(StreamWorker, HandlesInOrderOnItsOwnNamedThreadAndFinishesThere)
{
    std::vector<int> handled;
    // Plain variables written on the worker's thread; they are read only after Stop.
    std::thread::id handler, finisher;
    // Linux limits a thread name to 16 bytes, the terminating null included.
    char name[16] = {};
    {
        StreamWorker<int> worker;
        worker.Start(
            "test-order", 0,
            [&](int& item) {
                handled.push_back(item);
                handler = std::this_thread::get_id();
                pthread_getname_np(pthread_self(), name, sizeof name);
            },
            [&] { finisher = std::this_thread::get_id(); });
        for (int i = 0; i < 100; ++i)
            ASSERT_TRUE(worker.Post(i));
        worker.Drain();
        ASSERT_EQ(handled.size(), 100u) << "Drain returned before everything was handled";
        worker.Stop();
    }
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(handled[size_t(i)], i);
    EXPECT_NE(handler, std::this_thread::get_id());
    EXPECT_EQ(finisher, handler);
    EXPECT_STREQ(name, "test-order");
}

TEST(StreamWorker, PacedFeederWaitsWhileItsLimitWaitsAndPlainPostsDoNot)
{
    Held held;
    StreamWorker<int> worker;
    worker.Start("test-paced", 0, [&held](int& item) { held.Handle(item); });
    held.Close();
    ASSERT_TRUE(worker.PostPaced(0, 1));
    ASSERT_TRUE(held.WaitEntered(1));
    ASSERT_TRUE(worker.PostPaced(1, 1)); // 0 is under way: one may wait
    ASSERT_TRUE(worker.Post(100));       // not paced: never held up
    std::atomic<bool> returned{false};
    auto feeder = std::async(std::launch::async, [&] {
        const bool ok = worker.PostPaced(2, 1);
        returned = true;
        return ok;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(returned) << "a second paced item was taken while one waited";
    held.Open();
    ASSERT_EQ(feeder.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(feeder.get());
    worker.Drain();
    // 2 comes after 100, so it was queued only once the gate had opened.
    EXPECT_EQ(held.Handled(), (std::vector<int>{0, 1, 100, 2}));
}

TEST(StreamWorker, StopDropsWhatWaitsReleasesAPacedFeederAndRefusesMore)
{
    Held held;
    StreamWorker<int> worker;
    worker.Start("test-stop", 0, [&held](int& item) { held.Handle(item); });
    held.Close();
    ASSERT_TRUE(worker.PostPaced(0, 1));
    ASSERT_TRUE(held.WaitEntered(1));
    ASSERT_TRUE(worker.PostPaced(1, 1));
    auto feeder = std::async(std::launch::async, [&] { return worker.PostPaced(2, 1); });
    std::this_thread::sleep_for(50ms);
    // On a thread of its own, because item 0 is still held and this thread has yet to open the
    // gate.
    auto stopper = std::async(std::launch::async, [&] { worker.Stop(); });
    std::this_thread::sleep_for(50ms);
    // Checked while the gate is still closed, so it is the stop that frees the feeder and not a
    // place falling free in the queue.
    EXPECT_EQ(feeder.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(feeder.get()) << "a feeder held up by the pace is let go by the stop, refused";
    held.Open(); // the item under way ends
    ASSERT_EQ(stopper.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(held.Handled(), std::vector<int>{0});
    EXPECT_TRUE(worker.Stopped());
    EXPECT_FALSE(worker.Post(3));
    EXPECT_EQ(worker.Waiting(), 0u);
    worker.Drain(); // returns at once once stopped
    EXPECT_EQ(held.Handled(), std::vector<int>{0});
}

TEST(StreamWorker, AHandlerMayDrainAndStopItsOwnWorker)
{
    std::vector<int> handled;
    StreamWorker<int> worker;
    worker.Start("test-self", 0, [&](int& item) {
        handled.push_back(item);
        if (item == 1) {
            worker.Drain(); // would wait for itself
            worker.Stop();
        }
    });
    for (int i = 0; i < 4; ++i)
        worker.Post(i);
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (!worker.Stopped() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(worker.Stopped());
    // Also comes before handled is read, so the handler's thread has ended by then.
    worker.Stop(); // joins the thread the handler left
    EXPECT_EQ(handled, (std::vector<int>{0, 1}));
}

TEST(StreamWorker, ADrainAfterAHandlerStoppedItsWorkerWaitsForThatHandlerToEnd)
{
    std::promise<void> stopped, gate;
    std::shared_future<void> open = gate.get_future().share();
    std::atomic<bool> finished{false};
    StreamWorker<int> worker;
    worker.Start("test-stopself", 0, [&](int&) {
        worker.Stop();
        stopped.set_value();
        open.wait();
        finished = true;
    });
    worker.Post(0);
    // From here the handler has returned from its own Stop and is held only by the gate.
    stopped.get_future().wait();
    // The worker counts as stopped now; its handler has not ended.
    std::future<bool> drained = std::async(std::launch::async, [&] {
        worker.Drain();
        // True only if Drain outlasted the handler, which sets finished after the gate opens.
        return finished.load();
    });
    // Time for a drain that would not wait to return; a late one is no fault.
    drained.wait_for(100ms);
    gate.set_value();
    EXPECT_TRUE(drained.get());
    worker.Stop();
}

} // namespace
