/*
 * Keeps the hub's participant controls, the video tiles and the attendee pages in step as members
 * join, leave, are renamed or are only invited. A joining member gets a control in the hub,
 * replaces its invitee placeholder and then receives the media notices kept for it; leaving undoes
 * this through Remove. Members, shared screens and placeholders live in one map under different
 * keys. Refresh turns a kind number into the updates for that change, and the lists are brought up
 * to date through a restarted delay rather than at once. The own control is handled apart and
 * never removed here.
 */
#include "roomroster.h"
#include "roomwords.h"

#include "chatwidget.h"
#include "meetingroomrules.h"
#include "meetingroomsharemanager.h"
#include "moremenuwidget.h"
#include "qglobaldata.h"
#include "qtvideohelper.h"
#include "roompeoplearea.h"
#include "toast.h"
#include "toolbarwidget.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sdksignal.h>
#include <komeetingdll/sharemanager.h>

#include <QCoreApplication>
#include <QDebug>
#include <QLabel>
#include <QMutexLocker>
#include <QTimer>
#include <QWidget>

namespace {

// The prefixes make separate keys in the hub's one map: user "u1" has its shared screen under
// "sharescreen_u1", and an invitee with open id "o7" waits under "unjoined_o7".
const char kShareScreenPrefix[] = "sharescreen_";
const char kUnjoinedPrefix[] = "unjoined_";

CVideoCtrl* MapControl(const std::string& userId)
{
    QGlobalData* hub = QGlobalData::Instance();
    QMutexLocker lock(&hub->m_mutexUserVideo);
    auto it = hub->m_UserVideoMap.find(userId);
    return it == hub->m_UserVideoMap.end() ? nullptr : it->second;
}

int LocalRole()
{
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    return me ? me->GetRole() : 0;
}

// Who renamed the local user, as the notice names them.
QString RenamerWord(const CVideoCtrl* ctrl)
{
    const int role = ctrl->GetRole();
    if (role == 1)
        return Tr("主持人");
    if (role == 2)
        return Tr("管理员");
    return QString();
}

bool JoinLeaveNoticeWanted()
{
    const MeetingInfoRecord info = CKoSignalHelper::GetInstance().GetCurMeetingInfo();
    return JoinLeaveNoticeShown(info.not_meeting_remind, info.set_remind_receiver, LocalRole());
}

} // namespace

MORE_MENU_CONTACT_INFO MoreMenuRecordOf(CVideoCtrl* ctrl)
{
    QGlobalData* hub = QGlobalData::Instance();
    CVideoCtrl* me = hub->GetMyVideoCtrl();
    MORE_MENU_CONTACT_INFO info;
    info.nCustomerID = static_cast<int>(ctrl->GetCustomerInfo()->customer_id);
    info.strUserId = ctrl->GetUserId();
    // The microphone counts as on only for identity 1: an open one at identity 0 gives false.
    info.bMicOn = ctrl->GetIdentity() == 1 && ctrl->IsOpenMic();
    info.bCameraOn = ctrl->IsCameraShown();
    info.bHandUp = ctrl->m_bHandUp;
    info.bLockLook = ctrl->m_bLockLook;
    info.bAllLook = ctrl->m_bAllLook;
    info.nSelfRole = me ? me->GetRole() : 3;
    info.nUserRole = ctrl->GetRole();
    info.bIsSelf = ctrl == me;
    // The own control is not in the map, so its flag is taken first; one flag set anywhere makes
    // bHasAllLook true.
    bool allLook = me && me->m_bAllLook;
    {
        QMutexLocker lock(&hub->m_mutexUserVideo);
        for (const auto& entry : hub->m_UserVideoMap)
            allLook = allLook || (entry.second && entry.second->m_bAllLook);
    }
    info.bHasAllLook = allLook;
    info.nIdentity = ctrl->GetIdentity();
    // The identity is locked for a user who is sharing and for one whose m_bAllLook is set; in
    // other cases bCanSetIdentity keeps its initial value.
    const bool sharing = CGlobal::Instance().IsOtherShare() || ShareManager::GetInstance().GetShareStatus() != ShareManager::NoShare;
    if ((sharing && MeetingRoomShareManager::Instance()->IsShareUser(ctrl->GetUserId())) || ctrl->m_bAllLook)
        info.bCanSetIdentity = false;
    info.pVideoCtrl = ctrl;
    return info;
}

RoomRoster::RoomRoster(QWidget* room, RoomPeopleArea& area, std::unique_ptr<RoomRosterHost> host)
    : QObject(room), m_room(room), m_area(area), m_host(std::move(host))
{
}

RoomRoster::~RoomRoster() = default;

