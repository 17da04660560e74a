// The room's identity on its own: the meeting number and its shown text,
// the room of the latest join, the devices seen in it.
#include "roomidentity.h"

#include <gtest/gtest.h>

namespace {

TEST(RoomIdentityTest, TheShownNumberFollowsTheMeetingIdOnlyWhenShown)
{
    RoomIdentity identity;
    identity.SetMeetingId("912345678");
    EXPECT_TRUE(identity.MeetingNumber().isEmpty()) << "the title is not set yet";
    identity.ShowMeetingId();
    EXPECT_EQ(identity.MeetingNumber(), QStringLiteral("912345678"));
    identity.SetMeetingId("group-7");
    // SetMeetingId alone leaves the shown number as it was. After "912345678" has been shown,
    // setting "group-7" changes MeetingId() at once, but MeetingNumber() would change only with
    // another ShowMeetingId().
    EXPECT_EQ(identity.MeetingNumber(), QStringLiteral("912345678"));
    EXPECT_EQ(identity.MeetingId(), "group-7");
}

TEST(RoomIdentityTest, TheOwnDeviceCountsTwiceOnlyWhenAnotherParticipantOfThisJoinHasIt)
{
    struct Case {
        const char* own;
        std::vector<const char*> others;
        bool twice;
    };
    // In the first case "dev-b" comes before the match, so the whole list of others has to count,
    // not just its first entry. The third case has equal strings on both sides and must still give
    // false, so plain equality is not enough for a match.
    const Case cases[] = {
        {"dev-a", {"dev-b", "dev-a"}, true},
        {"dev-a", {"dev-b"}, false},
        {"", {""}, false}, // an unknown own id matches nobody
        {"dev-a", {}, false},
    };
    for (const Case& c : cases) {
        RoomIdentity identity;
        identity.StartJoin("room-1");
        identity.NoteOwnDevice(c.own);
        for (const char* other : c.others)
            identity.NoteOtherDevice(other);
        EXPECT_EQ(identity.OwnDeviceSeenTwice(), c.twice) << c.own << " among " << c.others.size();
    }
}

TEST(RoomIdentityTest, AJoinCountsTheOtherDevicesAfreshAndNamesItsRoom)
{
    RoomIdentity identity;
    identity.StartJoin("room-1");
    identity.NoteOwnDevice("dev-a");
    identity.NoteOtherDevice("dev-a");
    ASSERT_TRUE(identity.OwnDeviceSeenTwice());
    identity.StartJoin("room-2");
    EXPECT_FALSE(identity.OwnDeviceSeenTwice()) << "the device of the room left is forgotten";
    EXPECT_TRUE(identity.IsCurrentRoom("room-2"));
    EXPECT_FALSE(identity.IsCurrentRoom("room-1"));
    // SetGlobalId replaces the room's id without a new join: after StartJoin("room-2") the
    // identity reports "room-3", with no second StartJoin in between.
    identity.SetGlobalId("room-3");
    EXPECT_EQ(identity.GlobalId(), "room-3");
}

} // namespace
