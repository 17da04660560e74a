#include "pooltestutil.h"

#include "Common/tickcount.h"
#include "Common/overrides.h"

#include <gtest/gtest.h>

using namespace ThreadPoolV4;
using km::test::waitUntil;

namespace {

km::test::FakeClock g_clock(1000000);
uint64_t fakeTick() { return g_clock.now(); }

// Each test runs its body as a fresh task on its own thread, with the fake tick.
class PoolTimers : public testing::Test {
protected:
    void SetUp() override { Util::Tick::OverrideTickSource(&fakeTick); }
    void TearDown() override { Util::Tick::OverrideTickSource(nullptr); }

    template <typename Fn>
    void asTask(Fn fn)
    {
        std::thread t(fn);
        t.join();
    }
};

} // namespace

TEST_F(PoolTimers, FireAtOnceThenEveryInterval)
{
    asTask([] {
        std::vector<uint64_t> at;
        uint64_t id = 0;
        ASSERT_EQ(TaskErrorSuccess, AllocTimer(id));
        EXPECT_EQ(1u, id) << "timer ids of a task start at 1";
        ASSERT_EQ(TaskErrorSuccess, StartTimer(id, 1000, [&](const uint64_t&) { at.push_back(g_clock.now()); }, 1, 0));
        const uint64_t t0 = g_clock.now();
        DispatchInternal(nullptr);
        g_clock.advance(999);
        DispatchInternal(nullptr);
        g_clock.advance(1);
        DispatchInternal(nullptr);
        g_clock.advance(1000);
        DispatchInternal(nullptr);
        EXPECT_EQ((std::vector<uint64_t>{t0, t0 + 1000, t0 + 2000}), at);
        StopTimer(id);
    });
}

TEST_F(PoolTimers, RefusedArguments)
{
    asTask([] {
        uint64_t id = 0;
        AllocTimer(id);
        EXPECT_EQ(TaskErrorNotStarted, StartTimer(0, 100, [](const uint64_t&) {}, 0, 0));
        EXPECT_EQ(TaskErrorNotStarted, StartTimer(id, 0, [](const uint64_t&) {}, 0, 0));
        EXPECT_EQ(TaskErrorNotStarted, StartIdle(0, [](const uint64_t&) {}));
        uint64_t idle = 0;
        AllocIdle(idle);
        EXPECT_EQ(TaskErrorNotStarted, StartIdle(idle, idle_callback_fn()));
        int exists = 1;
        EXPECT_EQ(TaskErrorSuccess, ExistTimer(id, exists));
        EXPECT_EQ(0, exists);
        EXPECT_EQ(TaskErrorSuccess, StopTimer(id)) << "stopping an unarmed timer is no error";
    });
}

TEST_F(PoolTimers, SlowCallbackWithAndWithoutDelay)
{
    // interval 100 ms, callback takes 300 ms
    for (int delay : {0, 1}) {
        asTask([delay] {
            std::vector<uint64_t> at;
            uint64_t id = 0;
            AllocTimer(id);
            StartTimer(id, 100, [&](const uint64_t&) {
                at.push_back(g_clock.now());
                g_clock.advance(300);
            }, 0, delay);
            const uint64_t start = g_clock.now();
            g_clock.advance(100);
            DispatchInternal(nullptr);
            DispatchInternal(nullptr);
            g_clock.advance(99);
            DispatchInternal(nullptr);
            g_clock.advance(1);
            DispatchInternal(nullptr);
            if (delay == 0) {
                // Each pass re-arms at pass start + 100, so a callback that
                // overruns its interval runs again in the very next pass.
                EXPECT_EQ((std::vector<uint64_t>{start + 100, start + 400, start + 799, start + 1100}), at);
            } else {
                // Due 100 ms after the callback returned (+500).
                EXPECT_EQ((std::vector<uint64_t>{start + 100, start + 500}), at);
            }
            StopTimer(id);
        });
    }
}

TEST_F(PoolTimers, SelfStopAndRestartWithNewInterval)
{
    asTask([] {
        int oneShot = 0;
        std::vector<uint64_t> restarted;
        uint64_t a = 0, b = 0;
        AllocTimer(a);
        AllocTimer(b);
        StartTimer(a, 10, [&](const uint64_t& id) {
            ++oneShot;
            StopTimer(id);
        }, 0, 0);
        const uint64_t start = g_clock.now();
        StartTimer(b, 10, [&](const uint64_t& id) {
            restarted.push_back(g_clock.now() - start);
            if (restarted.size() == 1)
                StartTimer(id, 50, [&](const uint64_t&) { restarted.push_back(g_clock.now() - start); }, 0, 0);
        }, 0, 0);
        for (int i = 0; i < 10; ++i) {
            g_clock.advance(10);
            DispatchInternal(nullptr);
        }
        EXPECT_EQ(1, oneShot);
        EXPECT_EQ((std::vector<uint64_t>{10, 60}), restarted);
        StopTimer(b);
    });
}

