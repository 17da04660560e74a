// The room's side of leaving and of the exit's steps (roompassage.cpp,
// roomleave.cpp): who the user is in the meeting, the room's own questions,
// the two phases of the exit and the re-entry after a group switch.
#include "meetingroomdialog.h"
#include "roomtoolbar.h"
#include "roomwords.h"
#include "meetingroomdialog_form.h"
#include "meetingroomdialog_links.h"

#include "chatwidget.h"
#include "dlgtormsgbox.h"
#include "extendscreendlg.h"
#include "extendscreenmanager.h"
#include "meetingcontroller.h"
#include "meetingroomsharemanager.h"
#include "qtvideohelper.h"
#include "confirmwidget3.h"
#include "meetingroomgroupdiscussionin.h"
#include "qdlgmessagebox.h"
#include "qglobaldata.h"
#include "toolbarwidget.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/ckoassistanthelper.h>
#include <komeetingdll/globalsubtitledata.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/sdksignal.h>
#include <komeetingdll/sharemanager.h>
#include <komeetingdll/kosignalhelper.h>

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>
#include <QTimer>

RoomLeaveHost::Standing MeetingRoomDialog::LeaveLink::LeaveStanding() const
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

void MeetingRoomDialog::LeaveLink::Exit(int reason) { m_room.on_ExitMeeting(reason); }

void MeetingRoomDialog::LeaveLink::RequestEndMeeting() { CKoSignalHelper::GetInstance().OverMeetingReq(); }

void MeetingRoomDialog::LeaveLink::AskToLeave()
{
    QDlgMessageBox::GetInstance(&m_room, true)
        ->ShowMessageOverParent(Tr("确认离开此次会议？"), Tr("确认"), Tr("取消"),
                                MsgDlgBox_MeetingRoomDlg_EndMeeting, Tr("提示"));
}

void MeetingRoomDialog::LeaveLink::AskToEndForAll()
{
    QDlgMessageBox::GetInstance(&m_room, true)
        ->ShowMessage(Tr("结束会议将把所有人请出会议，是否确认要结束会议"), Tr("确认"), Tr("取消"),
                      MsgDlgBox_MeetingRoomDlg_HostEndMeeting, Tr("提示"));
}

void MeetingRoomDialog::LeaveLink::PrepareBox(QWidget* box) { m_room.AttachPopupToShare(box); }

bool MeetingRoomDialog::LeaveLink::SendReturnToMain()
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

void MeetingRoomDialog::LeaveLink::ReturnedToMain()
{
    // A call for help made in the group ends with the group: its group and
    // request are forgotten, so the help button asks afresh next time.
    QGlobalData::Instance()->ClearDiscussGroupInfo();
    {
        m_room.m_toolBar->Tips().SetHelpRequested(false);
        m_room.m_toolBar->Tips().HideAllTips();
    }
    if (m_room.m_peopleArea->ChatView())
        m_room.m_peopleArea->ChatView()->RefreshMessages();
}

void MeetingRoomDialog::LeaveLink::OpenAudioSettings() { m_room.onMoreAudioSetting(); }

void MeetingRoomDialog::LeaveLink::OpenVideoSettings() { m_room.onMoreVideoSetting(); }

void MeetingRoomDialog::LeaveLink::RequestSpeech() { CKoSignalHelper::GetInstance().RequestpermissionSpeech(); }

void MeetingRoomDialog::LeaveLink::Announce(const QString& text) { m_room.m_announce->Tip(text); }

void MeetingRoomDialog::LeaveLink::AnswerInviteSpeak(bool accepted)
{
    m_room.m_asks->HostActions().AnswerInviteSpeak(accepted);
}

void MeetingRoomDialog::LeaveLink::AnswerEndOtherShare(bool accepted)
{
    m_room.m_sharing->Share().OnEndOtherShareAnswer(accepted);
}

