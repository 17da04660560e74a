// Joining and re-joining: participant controls from the join record, the
// tiles added one by one afterwards, the RTC room entry.
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"
#include "meetingroomdialog_links.h"
#include "roommessagetable.h"
#include "meetingroomgroupdiscussionin.h"

#include "attendeewidget.h"
#include "caudioframemanager.h"
#include "dlgsharetipbar.h"
#include "extendscreenmanager.h"
#include "meetingcontroller.h"
#include "meetingmoresettingsbasicsettingdlg.h"
#include "meetingroomsharemanager.h"
#include "qglobaldata.h"
#include "qtvideohelper.h"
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

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("MeetingRoomDialog", text);
}

const char kShareScreenPrefix[] = "sharescreen_";

std::string UserIdOf(const CCustomerInfo& info)
{
    return CKoAccountHelper::GetInstance().GetMeetingUserId(info);
}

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

// What belonged to the room left: the chat application's invitees (their
// placeholder tiles go with the absent below), the running sign-in.
void RejoinForgetRoomState(RoomCheckIn& checkIn)
{
    QGlobalData* hub = QGlobalData::Instance();
    hub->ClearKoChatUnJoin();
    checkIn.HideTag();
    hub->m_strAStartSignInUserID.clear();
    hub->m_bLocalSignedIn = false;
    hub->m_bStartCheckIn = true;
}

// The share views a re-join's answer no longer names.
void CloseShareViewAfterRejoin(MeetingRoomDialog& room, RoomBoardBridge& board, const RoomSharing& sharing,
                               const std::string& shareTile)
{
    // Nothing shown, nothing to close: a re-join without shares leaves the
    // room as it is (closing would restack it and leave full screen).
    if (!sharing.HasShareView(shareTile))
        return;
    room.share_slotCloseShare(true);
    room.ResetShareState();
    board.TerminateProcessShareBoard();
    emit DlgShareTipBar::GetInstance()->sigShowShareTipBar(false);
    // The record of another's share goes with its view, or a stream report
    // of the old share would count for the next one.
    MeetingRoomShareManager* record = MeetingRoomShareManager::Instance();
    QString shown = record->GetShareUserID();
    const int shownType = record->GetOtherShareType();
    if (!shown.isEmpty() && shownType != 4 && shownType != 0)
        record->HandleOtherOpenShare(shown, 0, false, false);
    board.share_HideTORWhiteBoard();
    if (!record->GetShareUserID().isEmpty() || record->GetOtherShareType() != 0) {
        record->Reset();
        emit record->sigShowShareTipBar(false);
    }
    CGlobal::Instance().SetOtherShareScreen(false);
    QGlobalData* hub = QGlobalData::Instance();
    if (!shareTile.empty() && hub->GetVideoCtrlByUserID(shareTile)) {
        QtVideoHelper::DelOnePerson(shareTile);
        hub->DeleteVideoCtrlByUserID(shareTile);
    }
}

// The re-join's answer names who shares now; `shareTile` is the share
// tile the room shows ("" for none).
void RestoreShareAfterRejoin(MeetingRoomDialog& room, RoomBoardBridge& board, const RoomSharing& sharing,
                             const std::string& shareTile)
{
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    QGlobalData* hub = QGlobalData::Instance();
    MeetingRoomShareManager* record = MeetingRoomShareManager::Instance();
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
        CloseShareViewAfterRejoin(room, board, sharing, shareTile);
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
    const std::string userId = UserIdOf(current->first);
    const bool unchanged = record->IsShareUser(userId) && record->GetOtherShareType() == type;
    qInfo() << "[APP]ReJoinMeeting share type:" << type << "sharer:" << userId.c_str() << "unchanged:" << unchanged
            << "own share:" << ownShare;
    if (unchanged && !ownShare)
        return;
    CloseShareViewAfterRejoin(room, board, sharing, shareTile);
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

} // namespace

