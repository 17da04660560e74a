// Two whole clients, each a process of its own with its own home, join one
// local-cloud meeting through the real controller and meeting room: each
// room shows the other participant's tile and the other's camera pictures
// (the engine stand-in's VP8 stream through the cloud) reach the screen
// module; one leaves and its tile goes.
#include "cloudmeetingjoin.h"
#include "roomclient.h"

#include <localcloud/cloudlocator.h>
#include <localcloud/localcloudscript.h>
#include <testsupport/childprocess.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace {

using roomclient::ParseRoomLine;
using roomclient::RoomClient;
using roomclient::RoomState;

TEST(RoomRoadTest, ParsesTheStateLine)
{
    const RoomState s = ParseRoomLine("ROOM joined=1 self=u:1 tiles=2 selfframes=4 peers=a:b:1:17,c:0:0");
    EXPECT_TRUE(s.joined());
    EXPECT_EQ(s.self(), "u:1");
    EXPECT_EQ(s.tiles(), 2);
    ASSERT_EQ(s.peers.size(), 2u);
    EXPECT_TRUE(s.peers.at("a:b").tile);
    EXPECT_EQ(s.peers.at("a:b").frames, 17);
    EXPECT_FALSE(s.peers.at("c").tile);
    EXPECT_TRUE(ParseRoomLine("ROOM joined=0 self= tiles=0 selfframes=0 peers=").peers.empty());
}

TEST(RoomRoadTest, TwoClientsSeeEachOtherAndALeaverTakesItsTile)
{
    km::test::TempHome home;
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    const std::string number = "912000091";
    ASSERT_TRUE(CloudMeetingJoin::PutRunningMeeting(script, number, "Two rooms"));
    const std::string cloud = localcloud::DefaultDataFolder();

    RoomClient alice(number, "Alice", cloud);
    ASSERT_TRUE(alice.started());
    ASSERT_TRUE(alice.WaitFor([](const RoomState& s) { return s.joined() && !s.self().empty() && s.tiles() == 1; }))
        << "Alice's room with her own tile";
    RoomClient bob(number, "Bob", cloud);
    ASSERT_TRUE(bob.started());
    ASSERT_TRUE(bob.WaitFor([](const RoomState& s) { return s.joined() && !s.self().empty(); }));
    const std::string aliceId = alice.last.self();
    const std::string bobId = bob.last.self();
    ASSERT_NE(aliceId, bobId);

    // Each shows the other with a tile, and the other's camera pictures are
    // played into that tile.
    const auto seesWithPictures = [](const std::string& other) {
        return [other](const RoomState& s) {
            auto it = s.peers.find(other);
            return s.tiles() == 2 && it != s.peers.end() && it->second.tile && it->second.frames >= 5;
        };
    };
    EXPECT_TRUE(alice.WaitFor(seesWithPictures(bobId))) << "Alice's last state: tiles " << alice.last.tiles();
    EXPECT_TRUE(bob.WaitFor(seesWithPictures(aliceId))) << "Bob's last state: tiles " << bob.last.tiles();
    // The pictures keep coming.
    const long long before = alice.last.peers[bobId].frames;
    EXPECT_TRUE(alice.WaitFor([&](const RoomState& s) {
        auto it = s.peers.find(bobId);
        return it != s.peers.end() && it->second.frames > before + 5;
    }));

    // Bob leaves: his room closes and Alice loses his tile and control.
    bob.Send("leave");
    EXPECT_TRUE(bob.WaitFor([](const RoomState& s) { return !s.joined(); }));
    EXPECT_TRUE(bob.SawEvent("ROOM closed=65561"));
    EXPECT_TRUE(alice.WaitFor([&](const RoomState& s) { return s.tiles() == 1 && !s.peers.count(bobId); }))
        << "Alice still lists Bob";

    // Bob comes back: a new room of his, and Alice sees him and his pictures again.
    bob.Send("join");
    EXPECT_TRUE(bob.WaitFor([&](const RoomState& s) { return s.joined() && s.self() == bobId; }));
    EXPECT_TRUE(alice.WaitFor(seesWithPictures(bobId))) << "Alice's last state: tiles " << alice.last.tiles();
    EXPECT_TRUE(bob.WaitFor(seesWithPictures(aliceId))) << "Bob's last state: tiles " << bob.last.tiles();
}

} // namespace
