/*
 * Drives managed tasks through the pool: they are added to a class, wait for a free place under
 * its thread limit, run a routine on a pool thread and are deleted in one of four modes. Most
 * routines come from Routines, which records starts and ends under a lock so that the test thread
 * can poll them. A deleted or finished task is unregistered, which the tests read from the code
 * GetTaskState returns. Clearing closes the pool for good, so that test runs in a child process.
 */
#include "pooltestutil.h"

#include "Common/tickcount.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <unistd.h>

using namespace ThreadPoolV4;
using namespace pooltest;
using km::test::waitUntil;

namespace {

// Book-keeping of routines that run a task loop until told to exit.
struct Routines {
    // Guards the fields below, which routines change on pool threads while the test thread reads
    // them through the methods.
    std::mutex lock;
    std::vector<uint64_t> started;
    std::set<uint64_t> running;
    std::set<uint64_t> ended;
    // Highest number of routines inside their loop at the same moment, to be compared with the
    // class limit.
    size_t maxRunning = 0;

    // The routine keeps a pointer to this object, so the object must outlive the tasks that run
    // it. waitMs is the loop's wait period, after which it gets to look at its exit flag even if
    // no message came.
    managed_routine_fn loop(uint32_t waitMs = 20)
    {
        return [this, waitMs](const uint64_t& id, const task_data_ptr&) {
            {
                // This lock is let go before the loop starts. If it were held across RunBaseLoop,
                // hasStarted would block until the task ended, and a second routine could not
                // record its start.
                std::lock_guard<std::mutex> g(lock);
                started.push_back(id);
                running.insert(id);
                maxRunning = std::max(maxRunning, running.size());
            }
            RunBaseLoop({}, {}, waitMs);
            std::lock_guard<std::mutex> g(lock);
            running.erase(id);
            ended.insert(id);
        };
    }
    bool hasStarted(uint64_t id)
    {
        std::lock_guard<std::mutex> g(lock);
        return std::find(started.begin(), started.end(), id) != started.end();
    }
    bool hasEnded(uint64_t id)
    {
        std::lock_guard<std::mutex> g(lock);
        return ended.count(id) != 0;
    }
    size_t startedCount()
    {
        std::lock_guard<std::mutex> g(lock);
        return started.size();
    }
};

std::string printMeta()
{
    testing::internal::CaptureStdout();
    PrintMeta();
    return testing::internal::GetCapturedStdout();
}

// A failed lookup is told by rcOut, not by the state: the starting 0 is merely a filler. Callers
// that expect an unregistered task therefore check the code.
TaskWorkState stateOf(uint64_t id, TaskErrorCode* rcOut = nullptr)
{
    TaskWorkState s = static_cast<TaskWorkState>(0);
    const TaskErrorCode rc = GetTaskState(id, s);
    if (rcOut)
        *rcOut = rc;
    return s;
}

} // namespace

TEST(ManagedTasks, ClassLimitRunsOldestWaitingFirst)
{
    // Five tasks compete for three places, so the first three added run and the last two wait.
    // Deleting ids[1] frees one place, which goes to ids[3], added before ids[4].
    Routines r;
    SetManagedClsAttri(L"limit3", 3, 0);
    uint64_t ids[5];
    for (auto& id : ids)
        ASSERT_EQ(TaskErrorSuccess, AddManagedTask(L"limit3", L"", nullptr, r.loop(), id));
    ASSERT_TRUE(waitUntil([&] { return r.startedCount() == 3; }));
    EXPECT_EQ(TaskWorkWaiting, stateOf(ids[3]));
    EXPECT_EQ(TaskWorkWaiting, stateOf(ids[4]));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(r.hasStarted(ids[i]));
        EXPECT_EQ(TaskWorkRunning, stateOf(ids[i]));
    }

    ASSERT_EQ(TaskErrorSuccess, DelManagedTask(ids[1], {}, DelTaskForceAndWait));
    EXPECT_TRUE(r.hasEnded(ids[1])) << "mode 1 returns after the routine has returned";
    ASSERT_TRUE(waitUntil([&] { return r.hasStarted(ids[3]); }));
    EXPECT_FALSE(r.hasStarted(ids[4]));

    // Deleting ids[0] frees a place as well, so ids[4] may start before its own turn comes. The
    // delete covers it waiting or running, and the highest count must still be 3.
    for (uint64_t id : {ids[0], ids[2], ids[3], ids[4]})
        EXPECT_EQ(TaskErrorSuccess, DelManagedTask(id, {}, DelTaskForceAndWait));
    EXPECT_EQ(3u, r.maxRunning);
    TaskErrorCode rc;
    for (uint64_t id : ids) {
        stateOf(id, &rc);
        EXPECT_EQ(TaskErrorNotRegistered, rc);
    }
}