// Runs the first join with identity changes holding back their tiles;
// the tiles are added afterwards, one by one, on the UI thread.
void MeetingRoomDialog::RunJoinMeeting(const stMsgContent* joined)
{
    QGlobalData* hub = QGlobalData::Instance();
    hub->m_bJoinListApplied = false;
    if (joined)
        JoinMeeting(*joined);
    hub->m_bJoinListApplied = true;
}

void MeetingRoomDialog::ApplyJoinedParticipant(const FullCustomerInfo& p)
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
        m_identity.NoteOwnDevice(p.customer.device_id);
        m_announce->Toasts().ForgetLoss();
        EnterRtcRoom(QString::fromStdString(p.userName));
        return;
    }
    // The local cloud lists present participants only; every one counts.
    m_identity.NoteOtherDevice(p.customer.device_id);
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

void MeetingRoomDialog::JoinMeeting(const stMsgContent& joined)
{
    qInfo() << "[APP]JoinMeeting begin.";
    CGlobal& g = CGlobal::Instance();
    QGlobalData* hub = QGlobalData::Instance();
    if (EnterMeetingManager::GetInstance().IsEnterMeetingType(EnterMeetingManager::ENTER_SHARE_CODE))
        m_identity.SetMeetingId(EnterMeetingManager::GetInstance().GetMeetingId());
    m_identity.StartJoin(joined.event_param);
    g.m_strACurGlobalMeetingID = joined.event_param;
    for (const FullCustomerInfo& p : joined.participants)
        ApplyJoinedParticipant(p);

    // The tiles are added on the UI thread (the screen module's calls belong
    // there), with the pauses that let the module lay out each new tile.
    m_passage->Join().StartTileFill();

    if (m_identity.OwnDeviceSeenTwice()) {
        hub->m_bRecreateDeviceID = true;
        qInfo() << "Same device id is found in current meeting, need to recreate device id when exiting app";
    }
    const QString all = Tr("全部(%1人)").arg(hub->GetAttendeeCount());
    ui->widgetAttendee->setWindowTitle(all);
    ui->pushButtonAllAttendee->setText(all);
    m_peopleArea->RefreshChatTargets();
    // A single small write: done here rather than on a thread that could
    // outlive the user data folder it writes into.
    const std::string& meetingId = m_identity.MeetingId();
    if (!meetingId.empty())
        DataManager::GetInstance().InsertMeetingHistoryRecord(
            QString::fromStdString(meetingId),
            QString::fromStdString(CKoAccountHelper::GetInstance().GetCustomerId()));
    emit hub->sigAddMeetingIdToHistory(QString::fromStdString(meetingId));
    ui->toolbarWidget->showInvateTip(false);
    ui->toolbarWidget->UpdateAttendeeCount();
    ui->toolbarWidget->UpdateInviteButtonLayout();
    // The devices in use are told once per join; the ids stored here are what
    // the next device change compares against.
    AnnounceMicInUse();
    AnnounceSpeakerInUse();
    CKoRTCHelper::GetInstance().EnableShareAudio(g.GetShareAudio());
    CGlobalSubtitleData::ResetV2SubtitleParam();
    UpdateAttendeeTabCounts();
    GetShortInviteUrl();
    qInfo() << "[APP]joinmeeting end";
}


QString CompanionCallbackUrl(const QString& meetingId, const QString& password, const QString& sign)
{
    // Each value encoded: a password holding "&" or "=" must not add fields.
    const auto part = [](const QString& v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); };
    return QStringLiteral("marovanet://koloMeeting/meetingCreateCallBack?meetingId=%1&meetingPwd=%2&sign=")
               .arg(part(meetingId), part(password)) +
           part(sign);
}

