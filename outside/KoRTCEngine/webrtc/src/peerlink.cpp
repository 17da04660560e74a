#include "KoRTCWebRtc/peerlink.h"
#include "KoRTCWebRtc/reportsplit.h"
#include "videorepair.h"
#include "vp8layers.h"
#include "vp8meta.h"

#define GST_USE_UNSTABLE_API
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/rtp/gstrtcpbuffer.h>
#include <gst/rtp/gstrtpbuffer.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video-event.h>
#include <gst/webrtc/webrtc.h>
#include <opus/opus.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace {
// The streaming threads that carry sound ask for a higher share of the
// processor (as the engine's sound thread does), once each; where that is
// not allowed they stay as they were.
thread_local bool soundThreadRaised = false;

void RaiseSoundThread()
{
    if (soundThreadRaised)
        return;
    soundThreadRaised = true;
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), -11);
}

GstPadProbeReturn OnSoundThread(GstPad*, GstPadProbeInfo*, gpointer)
{
    RaiseSoundThread();
    return GST_PAD_PROBE_OK;
}

// A streaming thread goes back to GStreamer's pool when its task ends and
// may run a picture's task next: it leaves at the ordinary priority. The
// message is posted on the leaving thread itself.
GstBusSyncReply OnBusSync(GstBus*, GstMessage* message, gpointer)
{
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_STREAM_STATUS && soundThreadRaised) {
        GstStreamStatusType type;
        GstElement* owner = nullptr;
        gst_message_parse_stream_status(message, &type, &owner);
        if (type == GST_STREAM_STATUS_TYPE_LEAVE) {
            soundThreadRaised = false;
            setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 0);
        }
    }
    return GST_BUS_PASS;
}
} // namespace

namespace kortc::webrtc {

namespace {

constexpr const char* kTwccUri = "http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01";
constexpr int64_t kKeyFrameIntervalUs = 1000000; // one request a second per stream
constexpr size_t kDeliveryQueueMax = 400;        // frames waiting for the caller
// How long the sound's buffer here holds packets that follow a gap (a
// reordered packet within it still comes first). The engine's own sound
// buffer does the waiting for jitter; held for the link's latency, every
// lost sound packet stopped the sound behind it for that long, and the
// first packets of a stream came all at once after it.
constexpr unsigned kSoundLatencyMs = 20;
// The reports' share of the bandwidth (bytes a second) at the receiving end:
// enough that requests go as soon as they are due, not a report interval
// apart. Early feedback goes at most once per interval: at 16000 the
// interval was about 60 ms, and a request waited up to that long for its
// slot, which held every picture behind the gap for as long again.
// Regular reports stay once a second (the session's minimum interval);
// only requests use the shorter interval.
constexpr int kReportBytesPerSecond = 64000;

int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// How long the earliest sender report is kept as the stream's clock.
constexpr int64_t kSenderClockWindowUs = 30000000;

// An NTP timestamp (RFC 3550: seconds since 1900, 32.32 fixed point) in
// microseconds since 1970; 0 for one before 1970.
int64_t NtpToUnixUs(uint64_t ntp)
{
    constexpr uint64_t kEpochOffset = 2208988800ull;
    const uint64_t seconds = ntp >> 32;
    if (seconds < kEpochOffset)
        return 0;
    const uint64_t fraction = ntp & 0xffffffffull;
    return int64_t((seconds - kEpochOffset) * 1000000ull + ((fraction * 1000000ull) >> 32));
}

void EnsureGst()
{
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

unsigned PayloadType(StreamKind kind)
{
    switch (kind) {
    case StreamKind::CameraBig: return 96;
    case StreamKind::CameraSmall: return 98;
    case StreamKind::Share: return 100;
    case StreamKind::Audio: return 111;
    }
    return 96;
}

std::string NumericHost(const sockaddr* a, socklen_t len)
{
    char text[INET6_ADDRSTRLEN] = {};
    return getnameinfo(a, len, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0 ? text : "";
}

bool IsLoopback(const sockaddr* a)
{
    if (a->sa_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr) >> 24) == 127;
    return a->sa_family == AF_INET6 && IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr);
}

// The ICE user fragment of a description: a new one means a new connection.
std::string IceUfrag(const std::string& sdp)
{
    const auto at = sdp.find("a=ice-ufrag:");
    if (at == std::string::npos)
        return {};
    const auto start = at + 12;
    const auto end = sdp.find_first_of("\r\n", start);
    return sdp.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// webrtcbin answers without the offer's header extensions: the answer takes
// over the offer's transport-wide sequence number, which turns feedback on.
void KeepTransportFeedback(GstElement* webrtc, GstSDPMessage* answer)
{
    GstWebRTCSessionDescription* offer = nullptr;
    g_object_get(webrtc, "remote-description", &offer, nullptr);
    if (!offer)
        return;
    const guint n = std::min(gst_sdp_message_medias_len(offer->sdp), gst_sdp_message_medias_len(answer));
    for (guint i = 0; i < n; ++i) {
        const GstSDPMedia* in = gst_sdp_message_get_media(offer->sdp, i);
        GstSDPMedia* out = const_cast<GstSDPMedia*>(gst_sdp_message_get_media(answer, i));
        for (guint a = 0; a < gst_sdp_media_attributes_len(in); ++a) {
            const GstSDPAttribute* attr = gst_sdp_media_get_attribute(in, a);
            if (g_strcmp0(attr->key, "extmap") != 0 || !attr->value || !strstr(attr->value, kTwccUri))
                continue;
            bool present = false;
            for (guint b = 0; b < gst_sdp_media_attributes_len(out); ++b) {
                const GstSDPAttribute* have = gst_sdp_media_get_attribute(out, b);
                present = present || (g_strcmp0(have->key, "extmap") == 0 && g_strcmp0(have->value, attr->value) == 0);
            }
            if (!present)
                gst_sdp_media_add_attribute(out, "extmap", attr->value);
        }
    }
    gst_webrtc_session_description_free(offer);
}

struct KeyThrottle {
    int64_t lastUs = -kKeyFrameIntervalUs;
    bool pending = false;
    // True when a request may go now; otherwise one is kept for later.
    bool take(int64_t nowUs)
    {
        if (nowUs - lastUs >= kKeyFrameIntervalUs) {
            lastUs = nowUs;
            pending = false;
            return true;
        }
        pending = true;
        return false;
    }
    bool due(int64_t nowUs)
    {
        if (pending && nowUs - lastUs >= kKeyFrameIntervalUs) {
            lastUs = nowUs;
            pending = false;
            return true;
        }
        return false;
    }
};


struct Gen;

// Spreads the pictures' packets over time at the rate controller's pace, so
// a key frame does not leave in one burst that a narrow link's queue drops or
// that reads as overuse. Shared by a connection's video tracks; each track's
// packets wait on the track's own streaming thread (appsrc queues the
// frames before it, so the caller never waits). Sound is not paced.
struct Pacer {
    static constexpr int64_t kMostDelayUs = 250000; // a packet waits no longer
    std::mutex mutex;
    std::condition_variable cv;
    int64_t nextUs = 0;
    bool stopped = false;
    std::atomic<int> targetBps{0}; // 0: not paced yet
    std::atomic<int> paceBps{0};   // how fast the packets leave

    // Waits until a packet of `bytes` may leave.
    void Wait(size_t bytes, int64_t nowUs)
    {
        const int bps = paceBps.load();
        if (targetBps.load() <= 0 || bps <= 0)
            return;
        std::unique_lock<std::mutex> lock(mutex);
        const int64_t slot = std::max(nextUs, nowUs);
        const int64_t spanUs = int64_t(double(bytes) * 8e6 / double(bps));
        // Behind by more than the most a packet waits: the queue drains
        // faster rather than growing without bound.
        nextUs = std::min(slot, nowUs + kMostDelayUs) + spanUs;
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(std::min(slot - nowUs, kMostDelayUs));
        cv.wait_until(lock, until, [this] { return stopped; });
    }
    void Stop()
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopped = true;
        cv.notify_all();
    }
};

// Retransmissions answer loss, and on a narrow link the loss is the queue's:
// sent without a limit they fill it further and loss feeds on itself. They
// may take a share of the target (a token bucket), no more; the rest of the
// asked packets are left to the receiver's key-frame request.
struct RtxBudget {
    static constexpr double kShare = 0.3;
    static constexpr double kBurstBits = 30000; // a few packets at once
    std::mutex mutex;
    double tokens = kBurstBits;
    int64_t lastUs = 0;
    uint64_t dropped = 0;
    std::deque<std::pair<int64_t, size_t>> sent; // the last second's retransmissions

    // What retransmissions took over the last second, in bps.
    int RecentBps(int64_t nowUs)
    {
        std::lock_guard<std::mutex> lock(mutex);
        while (!sent.empty() && nowUs - sent.front().first > 1000000)
            sent.pop_front();
        size_t bytes = 0;
        for (const auto& [t, b] : sent)
            bytes += b;
        return int(bytes * 8);
    }

    bool Take(size_t bytes, int targetBps, int64_t nowUs)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (targetBps <= 0) {
            sent.emplace_back(nowUs, bytes);
            return true;
        }
        if (lastUs > 0)
            tokens = std::min(kBurstBits, tokens + kShare * targetBps * double(nowUs - lastUs) / 1e6);
        lastUs = nowUs;
        const double bits = double(bytes) * 8;
        if (tokens < bits) {
            ++dropped;
            return false;
        }
        tokens -= bits;
        sent.emplace_back(nowUs, bytes);
        return true;
    }
};

// A probe cluster goes out as repairs of the pictures' latest packets,
// asked of the repair sender (it holds them): the far end's receiver takes
// them as copies it has, and the transport feedback counts them as sent.
struct ProbeSender {
    static constexpr size_t kRecent = 256;
    static constexpr int64_t kRateSpanUs = 500000; // the pictures' own rate over this
    static constexpr int64_t kSettledUs = 20000;   // younger packets may not be with the repair sender yet
    struct Sent {
        int64_t atUs = 0;
        uint32_t ssrc = 0;
        uint16_t seq = 0;
        uint32_t bytes = 0;
    };
    std::mutex mutex;
    std::array<Sent, kRecent> recent{}; // a ring, `next` the oldest
    size_t next = 0;
    std::atomic<GstPad*> repairPad{nullptr}; // the repair sender's source pad (a reference)
    // Control thread only: the cluster under way.
    ProbeCluster cluster;
    int64_t startUs = 0, untilUs = 0;
    double sentBits = 0;
    size_t pick = 0;
    // Any thread: repairs sent until then are the probe's, not the budget's.
    std::atomic<int64_t> budgetFreeUntilUs{0};

    void Sending(uint32_t ssrc, uint16_t seq, size_t bytes, int64_t nowUs)
    {
        std::lock_guard<std::mutex> lock(mutex);
        recent[next] = {nowUs, ssrc, seq, uint32_t(bytes)};
        next = (next + 1) % kRecent;
    }
    // What the pictures sent of late (bps).
    double RecentBps(int64_t nowUs)
    {
        std::lock_guard<std::mutex> lock(mutex);
        double bits = 0;
        for (const Sent& x : recent)
            if (x.atUs > 0 && nowUs - x.atUs <= kRateSpanUs)
                bits += 8.0 * x.bytes;
        return bits * 1e6 / double(kRateSpanUs);
    }
    // The newest packets in turn, each settled.
    bool Pick(int64_t nowUs, Sent* out)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (size_t tries = 0; tries < 32; ++tries) {
            const size_t back = 1 + (pick++ % 32);
            const Sent& x = recent[(next + kRecent - back) % kRecent];
            if (x.atUs > 0 && nowUs - x.atUs >= kSettledUs) {
                *out = x;
                return true;
            }
        }
        return false;
    }
};

// The generation a track, probe or stream belongs to is set last, and read
// first on GStreamer's threads: what was set before it is seen there (they
// are handed over through GStreamer's locks, which the thread checker does
// not see).
struct SendTrack {
    std::atomic<Gen*> gen{nullptr};
    StreamKind kind = StreamKind::Audio;
    GstElement* appsrc = nullptr;
    uint32_t ssrc = 0;
    // Caller's timestamps onto the pipeline's running time.
    int64_t anchorCallerUs = -1;
    GstClockTime anchorRunning = 0;
    GstClockTime lastPts = GST_CLOCK_TIME_NONE;
    std::atomic<uint64_t> keyRequests{0};
};

// What the buffer holds back: arrival of each packet at the jitter buffer,
// and the wait it had when it left.
struct JitterProbe {
    std::atomic<Gen*> gen{nullptr};
    uint32_t ssrc = 0;
    GstElement* jb = nullptr;
    std::array<std::atomic<int64_t>, 1024> arrivalUs{};
    std::atomic<double> delayMs{0};
    InterarrivalJitter meter{90000}; // the streaming thread's
    std::atomic<double> jitterMs{0};
    LateArrivals late;
    // Upper-layer packets given up on (the buffer's input thread), and which
    // of its numbers stand in for them when they leave.
    bool video = false;
    bool givingUp = false;
    Vp8GapWatch gaps;
    std::atomic<uint64_t> givenUp{0};
    std::array<std::atomic<int32_t>, 1024> givenUpSeq{};
};

struct RecvStream {
    std::atomic<Gen*> gen{nullptr};
    StreamKind kind = StreamKind::Audio;
    unsigned mline = 0;
    GstElement* depay = nullptr;
    // Streaming thread only.
    int32_t lastSeq = -1;
    int pendingLost = 0;
    uint32_t lastTs = 0;
    std::atomic<uint32_t> ssrc{0};
    // The sound's timeline as handed out (streaming thread only): see onSample.
    bool soundStarted = false;
    uint32_t soundRtp = 0, soundOut = 0; // the last packet's RTP timestamp, and the one handed out
    int soundSamples = 0;                // what that packet held
    bool soundPause = false;             // it was a pause frame (DTX)
    // VP8's layer fields of the frame whose first packet came last, by its
    // RTP timestamp, and the base layer as handed out (streaming thread).
    uint32_t layerTs = 0;
    int layerTid = -1, layerTl0 = -1;
    Vp8LayerChain chain;
};

