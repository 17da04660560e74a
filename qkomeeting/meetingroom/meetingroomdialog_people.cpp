// The room's message switch, participants coming and going, their streams,
// the local devices, the RTC room entry and leaving.
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"
#include "meetingroomdialog_links.h"

#include "chatwidget.h"
#include "ckosignallistener.h"
#include "devicesharemanager.h"
#include "dlgtormsgbox.h"
#include "extendscreendlg.h"
#include "extendscreenmanager.h"
#include "mainui/mainuimeetingsharedlg.h"
#include "meetingcontroller.h"
#include "meetingmoresettingssubtitlesettingdlg.h"
#include "meetingroommindialog.h"
#include "meetingroomsharemanager.h"
#include "qdlgmessagebox.h"
#include "qglobaldata.h"
#include "qtvideohelper.h"
#include "velmoraappmanager.h"
#include "quality/dlgqosmonitor.h"
#include "quality/recordfloatbar.h"
#include "toast.h"
#include "videoctrl.h"
#include "whiteboardhostlink.h"

#include <Slatehost/roomprotocol.h>
#include <komeetingdll/cglobal.h>
#include <komeetingdll/ckoassistanthelper.h>
#include <komeetingdll/sdksignal.h>
#include <komeetingdll/sharemanager.h>
#include <komeetingdll/entermeetingmanager.h>
#include <komeetingdll/globalsubtitledata.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <limits>
#include <set>
#include <utility>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("MeetingRoomDialog", text);
}


std::string UserIdOf(const CCustomerInfo& info)
{
    return CKoAccountHelper::GetInstance().GetMeetingUserId(info);
}


int LocalRole()
{
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    return me ? me->GetRole() : 0;
}

} // namespace

int ExitReasonForExitMessage(uintptr_t code)
{
    if (code == 100006)
        return EXIT_CODE_MEETING_OVER;
    if (code == 100044)
        return EXIT_CODE_KICKED_OUT;
    return EXIT_CODE_NETWORK;
}

bool JoinLeaveNoticeShown(int notMeetingRemind, int remindReceiver, int localRole)
{
    if (notMeetingRemind != 0)
        return false;
    return (remindReceiver < 2 && localRole == 1) || (remindReceiver != 1 && localRole == 2);
}

void MeetingRoomDialog::InitSDKSlotMap()
{
    connect(CKoSignalListener::GetInstance(), &CKoSignalListener::PostMsg, this,
            &MeetingRoomDialog::on_middleLayerPostMsg);
    connect(QGlobalData::Instance(), &QGlobalData::sigScreenModAddPersonFinish, this,
            &MeetingRoomDialog::onScreenModAddPersonFinish);
    connect(QGlobalData::Instance(), &QGlobalData::sigDlgScreenSwitchFocus, this,
            &MeetingRoomDialog::slotDlgScreenSwitchFocus);
    connect(ui->widgetAttendeeVideoLayout, &AttendeeVideoLayout::layoutMicClick, this,
            &MeetingRoomDialog::slotLayoutMicClick);
    connect(ui->widgetAttendeeVideoLayout, &AttendeeVideoLayout::layoutMoreClick, this,
            &MeetingRoomDialog::slotLayoutMoreClick);
    InitRoomSignalMap();
    connect(QGlobalData::Instance(), &QGlobalData::sigClickAttendeeMore, this,
            &MeetingRoomDialog::slotClickAttendeeMore);
    connect(QGlobalData::Instance(), &QGlobalData::sigEndDlgMessage, this, &MeetingRoomDialog::onEndDlgMsg);
    connect(QGlobalData::Instance(), &QGlobalData::sigTrayIconExitMeeting, this,
            &MeetingRoomDialog::slotToolbarMeetingClose);
}

void MeetingRoomDialog::OnJoinedMeetingBroadcast(const FullCustomerInfo& joined)
{
    m_peopleArea->Roster().OnJoined(joined);
}

