// What the host or an administrator changed for the whole meeting, the host
// acting on this client's devices, the meeting's end, other participants'
// shares and the caption sentences.
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"
#include "meetingroomdialog_links.h"

#include "contactwgt.h"
#include "dlgtormsgbox.h"
#include "meetingroomsharemanager.h"
#include "qglobaldata.h"
#include "qtvideohelper.h"
#include "toast.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/sharemanager.h>

#include <KOScreenMod2/koscreenwin32.h>

#include <QCoreApplication>
#include <QDebug>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("MeetingRoomDialog", text);
}

std::string UserIdOf(const CCustomerInfo& info)
{
    return CKoAccountHelper::GetInstance().GetMeetingUserId(info);
}

// The other participants only: the local user is never found here.
CVideoCtrl* OtherCtrl(const CCustomerInfo& info)
{
    QGlobalData* hub = QGlobalData::Instance();
    const std::string id = UserIdOf(info);
    QMutexLocker lock(&hub->m_mutexUserVideo);
    const auto it = hub->m_UserVideoMap.find(id);
    return it == hub->m_UserVideoMap.end() ? nullptr : it->second;
}

// The local participant's entry for the local user, else another's.
CVideoCtrl* OwnOrOtherCtrl(const CCustomerInfo& info)
{
    return QGlobalData::Instance()->GetVideoCtrlByUserID(UserIdOf(info));
}

QString DisplayName(const CCustomerInfo& info)
{
    CVideoCtrl* ctrl = OwnOrOtherCtrl(info);
    return ctrl ? ctrl->GetName() : QString();
}

int RoleOf(const CCustomerInfo& info)
{
    CVideoCtrl* ctrl = OwnOrOtherCtrl(info);
    return ctrl ? ctrl->GetRole() : 0;
}

} // namespace

// ---- meeting-wide settings (roomnotices.cpp) ---------------------------------

void MeetingRoomDialog::NoticesLink::Notice(const QString& text) { m_room.m_announce->Tip(text); }

void MeetingRoomDialog::NoticesLink::DropApplySpeechQuestion() { RoomAvToggles::DropApplySpeechQuestion(); }

void MeetingRoomDialog::NoticesLink::PasswordChanged(const QString& password)
{
    m_room.m_peopleArea->Invite().ApplyPassword(password);
}

void MeetingRoomDialog::NoticesLink::RefreshSettingsPage(int msg)
{
    m_room.m_media->Settings().RefreshMeetingPage(msg);
}

bool MeetingRoomDialog::HasAllLookUser()
{
    QGlobalData* hub = QGlobalData::Instance();
    if (CVideoCtrl* me = hub->GetMyVideoCtrl(); me && me->m_bAllLook)
        return true;
    QMutexLocker lock(&hub->m_mutexUserVideo);
    for (const auto& entry : hub->m_UserVideoMap)
        if (entry.second && entry.second->m_bAllLook)
            return true;
    return false;
}

// ---- the host acts on this client (roomhostactions.cpp) -------------------------

void MeetingRoomDialog::HostActionsLink::Notice(const QString& text)
{
    m_room.m_announce->Tip(text);
}

void MeetingRoomDialog::HostActionsLink::HideToolTip()
{
    m_room.hideToolTip();
}

void MeetingRoomDialog::HostActionsLink::CloseCameraForHost()
{
    m_room.on_ClickCamera(false, false);
}

void MeetingRoomDialog::HostActionsLink::OpenCamera()
{
    m_room.on_ClickCamera(true, true);
}

void MeetingRoomDialog::HostActionsLink::OpenMic()
{
    m_room.slotToolbarClickMic(true, false);
}

QString MeetingRoomDialog::HostActionsLink::DisplayName(const std::string& userId) const
{
    return m_room.GetUserDisplayName(userId);
}

void MeetingRoomDialog::HostActionsLink::ParticipantChanged(CVideoCtrl* ctrl, int kind)
{
    m_room.UpdateParticipantUI(ctrl, kind);
}

void MeetingRoomDialog::HostActionsLink::SwitchMicrophone(bool open, bool needRequest)
{
    m_room.slotToolbarClickMic(open, needRequest);
}

void MeetingRoomDialog::HostActionsLink::SetLocalCamera(bool open)
{
    m_room.m_media->LocalCamera().SetCameraOn(open);
}

// ---- the meeting's end ---------------------------------------------------------

// The meeting was ended; this client leaves it.
void MeetingRoomDialog::OnOverMeetingBroadcast(const CCustomerInfo& actor)
{
    CloseMyShareByHost(nullptr, 0);
    if (CVideoCtrl* ctrl = OtherCtrl(actor)) {
        const QString role = ctrl->GetRole() == 1 ? Tr("主持人") : Tr("管理员");
        m_passage->ExitWithMessage(role + Tr(" %1 结束当前会议").arg(ctrl->GetName()), EXIT_CODE_MEETING_OVER);
        return;
    }
    // The server ended the meeting whoever asked (a web console, a host who
    // already left): staying would leave the user in a meeting that is over.
    m_passage->ExitWithMessage(Tr("主持人结束当前会议"), EXIT_CODE_MEETING_OVER);
}