struct Gen {
    PeerLink::Impl* owner = nullptr;
    int id = 0;
    int64_t startUs = 0;
    std::atomic<bool> dead{false};
    GstElement* pipeline = nullptr;
    GstElement* webrtc = nullptr;
    GstElement* rtpbin = nullptr;
    GstElement* session = nullptr;   // rtpsession element (twcc-stats)
    GObject* internal = nullptr;     // RTPSession (RTCP arrivals)
    std::vector<std::unique_ptr<SendTrack>> tracks;
    std::mutex recvMutex;
    std::vector<std::unique_ptr<RecvStream>> recv;
    std::string rtxPairsSet; // the repair pairs last given to the receivers
    ReportSplitter reportSplitter; // splits on the RTCP sending thread
    std::vector<std::unique_ptr<JitterProbe>> jitter;
    // The far end's last sender report per stream: its wall clock (unix us)
    // at an RTP timestamp.
    struct SenderClock {
        int64_t unixUs = 0;
        uint32_t rtp = 0;
        bool fresh = false; // not yet weighed against `best`
        // Of the reports over the last half minute, the one that puts the
        // stream earliest: a forwarder's report ties its clock to the last
        // packet it sent, which a pacer or a queue may have held back, so
        // later ones only ever run late.
        int64_t bestUnixUs = 0, bestAtUs = 0;
        uint32_t bestRtp = 0;
        bool haveBest = false;
    };
    std::mutex srMutex;
    std::map<uint32_t, SenderClock> senderClocks; // by ssrc
    // Control thread only.
    bool remoteSet = false;
    std::string remoteUfrag;
    std::vector<std::pair<unsigned, std::string>> pendingCandidates;
    std::atomic<int> pcState{0};
    std::atomic<int> iceState{0};
    bool sendsVideo = false;         // set while building
    Pacer pacer;
    RtxBudget rtx;
    ProbeSender probe;
    std::array<guint, 3> lastTwcc{}; // control thread: the last feedback figures taken
    gint64 lastTwccDod = 0;

    // The link's handlers and promise callbacks run on GStreamer's threads,
    // each inside a scope (Inside below); the end waits for those inside and
    // lets none in after it. GStreamer's own waits (its locks and joins) are
    // not ones the thread checker sees; this one is ours.
    std::mutex handlerMutex;
    std::condition_variable handlerCv;
    int running = 0;    // callbacks inside
    bool closed = false;
    // Handlers from their connection until GLib lets go of them: GLib keeps
    // one while it calls it, even when disconnected meanwhile, and a call
    // may be about to enter its scope.
    int liveHandlers = 0;

    void connect(gpointer instance, const char* signal, GCallback handler)
    {
        {
            std::lock_guard<std::mutex> lock(handlerMutex);
            ++liveHandlers;
        }
        if (g_signal_connect_data(instance, signal, handler, this, handlerGone, GConnectFlags(0)) == 0)
            handlerGone(this, nullptr); // not connected: GLib never lets go of it
    }
    static void handlerGone(gpointer data, GClosure*)
    {
        auto* g = static_cast<Gen*>(data);
        std::lock_guard<std::mutex> lock(g->handlerMutex);
        --g->liveHandlers;
        g->handlerCv.notify_all();
    }
    bool enter()
    {
        std::lock_guard<std::mutex> lock(handlerMutex);
        if (closed)
            return false;
        ++running;
        return true;
    }
    void leave()
    {
        std::lock_guard<std::mutex> lock(handlerMutex);
        --running;
        handlerCv.notify_all();
    }
    // No handler starts after this; one already running may still finish.
    void disconnect()
    {
        for (gpointer instance : {gpointer(webrtc), gpointer(rtpbin), gpointer(session), gpointer(internal)})
            if (instance)
                g_signal_handlers_disconnect_by_data(instance, this);
    }
    // After disconnect(): waits until no callback is inside or about to be.
    void close()
    {
        std::unique_lock<std::mutex> lock(handlerMutex);
        closed = true;
        handlerCv.wait(lock, [this] { return running == 0 && liveHandlers == 0; });
    }
};

// A callback of a generation's, from GStreamer's threads: false once the
// generation is closed.
class Inside {
public:
    explicit Inside(Gen* g) : m_g(g), m_in(g->enter()) {}
    ~Inside()
    {
        if (m_in)
            m_g->leave();
    }
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;
    explicit operator bool() const { return m_in; }

private:
    Gen* m_g;
    bool m_in;
};

struct StreamCounters {
    uint64_t framesReceived = 0, framesDecoded = 0, framesDropped = 0;
    uint64_t bytes = 0;
};

} // namespace

// The local addresses the kernel sends from towards `host` (a connected UDP
// socket sends nothing; its bound name is the route's source). A forwarder
// on loopback offers the machine's own addresses, not loopback ones: then
// the machine's first address, which the agent also ranks first (it ranks
// by place among all the machine's addresses, loopback last, and aborts
// past 64).
std::vector<std::string> LocalAddressesTowards(const std::string& host)
{
    std::vector<std::string> out;
    bool loopback = false;
    addrinfo hints{};
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), "9", &hints, &found) != 0)
        return out;
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            continue;
        sockaddr_storage local{};
        socklen_t len = sizeof local;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0
            && ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) == 0) {
            const std::string text = NumericHost(reinterpret_cast<sockaddr*>(&local), len);
            if (!text.empty() && std::find(out.begin(), out.end(), text) == out.end())
                out.push_back(text);
            loopback = loopback || IsLoopback(a->ai_addr);
        }
        ::close(fd);
    }
    freeaddrinfo(found);
    ifaddrs* list = nullptr;
    if (loopback && getifaddrs(&list) == 0) {
        for (ifaddrs* i = list; i; i = i->ifa_next) {
            const sockaddr* a = i->ifa_addr;
            if (!a || !(i->ifa_flags & IFF_UP) || IsLoopback(a))
                continue;
            const bool v4 = a->sa_family == AF_INET;
            // A link-local address needs its scope, which no candidate carries.
            const bool v6 = a->sa_family == AF_INET6
                && !IN6_IS_ADDR_LINKLOCAL(&reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr);
            const std::string text = v4 || v6 ? NumericHost(a, v4 ? sizeof(sockaddr_in) : sizeof(sockaddr_in6)) : "";
            if (!text.empty()) {
                out.assign(1, text);
                break;
            }
        }
        freeifaddrs(list);
    }
    return out;
}


struct PeerLink::Impl {
    PeerLinkConfig config;
    PeerLinkCallbacks cb;

    // Control thread and its queue.
    std::mutex taskMutex;
    std::condition_variable taskCv;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
    std::thread control;

    // Delivery thread.
    std::mutex frameMutex;
    std::condition_variable frameCv;
    std::deque<ReceivedFrame> frames;
    bool frameStop = false;
    std::thread delivery;

    // Generations of the connection; the last is the one in use. Old ones
    // stay (stopped) until the link ends: late callbacks may still hold them.
    std::mutex genMutex;
    std::vector<std::unique_ptr<Gen>> gens;
    Gen* current = nullptr;
    int nextGenId = 1;

    // State (control thread writes; readers lock).
    mutable std::mutex stateMutex;
    LinkState state = LinkState::New;
    int reconnects = 0;
    int64_t attemptDeadlineUs = 0;
    int64_t reconnectingSinceUs = 0;
    int retryMs = 0;
    bool everConnected = false;

    // Any thread: the latest sign of the far end, and of which generation.
    std::atomic<int64_t> lastActivityUs{0};
    std::atomic<int> activityGen{0};
    // When the caller last handed a picture to send: without pictures no
    // transport feedback comes back for them.
    std::atomic<int64_t> lastVideoPushUs{0};
    std::atomic<int64_t> lastReportUs{0};

    // Key frames: asked of us (send side) and by us (receive side).
    std::mutex keyMutex;
    std::map<StreamKind, KeyThrottle> keyAsked, keyAsking;
    std::map<unsigned, KeyThrottle> keyAskingLine; // by the media line received on

    // What each media line of the far end's description carries (answerer).
    std::mutex receiveMutex;

    // Rate control (control thread).
    RateController rate;
    int lastTargetBps = -1;
    VideoStep lastStep;
    int64_t lastTargetUs = 0;

    // Statistics.
    mutable std::mutex statsMutex;
    LinkStats stats;
    std::map<StreamKind, StreamCounters> counters;
    std::map<unsigned, StreamCounters> lineCounters; // received, by media line
    std::set<unsigned> linesReported;              // the caller tells decodes by line
    std::map<uint32_t, uint64_t> lastBytes; // ssrc -> bytes at the last reading
    std::map<uint32_t, ReceiveStreamStats> lastCounts; // ssrc -> packet counts then
    int64_t lastStatsUs = 0;
    int64_t lastStatsPollUs = 0;

    explicit Impl(const PeerLinkConfig& c, PeerLinkCallbacks callbacks)
        : config(c), cb(std::move(callbacks)), rate(c.rate)
    {
        retryMs = config.firstRetryMs;
    }

    void post(std::function<void()> task)
    {
        {
            std::lock_guard<std::mutex> lock(taskMutex);
            if (stopping)
                return;
            tasks.push_back(std::move(task));
        }
        taskCv.notify_one();
    }
    void log(const std::string& text)
    {
        if (cb.log)
            post([this, text] { cb.log(text); });
    }
    void setState(LinkState s)
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        state = s;
    }
    LinkState getState() const
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        return state;
    }

    void controlLoop();
    void tick();
    bool build(std::string* error);
    void retire(Gen* gen);
    void abandon(Gen* gen);
    void rebuild();
    void connectionLost(int64_t now, const std::string& why);
    // How long the first connection has stayed failed. ICE can fail and
    // come back by itself while candidates still trickle in (seen on a
    // loaded machine), so only a failure that stays counts.
    static constexpr int64_t kFirstFailedUs = 3000000;
    int64_t firstFailedSinceUs = -1;
    int64_t firstFailedFor(Gen* g, int64_t now)
    {
        const bool failed = g->pcState.load() == int(GST_WEBRTC_PEER_CONNECTION_STATE_FAILED)
            || g->iceState.load() == int(GST_WEBRTC_ICE_CONNECTION_STATE_FAILED);
        if (!failed) {
            firstFailedSinceUs = -1;
            return 0;
        }
        if (firstFailedSinceUs < 0)
            firstFailedSinceUs = now;
        return now - firstFailedSinceUs;
    }
    void makeOffer(Gen* gen);
    void applyRemote(const std::string& type, const std::string& sdp);
    void flushCandidates(Gen* gen);
    void pollStats(Gen* gen);
    void readStats(Gen* gen, const GstStructure* reply);
    void onTwcc(Gen* gen);
    void deliver(ReceivedFrame&& frame);
    void deliveryLoop();
    void activity(Gen* gen)
    {
        lastActivityUs.store(NowUs());
        activityGen.store(gen->id);
    }
    void askedForKeyFrame(Gen* gen, StreamKind kind);
    void sendKeyFrameRequest(StreamKind kind);
    void sendKeyFrameRequestOn(unsigned mline);
    void sendKeyFrameRequestWhere(const std::function<bool(const RecvStream&)>& wanted);

    // GStreamer callbacks.
    static void onPadAdded(GstElement* webrtc, GstPad* pad, gpointer data);
    static void onIceCandidate(GstElement* webrtc, guint mline, gchar* candidate, gpointer data);
    static void onNewTransceiver(GstElement* webrtc, GstWebRTCRTPTransceiver* trans, gpointer data);
    static void onStateNotify(GObject* webrtc, GParamSpec*, gpointer data);
    static void onIceStateNotify(GObject* webrtc, GParamSpec*, gpointer data);
    static void onNewJitterBuffer(GstElement* rtpbin, GstElement* jb, guint session, guint ssrc, gpointer data);
    void pairRepairStreams(Gen* g);
    static GstPadProbeReturn onRtcpOut(GstPad* pad, GstPadProbeInfo* info, gpointer data);
    static GstPadProbeReturn onDepayIn(GstPad* pad, GstPadProbeInfo* info, gpointer data);
    static GstPadProbeReturn onUpstreamEvent(GstPad* pad, GstPadProbeInfo* info, gpointer data);
    static GstPadProbeReturn onPacedOut(GstPad* pad, GstPadProbeInfo* info, gpointer data);
    static void KeepForProbes(Gen* g, GstBuffer* buf);
    void startProbe(Gen* g, const ProbeCluster& cluster, int64_t nowUs);
    void sendProbe(Gen* g, int64_t nowUs);
    bool probing();
    static GstPadProbeReturn onRtxOut(GstPad* pad, GstPadProbeInfo* info, gpointer data);
    static void onDeepElementAdded(GstBin* bin, GstBin* sub, GstElement* element, gpointer data);
    static GstPadProbeReturn onJitterIn(GstPad* pad, GstPadProbeInfo* info, gpointer data);
    static GstPadProbeReturn onJitterOut(GstPad* pad, GstPadProbeInfo* info, gpointer data);
    static GstFlowReturn onSample(GstAppSink* sink, gpointer data);
    static void onRtcp(GObject* session, GstBuffer* buffer, gpointer data);
    static void onTwccNotify(GObject* session, GParamSpec*, gpointer data);
};

// ---- building a generation ----------------------------------------------------

namespace {

GstElement* Make(const char* factory, std::string* missing)
{
    GstElement* e = gst_element_factory_make(factory, nullptr);
    if (!e && missing)
        *missing += std::string(missing->empty() ? "" : ", ") + factory;
    return e;
}

GstCaps* SendCaps(StreamKind kind, uint32_t ssrc)
{
    std::ostringstream s;
    if (kind == StreamKind::Audio)
        s << "application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,encoding-params=(string)2,"
             "useinbandfec=(string)1,usedtx=(string)1,minptime=(string)10,";
    else
        s << "application/x-rtp,media=video,encoding-name=VP8,clock-rate=90000,rtcp-fb-nack-pli=(boolean)true,"
             "rtcp-fb-ccm-fir=(boolean)true,";
    s << "payload=" << PayloadType(kind) << ",ssrc=(uint)" << ssrc << ",rtcp-fb-transport-cc=(boolean)true,extmap-1=(string)"
      << kTwccUri;
    return gst_caps_from_string(s.str().c_str());
}

} // namespace

