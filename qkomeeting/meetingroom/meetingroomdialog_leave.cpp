// The user's way out: the leave box that fits the user (host, discussion
// group member, attendee) and the return from a discussion group to the
// main meeting. The exit itself is on_ExitMeeting's.
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"

#include "chatwidget.h"
#include "confirmwidget3.h"
#include "dlgtormsgbox.h"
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

// The leave box's answers: its confirm button and its second button.
enum LeaveAnswer {
    END_START_MEETING = ConfirmWidget3::ResultMain,
    LEAVE_RETURN_MEETING = ConfirmWidget3::ResultMiddle,
};

QString Tr(const char* text)
{
    return QCoreApplication::translate("MeetingRoomDialog", text);
}

} // namespace

void MeetingRoomDialog::ShowLeaveQuestion()
{
    QDlgMessageBox::GetInstance(this, true)
        ->ShowMessageOverParent(Tr("确认离开此次会议？"), Tr("确认"), Tr("取消"),
                                MsgDlgBox_MeetingRoomDlg_EndMeeting, Tr("提示"));
}

MeetingRoomDialog::LeaveBox MeetingRoomDialog::ChooseLeaveBox(bool inGroup, const QString& groupAuth, bool freeReturn,
                                                              int role)
{
    if (inGroup) {
        if (groupAuth == QLatin1String("HOST"))
            return LeaveBox::GroupHostReturn;
        return freeReturn ? LeaveBox::GroupChoice : LeaveBox::Ask;
    }
    return role == 1 ? LeaveBox::HostChoice : LeaveBox::Ask;
}

void MeetingRoomDialog::ShowLeaveConfirm(const QString& text, const QString& main, const QString& middle,
                                         const std::function<void(int)>& answer)
{
    // One box at a time: a new one replaces the last.
    delete m_pConfirmLeave.data();
    m_pConfirmLeave = new ConfirmWidget3(true, this);
    AttachPopupToShare(m_pConfirmLeave);
    m_pConfirmLeave->ShowConfirm(text, main, middle, Tr("取消"), Tr("提示"), answer);
}

void MeetingRoomDialog::slotToolbarMeetingClose()
{
    qInfo() << "[APP]MeetingRoomDialog::slotToolbarMeetingClose";
    const bool inGroup = CKoSignalHelper::GetInstance().IsInGroupDiscussion();
    MeetingRoomGroupDiscussionIn* group = GroupDiscussionWindow();
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    const LeaveBox box = ChooseLeaveBox(inGroup, group ? group->GetAuth() : QString(),
                                        group && group->IsFreeReturn(), me ? me->GetRole() : 3);
    switch (box) {
    case LeaveBox::GroupHostReturn:
        // The box closes itself when the discussion ends.
        DlgTORMsgBox::ShowTORMsgBoxWithEvents(
            {DlgTORMsgBox::MSB_EVENT_GROUP_DISCUSS_END}, Tr("提示"), Tr("确定离开讨论组吗？"),
            [this](int result, void*) {
                if (result == 1)
                    ReturnToMainMeeting();
            },
            this, true, Tr("返回主会场"), Tr("取消"), false);
        return;
    case LeaveBox::GroupChoice:
        ShowLeaveConfirm(Tr("您可以选择返回主会场或者离开会议"), Tr("离开会议"), Tr("返回主会场"), [this](int result) {
            if (result == END_START_MEETING)
                on_ExitMeeting(EXIT_CODE_LEAVE);
            else if (result == LEAVE_RETURN_MEETING)
                ReturnToMainMeeting();
        });
        return;
    case LeaveBox::Ask:
        ShowLeaveQuestion();
        return;
    case LeaveBox::HostChoice:
        break;
    }
    ShowLeaveConfirm(Tr("如果您不想中断会议，请在离开前指定一个主持人"), Tr("结束会议"), Tr("离开会议"), [this](int result) {
        if (result == LEAVE_RETURN_MEETING) {
            on_ExitMeeting(EXIT_CODE_LEAVE);
            return;
        }
        if (result != END_START_MEETING)
            return;
        if (QGlobalData::Instance()->GetAttendeeCount() < kEndWithoutAskingBelow) {
            CKoSignalHelper::GetInstance().OverMeetingReq();
            on_ExitMeeting(EXIT_CODE_LEAVE);
            return;
        }
        QDlgMessageBox::GetInstance(this, true)
            ->ShowMessage(Tr("结束会议将把所有人请出会议，是否确认要结束会议"), Tr("确认"), Tr("取消"),
                          MsgDlgBox_MeetingRoomDlg_HostEndMeeting, Tr("提示"));
    });
}

ConfirmWidget3* MeetingRoomDialog::LeaveConfirm() const { return m_pConfirmLeave.data(); }

void MeetingRoomDialog::reject()
{
    // Esc asks like the leave button; the room never closes by itself.
    slotToolbarMeetingClose();
}

bool MeetingRoomDialog::ReturnToMainMeeting()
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
    const bool sent = signal.ReturnMasterPlace(mainId.toStdString(), mainGlobalId.toStdString(),
                                               roomName.toStdString(), mic, camera);
    // A call for help made in the group ends with the group: its group and
    // request are forgotten, so the help button asks afresh next time.
    QGlobalData::Instance()->ClearDiscussGroupInfo();
    if (ui->toolbarWidget) {
        ui->toolbarWidget->SetHelpRequested(false);
        ui->toolbarWidget->HideAllTips();
    }
    if (m_pChatWidget)
        m_pChatWidget->RefreshMessages();
    return sent;
}
