// Join answer, leave, and the meeting (01xxxx) and participant (02xxxx)
// answers and broadcasts.

#include "mtgsignalcallback.h"

#include "adapterclock.h"
#include "adaptercommon.h"
#include "mtgsignalmanage.h"

#include <cjson/cJSON.h>

#include <memory>

namespace mtgsignal {
namespace {

bool isLocal(const CCustomerInfo& me, int64_t id, const std::string& device, int32_t type)
{
    return static_cast<int64_t>(me.customer_id) == id && me.device_id == device && me.device_type == type;
}

int32_t roleNumber(const std::string& role)
{
    if (role == "HOST")
        return 1;
    if (role == "ADMIN")
        return 2;
    return 3;
}

MTGParticipant participantOf(const SigParticipant& p, bool broadcast)
{
    MTGParticipant out;
    out.customer = customerOf(p.customer);
    out.mic_state = p.mic_state;
    out.camera_state = p.camera_state;
    out.role = roleNumber(p.role);
    out.join_time = p.join_time;
    out.callType = p.callType;
    out.terminal_type = p.terminal_type;
    out.userName = p.userName;
    out.user_extra = p.user_extra;
    out.identity = p.identity;
    if (!broadcast) {
        out.hand_up = p.hand_up;
        out.sharing = p.sharing;
        out.has_camera = p.has_camera;
        out.has_mic = p.has_mic;
    }
    out.group_id = p.group_id;
    out.avatar_url = p.avatar_url;
    out.open_id = p.open_id;
    out.reserved = p.reserved;
    return out;
}

using JsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

JsonPtr parse(const std::string& text)
{
    return JsonPtr(cJSON_Parse(text.c_str()), &cJSON_Delete);
}

// Decimal text of an integer member; false when absent, not a number, or a
// number no 64-bit integer holds (its conversion would be undefined).
bool intMember(const cJSON* root, const char* key, std::string& out)
{
    const cJSON* item = root ? cJSON_GetObjectItemCaseSensitive(root, key) : nullptr;
    if (!cJSON_IsNumber(item))
        return false;
    const double v = item->valuedouble;
    if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0))
        return false;
    out = std::to_string(static_cast<long long>(v));
    return true;
}

