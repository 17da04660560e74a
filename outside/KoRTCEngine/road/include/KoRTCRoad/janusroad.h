#pragma once
// A member's media through the SFU: its streams published on one peer
// link, every other member's streams taken on one subscribing link, with
// the SFU's signalling between them. Frames come out named by the member
// and the stream they belong to.
//
// Every call returns at once; callbacks run on the links' and the
// signalling's threads and must not destroy the road.

#include "KoRTCJanus/videoroomclient.h"
#include "KoRTCWebRtc/peerlink.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kortc::road {

using webrtc::StreamKind;

struct RoadCallbacks {
    // A frame of `user`'s stream (kind and data in the frame).
    std::function<void(const std::string& user, const webrtc::ReceivedFrame&)> frame;
    // The far end (the SFU for a member) asks for a key frame of this stream.
    std::function<void(StreamKind)> keyFrameRequest;
    // A member's share whose packets come but which gives no frame:
    // before its first key frame nothing of it is handed on, so a decoder
    // never learns it waits. The road asks the SFU for one (at most once a
    // second); this asks the member too, whom the SFU's request may not reach.
    std::function<void(const std::string& user, StreamKind)> keyFrameWanted;
    std::function<void(int bps, const webrtc::VideoStep&)> targetBitrate;
    // Members publishing (their streams' kinds) and gone.
    std::function<void(const std::string& user, const std::vector<StreamKind>&)> publisher;
    std::function<void(const std::string& user)> publisherGone;
    std::function<void()> reconnecting; // a media path was lost
    std::function<void()> recovered;    // media flows again on every path
    // The room could not be joined or published to: code and reason.
    std::function<void(int code, const std::string& why)> failed;
    std::function<void(const std::string&)> log;
};

class JanusRoad final {
public:
    JanusRoad(std::vector<StreamKind> sends, RoadCallbacks callbacks);
    ~JanusRoad();
    JanusRoad(const JanusRoad&) = delete;
    JanusRoad& operator=(const JanusRoad&) = delete;

    // Joins the room the cloud's entry named and publishes.
    void Start(const janus::RoomEntry& entry);
    bool PushFrame(StreamKind kind, const uint8_t* data, size_t size, bool keyFrame, int64_t timestampUs,
                   int temporalLayer = -1);
    // The publishing link's pictures wait past their bound (false unpublished).
    bool PicturesBacklogged() const;
    // A key frame of that member's stream.
    void RequestKeyFrame(const std::string& user, StreamKind kind);
    // SetNetworkQosParam's preference for the publishing link's steps down
    // (frame rate or size first); kept for a link made later.
    void SetQosPreference(webrtc::QosPreference preference);
    // The camera's own size and rate, from which the publishing link's steps
    // are made; kept for a link made later.
    void SetVideoSource(const webrtc::VideoStep& source);
    // The camera stream wanted of a member (big or small). The subscription
    // carries one camera stream of each member: this one, or the small one
    // while this end's downlink is poor.
    void SetCameraWanted(const std::string& user, StreamKind kind);
    // Whether the downlink is poor now (every member's small stream taken).
    bool DownlinkPoor() const;
    webrtc::LinkStats PublishStats() const;
    webrtc::LinkStats SubscribeStats() const;
    // The subscription's streams by the member they come from.
    std::map<std::string, std::vector<webrtc::ReceiveStreamStats>> MemberStats() const;
    // Ends both links and the session; nothing is reported after it.
    void Stop();

    struct Impl;

private:
    std::shared_ptr<Impl> m;
    std::function<void()> m_closeCallbacks; // after it the owner's callbacks are never called
};

} // namespace kortc::road
