#pragma once
// The room's media on the road (the SFU): the road started from the seat
// the room's entry answer names, the members' frames off it to their
// decoders and sound buffers, the members as the room tells of them, what
// this end takes of their streams and what it sends, and an encoder's
// failure told to the user. Its own lock guards only the messages it has
// still to hand to the room, in the order they were made; it is never held
// while a neighbour is called.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/json.h>

#include "KoRTCEngine/IKoCloudRTCEngine.h"
#include "roommessage.h"
#include "roomsession.h"

namespace kortc::road {
class JanusRoad;
}
namespace kortc::webrtc {
struct ReceivedFrame;
}

namespace kortc {

class InboundMembers;
class ReceivedTally;
class VideoReceiveStream;
struct I420Picture;
enum class MediaKind : uint8_t;

class RoadMedia {
public:
    using Report = std::function<void(IKoCloudRTCEngineCallback*)>;
    using Road = std::shared_ptr<road::JanusRoad>;
    // `f(members, inRoom)` under the room's lock.
    using MembersUse = std::function<void(RoomSession::Members& members, bool inRoom)>;
    struct Neighbours {
        std::function<void(Report)> report;
        std::function<void(const std::string& line)> log;
        // The room: whether entry `entry` is the current one; its members;
        // a message to it (dropped without a connection).
        std::function<bool(uint64_t entry)> current;
        std::function<void(const MembersUse& use)> members;
        std::function<void(const Json::Value& message)> post;
        // The road the room keeps: the current one (null: none); `road` in
        // place of `old` for `entry` (false once the entry was left).
        std::function<Road()> road;
        std::function<bool(uint64_t entry, Road road, Road& old)> setRoad;
        // This end's sending: a key frame asked of "big", "small" or "share";
        // the uplink's word for the camera (kbps, the step's size and rate),
        // and no word yet.
        std::function<void(const std::string& stream)> keyFrame;
        // Whether any member takes this end's small stream (the cloud's word).
        std::function<void(bool watched)> smallWatched;
        std::function<void(int kbps, int width, int height, int fps)> uplink;
        std::function<void()> uplinkCleared;
        // Every member's sound muted at once.
        std::function<bool()> allMuted;
        // This end's stream description, handed to `put` while what it was
        // read from is still held (two descriptions leave in that order).
        std::function<void(const std::function<void(const Json::Value& stream)>& put)> describe;
        // The cloud's answer to a link probe: losses in percent.
        std::function<void(uint32_t seq, double upLoss, double downLoss)> probed;
        // A member's picture due now, to the render callback of its stream
        // (copied: `frame` points into the caller's picture).
        std::function<void(const std::string& user, TagKoCloudRTCStreamType stream, const KoCloudRTCVideoFrame& frame)>
            show;
    };
    // The codes of a failed encoder and a member's pictures not decoded, as
    // the user is told them.
    struct Codes {
        int cameraEncoder = 0, shareEncoder = 0, videoDecoder = 0;
    };

    RoadMedia(Neighbours neighbours, Codes codes, InboundMembers& inbound, ReceivedTally& received);
    RoadMedia(const RoadMedia&) = delete;
    RoadMedia& operator=(const RoadMedia&) = delete;

    // What a frame on the road takes on the wire: its RTP packets with
    // their headers (RTP, transport-wide sequence number, SRTP tag, UDP and
    // IPv4), which the statistics count.
    static size_t WireBytes(size_t frameBytes, bool video);

    // The room's answer to entry `entry`, on the socket's reader: in the
    // room, the road starts and this end's streams are told.
    void OnEntered(uint64_t entry, const RoomMessage& m, long long ms, bool recovery);
    void OnRoomMessage(const RoomMessage& m);
    // Tells the room what this end sends.
    void SendStream();
    // Applies `change` to a known member (in a room only, if asked) and tells
    // the cloud; false when there is no such member or `change` refuses.
    bool ChangeRemote(const std::string& userId, bool inRoomOnly, const std::function<bool(RoomMember&)>& change);
    // Tells the cloud which of the member's streams this end takes, when that changed.
    void SyncSubscription(const std::string& userId);
    // The same for every member (after every member's sound was muted or
    // heard again at once).
    void SyncAllSubscriptions();
    // Tells the cloud again what this end takes when the road's downlink turned poor or clean.
    void NoteDownlink(const Road& road);

    // This end's wishes of a member's streams, each told to the cloud when
    // it changed what this end takes. In a room only: taking the member's
    // streams (`type` a mask: its video bit takes the camera, the call is
    // accepted without it), the camera's quality (false out of range), the
    // share's view. Otherwise kept for the room to come.
    bool Subscribe(const std::string& userId, TagKoCloudRTCSubscribeStreamType type);
    bool SetQuality(const std::string& userId, TagKoCloudRemoteVideoStreamQualityType quality);
    bool ViewShare(const std::string& userId);
    void StopView(const std::string& userId);
    void MuteSound(const std::string& userId, bool mute);
    void MuteVideo(const std::string& userId, bool mute);
    // False when the share was not viewed.
    bool StopShareView(const std::string& userId);
    // 1 smooth, 2 clarity: for the road now and those to come; any other is
    // logged and ignored.
    void SetQosPreference(int preference);
    // The preference kept for the road; 0 while none was given.
    int QosPreference() const { return m_qosPreference; }
    // A sending stream's encoder refused ("camera" or "share").
    void EncoderFailed(const std::string& stream, const std::string& error);

    // A member's picture stream, decoding on a thread of its own: a lost
    // picture asks the member for a key frame through the room, a failure
    // is told to the user.
    std::shared_ptr<VideoReceiveStream> MakeVideoIn(const std::string& user);
    // A member's picture (camera or share) as it falls due: shown while this
    // end still takes that stream of the member.
    void Show(const std::string& user, bool camera, I420Picture& picture);

    // The road's handlers (public for a road of a test's own making).
    void StartRoad(const Json::Value& seat, uint64_t entry);
    void OnRoadFrame(const std::string& user, const webrtc::ReceivedFrame& frame);

private:
    // A member's video frame, whole, to its decoder (on the road's thread).
    // A lost frame before it that later ones build on makes the decoder wait
    // for a key frame and asks the sender for one through the cloud.
    void DecodeInbound(const std::string& user, MediaKind kind, const std::vector<uint8_t>& bytes, bool keyFrame,
                       int64_t captureUs, bool referenceLost);
    // A member's sound frame: its number in the stream, capture time on the
    // stream's own clock, and how far the sender's clock lies from that.
    void OnSoundFrame(const std::string& user, uint32_t sequence, int64_t captureUs,
                      const std::vector<uint8_t>& payload, int64_t clockOffsetUs);
    // Queued while what it says was read (in that order); its number.
    uint64_t Queue(Json::Value message);
    // Hands the outbox on until message `ticket` is out (another thread
    // handing it on meanwhile is waited for).
    void Flush(uint64_t ticket);

    const Neighbours m_n;
    const Codes m_codes;
    InboundMembers& m_inbound;
    ReceivedTally& m_received;
    std::atomic<int> m_qosPreference{0}; // 0 not set
    std::atomic<bool> m_downPoor{false}; // the road takes every member's small stream
    std::mutex m_mu;
    std::condition_variable m_handedCv;
    // Under m_mu: what is still to go, the numbers of the last queued and
    // last handed on, and whether a thread is handing it on.
    std::deque<Json::Value> m_outbox;
    uint64_t m_queued = 0, m_handed = 0;
    bool m_flushing = false;
};

} // namespace kortc
