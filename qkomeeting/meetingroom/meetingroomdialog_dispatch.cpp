// The room's message switch: every id of the middle layer that the room
// answers for, as one table from the id to its handler. Messages that come
// while the room is hidden are held, in their order with the participants'
// joins, until it shows again.
#include "meetingroomdialog.h"
#include "roommessagetable.h"

#include "chatwidget.h"
#include "dlgsharetipbar.h"
#include "meetingmoresettingsbasicsettingdlg.h"
#include "meetingroomgroupdiscussion.h"
#include "meetingroomgroupdiscussionin.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"

#include <komeetingdll/komsgids.h>
#include <komeetingdll/sharemanager.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QDebug>
#include <QShowEvent>
#include <QTimer>

#include <cstring>
#include <utility>

namespace {

using R = MeetingRoomDialog;
using P = KoMsgPayload;

// The user id a 2183/2184/2185 buffer carries (at most 63 characters).
std::string UserIdBuffer(const P& p)
{
    // The parameter is a number that carries the address of a character buffer.
    const char* text = reinterpret_cast<const char*>(p.wParam());
    // The length is capped before the string is built, so a buffer without a terminator is read
    // for 63 characters at most: an id of 70 characters yields its first 63. A null pointer gives
    // an empty id, which still reaches the handler.
    return text ? std::string(text, strnlen(text, 63)) : std::string();
}

// The answer to a request travels in lParam, beside the record in wParam that names who answered.
int ApplyType(const P& p)
{
    return static_cast<int>(p.lParam());
}

// A concern's rows reach the concern the room made.
template <typename Concern>
void AddConcernRows(RoomMessageTable::Table& table, const std::vector<typename Concern::Row>& rows,
                    Concern& (*concernOf)(R&))
{
    // The caller names Concern explicitly, because a lambda converts to the function pointer
    // concernOf only when the template argument need not be deduced from it.
    for (const auto& row : rows) {
        // Copied out of the row, since the table lives on for the whole program while the rows may
        // be a temporary.
        const auto handler = row.second;
        // The concern is looked up from the room at each message rather than stored, so one table
        // serves whichever room is passed in. emplace() does not overwrite: for an id that is
        // already there the earlier handler stays.
        const bool added = table.emplace(row.first, [handler, concernOf](R& r, const P& p) {
            handler(concernOf(r), p);
        }).second;
        // Debug builds stop here on a duplicate id. In release builds the assertion is compiled
        // out, which is why the flag also needs the Q_UNUSED below.
        Q_ASSERT_X(added, "RoomMessageTable", "an id answered twice");
        Q_UNUSED(added);
    }
}

} // namespace

// Gives the one table that both IsRoomMessage() and Dispatch() read, so a row added here is at
// once recognised and delivered.
const RoomMessageTable::Table& RoomMessageTable::Handlers()
{
    // Built on the first call and constant afterwards; C++ guarantees that the initialisation of a
    // local static runs once even if several threads arrive together.
    static const Table table = [] {
        // The room's own rows go in first, so they would win over a concern's row with the same
        // id. To add a concern, give it MessageRows() and one more line here with the accessor
        // that finds it in the room.
        Table t = RoomRows();
        AddConcernRows<RoomHands>(t, RoomHands::MessageRows(), [](R& r) -> RoomHands& { return r.m_asks->Hands(); });
        AddConcernRows<RoomRequests>(t, RoomRequests::MessageRows(),
                                     [](R& r) -> RoomRequests& { return r.m_asks->Requests(); });
        AddConcernRows<RoomDevices>(t, RoomDevices::MessageRows(),
                                    [](R& r) -> RoomDevices& { return r.m_media->Devices(); });
        AddConcernRows<RoomGroups>(t, RoomGroups::MessageRows(), [](R& r) -> RoomGroups& { return *r.m_groups; });
        AddConcernRows<RoomCaptions>(t, RoomCaptions::MessageRows(),
                                     [](R& r) -> RoomCaptions& { return *r.m_captions; });
        AddConcernRows<RoomNotices>(t, RoomNotices::MessageRows(),
                                    [](R& r) -> RoomNotices& { return r.m_announce->Notices(); });
        AddConcernRows<RoomInvite>(t, RoomInvite::MessageRows(),
                                   [](R& r) -> RoomInvite& { return r.m_peopleArea->Invite(); });
        AddConcernRows<RoomSharing>(t, RoomSharing::MessageRows(),
                                    [](R& r) -> RoomSharing& { return *r.m_sharing; });
        AddConcernRows<RoomPeopleArea>(t, RoomPeopleArea::MessageRows(),
                                       [](R& r) -> RoomPeopleArea& { return *r.m_peopleArea; });
        return t;
    }();
    return table;
}

