// A member whose only publisher leaves has nothing to receive: its
// subscription is closed quietly, never reported as its own lost path, and
// the next member who publishes is taken on a new one.

#include "janus_fixture.h"
#include "ownnetwork.h"
#include "participant.h"

#include <gtest/gtest.h>

using namespace kortc::road;
using namespace std::chrono_literals;
namespace kj = kortc::janus;
using kortc::road::test::Participant;

namespace {

class OwnNetwork final : public ::testing::Environment {
public:
    void SetUp() override { kortc::test::TakeOwnNetwork(); }
};
::testing::Environment* const g_network = ::testing::AddGlobalTestEnvironment(new OwnNetwork);

} // namespace

TEST(PublisherGone, TheMemberWhoStaysIsToldOfNoLostPath)
{
    if (!kortc::webrtc::PeerLink::MissingElements().empty())
        GTEST_SKIP() << "GStreamer lacks " << kortc::webrtc::PeerLink::MissingElements().front();
    janustest::Cloud cloud;
    janustest::Member aliceMedia(cloud.port()), bobMedia(cloud.port()), carolMedia(cloud.port());
    const kj::RoomEntry ea = kj::RoomEntryOf(aliceMedia.enter("room-gone", "alice")["janus"]);
    const kj::RoomEntry eb = kj::RoomEntryOf(bobMedia.enter("room-gone", "bob")["janus"]);
    const kj::RoomEntry ec = kj::RoomEntryOf(carolMedia.enter("room-gone", "carol")["janus"]);
    ASSERT_FALSE(ea.token.empty() || eb.token.empty() || ec.token.empty());

    // Bob takes Alice alone; what he sends himself is not in question here.
    Participant bob({StreamKind::Audio}, 320);
    {
        Participant alice({StreamKind::CameraBig, StreamKind::Audio}, 320);
        ASSERT_TRUE(alice.start(ea));
        ASSERT_TRUE(bob.start(eb));
        ASSERT_TRUE(bob.waitFor("alice", StreamKind::CameraBig, 20)) << "bob sees alice";
        alice.leave();
    }
    ASSERT_TRUE(bob.waitGone("alice"));
    // Longer than a path's silence takes to be found lost (2 s), twice over.
    EXPECT_FALSE(bob.waitEvent("reconnecting", 1, 5s)) << "bob was told his path was lost";
    EXPECT_FALSE(bob.logged("subscriber: nothing from the far end")) << "bob's subscription watched a publisher gone";

    // Carol publishes later: Bob takes her.
    Participant carol({StreamKind::CameraBig, StreamKind::Audio}, 320);
    ASSERT_TRUE(carol.start(ec));
    EXPECT_TRUE(bob.waitFor("carol", StreamKind::CameraBig, 20)) << "bob sees carol";
    EXPECT_TRUE(bob.waitFor("carol", StreamKind::Audio, 25)) << "bob hears carol";
    EXPECT_EQ(bob.events("reconnecting"), 0u);
    EXPECT_TRUE(bob.failures().empty()) << bob.failures().front();
}
