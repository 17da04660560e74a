// Joining and re-joining: participant controls from the join record, the
// tiles added one by one afterwards, the RTC room entry.
#include "meetingroomdialog.h"
#include "roomtoolbar.h"
#include "meetingroomdialog_form.h"
#include "meetingroomdialog_links.h"
#include "roommessagetable.h"
#include "meetingroomgroupdiscussionin.h"

#include "attendeewidget.h"
#include "chatwidget.h"
#include "caudioframemanager.h"
#include "dlgsharetipbar.h"
#include "extendscreenmanager.h"
#include "meetingcontroller.h"
#include "meetingmoresettingsbasicsettingdlg.h"
#include "meetingroomsharemanager.h"
#include "qglobaldata.h"
#include "qtvideohelper.h"
#include "roomwindowstate.h"
#include "toast.h"
#include "quality/recordfloatbar.h"
#include "toolbarwidget.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/datamanager.h>
#include <komeetingdll/entermeetingmanager.h>
#include <komeetingdll/globalsubtitledata.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sdksignal.h>
#include <komeetingdll/sharemanager.h>

#include <KOScreenMod2/koscreenwin32.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QMutexLocker>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <thread>

QString CompanionCallbackUrl(const QString& meetingId, const QString& password, const QString& sign)
{
    // Each value encoded: a password holding "&" or "=" must not add fields.
    const auto part = [](const QString& v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); };
    return QStringLiteral("marovanet://koloMeeting/meetingCreateCallBack?meetingId=%1&meetingPwd=%2&sign=")
               .arg(part(meetingId), part(password)) +
           part(sign);
}

void MeetingRoomDialog::RunJoinMeeting(const stMsgContent* joined) { m_passage->Join().Run(joined); }

void MeetingRoomDialog::JoinMeeting(const stMsgContent& joined) { m_passage->Join().JoinMeeting(joined); }

void MeetingRoomDialog::onScreenModAddPersonFinish() { m_passage->Join().FinishJoin(); }

void MeetingRoomDialog::ReJoinMeeting(const stMsgContent& joined)
{
    const bool reconnected = m_identity.IsCurrentRoom(joined.event_param);
    m_passage->Join().ReJoin(joined);
    // The meeting came back after a cut its RTC connection has not come
    // back from (the SFU or the room dropped this member meanwhile): the
    // RTC room is entered again, as at the join.
    if (reconnected && IsRtcConnectionLost()) {
        qInfo() << "[APP]ReJoinMeeting with the RTC connection lost: entering the RTC room again";
        CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
        EnterRtcRoom(me ? me->GetName() : CKoSignalHelper::GetInstance().GetNickNameW());
    }
}

void MeetingRoomDialog::EnterRtcRoom(const QString& userName) { m_passage->Join().EnterRtcRoom(userName); }

// ---- the join's link (roomjoin.cpp) ----------------------------------------------

bool MeetingRoomDialog::JoinLink::RoomShown() const
{
    return m_room.isVisible();
}

bool MeetingRoomDialog::JoinLink::RoomExiting() const
{
    return m_room.m_passage->IsExiting();
}

bool MeetingRoomDialog::JoinLink::AnswersMessage(int msg) const
{
    return RoomMessageTable::IsRoomMessage(msg);
}

void MeetingRoomDialog::JoinLink::HandleMessage(const KoMsgPayload& payload)
{
    RoomMessageTable::Dispatch(m_room, payload);
}

void MeetingRoomDialog::JoinLink::Joined(const FullCustomerInfo& joined)
{
    m_room.OnJoinedMeetingBroadcast(joined);
}

void MeetingRoomDialog::JoinLink::AddTile(const std::string& userId, CVideoCtrl* ctrl)
{
    QtVideoHelper::AddOnePerson(userId, ctrl->m_strOpenId, ctrl->GetName(), ctrl->GetJoinTime(),
                                ctrl->m_iHeadColorIndex, ctrl, 1);
    QtVideoHelper::SetPersonHeadImg(userId, ctrl->m_imgHeadBig);
}

void MeetingRoomDialog::JoinLink::TilesFilled()
{
    KOScreen_JoinMeetingFinish(CGlobal::Instance().m_hScreenMod);
    qInfo() << "[APP]KOScreen_JoinMeetingFinish";
    m_room.m_peopleArea->RefreshChatTargets();
    emit QGlobalData::Instance()->sigScreenModAddPersonFinish();
}

