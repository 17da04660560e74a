#pragma once
// KoSignaling: the meeting signalling library.
//
// One instance per process (GetSignalingInstance / DestroySignalingInstance).
// Operations return int32: 0 = success (started or sent), else an error number
// below. Records passed in are read during the call only. Callbacks come on
// the library's own threads (one per socket) and may overlap the caller's
// calls; a callback may call back into the library (also Disconnect). Records
// handed to callbacks are valid during the callback only. After
// DestroySignalingInstance, and after SetCallback(nullptr) has returned, no
// callback is made any more.
//
// A Connect that fails ends in exactly one OnDisconnected(false). A socket
// closed by Disconnect or closed normally by the server reports
// OnDisconnected(true); a socket that is lost reports OnDisconnected(false).
// The message channel reports the same way through OnMessageChannelOpened /
// OnMessageChannelClosed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#if defined(KOSIGNALING_BUILD)
#define KOSIGNALING_EXPORT __attribute__((visibility("default")))
#else
#define KOSIGNALING_EXPORT
#endif

enum KoSignalingError {
    KOSIGNALING_OK = 0,
    KOSIGNALING_ERR_NOT_CONNECTED = -1,   // no open socket for the request
    KOSIGNALING_ERR_INVALID_ARGUMENT = -2,
    KOSIGNALING_ERR_NO_ADDRESS = -3,      // Connect before SetServerAddress
    KOSIGNALING_ERR_BUSY = -4,            // already connecting or connected
    KOSIGNALING_ERR_NOT_INITIALISED = -5, // Init not called
};

// Address of one socket (1288 bytes).
struct wsocket_url_param {
    char url[1024];
    char reserved[64];
    int32_t heartbeat_time; // seconds between the server's pings; 0 = none
    int32_t connect_type;   // 0 enter, 1 start, 4 reconnect, 5 share code, 6 message channel
    char meeting_id[64];
    char global_meeting_id[64];
    char signal_extra[64];
};
static_assert(sizeof(wsocket_url_param) == 1288, "wsocket_url_param layout");
static_assert(offsetof(wsocket_url_param, heartbeat_time) == 0x440, "wsocket_url_param layout");
static_assert(offsetof(wsocket_url_param, meeting_id) == 0x448, "wsocket_url_param layout");
static_assert(offsetof(wsocket_url_param, global_meeting_id) == 0x488, "wsocket_url_param layout");
static_assert(offsetof(wsocket_url_param, signal_extra) == 0x4C8, "wsocket_url_param layout");

// ---------------------------------------------------------------------------
// Requests.

struct JoinMeetingParam {
    std::string request_id;
    std::string global_meeting_id;
    int64_t customer_id = 0;
    std::string device_id;
    int32_t device_type = 0;
    int32_t company_id = 0;
    int32_t join_type = 0; // 0 enter, 1 start, 4 re-join, 5 share code, 8 discussion group
    std::string meeting_id;
    std::string meeting_key;
    std::string nick_name;
    std::string reserved_text;
    int32_t meeting_type = 0;
    int32_t launch_type = 0;
    int32_t call_type = 0;
    int64_t subscriber_id = 0;
    std::string app_version_code;
    std::string app_version_name;
    std::string device_msg;
    std::string token;
    int32_t language_id = 0;
    int32_t join_meeting_mute = 0;
    int32_t join_video_mute = 0;
    int32_t join_leave_remind = 0;
    int32_t share_screen_directly = 0;
    int32_t remove_audio_mute = 0;
    int32_t camera_state = 0; // 1 off, 2 on
    int32_t mic_state = 0;    // 1 off, 2 on
    int32_t remind_receiver = 0;
    int32_t request_mode = 0;
    int32_t share_add_watermark = 0;
    int32_t reserved1 = 0;
    int32_t reserved4 = 0;
    int32_t not_meeting_remind = 0;
    int32_t reserved5 = 0;
    std::string reserved_text2;
    std::string reserved_text3;
    std::string product;
    std::string app_nick_name;
    std::string avatar_url;
    std::string open_id;
    std::string group_uid;
    std::string reserved_text4;
    int32_t reserved3 = 0;
    std::string reserved_text5;
    std::string reserved_text6;
    int32_t forbid_screenshot = 0;
    int32_t request_flag = 0;
    int32_t join_flag = 0;
    std::string reserved_text7;
    std::string reserved_text8;
};

struct LeaveMeetingParam {
    std::string request_id;
    std::string global_meeting_id;
    int32_t session_id = 0;
    int64_t customer_id = 0;
    std::string device_id;
    int32_t device_type = 0;
};

