/*
 * Switches this client's camera and keeps three places in step: the RTC engine, the user's own
 * CVideoCtrl and the room, reached through the host. It also decides which devices are opened on
 * joining, tells the meeting which devices exist, and acts on the answer to a request to open the
 * camera. The join path goes through the host's click methods, while an agreed request calls
 * SetCameraOn directly.
 */
#include "roomlocalcamera.h"
#include "roomwords.h"

#include "meetingcontroller.h"
#include "qglobaldata.h"
#include "roomdevices.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/entermeetingmanager.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>

#include <utility>

RoomLocalCamera::RoomLocalCamera(std::unique_ptr<RoomLocalCameraHost> host) : m_host(std::move(host)) {}

void RoomLocalCamera::SetCameraOn(bool open)
{
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    // Without the user's own entry nothing is switched, and the room is not told of a change
    // either.
    if (!me)
        return;
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    // Only a participant with a tile reports its camera to the server.
    const bool report = me->GetIdentity() != 0;
    if (open) {
        rtc.StartLocalPreviewEx(CRTCRenderCallback::GetInstance(), report, true);
        me->SetHasCamera(rtc.HasCamera());
        me->SetOpenCamera(true);
        rtc.StartPublishVideoStream();
    } else {
        rtc.StopLocalPreviewEx(report);
        me->SetOpenCamera(false);
        // A preview that showed the camera (the video settings) goes on
        // with the engine's camera test.
        me->SetVideoCallback(me->VideoCallback());
    }
    // Also switched by the host's close and accepted requests, past the
    // tool bar's switch.
    m_host->ShowMinCamera(open);
    // Sent after the flags on the entry are set, so a handler that reads them sees the new state.
    m_host->ParticipantChanged(me, 5);
    m_host->ParticipantChanged(me, 6);
}

void RoomLocalCamera::RestartPreview()
{
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    // Restarts only a camera that is already on; it never turns one on.
    if (!me || !me->IsOpenCamera())
        return;
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    const bool report = me->GetIdentity() != 0;
    // Stopped first so the engine opens the preview afresh. The room gets no notice, because for
    // it the camera stays on throughout.
    rtc.StopLocalPreviewEx(report);
    rtc.StartLocalPreviewEx(CRTCRenderCallback::GetInstance(), report, true);
    // Read again, as the set of devices may differ from when the camera was first opened.
    me->SetHasCamera(rtc.HasCamera());
    me->SetOpenCamera(true);
}

void RoomLocalCamera::OpenForJoin()
{
    CGlobal& g = CGlobal::Instance();
    QGlobalData* hub = QGlobalData::Instance();
    MeetingController* mc = MeetingController::GetInstance();
    CVideoCtrl* me = hub->GetMyVideoCtrl();
    bool othersPresent = false;
    {
        // The lock covers just this look at the shared map and is released before the host is
        // called, so the host's work does not run under it.
        QMutexLocker lock(&hub->m_mutexUserVideo);
        othersPresent = !hub->m_UserVideoMap.empty();
    }
    // Role 1 alone is not enough: with one other user in the map, a host takes the ordinary path
    // at the end.
    const bool sponsor = me && me->GetRole() == 1 && !othersPresent;
    qInfo() << "[APP]OnRTCTestOpenLocalCamera bIsSponsor:" << sponsor;
    m_host->ClickSpeaker(true);
    // Checked before the sponsor case, so joining by share code keeps the camera off even for a
    // host who is first in the room.
    if (EnterMeetingManager::GetInstance().IsEnterMeetingType(EnterMeetingManager::ENTER_SHARE_CODE)) {
        m_host->ClickCamera(false, false);
        m_host->ClickMicrophone(EnterMeetingManager::GetInstance().GetEnableShareAudio(), false);
        return;
    }
    // The first host in the room gets their own join choices; the meeting's rule to keep cameras
    // off is not consulted here.
    if (sponsor) {
        m_host->ClickCamera(mc->GetJoinCameraOn(), false);
        m_host->ClickMicrophone(mc->GetJoinMicOn(), true);
        return;
    }
    // Both must allow it: a user who chose camera on, in a meeting that keeps cameras off, joins
    // with it off and is told so in the chat.
    m_host->ClickCamera(mc->GetJoinCameraOn() && !g.IsCurKeepCameraOff(), true);
    if (g.IsCurKeepCameraOff())
        m_host->ChatTip(Tr("该会议设置为入会自动关闭摄像头"));
    m_host->OpenMicrophoneForJoin();
}

void RoomLocalCamera::NotifyDevicePresence()
{
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    // The engine's own lists: the helper's copies may not be read yet.
    const int cameras = RoomDevices::EngineCount(rtc.GetCameraDevicesList());
    const int mics = RoomDevices::EngineCount(rtc.GetMicDevicesList());
    qInfo() << "iCmaNum:" << cameras << ", iMicNum:" << mics;
    // The others show this client's devices as the meeting records them.
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    // The meeting is told even when the user has no entry of their own yet. A count of zero
    // reports the device as absent.
    signal.UpdateHasCamera(cameras > 0);
    signal.UpdateHasMic(mics > 0);
    if (CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl()) {
        me->SetHasCamera(cameras > 0);
        me->SetHasMic(mics > 0);
    }
}

void RoomLocalCamera::OnCameraRequestAnswered(const stMsgContent* record, bool agreed)
{
    // Without a record there is nobody to name, so the answer is dropped and the camera stays as
    // it was.
    if (!record)
        return;
    const int role = m_host->UserRole(record->acting);
    // For other roles the prefix stays empty and the tip gives the answer without saying who
    // decided.
    const QString prefix = role == 1 ? Tr("主持人") : role == 2 ? Tr("管理员") : QString();
    if (agreed) {
        m_host->HideToolTip();
        SetCameraOn(true);
        m_host->Tip(prefix + Tr(" 同意您的打开摄像头申请"));
    } else {
        // A refusal only shows the tip; the camera's state is not touched.
        m_host->Tip(prefix + Tr(" 未同意您的打开摄像头申请"));
    }
}