// Posts a managed task made to itself and left unread when its routine
// returned go with it: the next task on the same pool thread does not get
// them, and their payloads are released.
TEST(ManagedTasks, PostsToItselfLeftAtTheEndGoWithTheTask)
{
    SetManagedClsAttri(L"oneatatime", 1, 0);
    std::mutex lock;
    std::vector<uint32_t> threads;
    // A weak pointer watches the payload without keeping it alive, so its expiry shows that the
    // queued messages have released it.
    std::weak_ptr<task_data_base> left;
    // -1 means that the second task has not dispatched yet, so a value of 0 or more is both the
    // signal and the count.
    std::atomic<int> secondGot{-1};
    // The class's thread leaves once it has no task: the second is queued
    // before the first ends, so the same thread takes it.
    std::atomic<bool> secondQueued{false};
    const auto first = [&](const uint64_t&, const task_data_ptr&) {
        waitUntil([&] { return secondQueued.load(); });
        // The sink is registered but the routine makes no dispatch call, so the three posts below
        // are still queued when it returns.
        RegDefaultMsgSink([](auto&, auto&, auto&, auto&) {}, nullptr);
        auto payload = std::make_shared<Num>(7);
        left = payload;
        // The three messages share one payload. The routine's own reference ends with the routine,
        // so after that the queued messages are what could keep it alive.
        for (int i = 0; i < 3; ++i)
            PostMsg(kReceiverSelf, 1, payload);
        std::lock_guard<std::mutex> g(lock);
        threads.push_back(Util::Tick::GetCurrentThreadId());
    };
    const auto second = [&](const uint64_t&, const task_data_ptr&) {
        int got = 0;
        RegDefaultMsgSink([&](auto&, auto&, auto&, auto&) { ++got; }, nullptr);
        // One pass would hand any message left by the first task to the default sink above and
        // raise got.
        DispatchInternal(nullptr);
        {
            std::lock_guard<std::mutex> g(lock);
            threads.push_back(Util::Tick::GetCurrentThreadId());
        }
        // Stored after the thread id is recorded, so once the test sees a count, both entries of
        // threads are there.
        secondGot = got;
    };
    uint64_t a = 0, b = 0;
    ASSERT_EQ(TaskErrorSuccess, AddManagedTask(L"oneatatime", L"", nullptr, first, a));
    const TaskErrorCode addedSecond = AddManagedTask(L"oneatatime", L"", nullptr, second, b);
    // Set before the result is asserted, so that the first routine is let go even when adding the
    // second has failed.
    secondQueued = true;
    ASSERT_EQ(TaskErrorSuccess, addedSecond);
    ASSERT_TRUE(waitUntil([&] { return secondGot.load() >= 0; }));
    {
        std::lock_guard<std::mutex> g(lock);
        // On two different threads a count of 0 would prove nothing about leftovers, so the shared
        // thread is checked first.
        ASSERT_EQ(2u, threads.size());
        ASSERT_EQ(threads[0], threads[1]) << "both tasks ran on the class's one thread";
    }
    EXPECT_EQ(0, secondGot.load());
    EXPECT_TRUE(waitUntil([&] { return left.expired(); }));
}

