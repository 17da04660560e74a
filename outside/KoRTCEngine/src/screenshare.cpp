#include "screenshare.h"
#include "i420frame.h"

#include <algorithm>
#include <chrono>

namespace kortc {

using platform::x11::Image;

ScreenShare::ScreenShare(int fps, Events events) : m_fps(fps), m_events(std::move(events)) {}

ScreenShare::~ScreenShare()
{
    Stop();
}

void ScreenShare::Start(GrabberPtr grabber, const Source& source)
{
    Stop();
    std::lock_guard<std::mutex> calls(m_threadMu);
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_running = true;
        m_reduced = false;
    }
    m_thread = std::thread([this, grabber = std::move(grabber), source] { Loop(grabber, source); });
}

bool ScreenShare::Stop()
{
    std::lock_guard<std::mutex> calls(m_threadMu);
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_running = false;
        m_cv.notify_all();
    }
    if (!m_thread.joinable())
        return false;
    m_thread.join();
    return true;
}

void ScreenShare::Reduce()
{
    std::lock_guard<std::mutex> lock(m_mu);
    m_reduced = true;
}

void ScreenShare::Exclude(KoWindowHandle window)
{
    std::lock_guard<std::mutex> lock(m_mu);
    if (window && std::find(m_excluded.begin(), m_excluded.end(), window) == m_excluded.end())
        m_excluded.push_back(window);
}

void ScreenShare::Include(KoWindowHandle window)
{
    std::lock_guard<std::mutex> lock(m_mu);
    m_excluded.erase(std::remove(m_excluded.begin(), m_excluded.end(), window), m_excluded.end());
}

void ScreenShare::Loop(GrabberPtr grabber, Source source)
{
    using namespace std::chrono;
    const auto begin = steady_clock::now();
    auto next = begin;
    std::vector<char> i420;
    bool started = false, hidden = false;
    auto report = [this](KoCloudWindowCaptureEvent e, bool first) {
        if (m_events.event)
            m_events.event(e, first);
    };
    for (;;) {
        std::vector<KoWindowHandle> excluded;
        bool reduced;
        {
            std::unique_lock<std::mutex> lock(m_mu);
            if (m_cv.wait_until(lock, next, [this] { return !m_running; }))
                return;
            excluded = m_excluded;
            reduced = m_reduced;
        }
        next = std::max(next + milliseconds(1000 / m_fps), steady_clock::now());
        platform::x11::ScreenArea area = source.area;
        if (source.window) {
            if (!grabber->WindowArea(source.handle, area.x, area.y, area.width, area.height)) {
                // The window is gone: the capture has failed and ends.
                if (m_events.log)
                    m_events.log("shared window lost");
                {
                    std::lock_guard<std::mutex> lock(m_mu);
                    m_running = false;
                }
                if (m_events.ended)
                    m_events.ended();
                report(KoCaptureEvent_Error, false);
                return;
            }
            const bool viewable = grabber->IsViewable(source.handle);
            if (viewable == hidden) {
                hidden = !viewable;
                if (started)
                    report(hidden ? KoCaptureEvent_Paused : KoCaptureEvent_Started, false);
            }
            if (hidden)
                continue;
        }
        Image shot;
        // A shared window goes out as it is, whatever lies over it.
        const bool own = source.window && grabber->HasOwnWindowContent() && grabber->GrabWindow(source.handle, shot);
        // Excluded windows (the sharer's own bar, dialogs, an annotation
        // layer) are left out: what lies beneath them is composed again, so
        // the watchers see the desktop there, not the window nor a cover.
        std::vector<uintptr_t> leftOut, kept;
        if (!own)
            for (KoWindowHandle w : excluded)
                if (w != source.handle && grabber->IsViewable(w))
                    leftOut.push_back(uintptr_t(w));
        if (!own && !(leftOut.empty() ? grabber->GrabArea(area.x, area.y, area.width, area.height, shot)
                                      : grabber->GrabAreaLeavingOut(area.x, area.y, area.width, area.height, leftOut,
                                                                    shot, &kept)))
            continue; // off the desktop for now
        // Where the picture's top-left corner lies on the desktop.
        const int left = own ? area.x : std::max(area.x, 0), top = own ? area.y : std::max(area.y, 0);
        // One the server could not compose away (no Composite, or not read
        // yet) is covered rather than shown; a translucent layer stays, as
        // covering it would hide the whole desktop beneath.
        for (uintptr_t w : kept) {
            int x, y, width, height;
            if (!grabber->IsTranslucent(w) && grabber->WindowArea(w, x, y, width, height))
                platform::x11::FillRect(shot, x - left, y - top, width, height, 0xff000000u);
        }
        platform::x11::CursorImage pointer;
        if (m_cursor && grabber->Cursor(pointer))
            platform::x11::DrawCursor(shot, left, top, pointer);
        if (reduced) {
            Image half;
            platform::x11::ScaleImage(shot, std::max(2, shot.width / 2), std::max(2, shot.height / 2), half);
            shot = std::move(half);
        }
        int width, height;
        platform::x11::ImageToI420(shot, i420, width, height);
        if (width == 0 || height == 0)
            continue;
        const KoCloudRTCVideoFrame f = I420Frame(i420.data(), i420.size(), width, height,
                                                 uint64_t(duration_cast<milliseconds>(steady_clock::now() - begin).count()));
        if (m_events.picture)
            m_events.picture(f);
        if (!started) {
            started = true;
            report(KoCaptureEvent_Started, true);
        }
    }
}

} // namespace kortc
