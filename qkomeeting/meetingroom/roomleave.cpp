/*
 * Picks the leave question that fits the user's standing, shows it, and turns the answer into an
 * exit, an end of the meeting or a return from the discussion group. Answers come back by two
 * paths: boxes shown here call a lambda, while the room's own message boxes report their id and
 * end kind to OnBoxAnswer. The actions themselves go through the host, which this object owns. The
 * standing is asked for anew when it is needed and not stored.
 */
#include "roomleave.h"
#include "roomwords.h"

#include "confirmwidget3.h"
#include "dlgtormsgbox.h"
#include "qdlgmessagebox.h"
#include "qdlgmessageboxids.h"
#include "qglobaldata.h"
#include "videoctrl.h"

#include "roomexitmachine.h"

#include <QCoreApplication>
#include <QDebug>

namespace {

// The leave box's answers: its confirm button and its second button.
enum LeaveAnswer {
    // Named for the host's box, where the main button ends the meeting. In the group member's box
    // the same value means leaving, and the middle button means returning to the main meeting.
    END_START_MEETING = ConfirmWidget3::ResultMain,
    LEAVE_RETURN_MEETING = ConfirmWidget3::ResultMiddle,
};

} // namespace

// Being in a group outranks the meeting role: role 1 inside a group with rights "VIEWER" and no
// free return gets Ask, while role 1 outside a group gets HostChoice. The group rights are
// compared case-sensitively.
RoomLeave::Box RoomLeave::ChooseBox(bool inGroup, const QString& groupAuth, bool freeReturn, int role)
{
    if (inGroup) {
        if (groupAuth == QLatin1String("HOST"))
            return Box::GroupHostReturn;
        return freeReturn ? Box::GroupChoice : Box::Ask;
    }
    return role == 1 ? Box::HostChoice : Box::Ask;
}

RoomLeave::RoomLeave(QWidget* room, std::unique_ptr<RoomLeaveHost> host)
    : QObject(room), m_room(room), m_host(std::move(host))
{
}

RoomLeave::~RoomLeave() = default;

void RoomLeave::ShowConfirm(const QString& text, const QString& main, const QString& middle,
                            const std::function<void(int)>& answer)
{
    // One box at a time: a new one replaces the last.
    delete m_confirm.data();
    // The guarded pointer is null if the last box has already gone, and deleting null does
    // nothing. Whatever replaces a box must go through here, or two could stand open together.
    m_confirm = new ConfirmWidget3(true, m_room);
    // The host prepares the box before it is shown, so its place above a running share is settled
    // by then.
    m_host->PrepareBox(m_confirm);
    m_confirm->ShowConfirm(text, main, middle, Tr("取消"), Tr("提示"), answer);
}

void RoomLeave::AskToLeave()
{
    qInfo() << "[APP]MeetingRoomDialog::slotToolbarMeetingClose";
    const RoomLeaveHost::Standing s = m_host->LeaveStanding();
    // The answers arrive later through callbacks that may outlive this object; the guarded pointer
    // lets them notice that and do nothing.
    QPointer<RoomLeave> self(this);
    switch (ChooseBox(s.inGroup, s.groupAuth, s.freeReturn, s.role)) {
    case Box::GroupHostReturn:
        // The box closes itself when the discussion ends.
        DlgTORMsgBox::ShowTORMsgBoxWithEvents(
            {DlgTORMsgBox::MSB_EVENT_GROUP_DISCUSS_END}, Tr("提示"), Tr("确定离开讨论组吗？"),
            [self](int result, void*) {
                // Other results, such as cancelling, keep the user in the group.
                if (self && result == 1)
                    self->ReturnToMainMeeting();
            },
            m_room, true, Tr("返回主会场"), Tr("取消"), false);
        return;
    case Box::GroupChoice:
        ShowConfirm(Tr("您可以选择返回主会场或者离开会议"), Tr("离开会议"), Tr("返回主会场"), [self](int result) {
            if (!self)
                return;
            // Cancel matches neither value, so the user stays where they are.
            if (result == END_START_MEETING)
                self->m_host->Exit(EXIT_CODE_LEAVE);
            else if (result == LEAVE_RETURN_MEETING)
                self->ReturnToMainMeeting();
        });
        return;
    case Box::Ask:
        m_host->AskToLeave();
        return;
    case Box::HostChoice:
        // The one case that goes on to the box below the switch; the others have returned by then.
        break;
    }
    ShowConfirm(Tr("如果您不想中断会议，请在离开前指定一个主持人"), Tr("结束会议"), Tr("离开会议"), [self](int result) {
        if (self)
            self->AnswerHostChoice(result);
    });
}

