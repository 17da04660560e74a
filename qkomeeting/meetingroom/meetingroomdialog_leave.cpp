// The room's side of leaving (roomleave.cpp): who the user is in the
// meeting, the room's own questions and the exit itself.
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"

#include "chatwidget.h"
#include "confirmwidget3.h"
#include "meetingroomgroupdiscussionin.h"
#include "qdlgmessagebox.h"
#include "qglobaldata.h"
#include "toolbarwidget.h"
#include "videoctrl.h"

#include <komeetingdll/globalsubtitledata.h>
#include <komeetingdll/kosignalhelper.h>

#include <QCoreApplication>
#include <QDebug>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("MeetingRoomDialog", text);
}

} // namespace

class MeetingRoomDialog::LeaveLink final : public RoomLeaveHost {
public:
    explicit LeaveLink(MeetingRoomDialog& room) : m_room(room) {}
    Standing LeaveStanding() const override
    {
        Standing s;
        s.inGroup = CKoSignalHelper::GetInstance().IsInGroupDiscussion();
        if (MeetingRoomGroupDiscussionIn* group = m_room.m_groups->Window()) {
            s.groupAuth = group->GetAuth();
            s.freeReturn = group->IsFreeReturn();
        }
        CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
        s.role = me ? me->GetRole() : 3;
        s.attendees = QGlobalData::Instance()->GetAttendeeCount();
        return s;
    }
    void Exit(int reason) override { m_room.on_ExitMeeting(reason); }
    void RequestEndMeeting() override { CKoSignalHelper::GetInstance().OverMeetingReq(); }
    void AskToLeave() override { m_room.ShowLeaveQuestion(); }
    void AskToEndForAll() override
    {
        QDlgMessageBox::GetInstance(&m_room, true)
            ->ShowMessage(Tr("结束会议将把所有人请出会议，是否确认要结束会议"), Tr("确认"), Tr("取消"),
                          MsgDlgBox_MeetingRoomDlg_HostEndMeeting, Tr("提示"));
    }
    void PrepareBox(QWidget* box) override { m_room.AttachPopupToShare(box); }
    bool SendReturnToMain() override
    {
        CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
        const QString mainId = signal.GetMainMeetingId();
        const QString mainGlobalId = signal.GetMainGlobalMeetingId();
        const QString roomName = signal.GetMeetingRoomName();
        CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
        const int camera = me && me->IsOpenCamera() ? 2 : 1;
        const int mic = me && me->IsOpenMic() ? 2 : 1;
        signal.SetReturnMainMeeting(true);
        CGlobalSubtitleData::bCheckLangChange = true;
        return signal.ReturnMasterPlace(mainId.toStdString(), mainGlobalId.toStdString(), roomName.toStdString(), mic,
                                        camera);
    }
    void ReturnedToMain() override
    {
        // A call for help made in the group ends with the group: its group and
        // request are forgotten, so the help button asks afresh next time.
        QGlobalData::Instance()->ClearDiscussGroupInfo();
        if (m_room.ui->toolbarWidget) {
            m_room.ui->toolbarWidget->SetHelpRequested(false);
            m_room.ui->toolbarWidget->HideAllTips();
        }
        if (m_room.m_peopleArea->ChatView())
            m_room.m_peopleArea->ChatView()->RefreshMessages();
    }

private:
    MeetingRoomDialog& m_room;
};

void MeetingRoomDialog::InitLeave()
{
    m_leave = new RoomLeave(this, std::make_unique<LeaveLink>(*this));
}

void MeetingRoomDialog::ShowLeaveQuestion()
{
    QDlgMessageBox::GetInstance(this, true)
        ->ShowMessageOverParent(Tr("确认离开此次会议？"), Tr("确认"), Tr("取消"),
                                MsgDlgBox_MeetingRoomDlg_EndMeeting, Tr("提示"));
}

void MeetingRoomDialog::slotToolbarMeetingClose() { m_leave->AskToLeave(); }

void MeetingRoomDialog::reject()
{
    // Esc asks like the leave button; the room never closes by itself.
    slotToolbarMeetingClose();
}
