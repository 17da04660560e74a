// Decoding of the local cloud's signalling messages into the library's
// callback records. The messages are outside input: nothing in them makes
// the decoder throw or read past what it got.

#include "sigdecoder.h"

#include "wire/cloudhttp.h"
#include "wire/jsonread.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace kosignaling {

namespace {

namespace jr = localcloud::jsonread;

// Field access through the typed reader: a missing member, a record that is
// not an object or a value of another type reads as empty / 0, and so does
// a number that is not whole or does not fit (never cut into range).
const Json::Value& member(const Json::Value& j, const char* key) { return jr::Member(j, key); }

std::string str(const Json::Value& j, const char* key)
{
    const Json::Value& v = jr::Member(j, key);
    return v.isBool() ? std::string() : jr::AsScalarText(v);
}
// Ids and codes travel as numbers or decimal texts.
int64_t i64(const Json::Value& j, const char* key) { return jr::Id(j, key, 0); }
int32_t i32(const Json::Value& j, const char* key)
{
    const int64_t n = i64(j, key);
    return n >= INT32_MIN && n <= INT32_MAX ? static_cast<int32_t>(n) : 0;
}

SigCustomer customerOf(const Json::Value& j)
{
    SigCustomer c;
    c.customer_id = i64(j, "customer_id");
    c.device_id = str(j, "device_id");
    c.device_type = i32(j, "device_type");
    return c;
}

SigParticipant participantOf(const Json::Value& j)
{
    SigParticipant p;
    p.customer = customerOf(j);
    p.mic_state = i32(j, "mic_state");
    p.camera_state = i32(j, "camera_state");
    p.role = str(j, "role");
    p.join_time = i64(j, "join_time");
    p.callType = i32(j, "callType");
    p.terminal_type = i32(j, "terminal_type");
    p.userName = str(j, "userName");
    p.user_extra = str(j, "user_extra");
    p.identity = i32(j, "identity");
    p.hand_up = i32(j, "hand_up");
    p.sharing = i32(j, "sharing");
    p.has_camera = i32(j, "has_camera");
    p.has_mic = i32(j, "has_mic");
    p.group_id = str(j, "group_id");
    p.avatar_url = str(j, "avatar_url");
    p.open_id = str(j, "open_id");
    p.reserved = i32(j, "reserved");
    return p;
}

SigMeetingSettings settingsOf(const Json::Value& j)
{
    SigMeetingSettings s;
    s.temp_enter_meeting_mode = i32(j, "temp_enter_meeting_mode");
    s.keep_camera_off = i32(j, "keep_camera_off");
    s.share_watermark = i32(j, "share_watermark");
    s.meeting_tips = i32(j, "meeting_tips");
    s.wide_value = i64(j, "wide_value");
    s.all_share_desktop = i32(j, "all_share_desktop");
    s.allow_cancel_mute = i32(j, "allow_cancel_mute");
    s.allow_open_camera = i32(j, "allow_open_camera");
    s.meeting_type = i32(j, "meeting_type");
    s.use_meeting_minutes = i32(j, "use_meeting_minutes");
    s.creater = customerOf(member(j, "creater"));
    s.focus_screen = customerOf(member(j, "focus_screen"));
    s.screen_share = customerOf(member(j, "screen_share"));
    s.window_share = customerOf(member(j, "window_share"));
    s.board_share = customerOf(member(j, "board_share"));
    s.share_code_refresh_interval = i32(j, "share_code_refresh_interval");
    s.use_speech_recognition = i32(j, "use_speech_recognition");
    const Json::Value& languages = member(j, "subtitle_languages");
    for (Json::ArrayIndex i = 0; languages.isArray() && i < languages.size(); ++i)
        if (jr::Element(languages, i).isInt())
            s.subtitle_languages.push_back(jr::AsInt32(jr::Element(languages, i)));
    s.meeting_theme = str(j, "meeting_theme");
    s.meeting_pwd = str(j, "meeting_pwd");
    s.set_remind_receiver = i32(j, "set_remind_receiver");
    s.board_sdk = str(j, "board_sdk");
    s.board_room_code = str(j, "board_room_code");
    s.en_board_edit = i32(j, "en_board_edit");
    s.reserved_value = i32(j, "reserved_value");
    s.edit_control_limit = i32(j, "edit_control_limit");
    s.current_edit_control = i32(j, "current_edit_control");
    s.not_meeting_remind = i32(j, "not_meeting_remind");
    s.board_version = str(j, "board_version");
    s.window_share_status = i32(j, "window_share_status");
    s.forbid_screen_shot = i32(j, "forbid_screen_shot");
    s.meeting_scope = i32(j, "meeting_scope");
    s.in_group_discussion = i32(j, "in_group_discussion");
    s.translation_right = i32(j, "translation_right");
    s.summary_right = i32(j, "summary_right");
    s.meeting_lock = i32(j, "meeting_lock");
    return s;
}

SigResponse responseOf(const Json::Value& j)
{
    SigResponse r;
    r.request_id = str(j, "request_id");
    r.result_code = str(j, "result_code");
    r.result_detail = str(j, "result_detail");
    r.global_meeting_id = str(j, "global_meeting_id");
    return r;
}

std::vector<SigMessageItem> itemsOf(const Json::Value& j)
{
    std::vector<SigMessageItem> items;
    if (!j.isArray())
        return items;
    for (const auto& e : j) {
        SigMessageItem item;
        item.language = i32(e, "language");
        item.message_type = i32(e, "message_type");
        item.message_body = str(e, "message_body");
        items.push_back(std::move(item));
    }
    return items;
}

} // namespace