void MeetingRoomDialog::OnSingalOwnerForceClose(int reason)
{
    qInfo() << "[APP]OnSingalOwnerForceClose reason:" << reason;
    m_passage->SetEndMessage(Tr("会议发起人结束会议"));
    CloseMyShareByHost(nullptr, 0);
    on_ExitMeeting(EXIT_CODE_OWNER_CLOSE);
}

// 2125, 2126: the host or an administrator ended this client's share.
void MeetingRoomDialog::share_OnAdminCloseMyShare(const KoMsgPayload& payload)
{
    const bool screen = payload.msg() == WM_ADMIN_CLOSE_MY_SHARESCREEN;
    qInfo() << (screen ? "WM_ADMIN_CLOSE_MY_SHARESCREEN" : "WM_ADMIN_CLOSE_MY_SHAREWINDOW");
    const auto* record = reinterpret_cast<const stMsgContent*>(payload.wParam());
    if (!record)
        return;
    CloseMyShareByHost(record, static_cast<int>(payload.lParam()));
    QGlobalData::Instance()->SetMySelfShare(false);
    if (screen)
        ShareManager::GetInstance().SetShareDisplayStatus(ShareManager::DISPLAY_UNSET);
}

// Ends this client's own share on a host's or administrator's word.
void MeetingRoomDialog::CloseMyShareByHost(const stMsgContent* record, int iNotRemindTip)
{
    int role = 0;
    if (record) {
        role = RoleOf(record->acting);
        if (role != 1 && role != 2)
            role = 0;
    }
    ShareManager& share = ShareManager::GetInstance();
    if (share.IsShareSameToDesktop())
        share_closeMyShareScreen(role, iNotRemindTip);
    else if (share.GetShareStatus() == ShareManager::ShareWindow)
        share_closeMyShareWindow(role, iNotRemindTip);
}

// ---- other participants' shares ------------------------------------------------

void MeetingRoomDialog::share_OpenSharescreenBroadcast(const stMsgContent* record, qint64 iSwitchShare)
{
    qInfo() << "[APP]share_OpenSharescreenBroadcast iSwitchShare:" << iSwitchShare;
    QGlobalData* hub = QGlobalData::Instance();
    if (hub->IsMySelfShare()) {
        share_closeMyShareScreen(0, 0);
        QtVideoHelper::StopLocalShare();
    }
    if (record) {
        const QString name = DisplayName(record->acting);
        QString text = Tr("%1 开启共享").arg(name);
        QString userId = QString::fromStdString(UserIdOf(record->acting));
        MeetingRoomShareManager::Instance()->HandleOtherOpenShare(userId, 2, true, false);
        if (iSwitchShare == 2)
            text = Tr("%1 发起新的共享，您的共享已被结束").arg(name);
        else if (iSwitchShare == 1)
            text = Tr("%1 发起新的共享").arg(name);
        m_announce->Tip(text);
    }
    hub->SetMySelfShare(false);
    emit sigStartChangeWaterMarker();
}

void MeetingRoomDialog::share_OpenSharewindowBroadcast(const stMsgContent* record, qint64 iSwitchShare)
{
    qInfo() << "[APP]share_OpenSharewindowBroadcast iSwitchShare:" << iSwitchShare;
    QGlobalData* hub = QGlobalData::Instance();
    if (hub->IsMySelfShare()) {
        share_closeMyShareWindow(0, 0);
        QtVideoHelper::StopLocalShare();
    }
    if (!record)
        return;
    const QString name = DisplayName(record->acting);
    QString text = Tr("%1 开启共享").arg(name);
    QString userId = QString::fromStdString(UserIdOf(record->acting));
    MeetingRoomShareManager::Instance()->HandleOtherOpenShare(userId, 3, true, false);
    if (iSwitchShare == 2)
        text = Tr("%1 发起新的共享，您的共享已被结束").arg(name);
    else if (iSwitchShare == 1)
        text = Tr("%1 发起新的共享").arg(name);
    m_announce->Tip(text);
}

void MeetingRoomDialog::share_CloseSharewindowBroadcast(const stMsgContent* record, qint64 iNotRemindTip)
{
    if (record) {
        if (iNotRemindTip == 0)
            m_announce->Tip(Tr("%1 结束共享").arg(DisplayName(record->acting)));
        OnShareEndedRelayout();
        QString userId = QString::fromStdString(UserIdOf(record->acting));
        MeetingRoomShareManager::Instance()->HandleOtherOpenShare(userId, 0, false, false);
    }
    QGlobalData::Instance()->SetMySelfShare(false);
    m_board.TerminateProcessShareBoard();
}

