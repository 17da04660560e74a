// The join's and the re-join's steps: the room set up for a join record,
// the participants' controls made from it, the RTC room entered, and a
// re-join brought in line with the answer's participants and sharers.
#include "roomjoin.h"
#include "roomwords.h"

#include "caudioframemanager.h"
#include "dlgsharetipbar.h"
#include "dualscreensource.h"
#include "extendscreenmanager.h"
#include "meetingcontroller.h"
#include "meetingroomrules.h"
#include "meetingroomsharemanager.h"
#include "qglobaldata.h"
#include "roomidentity.h"
#include "roomshare.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/datamanager.h>
#include <komeetingdll/entermeetingmanager.h>
#include <komeetingdll/globalsubtitledata.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>

#include <QDateTime>
#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QMutexLocker>
#include <QTimer>
#include <QUrl>

#include <thread>

namespace {

const char kShareScreenPrefix[] = "sharescreen_";

int ColourIndexOf(const CCustomerInfo& info)
{
    return QGlobalData::Instance()->GetHeadColorIndex(info.customer_id, info.device_id, info.customer_id);
}

// The local control takes the participant record of the local user.
void ApplyToLocalCtrl(CVideoCtrl* me, const FullCustomerInfo& p, const std::string& userId)
{
    me->SetName(QString::fromStdString(p.userName));
    me->SetIsSelf(true);
    me->SetUserId(userId);
    me->SetJoinTime(p.join_time);
    me->m_iHeadColorIndex = ColourIndexOf(p.customer);
    me->SetRole(p.role);
    me->SetIdentity(p.identity);
    me->SetCustomerInfo(p);
    me->m_strOpenId = p.open_id;
}

void RequestAvatar(CVideoCtrl* ctrl, const FullCustomerInfo& p)
{
    if (!p.avatar_url.empty())
        QGlobalData::Instance()->RequestHeadImg(ctrl, QString::fromStdString(p.avatar_url));
}

// A chat-application meeting shows the default head until the participant's
// own picture has come.
void PlaceDefaultHead(CVideoCtrl* ctrl, const FullCustomerInfo& p)
{
    if (CGlobal::m_startType == 0 || p.avatar_url.empty())
        return;
    QGlobalData* hub = QGlobalData::Instance();
    ctrl->SetHeadImgBig(hub->DefaultHeadBig());
    ctrl->SetHeadImgSmall(hub->DefaultHeadSmall());
}

CVideoCtrl* MakeRemoteCtrl(const FullCustomerInfo& p, const std::string& userId, bool defaultHead = false)
{
    auto* ctrl = new CVideoCtrl();
    if (defaultHead)
        PlaceDefaultHead(ctrl, p);
    RequestAvatar(ctrl, p);
    ctrl->m_strOpenId = p.open_id;
    ctrl->SetUserId(userId);
    ctrl->SetName(QString::fromStdString(p.userName));
    ctrl->SetRole(p.role);
    ctrl->SetIsSelf(false);
    ctrl->m_iHeadColorIndex = ColourIndexOf(p.customer);
    return ctrl;
}

// The companion that started this client hears of the meeting it asked for.
void SendCompanionCallback()
{
    CGlobal& g = CGlobal::Instance();
    // The value agreed with the companion application is a setting, not a
    // constant of the program.
    QString file = g.LoadLocalConfigFilePath();
    const QString sign = g.GetSettingStr(file, QStringLiteral("Companion/CallbackSign"), QString());
    const QString meetingId = QString::fromStdString(g.m_strACurMeetingID);
    const QString url =
        CompanionCallbackUrl(meetingId, QString::fromStdString(CKoSignalHelper::GetInstance().GetMeetingPwd()), sign);
    qInfo() << "[APP]onScreenModAddPersonFinish qstrScheme:"
            << CompanionCallbackUrl(meetingId, QString(), QString());
    if (sign.isEmpty())
        qWarning() << "[APP]companion callback without its agreed value: the companion may refuse it";
    if (!QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode)))
        qWarning() << "[APP]companion callback not opened";
}

} // namespace

// ---- the room set up and the first join -----------------------------------------

