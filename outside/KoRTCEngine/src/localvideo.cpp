// The local camera's picture: the pattern (or the table's clip) for the
// preview and the device test, handed to their render callbacks' slots.

#include "engine.h"

#include <cstring>

namespace kortc {

uint32_t Engine::PatternKey(const std::string& userId, int streamType)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : userId)
        h = (h ^ c) * 16777619u;
    return h ^ uint32_t(streamType * 0x9e3779b9u);
}

void Engine::DrawPattern(const std::string& userId, int streamType, uint32_t frame, int width, int height,
                         std::vector<char>& out)
{
    const uint32_t key = PatternKey(userId, streamType);
    const size_t ySize = size_t(width) * size_t(height);
    out.resize(ySize + ySize / 2);
    for (int y = 0; y < height; ++y) {
        char* row = out.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x)
            row[x] = char((uint32_t(x + y) + frame * 4 + key) & 0xff);
    }
    std::memset(out.data() + ySize, char((key >> 8) & 0xff), ySize / 4);
    std::memset(out.data() + ySize + ySize / 4, char((key >> 16) & 0xff), ySize / 4);
    std::memcpy(out.data(), &frame, sizeof(frame));
}

KoCloudRTCVideoFrame Engine::PatternFrame(const std::string& userId, int streamType, uint32_t frame, int width,
                                          int height, std::vector<char>& buffer)
{
    DrawPattern(userId, streamType, frame, width, height, buffer);
    KoCloudRTCVideoFrame f{};
    f.videoFormat = KoPixel_I420;
    f.data = buffer.data();
    f.length = uint32_t(buffer.size());
    f.width = uint32_t(width);
    f.height = uint32_t(height);
    f.timestamp = uint64_t(frame);
    return f;
}

void Engine::StartCameraDeviceTest(IKoCloudRTCVideoRenderCallback* callback)
{
    Log("camera test");
    // Without a callback of its own the test draws for the local renderer,
    // as the client's helper asks for it.
    SetCameraRunning(false, true, callback);
}

void Engine::StopCameraDeviceTest() { SetCameraRunning(false, false, nullptr); }

bool Engine::SetCameraRunning(bool preview, bool on, IKoCloudRTCVideoRenderCallback* testCallback)
{
    if (!m_localDevices.AnyCamera() && on)
        return false;
    bool inRoom;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        inRoom = m_session.InRoom();
    }
    const bool was = m_preview.Set(preview, on, testCallback);
    // The members learn that the camera's picture comes or goes.
    if (preview && was != on && inRoom)
        m_roadMedia.SendStream();
    return on || was; // stopping answers whether it ran
}

// The camera's picture: the local user's pattern at the encoder's size and
// rate, for the local renderer while previewing and for the device test.
PreviewStream::Shape Engine::PreviewShape()
{
    PreviewStream::Shape shape;
    const CameraSend::Encoding encoding = m_camera.GetEncoding();
    shape.fps = encoding.fps > 0 ? encoding.fps : 25;
    shape.width = encoding.width;
    shape.height = encoding.height;
    shape.self = m_session.SelfId();
    shape.clip = m_localDevices.ClipChosen();
    return shape;
}

bool Engine::StartLocalPreview(KoWindowHandle) { return SetCameraRunning(true, true, nullptr); }

bool Engine::StopLocalPreview() { return SetCameraRunning(true, false, nullptr); }

void Engine::SetLocalVideoRenderCallback(TagKoCloudRTCPixelFormat, IKoCloudRTCVideoRenderCallback* callback)
{
    m_preview.SetLocalRenderer(callback);
}

void Engine::SetLocalVideoMirror(bool) {}

} // namespace kortc
