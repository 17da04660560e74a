// The room's media through the SFU: this end's encoded streams go out on
// the road's publishing link, the members' frames come in on its
// subscribing link and go to the decoders, sound buffers and picture
// schedulers. Control (who is there, what is published and wanted, key
// frames asked after a loss) stays on the cloud's media socket, whose
// messages of the members and this end's streams are RoadMedia's too.

#include "roadmedia.h"
#include "i420frame.h"

#include "inboundmembers.h"
#include "receivedtally.h"
#include "soundreceivestream.h"
#include "videoreceivestream.h"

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

// The render callback's record of a decoded picture (capture time in ms).
KoCloudRTCVideoFrame FrameOf(I420Picture& picture, int64_t captureUs)
{
    return I420Frame(reinterpret_cast<char*>(picture.data.data()), picture.data.size(), picture.width, picture.height,
                     uint64_t(captureUs / 1000));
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

RoadMedia::RoadMedia(Neighbours neighbours, Codes codes, InboundMembers& inbound, ReceivedTally& received)
    : m_n(std::move(neighbours)), m_codes(codes), m_inbound(inbound), m_received(received)
{
}

size_t RoadMedia::WireBytes(size_t frameBytes, bool video)
{
    constexpr size_t kPacketOverhead = 12 + 8 + 10 + 8 + 20;
    // The payloader's packets are at most 1200 bytes, its VP8 descriptor and
    // the headers above inside them.
    constexpr size_t kVideoPayload = 1200 - 12 - 8 - 4;
    const size_t packets = video ? std::max<size_t>(1, (frameBytes + kVideoPayload - 1) / kVideoPayload) : 1;
    return frameBytes + packets * kPacketOverhead;
}

void RoadMedia::StartRoad(const Json::Value& seat, uint64_t entry)
{
    if (!seat.isObject() || !seat["url"].isString()) {
        m_n.log("the room's entry names no SFU seat: media stay off");
        return;
    }
    // Without these no link ever starts: told before the entry is, not
    // found out by a user left in a room without media.
    const std::vector<std::string> missing = webrtc::PeerLink::MissingElements();
    if (!missing.empty()) {
        std::string text = "the room's media cannot start: GStreamer lacks";
        for (const std::string& name : missing)
            text += " " + name;
        m_n.log(text);
        m_n.report([text](IKoCloudRTCEngineCallback* c) { c->OnError(kErrMediaRefused, text.c_str()); });
        return;
    }
    const janus::RoomEntry where = janus::RoomEntryOf(seat);
    road::RoadCallbacks cb;
    cb.frame = [this, entry](const std::string& user, const webrtc::ReceivedFrame& f) {
        if (m_n.current(entry))
            OnRoadFrame(user, f);
    };
    // The SFU asks for a key frame when a member starts taking a stream.
    cb.keyFrameRequest = [this](webrtc::StreamKind kind) {
        if (kind == webrtc::StreamKind::CameraBig || kind == webrtc::StreamKind::CameraSmall)
            m_n.keyFrame(kind == webrtc::StreamKind::CameraSmall ? "small" : "big");
        else if (kind == webrtc::StreamKind::Share)
            m_n.keyFrame("share");
    };
    // A member's stream that gives no frame waits for a key frame: the member
    // is asked through the cloud as well, as the decoder asks after a loss.
    cb.keyFrameWanted = [this, entry](const std::string& user, webrtc::StreamKind kind) {
        if (!m_n.current(entry) || kind == webrtc::StreamKind::Audio)
            return;
        // The line switched to a small stream gives nothing before its member sends it.
        NoteDownlink(m_n.road());
        Json::Value loss;
        loss["type"] = "loss";
        loss["userId"] = user;
        loss["kind"] = kind == webrtc::StreamKind::Share ? "share" : kind == webrtc::StreamKind::CameraSmall ? "small" : "big";
        m_n.post(loss);
    };
    // The uplink's estimate, which the camera's encoders follow.
    // The size and rate it can carry go to the camera's encoder too.
    cb.targetBitrate = [this, entry](int bps, const webrtc::VideoStep& step) {
        if (!m_n.current(entry))
            return;
        m_n.uplink(bps / 1000, step.width, step.height, step.fps);
    };
    cb.reconnecting = [this, entry] {
        if (!m_n.current(entry))
            return;
        m_n.log("media path lost: reconnecting");
        // The room shows its "reconnecting" notice for a lost connection.
        m_n.report([](IKoCloudRTCEngineCallback* c) {
            c->OnConnectionLost();
            c->OnTryToReconnect();
        });
    };
    cb.recovered = [this, entry] {
        if (!m_n.current(entry))
            return;
        m_n.log("media path recovered");
        m_n.report([](IKoCloudRTCEngineCallback* c) { c->OnConnectionRecovery(); });
    };
    cb.failed = [this, entry](int code, const std::string& why) {
        const std::string text = "SFU refused the room's media: " + std::to_string(code) + " " + why;
        m_n.log(text);
        if (m_n.current(entry))
            m_n.report([text](IKoCloudRTCEngineCallback* c) { c->OnError(kErrMediaRefused, text.c_str()); });
    };
    cb.log = [this, entry](const std::string& line) {
        m_n.log("road: " + line);
        // The road tells each turn of its downlink (outside its lock).
        if (m_n.current(entry))
            NoteDownlink(m_n.road());
    };
    auto road = std::make_shared<road::JanusRoad>(
        std::vector<webrtc::StreamKind>{webrtc::StreamKind::CameraBig, webrtc::StreamKind::CameraSmall,
                                        webrtc::StreamKind::Share, webrtc::StreamKind::Audio},
        std::move(cb));
    std::shared_ptr<road::JanusRoad> old;
    if (!m_n.setRoad(entry, road, old))
        return;
    m_n.uplinkCleared();
    if (old)
        old->Stop();
    if (const int preference = m_qosPreference.load(); preference != 0)
        road->SetQosPreference(webrtc::QosPreference(preference));
    road->Start(where);
    m_n.log("media through the SFU at " + where.url + " room " + where.room);
}

void RoadMedia::OnRoadFrame(const std::string& user, const webrtc::ReceivedFrame& f)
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
    int quality = -1;
    m_n.members([&](RoomSession::Members& members, bool) {
        auto it = members.find(user);
        if (it != members.end())
            quality = it->second.quality;
    });
    if (quality < 0)
        return;
    const bool wantSmall = quality != KoRemoteQuality_High;
    const Road road = m_n.road();
    if (road && kind != MediaKind::Share)
        road->SetCameraWanted(user, wantSmall ? webrtc::StreamKind::CameraSmall : webrtc::StreamKind::CameraBig);
    NoteDownlink(road);
    m_received.Arrived(user, kind == MediaKind::Share ? ReceivedTally::Part::Share : ReceivedTally::Part::Camera,
                       f.data.size(), uint64_t(std::max(0, f.lostBefore)));
    DecodeInbound(user, kind, f.data, f.keyFrame, captureUs, f.referenceLost);
}