void RoomJoin::InitRoom(const stMsgContent& joined, bool dualScreen)
{
    m_host->SetDualScreen(dualScreen);
    m_host->ForgetLoss();
    RoomIdentity& identity = m_host->Identity();
    identity.SetMeetingId(CGlobal::Instance().m_strACurGlobalMeetingID);
    identity.ShowMeetingId();
    m_host->ShowMeetingNumber(identity.MeetingNumber());
    m_host->InitSubtitleSlots();
    qInfo() << "[APP]MeetingRoomDialog::InitRoom meeting:" << identity.MeetingNumber()
            << "participants:" << joined.participants.size() << "dual:" << dualScreen;
    QGlobalData::Instance()->CreateMyVideoCtrl();
    m_host->CentreNormalGeometry();
    m_host->InitChildDialogs();
    m_host->InitRoomSlots();
    // The engine starts the meeting with the user's clarity-first choice.
    CKoRTCHelper::GetInstance().SetVideoOption(KoVideoOption_ClarityFirst, nullptr,
                                               CGlobal::Instance().GetClarityFirst() ? 1 : 0);
    Run(&joined);
    m_host->NotifyLocalDevices();
    // The user's dual-screen choice (with a second display) holds from the start.
    DualScreenSource::Current()->SetUserDualMode(dualScreen);
    // A board already shown at the join keeps the room's bar floating and out
    // of sight.
    if (ShareManager::GetInstance().GetShareStatus() == ShareManager::ShareWhiteboard)
        m_host->FloatToolbarForBoard();
}

void RoomJoin::Run(const stMsgContent* joined)
{
    QGlobalData* hub = QGlobalData::Instance();
    hub->m_bJoinListApplied = false;
    if (joined)
        JoinMeeting(*joined);
    hub->m_bJoinListApplied = true;
}

void RoomJoin::JoinMeeting(const stMsgContent& joined)
{
    qInfo() << "[APP]JoinMeeting begin.";
    TakeJoinRecord(joined);
    for (const FullCustomerInfo& p : joined.participants)
        ApplyParticipant(p);
    // The tiles are added on the UI thread (the screen module's calls belong
    // there), with the pauses that let the module lay out each new tile.
    StartTileFill();
    NoteSharedDevice();
    ShowJoinCounts();
    RecordHistory();
    AnnounceJoin();
    qInfo() << "[APP]joinmeeting end";
}

void RoomJoin::TakeJoinRecord(const stMsgContent& joined)
{
    RoomIdentity& identity = m_host->Identity();
    if (EnterMeetingManager::GetInstance().IsEnterMeetingType(EnterMeetingManager::ENTER_SHARE_CODE))
        identity.SetMeetingId(EnterMeetingManager::GetInstance().GetMeetingId());
    identity.StartJoin(joined.event_param);
    CGlobal::Instance().m_strACurGlobalMeetingID = joined.event_param;
}

void RoomJoin::ApplyParticipant(const FullCustomerInfo& p)
{
    QGlobalData* hub = QGlobalData::Instance();
    const std::string userId = UserIdOf(p.customer);
    const bool self = CKoSignalHelper::GetInstance().IsTargetCustomer(p.customer);
    qInfo() << "[APP]OnJoinedMeeting customerID:" << p.customer.customer_id << p.customer.device_id.c_str()
            << p.customer.device_type << QString::fromStdString(p.userName) << p.identity << userId.c_str()
            << p.avatar_url.c_str() << p.open_id.c_str() << p.role << self;
    if (self) {
        if (CVideoCtrl* me = hub->GetMyVideoCtrl()) {
            ApplyToLocalCtrl(me, p, userId);
            PlaceDefaultHead(me, p);
            RequestAvatar(me, p);
        }
        m_host->Identity().NoteOwnDevice(p.customer.device_id);
        m_host->ForgetLoss();
        EnterRtcRoom(QString::fromStdString(p.userName));
        return;
    }
    // The local cloud lists present participants only; every one counts.
    m_host->Identity().NoteOtherDevice(p.customer.device_id);
    if (hub->GetVideoCtrlByUserID(userId)) {
        qInfo() << "[APP]JoinMeeting user already exist userID:" << userId.c_str();
        return;
    }
    CVideoCtrl* ctrl = MakeRemoteCtrl(p, userId, true);
    ctrl->m_bHasMic = p.has_mic != 0;
    ctrl->m_bHasCamera = p.has_camera != 0;
    ctrl->FrameTarget()->hasCamera.store(ctrl->m_bHasCamera);
    ctrl->SetJoinTime(p.join_time);
    hub->InsertVideoCtrl(userId, ctrl);
    ctrl->SetIdentity(p.identity);
    ctrl->SetCustomerInfo(p);
}

