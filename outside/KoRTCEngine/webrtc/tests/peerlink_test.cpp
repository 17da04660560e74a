// Two links in one process, their offer, answer and candidates handed over
// directly: the publisher's VP8 and Opus reach the subscriber, and the
// subscriber's key-frame requests reach the publisher.

#include "KoRTCWebRtc/peerlink.h"
#include "linkpair.h"
#include "mediasource.h"
#include "../src/videorepair.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/rtp/gstrtpbuffer.h>
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <algorithm>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

using namespace kortc::webrtc;
using namespace std::chrono_literals;

namespace {

// As root the process takes a network of its own (a veth pair, which ICE
// gathers, and nothing else), so interfaces that come and go on the machine,
// as other tests' namespaces do, never touch its candidates. Done before any
// thread starts: every thread after it shares the namespace.
class OwnNetwork final : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (::geteuid() != 0 || ::unshare(CLONE_NEWNET) != 0)
            return;
        const int rc = std::system("ip link set lo up && ip link add kwl0 type veth peer name kwl1"
                                   " && ip addr add 10.215.0.1/24 dev kwl0 && ip addr add 10.215.0.2/24 dev kwl1"
                                   " && ip link set kwl0 up && ip link set kwl1 up");
        if (!WIFEXITED(rc) || WEXITSTATUS(rc) != 0)
            std::fprintf(stderr, "no veth pair in the test's own network: ICE finds no address\n");
    }
};
::testing::Environment* const g_ownNetwork = ::testing::AddGlobalTestEnvironment(new OwnNetwork);

int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// What the subscriber got, decoded with the engine's own codecs.
struct Received {
    std::mutex mutex;
    std::condition_variable cv;
    std::map<StreamKind, int> frames;
    int keyFrames = 0;
    int decodedPictures = 0;
    int decodedSound = 0;
    std::vector<uint32_t> numbers;
    std::vector<std::pair<uint32_t, int>> soundStamps; // RTP timestamp, packets missing before it
    std::map<uint32_t, int64_t> pushedAt;               // each picture's number (16 bits): when it was handed over
    std::vector<std::pair<int64_t, int64_t>> pictureTrips; // each decoded picture: when, and how long after its hand-over
    std::thread::id thread;
};

