// The engine's sharing: lists of displays and windows, thumbnails, and the
// share sub-stream grabbed from the X screen.

#include "engine.h"

#include <algorithm>

namespace kortc {

using platform::x11::Image;

GrabberPtr Engine::Grabber()
{
    std::string error;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        if (m_grabber)
            return m_grabber;
        m_grabber = platform::x11::Grabber::Open(nullptr, &error);
        if (m_grabber)
            return m_grabber;
    }
    Log("no screen to grab: " + error);
    return nullptr;
}

IKoCloudRTCDisplaySourceCollection* Engine::GetDisplaySources()
{
    const GrabberPtr grabber = Grabber();
    std::vector<platform::x11::ScreenArea> screens;
    if (grabber)
        screens = grabber->Screens();
    auto same = [&screens](const std::vector<platform::x11::ScreenArea>& old) {
        return std::equal(old.begin(), old.end(), screens.begin(), screens.end(), [](const auto& a, const auto& b) {
            return a.name == b.name && a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height &&
                   a.primary == b.primary;
        });
    };
    std::lock_guard<std::mutex> lock(m_mu);
    if (!m_displays || !same(m_displays->screens())) {
        if (m_displays)
            m_retiredLists.push_back(m_displays);
        m_displays = std::make_shared<DisplaySourceList>(grabber, std::move(screens));
    }
    return m_displays.get();
}

IKoCloudRTCWindowSourceCollection* Engine::GetWindowSources()
{
    const GrabberPtr grabber = Grabber();
    std::vector<platform::x11::WindowInfo> windows;
    if (grabber)
        windows = grabber->Windows();
    auto same = [&windows](const std::vector<platform::x11::WindowInfo>& old) {
        return std::equal(old.begin(), old.end(), windows.begin(), windows.end(), [](const auto& a, const auto& b) {
            return a.window == b.window && a.title == b.title && a.className == b.className && a.pid == b.pid;
        });
    };
    std::lock_guard<std::mutex> lock(m_mu);
    if (!m_windows || !same(m_windows->windows())) {
        if (m_windows)
            m_retiredLists.push_back(m_windows);
        m_windows = std::make_shared<WindowSourceList>(std::move(windows));
    }
    return m_windows.get();
}

IKoCloudRTCThumbnailRenderer* Engine::GetThumbnailRenderer()
{
    const GrabberPtr grabber = Grabber();
    std::lock_guard<std::mutex> lock(m_mu);
    if (!m_thumbnails)
        m_thumbnails = std::make_unique<ThumbnailRenderer>(grabber);
    return m_thumbnails.get();
}

bool Engine::StartDisplayShare(int displayIndex)
{
    const GrabberPtr grabber = Grabber();
    if (!grabber)
        return false;
    const std::vector<platform::x11::ScreenArea> screens = grabber->Screens();
    if (displayIndex < 0 || size_t(displayIndex) >= screens.size()) {
        Log("StartDisplayShare: no display " + std::to_string(displayIndex));
        return false;
    }
    ShareSource source;
    source.area = screens[size_t(displayIndex)];
    return StartShare(source);
}

bool Engine::StartWindowShare(KoWindowHandle window)
{
    const GrabberPtr grabber = Grabber();
    int x, y, w, h;
    if (!grabber || !window || !grabber->WindowArea(window, x, y, w, h)) {
        Log("StartWindowShare: no such window");
        return false;
    }
    ShareSource source;
    source.window = true;
    source.handle = window;
    source.area.x = x;
    source.area.y = y;
    source.area.width = w;
    source.area.height = h;
    return StartShare(source);
}

bool Engine::StopDisplayShare() { return StopShare(); }
bool Engine::StopWindowShare() { return StopShare(); }

bool Engine::StartShare(const ShareSource& source)
{
    StopShare(); // one share at a time
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_inputShare = 0; // a capture input's pictures no longer go out
        m_sharing = true;
        m_shareReduced = false;
        m_shareFrames = 0;
        m_shareWidth = source.area.width & ~1;
        m_shareHeight = source.area.height & ~1;
    }
    Log(source.window ? "share window" : "share display " + source.area.name);
    {
        std::lock_guard<std::mutex> share(m_shareMu); // an input's picture being encoded finishes first
        StartShareStream(); // a new share starts with a key frame
    }
    m_shareThread = std::thread([this, source] { ShareLoop(source); });
    SendStream();
    return true;
}

