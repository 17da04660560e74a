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

void MeetingRoomDialog::slotClickAttendeeCamera(CVideoCtrl* ctrl, bool open)
{
    m_media->MemberSwitches().ListCameraClicked(ctrl, open);
}

void MeetingRoomDialog::slotClickAttendeeMic(CVideoCtrl* ctrl, bool open)
{
    m_media->MemberSwitches().ListMicrophoneClicked(ctrl, open);
}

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
    m_peopleArea->Roster().OpenMoreMenu(ctrl);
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

void MeetingRoomDialog::RosterLink::ShowMoreMenu(MORE_MENU_CONTACT_INFO& info)
{
    // The room's own screen: the hub's desktop is the main window's, which
    // may stand on another monitor.
    m_room.m_frame->MoreMenus().ShowMenu(info, QGlobalData::Instance()->m_bHasViewer, QCursor::pos(),
                                         m_room.m_frame->RoomScreen());
}

void MeetingRoomDialog::slotMoreMenuSendMessageClicked(MORE_MENU_CONTACT_INFO& info)
{
    m_peopleArea->MessageTo(info.strUserId);
}

void MeetingRoomDialog::slotMoreMenuTransferModeratorClicked(MORE_MENU_CONTACT_INFO& info)
{
    m_peopleArea->Roles().TransferHost(info.strUserId);
}

void MeetingRoomDialog::slotMoreMenuSetAdministratorClicked(MORE_MENU_CONTACT_INFO& info)
{
    m_peopleArea->Roles().NameAdministrator(info.strUserId);
}

void MeetingRoomDialog::slotMoreMenuRenameClicked(MORE_MENU_CONTACT_INFO& info)
{
    m_peopleArea->Rename().OpenFor(info.strUserId);
}


void MeetingRoomDialog::slotMoreMenuAllLookAtHimClicked(MORE_MENU_CONTACT_INFO& info)
{
    m_sharing->Focus().AllLookAtHim(info.strUserId);
}

void MeetingRoomDialog::slotMoreMenuLockLookAtHimClicked(MORE_MENU_CONTACT_INFO& info)
{
    m_sharing->Focus().LockLookAtHim(info.strUserId);
}
