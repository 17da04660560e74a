// Roles and identities kept in step with the signalling broadcasts, the
// invitation to speak, and the answers to the local user's own requests.
#include "meetingroomdialog.h"
#include "roomwords.h"
#include "meetingroomdialog_form.h"
#include "meetingroomdialog_links.h"

#include "attendeewidget.h"
#include "meetingroomsharemanager.h"
#include "chatwidget.h"
#include "extendscreenmanager.h"
#include "meetingroomgroupdiscussionin.h"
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

int MeetingRoomDialog::GetUserRoleByUserID(const std::string& userId) const
{
    return m_peopleArea->Roles().RoleOf(userId);
}

int MeetingRoomDialog::GetUserRole(const CCustomerInfo& info) const { return GetUserRoleByUserID(UserIdOf(info)); }

QString MeetingRoomDialog::GetUserDisplayName(const std::string& userId) const
{
    return m_peopleArea->Roles().NameOf(userId);
}

void MeetingRoomDialog::OnSetAdmin(const CCustomerInfo& applying, const CCustomerInfo& target)
{
    m_peopleArea->Roles().OnSetAdmin(applying, target);
}

void MeetingRoomDialog::OnSetHost(const CCustomerInfo& applying, CCustomerInfo target, bool retrieve)
{
    m_peopleArea->Roles().OnSetHost(applying, target, retrieve);
}

void MeetingRoomDialog::OnSetGuest(const CCustomerInfo&, const CCustomerInfo& target)
{
    m_peopleArea->Roles().OnSetGuest(target);
}

void MeetingRoomDialog::OnRemoveGuest(const CCustomerInfo&, const CCustomerInfo& target)
{
    m_peopleArea->Roles().OnRemoveGuest(target);
}

ChatWidget* MeetingRoomDialog::RolesLink::ChatView() const { return m_room.m_peopleArea->ChatView(); }

bool MeetingRoomDialog::RolesLink::InRunningDiscussion(const std::string& userId) const
{
    MeetingRoomGroupDiscussionIn* window = m_room.m_groups->Window();
    return window && window->GetDiscussStatus() == 2 &&
           window->Cards().GetMemberStatus(QString::fromStdString(userId)) == 2;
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


