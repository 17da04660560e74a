#pragma once

// One WebRTC peer connection (GStreamer's webrtcbin) that carries the
// engine's own encoded media: VP8 pictures and Opus packets go in as they
// come from the encoders, and what arrives comes out depayloaded, still
// encoded, for the engine's decoders. Signalling is the caller's: the local
// description and the ICE candidates come out as strings, the far end's go
// in as strings.
//
// Threads: every call returns at once (nothing here waits on the network).
// Callbacks run on the link's own threads, never on GStreamer's: frames on a
// delivery thread, everything else on a control thread; a callback may call
// back into the link.

#include "KoRTCWebRtc/linkstats.h"
#include "KoRTCWebRtc/ratecontroller.h"
#include "KoRTCWebRtc/streamkind.h"

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace kortc::webrtc {

// The offerer publishes (its tracks go out), the answerer subscribes (it
// takes what the far end offers).
enum class Role { Offerer, Answerer };

enum class LinkState { New, Connecting, Connected, Reconnecting, Closed };

struct ReceivedFrame {
    StreamKind kind = StreamKind::Audio;
    unsigned mline = 0; // the media line of the description it came on
    std::vector<uint8_t> data;
    uint32_t rtpTimestamp = 0;
    bool keyFrame = false;
    // RTP packets of this stream that never came since the previous frame
    // handed out: for sound, the frames whose in-band FEC this packet holds.
    int lostBefore = 0;
    // Of what never came, something later frames build on (a frame of the
    // base layer, or one whose layer is not known): the decoder must wait
    // for a key frame. Lost upper-layer frames alone cost only themselves.
    bool referenceLost = false;
    // The frame's temporal layer as its packets said; -1 without layers.
    int temporalLayer = -1;
    // When the far end's clock says this frame was sent (its sender reports
    // map the RTP timestamp onto its wall clock, microseconds since 1970);
    // 0 before the first report.
    int64_t senderUnixUs = 0;
    // The stream's latest sender report as it came (its RTP time and the
    // far end's wall clock, microseconds since 1970; 0 before the first),
    // and the frame's RTP timestamp as it came (the sound's is renumbered
    // into `rtpTimestamp`), for a receiver that keeps its own mapping.
    uint32_t reportRtp = 0;
    int64_t reportUnixUs = 0;
    uint32_t arrivedRtpTimestamp = 0;
};

struct PeerLinkConfig {
    Role role = Role::Offerer;
    // Offerer: one track per entry, in this order.
    std::vector<StreamKind> send;
    // Answerer: the kind of the media line at each index of the offer (the
    // signalling knows which feed each one is). Lines beyond it: sound for
    // audio lines, else the big camera.
    std::vector<StreamKind> receive;
    // Most a packet waits for a repair (in order, none waits): room for a
    // repeated request after the SFU's hold-off on resends (src/videorepair.h).
    unsigned jitterLatencyMs = 300;
    bool iceTcp = true;             // TCP candidates beside UDP
    unsigned iceMinPort = 0, iceMaxPort = 0;
    // The far end's host: ICE gathers only on the local address that reaches
    // it (a machine with many addresses has more than the ICE agent takes).
    // Empty: every address of the machine.
    std::string farHost;
    int stallMs = 2000;             // nothing from the far end this long (media, feedback, reports): reconnect
    // A new connection not up by then: another, doubling to the most. Kept
    // short: the newest connection's checks go often, so the media comes
    // back soon after the path does, however long it was gone.
    int firstRetryMs = 1000;
    int maxRetryMs = 2000;
    int statsIntervalMs = 1000;
    // The far end is the SFU, which reads a compound report for the stream of
    // its first block alone: reports go one compound per stream
    // (reportsplit.h). A direct link to another end needs none of it.
    bool splitReports = true;
    RateControllerConfig rate;
};

struct PeerLinkCallbacks {
    // "offer" or "answer" with its SDP.
    std::function<void(const std::string& type, const std::string& sdp)> localDescription;
    std::function<void(unsigned mline, const std::string& candidate)> localCandidate;
    std::function<void(const ReceivedFrame&)> frame;
    // The far end asks for a key frame of this stream (at most once a second
    // per stream).
    std::function<void(StreamKind)> keyFrameRequest;
    // The video encoders' bitrate and the format to run at.
    std::function<void(int bps, const VideoStep& step)> targetBitrate;
    std::function<void()> connected;    // the first time media flows
    std::function<void()> reconnecting; // the media path was lost
    std::function<void()> recovered;    // media flows again
    // Answerer: the lost connection is given up (it stayed lost for as long
    // as consent lasts, or a check came through and no media followed): a
    // new one is the owner's to ask of the far end.
    std::function<void()> givenUp;
    std::function<void(const std::string&)> log;
};

// The local addresses an ICE agent should gather on to reach `host` (the
// route's source address; for a host on loopback the machine's first
// address). Empty when nothing reaches it.
std::vector<std::string> LocalAddressesTowards(const std::string& host);

class PeerLink final {
public:
    PeerLink(const PeerLinkConfig& config, PeerLinkCallbacks callbacks);
    ~PeerLink();
    PeerLink(const PeerLink&) = delete;
    PeerLink& operator=(const PeerLink&) = delete;

    // Builds the connection; the offerer then makes its offer. False when
    // GStreamer lacks an element the link needs. Not from the link's own
    // callbacks (it waits for the control thread to build).
    bool Start(std::string* error = nullptr);
    void SetRemoteDescription(const std::string& type, const std::string& sdp);
    void AddRemoteCandidate(unsigned mline, const std::string& candidate);

    // One encoded frame of a track this end sends (timestamps in us on the
    // sender's steady clock). False when the link has no such track or the
    // frame was refused (not connected yet, or the queue is full).
    // `temporalLayer` (VP8): the frame's layer, told to the receivers in
    // each packet; -1 for a stream without layers.
    bool PushFrame(StreamKind kind, const uint8_t* data, size_t size, bool keyFrame, int64_t timestampUs,
                   int temporalLayer = -1);
    // The pictures queued at the pacer wait past their bound: a sender
    // leaves its next picture out rather than encode it (false unconnected).
    bool PicturesBacklogged() const;
    // The receiver's decoder needs a key frame of this stream (at most one
    // request a second goes out).
    void RequestKeyFrame(StreamKind kind);
    // The caller's decoder's word on a frame it was handed.
    void ReportDecoded(StreamKind kind, bool decoded);
    // The same for the stream on one media line (a subscription through an
    // SFU carries several members' streams of one kind).
    void RequestKeyFrameOn(unsigned mline);
    void ReportDecodedOn(unsigned mline, bool decoded);
    // Answerer: the kinds of the media lines of the next offer (a
    // renegotiation that adds or drops streams), before it is set.
    void SetReceiveKinds(const std::vector<StreamKind>& kinds);
    void SetQosPreference(QosPreference preference);
    void SetVideoSource(const VideoStep& source);

    // The far end let the connection go (the SFU hung it up): a lost one is
    // given up at once instead of tried again.
    void ConnectionGone();
    // The far end lost the connection with its session: a new connection
    // at once, whatever the path's state (an answerer's is given up).
    void NewConnection();
    // The far end's signalling answered (its keepalive's answer, say): a
    // lost path whose checks do not come through soon after is made anew
    // (lostpath.h).
    void FarEndAnswered();
    // The owner doubts the path (another link to the same far end lost
    // its own): an offerer that sends nothing hears nothing to tell it, so
    // its connection is taken as lost and its checks run again; it is
    // recovered once a check comes through. A sending link has its own word.
    void CheckPath();

    LinkStats Stats() const;
    LinkState State() const;
    int Reconnects() const;

    // GStreamer elements the link needs, or an empty list.
    static std::vector<std::string> MissingElements();
    // GStreamer's start, begun once on a thread of its own that nobody
    // joins: a caller can wait for it and give up (its first start builds
    // the plugin registry, seconds on a busy machine, or never ends).
    static std::shared_future<void> Loaded();

    struct Impl; // the inner state (src/peerlinkimpl.h)

private:
    std::unique_ptr<Impl> m;
};

} // namespace kortc::webrtc
