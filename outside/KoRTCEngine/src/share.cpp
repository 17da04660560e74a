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
    ScreenShare::Source source;
    source.area = screens[size_t(displayIndex)];
    return StartShare(grabber, source);
}

bool Engine::StartWindowShare(KoWindowHandle window)
{
    const GrabberPtr grabber = Grabber();
    int x, y, w, h;
    if (!grabber || !window || !grabber->WindowArea(window, x, y, w, h)) {
        Log("StartWindowShare: no such window");
        return false;
    }
    ScreenShare::Source source;
    source.window = true;
    source.handle = window;
    source.area.x = x;
    source.area.y = y;
    source.area.width = w;
    source.area.height = h;
    return StartShare(grabber, source);
}

bool Engine::StopDisplayShare() { return StopShare(); }
bool Engine::StopWindowShare() { return StopShare(); }

bool Engine::StartShare(const GrabberPtr& grabber, const ScreenShare::Source& source)
{
    StopShare(); // one share at a time
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_inputShare = 0; // a capture input's pictures no longer go out
        m_sharing = true;
        m_shareFrames = 0;
        m_shareWidth = source.area.width & ~1;
        m_shareHeight = source.area.height & ~1;
    }
    Log(source.window ? "share window" : "share display " + source.area.name);
    m_shareOut.Start(); // a new share starts with a key frame, after an input's picture under way
    m_screenShare.Start(grabber, source);
    m_roadMedia.SendStream();
    return true;
}

bool Engine::StopShare()
{
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_sharing = false; // an input's share too
    }
    const bool was = m_screenShare.Stop();
    if (was) {
        // The share's encoder is not kept open between shares.
        m_shareOut.Idle();
        m_roadMedia.SendStream();
        Report_([](IKoCloudRTCEngineCallback* cb) { cb->OnWindowCaptureEventNotify(KoCaptureEvent_Stopped); });
    }
    return was;
}

void Engine::SetShareFrameSink(ShareFrameSink sink)
{
    m_shareOut.SetSink(std::move(sink)); // waits for a frame being delivered
}

void Engine::DeliverShareFrame(const KoCloudRTCVideoFrame& frame)
{
    m_shareOut.Deliver(frame, [this, &frame](std::shared_ptr<road::JanusRoad>& road) {
        bool resized;
        {
            std::lock_guard<std::mutex> lock(m_mu);
            ++m_shareFrames;
            resized = int(frame.width) != m_shareWidth || int(frame.height) != m_shareHeight;
            m_shareWidth = int(frame.width);
            m_shareHeight = int(frame.height);
        }
        if (resized)
            m_roadMedia.SendStream(); // the members learn the share's new size
        std::lock_guard<std::mutex> lock(m_mu);
        if (!m_session.Connected())
            return false;
        road = m_session.Road();
        return true;
    });
}

void Engine::ReduceScreenCastResoluion() { m_screenShare.Reduce(); }
void Engine::AddExcludeShareWindow(KoWindowHandle window) { m_screenShare.Exclude(window); }
void Engine::RemoveExcludeShareWindow(KoWindowHandle window) { m_screenShare.Include(window); }

ScreenShare::Events Engine::ScreenShareEvents()
{
    ScreenShare::Events events;
    events.log = [this](const std::string& line) { Log(line); };
    events.picture = [this](const KoCloudRTCVideoFrame& frame) { DeliverShareFrame(frame); };
    events.event = [this](KoCloudWindowCaptureEvent e, bool first) {
        Report_([e, first](IKoCloudRTCEngineCallback* cb) {
            cb->OnWindowCaptureEventNotify(e);
            if (first)
                cb->OnFirstLocalVideoFrame(KoStream_Sub);
        });
    };
    events.ended = [this] {
        {
            std::lock_guard<std::mutex> lock(m_mu);
            m_sharing = false;
        }
        m_roadMedia.SendStream();
    };
    return events;
}

bool Engine::StartRemoteSubStreamView(const char* userId, KoWindowHandle)
{
    return m_roadMedia.ChangeRemote(userId ? userId : "", true, [](Remote& r) {
        r.subViewed = true;
        return true;
    });
}

bool Engine::StopRemoteSubStreamView(const char* userId)
{
    // False when the share was not viewed.
    return m_roadMedia.ChangeRemote(userId ? userId : "", false, [](Remote& r) {
        const bool viewed = r.subViewed;
        r.subViewed = false;
        return viewed;
    });
}

} // namespace kortc