TEST(ManagedTasks, ClassDefaultsAndDefaultName)
{
    Routines r;
    uint64_t id = 0;
    // The class was given no attributes before this call, so it shows the defaults, 2 threads and
    // 20000.
    ASSERT_EQ(TaskErrorSuccess, AddManagedTask(L"freshcls", L"FreshWorker", nullptr, r.loop(), id));
    // An empty class name addresses the class printed as "default". Changing it leaves the values
    // freshcls already has.
    SetManagedClsAttri(L"", 4, 7);
    const std::string out = printMeta();
    EXPECT_NE(std::string::npos,
              out.find("\tcls_name: freshcls\n\tthread_limit_max_num: 2\n\tunhandle_msg_timeout: 20000\n"))
        << out;
    EXPECT_NE(std::string::npos, out.find("\tcls_name: default\n\tthread_limit_max_num: 4\n\tunhandle_msg_timeout: 7\n"));
    uint64_t found = 0;
    EXPECT_EQ(TaskErrorSuccess, GetTaskByName(L"freshworker", found));
    EXPECT_EQ(id, found);
    EXPECT_EQ(TaskErrorSuccess, DelManagedTask(id, {}, DelTaskForceAndWait));
}

TEST(ManagedTasks, RefusedNamesGiveTheirCodes)
{
    Routines r;
    uint64_t id = 0;
    // A name made of digits alone is refused, because decimal names are kept for task ids.
    EXPECT_EQ(TaskErrorInvalidName, AddManagedTask(L"names", L"12345678901", nullptr, r.loop(), id));
    EXPECT_NE(0u, id) << "the id is written in any case";
    TaskErrorCode rc;
    stateOf(id, &rc);
    EXPECT_EQ(TaskErrorNotRegistered, rc) << "a refused task's id is unregistered";
    // This names the test thread's own task. Managed and unmanaged tasks share one set of names,
    // compared without case, so the add below collides with it.
    SetCurrentName(L"TakenName");
    EXPECT_EQ(TaskErrorNameUsed, AddManagedTask(L"names", L"takenname", nullptr, r.loop(), id));
    EXPECT_EQ(0u, r.startedCount());
}

TEST(ManagedTasks, WaitingTaskIsDroppedByEveryMode)
{
    Routines r;
    SetManagedClsAttri(L"single", 1, 0);
    // This task holds the class's one place throughout, so the tasks added in the loop below
    // cannot start on their own.
    uint64_t busy = 0;
    ASSERT_EQ(TaskErrorSuccess, AddManagedTask(L"single", L"", nullptr, r.loop(), busy));
    ASSERT_TRUE(waitUntil([&] { return r.hasStarted(busy); }));
    for (DelTaskMode mode : {DelTaskNoForceNoWait, DelTaskForceAndWait, DelTaskWaitOnly, DelTaskForceOnly}) {
        uint64_t waiting = 0;
        ASSERT_EQ(TaskErrorSuccess, AddManagedTask(L"single", L"", nullptr, r.loop(), waiting));
        EXPECT_EQ(TaskWorkWaiting, stateOf(waiting));
        // A waiting task has no routine to stop, so even the modes that do not force or wait
        // unregister it at once.
        EXPECT_EQ(TaskErrorSuccess, DelManagedTask(waiting, {}, mode)) << mode;
        TaskErrorCode rc;
        stateOf(waiting, &rc);
        EXPECT_EQ(TaskErrorNotRegistered, rc) << mode;
        EXPECT_FALSE(r.hasStarted(waiting));
    }
    EXPECT_EQ(TaskErrorSuccess, DelManagedTask(busy, {}, DelTaskForceAndWait));
    EXPECT_EQ(1u, r.startedCount());
}