RoomIdentity& MeetingRoomDialog::JoinLink::Identity() { return m_room.m_identity; }

void MeetingRoomDialog::JoinLink::SetDualScreen(bool dual) { m_room.m_sharing->Share().SetDualScreen(dual); }

void MeetingRoomDialog::JoinLink::ShowMeetingNumber(const QString& number)
{
    m_room.ui->labelMeetingNumber->setText(number);
}

void MeetingRoomDialog::JoinLink::InitSubtitleSlots() { m_room.InitSubtitleSlotMap(); }

void MeetingRoomDialog::JoinLink::CentreNormalGeometry()
{
    // The normal geometry to come back to: the room's size, centred on its
    // screen (the screen's own place included, so a second display works).
    m_room.m_frame->Window().SetNormalGeometry(CentredGeometry(m_room.m_frame->RoomScreen(), m_room.size()));
}

void MeetingRoomDialog::JoinLink::InitChildDialogs() { m_room.InitChildDlg(); }

void MeetingRoomDialog::JoinLink::InitRoomSlots() { m_room.InitMeetingRoomSlotMap(); }

void MeetingRoomDialog::JoinLink::NotifyLocalDevices() { m_room.NotifyLocalIsHasCameraAndMic(); }

void MeetingRoomDialog::JoinLink::FloatToolbarForBoard()
{
    m_room.LayoutForShareState(true);
    m_room.m_toolBar->Place().SetShown(false);
}

void MeetingRoomDialog::JoinLink::ForgetLoss() { m_room.m_announce->Toasts().ForgetLoss(); }

void MeetingRoomDialog::JoinLink::ShowAttendeeTotal(const QString& text, bool panelTitleToo)
{
    if (panelTitleToo)
        m_room.ui->widgetAttendee->setWindowTitle(text);
    m_room.ui->pushButtonAllAttendee->setText(text);
}

void MeetingRoomDialog::JoinLink::RefreshChatTargets() { m_room.m_peopleArea->RefreshChatTargets(); }

void MeetingRoomDialog::JoinLink::ToolbarForJoin()
{
    RoomToolBar& toolbar = *m_room.m_toolBar;
    toolbar.Tips().PlaceInviteTip();
    toolbar.Panels().UpdateAttendeeCount();
    toolbar.Tips().LayOutInviteButton();
}

void MeetingRoomDialog::JoinLink::AnnounceDevicesInUse()
{
    m_room.ShowCurrentMicTip();
    m_room.ShowCurrentSpeakerTip();
}

void MeetingRoomDialog::JoinLink::UpdateAttendeeTabCounts() { m_room.UpdateAttendeeTabCounts(); }

void MeetingRoomDialog::JoinLink::RefreshInviteLink() { m_room.GetShortInviteUrl(); }

void MeetingRoomDialog::JoinLink::SetMeetingTitle(const QString& title)
{
    m_room.ui->windowTitleWidget->SetMeetingTitle(title);
}

DiscussRoomInfo MeetingRoomDialog::JoinLink::CurrentGroupRoom() const
{
    return m_room.m_groups->Window()->GetCurrentGroupInfo();
}

void MeetingRoomDialog::JoinLink::DiscussCount(bool run)
{
    if (run)
        m_room.m_groups->Clock().StartDiscussCount();
    else
        m_room.m_groups->Clock().StopDiscussCount();
}

void MeetingRoomDialog::JoinLink::StartLocalDevices() { m_room.OnRTCTestOpenLocalCamera(); }

void MeetingRoomDialog::JoinLink::SetDevicePresence(bool mic, bool speaker, bool camera)
{
    ToolBarDeviceFaces& toolbar = m_room.m_toolBar->Devices();
    toolbar.SetDevicePresent(0, mic);
    toolbar.SetDevicePresent(1, speaker);
    toolbar.SetDevicePresent(2, camera);
}

void MeetingRoomDialog::JoinLink::LayoutForShare(bool sharing) { m_room.LayoutForShareState(sharing); }

void MeetingRoomDialog::JoinLink::InitCaptureDevices() { m_room.m_sharing->Share().InitCaptureDevices(); }

