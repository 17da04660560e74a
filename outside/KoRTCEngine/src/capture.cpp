// The capture inputs: a capture share feeds the same share sub-stream as a
// display share, one share at a time (src/localshare.cpp).

#include "capture.h"
#include "engine.h"
#include "pattern.h"
#include "localshare.h"

#include <chrono>

namespace kortc {

namespace {

// The owner given to BeginInputShare is passed again with each InputShareFrame and EndInputShare,
// so the two inputs' calls can be told apart.
constexpr int kOwnerVcd = LocalShare::kInputCapture;
constexpr int kOwnerHdmi = LocalShare::kInputHdmi;
constexpr int kHdmiWidth = 1280, kHdmiHeight = 720;

} // namespace

// Runs a thread that draws numbered pictures, counting from 0 at each start, and hands them to the
// sink one at a time. A run still going is stopped and joined first, because assigning over a
// joinable std::thread ends the process.
void PictureRun::Start(const std::string& key, int width, int height, Sink sink)
{
    Stop();
    std::lock_guard<std::mutex> lock(m_mu);
    m_on = true;
    m_thread = std::thread([this, key, width, height, sink = std::move(sink)] {
        using namespace std::chrono;
        std::vector<char> buffer;
        auto next = steady_clock::now();
        for (uint32_t n = 0;; ++n) {
            {
                std::unique_lock<std::mutex> lock(m_mu);
                // The first deadline is now, so picture 0 goes out at once. A stop ends the wait
                // early, and the lock is released before the sink runs, so Stop can clear m_on
                // during a delivery.
                if (m_cv.wait_until(lock, next, [this] { return !m_on; }))
                    return;
            }
            // A late picture moves the schedule on instead of causing a burst. With a 100 ms
            // interval and a first sink call lasting 250 ms, the second picture goes at 250 and
            // the next deadline is max(200, 250) = 250; if that call takes 10 ms, the third goes
            // at 260 and the fourth at 350.
            next = std::max(next + milliseconds(1000 / Engine::kShareFps), steady_clock::now());
            KoCloudRTCVideoFrame frame = PatternFrame(key, int(KoStream_Sub), n, width, height, buffer);
            sink(frame);
        }
    });
}

// Returns true only to the caller that took the thread and joined it, which callers use to end a
// share once. Must not be called from the sink, as the thread would then be joining itself.
bool PictureRun::Stop()
{
    std::thread t;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_on = false;
        m_cv.notify_all();
        // Moved out under the lock but joined without it: the loop needs m_mu to see that m_on is
        // false.
        t = std::move(m_thread);
    }
    if (!t.joinable())
        return false;
    t.join();
    return true;
}

bool PictureRun::Running()
{
    std::lock_guard<std::mutex> lock(m_mu);
    return m_on;
}

// ---- video-capture device ----------------------------------------------------------

bool VcdDevice::SetEventCallback(IKoCloudRTCVCDEventCallback* callback)
{
    // Waits for a callback in progress, so the old one is not called after this returns. For the
    // same reason a callback must not call this from within itself. m_deliverMu is taken before
    // m_mu wherever both are held.
    std::lock_guard<std::mutex> deliver(m_deliverMu);
    std::lock_guard<std::mutex> lock(m_mu);
    m_callback = callback;
    return true;
}

const char* VcdDevice::GetCaptureDevice()
{
    std::lock_guard<std::mutex> lock(m_mu);
    // The caller's pointer refers to this copy, so a later SetCaptureDevice does not disturb it;
    // the next GetCaptureDevice does.
    m_deviceIdOut = m_deviceId;
    return m_deviceIdOut.c_str();
}

bool VcdDevice::SetCaptureDevice(const char* deviceId, const char* name)
{
    m_local.Log(std::string("capture device ") + (deviceId ? deviceId : "") + " for " + (name ? name : ""));
    std::lock_guard<std::mutex> lock(m_mu);
    m_deviceId = deviceId ? deviceId : "";
    return true;
}

