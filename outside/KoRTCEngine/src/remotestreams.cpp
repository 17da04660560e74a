// What this end takes of each member's streams: the subscription the cloud
// is told of, and the render callbacks of the members' pictures.

#include "engine.h"

namespace kortc {

bool Engine::ChangeRemote(const std::string& userId, bool inRoomOnly, const std::function<bool(Remote&)>& change)
{
    if (!m_session.WithMembers([&](RoomSession::Members& members, bool inRoom) {
            auto it = members.find(userId);
            return (!inRoomOnly || inRoom) && it != members.end() && change(it->second);
        }))
        return false;
    SyncSubscription(userId);
    return true;
}

bool Engine::StartRemoteStream(const char* userId, TagKoCloudRTCSubscribeStreamType type, KoWindowHandle)
{
    return ChangeRemote(userId ? userId : "", true, [type](Remote& r) {
        // The type is a mask: camera and microphone together are 3.
        if (type & KoSubscribe_Video)
            r.subscribed = true;
        return true;
    });
}

void Engine::StopRemoteView(const char* userId)
{
    ChangeRemote(userId ? userId : "", false, [](Remote& r) {
        r.subscribed = false;
        return true;
    });
}

void Engine::SyncSubscription(const std::string& userId)
{
    // One at a time, so that two changes reach the cloud in the order they were told.
    std::lock_guard<std::mutex> lock(m_subscribeMu);
    const bool allMuted = m_sound.AllMuted();
    Json::Value s;
    const bool changed = m_session.WithMembers([&](RoomSession::Members& members, bool inRoom) {
        auto it = members.find(userId);
        if (!inRoom || it == members.end())
            return false;
        Remote& r = it->second;
        const std::string video = !r.videoWanted() ? "none" : r.quality == KoRemoteQuality_High ? "big" : "small";
        const bool audio = !r.audioMuted && !allMuted;
        const bool share = r.subViewed;
        if (video == r.sentVideo && audio == r.sentAudio && share == r.sentShare)
            return false;
        r.sentVideo = video;
        r.sentAudio = audio;
        r.sentShare = share;
        s["type"] = "subscribe";
        s["userId"] = userId;
        s["video"] = video;
        s["audio"] = audio;
        s["share"] = share;
        return true;
    });
    if (changed)
        m_session.Post(s);
}

void Engine::SetRemoteVideoRenderCallback(const char* userId, TagKoCloudRTCStreamType streamType, TagKoCloudRTCPixelFormat,
                                          IKoCloudRTCVideoRenderCallback* callback)
{
    // Waits for a frame being drawn, so a detached callback is never called
    // again (unless the callback detaches itself: that call is its last).
    m_render.Attach(RenderHub::Remote(userId ? userId : "", streamType), callback, ++m_attachVersion);
}

bool Engine::SetRemoteVideoStreamType(const char* userId, TagKoCloudRemoteVideoStreamQualityType quality)
{
    if (quality < KoRemoteQuality_High || quality > KoRemoteQuality_Low)
        return false;
    return ChangeRemote(userId ? userId : "", true, [quality](Remote& r) {
        r.quality = quality;
        return true;
    });
}

void Engine::MuteRemoteAudio(const char* userId, bool mute)
{
    ChangeRemote(userId ? userId : "", false, [mute](Remote& r) {
        r.audioMuted = mute;
        return true;
    });
}

void Engine::MuteRemoteVideoStream(const char* userId, bool mute)
{
    ChangeRemote(userId ? userId : "", false, [mute](Remote& r) {
        r.videoMuted = mute;
        return true;
    });
}

void Engine::MuteAllRemoteAudio(bool mute)
{
    std::vector<std::string> users;
    m_sound.SetAllMuted(mute);
    m_session.WithMembers([&](RoomSession::Members& members, bool) {
        for (const auto& [user, r] : members)
            users.push_back(user);
    });
    for (const std::string& user : users)
        SyncSubscription(user);
}

} // namespace kortc
