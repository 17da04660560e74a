#pragma once

// The link's insides, shared by its sources: the generations of the
// connection, their tracks and streams, and the link's state. Internal to
// the library.

#include "KoRTCWebRtc/clusterreading.h"
#include "KoRTCWebRtc/jitterhold.h"
#include "KoRTCWebRtc/keythrottle.h"
#include "KoRTCWebRtc/lostpath.h"
#include "KoRTCWebRtc/pacer.h"
#include "KoRTCWebRtc/peerlink.h"
#include "KoRTCWebRtc/reportsplit.h"
#include "KoRTCWebRtc/retryrule.h"
#include "KoRTCWebRtc/rtxbudget.h"
#include "KoRTCWebRtc/feedbackrepair.h"
#include "KoRTCWebRtc/soundlag.h"
#include "videorepair.h"
#include "vp8layers.h"
#include "vp8meta.h"

#include "streamworker.h"

#define GST_USE_UNSTABLE_API
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/rtp/gstrtcpbuffer.h>
#include <gst/rtp/gstrtpbuffer.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video-event.h>
#include <gst/webrtc/webrtc.h>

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

namespace kortc::webrtc {

inline constexpr const char* kTwccUri = "http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01";
inline constexpr size_t kDeliveryQueueMax = 400; // frames waiting for the caller
// How long the sound's buffer here holds packets that follow a gap (a
// reordered packet within it still comes first). The engine's own sound
// buffer does the waiting for jitter; held for the link's latency, every
// lost sound packet stopped the sound behind it for that long, and the
// first packets of a stream came all at once after it.
inline constexpr unsigned kSoundLatencyMs = 20;
// The reports' share of the bandwidth (bytes a second) at the receiving end:
// enough that requests go as soon as they are due, not a report interval
// apart. Early feedback goes at most once per interval: at 16000 the
// interval was about 60 ms, and a request waited up to that long for its
// slot, which held every picture behind the gap for as long again.
// Regular reports stay once a second (the session's minimum interval);
// only requests use the shorter interval.
inline constexpr int kReportBytesPerSecond = 64000;
// Of the pictures' share of the estimate, what the encoders are told.
inline constexpr double kEncoderShare = 0.95;
// How long the earliest sender report is kept as the stream's clock.
inline constexpr int64_t kSenderClockWindowUs = 30000000;

int64_t NowUs();

// An NTP timestamp (RFC 3550: seconds since 1900, 32.32 fixed point) in
// microseconds since 1970; 0 for one before 1970.
int64_t NtpToUnixUs(uint64_t ntp);
void EnsureGst();
unsigned PayloadType(StreamKind kind);
// The ICE user fragment of a description: a new one means a new connection.
std::string IceUfrag(const std::string& sdp);
// The rest of the first line that starts with `prefix` ("a=ice-pwd:"), or empty.
std::string SdpLineValue(const std::string& sdp, const std::string& prefix);
// webrtcbin answers without the offer's header extensions: the answer takes
// over the offer's transport-wide sequence number, which turns feedback on.
void KeepTransportFeedback(GstElement* webrtc, GstSDPMessage* answer);
// The streaming threads that carry sound ask for a higher share of the
// processor (as the engine's sound thread does), once each.
void RaiseSoundThread();
GstBusSyncReply OnBusSync(GstBus*, GstMessage* message, gpointer);

struct Gen;

// The link's pacer (pacer.h) and the wait it asks. Shared by a
// connection's tracks: each video track's packets wait on the track's own
// streaming thread (appsrc queues the frames before it, so the caller never
// waits); the sound and the repairs never wait, but take their time on it.
struct PacerGate {
    std::mutex mutex;
    std::condition_variable cv;
    Pacer pacer;
    std::map<StreamKind, StreamPictures> streams;
    SoundLag soundLag;
    bool stopped = false;
    std::atomic<int> targetBps{0}; // the pictures' share; 0: not paced yet
    // What the pacer did since the sender's state was last logged.
    struct Tally {
        int sent = 0, droppedUpper = 0, droppedBase = 0, keyFrames = 0, droppedLate = 0;
        size_t largestKey = 0;
        int64_t mostWaitUs = 0;
    } tally;