bool Engine::StopShare()
{
    bool was;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        was = m_shareThread.joinable();
        m_sharing = false;
        m_shareCv.notify_all();
    }
    if (m_shareThread.joinable())
        m_shareThread.join();
    if (was) {
        // The share's encoder is not kept open between shares.
        std::lock_guard<std::mutex> share(m_shareMu);
        IdleShareStream();
    }
    if (was) {
        SendStream();
        Report_([](IKoCloudRTCEngineCallback* cb) { cb->OnWindowCaptureEventNotify(KoCaptureEvent_Stopped); });
    }
    return was;
}

void Engine::SetShareFrameSink(ShareFrameSink sink)
{
    std::lock_guard<std::mutex> share(m_shareMu); // waits for a frame being delivered
    std::lock_guard<std::mutex> lock(m_mu);
    m_shareSink = std::move(sink);
}

void Engine::DeliverShareFrame(const KoCloudRTCVideoFrame& frame)
{
    std::lock_guard<std::mutex> share(m_shareMu);
    bool resized;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        ++m_shareFrames;
        resized = int(frame.width) != m_shareWidth || int(frame.height) != m_shareHeight;
        m_shareWidth = int(frame.width);
        m_shareHeight = int(frame.height);
    }
    if (resized)
        SendStream(); // the members learn the share's new size
    EncodeShareFrame(frame);
    if (m_shareSink)
        m_shareSink(frame);
}

void Engine::ShareLoop(ShareSource source)
{
    using namespace std::chrono;
    const GrabberPtr grabber = Grabber();
    if (!grabber)
        return;
    const auto begin = steady_clock::now();
    auto next = begin;
    std::vector<char> i420;
    bool started = false, hidden = false;
    auto report = [this](KoCloudWindowCaptureEvent e) {
        Report_([e](IKoCloudRTCEngineCallback* cb) { cb->OnWindowCaptureEventNotify(e); });
    };
    for (;;) {
        std::vector<KoWindowHandle> excluded;
        bool reduced;
        {
            std::unique_lock<std::mutex> lock(m_mu);
            if (m_shareCv.wait_until(lock, next, [this] { return !m_sharing; }))
                return;
            excluded = m_excluded;
            reduced = m_shareReduced;
        }
        next = std::max(next + milliseconds(1000 / kShareFps), steady_clock::now());
        platform::x11::ScreenArea area = source.area;
        if (source.window) {
            if (!grabber->WindowArea(source.handle, area.x, area.y, area.width, area.height)) {
                // The window is gone: the capture has failed and ends.
                Log("shared window lost");
                {
                    std::lock_guard<std::mutex> lock(m_mu);
                    m_sharing = false;
                }
                SendStream();
                report(KoCaptureEvent_Error);
                return;
            }
            const bool viewable = grabber->IsViewable(source.handle);
            if (viewable == hidden) {
                hidden = !viewable;
                if (started)
                    report(hidden ? KoCaptureEvent_Paused : KoCaptureEvent_Started);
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
        if (m_captureCursor && grabber->Cursor(pointer))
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
        KoCloudRTCVideoFrame f{};
        f.videoFormat = KoPixel_I420;
        f.data = i420.data();
        f.length = uint32_t(i420.size());
        f.width = uint32_t(width);
        f.height = uint32_t(height);
        f.timestamp = uint64_t(duration_cast<milliseconds>(steady_clock::now() - begin).count());
        DeliverShareFrame(f);
        if (!started) {
            started = true;
            Report_([](IKoCloudRTCEngineCallback* cb) {
                cb->OnWindowCaptureEventNotify(KoCaptureEvent_Started);
                cb->OnFirstLocalVideoFrame(KoStream_Sub);
            });
        }
    }
}

void Engine::ReduceScreenCastResoluion()
{
    std::lock_guard<std::mutex> lock(m_mu);
    m_shareReduced = true;
}

void Engine::AddExcludeShareWindow(KoWindowHandle window)
{
    std::lock_guard<std::mutex> lock(m_mu);
    if (window && std::find(m_excluded.begin(), m_excluded.end(), window) == m_excluded.end())
        m_excluded.push_back(window);
}

void Engine::RemoveExcludeShareWindow(KoWindowHandle window)
{
    std::lock_guard<std::mutex> lock(m_mu);
    m_excluded.erase(std::remove(m_excluded.begin(), m_excluded.end(), window), m_excluded.end());
}

bool Engine::StartRemoteSubStreamView(const char* userId, KoWindowHandle)
{
    return ChangeRemote(userId ? userId : "", true, [](Remote& r) {
        r.subViewed = true;
        return true;
    });
}

bool Engine::StopRemoteSubStreamView(const char* userId)
{
    // False when the share was not viewed.
    return ChangeRemote(userId ? userId : "", false, [](Remote& r) {
        const bool viewed = r.subViewed;
        r.subViewed = false;
        return viewed;
    });
}

} // namespace kortc