// The value of the parameter's first member: its text for a string, else
// its JSON form.
bool firstValue(const std::string& params, std::string& out, bool stringOnly)
{
    JsonPtr root = parse(params);
    if (!root || !cJSON_IsObject(root.get()) || !root->child)
        return false;
    const cJSON* v = root->child;
    if (cJSON_IsString(v)) {
        out = v->valuestring ? v->valuestring : "";
        return true;
    }
    if (stringOnly)
        return false;
    char* printed = cJSON_PrintUnformatted(v);
    if (!printed)
        return false;
    out = printed;
    cJSON_free(printed);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------

void MTGSignalCallback::OnJoinMeetingResponse(SigJoinMeetingResponse* r)
{
    if (!r)
        return;
    m.Log(1, "MTGSignalManage  OnJoinMeetingResponse begin. result_code:" + r->result_code);
    if (DropUnlessCurrent("OnJoinMeetingResponse", r->global_meeting_id))
        return;
    if (!m.HasExecutedResp(REQ_JOIN_MTG, r->request_id) || r->request_id.empty()) {
        m.Log(1, "MTGSignalManage OnJoinMeetingResponse,  no request for join meeting ");
        return;
    }
    IMTGSignalCallback* s = m.sink();
    if (r->result_code == "100034") {
        m.Log(3, "Error MTGSignalManage OnJoinMeetingResponse timeout" + r->result_code);
        m.InsertTimeoutSignalItem(REQ_JOIN_MTG, {}, {});
        JoinedMTGResponse out;
        out.result_code = r->result_code;
        out.result_detail = r->result_detail;
        out.global_meeting_id = r->global_meeting_id;
        if (s)
            s->OnJoinedMeeting(&out);
        return;
    }
    if (r->result_code != "0") {
        m.DeleteSignalItem(REQ_JOIN_MTG, {});
        m.Log(3, "Error MTGSignalManage OnJoinMeetingResponse STATUS_ERROR errorcode:" + r->result_code);
        const bool group = r->global_meeting_id != m.MainGid();
        if (!group && m.signaling())
            m.signaling()->Disconnect();
        if (m.RequestCount(REQ_REJOIN_MTG) > 0)
            m.DeleteSignalItem(REQ_REQUEST_MTG, {});
        else
            m.ResetRequests();
        if (s)
            s->OnStatus(101, codeNumber(r->result_code), group ? 21 : 20);
        return;
    }

    m.SetState(STATE_IN_MEETING);
    signalRetry = 0;
    messageRetry = 0;
    JoinedMTGResponse out;
    out.result_code = r->result_code;
    out.result_detail = r->result_detail;
    out.global_meeting_id = r->global_meeting_id;
    out.participant_scale = r->participant_scale;
    out.customer_ip = r->customer_ip;
    const SigMeetingSettings& g = r->settings;
    MTGSettings& t = out.settings;
    t.temp_enter_meeting_mode = g.temp_enter_meeting_mode;
    t.keep_camera_off = g.keep_camera_off;
    t.share_watermark = g.share_watermark;
    t.meeting_tips = g.meeting_tips;
    t.wide_value = g.wide_value;
    t.all_share_desktop = g.all_share_desktop;
    t.allow_cancel_mute = g.allow_cancel_mute;
    t.allow_open_camera = g.allow_open_camera;
    t.meeting_type = g.meeting_type;
    t.use_meeting_minutes = g.use_meeting_minutes;
    t.creater = customerOf(g.creater);
    t.focus_screen = customerOf(g.focus_screen);
    t.screen_share = customerOf(g.screen_share);
    t.window_share = customerOf(g.window_share);
    t.board_share = customerOf(g.board_share);
    t.share_code_refresh_interval = g.share_code_refresh_interval;
    t.use_speech_recognition = g.use_speech_recognition;
    t.subtitle_languages = g.subtitle_languages;
    t.meeting_theme = g.meeting_theme;
    t.meeting_pwd = g.meeting_pwd;
    t.set_remind_receiver = g.set_remind_receiver;
    t.board_sdk = g.board_sdk;
    t.board_room_code = g.board_room_code;
    t.en_board_edit = g.en_board_edit;
    t.not_meeting_remind = g.not_meeting_remind;
    t.board_version = g.board_version;
    t.window_share_status = g.window_share_status;
    t.forbid_screen_shot = g.forbid_screen_shot;
    t.meeting_scope = g.meeting_scope;
    t.in_group_discussion = g.in_group_discussion;
    t.translation_right = g.translation_right;
    t.summary_right = g.summary_right;
    t.meeting_lock = g.meeting_lock;
    out.customer = customerOf(r->customer);
    m.sessionId = r->session_id;
    m.SetMessageUrl(r->message_url);
    channelOpen = false;
    m.shareFlag = g.screen_share.customer_id != 0 || g.window_share.customer_id != 0 || g.board_share.customer_id != 0;

    const CCustomerInfo me = m.LocalCustomer();
    for (const SigParticipant& p : r->participants) {
        out.participants.push_back(participantOf(p, false));
        if (isLocal(me, p.customer.customer_id, p.customer.device_id, p.customer.device_type)) {
            m.identity = p.identity;
            if (p.identity == 0)
                m.Log(1, "MTGSignalManage  OnJoinMeetingResponse, inter_data.identity=0(audience)");
            else if (p.identity == 1)
                m.Log(1, "MTGSignalManage  OnJoinMeetingResponse, inter_data.identity=1(guest)");
            m.SelectRole(p.role);
        }
    }
    if (m.EraseSignalKind(REQ_REJOIN_MTG) && s)
        s->OnStatus(103, 151, 0);
    m.DeleteSignalItem(REQ_JOIN_MTG, {});
    if (s) {
        s->OnJoinedMeeting(&out);
        s->OnStatus(105, 0, 0);
    }
    if (g.use_speech_recognition != 0)
        OpenMessageChannel("OnJoinMeetingResponse");
    m.Log(1, "MTGSignalManage OnJoinMeetingResponse end");
}

void MTGSignalCallback::OnJoinMeetingBroadcast(SigJoinMeetingBroadcast* bc)
{
    if (!bc)
        return;
    m.Log(1, "MTGSignalManage OnJoinMeetingBroadcast begin, global_meeting_id:" + bc->global_meeting_id);
    if (DropUnlessCurrent("OnJoinMeetingBroadcast", bc->global_meeting_id))
        return;
    JoinedMTGBroadcast out;
    out.global_meeting_id = bc->global_meeting_id;
    out.participant = participantOf(bc->participant, true);
    if (auto* s = m.sink())
        s->OnJoinedMTGBroadcast(&out);
    m.Log(1, "MTGSignalManage OnJoinMeetingBroadcast end");
}

void MTGSignalCallback::OnLeaveMeetingResponse(SigResponse* r)
{
    if (!r)
        return;
    m.Log(1, "MTGSignalManage OnLeaveMeetingResponse begin, global_meeting_id:" + r->global_meeting_id);
    if (r->result_code == "100034") {
        m.Log(3, "Error MTGSignalManage OnLeaveMeetingResponse timeout");
        return;
    }
    if (r->global_meeting_id != m.CurrentGid()) {
        m.Log(3, "MTGSignalManage OnLeaveMeetingResponse is not the same meeting, do nothing");
        return;
    }
    IKoSignaling* sig = m.signaling();
    if (m.ResetIfIdle()) {
        const int32_t ret = sig ? sig->Disconnect() : -1;
        if (ret != 0)
            m.Log(3, "Error MTGSignalManage OnLeaveMeetingResponse, in idle failed to Disconnect ret:" +
                         std::to_string(ret));
        return;
    }
    if (!m.HasExecutedResp(REQ_LEAVE_MTG, r->request_id) || r->request_id.empty())
        return;
    if (m.FinishLeaving()) {
        const int32_t ret = sig ? sig->Disconnect() : -1;
        if (ret != 0)
            m.Log(3, "Error MTGSignalManage OnLeaveMeetingResponse Disconnect error ret:" + std::to_string(ret));
    } else {
        // A new meeting request took over; it closes the old socket itself.
        m.Log(1, "MTGSignalManage OnLeaveMeetingResponse, a new request is running");
    }
    RespParam out;
    out.result_code = r->result_code;
    out.result_detail = r->result_detail;
    if (auto* s = m.sink())
        s->OnLeaveMTGResponse(&out);
    m.Log(1, "MTGSignalManage OnLeaveMeetingResponse end");
}

void MTGSignalCallback::OnLeaveMeetingBroadcast(SigLeaveMeetingBroadcast* bc)
{
    if (!bc)
        return;
    m.Log(1, "MTGSignalManage OnLeaveMeetingBroadcast begin, global_meeting_id:" + bc->global_meeting_id);
    if (DropUnlessCurrent("OnLeaveMeetingBroadcast", bc->global_meeting_id))
        return;
    LeftMTGBroadcast out;
    out.customer_id = static_cast<int32_t>(bc->customer_id);
    out.device_id = bc->device_id;
    out.device_type = bc->device_type;
    out.leaveType = bc->leaveType;
    if (auto* s = m.sink())
        s->OnLeftMTGBroadcast(&out);
    m.Log(1, "MTGSignalManage OnLeaveMeetingBroadcast end");
}

void MTGSignalCallback::OnMeetingPrivilegeManageResponse(SigResponse* r)
{
    if (!r)
        return;
    m.Log(1, "MTGSignalManage OnMeetingPrivilegeManageResponse begin, global_meeting_id:" + r->global_meeting_id);
    if (DropUnlessCurrent("OnMeetingPrivilegeManageResponse", r->global_meeting_id, true))
        return;
    const auto item = r->request_id.empty() ? std::nullopt : m.HasExecutedResp(REQ_MTG_PMANAGE, r->request_id);
    if (!item) {
        m.Log(1, "MTGSignalManage OnMeetingPrivilegeManageResponse has responsed");
        return;
    }
    PrivilegeResponse out;
    out.result_code = r->result_code;
    out.result_detail = r->result_detail;
    out.event_code = item->event_code;
    out.event_params = item->event_params;
    if (r->result_code != "100034")
        m.DeleteSignalItem(REQ_MTG_PMANAGE, r->request_id);
    if (item->event_code == "010300") {
        if (m.signaling())
            m.signaling()->Disconnect();
        m.ResetRequests();
        if (auto* s = m.sink())
            s->OnMeetingPrivilegeManageResponse(&out);
        m.Log(1, "MTGSignalManage OnMeetingPrivilegeManageResponse do over the meeting");
        return;
    }
    if (auto* s = m.sink())
        s->OnMeetingPrivilegeManageResponse(&out);
    m.Log(1, "MTGSignalManage OnMeetingPrivilegeManageResponse end");
}

void MTGSignalCallback::OnMeetingPrivilegeManageBroadcast(SigMeetingPrivilegeBroadcast* bc)
{
    if (!bc)
        return;
    m.Log(1, "MTGSignalManage OnMeetingPrivilegeManageBroadcast begin, global_meeting_id:" + bc->global_meeting_id +
                 ", meeting_event:" + bc->meeting_event +
                 ", meeting_event_param:" + RedactedParams(bc->meeting_event, bc->meeting_event_param));
    if (DropUnlessCurrent("OnMeetingPrivilegeManageBroadcast", bc->global_meeting_id))
        return;
    MeetingPrivilegeBroadcast out;
    out.customer = customerOf(bc->customer_id, bc->device_id, bc->device_type);
    out.event_code = bc->meeting_event;
    out.event_param = bc->meeting_event_param;
    const std::string& code = bc->meeting_event;
    const std::string& params = bc->meeting_event_param;

    if (code == "011001") {
        if (!channelOpen) {
            JsonPtr root = parse(params);
            const cJSON* url = root ? cJSON_GetObjectItemCaseSensitive(root.get(), "message_url") : nullptr;
            if (cJSON_IsString(url) && url->valuestring && m.IsAcceptableChannelUrl(url->valuestring)) {
                m.SetMessageUrl(url->valuestring);
                OpenMessageChannel("OnMeetingPrivilegeManageBroadcast");
            } else {
                m.Log(3, "MTGSignalManage OnMeetingPrivilegeManageBroadcast, refused message channel address");
            }
        }
    } else if (code == "011100" || code == "011101") {
        std::string v;
        if (firstValue(params, v, false))
            out.event_param = v;
    } else if (code == "010300" || code == "010301") {
        const CCustomerInfo me = m.LocalCustomer();
        const bool self = isLocal(me, bc->customer_id, bc->device_id, bc->device_type);
        if (!self && !m.IsLeaving()) {
            if (m.signaling())
                m.signaling()->Disconnect();
            m.ResetRequests();
            if (code == "010301") {
                JsonPtr root = parse(params);
                std::string v;
                if (intMember(root.get(), "end_type", v))
                    out.event_param = v;
            }
            if (auto* s = m.sink())
                s->OnMeetingPrivilegeManageBroadcast(&out);
        }
        m.Log(1, "MTGSignalManage OnMeetingPrivilegeManageBroadcast end");
        return;
    } else if (code == "010302" || code == "010303") {
        JsonPtr root = parse(params);
        std::string v;
        if (intMember(root.get(), "time_limit", v))
            out.event_param = v;
        if (code == "010302" && intMember(root.get(), "left_time", v))
            out.left_time = v;
    } else if (code == "010102") {
        std::string theme;
        if (!firstValue(params, theme, true) || theme.empty()) {
            m.Log(3, "MTGSignalManage OnMeetingPrivilegeManageBroadcast new theme is empty");
            return;
        }
        out.event_param = theme;
        m.Log(1, "MTGSignalManage OnMeetingPrivilegeManageBroadcast new theme:" + theme);
    }
    if (auto* s = m.sink())
        s->OnMeetingPrivilegeManageBroadcast(&out);
    m.Log(1, "MTGSignalManage OnMeetingPrivilegeManageBroadcast end, customer_id:" +
                 std::to_string(out.customer.customer_id) + ", device_id:" + out.customer.device_id +
                 ", device_type:" + std::to_string(out.customer.device_type) +
                 ", broadcast.event_param:" + RedactedParams(code, out.event_param));
}

void MTGSignalCallback::OnCustomerPrivilegeManageResponse(SigResponse* r)
{
    if (!r)
        return;
    m.Log(1, "MTGSignalManage OnCustomerPrivilegeManageResponse begin, global_meeting_id:" + r->global_meeting_id);
    if (DropUnlessCurrent("OnCustomerPrivilegeManageResponse", r->global_meeting_id))
        return;
    int32_t kind = 0;
    const auto item =
        m.FindExecutedResp({REQ_CUST_PMANAGE, REQ_CUST_PMANAGE_INVITE, REQ_CUST_PMANAGE_CAMERA}, r->request_id, kind);
    if (!item) {
        m.Log(2, "MTGSignalManage OnCustomerPrivilegeManageResponse not found:" + r->request_id);
        return;
    }
    CustomerPrivilegeResponse out;
    out.request_id = r->request_id;
    out.result_code = r->result_code;
    out.result_detail = r->result_detail;
    out.event_code = item->event_code;
    out.event_params = item->event_params;
    CCustomerInfo target = item->target;
    if (r->result_code != "100034")
        m.DeleteSignalItem(kind, kind == REQ_CUST_PMANAGE ? r->request_id : std::string());
    const std::string role = m.RoleText();
    if (r->result_code == "0" &&
        ((item->event_code == "020100" && role == "HOST") || (item->event_code == "020101" && role == "ADMIN")))
        m.SelectRole("VIEWER");
    if (auto* s = m.sink())
        s->OnCustomerPrivilegeManageResponse(&out, &target);
    m.Log(1, "MTGSignalManage OnCustomerPrivilegeManageResponse end");
}

void MTGSignalCallback::OnCustomerPrivilegeManageBroadcast(SigCustomerPrivilegeBroadcast* bc)
{
    if (!bc)
        return;
    m.Log(1, "MTGSignalManage OnCustomerPrivilegeManageBroadcast begin, global_meeting_id:" + bc->global_meeting_id +
                 ", customer_event:" + bc->customer_event +
                 ", customer_event_param:" + RedactedParams(bc->customer_event, bc->customer_event_param));
    if (DropUnlessCurrent("OnCustomerPrivilegeManageBroadcast", bc->global_meeting_id))
        return;
    const std::string& code = bc->customer_event;
    const CCustomerInfo me = m.LocalCustomer();
    if (isLocal(me, bc->target_customer_id, bc->target_device_id, bc->target_device_type)) {
        if (code == "020100" || code == "020101") {
            m.SelectRole(code == "020100" ? "HOST" : "ADMIN");
            m.DeleteSignalItem(REQ_CUST_UPDATE_HAND_UP, {});
            m.DeleteSignalItem(REQ_CUST_UPDATE_HAND_DOWN, {});
        } else if (code == "020102") {
            m.identity = 1;
            m.SelectRole("VIEWER");
        } else if (code == "020500") {
            if (!m.IsLeaving()) {
                if (m.signaling())
                    m.signaling()->Disconnect();
                m.ResetRequests();
            }
        } else if (code == "020800") {
            m.DeleteSignalItem(REQ_CUST_UPDATE_HAND_UP, {});
        } else if (code == "020401" || code == "020402" || code == "020403") {
            m.DeleteSignalItem(REQ_CUST_UPDATE_SHARE, {});
            m.DeleteSignalItem(REQ_CUST_UPDATE_CLOSE_SHARE, {});
        } else if (code == "021000") {
            m.identity = 0;
        } else if (code == "021001") {
            m.identity = 1;
        }
    } else {
        const std::string role = m.RoleText();
        if ((code == "020101" && role == "ADMIN") || (code == "020100" && role == "HOST")) {
            m.identity = 1;
            m.SelectRole("VIEWER");
        }
    }
    if (code == "020401" || code == "020402" || code == "020403")
        m.shareFlag = false;
    CustomerPrivilegeBroadcast out;
    out.customer = customerOf(bc->customer_id, bc->device_id, bc->device_type);
    out.request_id = bc->request_id;
    out.event_code = code;
    out.event_param = bc->customer_event_param;
    CCustomerInfo target = customerOf(bc->target_customer_id, bc->target_device_id, bc->target_device_type);
    if (auto* s = m.sink())
        s->OnCustomerPrivilegeManageBroadcast(&out, &target);
    m.Log(1, "MTGSignalManage OnCustomerPrivilegeManageBroadcast end, target customer_id:" +
                 std::to_string(target.customer_id) + ", device_id:" + target.device_id +
                 ", role_idx:" + std::to_string(m.RoleIndex()) + ", identity:" + std::to_string(m.identity.load()));
}

} // namespace mtgsignal
