// The user's way out: the leave box that fits the user (host, discussion
// group member, attendee) and the return from a discussion group to the
// main meeting. The exit itself is on_ExitMeeting's.
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"

#include "chatwidget.h"
#include "confirmwidget3.h"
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

void MeetingRoomDialog::ShowLeaveQuestion()
{
    QDlgMessageBox::GetInstance(this, true)
        ->ShowMessageOverParent(Tr("确认离开此次会议？"), Tr("确认"), Tr("取消"),
                                MsgDlgBox_MeetingRoomDlg_EndMeeting, Tr("提示"));
}

void MeetingRoomDialog::slotToolbarMeetingClose()
{
    qInfo() << "[APP]MeetingRoomDialog::slotToolbarMeetingClose";
    // Inside a discussion group the choices come from the group's window
    // (return to the main meeting); until it exists the member may only leave.
    if (CKoSignalHelper::GetInstance().IsInGroupDiscussion()) {
        ShowLeaveQuestion();
        return;
    }
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    if (!me || me->GetRole() != 1) {
        ShowLeaveQuestion();
        return;
    }
    delete m_pConfirmLeave.data();
    m_pConfirmLeave = new ConfirmWidget3(true, this);
    m_pConfirmLeave->ShowConfirm(Tr("如果您不想中断会议，请在离开前指定一个主持人"), Tr("结束会议"), Tr("离开会议"),
                                 Tr("取消"), Tr("提示"), [this](int result) {
                                     if (result == ConfirmWidget3::ResultMiddle) {
                                         on_ExitMeeting(65561);
                                         return;
                                     }
                                     if (result != ConfirmWidget3::ResultMain)
                                         return;
                                     if (QGlobalData::Instance()->GetAttendeeCount() < kEndWithoutAskingBelow) {
                                         CKoSignalHelper::GetInstance().OverMeetingReq();
                                         on_ExitMeeting(65561);
                                         return;
                                     }
                                     QDlgMessageBox::GetInstance(this, true)
                                         ->ShowMessage(Tr("结束会议将把所有人请出会议，是否确认要结束会议"), Tr("确认"),
                                                       Tr("取消"), MsgDlgBox_MeetingRoomDlg_HostEndMeeting,
                                                       Tr("提示"));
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
    CGlobalSubtitleData::bCheckLangChange = true;
    const bool sent = signal.ReturnMasterPlace(mainId.toStdString(), mainGlobalId.toStdString(),
                                               roomName.toStdString(), mic, camera);
    // The hub keeps no discussion-group records yet, so there is none to clear.
    if (ui->toolbarWidget)
        ui->toolbarWidget->HideAllTips();
    if (m_pChatWidget)
        m_pChatWidget->RefreshMessages();
    return sent;
}