bool DecodeServerMessage(const std::string& payload, IKoSignalingCallback& sink)
{
    try {
        Json::Value message;
        if (!localcloud::ParseJsonText(payload, message) || !message.isObject())
            return false;
        const std::string type = str(message, "type");
        const Json::Value& b = member(message, "body");
        if (type == "join_resp") {
            SigJoinMeetingResponse r;
            r.request_id = str(b, "request_id");
            r.result_code = str(b, "result_code");
            r.result_detail = str(b, "result_detail");
            r.global_meeting_id = str(b, "global_meeting_id");
            r.session_id = i32(b, "session_id");
            r.message_url = str(b, "message_url");
            r.participant_scale = i32(b, "participant_scale");
            r.customer_ip = str(b, "customer_ip");
            r.settings = settingsOf(member(b, "settings"));
            r.customer = customerOf(member(b, "customer"));
            const Json::Value& list = member(b, "participants");
            for (Json::ArrayIndex i = 0; list.isArray() && i < list.size(); ++i)
                r.participants.push_back(participantOf(list[i]));
            sink.OnJoinMeetingResponse(&r);
        } else if (type == "join_bc") {
            SigJoinMeetingBroadcast r;
            r.global_meeting_id = str(b, "global_meeting_id");
            r.participant = participantOf(member(b, "participant"));
            sink.OnJoinMeetingBroadcast(&r);
        } else if (type == "notice") {
            SigNotice n;
            n.global_meeting_id = str(b, "global_meeting_id");
            n.text = str(b, "text");
            sink.OnServerNotice(&n);
        } else if (type == "leave_resp") {
            SigResponse r = responseOf(b);
            sink.OnLeaveMeetingResponse(&r);
        } else if (type == "leave_bc") {
            SigLeaveMeetingBroadcast r;
            r.global_meeting_id = str(b, "global_meeting_id");
            r.customer_id = i64(b, "customer_id");
            r.device_id = str(b, "device_id");
            r.device_type = i32(b, "device_type");
            r.leaveType = i32(b, "leaveType");
            sink.OnLeaveMeetingBroadcast(&r);
        } else if (type == "meeting_event_resp") {
            SigResponse r = responseOf(b);
            sink.OnMeetingPrivilegeManageResponse(&r);
        } else if (type == "meeting_event_bc") {
            SigMeetingPrivilegeBroadcast r;
            r.request_id = str(b, "request_id");
            r.global_meeting_id = str(b, "global_meeting_id");
            r.customer_id = i64(b, "customer_id");
            r.device_id = str(b, "device_id");
            r.device_type = i32(b, "device_type");
            r.meeting_event = str(b, "meeting_event");
            r.meeting_event_param = str(b, "meeting_event_param");
            sink.OnMeetingPrivilegeManageBroadcast(&r);
        } else if (type == "customer_event_resp") {
            SigResponse r = responseOf(b);
            sink.OnCustomerPrivilegeManageResponse(&r);
        } else if (type == "customer_event_bc") {
            SigCustomerPrivilegeBroadcast r;
            r.request_id = str(b, "request_id");
            r.global_meeting_id = str(b, "global_meeting_id");
            r.customer_id = i64(b, "customer_id");
            r.device_id = str(b, "device_id");
            r.device_type = i32(b, "device_type");
            r.customer_event = str(b, "customer_event");
            r.customer_event_param = str(b, "customer_event_param");
            r.target_customer_id = i64(b, "target_customer_id");
            r.target_device_id = str(b, "target_device_id");
            r.target_device_type = i32(b, "target_device_type");
            sink.OnCustomerPrivilegeManageBroadcast(&r);
        } else if (type == "info_update_resp") {
            SigCustomerInfoUpdateResponse r;
            r.request_id = str(b, "request_id");
            r.result_code = str(b, "result_code");
            r.result_detail = str(b, "result_detail");
            r.global_meeting_id = str(b, "global_meeting_id");
            r.share_code = str(b, "share_code");
            r.message_url = str(b, "message_url");
            sink.OnCustomerInfoUpdateResponse(&r);
        } else if (type == "info_update_bc") {
            SigCustomerInfoUpdateBroadcast r;
            r.request_id = str(b, "request_id");
            r.global_meeting_id = str(b, "global_meeting_id");
            r.customer_id = i64(b, "customer_id");
            r.device_id = str(b, "device_id");
            r.device_type = i32(b, "device_type");
            r.customer_info_event = str(b, "customer_info_event");
            r.customer_info_event_param = str(b, "customer_info_event_param");
            const Json::Value& shares = member(b, "share_list");
            for (Json::ArrayIndex i = 0; shares.isArray() && i < shares.size(); ++i) {
                const Json::Value& e = shares[i];
                SigShareEntry entry;
                entry.text = str(e, "text");
                entry.customer = customerOf(e);
                r.share_list.push_back(std::move(entry));
            }
            sink.OnCustomerInfoUpdateBroadcast(&r);
        } else if (type == "apply") {
            SigCustomerPrivilegeApply r;
            r.request_id = str(b, "request_id");
            r.global_meeting_id = str(b, "global_meeting_id");
            r.customer_id = i64(b, "customer_id");
            r.device_id = str(b, "device_id");
            r.device_type = i32(b, "device_type");
            r.meeting_event = str(b, "meeting_event");
            r.meeting_event_param = str(b, "meeting_event_param");
            sink.OnCustomerPrivilegeApply(&r);
        } else if (type == "apply_resp") {
            SigCustomerPrivilegeApplyResponse r;
            r.request_id = str(b, "request_id");
            r.result_code = str(b, "result_code");
            r.result_detail = str(b, "result_detail");
            r.global_meeting_id = str(b, "global_meeting_id");
            r.customer_id = i64(b, "customer_id");
            r.device_id = str(b, "device_id");
            r.device_type = i32(b, "device_type");
            sink.OnCustomerPrivilegeApplyResponse(&r);
        } else if (type == "apply_bc") {
            SigCustomerPrivilegeApplyBroadcast r;
            r.request_id = str(b, "request_id");
            r.result_code = str(b, "result_code");
            r.global_meeting_id = str(b, "global_meeting_id");
            r.apply_customer_id = i64(b, "apply_customer_id");
            r.apply_device_id = str(b, "apply_device_id");
            r.apply_device_type = i32(b, "apply_device_type");
            r.reply_customer_id = i64(b, "reply_customer_id");
            r.reply_device_id = str(b, "reply_device_id");
            r.reply_device_type = i32(b, "reply_device_type");
            r.meeting_event = str(b, "meeting_event");
            r.meeting_event_param = str(b, "meeting_event_param");
            sink.OnCustomerPrivilegeApplyBroadcast(&r);
        } else if (type == "message_resp") {
            SigCustomerMessageResponse r;
            r.request_id = str(b, "request_id");
            r.result_code = str(b, "result_code");
            r.result_detail = str(b, "result_detail");
            r.global_meeting_id = str(b, "global_meeting_id");
            r.message_id = str(b, "message_id");
            sink.OnCustomerMessageResponse(&r);
        } else if (type == "message_bc") {
            SigCustomerMessageBroadcast r;
            r.global_meeting_id = str(b, "global_meeting_id");
            r.customer_id = i64(b, "customer_id");
            r.device_id = str(b, "device_id");
            r.device_type = i32(b, "device_type");
            r.message_id = str(b, "message_id");
            r.timestamp = i64(b, "timestamp");
            r.items = itemsOf(member(b, "items"));
            sink.OnCustomerMessageBroadcast(&r);
        } else if (type == "discuss_apply") {
            SigDiscussPrivilegeApply r;
            r.request_id = str(b, "request_id");
            r.global_meeting_id = str(b, "global_meeting_id");
            r.req_uuid = str(b, "req_uuid");
            r.discuss_event = str(b, "discuss_event");
            r.discuss_event_param = str(b, "discuss_event_param");
            sink.OnDiscussPrivilegeApply(&r);
        } else if (type == "discuss_apply_resp") {
            SigResponse r = responseOf(b);
            sink.OnDiscussPrivilegeApplyResponse(&r);
        } else if (type == "discuss_apply_bc") {
            SigDiscussPrivilegeApplyBroadcast r;
            r.request_id = str(b, "request_id");
            r.result_code = str(b, "result_code");
            r.global_meeting_id = str(b, "global_meeting_id");
            r.req_uuid = str(b, "req_uuid");
            r.discuss_event = str(b, "discuss_event");
            r.discuss_event_param = str(b, "discuss_event_param");
            sink.OnDiscussPrivilegeApplyBroadcast(&r);
        } else if (type == "ping") {
            sink.OnHeartbeatPingRequest();
        } else if (type == "pong") {
            SigResponse r = responseOf(b);
            sink.OnHeartbeatPong(&r);
        } else if (type == "event") {
            SigNotice n;
            n.global_meeting_id = str(b, "global_meeting_id");
            n.text = str(b, "text");
            const int32_t code = i32(b, "code");
            sink.OnServerEvent(&n, code);
        } else {
            return false;
        }
        return true;
    } catch (...) {
        return false; // a sink that throws must not end the reader thread
    }
}

} // namespace kosignaling
