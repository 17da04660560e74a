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
#include <functional>
#include <utility>
#include <vector>
#include <thread>

using namespace kortc::road;
using namespace std::chrono_literals;
namespace kj = kortc::janus;
using kortc::road::test::Participant;
using Clock = std::chrono::steady_clock;

namespace {

// Alice sending camera and sound and Bob sending `bobSends`, in a room of a
// cloud of their own; once each takes the other's camera (Bob's only when he
// sends), Bob falls silent.
struct TwoInARoom {
    TwoInARoom(const char* room, const std::vector<StreamKind>& bobSends) : bob(bobSends, 320)
    {
        const kj::RoomEntry ea = kj::RoomEntryOf(aliceMedia.enter(room, "alice")["janus"]);
        const kj::RoomEntry eb = kj::RoomEntryOf(bobMedia.enter(room, "bob")["janus"]);
        ready = !ea.token.empty() && !eb.token.empty() && alice.start(ea) && bob.start(eb) &&
                bob.waitFor("alice", StreamKind::CameraBig, 20) &&
                (bobSends.empty() || alice.waitFor("bob", StreamKind::CameraBig, 20));
        if (ready && !bobSends.empty()) {
            bob.silence();
            std::this_thread::sleep_for(3s); // longer than a link's stall: its silence is known
        }
    }
    // A 30 s outage of UDP into this network, `during` done once Bob knows
    // of it; when it began and ended.
    std::pair<Clock::time_point, Clock::time_point> Outage(const std::function<void()>& during = {})
    {
        if (!kortc::test::DropIncomingUdp(true))
            return {};
        const auto began = Clock::now();
        const bool told = bob.waitEvent("reconnecting", 1, 10s);
        if (told && during)
            during();
        std::this_thread::sleep_until(began + 30s);
        const auto ended = Clock::now();
        if (!kortc::test::DropIncomingUdp(false) || !told)
            return {};
        return {began, ended};
    }

    janustest::Cloud cloud;
    janustest::Member aliceMedia{cloud.port()}, bobMedia{cloud.port()};
    Participant alice{{StreamKind::CameraBig, StreamKind::Audio}, 320};
    Participant bob;
    bool ready = false;
};

} // namespace

TEST(QuietRecovery, AQuietMemberIsToldRecoveredOnlyOnceTheUdpIsBack)
{
    if (const std::string why = kortc::road::test::WhyNoOutage(); !why.empty())
        GTEST_SKIP() << why;
    struct Case {
        const char* room;
        std::vector<StreamKind> bobSends; // and then silent: camera and microphone off
    } cases[] = {{"room-quiet-receiving", {}}, {"room-quiet-silent", {StreamKind::CameraBig, StreamKind::Audio}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        TwoInARoom two(c.room, c.bobSends);
        ASSERT_TRUE(two.ready) << "the two members did not meet";
        Participant& bob = two.bob;
        const auto [began, ended] = two.Outage();
        ASSERT_NE(began, Clock::time_point()) << "no outage made, or Bob not told of it";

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
    if (const std::string why = kortc::road::test::WhyNoOutage(); !why.empty())
        GTEST_SKIP() << why;
    TwoInARoom two("room-quiet-alone", {StreamKind::CameraBig, StreamKind::Audio});
    ASSERT_TRUE(two.ready) << "the two members did not meet";
    Participant& bob = two.bob;
    const auto [began, ended] = two.Outage([&] { two.alice.leave(); });
    ASSERT_NE(began, Clock::time_point()) << "no outage made, or Bob not told of it";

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
