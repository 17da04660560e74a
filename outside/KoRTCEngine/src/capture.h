#pragma once

// The engine's capture inputs: the video-capture device (a camera-class
// device of the camera list, previewed and shared as the share sub-stream)
// and the HDMI input. Neither has real hardware behind it here: a device of
// the table draws a moving pattern keyed by its id; a table entry marked
// broken, or a device not in the list, fails to start as a real one would.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "KoRTCEngine/IKoCloudRTCEngine.h"

namespace kortc {

class LocalShare;

// Pictures drawn at the share rate on a thread of their own until stopped.
class PictureRun final {
public:
    using Sink = std::function<void(KoCloudRTCVideoFrame&)>;
    ~PictureRun() { Stop(); }
    void Start(const std::string& key, int width, int height, Sink sink);
    // True when a run was stopped.
    bool Stop();
    bool Running();

private:
    std::mutex m_mu;
    std::condition_variable m_cv;
    std::thread m_thread;
    bool m_on = false;
};

class VcdDevice final : public IKoCloudRTCVCDDevice {
public:
    explicit VcdDevice(LocalShare& share) : m_local(share) {}
    ~VcdDevice() override { StopCapture(); }
    bool SetEventCallback(IKoCloudRTCVCDEventCallback* callback) override;
    const char* GetCaptureDevice() override;
    bool SetCaptureDevice(const char* deviceId, const char* name) override;
    bool EnablePreview(bool on, int option) override;
    bool IsPreviewEnabled() override;
    bool IsCapturing() override;
    bool EnableShare(bool on) override;
    bool IsShareEnabled() override;
    bool StartCapture() override;
    bool StopCapture() override;

private:
    void Deliver(KoCloudRTCVideoFrame& frame);
    void Fail(const std::string& why);
    void Report(std::function<void(IKoCloudRTCVCDEventCallback*)> report);

    LocalShare& m_local;
    std::mutex m_mu;
    std::mutex m_deliverMu; // held while a picture is handed over, so a detach waits for it
    IKoCloudRTCVCDEventCallback* m_callback = nullptr;
    std::string m_deviceId, m_deviceIdOut, m_capturing;
    bool m_preview = false, m_share = false, m_shareBegun = false;
    int m_width = 1280, m_height = 720;
    PictureRun m_run;
};

class HdmiDevice final : public IKoCloudRTCHDMIDevice {
public:
    explicit HdmiDevice(LocalShare& share) : m_local(share) {}
    ~HdmiDevice() override { StopShare(); }
    bool SetObserver(IKoCloudRTCHDMIDeviceObserver* observer) override;
    bool StartShare() override;
    bool StopShare() override;
    // The table's signal came or went.
    void SignalChanged(bool present);

private:
    LocalShare& m_local;
    std::mutex m_mu;
    std::mutex m_deliverMu;
    IKoCloudRTCHDMIDeviceObserver* m_observer = nullptr;
    PictureRun m_run;
};

// Both inputs, made when first asked for and kept until the engine ends.
struct CaptureDevices {
    explicit CaptureDevices(LocalShare& share) : vcd(share), hdmi(share) {}
    void Stop()
    {
        vcd.StopCapture();
        hdmi.StopShare();
    }
    VcdDevice vcd;
    HdmiDevice hdmi;
};

} // namespace kortc
