// The meetings' locks in one process: a meeting held by one thread keeps
// no other meeting from another thread, and a thread holding every meeting
// passes any one (it never waits for itself).

#include "meetinglocks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>

namespace {

using localcloud::MeetingLocks;

// Whether `work` ends within a bound far beyond what it needs (a wait
// behind another lock never ends, so the bound only ends the test).
template <typename Work>
bool Ends(Work work)
{
    auto done = std::async(std::launch::async, work);
    return done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}

TEST(MeetingLocks, OneMeetingHeldKeepsNoOtherAndEveryMeetingPassesItsOwn)
{
    MeetingLocks locks;
    {
        MeetingLocks::Held a = locks.hold("800000001");
        EXPECT_TRUE(Ends([&] { MeetingLocks::Held b = locks.hold("800000002"); }))
            << "another meeting waited for the one held";
        // The same meeting again on the same thread (a nested change of it).
        MeetingLocks::Held again = locks.hold("800000001");
    }
    {
        std::lock_guard<MeetingLocks> all(locks);
        std::lock_guard<MeetingLocks> nested(locks);
        MeetingLocks::Held a = locks.hold("800000001");
        EXPECT_TRUE(Ends([&] { MeetingLocks::Held b = locks.hold(""); })) << "an empty id takes nothing";
    }
    // Released: another thread takes them all, then each one.
    EXPECT_TRUE(Ends([&] {
        std::lock_guard<MeetingLocks> all(locks);
        MeetingLocks::Held a = locks.hold("800000001");
    })) << "a lock was left held";
    EXPECT_TRUE(Ends([&] { MeetingLocks::Held a = locks.hold("800000001"); })) << "a meeting was left held";
}

} // namespace
