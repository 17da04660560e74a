// What the host or an administrator changed for the whole meeting, the host
// acting on this client's devices, the meeting's end, other participants'
// shares and the caption sentences.
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"

#include "captionrightwgt.h"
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
#include <komeetingdll/kospeechhelper.h>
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

// The actor of a setting broadcast: among the others only, or the local
// participant as well.
CVideoCtrl* Actor(const stMsgContent* record, bool ownToo)
{
    if (!record)
        return nullptr;
    return ownToo ? OwnOrOtherCtrl(record->acting) : OtherCtrl(record->acting);
}

bool IsLocal(const CVideoCtrl* ctrl)
{
    return ctrl && ctrl == QGlobalData::Instance()->GetMyVideoCtrl();
}

QString RoleWord(int role)
{
    if (role == 1)
        return Tr("主持人");
    if (role == 2)
        return Tr("管理员");
    return QString();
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

// A host's or administrator's request about this client's own device.
bool ManagerAsksThisClient(const stMsgContent* record)
{
    if (!record || !CKoSignalHelper::GetInstance().IsTargetCustomer(record->target))
        return false;
    const int role = RoleOf(record->acting);
    if (role == 1 || role == 2)
        return true;
    qInfo() << "[APP]a device request that is not from a host or administrator is ignored";
    return false;
}

int CurrentScreenMode()
{
    CGlobal& g = CGlobal::Instance();
    QMutexLocker lock(&g.m_mutexScreenMod);
    return g.m_hScreenMod ? KOScreen_GetCurMode(g.m_hScreenMod) : 1;
}

constexpr int kCaptionSideWidth = 319;

} // namespace

// ---- meeting-wide settings ---------------------------------------------------

void MeetingRoomDialog::OnForbidShareBroadcast(const stMsgContent* record)
{
    CVideoCtrl* actor = Actor(record, false);
    if (!actor)
        return;
    ShowRoomTip(Tr("%1 %2 禁止共享桌面").arg(RoleWord(actor->GetRole()), actor->GetName()));
}

void MeetingRoomDialog::OnAllowShareBroadcast(const stMsgContent* record)
{
    CVideoCtrl* actor = Actor(record, false);
    if (!actor)
        return;
    ShowRoomTip(Tr("%1 %2 取消共享桌面限制").arg(RoleWord(actor->GetRole()), actor->GetName()));
}

void MeetingRoomDialog::OnCloseAllowCancelMuteBroadcast(const stMsgContent* record)
{
    CVideoCtrl* actor = Actor(record, true);
    if (!actor || IsLocal(actor))
        return;
    ShowRoomTip(Tr("%1 %2 关闭了允许参会者自己解除静音").arg(RoleWord(actor->GetRole()), actor->GetName()));
    emit QGlobalData::Instance()->sigApplySpeechVisible();
}

void MeetingRoomDialog::OnOpenAllowCancelMuteBroadcast(const stMsgContent* record)
{
    DropApplySpeechQuestion();
    CVideoCtrl* actor = Actor(record, true);
    if (!actor || IsLocal(actor))
        return;
    ShowRoomTip(Tr("%1 %2 打开了允许参会者自己解除静音").arg(RoleWord(actor->GetRole()), actor->GetName()));
    emit QGlobalData::Instance()->sigApplySpeechVisible();
}

// Only the settings dialog shows the reminder options; it reads them from
// the signalling controller when it opens.
void MeetingRoomDialog::OnCloseMeetingTipsBroadcast(const stMsgContent* record)
{
    CVideoCtrl* actor = Actor(record, true);
    if (actor && !IsLocal(actor))
        qInfo() << "[APP]OnCloseMeetingTipsBroadcast by" << actor->GetName();
}

void MeetingRoomDialog::OnOpenMeetingTipsBroadcast(const stMsgContent* record)
{
    CVideoCtrl* actor = Actor(record, true);
    if (actor && !IsLocal(actor))
        qInfo() << "[APP]OnOpenMeetingTipsBroadcast by" << actor->GetName();
}

void MeetingRoomDialog::OnCloseJoinMuteBroadcast(const stMsgContent* record)
{
    CVideoCtrl* actor = Actor(record, false);
    if (!actor)
        return;
    ShowRoomTip(Tr("%1关闭了加入会议时静音").arg(RoleWord(actor->GetRole())));
    CGlobal::Instance().SetTempEnterMeetingMode(0);
}

void MeetingRoomDialog::OnOpenJoinMuteBroadcast(const stMsgContent* record)
{
    CVideoCtrl* actor = Actor(record, false);
    if (!actor)
        return;
    ShowRoomTip(Tr("%1打开了加入会议时静音").arg(RoleWord(actor->GetRole())));
    CGlobal::Instance().SetTempEnterMeetingMode(1);
}