bool PeerLink::Impl::build(std::string* error)
{
    auto gen = std::make_unique<Gen>();
    gen->owner = this;
    gen->id = nextGenId++;
    gen->startUs = NowUs();
    std::string missing;
    gen->pipeline = gst_pipeline_new(nullptr);
    gen->webrtc = Make("webrtcbin", &missing);
    if (!gen->webrtc) {
        if (error)
            *error = "missing GStreamer elements: " + missing;
        gst_object_unref(gen->pipeline);
        return false;
    }
    Gen* g = gen.get();
    GstBus* bus = gst_element_get_bus(g->pipeline);
    gst_bus_set_sync_handler(bus, OnBusSync, nullptr, nullptr);
    gst_object_unref(bus);
    g_object_set(g->webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency", config.jitterLatencyMs,
                 nullptr);
    gst_bin_add(GST_BIN(g->pipeline), g->webrtc);

    GObject* ice = nullptr;
    g_object_get(g->webrtc, "ice-agent", &ice, nullptr);
    if (ice) {
        GObjectClass* klass = G_OBJECT_GET_CLASS(ice);
        if (g_object_class_find_property(klass, "ice-tcp"))
            g_object_set(ice, "ice-tcp", gboolean(config.iceTcp), nullptr);
        // libnice asks the local router over UPnP to open ports unless told
        // not to: nothing the user allowed, and of no use through the SFU.
        if (g_object_class_find_property(klass, "agent")) {
            GObject* agent = nullptr;
            g_object_get(ice, "agent", &agent, nullptr);
            if (agent) {
                if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp"))
                    g_object_set(agent, "upnp", FALSE, nullptr);
                g_object_unref(agent);
            }
        }
        if (config.iceMaxPort && g_object_class_find_property(klass, "min-rtp-port"))
            g_object_set(ice, "min-rtp-port", guint(config.iceMinPort), "max-rtp-port", guint(config.iceMaxPort), nullptr);
        // Left to itself the agent takes every address of the machine, and
        // aborts the process past 64 of them.
        if (!config.farHost.empty()) {
            const auto addresses = LocalAddressesTowards(config.farHost);
            if (addresses.empty())
                log("no local address reaches " + config.farHost + ": ICE gathers on all");
            for (const std::string& address : addresses) {
                gboolean added = FALSE;
                g_signal_emit_by_name(ice, "add-local-ip-address", address.c_str(), &added);
                if (!added)
                    log("ICE refused the local address " + address);
            }
        }
        g_object_unref(ice);
    }

    g->rtpbin = gst_bin_get_by_name(GST_BIN(g->webrtc), "rtpbin");
    if (g->rtpbin) {
        g_object_set(g->rtpbin, "drop-on-latency", TRUE, "do-lost", TRUE, nullptr);
        g->connect(g->rtpbin, "new-jitterbuffer", G_CALLBACK(onNewJitterBuffer));
        g->connect(g->webrtc, "deep-element-added", G_CALLBACK(onDeepElementAdded));
    }
    g->connect(g->webrtc, "on-ice-candidate", G_CALLBACK(onIceCandidate));
    g->connect(g->webrtc, "pad-added", G_CALLBACK(onPadAdded));
    g->connect(g->webrtc, "on-new-transceiver", G_CALLBACK(onNewTransceiver));
    g->connect(g->webrtc, "notify::connection-state", G_CALLBACK(onStateNotify));
    g->connect(g->webrtc, "notify::ice-connection-state", G_CALLBACK(onIceStateNotify));

    if (config.role == Role::Offerer) {
        std::random_device rd;
        for (StreamKind kind : config.send) {
            auto track = std::make_unique<SendTrack>();
            track->kind = kind;
            track->ssrc = (uint32_t(rd()) & 0x7fffffffu) | 1u;
            const bool audio = kind == StreamKind::Audio;
            GstElement* src = Make("appsrc", &missing);
            GstElement* pay = Make(audio ? "rtpopuspay" : "rtpvp8pay", &missing);
            GstElement* filter = Make("capsfilter", &missing);
            if (!src || !pay || !filter) {
                if (error)
                    *error = "missing GStreamer elements: " + missing;
                for (GstElement* e : {src, pay, filter})
                    if (e)
                        gst_object_unref(gst_object_ref_sink(e));
                abandon(g);
                return false;
            }
            GstCaps* in = audio ? gst_caps_from_string("audio/x-opus,channel-mapping-family=0,channels=1,rate=48000")
                                : gst_caps_from_string("video/x-vp8");
            g_object_set(src, "caps", in, "is-live", TRUE, "format", GST_FORMAT_TIME, "do-timestamp", FALSE, "block",
                         FALSE, "max-bytes", guint64(4u << 20), nullptr);
            if (g_object_class_find_property(G_OBJECT_GET_CLASS(src), "leaky-type"))
                gst_util_set_object_arg(G_OBJECT(src), "leaky-type", "downstream");
            gst_caps_unref(in);
            g_object_set(pay, "pt", PayloadType(kind), "ssrc", track->ssrc, "mtu", 1200u, nullptr);
            if (audio)
                g_object_set(pay, "dtx", TRUE, nullptr);
            else
                gst_util_set_object_arg(G_OBJECT(pay), "picture-id-mode", "15-bit");
            GstCaps* caps = SendCaps(kind, track->ssrc);
            g_object_set(filter, "caps", caps, nullptr);
            gst_bin_add_many(GST_BIN(g->pipeline), src, pay, filter, nullptr);
            gst_element_link_many(src, pay, filter, nullptr);
            GstPad* sink = gst_element_request_pad_simple(g->webrtc, "sink_%u");
            GstPad* out = gst_element_get_static_pad(filter, "src");
            if (!audio)
                gst_pad_add_probe(out, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                                  onPacedOut, g, nullptr);
            else
                gst_pad_add_probe(out, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                                  OnSoundThread, nullptr, nullptr);
            gst_pad_link(out, sink);
            gst_object_unref(out);
            GstWebRTCRTPTransceiver* trans = nullptr;
            g_object_get(sink, "transceiver", &trans, nullptr);
            if (trans) {
                g_object_set(trans, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, "do-nack", gboolean(!audio),
                             "codec-preferences", caps, nullptr);
                gst_object_unref(trans);
            }
            gst_caps_unref(caps);
            gst_object_unref(sink);
            track->gen = g;
            GstPad* paySink = gst_element_get_static_pad(pay, "sink");
            gst_pad_add_probe(paySink, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, onUpstreamEvent, track.get(), nullptr);
            gst_object_unref(paySink);
            track->appsrc = GST_ELEMENT(gst_object_ref(src));
            g->sendsVideo = g->sendsVideo || !audio;
            g->tracks.push_back(std::move(track));
        }
    }

    if (gst_element_set_state(g->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        if (error)
            *error = "the connection's pipeline does not start";
        abandon(g);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(genMutex);
        gens.push_back(std::move(gen));
        current = g;
    }
    if (config.role == Role::Offerer)
        makeOffer(g);
    return true;
}

// A generation that never came into use: its handlers go before it does.
void PeerLink::Impl::abandon(Gen* g)
{
    g->dead.store(true);
    g->pacer.Stop();
    g->disconnect();
    g->close();
    gst_element_set_state(g->pipeline, GST_STATE_NULL);
    for (auto& t : g->tracks)
        gst_object_unref(t->appsrc);
    if (g->rtpbin)
        gst_object_unref(g->rtpbin);
    gst_object_unref(g->pipeline);
}

void PeerLink::Impl::retire(Gen* g)
{
    if (!g)
        return;
    g->dead.store(true);
    g->pacer.Stop();
    {
        std::lock_guard<std::mutex> lock(genMutex);
        if (current == g)
            current = nullptr;
    }
    gst_element_set_state(g->pipeline, GST_STATE_NULL);
}

void PeerLink::Impl::rebuild()
{
    Gen* old;
    {
        std::lock_guard<std::mutex> lock(genMutex);
        old = current;
    }
    retire(old);
    std::string error;
    if (!build(&error) && cb.log)
        cb.log("new connection failed: " + error);
}

// ---- negotiation --------------------------------------------------------------

void PeerLink::Impl::makeOffer(Gen* g)
{
    GstPromise* promise = gst_promise_new_with_change_func(
        [](GstPromise* p, gpointer data) {
            auto* g = static_cast<Gen*>(data);
            const Inside inside(g);
            if (!inside) {
                gst_promise_unref(p);
                return;
            }
            const GstStructure* reply = gst_promise_get_reply(p);
            GstWebRTCSessionDescription* offer = nullptr;
            if (reply && gst_structure_has_field(reply, "offer"))
                gst_structure_get(reply, "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &offer, nullptr);
            gst_promise_unref(p);
            if (!offer || g->dead.load()) {
                if (offer)
                    gst_webrtc_session_description_free(offer);
                else
                    g->owner->log("no offer made");
                return;
            }
            gchar* text = gst_sdp_message_as_text(offer->sdp);
            std::string sdp(text);
            g_free(text);
            Impl* self = g->owner;
            // Handed out before any candidate can be (they follow the local description).
            self->post([self, g, sdp] {
                if (!g->dead.load() && self->cb.localDescription)
                    self->cb.localDescription("offer", sdp);
            });
            g_signal_emit_by_name(g->webrtc, "set-local-description", offer, nullptr);
            gst_webrtc_session_description_free(offer);
        },
        g, nullptr);
    g_signal_emit_by_name(g->webrtc, "create-offer", nullptr, promise);
}

void PeerLink::Impl::applyRemote(const std::string& type, const std::string& sdp)
{
    const bool isOffer = type == "offer";
    if (isOffer != (config.role == Role::Answerer)) {
        if (cb.log)
            cb.log("ignored a remote " + type + " for this role");
        return;
    }
    GstSDPMessage* msg = nullptr;
    if (gst_sdp_message_new_from_text(sdp.c_str(), &msg) != GST_SDP_OK || !msg) {
        if (cb.log)
            cb.log("remote description does not parse");
        return;
    }
    const std::string ufrag = IceUfrag(sdp);
    Gen* g;
    {
        std::lock_guard<std::mutex> lock(genMutex);
        g = current;
    }
    if (isOffer && g && g->remoteSet && ufrag != g->remoteUfrag) {
        // The far end starts a new connection: so does this end.
        retire(g);
        g = nullptr;
    }
    if (!g) {
        std::string error;
        if (!build(&error)) {
            if (cb.log)
                cb.log("connection not built: " + error);
            gst_sdp_message_free(msg);
            return;
        }
        std::lock_guard<std::mutex> lock(genMutex);
        g = current;
    }
    g->remoteSet = true;
    g->remoteUfrag = ufrag;
    GstWebRTCSessionDescription* desc =
        gst_webrtc_session_description_new(isOffer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, msg);
    GstPromise* promise = gst_promise_new_with_change_func(
        [](GstPromise* p, gpointer data) {
            auto* g = static_cast<Gen*>(data);
            gst_promise_unref(p);
            const Inside inside(g);
            if (!inside || g->dead.load())
                return;
            Impl* self = g->owner;
            self->post([self, g] { self->flushCandidates(g); });
            if (self->config.role != Role::Answerer)
                return;
            // Sound goes without retransmission: its FEC covers a loss sooner.
            GArray* list = nullptr;
            g_signal_emit_by_name(g->webrtc, "get-transceivers", &list);
            const GstWebRTCSessionDescription* remote = nullptr;
            GstWebRTCSessionDescription* remoteOwned = nullptr;
            g_object_get(g->webrtc, "remote-description", &remoteOwned, nullptr);
            remote = remoteOwned;
            for (guint i = 0; list && i < list->len; ++i) {
                auto* t = g_array_index(list, GstWebRTCRTPTransceiver*, i);
                GstWebRTCKind kind = GST_WEBRTC_KIND_UNKNOWN;
                guint mline = G_MAXUINT;
                g_object_get(t, "kind", &kind, "mlineindex", &mline, nullptr);
                g_object_set(t, "do-nack", gboolean(kind != GST_WEBRTC_KIND_AUDIO), nullptr);
                // The offer's own formats with their header extensions, so the
                // answer keeps transport-wide feedback on.
                if (remote && mline < gst_sdp_message_medias_len(remote->sdp)) {
                    const GstSDPMedia* media = gst_sdp_message_get_media(remote->sdp, mline);
                    GstCaps* prefs = gst_caps_new_empty();
                    for (guint f = 0; f < gst_sdp_media_formats_len(media); ++f) {
                        const int pt = std::atoi(gst_sdp_media_get_format(media, f));
                        GstCaps* c = gst_sdp_media_get_caps_from_media(media, pt);
                        if (!c)
                            continue;
                        GstStructure* s = gst_caps_get_structure(c, 0);
                        const char* enc = gst_structure_get_string(s, "encoding-name");
                        // Retransmission is webrtcbin's to add.
                        if (enc && g_ascii_strcasecmp(enc, "RTX") == 0) {
                            gst_caps_unref(c);
                            continue;
                        }
                        gst_sdp_media_attributes_to_caps(media, c);
                        // The media line's other attributes are the far end's own (its ICE
                        // credentials, fingerprint, ssrcs): in a renegotiation's answer they
                        // would stand beside ours, and the SFU took its own credentials there
                        // for an ICE restart that never completes.
                        gst_structure_filter_and_map_in_place(
                            s, [](GQuark field, GValue*, gpointer) -> gboolean {
                                return !g_str_has_prefix(g_quark_to_string(field), "a-");
                            },
                            nullptr);
                        gst_structure_set_name(s, "application/x-rtp");
                        gst_caps_append(prefs, c);
                    }
                    if (!gst_caps_is_empty(prefs))
                        g_object_set(t, "codec-preferences", prefs, nullptr);
                    gst_caps_unref(prefs);
                }
            }
            if (remoteOwned)
                gst_webrtc_session_description_free(remoteOwned);
            if (list)
                g_array_unref(list);
            GstPromise* answer = gst_promise_new_with_change_func(
                [](GstPromise* p, gpointer data) {
                    auto* g = static_cast<Gen*>(data);
                    const Inside inside(g);
                    if (!inside) {
                        gst_promise_unref(p);
                        return;
                    }
                    const GstStructure* reply = gst_promise_get_reply(p);
                    GstWebRTCSessionDescription* desc = nullptr;
                    if (reply && gst_structure_has_field(reply, "answer"))
                        gst_structure_get(reply, "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &desc, nullptr);
                    gst_promise_unref(p);
                    if (!desc || g->dead.load()) {
                        if (desc)
                            gst_webrtc_session_description_free(desc);
                        else
                            g->owner->log("no answer made");
                        return;
                    }
                    KeepTransportFeedback(g->webrtc, desc->sdp);
                    gchar* text = gst_sdp_message_as_text(desc->sdp);
                    std::string sdp(text);
                    g_free(text);
                    Impl* self = g->owner;
                    self->post([self, g, sdp] {
                        if (!g->dead.load() && self->cb.localDescription)
                            self->cb.localDescription("answer", sdp);
                    });
                    g_signal_emit_by_name(g->webrtc, "set-local-description", desc, nullptr);
                    gst_webrtc_session_description_free(desc);
                },
                g, nullptr);
            g_signal_emit_by_name(g->webrtc, "create-answer", nullptr, answer);
        },
        g, nullptr);
    g_signal_emit_by_name(g->webrtc, "set-remote-description", desc, promise);
    gst_webrtc_session_description_free(desc);
}

void PeerLink::Impl::flushCandidates(Gen* g)
{
    if (g->dead.load())
        return;
    for (const auto& [mline, cand] : g->pendingCandidates)
        g_signal_emit_by_name(g->webrtc, "add-ice-candidate", mline, cand.c_str());
    g->pendingCandidates.clear();
}

void PeerLink::Impl::onIceCandidate(GstElement*, guint mline, gchar* candidate, gpointer data)
{
    auto* g = static_cast<Gen*>(data);
    const Inside inside(g);
    if (!inside)
        return;
    if (g->dead.load() || !candidate)
        return;
    Impl* self = g->owner;
    std::string text(candidate);
    self->post([self, g, mline, text] {
        if (!g->dead.load() && self->cb.localCandidate)
            self->cb.localCandidate(mline, text);
    });
}

void PeerLink::Impl::onNewTransceiver(GstElement*, GstWebRTCRTPTransceiver* trans, gpointer data)
{
    auto* g = static_cast<Gen*>(data);
    const Inside inside(g);
    if (!inside)
        return;
    if (g->owner->config.role == Role::Answerer)
        g_object_set(trans, "do-nack", TRUE, nullptr);
}

void PeerLink::Impl::onStateNotify(GObject* webrtc, GParamSpec*, gpointer data)
{
    auto* g = static_cast<Gen*>(data);
    const Inside inside(g);
    if (!inside)
        return;
    GstWebRTCPeerConnectionState s = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "connection-state", &s, nullptr);
    g->pcState.store(int(s));
}

void PeerLink::Impl::onIceStateNotify(GObject* webrtc, GParamSpec*, gpointer data)
{
    auto* g = static_cast<Gen*>(data);
    const Inside inside(g);
    if (!inside)
        return;
    GstWebRTCICEConnectionState s = GST_WEBRTC_ICE_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "ice-connection-state", &s, nullptr);
    g->iceState.store(int(s));
}

// ---- receiving ----------------------------------------------------------------

void PeerLink::Impl::onPadAdded(GstElement* webrtc, GstPad* pad, gpointer data)
{
    auto* g = static_cast<Gen*>(data);
    const Inside inside(g);
    if (!inside)
        return;
    Impl* self = g->owner;
    if (g->dead.load() || GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    // The name lives in the caps: kept before they go.
    const char* name = gst_structure_get_string(s, "encoding-name");
    const std::string enc = name ? name : "?";
    const bool audio = g_ascii_strcasecmp(enc.c_str(), "OPUS") == 0;
    const bool vp8 = g_ascii_strcasecmp(enc.c_str(), "VP8") == 0;
    gst_caps_unref(caps);
    if (!audio && !vp8) {
        self->log("a received stream of an unknown codec: " + enc);
        return;
    }
    guint mline = 0;
    GstWebRTCRTPTransceiver* trans = nullptr;
    g_object_get(pad, "transceiver", &trans, nullptr);
    if (trans) {
        g_object_get(trans, "mlineindex", &mline, nullptr);
        gst_object_unref(trans);
    }
    auto stream = std::make_unique<RecvStream>();
    stream->mline = mline;
    std::unique_lock<std::mutex> kinds(self->receiveMutex);
    stream->kind = mline < self->config.receive.size() ? self->config.receive[mline]
                   : audio                              ? StreamKind::Audio
                                                        : StreamKind::CameraBig;
    kinds.unlock();
    GstElement* depay = gst_element_factory_make(audio ? "rtpopusdepay" : "rtpvp8depay", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    if (!depay || !sink) {
        self->log("missing depayloader or appsink");
        return;
    }
    g_object_set(sink, "sync", FALSE, "async", FALSE, "emit-signals", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onSample;
    RecvStream* raw = stream.get();
    stream->depay = depay;
    stream->gen = g;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, raw, nullptr);
    gst_bin_add_many(GST_BIN(g->pipeline), depay, sink, nullptr);
    gst_element_link(depay, sink);
    GstPad* in = gst_element_get_static_pad(depay, "sink");
    gst_pad_add_probe(in, GST_PAD_PROBE_TYPE_BUFFER, onDepayIn, raw, nullptr);
    {
        std::lock_guard<std::mutex> lock(g->recvMutex);
        g->recv.push_back(std::move(stream));
    }
    gst_element_sync_state_with_parent(depay);
    gst_element_sync_state_with_parent(sink);
    gst_pad_link(pad, in);
    gst_object_unref(in);
    (void)webrtc;
}

GstPadProbeReturn PeerLink::Impl::onDepayIn(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* r = static_cast<RecvStream*>(data);
    Gen* const g = r->gen;
    const Inside inside(g);
    if (!inside)
        return GST_PAD_PROBE_OK;
    GstBuffer* buf = GST_PAD_PROBE_INFO_BUFFER(info);
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (!buf || !gst_rtp_buffer_map(buf, GST_MAP_READ, &rtp))
        return GST_PAD_PROBE_OK;
    const uint16_t seq = gst_rtp_buffer_get_seq(&rtp);
    r->lastTs = gst_rtp_buffer_get_timestamp(&rtp);
    r->ssrc.store(gst_rtp_buffer_get_ssrc(&rtp));
    if (IsVideo(r->kind)) {
        const Vp8Descriptor d = ReadVp8Descriptor(static_cast<const uint8_t*>(gst_rtp_buffer_get_payload(&rtp)),
                                                  gst_rtp_buffer_get_payload_len(&rtp));
        if (d.valid && d.frameStart) {
            r->layerTs = r->lastTs;
            r->layerTid = d.temporalLayer;
            r->layerTl0 = d.tl0PicIdx;
        }
    }
    const bool empty = gst_rtp_buffer_get_payload_len(&rtp) == 0;
    gst_rtp_buffer_unmap(&rtp);
    // No payload: a packet given up on (or one that carried nothing).
    if (empty && IsVideo(r->kind))
        r->pendingLost += 1;
    if (r->lastSeq >= 0) {
        const int gap = int(uint16_t(seq - uint16_t(r->lastSeq))) - 1;
        // A jump this far is a new start of the stream, not a loss.
        if (gap > 0 && gap < 3000)
            r->pendingLost += gap;
        // The jitter buffer marks a break in the stream (after a pause of the
        // sender too), and the VP8 depayloader drops the frame it starts:
        // the frames after it must not be decoded as if nothing was missing.
        else if (GST_BUFFER_IS_DISCONT(buf) && IsVideo(r->kind))
            r->pendingLost += 1;
    }
    r->lastSeq = seq;
    if (r->kind == StreamKind::Audio)
        RaiseSoundThread();
    g->owner->activity(g);
    return GST_PAD_PROBE_OK;
}

GstFlowReturn PeerLink::Impl::onSample(GstAppSink* sink, gpointer data)
{
    auto* r = static_cast<RecvStream*>(data);
    Gen* const g = r->gen;
    const Inside inside(g);
    if (!inside)
        return GST_FLOW_FLUSHING;
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_EOS;
    GstBuffer* buf = gst_sample_get_buffer(sample);
    ReceivedFrame frame;
    frame.kind = r->kind;
    frame.mline = r->mline;
    frame.rtpTimestamp = r->lastTs;
    frame.arrivedRtpTimestamp = r->lastTs;
    frame.lostBefore = r->pendingLost;
    r->pendingLost = 0;
    if (IsVideo(r->kind)) {
        const bool layered = r->layerTs == frame.rtpTimestamp && r->layerTid >= 0;
        frame.temporalLayer = layered ? r->layerTid : -1;
        frame.referenceLost =
            r->chain.ReferenceLost(frame.lostBefore > 0, frame.temporalLayer, layered ? r->layerTl0 : -1);
    } else {
        frame.referenceLost = frame.lostBefore > 0;
    }
    {
        std::lock_guard<std::mutex> lock(g->srMutex);
        auto sr = g->senderClocks.find(r->ssrc.load());
        if (sr != g->senderClocks.end()) {
            Gen::SenderClock& c = sr->second;
            frame.reportRtp = c.rtp;
            frame.reportUnixUs = c.unixUs;
            const int64_t rate = IsVideo(r->kind) ? 90000 : 48000;
            const int64_t nowUs = NowUs();
            if (c.fresh) {
                c.fresh = false;
                // Earlier than the best when it maps the best's timestamp to an earlier time.
                const int64_t shift =
                    c.unixUs - c.bestUnixUs - int64_t(int32_t(c.rtp - c.bestRtp)) * 1000000 / rate;
                if (!c.haveBest || shift < 0 || nowUs - c.bestAtUs > kSenderClockWindowUs) {
                    c.bestUnixUs = c.unixUs;
                    c.bestRtp = c.rtp;
                    c.bestAtUs = nowUs;
                    c.haveBest = true;
                }
            }
            if (c.haveBest) {
                const int32_t ticks = int32_t(frame.rtpTimestamp - c.bestRtp);
                frame.senderUnixUs = c.bestUnixUs + int64_t(ticks) * 1000000 / rate;
            }
        }
    }
    GstMapInfo map;
    if (buf && gst_buffer_map(buf, &map, GST_MAP_READ)) {
        frame.data.assign(map.data, map.data + map.size);
        gst_buffer_unmap(buf, &map);
    }
    gst_sample_unref(sample);
    if (frame.kind == StreamKind::Audio && !frame.data.empty()) {
        // A sender stamps its sound with when each frame was due; held up
        // for a while, it goes on from the time it got to, and the stamps
        // jump while the sound itself goes on whole. Numbered by the
        // stamps, the receiver made the jump up (or folded it away) and
        // the speech's delay moved by it for the rest of the meeting. A
        // packet that follows a full one with none missing continues it;
        // a jump is a pause only after a pause frame (DTX, two bytes at
        // most) or a loss. The sender reports keep the stamps as sent.
        const int samples = opus_packet_get_nb_samples(frame.data.data(), opus_int32(frame.data.size()), 48000);
        if (!r->soundStarted)
            r->soundOut = frame.rtpTimestamp;
        else if (frame.lostBefore == 0 && !r->soundPause && r->soundSamples > 0)
            r->soundOut += uint32_t(r->soundSamples);
        else
            r->soundOut += frame.rtpTimestamp - r->soundRtp;
        r->soundStarted = true;
        r->soundRtp = frame.rtpTimestamp;
        r->soundSamples = samples > 0 ? samples : 0;
        r->soundPause = frame.data.size() <= 2;
        frame.rtpTimestamp = r->soundOut;
    }
    // VP8's frame tag: bit 0 clear on a key frame.
    frame.keyFrame = IsVideo(frame.kind) && !frame.data.empty() && (frame.data[0] & 1) == 0;
    if (!g->dead.load() && !frame.data.empty())
        g->owner->deliver(std::move(frame));
    return GST_FLOW_OK;
}

void PeerLink::Impl::deliver(ReceivedFrame&& frame)
{
    const StreamKind kind = frame.kind;
    {
        std::lock_guard<std::mutex> lock(statsMutex);
        auto& c = counters[frame.kind];
        c.framesReceived++;
        if (frame.lostBefore > 0)
            c.framesDropped += IsVideo(frame.kind) ? 1 : uint64_t(frame.lostBefore);
        auto& l = lineCounters[frame.mline];
        l.framesReceived++;
        if (frame.lostBefore > 0)
            l.framesDropped += IsVideo(frame.kind) ? 1 : uint64_t(frame.lostBefore);
    }
    bool dropped = false;
    StreamKind droppedKind = kind;
    unsigned droppedLine = frame.mline;
    {
        std::lock_guard<std::mutex> lock(frameMutex);
        if (frames.size() >= kDeliveryQueueMax) {
            // The caller is behind: the oldest goes, and the next frame of its
            // stream says so (a decoder must not build on what it never saw).
            ReceivedFrame old = std::move(frames.front());
            frames.pop_front();
            droppedKind = old.kind;
            droppedLine = old.mline;
            dropped = true;
            bool told = false;
            // An upper-layer frame is one nothing builds on; any other is.
            const bool reference = old.referenceLost || old.temporalLayer <= 0;
            for (auto& f : frames)
                if (f.mline == old.mline) {
                    f.lostBefore += 1 + old.lostBefore;
                    f.referenceLost = f.referenceLost || reference;
                    told = true;
                    break;
                }
            if (!told && frame.mline == old.mline) {
                frame.lostBefore += 1 + old.lostBefore;
                frame.referenceLost = frame.referenceLost || reference;
            }
        }
        frames.push_back(std::move(frame));
    }
    if (dropped) {
        std::lock_guard<std::mutex> lock(statsMutex);
        counters[droppedKind].framesDropped++;
        lineCounters[droppedLine].framesDropped++;
    }
    frameCv.notify_one();
}

void PeerLink::Impl::deliveryLoop()
{
    std::unique_lock<std::mutex> lock(frameMutex);
    for (;;) {
        frameCv.wait(lock, [&] { return frameStop || !frames.empty(); });
        if (frameStop)
            return;
        ReceivedFrame f = std::move(frames.front());
        frames.pop_front();
        lock.unlock();
        if (cb.frame)
            cb.frame(f);
        lock.lock();
    }
}

namespace {
// Whether the remote description's ssrc lines put `ssrc` in an audio section.
bool RemoteSsrcIsAudio(GstElement* webrtc, guint ssrc)
{
    GstWebRTCSessionDescription* remote = nullptr;
    g_object_get(webrtc, "remote-description", &remote, nullptr);
    if (!remote)
        return false;
    bool audio = false;
    const std::string prefix = std::to_string(ssrc) + " ";
    for (guint m = 0; remote->sdp && m < gst_sdp_message_medias_len(remote->sdp) && !audio; ++m) {
        const GstSDPMedia* media = gst_sdp_message_get_media(remote->sdp, m);
        const char* type = gst_sdp_media_get_media(media);
        if (!type || std::strcmp(type, "audio") != 0)
            continue;
        for (guint a = 0; a < gst_sdp_media_attributes_len(media) && !audio; ++a) {
            const GstSDPAttribute* attr = gst_sdp_media_get_attribute(media, a);
            audio = attr->key && attr->value && std::strcmp(attr->key, "ssrc") == 0 &&
                    std::string(attr->value).rfind(prefix, 0) == 0;
        }
    }
    gst_webrtc_session_description_free(remote);
    return audio;
}

// What the remote description says of its repair streams: each RTX payload
// type's original (a=fmtp:<rtx> apt=<pt>) and each stream's RTX ssrc
// (a=ssrc-group:FID <ssrc> <rtx>), over all media lines of the bundle.
struct RtxPairs {
    std::map<unsigned, unsigned> payloads; // rtx pt -> original pt
    std::map<unsigned, unsigned> ssrcs;    // original ssrc -> rtx ssrc
};

RtxPairs RemoteRtxPairs(GstElement* webrtc)
{
    RtxPairs pairs;
    GstWebRTCSessionDescription* remote = nullptr;
    g_object_get(webrtc, "remote-description", &remote, nullptr);
    if (!remote)
        return pairs;
    for (guint m = 0; remote->sdp && m < gst_sdp_message_medias_len(remote->sdp); ++m) {
        const GstSDPMedia* media = gst_sdp_message_get_media(remote->sdp, m);
        std::set<unsigned> rtx;
        for (guint a = 0; a < gst_sdp_media_attributes_len(media); ++a) {
            const GstSDPAttribute* attr = gst_sdp_media_get_attribute(media, a);
            unsigned pt = 0;
            char name[16] = {};
            if (attr->key && attr->value && std::strcmp(attr->key, "rtpmap") == 0 &&
                std::sscanf(attr->value, "%u %15[^/]", &pt, name) == 2 && g_ascii_strcasecmp(name, "rtx") == 0)
                rtx.insert(pt);
        }
        for (guint a = 0; a < gst_sdp_media_attributes_len(media); ++a) {
            const GstSDPAttribute* attr = gst_sdp_media_get_attribute(media, a);
            if (!attr->key || !attr->value)
                continue;
            unsigned pt = 0, apt = 0, ssrc = 0, rtxSsrc = 0;
            if (std::strcmp(attr->key, "fmtp") == 0 && std::sscanf(attr->value, "%u apt=%u", &pt, &apt) == 2 && rtx.count(pt))
                pairs.payloads[pt] = apt;
            else if (std::strcmp(attr->key, "ssrc-group") == 0 &&
                     std::sscanf(attr->value, "FID %u %u", &ssrc, &rtxSsrc) == 2 && ssrc != rtxSsrc)
                pairs.ssrcs[ssrc] = rtxSsrc;
        }
    }
    gst_webrtc_session_description_free(remote);
    return pairs;
}

void CollectRtxReceivers(GstBin* bin, std::vector<GstElement*>& out)
{
    GstIterator* it = gst_bin_iterate_recurse(bin);
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto* e = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory* f = gst_element_get_factory(e);
        if (f && std::strcmp(GST_OBJECT_NAME(f), "rtprtxreceive") == 0)
            out.push_back(GST_ELEMENT(gst_object_ref(e)));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
}
} // namespace

void SetVideoRepairs(GstElement* jitterBuffer)
{
    // The buffer stops asking once the next request would come later than
    // its retry period (by default the wait less one spacing, which left out
    // the request past the SFU's hold-off): ask until an answer's round trip
    // before the wait ends.
    guint latencyMs = 0;
    g_object_get(jitterBuffer, "latency", &latencyMs, nullptr);
    const gint period = std::max(gint(latencyMs) - kRepairRoundTripMs, kRepairRetryMs);
    g_object_set(jitterBuffer, "rtx-retry-timeout", gint(kRepairRetryMs), "rtx-retry-period", period, nullptr);
}

GstBuffer* GivenUpStandIn(uint16_t seq, uint32_t timestamp, GstBuffer* like)
{
    GstRTPBuffer in = GST_RTP_BUFFER_INIT;
    if (!like || !gst_rtp_buffer_map(like, GST_MAP_READ, &in))
        return nullptr;
    const guint8 payloadType = gst_rtp_buffer_get_payload_type(&in);
    const guint32 ssrc = gst_rtp_buffer_get_ssrc(&in);
    gst_rtp_buffer_unmap(&in);
    GstBuffer* stand = gst_rtp_buffer_new_allocate(0, 0, 0);
    GstRTPBuffer out = GST_RTP_BUFFER_INIT;
    if (!stand || !gst_rtp_buffer_map(stand, GST_MAP_WRITE, &out)) {
        if (stand)
            gst_buffer_unref(stand);
        return nullptr;
    }
    gst_rtp_buffer_set_payload_type(&out, payloadType);
    gst_rtp_buffer_set_seq(&out, seq);
    gst_rtp_buffer_set_timestamp(&out, timestamp);
    gst_rtp_buffer_set_ssrc(&out, ssrc);
    gst_rtp_buffer_unmap(&out);
    // It arrives with the packet that told it was given up.
    GST_BUFFER_DTS(stand) = GST_BUFFER_DTS(like);
    GST_BUFFER_PTS(stand) = GST_BUFFER_PTS(like);
    return stand;
}

void PeerLink::Impl::onNewJitterBuffer(GstElement*, GstElement* jb, guint, guint ssrc, gpointer data)
{
    auto* g = static_cast<Gen*>(data);
    const Inside inside(g);
    if (!inside)
        return;
    if (g->dead.load())
        return;
    // Sound is never retransmitted (its FEC covers a loss sooner), but
    // webrtcbin asks for it when it maps the stream to a video transceiver
    // (through the SFU all streams share one bundle): a lost sound packet then
    // held the sound back for the whole latency. The remote description's
    // ssrc lines name each stream's kind.
    const bool sound = RemoteSsrcIsAudio(g->webrtc, ssrc);
    if (sound)
        g_object_set(jb, "do-retransmission", FALSE, "latency", kSoundLatencyMs, nullptr);
    else
        SetVideoRepairs(jb);
    g->owner->pairRepairStreams(g);
    gboolean nacks = FALSE;
    g_object_get(jb, "do-retransmission", &nacks, nullptr);
    g->owner->log("jitter buffer for ssrc " + std::to_string(ssrc) + ": retransmissions " + (nacks ? "asked" : "not asked"));
    auto probe = std::make_unique<JitterProbe>();
    probe->ssrc = ssrc;
    probe->jb = GST_ELEMENT(gst_object_ref(jb));
    probe->meter = InterarrivalJitter(sound ? 48000 : 90000);
    probe->video = !sound;
    probe->gen = g;
    GstPad* in = gst_element_get_static_pad(jb, "sink");
    GstPad* out = gst_element_get_static_pad(jb, "src");
    if (in) {
        gst_pad_add_probe(in, GST_PAD_PROBE_TYPE_BUFFER, onJitterIn, probe.get(), nullptr);
        gst_object_unref(in);
    }
    if (out) {
        gst_pad_add_probe(out, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM), onJitterOut,
                          probe.get(), nullptr);
        gst_object_unref(out);
    }
    std::lock_guard<std::mutex> lock(g->recvMutex);
    g->jitter.push_back(std::move(probe));
}

// The repair receiver pairs a repair stream with the stream whose request
// its first packet answers, by sequence number alone. Through the SFU the
// streams of one bundle number their packets alike, so a repair stream
// could be taken for another stream's for good: the one's repairs then went
// into the other's pictures (damaged pictures, nothing missing to wait for)
// and the one had none. The remote description names every pair; each
// receiver is told them all (payload types of every media line too), once
// for each description.
void PeerLink::Impl::pairRepairStreams(Gen* g)
{
    const RtxPairs pairs = RemoteRtxPairs(g->webrtc);
    if (pairs.ssrcs.empty() && pairs.payloads.empty())
        return;
    std::string key;
    for (const auto& [a, b] : pairs.ssrcs)
        key += std::to_string(a) + ":" + std::to_string(b) + " ";
    for (const auto& [a, b] : pairs.payloads)
        key += std::to_string(a) + "/" + std::to_string(b) + " ";
    {
        std::lock_guard<std::mutex> lock(g->recvMutex);
        if (key == g->rtxPairsSet)
            return;
        g->rtxPairsSet = key;
    }
    std::vector<GstElement*> receivers;
    CollectRtxReceivers(GST_BIN(g->webrtc), receivers);
    for (GstElement* rx : receivers) {
        if (!pairs.ssrcs.empty()) {
            GstStructure* map = gst_structure_new_empty("application/x-rtp-ssrc-map");
            for (const auto& [ssrc, rtx] : pairs.ssrcs)
                gst_structure_set(map, std::to_string(ssrc).c_str(), G_TYPE_UINT, rtx, nullptr);
            g_object_set(rx, "ssrc-map", map, nullptr);
            gst_structure_free(map);
        }
        if (!pairs.payloads.empty()) {
            GstStructure* had = nullptr;
            g_object_get(rx, "payload-type-map", &had, nullptr);
            GstStructure* map = had ? had : gst_structure_new_empty("application/x-rtp-pt-map");
            // Field: the original payload type; value: its repair's.
            for (const auto& [rtx, pt] : pairs.payloads)
                gst_structure_set(map, std::to_string(pt).c_str(), G_TYPE_UINT, rtx, nullptr);
            g_object_set(rx, "payload-type-map", map, nullptr);
            gst_structure_free(map);
        }
        gst_object_unref(rx);
    }
    log("repair streams paired from the description: " + key + "(" + std::to_string(receivers.size()) + " receivers)");
}

namespace {
bool RtpSeq(GstPadProbeInfo* info, uint16_t* seq)
{
    GstBuffer* buf = GST_PAD_PROBE_INFO_BUFFER(info);
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (!buf || !gst_rtp_buffer_map(buf, GST_MAP_READ, &rtp))
        return false;
    *seq = gst_rtp_buffer_get_seq(&rtp);
    gst_rtp_buffer_unmap(&rtp);
    return true;
}
} // namespace

GstPadProbeReturn PeerLink::Impl::onJitterIn(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    auto* p = static_cast<JitterProbe*>(data);
    Gen* const g = p->gen;
    const Inside inside(g);
    if (!inside || p->givingUp) // a stand-in of ours (below) is no arrival
        return GST_PAD_PROBE_OK;
    GstBuffer* buf = GST_PAD_PROBE_INFO_BUFFER(info);
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (!buf || !gst_rtp_buffer_map(buf, GST_MAP_READ, &rtp))
        return GST_PAD_PROBE_OK;
    const uint16_t seq = gst_rtp_buffer_get_seq(&rtp);
    const uint32_t timestamp = gst_rtp_buffer_get_timestamp(&rtp);
    std::vector<Vp8GapWatch::GivenUp> givenUp;
    const int64_t now = NowUs();
    if (p->video) {
        Vp8GapWatch::Packet packet;
        packet.seq = seq;
        packet.timestamp = timestamp;
        packet.marker = gst_rtp_buffer_get_marker(&rtp);
        packet.d = ReadVp8Descriptor(static_cast<const uint8_t*>(gst_rtp_buffer_get_payload(&rtp)),
                                     gst_rtp_buffer_get_payload_len(&rtp));
        p->gaps.Arrived(packet, now);
        givenUp = p->gaps.GiveUp(now, kUpperLayerWaitUs);
    }
    gst_rtp_buffer_unmap(&rtp);
    // Packets of upper-layer pictures missing too long go in ahead of this one.
    for (const Vp8GapWatch::GivenUp& lost : givenUp) {
        GstBuffer* stand = GivenUpStandIn(lost.seq, lost.timestamp, buf);
        if (!stand)
            continue;
        p->givenUpSeq[lost.seq & 1023].store(int32_t(lost.seq) + 1, std::memory_order_relaxed);
        p->givenUp.fetch_add(1, std::memory_order_relaxed);
        p->givingUp = true;
        gst_pad_chain(pad, stand);
        p->givingUp = false;
    }
    p->late.Arrived(seq);
    p->arrivalUs[seq & 1023].store(now, std::memory_order_relaxed);
    if (!GST_BUFFER_FLAG_IS_SET(buf, GST_RTP_BUFFER_FLAG_RETRANSMISSION)) {
        p->meter.Add(now, timestamp);
        p->jitterMs.store(p->meter.Ms(), std::memory_order_relaxed);
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn PeerLink::Impl::onJitterOut(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* p = static_cast<JitterProbe*>(data);
    Gen* const g = p->gen;
    const Inside inside(g);
    if (!inside)
        return GST_PAD_PROBE_OK;
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        // The buffer gave up on a packet: its turn has gone.
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        const GstStructure* s = event ? gst_event_get_structure(event) : nullptr;
        guint lostSeq = 0;
        if (s && gst_structure_has_name(s, "GstRTPPacketLost") && gst_structure_get_uint(s, "seqnum", &lostSeq))
            p->late.Passed(uint16_t(lostSeq), false);
        return GST_PAD_PROBE_OK;
    }
    uint16_t seq;
    if (RtpSeq(info, &seq)) {
        // A stand-in for a given-up packet: that one never came in time.
        const bool givenUp = p->givenUpSeq[seq & 1023].exchange(0, std::memory_order_relaxed) == int32_t(seq) + 1;
        p->late.Passed(seq, !givenUp);
        const int64_t arrived = givenUp ? 0 : p->arrivalUs[seq & 1023].load(std::memory_order_relaxed);
        if (arrived > 0) {
            const double waited = double(NowUs() - arrived) / 1000.0;
            if (waited >= 0 && waited < 10000)
                p->delayMs.store(0.9 * p->delayMs.load() + 0.1 * waited);
        }
    }
    return GST_PAD_PROBE_OK;
}

// ---- pacing -------------------------------------------------------------------

// ---- probe clusters ------------------------------------------------------------

void PeerLink::Impl::KeepForProbes(Gen* g, GstBuffer* buf)
{
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (!gst_rtp_buffer_map(buf, GST_MAP_READ, &rtp))
        return;
    const uint32_t ssrc = gst_rtp_buffer_get_ssrc(&rtp);
    const uint16_t seq = gst_rtp_buffer_get_seq(&rtp);
    gst_rtp_buffer_unmap(&rtp);
    g->probe.Sending(ssrc, seq, gst_buffer_get_size(buf), NowUs());
}

// Control thread: a cluster the controller asks for starts.
void PeerLink::Impl::startProbe(Gen* g, const ProbeCluster& cluster, int64_t nowUs)
{
    ProbeSender& p = g->probe;
    if (!p.repairPad.load())
        return;
    p.cluster = cluster;
    p.startUs = nowUs;
    p.untilUs = nowUs + int64_t(cluster.durationMs) * 1000;
    p.sentBits = 0;
    p.budgetFreeUntilUs = p.untilUs + 100000;
    sendProbe(g, nowUs);
}

// Control thread: the repairs the cluster owes by now, above what the
// pictures and the sound send themselves.
void PeerLink::Impl::sendProbe(Gen* g, int64_t nowUs)
{
    ProbeSender& p = g->probe;
    GstPad* pad = p.repairPad.load();
    if (p.untilUs == 0 || !pad)
        return;
    const int64_t until = std::min(nowUs, p.untilUs);
    const double own = p.RecentBps(nowUs) + config.rate.audioBps;
    const double owed = std::max(0.0, double(p.cluster.bps) - own) * double(until - p.startUs) / 1e6;
    ProbeSender::Sent x;
    while (p.sentBits < owed && p.Pick(nowUs, &x)) {
        GstStructure* s = gst_structure_new("GstRTPRetransmissionRequest", "seqnum", G_TYPE_UINT, guint(x.seq), "ssrc",
                                            G_TYPE_UINT, guint(x.ssrc), nullptr);
        gst_pad_send_event(pad, gst_event_new_custom(GST_EVENT_CUSTOM_UPSTREAM, s));
        p.sentBits += 8.0 * x.bytes;
    }
    if (nowUs >= p.untilUs)
        p.untilUs = 0;
}

GstPadProbeReturn PeerLink::Impl::onPacedOut(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    auto* g = static_cast<Gen*>(data);
    const Inside inside(g);
    if (!inside)
        return GST_PAD_PROBE_OK;
    Pacer* pacer = &g->pacer;
    if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
        if (GstBuffer* buf = GST_PAD_PROBE_INFO_BUFFER(info)) {
            pacer->Wait(gst_buffer_get_size(buf), NowUs());
            KeepForProbes(g, buf);
        }
        return GST_PAD_PROBE_OK;
    }
    // A picture's packets come as one list: each goes out in its own slot.
    GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
    if (!list || pacer->targetBps.load() <= 0)
        return GST_PAD_PROBE_OK;
    const guint n = gst_buffer_list_length(list);
    GstPad* peer = gst_pad_get_peer(pad);
    if (!peer)
        return GST_PAD_PROBE_OK;
    GstFlowReturn flow = GST_FLOW_OK;
    for (guint i = 0; i < n && flow == GST_FLOW_OK; ++i) {
        GstBuffer* buf = gst_buffer_list_get(list, i);
        pacer->Wait(gst_buffer_get_size(buf), NowUs());
        KeepForProbes(g, buf);
        flow = gst_pad_chain(peer, gst_buffer_ref(buf));
    }
    gst_object_unref(peer);
    gst_buffer_list_unref(list);
    GST_PAD_PROBE_INFO_DATA(info) = nullptr;
    GST_PAD_PROBE_INFO_FLOW_RETURN(info) = flow;
    return GST_PAD_PROBE_HANDLED;
}

void PeerLink::Impl::onDeepElementAdded(GstBin*, GstBin*, GstElement* element, gpointer data)
{
    auto* g = static_cast<Gen*>(data);
    const Inside inside(g);
    if (!inside)
        return;
    GstElementFactory* f = gst_element_get_factory(element);
    if (f && std::strcmp(GST_OBJECT_NAME(f), "rtpsession") == 0 && g->owner->config.role == Role::Answerer) {
        // Feedback goes early at most once per report interval, which the
        // session takes from its share of the bandwidth, estimated from what
        // has come: at first far too little, so for the first seconds (15 in
        // one run through the SFU) retransmission requests went 0.25-0.45 s
        // apart and their repairs came after the buffer had given up.
        // Set before the session plans its first report.
        g_object_set(element, "rtcp-rr-bandwidth", gint(kReportBytesPerSecond), "rtcp-rs-bandwidth",
                     gint(kReportBytesPerSecond), nullptr);
        return;
    }
    if (!f || std::strcmp(GST_OBJECT_NAME(f), "rtprtxsend") != 0 || g->owner->config.role != Role::Offerer)
        return;
    if (GstPad* src = gst_element_get_static_pad(element, "src")) {
        gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_BUFFER, onRtxOut, data, nullptr);
        GstPad* none = nullptr;
        if (!g->probe.repairPad.compare_exchange_strong(none, src))
            gst_object_unref(src);
    }
}

GstPadProbeReturn PeerLink::Impl::onRtxOut(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* g = static_cast<Gen*>(data);
    const Inside inside(g);
    if (!inside)
        return GST_PAD_PROBE_OK;
    GstBuffer* buf = GST_PAD_PROBE_INFO_BUFFER(info);
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (!buf || !gst_rtp_buffer_map(buf, GST_MAP_READ, &rtp))
        return GST_PAD_PROBE_OK;
    const unsigned pt = gst_rtp_buffer_get_payload_type(&rtp);
    gst_rtp_buffer_unmap(&rtp);
    // The media's own packets pass; only retransmissions (their own payload type) are counted.
    for (StreamKind k : {StreamKind::CameraBig, StreamKind::CameraSmall, StreamKind::Share, StreamKind::Audio})
        if (pt == PayloadType(k))
            return GST_PAD_PROBE_OK;
    // A probe cluster's repairs are the estimate's test, not the loss's.
    if (NowUs() < g->probe.budgetFreeUntilUs.load())
        return GST_PAD_PROBE_OK;
    return g->rtx.Take(gst_buffer_get_size(buf), g->pacer.targetBps.load(), NowUs()) ? GST_PAD_PROBE_OK
                                                                                      : GST_PAD_PROBE_DROP;
}

// ---- key frames ---------------------------------------------------------------

GstPadProbeReturn PeerLink::Impl::onUpstreamEvent(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* track = static_cast<SendTrack*>(data);
    Gen* const g = track->gen;
    const Inside inside(g);
    if (!inside)
        return GST_PAD_PROBE_OK;
    GstEvent* ev = GST_PAD_PROBE_INFO_EVENT(info);
    if (ev && gst_video_event_is_force_key_unit(ev) && !g->dead.load()) {
        track->keyRequests++;
        g->owner->askedForKeyFrame(g, track->kind);
    }
    return GST_PAD_PROBE_OK;
}

void PeerLink::Impl::askedForKeyFrame(Gen*, StreamKind kind)
{
    if (!IsVideo(kind))
        return;
    bool now;
    {
        std::lock_guard<std::mutex> lock(keyMutex);
        now = keyAsked[kind].take(NowUs());
    }
    if (now)
        post([this, kind] {
            if (cb.keyFrameRequest)
                cb.keyFrameRequest(kind);
        });
}

void PeerLink::Impl::sendKeyFrameRequestOn(unsigned mline)
{
    sendKeyFrameRequestWhere([mline](const RecvStream& r) { return r.mline == mline; });
}

void PeerLink::Impl::sendKeyFrameRequest(StreamKind kind)
{
    sendKeyFrameRequestWhere([kind](const RecvStream& r) { return r.kind == kind; });
}

void PeerLink::Impl::sendKeyFrameRequestWhere(const std::function<bool(const RecvStream&)>& wanted)
{
    Gen* g;
    {
        std::lock_guard<std::mutex> lock(genMutex);
        g = current;
    }
    if (!g)
        return;
    std::vector<GstElement*> depays;
    {
        std::lock_guard<std::mutex> lock(g->recvMutex);
        for (const auto& r : g->recv)
            if (wanted(*r))
                depays.push_back(GST_ELEMENT(gst_object_ref(r->depay)));
    }
    for (GstElement* d : depays) {
        // Travels up to the RTP session, which sends the far end a PLI.
        gst_element_send_event(d, gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, FALSE, 0));
        gst_object_unref(d);
    }
}