TEST(ManagedTasks, DeleteModesOnARunningTask)
{
    Routines r;
    SetManagedClsAttri(L"modes", 3, 0);
    uint64_t id = 0;
    ASSERT_EQ(TaskErrorSuccess, AddManagedTask(L"modes", L"", nullptr, r.loop(), id));
    ASSERT_TRUE(waitUntil([&] { return r.hasStarted(id); }));

    // Mode 0 does not ask the routine to end and does not wait for it, so a success here does not
    // mean that the task is gone.
    EXPECT_EQ(TaskErrorSuccess, DelManagedTask(id, {}, DelTaskNoForceNoWait));
    EXPECT_EQ(TaskWorkRunning, stateOf(id)) << "mode 0 leaves it running";

    // Mode 3 asks the loop to end but returns without waiting, so the end has to be polled for.
    EXPECT_EQ(TaskErrorSuccess, DelManagedTask(id, {}, DelTaskForceOnly));
    EXPECT_TRUE(waitUntil([&] { return r.hasEnded(id); })) << "mode 3 ends its loop at the next check";

    // Mode 2 waits without forcing: the routine ends on its own message.
    uint64_t selfEnding = 0;
    ASSERT_EQ(TaskErrorSuccess,
              AddManagedTask(L"modes", L"", nullptr,
                             [&](const uint64_t& me, const task_data_ptr& p) {
                                 // The sink is registered before r.loop records the start. Once
                                 // hasStarted is true, a posted command 1 is sure to find it.
                                 RegMsgSink(1, [](auto&, auto&, auto&, auto&) { SetExitLoop(1); }, nullptr);
                                 r.loop(5)(me, p);
                             },
                             selfEnding));
    ASSERT_TRUE(waitUntil([&] { return r.hasStarted(selfEnding); }));
    // The routine is told to end from inside the wait, so the task is still
    // registered when the delete starts.
    bool posted = false;
    EXPECT_EQ(TaskErrorSuccess, DelManagedTask(selfEnding,
                                               [&] {
                                                   // The callback can run many times during the wait,
                                                   // and the flag limits it to one successful post. It
                                                   // returns 1 because 0 would ask the calling task to
                                                   // exit.
                                                   if (!posted)
                                                       posted = PostMsg(selfEnding, 1, nullptr) == TaskErrorSuccess;
                                                   return 1;
                                               },
                                               DelTaskWaitOnly));
    EXPECT_TRUE(posted);
    EXPECT_TRUE(r.hasEnded(selfEnding));

    // The codes differ: an ended managed task is no longer registered, while an id that belongs to
    // an unmanaged task is not found.
    EXPECT_EQ(TaskErrorNotRegistered, DelManagedTask(selfEnding, {}, DelTaskForceAndWait));
    EXPECT_EQ(TaskErrorNotFound, DelManagedTask(GetCurrentTaskID(), {}, DelTaskForceAndWait))
        << "an unmanaged task is not found";
}

TEST(ManagedTasks, ATaskMayNotDeleteOrClearItself)
{
    std::atomic<int> selfDel{-1}, selfClear{-1};
    std::atomic<bool> done{false};
    uint64_t id = 0;
    ASSERT_EQ(TaskErrorSuccess, AddManagedTask(L"selfish", L"", nullptr,
                                               [&](const uint64_t& me, const task_data_ptr&) {
                                                   // Waiting for its own end would block the task
                                                   // forever, so both calls are turned down with
                                                   // TaskErrorSelf.
                                                   selfDel = DelManagedTask(me, {}, DelTaskForceAndWait);
                                                   selfClear = ClearManagedTask({});
                                                   // Set last, so that both codes are stored by the
                                                   // time the test reads them.
                                                   done = true;
                                               },
                                               id));
    ASSERT_TRUE(waitUntil([&] { return done.load(); }));
    EXPECT_EQ(TaskErrorSelf, selfDel.load());
    EXPECT_EQ(TaskErrorSelf, selfClear.load());
    uint64_t another = 0;
    // A clear that went through would make this add fail with TaskErrorCleared, so success shows
    // that the refused one closed nothing.
    EXPECT_EQ(TaskErrorSuccess, AddManagedTask(L"selfish", L"", nullptr, {}, another)) << "the pool keeps running";
}

