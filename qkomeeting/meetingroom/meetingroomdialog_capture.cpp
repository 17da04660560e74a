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

const QString kSystemDefault = QStringLiteral("系统默认");
// The room's single box of the HDMI input's question.
constexpr int kHdmiPromptBox = 37;

QString Text(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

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

void MeetingRoomDialog::OnDeviceChange(const KoMsgPayload& payload)
{
    const auto* record = reinterpret_cast<const RTCDeviceChangeRecord*>(payload.wParam());
    if (!record)
        return;
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    rtc.WriteLog("OnDeviceChange " + record->strDeviceId + " " + std::to_string(record->iDeviceType) + " " +
                 std::to_string(record->iDeviceState));
    const int state = record->iDeviceState;
    const bool plugged = state == KoDeviceState_Added;
    const bool known = state == KoDeviceState_Added || state == KoDeviceState_Removed;
    switch (record->iDeviceType) {
    case KoDevice_Mic:
        // The payload keeps the record until the deferred step has read it.
        QTimer::singleShot(m_iDeviceStepMs, this, [this, payload, plugged, known] {
            const auto* r = reinterpret_cast<const RTCDeviceChangeRecord*>(payload.wParam());
            CKoRTCHelper& helper = CKoRTCHelper::GetInstance();
            ui->toolbarWidget->SetMicPresent(EngineDeviceCount(helper.GetMicDevicesList()) > 0);
            if (known)
                AnnounceMicInUse();
            CGlobal& global = CGlobal::Instance();
            if (plugged && QString::fromStdString(r->strDeviceId) != global.GetAudioRealInputID() &&
                global.GetAudioInput() != kSystemDefault) {
                const QString name = Text(helper.GetMicNameByID(r->strDeviceId));
                DlgTORMsgBox::ShowSingleMsgBoxOn(
                    QStringLiteral("提示"), QStringLiteral("检测到%1接入，是否切换麦克风?").arg(name),
                    [this](int answer, void*) {
                        if (answer == 1)
                            onMoreAudioSetting();
                    },
                    this, true, QStringLiteral("去设置"), QStringLiteral("不需要"));
            }
        });
        break;
    case KoDevice_Speaker:
        QTimer::singleShot(m_iDeviceStepMs, this, [this, payload, plugged, known] {
            const auto* r = reinterpret_cast<const RTCDeviceChangeRecord*>(payload.wParam());
            CKoRTCHelper& helper = CKoRTCHelper::GetInstance();
            ui->toolbarWidget->SetSpeakerPresent(EngineDeviceCount(helper.GetSpeakerDevicesList()) > 0);
            if (known) {
                AnnounceSpeakerInUse();
                if (m_pBasicSettingDlg)
                    m_pBasicSettingDlg->setConfigInfo();
            }
            CGlobal& global = CGlobal::Instance();
            if (plugged && QString::fromStdString(r->strDeviceId) != global.GetAudioRealOutputID() &&
                global.GetAudioOutput() != kSystemDefault) {
                const QString name = Text(helper.GetSpeakerNameByID(r->strDeviceId));
                DlgTORMsgBox::ShowSingleMsgBoxOn(
                    QStringLiteral("提示"), QStringLiteral("检测到%1接入，是否切换扬声器?").arg(name),
                    [this](int answer, void*) {
                        if (answer == 1)
                            onMoreAudioSetting();
                    },
                    this, true, QStringLiteral("去设置"), QStringLiteral("不需要"));
            }
        });
        break;
    case KoDevice_Camera: {
        CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
        if (me) {
            const bool present = rtc.HasCamera();
            me->SetHasCamera(present);
            if (!present)
                on_ClickCamera(false, false);
            ui->toolbarWidget->SetCameraPresent(present);
        }
        if (plugged) {
            // The camera restarts on the device now current.
            if (me && me->IsOpenCamera()) {
                on_ClickCamera(false, false);
                on_ClickCamera(true, false);
            }
        } else {
            DeviceShareManager* capture = DeviceShareManager::GetInstance();
            if (!record->strDeviceId.empty() && record->strDeviceId == capture->GetVCDDeviceID()) {
                capture->SetVCDDeviceID(std::string());
                if (ShareManager::GetInstance().GetShareStatus() == ShareManager::ShareCaptureDevice) {
                    share_slotCloseShare(false);
                    ShowRoomTip(QStringLiteral("采集卡已拔出，共享结束"));
                }
            }
        }
        emit QGlobalData::Instance()->sigHadRefreshCameraDevices();
        break;
    }
    default:
        break;
    }
}

void MeetingRoomDialog::AnnounceMicInUse()
{
    CGlobal& global = CGlobal::Instance();
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    QString name = global.GetAudioInput();
    std::string id = rtc.GetCurMicDevID();
    const bool changed = m_pAudioSettingDlg && m_pAudioSettingDlg->IsMicChanged();
    if (name == kSystemDefault) {
        id = rtc.GetDefaultMicID() ? rtc.GetDefaultMicID() : "";
        name = Text(rtc.GetMicNameByID(id));
    } else if (changed) {
        name = Text(rtc.GetMicNameByID(id));
    }
    const QString qid = QString::fromStdString(id);
    if (!name.isEmpty() && (qid != global.GetAudioRealInputID() || changed)) {
        const QString text = QStringLiteral("正在使用%1作为麦克风").arg(name);
        QTimer::singleShot(m_iAnnounceMs, this, [this, text] { ShowRoomTip(text); });
    }
    global.SetAudioRealInputID(qid);
}

void MeetingRoomDialog::AnnounceSpeakerInUse()
{
    CGlobal& global = CGlobal::Instance();
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    QString name = global.GetAudioOutput();
    std::string id = rtc.GetCurSpeakerID();
    const bool changed = m_pAudioSettingDlg && m_pAudioSettingDlg->IsSpeakerChanged();
    if (name == kSystemDefault) {
        id = rtc.GetDefaultSpeakerID() ? rtc.GetDefaultSpeakerID() : "";
        name = Text(rtc.GetSpeakerNameByID(id));
    } else if (changed) {
        name = Text(rtc.GetSpeakerNameByID(id));
    }
    const QString qid = QString::fromStdString(id);
    if (!name.isEmpty() && (qid != global.GetAudioRealOutputID() || changed)) {
        const QString text = QStringLiteral("正在使用%1作为扬声器").arg(name);
        QTimer::singleShot(m_iAnnounceMs, this, [this, text] { ShowRoomTip(text); });
    }
    global.SetAudioRealOutputID(qid);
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
