// The room's side of the discussion in groups (roomgroups.cpp): what the
// groups ask of the room and the meeting, and the controller's records.
#include "chatwidget.h"
#include "meetingroomdialog.h"
#include "meetingroomgroupdiscussionin.h"
#include "qglobalfunc.h"

#include <komeetingdll/kosignalhelper.h>

namespace {

class GroupsLink final : public RoomGroupsHost {
public:
    explicit GroupsLink(MeetingRoomDialog& room) : m_room(room) {}
    void PrepareWindow(QWidget* window) override
    {
        m_room.AttachPopupToShare(window);
        QGlobalFunc::MoveToAppCenter(window);
    }
    QPoint RoomCentre() const override { return m_room.geometry().center(); }
    void RequestGroupRoom(const std::string& groupId) override
    {
        CKoSignalHelper::GetInstance().UpdateGetGroupMeetingInfo(groupId);
    }
    bool InGroupDiscussion() const override { return CKoSignalHelper::GetInstance().IsInGroupDiscussion(); }
    void DiscussionEnded() override
    {
        if (auto* chat = m_room.findChild<ChatWidget*>())
            chat->RefreshMessages();
    }

private:
    MeetingRoomDialog& m_room;
};

} // namespace

void MeetingRoomDialog::InitGroupDiscussion()
{
    m_groups = new RoomGroups(this, std::make_unique<GroupsLink>(*this));
}

void MeetingRoomDialog::OnGroupDiscussionAuth(QString param) { m_groups->OnAuth(param); }

void MeetingRoomDialog::OnGroupDiscussionInfo(QString param) { GroupDiscussionWindow()->OnDiscussInfo(param); }

void MeetingRoomDialog::OnGroupDiscussionMembers(QString param) { GroupDiscussionWindow()->OnGroupMembers(param); }

void MeetingRoomDialog::OnGroupDiscussionApplyList(QString param) { GroupDiscussionWindow()->OnApplyList(param); }

void MeetingRoomDialog::OnGroupDiscussionJoinInfo(QString param) { GroupDiscussionWindow()->OnJoinInfo(param); }

void MeetingRoomDialog::onMoreGroupDiscussion() { m_groups->ShowFromMore(); }
