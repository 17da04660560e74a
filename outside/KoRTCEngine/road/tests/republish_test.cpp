// A member whose media paths are lost while the SFU's signalling stays up
// (an outage of UDP alone) does not open one SFU connection after another,
// publishing or subscribing: the publisher keeps one attempt in flight
// until the SFU lets it go (its own ICE failure, some 20 s on), the
// subscription keeps its connection while the path is cut, the member's
// media come back once the outage ends, and recovery is reported only after
// them. Alice reaches the SFU through a relay of the test's that counts her
// VideoRoom joins (sfurelay.h).

#include "janus_fixture.h"
#include "participant.h"
#include "roadtestnetwork.h"
#include "sfurelay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

using namespace kortc::road;
using namespace std::chrono_literals;
namespace kj = kortc::janus;
using kortc::road::test::Participant;
using kortc::road::test::SfuRelay;
using Clock = std::chrono::steady_clock;
using kortc::road::test::UriOf;

TEST(Republish, AnOutageOfUdpOpensAtMostOneNewConnectionOfEachLegATry)
{
    if (const std::string why = kortc::road::test::WhyNoOutage(); !why.empty())
        GTEST_SKIP() << why;
    struct Case {
        const char* room;
        std::chrono::seconds outage;
        int connections; // new ones of each leg at most, by the recovery
    } cases[] = {{"room-republish-10", 10s, 1}, {"room-republish-30", 30s, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        janustest::Cloud cloud;
        janustest::Member aliceMedia(cloud.port()), bobMedia(cloud.port());
        const kj::RoomEntry ea = kj::RoomEntryOf(aliceMedia.enter(c.room, "alice")["janus"]);
        const kj::RoomEntry eb = kj::RoomEntryOf(bobMedia.enter(c.room, "bob")["janus"]);
        ASSERT_FALSE(ea.token.empty() || eb.token.empty());
        SfuRelay relay(UriOf(ea.url).getHost(), UriOf(ea.url).getPort(), UriOf(ea.url).getPathAndQuery());
        kj::RoomEntry relayed = ea;
        relayed.url = relay.url();
        Participant alice({StreamKind::CameraBig, StreamKind::Audio}, 320);
        Participant bob({StreamKind::CameraBig, StreamKind::Audio}, 320);
        ASSERT_TRUE(alice.start(relayed));
        ASSERT_TRUE(bob.start(eb));
        ASSERT_TRUE(bob.waitFor("alice", StreamKind::CameraBig, 20));
        ASSERT_TRUE(alice.waitFor("bob", StreamKind::CameraBig, 20));
        const SfuRelay::Joins before = relay.joins();
        ASSERT_EQ(before.publisher, 1);
        ASSERT_EQ(before.subscriber, 1);
        ASSERT_EQ(before.subscriberTaken, 1);

        ASSERT_TRUE(kortc::test::DropIncomingUdp(true));
        const auto began = Clock::now();
        EXPECT_TRUE(alice.waitEvent("reconnecting", 1, 10s));
        std::this_thread::sleep_until(began + c.outage);
        const SfuRelay::Joins during = relay.joins();
        ASSERT_TRUE(kortc::test::DropIncomingUdp(false));
        const auto ended = Clock::now();

        ASSERT_TRUE(alice.waitEvent("recovered", 1, 30s)) << "alice never recovered";
        const auto recovered = alice.recoveredAt().front();
        const auto media = alice.firstFrameAfter("bob", ended);
        EXPECT_TRUE(media && *media <= recovered) << "recovery reported before bob's media were back";
        const int pictures = bob.decoded("alice", StreamKind::CameraBig);
        EXPECT_TRUE(bob.waitFor("alice", StreamKind::CameraBig, pictures + 20, 20s)) << "alice's pictures not back";
        const int sound = alice.decoded("bob", StreamKind::Audio);
        EXPECT_TRUE(alice.waitFor("bob", StreamKind::Audio, sound + 20, 20s)) << "bob's sound not back at alice";
        const SfuRelay::Joins after = relay.joins();
        std::printf("%s: new SFU connections during the outage %d publishing, %d subscribing; by the recovery %d, %d"
                    " (subscriber joins asked %d); media back %.2f s after the outage\n",
                    c.room, during.publisher - before.publisher, during.subscriberTaken - before.subscriberTaken,
                    after.publisher - before.publisher, after.subscriberTaken - before.subscriberTaken,
                    after.subscriber - before.subscriber,
                    std::chrono::duration<double>(recovered - ended).count());
        EXPECT_LE(after.publisher - before.publisher, c.connections) << "the publisher churned SFU connections";
        EXPECT_LE(after.subscriberTaken - before.subscriberTaken, c.connections)
            << "the subscription churned SFU connections";
        EXPECT_TRUE(alice.failures().empty()) << alice.failures().front();
        EXPECT_TRUE(bob.failures().empty()) << bob.failures().front();
    }
}
