// A discussion in groups between two whole clients, each a process of its
// own with its own home, through the local cloud: the host makes a group,
// the other moves into its room on the invitation, calls for help, the host
// joins the group, and the end brings both back to the main meeting with
// their devices as they were. Each step is checked on what each room shows.
#include "cloudmeetingjoin.h"
#include "roomclient.h"

#include <wire/cloudlocator.h>
#include <localcloud/localcloudscript.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using roomclient::RoomClient;
using roomclient::RoomState;
using roomclient::ToHex;

bool Boxed(const RoomClient& client, const std::string& text)
{
    const auto boxes = client.HexEvents("ROOM box=");
    return std::find(boxes.begin(), boxes.end(), text) != boxes.end();
}

// The room shows `id`'s tile, and more of its pictures than `frames`.
bool ShowsMoving(const RoomState& s, const std::string& id, long long frames = 0)
{
    const auto it = s.peers.find(id);
    return it != s.peers.end() && it->second.tile && it->second.frames > frames;
}

long long Frames(const RoomState& s, const std::string& id)
{
    const auto it = s.peers.find(id);
    return it == s.peers.end() ? 0 : it->second.frames;
}

TEST(DiscussionRoadTest, TwoRoomsMeetInAGroupAndComeBackToTheMainMeeting)
{
    km::test::TempHome home;
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    const std::string number = "912000298";
    ASSERT_TRUE(CloudMeetingJoin::PutRunningMeeting(script, number, "分组", true));
    const std::string cloud = localcloud::DefaultDataFolder();

    RoomClient alice(number, "Alice", cloud);
    ASSERT_TRUE(alice.started());
    ASSERT_TRUE(alice.WaitFor([](const RoomState& s) { return s.joined() && !s.self().empty() && s.me.role == 1; }))
        << "Alice hosts: role " << alice.last.me.role;
    RoomClient bob(number, "Bob", cloud);
    ASSERT_TRUE(bob.started());
    ASSERT_TRUE(bob.WaitFor([](const RoomState& s) { return s.joined() && !s.self().empty(); }));
    const std::string aliceId = alice.last.self(), bobId = bob.last.self();
    ASSERT_TRUE(alice.WaitFor([&](const RoomState& s) { return ShowsMoving(s, bobId); }));
    ASSERT_TRUE(bob.WaitFor([&](const RoomState& s) { return ShowsMoving(s, aliceId) && s.value("camera") == "1"; }));
    const bool bobMic = bob.last.me.mic, aliceMic = alice.last.me.mic;
    const std::string gid = "g-" + number;

    // One group, dealt out automatically: Bob is in it, not yet in its room.
    alice.Send("groups 1 0");
    ASSERT_TRUE(alice.WaitFor([](const RoomState& s) { return s.value("discuss") == "1" && s.value("groupcount") == "2"; }))
        << "Alice's discussion " << alice.last.value("discuss") << ", groups " << alice.last.value("groupcount");
    EXPECT_EQ(alice.last.value("discussauth"), "HOST");
    ASSERT_TRUE(bob.WaitFor([](const RoomState& s) { return s.value("discuss") == "1"; }));
    EXPECT_EQ(bob.last.value("discussauth"), "VIEWER");
    EXPECT_EQ(bob.last.value("ingroup"), "0");

    // The start invites Bob (no move at once); his "加入" takes him into the
    // group's room, out of Alice's.
    alice.Send("discussstart");
    const std::string invitation = "主持人邀请您加入“讨论组1”";
    ASSERT_TRUE(bob.WaitFor([&](const RoomState&) { return Boxed(bob, invitation); }))
        << "Bob's boxes: " << ::testing::PrintToString(bob.HexEvents("ROOM box="));
    bob.Send("answer " + ToHex("加入"));
    ASSERT_TRUE(bob.WaitFor([](const RoomState& s) { return s.value("ingroup") == "1" && !s.value("group").empty(); }))
        << "Bob is not in the group's room";
    const std::string groupId = bob.last.value("group");
    EXPECT_TRUE(bob.WaitFor([&](const RoomState& s) { return !s.peers.count(aliceId) && s.tiles() == 1; }))
        << "Bob's group room still shows " << bob.last.value("peers");
    EXPECT_TRUE(alice.WaitFor([&](const RoomState& s) { return !s.peers.count(bobId) && s.tiles() == 1; }))
        << "Alice's main room still shows " << alice.last.value("peers");
    EXPECT_EQ(alice.last.value("ingroup"), "0");
    const Json::Value mainMembers = script.members(gid);
    EXPECT_EQ(mainMembers.size(), 1u) << mainMembers.toStyledString();

    // Bob calls for help; Alice's room asks her and her "接受" takes her
    // into Bob's group, where each room shows the other again.
    bob.Send("askhelp");
    ASSERT_TRUE(bob.WaitFor([&](const RoomState&) { return Boxed(bob, "您可邀请主持人加入讨论组为您提供帮助"); }))
        << ::testing::PrintToString(bob.Events("ROOM askhelp=")) << "; Bob's boxes: "
        << ::testing::PrintToString(bob.HexEvents("ROOM box=")) << "; tips: " << ::testing::PrintToString(bob.Tips())
        << "; in group " << bob.last.value("ingroup") << ", help button " << roomclient::FromHex(bob.last.value("helpbutton"));
    bob.Send("answer " + ToHex("邀请主持人"));
    EXPECT_TRUE(bob.WaitFor([](const RoomState& s) { return s.value("helpbutton") == ToHex("取消请求"); }))
        << "Bob's help button " << roomclient::FromHex(bob.last.value("helpbutton"));
    ASSERT_TRUE(alice.WaitFor([&](const RoomState&) { return Boxed(alice, "\"讨论组1\"请求帮助，接受请求吗？"); }))
        << "Alice's boxes: " << ::testing::PrintToString(alice.HexEvents("ROOM box="));
    alice.Send("answer " + ToHex("接受"));
    ASSERT_TRUE(alice.WaitFor([&](const RoomState& s) { return s.value("ingroup") == "1" && s.value("group") == groupId; }))
        << "Alice sits in group " << alice.last.value("group");
    EXPECT_TRUE(alice.WaitFor([&](const RoomState& s) { return ShowsMoving(s, bobId) && s.tiles() == 2; }))
        << "Alice's group room shows " << alice.last.value("peers");
    EXPECT_TRUE(bob.WaitFor([&](const RoomState& s) { return ShowsMoving(s, aliceId) && s.tiles() == 2; }))
        << "Bob's group room shows " << bob.last.value("peers");
    EXPECT_TRUE(bob.WaitFor([](const RoomState& s) { return s.value("helpbutton") == ToHex("请求帮助"); }))
        << "the host came: Bob's call is answered";

    // Alice ends the discussion: both are back in the main meeting, told
    // so, and see each other's pictures with the devices they had.
    alice.Send("discussend");
    ASSERT_TRUE(alice.WaitFor([&](const RoomState&) { return Boxed(alice, "结束后，所有成员将返回主会场"); }));
    alice.Send("answer " + ToHex("确定"));
    const auto backInMain = [](const RoomState& s) { return s.value("ingroup") == "0" && s.value("discuss") == "1"; };
    ASSERT_TRUE(alice.WaitFor(backInMain)) << "Alice in group " << alice.last.value("ingroup");
    ASSERT_TRUE(bob.WaitFor(backInMain)) << "Bob in group " << bob.last.value("ingroup");
    EXPECT_TRUE(bob.WaitFor([&](const RoomState&) { return Boxed(bob, "分组讨论已结束"); }));
    EXPECT_FALSE(Boxed(alice, "分组讨论已结束")) << "the host who ended it is not told";
    const long long aliceSeen = Frames(alice.last, bobId), bobSeen = Frames(bob.last, aliceId);
    EXPECT_TRUE(alice.WaitFor([&](const RoomState& s) { return ShowsMoving(s, bobId, aliceSeen) && s.tiles() == 2; }))
        << "Alice's main room shows " << alice.last.value("peers");
    EXPECT_TRUE(bob.WaitFor([&](const RoomState& s) { return ShowsMoving(s, aliceId, bobSeen) && s.tiles() == 2; }))
        << "Bob's main room shows " << bob.last.value("peers");
    EXPECT_TRUE(alice.WaitFor([&](const RoomState& s) { return s.people.count(bobId) && s.people.at(bobId).mic == bobMic; }));
    EXPECT_EQ(bob.last.me.mic, bobMic);
    EXPECT_EQ(bob.last.value("camera"), "1");
    EXPECT_EQ(alice.last.me.mic, aliceMic);
    EXPECT_EQ(alice.last.value("camera"), "1");
    EXPECT_EQ(script.members(gid).size(), 2u) << script.members(gid).toStyledString();
    EXPECT_TRUE(alice.last.joined() && bob.last.joined()) << "a room closed on the way";
}

} // namespace