void RoadMedia::DecodeInbound(const std::string& user, MediaKind kind, const std::vector<uint8_t>& bytes, bool keyFrame,
                              int64_t captureUs, bool referenceLost)
{
    const VideoReceiveStream::Kind k = kind == MediaKind::Share        ? VideoReceiveStream::Kind::Share
                                       : kind == MediaKind::VideoSmall ? VideoReceiveStream::Kind::Small
                                                                       : VideoReceiveStream::Kind::Big;
    m_inbound.Video(user)->Push(k, bytes, keyFrame, captureUs, referenceLost);
}

void RoadMedia::OnSoundFrame(const std::string& user, uint32_t sequence, int64_t captureUs,
                             const std::vector<uint8_t>& payload, int64_t clockOffsetUs)
{
    // A member not listened to still sends (the SFU forwards regardless):
    // its packets are not kept, or the buffer the sound loop drops every
    // frame would fill again between two frames and, at the unmute, play
    // what was said during the mute.
    bool listened = false;
    if (!m_n.allMuted())
        m_n.members([&](RoomSession::Members& members, bool) {
            auto it = members.find(user);
            listened = it != members.end() && it->second.audio && !it->second.audioMuted;
        });
    if (!listened) {
        m_received.Arrived(user, ReceivedTally::Part::Sound, WireBytes(payload.size(), false), 0);
        return;
    }
    bool first = false;
    const std::shared_ptr<SoundReceiveStream> in = m_inbound.Sound(user, &first);
    const uint64_t lost = in->Put(sequence, captureUs, payload, clockOffsetUs, SteadyUs());
    m_received.Arrived(user, ReceivedTally::Part::Sound, WireBytes(payload.size(), false), lost);
    // The member's sound reaches this end from now on: its media path is up.
    if (first)
        m_n.report([user](IKoCloudRTCEngineCallback* cb) { cb->OnFirstRemoteAudioFrame(user.c_str()); });
}