namespace {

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

void MeetingRoomDialog::onScreenModAddPersonFinish()
{
    qInfo() << "[APP]onScreenModAddPersonFinish";
    OnRTCTestOpenLocalCamera();
    if (CGlobal::Instance().m_bCompanionStart)
        SendCompanionCallback();
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    ui->toolbarWidget->SetMicPresent(rtc.HasMic());
    ui->toolbarWidget->SetSpeakerPresent(rtc.HasSpeaker());
    ui->toolbarWidget->SetCameraPresent(rtc.HasCamera());
    QTimer::singleShot(m_iNoShareLayoutMs, this, [this] { LayoutForShareState(false); });
    // A share already running when this client joined is shown now that the
    // sharer's tile exists.
    MeetingRoomShareManager::Instance()->RestoreSharesAtJoin();
    emit QGlobalData::Instance()->sigForbiddenScrShot();
    emit SDKSignal::GetInstance()->sigMeetingLock(CKoSignalHelper::GetInstance().IsMeetingLock());
}

void MeetingRoomDialog::ReJoinMeeting(const stMsgContent& joined)
{
    qInfo() << "[APP]ReJoinMeeting begin";
    QGlobalData* hub = QGlobalData::Instance();
    const std::string& roomId = joined.event_param;
    const bool sameRoom = m_identity.IsCurrentRoom(roomId);
    RejoinGroupState(roomId);
    RejoinForgetRoomState(*m_checkIn);
    std::set<std::string> present;
    for (const FullCustomerInfo& p : joined.participants) {
        const std::string userId = UserIdOf(p.customer);
        const QString name = QString::fromStdString(p.userName);
        if (CKoSignalHelper::GetInstance().IsTargetCustomer(p.customer)) {
            if (CVideoCtrl* me = hub->GetMyVideoCtrl()) {
                ApplyToLocalCtrl(me, p, userId);
                if (sameRoom) {
                    on_ClickCamera(me->IsOpenCamera(), true);
                    if (me->GetIdentity() == 0)
                        me->SetOpenMic(false);
                    slotToolbarClickMic(me->IsOpenMic(), false);
                } else {
                    // Another room gives another role: the panels' buttons
                    // and the own tile follow it.
                    for (AttendeeWidget* list : m_peopleArea->Attendees().Lists())
                        if (list)
                            list->slotApplySpeechVisible();
                    UpdateParticipantUI(me, 1);
                    UpdateParticipantUI(me, 7);
                }
            }
            present.insert(userId);
        } else if (CVideoCtrl* ctrl = hub->GetVideoCtrlByUserID(userId)) {
            ctrl->SetUserId(userId);
            ctrl->SetName(name);
            ctrl->SetRole(p.role);
            ctrl->SetIsSelf(false);
            ctrl->m_iHeadColorIndex = ColourIndexOf(p.customer);
            ctrl->SetIdentity(p.identity);
            ctrl->SetCustomerInfo(p);
            ctrl->m_strOpenId = p.open_id;
        } else {
            CVideoCtrl* fresh = MakeRemoteCtrl(p, userId);
            hub->InsertVideoCtrl(userId, fresh);
            fresh->SetIdentity(p.identity);
            fresh->SetCustomerInfo(p);
            if (p.identity == 1) {
                QtVideoHelper::AddOnePerson(userId, fresh->m_strOpenId, name, fresh->GetJoinTime(),
                                            fresh->m_iHeadColorIndex, fresh, 1);
                QtVideoHelper::SetPersonHeadImg(userId, fresh->m_imgHeadBig);
            }
        }
        present.insert(userId);
        const RoomPeople::Replay replay = m_peopleArea->People().Take(userId);
        if (replay.video) {
            OnUserVideoAvailable(userId, true);
            qInfo() << "[APP]ReJoinMeeting--OnUserVideoAvailable,userID:" << userId.c_str();
        }
        if (replay.audio) {
            OnUserAudioAvailable(userId, true);
            qInfo() << "[APP]ReJoinMeeting--OnUserAudioAvailable,userID:" << userId.c_str() << ",availabel:" << true;
        }
        if (replay.stream)
            OnUserStreamAvailable(userId, replay.streamAudio, replay.streamVideo);
    }
    m_identity.SetGlobalId(roomId);
    CGlobal::Instance().m_strACurGlobalMeetingID = roomId;

    std::vector<std::string> gone;
    std::string shareTile;
    {
        QMutexLocker lock(&hub->m_mutexUserVideo);
        for (const auto& entry : hub->m_UserVideoMap) {
            if (entry.first.find(kShareScreenPrefix) != std::string::npos) {
                shareTile = entry.first;
                continue;
            }
            if (present.count(entry.first))
                continue;
            qInfo() << "[APP]ReJoinMeeting, userName:" << (entry.second ? entry.second->GetName() : QString())
                    << ", size:" << present.size();
            gone.push_back(entry.first);
        }
    }
    RestoreShareAfterRejoin(*this, m_board, *m_sharing, shareTile);
    for (const std::string& id : gone) {
        qInfo() << "delete userID:" << id.c_str();
        QtVideoHelper::DelOnePerson(id);
        hub->DeleteVideoCtrlByUserID(id);
    }
    ui->pushButtonAllAttendee->setText(Tr("全部(%1人)").arg(hub->GetAttendeeCount()));
    m_peopleArea->RefreshChatTargets();
    RestartFreshAttendeeTimer(500);
    emit hub->sigForbiddenScrShot();
    m_media->Settings().RefreshWatermarkRows();
    emit hub->sigReJoinMeetingFinish();
}

void MeetingRoomDialog::RejoinGroupState(const std::string& roomId)
{
    const bool inGroup = CKoSignalHelper::GetInstance().IsInGroupDiscussion();
    ui->toolbarWidget->SetInGroupDiscussion(inGroup);
    if (inGroup) {
        if (ExtendScreenManager* screens = ExtendScreenManager::IfExists())
            screens->Reset();
        m_groups->Rejoined(roomId);
        ui->toolbarWidget->HideAllTips();
        if (ShareManager::GetInstance().IsShareStatus(ShareManager::NoShare))
            ui->toolbarWidget->ShowDiscussHelpTip();
        // A local recording does not go on into a group room.
        m_media->Recording().FinishForGroupRoom();
        return;
    }
    if (CGlobalSubtitleData::bOpenV2Subtitle)
        CKoSignalHelper::GetInstance().UpdateSetTranslateStatus();
    m_groups->Rejoined(roomId);
}

// The title bar for the RTC room entered: the meeting number, or a
// discussion group's name (its time counted from 0).
void MeetingRoomDialog::ShowRtcRoomTitle()
{
    if (CKoSignalHelper::GetInstance().IsInGroupDiscussion()) {
        // A group's room: its name, and the time spent in it counted afresh.
        const DiscussRoomInfo group = m_groups->Window()->GetCurrentGroupInfo();
        if (!group.gr_id.isEmpty()) {
            ui->windowTitleWidget->SetMeetingTitle(!group.gr_n.isEmpty() ? group.gr_n : group.room_name);
            m_groups->Clock().StartDiscussCount();
        }
    } else {
        // The main meeting's number, which the invitation carries too.
        m_identity.ShowMeetingId();
        ui->windowTitleWidget->SetMeetingTitle(m_identity.MeetingNumber());
        m_groups->Clock().StopDiscussCount();
    }
}

// Sets the title and enters the RTC room on a worker thread.
void MeetingRoomDialog::EnterRtcRoom(const QString& userName)
{
    CGlobal& g = CGlobal::Instance();
    // The number the middle layer joined by, when it set no current number:
    // an empty RTC room name is refused.
    m_identity.SetMeetingId(!g.m_strACurMeetingID.empty() ? g.m_strACurMeetingID
                                                           : CKoSignalHelper::GetInstance().GetCurrentMeetingId());
    ShowRtcRoomTitle();
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    const QString userId = me ? QString::fromStdString(me->GetUserId()) : QString();
    const int role = me && me->GetIdentity() == 0 ? 1 : 0;
    const int netType = g.m_iNetType;
    // The room entered is the current one (a group's inside a discussion).
    const QString room = QString::fromStdString(m_identity.MeetingId());
    // The entry's answer arrives as message 2083; nobody waits for the thread.
    std::thread([netType, room, userId, userName, role] {
        CKoRTCHelper::GetInstance().SetAudioFrameCallback(1, 16000, CAudioFrameManager::GetInstance());
        CKoRTCHelper::GetInstance().EnterMeeting(netType, room, userId, userName, role);
    }).detach();
}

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