// Meeting events (01xxxx) and applications to the host (04xxxx).
struct MeetingEventParam {
    std::string request_id;
    std::string global_meeting_id;
    int32_t session_id = 0;
    int64_t customer_id = 0;
    std::string device_id;
    int32_t device_type = 0;
    std::string meeting_event;
    std::string meeting_event_param;
};

struct SigCustomer {
    int64_t customer_id = 0;
    std::string device_id;
    int32_t device_type = 0;
};

// Participant events (02xxxx) on a target attendee.
struct CustomerEventParam {
    std::string request_id;
    std::string global_meeting_id;
    int32_t session_id = 0;
    int64_t customer_id = 0;
    std::string device_id;
    int32_t device_type = 0;
    std::string customer_event;
    std::string customer_event_param;
    int64_t target_customer_id = 0;
    std::string target_device_id;
    int32_t target_device_type = 0;
    std::vector<SigCustomer> targets; // further targets; usually empty
};

// One attendee allowed to comment (event "030703").
struct SigBoardUser {
    std::string uuid;
    int32_t right = 0;
    std::string nick_name;
    int32_t state = 0;
};

// Attendee updates (03xxxx) of the local attendee.
struct CustomerInfoParam {
    std::string request_id;
    std::string global_meeting_id;
    int32_t session_id = 0;
    int64_t customer_id = 0;
    std::string device_id;
    int32_t device_type = 0;
    std::string customer_info_event;
    std::string customer_info_event_param;
    std::vector<SigBoardUser> board_users;
};

// Discussion-group applications (05xxxx).
struct DiscussApplyParam {
    std::string request_id;
    std::string global_meeting_id;
    int32_t session_id = 0;
    std::string req_uuid;
    std::string discuss_event;
    std::string discuss_event_param;
};

// Reply to another attendee's application or request.
struct PrivilegeReplyParam {
    std::string result_code; // "000000" agreed, else refused
    std::string result_detail;
    std::string request_id;  // the request being answered
    std::string global_meeting_id;
    int64_t customer_id = 0;
    std::string device_id;
    int32_t device_type = 0;
};

struct SigMessageItem {
    int32_t language = 0;
    int32_t message_type = 0; // 0 recognised text, 1 translation
    std::string message_body;
};

struct CustomerMessageParam {
    std::string request_id;
    std::string global_meeting_id;
    int32_t session_id = 0;
    int64_t customer_id = 0;
    std::string device_id;
    int32_t device_type = 0;
    std::string message_id;
    int64_t timestamp = 0; // seconds since 1970
    std::vector<SigMessageItem> items;
};

struct HeartbeatAnswer {
    std::string request_id;
    std::string global_meeting_id;
    int32_t session_id = 0;
    int64_t customer_id = 0;
    std::string device_id;
    int32_t device_type = 0;
    int32_t net_level = -1;
    int32_t stats[6] = {0, 0, 0, 0, 0, 0};
};

// ---------------------------------------------------------------------------
// Records handed to callbacks.

struct SigMeetingSettings {
    int32_t temp_enter_meeting_mode = 0;
    int32_t keep_camera_off = 0;
    int32_t share_watermark = 0;
    int32_t meeting_tips = 0;
    int64_t wide_value = 0;
    int32_t all_share_desktop = 0;
    int32_t allow_cancel_mute = 0;
    int32_t allow_open_camera = 0;
    int32_t meeting_type = 0;
    int32_t use_meeting_minutes = 0;
    SigCustomer creater;
    SigCustomer focus_screen;
    SigCustomer screen_share;
    SigCustomer window_share;
    SigCustomer board_share;
    int32_t share_code_refresh_interval = 0; // ms
    int32_t use_speech_recognition = 0;
    std::vector<int32_t> subtitle_languages;
    std::string meeting_theme;
    std::string meeting_pwd;
    int32_t set_remind_receiver = 0;
    std::string board_sdk;
    std::string board_room_code;
    int32_t en_board_edit = 0;
    int32_t reserved_value = 0;
    int32_t edit_control_limit = 0;
    int32_t current_edit_control = 0;
    int32_t not_meeting_remind = 0;
    std::string board_version;
    int32_t window_share_status = 0;
    int32_t forbid_screen_shot = 0;
    int32_t meeting_scope = 0;
    int32_t in_group_discussion = 0;
    int32_t translation_right = 0;
    int32_t summary_right = 0;
    int32_t meeting_lock = 0;
};

struct SigParticipant {
    SigCustomer customer;
    int32_t mic_state = 0;    // 1 off, 2 on
    int32_t camera_state = 0; // 1 off, 2 on
    std::string role;         // "HOST", "ADMIN", "VIEWER", ...
    int64_t join_time = 0;    // ms since 1970
    int32_t callType = 0;
    int32_t terminal_type = 0;
    std::string userName;     // UTF-8 display name
    std::string user_extra;
    int32_t identity = 0;     // 0 audience, 1 guest
    int32_t hand_up = 0;
    int32_t sharing = 0;
    int32_t has_camera = 0;
    int32_t has_mic = 0;
    std::string group_id;
    std::string avatar_url;
    std::string open_id;
    int32_t reserved = 0;
};

