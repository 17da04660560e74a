// The delivery of received frames to a caller that falls behind: the link
// keeps a bounded queue, lets the oldest go, and the next frame of each
// stream it let go of says so, even when that frame comes long after.

#include "KoRTCWebRtc/peerlink.h"
#include "linkpair.h"
#include "mediasource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace kortc::webrtc;
using namespace std::chrono_literals;

namespace {

int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Delivered {
    StreamKind kind;
    uint32_t rtpTimestamp;
    int lostBefore;
    bool referenceLost;
};

class BehindCaller : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto missing = PeerLink::MissingElements();
        if (!missing.empty())
            GTEST_SKIP() << "GStreamer lacks " << missing.front() << " (scripts/install-deps.sh installs it)";
        const PeerLinkConfig pub = test::PublisherConfig();
        const PeerLinkConfig sub = test::SubscriberConfig();
        PeerLinkCallbacks pc;
        test::HandOver(pc, m_sub);
        pc.keyFrameRequest = [this](StreamKind kind) {
            if (kind == StreamKind::CameraBig)
                m_wantKey = true;
        };
        PeerLinkCallbacks sc;
        test::HandOver(sc, m_pub);
        sc.frame = [this](const ReceivedFrame& f) { onFrame(f); };
        m_pub = std::make_unique<PeerLink>(pub, pc);
        m_sub = std::make_unique<PeerLink>(sub, sc);
        std::string error;
        ASSERT_TRUE(m_sub->Start(&error)) << error;
        ASSERT_TRUE(m_pub->Start(&error)) << error;
        ASSERT_TRUE(m_video.Open(320, 180, 25, 400, &error)) << error;
        ASSERT_TRUE(m_tone.Open(&error)) << error;
        m_sending = true;
        m_sender = std::thread([this] { sendLoop(); });
    }
    void TearDown() override
    {
        release();
        m_sending = false;
        if (m_sender.joinable())
            m_sender.join();
        m_pub.reset();
        m_sub.reset();
    }

    // 25 pictures a second while `m_videoOn`; 50 sound packets a second, or
    // one every round (a few milliseconds) while `m_flood`.
    void sendLoop()
    {
        int64_t nextVideo = NowUs(), nextAudio = nextVideo;
        std::vector<kortc::EncodedVideo> pictures;
        std::vector<uint8_t> packet;
        while (m_sending) {
            const int64_t now = NowUs();
            if (m_videoOn && now >= nextVideo) {
                if (m_wantKey.exchange(false))
                    m_video.RequestKeyFrame();
                if (m_video.Next(pictures))
                    for (const auto& p : pictures)
                        if (m_pub->PushFrame(StreamKind::CameraBig, p.bytes.data(), p.bytes.size(), p.keyFrame, now))
                            m_videoPushed++;
                nextVideo = now + 40000;
            }
            if (m_flood || now >= nextAudio) {
                if (m_tone.Next(packet) && m_pub->PushFrame(StreamKind::Audio, packet.data(), packet.size(), false, now)
                    && m_flood)
                    m_flooded++;
                nextAudio = now + 20000;
            }
            std::this_thread::sleep_for(2ms);
        }
    }

    void onFrame(const ReceivedFrame& f)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_holdNext) {
            m_holdNext = false;
            m_holding = true;
            m_cv.notify_all();
            m_cv.wait(lock, [this] { return !m_holding; });
            m_heldAt = m_got.size() + 1;
        }
        m_got.push_back({f.kind, f.rtpTimestamp, f.lostBefore, f.referenceLost});
        m_cv.notify_all();
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_holding = false;
        m_holdNext = false;
        m_cv.notify_all();
    }
    template <class Pred>
    bool waitFor(std::chrono::milliseconds limit, Pred pred)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, limit, pred);
    }
    static bool Eventually(std::chrono::milliseconds limit, const std::function<bool()>& pred)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!pred()) {
            if (std::chrono::steady_clock::now() >= until)
                return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    std::unique_ptr<PeerLink> m_pub, m_sub;
    test::VideoSource m_video;
    test::ToneSource m_tone;
    std::atomic<bool> m_sending{false}, m_videoOn{true}, m_flood{false}, m_wantKey{false};
    std::atomic<int> m_videoPushed{0}, m_flooded{0};
    std::thread m_sender;

    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_holdNext = false, m_holding = false;
    size_t m_heldAt = 0; // the first frame handed out after the one held
    std::vector<Delivered> m_got;
};

// The caller holds the delivery while pictures stop and sound floods in:
// every picture waiting is let go with no later one waiting behind it. The
// first picture after the flood still tells of all of them (and of a lost
// reference), so a decoder does not build on what it never saw and the
// counts of what was lost hold.
TEST_F(BehindCaller, APictureLetGoIsToldByTheNextPictureEvenWhenNoneWaitedBehindIt)
{
    ASSERT_TRUE(waitFor(20s, [&] {
        int pictures = 0;
        for (const auto& d : m_got)
            pictures += d.kind == StreamKind::CameraBig ? 1 : 0;
        return pictures >= 10;
    })) << "no pictures arrived";
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_holdNext = true;
    }
    ASSERT_TRUE(waitFor(10s, [&] { return m_holding; }));
    // A few pictures queue behind the one held, then only sound comes, far
    // more of it than any queue for a caller holds.
    const int before = m_videoPushed.load();
    ASSERT_TRUE(Eventually(10s, [&] { return m_videoPushed.load() >= before + 5; }));
    m_videoOn = false;
    m_flood = true;
    ASSERT_TRUE(Eventually(60s, [&] { return m_flooded.load() >= 1500; })) << m_flooded.load();
    m_flood = false;
    std::this_thread::sleep_for(200ms); // the flood's last packets on their way
    m_videoOn = true;
    release();

    // The pictures after the flood start with a jump of their stamps (90 kHz)
    // well over the flood's length.
    size_t resumed = 0;
    ASSERT_TRUE(waitFor(20s, [&] {
        uint32_t last = 0;
        bool any = false;
        for (size_t i = 0; i < m_got.size(); ++i) {
            if (m_got[i].kind != StreamKind::CameraBig)
                continue;
            if (i >= m_heldAt && any && m_got[i].rtpTimestamp - last > 90000u) {
                resumed = i;
                return true;
            }
            last = m_got[i].rtpTimestamp;
            any = true;
        }
        return false;
    })) << "no pictures after the flood";
    std::lock_guard<std::mutex> lock(m_mutex);
    ASSERT_GT(m_heldAt, 0u);
    for (size_t i = m_heldAt; i < resumed; ++i)
        ASSERT_NE(m_got[i].kind, StreamKind::CameraBig) << "a picture from before the flood was still waiting (" << i << ")";
    // The queue did let frames go: the sound's first frame says so too.
    for (size_t i = m_heldAt; i < resumed; ++i)
        if (m_got[i].kind == StreamKind::Audio) {
            EXPECT_GT(m_got[i].lostBefore, 0);
            break;
        }
    EXPECT_GE(m_got[resumed].lostBefore, 5);
    EXPECT_TRUE(m_got[resumed].referenceLost);
}

} // namespace
