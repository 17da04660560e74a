// Roles and identities kept in step with the signalling broadcasts, the
// invitation to speak, and the answers to the local user's own requests.
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"

#include "attendeewidget.h"
#include "meetingroomsharemanager.h"
#include "chatwidget.h"
#include "extendscreenmanager.h"
#include "qdlgmessagebox.h"
#include "qglobaldata.h"
#include "toast.h"
#include "toolbarwidget.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>

#include <vector>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("MeetingRoomDialog", text);
}

std::string UserIdOf(const CCustomerInfo& info)
{
    return CKoAccountHelper::GetInstance().GetMeetingUserId(info);
}

// The controls of the user video map (the local one is not in it), copied
// under the hub's lock so that a handler may change them afterwards.
std::vector<CVideoCtrl*> MapControls()
{
    QGlobalData* hub = QGlobalData::Instance();
    std::vector<CVideoCtrl*> out;
    QMutexLocker lock(&hub->m_mutexUserVideo);
    for (const auto& entry : hub->m_UserVideoMap)
        if (entry.second)
            out.push_back(entry.second);
    return out;
}

CVideoCtrl* MapControl(const std::string& userId)
{
    QGlobalData* hub = QGlobalData::Instance();
    QMutexLocker lock(&hub->m_mutexUserVideo);
    auto it = hub->m_UserVideoMap.find(userId);
    return it == hub->m_UserVideoMap.end() ? nullptr : it->second;
}

// The local user's new role: the signalling, the own control, the
// attendee lists' speak buttons and the share button over another's share.
void ApplyLocalRole(QWidget& room, ToolBarWidget* bar, int role)
{
    CKoSignalHelper::GetInstance().SetSelfRole(role);
    if (CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl())
        me->SetRole(role);
    for (AttendeeWidget* list : room.findChildren<AttendeeWidget*>())
        list->slotApplySpeechVisible();
    if (CGlobal::Instance().IsOtherShare() && bar)
        bar->OnToolbarShareStatus(true);
}

} // namespace

int MeetingRoomDialog::GetUserRoleByUserID(const std::string& userId) const
{
    QGlobalData* hub = QGlobalData::Instance();
    {
        QMutexLocker lock(&hub->m_mutexUserVideo);
        auto it = hub->m_UserVideoMap.find(userId);
        if (it != hub->m_UserVideoMap.end())
            return it->second ? it->second->GetRole() : 0;
    }
    CVideoCtrl* me = hub->GetMyVideoCtrl();
    if (me && (userId == me->GetUserId() || userId == CKoAccountHelper::GetInstance().GetMeetingUserId()))
        return me->GetRole();
    return 0;
}

int MeetingRoomDialog::GetUserRole(const CCustomerInfo& info) const { return GetUserRoleByUserID(UserIdOf(info)); }

QString MeetingRoomDialog::GetUserDisplayName(const std::string& userId) const
{
    if (userId == "all")
        return Tr("所有人");
    if (CVideoCtrl* ctrl = MapControl(userId))
        return ctrl->GetName();
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    if ((me && userId == me->GetUserId()) || userId == CKoAccountHelper::GetInstance().GetMeetingUserId())
        return CKoSignalHelper::GetInstance().GetNickNameW();
    return QString();
}

void MeetingRoomDialog::OnSetAdmin(const CCustomerInfo& applying, const CCustomerInfo& target)
{
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    if (signal.IsTargetCustomer(target)) {
        if (CVideoCtrl* host = MapControl(UserIdOf(applying)))
            Toast::showTipMeetingRoom(Tr("主持人 ") + host->GetName() + Tr(" 将您（") +
                                          (me ? me->GetName() : signal.GetNickNameW()) + Tr("）设为管理员"),
                                      this, m_peopleArea->ChatView(), QString(), 3000, true);
        else
            Toast::showTipMeetingRoom(Tr("会议管理员将您设为管理员"), this, m_peopleArea->ChatView(), QString(), 3000, true);
        ApplyLocalRole(*this, ui->toolbarWidget, 2);
        if (me) {
            me->SetIdentity(1);
            UpdateParticipantUI(me, 1);
            UpdateParticipantUI(me, 7);
        }
        for (CVideoCtrl* ctrl : MapControls()) {
            if (ctrl->GetRole() == 2) {
                ctrl->SetRole(3);
                UpdateParticipantUI(ctrl, 1);
                UpdateParticipantUI(ctrl, 7);
            }
        }
        return;
    }
    if (me && me->GetRole() == 2) {
        ApplyLocalRole(*this, ui->toolbarWidget, 3);
        UpdateParticipantUI(me, 1);
        UpdateParticipantUI(me, 7);
    }
    const std::string targetId = UserIdOf(target);
    for (CVideoCtrl* ctrl : MapControls()) {
        if (ctrl->GetUserId() != targetId) {
            if (ctrl->GetRole() == 2) {
                ctrl->SetRole(3);
                UpdateParticipantUI(ctrl, 1);
                UpdateParticipantUI(ctrl, 7);
            }
            continue;
        }
        if (!ctrl->GetName().isEmpty())
            Toast::showTipMeetingRoom(ctrl->GetName() + Tr(" 被任命为管理员"), this, m_peopleArea->ChatView(), QString(), 3000,
                                      true);
        ctrl->SetRole(2);
        ctrl->SetIdentity(1);
        UpdateParticipantUI(ctrl, 1);
        UpdateParticipantUI(ctrl, 7);
    }
}