void MeetingRoomDialog::OnLeftMeetingBroadcast(const CCustomerInfo& target)
{
    m_peopleArea->Roster().OnLeft(target);
}

bool MeetingRoomDialog::RosterLink::HoldJoin(const FullCustomerInfo& joined)
{
    return m_room.m_passage->Join().HoldJoin(joined);
}

void MeetingRoomDialog::RosterLink::RefreshQos() { m_room.m_media->Settings().RefreshQos(); }

void MeetingRoomDialog::RosterLink::RefreshQosView() { m_room.m_media->Settings().RefreshQosView(); }

void MeetingRoomDialog::RosterLink::UpdateHostOnlyItems(int role) { m_room.m_media->Settings().UpdateHostOnlyItems(role); }

bool MeetingRoomDialog::RosterLink::TellBoardNickname(const QString& nickname)
{
    const QByteArray bytes = nickname.toUtf8();
    return m_room.m_board.Link() &&
           m_room.m_board.Link()->SendRecord(slatehost::room::CPDATA_UPDATE_NICKNAME,
                                             std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void MeetingRoomDialog::RosterLink::Tip(const QString& text) { m_room.m_announce->Tip(text); }

void MeetingRoomDialog::OnUserVideoAvailable(const std::string& userId, bool open)
{
    QGlobalData* hub = QGlobalData::Instance();
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    bool guest = true;
    CVideoCtrl* ctrl = hub->GetVideoCtrlByUserID(userId);
    if (ctrl) {
        guest = ctrl->GetIdentity() == 1;
        ctrl->SetOpenCamera(open);
        UpdateParticipantUI(ctrl, 6);
        if (open && guest) {
            if (EnterMeetingManager::GetInstance().IsEnterMeetingType(EnterMeetingManager::ENTER_SHARE_CODE))
                qInfo() << "[APP]EnterMeetingManager::EnterWithShareCode userID:" << userId.c_str();
            // The engine sends a member's picture only to ends that take it.
            const int mask = KoSubscribe_Video | (ctrl->IsOpenMic() ? KoSubscribe_Audio : 0);
            rtc.StartRemoteStream(userId.c_str(), static_cast<TagKoCloudRTCSubscribeStreamType>(mask));
            rtc.SetRemoteVideoRenderCallback(userId.c_str(), CRTCRenderCallback::GetInstance());
            rtc.MuteRemoteVideoStream(userId.c_str(), false);
            ctrl->m_bVideoSubscribed = true;
        } else {
            rtc.MuteRemoteVideoStream(userId.c_str(), true);
            ctrl->m_bVideoSubscribed = false;
        }
    } else {
        qInfo() << "[APP] failed userID:" << userId.c_str();
    }
    m_peopleArea->People().NoteVideo(userId, open && guest);
    hub->ClearUserVideoStats(userId, open);
    m_media->Settings().RefreshQos();
}

void MeetingRoomDialog::OnUserAudioAvailable(const std::string& userId, bool available)
{
    qInfo() << "[APP]OnUserAudioAvailable userID:" << userId.c_str() << ",bOpenMic:" << available;
    QGlobalData* hub = QGlobalData::Instance();
    CVideoCtrl* me = hub->GetMyVideoCtrl();
    if (me && userId == me->GetUserId()) {
        // The engine's word on the own microphone: the tool bar, the list and
        // the tile follow it. The own id is no remote stream: it is neither
        // muted as one nor remembered for a re-join's replay.
        me->SetOpenMic(available);
        if (m_frame->MinDialog())
            m_frame->MinDialog()->SetMicrophoneOn(me->IsOpenMic());
        UpdateParticipantUI(me, 4);
        UpdateParticipantUI(me, 6);
        UpdateParticipantUI(me, 2);
        m_media->Settings().RefreshQos();
        return;
    }
    bool hear = true;
    if (CVideoCtrl* ctrl = hub->GetVideoCtrlByUserID(userId)) {
        ctrl->SetOpenMic(available);
        UpdateParticipantUI(ctrl, 6);
        UpdateParticipantUI(ctrl, 2);
        hear = ctrl->GetIdentity() == 1;
        ctrl->m_bAudioSubscribed = available && hear;
    }
    CKoRTCHelper::GetInstance().MuteRemoteAudio(userId.c_str(), !(available && hear));
    m_peopleArea->People().NoteAudio(userId, available && hear);
    hub->ClearUserAudioStats(userId, available);
    m_media->Settings().RefreshQos();
}

void MeetingRoomDialog::OnUserStreamAvailable(const std::string& userId, bool audio, bool video)
{
    // Only the remembered parts: the stream record's own handling (shares)
    // is not built yet.
    if (video)
        OnUserVideoAvailable(userId, true);
    if (audio)
        OnUserAudioAvailable(userId, true);
}

void MeetingRoomDialog::OnRtcEnterRoom()
{
    m_passage->OnRtcEntered();
    qInfo() << "[APP]OnRtcEnterRoom begin";
    m_sharing->Share().InitCaptureDevices();
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    const CCustomerInfo focus = CKoSignalHelper::GetInstance().GetFocusScreenInfo();
    if (CVideoCtrl* ctrl = QGlobalData::Instance()->GetVideoCtrlByUserID(UserIdOf(focus)))
        SetAllLookVideoCtrl(ctrl, true);
    const bool shareCode =
        EnterMeetingManager::GetInstance().IsEnterMeetingType(EnterMeetingManager::ENTER_SHARE_CODE);
    if (shareCode) {
        const int netType = CGlobal::Instance().m_iNetType;
        qInfo() << "[APP]EnterWithShareCode prepare to sharescreen, m_iNetType:" << netType;
        QTimer::singleShot(ShareCodeStartDelayMs(netType), this, [this] {
            share_slotShareScreenForShareCode();
            // The share button takes clicks again once the start is under way.
            QTimer::singleShot(100, this, [] { QGlobalData::Instance()->m_bShareCodeSharing = false; });
        });
    }
    qInfo() << "[APP]OnRtcEnterRoom 4";
    if (!shareCode) {
        m_peopleArea->People().SetMicCount(m_media->Devices().NoticeMissingAtRtcEntry());
        if (!isVisible())
            return;
    }
    qInfo() << "OnRtcEnterRoom 5";
    if (LocalRole() == 1)
        m_media->Settings().SwitchMeetingMinutesForHost();
    if (CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl()) {
        if (me->IsOpenCamera())
            rtc.StartPublishVideoStream();
        if (me->IsOpenMic())
            rtc.StartLocalAudio();
        else
            rtc.StopLocalAudio();
    }
    if (!ui->toolbarWidget->IsSpeakerOpen())
        rtc.StopLocalSpeaker();
    qInfo() << "OnRtcEnterRoom end";
}

void MeetingRoomDialog::OnRTCTestOpenLocalCamera()
{
    CGlobal& g = CGlobal::Instance();
    QGlobalData* hub = QGlobalData::Instance();
    MeetingController* mc = MeetingController::GetInstance();
    CVideoCtrl* me = hub->GetMyVideoCtrl();
    bool othersPresent = false;
    {
        QMutexLocker lock(&hub->m_mutexUserVideo);
        othersPresent = !hub->m_UserVideoMap.empty();
    }
    const bool sponsor = me && me->GetRole() == 1 && !othersPresent;
    qInfo() << "[APP]OnRTCTestOpenLocalCamera bIsSponsor:" << sponsor;
    slotToolbarClickSpeakerBtn(true);
    if (EnterMeetingManager::GetInstance().IsEnterMeetingType(EnterMeetingManager::ENTER_SHARE_CODE)) {
        on_ClickCamera(false, false);
        slotToolbarClickMic(EnterMeetingManager::GetInstance().GetEnableShareAudio(), false);
        return;
    }
    if (sponsor) {
        on_ClickCamera(mc->GetJoinCameraOn(), false);
        slotToolbarClickMic(mc->GetJoinMicOn(), true);
        return;
    }
    on_ClickCamera(mc->GetJoinCameraOn() && !g.IsCurKeepCameraOff(), true);
    if (g.IsCurKeepCameraOff())
        Toast::showTipMeetingRoom(Tr("该会议设置为入会自动关闭摄像头"), this, m_peopleArea->ChatView(), QString(), 3000, true);
    OpenLocalMicForJoin();
}

// The meeting's mute-on-join mode decides the microphone of everybody but
// the host alone in a new meeting.
void MeetingRoomDialog::OpenLocalMicForJoin()
{
    CGlobal& g = CGlobal::Instance();
    QGlobalData* hub = QGlobalData::Instance();
    MeetingController* mc = MeetingController::GetInstance();
    CVideoCtrl* me = hub->GetMyVideoCtrl();
    const int mode = g.GetTempEnterMeetingMode();
    if (mode == 1) {
        if (me && me->GetRole() != 1) {
            if (!g.IsCurKeepMute())
                Toast::showTipMeetingRoom(Tr("当前会议室已设置为加入后自动静音"), this, m_peopleArea->ChatView(), QString(),
                                          3000, true);
            me->SetOpenMic(false);
            ui->toolbarWidget->OpenLocalMic(false);
        }
        slotToolbarClickMic(false, true);
        return;
    }
    if (mode == 2 && g.IsOver6Participants()) {
        size_t others = 0;
        {
            QMutexLocker lock(&hub->m_mutexUserVideo);
            others = hub->m_UserVideoMap.size();
        }
        // Six others make more than six with the local user.
        if (others >= 6) {
            Toast::showTipMeetingRoom(Tr("当前会议已开启智能静音模式，您已被静音"), this, m_peopleArea->ChatView(), QString(),
                                      3000, true);
            slotToolbarClickMic(false, true);
        } else {
            slotToolbarClickMic(mc->GetJoinMicOn(), false);
        }
        return;
    }
    // The join page's choice, unless the user keeps the microphone closed.
    slotToolbarClickMic(mc->GetJoinMicOn() && !g.IsCurKeepMute(), false);
}

bool IsCameraTakenByHdmiShare(const std::string& hdmiDevice, const std::string& camera, int shareStatus)
{
    // No capture device chosen is no conflict, even without a camera.
    return shareStatus == ShareManager::ShareCaptureDevice && !hdmiDevice.empty() && hdmiDevice == camera;
}

void MeetingRoomDialog::slotLayoutMoreClick(CVideoCtrl* vcp, int ixPos)
{
    m_peopleArea->Roster().OpenMoreMenuOfTile(vcp, ixPos);
}

int PollingPeriodMs(const QString& json, bool* ok)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    *ok = doc.isObject();
    if (!*ok)
        return 0;
    const QJsonValue value = doc.object().value(QStringLiteral("polling_duration"));
    const double seconds = value.isDouble() ? value.toDouble() : 0.0;
    // Seconds as milliseconds, kept inside what a timer takes.
    const double limit = std::numeric_limits<int>::max() / 1000;
    return static_cast<int>(std::max(0.0, std::min(seconds, limit))) * 1000;
}

// An audience member made a video publisher for a polling period (2138);
// the server hears when the last running period has ended.
void MeetingRoomDialog::OnSignalSetPublisher(const stMsgContent* record)
{
    m_peopleArea->Roster().OnSetPublisher(record);
}

void MeetingRoomDialog::slotTimeoutPoolVideo()
{
    const bool last = m_peopleArea->People().PollingEnded();
    qInfo() << "[APP]slotTimeoutPoolVideo g_iRefPoolVideoCount:" << m_peopleArea->People().PollingPeriods();
    if (last)
        CKoSignalHelper::GetInstance().UpdateStopPolling();
}
