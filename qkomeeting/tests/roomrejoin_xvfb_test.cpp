// Two whole clients in one local-cloud meeting: the watcher's signalling
// connection drops and its re-join is answered late; meanwhile the sharer
// ends the screen share and starts a whiteboard. The end's broadcast never
// reaches the watcher; the re-join's answer brings its room up to date: the
// old share's tile goes and its own board host runs as a watcher's.
#include "sharingroad.h"

#include <wire/cloudlocator.h>
#include <localcloud/localcloudscript.h>
#include <testsupport/temphome.h>
#include <testsupport/fakeclock.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using roomclient::RoomClient;
using roomclient::RoomState;

bool IsMember(localcloud::LocalCloudScript& script, const std::string& gid, const std::string& customer)
{
    for (const auto& m : script.members(gid))
        if (std::to_string(m.get("customer_id", 0).asInt64()) == customer)
            return true;
    return false;
}

TEST(RoomRejoinRoadTest, ARejoinAfterMissedBroadcastsShowsTheShareRunningNow)
{
    km::test::TempHome home;
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    const std::string number = "912000096";
    const std::string gid = "g-" + number;
    ASSERT_TRUE(sharingroad::PutSharingMeeting(script, number, "Rejoin road", "board-key-9"));
    const std::string cloud = localcloud::DefaultDataFolder();

    RoomClient alice(number, "Alice", cloud, "offscreen", true);
    RoomClient bob(number, "Bob", cloud, "offscreen", true);
    ASSERT_TRUE(sharingroad::AliceThenBobJoined(alice, bob));
    const std::string shareTile = "sharescreen_" + alice.last.self();
    const std::string bobCustomer = bob.last.value("cust");
    ASSERT_FALSE(bobCustomer.empty());
    ASSERT_TRUE(IsMember(script, gid, bobCustomer));

    alice.Send("share");
    ASSERT_TRUE(alice.WaitFor([](const RoomState& s) { return s.value("share") == "1" && s.value("own") == "1"; }));
    const auto watchesScreen = [&](const RoomState& s) {
        const auto tile = s.peers.find(shareTile);
        return tile != s.peers.end() && tile->second.tile;
    };
    ASSERT_TRUE(bob.WaitFor(watchesScreen)) << "Bob's peers " << bob.last.value("peers");

    // Bob's next join is answered late; his connection is lost (not closed).
    constexpr int kLateAnswerMs = 7000;
    Json::Value late;
    late["path"] = "signal:join";
    late["delayMs"] = kLateAnswerMs;
    late["times"] = 1;
    ASSERT_TRUE(script.inject(late));
    const auto dropped = std::chrono::steady_clock::now();
    ASSERT_EQ(script.disconnect(gid, std::stoll(bobCustomer), "signal", false), 1);
    ASSERT_TRUE(km::test::waitUntil([&] { return !IsMember(script, gid, bobCustomer); },
                                     std::chrono::milliseconds(5000)))
        << "Bob is still a member";

    alice.Send("stopshare");
    ASSERT_TRUE(alice.WaitFor([](const RoomState& s) { return s.value("own") == "0"; }));
    alice.Send("board");
    ASSERT_TRUE(alice.WaitFor([](const RoomState& s) { return s.value("share") == "3" && s.value("board") == "1"; }))
        << "Alice's share status " << alice.last.value("share") << " host " << alice.last.value("board");
    // Both changes went out while Bob was away from the signalling.
    ASSERT_FALSE(IsMember(script, gid, bobCustomer))
        << "Bob was back before the changes; took " << std::chrono::duration_cast<std::chrono::milliseconds>(
                                                            std::chrono::steady_clock::now() - dropped)
                                                            .count()
        << " ms";

    ASSERT_TRUE(km::test::waitUntil([&] { return IsMember(script, gid, bobCustomer); },
                                     std::chrono::milliseconds(kLateAnswerMs + 15000)))
        << "Bob never re-joined";
    EXPECT_TRUE(bob.WaitFor([&](const RoomState& s) {
        return s.joined() && s.peers.count(shareTile) == 0 && s.value("board") == "1";
    })) << "Bob's peers " << bob.last.value("peers") << " host " << bob.last.value("board");
    EXPECT_TRUE(bob.WaitFor([](const RoomState& s) { return s.value("boardhosts") == "1"; }, 5000))
        << "Bob's hosts " << bob.last.value("boardhosts");
    EXPECT_EQ(bob.last.value("boardvalue7"), "0") << "Bob's host watches, it does not start the board";
    EXPECT_EQ(bob.last.value("watchbar"), "0");
}

} // namespace