void MeetingRoomDialog::LeaveLink::ClickMic(bool open, bool needRequest) { m_room.slotToolbarClickMic(open, needRequest); }

// ---- the exit's steps ------------------------------------------------------------

void MeetingRoomDialog::on_ExitMeeting(int reason) { m_passage->Exit(reason); }

void MeetingRoomDialog::OnRtcExitRoom() { m_passage->OnRtcExited(); }

// First phase of every exit: the meeting is left, the room hidden and the
// main window asked back at once; the RTC room is left next.
void MeetingRoomDialog::PassageLink::LeaveMeeting(int reason)
{
    qInfo() << "[APP]on_ExitMeeting reason:" << reason;
    const bool wasFullScreen = m_room.m_frame->Window().IsFullScreen();
    if (wasFullScreen) {
        m_room.m_frame->Geometry().ShowNormalState();
        m_room.raise();
    }
    CKoSignalHelper::GetInstance().LeaveMeetingReq();
    m_room.m_media->Recording().StopForExit();
    QGlobalData* hub = QGlobalData::Instance();
    CVideoCtrl* me = hub->GetMyVideoCtrl();
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    rtc.StopLocalPreviewEx(me && me->GetIdentity() != 0);
    m_room.m_peopleArea->Invite().HideDialog();
    m_room.m_announce->Toasts().RemoveLostNotice();
    EndShares();
    MeetingRoomDialog* room = &m_room;
    QTimer::singleShot(wasFullScreen ? 500 : 0, room, [room] {
        CKoRTCHelper::GetInstance().ExitMeeting();
        room->m_announce->Toasts().ForgetLoss();
        room->m_passage->ArmRtcExitTimeout();
    });
    std::vector<std::string> ids;
    {
        QMutexLocker lock(&hub->m_mutexUserVideo);
        for (const auto& entry : hub->m_UserVideoMap)
            ids.push_back(entry.first);
    }
    if (me)
        ids.push_back(me->GetUserId());
    for (const std::string& id : ids)
        rtc.SetRemoteVideoRenderCallback(id.c_str(), nullptr);
    CGlobal::Instance().ResetLocalVideoSelectCamera();
    CGlobal::Instance().m_bCompanionStart = false;
    // The next meeting starts with the room on the primary display and no
    // second-screen window.
    ExtendScreenManager* screens = ExtendScreenManager::GetInstance();
    screens->SetMeetingRoomOnPrimary(true);
    if (CExtendScreenDlg* second = screens->GetExtendScreenDlg())
        second->hide();
    m_room.hide();
    CGlobalSubtitleData::ResetV2SubtitleParam();
    m_room.HideSideWnd(true);
    emit hub->sigShowMainWidget(reason, m_room.m_passage->EndMessage());
    QDlgMessageBox::GetInstance(&m_room, true)->hide();
    // The host's question to open the microphone ends with the meeting; its
    // answer would reach no room.
    QDlgMessageBox* asked = QDlgMessageBox::GetGlobalMsgBox(&m_room);
    if (asked->GetMsgType() == MsgDlgBox_HostOpenMic)
        asked->hide();
    m_room.SaveAudioDevicesInUse();
    hub->ResetRtcStatistics();
    CKoAssistantHelper::GetInstance().Disconnect();
    CKoAssistantHelper::GetInstance().ResetWhenExitMeeting();
    if (CGlobal::Instance().IsOpenAutoDownloadUpgrade()) {
        qInfo() << "IsOpenAutoDownloadUpgrade:" << true;
        // The hub outlives the room, which is destroyed before this fires.
        hub->CheckUpdateLater(1000);
    }
    emit hub->sigCanNotJoinMeeting();
}

void MeetingRoomDialog::PassageLink::EndShares() { m_room.m_sharing->EndForExit(); }

void MeetingRoomDialog::PassageLink::LeaveRtcForSwitch()
{
    m_room.m_toolBar->Share().StopOwnShare();
    MeetingRoomShareManager::Instance()->Reset();
    CKoRTCHelper::GetInstance().ExitMeeting();
}

