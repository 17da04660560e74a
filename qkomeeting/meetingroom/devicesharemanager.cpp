/*
 * Starts and stops sharing from an HDMI input or a video capture device, and passes the engine's
 * callbacks on to the user interface. Each device call first asks CKoRTCHelper for the interface
 * and gives up when there is none. Frames go to the preview window, and capture-device frames also
 * to the registered source dialog. Signal changes and start errors leave as Qt signals. One mutex
 * guards the dialog pointer and another the device id, since callbacks and callers may be on
 * different threads. Observers have to be registered before callbacks can arrive.
 */
#include "devicesharemanager.h"

#include "dlgselectvcdsource.h"
#include "dlgvcdview.h"
#include "toast.h"

#include <komeetingdll/kortchelper.h>

#include <QDebug>

namespace {

constexpr int kToastMs = 3000;

// Null comes back both for a refused query and for a query that succeeded without an interface;
// `queried` tells them apart. The cast from void* is unchecked, so Interface must be the type that
// belongs to the id.
template <typename Interface>
Interface* Query(KoCloudRTCInterfaceID id, const char* op, const char* nullText, bool& queried)
{
    void* out = nullptr;
    queried = CKoRTCHelper::GetInstance().QueryInterface(id, &out);
    if (!queried) {
        qInfo().noquote() << op << "QueryInterface failed";
        return nullptr;
    }
    if (!out)
        qInfo().noquote() << op << nullText;
    return static_cast<Interface*>(out);
}

} // namespace

// The first call builds the instance and with it a widget, so it must come from the GUI thread
// once the application object exists.
DeviceShareManager* DeviceShareManager::GetInstance()
{
    static DeviceShareManager instance;
    return &instance;
}

DeviceShareManager::DeviceShareManager() : QObject(nullptr)
{
    m_pVCDView = new DlgVCDView(nullptr);
    m_pVCDView->hide();
    // The signal is routed to a slot of the same object so that Qt queues it when it is emitted
    // from another thread. The toast then appears on the thread this object lives in.
    connect(this, &DeviceShareManager::sigVCDStartError, this, &DeviceShareManager::OnVCDStartError);
}

// Lives until the process ends; the preview window with it (no widget may be
// deleted once the application object is gone).
DeviceShareManager::~DeviceShareManager() = default;

void DeviceShareManager::OnVCDStartError()
{
    // The lock is held through the visibility test, so the dialog cannot be withdrawn between the
    // null check and its use.
    std::lock_guard<std::mutex> lock(m_mutexDialog);
    if (m_pVCDSourceDialog && m_pVCDSourceDialog->isVisible())
        Toast::showTipMeetingRoom(QStringLiteral("设备异常或已被占用，请重新选择设备"), nullptr, nullptr, QString(),
                                  kToastMs, true);
}

IKoCloudRTCHDMIDevice* DeviceShareManager::HdmiDevice(const char* op, bool& queried)
{
    return Query<IKoCloudRTCHDMIDevice>(KoInterface_HdmiInput, op, "pHdmiDeviceInterface null", queried);
}

IKoCloudRTCVCDDevice* DeviceShareManager::VcdDevice(const char* op, bool& queried)
{
    return Query<IKoCloudRTCVCDDevice>(KoInterface_VideoCaptureDevice, op, "pVCDDeviceInterface null", queried);
}

bool DeviceShareManager::SetHDMIObserver()
{
    bool queried = false;
    IKoCloudRTCHDMIDevice* hdmi = HdmiDevice("SetHDMIObserver", queried);
    if (!hdmi)
        return false;
    const bool answer = hdmi->SetObserver(static_cast<IKoCloudRTCHDMIDeviceObserver*>(this));
    qInfo() << "SetHDMIObserver return" << int(answer);
    return answer;
}

bool DeviceShareManager::StartShareHDMI()
{
    bool queried = false;
    IKoCloudRTCHDMIDevice* hdmi = HdmiDevice("StartShare", queried);
    if (!hdmi)
        return false;
    // The engine's refusal is the result: a refused start is no share.
    const bool answer = hdmi->StartShare();
    qInfo() << "StartShare return" << int(answer);
    return answer;
}

