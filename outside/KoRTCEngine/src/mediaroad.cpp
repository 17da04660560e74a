// The room's media through the SFU: this end's encoded streams go out on
// the road's publishing link, the members' frames come in on its
// subscribing link and go to the decoders, sound buffers and picture
// schedulers. Control (who is there, what is published and wanted, key
// frames asked after a loss) stays on the cloud's media socket.

#include "engine.h"

#include "KoRTCRoad/janusroad.h"
#include "KoRTCWebRtc/peerlink.h"
#include "KoRTCWebRtc/senderclock.h"
#include "mediakind.h"

#include <algorithm>
#include <chrono>

namespace kortc {

namespace {
int64_t SteadyUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t UnixUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

MediaKind KindOf(webrtc::StreamKind kind)
{
    switch (kind) {
    case webrtc::StreamKind::CameraBig: return MediaKind::VideoBig;
    case webrtc::StreamKind::CameraSmall: return MediaKind::VideoSmall;
    case webrtc::StreamKind::Share: return MediaKind::Share;
    case webrtc::StreamKind::Audio: return MediaKind::Audio;
    }
    return MediaKind::Audio;
}

constexpr int64_t kOpusFrameTicks = 960; // 20 ms at 48 kHz
// The room's media cannot flow: the SFU refused them, or this computer's
// media stack lacks a part. The meeting room shows its back-end error tip
// for this code; the meeting itself goes on without media.
constexpr int kErrMediaRefused = 2001;
// A timestamp this far from the last one is a stream started afresh (a new
// subscription after a lost path), not a frame of the old one.
constexpr int64_t kRestartUs = 10000000;
// A member's pictures whose least transit lies more than this below their
// sound's were anchored late by the SFU (their encoding and packets take a
// little longer than the sound's at best, never less).
constexpr int64_t kPictureSlackUs = 15000;
} // namespace

// One member's stream as it comes off the road: its RTP clock tied to this
// end's steady clock, the sound's frame numbering, and the stream's RTP
// time on the sender's clock.
struct RoadClock {
    explicit RoadClock(int rate) : sender(rate) {}
    webrtc::SenderClock sender;
    uint32_t reportRtp = 0; // the last sender report given to `sender`
    int64_t reportUnixUs = 0;
    int64_t pictureShiftUs = 0; // pictures: how far their times went earlier against the sound's
    bool started = false;
    uint32_t anchorRtp = 0;
    int64_t anchorUs = 0;     // steady-clock time of anchorRtp
    uint32_t lastRtp = 0;
    uint32_t sequenceBase = 0; // the sound's frame number at the anchor
    uint32_t lastSequence = 0;
};

size_t Engine::RoadWireBytes(size_t frameBytes, bool video)
{
    constexpr size_t kPacketOverhead = 12 + 8 + 10 + 8 + 20;
    // The payloader's packets are at most 1200 bytes, its VP8 descriptor and
    // the headers above inside them.
    constexpr size_t kVideoPayload = 1200 - 12 - 8 - 4;
    const size_t packets = video ? std::max<size_t>(1, (frameBytes + kVideoPayload - 1) / kVideoPayload) : 1;
    return frameBytes + packets * kPacketOverhead;
}

void Engine::StartRoad(const Json::Value& seat, uint64_t entry)
{
    if (!seat.isObject() || !seat["url"].isString()) {
        Log("the room's entry names no SFU seat: media stay off");
        return;
    }
    // Without these no link ever starts: told before the entry is, not
    // found out by a user left in a room without media.
    const std::vector<std::string> missing = webrtc::PeerLink::MissingElements();
    if (!missing.empty()) {
        std::string text = "the room's media cannot start: GStreamer lacks";
        for (const std::string& name : missing)
            text += " " + name;
        Log(text);
        Report_([text](IKoCloudRTCEngineCallback* c) { c->OnError(kErrMediaRefused, text.c_str()); });
        return;
    }
    const janus::RoomEntry where = janus::RoomEntryOf(seat);
    road::RoadCallbacks cb;
    cb.frame = [this, entry](const std::string& user, const webrtc::ReceivedFrame& f) {
        if (m_session.Current(entry))
            OnRoadFrame(user, f);
    };
    // The SFU asks for a key frame when a member starts taking a stream.
    cb.keyFrameRequest = [this](webrtc::StreamKind kind) {
        if (kind == webrtc::StreamKind::CameraBig || kind == webrtc::StreamKind::CameraSmall)
            m_camera.RequestKeyFrame(kind == webrtc::StreamKind::CameraSmall);
        else if (kind == webrtc::StreamKind::Share)
            m_shareOut.RequestKeyFrame();
    };
    // A member's stream that gives no frame waits for a key frame: the member
    // is asked through the cloud as well, as the decoder asks after a loss.
    cb.keyFrameWanted = [this, entry](const std::string& user, webrtc::StreamKind kind) {
        if (!m_session.Current(entry) || kind == webrtc::StreamKind::Audio)
            return;
        Json::Value loss;
        loss["type"] = "loss";
        loss["userId"] = user;
        loss["kind"] = kind == webrtc::StreamKind::Share ? "share" : kind == webrtc::StreamKind::CameraSmall ? "small" : "big";
        SendRoom(loss);
    };
    // The uplink's estimate, which the camera's encoders follow.
    // The size and rate it can carry go to the camera's encoder too.
    cb.targetBitrate = [this, entry](int bps, const webrtc::VideoStep& step) {
        if (!m_session.Current(entry))
            return;
        m_camera.SetRoadTarget(bps / 1000, step.width, step.height, step.fps);
    };
    cb.reconnecting = [this, entry] {
        if (!m_session.Current(entry))
            return;
        Log("media path lost: reconnecting");
        // The room shows its "reconnecting" notice for a lost connection.
        Report_([](IKoCloudRTCEngineCallback* c) {
            c->OnConnectionLost();
            c->OnTryToReconnect();
        });
    };
    cb.recovered = [this, entry] {
        if (!m_session.Current(entry))
            return;
        Log("media path recovered");
        Report_([](IKoCloudRTCEngineCallback* c) { c->OnConnectionRecovery(); });
    };
    cb.failed = [this, entry](int code, const std::string& why) {
        const std::string text = "SFU refused the room's media: " + std::to_string(code) + " " + why;
        Log(text);
        if (m_session.Current(entry))
            Report_([text](IKoCloudRTCEngineCallback* c) { c->OnError(kErrMediaRefused, text.c_str()); });
    };
    cb.log = [this](const std::string& line) { Log("road: " + line); };
    auto road = std::make_shared<road::JanusRoad>(
        std::vector<webrtc::StreamKind>{webrtc::StreamKind::CameraBig, webrtc::StreamKind::CameraSmall,
                                        webrtc::StreamKind::Share, webrtc::StreamKind::Audio},
        std::move(cb));
    std::shared_ptr<road::JanusRoad> old;
    if (!m_session.SetRoad(entry, road, old))
        return;
    m_camera.ClearRoadTarget();
    if (old)
        old->Stop();
    if (const int preference = m_qosPreference.load(); preference != 0)
        road->SetQosPreference(webrtc::QosPreference(preference));
    road->Start(where);
    Log("media through the SFU at " + where.url + " room " + where.room);
}

void Engine::OnRoadFrame(const std::string& user, const webrtc::ReceivedFrame& f)
{
    const MediaKind kind = KindOf(f.kind);
    const bool sound = kind == MediaKind::Audio;
    int64_t captureUs = 0, clockOffsetUs = 0;
    uint32_t sequence = 0;
    const int64_t rate = sound ? 48000 : 90000;
    m_inbound.WithClock(
        user, int(kind), int(MediaKind::Audio), [rate] { return std::make_shared<RoadClock>(int(rate)); },
        [&](RoadClock& c, const RoadClock* soundClock) {
            RoadClock* const clock = &c;
            const int64_t nowUs = SteadyUs(), unixNowUs = UnixUs();
            const int64_t sinceLast = int64_t(int32_t(f.rtpTimestamp - clock->lastRtp)) * 1000000 / rate;
            if (!clock->started || sinceLast > kRestartUs || sinceLast < -kRestartUs) {
                // The first frame, or a stream started afresh: its time is its arrival.
                clock->sequenceBase = clock->started ? clock->lastSequence + 1 : 0;
                clock->anchorRtp = f.rtpTimestamp;
                clock->anchorUs = nowUs;
                // A stream started afresh is anchored afresh by the SFU.
                if (clock->started) {
                    clock->sender = webrtc::SenderClock(int(rate));
                    clock->reportRtp = 0;
                    clock->reportUnixUs = 0;
                }
                clock->started = true;
            }
            clock->lastRtp = f.rtpTimestamp;
            const int64_t ticks = int64_t(int32_t(f.rtpTimestamp - clock->anchorRtp));
            // The sender's reports put the frame on the sender's clock, each
            // report weighed once; until one came, the stream's own timestamps
            // from its first arrival.
            const int64_t ownUs = clock->anchorUs + ticks * 1000000 / rate;
            if (f.reportUnixUs > 0 && (f.reportRtp != clock->reportRtp || f.reportUnixUs != clock->reportUnixUs)) {
                clock->reportRtp = f.reportRtp;
                clock->reportUnixUs = f.reportUnixUs;
                clock->sender.Report(f.reportRtp, f.reportUnixUs);
            }
            const int64_t senderUnixUs = clock->sender.FrameTime(f.arrivedRtpTimestamp, unixNowUs);
            if (!sound && kind != MediaKind::Share) {
                // The camera against the member's sound: the SFU's anchoring
                // of one stream late shows as its least transit below the other's.
                clock->pictureShiftUs = soundClock ? clock->sender.ShiftAgainst(soundClock->sender, kPictureSlackUs) : 0;
            }
            captureUs = senderUnixUs > 0 ? senderUnixUs - clock->pictureShiftUs - (unixNowUs - nowUs) : ownUs;
            // Nothing was captured after it arrived (a report of a clock that
            // runs ahead, or a first frame held up before the anchor).
            captureUs = std::min(captureUs, nowUs);
            if (sound) {
                // The sound buffer keeps the stream's own clock, which never
                // jumps (a better sender report moves the other, and a buffer
                // would take the step for jitter and play later from then on);
                // the pictures follow the sound by the reports' clock.
                clockOffsetUs = captureUs - ownUs;
                captureUs = ownUs;
                // Rounded: a sender's frame spacing a tick off must not fold two frames into one number.
                const int64_t frames = (ticks >= 0 ? ticks + kOpusFrameTicks / 2 : ticks - kOpusFrameTicks / 2) / kOpusFrameTicks;
                sequence = clock->sequenceBase + uint32_t(frames);
                clock->lastSequence = sequence;
            }
        });
    if (sound) {
        OnSoundFrame(user, sequence, captureUs, f.data, clockOffsetUs);
        return;
    }
    // The road carries one camera stream of each member: the one asked for
    // (big for the high quality, small otherwise), or the small one while
    // this end's downlink is poor; what comes is decoded.
    std::shared_ptr<road::JanusRoad> road;
    bool wantSmall;
    {
        const int quality = m_session.WithMembers([&](RoomSession::Members& members, bool) {
            auto it = members.find(user);
            return it == members.end() ? -1 : it->second.quality;
        });
        if (quality < 0)
            return;
        wantSmall = quality != KoRemoteQuality_High;
        road = m_session.Road();
    }
    if (road && kind != MediaKind::Share)
        road->SetCameraWanted(user, wantSmall ? webrtc::StreamKind::CameraSmall : webrtc::StreamKind::CameraBig);
    m_received.Arrived(user, kind == MediaKind::Share ? ReceivedTally::Part::Share : ReceivedTally::Part::Camera,
                       f.data.size(), uint64_t(std::max(0, f.lostBefore)));
    DecodeInbound(user, kind, f.data, f.keyFrame, captureUs, f.referenceLost);
}

} // namespace kortc