// ---- feedback and statistics --------------------------------------------------

void PeerLink::Impl::onRtcp(GObject*, GstBuffer* buffer, gpointer data)
{
    // A far end that gets nothing still sends its reports: for a sender they
    // count only where no better sign exists (sound alone, or no pictures of
    // late; pictures bring transport feedback). A receiver counts them beside
    // the media: a member who sends nothing leaves the path alive, and the
    // forwarder goes on reporting.
    auto* g = static_cast<Gen*>(data);
    const Inside inside(g);
    if (!inside)
        return;
    Impl* self = g->owner;
    const bool noPictures = !g->sendsVideo
        || NowUs() - self->lastVideoPushUs.load() > int64_t(self->config.stallMs) * 1000 / 2;
    if (!g->dead.load() && (self->config.role == Role::Answerer || !g->sendsVideo))
        self->activity(g);
    else if (!g->dead.load() && noPictures && self->activityGen.load() == g->id)
        self->lastReportUs.store(NowUs()); // keeps a path up, never brings one back

    // Sender reports tie each stream's RTP clock to the sender's wall clock:
    // the receiver's capture times and its lip sync come from them.
    GstRTCPBuffer rtcp = GST_RTCP_BUFFER_INIT;
    if (!buffer || g->dead.load() || !gst_rtcp_buffer_map(buffer, GST_MAP_READ, &rtcp))
        return;
    GstRTCPPacket packet;
    for (gboolean more = gst_rtcp_buffer_get_first_packet(&rtcp, &packet); more;
         more = gst_rtcp_packet_move_to_next(&packet)) {
        if (gst_rtcp_packet_get_type(&packet) != GST_RTCP_TYPE_SR)
            continue;
        guint32 ssrc = 0, rtpTime = 0, packets = 0, octets = 0;
        guint64 ntp = 0;
        gst_rtcp_packet_sr_get_sender_info(&packet, &ssrc, &ntp, &rtpTime, &packets, &octets);
        g->reportSplitter.SenderReport(ssrc, ntp, NowUs());
        const int64_t unixUs = NtpToUnixUs(ntp);
        if (unixUs <= 0)
            continue;
        std::lock_guard<std::mutex> lock(g->srMutex);
        Gen::SenderClock& clock = g->senderClocks[ssrc];
        clock.unixUs = unixUs;
        clock.rtp = rtpTime;
        clock.fresh = true;
    }
    gst_rtcp_buffer_unmap(&rtcp);
}

