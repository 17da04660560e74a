/*
 * Sends one share at a time, grabbed from the screen or fed by a capture input, through Deliver
 * into one ShareOutlet. Starting a share settles the flag, owner and size under m_mu, then
 * restarts the outlet, and has the members told through sendStream; ending one clears the flag
 * before the outlet goes idle. m_mu is held only for short steps and released before the grabber,
 * the outlet or a neighbour is called, since the pictures' path takes it again. The X connection,
 * the lists, the thumbnails and the inputs are made on first asking and then kept.
 */
#include "localshare.h"

#include "camerasend.h"
#include "capture.h"
#include "roadmedia.h"
#include "statsreporter.h"
#include "videosendstream.h"

#include <algorithm>

namespace kortc {

// ScreenEvents runs while the members are still being built, so it may only capture `this` and
// must not use m_screen or what is declared after it.
LocalShare::LocalShare(int fps, SentTally& sent, Neighbours neighbours)
    : m_n(std::move(neighbours))
    , m_out(fps, sent,
            [this] {
                // The outlet gets a maker and not a finished stream, so an encoder can be opened
                // anew for a later share.
                return std::make_unique<VideoSendStream>(
                    1, &StatsReporter::VideoKbps, [this](const std::string& error) { m_n.encoderFailed(error); },
                    CameraSend::kLeastKbps, [](size_t bytes) { return RoadMedia::WireBytes(bytes, true); });
            })
    , m_screen(fps, ScreenEvents())
{
}

// The members end in reverse: the inputs' loops first, then the grabbed
// share's, then the outlet they fed.
LocalShare::~LocalShare() = default;

GrabberPtr LocalShare::Grabber()
{
    {
        std::lock_guard<std::mutex> lock(m_mu);
        if (m_grabber)
            return m_grabber;
    }
    // Opened outside the lock: two first callers may both open one, and the
    // later one's is dropped.
    std::string error;
    GrabberPtr opened = platform::x11::Grabber::Open(nullptr, &error);
    if (opened) {
        std::lock_guard<std::mutex> lock(m_mu);
        // Whoever stores first wins, and both callers return the stored one, so everything grabs
        // through one connection.
        if (!m_grabber)
            m_grabber = std::move(opened);
        return m_grabber;
    }
    // The failure is not remembered: the next call tries to open the screen again.
    Log("no screen to grab: " + error);
    return nullptr;
}

IKoCloudRTCDisplaySourceCollection* LocalShare::DisplaySources()
{
    const GrabberPtr grabber = Grabber();
    std::vector<platform::x11::ScreenArea> screens;
    // Without a screen the list stays empty, and the caller gets an empty collection, not null.
    if (grabber)
        screens = grabber->Screens();
    auto same = [&screens](const std::vector<platform::x11::ScreenArea>& old) {
        // Compares lengths as well as entries, and in order: the same screens listed in another
        // order count as a change.
        return std::equal(old.begin(), old.end(), screens.begin(), screens.end(), [](const auto& a, const auto& b) {
            return a.name == b.name && a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height &&
                   a.primary == b.primary;
        });
    };
    std::lock_guard<std::mutex> lock(m_mu);
    if (!m_displays || !same(m_displays->screens())) {
        // Callers hold plain pointers, so a replaced list is kept here and not freed. It goes only
        // with this object.
        if (m_displays)
            m_retiredLists.push_back(m_displays);
        m_displays = std::make_shared<DisplaySourceList>(grabber, std::move(screens));
    }
    return m_displays.get();
}

IKoCloudRTCWindowSourceCollection* LocalShare::WindowSources()
{
    const GrabberPtr grabber = Grabber();
    std::vector<platform::x11::WindowInfo> windows;
    if (grabber)
        windows = grabber->Windows();
    // A changed title alone is enough for a new list, as the old one must not change under its
    // reader.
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

IKoCloudRTCThumbnailRenderer* LocalShare::Thumbnails()
{
    const GrabberPtr grabber = Grabber();
    std::lock_guard<std::mutex> lock(m_mu);
    if (!m_thumbnails)
        m_thumbnails = std::make_unique<ThumbnailRenderer>(grabber);
    return m_thumbnails.get();
}

bool LocalShare::StartDisplay(int displayIndex)
{
    const GrabberPtr grabber = Grabber();
    if (!grabber)
        return false;
    const std::vector<platform::x11::ScreenArea> screens = grabber->Screens();
    // Indexes count from 0: with two displays 0 and 1 pass, and 2 or -1 is refused.
    if (displayIndex < 0 || size_t(displayIndex) >= screens.size()) {
        Log("StartDisplayShare: no display " + std::to_string(displayIndex));
        return false;
    }
    ScreenShare::Source source;
    source.area = screens[size_t(displayIndex)];
    return StartScreen(grabber, source);
}

bool LocalShare::StartWindow(KoWindowHandle window)
{
    const GrabberPtr grabber = Grabber();
    int x, y, w, h;
    // The grabber is tested before it is used, and the four numbers are read only after WindowArea
    // has succeeded.
    if (!grabber || !window || !grabber->WindowArea(window, x, y, w, h)) {
        Log("StartWindowShare: no such window");
        return false;
    }
    ScreenShare::Source source;
    source.window = true;
    source.handle = window;
    source.area.x = x;
    // Only the size to begin with: Deliver follows the pictures when the window changes its size.
    source.area.y = y;
    source.area.width = w;
    source.area.height = h;
    return StartScreen(grabber, source);
}

bool LocalShare::StartScreen(const GrabberPtr& grabber, const ScreenShare::Source& source)
{
    // Must come before the new state is set, because Stop clears m_sharing.
    Stop(); // one share at a time
    {
        std::lock_guard<std::mutex> lock(m_mu);
        // From here InputShareFrame drops the input's pictures, and its later EndInputShare finds
        // it is no longer the owner and leaves this share alone.
        m_inputShare = 0; // a capture input's pictures no longer go out
        m_sharing = true;
        m_frames = 0;
        // Rounded down to even, 1367 to 1366. If the first picture has this size, Deliver need not
        // describe the stream a second time.
        m_width = source.area.width & ~1;
        m_height = source.area.height & ~1;
    }
    Log(source.window ? "share window" : "share display " + source.area.name);
    m_out.Start(); // a new share starts with a key frame, after an input's picture under way
    // Started after the outlet, which must be ready for the first picture.
    m_screen.Start(grabber, source);
    m_n.sendStream();
    return true;
}

bool LocalShare::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_sharing = false; // an input's share too
    }
    // Called with m_mu released, because the grabbed share's pictures and its `ended` event take
    // that lock. False when no screen share had run, and then nobody is notified.
    const bool was = m_screen.Stop();
    if (was) {
        // The share's encoder is not kept open between shares.
        m_out.Idle();
        m_n.sendStream();
        m_n.report([](IKoCloudRTCEngineCallback* cb) { cb->OnWindowCaptureEventNotify(KoCaptureEvent_Stopped); });
    }
    return was;
}