void RoomJoin::NoteSharedDevice()
{
    if (!m_host->Identity().OwnDeviceSeenTwice())
        return;
    QGlobalData::Instance()->m_bRecreateDeviceID = true;
    qInfo() << "Same device id is found in current meeting, need to recreate device id when exiting app";
}

void RoomJoin::ShowJoinCounts()
{
    m_host->ShowAttendeeTotal(Tr("全部(%1人)").arg(QGlobalData::Instance()->GetAttendeeCount()), true);
    m_host->RefreshChatTargets();
}

void RoomJoin::RecordHistory()
{
    // A single small write: done here rather than on a thread that could
    // outlive the user data folder it writes into.
    const std::string& meetingId = m_host->Identity().MeetingId();
    if (!meetingId.empty())
        DataManager::GetInstance().InsertMeetingHistoryRecord(
            QString::fromStdString(meetingId),
            QString::fromStdString(CKoAccountHelper::GetInstance().GetCustomerId()));
    emit QGlobalData::Instance()->sigAddMeetingIdToHistory(QString::fromStdString(meetingId));
}

void RoomJoin::AnnounceJoin()
{
    m_host->ToolbarForJoin();
    // The devices in use are told once per join; the ids stored here are what
    // the next device change compares against.
    m_host->AnnounceDevicesInUse();
    CKoRTCHelper::GetInstance().EnableShareAudio(CGlobal::Instance().GetShareAudio());
    CGlobalSubtitleData::ResetV2SubtitleParam();
    m_host->UpdateAttendeeTabCounts();
    m_host->RefreshInviteLink();
}

void RoomJoin::FinishJoin()
{
    qInfo() << "[APP]onScreenModAddPersonFinish";
    m_host->StartLocalDevices();
    if (CGlobal::Instance().m_bCompanionStart)
        SendCompanionCallback();
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    m_host->SetDevicePresence(rtc.HasMic(), rtc.HasSpeaker(), rtc.HasCamera());
    QTimer::singleShot(kNoShareLayoutMs, this, [this] { m_host->LayoutForShare(false); });
    // A share already running when this client joined is shown now that the
    // sharer's tile exists.
    MeetingRoomShareManager::Instance()->RestoreSharesAtJoin();
    emit QGlobalData::Instance()->sigForbiddenScrShot();
    emit SDKSignal::GetInstance()->sigMeetingLock(CKoSignalHelper::GetInstance().IsMeetingLock());
}

// ---- the RTC room ----------------------------------------------------------------

void RoomJoin::ShowRtcRoomTitle()
{
    if (CKoSignalHelper::GetInstance().IsInGroupDiscussion()) {
        // A group's room: its name, and the time spent in it counted afresh.
        const DiscussRoomInfo group = m_host->CurrentGroupRoom();
        if (!group.gr_id.isEmpty()) {
            m_host->SetMeetingTitle(!group.gr_n.isEmpty() ? group.gr_n : group.room_name);
            m_host->DiscussCount(true);
        }
        return;
    }
    // The main meeting's number, which the invitation carries too.
    RoomIdentity& identity = m_host->Identity();
    identity.ShowMeetingId();
    m_host->SetMeetingTitle(identity.MeetingNumber());
    m_host->DiscussCount(false);
}

void RoomJoin::EnterRtcRoom(const QString& userName)
{
    CGlobal& g = CGlobal::Instance();
    RoomIdentity& identity = m_host->Identity();
    // The number the middle layer joined by, when it set no current number:
    // an empty RTC room name is refused.
    identity.SetMeetingId(!g.m_strACurMeetingID.empty() ? g.m_strACurMeetingID
                                                         : CKoSignalHelper::GetInstance().GetCurrentMeetingId());
    ShowRtcRoomTitle();
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    const QString userId = me ? QString::fromStdString(me->GetUserId()) : QString();
    const int role = me && me->GetIdentity() == 0 ? 1 : 0;
    const int netType = g.m_iNetType;
    // The room entered is the current one (a group's inside a discussion).
    const QString room = QString::fromStdString(identity.MeetingId());
    // The entry's answer arrives as message 2083; nobody waits for the thread.
    std::thread([netType, room, userId, userName, role] {
        CKoRTCHelper::GetInstance().SetAudioFrameCallback(1, 16000, CAudioFrameManager::GetInstance());
        CKoRTCHelper::GetInstance().EnterMeeting(netType, room, userId, userName, role);
    }).detach();
}

