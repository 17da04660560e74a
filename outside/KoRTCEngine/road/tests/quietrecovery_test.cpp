// A member with nothing to send (receive-only, or its camera and microphone
// off) has no media of its own to tell it the path to the SFU is back.
// After an outage of UDP alone the SFU lets the publisher go, leaving the
// member's subscription with nothing to carry: it is told "recovered" only
// once the path answers again (the other member's media, or its own
// connection's handshake with the SFU), never while UDP is still cut.

#include "janus_fixture.h"
#include "participant.h"
#include "roadtestnetwork.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

using namespace kortc::road;
using namespace std::chrono_literals;
namespace kj = kortc::janus;
using kortc::road::test::Participant;
using Clock = std::chrono::steady_clock;
using kortc::road::test::g_ownNetwork;

TEST(QuietRecovery, AQuietMemberIsToldRecoveredOnlyOnceTheUdpIsBack)
{
    if (!kortc::webrtc::PeerLink::MissingElements().empty())
        GTEST_SKIP() << "GStreamer lacks " << kortc::webrtc::PeerLink::MissingElements().front();
    if (!g_ownNetwork)
        GTEST_SKIP() << "needs root for a network namespace of its own (the outage's filter)";
    struct Case {
        const char* room;
        std::vector<StreamKind> bobSends; // and then silent: camera and microphone off
    } cases[] = {{"room-quiet-receiving", {}}, {"room-quiet-silent", {StreamKind::CameraBig, StreamKind::Audio}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        janustest::Cloud cloud;
        janustest::Member aliceMedia(cloud.port()), bobMedia(cloud.port());
        const kj::RoomEntry ea = kj::RoomEntryOf(aliceMedia.enter(c.room, "alice")["janus"]);
        const kj::RoomEntry eb = kj::RoomEntryOf(bobMedia.enter(c.room, "bob")["janus"]);
        ASSERT_FALSE(ea.token.empty() || eb.token.empty());
        Participant alice({StreamKind::CameraBig, StreamKind::Audio}, 320);
        Participant bob(c.bobSends, 320);
        ASSERT_TRUE(alice.start(ea));
        ASSERT_TRUE(bob.start(eb));
        ASSERT_TRUE(bob.waitFor("alice", StreamKind::CameraBig, 20));
        if (!c.bobSends.empty()) {
            ASSERT_TRUE(alice.waitFor("bob", StreamKind::CameraBig, 20));
            bob.silence();
            std::this_thread::sleep_for(3s); // longer than a link's stall: its silence is known
        }

        ASSERT_TRUE(kortc::test::DropIncomingUdp(true));
        const auto began = Clock::now();
        ASSERT_TRUE(bob.waitEvent("reconnecting", 1, 10s));
        std::this_thread::sleep_until(began + 30s);
        const auto ended = Clock::now();
        ASSERT_TRUE(kortc::test::DropIncomingUdp(false));

        EXPECT_EQ(bob.events("recovered"), 0u)
            << "told recovered " << std::chrono::duration<double>(bob.recoveredAt().front() - began).count()
            << " s into the outage";
        // Within a few seconds of the path's return (bounded loosely: a loaded machine).
        ASSERT_TRUE(bob.waitEvent("recovered", 1, 15s)) << "never told recovered after the outage";
        const auto recovered = bob.recoveredAt().front();
        EXPECT_GE(recovered, ended);
        std::printf("%s: recovered %.2f s after the outage\n", c.room,
                    std::chrono::duration<double>(recovered - ended).count());
        EXPECT_EQ(bob.events("recovered"), bob.events("reconnecting"));
        EXPECT_TRUE(bob.failures().empty()) << bob.failures().front();
    }
}

// The only other member leaves during the outage (its leave comes over the
// signalling, which stays up): a silent member has its own connection's
// return to go by, and nothing before it.
TEST(QuietRecovery, ASilentMemberLeftAloneIsToldRecoveredOnceItsOwnPathIsBack)
{
    if (!kortc::webrtc::PeerLink::MissingElements().empty())
        GTEST_SKIP() << "GStreamer lacks " << kortc::webrtc::PeerLink::MissingElements().front();
    if (!g_ownNetwork)
        GTEST_SKIP() << "needs root for a network namespace of its own (the outage's filter)";
    janustest::Cloud cloud;
    janustest::Member aliceMedia(cloud.port()), bobMedia(cloud.port());
    const kj::RoomEntry ea = kj::RoomEntryOf(aliceMedia.enter("room-quiet-alone", "alice")["janus"]);
    const kj::RoomEntry eb = kj::RoomEntryOf(bobMedia.enter("room-quiet-alone", "bob")["janus"]);
    ASSERT_FALSE(ea.token.empty() || eb.token.empty());
    Participant alice({StreamKind::CameraBig, StreamKind::Audio}, 320);
    Participant bob({StreamKind::CameraBig, StreamKind::Audio}, 320);
    ASSERT_TRUE(alice.start(ea));
    ASSERT_TRUE(bob.start(eb));
    ASSERT_TRUE(bob.waitFor("alice", StreamKind::CameraBig, 20));
    ASSERT_TRUE(alice.waitFor("bob", StreamKind::CameraBig, 20));
    bob.silence();
    std::this_thread::sleep_for(3s);

    ASSERT_TRUE(kortc::test::DropIncomingUdp(true));
    const auto began = Clock::now();
    ASSERT_TRUE(bob.waitEvent("reconnecting", 1, 10s));
    alice.leave();
    std::this_thread::sleep_until(began + 30s);
    const auto ended = Clock::now();
    ASSERT_TRUE(kortc::test::DropIncomingUdp(false));

    EXPECT_EQ(bob.events("recovered"), 0u)
        << "told recovered " << std::chrono::duration<double>(bob.recoveredAt().front() - began).count()
        << " s into the outage";
    // Its connection's handshake once the path is back, then the members
    // who publish again waited for (ten seconds), bounded loosely.
    ASSERT_TRUE(bob.waitEvent("recovered", 1, 30s)) << "never told recovered after the outage";
    const auto recovered = bob.recoveredAt().front();
    EXPECT_GE(recovered, ended);
    std::printf("left alone: recovered %.2f s after the outage\n", std::chrono::duration<double>(recovered - ended).count());
    EXPECT_EQ(bob.events("recovered"), bob.events("reconnecting"));
    EXPECT_TRUE(bob.failures().empty()) << bob.failures().front();
}