bool VcdDevice::EnablePreview(bool on, int)
{
    std::lock_guard<std::mutex> lock(m_mu);
    m_preview = on;
    return true;
}

bool VcdDevice::IsPreviewEnabled()
{
    std::lock_guard<std::mutex> lock(m_mu);
    return m_preview;
}

bool VcdDevice::IsCapturing() { return m_run.Running(); }

// Without a running capture this only records the wish, and StartCapture begins the share. The
// decision is made under m_mu, but m_local is called with it released.
bool VcdDevice::EnableShare(bool on)
{
    int width, height;
    bool begin = false, end = false;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_share = on;
        const bool capturing = !m_capturing.empty();
        begin = on && capturing && !m_shareBegun;
        end = !on && m_shareBegun;
        width = m_width;
        height = m_height;
    }
    if (begin && !m_local.BeginInputShare(kOwnerVcd, width, height))
        return false;
    if (end)
        m_local.EndInputShare(kOwnerVcd);
    std::lock_guard<std::mutex> lock(m_mu);
    if (begin)
        m_shareBegun = true;
    if (end)
        m_shareBegun = false;
    return true;
}

bool VcdDevice::IsShareEnabled()
{
    std::lock_guard<std::mutex> lock(m_mu);
    return m_share;
}

// The callback is looked up when the report runs, not when it is queued, so a report goes to
// whichever callback is set by then.
void VcdDevice::Report(std::function<void(IKoCloudRTCVCDEventCallback*)> report)
{
    m_local.PostReport([this, report = std::move(report)] {
        std::lock_guard<std::mutex> deliver(m_deliverMu);
        IKoCloudRTCVCDEventCallback* cb;
        {
            std::lock_guard<std::mutex> lock(m_mu);
            cb = m_callback;
        }
        if (cb)
            report(cb);
    });
}

void VcdDevice::Fail(const std::string& why)
{
    m_local.Log("capture device: " + why);
    // The text is captured by value because the report may outlive this call.
    Report([why](IKoCloudRTCVCDEventCallback* cb) { cb->OnVCDError(KoVCDError_StartFailed, why.c_str()); });
}

bool VcdDevice::StartCapture()
{
    std::string id;
    bool share;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        if (!m_capturing.empty())
            return true; // already running, on the device it began with
        id = m_deviceId;
        share = m_share;
    }
    DeviceEntry entry;
    if (id.empty()) {
        Fail("no device chosen");
        return false;
    }
    if (!m_local.FindCamera(id, entry)) {
        Fail("no device " + id);
        return false;
    }
    if (entry.broken) {
        Fail("device " + id + " cannot be opened");
        return false;
    }
    int width = 1280, height = 720;
    // Only the device's first listed size counts, rounded down to even: 1367x769 becomes 1366x768.
    // A side below 2 would round to 0 or less, so 1280x720 stays.
    if (!entry.caps.empty() && entry.caps.front().width >= 2 && entry.caps.front().height >= 2) {
        width = entry.caps.front().width & ~1;
        height = entry.caps.front().height & ~1;
    }
    // Begun before anything is recorded, so a refusal leaves m_capturing empty and a later call
    // can try again.
    if (share && !m_local.BeginInputShare(kOwnerVcd, width, height)) {
        Fail("the share sub-stream is not available");
        return false;
    }
    {
        // Recorded before the run starts, since its first picture comes at once and Deliver reads
        // m_shareBegun.
        std::lock_guard<std::mutex> lock(m_mu);
        m_capturing = id;
        m_shareBegun = share;
        m_width = width;
        m_height = height;
    }
    m_local.Log("capture device " + id + " started");
    m_run.Start("vcd:" + id, width, height, [this](KoCloudRTCVideoFrame& f) { Deliver(f); });
    Report([](IKoCloudRTCVCDEventCallback* cb) { cb->OnVCDCaptureStarted(); });
    return true;
}