void RoomJoin::OnRtcEntered()
{
    qInfo() << "[APP]OnRtcEnterRoom begin";
    m_host->InitCaptureDevices();
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    const CCustomerInfo focus = CKoSignalHelper::GetInstance().GetFocusScreenInfo();
    if (CVideoCtrl* ctrl = QGlobalData::Instance()->GetVideoCtrlByUserID(UserIdOf(focus)))
        m_host->LookAt(ctrl);
    const bool shareCode =
        EnterMeetingManager::GetInstance().IsEnterMeetingType(EnterMeetingManager::ENTER_SHARE_CODE);
    if (shareCode) {
        const int netType = CGlobal::Instance().m_iNetType;
        qInfo() << "[APP]EnterWithShareCode prepare to sharescreen, m_iNetType:" << netType;
        QTimer::singleShot(ShareCodeStartDelayMs(netType), this, [this] {
            m_host->StartShareCodeShare();
            // The share button takes clicks again once the start is under way.
            QTimer::singleShot(100, this, [] { QGlobalData::Instance()->m_bShareCodeSharing = false; });
        });
    }
    qInfo() << "[APP]OnRtcEnterRoom 4";
    if (!shareCode) {
        m_host->NoticeMissingDevicesAtEntry();
        if (!m_host->RoomShown())
            return;
    }
    qInfo() << "OnRtcEnterRoom 5";
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    if (me && me->GetRole() == 1)
        m_host->SwitchMinutesForHost();
    if (me) {
        if (me->IsOpenCamera())
            rtc.StartPublishVideoStream();
        if (me->IsOpenMic())
            rtc.StartLocalAudio();
        else
            rtc.StopLocalAudio();
    }
    if (!m_host->SpeakerOpen())
        rtc.StopLocalSpeaker();
    qInfo() << "OnRtcEnterRoom end";
}

void RoomJoin::OpenLocalMicForJoin()
{
    CGlobal& g = CGlobal::Instance();
    QGlobalData* hub = QGlobalData::Instance();
    MeetingController* mc = MeetingController::GetInstance();
    CVideoCtrl* me = hub->GetMyVideoCtrl();
    const int mode = g.GetTempEnterMeetingMode();
    if (mode == 1) {
        if (me && me->GetRole() != 1) {
            if (!g.IsCurKeepMute())
                m_host->Tip(Tr("当前会议室已设置为加入后自动静音"));
            me->SetOpenMic(false);
            m_host->ToolbarMic(false);
        }
        m_host->ClickMic(false, true);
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
            m_host->Tip(Tr("当前会议已开启智能静音模式，您已被静音"));
            m_host->ClickMic(false, true);
        } else {
            m_host->ClickMic(mc->GetJoinMicOn(), false);
        }
        return;
    }
    // The join page's choice, unless the user keeps the microphone closed.
    m_host->ClickMic(mc->GetJoinMicOn() && !g.IsCurKeepMute(), false);
}

void RoomJoin::ChangeTheme(const std::string& theme)
{
    m_host->Identity().SetTheme(theme);
    // The signalling keeps the meeting's theme for whoever asks later.
    CKoSignalHelper::GetInstance().SetCurrentMeetingTheme(theme);
    // The link's title carries the theme.
    m_host->RefreshInviteLink();
}

// ---- the re-join -----------------------------------------------------------------

void RoomJoin::ReJoin(const stMsgContent& joined)
{
    qInfo() << "[APP]ReJoinMeeting begin";
    const std::string& roomId = joined.event_param;
    const bool sameRoom = m_host->Identity().IsCurrentRoom(roomId);
    RejoinGroupState(roomId);
    ForgetRoomState();
    std::set<std::string> present;
    for (const FullCustomerInfo& p : joined.participants) {
        RejoinParticipant(p, sameRoom);
        const std::string userId = UserIdOf(p.customer);
        present.insert(userId);
        ReplayStreams(userId);
    }
    TakeRoomId(roomId);
    std::string shareTile;
    const std::vector<std::string> gone = FindAbsent(present, &shareTile);
    RestoreShare(shareTile);
    RemoveAbsent(gone);
    FinishRejoin();
}

void RoomJoin::RejoinGroupState(const std::string& roomId)
{
    const bool inGroup = CKoSignalHelper::GetInstance().IsInGroupDiscussion();
    m_host->ToolbarGroupState(inGroup);
    if (inGroup) {
        if (ExtendScreenManager* screens = ExtendScreenManager::IfExists())
            screens->Reset();
        m_host->GroupRejoined(roomId);
        m_host->HideToolbarTips();
        if (ShareManager::GetInstance().IsShareStatus(ShareManager::NoShare))
            m_host->ShowDiscussHelpTip();
        // A local recording does not go on into a group room.
        m_host->FinishRecordingForGroupRoom();
        return;
    }
    if (CGlobalSubtitleData::bOpenV2Subtitle)
        CKoSignalHelper::GetInstance().UpdateSetTranslateStatus();
    m_host->GroupRejoined(roomId);
}

