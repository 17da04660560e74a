// Meeting request and connection; joining, leaving and privileges.

#include "mtgsignalmanage.h"
#include "requestrecords.h"

#include "adapterclock.h"
#include "adaptercommon.h"
#include "mtgsignalcallback.h"

#include "KoMeetingApi/KoMeetingApi.h"

#include <cstring>

namespace mtgsignal {
namespace {

// "scheme://host[:port]" of a URL, lower-cased; empty when it has none.
bool splitUrl(const std::string& url, std::string& scheme, std::string& authority)
{
    // For a three-letter scheme sep is 3 and the rest starts at index 6. A separator at index 0
    // means an empty scheme and is refused like a missing one. The output strings are meaningful
    // only when the result is true, since scheme is already written before the authority is
    // checked.
    const auto sep = url.find("://");
    if (sep == std::string::npos || sep == 0)
        return false;
    scheme = url.substr(0, sep);
    const auto rest = url.substr(sep + 3);
    // With no path, query or fragment, end is npos and substr takes the whole rest as the
    // authority.
    const auto end = rest.find_first_of("/?#");
    authority = rest.substr(0, end);
    // An authority with credentials is refused because hostOf cuts at the first colon: for
    // "user:word@node" it would return "user", not the host.
    if (authority.empty() || authority.find('@') != std::string::npos)
        return false;
    // Lower-casing both parts lets IsAcceptableChannelUrl compare with plain ==. The cast to
    // unsigned char is needed because tolower is undefined for negative char values.
    for (auto* s : {&scheme, &authority})
        for (auto& c : *s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return true;
}

// Drops the port from an authority: "node:80" gives "node", and "[::1]:80" gives "[::1]". Expects
// text already lower-cased by splitUrl if the result is to be compared.
std::string hostOf(const std::string& authority)
{
    // A bracketed IPv6 host contains colons itself, so it is cut after the closing bracket instead
    // of at the first colon. Without a closing bracket the whole text is returned, port included.
    if (!authority.empty() && authority[0] == '[') {
        const auto close = authority.find(']');
        return authority.substr(0, close == std::string::npos ? std::string::npos : close + 1);
    }
    return authority.substr(0, authority.find(':'));
}

} // namespace

// ---------------------------------------------------------------------------
// Meeting context.

std::string MTGSignalManage::CurrentGid()
{
    return LockedCopy(m_curGid);
}

void MTGSignalManage::SetCurrentGid(const std::string& gid)
{
    LockedSet(m_curGid, gid);
}

std::string MTGSignalManage::MainGid()
{
    return LockedCopy(m_mainGid);
}

// Takes the three fields under one lock, so they cannot mix two requests when another thread is
// storing a new one.
CCustomerInfo MTGSignalManage::LocalCustomer()
{
    std::lock_guard<std::mutex> lock(m_dataLock);
    CCustomerInfo c;
    c.customer_id = m_req.customer_id;
    c.device_id = m_req.device_id;
    c.device_type = m_req.device_type;
    return c;
}

// Joins the customer id and the wall-clock time: customer 42 at 1700000000000 gives
// "42-1700000000000". The callers here pass WallNowMs(), while the request table is stamped with
// MonotonicMs(), so the two times must not be swapped. The id depends on nothing else, so equal
// inputs give equal ids.
std::string MTGSignalManage::NewRequestId(uint64_t wallNow)
{
    std::lock_guard<std::mutex> lock(m_dataLock);
    return std::to_string(m_req.customer_id) + "-" + std::to_string(wallNow);
}

// Locks m_dataLock, a plain std::mutex that must not be locked twice by one thread. Call this only
// when the lock is not held; FinishMeetingLookup leaves its locked block first for that reason.
std::string MTGSignalManage::ServiceUrl()
{
    std::lock_guard<std::mutex> lock(m_dataLock);
    return Text(m_serviceUrl);
}

std::string MTGSignalManage::MessageUrl()
{
    return LockedCopy(m_messageUrl);
}

void MTGSignalManage::SetMessageUrl(const std::string& url)
{
    LockedSet(m_messageUrl, url);
}

std::string MTGSignalManage::RoleText()
{
    return LockedCopy(m_roleText);
}

void MTGSignalManage::SetRoleText(const std::string& role)
{
    LockedSet(m_roleText, role);
}

// Keeps the role text and looks for the matching row of the role table that CheckPrivilege later
// reads. The table is filled by FinishMeetingLookup, so a role selected before that finds only
// cleared names.
void MTGSignalManage::SelectRole(const std::string& role)
{
    SetRoleText(role);
    std::lock_guard<std::mutex> lock(m_dataLock);
    for (int i = 0; i < 4; ++i) {
        const std::string name = Text(m_roles[i].name);
        // The match is by substring and the first hit wins, so table order decides: with rows
        // "x-host" and "host", the text "host" selects index 0. Without a hit m_roleIdx keeps its
        // earlier value.
        if (name.find(role) != std::string::npos) {
            m_roleIdx = i;
            return;
        }
    }
}

stNetStats MTGSignalManage::NetStats()
{
    return LockedCopy(m_netStats);
}

// Accepts a channel address only when it lies on the same host as the current signalling address.
// ClearPreviousRequest empties that address, so until the next lookup has stored a new one
// splitUrl fails on it and every address is refused.
bool MTGSignalManage::IsAcceptableChannelUrl(const std::string& url)
{
    std::string scheme, authority, baseScheme, baseAuthority;
    if (!splitUrl(url, scheme, authority) || !splitUrl(ServiceUrl(), baseScheme, baseAuthority))
        return false;
    // Only the hosts are compared, so the same host on a different port passes.
    if (hostOf(authority) != hostOf(baseAuthority))
        return false;
    // wss always; a plain socket only when the signalling address is plain
    // itself (a local server), never as a downgrade.
    return scheme == "wss" || (scheme == "ws" && baseScheme == "ws");
}

// Combines the given address with the heartbeat, meeting ids and extra text of the current
// request. m_curGid, m_req.meeting_id, m_heartbeat and m_signalExtra must therefore be stored
// before this is called, and m_dataLock must not be held by the caller.
wsocket_url_param MTGSignalManage::BuildAddress(const std::string& url, int32_t connectType)
{
    wsocket_url_param a;
    // Zeroing first gives any field not set below a defined value.
    std::memset(&a, 0, sizeof(a));
    std::lock_guard<std::mutex> lock(m_dataLock);
    CopyText(a.url, url);
    a.heartbeat_time = m_heartbeat;
    a.connect_type = connectType;
    CopyText(a.meeting_id, Text(m_req.meeting_id));
    CopyText(a.global_meeting_id, m_curGid);
    CopyText(a.signal_extra, Text(m_signalExtra));
    return a;
}

// Snapshots the stored request into a join message under one lock. The ids come from m_curGid and
// m_req, so a caller that changes meeting has to update those first; JoinDiscussGroup does so and
// then overrides the join type, nickname, camera and microphone in the result.
JoinMeetingParam MTGSignalManage::BuildJoinParam(const std::string& requestId)
{
    std::lock_guard<std::mutex> lock(m_dataLock);
    const MTGRequestParam& r = m_req;
    JoinMeetingParam j;
    j.request_id = requestId;
    j.global_meeting_id = m_curGid;
    j.customer_id = r.customer_id;
    j.device_id = r.device_id;
    j.device_type = r.device_type;
    j.company_id = r.company_id;
    j.join_type = r.join_type;
    j.meeting_id = Text(r.meeting_id);
    j.meeting_key = Text(m_info.meeting_key);
    j.nick_name = Text(r.nick_name);
    j.meeting_type = r.meeting_type;
    j.launch_type = r.launch_type;
    j.call_type = r.call_type;
    j.subscriber_id = r.subscriber_id;
    j.app_version_code = Text(r.app_version_code);
    j.app_version_name = Text(r.app_version_name);
    j.device_msg = Text(r.device_msg);
    j.token = Text(r.token);
    j.language_id = r.language_id;
    j.join_meeting_mute = r.join_meeting_mute;
    j.join_video_mute = r.join_video_mute;
    j.join_leave_remind = r.join_leave_remind;
    j.share_screen_directly = r.share_screen_directly;
    j.remove_audio_mute = r.remove_audio_mute;
    // The camera state travels in the request's reserved2 field. RequestSharedMeeting sets that
    // field to 0, so a shared join starts with camera_state 0.
    j.camera_state = r.reserved2;
    j.mic_state = 0;
    j.remind_receiver = r.remind_receiver;
    j.request_mode = r.request_mode;
    j.share_add_watermark = r.share_add_watermark;
    j.reserved1 = r.reserved1;
    j.not_meeting_remind = r.not_meeting_remind;
    j.product = r.product;
    j.app_nick_name = r.app_nick_name;
    j.avatar_url = r.avatar_url;
    j.open_id = r.open_id;
    j.group_uid = r.group_uid;
    j.reserved3 = r.reserved3;
    j.forbid_screenshot = r.forbid_screenshot;
    j.request_flag = r.request_flag;
    j.join_flag = 1;
    return j;
}

// ---------------------------------------------------------------------------
// Meeting request.

void MTGSignalManage::ClearPreviousRequest()
{
    // The buffers are cleared one by one because m_req also holds class objects such as device_id,
    // which a memset over the whole structure would corrupt. A new text buffer in the request
    // needs its own line here, or its old content survives into the next request.
    std::lock_guard<std::mutex> lock(m_dataLock);
    std::memset(m_req.meeting_id, 0, sizeof(m_req.meeting_id));
    std::memset(m_req.meeting_password, 0, sizeof(m_req.meeting_password));
    std::memset(m_req.nick_name, 0, sizeof(m_req.nick_name));
    std::memset(m_req.app_version_code, 0, sizeof(m_req.app_version_code));
    std::memset(m_req.app_version_name, 0, sizeof(m_req.app_version_name));
    std::memset(m_req.device_msg, 0, sizeof(m_req.device_msg));
    std::memset(m_req.token, 0, sizeof(m_req.token));
    std::memset(m_serviceUrl, 0, sizeof(m_serviceUrl));
    std::memset(m_roles, 0, sizeof(m_roles));
    std::memset(m_info.global_meeting_id, 0, sizeof(m_info.global_meeting_id));
    std::memset(m_info.meeting_id, 0, sizeof(m_info.meeting_id));
    std::memset(m_info.meeting_key, 0, sizeof(m_info.meeting_key));
    std::memset(m_info.service_id, 0, sizeof(m_info.service_id));
    std::memset(m_info.service_key, 0, sizeof(m_info.service_key));
    std::memset(m_info.room_name, 0, sizeof(m_info.room_name));
    std::memset(m_signalExtra, 0, sizeof(m_signalExtra));
}

// Starts the lookup worker, or books it until the old connection is down. The caller must have
// filled m_req already, because the worker takes its input from there. True means only that the
// lookup was started or booked; its outcome reaches the sink later.
bool MTGSignalManage::LaunchMeetingRequest(const char* name, bool leaving, void (MTGSignalManage::*worker)())
{
    const std::string who = std::string("MTGSignalManage ") + name;
    if (leaving) {
        // The old meeting's connection goes first; its disconnect callback
        // then starts the booked lookup.
        Log(1, who + " force to disconnect");
        // Set before Disconnect, so a disconnect callback that arrives before the call returns
        // already finds the booking.
        launchOnDisconnect = true;
        if (m_signaling && m_signaling->Disconnect() == 0)
            return true;
        // No socket left to close (the leave already closed it): start now.
        launchOnDisconnect = false;
    }
    // The lambda captures this, so the object has to outlive the worker.
    if (!StartThread([this, worker] { (this->*worker)(); })) {
        Log(3, "Error " + who + " can't create thread");
        // No worker will run to end this request, so it is reset here.
        ResetRequests();
        return false;
    }
    return true;
}

bool MTGSignalManage::IsRequestRunning(int32_t kind)
{
    // A leave's answer drops the old request and ends the leaving in one step
    // under the state lock (FinishLeaving): read apart, the request could be
    // seen before that step and the state after it, and a new meeting asked
    // for as the answer came would be refused.
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    // A request of the same kind counts as running only while no leave is under way. During a
    // leave the new request is let through, and LaunchMeetingRequest then waits for the old
    // connection to close.
    return IsReqExecuting(kind, {}, {}, {}, 0) && !IsLeavingState();
}

bool MTGSignalManage::RequestMeeting(MTGRequestParam* request)
{
    Log(1, std::string(kVersionText) + "MTGSignalManage RequestMeeting begin");
    if (IsRequestRunning(REQ_REQUEST_MTG)) {
        Log(1, "MTGSignalManage RequestMeeting  is executing");
        return false;
    }
    // Pending reconnects belong to the earlier meeting's connection; left alive they could
    // interfere with the one about to be set up.
    CancelTasks(TASK_SIGNAL_RECONNECT | TASK_MESSAGE_RECONNECT);
    if (!request)
        return RefuseArguments("RequestMeeting param is null", 1);
    // The lengths serve both the check and the refusal message, which lets the log show which
    // field was empty without writing the token itself.
    const size_t meetingLen = Text(request->meeting_id).size();
    const size_t tokenLen = Text(request->token).size();
    const size_t codeLen = Text(request->app_version_code).size();
    const size_t nameLen = Text(request->app_version_name).size();
    const size_t msgLen = Text(request->device_msg).size();
    // Device type 0 is accepted here, whereas RequestSharedMeeting demands 1 to 9.
    if (request->device_id.empty() || request->device_type < 0 || !meetingLen || !tokenLen || !codeLen || !nameLen ||
        !msgLen)
        return RefuseArguments("RequestMeeting paramter error, deviceEmpty: " +
                                   std::string(request->device_id.empty() ? "1" : "0") + ", meetingidlen: " +
                                   str(meetingLen) + ", tokenlen: " + str(tokenLen) + ", app_version_codelen: " +
                                   str(codeLen) + ", app_version_namelen: " + str(nameLen) +
                                   ", device_msglen: " + str(msgLen),
                               1);

    // Prepare: clear the previous request, state 1, a kind-50 entry, copy.
    ClearPreviousRequest();
    const uint64_t now = MonotonicMs();
    // The result tells whether an old meeting is still being left, which decides between starting
    // the lookup at once and booking it.
    const bool leaving = TakeOverRequests(REQ_REQUEST_MTG, now, true);
    {
        std::lock_guard<std::mutex> lock(m_dataLock);
        // The copy must come after ClearPreviousRequest, which would otherwise wipe the new ids,
        // token and names, and before the launch, since the worker reads m_req.
        m_req = StoredRequest(*request);
        std::memset(m_shareCode, 0, sizeof(m_shareCode));
    }
    return LaunchMeetingRequest("RequestMeeting", leaving, &MTGSignalManage::ThreadRequestMeeting);
}

bool MTGSignalManage::RequestSharedMeeting(MTGSharedRequestParam* request)
{
    Log(1, std::string(kVersionText) + "MTGSignalManage RequestSharedMeeting begin");
    if (IsRequestRunning(REQ_REQUEST_SHARED_MTG)) {
        Log(1, "MTGSignalManage RequestSharedMeeting  is executing");
        return false;
    }
    CancelTasks(TASK_SIGNAL_RECONNECT | TASK_MESSAGE_RECONNECT);
    // Each text must have a first character other than the terminator, and the null test has to
    // stay first because the other operands dereference request. The closing 11 marks the shared
    // request, as it does in the OnStatus calls of its worker; RequestMeeting uses 1 in the same
    // place.
    if (!request || request->device_id.empty() || request->device_type < 1 || request->device_type > 9 ||
        !request->share_code[0] || !request->app_version_code[0] || !request->app_version_name[0] ||
        !request->device_msg[0] || !request->token[0])
        return RefuseArguments("RequestSharedMeeting paramter error", 11);
    ClearPreviousRequest();
    const uint64_t now = MonotonicMs();
    const bool leaving = TakeOverRequests(REQ_REQUEST_SHARED_MTG, now, false);
    {
        // The shared request is a different structure, so it is mapped field by field onto m_req.
        // That lets the lookup, BuildAddress and BuildJoinParam work the same way for both kinds
        // of request.
        std::lock_guard<std::mutex> lock(m_dataLock);
        MTGRequestParam& r = m_req;
        const MTGSharedRequestParam& q = *request;
        r.customer_id = q.customer_id;
        r.device_id = q.device_id;
        r.device_type = q.device_type;
        r.join_type = 5;
        // ClearPreviousRequest has already emptied the nickname, so skipping the copy leaves it
        // empty rather than stale.
        if (q.nick_name[0])
            CopyText(r.nick_name, Text(q.nick_name));
        r.subscriber_id = q.subscriber_id;
        CopyText(m_shareCode, Text(q.share_code));
        CopyText(r.app_version_code, Text(q.app_version_code));
        CopyText(r.app_version_name, Text(q.app_version_name));
        CopyText(r.device_msg, Text(q.device_msg));
        CopyText(r.token, Text(q.token));
        r.language_id = q.language_id;
        // m_req is reused between requests. Without these zeros, settings of an earlier
        // RequestMeeting would go out with the shared join through BuildJoinParam.
        r.company_id = r.meeting_type = r.launch_type = r.call_type = 0;
        r.join_meeting_mute = r.join_video_mute = r.share_add_watermark = r.join_leave_remind = 0;
        r.share_screen_directly = r.remove_audio_mute = r.reserved2 = r.remind_receiver = 0;
        r.request_mode = r.not_meeting_remind = 0;
    }
    return LaunchMeetingRequest("RequestSharedMeeting", leaving, &MTGSignalManage::ThreadRequestSharedMeeting);
}

// Worker thread body for RequestMeeting. It snapshots m_req under the lock and then makes the
// blocking lookup without it, so other threads can still read the meeting data meanwhile.
void MTGSignalManage::ThreadRequestMeeting()
{
    MeetingInfoReqParams p;
    {
        std::lock_guard<std::mutex> lock(m_dataLock);
        p = MeetingLookupRequest(m_req);
    }
    Log(1, "MTGSignalManage ThreadRequestMeeting customer_id:" + str(p.customer_id) + ", device_id:" +
               Text(p.device_id) + ", device_type:" + str(p.device_type) + ", company_id:" + str(p.company_id) +
               ", customer_right_id:" + str(p.customer_right_id) + ", customer_right_type:" +
               str(p.customer_right_type) + ", join_type:" + str(p.join_type) + ", meeting_id:" +
               Text(p.meeting_id) + ", meeting_type:" + str(p.meeting_type) + ", launch_type:" +
               str(p.launch_type) + ", call_type:" + str(p.call_type) + ", subscriber_id:" +
               str(p.subscriber_id) + ", product_code:" + Text(p.product_code));
    // Zeroed because the error branches below read text from the answer, which a failed lookup may
    // not have filled.
    auto answer = std::make_unique<MeetingInfo>();
    std::memset(answer.get(), 0, sizeof(MeetingInfo));
    const int e = MeetingApi_GetMeetingInfo(&p, answer.get(), nullptr);
    std::memset(p.token, 0, sizeof(p.token));
    std::memset(p.meeting_password, 0, sizeof(p.meeting_password));
    // The lookup can take long enough for the object to be shutting down when it returns; then
    // neither the state nor the sink is touched.
    if (!running())
        return;
    if (e != 0) {
        // The request is ended before the sink is told, so a sink that reacts by asking for
        // another meeting does not run into this one.
        ResetRequests();
        IMTGSignalCallback* s = sink();
        if (!s)
            return;
        // This code causes two callbacks: the company name here, then OnStatus in the else branch
        // below. The name pointer belongs to answer and dies with this method, so a sink that
        // needs it later has to copy it.
        if (e == 100045) {
            CopyText(answer->company_name, Text(answer->company_name));
            s->OnSetMeetingCompanyName(answer->company_name);
        }
        // These two codes are reported through OnMeetingOnGoing alone, with no OnStatus. For
        // example, 100002 gives just that callback, while a code not named here gives just
        // OnStatus.
        if (e == 100054 || e == 100002) {
            CopyText(answer->ongoing_meeting_id, Text(answer->ongoing_meeting_id));
            CopyText(answer->ongoing_meeting_theme, Text(answer->ongoing_meeting_theme));
            s->OnMeetingOnGoing(answer->ongoing_meeting_id, answer->ongoing_meeting_theme);
        } else {
            s->OnStatus(101, reported(e), 1);
        }
        return;
    }
    Log(1, "MTGSignalManage ThreadRequestMeeting ok");
    CopyText(answer->room_name, Text(answer->room_name));
    CopyText(answer->global_meeting_id, Text(answer->global_meeting_id));
    if (auto* s = sink()) {
        // The sink is called without m_dataLock held, so it may call back into methods that take
        // that lock, such as ServiceUrl.
        s->OnSetMeetingRoomName(answer->room_name);
        s->OnSetMaingGlobalMeetingId(answer->global_meeting_id);
    }
    {
        std::lock_guard<std::mutex> lock(m_dataLock);
        // The looked-up meeting becomes the main one. JoinDiscussGroup later changes m_curGid but
        // leaves m_mainGid, so the two differ while a group is joined.
        m_mainGid = Text(answer->global_meeting_id);
    }
    FinishMeetingLookup(*answer, false);
}

// Worker thread body for RequestSharedMeeting: looks the meeting up by share code instead of
// meeting id. Failures are reported through OnStatus alone, and both workers share
// FinishMeetingLookup for the rest.
void MTGSignalManage::ThreadRequestSharedMeeting()
{
    SharedMeetingInfoReqParams p;
    std::memset(&p, 0, sizeof(p));
    {
        std::lock_guard<std::mutex> lock(m_dataLock);
        const MTGRequestParam& r = m_req;
        p.customer_id = r.customer_id;
        CopyText(p.device_id, r.device_id);
        p.device_type = r.device_type;
        CopyText(p.share_code, Text(m_shareCode));
        p.join_type = 5;
        CopyText(p.nick_name, Text(r.nick_name));
        p.subscriber_id = r.subscriber_id;
        CopyText(p.app_version_code, Text(r.app_version_code));
        CopyText(p.app_version_name, Text(r.app_version_name));
        CopyText(p.device_msg, Text(r.device_msg));
        CopyText(p.token, Text(r.token));
    }
    // The share code admits to a meeting: only its length is logged.
    Log(1, "MTGSignalManage ThreadRequestSharedMeeting customer_id:" + str(p.customer_id) + ", device_id:" +
               Text(p.device_id) + ", device_type:" + str(p.device_type) + ", join_type:" + str(p.join_type) +
               ", subscriber_id:" + str(p.subscriber_id) + ", share_code:" + Masked(Text(p.share_code)));
    auto answer = std::make_unique<MeetingInfo>();
    std::memset(answer.get(), 0, sizeof(MeetingInfo));
    const int e = MeetingApi_GetSharedMeetingInfo(&p, answer.get(), nullptr);
    std::memset(p.token, 0, sizeof(p.token));
    if (!running())
        return;
    if (e != 0) {
        Log(3, "Error MTGSignalManage ThreadRequestSharedMeeting ret:" + str(e));
        ResetRequests();
        if (auto* s = sink())
            s->OnStatus(101, reported(e), 11);
        return;
    }
    Log(1, "MTGSignalManage ThreadRequestSharedMeeting ok");
    FinishMeetingLookup(*answer, true);
}

// Common end of both lookups: stores the answer, hands the address to the socket, checks that the
// request is still wanted, and connects. It locks m_dataLock itself, so the workers call it
// without the lock.
void MTGSignalManage::FinishMeetingLookup(const MeetingInfo& a, bool sharePath)
{
    const char* who = sharePath ? "ThreadRequestSharedMeeting" : "ThreadRequestMeeting";
    int32_t connectType = 0;
    {
        std::lock_guard<std::mutex> lock(m_dataLock);
        for (int i = 0; i < 4; ++i) {
            CopyText(m_roles[i].name, Text(a.roles[i].name));
            std::memcpy(m_roles[i].privileges, a.roles[i].privileges, sizeof(m_roles[i].privileges));
        }
        m_heartbeat = m_req.heartbeat_time;
        m_reconnectTimeout = m_req.reconnect_timeout;
        MTGInfo& info = m_info;
        // Both ids are wiped and then just one is filled: the meeting id on the share path, the
        // global id otherwise.
        std::memset(info.global_meeting_id, 0, sizeof(info.global_meeting_id));
        std::memset(info.meeting_id, 0, sizeof(info.meeting_id));
        if (sharePath) {
            CopyText(info.meeting_id, Text(a.meeting_id));
            CopyText(info.company_name, Text(a.company_name));
            // A shared request arrives without a meeting id. It has to be put into m_req here,
            // because BuildAddress and BuildJoinParam take it from there.
            CopyText(m_req.meeting_id, Text(a.meeting_id));
            // The shared meeting is the main meeting: its join answer is no
            // discussion group's.
            m_mainGid = Text(a.global_meeting_id);
        } else {
            CopyText(info.global_meeting_id, Text(a.global_meeting_id));
        }
        CopyText(info.meeting_key, Text(a.meeting_key));
        CopyText(info.service_id, Text(a.service_id));
        CopyText(info.service_key, Text(a.service_key));
        CopyText(info.room_name, Text(a.room_name));
        info.enter_way = sharePath ? 1 : 0;
        CopyText(info.board_service_id, Text(a.board_service_id));
        CopyText(info.board_service_key, Text(a.board_service_key));
        CopyText(info.rtc_area_code, Text(a.rtc_area_code));
        CopyText(info.rtc_room_server, Text(a.rtc_room_server));
        info.rtc_room_use_https = a.rtc_room_use_https;
        CopyText(m_serviceUrl, Text(a.service_url));
        CopyText(m_signalExtra, Text(a.signal_extra));
        // Must be set before BuildAddress below, which copies m_curGid into the connection
        // address.
        m_curGid = Text(a.global_meeting_id);
        connectType = sharePath ? 5 : m_req.join_type;
    }
    // Done after the locked block because ServiceUrl and BuildAddress each lock m_dataLock. That
    // is also why connectType is carried out of the block in a local.
    const wsocket_url_param address = BuildAddress(ServiceUrl(), connectType);
    if (m_signaling)
        m_signaling->SetServerAddress(&address);
    Log(1, std::string("MTGSignalManage ") + who + " ok" + (sharePath ? " " : "") + ", service_url:" + ServiceUrl() +
               ", meeting_url:" + Text(a.service_url) + ", service_id:" + Text(a.service_id) +
               ", room_name:" + Text(a.room_name) +
               (sharePath ? std::string()
                          : ", heartbeat_time:" + str(HeartbeatTime()) + ",global_meeting_id:" +
                                Text(a.global_meeting_id)));
    if (!running())
        return;
    // The lookup ran without the state lock, so the request may have been cancelled meanwhile. Any
    // state but STATE_REQUESTING stops here, before a connection is opened for a meeting nobody
    // waits for.
    if (State() != STATE_REQUESTING) {
        Log(3, sharePath ? "Error MTGSignalManage request meeting by sharecode is canceled"
                         : "Error MTGSignalManage request meeting is canceled");
        ResetRequests();
        return;
    }
    // Starting at -1 sends a missing m_signaling down the same error path as a failed Connect.
    int32_t r = -1;
    if (m_signaling) {
        // The callback goes in before Connect, so that events raised while connecting have a
        // receiver.
        m_signaling->SetCallback(m_callback.get());
        r = m_signaling->Connect();
    }
    if (r == 0) {
        // Success means only that connecting has begun. The request is not reset here, and
        // JoinMeetingWithPassword still refuses until the state is STATE_CONNECTED.
        if (auto* s = sink())
            s->OnStatus(102, 0, 0);
        return;
    }
    ResetRequests();
    Log(3, std::string(sharePath ? "Error MTGSignalManage ThreadRequestSharedMeeting by sharecode connect error ret:"
                                 : "Error MTGSignalManage ThreadRequestMeeting connect error ret:") +
               str(r));
    // The sink gets the fixed code 30001 for a failed connect; the socket's own result r appears
    // only in the log.
    if (auto* s = sink())
        s->OnStatus(101, 30001, sharePath ? 11 : 1);
}

// ---------------------------------------------------------------------------
// Joining and leaving.

bool MTGSignalManage::JoinMeetingWithPassword(std::string /*password: travels with the meeting request*/)
{
    Log(1, std::string(kVersionText) + "MTGSignalManage JoinMeetingWithPassword begin");
    // An early test that can report the wrong state to the sink. It is made again under the lock
    // below, because the state can change in between.
    if (State() != STATE_CONNECTED) {
        Log(3, "Error MTGSignalManage JoinMeetingWithPassword state invalid");
        if (auto* s = sink())
            s->OnStatus(101, 100006, 2);
        return false;
    }
    const uint64_t now = MonotonicMs();
    // A join still waiting for its answer blocks a second one only until it times out, so a lost
    // answer does not block joining for good.
    if (IsReqExecuting(REQ_JOIN_MTG, {}, {}, {}, 0) && !IsTimeoutRequest(REQ_JOIN_MTG, {}, {})) {
        Log(1, "MTGSignalManage JoinMeetingWithPassword IsReqExecuting REQ_JOIN_MTG");
        return false;
    }
    const std::string requestId = NewRequestId(WallNowMs());
    // Entered before the message is sent, so an answer that arrives at once finds its request.
    InsertSignalItem(REQ_JOIN_MTG, &now, {}, {}, requestId);
    const JoinMeetingParam j = BuildJoinParam(requestId);
    {
        // Joining before the request goes out: its answer can arrive on the
        // signalling thread before JoinMeeting returns.
        std::lock_guard<std::recursive_mutex> lock(m_stateLock);
        if (m_state != STATE_CONNECTED) {
            Log(1, "MTGSignalManage JoinMeetingWithPassword exit meeting");
            return false;
        }
        m_state = STATE_JOINING;
    }
    const int32_t r = m_signaling ? m_signaling->JoinMeeting(&j) : -1;
    const std::string details = " global_meeting_id" + j.global_meeting_id + " request_id:" + j.request_id +
                                ",device_id:" + j.device_id + ",customer_id:" + str(j.customer_id) +
                                ",join_type:" + str(j.join_type);
    if (r != 0) {
        // Goes back only if the state is still STATE_JOINING, so a change made by another thread
        // in the meantime is not overwritten.
        ExchangeStateIf({STATE_JOINING}, STATE_CONNECTED);
        Log(3, "MTGSignalManage JoinMeetingWithPassword error, ret:" + str(r) + details + ",meeting_id:" + j.meeting_id);
        // A first join that cannot be sent gives up the whole connection. JoinDiscussGroup
        // differs: it restores the earlier state and keeps the connection.
        if (m_signaling)
            m_signaling->Disconnect();
        ResetRequests();
        return false;
    }
    Log(1, "MTGSignalManage JoinMeetingWithPassword end" + details + ",shareWatermark:" + str(j.share_add_watermark));
    return true;
}

bool MTGSignalManage::JoinDiscussGroup(std::string meetingId, std::string globalMeetingId, std::string /*roomName*/,
                                       bool groupFlag, int32_t camera, int32_t microphone, std::string nickname)
{
    Log(1, std::string(kVersionText) + "MTGSignalManage JoinDiscussGroup begin");
    const uint64_t now = MonotonicMs();
    if (IsReqExecuting(REQ_JOIN_MTG, {}, {}, {}, 0) && !IsTimeoutRequest(REQ_JOIN_MTG, {}, {})) {
        Log(1, "MTGSignalManage JoinDiscussGroup IsReqExecuting REQ_JOIN_MTG");
        return false;
    }
    const std::string requestId = NewRequestId(WallNowMs());
    InsertSignalItem(REQ_JOIN_MTG, &now, {}, {}, requestId);
    {
        std::lock_guard<std::mutex> lock(m_dataLock);
        // The target ids must be stored before BuildJoinParam, which reads them from m_curGid and
        // m_req rather than from the arguments.
        m_curGid = globalMeetingId;
        CopyText(m_req.meeting_id, meetingId);
    }
    JoinMeetingParam j = BuildJoinParam(requestId);
    // Replaces the join type of the original request: 8 with groupFlag set, 0 without. An empty
    // nickname, by contrast, keeps the one from the request.
    j.join_type = groupFlag ? 8 : 0;
    if (!nickname.empty())
        j.nick_name = nickname;
    j.camera_state = camera;
    j.mic_state = microphone;
    int32_t previous;
    {
        // As for the first join: the answer may beat the call's return, and
        // must not be overwritten by it.
        std::lock_guard<std::recursive_mutex> lock(m_stateLock);
        // Remembered so that a failed send can return to whatever state held before; unlike the
        // first join, no particular state is required here.
        previous = m_state;
        m_state = STATE_JOINING;
    }
    const int32_t r = m_signaling ? m_signaling->JoinMeeting(&j) : -1;
    const std::string details = " global_meeting_id" + j.global_meeting_id + " request_id:" + j.request_id +
                                ",device_id:" + j.device_id + ",customer_id:" + str(j.customer_id) +
                                ",join_type:" + str(j.join_type);
    if (r != 0) {
        ExchangeStateIf({STATE_JOINING}, previous);
        // Never sent, so never answered: left in the table it would refuse
        // every later join as still out.
        DeleteSignalItem(REQ_JOIN_MTG, requestId);
        Log(3, "MTGSignalManage JoinDiscussGroup error, ret:" + str(r) + details + ",meeting_id:" + j.meeting_id);
        return false;
    }
    Log(1, "MTGSignalManage JoinDiscussGroup end" + details + ",shareWatermark:" + str(j.share_add_watermark));
    return true;
}

void MTGSignalManage::CloseMeetingChannel()
{
    // The channel belongs to the meeting: left open, the next meeting's
    // OpenMessageChannel would be refused as busy.
    if (m_signaling && m_signaling->CloseMessageChannel() == 0)
        Log(1, "MTGSignalManage message channel closed");
}

int32_t MTGSignalManage::LeaveMeetingReq()
{
    Log(1, std::string(kVersionText) + "MTGSignalManage LeaveMeetingReq begin _meeting_status:" + str(State()));
    CancelTasks(TASK_SIGNAL_RECONNECT | TASK_MESSAGE_RECONNECT);
    // Leaving when idle or already leaving returns -1 without telling the sink or sending a second
    // leave message.
    const int32_t before = State();
    if (before == STATE_IDLE || before == STATE_LEAVING) {
        Log(1, "MTGSignalManage LeaveMeetingReq, is idle");
        return -1;
    }
    Log(1, "MTGSignalManage LeaveMeetingReq, is leaving");
    if (auto* s = sink())
        s->OnStatus(100, 0, 0);
    CloseMeetingChannel();
    // Tests and changes the state in one step, as it may have moved since before was read. Only
    // STATE_IN_MEETING needs a leave message; in another state, such as STATE_JOINING, the
    // connection is simply closed and the result of Disconnect returned.
    if (ExchangeStateIf({STATE_IN_MEETING}, STATE_LEAVING) != STATE_IN_MEETING) {
        const int32_t r = m_signaling ? m_signaling->Disconnect() : -1;
        ResetRequests();
        return r;
    }
    const uint64_t now = MonotonicMs();
    const std::string requestId = NewRequestId(WallNowMs());
    InsertSignalItem(REQ_LEAVE_MTG, &now, {}, {}, requestId);
    LeaveMeetingParam p;
    StampSender(p, requestId);
    const int32_t r = m_signaling ? m_signaling->LeaveMeeting(&p) : -1;
    // No answer will come for a message that was not sent, so the connection is closed and the
    // requests reset here. Otherwise the state stays STATE_LEAVING until the answer or a
    // disconnect ends it.
    if (r < 0) {
        if (m_signaling)
            m_signaling->Disconnect();
        ResetRequests();
        Log(3, "MTGSignalManage LeaveMeetingReq erro ret:" + str(r));
    }
    Log(1, "MTGSignalManage LeaveMeetingReq end");
    return r;
}

void MTGSignalManage::ForceLeaveMeetingReq()
{
    CancelTasks(TASK_SIGNAL_RECONNECT | TASK_MESSAGE_RECONNECT);
    CloseMeetingChannel();
    LeaveMeetingParam p;
    // No REQ_LEAVE_MTG entry is made, unlike in LeaveMeetingReq: the connection is closed right
    // after sending, so no answer is awaited. The current state is not consulted either.
    StampSender(p, NewRequestId(WallNowMs()));
    const int32_t r = m_signaling ? m_signaling->LeaveMeeting(&p) : -1;
    if (m_signaling)
        m_signaling->Disconnect();
    ResetRequests();
    Log(3, "MTGSignalManage LeaveMeetingReq force to leave" + str(r));
}

bool MTGSignalManage::CheckPrivilege(int32_t index)
{
    // Indexes come from callers and the role index from the server's table:
    // both are bounds-checked.
    const int32_t role = m_roleIdx.load();
    // The role index is loaded once, so the value checked is the value used even if SelectRole
    // changes it meanwhile. Privilege 22 is the last valid index; 23, or a role outside 0 to 3,
    // yields false.
    if (index < 0 || index >= 23 || role < 0 || role >= 4)
        return false;
    std::lock_guard<std::mutex> lock(m_dataLock);
    return m_roles[role].privileges[index] > 0;
}

} // namespace mtgsignal
