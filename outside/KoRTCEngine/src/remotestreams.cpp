// What this end takes of each member's streams: the subscription the cloud
// is told of, and the render callbacks of the members' pictures.

#include "engine.h"

namespace kortc {

bool Engine::StartRemoteStream(const char* userId, TagKoCloudRTCSubscribeStreamType type, KoWindowHandle)
{
    return m_roadMedia.ChangeRemote(userId ? userId : "", true, [type](Remote& r) {
        // The type is a mask: camera and microphone together are 3.
        if (type & KoSubscribe_Video)
            r.subscribed = true;
        return true;
    });
}

void Engine::StopRemoteView(const char* userId)
{
    m_roadMedia.ChangeRemote(userId ? userId : "", false, [](Remote& r) {
        r.subscribed = false;
        return true;
    });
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
    return m_roadMedia.ChangeRemote(userId ? userId : "", true, [quality](Remote& r) {
        r.quality = quality;
        return true;
    });
}

void Engine::MuteRemoteAudio(const char* userId, bool mute)
{
    m_roadMedia.ChangeRemote(userId ? userId : "", false, [mute](Remote& r) {
        r.audioMuted = mute;
        return true;
    });
}

void Engine::MuteRemoteVideoStream(const char* userId, bool mute)
{
    m_roadMedia.ChangeRemote(userId ? userId : "", false, [mute](Remote& r) {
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
        m_roadMedia.SyncSubscription(user);
}

} // namespace kortc
