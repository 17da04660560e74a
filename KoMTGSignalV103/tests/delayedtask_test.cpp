// The four delayed-task slots on the adapter's manual clock.

#include "adapter_fixture.h"

#include "mtgsignalmanage.h"

#include "testsupport/fakeclock.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

namespace adaptertest {
namespace {

class DelayedTaskTest : public ::testing::Test {
protected:
    void SetUp() override { MTGSignalTesting_UseManualClock(true); }
    void TearDown() override
    {
        m.reset(); // joins the task threads
        MTGSignalTesting_UseManualClock(false);
    }
    std::function<void(const std::string&)> record(const std::string& tag)
    {
        return [this, tag](const std::string& text) {
            std::lock_guard<std::mutex> lock(mutex);
            ran.push_back(tag + ":" + text);
        };
    }
    std::vector<std::string> runs()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return ran;
    }
    // Lets every task thread that is due finish: `waiting` still wait and at
    // least `ran` runs were recorded (a woken thread may not have run yet on
    // a loaded machine); then a moment for runs that should not happen.
    void settle(int waiting, size_t ran)
    {
        ASSERT_TRUE(km::test::waitUntil([&] { return MTGSignalTesting_WaitingTasks() == waiting; }));
        ASSERT_TRUE(km::test::waitUntil([&] { return runs().size() >= ran; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::unique_ptr<mtgsignal::MTGSignalManage> m = std::make_unique<mtgsignal::MTGSignalManage>();
    std::mutex mutex;
    std::vector<std::string> ran;
};

TEST_F(DelayedTaskTest, CancelledTaskNeverRunsAndANewOneRunsOnce)
{
    m->ScheduleTask(record("a"), "first", 1, 1500);
    MTGSignalTesting_AdvanceClock(500);
    m->CancelTasks(3);
    m->ScheduleTask(record("b"), "second", 1, 1500);
    MTGSignalTesting_AdvanceClock(1000); // the first wait ends: runs the newest task
    settle(1, 1);
    MTGSignalTesting_AdvanceClock(500); // the second wait ends: the slot still holds it
    settle(0, 1);
    EXPECT_EQ(runs(), (std::vector<std::string>{"b:second"}));
}

TEST_F(DelayedTaskTest, CancelEmptiesOnlyTheSlotsOfTheMask)
{
    m->ScheduleTask(record("k1"), "1", 1, 100);
    m->ScheduleTask(record("k2"), "2", 2, 100);
    m->ScheduleTask(record("k4"), "4", 4, 100);
    m->ScheduleTask(record("k8"), "8", 8, 100);
    m->CancelTasks(1 | 8);
    MTGSignalTesting_AdvanceClock(100);
    settle(0, 2);
    auto r = runs();
    std::sort(r.begin(), r.end());
    EXPECT_EQ(r, (std::vector<std::string>{"k2:2", "k4:4"}));
}

TEST_F(DelayedTaskTest, KindSixteenSharesTheFirstSlot)
{
    m->ScheduleTask(record("k1"), "1", 1, 200);
    m->ScheduleTask(record("k16"), "16", 16, 100);
    MTGSignalTesting_AdvanceClock(100);
    settle(1, 1);
    EXPECT_EQ(runs(), (std::vector<std::string>{"k16:16"}));
    m->CancelTasks(1);
    MTGSignalTesting_AdvanceClock(100);
    settle(0, 1);
    EXPECT_EQ(runs().size(), 1u);
}

TEST_F(DelayedTaskTest, DestroyingWakesAndJoinsWaitingTasks)
{
    m->ScheduleTask(record("late"), "x", 2, 60000);
    settle(1, 0);
    m.reset();
    EXPECT_EQ(MTGSignalTesting_WaitingTasks(), 0);
    EXPECT_TRUE(runs().empty());
}

} // namespace
} // namespace adaptertest
