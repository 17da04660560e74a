// Actions on one participant from the attendee rows and the more-menu: the
// local user's own devices, or a manager's mute, camera close, invitations,
// role hand-over and rename for others. The cloud checks the roles again;
// the local check only saves a request.
#include "meetingroomdialog.h"
#include "meetingroomdialog_links.h"
#include "meetingroomdialog_form.h"

#include "chatwidget.h"
#include "dlgtormsgbox.h"
#include "groupcardsmodel.h"
#include "meetingroomgroupdiscussionin.h"
#include "meetingroomsharemanager.h"
#include "qglobaldata.h"
#include "toast.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>

#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QMutexLocker>
#include <QPointer>
#include <QTimer>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("MeetingRoomDialog", text);
}

} // namespace

void MeetingRoomDialog::slotClickAttendeeCamera(CVideoCtrl* ctrl, bool open)
{
    m_media->MemberSwitches().ListCameraClicked(ctrl, open);
}

void MeetingRoomDialog::slotClickAttendeeMic(CVideoCtrl* ctrl, bool open)
{
    m_media->MemberSwitches().ListMicrophoneClicked(ctrl, open);
}

namespace {

// The record the more-menu shows for one participant.
MORE_MENU_CONTACT_INFO ContactInfoOf(CVideoCtrl* ctrl)
{
    QGlobalData* hub = QGlobalData::Instance();
    CVideoCtrl* me = hub->GetMyVideoCtrl();
    MORE_MENU_CONTACT_INFO info;
    info.nCustomerID = static_cast<int>(ctrl->GetCustomerInfo()->customer_id);
    info.strUserId = ctrl->GetUserId();
    info.bMicOn = ctrl->GetIdentity() == 1 && ctrl->IsOpenMic();
    info.bCameraOn = ctrl->IsCameraShown();
    info.bHandUp = ctrl->m_bHandUp;
    info.bLockLook = ctrl->m_bLockLook;
    info.bAllLook = ctrl->m_bAllLook;
    info.nSelfRole = me ? me->GetRole() : 3;
    info.nUserRole = ctrl->GetRole();
    info.bIsSelf = ctrl == me;
    bool allLook = me && me->m_bAllLook;
    {
        QMutexLocker lock(&hub->m_mutexUserVideo);
        for (const auto& entry : hub->m_UserVideoMap)
            allLook = allLook || (entry.second && entry.second->m_bAllLook);
    }
    info.bHasAllLook = allLook;
    info.nIdentity = ctrl->GetIdentity();
    const bool sharing = CGlobal::Instance().IsOtherShare() || ShareManager::GetInstance().GetShareStatus() != ShareManager::NoShare;
    if ((sharing && MeetingRoomShareManager::Instance()->IsShareUser(ctrl->GetUserId())) || ctrl->m_bAllLook)
        info.bCanSetIdentity = false;
    info.pVideoCtrl = ctrl;
    return info;
}

} // namespace

void MeetingRoomDialog::MoreMenusLink::WireMenu(MoreMenuWidget* menu)
{
    MeetingRoomDialog* room = &m_room;
    connect(menu, &MoreMenuWidget::sigMenuOpenMicClicked, room, &MeetingRoomDialog::slotMoreMenuOpenMicClicked);
    connect(menu, &MoreMenuWidget::sigMenuCloseCameraClicked, room,
            &MeetingRoomDialog::slotMoreMenuCloseCameraClicked);
    connect(menu, &MoreMenuWidget::sigMenuSendMessageClicked, room,
            &MeetingRoomDialog::slotMoreMenuSendMessageClicked);
    connect(menu, &MoreMenuWidget::sigMenuTransferHostClicked, room,
            &MeetingRoomDialog::slotMoreMenuTransferModeratorClicked);
    connect(menu, &MoreMenuWidget::sigMenuSetAdministratorClicked, room,
            &MeetingRoomDialog::slotMoreMenuSetAdministratorClicked);
    connect(menu, &MoreMenuWidget::sigMenuRenameClicked, room, &MeetingRoomDialog::slotMoreMenuRenameClicked);
    connect(menu, &MoreMenuWidget::sigMenuKickOutAtteneeClicked, room,
            &MeetingRoomDialog::slotMoreMenuKickOutClicked);
    connect(menu, &MoreMenuWidget::sigIdentityClicked, room, &MeetingRoomDialog::slotMoreIdentityClicked);
    connect(menu, &MoreMenuWidget::sigMoreMenuHide, room, &MeetingRoomDialog::slotMoreMenuHide);
    connect(menu, &MoreMenuWidget::sigMenuAllLookAtHimClicked, room,
            &MeetingRoomDialog::slotMoreMenuAllLookAtHimClicked);
    connect(menu, &MoreMenuWidget::sigMenuLockLookAtHimClicked, room,
            &MeetingRoomDialog::slotMoreMenuLockLookAtHimClicked);
}

