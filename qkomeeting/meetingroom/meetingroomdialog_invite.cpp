// The room's smaller participant services: help from inside a discussion
// group, the tool bar's invitation (the concern in roominvite.cpp does the
// work) and the tiles' microphone button.
#include "meetingroomdialog.h"
#include "roomtoolbar.h"
#include "meetingroomdialog_form.h"
#include "meetingroomdialog_links.h"

#include "dlgtormsgbox.h"
#include "meetingroomgroupdiscussionin.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "toast.h"
#include "toolbarwidget.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QPointer>

void MeetingRoomDialog::slotToolbarHelpClicked(bool askHelp)
{
    m_peopleArea->Invite().AskForHelp(askHelp);
}

void MeetingRoomDialog::slotToolbarInviteClicked(bool selectPerson)
{
    m_peopleArea->Invite().Open(selectPerson);
}

QString MeetingRoomDialog::InviteLink::MeetingNumber() const { return m_room.m_identity.MeetingNumber(); }

QString MeetingRoomDialog::InviteLink::ChangedTheme() const
{
    return QString::fromStdString(m_room.m_identity.Theme());
}

void MeetingRoomDialog::InviteLink::AttachPopupToShare(QWidget* popup) { m_room.AttachPopupToShare(popup); }

void MeetingRoomDialog::InviteLink::HideToolTip() { m_room.hideToolTip(); }

void MeetingRoomDialog::InviteLink::UncheckInviteButton()
{
    m_room.m_toolBar->Tips().UncheckInvite();
}

std::string MeetingRoomDialog::InviteLink::DiscussionGroupId() const
{
    MeetingRoomGroupDiscussionIn* window = m_room.m_groups->Window();
    return window ? window->GetCurrentGroupInfo().gr_id.toStdString() : std::string();
}

void MeetingRoomDialog::InviteLink::MakeRoomForPicker()
{
    if (!m_room.m_frame->Window().IsFullScreen())
        m_room.showNormal();
    m_room.clearFocus();
}

void MeetingRoomDialog::slotLayoutMicClick(CVideoCtrl* vcp) { m_media->MemberSwitches().TileMicrophoneClicked(vcp); }

