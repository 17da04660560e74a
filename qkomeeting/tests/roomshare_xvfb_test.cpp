// Two whole clients in one local-cloud meeting on a real X server: one picks
// a display in the share source dialog and presses "确定"; the server's
// permit starts the engine's capture of that display, and the other client's
// engine reports the share; ending it from the tool bar ends it there too.
// Then the whiteboard chosen the same way starts both rooms' board hosts.
#include "cloudmeetingjoin.h"
#include "roomclient.h"

#include <localcloud/cloudlocator.h>
#include <localcloud/localcloudscript.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using roomclient::RoomClient;
using roomclient::RoomState;

bool Reports(const RoomState& s, const std::string& id, bool on)
{
    return s.value("shared").find(id + ":" + (on ? "1" : "0") + ",") != std::string::npos;
}

TEST(RoomShareRoadTest, ADisplayChosenInTheDialogIsSharedToTheOtherClientAndEnds)
{
    km::test::TempHome home;
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    const std::string number = "912000093";
    ASSERT_TRUE(CloudMeetingJoin::PutRunningMeeting(script, number, "Share road"));
    // Everybody may share without asking.
    auto meeting = script.get("meeting", number);
    ASSERT_TRUE(meeting);
    (*meeting)["all_share_desktop"] = 1;
    (*meeting)["meeting_key"] = "board-key-7";
    ASSERT_TRUE(script.put("meeting", number, *meeting));
    const std::string cloud = localcloud::DefaultDataFolder();

    RoomClient alice(number, "Alice", cloud, "offscreen", true);
    ASSERT_TRUE(alice.started());
    ASSERT_TRUE(alice.WaitFor([](const RoomState& s) { return s.joined() && !s.self().empty(); }));
    RoomClient bob(number, "Bob", cloud, "offscreen", true);
    ASSERT_TRUE(bob.started());
    ASSERT_TRUE(bob.WaitFor([](const RoomState& s) { return s.joined() && !s.self().empty() && s.tiles() == 2; }));
    const std::string aliceId = alice.last.self();

    alice.Send("share");
    EXPECT_TRUE(alice.WaitFor([](const RoomState& s) { return s.value("share") == "1" && s.value("own") == "1"; }))
        << "Alice's share status " << alice.last.value("share");
    // The pick is told after the click returns; a state line of the share
    // can come first when the permit is handled within the click.
    EXPECT_TRUE(alice.SawEvent("ROOM picked=桌面") ||
                alice.WaitFor([&](const RoomState&) { return alice.SawEvent("ROOM picked=桌面"); }, 5000));
    EXPECT_TRUE(bob.WaitFor([&](const RoomState& s) { return Reports(s, aliceId, true); }))
        << "Bob saw: " << bob.last.value("shared");

    alice.Send("stopshare");
    EXPECT_TRUE(alice.WaitFor([](const RoomState& s) { return s.value("share") == "0" && s.value("own") == "0"; }));
    EXPECT_TRUE(bob.WaitFor([&](const RoomState& s) { return Reports(s, aliceId, false); }))
        << "Bob saw: " << bob.last.value("shared");

    // "白板" and "确定": the permit confirms the board share and its
    // broadcast starts the whiteboard host in both rooms.
    alice.Send("board");
    EXPECT_TRUE(alice.WaitFor([](const RoomState& s) { return s.value("share") == "3" && s.value("board") == "1"; }))
        << "Alice's share status " << alice.last.value("share") << " host " << alice.last.value("board");
    // The pick is told after the click returns; a state line of the share
    // can come first when the permit is handled within the click.
    EXPECT_TRUE(alice.SawEvent("ROOM picked=白板") ||
                alice.WaitFor([&](const RoomState&) { return alice.SawEvent("ROOM picked=白板"); }, 5000));
    EXPECT_TRUE(bob.WaitFor([](const RoomState& s) { return s.value("share") == "3" && s.value("board") == "1"; }))
        << "Bob's share status " << bob.last.value("share") << " host " << bob.last.value("board");
}

} // namespace