void MeetingRoomDialog::OnSetHost(const CCustomerInfo& applying, CCustomerInfo target, bool retrieve)
{
    qInfo() << "bRetrieve:" << retrieve;
    QGlobalData* hub = QGlobalData::Instance();
    CVideoCtrl* me = hub->GetMyVideoCtrl();
    CVideoCtrl* newHost = hub->GetVideoCtrlByUserID(UserIdOf(target));
    CVideoCtrl* giver = hub->GetVideoCtrlByUserID(UserIdOf(applying));
    if (newHost && newHost == me) {
        ApplyLocalRole(*this, ui->toolbarWidget, 1);
        if (giver) {
            // The giver is the local user itself when the creator took the role back.
            QString text;
            if (retrieve)
                text = Tr("您已收回主持人权限");
            else if (giver == me || giver->GetRole() == 1)
                text = QLatin1Char(' ') + giver->GetName() + Tr(" 将主持人身份转让给您");
            else
                text = Tr("会议管理员将主持人身份转让给您");
            Toast::showTipMeetingRoom(text, this, m_peopleArea->ChatView(), QString(), 3000, true);
        } else {
            QDlgMessageBox::GetInstance(this, true)->ShowTip(Tr("您已成为当前会议的主持人"), 0, Tr("确定"));
        }
        if (ui->toolbarWidget)
            ui->toolbarWidget->UpdateInviteButtonLayout();
        for (CVideoCtrl* ctrl : MapControls())
            if (ctrl->GetRole() == 1)
                ctrl->SetRole(3);
        UpdateParticipantUI(me, 1);
        UpdateParticipantUI(me, 7);
        return;
    }
    if (me && me->GetRole() == 1) {
        ApplyLocalRole(*this, ui->toolbarWidget, 3);
        if (retrieve)
            QDlgMessageBox::GetInstance(this, true)->ShowTip(Tr("会议发起人收回主持人权限"), 0, Tr("我知道了"));
        UpdateParticipantUI(me, 1);
        UpdateParticipantUI(me, 7);
    }
    for (CVideoCtrl* ctrl : MapControls())
        if (ctrl != newHost && ctrl->GetRole() == 1)
            ctrl->SetRole(3);
    if (newHost) {
        newHost->SetRole(1);
        if (!newHost->GetName().isEmpty())
            Toast::showTipMeetingRoom(newHost->GetName() + Tr(" 被任命为主持人"), this, m_peopleArea->ChatView(), QString(),
                                      3000, true);
        UpdateParticipantUI(newHost, 1);
        UpdateParticipantUI(newHost, 7);
    }
}

void MeetingRoomDialog::OnSetGuest(const CCustomerInfo&, const CCustomerInfo& target)
{
    QGlobalData* hub = QGlobalData::Instance();
    CVideoCtrl* ctrl = hub->GetVideoCtrlByUserID(UserIdOf(target));
    if (!ctrl)
        return;
    const bool local = ctrl == hub->GetMyVideoCtrl();
    ctrl->SetIdentity(1);
    if (local)
        CKoSignalHelper::GetInstance().SetSelfIdentity(1);
    UpdateParticipantUI(ctrl, 1);
    UpdateParticipantUI(ctrl, 7);
    if (local)
        CKoSignalHelper::GetInstance().UpdateCameraStatus(ctrl->IsOpenCamera());
}

void MeetingRoomDialog::OnRemoveGuest(const CCustomerInfo&, const CCustomerInfo& target)
{
    QGlobalData* hub = QGlobalData::Instance();
    if (CKoSignalHelper::GetInstance().IsTargetCustomer(target)) {
        if (CVideoCtrl* me = hub->GetMyVideoCtrl()) {
            me->SetIdentity(0);
            CKoSignalHelper::GetInstance().SetSelfIdentity(0);
            UpdateParticipantUI(me, 1);
            UpdateParticipantUI(me, 7);
        }
        Toast::showTipMeetingRoom(Tr("您已被静音"), this, nullptr, QString(), 3000, true);
        slotToolbarClickMic(false, true);
        // A later share needs the host's consent again.
        if (ui->toolbarWidget)
            ui->toolbarWidget->SetShareApplyFlag(false);
        return;
    }
    const std::string userId = UserIdOf(target);
    if (CVideoCtrl* ctrl = MapControl(userId)) {
        ctrl->SetIdentity(0);
        UpdateParticipantUI(ctrl, 1);
        UpdateParticipantUI(ctrl, 7);
    }
    hub->m_mapRemoteStats.erase(userId);
}

int MeetingRoomDialog::share_GetCloseSharescreenRole(const stMsgContent* record, QString&)
{
    return m_sharing->Others().EnderRole(record);
}

// Another participant's screen share ended; a non-zero noTip shows no tip.
void MeetingRoomDialog::share_CloseSharescreenBroadcast(const stMsgContent* record, uintptr_t noTip)
{
    m_sharing->Others().ScreenClosed(record, noTip);
}


