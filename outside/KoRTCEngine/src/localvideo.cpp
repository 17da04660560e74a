// The local camera's picture: the pattern (or the table's clip) for the
// preview and the device test, handed to their render callbacks' slots.

#include "engine.h"

namespace kortc {

void Engine::StartCameraDeviceTest(IKoCloudRTCVideoRenderCallback* callback)
{
    Log("camera test");
    // Without a callback of its own the test draws for the local renderer,
    // as the client's helper asks for it.
    m_preview.SetCamera(false, true, callback);
}

void Engine::StopCameraDeviceTest() { m_preview.SetCamera(false, false, nullptr); }

bool Engine::StartLocalPreview(KoWindowHandle) { return m_preview.SetCamera(true, true, nullptr); }

bool Engine::StopLocalPreview() { return m_preview.SetCamera(true, false, nullptr); }

PreviewStream::Neighbours Engine::PreviewNeighbours()
{
    PreviewStream::Neighbours n;
    n.encoding = [this](int& width, int& height, int& fps) {
        const CameraSend::Encoding encoding = m_camera.GetEncoding();
        width = encoding.width;
        height = encoding.height;
        fps = encoding.fps;
    };
    n.self = [this] { return m_session.SelfId(); };
    n.clip = [this] { return m_localDevices.ClipChosen(); };
    n.anyCamera = [this] { return m_localDevices.AnyCamera(); };
    n.inRoom = [this] { return m_session.InRoom(); };
    n.announce = [this] { m_roadMedia.SendStream(); };
    return n;
}

void Engine::SetLocalVideoRenderCallback(TagKoCloudRTCPixelFormat, IKoCloudRTCVideoRenderCallback* callback)
{
    m_preview.SetLocalRenderer(callback);
}

void Engine::SetLocalVideoMirror(bool) {}

} // namespace kortc