class LinkPair : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto missing = PeerLink::MissingElements();
        if (!missing.empty())
            GTEST_SKIP() << "GStreamer lacks " << missing.front() << " (scripts/install-deps.sh installs it)";
        ASSERT_TRUE(m_decoder.Open());
        ASSERT_TRUE(m_audioDecoder.Open());

        const PeerLinkConfig pub = test::PublisherConfig();
        const PeerLinkConfig sub = test::SubscriberConfig();

        PeerLinkCallbacks pc;
        test::HandOver(pc, m_sub);
        pc.keyFrameRequest = [this](StreamKind kind) {
            std::lock_guard<std::mutex> lock(m_keyMutex);
            m_keyRequests.emplace_back(kind, NowUs());
            if (kind == StreamKind::CameraBig)
                m_video.RequestKeyFrame();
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
        m_sending = false;
        if (m_sender.joinable())
            m_sender.join();
        m_pub.reset();
        m_sub.reset();
    }

    // 25 pictures and 50 sound packets a second, as a camera and a microphone give them.
    void sendLoop()
    {
        const int64_t start = NowUs();
        int64_t nextVideo = start, nextAudio = start;
        std::vector<kortc::EncodedVideo> pictures;
        std::vector<uint8_t> packet;
        while (m_sending) {
            const int64_t now = NowUs();
            if (now >= nextVideo) {
                const uint32_t number = m_video.Count() & 0xffffu;
                if (m_video.Next(pictures))
                    for (const auto& p : pictures) {
                        {
                            std::lock_guard<std::mutex> lock(m_got.mutex);
                            m_got.pushedAt[number] = now;
                        }
                        m_pub->PushFrame(StreamKind::CameraBig, p.bytes.data(), p.bytes.size(), p.keyFrame, now);
                    }
                nextVideo += 40000;
            }
            if (now >= nextAudio && m_soundOn) {
                if (m_tone.Next(packet))
                    m_pub->PushFrame(StreamKind::Audio, packet.data(), packet.size(), false, now + m_soundStampShiftUs.load());
                nextAudio += 20000;
            }
            std::this_thread::sleep_for(2ms);
        }
    }

    void onFrame(const ReceivedFrame& f)
    {
        std::lock_guard<std::mutex> lock(m_got.mutex);
        m_got.thread = std::this_thread::get_id();
        m_got.frames[f.kind]++;
        if (f.kind == StreamKind::Audio) {
            m_got.soundStamps.emplace_back(f.rtpTimestamp, f.lostBefore);
            std::vector<int16_t> pcm;
            if (m_audioDecoder.Decode(f.data.data(), f.data.size(), pcm))
                m_got.decodedSound++;
        } else {
            if (f.keyFrame)
                m_got.keyFrames++;
            // As the engine does: a picture lost for good (a loaded machine
            // drops late packets) means waiting for the next key frame.
            if (f.lostBefore > 0 && !f.keyFrame) {
                m_decoder.ReportLoss();
                m_sub->RequestKeyFrame(f.kind);
            }
            kortc::EncodedVideo v;
            v.bytes = f.data;
            v.keyFrame = f.keyFrame;
            std::vector<kortc::I420Picture> out;
            if (m_decoder.Decode(v, out))
                for (const auto& p : out) {
                    m_got.decodedPictures++;
                    m_got.numbers.push_back(test::FrameNumber(p));
                    const auto pushed = m_got.pushedAt.find(m_got.numbers.back() & 0xffffu);
                    if (pushed != m_got.pushedAt.end())
                        m_got.pictureTrips.emplace_back(NowUs(), NowUs() - pushed->second);
                }
        }
        m_got.cv.notify_all();
    }

    template <class Pred>
    bool waitFor(std::chrono::milliseconds limit, Pred pred)
    {
        std::unique_lock<std::mutex> lock(m_got.mutex);
        return m_got.cv.wait_for(lock, limit, pred);
    }

    std::unique_ptr<PeerLink> m_pub, m_sub;
    test::VideoSource m_video;
    test::ToneSource m_tone;
    kortc::VideoDecoder m_decoder;
    kortc::AudioDecoder m_audioDecoder;
    Received m_got;
    std::atomic<bool> m_sending{false};
    std::atomic<int64_t> m_soundStampShiftUs{0}; // added to the sound's stamps from some time on
    std::atomic<bool> m_soundOn{true};
    std::thread m_sender;
    std::mutex m_keyMutex;
    std::vector<std::pair<StreamKind, int64_t>> m_keyRequests;
};

TEST_F(LinkPair, PicturesAndSoundArriveDecodableInOrderOffTheStreamingThreads)
{
    ASSERT_TRUE(waitFor(20s, [&] { return m_got.decodedPictures >= 50 && m_got.decodedSound >= 100; }))
        << "pictures " << m_got.decodedPictures << ", sound " << m_got.decodedSound;
    std::lock_guard<std::mutex> lock(m_got.mutex);
    EXPECT_GE(m_got.keyFrames, 1);
    // The pictures come in the order they were made, none twice.
    int backwards = 0;
    for (size_t i = 1; i < m_got.numbers.size(); ++i)
        if (uint16_t(m_got.numbers[i] - m_got.numbers[i - 1]) == 0 || uint16_t(m_got.numbers[i] - m_got.numbers[i - 1]) > 1000)
            backwards++;
    EXPECT_EQ(backwards, 0);
    EXPECT_NE(m_got.thread, std::thread::id());
    EXPECT_EQ(m_pub->State(), LinkState::Connected);
    EXPECT_EQ(m_sub->State(), LinkState::Connected);
}

