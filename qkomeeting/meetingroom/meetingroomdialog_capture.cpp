// The room's answers to what the engine reports about capture and devices:
// a window or screen capture that failed ends its share, microphones,
// speakers and cameras that come and go keep the tool bar and the local
// camera in step, and the capture device's share starts and ends here.
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"

#include "devicesharemanager.h"
#include "dlgselectsharesource.h"
#include "dlgtormsgbox.h"
#include "extendscreenmanager.h"
#include "meetingmoresettingsaudiosettingdlg.h"
#include "meetingmoresettingsbasicsettingdlg.h"
#include "qglobaldata.h"
#include "toolbarwidget.h"
#include "toast.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>

#include <QDebug>
#include <QPointer>
#include <QTimer>

namespace {

// The room's single box of the HDMI input's question.
constexpr int kHdmiPromptBox = 37;

} // namespace


void MeetingRoomDialog::OnWindowCaptureEventNotify(KoCloudWindowCaptureEvent event)
{
    qInfo() << "[APP]OnWindowCaptureEventNotify event:" << int(event);
    if (event == KoCaptureEvent_Started) {
        m_board.UnshareWhiteboardWnds();
        return;
    }
    if (event != KoCaptureEvent_Error)
        return;
    const auto windowOrScreen = [] {
        const int status = ShareManager::GetInstance().GetShareStatus();
        return status == ShareManager::ShareScreen || status == ShareManager::ShareWindow;
    };
    if (!windowOrScreen())
        return;
    QTimer::singleShot(m_iCaptureFailMs, this, [this, windowOrScreen] {
        // A share that ended (or changed) meanwhile is left alone.
        if (!windowOrScreen())
            return;
        share_slotCloseShare(false);
        ShowRoomTip(QStringLiteral("屏幕采集失败，共享结束"));
    });
}

quintptr MeetingRoomDialog::FindTaskbarWindow(bool) const
{
    return 0;
}

bool MeetingRoomDialog::IsWindowTopmost(quintptr) const
{
    return false;
}

// ---- the capture inputs ------------------------------------------------------------

void MeetingRoomDialog::InitCaptureDevices()
{
    DeviceShareManager* capture = DeviceShareManager::GetInstance();
    capture->SetHDMIObserver();
    capture->SetVCDObserver();
    const std::string saved = CGlobal::Instance().m_qstrVCDShareDevID.toStdString();
    if (saved.empty())
        return;
    for (const RTCDeviceRecord& camera : CKoRTCHelper::GetInstance().GetCameraList()) {
        if (camera.strId == saved) {
            capture->SetVCDDeviceID(saved);
            break;
        }
    }
}

void MeetingRoomDialog::OnHDMIValid(bool valid)
{
    qInfo() << "[APP]OnHDMIValid" << valid;
    ShareManager& share = ShareManager::GetInstance();
    if (valid) {
        // Nothing to offer while this client shares already.
        if (QGlobalData::Instance()->IsMySelfShare())
            return;
        QPointer<MeetingRoomDialog> self(this);
        DlgTORMsgBox::ShowTypedMsgBox(
            kHdmiPromptBox, QStringLiteral("提示"), QStringLiteral("收到HDMI信息，是否共享到会议中?"),
            [self](int answer, void*) {
                if (answer != 1)
                    return;
                // The permit starts the HDMI input's share (prepare status 5).
                ShareManager::GetInstance().SetPrepareShareStatus(ShareManager::ShareHdmiInput);
                int width = 0, height = 0;
                ExtendScreenManager::GetInstance()->GetPrimaryScreenSize(width, height);
                QGlobalData* hub = QGlobalData::Instance();
                if (CKoSignalHelper::GetInstance().RequestpermissionShareScreen(width, height, hub->m_iEditControl,
                                                                               hub->m_iEditorName) != 0) {
                    qInfo() << "[APP]MsgDlgBox_IsEndOtherShare EnterWithShareCode Request failed.";
                    // No request, no share: nothing stays prepared.
                    ShareManager::GetInstance().SetPrepareShareStatus(ShareManager::NoShare);
                    if (self)
                        self->ShowRoomTip(QStringLiteral("请求共享屏幕接口失败"));
                }
            },
            this, true, QStringLiteral("共享"), QStringLiteral("不共享"));
        return;
    }
    if (share.GetShareStatus() != ShareManager::ShareHdmiInput)
        return;
    ShowRoomTip(QStringLiteral("HDMI已拔出，共享已停止!"));
    share_slotCloseShare(false);
}

void MeetingRoomDialog::OnVCDStartError()
{
    qInfo() << "[APP]OnVCDStartError";
    if (ShareManager::GetInstance().GetShareStatus() != ShareManager::ShareCaptureDevice)
        return;
    QTimer::singleShot(m_iCaptureFailMs, this, [this] {
        // A share that ended meanwhile is left alone.
        if (ShareManager::GetInstance().GetShareStatus() != ShareManager::ShareCaptureDevice)
            return;
        ShowRoomTip(QStringLiteral("信号源异常，共享结束"));
        share_slotCloseShare(false);
    });
}

bool MeetingRoomDialog::StartCaptureDeviceShare()
{
    DeviceShareManager* capture = DeviceShareManager::GetInstance();
    ShareManager& share = ShareManager::GetInstance();
    bool started = false;
    int type = ShareManager::ShareCaptureDevice;
    if (share.GetPrepareShareStatus() == ShareManager::ShareHdmiInput) {
        share.SetPrepareShareStatus(ShareManager::NoShare);
        type = ShareManager::ShareHdmiInput;
        started = capture->StartShareHDMI();
    } else {
        const std::string id = capture->GetVCDDeviceID();
        CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
        CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
        if (!id.empty() && id == rtc.GetCurCamera().strId && me && me->IsOpenCamera()) {
            // One device cannot be the camera and the shared capture at once.
            Toast::showTipMeetingRoom(QStringLiteral("视频设备被HDMI共享占用，已自动关闭摄像头"), nullptr, nullptr,
                                      QString(), 3000, true);
            on_ClickCamera(false, false);
            rtc.CloseCameraPreviewTest();
        }
        if (!id.empty()) {
            capture->SetCaptureDeivceID(id.c_str(), "VCDShare");
            started = capture->StartShareVCD();
        }
    }
    if (!started) {
        // Nothing is captured: the server must not believe a share runs.
        EndRefusedShareStart(false);
        return false;
    }
    if (type == ShareManager::ShareHdmiInput)
        share_slotSelectShareSourceConfirm(type, 0);
    else if (m_pDlgSelectShareSource)
        m_pDlgSelectShareSource->EmitShareSelectConfirm();
    QTimer::singleShot(m_iPreviewMs, this, [this] {
        DeviceShareManager::GetInstance()->ShowPreview();
        ExtendScreenManager* screens = ExtendScreenManager::GetInstance();
        if (!(screens->IsDualScreenMode() && screens->GetDisplayMode() == ExtendScreenManager::DisplayMode_Extend))
            showMinimized();
    });
    return true;
}

void MeetingRoomDialog::StopCaptureDeviceShare()
{
    DeviceShareManager* capture = DeviceShareManager::GetInstance();
    capture->StopShareVCD();
    capture->StopShareHDMI();
    capture->HidePreview();
}