void RoadMedia::OnEntered(uint64_t entry, const RoomMessage& m, long long ms, bool recovery)
{
    const int code = m.code;
    if (code == 0) {
        StartRoad(m.seat, entry);
        SendStream();
    }
    m_n.report([code, ms, recovery](IKoCloudRTCEngineCallback* cb) {
        if (code != 0)
            cb->OnError(code, "room entry refused");
        if (recovery && code == 0)
            cb->OnConnectionRecovery();
        else if (!recovery)
            cb->OnEnterRoom(code == 0, code == 0 ? ms : code);
    });
}

void RoadMedia::SendStream()
{
    uint64_t ticket = 0;
    m_n.describe([&](const Json::Value& stream) {
        Json::Value s = stream;
        s["type"] = "stream";
        ticket = Queue(std::move(s));
    });
    Flush(ticket);
}

void RoadMedia::OnRoomMessage(const RoomMessage& m)
{
    const std::string& user = m.user;
    switch (m.kind) {
    case RoomMessage::Kind::None:
    case RoomMessage::Kind::Entered:
        break;
    case RoomMessage::Kind::Watched:
        if (m_n.smallWatched)
            m_n.smallWatched(m.smallWatched);
        break;
    case RoomMessage::Kind::UserEnter: {
        const std::string name = m.userName;
        m_n.report([user, name](IKoCloudRTCEngineCallback* cb) { cb->OnUserEnter(user.c_str(), name.c_str()); });
        break;
    }
    case RoomMessage::Kind::Stream: {
        const bool audio = m.audio, video = m.video, sub = m.sub;
        bool subChanged = false;
        m_n.members([&](RoomSession::Members& members, bool) {
            RoomMember& r = members[user];
            m_received.Admit(user);
            r.audio = audio;
            r.video = video;
            r.level = m.level;
            subChanged = r.sub != sub;
            r.sub = sub;
            r.subWidth = m.subWidth;
            r.subHeight = m.subHeight;
            r.subFps = m.subFps;
        });
        m_n.report([user, audio, video, sub, subChanged](IKoCloudRTCEngineCallback* cb) {
            cb->OnUserStreamAvailable(user.c_str(), audio, video, sub);
            cb->OnUserAudioAvailable(user.c_str(), audio);
            cb->OnUserVideoAvailable(user.c_str(), video, 1);
            if (subChanged)
                cb->OnUserSubStreamAvailable(user.c_str(), sub);
        });
        break;
    }
    case RoomMessage::Kind::UserExit: {
        bool sharing = false;
        m_n.members([&](RoomSession::Members& members, bool) {
            auto it = members.find(user);
            sharing = it != members.end() && it->second.sub;
            members.erase(user);
            m_received.Forget(user);
        });
        m_inbound.Forget(user);
        m_n.report([user, sharing](IKoCloudRTCEngineCallback* cb) {
            if (sharing)
                cb->OnUserSubStreamAvailable(user.c_str(), false);
            cb->OnUserExit(user.c_str(), 0);
            cb->OnUserStreamUnavailable(user.c_str());
        });
        break;
    }
    case RoomMessage::Kind::Probed:
        if (m.hasSeq)
            m_n.probed(m.seq, m.upLoss, m.downLoss);
        break;
    case RoomMessage::Kind::Quality:
        m_n.members([&](RoomSession::Members& members, bool inRoom) {
            if (!inRoom || user.empty())
                return;
            RoomMember& r = members[user];
            m_received.Admit(user);
            r.up = TagKoCloudRTCNetworkQuality(m.up);
            r.down = TagKoCloudRTCNetworkQuality(m.down);
        });
        break;
    case RoomMessage::Kind::KeyFrame:
        // A new subscriber, or one that lost a picture, needs a fresh start.
        if (m.stream == "big" || m.stream == "small" || m.stream == "share")
            m_n.keyFrame(m.stream);
        break;
    case RoomMessage::Kind::Message: {
        const std::string message = m.text, sender = m.sender, receiver = m.receiver;
        const bool flag = m.flag;
        m_n.report([message, sender, receiver, flag](IKoCloudRTCEngineCallback* cb) {
            cb->OnReceivedMessage(message.c_str(), sender.c_str(), receiver.c_str(), flag);
        });
        break;
    }
    }
}