// A sender held up stamps its next sound with a later time while the sound
// itself goes on whole (and its loop's stamps wander by a millisecond or
// two): the receiver hands out one frame's step between packets that
// follow each other, so the speech keeps its delay.
TEST_F(LinkPair, SoundStampsThatJumpKeepOneTimeline)
{
    ASSERT_TRUE(waitFor(20s, [&] { return m_got.decodedSound >= 50; }));
    m_soundStampShiftUs = 250000;
    size_t from;
    {
        std::lock_guard<std::mutex> lock(m_got.mutex);
        from = m_got.soundStamps.size();
    }
    // Steps between packets that follow each other: a lost one (more of
    // them on a slow machine) leaves its step out, so they are waited for.
    const auto whole = [&] {
        int n = 0;
        for (size_t i = 1; i < m_got.soundStamps.size(); ++i)
            n += m_got.soundStamps[i].second == 0;
        return n;
    };
    ASSERT_TRUE(waitFor(30s, [&] { return m_got.soundStamps.size() >= from + 100 && whole() >= 140; }))
        << "too few sound packets in a row";
    std::lock_guard<std::mutex> lock(m_got.mutex);
    int steps = 0, off = 0;
    for (size_t i = 1; i < m_got.soundStamps.size(); ++i) {
        if (m_got.soundStamps[i].second != 0)
            continue; // a loss: the stamps' own gap counts
        ++steps;
        const uint32_t step = m_got.soundStamps[i].first - m_got.soundStamps[i - 1].first;
        if (step != 960u && off++ < 5)
            ADD_FAILURE() << "frame " << i << ": a step of " << step << " ticks";
    }
    EXPECT_GE(steps, 140);
    EXPECT_EQ(off, 0) << "steps other than one frame";
}

// A camera's pictures leave no sooner after their capture than the sound
// does (its stamps 100 ms behind its hand-over here, as the 3A and the
// codec put them), and at once while no sound goes.
TEST_F(LinkPair, PicturesLeaveAsLongAfterTheirCaptureAsTheSound)
{
    ASSERT_TRUE(waitFor(20s, [&] { return m_got.decodedPictures >= 10 && m_got.decodedSound >= 20; }));
    // The median trip of the pictures decoded from `fromUs` on, once 25 came.
    const auto trip = [&](int64_t fromUs) {
        std::vector<int64_t> trips;
        EXPECT_TRUE(waitFor(20s, [&] {
            trips.clear();
            for (const auto& [atUs, tripUs] : m_got.pictureTrips)
                if (atUs >= fromUs)
                    trips.push_back(tripUs);
            return trips.size() >= 25;
        })) << "pictures stopped";
        if (trips.empty())
            return int64_t(-1);
        std::sort(trips.begin(), trips.end());
        return trips[trips.size() / 2];
    };
    m_soundStampShiftUs = -100000;
    const int64_t behind = trip(NowUs() + 1000000);
    m_soundOn = false;
    const int64_t alone = trip(NowUs() + 1500000); // past the sound's quiet
    EXPECT_GE(behind, 98000) << "pictures left sooner after their capture than the sound";
    EXPECT_LE(alone, behind - 50000) << "pictures held without a sound to be in step with";
}

TEST_F(LinkPair, KeyFrameRequestsReachTheSenderAtMostOnceASecond)
{
    ASSERT_TRUE(waitFor(20s, [&] { return m_got.decodedPictures >= 10; }));
    int keysBefore;
    {
        std::lock_guard<std::mutex> lock(m_got.mutex);
        keysBefore = m_got.keyFrames;
    }
    std::this_thread::sleep_for(1100ms); // past the throttle of the first connection's requests
    size_t requestsBefore;
    {
        std::lock_guard<std::mutex> lock(m_keyMutex);
        requestsBefore = m_keyRequests.size();
    }
    const int64_t asked = NowUs();
    for (int i = 0; i < 10; ++i)
        m_sub->RequestKeyFrame(StreamKind::CameraBig);
    // One request goes at once, the rest wait for the second to pass and go
    // as one.
    ASSERT_TRUE(waitFor(5s, [&] { return m_got.keyFrames >= keysBefore + 1; }));
    std::this_thread::sleep_for(2500ms);
    std::lock_guard<std::mutex> lock(m_keyMutex);
    std::vector<int64_t> times;
    for (size_t i = requestsBefore; i < m_keyRequests.size(); ++i)
        if (m_keyRequests[i].first == StreamKind::CameraBig && m_keyRequests[i].second >= asked)
            times.push_back(m_keyRequests[i].second);
    ASSERT_GE(times.size(), 1u);
    EXPECT_LE(times.size(), 2u);
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 1], 900000);
}