// Reports go to the SFU one stream at a time (reportsplit.h).
GstPadProbeReturn PeerLink::Impl::onRtcpOut(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    auto* g = static_cast<Gen*>(data);
    const Inside inside(g);
    if (!inside)
        return GST_PAD_PROBE_OK;
    GstBuffer* buf = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buf || g->dead.load())
        return GST_PAD_PROBE_OK;
    std::vector<ReportSplitter::Compound> parts;
    GstMapInfo map;
    if (!gst_buffer_map(buf, &map, GST_MAP_READ))
        return GST_PAD_PROBE_OK;
    parts = g->reportSplitter.Split(map.data, map.size, NowUs());
    gst_buffer_unmap(buf, &map);
    if (parts.empty()) {
        buf = gst_buffer_make_writable(buf);
        GST_PAD_PROBE_INFO_DATA(info) = buf;
        if (gst_buffer_map(buf, &map, GST_MAP_READWRITE)) {
            LengthenRoundTrip(map.data, map.size, kSfuRoundTripFloor);
            gst_buffer_unmap(buf, &map);
        }
        return GST_PAD_PROBE_OK;
    }
    GstPad* peer = gst_pad_get_peer(pad);
    if (!peer)
        return GST_PAD_PROBE_OK;
    GstFlowReturn flow = GST_FLOW_OK;
    for (auto& part : parts) {
        if (flow != GST_FLOW_OK)
            break;
        LengthenRoundTrip(part.data(), part.size(), kSfuRoundTripFloor);
        GstBuffer* out = gst_buffer_new_memdup(part.data(), part.size());
        gst_buffer_copy_into(out, buf, GST_BUFFER_COPY_TIMESTAMPS, 0, -1);
        flow = gst_pad_chain(peer, out);
    }
    gst_object_unref(peer);
    gst_buffer_unref(buf);
    GST_PAD_PROBE_INFO_DATA(info) = nullptr;
    GST_PAD_PROBE_INFO_FLOW_RETURN(info) = flow;
    return GST_PAD_PROBE_HANDLED;
}

