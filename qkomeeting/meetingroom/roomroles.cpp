/*
 * Applies the signalling's role and identity broadcasts to the participants' controls, and sends
 * the more menu's role requests. The requests change no role here: the controls follow when the
 * matching broadcast arrives. The code keeps one host (1) and at most one administrator (2), so
 * naming somebody also sets former holders in the user video map to 3. The local user's control is
 * not in that map; its role goes through ApplyLocalRole, so that the signalling and the control
 * agree. Refresh then passes a changed control on to the host interface.
 */
#include "roomroles.h"
#include "roomwords.h"

#include "attendeewidget.h"
#include "chatwidget.h"
#include "dlgtormsgbox.h"
#include "qdlgmessagebox.h"
#include "qglobaldata.h"
#include "toast.h"
#include "toolbarwidget.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>
#include <QWidget>

#include <vector>

namespace {

// The controls of the user video map (the local one is not in it), copied
// under the hub's lock so that a handler may change them afterwards.
std::vector<CVideoCtrl*> MapControls()
{
    // Only the pointers are copied; null entries are left out, so callers need no test.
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

bool IsLocalUser(const std::string& userId)
{
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    // The own control may be absent, so the account's meeting id is a second way to know the local
    // user.
    return (me && userId == me->GetUserId()) || userId == CKoAccountHelper::GetInstance().GetMeetingUserId();
}

} // namespace

RoomRoles::RoomRoles(QWidget* room, std::unique_ptr<RoomRolesHost> host)
    : QObject(room), m_room(room), m_host(std::move(host))
{
}

RoomRoles::~RoomRoles() = default;

int RoomRoles::RoleOf(const std::string& userId) const
{
    QGlobalData* hub = QGlobalData::Instance();
    {
        // The inner block drops the lock before the own control is asked. An entry found with a
        // null control gives 0 and does not fall through to the local user.
        QMutexLocker lock(&hub->m_mutexUserVideo);
        auto it = hub->m_UserVideoMap.find(userId);
        if (it != hub->m_UserVideoMap.end())
            return it->second ? it->second->GetRole() : 0;
    }
    CVideoCtrl* me = hub->GetMyVideoCtrl();
    return me && IsLocalUser(userId) ? me->GetRole() : 0;
}

QString RoomRoles::NameOf(const std::string& userId) const
{
    if (userId == "all")
        return Tr("所有人");
    if (CVideoCtrl* ctrl = MapControl(userId))
        return ctrl->GetName();
    if (IsLocalUser(userId))
        return CKoSignalHelper::GetInstance().GetNickNameW();
    return QString();
}

void RoomRoles::Refresh(CVideoCtrl* ctrl)
{
    m_host->ParticipantChanged(ctrl, 1);
    m_host->ParticipantChanged(ctrl, 7);
}

void RoomRoles::Notice(const QString& text, bool besideChat)
{
    Toast::showTipMeetingRoom(text, m_room, besideChat ? m_host->ChatView() : nullptr, QString(), 3000, true);
}

// The local user's new role: the signalling, the own control, the
// attendee lists' speak buttons and the share button over another's share.
void RoomRoles::ApplyLocalRole(int role)
{
    // The signalling and the control take the role first, so that the lists and the tool bar, told
    // afterwards, find the new one in both places.
    CKoSignalHelper::GetInstance().SetSelfRole(role);
    if (CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl())
        me->SetRole(role);
    for (AttendeeWidget* list : m_room->findChildren<AttendeeWidget*>())
        list->slotApplySpeechVisible();
    ToolBarWidget* bar = m_host->ToolBar();
    if (CGlobal::Instance().IsOtherShare() && bar)
        bar->OnToolbarShareStatus(true);
}

void RoomRoles::OnSetAdmin(const CCustomerInfo& applying, const CCustomerInfo& target)
{
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    // The local user is the new administrator: everything is done in this branch, and the code
    // below deals with somebody else being named.
    if (signal.IsTargetCustomer(target)) {
        if (CVideoCtrl* host = MapControl(UserIdOf(applying)))
            Notice(Tr("主持人 ") + host->GetName() + Tr(" 将您（") + (me ? me->GetName() : signal.GetNickNameW()) +
                   Tr("）设为管理员"));
        else
            Notice(Tr("会议管理员将您设为管理员"));
        ApplyLocalRole(2);
        if (me) {
            me->SetIdentity(1);
            Refresh(me);
        }
        // One administrator at most.
        for (CVideoCtrl* ctrl : MapControls()) {
            if (ctrl->GetRole() == 2) {
                ctrl->SetRole(3);
                Refresh(ctrl);
            }
        }
        return;
    }
    if (me && me->GetRole() == 2) {
        ApplyLocalRole(3);
        Refresh(me);
    }
    const std::string targetId = UserIdOf(target);
    // One pass takes the role from the old holder and gives it to the new: with A at 2, B at 3 and
    // B as target, A ends at 3 and B at 2 with identity 1, whichever comes first.
    for (CVideoCtrl* ctrl : MapControls()) {
        if (ctrl->GetUserId() != targetId) {
            if (ctrl->GetRole() == 2) {
                ctrl->SetRole(3);
                Refresh(ctrl);
            }
            continue;
        }
        if (!ctrl->GetName().isEmpty())
            Notice(ctrl->GetName() + Tr(" 被任命为管理员"));
        ctrl->SetRole(2);
        ctrl->SetIdentity(1);
        Refresh(ctrl);
    }
}

void RoomRoles::OnSetHost(const CCustomerInfo& applying, const CCustomerInfo& target, bool retrieve)
{
    qInfo() << "bRetrieve:" << retrieve;
    QGlobalData* hub = QGlobalData::Instance();
    CVideoCtrl* me = hub->GetMyVideoCtrl();
    CVideoCtrl* newHost = hub->GetVideoCtrlByUserID(UserIdOf(target));
    CVideoCtrl* giver = hub->GetVideoCtrlByUserID(UserIdOf(applying));
    // The null test matters: with neither a control for the target nor an own one, two null
    // pointers would compare equal.
    if (newHost && newHost == me) {
        ApplyLocalRole(1);
        if (giver) {
            // The giver is the local user itself when the creator took the role back.
            QString text;
            // This has to come before the loop below, which sets the old host to 3: the test for
            // role 1 tells a transfer by the host from one by the meeting administrator.
            if (retrieve)
                text = Tr("您已收回主持人权限");
            else if (giver == me || giver->GetRole() == 1)
                text = QLatin1Char(' ') + giver->GetName() + Tr(" 将主持人身份转让给您");
            else
                text = Tr("会议管理员将主持人身份转让给您");
            Notice(text);
        } else {
            QDlgMessageBox::GetInstance(m_room, true)->ShowTip(Tr("您已成为当前会议的主持人"), 0, Tr("确定"));
        }
        if (ToolBarWidget* bar = m_host->ToolBar())
            bar->UpdateInviteButtonLayout();
        for (CVideoCtrl* ctrl : MapControls())
            if (ctrl->GetRole() == 1)
                ctrl->SetRole(3);
        Refresh(me);
        return;
    }
    // The local user gives up the role; only when the creator took it back does a box say so.
    if (me && me->GetRole() == 1) {
        ApplyLocalRole(3);
        if (retrieve)
            QDlgMessageBox::GetInstance(m_room, true)->ShowTip(Tr("会议发起人收回主持人权限"), 0, Tr("我知道了"));
        Refresh(me);
    }
    for (CVideoCtrl* ctrl : MapControls())
        if (ctrl != newHost && ctrl->GetRole() == 1)
            ctrl->SetRole(3);
    // A target without a control still ends the former host's role; there is then nobody here to
    // raise to 1.
    if (newHost) {
        newHost->SetRole(1);
        if (!newHost->GetName().isEmpty())
            Notice(newHost->GetName() + Tr(" 被任命为主持人"));
        Refresh(newHost);
    }
}

void RoomRoles::OnSetGuest(const CCustomerInfo& target)
{
    QGlobalData* hub = QGlobalData::Instance();
    CVideoCtrl* ctrl = hub->GetVideoCtrlByUserID(UserIdOf(target));
    if (!ctrl)
        return;
    // For the local user the signalling takes the identity as well, before Refresh, and is told
    // the camera state last.
    const bool local = ctrl == hub->GetMyVideoCtrl();
    ctrl->SetIdentity(1);
    if (local)
        CKoSignalHelper::GetInstance().SetSelfIdentity(1);
    Refresh(ctrl);
    if (local)
        CKoSignalHelper::GetInstance().UpdateCameraStatus(ctrl->IsOpenCamera());
}

void RoomRoles::OnRemoveGuest(const CCustomerInfo& target)
{
    QGlobalData* hub = QGlobalData::Instance();
    // The local user loses the guest's rights: even without an own control the notice is shown,
    // the microphone closed and the share flag cleared.
    if (CKoSignalHelper::GetInstance().IsTargetCustomer(target)) {
        if (CVideoCtrl* me = hub->GetMyVideoCtrl()) {
            me->SetIdentity(0);
            CKoSignalHelper::GetInstance().SetSelfIdentity(0);
            Refresh(me);
        }
        Notice(Tr("您已被静音"), false);
        m_host->CloseLocalMic();
        // A later share needs the host's consent again.
        if (ToolBarWidget* bar = m_host->ToolBar())
            bar->SetShareApplyFlag(false);
        return;
    }
    const std::string userId = UserIdOf(target);
    if (CVideoCtrl* ctrl = MapControl(userId)) {
        ctrl->SetIdentity(0);
        Refresh(ctrl);
    }
    // Reached with or without a control for the id, so no figures stay behind for a user already
    // gone.
    hub->m_mapRemoteStats.erase(userId);
}

void RoomRoles::TransferHost(const std::string& userId)
{
    qInfo() << "[APP]slotMoreMenuTransferModeratorClicked, userID:" << userId.c_str();
    // A member of a running discussion is refused before the lookup: the box is shown and no
    // request is sent.
    if (m_host->InRunningDiscussion(userId)) {
        DlgTORMsgBox::ShowTORMsgBox(
            Tr("提示"), NameOf(userId) + Tr("不支持控制分组讨论，请先结束分组讨论后再转让主持人"),
            [](int result, void*) { qInfo() << "[APP]transfer host refused in a discussion, iType:" << result; },
            m_room, true, Tr("确定"), QString(), false);
        return;
    }
    CVideoCtrl* ctrl = QGlobalData::Instance()->GetVideoCtrlByUserID(userId);
    if (!ctrl) {
        qInfo() << "[APP]slotMoreMenuTransferModeratorClicked nullptr==pVideoCtrl";
        return;
    }
    CKoSignalHelper::GetInstance().AssignmentHost(*ctrl->GetCustomerInfo());
    Refresh(QGlobalData::Instance()->GetMyVideoCtrl());
}

void RoomRoles::NameAdministrator(const std::string& userId)
{
    CKoRTCHelper::GetInstance().WriteLog("User Click CMoreInVideoCtrlDlg::OnBnClickedButtonAssignmentAdmin");
    QGlobalData* hub = QGlobalData::Instance();
    CCustomerInfo target;
    bool found = false;
    {
        // The customer record is copied under the lock, so the request below runs without the
        // mutex held and needs the control no more.
        QMutexLocker lock(&hub->m_mutexUserVideo);
        for (const auto& entry : hub->m_UserVideoMap) {
            if (entry.second && entry.second->GetUserId() == userId) {
                target = *entry.second->GetCustomerInfo();
                found = true;
                break;
            }
        }
    }
    if (found)
        CKoSignalHelper::GetInstance().AssignmentAdmin(target);
}

// The local user is not in the map and so gets no request; an identity other than 0 or 1 sends
// nothing either.
void RoomRoles::ToggleGuest(const std::string& userId, int identity)
{
    CVideoCtrl* ctrl = MapControl(userId);
    if (!ctrl)
        return;
    if (identity == 0)
        CKoSignalHelper::GetInstance().NameGuest(*ctrl->GetCustomerInfo());
    else if (identity == 1)
        CKoSignalHelper::GetInstance().RemoveGuest(*ctrl->GetCustomerInfo());
}