void MeetingRoomDialog::PassageLink::CloseQuestionBoxes() { DlgTORMsgBox::CloseAll(); }

// Second phase, on the RTC room's exit or its time-out, whichever comes
// first: the tiles and controls go and the controller closes the room.
void MeetingRoomDialog::PassageLink::Close(int exitCode)
{
    if (CExtendScreenDlg* second = ExtendScreenManager::GetInstance()->GetExtendScreenDlg())
        second->hide();
    emit QGlobalData::Instance()->sigSubtitleStartRecognition(false);
    m_room.m_peopleArea->Invite().DeleteDialog();
    m_room.m_media->Recording().StopForExit();
    m_room.m_board.TerminateProcessShareBoard();
    CGlobal::Instance().SetOtherShareBoard(false);
    CGlobal::Instance().m_bOpenSubtitles = false;
    CGlobal::Instance().m_iLocalLanguage = 0;
    CGlobal::Instance().m_iSubtitleLanguage = 0;
    m_room.m_media->Settings().ResetCaptionSwitch();
    // The tiles go before the controller deletes the controls they name.
    QtVideoHelper::ExitMeeting();
    m_room.m_identity.SetTheme(std::string());
    CKoRTCHelper::GetInstance().CloseCameraPreviewTest();
    CKoRTCHelper::GetInstance().SetLocalPreviewCallback(nullptr);
    QGlobalData::Instance()->ClearVideoCtrls();
    emit QGlobalData::Instance()->sigExitMeetingRoom(exitCode);
}

void MeetingRoomDialog::PassageLink::CloseOwnShareForEnd() { m_room.CloseMyShareByHost(nullptr, 0); }

void MeetingRoomDialog::PassageLink::RemoveParticipant(const std::string& userId)
{
    m_room.m_peopleArea->Roster().Remove(userId);
}

// Into or out of a discussion group: the room stays, re-joins the
// participants of the new room and enters its RTC room.
void MeetingRoomDialog::PassageLink::ReEnter(SharedEventRecord record)
{
    m_room.OnRtcConnectionLost(true);
    emit SDKSignal::GetInstance()->sigShowOrHideDiscussLoading(false, Tr("正在加入讨论"));
    if (record)
        m_room.ReJoinMeeting(*record);
    if (CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl()) {
        // The states the local user joined the new room with (2 open).
        const FullCustomerInfo joined = me->GetFullCustomerInfo();
        m_room.on_ClickCamera(joined.camera_state == 2, true);
        m_room.slotToolbarClickMic(joined.mic_state == 2, false);
        m_room.EnterRtcRoom(me->GetName());
        return;
    }
    MeetingController* mc = MeetingController::GetInstance();
    m_room.on_ClickCamera(mc->GetJoinCameraOn(), false);
    m_room.slotToolbarClickMic(mc->GetJoinMicOn(), true);
    m_room.EnterRtcRoom(CKoSignalHelper::GetInstance().GetNickNameW());
}

// The leave button, the title bar's close, the tray's exit and Esc.
void MeetingRoomDialog::slotToolbarMeetingClose() { m_passage->Leave().AskToLeave(); }


bool MeetingRoomDialog::IsRoomReady() const { return m_passage->IsRoomReady(); }

void MeetingRoomDialog::SetRoomReady(bool ready) { m_passage->SetRoomReady(ready); }

QString MeetingRoomDialog::GetEndMessage() const { return m_passage->EndMessage(); }

QString MeetingRoomDialog::GetExitNotice() const { return m_passage->ExitNotice(); }

void MeetingRoomDialog::on_middleLayerPostMsg(KoMsgPayload payload) { m_passage->Join().OnMessage(payload); }

void MeetingRoomDialog::reject()
{
    // Esc asks like the leave button; the room never closes by itself.
    slotToolbarMeetingClose();
}