void PeerLink::Impl::onTwccNotify(GObject*, GParamSpec*, gpointer data)
{
    auto* g = static_cast<Gen*>(data);
    const Inside inside(g);
    if (!inside)
        return;
    if (g->dead.load())
        return;
    Impl* self = g->owner;
    self->post([self, g] { self->onTwcc(g); });
}

void PeerLink::Impl::onTwcc(Gen* g)
{
    if (g->dead.load() || !g->session)
        return;
    GstStructure* s = nullptr;
    g_object_get(g->session, "twcc-stats", &s, nullptr);
    if (!s)
        return;
    TransportFeedback f;
    f.atMs = NowUs() / 1000;
    guint sent = 0, recv = 0, packets = 0;
    gdouble loss = 0;
    gint64 dod = G_MININT64;
    gst_structure_get_uint(s, "bitrate-sent", &sent);
    gst_structure_get_uint(s, "bitrate-recv", &recv);
    gst_structure_get_double(s, "packet-loss-pct", &loss);
    gst_structure_get_int64(s, "avg-delta-of-delta", &dod);
    gst_structure_get_uint(s, "packets-recv", &packets);
    gst_structure_free(s);
    activity(g);
    // A feedback too short to measure carries no rates and no delay.
    if (sent == 0 || dod == G_MININT64)
        return;
    // The figures are the window's: a notice that repeats them adds nothing.
    if (sent == g->lastTwcc[0] && recv == g->lastTwcc[1] && packets == g->lastTwcc[2] && dod == g->lastTwccDod)
        return;
    g->lastTwcc = {sent, recv, packets};
    g->lastTwccDod = dod;
    f.sentBps = sent;
    f.receivedBps = recv;
    f.lossPct = loss;
    f.deltaOfDeltaMs = double(dod) / 1e6;
    f.packets = int(packets);
    rate.OnTransportFeedback(f);
}

