// The room's side of the discussion in groups (roomgroups.cpp): what the
// groups ask of the room and the meeting, and the controller's records.
#include "chatwidget.h"
#include "meetingroomdialog.h"
#include "meetingroomdialog_links.h"
#include "meetingroomgroupdiscussionin.h"
#include "qglobalfunc.h"

#include <komeetingdll/kosignalhelper.h>

void MeetingRoomDialog::GroupsLink::PrepareWindow(QWidget* window)
{
    m_room.AttachPopupToShare(window);
    QGlobalFunc::MoveToAppCenter(window);
}

void MeetingRoomDialog::GroupsLink::RequestGroupRoom(const std::string& groupId)
{
    CKoSignalHelper::GetInstance().UpdateGetGroupMeetingInfo(groupId);
}

bool MeetingRoomDialog::GroupsLink::InGroupDiscussion() const
{
    return CKoSignalHelper::GetInstance().IsInGroupDiscussion();
}

void MeetingRoomDialog::GroupsLink::DiscussionEnded()
{
    if (ChatWidget* chat = m_room.m_peopleArea->ChatView())
        chat->RefreshMessages();
}

void MeetingRoomDialog::GroupsLink::GroupRoomFound()
{
    if (ChatWidget* chat = m_room.m_peopleArea->ChatView())
        chat->RefreshMessages();
}

QString MeetingRoomDialog::GetDiscussAuth() const { return m_groups ? m_groups->AuthText() : QString(); }

void MeetingRoomDialog::OnSigRecreateGroup() { m_groups->OnRecreate(); }

void MeetingRoomDialog::OnGroupDiscussionAuth(QString param) { m_groups->OnAuth(param); }

void MeetingRoomDialog::OnGroupDiscussionInfo(QString param) { m_groups->Window()->OnDiscussInfo(param); }

void MeetingRoomDialog::OnGroupDiscussionMembers(QString param) { m_groups->Window()->OnGroupMembers(param); }

void MeetingRoomDialog::OnGroupDiscussionApplyList(QString param) { m_groups->Window()->OnApplyList(param); }

void MeetingRoomDialog::OnGroupDiscussionJoinInfo(QString param) { m_groups->Window()->OnJoinInfo(param); }

void MeetingRoomDialog::onMoreGroupDiscussion() { m_groups->ShowFromMore(); }

// One more second spent in the discussion group's room.
void MeetingRoomDialog::slotTimeoutDiscussMeeting() { m_groups->Clock().CountDiscussSecond(); }