bool DeviceShareManager::StopShareHDMI()
{
    bool queried = false;
    IKoCloudRTCHDMIDevice* hdmi = HdmiDevice("StopShare", queried);
    if (!hdmi)
        return false;
    const bool answer = hdmi->StopShare();
    qInfo() << "StopShare return" << int(answer);
    return answer;
}

void DeviceShareManager::SetVCDDeviceID(const std::string& id)
{
    qInfo().noquote() << "SetVCDDeviceID:" << QString::fromStdString(id);
    std::lock_guard<std::mutex> lock(m_mutexId);
    m_strVCDDeviceID = id;
}

// Returns a copy made under the lock, so a later SetVCDDeviceID does not affect what the caller
// holds.
std::string DeviceShareManager::GetVCDDeviceID()
{
    std::lock_guard<std::mutex> lock(m_mutexId);
    return m_strVCDDeviceID;
}

bool DeviceShareManager::SetVCDObserver()
{
    bool queried = false;
    IKoCloudRTCVCDDevice* vcd = VcdDevice("SetVCDObserver", queried);
    if (!vcd)
        return false;
    vcd->SetEventCallback(static_cast<IKoCloudRTCVCDEventCallback*>(this));
    qInfo() << "SetVCDObserver";
    return false; // callers do not read it
}

// Hands the device to the engine without touching the stored id; SetVCDDeviceID has to be called
// as well for GetVCDDeviceID to agree. Null arguments are passed on as empty strings.
void DeviceShareManager::SetCaptureDeivceID(const char* deviceId, const char* name)
{
    bool queried = false;
    IKoCloudRTCVCDDevice* vcd = VcdDevice("DeviceShareManager::SetCaptureDeivceID", queried);
    if (!vcd)
        return;
    vcd->SetCaptureDevice(deviceId ? deviceId : "", name ? name : "");
    qInfo().noquote() << "DeviceShareManager::SetCaptureDeivceID:" << QString::fromStdString(GetVCDDeviceID());
}

bool DeviceShareManager::StartShareVCD()
{
    bool queried = false;
    IKoCloudRTCVCDDevice* vcd = VcdDevice("DeviceShareManager::StartShareVCD", queried);
    // Share and preview use the same counter; restarting it makes the first frame of each run
    // appear in the log.
    m_i64Frames = 0;
    if (!vcd)
        return false;
    vcd->EnableShare(true);
    // A capture that did not start is no share: the room takes it back.
    if (!vcd->StartCapture()) {
        vcd->EnableShare(false);
        qInfo() << "DeviceShareManager::StartShareVCD the capture did not start";
        return false;
    }
    qInfo() << "DeviceShareManager::StartShareVCD success ";
    return true;
}

bool DeviceShareManager::StartPreviewVCD()
{
    bool queried = false;
    IKoCloudRTCVCDDevice* vcd = VcdDevice("DeviceShareManager::StartPreviewVCD", queried);
    m_i64Frames = 0;
    if (!vcd)
        return false;
    // The preview is enabled before the capture starts and switched off again if the start fails,
    // so a failed attempt leaves no preview enabled.
    vcd->EnablePreview(true, 0);
    if (!vcd->StartCapture()) {
        vcd->EnablePreview(false, 0);
        qInfo() << "DeviceShareManager::StartPreviewVCD the capture did not start";
        return false;
    }
    qInfo() << "DeviceShareManager::StartPreviewVCD success";
    return true;
}

bool DeviceShareManager::StopShareVCD()
{
    bool queried = false;
    IKoCloudRTCVCDDevice* vcd = VcdDevice("DeviceShareManager::StopShareVCD", queried);
    if (!vcd)
        return false;
    // Takes down in reverse order of StartShareVCD: first the capture, then the share.
    vcd->StopCapture();
    vcd->EnableShare(false);
    qInfo() << "DeviceShareManager::StopShareVCD success";
    return false;
}