void PeerLink::Impl::pollStats(Gen* g)
{
    // The jitter buffers' counts: what was missing, repaired, lost for good.
    std::map<uint32_t, ReceiveStreamStats> jb;
    double rtxRttMs = 0;
    {
        std::lock_guard<std::mutex> lock(g->recvMutex);
        for (const auto& p : g->jitter) {
            // Read first: every notice seen by then is in the lost count read below.
            const kortc::webrtc::LateArrivals::Tally seen = p->late.Read();
            GstStructure* s = nullptr;
            g_object_get(p->jb, "stats", &s, nullptr);
            if (!s)
                continue;
            guint64 pushed = 0, lost = 0, rtxOk = 0, rtt = 0;
            gst_structure_get_uint64(s, "num-pushed", &pushed);
            gst_structure_get_uint64(s, "num-lost", &lost);
            gst_structure_get_uint64(s, "rtx-success-count", &rtxOk);
            gst_structure_get_uint64(s, "rtx-rtt", &rtt);
            gst_structure_free(s);
            // The stand-ins for given-up packets went out among the pushed,
            // each told lost here as a notice of the buffer's would be.
            const uint64_t givenUp = std::min<uint64_t>(p->givenUp.load(std::memory_order_relaxed), pushed);
            auto& r = jb[p->ssrc];
            r.packetsReceived = pushed - givenUp;
            r.packetsLost = lost + givenUp;
            r.packetsRepaired = rtxOk;
            r.packetsMissed = lost + givenUp + rtxOk;
            r.packetsLate = p->late.Count(seen, lost + givenUp);
            r.jitterBufferDelayMs = p->delayMs.load();
            r.jitterMs = p->jitterMs.load();
            if (rtt)
                rtxRttMs = double(rtt) / 1e6;
        }
    }
    GstPromise* promise = gst_promise_new();
    g_signal_emit_by_name(g->webrtc, "get-stats", nullptr, promise);
    // Answered by webrtcbin's own thread; waiting here is bounded.
    if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) {
        gst_promise_unref(promise);
        return;
    }
    const GstStructure* reply = gst_promise_get_reply(promise);
    const int64_t now = NowUs();
    const double seconds = lastStatsUs ? double(now - lastStatsUs) / 1e6 : 0;
    LinkStats out;
    std::map<uint32_t, StreamKind> recvKind;
    std::map<uint32_t, unsigned> recvLine;
    {
        std::lock_guard<std::mutex> lock(g->recvMutex);
        for (const auto& r : g->recv)
            if (r->ssrc.load()) {
                recvKind[r->ssrc.load()] = r->kind;
                recvLine[r->ssrc.load()] = r->mline;
            }
    }
    std::map<uint32_t, StreamKind> sendKind;
    std::map<uint32_t, uint64_t> keyReq;
    for (const auto& t : g->tracks) {
        sendKind[t->ssrc] = t->kind;
        keyReq[t->ssrc] = t->keyRequests.load();
    }
    std::map<uint32_t, SendStreamStats> sent;
    std::map<uint32_t, uint64_t> bytesNow;
    double rttMs = 0;
    const int n = reply ? gst_structure_n_fields(reply) : 0;
    for (int i = 0; i < n; ++i) {
        const GValue* v = gst_structure_get_value(reply, gst_structure_nth_field_name(reply, i));
        if (!v || !GST_VALUE_HOLDS_STRUCTURE(v))
            continue;
        const GstStructure* s = gst_value_get_structure(v);
        GstWebRTCStatsType type;
        if (!gst_structure_get_enum(s, "type", GST_TYPE_WEBRTC_STATS_TYPE, reinterpret_cast<gint*>(&type)))
            continue;
        guint ssrc = 0;
        gst_structure_get_uint(s, "ssrc", &ssrc);
        if (type == GST_WEBRTC_STATS_INBOUND_RTP && recvKind.count(ssrc)) {
            auto& r = jb[ssrc];
            r.kind = recvKind[ssrc];
            guint64 bytes = 0;
            gst_structure_get_uint64(s, "bytes-received", &bytes);
            bytesNow[ssrc] = bytes;
            r.kbps = KbpsBetween(lastBytes.count(ssrc) ? lastBytes[ssrc] : bytes, bytes, seconds);
            if (!r.packetsReceived) {
                guint64 got = 0;
                gint64 lost = 0;
                gst_structure_get_uint64(s, "packets-received", &got);
                gst_structure_get_int64(s, "packets-lost", &lost);
                r.packetsReceived = got;
                r.packetsLost = r.packetsMissed = uint64_t(std::max<gint64>(0, lost));
            }
        } else if (type == GST_WEBRTC_STATS_OUTBOUND_RTP && sendKind.count(ssrc)) {
            auto& t = sent[ssrc];
            t.kind = sendKind[ssrc];
            guint64 bytes = 0, packets = 0;
            gst_structure_get_uint64(s, "bytes-sent", &bytes);
            gst_structure_get_uint64(s, "packets-sent", &packets);
            bytesNow[ssrc] = bytes;
            t.packetsSent = packets;
            t.kbps = KbpsBetween(lastBytes.count(ssrc) ? lastBytes[ssrc] : bytes, bytes, seconds);
            guint nack = 0;
            if (gst_structure_get_uint(s, "nack-count", &nack))
                t.nackCount = nack;
            t.keyFrameRequests = keyReq[ssrc];
        } else if (type == GST_WEBRTC_STATS_REMOTE_INBOUND_RTP) {
            double v2 = 0;
            // The round trip is the link's, whichever stream's report carries it
            // (retransmission streams have theirs too).
            if (gst_structure_get_double(s, "round-trip-time", &v2) && v2 > 0)
                rttMs = std::max(rttMs, v2 * 1000.0);
            if (!sendKind.count(ssrc))
                continue;
            auto& t = sent[ssrc];
            t.kind = sendKind[ssrc];
            if (gst_structure_get_double(s, "fraction-lost", &v2))
                t.remoteLossPct = v2 * 100.0;
            if (gst_structure_get_double(s, "jitter", &v2))
                t.remoteJitterMs = v2 * 1000.0;
        }
    }
    gst_promise_unref(promise);
    lastBytes = bytesNow;
    lastStatsUs = now;
    for (auto& [ssrc, r] : jb)
        if (recvKind.count(ssrc)) {
            r.kind = recvKind[ssrc];
            r.mline = recvLine[ssrc];
            const auto before = lastCounts.count(ssrc) ? lastCounts[ssrc] : ReceiveStreamStats{};
            auto since = [](uint64_t now, uint64_t then) { return now >= then ? now - then : now; };
            r.recentReceived = since(r.packetsReceived, before.packetsReceived);
            r.recentMissed = since(r.packetsMissed, before.packetsMissed);
            r.recentLost = since(r.packetsLost, before.packetsLost);
            lastCounts[ssrc] = r;
            out.received.push_back(r);
        }
    for (auto& [ssrc, t] : sent)
        out.sent.push_back(t);
    out.rttMs = rttMs > 0 ? rttMs : rtxRttMs;
    if (config.role == Role::Offerer && rttMs > 0) {
        ReceiverReport rr;
        rr.atMs = now / 1000;
        rr.rttMs = rttMs;
        for (const auto& t : out.sent)
            rr.fractionLost = std::max(rr.fractionLost, t.remoteLossPct / 100.0);
        rate.OnReceiverReport(rr);
    }
    out.targetBps = rate.TargetBps();
    // Transport-wide feedback sees every packet sent; receiver reports come
    // once a second per stream and may not cover each one.
    for (auto& t : out.sent)
        t.remoteLossPct = std::max(t.remoteLossPct, rate.LossPct());
    std::lock_guard<std::mutex> lock(statsMutex);
    for (auto& r : out.received) {
        // Per line where the caller tells decodes by line, else per kind.
        const auto& c = linesReported.count(r.mline) ? lineCounters[r.mline] : counters[r.kind];
        r.framesReceived = lineCounters[r.mline].framesReceived;
        r.framesDecoded = c.framesDecoded;
        r.framesDropped = c.framesDropped;
    }
    SumUp(out);
    stats = std::move(out);
}

// ---- the control thread -------------------------------------------------------