TEST_F(LinkPair, StatisticsCountWhatArrivedAndTheEncoderGetsATarget)
{
    ASSERT_TRUE(waitFor(20s, [&] { return m_got.decodedPictures >= 50; }));
    std::this_thread::sleep_for(2500ms); // two readings of the counters
    const LinkStats in = m_sub->Stats();
    const LinkStats out = m_pub->Stats();
    ASSERT_EQ(in.received.size(), 2u);
    EXPECT_GT(in.receiveKbps, 50);
    EXPECT_GT(out.sendKbps, 50);
    EXPECT_GT(in.framesReceived, 50u);
    EXPECT_EQ(in.lossAfterRepairPct, 0);
    EXPECT_GT(out.targetBps, 0);
    for (const auto& r : in.received)
        EXPECT_GE(r.jitterBufferDelayMs, 0);
}

} // namespace

namespace {

// Two pictures on two media lines: a key frame asked for on one line
// reaches the sender as a request for that stream alone.
TEST(LinkLines, AKeyFrameAskedOnOneLineReachesThatStreamAlone)
{
    if (!PeerLink::MissingElements().empty())
        GTEST_SKIP() << "GStreamer lacks " << PeerLink::MissingElements().front();
    std::mutex mutex;
    std::condition_variable cv;
    std::map<unsigned, int> framesOn;
    std::map<unsigned, StreamKind> kindOn;
    std::vector<std::pair<StreamKind, int64_t>> asked;
    std::unique_ptr<PeerLink> pub, sub;
    test::VideoSource big, small;
    std::string error;
    ASSERT_TRUE(big.Open(320, 180, 25, 300, &error)) << error;
    ASSERT_TRUE(small.Open(160, 90, 25, 100, &error)) << error;

    PeerLinkConfig pc;
    pc.role = Role::Offerer;
    pc.send = {StreamKind::CameraBig, StreamKind::CameraSmall};
    PeerLinkConfig sc;
    sc.role = Role::Answerer;
    sc.splitReports = false; // a direct link
    sc.receive = pc.send;
    PeerLinkCallbacks pcb, scb;
    test::HandOver(pcb, sub);
    // Answered as an encoder would: the pictures made before the connection
    // was up never left, and without an answer the first key frame came
    // only with the encoder's own, ten seconds in.
    std::atomic<bool> bigKey{false}, smallKey{false};
    pcb.keyFrameRequest = [&](StreamKind kind) {
        (kind == StreamKind::CameraSmall ? smallKey : bigKey) = true;
        std::lock_guard<std::mutex> lock(mutex);
        asked.emplace_back(kind, NowUs());
        cv.notify_all();
    };
    test::HandOver(scb, pub);
    scb.frame = [&](const ReceivedFrame& f) {
        std::lock_guard<std::mutex> lock(mutex);
        framesOn[f.mline]++;
        kindOn[f.mline] = f.kind;
        cv.notify_all();
    };
    pub = std::make_unique<PeerLink>(pc, pcb);
    sub = std::make_unique<PeerLink>(sc, scb);
    ASSERT_TRUE(sub->Start(&error)) << error;
    ASSERT_TRUE(pub->Start(&error)) << error;
    std::atomic<bool> sending{true};
    std::thread sender([&] {
        std::vector<kortc::EncodedVideo> pictures;
        while (sending) {
            const int64_t now = NowUs();
            if (bigKey.exchange(false))
                big.RequestKeyFrame();
            if (smallKey.exchange(false))
                small.RequestKeyFrame();
            for (auto* s : {&big, &small})
                if (s->Next(pictures))
                    for (const auto& p : pictures)
                        pub->PushFrame(s == &big ? StreamKind::CameraBig : StreamKind::CameraSmall, p.bytes.data(),
                                       p.bytes.size(), p.keyFrame, now);
            std::this_thread::sleep_for(40ms);
        }
    });
    unsigned smallLine = 0;
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, 20s, [&] { return framesOn.size() >= 2 && framesOn.begin()->second > 10 && framesOn.rbegin()->second > 10; }));
        for (const auto& [line, kind] : kindOn)
            if (kind == StreamKind::CameraSmall)
                smallLine = line;
    }
    std::this_thread::sleep_for(1100ms); // past the throttle of the connection's own requests
    int64_t from = NowUs();
    sub->RequestKeyFrameOn(smallLine);
    {
        std::unique_lock<std::mutex> lock(mutex);
        EXPECT_TRUE(cv.wait_for(lock, 5s, [&] {
            for (const auto& [kind, t] : asked)
                if (t >= from && kind == StreamKind::CameraSmall)
                    return true;
            return false;
        })) << "the small stream's sender was asked";
    }
    std::this_thread::sleep_for(500ms);
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& [kind, t] : asked)
            EXPECT_FALSE(t >= from && kind == StreamKind::CameraBig) << "the big stream was asked too";
    }
    sending = false;
    sender.join();
    pub.reset();
    sub.reset();
}

} // namespace