// Runs on the m_run thread. The callback gets pictures while either preview or share is on, and
// its frame pointer is good only during the call.
void VcdDevice::Deliver(KoCloudRTCVideoFrame& frame)
{
    bool preview, share;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        preview = m_preview;
        share = m_share && m_shareBegun;
    }
    if (share)
        m_local.InputShareFrame(kOwnerVcd, frame);
    if (!preview && !share)
        return;
    std::lock_guard<std::mutex> deliver(m_deliverMu);
    IKoCloudRTCVCDEventCallback* cb;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        cb = m_callback;
    }
    if (cb)
        cb->OnVCDIncomingVideoFrame(&frame);
}

bool VcdDevice::StopCapture()
{
    // Joining first means no picture of this run reaches the share after EndInputShare. No lock is
    // held here, as Deliver needs both to finish.
    const bool ran = m_run.Stop();
    bool shared;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        shared = m_shareBegun;
        m_shareBegun = false;
        m_capturing.clear();
    }
    if (shared)
        m_local.EndInputShare(kOwnerVcd);
    if (ran) {
        m_local.Log("capture device stopped");
        Report([](IKoCloudRTCVCDEventCallback* cb) { cb->OnVCDCaptureStopped(); });
    }
    return ran;
}

// ---- HDMI input --------------------------------------------------------------------

bool HdmiDevice::SetObserver(IKoCloudRTCHDMIDeviceObserver* observer)
{
    {
        std::lock_guard<std::mutex> deliver(m_deliverMu);
        std::lock_guard<std::mutex> lock(m_mu);
        m_observer = observer;
    }
    // An observer set while the signal is already there would otherwise hear nothing until the
    // next change.
    if (observer && m_local.HdmiSignal())
        SignalChanged(true);
    return true;
}

void HdmiDevice::SignalChanged(bool present)
{
    // Losing the signal ends a running share too; Stop is not even tried when the signal is
    // present.
    if (!present && m_run.Stop())
        m_local.EndInputShare(kOwnerHdmi);
    m_local.PostReport([this, present] {
        std::lock_guard<std::mutex> deliver(m_deliverMu);
        IKoCloudRTCHDMIDeviceObserver* observer;
        {
            std::lock_guard<std::mutex> lock(m_mu);
            observer = m_observer;
        }
        if (!observer)
            return;
        if (present)
            observer->OnHDMIDeviceSignalValid();
        else
            observer->OnHDMIDeviceSignalInvalid();
    });
}

bool HdmiDevice::StartShare()
{
    if (!m_local.HdmiSignal()) {
        m_local.Log("HDMI share: no signal at the input");
        return false;
    }
    if (m_run.Running())
        return true;
    if (!m_local.BeginInputShare(kOwnerHdmi, kHdmiWidth, kHdmiHeight))
        return false;
    m_local.Log("HDMI share started");
    // Each picture goes to the share first, then to the observer under m_deliverMu, so SetObserver
    // waits for that call to finish.
    m_run.Start("hdmi", kHdmiWidth, kHdmiHeight, [this](KoCloudRTCVideoFrame& f) {
        m_local.InputShareFrame(kOwnerHdmi, f);
        std::lock_guard<std::mutex> deliver(m_deliverMu);
        IKoCloudRTCHDMIDeviceObserver* observer;
        {
            std::lock_guard<std::mutex> lock(m_mu);
            observer = m_observer;
        }
        if (observer)
            observer->OnHDMIDeviceVideoFrame(&f);
    });
    return true;
}

bool HdmiDevice::StopShare()
{
    // False when nothing ran, including after a lost signal already stopped the run, so the share
    // is not ended twice.
    if (!m_run.Stop())
        return false;
    m_local.EndInputShare(kOwnerHdmi);
    m_local.Log("HDMI share stopped");
    return true;
}

} // namespace kortc
