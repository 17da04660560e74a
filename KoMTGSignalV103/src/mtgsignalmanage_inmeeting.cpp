// In-meeting requests: meeting and participant events, attendee updates,
// applications, replies, custom messages and the network statistics.

#include "mtgsignalmanage.h"

#include "adapterclock.h"
#include "adaptercommon.h"

#include <cjson/cJSON.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace mtgsignal {
namespace {

// A whole decimal int32; false for anything else.
bool parseInt(const std::string& text, int32_t& out)
{
    // strtol would read an empty text as 0 without reporting an error.
    if (text.empty())
        return false;
    // strtol sets errno on overflow but does not clear it, so an old value would look like a
    // failure.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // A leftover character refuses texts such as "12a". The range test matters where long has 64
    // bits: 2147483648 fits there but not in int32_t. The output is left untouched on failure.
    if (errno != 0 || !end || *end != 0 || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

// Takes over the object and deletes it, so the caller must not use it afterwards. A null object or
// a failed print gives an empty text.
std::string compact(cJSON* object)
{
    char* printed = object ? cJSON_PrintUnformatted(object) : nullptr;
    std::string out = printed ? printed : "";
    cJSON_free(printed);
    cJSON_Delete(object);
    return out;
}

// cJSON does the escaping, so quotes in the value cannot break the object. The key "password" with
// the value 12 gives {"password":"12"}.
std::string stringObject(const char* key, const std::string& value)
{
    cJSON* o = cJSON_CreateObject();
    cJSON_AddStringToObject(o, key, value.c_str());
    return compact(o);
}

// Writes the value as a JSON number, for example {"retrieve":1}.
std::string intObject(const char* key, int32_t value)
{
    cJSON* o = cJSON_CreateObject();
    cJSON_AddNumberToObject(o, key, value);
    return compact(o);
}

// The parameter text sent for a code; false when the caller's text cannot be
// read as the number the code needs.
bool paramFor(const std::string& code, const std::string& params, std::string& out)
{
    // Scratch for the codes that need one number. Codes without a case of their own send the
    // caller's text unchanged, and three codes drop it and send nothing.
    int32_t n = 0;
    if (code == "010100")
        out = stringObject("password", params);
    else if (code == "010901") {
        if (!parseInt(params, n))
            return false;
        out = intObject("remove_audio_mute", n);
    } else if (code == "011800" || code == "011801" || code == "020701")
        out.clear();
    else if (code == "020600" || code == "030100")
        out = stringObject("meeting_nick_name", params);
    else if (code == "020100") {
        if (!parseInt(params, n))
            return false;
        out = intObject("retrieve", n);
    } else if (code == "030401") {
        // Splits at the first "to": "1to2" gives {"source_language":1,"target_language":2}. A
        // missing side, as in "1to", is refused because parseInt takes no empty text.
        const auto sep = params.find("to");
        int32_t source = 0, target = 0;
        if (sep == std::string::npos || !parseInt(params.substr(0, sep), source) ||
            !parseInt(params.substr(sep + 2), target))
            return false;
        cJSON* o = cJSON_CreateObject();
        cJSON_AddNumberToObject(o, "source_language", source);
        cJSON_AddNumberToObject(o, "target_language", target);
        out = compact(o);
    } else
        out = params;
    return true;
}

// How an update is held back. None never refuses. Exclusive refuses while a request of the same
// kind is out, and PendingSame while one with the same code and parameters is out; both let the
// request pass if the earlier one is marked as timed out. Window compares code and parameters too,
// but hands the current time to IsReqExecuting and does not look at the time-out marks.
enum class Check { None, Exclusive, PendingSame, Window };

struct UpdateRule {
    // Unused places are null and are skipped by the lookup.
    const char* codes[4];
    int32_t kind;
    Check check;
    // Kinds whose entries are dropped before the new one is booked; 0 means none.
    int32_t deletes[2];
    // When set, the table entry is booked without parameters, while the message sent still carries
    // them.
    bool emptyEntryParams;
    const char* refusal; // followed by the code when it ends with ":"
};

// Attendee updates: kind, check, kinds deleted before booking, refusal log.
constexpr UpdateRule kUpdateRules[] = {
    {{"030401"}, 100, Check::None, {101, 100}, false, ""},
    {{"030400"}, 101, Check::Exclusive, {100, 0}, true,
     "MTGSignalManage CustomerInfoUpdate close REQ_CUST_UPDATE_CLOSE_SUBTILE is executing,  req->event_code:"},
    {{"030501", "030601", "030701"}, 102, Check::Exclusive, {103, 0}, false,
     "MTGSignalManage CustomerInfoUpdate open REQ_CUST_UPDATE_SHARE is executing,  req->event_code:"},
    {{"030721"}, 110, Check::Exclusive, {110, 0}, false,
     "MTGSignalManage CustomerInfoUpdate open REQ_CUST_UPDATE_OPEN_COMMENTS is executing,  req->event_code:"},
    {{"030500", "030600", "030700"}, 103, Check::Exclusive, {102, 0}, false,
     "MTGSignalManage CustomerInfoUpdate close REQ_CUST_UPDATE_CLOSE_SHARE is executing,  req->event_code:"},
    {{"030800"}, 106, Check::PendingSame, {0, 0}, false,
     "MTGSignalManage CustomerInfoUpdate USER_INFO_UPDATE_APPLY_SHARE_CODE is executing"},
    {{"030901"}, 104, Check::Exclusive, {105, 0}, true,
     "MTGSignalManage CustomerInfoUpdate USER_INFO_UPDATE_HANDS_UP is executing"},
    {{"030900"}, 105, Check::Exclusive, {104, 0}, true,
     "MTGSignalManage CustomerInfoUpdate REQ_CUST_UPDATE_HAND_DOWN is executing"},
    {{"031000", "031001"}, 107, Check::Window, {0, 0}, false,
     "MTGSignalManage CustomerInfoUpdate is executing,  req->event_code:"},
    {{"031200", "031201", "031400", "031401"}, 108, Check::Window, {0, 0}, false,
     "MTGSignalManage CustomerInfoUpdate is executing,  req->event_code:"},
    {{"031100", "031101", "031300", "031301"}, 109, Check::Window, {0, 0}, false,
     "MTGSignalManage CustomerInfoUpdate is executing,  req->event_code:"},
};
// Used for codes missing from the table, such as "030703" or "032800". It shares kind 106 with
// "030800", but applies the Window check.
constexpr UpdateRule kOtherUpdate = {
    {}, 106, Check::Window, {0, 0}, false, "MTGSignalManage CustomerInfoUpdate is executing, req->event_code:"};

// The reference points into a static table, so it stays valid after the return.
const UpdateRule& updateRule(const std::string& code)
{
    for (const auto& rule : kUpdateRules)
        for (const char* c : rule.codes)
            if (c && code == c)
                return rule;
    return kOtherUpdate;
}

struct ApplyKind {
    const char* code;
    int32_t kind;
};
// Codes and request kinds of CustomerPrivilegeApply; the numbers equal REQ_APPLY_RECORD,
// REQ_APPLY_SHARE, REQ_APPLY_SPEECH and REQ_APPLY_CAMERA and must stay in step with them.
constexpr ApplyKind kApplyKinds[] = {{"040200", 58}, {"040300", 61}, {"040400", 62}, {"040500", 64}};
// The same for DiscussPrivilegeApply. These kinds have no name in RequestKind, so a new kind there
// must not reuse 65 to 68.
constexpr ApplyKind kDiscussKinds[] = {{"050101", 65}, {"050100", 66}, {"050001", 67}, {"050000", 68}};

// "040300" gives 61 from the first table. An unlisted code such as "040301" gives 0, which
// BookApply refuses.
template <size_t N>
int32_t kindOf(const ApplyKind (&table)[N], const std::string& code)
{
    for (const auto& k : table)
        if (code == k.code)
            return k.kind;
    return 0;
}

} // namespace

// Sends one meeting event. Returns -1 when the request is refused here, otherwise the result of
// the signalling library. The target is only stored in the table entry and is not part of the
// message.
int32_t MTGSignalManage::MeetingPrivilegeManage(MTGEventReq* req, CCustomerInfo* target)
{
    Log(1, "MTGSignalManage MeetingPrivilegeManage enter");
    if (!req) {
        Log(1, "MTGSignalManage MeetingPrivilegeManage req is null");
        return -1;
    }
    bool inMeeting = false;
    {
        // The state is read and changed under one lock, so no other thread can move it in between.
        // inMeeting keeps the value from before the change, which lets the closing event itself
        // pass the test below.
        std::lock_guard<std::recursive_mutex> lock(m_stateLock);
        inMeeting = m_state == STATE_IN_MEETING;
        // Ending the meeting leaves it at once, before anything else is tested.
        if (inMeeting && req->event_code == "010300")
            m_state = STATE_LEAVING;
    }
    if (!inMeeting) {
        Log(1, "MTGSignalManage MeetingPrivilegeManage is invalid,  because not in meeting");
        return -1;
    }
    // The table works with monotonic time, which clock changes do not disturb. Wall time goes only
    // into the request id.
    const uint64_t now = MonotonicMs();
    const std::string requestId = NewRequestId(WallNowMs());
    Log(1, "MTGSignalManage MeetingPrivilegeManage");
    // Compares the caller's original text, the same form that is booked below, and not the JSON
    // made from it.
    if (IsReqExecuting(REQ_MTG_PMANAGE, req->event_code, req->event_params, {}, now)) {
        Log(1, "MTGSignalManage MeetingPrivilegeManage REQ_MTG_PMANAGE IsReqExecuting");
        return -1;
    }
    std::string param;
    // Converted before booking, so a text that cannot be read leaves no entry behind.
    if (!paramFor(req->event_code, req->event_params, param)) {
        Log(3, "Error MTGSignalManage MeetingPrivilegeManage param is invalid, meeting_event:" + req->event_code);
        return -1;
    }
    // Booked before the call, so that an answer arriving at once already finds its entry by
    // request id.
    InsertSignalItem(REQ_MTG_PMANAGE, &now, req->event_code, req->event_params, requestId, target);
    MeetingEventParam p;
    StampSender(p, requestId);
    p.meeting_event = req->event_code;
    p.meeting_event_param = param;
    const int32_t r = m_signaling ? m_signaling->MeetingPrivilegeManage(&p) : -1;
    // The parameter passes through RedactedParams because for 010100 it holds the password, which
    // appears as "***" in the log.
    Log(1, "MTGSignalManage MeetingPrivilegeManage REQ_MTG_PMANAGE ret:" + str(r) + ",data.device_id:" + p.device_id +
               ",customer_id:" + str(p.customer_id) + ", device_type:" + str(p.device_type) +
               ", session_id:" + str(p.session_id) + ",meeting_event:" + p.meeting_event +
               ",meeting_event_param:" + RedactedParams(p.meeting_event, p.meeting_event_param) +
               ", global_meeting_id:" + p.global_meeting_id);
    return r;
}

// Sends an event aimed at one participant. The code decides whether a new request id is made or
// the caller's is used, and under which kind the request is booked.
int32_t MTGSignalManage::CustomerPrivilegeManage(MTGEventReq* req, CCustomerInfo* target)
{
    Log(1, std::string(kVersionText) + "MTGSignalManage CustomerPrivilegeManage enter");
    if (!req || !target) {
        Log(1, "MTGSignalManage CustomerPrivilegeManage req or target is null");
        return -1;
    }
    const std::string& code = req->event_code;
    // These two codes work with an id the caller must supply, so they are refused without one
    // before the state is even tested.
    if (req->request_id.empty() && (code == "020201" || code == "020301")) {
        Log(1, "MTGSignalManage CustomerPrivilegeManage param is invalid");
        return -1;
    }
    if (State() != STATE_IN_MEETING) {
        Log(1, "MTGSignalManage CustomerPrivilegeManage is invalid,  because not in meeting");
        return -1;
    }
    const uint64_t now = MonotonicMs();
    int32_t kind = REQ_CUST_PMANAGE;
    std::string requestId;
    // These codes go out under the caller's id: "020301" as kind 57, "020201" and "020900" as kind
    // 56. Other codes get a fresh id and stay kind 55.
    if (code == "020201" || code == "020900" || code == "020301") {
        if (req->request_id.empty()) {
            Log(1, "MTGSignalManage CustomerPrivilegeManage param is invalid");
            return -1;
        }
        requestId = req->request_id;
        kind = code == "020301" ? REQ_CUST_PMANAGE_CAMERA : REQ_CUST_PMANAGE_INVITE;
    } else {
        requestId = NewRequestId(WallNowMs());
    }
    Log(1, "MTGSignalManage CustomerPrivilegeManage");
    if (IsReqExecuting(kind, code, req->event_params, {}, now)) {
        Log(1, "MTGSignalManage CustomerPrivilegeManage IsReqExecuting  REQ_CUST_PMANAGE");
        return -1;
    }
    std::string param;
    if (!paramFor(code, req->event_params, param)) {
        Log(3, "Error MTGSignalManage CustomerPrivilegeManage param is invalid, customer_event:" + code);
        return -1;
    }
    InsertSignalItem(kind, &now, code, req->event_params, requestId, target);
    // This code is not sent while a share update (kind 102) is out or shareFlag is set. The entry
    // booked just above is then taken back, so that it does not count as executing for the next
    // call.
    if (code == "020701" && (IsReqExecuting(REQ_CUST_UPDATE_SHARE, {}, {}, {}, 0) || shareFlag.load())) {
        DeleteSignalItem(REQ_CUST_PMANAGE, requestId);
        return -1;
    }
    CustomerEventParam p;
    // Fills in the sender: request id, meeting, session and this device. The target fields below
    // name the other participant.
    StampSender(p, requestId);
    p.customer_event = code;
    p.customer_event_param = param;
    p.target_customer_id = target->customer_id;
    p.target_device_id = target->device_id;
    p.target_device_type = target->device_type;
    Log(1, "MTGSignalManage CustomerPrivilegeManage end,data.device_id:" + p.device_id + ",customer_id:" +
               str(p.customer_id) + ", device_type:" + str(p.device_type) + ", session_id:" + str(p.session_id) +
               ",customer_event:" + code + ",customer_event_param:" + RedactedParams(code, param) +
               ",data.target_device_id:" + p.target_device_id + ",target_customer_id:" + str(p.target_customer_id) +
               ", target_device_type:" + str(p.target_device_type));
    return m_signaling ? m_signaling->CustomerPrivilegeManage(&p) : -1;
}

// Sends a change of the local attendee's state. The rule found for the code decides the kind, the
// test against running requests and the entries to drop. Then the parameter is converted, the
// request booked and the message sent. Returns -1 on refusal, otherwise the library's result.
int32_t MTGSignalManage::CustomerInfoUpdate(MTGInfoUpdateReq* req)
{
    Log(1, std::string(kVersionText) + "MTGSignalManage CustomerInfoUpdate enter, event_code:" +
               (req ? req->event_code : std::string()));
    if (!req) {
        Log(1, "MTGSignalManage CustomerInfoUpdate req is null");
        return -1;
    }
    const std::string& code = req->event_code;
    // "032800" is the one code accepted outside a meeting.
    if (code != "032800" && State() != STATE_IN_MEETING) {
        Log(1, "MTGSignalManage CustomerInfoUpdate is invalid,  because not in meeting");
        return -1;
    }
    const uint64_t now = MonotonicMs();
    const std::string requestId = NewRequestId(WallNowMs());
    const UpdateRule& rule = updateRule(code);
    bool refused = false;
    switch (rule.check) {
    case Check::None:
        break;
    case Check::Exclusive:
        // The test covers the whole kind, not just the code: while "030501" is out, "030601" is
        // refused as well, since both are kind 102. An earlier request marked as timed out no
        // longer blocks.
        refused = IsReqExecuting(rule.kind, {}, {}, {}, 0) && !IsTimeoutRequest(rule.kind, {}, {});
        break;
    case Check::PendingSame:
        // Here another request of the kind may be out, as long as its code or parameters differ.
        refused = IsReqExecuting(rule.kind, code, req->event_params, {}, 0) &&
                  !IsTimeoutRequest(rule.kind, code, req->event_params);
        break;
    case Check::Window:
        refused = IsReqExecuting(rule.kind, code, req->event_params, {}, now);
        break;
    }
    if (refused) {
        // back() needs a text that is not empty. The only rule with an empty refusal is "030401",
        // and its check is None, so it cannot get here. A new rule that can refuse needs a text.
        const std::string text = rule.refusal;
        Log(1, text.back() == ':' ? text + code : text);
        return -1;
    }
    std::string param;
    // Comes before the deletions, so a bad parameter leaves the table as it was.
    if (!paramFor(code, req->event_params, param)) {
        Log(3, "Error MTGSignalManage CustomerInfoUpdate param is invalid, event_code:" + code);
        return -1;
    }
    // An opposite action ends the earlier one: "030500" (kind 103) drops the entry of kind 102, so
    // the next "030501" is not refused because of the share just closed. "030401" also lists its
    // own kind 100, so a new language choice replaces one still out.
    for (int32_t k : rule.deletes)
        if (k)
            DeleteSignalItem(k, {});
    // The original text is booked rather than the converted one, because the checks above compare
    // original texts.
    InsertSignalItem(rule.kind, &now, code, rule.emptyEntryParams ? std::string() : req->event_params, requestId);
    CustomerInfoParam p;
    StampSender(p, requestId);
    p.customer_info_event = code;
    p.customer_info_event_param = param;
    // Only this code carries the list of board users; for others the caller's list is ignored.
    if (code == "030703")
        for (const BoardUserInfo& u : req->board_users)
            p.board_users.push_back(SigBoardUser{u.uuid, u.right, u.nick_name, u.state});
    const int32_t r = m_signaling ? m_signaling->CustomerInfoUpdate(&p) : -1;
    Log(1, "MTGSignalManage CustomerInfoUpdate end,data.global_meeting_id" + p.global_meeting_id +
               ", data.session_id:" + str(p.session_id) + ", data.customer_info_event:" + code +
               ", data.customer_info_event_param:" + RedactedParams(code, param));
    return r;
}

// Shared first half of both apply methods. It does not test for a running request, so repeated
// applications are each booked under their own id. requestId is written only when the request may
// go out.
bool MTGSignalManage::BookApply(const char* op, int32_t kind, const MTGEventReq& req, std::string& requestId)
{
    const std::string name = std::string("MTGSignalManage ") + op;
    // Kind 0 comes from kindOf for a code missing from its table. Refusing it here keeps such a
    // request out of the table and off the wire.
    if (!kind) {
        Log(1, name + " unknown event_code:" + req.event_code);
        return false;
    }
    if (State() != STATE_IN_MEETING) {
        Log(1, name + " is invalid,  because not in meeting");
        return false;
    }
    const uint64_t now = MonotonicMs();
    requestId = NewRequestId(WallNowMs());
    Log(1, name);
    InsertSignalItem(kind, &now, req.event_code, req.event_params, requestId);
    return true;
}

int32_t MTGSignalManage::CustomerPrivilegeApply(MTGEventReq* req)
{
    Log(1, std::string(kVersionText) + "MTGSignalManage CustomerPrivilegeApply enter, reqID:" +
               (req ? req->event_code : std::string()));
    if (!req) {
        Log(1, "MTGSignalManage CustomerPrivilegeApply req is null");
        return -1;
    }
    std::string requestId;
    // *req is passed only after the null test above.
    if (!BookApply("CustomerPrivilegeApply", kindOf(kApplyKinds, req->event_code), *req, requestId))
        return -1;
    MeetingEventParam p;
    StampSender(p, requestId);
    // Code and parameters go out as given; paramFor has no part in applications.
    p.meeting_event = req->event_code;
    p.meeting_event_param = req->event_params;
    const int32_t r = m_signaling ? m_signaling->CustomerPrivilegeApply(&p) : -1;
    Log(1, "MTGSignalManage CustomerPrivilegeApply ret:" + str(r));
    return r;
}

// Like CustomerPrivilegeApply, but with its own code table and message type.
int32_t MTGSignalManage::DiscussPrivilegeApply(MTGEventReq* req)
{
    Log(1, std::string(kVersionText) + "MTGSignalManage DiscussPrivilegeApply enter, reqID:" +
               (req ? req->event_code : std::string()));
    if (!req) {
        Log(1, "MTGSignalManage DiscussPrivilegeApply req is null");
        return -1;
    }
    std::string requestId;
    if (!BookApply("DiscussPrivilegeApply", kindOf(kDiscussKinds, req->event_code), *req, requestId))
        return -1;
    DiscussApplyParam p;
    // Stamps id, meeting and session but not the device. The new id is the one booked in the
    // table, while the caller's own id travels separately in req_uuid.
    StampRequest(p, requestId);
    p.req_uuid = req->request_id;
    p.discuss_event = req->event_code;
    p.discuss_event_param = req->event_params;
    const int32_t r = m_signaling ? m_signaling->DiscussPrivilegeApply(&p) : -1;
    Log(1, "MTGSignalManage DiscussPrivilegeApply ret:" + str(r));
    return r;
}

// Answers a request under the id the caller passes in, so no new id is made here.
int32_t MTGSignalManage::CustPrivilegeReply(RespParam* resp, std::string requestId)
{
    Log(1, std::string(kVersionText) + "MTGSignalManage CustPrivilegeReply begin");
    if (!resp) {
        Log(1, "MTGSignalManage CustPrivilegeReply rsp is null");
        return -1;
    }
    if (State() != STATE_IN_MEETING) {
        Log(1, "Warning MTGSignalManage CustPrivilegeReply is invalid,  because not in meeting");
        return -1;
    }
    const uint64_t now = MonotonicMs();
    // Stops a second reply to the same request. An empty id cannot identify a request, so the test
    // is skipped for it.
    if (!requestId.empty() && IsReqExecuting(REQ_PRIVILEGE_REPLY, {}, {}, requestId, now)) {
        Log(1, "MTGSignalManage CustPrivilegeReply is Executing");
        return -1;
    }
    // Only two result codes are accepted. Anything else is reported through RefuseArguments as
    // status 101/100001/10, before an entry is booked.
    std::string detail;
    if (resp->result_code == "000000")
        detail = "OK";
    else if (resp->result_code == "100020")
        detail = "customer privilege reply failed";
    else {
        RefuseArguments("CustPrivilegeReply parameter is invalid", 10);
        return -1;
    }
    InsertSignalItem(REQ_PRIVILEGE_REPLY, &now, {}, {}, requestId);
    PrivilegeReplyParam p;
    p.result_code = resp->result_code;
    p.result_detail = detail;
    p.request_id = requestId;
    // The meeting is set by hand and StampDevice adds only the device, so this reply gets no
    // session id here.
    p.global_meeting_id = CurrentGid();
    StampDevice(p);
    Log(1, "MTGSignalManage CustPrivilegeReply end");
    return m_signaling ? m_signaling->CustPrivilegeReply(&p) : -1;
}

// Sends a custom message with its list of items. There is no test for duplicates, so the same
// message can be sent again and gets a new request id.
int32_t MTGSignalManage::SendCustomerMessage(MTGMessageReq* msg)
{
    Log(1, "MTGSignalManage SendCustomerMessage begin");
    if (!msg) {
        Log(1, "MTGSignalManage SendCustomerMessage msg is null");
        return -1;
    }
    if (State() != STATE_IN_MEETING) {
        Log(1, "MTGSignalManage SendCustomerMessage is invalid,  because not in meeting");
        return -1;
    }
    const uint64_t now = MonotonicMs();
    const std::string requestId = NewRequestId(WallNowMs());
    // The message id is kept as the entry's extra text, so that it can be found again from the
    // request id. Code and parameters stay empty.
    InsertSignalItem(REQ_CUST_MESSAGE, &now, {}, {}, requestId, nullptr, msg->message_id);
    CustomerMessageParam p;
    StampSender(p, requestId);
    p.message_id = msg->message_id;
    p.timestamp = msg->timestamp;
    // An empty list does not stop the message; it is sent without items.
    for (const MTGMessageInfo& item : msg->items) {
        p.items.push_back(SigMessageItem{item.language, item.message_type, item.message_body});
        // Caption bodies are private speech: only their length is logged.
        Log(1, "MTGSignalManage SendCustomerMessage msginfo.message_body:" + Masked(item.message_body));
    }
    const int32_t r = m_signaling ? m_signaling->SendCustomerMessage(&p) : -1;
    // A missing signalling object also ends up here, as -1.
    if (r != 0)
        Log(3, "Error MTGSignalManage SendCustomerMessage failed!! , result:" + str(r));
    Log(1, "MTGSignalManage SendCustomerMessage end");
    return r;
}

void MTGSignalManage::UpdateAppNetStats(stNetStats* stats)
{
    // Null keeps the statistics stored last. Otherwise they are copied under m_dataLock, so the
    // caller's block is not needed afterwards.
    if (stats)
        LockedSet(m_netStats, *stats);
}

} // namespace mtgsignal