namespace {

// One lost packet of a video stream through a jitter buffer set up as the
// link sets up its video buffers; what it asks of the sender (through the
// SFU) is read from the requests' own figures, not from the clock, so a
// loaded machine does not change them.
struct RepairRequest {
    guint delayMs = 0, retry = 0, everyMs = 0, periodMs = 0, deadlineMs = 0;
};

struct RepairWatch {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<RepairRequest> asked; // for the missing packet
    bool lost = false;                // the buffer gave up on it
    guint missing = 0;
};

GstPadProbeReturn OnUpstream(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* w = static_cast<RepairWatch*>(data);
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    const GstStructure* s = event ? gst_event_get_structure(event) : nullptr;
    guint seq = 0;
    if (!s || !gst_structure_has_name(s, "GstRTPRetransmissionRequest") || !gst_structure_get_uint(s, "seqnum", &seq))
        return GST_PAD_PROBE_OK;
    RepairRequest r;
    gst_structure_get_uint(s, "delay", &r.delayMs);
    gst_structure_get_uint(s, "retry", &r.retry);
    gst_structure_get_uint(s, "frequency", &r.everyMs);
    gst_structure_get_uint(s, "period", &r.periodMs);
    gst_structure_get_uint(s, "deadline", &r.deadlineMs);
    std::lock_guard<std::mutex> lock(w->mutex);
    if (seq == w->missing)
        w->asked.push_back(r);
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn OnDownstream(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* w = static_cast<RepairWatch*>(data);
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    const GstStructure* s = event ? gst_event_get_structure(event) : nullptr;
    guint seq = 0;
    if (s && gst_structure_has_name(s, "GstRTPPacketLost") && gst_structure_get_uint(s, "seqnum", &seq)) {
        std::lock_guard<std::mutex> lock(w->mutex);
        if (seq == w->missing) {
            w->lost = true;
            w->changed.notify_all();
        }
    }
    return GST_PAD_PROBE_OK;
}

TEST(VideoRepairs, AGapIsAskedForAgainClearOfTheSfusHoldOffWithinTheWait)
{
    gst_init(nullptr, nullptr);
    const guint kLatencyMs = PeerLinkConfig{}.jitterLatencyMs; // the link's own
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* src = gst_element_factory_make("appsrc", nullptr);
    GstElement* jb = gst_element_factory_make("rtpjitterbuffer", nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    ASSERT_TRUE(pipeline && src && jb && sink);
    GstCaps* caps = gst_caps_from_string("application/x-rtp,media=video,encoding-name=VP8,clock-rate=90000,payload=96");
    g_object_set(src, "caps", caps, "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp", TRUE, nullptr);
    gst_caps_unref(caps);
    g_object_set(jb, "latency", kLatencyMs, "do-retransmission", TRUE, "do-lost", TRUE, nullptr);
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    SetVideoRepairs(jb);
    gst_bin_add_many(GST_BIN(pipeline), src, jb, sink, nullptr);
    ASSERT_TRUE(gst_element_link_many(src, jb, sink, nullptr));
    RepairWatch watch;
    constexpr guint kFirstSeq = 1000;
    watch.missing = kFirstSeq + 20;
    GstPad* in = gst_element_get_static_pad(jb, "sink");
    GstPad* out = gst_element_get_static_pad(jb, "src");
    const gulong upProbe = gst_pad_add_probe(in, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, OnUpstream, &watch, nullptr);
    const gulong downProbe = gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, OnDownstream, &watch, nullptr);
    ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    // A picture a packet, 30 a second, the one missing never sent; on until
    // the buffer has given up on it (its wait) or 3 s have gone.
    const auto start = std::chrono::steady_clock::now();
    for (guint seq = 0; seq < 90; ++seq) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(33 * seq));
        {
            std::lock_guard<std::mutex> lock(watch.mutex);
            if (watch.lost)
                break;
        }
        if (kFirstSeq + seq == watch.missing)
            continue;
        GstBuffer* buf = gst_rtp_buffer_new_allocate(200, 0, 0);
        GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
        ASSERT_TRUE(gst_rtp_buffer_map(buf, GST_MAP_WRITE, &rtp));
        gst_rtp_buffer_set_payload_type(&rtp, 96);
        gst_rtp_buffer_set_ssrc(&rtp, 0x1234);
        gst_rtp_buffer_set_seq(&rtp, guint16(kFirstSeq + seq));
        gst_rtp_buffer_set_timestamp(&rtp, 3000 * seq);
        gst_rtp_buffer_set_marker(&rtp, TRUE);
        gst_rtp_buffer_unmap(&rtp);
        ASSERT_EQ(gst_app_src_push_buffer(GST_APP_SRC(src), buf), GST_FLOW_OK);
    }
    {
        std::unique_lock<std::mutex> lock(watch.mutex);
        watch.changed.wait_for(lock, 3s, [&] { return watch.lost; });
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_pad_remove_probe(in, upProbe);
    gst_pad_remove_probe(out, downProbe);
    gst_object_unref(in);
    gst_object_unref(out);
    gst_object_unref(pipeline);

    std::lock_guard<std::mutex> lock(watch.mutex);
    EXPECT_TRUE(watch.lost) << "the buffer never gave up on the missing packet";
    ASSERT_FALSE(watch.asked.empty()) << "the missing packet was never asked for";
    // Soon again (the first request may be lost on its way), then once more
    // clear of the SFU's hold-off after its resend, early enough that the
    // answer still comes within the wait over a slow round trip. A loaded
    // machine's timers make the requests late, so the buffer's plan is
    // checked (its own figures on each request), not when they went.
    constexpr guint kFirstMs = 40;     // the first request's delay after the gap, at most
    constexpr guint kLateMs = 10;      // the first request's own lateness
    constexpr guint kRoundTripMs = 30; // for the last answer
    ASSERT_GE(watch.asked.size(), 2u);
    const RepairRequest& first = watch.asked.front();
    ASSERT_GT(first.everyMs, 0u);
    EXPECT_LE(first.everyMs, 100u) << "asked soon again";
    const guint repeats = (guint(kSfuResendHoldOffMs) + kLateMs + first.everyMs - 1) / first.everyMs;
    EXPECT_LE(kFirstMs + repeats * first.everyMs, first.periodMs)
        << "repeat " << repeats << " (past the hold-off) is not within the buffer's retry period";
    EXPECT_LE(first.periodMs + kRoundTripMs, first.deadlineMs) << "the last answer's round trip";
    EXPECT_EQ(first.deadlineMs, kLatencyMs);
    for (size_t i = 0; i < watch.asked.size(); ++i) {
        EXPECT_EQ(watch.asked[i].retry, i) << "request " << i;
        // Planned within the wait (a loaded machine's timer may still fire late).
        EXPECT_LT(kFirstMs + i * watch.asked[i].everyMs, kLatencyMs) << "request " << i;
    }
}

} // namespace
