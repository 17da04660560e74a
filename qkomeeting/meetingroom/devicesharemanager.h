#pragma once
// Capture-device sharing ("HDMI" in the share source dialog): the device's
// HDMI input and a video-capture device (a USB capture card or another
// camera-class device) shared in place of a screen. The engine reports on
// its own threads; the two signals reach the UI thread queued.

#include <KoRTCEngine/IKoCloudRTCEngine.h>

#include <QObject>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class DlgSelectVCDSource;
class DlgVCDView;

class DeviceShareManager final : public QObject,
                                 public IKoCloudRTCHDMIDeviceObserver,
                                 public IKoCloudRTCVCDEventCallback {
    Q_OBJECT
public:
    static DeviceShareManager* GetInstance();

    bool SetHDMIObserver();
    bool StartShareHDMI();
    bool StopShareHDMI();

    void SetVCDDeviceID(const std::string& id);
    std::string GetVCDDeviceID();
    bool SetVCDObserver();
    void SetCaptureDeivceID(const char* deviceId, const char* name);
    bool StartShareVCD();
    bool StartPreviewVCD();
    bool StopShareVCD();
    bool StopPreviewVCD();

    // Whether a device name looks like a capture device (case-sensitive).
    static bool IsCaptureDevice(const std::string& name);

    // Brings the full-screen preview to the front without leaving it on top.
    void ShowPreview();
    void HidePreview();
    // The settings dialog that gets the preview frames; null unregisters
    // (and waits for a frame being handed to the old one).
    void SetVCDSourceDialog(DlgSelectVCDSource* dialog);
    // A dialog that goes unregisters only itself, never a newer one.
    void ForgetVCDSourceDialog(DlgSelectVCDSource* dialog);
    DlgVCDView* PreviewWindow() const { return m_pVCDView; }
    // Frames since the last start of a share or preview.
    int64_t FrameCount() const { return m_i64Frames.load(); }

    // Engine callbacks (engine threads).
    void OnHDMIDeviceSignalValid() override;
    void OnHDMIDeviceSignalInvalid() override;
    void OnHDMIDeviceVideoFrame(KoCloudRTCVideoFrame* frame) override;
    void OnVCDError(KoCloudRTCErrorCode code, const char* message) override;
    void OnVCDIncomingVideoFrame(KoCloudRTCVideoFrame* frame) override;

signals:
    void sigHDMIValid(bool valid);
    void sigVCDStartError();

private:
    DeviceShareManager();
    ~DeviceShareManager() override;
    void OnVCDStartError();
    IKoCloudRTCHDMIDevice* HdmiDevice(const char* op, bool& queried);
    IKoCloudRTCVCDDevice* VcdDevice(const char* op, bool& queried);

    std::string m_strVCDDeviceID;
    DlgVCDView* m_pVCDView = nullptr;
    DlgSelectVCDSource* m_pVCDSourceDialog = nullptr;
    std::atomic<int64_t> m_i64Frames{0};
    std::mutex m_mutexId;
    std::mutex m_mutexDialog; // held while a frame is handed to the settings dialog
};