TEST_F(PoolTimers, OverdueTimersRunOnceInDueOrder)
{
    asTask([] {
        std::vector<int> order;
        uint64_t ids[3];
        const uint32_t intervals[3] = {30, 10, 20};
        for (int i = 0; i < 3; ++i) {
            AllocTimer(ids[i]);
            StartTimer(ids[i], intervals[i], [&order, i](const uint64_t&) { order.push_back(i); }, 0, 0);
        }
        g_clock.advance(500);
        DispatchInternal(nullptr);
        EXPECT_EQ((std::vector<int>{1, 2, 0}), order);
        for (auto id : ids)
            StopTimer(id);
    });
}

TEST_F(PoolTimers, TimerArmedDuringAPassWaitsForTheNext)
{
    asTask([] {
        int late = 0;
        uint64_t first = 0, second = 0;
        AllocTimer(first);
        AllocTimer(second);
        StartTimer(first, 10, [&](const uint64_t& id) {
            StartTimer(second, 5, [&](const uint64_t&) { ++late; }, 1, 0);
            StopTimer(id);
        }, 0, 0);
        g_clock.advance(10);
        DispatchInternal(nullptr);
        EXPECT_EQ(0, late);
        DispatchInternal(nullptr);
        EXPECT_EQ(1, late);
        StopTimer(second);
    });
}

TEST_F(PoolTimers, HelperStates)
{
    asTask([] {
        int fired = 0;
        CTaskTimerHelper timer;
        EXPECT_EQ(0, timer.IsActive());
        timer.SetCallBack([&](const uint64_t&) { ++fired; });
        EXPECT_EQ(1, timer.Start(100, 0, 0));
        EXPECT_EQ(1, timer.IsActive());
        EXPECT_EQ(100u, timer.GetInterval());
        g_clock.advance(100);
        DispatchInternal(nullptr);
        EXPECT_EQ(1, fired);
        timer.Stop();
        EXPECT_EQ(0, timer.IsActive());
        EXPECT_EQ(0u, timer.GetInterval());
        EXPECT_EQ(0, timer.Start(0, 0, 0)) << "interval 0 is refused";
        g_clock.advance(1000);
        DispatchInternal(nullptr);
        EXPECT_EQ(1, fired);
    });
}

TEST_F(PoolTimers, IdleOrderIdsAndLateStarts)
{
    asTask([] {
        std::vector<std::string> log;
        CTaskIdleHelper a, b, c;
        a.SetCallBack([&](const uint64_t& order) {
            log.push_back("a" + std::to_string(order));
            if (!c.IsActive())
                c.Start();
        });
        b.SetCallBack([&](const uint64_t& order) { log.push_back("b" + std::to_string(order)); });
        c.SetCallBack([&](const uint64_t& order) { log.push_back("c" + std::to_string(order)); });
        EXPECT_EQ(1, a.Start());
        EXPECT_EQ(1, b.Start());
        DispatchInternal(nullptr);
        EXPECT_EQ((std::vector<std::string>{"a1", "b2"}), log) << "c started during the pass waits";
        log.clear();
        DispatchInternal(nullptr);
        EXPECT_EQ((std::vector<std::string>{"a1", "b2", "c3"}), log);
        log.clear();
        a.Stop();
        a.Start();
        DispatchInternal(nullptr);
        EXPECT_EQ((std::vector<std::string>{"b2", "c3", "a4"}), log) << "a restart takes a new order number";
        int exists = 1;
        b.Stop();
        EXPECT_EQ(0, b.IsActive());
        ExistIdle(2, exists);
        EXPECT_EQ(0, exists);
    });
}

TEST_F(PoolTimers, LoopWaitNeverOutlastsTheNextTimer)
{
    std::atomic<int> fired{0};
    pooltest::TaskThread task(
        [&] {
            uint64_t id = 0;
            AllocTimer(id);
            StartTimer(id, 30, [&](const uint64_t& t) {
                ++fired;
                StopTimer(t);
            }, 0, 0);
        },
        100000);
    // The loop waits 30 ms at a time for this timer rather than 100 s; it
    // fires as soon as the tick has moved on by 30 ms.
    g_clock.advance(30);
    EXPECT_TRUE(waitUntil([&] { return fired.load() == 1; }, std::chrono::seconds(20)));
    task.stop();
}