    void SetRates(int paceBps, int estimateBps, int videoBps);
    // Whether a picture goes to the track, or is dropped here.
    FrameChain::Verdict Admit(StreamKind kind, size_t bytes, bool keyFrame, int layer, int64_t nowUs);
    // A picture let go leaves for its packets `waitedUs` after its capture:
    // whether it still goes, or is dropped here as too late.
    FrameChain::Verdict Release(StreamKind kind, size_t bytes, bool keyFrame, int layer, int64_t waitedUs);
    void FarEndLost(StreamKind kind);
    bool KeyFrameWanted(StreamKind kind, int64_t nowUs);
    // Waits until a picture's packet of `bytes` may leave.
    void Wait(size_t bytes, int64_t nowUs);
    void Ahead(size_t bytes, int64_t nowUs);
    // The sound's lag behind its capture as it is handed over (soundlag.h),
    // and the camera pictures' wait to match it.
    void NoteSound(int64_t lagUs, int64_t nowUs);
    // The pictures' wait for the sound. A picture held counts in the
    // pacer's queue from its hand-over, as any other: counted only from the
    // end of its hold, more pictures went in on a narrow link and froze
    // there (at 300 kbit/s the longest freeze 0.4-1.6 s against 0.1-0.3).
    int64_t PictureLagUs(int64_t nowUs);
    // Waits, on a picture's streaming thread, until `untilUs`.
    void HoldUntil(int64_t untilUs);
    bool RepairWorth(size_t bytes, int64_t ageUs, int64_t farHoldUs, int64_t nowUs);
    void Stop();
};

// The retransmissions' budget (rtxbudget.h), taken on the repair sender's thread.
struct RtxGate {
    std::mutex mutex;
    RtxBudget budget;
    bool Take(size_t bytes, int targetBps, int64_t nowUs);
    int RecentBps(int64_t nowUs);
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
    ClusterReading reading; // its packets as the far end tells of them
    // Any thread: repairs sent until then are the probe's, not the budget's.
    std::atomic<int64_t> budgetFreeUntilUs{0};

    void Sending(uint32_t ssrc, uint16_t seq, size_t bytes, int64_t nowUs);
    // How long ago the packet of `seq` on one of `ssrcs` was sent; -1 when
    // it is no longer among the recent ones.
    int64_t SentAgoUs(const std::vector<uint32_t>& ssrcs, uint16_t seq, int64_t nowUs);
    // What the pictures sent of late (bps).
    double RecentBps(int64_t nowUs);
    // The newest packets in turn, each settled.
    bool Pick(int64_t nowUs, Sent* out);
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
    // A camera's pictures on their way to the payloader: when each may
    // leave (its capture and the sound's lag), by its stamp.
    std::mutex leaveMutex;
    std::deque<std::pair<GstClockTime, int64_t>> leaveAt;
    void NoteLeave(GstClockTime pts, int64_t atUs);
    // When the picture of `pts` may leave; 0: at once.
    int64_t LeaveAt(GstClockTime pts);
};

// What the buffer holds back: arrival of each packet at the jitter buffer,
// and the wait it had when it left.
struct JitterProbe {
    std::atomic<Gen*> gen{nullptr};
    uint32_t ssrc = 0;
    GstElement* jb = nullptr;
    JitterHold hold;
    InterarrivalJitter meter{90000}; // the streaming thread's
    std::atomic<double> jitterMs{0};
    LateArrivals late;
    // Upper-layer packets given up on (the buffer's input thread), and which
    // of its numbers stand in for them when they leave.
    bool video = false;
    bool givingUp = false;
    Vp8GapWatch gaps;
    std::atomic<uint64_t> givenUp{0};
    // The buffer's wait for a missing packet, longer for a key frame's
    // (the input thread's).
    KeyFrameWait keyWait{0, 0};
    int64_t waitUs = 0;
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
    GObject* agent = nullptr;        // the ICE agent (NiceAgent), a reference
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
    std::string remoteUfrag, remotePwd;
    // A lost path (lostpath.h): when the checks last ran again, and when a
    // pair came through since (any thread: the agent's).
    int64_t lastRecheckUs = -1;
    std::set<std::string> madeOn; // the machine's addresses when this connection was made
    std::atomic<int64_t> checkedAtUs{-1};
    std::vector<std::pair<unsigned, std::string>> pendingCandidates;
    std::atomic<int> pcState{0};
    std::atomic<int> iceState{0};
    std::atomic<int64_t> connectedAtUs{-1}; // the handshake done (NowUs), -1 before
    bool sendsVideo = false;         // set while building
    PacerGate pacer;
    RtxGate rtx;
    ProbeSender probe;
    std::array<guint, 3> lastTwcc{}; // control thread: the last feedback figures taken
    gint64 lastTwccDod = 0;
    // The far end's word on each packet, as the session parsed it (its RTCP
    // thread), taken on the control thread with the feedback's figures.
    std::mutex fedBackMutex;
    std::vector<FedBackPacket> fedBack;
    bool packetFeedback = false; // control thread: told the controller
    // What the feedback reports lost, sent again (feedbackrepair.h): each
    // copy noted as the session sends it, the feedback read on the control
    // thread.
    std::mutex fedRepairMutex;
    FeedbackRepairs fedRepairs;
    std::atomic<int> wireTwccId{0};            // the transport-wide number's extension; 0: not known yet
    std::atomic<GstElement*> rtxSend{nullptr}; // the repair sender (the pipeline holds it)
    int fedRepairsAsked = 0;                   // control thread: since the last log line
    bool fedBackWatched = false; // control thread: the session's pad is watched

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