TEST(ManagedTasks, ClassBroadcastReachesRunningAndWaitingSiblings)
{
    Received got;
    SetManagedClsAttri(L"siblings", 2, 0);
    std::atomic<int> startedCount{0};
    auto routine = [&](const uint64_t&, const task_data_ptr&) {
        // Commands 5 and 6 both get their sinks before startedCount goes up, so a post made after
        // the count reaches 2 finds them in both running tasks.
        RegMsgSink(6, recordInto(got), nullptr);
        // cmd 5 asks the task to broadcast cmd 6 to its class
        RegMsgSink(5, [](auto&, auto&, auto&, auto&) { PostMsg(kReceiverMyClass, 6, std::make_shared<Num>(3)); },
                   nullptr);
        ++startedCount;
        RunBaseLoop({}, {}, 20);
    };
    uint64_t a = 0, b = 0, c = 0;
    ASSERT_EQ(TaskErrorSuccess, AddManagedTask(L"siblings", L"", nullptr, routine, a));
    ASSERT_EQ(TaskErrorSuccess, AddManagedTask(L"siblings", L"", nullptr, routine, b));
    ASSERT_EQ(TaskErrorSuccess, AddManagedTask(L"siblings", L"", nullptr, routine, c));
    ASSERT_TRUE(waitUntil([&] { return startedCount.load() == 2; }));
    EXPECT_EQ(TaskWorkWaiting, stateOf(c));
    // A class broadcast goes to the class of the task that posts it. The test thread is in no
    // class, so it asks task a to post.
    PostMsg(a, 5, nullptr);
    ASSERT_TRUE(waitUntil([&] { return got.size() >= 1; }));
    EXPECT_EQ(b, got.snapshot()[0].task);
    EXPECT_EQ(a, got.snapshot()[0].sender);
    // The waiting sibling gets it once it runs.
    DelManagedTask(b, {}, DelTaskForceAndWait);
    // Deleting b frees its place. c then starts, registers its sinks and takes the broadcast that
    // had been queued for it while it waited.
    ASSERT_TRUE(waitUntil([&] { return got.size() >= 2; }));
    EXPECT_EQ(c, got.snapshot()[1].task);
    for (uint64_t id : {a, c})
        DelManagedTask(id, {}, DelTaskForceAndWait);
    // Read after a has ended, so a copy delivered to the poster itself would have been counted by
    // now.
    EXPECT_EQ(2u, got.size()) << "the poster is not a receiver";
}

TEST(ManagedTasks, WaitCallbackReturningZeroAsksTheCallerToExit)
{
    Routines r;
    uint64_t id = 0;
    ASSERT_EQ(TaskErrorSuccess, AddManagedTask(L"waitcb", L"", nullptr, r.loop(), id));
    ASSERT_TRUE(waitUntil([&] { return r.hasStarted(id); }));
    int calls = 0;
    // The exit flag belongs to the test thread's task, so it is cleared first and a 1 read below
    // must come from the wait.
    SetExitLoop(0);
    // The callback returning 0 does not cut the delete short: the call still waits for the task
    // and reports success.
    EXPECT_EQ(TaskErrorSuccess, DelManagedTask(id, [&] { return ++calls, 0; }, DelTaskForceAndWait));
    EXPECT_GE(calls, 1);
    int value = 0;
    IsExitLoop(value);
    EXPECT_EQ(1, value);
    // Tests run on the same thread and share its task, so the flag is put back.
    SetExitLoop(0);
}

TEST(ManagedTasks, MainThreadWaitsUseTheOnceLoopCallback)
{
    Routines r;
    uint64_t id = 0;
    ASSERT_EQ(TaskErrorSuccess, AddManagedTask(L"mainwait", L"", nullptr, r.loop(), id));
    ASSERT_TRUE(waitUntil([&] { return r.hasStarted(id); }));
    std::atomic<int> steps{0};
    SetMainThreadOnceLoopCallBack([&] { return ++steps, 1; });
    EXPECT_TRUE(static_cast<bool>(GetMainThreadOnceLoopCallBack()));
    EXPECT_EQ(TaskErrorSuccess, DelManagedTaskCalledByMainThread(id, DelTaskForceAndWait));
    EXPECT_TRUE(r.hasEnded(id));
    EXPECT_GE(steps.load(), 1);
    // Starts at 1 so that the expected 0 has to be written by IsExitLoop.
    int value = 1;
    IsExitLoop(value);
    EXPECT_EQ(0, value) << "steps returning 1 never ask the caller to exit";
    // The callback refers to a local counter, so it is removed before the test returns.
    SetMainThreadOnceLoopCallBack({});
    EXPECT_FALSE(static_cast<bool>(GetMainThreadOnceLoopCallBack()));
}

