// The room's clocks on their own: a plain counter in place of the meeting's
// discussion seconds and a counting callback for the meeting tick.
#include "roomclock.h"

#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Long enough for a loaded machine; the waits end as soon as the tick came.
constexpr int kWaitLimitMs = 10000;

TEST(RoomClock, TheMeetingTickRunsFromTheStartUntilTheRoomGoes)
{
    QObject room;
    int seconds = 0;
    int ticks = 0;
    RoomClock clock(&room, [&ticks] { ++ticks; }, seconds);
    EXPECT_TRUE(clock.IsMeetingTickRunning());
    EXPECT_FALSE(clock.IsDiscussCounting()) << "the discussion count waits for a group's room";
    ASSERT_TRUE(QTest::qWaitFor([&ticks] { return ticks >= 2; }, kWaitLimitMs)) << "the tick repeats";
    EXPECT_EQ(seconds, 0) << "the meeting tick counts no discussion time";

    clock.StopMeetingTick();
    EXPECT_FALSE(clock.IsMeetingTickRunning()) << "the going room hears no tick";
}

TEST(RoomClock, AGroupsRoomCountsItsSecondsAfreshAndTheMainMeetingStopsThem)
{
    QObject room;
    int seconds = 55;
    RoomClock clock(&room, {}, seconds);
    clock.StopMeetingTick();

    clock.StartDiscussCount();
    EXPECT_EQ(seconds, 0) << "counted from 0 at the entry";
    EXPECT_TRUE(clock.IsDiscussCounting());
    ASSERT_TRUE(QTest::qWaitFor([&seconds] { return seconds >= 1; }, kWaitLimitMs)) << "one more each second";

    clock.StopDiscussCount();
    EXPECT_FALSE(clock.IsDiscussCounting());
    const int kept = seconds;
    clock.StopDiscussCount(); // already stopped: nothing changes
    EXPECT_EQ(seconds, kept) << "back in the main meeting the count stays where it was";

    seconds = 7;
    clock.StartDiscussCount();
    EXPECT_EQ(seconds, 0) << "the next group's room starts again at 0";
    clock.StopDiscussCount();
}

} // namespace
