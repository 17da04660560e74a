// A member's downlink capped below what the other member's big camera
// stream needs: the road takes the small stream instead, the pictures keep
// moving, and once the cap is gone the big stream comes back.
//
// As root the process takes a network of its own, where nftables polices
// what the SFU sends (the SFU's media ports) without touching anybody else.

#include "KoRTCRoad/janusroad.h"
#include "janus_fixture.h"
#include "mediasource.h"
#include "roadsender.h"
#include "roadtestnetwork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>

using namespace kortc::road;
using namespace std::chrono_literals;
namespace kj = kortc::janus;
using kortc::road::test::g_ownNetwork;

namespace {

// What the SFU sends, held to `kbytesPerSecond` (0: no cap).
bool CapSfu(int kbytesPerSecond)
{
    return kortc::test::PoliceSfu(
        kbytesPerSecond == 0 ? "" : "limit rate over " + std::to_string(kbytesPerSecond) + " kbytes/second drop");
}



// Alice publishes her camera big (640x360, 900 kbps) and small (320x180,
// 120 kbps) and a tone; Bob takes them and decodes what comes.
class Room {
public:
    Room() : m_aliceMedia(m_cloud.port()), m_bobMedia(m_cloud.port())
    {
        RoadCallbacks a;
        a.keyFrameRequest = [this](StreamKind kind) {
            std::lock_guard<std::mutex> lock(m_sourceMutex);
            (kind == StreamKind::CameraSmall ? m_small : m_big).RequestKeyFrame();
        };
        m_alice = std::make_unique<JanusRoad>(
            std::vector<StreamKind>{StreamKind::CameraBig, StreamKind::CameraSmall, StreamKind::Audio}, a);
        RoadCallbacks b;
        b.frame = [this](const std::string& user, const kortc::webrtc::ReceivedFrame& f) { onFrame(user, f); };
        m_bob = std::make_unique<JanusRoad>(std::vector<StreamKind>{StreamKind::Audio}, b);
    }
    ~Room()
    {
        if (m_sender)
            m_sender->stop();
        m_bob->Stop();
        m_alice->Stop();
    }
    bool start(std::string* why)
    {
        const kj::RoomEntry ea = kj::RoomEntryOf(m_aliceMedia.enter("room-downlink", "alice")["janus"]);
        const kj::RoomEntry eb = kj::RoomEntryOf(m_bobMedia.enter("room-downlink", "bob")["janus"]);
        if (ea.token.empty() || eb.token.empty()) {
            *why = "no entry";
            return false;
        }
        if (!m_big.Open(640, 360, 25, 900, why) || !m_small.Open(320, 180, 25, 120, why) || !m_tone.Open(why))
            return false;
        for (auto* d : {&m_bigDecoder, &m_smallDecoder})
            if (!d->Open(why))
                return false;
        m_alice->Start(ea);
        m_bob->Start(eb);
        m_sender = std::make_unique<kortc::road::test::RoadSender>(
            *m_alice,
            std::vector<kortc::road::test::RoadSender::Video>{{&m_big, StreamKind::CameraBig},
                                                              {&m_small, StreamKind::CameraSmall}},
            m_tone, m_sourceMutex);
        m_sender->start();
        return true;
    }
    // Pictures of alice's that bob decoded at `width`, in all.
    int decoded(int width)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_decodedAt[width];
    }
    template <class Pred>
    bool waitUntil(std::chrono::seconds limit, Pred pred)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, limit, [&] { return pred(); });
    }
    // Under the lock of waitUntil.
    int decodedLocked(int width) { return m_decodedAt[width]; }
    int lastWidthLocked() const { return m_lastWidth; }
    JanusRoad& bob() { return *m_bob; }

