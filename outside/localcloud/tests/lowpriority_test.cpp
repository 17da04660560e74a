// Costly work on the low-priority threads: it runs there (at a lower CPU
// priority than the caller's, which stays as it was) and hands its result
// back, a failure as false.

#include "lowpriority.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace {

int OwnNiceness()
{
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
}

TEST(LowPriority, WorkRunsBelowTheCallersPriorityAndHandsItsResultBack)
{
    const int caller = OwnNiceness();
    const std::thread::id callerThread = std::this_thread::get_id();
    struct Case {
        const char* what;
        bool result;
        bool throws;
    };
    const Case cases[] = {{"succeeds", true, false}, {"fails", false, false}, {"throws", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int niceness = caller;
        std::thread::id ranOn;
        const bool got = localcloud::RunAtLowPriority([&] {
            niceness = OwnNiceness();
            ranOn = std::this_thread::get_id();
            if (c.throws)
                throw std::runtime_error("refused");
            return c.result;
        });
        EXPECT_EQ(got, c.result && !c.throws);
        EXPECT_NE(ranOn, callerThread) << "the work ran on the caller's thread";
        EXPECT_GT(niceness, caller) << "the work ran at the caller's priority";
        EXPECT_EQ(OwnNiceness(), caller) << "the caller's priority changed";
    }
}

} // namespace