void MeetingRoomDialog::JoinLink::LookAt(CVideoCtrl* ctrl) { m_room.SetAllLookVideoCtrl(ctrl, true); }

void MeetingRoomDialog::JoinLink::StartShareCodeShare() { m_room.share_slotShareScreenForShareCode(); }

void MeetingRoomDialog::JoinLink::NoticeMissingDevicesAtEntry()
{
    m_room.m_peopleArea->People().SetMicCount(m_room.m_media->Devices().NoticeMissingAtRtcEntry());
}

void MeetingRoomDialog::JoinLink::SwitchMinutesForHost() { m_room.m_media->Settings().SwitchMeetingMinutesForHost(); }

bool MeetingRoomDialog::JoinLink::SpeakerOpen() const { return m_room.m_toolBar->Devices().SpeakerShownOpen(); }

void MeetingRoomDialog::JoinLink::ClickCamera(bool open, bool forJoin) { m_room.on_ClickCamera(open, forJoin); }

void MeetingRoomDialog::JoinLink::ClickMic(bool open, bool needRequest) { m_room.slotToolbarClickMic(open, needRequest); }

void MeetingRoomDialog::JoinLink::ToolbarMic(bool open) { m_room.m_toolBar->Devices().ShowMicOpen(open); }

void MeetingRoomDialog::JoinLink::Tip(const QString& text)
{
    Toast::showTipMeetingRoom(text, &m_room, m_room.m_peopleArea->ChatView(), QString(), 3000, true);
}

void MeetingRoomDialog::JoinLink::ToolbarGroupState(bool inGroup) { m_room.m_toolBar->Panels().SetInGroupDiscussion(inGroup); }

void MeetingRoomDialog::JoinLink::GroupRejoined(const std::string& roomId) { m_room.m_groups->Rejoined(roomId); }

void MeetingRoomDialog::JoinLink::HideToolbarTips() { m_room.m_toolBar->Tips().HideAllTips(); }

void MeetingRoomDialog::JoinLink::ShowDiscussHelpTip() { m_room.m_toolBar->Tips().ShowDiscussHelpTip(); }

void MeetingRoomDialog::JoinLink::FinishRecordingForGroupRoom() { m_room.m_media->Recording().FinishForGroupRoom(); }

void MeetingRoomDialog::JoinLink::HideCheckInTag() { m_room.m_checkIn->HideTag(); }

void MeetingRoomDialog::JoinLink::FollowNewRole(CVideoCtrl* me)
{
    for (AttendeeWidget* list : m_room.m_peopleArea->Attendees().Lists())
        if (list)
            list->slotApplySpeechVisible();
    m_room.UpdateParticipantUI(me, 1);
    m_room.UpdateParticipantUI(me, 7);
}

RoomPeople::Replay MeetingRoomDialog::JoinLink::TakeReplay(const std::string& userId)
{
    return m_room.m_peopleArea->People().Take(userId);
}

void MeetingRoomDialog::JoinLink::VideoAvailable(const std::string& userId) { m_room.OnUserVideoAvailable(userId, true); }

void MeetingRoomDialog::JoinLink::AudioAvailable(const std::string& userId) { m_room.OnUserAudioAvailable(userId, true); }

void MeetingRoomDialog::JoinLink::StreamAvailable(const std::string& userId, bool audio, bool video)
{
    m_room.OnUserStreamAvailable(userId, audio, video);
}

bool MeetingRoomDialog::JoinLink::HasShareView(const std::string& shareTile) const
{
    return m_room.m_sharing->HasShareView(shareTile);
}

void MeetingRoomDialog::JoinLink::CloseShareView()
{
    m_room.share_slotCloseShare(true);
    m_room.ResetShareState();
    m_room.m_board.TerminateProcessShareBoard();
}

void MeetingRoomDialog::JoinLink::HideBoard() { m_room.m_board.share_HideTORWhiteBoard(); }

void MeetingRoomDialog::JoinLink::RemoveTile(const std::string& userId) { QtVideoHelper::DelOnePerson(userId); }

void MeetingRoomDialog::JoinLink::RestartAttendeeRefresh(int ms) { m_room.RestartFreshAttendeeTimer(ms); }

void MeetingRoomDialog::JoinLink::RefreshWatermarkRows() { m_room.m_media->Settings().RefreshWatermarkRows(); }