// What belonged to the room left: the chat application's invitees (their
// placeholder tiles go with the absent below), the running sign-in.
void RoomJoin::ForgetRoomState()
{
    QGlobalData* hub = QGlobalData::Instance();
    hub->ClearKoChatUnJoin();
    m_host->HideCheckInTag();
    hub->m_strAStartSignInUserID.clear();
    hub->m_bLocalSignedIn = false;
    hub->m_bStartCheckIn = true;
}

void RoomJoin::RejoinParticipant(const FullCustomerInfo& p, bool sameRoom)
{
    QGlobalData* hub = QGlobalData::Instance();
    const std::string userId = UserIdOf(p.customer);
    if (CKoSignalHelper::GetInstance().IsTargetCustomer(p.customer)) {
        CVideoCtrl* me = hub->GetMyVideoCtrl();
        if (!me)
            return;
        ApplyToLocalCtrl(me, p, userId);
        if (sameRoom) {
            m_host->ClickCamera(me->IsOpenCamera(), true);
            if (me->GetIdentity() == 0)
                me->SetOpenMic(false);
            m_host->ClickMic(me->IsOpenMic(), false);
        } else {
            m_host->FollowNewRole(me);
        }
        return;
    }
    if (CVideoCtrl* ctrl = hub->GetVideoCtrlByUserID(userId)) {
        ctrl->SetUserId(userId);
        ctrl->SetName(QString::fromStdString(p.userName));
        ctrl->SetRole(p.role);
        ctrl->SetIsSelf(false);
        ctrl->m_iHeadColorIndex = ColourIndexOf(p.customer);
        ctrl->SetIdentity(p.identity);
        ctrl->SetCustomerInfo(p);
        ctrl->m_strOpenId = p.open_id;
        return;
    }
    CVideoCtrl* fresh = MakeRemoteCtrl(p, userId);
    hub->InsertVideoCtrl(userId, fresh);
    fresh->SetIdentity(p.identity);
    fresh->SetCustomerInfo(p);
    // A new guest's tile at once; the audience has none.
    if (p.identity == 1)
        m_host->AddTile(userId, fresh);
}

void RoomJoin::ReplayStreams(const std::string& userId)
{
    const RoomPeople::Replay replay = m_host->TakeReplay(userId);
    if (replay.video) {
        m_host->VideoAvailable(userId);
        qInfo() << "[APP]ReJoinMeeting--OnUserVideoAvailable,userID:" << userId.c_str();
    }
    if (replay.audio) {
        m_host->AudioAvailable(userId);
        qInfo() << "[APP]ReJoinMeeting--OnUserAudioAvailable,userID:" << userId.c_str() << ",availabel:" << true;
    }
    if (replay.stream)
        m_host->StreamAvailable(userId, replay.streamAudio, replay.streamVideo);
}

void RoomJoin::TakeRoomId(const std::string& roomId)
{
    m_host->Identity().SetGlobalId(roomId);
    CGlobal::Instance().m_strACurGlobalMeetingID = roomId;
}

std::vector<std::string> RoomJoin::FindAbsent(const std::set<std::string>& present, std::string* shareTile) const
{
    QGlobalData* hub = QGlobalData::Instance();
    std::vector<std::string> gone;
    QMutexLocker lock(&hub->m_mutexUserVideo);
    for (const auto& entry : hub->m_UserVideoMap) {
        if (entry.first.find(kShareScreenPrefix) != std::string::npos) {
            *shareTile = entry.first;
            continue;
        }
        if (present.count(entry.first))
            continue;
        qInfo() << "[APP]ReJoinMeeting, userName:" << (entry.second ? entry.second->GetName() : QString())
                << ", size:" << present.size();
        gone.push_back(entry.first);
    }
    return gone;
}