void MeetingRoomDialog::OnOpenAutoMuteBroadcast(const stMsgContent* record)
{
    CVideoCtrl* actor = Actor(record, false);
    if (!actor)
        return;
    ShowRoomTip(Tr("%1打开了超过6人后自动静音").arg(RoleWord(actor->GetRole())));
    CGlobal::Instance().SetTempEnterMeetingMode(2);
}

void MeetingRoomDialog::OnCloseAllowCameraBroadcast(const stMsgContent* record)
{
    CVideoCtrl* actor = Actor(record, true);
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    if (!actor || !me || me->GetIdentity() == 0)
        return;
    ShowRoomTip(RoleWord(actor->GetRole()) + actor->GetName() + Tr("关闭了允许参会者开启摄像头"));
}

void MeetingRoomDialog::OnOpenAllowCameraBroadcast(const stMsgContent* record)
{
    CVideoCtrl* actor = Actor(record, true);
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    if (!actor || !me || me->GetIdentity() == 0)
        return;
    ShowRoomTip(RoleWord(actor->GetRole()) + actor->GetName() + Tr("打开了允许参会者开启摄像头"));
}

void MeetingRoomDialog::OnModifyMeetingPwdBroadcast(const stMsgContent* record, const QString& password)
{
    if (CVideoCtrl* actor = Actor(record, false)) {
        const bool hadOne = CKoSignalHelper::GetInstance().Guarded(
            [] { return CKoSignalHelper::GetInstance().m_bPwdChanged; });
        ShowRoomTip((hadOne ? Tr("%1修改了入会密码") : Tr("%1设置了入会密码")).arg(actor->GetName()));
    }
    CGlobal::Instance().m_qstrRoomPwd = password;
    ApplyMeetingPasswordToInvite(password);
}

void MeetingRoomDialog::OnCancelMeetingPwdBroadcast(const stMsgContent* record)
{
    if (CVideoCtrl* actor = Actor(record, false))
        ShowRoomTip(Tr("%1取消入会密码").arg(actor->GetName()));
    CGlobal::Instance().m_qstrRoomPwd.clear();
    ApplyMeetingPasswordToInvite(QString());
}

void MeetingRoomDialog::ApplyMeetingPasswordToInvite(const QString& password)
{
    // The invitation panel reads it when it opens.
    m_qstrInvitePassword = password;
    // The link carries the password too.
    GetShortInviteUrl();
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

// ---- the host acts on this client --------------------------------------------

void MeetingRoomDialog::OnHostCloseCamera()
{
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    if (!me || !me->IsOpenCamera())
        return;
    ShowRoomTip(Tr("主持人关闭了您的摄像头"));
    on_ClickCamera(false, false);
}

// A device of this client is switched on only with its user's consent and
// only at a host's or administrator's request, as for the request to all.
void MeetingRoomDialog::OnHostOpenCamera(const stMsgContent* record)
{
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    if (!me || me->IsOpenCamera() || !ManagerAsksThisClient(record))
        return;
    hideToolTip();
    AskToOpenDevice(Tr("主持人请求打开您的摄像头"), true);
}

void MeetingRoomDialog::OnHostOpenMic(const stMsgContent* record)
{
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    if (!me || me->IsOpenMic() || !ManagerAsksThisClient(record))
        return;
    AskToOpenDevice(Tr("主持人请求打开您的麦克风"), false);
}

// ---- the meeting's end ---------------------------------------------------------

void MeetingRoomDialog::ExitMeetingWithMessage(const QString& text, int reason)
{
    SetExitMessage(text);
    on_ExitMeeting(reason);
}

void MeetingRoomDialog::OnOverMeetingBroadcast(const CCustomerInfo& actor)
{
    CloseMyShareByHost(nullptr, 0);
    if (CVideoCtrl* ctrl = OtherCtrl(actor)) {
        const QString role = ctrl->GetRole() == 1 ? Tr("主持人") : Tr("管理员");
        ExitMeetingWithMessage(role + Tr(" %1 结束当前会议").arg(ctrl->GetName()), EXIT_CODE_MEETING_OVER);
        return;
    }
    // The server ended the meeting whoever asked (a web console, a host who
    // already left): staying would leave the user in a meeting that is over.
    ExitMeetingWithMessage(Tr("主持人结束当前会议"), EXIT_CODE_MEETING_OVER);
}

void MeetingRoomDialog::OnSingalOwnerForceClose(int reason)
{
    qInfo() << "[APP]OnSingalOwnerForceClose reason:" << reason;
    SetExitMessage(Tr("会议发起人结束会议"));
    CloseMyShareByHost(nullptr, 0);
    on_ExitMeeting(EXIT_CODE_OWNER_CLOSE);
}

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
        ShowRoomTip(text);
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
    ShowRoomTip(text);
}