bool DeviceShareManager::StopPreviewVCD()
{
    bool queried = false;
    IKoCloudRTCVCDDevice* vcd = VcdDevice("DeviceShareManager::StopPreviewVCD", queried);
    if (!vcd)
        return false;
    vcd->StopCapture();
    vcd->EnablePreview(false, 0);
    qInfo() << "DeviceShareManager::StopPreviewVCD success";
    return false;
}

// Matches by name, with case mattering. "USB3.0 Video" passes because it holds both "USB" and
// "Video", while "usb video" and "CAPTURE" do not.
bool DeviceShareManager::IsCaptureDevice(const std::string& name)
{
    const auto has = [&name](const char* part) { return name.find(part) != std::string::npos; };
    return has("capture") || has("Capture") || (has("USB") && has("Video")) || has("USB Video") || has("TC-");
}

void DeviceShareManager::ShowPreview()
{
    if (!m_pVCDView)
        return;
    const Qt::WindowFlags flags = m_pVCDView->windowFlags();
    // The topmost flag is set only for a moment to lift the window above the others, then the
    // saved flags return. Each change of flags hides the window in Qt, which is why showNormal
    // follows both times.
    m_pVCDView->setWindowFlags(flags | Qt::WindowStaysOnTopHint);
    m_pVCDView->showNormal();
    m_pVCDView->setWindowFlags(flags);
    m_pVCDView->showNormal();
}

void DeviceShareManager::HidePreview()
{
    if (m_pVCDView)
        m_pVCDView->hide();
}

// The dialog is borrowed, not owned. It must be withdrawn with ForgetVCDSourceDialog before it is
// destroyed, or the next frame would reach a dead object.
void DeviceShareManager::SetVCDSourceDialog(DlgSelectVCDSource* dialog)
{
    std::lock_guard<std::mutex> lock(m_mutexDialog);
    m_pVCDSourceDialog = dialog;
}

void DeviceShareManager::ForgetVCDSourceDialog(DlgSelectVCDSource* dialog)
{
    std::lock_guard<std::mutex> lock(m_mutexDialog);
    // Clears only the caller's own registration: if dialog B has replaced A, a late call from A
    // leaves B in place.
    if (m_pVCDSourceDialog == dialog)
        m_pVCDSourceDialog = nullptr;
}

void DeviceShareManager::OnHDMIDeviceSignalValid()
{
    qInfo() << "OnHDMIDeviceSignalValid";
    emit sigHDMIValid(true);
}

void DeviceShareManager::OnHDMIDeviceSignalInvalid()
{
    qInfo() << "OnHDMIDeviceSignalInvalid";
    emit sigHDMIValid(false);
}

// HDMI frames go to the preview window alone; the source dialog takes no part.
void DeviceShareManager::OnHDMIDeviceVideoFrame(KoCloudRTCVideoFrame* frame)
{
    if (m_pVCDView)
        m_pVCDView->OnVideoFrame(frame);
}

void DeviceShareManager::OnVCDError(KoCloudRTCErrorCode code, const char*)
{
    // Other error codes end here without a log line or a signal.
    if (code != KoVCDError_StartFailed)
        return;
    qInfo().noquote() << QStringLiteral("OnVCDError:: %1").arg(int(code));
    emit sigVCDStartError();
}

void DeviceShareManager::OnVCDIncomingVideoFrame(KoCloudRTCVideoFrame* frame)
{
    const int64_t before = m_i64Frames.fetch_add(1);
    // fetch_add returns the count before this frame, so the log shows frames 1, 501, 1001 and so
    // on.
    if (before % 500 == 0)
        qInfo().noquote() << QStringLiteral("DeviceShareManager::receive %1 frames").arg(before + 1);
    if (m_pVCDView)
        m_pVCDView->OnVideoFrame(frame);
    // Held while the dialog takes the frame, so ForgetVCDSourceDialog waits until delivery is
    // over. The mutex is not recursive: OnPreviewFrame must not call back into the dialog setters
    // on this thread, or it would deadlock.
    std::lock_guard<std::mutex> lock(m_mutexDialog);
    if (m_pVCDSourceDialog)
        m_pVCDSourceDialog->OnPreviewFrame(frame);
}
