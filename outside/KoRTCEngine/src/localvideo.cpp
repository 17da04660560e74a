// The local camera's picture: the pattern (or the table's clip) for the
// preview and the device test, handed to their render callbacks' slots.

#include "engine.h"

#include "cameraclip.h"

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
    std::thread ended;
    bool answer = true;
    bool tellRoom = false;
    IKoCloudRTCVideoRenderCallback* testRenderer = nullptr;
    uint64_t version = 0;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        LoadDevicesLocked();
        if (on && m_devices.cameras.empty())
            return false;
        bool& flag = preview ? m_previewOn : m_cameraTestOn;
        const bool was = flag;
        flag = on;
        if (!preview)
            m_cameraTestRenderer = on ? testCallback : nullptr;
        if ((m_previewOn || m_cameraTestOn) && !m_previewThread.joinable()) {
            m_previewThread = std::thread([this, generation = m_previewGeneration] { PreviewLoop(generation); });
        } else if (!m_previewOn && !m_cameraTestOn && m_previewThread.joinable()) {
            ++m_previewGeneration;
            m_previewCv.notify_all();
            ended = std::move(m_previewThread);
        }
        if (!on)
            answer = was; // stopping answers whether it ran
        tellRoom = preview && was != on && m_inRoom;
        testRenderer = m_cameraTestOn ? (m_cameraTestRenderer ? m_cameraTestRenderer : m_localRenderer) : nullptr;
        version = ++m_attachVersion;
    }
    // A hand-over under way ends before the stop goes on.
    if (!on) {
        std::lock_guard<std::mutex> offer(m_previewOfferMu);
    }
    // A detached test callback is never called again once this returns.
    m_render.Attach(RenderHub::Local(RenderHub::kCameraTest), testRenderer, version);
    if (preview && !on)
        m_render.Clear(RenderHub::Local(RenderHub::kPreview));
    if (ended.joinable())
        ended.join();
    // The members learn that the camera's picture comes or goes.
    if (tellRoom)
        SendStream();
    return answer;
}

// The camera's picture: the local user's pattern at the encoder's size and
// rate, for the local renderer while previewing and for the device test.
void Engine::PreviewLoop(uint64_t generation)
{
    uint32_t frame = 0;
    std::vector<char> buffer;
    for (;;) {
        int fps, width, height;
        std::string self;
        bool clip;
        {
            std::unique_lock<std::mutex> lock(m_mu);
            fps = m_fps > 0 ? m_fps : 25;
            if (m_previewCv.wait_for(lock, std::chrono::milliseconds(1000 / fps), [this, generation] {
                    return generation != m_previewGeneration || (!m_previewOn && !m_cameraTestOn);
                }))
                return;
            width = m_width;
            height = m_height;
            self = m_selfId;
            // Only a table names the clip (reading it watches no system devices).
            if (!DeviceTableFile().empty())
                LoadDevicesLocked();
            const DeviceEntry* cam = ChooseDevice(m_devices.cameras, m_cameraId, "");
            clip = cam && cam->clip;
        }
        ++frame;
        IKoCloudRTCVideoRenderCallback *preview, *test;
        const auto watchers = [&] {
            std::lock_guard<std::mutex> lock(m_mu);
            preview = m_previewOn ? m_localRenderer : nullptr;
            test = m_cameraTestOn ? (m_cameraTestRenderer ? m_cameraTestRenderer : m_localRenderer) : nullptr;
        };
        watchers();
        // An open camera nobody watches here (its pictures only sent) draws nothing.
        if (!preview && !test)
            continue;
        KoCloudRTCVideoFrame f = clip ? CameraClipFrame(frame, width, height, buffer)
                                      : PatternFrame(self, KoStream_Main, frame, width, height, buffer);
        // Asked again with the hand-over held: a stop in between is seen.
        std::lock_guard<std::mutex> offer(m_previewOfferMu);
        watchers();
        // Drawn on the render threads: a slow callback leaves this loop on time.
        if (preview)
            m_render.Offer(RenderHub::Local(RenderHub::kPreview), self, KoStream_Main, f);
        if (test && test != preview)
            m_render.Offer(RenderHub::Local(RenderHub::kCameraTest), self, KoStream_Main, f);
    }
}

bool Engine::StartLocalPreview(KoWindowHandle) { return SetCameraRunning(true, true, nullptr); }

bool Engine::StopLocalPreview() { return SetCameraRunning(true, false, nullptr); }

void Engine::SetLocalVideoRenderCallback(TagKoCloudRTCPixelFormat, IKoCloudRTCVideoRenderCallback* callback)
{
    IKoCloudRTCVideoRenderCallback* testRenderer;
    uint64_t version;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_localRenderer = callback;
        testRenderer = m_cameraTestOn ? (m_cameraTestRenderer ? m_cameraTestRenderer : m_localRenderer) : nullptr;
        version = ++m_attachVersion;
    }
    // Each waits for a picture being drawn by the callback it replaces.
    m_render.Attach(RenderHub::Local(RenderHub::kPreview), callback, version);
    m_render.Attach(RenderHub::Local(RenderHub::kCameraTest), testRenderer, version);
}

void Engine::SetLocalVideoMirror(bool) {}

} // namespace kortc
