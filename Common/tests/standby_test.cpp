#include "Common/clockmeter.h"
#include "Common/standby.h"
#include "Common/threadpool.h"

#include <testsupport/fakeclock.h>

#include <gtest/gtest.h>

#include <unistd.h>

using km::test::waitUntil;

namespace {

std::string printMeta()
{
    testing::internal::CaptureStdout();
    ThreadPoolV4::PrintMeta();
    return testing::internal::GetCapturedStdout();
}

// Pool threads listed under the standby class.
size_t standbyThreads()
{
    const std::string out = printMeta();
    const size_t cls = out.find("\tcls_name: Standbymgr\n");
    if (cls == std::string::npos)
        return 0;
    const size_t threads = out.find("\t\tthreads: \n", cls);
    const size_t active = out.find("\t\tactive_tasks: \n", threads);
    size_t n = 0;
    for (size_t p = out.find("\t\t\tthread_id: ", threads); p != std::string::npos && p < active;
         p = out.find("\t\t\tthread_id: ", p + 1))
        ++n;
    return n;
}

} // namespace

TEST(Standby, HoldOnceStopAndLeaveNoThread)
{
    Util::Standby::StopHoldBack(); // nothing held: only logged
    EXPECT_EQ(0u, Util::Standby::HoldingTask());
    Util::Standby::StartHoldBack();
    const uint64_t task = Util::Standby::HoldingTask();
    ASSERT_NE(0u, task);
    Util::Standby::StartHoldBack();
    EXPECT_EQ(task, Util::Standby::HoldingTask()) << "a second start is refused";
    ThreadPoolV4::TaskWorkState state{};
    EXPECT_EQ(ThreadPoolV4::TaskErrorSuccess, ThreadPoolV4::GetTaskState(task, state));
    EXPECT_EQ(1u, standbyThreads());

    Util::Standby::StopHoldBack();
    EXPECT_EQ(0u, Util::Standby::HoldingTask());
    EXPECT_EQ(ThreadPoolV4::TaskErrorNotRegistered, ThreadPoolV4::GetTaskState(task, state));
    EXPECT_TRUE(waitUntil([] { return standbyThreads() == 0; })) << "the class's thread leaves";

    Util::Standby::StartHoldBack();
    ASSERT_NE(0u, Util::Standby::HoldingTask());
    Util::Standby::DoExit(); // ends the hold-back like a stop
    EXPECT_EQ(0u, Util::Standby::HoldingTask());
    Util::Standby::DoExit(); // nothing to do
}

TEST(CrashEntryPoints, FixedResults)
{
    EXPECT_EQ(0, Util::Except::Init(L"a", L"b", L"c", L"d", 1, 2, 3, nullptr, nullptr));
    EXPECT_EQ(0, Util::Except::UpdateUID(5));
    EXPECT_EQ(0, Util::Except::UpdateAccountInfo(5, L"x"));
    EXPECT_EQ(1, Util::Except::InitThread());
    Util::Except::UnInit();
}

TEST(ProcessExitDeathTest, DoExitClosesThePoolAndRestartsClocks)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int bad = 0;
            UtilClockMeter::ServerTimeMeter::Reset(5000);
            Util::Standby::StartHoldBack();
            uint64_t id = 0;
            ThreadPoolV4::AddManagedTask(L"exitcls", L"", nullptr,
                                         [](const uint64_t&, const ThreadPoolV4::task_data_ptr&) {
                                             ThreadPoolV4::RunBaseLoop({}, {}, 10);
                                         },
                                         id);
            Util::Core::DoExit();
            if (Util::Standby::HoldingTask() != 0)
                bad |= 1;
            if (ThreadPoolV4::AddManagedTask(L"exitcls", L"", nullptr, {}, id) != ThreadPoolV4::TaskErrorCleared)
                bad |= 2;
            if (UtilClockMeter::ServerTimeMeter::GetUniqueClock() != 1)
                bad |= 4; // a new, stopped clock
            _exit(bad);
        },
        testing::ExitedWithCode(0), "");
}