void RoomRoster::Refresh(CVideoCtrl* ctrl, int kind)
{
    if (!ctrl)
        return;
    QGlobalData* hub = QGlobalData::Instance();
    CVideoCtrl* me = hub->GetMyVideoCtrl();
    const bool local = ctrl == me;
    const int myRole = me ? me->GetRole() : 3;
    ToolBarWidget* bar = m_host->ToolBar();
    RoomAttendeePanel& pages = m_area.Attendees();
    // The kinds are plain numbers, and one without a case, such as 3, does no more than the invite
    // button's layout after the switch.
    switch (kind) {
    case 1:
        m_host->UpdateHostOnlyItems(myRole);
        pages.ShowPagesForRole(myRole);
        QtVideoHelper::SetPersonInfo(ctrl->GetUserId(), local, ctrl->GetRole(), ctrl->GetName());
        pages.MoveTabLine(pages.CurrentPage());
        break;
    case 2:
        QtVideoHelper::SetPersonMute(ctrl->GetUserId(), !ctrl->IsOpenMic());
        break;
    case 4:
    case 5:
        // This leaves the switch, not the method, so the invite button's layout still runs for a
        // remote member.
        if (!local)
            break;
        if (bar) {
            if (kind == 4)
                bar->OpenLocalMic(ctrl->IsOpenMic());
            else
                // A camera that is open but missing shows as closed.
                bar->OpenLocalCamera(ctrl->IsCameraShown());
        }
        m_host->RefreshQosView();
        break;
    case 6:
        // One refresh of the lists, counts and titles after a burst of changes.
        pages.RestartRefresh(kRefreshMs);
        pages.UpdateTabCounts();
        break;
    case 7:
        pages.RestartRefresh(kRefreshMs);
        m_host->UpdateHostOnlyItems(myRole);
        pages.CenterFloatingTitle();
        // The floating panel takes the form of the new role.
        if (m_area.SidePanels().AttendeeStyle() == RoomSidePanels::kFloating)
            m_area.SidePanels().LayOut(m_room->size());
        pages.UpdateTabCounts();
        break;
    default:
        break;
    }
    // The invite button's place depends on the local role.
    if (bar)
        bar->UpdateInviteButtonLayout();
}

void RoomRoster::OnJoined(const FullCustomerInfo& joined)
{
    // A join after held messages waits behind them: a leave held before it
    // must not replay over the newer join.
    if (m_host->HoldJoin(joined))
        return;
    QGlobalData* hub = QGlobalData::Instance();
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    rtc.WriteLog("OnJoinedMeetingBroadcast: customer_id: " + std::to_string(joined.customer.customer_id) +
                 " device_id: " + joined.customer.device_id +
                 " device_type: " + std::to_string(joined.customer.device_type) + " nickname: " + joined.userName +
                 ".");
    const std::string userId = UserIdOf(joined.customer);
    // A second join of the same id makes no second control, but still clears the placeholder,
    // updates the counts and replays what was kept.
    if (!hub->GetVideoCtrlByUserID(userId)) {
        if (JoinLeaveNoticeWanted() && !m_host->ReturnsAfterRejoin(userId))
            Toast::showTipMeetingRoom(QString::fromStdString(joined.userName) + Tr(" 加入会议"), m_room,
                                      m_area.ChatView(), QString(), 3000, true);
        auto* ctrl = new CVideoCtrl();
        ctrl->SetUserId(userId);
        ctrl->SetName(QString::fromStdString(joined.userName));
        ctrl->SetRole(joined.role);
        ctrl->SetIsSelf(false);
        ctrl->SetCustomerInfo(joined);
        ctrl->SetJoinTime(joined.join_time);
        ctrl->m_iHeadColorIndex =
            hub->GetHeadColorIndex(joined.customer.customer_id, joined.customer.device_id, joined.customer.customer_id);
        ctrl->m_strOpenId = joined.open_id;
        hub->InsertVideoCtrl(userId, ctrl);
        ctrl->SetIdentity(joined.identity);
        if (!joined.avatar_url.empty())
            hub->RequestHeadImg(ctrl, QString::fromStdString(joined.avatar_url));
    } else {
        rtc.WriteLog("OnUserEnter: " + userId + " already exist.");
    }
    // The invitee's placeholder gives way to the member.
    const std::string invitee = kUnjoinedPrefix + joined.open_id;
    // Without the open id test the key would be the bare prefix, the same for everyone who has no
    // open id.
    if (!joined.open_id.empty() && hub->GetVideoCtrlByUserID(invitee)) {
        // The tile goes first because AddOnePerson gave it a pointer to the control that the next
        // line deletes.
        QtVideoHelper::DelOnePerson(invitee);
        hub->DeleteVideoCtrlByUserID(invitee);
    }
    m_area.Attendees().ShowAllCount(hub->GetAttendeeCount(), false);
    m_area.RefreshChatTargets();
    // The lists, the tool bar's count and the titles follow the newcomer.
    m_area.Attendees().RestartRefresh(kRefreshMs);
    // Video, audio or stream notices kept for this id are passed on only now, when its control is
    // in the hub and can be found.
    const RoomPeople::Replay replay = m_area.People().Take(userId);
    if (replay.video)
        m_host->UserVideoAvailable(userId);
    if (replay.audio)
        m_host->UserAudioAvailable(userId);
    if (replay.stream)
        m_host->UserStreamAvailable(userId, replay.streamAudio, replay.streamVideo);
}

