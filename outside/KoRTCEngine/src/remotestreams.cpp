// What this end takes of each member's streams: the subscription the cloud
// is told of, and the render callbacks of the members' pictures.

#include "engine.h"

namespace kortc {

bool Engine::StartRemoteStream(const char* userId, TagKoCloudRTCSubscribeStreamType type, KoWindowHandle)
{
    return m_roadMedia.Subscribe(userId ? userId : "", type);
}

void Engine::StopRemoteView(const char* userId) { m_roadMedia.StopView(userId ? userId : ""); }

void Engine::SetRemoteVideoRenderCallback(const char* userId, TagKoCloudRTCStreamType streamType, TagKoCloudRTCPixelFormat,
                                          IKoCloudRTCVideoRenderCallback* callback)
{
    // Waits for a frame being drawn, so a detached callback is never called
    // again (unless the callback detaches itself: that call is its last).
    m_render.Attach(RenderHub::Remote(userId ? userId : "", streamType), callback, ++m_attachVersion);
}

bool Engine::SetRemoteVideoStreamType(const char* userId, TagKoCloudRemoteVideoStreamQualityType quality)
{
    return m_roadMedia.SetQuality(userId ? userId : "", quality);
}

void Engine::MuteRemoteAudio(const char* userId, bool mute) { m_roadMedia.MuteSound(userId ? userId : "", mute); }

void Engine::MuteRemoteVideoStream(const char* userId, bool mute) { m_roadMedia.MuteVideo(userId ? userId : "", mute); }

void Engine::MuteAllRemoteAudio(bool mute)
{
    m_sound.SetAllMuted(mute);
    m_roadMedia.SyncAllSubscriptions();
}

} // namespace kortc