// The re-join's answer names who shares now; `shareTile` is the share
// tile the room shows ("" for none).
void RoomJoin::RestoreShare(const std::string& shareTile)
{
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    QGlobalData* hub = QGlobalData::Instance();
    // The first of whiteboard, screen and window that has a sharer decides.
    const std::pair<CCustomerInfo, int> sharers[] = {
        {signal.GetBoardShareInfo(), 4}, {signal.GetScreenShareInfo(), 2}, {signal.GetWindowShareInfo(), 3}};
    const std::pair<CCustomerInfo, int>* current = nullptr;
    for (const auto& s : sharers)
        if (s.first.customer_id != 0) {
            current = &s;
            break;
        }
    if (!current) {
        qInfo() << "all customer_id==0";
        CloseShareView(shareTile);
        return;
    }
    const int type = current->second;
    const bool ownShare = hub->IsMySelfShare();
    if (signal.IsTargetCustomer(current->first)) {
        // The server still holds a share this client no longer runs.
        if (!ownShare) {
            if (type == 4)
                signal.CloseShareBroad();
            else if (type == 2)
                signal.CloseShareScreen();
            else
                signal.CloseShareWindow();
        }
        return;
    }
    MeetingRoomShareManager* record = MeetingRoomShareManager::Instance();
    const std::string userId = UserIdOf(current->first);
    const bool unchanged = record->IsShareUser(userId) && record->GetOtherShareType() == type;
    qInfo() << "[APP]ReJoinMeeting share type:" << type << "sharer:" << userId.c_str() << "unchanged:" << unchanged
            << "own share:" << ownShare;
    if (unchanged && !ownShare)
        return;
    CloseShareView(shareTile);
    // Closing the own share also took down the view of the unchanged one:
    // it is shown again, as a new one.
    CVideoCtrl* sharer = hub->GetVideoCtrlByUserID(userId);
    if (!sharer)
        return;
    QString id = QString::fromStdString(userId);
    QString name = sharer->GetName();
    if (type == 4)
        emit hub->sigWBShowForJoinMeeting(id, name);
    else
        record->HandleOtherOpenShare(id, type, true, false);
}

// The share views a re-join's answer no longer names.
void RoomJoin::CloseShareView(const std::string& shareTile)
{
    // Nothing shown, nothing to close: a re-join without shares leaves the
    // room as it is (closing would restack it and leave full screen).
    if (!m_host->HasShareView(shareTile))
        return;
    m_host->CloseShareView();
    emit DlgShareTipBar::GetInstance()->sigShowShareTipBar(false);
    // The record of another's share goes with its view, or a stream report
    // of the old share would count for the next one.
    MeetingRoomShareManager* record = MeetingRoomShareManager::Instance();
    QString shown = record->GetShareUserID();
    const int shownType = record->GetOtherShareType();
    if (!shown.isEmpty() && shownType != 4 && shownType != 0)
        record->HandleOtherOpenShare(shown, 0, false, false);
    m_host->HideBoard();
    if (!record->GetShareUserID().isEmpty() || record->GetOtherShareType() != 0) {
        record->Reset();
        emit record->sigShowShareTipBar(false);
    }
    CGlobal::Instance().SetOtherShareScreen(false);
    if (!shareTile.empty() && QGlobalData::Instance()->GetVideoCtrlByUserID(shareTile)) {
        m_host->RemoveTile(shareTile);
        QGlobalData::Instance()->DeleteVideoCtrlByUserID(shareTile);
    }
}

void RoomJoin::RemoveAbsent(const std::vector<std::string>& gone)
{
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    for (const std::string& id : gone) {
        qInfo() << "delete userID:" << id.c_str();
        m_goneAtRejoin[id] = now;
        m_host->RemoveTile(id);
        QGlobalData::Instance()->DeleteVideoCtrlByUserID(id);
    }
}

bool RoomJoin::ReturnsAfterRejoin(const std::string& userId)
{
    // Members re-join one by one after a cloud restart: the first answers
    // name only those back already.
    constexpr int64_t kReturnMs = 120000;
    const auto it = m_goneAtRejoin.find(userId);
    if (it == m_goneAtRejoin.end())
        return false;
    const bool soon = QDateTime::currentMSecsSinceEpoch() - it->second <= kReturnMs;
    m_goneAtRejoin.erase(it);
    return soon;
}

void RoomJoin::FinishRejoin()
{
    QGlobalData* hub = QGlobalData::Instance();
    m_host->ShowAttendeeTotal(Tr("全部(%1人)").arg(hub->GetAttendeeCount()), false);
    m_host->RefreshChatTargets();
    m_host->RestartAttendeeRefresh(500);
    emit hub->sigForbiddenScrShot();
    m_host->RefreshWatermarkRows();
    emit hub->sigReJoinMeetingFinish();
}