bool RoadMedia::ChangeRemote(const std::string& userId, bool inRoomOnly, const std::function<bool(RoomMember&)>& change)
{
    bool changed = false;
    m_n.members([&](RoomSession::Members& members, bool inRoom) {
        auto it = members.find(userId);
        changed = (!inRoomOnly || inRoom) && it != members.end() && change(it->second);
    });
    if (!changed)
        return false;
    SyncSubscription(userId);
    return true;
}

void RoadMedia::SyncSubscription(const std::string& userId)
{
    const bool allMuted = m_n.allMuted();
    const bool downPoor = m_downPoor.load();
    uint64_t ticket = 0;
    // Queued under the room's lock: two changes reach the cloud in the order
    // the members' table took them.
    m_n.members([&](RoomSession::Members& members, bool inRoom) {
        auto it = members.find(userId);
        if (!inRoom || it == members.end())
            return;
        RoomMember& r = it->second;
        const std::string video =
            !r.videoWanted() ? "none" : r.quality == KoRemoteQuality_High && !downPoor ? "big" : "small";
        const bool audio = !r.audioMuted && !allMuted;
        const bool share = r.subViewed;
        if (video == r.sentVideo && audio == r.sentAudio && share == r.sentShare)
            return;
        r.sentVideo = video;
        r.sentAudio = audio;
        r.sentShare = share;
        Json::Value s;
        s["type"] = "subscribe";
        s["userId"] = userId;
        s["video"] = video;
        s["audio"] = audio;
        s["share"] = share;
        ticket = Queue(std::move(s));
    });
    Flush(ticket);
}

void RoadMedia::NoteDownlink(const Road& road)
{
    // A poor downlink takes the small streams: the cloud hears of it, so
    // that their members send them.
    if (const bool poor = road && road->DownlinkPoor(); poor != m_downPoor.exchange(poor))
        SyncAllSubscriptions();
}

void RoadMedia::SyncAllSubscriptions()
{
    std::vector<std::string> users;
    m_n.members([&](RoomSession::Members& members, bool) {
        for (const auto& [user, r] : members)
            users.push_back(user);
    });
    for (const std::string& user : users)
        SyncSubscription(user);
}

bool RoadMedia::Subscribe(const std::string& userId, TagKoCloudRTCSubscribeStreamType type)
{
    return ChangeRemote(userId, true, [type](RoomMember& r) {
        // The type is a mask: camera and microphone together are 3.
        if (type & KoSubscribe_Video)
            r.subscribed = true;
        return true;
    });
}

bool RoadMedia::SetQuality(const std::string& userId, TagKoCloudRemoteVideoStreamQualityType quality)
{
    if (quality < KoRemoteQuality_Low || quality > KoRemoteQuality_High)
        return false;
    return ChangeRemote(userId, true, [quality](RoomMember& r) {
        r.quality = quality;
        return true;
    });
}

bool RoadMedia::ViewShare(const std::string& userId)
{
    return ChangeRemote(userId, true, [](RoomMember& r) {
        r.subViewed = true;
        return true;
    });
}

void RoadMedia::StopView(const std::string& userId)
{
    ChangeRemote(userId, false, [](RoomMember& r) {
        r.subscribed = false;
        return true;
    });
}