void RoomRoster::OnLeft(const CCustomerInfo& target)
{
    QGlobalData* hub = QGlobalData::Instance();
    const std::string userId = UserIdOf(target);
    CVideoCtrl* ctrl = hub->GetVideoCtrlByUserID(userId);
    // An unknown id and the own control end here, so a repeated leave shows no second notice.
    if (!ctrl || ctrl == hub->GetMyVideoCtrl())
        return;
    // The notice needs the control's name, so it comes before Remove, which deletes the control.
    if (JoinLeaveNoticeWanted())
        Toast::showTipMeetingRoom(ctrl->GetName() + Tr(" 离开会议"), m_room, m_area.ChatView(), QString(), 3000, true);
    Remove(userId);
    // Asked after Remove, when the leaver's control is gone from the hub and its raised hand with
    // it.
    if (!m_host->AnyHandRaised())
        m_host->HideRaiseHandTip();
    // The quality monitor would go on showing a leaver's last figures.
    hub->m_mapRemoteStats.erase(userId);
    m_host->RefreshQos();
}

void RoomRoster::Remove(const std::string& userId)
{
    QGlobalData* hub = QGlobalData::Instance();
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    // The order is fixed: the remote view is stopped, then its tile goes, then the control. The
    // own control is left alone.
    if (hub->GetVideoCtrlByUserID(userId) && hub->GetVideoCtrlByUserID(userId) != hub->GetMyVideoCtrl()) {
        rtc.StopRemoteViewEx(userId.c_str());
        QtVideoHelper::DelOnePerson(userId);
        hub->DeleteVideoCtrlByUserID(userId);
    }
    const std::string share = kShareScreenPrefix + userId;
    // Looked up apart from the member, so a shared screen goes even when the member's own entry is
    // already missing.
    if (hub->GetVideoCtrlByUserID(share)) {
        rtc.StopRemoteSubStreamView(share.c_str());
        QtVideoHelper::DelOnePerson(share);
        hub->DeleteVideoCtrlByUserID(share);
    }
    // Drops what was kept for the id, so that a later join does not replay notices of the earlier
    // stay.
    m_area.People().Forget(userId);
    m_area.Attendees().RestartRefresh(kRefreshMs);
    m_area.Attendees().ShowAllCount(hub->GetAttendeeCount(), false);
    m_area.RefreshChatTargets();
}

void RoomRoster::ShowChatInvitees()
{
    QGlobalData* hub = QGlobalData::Instance();
    // Invitees of the chat application exist only in its meetings.
    const bool chatMeeting = CGlobal::Instance().IsKoChatMeeting();
    for (ST_KoChatUnJoinPerson* person : hub->m_listKoChatUnJoin) {
        // Outside a chat meeting each entry is skipped, but the counts below are still updated.
        if (!person || !chatMeeting)
            continue;
        const std::string key = kUnjoinedPrefix + person->qstrOpenID.toStdString();
        // An invitee already shown is only updated, so the method can be called again without
        // making duplicates.
        if (CVideoCtrl* known = MapControl(key)) {
            QtVideoHelper::SetUnjoinedPersonInfo(key, person->qstrName, person->iStatus, known->m_imgHeadBig);
            continue;
        }
        auto* ctrl = new CVideoCtrl();
        ctrl->SetUserId(key);
        ctrl->SetName(person->qstrName);
        ctrl->SetRole(3);
        ctrl->SetIsSelf(false);
        // No join has happened, so the time is -1, as also in AddOnePerson below.
        ctrl->SetJoinTime(-1);
        ctrl->m_iHeadColorIndex = 1;
        ctrl->m_iJoinState = person->iStatus;
        // The big picture decides for both sizes: without it the defaults are used for both, even
        // if a small one is there.
        const bool ownAvatar = !person->imgHeadBig.isNull();
        ctrl->SetHeadImgBig(ownAvatar ? person->imgHeadBig : hub->DefaultHeadBig());
        ctrl->SetHeadImgSmall(ownAvatar ? person->imgHeadSmall : hub->DefaultHeadSmall());
        ctrl->m_strOpenId = person->qstrOpenID.toStdString();
        person->pVideoCtrl = ctrl;
        hub->InsertVideoCtrl(key, ctrl);
        ctrl->SetIdentity(1);
        CustomerInfo info;
        info.identity = 1;
        info.userName = person->qstrName.toStdString();
        ctrl->SetCustomerInfo(info);
        QtVideoHelper::AddOnePerson(key, ctrl->m_strOpenId, person->qstrName, -1, 1, ctrl, person->iStatus);
        QtVideoHelper::SetPersonHeadImg(key, ctrl->m_imgHeadBig);
    }
    m_area.Attendees().ShowAllCount(hub->GetAttendeeCount(), true);
    if (ToolBarWidget* bar = m_host->ToolBar())
        bar->UpdateAttendeeCount();
}

