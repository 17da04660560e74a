// The SFU's end of a member's session: the member's road reaches the cloud's
// SFU through a relay of the test's (sfurelay.h). When the SFU ends the
// session, the road makes a new one and its media come back both ways; when
// the SFU refuses the new one, the owner hears the SFU's code; events that
// name another session or handle leave the member's media alone.

#include "janus_fixture.h"
#include "participant.h"
#include "roadtestnetwork.h"
#include "sfurelay.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace kortc::road;
using namespace std::chrono_literals;
namespace kj = kortc::janus;
using kortc::road::test::Participant;
using kortc::road::test::SfuRelay;
using kortc::road::test::UriOf;

namespace {

// Alice (camera and sound) reaches the SFU through the relay, Bob (sound)
// straight; both have each other's media before the test goes on.
struct ThroughTheRelay {
    // Nothing is checked here: an entry without a token shows up in start(), which has to be
    // called before anything else is asked of the room.
    explicit ThroughTheRelay(const std::string& room)
        : aliceMedia(cloud.port())
        , bobMedia(cloud.port())
        , aliceEntry(kj::RoomEntryOf(aliceMedia.enter(room, "alice")["janus"]))
        , bobEntry(kj::RoomEntryOf(bobMedia.enter(room, "bob")["janus"]))
        , relay(UriOf(aliceEntry.url).getHost(), UriOf(aliceEntry.url).getPort(), UriOf(aliceEntry.url).getPathAndQuery())
    {
    }
    bool start()
    {
        if (aliceEntry.token.empty() || bobEntry.token.empty())
            return false;
        // A copy with only the address changed: Alice shows the SFU her own token, but by way of
        // the relay.
        kj::RoomEntry relayed = aliceEntry;
        relayed.url = relay.url();
        // The last wait lasts until Alice has sent a message naming her session, so session() is
        // not 0 once this returns true. Bob's session does not pass the relay and is in none of
        // its counts.
        return alice.start(relayed) && bob.start(bobEntry) && relay.waitSessions(1, 15s);
    }
    // Bob sees and hears Alice, Alice hears Bob (`n` more of each).
    bool flowing(int n, std::chrono::seconds limit)
    {
        // All three counts are read before the first wait, so frames that come during one wait
        // count for the next. With 100 pictures so far and `n` 20, the first wait is for 120.
        // `limit` holds for each wait on its own, so the whole call can take three times as long.
        const int pictures = bob.decoded("alice", StreamKind::CameraBig);
        const int sound = bob.decoded("alice", StreamKind::Audio);
        const int back = alice.decoded("bob", StreamKind::Audio);
        return bob.waitFor("alice", StreamKind::CameraBig, pictures + n, limit)
            && bob.waitFor("alice", StreamKind::Audio, sound + n, limit)
            && alice.waitFor("bob", StreamKind::Audio, back + n, limit);
    }
    // The order of these members matters: the entries need the cloud's port, and the relay needs
    // Alice's entry. Destruction runs the other way, so the participants go before the relay and
    // the cloud they talk to.
    janustest::Cloud cloud;
    janustest::Member aliceMedia, bobMedia;
    kj::RoomEntry aliceEntry, bobEntry;
    SfuRelay relay;
    Participant alice{{StreamKind::CameraBig, StreamKind::Audio}, 320};
    Participant bob{{StreamKind::Audio}, 320};
};

// A macro because GTEST_SKIP returns from the function it stands in, which must be the test
// itself. Root is not asked for, as these tests cut no UDP.
#define SKIP_WITHOUT_GSTREAMER()                                                                                       \
    if (!kortc::webrtc::PeerLink::MissingElements().empty())                                                           \
    GTEST_SKIP() << "GStreamer lacks " << kortc::webrtc::PeerLink::MissingElements().front()

} // namespace

TEST(SfuSessionEnd, ANewSessionIsMadeAndTheMediaComeBackBothWays)
{
    SKIP_WITHOUT_GSTREAMER();
    ThroughTheRelay room("room-session-end");
    ASSERT_TRUE(room.start());
    ASSERT_TRUE(room.flowing(20, 30s)) << "media before the session's end";
    // Read before the end, because endSession() sets the relay's session back to 0.
    const uint64_t first = room.relay.session();

    ASSERT_TRUE(room.relay.endSession());
    const auto ended = std::chrono::steady_clock::now();
    // The count includes the session made at the start, so 2 means one more. The wait also needs
    // the new session to be in use, which makes the id compared next the new one.
    EXPECT_TRUE(room.relay.waitSessions(2, 10s)) << "no new session asked for";
    EXPECT_NE(room.relay.session(), first);
    // Five frames first, to time the return closely; the twenty after them show that the media
    // last.
    EXPECT_TRUE(room.flowing(5, 30s)) << "media not back on the new session";
    const double back = std::chrono::duration<double>(std::chrono::steady_clock::now() - ended).count();
    EXPECT_TRUE(room.flowing(20, 30s)) << "media did not go on on the new session";
    EXPECT_TRUE(room.alice.waitEvent("recovered", 1, 10s)) << "the end was not mended as a recovery";
    std::printf("the SFU ended the session: five frames of each stream both ways %.2f s after\n", back);
    EXPECT_EQ(room.alice.events("reconnecting"), 1u);
    EXPECT_EQ(room.relay.sessionsMade(), 2) << "one new session for one end";
    EXPECT_TRUE(room.alice.failures().empty()) << room.alice.failures().front();
    EXPECT_TRUE(room.bob.failures().empty()) << room.bob.failures().front();
}