void RoadMedia::MuteSound(const std::string& userId, bool mute)
{
    ChangeRemote(userId, false, [mute](RoomMember& r) {
        r.audioMuted = mute;
        return true;
    });
}

void RoadMedia::MuteVideo(const std::string& userId, bool mute)
{
    ChangeRemote(userId, false, [mute](RoomMember& r) {
        r.videoMuted = mute;
        return true;
    });
}

bool RoadMedia::StopShareView(const std::string& userId)
{
    return ChangeRemote(userId, false, [](RoomMember& r) {
        const bool viewed = r.subViewed;
        r.subViewed = false;
        return viewed;
    });
}

void RoadMedia::SetQosPreference(int preference)
{
    if (preference != int(webrtc::QosPreference::Smooth) && preference != int(webrtc::QosPreference::Clarity)) {
        m_n.log("SetNetworkQosParam: preference " + std::to_string(preference) + " ignored");
        return;
    }
    m_qosPreference = preference;
    if (const Road road = m_n.road())
        road->SetQosPreference(webrtc::QosPreference(preference));
    m_n.log(std::string("SetNetworkQosParam: ") + (preference == 1 ? "smooth" : "clarity") + " first");
}

std::shared_ptr<VideoReceiveStream> RoadMedia::MakeVideoIn(const std::string& user)
{
    VideoReceiveStream::Events events;
    events.askKeyFrame = [this, user](VideoReceiveStream::Kind kind) {
        Json::Value loss;
        loss["type"] = "loss";
        loss["userId"] = user;
        loss["kind"] = VideoReceiveStream::KindName(kind);
        m_n.post(loss);
    };
    events.failed = [this, user](const std::string& error) {
        const std::string text = "picture of " + user + " not decoded: " + error;
        const int code = m_codes.videoDecoder;
        m_n.report([code, text](IKoCloudRTCEngineCallback* cb) { cb->OnError(code, text.c_str()); });
    };
    events.log = [this](const std::string& line) { m_n.log(line); };
    return std::make_shared<VideoReceiveStream>(std::move(events));
}

void RoadMedia::Show(const std::string& user, bool camera, I420Picture& picture)
{
    const TagKoCloudRTCStreamType stream = camera ? KoStream_Main : KoStream_Sub;
    auto wanted = [&](RoomMember& r) {
        return stream == KoStream_Main ? r.video && r.videoWanted() : r.sub && r.subViewed;
    };
    bool shown = false;
    m_n.members([&](RoomSession::Members& members, bool) {
        auto remote = members.find(user);
        shown = remote != members.end() && wanted(remote->second);
    });
    if (!shown)
        return;
    // Copied into the stream's slot; its own thread draws it and counts it.
    m_n.show(user, stream, FrameOf(picture, picture.captureUs));
}

// The stream stays off until its size changes; the caller is told once.
void RoadMedia::EncoderFailed(const std::string& stream, const std::string& error)
{
    m_n.log(stream + " encoder failed: " + error);
    const std::string text = stream + " pictures not encoded: " + error;
    const int code = stream == "share" ? m_codes.shareEncoder : m_codes.cameraEncoder;
    m_n.report([code, text](IKoCloudRTCEngineCallback* cb) { cb->OnError(code, text.c_str()); });
}

uint64_t RoadMedia::Queue(Json::Value message)
{
    std::lock_guard<std::mutex> lock(m_mu);
    m_outbox.push_back(std::move(message));
    return ++m_queued;
}

void RoadMedia::Flush(uint64_t ticket)
{
    if (ticket == 0)
        return;
    std::unique_lock<std::mutex> lock(m_mu);
    if (m_flushing) {
        // The thread handing the outbox on takes this one too.
        m_handedCv.wait(lock, [&] { return m_handed >= ticket; });
        return;
    }
    m_flushing = true;
    while (!m_outbox.empty()) {
        Json::Value message = std::move(m_outbox.front());
        m_outbox.pop_front();
        lock.unlock();
        m_n.post(message);
        lock.lock();
        ++m_handed;
        m_handedCv.notify_all();
    }
    m_flushing = false;
}

} // namespace kortc