void MeetingRoomDialog::share_AdminCloseShareScreenOrWindowBroadcast(const stMsgContent* record)
{
    if (record) {
        const int role = RoleOf(record->acting);
        const QString name = DisplayName(record->target);
        QString text;
        if (role == 1)
            text = Tr("主持人结束 %1 的共享").arg(name);
        else if (role == 2)
            text = Tr("管理员结束 %1 的共享").arg(name);
        else
            text = Tr("%1 结束共享").arg(name);
        m_announce->Tip(text);
        QString userId = QString::fromStdString(UserIdOf(record->target));
        MeetingRoomShareManager::Instance()->HandleOtherOpenShare(userId, 0, false, false);
        OnShareEndedRelayout();
    }
    QGlobalData::Instance()->SetMySelfShare(false);
    m_board.TerminateProcessShareBoard();
}

bool MeetingRoomDialog::OnUserShareAvaliable(const std::string& userId, bool bSubStreamAvail)
{
    qInfo() << "[APP]OnUserShareAvaliable userID:" << userId.c_str() << ",bSubStreamAvail:" << bSubStreamAvail;
    QString id = QString::fromStdString(userId);
    MeetingRoomShareManager::Instance()->HandleOtherOpenShare(id, 1, bSubStreamAvail, true);
    emit sigStartChangeWaterMarker();
    return false;
}

void MeetingRoomDialog::share_localCloseOtherShareScreen()
{
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    if (me && me->IsManager())
        CKoSignalHelper::GetInstance().CloseCurrentRemoteShare();
    CGlobal::Instance().SetOtherShareScreen(false);
}

// ---- forwards to the announcements (roomannouncements.cpp) ----

void MeetingRoomDialog::OnForbidShareBroadcast(const stMsgContent* record)
{
    m_announce->Notices().OnForbidShareBroadcast(record);
}
void MeetingRoomDialog::OnAllowShareBroadcast(const stMsgContent* record)
{
    m_announce->Notices().OnAllowShareBroadcast(record);
}
void MeetingRoomDialog::OnCloseAllowCancelMuteBroadcast(const stMsgContent* record)
{
    m_announce->Notices().OnCloseAllowCancelMuteBroadcast(record);
}
void MeetingRoomDialog::OnOpenAllowCancelMuteBroadcast(const stMsgContent* record)
{
    m_announce->Notices().OnOpenAllowCancelMuteBroadcast(record);
}
void MeetingRoomDialog::OnCloseMeetingTipsBroadcast(const stMsgContent* record)
{
    m_announce->Notices().OnCloseMeetingTipsBroadcast(record);
}
void MeetingRoomDialog::OnOpenMeetingTipsBroadcast(const stMsgContent* record)
{
    m_announce->Notices().OnOpenMeetingTipsBroadcast(record);
}
void MeetingRoomDialog::OnCloseJoinMuteBroadcast(const stMsgContent* record)
{
    m_announce->Notices().OnCloseJoinMuteBroadcast(record);
}
void MeetingRoomDialog::OnOpenJoinMuteBroadcast(const stMsgContent* record)
{
    m_announce->Notices().OnOpenJoinMuteBroadcast(record);
}
void MeetingRoomDialog::OnOpenAutoMuteBroadcast(const stMsgContent* record)
{
    m_announce->Notices().OnOpenAutoMuteBroadcast(record);
}
void MeetingRoomDialog::OnCloseAllowCameraBroadcast(const stMsgContent* record)
{
    m_announce->Notices().OnCloseAllowCameraBroadcast(record);
}
void MeetingRoomDialog::OnOpenAllowCameraBroadcast(const stMsgContent* record)
{
    m_announce->Notices().OnOpenAllowCameraBroadcast(record);
}
void MeetingRoomDialog::OnModifyMeetingPwdBroadcast(const stMsgContent* record, const QString& password)
{
    m_announce->Notices().OnModifyMeetingPwdBroadcast(record, password);
}
void MeetingRoomDialog::OnCancelMeetingPwdBroadcast(const stMsgContent* record)
{
    m_announce->Notices().OnCancelMeetingPwdBroadcast(record);
}

// 2191: restored false when the RTC connection was lost.
void MeetingRoomDialog::OnRtcConnectionLost(bool restored) { m_announce->Toasts().OnRtcConnectionLost(restored); }
bool MeetingRoomDialog::IsRtcConnectionLost() const { return m_announce->Toasts().IsConnectionLost(); }
void MeetingRoomDialog::slotToastDelete(Toast* toast) { m_announce->Toasts().OnToastDeleted(toast); }
void MeetingRoomDialog::showToolTip(QString tip, int x) { m_announce->Toasts().ShowToolTip(tip, x); }