struct SigJoinMeetingResponse {
    std::string request_id;
    std::string result_code; // decimal: 0 joined, 100034 time-out, else an error
    std::string result_detail;
    std::string global_meeting_id;
    int32_t session_id = 0;
    std::string message_url; // address of the message channel
    int32_t participant_scale = 0;
    std::string customer_ip;
    SigMeetingSettings settings;
    SigCustomer customer;
    std::vector<SigParticipant> participants;
};

struct SigJoinMeetingBroadcast {
    std::string global_meeting_id;
    SigParticipant participant;
};

// Answers share one frame: the request id, result and meeting.
struct SigResponse {
    std::string request_id;
    std::string result_code;
    std::string result_detail;
    std::string global_meeting_id;
};

struct SigLeaveMeetingBroadcast {
    std::string global_meeting_id;
    int64_t customer_id = 0;
    std::string device_id;
    int32_t device_type = 0;
    int32_t leaveType = 0; // 0 left, 1 lost, 2 removed, 3 meeting ended
};

struct SigMeetingPrivilegeBroadcast {
    std::string request_id;
    std::string global_meeting_id;
    int64_t customer_id = 0; // who caused it
    std::string device_id;
    int32_t device_type = 0;
    std::string meeting_event;
    std::string meeting_event_param;
};

struct SigCustomerPrivilegeBroadcast {
    std::string request_id; // leading text
    std::string global_meeting_id;
    int64_t customer_id = 0; // who caused it
    std::string device_id;
    int32_t device_type = 0;
    std::string customer_event;
    std::string customer_event_param;
    int64_t target_customer_id = 0;
    std::string target_device_id;
    int32_t target_device_type = 0;
};

struct SigCustomerInfoUpdateResponse {
    std::string request_id;
    std::string result_code;
    std::string result_detail;
    std::string global_meeting_id;
    std::string share_code;
    std::string message_url;
};

struct SigShareEntry {
    std::string text;
    SigCustomer customer;
};

struct SigCustomerInfoUpdateBroadcast {
    std::string request_id; // leading text
    std::string global_meeting_id;
    int64_t customer_id = 0;
    std::string device_id;
    int32_t device_type = 0;
    std::string customer_info_event;
    std::string customer_info_event_param;
    std::vector<SigShareEntry> share_list;
};

// An application that reached this attendee (as host).
struct SigCustomerPrivilegeApply {
    std::string request_id; // leading text; quote it in the reply
    std::string global_meeting_id;
    int64_t customer_id = 0; // applicant
    std::string device_id;
    int32_t device_type = 0;
    std::string meeting_event;
    std::string meeting_event_param;
};

struct SigCustomerPrivilegeApplyResponse {
    std::string request_id;
    std::string result_code;
    std::string result_detail;
    std::string global_meeting_id;
    int64_t customer_id = 0; // who replied
    std::string device_id;
    int32_t device_type = 0;
};

struct SigCustomerPrivilegeApplyBroadcast {
    std::string request_id;  // first text
    std::string result_code; // second text
    std::string global_meeting_id;
    int64_t apply_customer_id = 0;
    std::string apply_device_id;
    int32_t apply_device_type = 0;
    int64_t reply_customer_id = 0;
    std::string reply_device_id;
    int32_t reply_device_type = 0;
    std::string meeting_event;
    std::string meeting_event_param;
};

struct SigCustomerMessageResponse {
    std::string request_id;
    std::string result_code;
    std::string result_detail;
    std::string global_meeting_id;
    std::string message_id;
};

struct SigCustomerMessageBroadcast {
    std::string global_meeting_id;
    int64_t customer_id = 0; // sender
    std::string device_id;
    int32_t device_type = 0;
    std::string message_id;
    int64_t timestamp = 0;
    std::vector<SigMessageItem> items;
};

struct SigDiscussPrivilegeApply {
    std::string request_id;
    std::string global_meeting_id;
    std::string req_uuid;
    std::string discuss_event;
    std::string discuss_event_param;
};

struct SigDiscussPrivilegeApplyBroadcast {
    std::string request_id;
    std::string result_code;
    std::string global_meeting_id;
    std::string req_uuid;
    std::string discuss_event;
    std::string discuss_event_param;
};

// A server notice the client has no use for (slot 7).
struct SigNotice {
    std::string global_meeting_id;
    std::string text;
};

// ---------------------------------------------------------------------------

