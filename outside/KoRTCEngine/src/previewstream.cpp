#include "previewstream.h"

#include "cameraclip.h"
#include "pattern.h"

#include <chrono>
#include <vector>

namespace kortc {

PreviewStream::PreviewStream(RenderHub& render, Neighbours neighbours)
    : m_render(render), m_n(std::move(neighbours)), m_source([this] { return ShapeNow(); })
{
}

PreviewStream::PreviewStream(RenderHub& render, Source source) : m_render(render), m_source(std::move(source)) {}

PreviewStream::~PreviewStream() { Stop(); }

IKoCloudRTCVideoRenderCallback* PreviewStream::TestRendererLocked() const
{
    if (!m_testOn)
        return nullptr;
    return m_testRenderer ? m_testRenderer : m_localRenderer;
}

bool PreviewStream::Set(bool preview, bool on, IKoCloudRTCVideoRenderCallback* testCallback)
{
    std::thread ended;
    bool was;
    IKoCloudRTCVideoRenderCallback* testRenderer;
    uint64_t version;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        bool& flag = preview ? m_previewOn : m_testOn;
        was = flag;
        flag = on;
        if (!preview)
            m_testRenderer = on ? testCallback : nullptr;
        if ((m_previewOn || m_testOn) && !m_thread.joinable()) {
            m_thread = std::thread([this, generation = m_generation] { Loop(generation); });
        } else if (!m_previewOn && !m_testOn && m_thread.joinable()) {
            ++m_generation;
            m_cv.notify_all();
            ended = std::move(m_thread);
        }
        testRenderer = TestRendererLocked();
        version = ++m_attachVersion;
    }
    // A hand-over under way ends before the stop goes on.
    if (!on) {
        std::lock_guard<std::mutex> offer(m_offerMu);
    }
    // A detached test callback is never called again once this returns.
    m_render.Attach(RenderHub::Local(RenderHub::kCameraTest), testRenderer, version);
    if (preview && !on)
        m_render.Clear(RenderHub::Local(RenderHub::kPreview));
    if (ended.joinable())
        ended.join();
    return was;
}

bool PreviewStream::SetCamera(bool preview, bool on, IKoCloudRTCVideoRenderCallback* testCallback)
{
    const bool camera = m_n.anyCamera && m_n.anyCamera();
    if (!camera && on)
        return false;
    const bool inRoom = m_n.inRoom && m_n.inRoom();
    const bool was = Set(preview, on, testCallback);
    if (preview && was != on && inRoom && m_n.announce)
        m_n.announce();
    return on || was;
}

// The local user's pattern (or the clip) at the encoder's size and rate.
PreviewStream::Shape PreviewStream::ShapeNow() const
{
    Shape shape;
    int fps = 0;
    if (m_n.encoding)
        m_n.encoding(shape.width, shape.height, fps);
    shape.fps = fps > 0 ? fps : 25;
    shape.self = m_n.self ? m_n.self() : std::string();
    shape.clip = m_n.clip && m_n.clip();
    return shape;
}

void PreviewStream::SetLocalRenderer(IKoCloudRTCVideoRenderCallback* callback)
{
    IKoCloudRTCVideoRenderCallback* testRenderer;
    uint64_t version;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_localRenderer = callback;
        testRenderer = TestRendererLocked();
        version = ++m_attachVersion;
    }
    // Each waits for a picture being drawn by the callback it replaces.
    m_render.Attach(RenderHub::Local(RenderHub::kPreview), callback, version);
    m_render.Attach(RenderHub::Local(RenderHub::kCameraTest), testRenderer, version);
}

bool PreviewStream::PreviewOn() const
{
    std::lock_guard<std::mutex> lock(m_mu);
    return m_previewOn;
}

bool PreviewStream::TestOn() const
{
    std::lock_guard<std::mutex> lock(m_mu);
    return m_testOn;
}

void PreviewStream::Stop()
{
    Set(true, false);
    Set(false, false);
}

PreviewStream::Counts PreviewStream::Totals() const
{
    std::lock_guard<std::mutex> lock(m_mu);
    return m_counts;
}

void PreviewStream::Loop(uint64_t generation)
{
    uint32_t frame = 0;
    std::vector<char> buffer;
    const auto ending = [this, generation] { return generation != m_generation || (!m_previewOn && !m_testOn); };
    // The owner's figures are read with no lock of this stream held; the
    // wait keeps the rate of the picture before.
    Shape shape = m_source();
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mu);
            if (m_cv.wait_for(lock, std::chrono::milliseconds(1000 / (shape.fps > 0 ? shape.fps : 25)), ending))
                return;
        }
        shape = m_source();
        ++frame;
        IKoCloudRTCVideoRenderCallback *preview, *test;
        const auto watchers = [&] {
            std::lock_guard<std::mutex> lock(m_mu);
            preview = m_previewOn ? m_localRenderer : nullptr;
            test = TestRendererLocked();
        };
        watchers();
        // An open camera nobody watches here (its pictures only sent) draws nothing.
        if (!preview && !test)
            continue;
        KoCloudRTCVideoFrame f =
            shape.clip ? CameraClipFrame(frame, shape.width, shape.height, buffer)
                       : PatternFrame(shape.self, KoStream_Main, frame, shape.width, shape.height, buffer);
        // Asked again with the hand-over held: a stop in between is seen.
        std::lock_guard<std::mutex> offer(m_offerMu);
        watchers();
        // Drawn on the render threads: a slow callback leaves this loop on time.
        const bool toPreview =
            preview && m_render.Offer(RenderHub::Local(RenderHub::kPreview), shape.self, KoStream_Main, f);
        const bool toTest = test && test != preview &&
                            m_render.Offer(RenderHub::Local(RenderHub::kCameraTest), shape.self, KoStream_Main, f);
        std::lock_guard<std::mutex> lock(m_mu);
        ++m_counts.drawn;
        m_counts.preview += toPreview ? 1 : 0;
        m_counts.test += toTest ? 1 : 0;
    }
}

} // namespace kortc
