// Members of one room through the cloud's SFU, each on a road of its own:
// what one publishes reaches the others named by member and stream, a
// member who comes later is taken too, and one who leaves is reported gone.

#include "KoRTCRoad/janusroad.h"
#include "janus_fixture.h"
#include "mediasource.h"
#include "participant.h"
#include "roadsender.h"
#include "roadtestnetwork.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <map>
#include <thread>

using namespace kortc::road;
using namespace std::chrono_literals;
namespace kj = kortc::janus;
using kortc::road::test::Participant;
using kortc::road::test::g_ownNetwork;

namespace {

bool Blackout(bool on) { return kortc::test::DropIncomingUdp(on); }




// Alice sends her camera and her sound, Bob his sound, both in one room of
// a cloud of their own.
struct AliceAndBob {
    explicit AliceAndBob(const std::string& room)
        : aliceMedia(cloud.port())
        , bobMedia(cloud.port())
        , aliceEntry(kj::RoomEntryOf(aliceMedia.enter(room, "alice")["janus"]))
        , bobEntry(kj::RoomEntryOf(bobMedia.enter(room, "bob")["janus"]))
    {
    }
    bool start()
    {
        return !aliceEntry.token.empty() && !bobEntry.token.empty() && alice.start(aliceEntry) && bob.start(bobEntry);
    }
    janustest::Cloud cloud;
    janustest::Member aliceMedia, bobMedia;
    kj::RoomEntry aliceEntry, bobEntry;
    Participant alice{{StreamKind::CameraBig, StreamKind::Audio}, 320};
    Participant bob{{StreamKind::Audio}, 320};
};

TEST(JanusRoad, MembersGetEachOthersStreamsNamedByMemberAndKind)
{
    if (!kortc::webrtc::PeerLink::MissingElements().empty())
        GTEST_SKIP() << "GStreamer lacks " << kortc::webrtc::PeerLink::MissingElements().front();
    janustest::Cloud cloud;
    janustest::Member aliceMedia(cloud.port()), bobMedia(cloud.port()), carolMedia(cloud.port());
    const kj::RoomEntry ea = kj::RoomEntryOf(aliceMedia.enter("room-roads", "alice")["janus"]);
    const kj::RoomEntry eb = kj::RoomEntryOf(bobMedia.enter("room-roads", "bob")["janus"]);
    const kj::RoomEntry ec = kj::RoomEntryOf(carolMedia.enter("room-roads", "carol")["janus"]);
    ASSERT_FALSE(ea.token.empty() || eb.token.empty() || ec.token.empty());

    Participant alice({StreamKind::CameraBig, StreamKind::Audio}, 320);
    Participant bob({StreamKind::Audio}, 320);
    ASSERT_TRUE(alice.start(ea));
    ASSERT_TRUE(bob.start(eb));
    EXPECT_TRUE(bob.waitFor("alice", StreamKind::CameraBig, 20)) << "bob sees alice";
    EXPECT_EQ(bob.size("alice"), std::make_pair(320, 180));
    EXPECT_TRUE(bob.waitFor("alice", StreamKind::Audio, 25)) << "bob hears alice";
    EXPECT_TRUE(alice.waitFor("bob", StreamKind::Audio, 25)) << "alice hears bob";
    EXPECT_EQ(alice.decoded("bob", StreamKind::CameraBig), 0) << "bob sends no picture";

    // Carol comes later: both take her picture beside what they had.
    {
        Participant carol({StreamKind::CameraBig, StreamKind::Audio}, 480);
        ASSERT_TRUE(carol.start(ec));
        EXPECT_TRUE(bob.waitFor("carol", StreamKind::CameraBig, 20)) << "bob sees carol";
        EXPECT_EQ(bob.size("carol"), std::make_pair(480, 270));
        EXPECT_TRUE(alice.waitFor("carol", StreamKind::CameraBig, 20)) << "alice sees carol";
        EXPECT_TRUE(carol.waitFor("alice", StreamKind::CameraBig, 20)) << "carol sees alice";
        const int before = bob.decoded("alice", StreamKind::CameraBig);
        EXPECT_TRUE(bob.waitFor("alice", StreamKind::CameraBig, before + 20)) << "alice's picture goes on beside carol's";
        EXPECT_TRUE(carol.failures().empty()) << carol.failures().front();
        carol.leave();
    }
    EXPECT_TRUE(bob.waitGone("carol")) << "carol's leave reported";
    const int before = bob.decoded("alice", StreamKind::CameraBig);
    EXPECT_TRUE(bob.waitFor("alice", StreamKind::CameraBig, before + 20)) << "alice's picture goes on after carol left";
    const auto stats = bob.road().SubscribeStats();
    EXPECT_GT(stats.received.size(), 0u);
    // The jitter of alice's streams as bob's link reads it, over a few
    // readings: milliseconds on one machine (it once read 10^4-10^6).
    double most = 0;
    for (int i = 0; i < 30; ++i) {
        for (const kortc::webrtc::ReceiveStreamStats& r : bob.road().SubscribeStats().received) {
            EXPECT_GE(r.jitterMs, 0.0);
            EXPECT_LT(r.jitterMs, 250.0) << kortc::webrtc::KindName(r.kind);
            most = std::max(most, r.jitterMs);
        }
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_GT(most, 0.0) << "no jitter measured at all";
    EXPECT_TRUE(alice.failures().empty()) << alice.failures().front();
    EXPECT_TRUE(bob.failures().empty()) << bob.failures().front();
}

// Three seconds without any UDP: both paths are found lost and the road
// says so once, both connections are tried again (or made afresh), and
// pictures and sound come back by themselves.
TEST(JanusRoad, ABlackoutReconnectsBothPathsAndTheMediaComesBack)
{
    if (!kortc::webrtc::PeerLink::MissingElements().empty())
        GTEST_SKIP() << "GStreamer lacks " << kortc::webrtc::PeerLink::MissingElements().front();
    if (!g_ownNetwork)
        GTEST_SKIP() << "needs root for a network namespace of its own (the blackout's filter)";
    AliceAndBob members("room-dark");
    ASSERT_TRUE(members.start());
    Participant& alice = members.alice;
    Participant& bob = members.bob;
    ASSERT_TRUE(bob.waitFor("alice", StreamKind::CameraBig, 20));
    ASSERT_TRUE(alice.waitFor("bob", StreamKind::Audio, 25));

    ASSERT_TRUE(Blackout(true));
    const auto began = std::chrono::steady_clock::now();
    EXPECT_TRUE(bob.waitEvent("reconnecting", 1, 10s)) << "bob's loss noticed";
    EXPECT_TRUE(alice.waitEvent("reconnecting", 1, 10s)) << "alice's loss noticed";
    std::this_thread::sleep_until(began + 3s);
    ASSERT_TRUE(Blackout(false));
    const auto ended = std::chrono::steady_clock::now();
    const int pictures = bob.decoded("alice", StreamKind::CameraBig);
    const int sound = alice.decoded("bob", StreamKind::Audio);
    EXPECT_TRUE(bob.waitFor("alice", StreamKind::CameraBig, pictures + 20)) << "alice's pictures back";
    const double back = std::chrono::duration<double>(std::chrono::steady_clock::now() - ended).count();
    EXPECT_TRUE(alice.waitFor("bob", StreamKind::Audio, sound + 25)) << "bob's sound back";
    EXPECT_TRUE(bob.waitEvent("recovered", 1, 15s));
    EXPECT_TRUE(alice.waitEvent("recovered", 1, 15s));
    std::printf("blackout of 3 s: alice's pictures back at bob %.1f s after it ended\n", back);
    EXPECT_TRUE(alice.failures().empty()) << alice.failures().front();
    EXPECT_TRUE(bob.failures().empty()) << bob.failures().front();
}

// No UDP at all while both members make their first connections, long
// enough for those to fail: once the network is back the connections are
// made again, and pictures and sound come.
TEST(JanusRoad, FirstConnectionsThatFailAreMadeAgain)
{
    if (!kortc::webrtc::PeerLink::MissingElements().empty())
        GTEST_SKIP() << "GStreamer lacks " << kortc::webrtc::PeerLink::MissingElements().front();
    if (!g_ownNetwork)
        GTEST_SKIP() << "needs root for a network namespace of its own (the blackout's filter)";
    AliceAndBob members("room-first");
    ASSERT_TRUE(Blackout(true));
    ASSERT_TRUE(members.start());
    Participant& alice = members.alice;
    Participant& bob = members.bob;
    std::this_thread::sleep_for(20s);
    EXPECT_EQ(bob.decoded("alice", StreamKind::CameraBig), 0) << "pictures came through the blackout";
    ASSERT_TRUE(Blackout(false));
    const auto ended = std::chrono::steady_clock::now();
    EXPECT_TRUE(bob.waitFor("alice", StreamKind::CameraBig, 20)) << "alice's pictures never came";
    EXPECT_TRUE(alice.waitFor("bob", StreamKind::Audio, 25)) << "bob's sound never came";
    // Reported down while they failed, and up again once made.
    EXPECT_TRUE(alice.waitEvent("recovered", 1, 15s)) << alice.events("reconnecting") << " times reconnecting";
    EXPECT_TRUE(bob.waitEvent("recovered", 1, 15s)) << bob.events("reconnecting") << " times reconnecting";
    std::printf("first connections after a blackout of 20 s: alice's pictures at bob %.1f s after it ended\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - ended).count());
    EXPECT_TRUE(alice.failures().empty()) << alice.failures().front();
    EXPECT_TRUE(bob.failures().empty()) << bob.failures().front();
}

// A member who published and then sends nothing leaves the others'
// subscription alive: silence is not a lost path.
TEST(JanusRoad, ASilentMemberKeepsTheSubscriptionUp)
{
    if (!kortc::webrtc::PeerLink::MissingElements().empty())
        GTEST_SKIP() << "GStreamer lacks " << kortc::webrtc::PeerLink::MissingElements().front();
    AliceAndBob members("room-quiet");
    ASSERT_TRUE(members.start());
    Participant& alice = members.alice;
    Participant& bob = members.bob;
    ASSERT_TRUE(bob.waitFor("alice", StreamKind::CameraBig, 20));
    ASSERT_TRUE(bob.waitFor("alice", StreamKind::Audio, 25));
    alice.silence();
    bob.silence();
    EXPECT_FALSE(bob.waitEvent("reconnecting", 1, 8s)) << "bob's subscription taken for lost while alice is silent";
    EXPECT_EQ(alice.events("reconnecting"), 0u) << "alice's publication taken for lost";
    EXPECT_TRUE(alice.failures().empty()) << alice.failures().front();
    EXPECT_TRUE(bob.failures().empty()) << bob.failures().front();
}

// A member whose share gives no key frame of itself: the first is kept
// back (lost on its way) and the SFU's requests go unheeded (they did not
// reach the sharer). Bob's road sees the share's packets come without a
// frame and asks alice itself, at most once a second, until her key frame
// comes; then the share shows and the asking stops.
TEST(JanusRoad, AShareWithoutAKeyFrameIsAskedForOne)
{
    if (!kortc::webrtc::PeerLink::MissingElements().empty())
        GTEST_SKIP() << "GStreamer lacks " << kortc::webrtc::PeerLink::MissingElements().front();
    janustest::Cloud cloud;
    janustest::Member aliceMedia(cloud.port()), bobMedia(cloud.port());
    const kj::RoomEntry ea = kj::RoomEntryOf(aliceMedia.enter("room-keyless", "alice")["janus"]);
    const kj::RoomEntry eb = kj::RoomEntryOf(bobMedia.enter("room-keyless", "bob")["janus"]);
    ASSERT_FALSE(ea.token.empty() || eb.token.empty());

    // Alice's share: its encoder's own key frames are ten seconds apart.
    std::mutex shareMutex;
    kortc::webrtc::test::VideoSource share;
    ASSERT_TRUE(share.Open(640, 360, 15, 300));
    std::atomic<bool> keysGo{false}, sending{true};
    RoadCallbacks acb;
    std::atomic<int> sfuAsked{0};
    acb.keyFrameRequest = [&sfuAsked](StreamKind k) {
        if (k == StreamKind::Share)
            sfuAsked++;
    };
    JanusRoad aliceRoad({StreamKind::Share}, acb);

    Participant bob({StreamKind::Audio}, 320);
    std::atomic<int> askedAlice{0};
    bob.onKeyless([&](const std::string& user, StreamKind kind) {
        if (user != "alice" || kind != StreamKind::Share || keysGo.exchange(true))
            return;
        std::lock_guard<std::mutex> lock(shareMutex);
        share.RequestKeyFrame();
        askedAlice++;
    });
    const auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(bob.start(eb));
    aliceRoad.Start(ea);
    std::thread sender([&] {
        std::vector<kortc::EncodedVideo> pictures;
        // The still picture's encoder gives one frame each 66 ms, thirty seconds at most.
        for (int i = 0; i < 450 && sending; ++i) {
            {
                std::lock_guard<std::mutex> lock(shareMutex);
                if (share.Next(pictures))
                    for (const auto& p : pictures)
                        if (!p.keyFrame || keysGo)
                            aliceRoad.PushFrame(StreamKind::Share, p.bytes.data(), p.bytes.size(), p.keyFrame,
                                                std::chrono::duration_cast<std::chrono::microseconds>(
                                                    std::chrono::steady_clock::now().time_since_epoch())
                                                    .count());
            }
            std::this_thread::sleep_for(66ms);
        }
    });
    struct Join {
        std::thread& t;
        std::atomic<bool>& on;
        ~Join()
        {
            on = false;
            t.join();
        }
    } join{sender, sending};

    // From the roads' start, through the joins and the connections: generous
    // for a loaded machine (about three seconds on a quiet one); without the
    // road's own request no key frame ever comes.
    ASSERT_TRUE(bob.waitFor("alice", StreamKind::Share, 3, 12s)) << "alice's share does not show";
    std::printf("alice's share shown %lld ms after the roads started\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count()));
    EXPECT_EQ(askedAlice.load(), 1) << "bob's road never asked alice for a key frame";
    // Frames come: the asking has stopped (each ask at least a second after the one before).
    const size_t asks = bob.keyless().size();
    std::this_thread::sleep_for(2500ms);
    const std::vector<Participant::Keyless> all = bob.keyless();
    EXPECT_EQ(all.size(), asks) << "asked again while the share's frames come";
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_GE(all[i].at - all[i - 1].at, 900ms) << "asked twice within a second";
    std::printf("SFU's requests of alice's share: %d (unheeded)\n", sfuAsked.load());
    EXPECT_TRUE(bob.failures().empty()) << bob.failures().front();
    aliceRoad.Stop();
}

// The ICE library's word that it left addresses out (past its limit it
// drops some, and ranks by place among all the machine's addresses, which
// aborts the process when a candidate's place is past the limit).
std::atomic<int> g_tooManyAddresses{0};
void OnNiceWarning(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data)
{
    if (message && std::strstr(message, "local addresses"))
        g_tooManyAddresses++;
    g_log_default_handler(domain, level, message, data);
}

// An interface (a veth pair: this kernel has no dummy links) with more
// addresses than the ICE agent takes on its own, gone with the test.
class ManyAddresses {
public:
    explicit ManyAddresses(int count)
    {
        std::string cmd = "ip link add krd8 type veth peer name krd9 && ip link set krd8 up && ip link set krd9 up";
        // Both families, as a machine with VPNs and containers has them.
        for (int i = 0; i < count; ++i)
            cmd += i % 2 ? " && ip addr add fd00:217::" + std::to_string(i + 1) + "/128 dev krd8 nodad"
                         : " && ip addr add 10.217." + std::to_string(i / 200) + "." + std::to_string(1 + i % 200) + "/32 dev krd8";
        const int rc = std::system((cmd + " >/dev/null 2>&1").c_str());
        m_ok = WIFEXITED(rc) && WEXITSTATUS(rc) == 0;
    }
    ~ManyAddresses() { (void)std::system("ip link del krd8 >/dev/null 2>&1"); }
    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
};

TEST(JanusRoad, AMachineWithManyAddressesConnectsThroughTheSfu)
{
    if (!kortc::webrtc::PeerLink::MissingElements().empty())
        GTEST_SKIP() << "GStreamer lacks " << kortc::webrtc::PeerLink::MissingElements().front();
    if (!g_ownNetwork)
        GTEST_SKIP() << "needs root for a network namespace of its own (the many addresses)";
    const ManyAddresses many(80);
    ASSERT_TRUE(many.ok());
    const guint handler = g_log_set_handler("libnice", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL), OnNiceWarning, nullptr);
    AliceAndBob members("room-many");
    ASSERT_TRUE(members.start());
    Participant& alice = members.alice;
    Participant& bob = members.bob;
    EXPECT_TRUE(bob.waitFor("alice", StreamKind::CameraBig, 20)) << "bob sees alice";
    EXPECT_TRUE(alice.waitFor("bob", StreamKind::Audio, 25)) << "alice hears bob";
    EXPECT_EQ(g_tooManyAddresses.load(), 0) << "the ICE agents were handed every address of the machine";
    EXPECT_TRUE(alice.failures().empty()) << alice.failures().front();
    EXPECT_TRUE(bob.failures().empty()) << bob.failures().front();
    alice.leave();
    bob.leave();
    g_log_remove_handler("libnice", handler);
}

} // namespace

// A road stopped at once after its start, and one stopped while a member's
// media flows: once Stop returns, the owner is never called again (the SFU's
// answers to the join and to the goodbye come later, on the socket's thread,
// when the owner may be gone).
TEST(JanusRoad, NothingReachesTheOwnerAfterStop)
{
    if (!kortc::webrtc::PeerLink::MissingElements().empty())
        GTEST_SKIP() << "GStreamer lacks " << kortc::webrtc::PeerLink::MissingElements().front();
    janustest::Cloud cloud;
    janustest::Member aliceMedia(cloud.port()), bobMedia(cloud.port());
    const kj::RoomEntry ea = kj::RoomEntryOf(aliceMedia.enter("room-after-stop", "alice")["janus"]);
    const kj::RoomEntry eb = kj::RoomEntryOf(bobMedia.enter("room-after-stop", "bob")["janus"]);
    ASSERT_FALSE(ea.token.empty() || eb.token.empty());
    Participant alice({StreamKind::CameraBig, StreamKind::Audio}, 320);
    ASSERT_TRUE(alice.start(ea));

    for (const bool early : {true, false}) {
        std::atomic<bool> stopped{false};
        std::atomic<int> after{0}, before{0};
        const auto note = [&] { (stopped ? after : before)++; };
        RoadCallbacks cb;
        cb.frame = [&](const std::string&, const kortc::webrtc::ReceivedFrame&) { note(); };
        cb.keyFrameRequest = [&](StreamKind) { note(); };
        cb.keyFrameWanted = [&](const std::string&, StreamKind) { note(); };
        cb.targetBitrate = [&](int, const kortc::webrtc::VideoStep&) { note(); };
        cb.publisher = [&](const std::string&, const std::vector<StreamKind>&) { note(); };
        cb.publisherGone = [&](const std::string&) { note(); };
        cb.reconnecting = [&] { note(); };
        cb.recovered = [&] { note(); };
        cb.failed = [&](int, const std::string&) { note(); };
        cb.log = [&](const std::string&) { note(); };
        JanusRoad road({StreamKind::CameraBig, StreamKind::Audio}, cb);
        road.Start(eb);
        if (!early) {
            const auto until = std::chrono::steady_clock::now() + 20s;
            while (before.load() < 50 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(20ms);
            ASSERT_GE(before.load(), 50) << "the road works before it stops";
        }
        road.Stop();
        stopped = true;
        // The SFU's late answers come within its round trips; a second is ample.
        std::this_thread::sleep_for(1s);
        EXPECT_EQ(after.load(), 0) << (early ? "stopped at once" : "stopped while media flowed");
    }
}