void LocalShare::ShareAudioChanged(bool on)
{
    Log(std::string("EnableShareAudio ") + (on ? "on" : "off"));
    // The flag is atomic, so no lock is needed for this look. With no share running there is no
    // stream to describe again.
    if (m_sharing)
        m_n.sendStream();
}

void LocalShare::Deliver(const KoCloudRTCVideoFrame& frame)
{
    // The outlet asks this for the picture's road. The picture is counted and measured before the
    // road is known, so one without a road counts too.
    m_out.Deliver(frame, [this, &frame](Road& road) {
        bool resized;
        {
            std::lock_guard<std::mutex> lock(m_mu);
            ++m_frames;
            // A window going from 800x600 to 1024x600 has the members told once; the next picture
            // matches the stored size.
            resized = int(frame.width) != m_width || int(frame.height) != m_height;
            m_width = int(frame.width);
            m_height = int(frame.height);
        }
        if (resized)
            m_n.sendStream(); // the members learn the share's new size
        return m_n.road(road);
    });
}

ScreenShare::Events LocalShare::ScreenEvents()
{
    ScreenShare::Events events;
    events.log = [this](const std::string& line) { Log(line); };
    events.picture = [this](const KoCloudRTCVideoFrame& frame) { Deliver(frame); };
    // The capture event is reported ahead of the first-picture notice, both in one task so that
    // they keep this order.
    events.event = [this](KoCloudWindowCaptureEvent e, bool first) {
        m_n.report([e, first](IKoCloudRTCEngineCallback* cb) {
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
        m_n.sendStream();
    };
    return events;
}

CaptureDevices* LocalShare::Inputs() const
{
    std::lock_guard<std::mutex> lock(m_mu);
    // The plain pointer stays good after the lock, as the inputs, once made, live as long as this
    // object. Null until QueryInterface has made them.
    return m_inputs.get();
}

bool LocalShare::QueryInterface(KoCloudRTCInterfaceID id, void** out)
{
    // Cleared first, so that a refused caller finds null and no stale pointer.
    if (out)
        *out = nullptr;
    if (!out)
        return false;
    const bool hdmi = m_n.hdmiInput(); // the devices are read whatever is asked for
    if (id == KoInterface_HdmiInput && !hdmi)
        return false; // this machine has no HDMI input
    if (id != KoInterface_HdmiInput && id != KoInterface_VideoCaptureDevice)
        return false;
    CaptureDevices* inputs;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        // Made under the lock, so two first callers get the same inputs.
        if (!m_inputs)
            m_inputs = std::make_unique<CaptureDevices>(*this);
        inputs = m_inputs.get();
    }
    if (id == KoInterface_HdmiInput)
        *out = static_cast<IKoCloudRTCHDMIDevice*>(&inputs->hdmi);
    else
        *out = static_cast<IKoCloudRTCVCDDevice*>(&inputs->vcd);
    return true;
}

void LocalShare::HdmiSignalChanged(bool present)
{
    // A change before the inputs exist is dropped.
    if (CaptureDevices* inputs = Inputs())
        inputs->hdmi.SignalChanged(present);
}

bool LocalShare::BeginInputShare(int owner, int width, int height)
{
    // An input may begin again over its own claim: with 2 sharing, 1 is refused and 2 passes.
    auto otherShares = [this, owner] { return m_inputShare != 0 && m_inputShare != owner; }; // under m_mu
    bool refused;
    {
        // Asked before the stop, which would end the other input's pictures too.
        std::lock_guard<std::mutex> lock(m_mu);
        refused = otherShares();
    }
    if (!refused) {
        // Stop locks m_mu itself, so the lock is taken only after it. In that gap another input
        // can begin, hence the second question.
        Stop(); // one share at a time: a display share ends
        std::lock_guard<std::mutex> lock(m_mu);
        refused = otherShares(); // it began meanwhile
        if (!refused) {
            m_sharing = true;
            m_inputShare = owner;
            m_frames = 0;
            m_width = width & ~1;
            m_height = height & ~1;
        }
    }
    if (refused) {
        Log("input share refused: another input is shared");
        return false;
    }
    m_out.Start(); // a new share starts its stream afresh, with a key frame
    Log(owner == kInputHdmi ? "share HDMI input" : "share capture device");
    m_n.sendStream();
    m_n.report([](IKoCloudRTCEngineCallback* cb) { cb->OnFirstLocalVideoFrame(KoStream_Sub); });
    return true;
}

void LocalShare::InputShareFrame(int owner, const KoCloudRTCVideoFrame& frame)
{
    {
        std::lock_guard<std::mutex> lock(m_mu);
        // Both tests are needed: after Stop an input still holds its claim but no longer shares,
        // and after another share began the claim is not its own.
        if (!m_sharing || m_inputShare != owner)
            return;
    }
    Deliver(frame);
}

void LocalShare::EndInputShare(int owner)
{
    {
        std::lock_guard<std::mutex> lock(m_mu);
        // A late end from an input whose share was replaced must not end the new one.
        if (m_inputShare != owner)
            return;
        m_inputShare = 0;
        m_sharing = false;
    }
    m_out.Idle(); // a picture being encoded finishes first
    Log("input share ended");
    m_n.sendStream();
}

LocalShare::Shape LocalShare::Current() const
{
    std::lock_guard<std::mutex> lock(m_mu);
    // Flag and size are read under one lock, so they belong to the same moment.
    return {m_sharing.load(), m_width, m_height};
}

LocalShare::Shape LocalShare::TakeFrames(uint32_t& frames)
{
    std::lock_guard<std::mutex> lock(m_mu);
    frames = m_frames;
    // Read and cleared in one step, so no picture is lost or counted twice: after 24 pictures this
    // gives 24, and the next count begins at 0.
    m_frames = 0;
    return {m_sharing.load(), m_width, m_height};
}

void LocalShare::StopInputs()
{
    // Called without m_mu, which an input's EndInputShare takes. Nothing to do if no input was
    // ever asked for.
    if (CaptureDevices* inputs = Inputs())
        inputs->Stop();
}

void LocalShare::Shutdown()
{
    // The grabbing ends first, so that it feeds no pictures to an outlet being stopped.
    Stop();
    // Its encoder's word on a failure goes to the report thread, stopped after.
    m_out.Stop();
    ThumbnailRenderer* thumbnails;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        // Only the pointer is taken under the lock; the renderer is stopped outside it and not
        // freed, since callers may still hold it.
        thumbnails = m_thumbnails.get();
    }
    if (thumbnails)
        thumbnails->Stop();
}

} // namespace kortc
