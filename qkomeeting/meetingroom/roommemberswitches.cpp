/*
 * Turns clicks on microphone and camera buttons into either a local switch or a request to the
 * signalling. A click on the own entry goes back to the room through the host; one on somebody
 * else goes to CKoSignalHelper with that participant's customer info. Nothing here changes a
 * participant's shown state, and the tips tell what was asked for, not that the other side has
 * followed.
 */
#include "roommemberswitches.h"
#include "roomwords.h"

#include "qglobaldata.h"
#include "videoctrl.h"

#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QCoreApplication>
#include <QDebug>

#include <utility>

namespace {

// Managers are host (1) and administrator (2).
bool LocalIsManager()
{
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    return me && me->GetRole() < 3;
}

} // namespace

RoomMemberSwitches::RoomMemberSwitches(std::unique_ptr<RoomMemberSwitchesHost> host) : m_host(std::move(host)) {}

// True means the request was handed to the signalling, not that everybody is muted; what the calls
// return is not looked at. allowAttendeeCancel counts only when muting.
bool RoomMemberSwitches::MuteAll(bool mute, bool allowAttendeeCancel)
{
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    if (!signal.CanMuteAll()) {
        m_host->Tip(Tr("您没有权限执行此操作"));
        return false;
    }
    if (mute)
        signal.OpenAllMuteMeeting(allowAttendeeCancel);
    else
        signal.CloseAllMuteMeeting();
    return true;
}

void RoomMemberSwitches::AttendeeMuteAll(bool allowAttendeeCancel)
{
    // A refused mute all is not shown as done, nor is its setting sent.
    if (!MuteAll(true, allowAttendeeCancel))
        return;
    // The permission to unmute goes out a second time as a meeting setting of its own, after the
    // mute itself.
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    if (allowAttendeeCancel)
        signal.OpenAudioMuteMeeting();
    else
        signal.CloseAudioMuteMeeting();
    m_host->Tip(Tr("已全体静音"));
}

void RoomMemberSwitches::TileMicrophoneClicked(CVideoCtrl* vcp)
{
    if (!vcp)
        return;
    qInfo() << "[APP]slotLayoutMicClick" << QString::fromStdString(vcp->GetUserId());
    QGlobalData* hub = QGlobalData::Instance();
    CVideoCtrl* me = hub->GetMyVideoCtrl();
    if (vcp == me) {
        // The tile gives up only when the device list is empty and HasMic() also says no; either
        // one is enough to go on.
        if (CKoRTCHelper::GetInstance().m_vecMicDevices.empty() && !CKoRTCHelper::GetInstance().HasMic()) {
            m_host->ScreenTip(Tr("未检测到可用麦克风，请插入设备后重试"));
            return;
        }
        // A tile's button brings no wanted state, so it is the opposite of the present one: an
        // open microphone asks for false.
        m_host->ClickMicrophone(!vcp->IsOpenMic(), true);
        return;
    }
    // The tile may belong to one who left: act on the control found again.
    CVideoCtrl* ctrl = hub->GetVideoCtrlByUserID(vcp->GetUserId());
    if (!ctrl)
        return;
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    if (ctrl->IsOpenMic()) {
        signal.MuteCustomer(*ctrl->GetCustomerInfo(), true);
        return;
    }
    signal.MuteCustomer(*ctrl->GetCustomerInfo(), false);
    if (me && me->GetRole() <= 2)
        m_host->ScreenTip(Tr("已发出邀请发言请求"));
}

void RoomMemberSwitches::ListMicrophoneClicked(CVideoCtrl* ctrl, bool open)
{
    if (!ctrl)
        return;
    qInfo() << "[APP]slotClickAttendeeMic userName:" << ctrl->GetName() << ctrl->GetUserId().c_str()
            << "open:" << open;
    if (ctrl == QGlobalData::Instance()->GetMyVideoCtrl()) {
        if (!CKoRTCHelper::GetInstance().HasMic()) {
            m_host->Tip(Tr("未检测到可用麦克风，请插入设备后重试"));
            return;
        }
        m_host->Tip(open ? Tr("麦克风已打开") : Tr("麦克风已关闭"));
        m_host->ClickMicrophone(open, true);
        return;
    }
    if (!LocalIsManager())
        return;
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    // Closing mutes at once, while opening can only invite the participant to speak. InviteSpeak
    // returns 0 on success, and the tip appears only then.
    if (!open)
        signal.MuteCustomer(*ctrl->GetCustomerInfo(), true);
    else if (signal.InviteSpeak(*ctrl->GetCustomerInfo()) == 0)
        m_host->Tip(Tr("已发出邀请发言请求"));
}

void RoomMemberSwitches::ListCameraClicked(CVideoCtrl* ctrl, bool open)
{
    if (!ctrl)
        return;
    qInfo() << "[APP]slotClickAttendeeCamera userName:" << ctrl->GetName()
            << ",userID:" << ctrl->GetUserId().c_str() << ",bOpenCamera:" << open;
    if (ctrl == QGlobalData::Instance()->GetMyVideoCtrl()) {
        m_host->Tip(open ? Tr("摄像头已打开") : Tr("摄像头已关闭"));
        m_host->ClickCamera(open, false);
        return;
    }
    if (!LocalIsManager())
        return;
    // The second argument means close, hence the negation: a click to open (open = true) passes
    // false.
    CKoSignalHelper::GetInstance().CloseCustomerCamera(*ctrl->GetCustomerInfo(), !open);
    // After a close request the flag is still set, so only an opening asks aloud.
    if (!ctrl->IsOpenCamera())
        m_host->Tip(Tr("已发送打开摄像头请求"));
}