void MeetingRoomDialog::share_CloseSharewindowBroadcast(const stMsgContent* record, qint64 iNotRemindTip)
{
    if (record) {
        if (iNotRemindTip == 0)
            ShowRoomTip(Tr("%1 结束共享").arg(DisplayName(record->acting)));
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
        ShowRoomTip(text);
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

// ---- captions ----------------------------------------------------------------------

void MeetingRoomDialog::OnCustomerMessageBroadcast(const stMsgContent* record)
{
    CGlobal& g = CGlobal::Instance();
    if (!record || !g.m_bOpenSubtitles)
        return;
    CKoSpeechHelper& speech = CKoSpeechHelper::GetInstance();
    CVideoCtrl* sender = OwnOrOtherCtrl(record->message_sender);
    for (const MTGMessageInfo& entry : record->message_items) {
        if (entry.message_type != g.m_iSubtitleLanguage)
            continue;
        // A sender who already left has no name, role or colour to show:
        // the line is skipped, the key still drawn so later keys keep order.
        CaptionSentence sentence;
        sentence.iCustomId = record->message_sender.customer_id;
        if (sender) {
            sentence.strName = sender->GetName();
            sentence.iRole = sender->GetRole();
            sentence.iHeadColor = sender->m_iHeadColorIndex;
        }
        sentence.bSelf = false;
        sentence.strText = QString::fromStdString(entry.message_body);
        int key = 0;
        if (speech.FindMessageIdInMap(record->message_id, key)) {
            if (m_pCaptionPanel && sender)
                m_pCaptionPanel->AddSentence(sentence, key);
        } else {
            const int counter = ++speech.m_iSentenceId;
            if (m_pCaptionPanel) {
                speech.InsertMessageIdInMap(record->message_id, counter);
                if (sender)
                    m_pCaptionPanel->AddSentence(sentence, counter);
            }
        }
        ++speech.m_iSentenceId;
    }
}

void MeetingRoomDialog::OnSubtitleSentence(const char16_t* text, int key)
{
    if (!text)
        return;
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    if (!m_pCaptionPanel || !me || !ui->toolbarWidget->IsMicOpen())
        return;
    CaptionSentence sentence;
    sentence.strName = me->GetName();
    sentence.iRole = me->GetRole();
    sentence.bSelf = true;
    sentence.strText = QString::fromUtf16(text);
    sentence.iHeadColor = me->m_iHeadColorIndex;
    m_pCaptionPanel->AddSentence(sentence, key);
}

void MeetingRoomDialog::ShowCaptionPanel(bool show, bool)
{
    QFrame* side = ui->frameAttendeeAndChat;
    if (show) {
        if (!m_pCaptionPanel) {
            m_pCaptionPanel = new Caption_Right_Wgt(side);
            m_pCaptionPanel->setObjectName(QStringLiteral("captionRightWgt"));
            m_pCaptionPanel->setAttribute(Qt::WA_TranslucentBackground);
            m_pCaptionPanel->hide();
        }
        const int mode = CurrentScreenMode();
        if (mode >= 4 && mode <= 8) {
            m_pCaptionPanel->hide();
            side->hide();
            return;
        }
        if (!IsMaximizedState() && !m_bFullScreen) {
            if (!ui->WidgetAttendeeAndChat->isHidden() && !side->isHidden()) {
                m_emAttendeeStyle = 0;
                m_iChatWidgetStyle = 0;
                ui->WidgetAttendeeAndChat->hide();
            }
            if (m_pCaptionPanel->isHidden() && side->isHidden()) {
                const QRect r =
                    RoomRectForCaptionPanel(geometry(), QGlobalData::Instance()->GetCurAvailableRect(this), true);
                setMinimumWidth(kCaptionSideWidth + MinRoomWidth());
                setGeometry(r);
            }
        }
        side->show();
        ui->WidgetAttendeeAndChat->hide();
        m_pCaptionPanel->setGeometry(1, 1, side->width() - 2, side->height());
        m_pCaptionPanel->show();
        return;
    }
    if (!m_pCaptionPanel || m_pCaptionPanel->isHidden())
        return;
    side->hide();
    m_pCaptionPanel->hide();
    if (!IsMaximizedState() && !m_bFullScreen) {
        setMinimumWidth(MinRoomWidth());
        setGeometry(RoomRectForCaptionPanel(geometry(), QRect(), false));
    }
}

QRect MeetingRoomDialog::RoomRectForCaptionPanel(const QRect& room, const QRect& available, bool show)
{
    QRect r = room;
    if (!show) {
        r.setWidth(r.width() - kCaptionSideWidth);
        r.moveLeft(r.left() + kCaptionSideWidth / 2);
        return r;
    }
    r.moveLeft(r.left() - kCaptionSideWidth / 2);
    r.setWidth(r.width() + kCaptionSideWidth);
    if (r.width() > available.width()) {
        r.moveLeft(available.left());
        r.setWidth(available.width());
    }
    return r;
}

void MeetingRoomDialog::UpdateCaptionPanel()
{
    const int mode = CurrentScreenMode();
    ShowCaptionPanel(CGlobal::Instance().m_bOpenSubtitles && (mode < 4 || mode > 9), false);
}