TEST(ManagedTasksDeathTest, ClearEndsEveryTaskAndClosesThePool)
{
    // In this style the child starts the test program afresh instead of going on from a fork,
    // which would copy the process without its running pool threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each check that fails sets its own bit in the exit code: 1 for an add, 2 for the start, 4
    // for the clear, 8 for a running task that did not end, 16 for a waiting one that ran, 32 for
    // a late call not refused and 64 for a new id. A code of 20 would mean 4 and 16.
    EXPECT_EXIT(
        {
            int bad = 0;
            Routines r;
            SetManagedClsAttri(L"clear", 2, 0);
            uint64_t ids[3];
            for (auto& id : ids)
                bad |= AddManagedTask(L"clear", L"", nullptr, r.loop(), id) == TaskErrorSuccess ? 0 : 1;
            if (!waitUntil([&] { return r.startedCount() == 2; }))
                bad |= 2;
            // A message in flight to a running task does not hold the clear up.
            for (int i = 0; i < 100; ++i)
                PostMsg(ids[0], 99, nullptr);
            if (ClearManagedTaskCalledByMainThread() != TaskErrorSuccess)
                bad |= 4;
            if (!r.hasEnded(ids[0]) || !r.hasEnded(ids[1]))
                bad |= 8;
            if (r.hasStarted(ids[2]))
                bad |= 16;
            uint64_t late = 0;
            TaskWorkState s;
            if (AddManagedTask(L"clear", L"", nullptr, r.loop(), late) != TaskErrorCleared
                || PostMsg(kReceiverSelf, 1, nullptr) != TaskErrorCleared || ClearManagedTask({}) != TaskErrorCleared
                || GetTaskState(ids[2], s) != TaskErrorCleared)
                bad |= 32;
            std::thread fresh([&] {
                if (GetCurrentTaskID() != 0)
                    bad |= 64; // no new ids after a clear
            });
            fresh.join();
            std::fflush(stdout);
            _exit(bad);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ManagedTasks, DeleteRightAfterAddIsNeverLost)
{
    // A forced delete that arrives while the pool thread is still setting
    // the task up must still end the task's loop.
    std::atomic<bool> done{false};
    std::atomic<int> rounds{0};
    // The rounds run on a thread of their own, so a delete that hangs shows up as a timeout with
    // the number of finished rounds.
    std::thread driver([&] {
        for (int i = 0; i < 300; ++i) {
            uint64_t id = 0;
            AddManagedTask(L"quickdel", L"", nullptr,
                           [](const uint64_t&, const task_data_ptr&) { RunBaseLoop({}, {}, 1000); }, id);
            // Delete as soon as the task counts as running: its thread may
            // still be setting up its context.
            TaskWorkState state = TaskWorkWaiting;
            // Ends when the task has left the waiting state or can no longer be looked up.
            while (GetTaskState(id, state) == TaskErrorSuccess && state == TaskWorkWaiting)
                std::this_thread::yield();
            DelManagedTask(id, {}, DelTaskForceAndWait);
            ++rounds;
        }
        done = true;
    });
    // A loop here sleeps up to 1000 ms. If deletes took effect only after that sleep, 300 rounds
    // would need about 300 seconds and overrun this limit.
    const bool finished = waitUntil([&] { return done.load(); }, std::chrono::seconds(120));
    EXPECT_TRUE(finished) << "stuck after " << rounds.load() << " rounds";
    if (finished)
        driver.join();
    else
        driver.detach();
}