    void connect(gpointer instance, const char* signal, GCallback handler);
    static void handlerGone(gpointer data, GClosure*);
    bool enter();
    void leave();
    // No handler starts after this; one already running may still finish.
    void disconnect();
    // After disconnect(): waits until no callback is inside or about to be.
    void close();
};

// A callback of a generation's, from GStreamer's threads: false once the
// generation is closed.
class Inside {
public:
    explicit Inside(Gen* g);
    ~Inside();
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;
    explicit operator bool() const { return m_in; }

private:
    Gen* m_g;
    bool m_in;
};

// A frame on its way to the caller, numbered as handed over.
struct QueuedFrame {
    ReceivedFrame frame;
    uint64_t number = 0;
};

// Frames of a line let go while the caller was behind, told to the line's
// first frame handed over after `after`.
struct LineGap {
    uint64_t after = 0;
    int lost = 0;
    bool referenceLost = false;
};

struct StreamCounters {
    uint64_t framesReceived = 0, framesDecoded = 0, framesDropped = 0;
    uint64_t bytes = 0;
};

// The local addresses the kernel sends from towards `host`.
std::vector<std::string> LocalAddressesTowards(const std::string& host);

struct PeerLink::Impl {
    PeerLinkConfig config;
    PeerLinkCallbacks cb;

    // Generations of the connection; the last is the one in use. Old ones
    // stay (stopped) until the link ends: late callbacks may still hold them.
    std::mutex genMutex;
    std::vector<std::unique_ptr<Gen>> gens;
    Gen* current = nullptr;
    int nextGenId = 1;

    // State (the control thread writes, and the caller before the link's
    // first task and after its last; any thread reads).
    std::atomic<LinkState> state{LinkState::New};
    std::atomic<int> reconnects{0};
    int64_t attemptDeadlineUs = 0;
    int64_t reconnectingSinceUs = 0;
    int64_t heardSinceLossUs = -1; // the far end's first answer since then (control thread)
    int retryMs = 0;
    bool everConnected = false;

    // Any thread: the latest sign of the far end, and of which generation.
    std::atomic<int64_t> lastActivityUs{0};
    std::atomic<int> activityGen{0};
    // When the caller last handed a picture to send: without pictures no
    // transport feedback comes back for them.
    std::atomic<int64_t> lastVideoPushUs{0};
    std::atomic<int64_t> lastPushUs{0};     // any frame handed over (NowUs)
    std::atomic<int64_t> sendingSinceUs{0}; // the first frame after a quiet stall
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
    // The frames handed to the delivery so far, and what it let go of
    // (statsMutex too: numbered in the order they are queued).
    uint64_t framesHanded = 0;
    std::map<unsigned, LineGap> lineGaps;

    Impl(const PeerLinkConfig& c, PeerLinkCallbacks callbacks);

    void post(std::function<void()> task);
    void log(const std::string& text);
    void setState(LinkState s);
    LinkState getState() const;