// Each row unpacks its payload into typed arguments and leaves the work to the room. What wParam
// and lParam hold differs from id to id, so a cast copied from one row to another can read the
// wrong type.
RoomMessageTable::Table RoomMessageTable::RoomRows()
{
    // A row whose record is missing does nothing unless it says otherwise.
    return {
        {WM_RTC_ERROR,
         [](R& r, const P& p) {
             // The error text is UTF-8 characters, unlike the warning below, whose lParam points
             // to a QString.
             const char* text = reinterpret_cast<const char*>(p.lParam());
             // The code passes through a signed 64-bit value, so a negative one such as -3 arrives
             // as -3. A missing text becomes an empty string and the error is still reported.
             r.OnWebRtcError(static_cast<int>(static_cast<int64_t>(p.wParam())),
                             text ? QString::fromUtf8(text) : QString());
         }},
        {WM_RTC_WARNING,
         [](R& r, const P& p) {
             // Here lParam is the address of a QString, which is copied for the handler; null
             // gives an empty text.
             const QString* text = reinterpret_cast<const QString*>(p.lParam());
             r.OnWebrtcWarning(static_cast<int>(static_cast<int64_t>(p.wParam())), text ? *text : QString());
         }},
        {WM_LEFT_MEETING_BROADCAST,
         [](R& r, const P& p) {
             if (const auto* m = ListenerRecord(p))
                 r.OnLeftMeetingBroadcast(m->target);
         }},
        // Taken by the meeting controller for the room.
        {WM_SIGNAL_NICKNAME_CHANGED, [](R&, const P&) {}},
        {WM_SIGNAL_ASSIGN_HOST, [](R&, const P&) {}},
        {WM_SIGNAL_MEETING_PRIVILEGE_010102, [](R&, const P&) {}},
        {WM_SIGNAL_MEETING_PRIVILEGE_RESPONSE, [](R&, const P&) {}},
        {WM_SET_ALL_LOOK_BROADCAST,
         [](R& r, const P& p) {
             // Acting is the one who did it, target the one it was done to. The handlers take them
             // in this order, and as both have the same type the compiler would not notice a swap.
             if (const auto* m = ListenerRecord(p))
                 r.OnSetAllLookBroadcast(m->acting, m->target);
         }},
        {WM_CLOSE_ALL_LOOK_BROADCAST,
         [](R& r, const P& p) {
             if (const auto* m = ListenerRecord(p))
                 r.OnCloseAllLookBroadcast(m->acting, m->target);
         }},
        {WM_SET_ADMIN_BROADCAST,
         [](R& r, const P& p) {
             if (const auto* m = ListenerRecord(p))
                 r.OnSetAdmin(m->acting, m->target);
         }},
        {WM_KICKOUT_BROADCAST,
         [](R& r, const P& p) {
             if (const auto* m = ListenerRecord(p))
                 r.OnKickoutBroadcast(m->acting, m->target);
         }},
        {WM_CLOSE_CAMERA_BROADCAST,
         [](R& r, const P& p) {
             qInfo() << "[APP]msg == WM_CLOSE_CAMERA_BROADCAST";
             // Opening and closing share one handler, and the record's on flag says which of the
             // two happened; the microphone row below works the same way.
             if (const auto* m = ListenerRecord(p))
                 r.OnOpenUserCameraBroadcast(m->acting, m->target, m->on);
         }},
        {WM_OPEN_MIC_BROADCAST,
         [](R& r, const P& p) {
             if (const auto* m = ListenerRecord(p))
                 r.OnOpenUserMicBroadcast(m->acting, m->target, m->on);
         }},
        {WM_OVER_MEETING_BROADCAST,
         [](R& r, const P& p) {
             if (const auto* m = ListenerRecord(p))
                 r.OnOverMeetingBroadcast(m->acting);
         }},
        {WM_EXIT_MEETING, [](R& r, const P& p) { r.on_ExitMeeting(ExitReasonForExitMessage(p.wParam())); }},
        {WM_RTC_ENTER_ROOM, [](R& r, const P&) { r.OnRtcEnterRoom(); }},
        {WM_RTC_EXIT_ROOM, [](R& r, const P&) { r.OnRtcExitRoom(); }},
        {WM_HOST_REQUEST_OPEN_CAMERA, [](R& r, const P&) { r.OnHostRequestOpenCamera(); }},
        {WM_HOST_CLOSE_CAMERA, [](R& r, const P&) { r.OnHostCloseCamera(); }},
        {WM_HOST_OPEN_MIC, [](R& r, const P& p) { r.OnHostOpenMic(ListenerRecord(p)); }},
        {WM_HOST_OPEN_CAMERA, [](R& r, const P& p) { r.OnHostOpenCamera(ListenerRecord(p)); }},
        {WM_APPLY_SHARE_WINDOW,
         [](R& r, const P&) {
             // The share is started first and its status read afterwards, because the own-share
             // flag must follow what really came up and not the permission alone.
             r.share_OnApplyShareWindow();
             // A window that did not start is no share of ours.
             QGlobalData::Instance()->SetMySelfShare(
                 ShareManager::GetInstance().IsShareStatus(ShareManager::ShareWindow));
         }},
        {WM_REFUSE_SHARE_SCREEN,
         [](R& r, const P&) {
             // The handler runs before the flag is cleared, so until it returns the hub's flag is
             // not yet touched by this row. The other two refusals keep the same order.
             r.share_OnRefuseShareScreen();
             QGlobalData::Instance()->SetMySelfShare(false);
         }},
        {WM_APPLY_SHARE_SCREEN,
         [](R& r, const P&) {
             // The annotation layer over the own share comes with its own step.
             if (r.share_OnApplyShareScreen())
                 QGlobalData::Instance()->SetMySelfShare(true);
             else
                 qInfo() << "Share Screen false!";
         }},
        {WM_REFUSE_SHARE_WINDOW,
         [](R& r, const P&) {
             r.share_OnRefuseShareWindow();
             QGlobalData::Instance()->SetMySelfShare(false);
         }},
        {WM_APPLY_SHARE_BOARD,
         [](R& r, const P&) {
             // For the board the flag is set before the board starts, the reverse of the window
             // and screen rows, so code reached from share_ShareBoardApply() already finds an own
             // share.
             QGlobalData::Instance()->SetMySelfShare(true);
             r.share_ShareBoardApply();
         }},
        {WM_REFUSE_SHARE_BOARD,
         [](R& r, const P&) {
             r.share_OnRefuseShareBoard();
             QGlobalData::Instance()->SetMySelfShare(false);
         }},
        {WM_SHARE_BOARD_BROADCAST,
         [](R& r, const P& p) {
             if (const auto* m = ListenerRecord(p))
                 r.OnShareBoardBroadCast(m->acting, m->target);
         }},
        {WM_CLOSE_SHARE_BOARD_BROADCAST, [](R& r, const P& p) { r.m_board.OnShareEnded(p); }},
        {WM_CLOSE_SHAREWINDOW_BROADCAST,
         [](R& r, const P& p) {
             // This row and the next two do not stop at a missing record: the pointer goes on as
             // it is, so these handlers have to cope with null.
             r.share_CloseSharewindowBroadcast(ListenerRecord(p), static_cast<qint64>(p.lParam()));
         }},
        {WM_OPEN_SHARESCREEN_BROADCAST,
         [](R& r, const P& p) {
             r.share_OpenSharescreenBroadcast(ListenerRecord(p), static_cast<qint64>(p.lParam()));
         }},
        {WM_OPEN_SHAREWINDOW_BROADCAST,
         [](R& r, const P& p) {
             r.share_OpenSharewindowBroadcast(ListenerRecord(p), static_cast<qint64>(p.lParam()));
         }},
        {WM_ADMIN_CLOSE_SHARE_BROADCAST,
         [](R& r, const P& p) { r.share_AdminCloseShareScreenOrWindowBroadcast(ListenerRecord(p)); }},
        {WM_ADMIN_CLOSE_SHARESCREEN_BROADCAST,
         [](R& r, const P& p) { r.share_AdminCloseShareScreenOrWindowBroadcast(ListenerRecord(p)); }},
        {WM_ADMIN_CLOSE_MY_SHARESCREEN, [](R& r, const P& p) { r.share_OnAdminCloseMyShare(p); }},
        {WM_ADMIN_CLOSE_MY_SHAREWINDOW, [](R& r, const P& p) { r.share_OnAdminCloseMyShare(p); }},
        {WM_USER_AUDIO_VOLUME,
         [](R& r, const P& p) { r.OnUserAudioVolume(reinterpret_cast<const RTCAudioVolumeRecord*>(p.wParam())); }},
        {WM_SET_GUEST_BROADCAST,
         [](R& r, const P& p) {
             if (const auto* m = ListenerRecord(p))
                 r.OnSetGuest(m->acting, m->target);
         }},
        {WM_REMOVE_GUEST_BROADCAST,
         [](R& r, const P& p) {
             if (const auto* m = ListenerRecord(p))
                 r.OnRemoveGuest(m->acting, m->target);
         }},
        {WM_INVITE_SPEAK,
         [](R& r, const P& p) {
             // The request id goes along with the invitation, so that an answer can be matched to
             // it.
             if (const auto* m = ListenerRecord(p))
                 r.OnInviteSpeak(m->acting, m->target, m->request_id);
         }},
        {WM_INVITE_SPEAK_APPLY,
         [](R& r, const P& p) {
             if (const auto* m = ListenerRecord(p))
                 r.OnInviteSpeakApply(m->acting, ApplyType(p));
         }},
        {WM_SIGNAL_SET_PUBLISHER, [](R& r, const P& p) { r.OnSignalSetPublisher(ListenerRecord(p)); }},
        {WM_OPEN_ALL_MIC_BROADCAST,
         [](R& r, const P& p) {
             if (const auto* m = ListenerRecord(p))
                 r.OnOpenAllUserMic(m->acting);
         }},
        {WM_CLOSE_ALL_MIC_BROADCAST,
         [](R& r, const P& p) {
             if (const auto* m = ListenerRecord(p))
                 r.OnCloseAllUserMic(m->acting);
         }},
        {WM_SHARE_APPLY_RESULT,
         [](R& r, const P& p) {
             // The payload's holder keeps its record: the handler gets a copy of its own.
             const auto* m = ListenerRecord(p);
             // The copy is made on the heap and its address handed over as a number, so this row
             // keeps no hold on it. Without a record the handler gets 0 and still learns the
             // result from lParam.
             r.share_ApplyShareAgree(m ? quint64(uintptr_t(new stMsgContent(*m))) : 0, p.lParam());
         }},
        {WM_OPEN_MIC_APPLY_RESULT,
         [](R& r, const P& p) {
             // Without a record nobody is known to have answered, so the result is dropped.
             if (const auto* m = ListenerRecord(p))
                 r.OnOpenMicApply(m->acting, ApplyType(p));
         }},
        {WM_OPEN_OTHER_CAMERA_APPLY_RESULT,
         [](R& r, const P& p) {
             if (const auto* m = ListenerRecord(p))
                 r.OnOpenOtherCameraApply(m->acting, ApplyType(p));
         }},
        {WM_OPEN_CAMERA_APPLY_RESULT,
         [](R& r, const P& p) { r.OnApplayOpenLocalCamera(ListenerRecord(p), true); }},
        {WM_OPEN_CAMERA_APPLY_REFUSED,
         [](R& r, const P& p) { r.OnApplayOpenLocalCamera(ListenerRecord(p), false); }},
        {WM_SINGAL_OWNER_FORCE_CLOSE,
         [](R& r, const P& p) { r.OnSingalOwnerForceClose(static_cast<int>(p.wParam())); }},
        {WM_RTC_STATISTICS,
         [](R& r, const P& p) { r.OnRTCStatistics(reinterpret_cast<const RTCStatisticsRecord*>(p.wParam())); }},
        {WM_RTC_NET_STATS,
         [](R& r, const P& p) { r.OnRTCNetStats(reinterpret_cast<const RTCNetStatsRecord*>(p.wParam())); }},
        {WM_USER_AUDIO_AVAILABLE,
         [](R& r, const P& p) { r.OnUserAudioAvailable(UserIdBuffer(p), p.lParam() != 0); }},
        {WM_USER_VIDEO_AVAILABLE,
         [](R& r, const P& p) { r.OnUserVideoAvailable(UserIdBuffer(p), p.lParam() != 0); }},
        {WM_USER_SHARE_AVAILABLE,
         [](R& r, const P& p) { r.OnUserShareAvaliable(UserIdBuffer(p), p.lParam() != 0); }},
        {WM_RTC_CONNECTION_LOST, [](R& r, const P& p) { r.OnRtcConnectionLost(p.wParam() != 0); }},
    };
}

// Also true for the ids whose row does nothing, such as WM_SIGNAL_NICKNAME_CHANGED: being in the
// table is what counts, not whether the room acts.
bool RoomMessageTable::IsRoomMessage(int msg)
{
    return Handlers().count(msg) != 0;
}

// Runs the handler directly, so it has finished when this returns. The payload is only borrowed,
// and pointers taken from it should not be kept beyond the call.
void RoomMessageTable::Dispatch(MeetingRoomDialog& room, const KoMsgPayload& payload)
{
    const Table& table = Handlers();
    // find() is used because operator[] would insert an empty handler, and the table is const. An
    // unknown id is ignored.
    const auto it = table.find(payload.msg());
    if (it != table.end())
        it->second(room, payload);
}

void MeetingRoomDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Comes after the base class has handled the event, so the geometry works on a dialog that
    // QDialog has already treated as shown.
    m_frame->Geometry().OnShown();
}