class IKoSignalingCallback {
public:
    virtual ~IKoSignalingCallback() = default;                                          // 0
    virtual void OnConnected() = 0;                                                     // 1
    virtual void OnDisconnected(bool requested) = 0;                                    // 2
    virtual void OnMessageChannelOpened() = 0;                                          // 3
    virtual void OnMessageChannelClosed(bool requested) = 0;                            // 4
    virtual void OnJoinMeetingResponse(SigJoinMeetingResponse* resp) = 0;               // 5
    virtual void OnJoinMeetingBroadcast(SigJoinMeetingBroadcast* bc) = 0;               // 6
    virtual void OnServerNotice(SigNotice* notice) = 0;                                 // 7
    virtual void OnLeaveMeetingResponse(SigResponse* resp) = 0;                         // 8
    virtual void OnLeaveMeetingBroadcast(SigLeaveMeetingBroadcast* bc) = 0;             // 9
    virtual void OnMeetingPrivilegeManageResponse(SigResponse* resp) = 0;               // 10
    virtual void OnMeetingPrivilegeManageBroadcast(SigMeetingPrivilegeBroadcast* bc) = 0; // 11
    virtual void OnCustomerPrivilegeManageResponse(SigResponse* resp) = 0;              // 12
    virtual void OnCustomerPrivilegeManageBroadcast(SigCustomerPrivilegeBroadcast* bc) = 0; // 13
    virtual void OnCustomerInfoUpdateResponse(SigCustomerInfoUpdateResponse* resp) = 0; // 14
    virtual void OnCustomerInfoUpdateBroadcast(SigCustomerInfoUpdateBroadcast* bc) = 0; // 15
    virtual void OnCustomerPrivilegeApply(SigCustomerPrivilegeApply* apply) = 0;        // 16
    virtual void OnCustomerPrivilegeApplyResponse(SigCustomerPrivilegeApplyResponse* resp) = 0; // 17
    virtual void OnCustomerPrivilegeApplyBroadcast(SigCustomerPrivilegeApplyBroadcast* bc) = 0; // 18
    virtual void OnCustomerMessageResponse(SigCustomerMessageResponse* resp) = 0;       // 19
    virtual void OnCustomerMessageBroadcast(SigCustomerMessageBroadcast* bc) = 0;       // 20
    virtual void OnDiscussPrivilegeApply(SigDiscussPrivilegeApply* apply) = 0;          // 21
    virtual void OnDiscussPrivilegeApplyResponse(SigResponse* resp) = 0;                // 22
    virtual void OnDiscussPrivilegeApplyBroadcast(SigDiscussPrivilegeApplyBroadcast* bc) = 0; // 23
    virtual void OnHeartbeatPingRequest() = 0;                                          // 24
    virtual void OnHeartbeatPong(SigResponse* pong) = 0;                                // 25
    virtual void OnServerEvent(SigNotice* notice, int32_t code) = 0;                    // 26
};

class IKoSignaling {
public:
    virtual int32_t Init(const char* log_dir) = 0;                                   // 0
    virtual int32_t SetServerAddress(const wsocket_url_param* address) = 0;          // 1
    virtual int32_t SetCallback(IKoSignalingCallback* callback) = 0;                 // 2
    virtual int32_t Connect() = 0;                                                   // 3
    virtual int32_t Disconnect() = 0;                                                // 4
    virtual int32_t GetConnectState() = 0;                                           // 5: 0 closed, 1 connecting, 2 open
    virtual int32_t JoinMeeting(const JoinMeetingParam* param) = 0;                  // 6
    virtual int32_t LeaveMeeting(const LeaveMeetingParam* param) = 0;                // 7
    virtual int32_t MeetingPrivilegeManage(const MeetingEventParam* param) = 0;      // 8
    virtual int32_t CustomerPrivilegeManage(const CustomerEventParam* param) = 0;    // 9
    virtual int32_t CustomerInfoUpdate(const CustomerInfoParam* param) = 0;          // 10
    virtual int32_t CustomerPrivilegeApply(const MeetingEventParam* param) = 0;      // 11
    virtual int32_t DiscussPrivilegeApply(const DiscussApplyParam* param) = 0;       // 12
    virtual int32_t CustPrivilegeReply(const PrivilegeReplyParam* param) = 0;        // 13
    virtual int32_t OpenMessageChannel(const wsocket_url_param* address) = 0;        // 14
    virtual int32_t CloseMessageChannel() = 0;                                       // 15
    virtual int32_t SendCustomerMessage(const CustomerMessageParam* param) = 0;      // 16
    virtual int32_t SendHeartbeatAnswer(const HeartbeatAnswer* answer) = 0;          // 17

protected:
    ~IKoSignaling() = default;
};

extern "C" {
KOSIGNALING_EXPORT IKoSignaling* GetSignalingInstance();
KOSIGNALING_EXPORT void DestroySignalingInstance();
}