private:
    void onFrame(const std::string& user, const kortc::webrtc::ReceivedFrame& f)
    {
        if (user != "alice" || f.kind == StreamKind::Audio)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        kortc::VideoDecoder& dec = f.kind == StreamKind::CameraSmall ? m_smallDecoder : m_bigDecoder;
        kortc::EncodedVideo v;
        v.bytes = f.data;
        v.keyFrame = f.keyFrame;
        if (f.lostBefore > 0 && !f.keyFrame) {
            dec.ReportLoss();
            m_bob->RequestKeyFrame(user, f.kind);
        }
        std::vector<kortc::I420Picture> out;
        if (dec.Decode(v, out))
            for (const auto& p : out) {
                m_decodedAt[p.width]++;
                m_lastWidth = p.width;
            }
        else if (dec.WaitingForKeyFrame())
            m_bob->RequestKeyFrame(user, f.kind);
        m_cv.notify_all();
    }

    janustest::Cloud m_cloud;
    janustest::Member m_aliceMedia, m_bobMedia;
    std::mutex m_sourceMutex;
    kortc::webrtc::test::VideoSource m_big, m_small;
    kortc::webrtc::test::ToneSource m_tone;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    kortc::VideoDecoder m_bigDecoder, m_smallDecoder;
    std::map<int, int> m_decodedAt;
    int m_lastWidth = 0;
    std::unique_ptr<kortc::road::test::RoadSender> m_sender; // stopped before the roads, in the destructor
    std::unique_ptr<JanusRoad> m_alice, m_bob; // last: their callbacks use the rest
};

TEST(JanusRoadDownlink, APoorDownlinkTakesTheSmallStreamAndTheBigOneComesBackAfterIt)
{
    if (!kortc::webrtc::PeerLink::MissingElements().empty())
        GTEST_SKIP() << "GStreamer lacks " << kortc::webrtc::PeerLink::MissingElements().front();
    if (!g_ownNetwork)
        GTEST_SKIP() << "needs root for a network namespace of its own (the downlink's filter)";
    Room room;
    std::string why;
    ASSERT_TRUE(room.start(&why)) << why;
    // The open downlink carries the big stream only: the small one is not taken.
    ASSERT_TRUE(room.waitUntil(30s, [&] { return room.decodedLocked(640) >= 50; })) << "alice's big pictures never came";
    EXPECT_EQ(room.decoded(320), 0) << "the small stream came beside the big one";
    EXPECT_FALSE(room.bob().DownlinkPoor());

    // 480 kbit/s for all the SFU sends: under the big stream's 900 kbps.
    ASSERT_TRUE(CapSfu(60));
    const auto capped = std::chrono::steady_clock::now();
    ASSERT_TRUE(room.waitUntil(20s, [&] { return room.lastWidthLocked() == 320 && room.decodedLocked(320) >= 10; }))
        << "bob never got the small pictures under the cap";
    const double tookS = std::chrono::duration<double>(std::chrono::steady_clock::now() - capped).count();
    EXPECT_TRUE(room.bob().DownlinkPoor());
    // Under the cap the small pictures keep moving: most of 25 a second over 6 s.
    const int smallBefore = room.decoded(320), bigBefore = room.decoded(640);
    std::this_thread::sleep_for(6s);
    const int smallMoved = room.decoded(320) - smallBefore, bigMoved = room.decoded(640) - bigBefore;
    EXPECT_GT(smallMoved, 6 * 15) << "the small pictures stalled under the cap";
    EXPECT_EQ(bigMoved, 0) << "big pictures still came under the cap";

    // The cap gone: after the hold the big stream is taken again.
    ASSERT_TRUE(CapSfu(0));
    const auto lifted = std::chrono::steady_clock::now();
    const int bigAtLift = room.decoded(640);
    const bool back = room.waitUntil(40s, [&] { return room.lastWidthLocked() == 640 && room.decodedLocked(640) >= bigAtLift + 25; });
    const double backS = std::chrono::duration<double>(std::chrono::steady_clock::now() - lifted).count();
    std::printf("downlink capped at 480 kbit/s: the small stream shown %.1f s after the cap, %d small pictures in 6 s; "
                "the big stream back %.1f s after the cap was lifted\n",
                tookS, smallMoved, backS);
    EXPECT_TRUE(back) << "the big stream never came back";
    EXPECT_FALSE(room.bob().DownlinkPoor());
}

} // namespace