TEST(SfuSessionEnd, ALostConnectionToTheSfuIsMadeAgainWithANewSessionAndTheMediaComeBack)
{
    SKIP_WITHOUT_GSTREAMER();
    ThroughTheRelay room("room-socket-lost");
    ASSERT_TRUE(room.start());
    ASSERT_TRUE(room.flowing(20, 30s)) << "media before the connection broke";
    ASSERT_EQ(room.relay.connections(), 1);

    // Only the sockets are shut: no session is destroyed and no "timeout" is sent, so the road has
    // to notice the loss by itself.
    ASSERT_TRUE(room.relay.dropConnection());
    const auto dropped = std::chrono::steady_clock::now();
    EXPECT_TRUE(room.alice.waitEvent("reconnecting", 1, 10s));
    // The relay keeps the old session's id across a drop, so this returns at the second request
    // for a session, answered or not. It is the media below that prove the new session works.
    EXPECT_TRUE(room.relay.waitSessions(2, 20s)) << "no new session asked for";
    EXPECT_EQ(room.relay.connections(), 2) << "one new connection for one loss";
    EXPECT_TRUE(room.flowing(20, 30s)) << "media not back on the new connection";
    std::printf("the SFU's connection broke: twenty frames of each stream both ways %.2f s after\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - dropped).count());
    EXPECT_TRUE(room.alice.waitEvent("recovered", 1, 10s)) << "the loss was not mended as a recovery";
    EXPECT_TRUE(room.alice.failures().empty()) << room.alice.failures().front();
    EXPECT_TRUE(room.bob.failures().empty()) << room.bob.failures().front();
}

TEST(SfuSessionEnd, ANewSessionTheSfuRefusesIsTheOwnersWithTheSfusCode)
{
    SKIP_WITHOUT_GSTREAMER();
    ThroughTheRelay room("room-session-refused");
    ASSERT_TRUE(room.start());
    ASSERT_TRUE(room.flowing(10, 30s));

    // The SFU ends Alice's session, and before her new one reaches it her
    // seat is let go at the cloud (her entry ended there): the SFU no longer
    // takes her token.
    room.relay.holdSessionRequests(true);
    // The hold must already be on, as the road may ask again at once. It stops only "create"
    // messages; the relay's own destroy request still reaches the SFU.
    ASSERT_TRUE(room.relay.endSession());
    // `made` is false because the held request gets no answer: waiting for a session in use would
    // run into the limit.
    EXPECT_TRUE(room.relay.waitSessions(2, 10s, false)) << "no new session asked for";
    // The exit has to finish before the request is let go, or the SFU could still accept the
    // token.
    ASSERT_TRUE(room.aliceMedia.exit());
    room.relay.holdSessionRequests(false);
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (room.alice.failures().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    // One copy, so the size and the text checked are of the same list.
    const std::vector<std::string> failures = room.alice.failures();
    ASSERT_EQ(failures.size(), 1u) << "no word of the refusal";
    // rfind from position 0 tests the beginning only: "403 x" gives 0, "error 403 x" gives npos.
    EXPECT_EQ(failures.front().rfind("403 ", 0), 0u) << failures.front();
    EXPECT_EQ(room.relay.sessionsMade(), 2) << "a refusal is not asked again";
}

TEST(SfuSessionEnd, EventsNamingAnotherSessionOrHandleLeaveOursAlone)
{
    SKIP_WITHOUT_GSTREAMER();
    ThroughTheRelay room("room-other-session");
    ASSERT_TRUE(room.start());
    ASSERT_TRUE(room.flowing(20, 30s));
    const uint64_t s = room.relay.session();
    const uint64_t h = room.relay.handle();
    // A handle of 0 would make the third case leave out its sender, and so test something else.
    ASSERT_NE(h, 0u);

    // 0 in `session` or `sender` leaves that field out of the event. With s = 700 and h = 50, the
    // second case names session 700 and handle 150, the third session 701 and handle 50.
    struct Case {
        const char* name;
        const char* janus;
        uint64_t session, sender;
    } cases[] = {
        {"another session's time-out", "timeout", s + 1, 0},
        {"a hang-up of another handle", "hangup", s, h + 100},
        {"a hang-up of our handle's number in another session", "hangup", s + 1, h},
        {"a time-out naming no session", "timeout", 0, 0},
    };
    // The cases share one room, so harm done by one event also shows in the cases after it.
    for (const Case& c : cases) {
        Json::Value event;
        event["janus"] = c.janus;
        if (c.session != 0)
            event["session_id"] = Json::UInt64(c.session);
        if (c.sender != 0) {
            event["sender"] = Json::UInt64(c.sender);
            event["reason"] = "DTLS alert";
        }
        ASSERT_TRUE(room.relay.toMember(kj::ToText(event))) << c.name;
        // This comes before the checks that nothing happened: the time the 25 frames take lets the
        // road act on the event, where checks made at once could pass too early.
        EXPECT_TRUE(room.flowing(25, 15s)) << c.name << ": the media stopped";
        EXPECT_EQ(room.alice.events("reconnecting"), 0u) << c.name;
        EXPECT_FALSE(room.alice.logged("SFU hung up")) << c.name;
        EXPECT_FALSE(room.alice.logged("session ended")) << c.name;
        EXPECT_FALSE(room.alice.logged("session gone")) << c.name;
    }
    // Still the session of the start: not one of the four events made the road ask for another.
    EXPECT_EQ(room.relay.sessionsMade(), 1);
    EXPECT_EQ(room.relay.session(), s);
}