void MeetingRoomDialog::slotClickAttendeeMore(CVideoCtrl* ctrl)
{
    if (!ctrl)
        return;
    qInfo() << "[APP]slotClickAttendeeMore userName:" << ctrl->GetName() << ctrl->GetUserId().c_str();
    MORE_MENU_CONTACT_INFO info = ContactInfoOf(ctrl);
    // The room's own screen: the hub's desktop is the main window's, which
    // may stand on another monitor.
    m_frame->MoreMenus().ShowMenu(info, QGlobalData::Instance()->m_bHasViewer, QCursor::pos(), m_frame->RoomScreen());
}

// The menu's record names the participant by user id; it is looked up again,
// as it may have left since the menu opened.
void MeetingRoomDialog::slotMoreMenuOpenMicClicked(MORE_MENU_CONTACT_INFO& info)
{
    slotClickAttendeeMic(QGlobalData::Instance()->GetVideoCtrlByUserID(info.strUserId), info.bMicOn);
}

void MeetingRoomDialog::slotMoreMenuCloseCameraClicked(MORE_MENU_CONTACT_INFO& info)
{
    slotClickAttendeeCamera(QGlobalData::Instance()->GetVideoCtrlByUserID(info.strUserId), info.bCameraOn);
}

void MeetingRoomDialog::slotMoreMenuSendMessageClicked(MORE_MENU_CONTACT_INFO& info)
{
    if (m_peopleArea->ChatView() && m_peopleArea->ChatView()->isVisible()) {
        ui->chatWidget->raise();
        ui->chatWidget->setFocus();
    } else {
        slotToolbarChatClicked(true);
    }
    CVideoCtrl* ctrl = QGlobalData::Instance()->GetVideoCtrlByUserID(info.strUserId);
    if (ctrl && m_peopleArea->ChatView())
        m_peopleArea->ChatView()->SelectTargetUser(ctrl);
}

void MeetingRoomDialog::slotMoreMenuTransferModeratorClicked(MORE_MENU_CONTACT_INFO& info)
{
    qInfo() << "[APP]slotMoreMenuTransferModeratorClicked, userID:" << info.strUserId.c_str();
    // A participant in a running group discussion cannot be handed the host role.
    if (m_groups->Window() && m_groups->Window()->GetDiscussStatus() == 2 &&
        m_groups->Window()->Cards().GetMemberStatus(QString::fromStdString(info.strUserId)) == 2) {
        DlgTORMsgBox::ShowTORMsgBox(
            Tr("提示"), GetUserDisplayName(info.strUserId) + Tr("不支持控制分组讨论，请先结束分组讨论后再转让主持人"),
            [](int result, void*) { qInfo() << "[APP]transfer host refused in a discussion, iType:" << result; },
            this, true, Tr("确定"), QString(), false);
        return;
    }
    CVideoCtrl* ctrl = QGlobalData::Instance()->GetVideoCtrlByUserID(info.strUserId);
    if (!ctrl) {
        qInfo() << "[APP]slotMoreMenuTransferModeratorClicked nullptr==pVideoCtrl";
        return;
    }
    CKoSignalHelper::GetInstance().AssignmentHost(*ctrl->GetCustomerInfo());
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    UpdateParticipantUI(me, 1);
    UpdateParticipantUI(me, 7);
}

void MeetingRoomDialog::slotMoreMenuSetAdministratorClicked(MORE_MENU_CONTACT_INFO& info)
{
    CKoRTCHelper::GetInstance().WriteLog("User Click CMoreInVideoCtrlDlg::OnBnClickedButtonAssignmentAdmin");
    QGlobalData* hub = QGlobalData::Instance();
    CCustomerInfo target;
    bool found = false;
    {
        QMutexLocker lock(&hub->m_mutexUserVideo);
        for (const auto& entry : hub->m_UserVideoMap) {
            if (entry.second && entry.second->GetUserId() == info.strUserId) {
                target = *entry.second->GetCustomerInfo();
                found = true;
                break;
            }
        }
    }
    if (found)
        CKoSignalHelper::GetInstance().AssignmentAdmin(target);
}

void MeetingRoomDialog::slotMoreMenuRenameClicked(MORE_MENU_CONTACT_INFO& info)
{
    qInfo() << "[APP]MeetingRoomDialog::slotMoreMenuRenameClicked";
    if (CVideoCtrl* ctrl = QGlobalData::Instance()->GetVideoCtrlByUserID(info.strUserId))
        m_peopleArea->Rename().Open(*ctrl->GetCustomerInfo(), ctrl->GetName());
}

void MeetingRoomDialog::RenameLink::AttachPopupToShare(QWidget* popup) { m_room.AttachPopupToShare(popup); }

void MeetingRoomDialog::slotMoreMenuAllLookAtHimClicked(MORE_MENU_CONTACT_INFO& info)
{
    m_sharing->Focus().AllLookAtHim(info.strUserId);
}

void MeetingRoomDialog::slotMoreMenuLockLookAtHimClicked(MORE_MENU_CONTACT_INFO& info)
{
    m_sharing->Focus().LockLookAtHim(info.strUserId);
}