    // The control thread's round when no task comes: every 100 ms, and
    // while a probe cluster goes out every 5 (its repairs go a few
    // milliseconds apart, not in one burst).
    static constexpr std::chrono::milliseconds kTick{100}, kProbeTick{5};
    void tick();
    // The sender's rate, pace and drops, logged while the link holds it back.
    void logSendState(Gen* g, int64_t nowUs);
    int64_t lastSendLogUs = 0;
    int64_t lastLoggedPictureLagUs = 0;
    VideoStep lastLoggedStep{};
    int keyAsksSinceLog = 0;
    bool build(std::string* error);
    void retire(Gen* gen);
    void abandon(Gen* gen);
    void rebuild();
    void connectionLost(int64_t now, const std::string& why);
    // The lost path's checks run again on the same agent, with the
    // credentials both ends hold (peerlinkpath.cpp); false when the agent
    // has nothing to run them with.
    bool recheck(Gen* g);
    // The machine's addresses now, as text (IPv4 and IPv6).
    static std::set<std::string> MachineAddresses();
    LostPathRule lostRule;
    static void onComponentState(GObject* agent, guint stream, guint component, guint state, gpointer data);
    // How long the first connection has stayed failed. ICE can fail and
    // come back by itself while candidates still trickle in (seen on a
    // loaded machine), so only a failure that stays counts.
    static constexpr int64_t kFirstFailedUs = 3000000;
    // A subscriber's first connection: the road's restart waits on it, and
    // its candidates come from the SFU's offer, all at once.
    static constexpr int64_t kFirstFailedAnswererUs = 1000000;
    int64_t firstFailedSinceUs = -1;
    int64_t firstFailedSince(Gen* g, int64_t now);
    // The lost connection is kept and tried again (lostpath.h); false once
    // given up for new ones. Control thread.
    bool inPlace = false;
    // Until a check comes through on it, what is captured is dropped (any
    // thread reads): sent into the dark it filled the pacer's queue and took
    // the estimate down with it, and the pictures after it waited on both.
    std::atomic<bool> holdFrames{false};
    // Back on the same connection, the far end's first reports count what
    // was sent into the dark as lost: the rate is not cut for it until then.
    static constexpr int64_t kLossHeldUs = 2000000;
    std::atomic<int64_t> lossHeldUntilUs{0};
    void lostInPlace(Gen* g, int64_t now);
    // Given up: the offerer makes a new connection, the answerer's owner
    // has the far end offer one.
    void newConnection(int64_t now);
    void makeOffer(Gen* gen);
    // The reply to create-offer / create-answer: set locally and handed out.
    static void takeLocalDescription(GstPromise* reply, Gen* gen, const char* type);
    void applyRemote(const std::string& type, const std::string& sdp);
    void flushCandidates(Gen* gen);
    void pollStats(Gen* gen);
    void readStats(Gen* gen, const GstStructure* reply);
    void onTwcc(Gen* gen);
    void deliver(ReceivedFrame&& frame);
    void handOver(QueuedFrame& queued);
    void activity(Gen* gen);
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
    static GstPadProbeReturn onWireOut(GstPad* pad, GstPadProbeInfo* info, gpointer data);
    static GstPadProbeReturn onRtcpOut(GstPad* pad, GstPadProbeInfo* info, gpointer data);
    static GstPadProbeReturn onDepayIn(GstPad* pad, GstPadProbeInfo* info, gpointer data);
    static GstPadProbeReturn onUpstreamEvent(GstPad* pad, GstPadProbeInfo* info, gpointer data);
    static GstPadProbeReturn onPacedOut(GstPad* pad, GstPadProbeInfo* info, gpointer data);
    static GstPadProbeReturn onPictureLeaves(GstPad* pad, GstPadProbeInfo* info, gpointer data);
    static GstPadProbeReturn onSoundOut(GstPad* pad, GstPadProbeInfo* info, gpointer data);
    static void KeepForProbes(Gen* g, GstBuffer* buf);
    // Returns the link's rate where the packets told of queued on it (0: they did not, or too few).
    double takePacketFeedback(Gen* g, int64_t nowMs);
    static constexpr int64_t kClusterTailUs = 10000;
    void startProbe(Gen* g, const ProbeCluster& cluster, int64_t nowUs);
    void sendProbe(Gen* g, int64_t nowUs);
    bool probing();
    static GstPadProbeReturn onRtxOut(GstPad* pad, GstPadProbeInfo* info, gpointer data);
    static GstPadProbeReturn onSessionOut(GstPad* pad, GstPadProbeInfo* info, gpointer data);
    void resendFedBackLosses(Gen* g, const std::vector<FedBackPacket>& told);
    static GstPadProbeReturn onPacketFeedback(GstPad* pad, GstPadProbeInfo* info, gpointer data);
    static void onDeepElementAdded(GstBin* bin, GstBin* sub, GstElement* element, gpointer data);
    static GstPadProbeReturn onJitterIn(GstPad* pad, GstPadProbeInfo* info, gpointer data);
    static GstPadProbeReturn onJitterOut(GstPad* pad, GstPadProbeInfo* info, gpointer data);
    static GstFlowReturn onSample(GstAppSink* sink, gpointer data);
    static void onRtcp(GObject* session, GstBuffer* buffer, gpointer data);
    static void onTwccNotify(GObject* session, GParamSpec*, gpointer data);

    // Last, so that they end first: the control thread (negotiation, the
    // link's rounds, the callbacks' logging) and the delivery of frames to
    // the caller.
    StreamWorker<std::function<void()>> control;
    StreamWorker<QueuedFrame> delivery;
};

} // namespace kortc::webrtc