void RoomLeave::AnswerHostChoice(int result)
{
    if (result == LEAVE_RETURN_MEETING) {
        m_host->Exit(EXIT_CODE_LEAVE);
        return;
    }
    // Cancel or closing the box changes nothing. Only the main button goes on to the attendee
    // count, where 4 attendees end the meeting at once and 5 bring the second question.
    if (result != END_START_MEETING)
        return;
    // Counted when the host answers: who joined or left meanwhile counts.
    if (m_host->LeaveStanding().attendees < kEndWithoutAskingBelow) {
        // The request to end goes out before this client leaves. The accepted second question in
        // OnBoxAnswer keeps the same order.
        m_host->RequestEndMeeting();
        m_host->Exit(EXIT_CODE_LEAVE);
        return;
    }
    m_host->AskToEndForAll();
}

bool RoomLeave::ReturnToMainMeeting()
{
    const bool sent = m_host->SendReturnToMain();
    // Runs whatever the sending gave; the return value tells the caller only whether the request
    // went out.
    m_host->ReturnedToMain();
    return sent;
}

ConfirmWidget3* RoomLeave::Confirm() const { return m_confirm.data(); }

void RoomLeave::OnBoxAnswer(int endType, int msgId)
{
    qInfo() << "[APP]MeetingRoomDialog::onEndDlgMsg iEndType:" << endType << msgId;
    // Any other end kind counts as a refusal. For most boxes that means no action, but the cases
    // that answer another person pass the refusal on as well.
    const bool accepted = endType == QDlgMessageBox::MsgBoxEnd_Accept;
    switch (msgId) {
    case MsgDlgBox_NoAudioDevice:
        if (accepted)
            m_host->OpenAudioSettings();
        break;
    case MsgDlgBox_NoCamera:
        if (accepted)
            m_host->OpenVideoSettings();
        break;
    case MsgDlgBox_MeetingRoomDlg_EndMeeting:
        if (accepted) {
            qInfo() << "[APP]onEndDlgMsg==MsgDlgBox_MeetingRoomDlg_EndMeeting on_ExitMeeting";
            m_host->Exit(EXIT_CODE_LEAVE);
        }
        break;
    case MsgDlgBox_MeetingRoomDlg_HostEndMeeting:
        if (accepted) {
            qInfo() << "[APP]onEndDlgMsg==MsgDlgBox_MeetingRoomDlg_HostEndMeeting";
            m_host->RequestEndMeeting();
            m_host->Exit(EXIT_CODE_LEAVE);
        }
        break;
    case MsgDlgBox_ApplySpeech:
        if (accepted) {
            m_host->RequestSpeech();
            m_host->Announce(Tr("已发送发言申请"));
        }
        break;
    case MsgDlgBox_InviteSpeak:
        m_host->AnswerInviteSpeak(accepted);
        break;
    case MsgDlgBox_IsEndOtherShare:
        m_host->AnswerEndOtherShare(accepted);
        break;
    case MsgDlgBox_HostOpenMic:
        m_host->ClickMic(accepted, !accepted);
        // The user's own entry can be absent, so its microphone flag is set only when there is
        // one; the click above happens either way.
        if (CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl())
            me->SetOpenMic(accepted);
        break;
    default:
        break;
    }
}
