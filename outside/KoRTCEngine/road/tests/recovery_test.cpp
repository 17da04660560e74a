// "Recovered" is media again: after an outage of UDP alone (the SFU's
// signalling stays up), each member's road reports recovery only once
// media of the other member flow to it again.

#include "janus_fixture.h"
#include "participant.h"
#include "roadtestnetwork.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kortc::road;
using namespace std::chrono_literals;
namespace kj = kortc::janus;
using kortc::road::test::Participant;
using Clock = std::chrono::steady_clock;

TEST(Recovery, AfterAnOutageOfUdpRecoveryIsReportedOnlyOnceMediaFlow)
{
    // An empty string means the outage can be staged here. Checked before the loop, so a skipped
    // run starts no cloud and sets no filter.
    if (const std::string why = kortc::road::test::WhyNoOutage(); !why.empty())
        GTEST_SKIP() << why;
    struct Case {
        const char* room;
        std::chrono::seconds outage;
    } cases[] = {{"room-out-3", 3s}, {"room-out-30", 30s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        // Cloud and participants are made anew for each case, so one outage's events are not
        // counted in the next.
        janustest::Cloud cloud;
        janustest::Member aliceMedia(cloud.port()), bobMedia(cloud.port());
        const kj::RoomEntry ea = kj::RoomEntryOf(aliceMedia.enter(c.room, "alice")["janus"]);
        const kj::RoomEntry eb = kj::RoomEntryOf(bobMedia.enter(c.room, "bob")["janus"]);
        ASSERT_FALSE(ea.token.empty() || eb.token.empty());
        Participant alice({StreamKind::CameraBig, StreamKind::Audio}, 320);
        Participant bob({StreamKind::CameraBig, StreamKind::Audio}, 320);
        ASSERT_TRUE(alice.start(ea));
        ASSERT_TRUE(bob.start(eb));
        ASSERT_TRUE(bob.waitFor("alice", StreamKind::CameraBig, 20));
        ASSERT_TRUE(alice.waitFor("bob", StreamKind::CameraBig, 20));

        ASSERT_TRUE(kortc::test::DropIncomingUdp(true));
        const auto began = Clock::now();
        // EXPECT, not ASSERT: an early return here would skip the call that lifts the drop.
        EXPECT_TRUE(bob.waitEvent("reconnecting", 1, 10s));
        EXPECT_TRUE(alice.waitEvent("reconnecting", 1, 10s));
        // Counted from `began`, so the two waits above are part of the outage. 3 s is thus a lower
        // bound: if the reconnecting events take 5 s to come, this returns at once and the outage
        // lasts 5 s.
        std::this_thread::sleep_until(began + c.outage);
        ASSERT_TRUE(kortc::test::DropIncomingUdp(false));
        const auto ended = Clock::now();

        for (auto [who, other] : {std::pair{&alice, "bob"}, std::pair{&bob, "alice"}}) {
            ASSERT_TRUE(who->waitEvent("recovered", 1, 30s)) << other << "'s peer never recovered";
            const auto recovered = who->recoveredAt();
            ASSERT_FALSE(recovered.empty());
            EXPECT_GE(recovered.front(), began) << "recovered before the outage";
            // Media of the other member handed over since the outage ended,
            // no later than the recovery reported.
            const auto media = who->firstFrameAfter(other, ended);
            ASSERT_TRUE(media.has_value()) << "no media of " << other << " after the outage";
            // Media at 4.2 s and recovery at 4.3 s pass; recovery at 4.0 s fails, and the message
            // gives 0.2 s.
            EXPECT_LE(*media, recovered.front())
                << "recovery reported " << std::chrono::duration<double>(*media - recovered.front()).count()
                << " s before media of " << other << " came";
            // Losses and recoveries must pair up: two reports of reconnecting need two of
            // recovered by now.
            EXPECT_EQ(who->events("recovered"), who->events("reconnecting"));
        }
        // The message is built only when the expectation fails, so front() is not taken of an
        // empty list.
        EXPECT_TRUE(alice.failures().empty()) << alice.failures().front();
        EXPECT_TRUE(bob.failures().empty()) << bob.failures().front();
    }
}