void PeerLink::Impl::controlLoop()
{
    std::unique_lock<std::mutex> lock(taskMutex);
    while (!stopping) {
        lock.unlock();
        const bool cluster = probing();
        lock.lock();
        // A cluster's repairs go a few milliseconds apart, not in one burst.
        taskCv.wait_for(lock, std::chrono::milliseconds(cluster ? 5 : 100), [&] { return stopping || !tasks.empty(); });
        while (!tasks.empty() && !stopping) {
            auto task = std::move(tasks.front());
            tasks.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
        if (stopping)
            break;
        lock.unlock();
        tick();
        lock.lock();
    }
}

bool PeerLink::Impl::probing()
{
    Gen* g;
    {
        std::lock_guard<std::mutex> lock(genMutex);
        g = current;
    }
    if (!g || g->probe.untilUs == 0)
        return false;
    sendProbe(g, NowUs());
    return g->probe.untilUs != 0;
}

void PeerLink::Impl::tick()
{
    Gen* g;
    {
        std::lock_guard<std::mutex> lock(genMutex);
        g = current;
    }
    const int64_t now = NowUs();
    if (g) {
        GstBus* bus = gst_element_get_bus(g->pipeline);
        while (GstMessage* m = gst_bus_pop_filtered(bus, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_WARNING))) {
            GError* err = nullptr;
            gchar* dbg = nullptr;
            if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR)
                gst_message_parse_error(m, &err, &dbg);
            else
                gst_message_parse_warning(m, &err, &dbg);
            if (cb.log)
                cb.log(std::string(GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR ? "error: " : "warning: ")
                       + (err ? err->message : "?") + " (" + (dbg ? dbg : "") + ")");
            if (err)
                g_error_free(err);
            g_free(dbg);
            gst_message_unref(m);
        }
        gst_object_unref(bus);
        // The RTP session exists once the transport does.
        if (!g->session && g->rtpbin) {
            GstElement* session = nullptr;
            g_signal_emit_by_name(g->rtpbin, "get-session", 0u, &session);
            if (session) {
                g->session = session;
                // Receiver reports once a second, not every five.
                g_object_set(session, "rtcp-min-interval", guint64(GST_SECOND), nullptr);
                g->connect(session, "notify::twcc-stats", G_CALLBACK(onTwccNotify));
                GstPad* rtcpOut = config.splitReports ? gst_element_get_static_pad(session, "send_rtcp_src") : nullptr;
                if (rtcpOut) {
                    gst_pad_add_probe(rtcpOut, GST_PAD_PROBE_TYPE_BUFFER, onRtcpOut, g, nullptr);
                    gst_object_unref(rtcpOut);
                }
            }
        }
        if (!g->internal && g->rtpbin) {
            GObject* internal = nullptr;
            g_signal_emit_by_name(g->rtpbin, "get-internal-session", 0u, &internal);
            if (internal) {
                g->internal = internal;
                g->connect(internal, "on-receiving-rtcp", G_CALLBACK(onRtcp));
            }
        }
        if (now - lastStatsPollUs >= int64_t(config.statsIntervalMs) * 1000) {
            lastStatsPollUs = now;
            pollStats(g);
        }
    }

    // Key frames asked for within the last second go when it is over.
    std::vector<StreamKind> askedDue, askingDue;
    std::vector<unsigned> linesDue;
    {
        std::lock_guard<std::mutex> lock(keyMutex);
        for (auto& [line, t] : keyAskingLine)
            if (t.due(now))
                linesDue.push_back(line);
        for (auto& [kind, t] : keyAsked)
            if (t.due(now))
                askedDue.push_back(kind);
        for (auto& [kind, t] : keyAsking)
            if (t.due(now))
                askingDue.push_back(kind);
    }
    for (StreamKind k : askedDue)
        if (cb.keyFrameRequest)
            cb.keyFrameRequest(k);
    for (StreamKind k : askingDue)
        sendKeyFrameRequest(k);
    for (unsigned line : linesDue)
        sendKeyFrameRequestOn(line);

    // The encoders follow the estimate within a second; the pacer at once.
    if (config.role == Role::Offerer) {
        // The estimate covers all that goes out: what retransmissions take
        // of it is not the encoders'.
        const int estimate = rate.TargetBps();
        const int target = g ? std::max(config.rate.minBps, estimate - g->rtx.RecentBps(now)) : estimate;
        const VideoStep step = rate.Step();
        if (g) {
            g->pacer.paceBps = rate.PacingBps();
            g->pacer.targetBps = estimate;
            if (getState() == LinkState::Connected && g->probe.untilUs == 0 && g->probe.repairPad.load()) {
                const ProbeCluster cluster = rate.ProbeDue(now / 1000);
                if (cluster.id != 0)
                    startProbe(g, cluster, now);
            }
        }
        const bool moved = lastTargetBps < 0 || step != lastStep
            || std::abs(target - lastTargetBps) > lastTargetBps / 20;
        if (moved && now - lastTargetUs >= 200000) {
            lastTargetBps = target;
            lastStep = step;
            lastTargetUs = now;
            {
                std::lock_guard<std::mutex> lock(statsMutex);
                stats.targetBps = target;
            }
            if (cb.targetBitrate)
                cb.targetBitrate(target, step);
        }
    }

    // Connection supervision.
    const LinkState st = getState();
    if (st == LinkState::Closed || st == LinkState::New || !g)
        return;
    // Media of this connection, and since the path was last found lost.
    const bool fresh = activityGen.load() == g->id && lastActivityUs.load() >= std::max(g->startUs, reconnectingSinceUs);
    const int ice = g->iceState.load();
    const bool failed = g->pcState.load() == int(GST_WEBRTC_PEER_CONNECTION_STATE_FAILED)
        || (st == LinkState::Connected
            && (ice == int(GST_WEBRTC_ICE_CONNECTION_STATE_FAILED)
                || ice == int(GST_WEBRTC_ICE_CONNECTION_STATE_DISCONNECTED)));
    if (st == LinkState::Connecting || st == LinkState::Reconnecting) {
        if (fresh && !failed) {
            setState(LinkState::Connected);
            retryMs = config.firstRetryMs;
            const bool first = !everConnected;
            everConnected = true;
            bool wasDown;
            {
                std::lock_guard<std::mutex> lock(stateMutex);
                wasDown = reconnects > 0;
            }
            if (config.role == Role::Offerer)
                for (const auto& t : g->tracks)
                    if (IsVideo(t->kind) && cb.keyFrameRequest)
                        cb.keyFrameRequest(t->kind);
            if (first && cb.connected)
                cb.connected();
            // A first connection made again after it failed was reported down.
            if ((!first || wasDown) && cb.recovered)
                cb.recovered();
        } else if (st == LinkState::Connecting && firstFailedFor(g, now) >= kFirstFailedUs) {
            // The first connection failed (no UDP through while it was made,
            // say): made again as a lost one is, else nothing ever would.
            connectionLost(now, "first connection failed");
        } else if (st == LinkState::Reconnecting && config.role == Role::Offerer
                   && (now >= attemptDeadlineUs || ice == int(GST_WEBRTC_ICE_CONNECTION_STATE_FAILED))) {
            // A connection whose checks all failed is no use to wait on.
            retryMs = std::min(config.maxRetryMs, retryMs * 2);
            attemptDeadlineUs = now + int64_t(retryMs) * 1000;
            if (cb.log)
                cb.log("media path still down: a new connection, next try in " + std::to_string(retryMs) + " ms");
            rebuild();
        }
        return;
    }
    // Connected: the far end gone quiet, or the connection failed.
    if (failed || now - std::max(lastActivityUs.load(), lastReportUs.load()) > int64_t(config.stallMs) * 1000)
        connectionLost(now, failed ? "connection failed" : "nothing from the far end for " + std::to_string(config.stallMs) + " ms");
}

// Reported once; the offerer makes a new connection at once, the answerer's
// owner has the far end offer one.
void PeerLink::Impl::connectionLost(int64_t now, const std::string& why)
{
    firstFailedSinceUs = -1;
    setState(LinkState::Reconnecting);
    reconnectingSinceUs = now;
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        reconnects++;
    }
    if (cb.log)
        cb.log(why);
    if (cb.reconnecting)
        cb.reconnecting();
    if (config.role == Role::Offerer) {
        retryMs = config.firstRetryMs;
        attemptDeadlineUs = now + int64_t(retryMs) * 1000;
        rebuild();
    }
}

// ---- the public face ----------------------------------------------------------

PeerLink::PeerLink(const PeerLinkConfig& config, PeerLinkCallbacks callbacks)
    : m(std::make_unique<Impl>(config, std::move(callbacks)))
{
    EnsureGst();
    m->control = std::thread([this] { m->controlLoop(); });
    m->delivery = std::thread([this] { m->deliveryLoop(); });
}

PeerLink::~PeerLink()
{
    {
        std::lock_guard<std::mutex> lock(m->taskMutex);
        m->stopping = true;
    }
    m->taskCv.notify_all();
    m->control.join();
    m->setState(LinkState::Closed);
    std::vector<Gen*> all;
    {
        std::lock_guard<std::mutex> lock(m->genMutex);
        for (auto& g : m->gens)
            all.push_back(g.get());
        m->current = nullptr;
    }
    // GStreamer's threads may be inside a handler now, and some outlive the
    // pipeline's stop (GIO's, the ICE agent's) or hold its objects longer:
    // no handler may be left or running once the state they use goes.
    for (Gen* g : all) {
        g->dead.store(true);
        g->pacer.Stop();
        g->disconnect();
    }
    for (Gen* g : all) {
        g->close();
        gst_element_set_state(g->pipeline, GST_STATE_NULL);
    }
    {
        std::lock_guard<std::mutex> lock(m->frameMutex);
        m->frameStop = true;
    }
    m->frameCv.notify_all();
    m->delivery.join();
    for (Gen* g : all) {
        for (auto& t : g->tracks)
            gst_object_unref(t->appsrc);
        for (auto& p : g->jitter)
            gst_object_unref(p->jb);
        if (g->session)
            gst_object_unref(g->session);
        if (g->internal)
            g_object_unref(g->internal);
        if (g->rtpbin)
            gst_object_unref(g->rtpbin);
        if (GstPad* pad = g->probe.repairPad.exchange(nullptr))
            gst_object_unref(pad);
        gst_object_unref(g->pipeline);
    }
}

std::vector<std::string> PeerLink::MissingElements()
{
    EnsureGst();
    std::vector<std::string> missing;
    for (const char* name : {"webrtcbin", "nicesrc", "nicesink", "dtlssrtpenc", "srtpenc", "rtpbin", "rtprtxsend",
                             "rtprtxreceive", "appsrc", "appsink", "rtpvp8pay", "rtpvp8depay", "rtpopuspay",
                             "rtpopusdepay"}) {
        GstElementFactory* f = gst_element_factory_find(name);
        if (!f)
            missing.push_back(name);
        else
            gst_object_unref(f);
    }
    return missing;
}

bool PeerLink::Start(std::string* error)
{
    const auto missing = MissingElements();
    if (!missing.empty()) {
        if (error) {
            *error = "missing GStreamer elements:";
            for (const auto& n : missing)
                *error += " " + n;
        }
        return false;
    }
    if (m->getState() != LinkState::New)
        return true;
    m->setState(LinkState::Connecting);
    if (m->config.role == Role::Answerer)
        return true; // built when the offer comes
    std::mutex done;
    std::condition_variable cv;
    bool finished = false, ok = false;
    std::string why;
    m->post([&] {
        ok = m->build(&why);
        std::lock_guard<std::mutex> lock(done);
        finished = true;
        cv.notify_one();
    });
    // Building touches no network: it only makes the pipeline.
    std::unique_lock<std::mutex> lock(done);
    cv.wait(lock, [&] { return finished; });
    if (!ok) {
        m->setState(LinkState::New);
        if (error)
            *error = why;
    }
    return ok;
}

void PeerLink::SetRemoteDescription(const std::string& type, const std::string& sdp)
{
    Impl* self = m.get();
    m->post([self, type, sdp] { self->applyRemote(type, sdp); });
}

void PeerLink::AddRemoteCandidate(unsigned mline, const std::string& candidate)
{
    if (candidate.empty())
        return;
    Impl* self = m.get();
    m->post([self, mline, candidate] {
        Gen* g;
        {
            std::lock_guard<std::mutex> lock(self->genMutex);
            g = self->current;
        }
        if (!g)
            return;
        if (g->remoteSet)
            g_signal_emit_by_name(g->webrtc, "add-ice-candidate", mline, candidate.c_str());
        else
            g->pendingCandidates.emplace_back(mline, candidate);
    });
}

bool PeerLink::PushFrame(StreamKind kind, const uint8_t* data, size_t size, bool keyFrame, int64_t timestampUs,
                         int temporalLayer)
{
    if (!data || !size)
        return false;
    if (IsVideo(kind))
        m->lastVideoPushUs.store(NowUs());
    GstElement* src = nullptr;
    GstClockTime pts = GST_CLOCK_TIME_NONE;
    {
        std::lock_guard<std::mutex> lock(m->genMutex);
        Gen* g = m->current;
        if (!g)
            return false;
        // Until the connection's DTLS is up its transport holds what comes,
        // and a new connection after a lost path then let seconds of old
        // pictures and sound out at once (2.8 times the rate in the second
        // the path came back): what was captured meanwhile is dropped, and
        // the pictures start again from the key frame the connection asks.
        if (g->pcState.load() != int(GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED))
            return false;
        SendTrack* track = nullptr;
        for (auto& t : g->tracks)
            if (t->kind == kind)
                track = t.get();
        if (!track)
            return false;
        GstClock* clock = gst_element_get_clock(g->pipeline);
        if (!clock)
            return false;
        const GstClockTime running = gst_clock_get_time(clock) - gst_element_get_base_time(g->pipeline);
        gst_object_unref(clock);
        // The caller's spacing of frames, anchored to the pipeline's clock, and
        // anchored again when the two drift apart.
        if (track->anchorCallerUs < 0) {
            track->anchorCallerUs = timestampUs;
            track->anchorRunning = running;
        }
        pts = track->anchorRunning + GstClockTime((timestampUs - track->anchorCallerUs) * 1000);
        if (timestampUs < track->anchorCallerUs || GST_CLOCK_DIFF(pts, running) > 300 * GST_MSECOND
            || GST_CLOCK_DIFF(running, pts) > 300 * GST_MSECOND) {
            track->anchorCallerUs = timestampUs;
            track->anchorRunning = running;
            pts = running;
        }
        if (GST_CLOCK_TIME_IS_VALID(track->lastPts) && pts <= track->lastPts)
            pts = track->lastPts + GST_MSECOND;
        track->lastPts = pts;
        src = GST_ELEMENT(gst_object_ref(track->appsrc));
    }
    GstBuffer* buf = gst_buffer_new_memdup(data, size);
    GST_BUFFER_PTS(buf) = pts;
    GST_BUFFER_DTS(buf) = pts;
    if (kind == StreamKind::Audio)
        GST_BUFFER_DURATION(buf) = 20 * GST_MSECOND;
    if (!keyFrame && IsVideo(kind))
        GST_BUFFER_FLAG_SET(buf, GST_BUFFER_FLAG_DELTA_UNIT);
    if (IsVideo(kind) && temporalLayer >= 0)
        MarkTemporalLayer(buf, keyFrame ? 0 : temporalLayer);
    const GstFlowReturn r = gst_app_src_push_buffer(GST_APP_SRC(src), buf);
    gst_object_unref(src);
    return r == GST_FLOW_OK;
}

void PeerLink::RequestKeyFrame(StreamKind kind)
{
    bool now;
    {
        std::lock_guard<std::mutex> lock(m->keyMutex);
        now = m->keyAsking[kind].take(NowUs());
    }
    if (now) {
        Impl* self = m.get();
        m->post([self, kind] { self->sendKeyFrameRequest(kind); });
    }
}

void PeerLink::RequestKeyFrameOn(unsigned mline)
{
    bool now;
    {
        std::lock_guard<std::mutex> lock(m->keyMutex);
        now = m->keyAskingLine[mline].take(NowUs());
    }
    if (now) {
        Impl* self = m.get();
        m->post([self, mline] { self->sendKeyFrameRequestOn(mline); });
    }
}

void PeerLink::ReportDecodedOn(unsigned mline, bool decoded)
{
    std::lock_guard<std::mutex> lock(m->statsMutex);
    m->linesReported.insert(mline);
    auto& c = m->lineCounters[mline];
    if (decoded)
        c.framesDecoded++;
    else
        c.framesDropped++;
}

void PeerLink::SetReceiveKinds(const std::vector<StreamKind>& kinds)
{
    std::lock_guard<std::mutex> lock(m->receiveMutex);
    m->config.receive = kinds;
}

void PeerLink::ReportDecoded(StreamKind kind, bool decoded)
{
    std::lock_guard<std::mutex> lock(m->statsMutex);
    auto& c = m->counters[kind];
    if (decoded)
        c.framesDecoded++;
    else
        c.framesDropped++;
}

void PeerLink::SetQosPreference(QosPreference preference)
{
    Impl* self = m.get();
    m->post([self, preference] { self->rate.SetPreference(preference); });
}

void PeerLink::SetVideoSource(const VideoStep& source)
{
    Impl* self = m.get();
    m->post([self, source] { self->rate.SetSource(source); });
}

LinkStats PeerLink::Stats() const
{
    std::lock_guard<std::mutex> lock(m->statsMutex);
    return m->stats;
}

LinkState PeerLink::State() const
{
    return m->getState();
}

int PeerLink::Reconnects() const
{
    std::lock_guard<std::mutex> lock(m->stateMutex);
    return m->reconnects;
}

} // namespace kortc::webrtc