void RoomRoster::OnNicknameChanged(const CCustomerInfo& applying, CCustomerInfo target, const QString& nickname,
                                   bool bySelf)
{
    m_area.Rename().OnNicknameChanged();
    // When users rename themselves, the applying side is the one renamed. `target` is a copy, so
    // replacing it does not reach the caller.
    if (bySelf)
        target = applying;
    QGlobalData* hub = QGlobalData::Instance();
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    if (!signal.IsTargetCustomer(target)) {
        if (CVideoCtrl* ctrl = MapControl(UserIdOf(target))) {
            ctrl->SetName(nickname);
            Refresh(ctrl, 7);
            Refresh(ctrl, 1);
        }
        m_area.RefreshChatTargets();
        return;
    }
    if (bySelf && signal.IsBoadSDKTor()) {
        // The older whiteboard host shows the name itself: it gets the new one.
        qInfo() << "KoBoard_Update NickName: NickName=" << nickname;
        if (!m_host->TellBoardNickname(nickname))
            qInfo() << "KoBoard_Update NickName: no whiteboard host to tell";
    }
    if (CVideoCtrl* me = hub->GetMyVideoCtrl()) {
        if (!bySelf) {
            CVideoCtrl* asker = MapControl(UserIdOf(applying));
            // An asker outside the map is given as the meeting administrator. With a host (role 1)
            // and the new name "Room 2" the text reads "主持人将您改名为 Room 2 ".
            if (!asker)
                m_host->Tip(Tr("会议管理员将您改名为 ") + nickname + QLatin1Char(' '));
            else
                m_host->Tip(RenamerWord(asker) + Tr("将您改名为 ") + nickname + QLatin1Char(' '));
        }
        me->SetName(nickname);
        CKoRTCHelper::GetInstance().SetLogReportItem(KoLogItem_UserName, 0, nickname.toUtf8().constData());
        m_area.RefreshChatTargets();
        Refresh(me, 7);
        Refresh(me, 1);
    }
    emit hub->sigUpdateLocalNickname();
    // The invitation carries the local name.
    m_area.Invite().BuildLinks();
}

void RoomRoster::OnSetPublisher(const stMsgContent* record)
{
    if (!record)
        return;
    const bool self = CKoSignalHelper::GetInstance().IsTargetCustomer(record->acting);
    const QString json = QString::fromStdString(record->publisher_param);
    qInfo() << "[APP]OnSignalSetPublisher qstrJson:" << json;
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    // Only the local user at identity 0 takes a turn at publishing; a record naming another user
    // is dropped.
    if (!self || !me || me->GetIdentity() != 0)
        return;
    bool ok = false;
    const int ms = PollingPeriodMs(json, &ok);
    // A period that cannot be read starts nothing, since there would be no end to set for the
    // publishing.
    if (!ok)
        return;
    CKoRTCHelper::GetInstance().StartPublishVideoStream();
    m_area.People().PollingStarted();
    // `this` is the timer's context, so the lambda does not run once the roster is destroyed. A
    // period of 5000 ends the turn five seconds later.
    QTimer::singleShot(ms, this, [this] { m_host->PollingPeriodEnded(); });
}

void RoomRoster::OpenMoreMenu(CVideoCtrl* ctrl)
{
    if (!ctrl)
        return;
    qInfo() << "[APP]slotClickAttendeeMore userName:" << ctrl->GetName() << ctrl->GetUserId().c_str();
    MORE_MENU_CONTACT_INFO info = MoreMenuRecordOf(ctrl);
    m_host->ShowMoreMenu(info);
}

void RoomRoster::OpenMoreMenuOfTile(CVideoCtrl* tile, int ixPos)
{
    qInfo() << "[APP]slotLayoutMoreClick" << (tile ? QString::fromStdString(tile->GetUserId()) : QString()) << ixPos;
    // The tile's control may be a stale copy: the member is looked up again.
    if (tile)
        OpenMoreMenu(QGlobalData::Instance()->GetVideoCtrlByUserID(tile->GetUserId()));
}
