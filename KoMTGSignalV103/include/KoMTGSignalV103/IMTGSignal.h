/*
 * Defines the contract by which a caller drives meeting signalling and hears back. Requests go in
 * through IMTGSignal, whose return value tells only whether a request was taken; the outcomes
 * arrive through the sink given to SetCallback. Both sides exchange C++ objects directly, so they
 * must be built with the same record layouts, the same order of virtual methods and a compatible
 * standard library. Some records own their contents through strings and vectors, others hold fixed
 * arrays or raw pointers, and that decides how a sink may copy them.
 */
#pragma once
// The meeting signalling adapter's interface: the adapter object IMTGSignal,
// the sink IMTGSignalCallback that the caller implements, and the records they
// exchange. One declaration, shared by the adapter and its caller.
//
// Records handed to the sink belong to the adapter and are valid during the
// call only, unless noted (module-wide result records until they are next
// written, result lists until ReleaseResult).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#if defined(KOMTGSIGNAL_BUILD)
// Keeps the two entry functions visible when the library is built with hidden symbols by default.
#define KOMTGSIGNAL_EXPORT __attribute__((visibility("default")))
#else
#define KOMTGSIGNAL_EXPORT
#endif

// ---------------------------------------------------------------------------
// Identity of one attendee: equal when all three fields are equal.
struct CCustomerInfo {
    // One customer on two devices is two attendees: 7 with device "a" and 7 with device "b"
    // differ. No comparison operator is declared here, so code that compares must check the three
    // fields itself.
    int32_t customer_id = 0;
    std::string device_id;
    int32_t device_type = 0;
};

// Identity of the client, sent with every web request.
struct MTGPublicParams {
    // These fields have no initialisers, so a local variable holds undefined values until it is
    // filled; create it with {} to start from zeros and empty texts.
    int32_t net_flag;
    int32_t app_env;
    int32_t customer_id;
    int32_t subscriber_id;
    // Like the other fixed texts, it has to keep room for the closing zero: 64 bytes hold 63 bytes
    // of text.
    char device_id[64];
    int32_t device_type;
    int32_t language;
    char app_package_name[64];
    char app_version_name[32];
    char app_version_code[32];
    char app_version[32];
    char reserved_text[32];
    char device_ext[64];
    char token[256];
    char product_code[64];
};

// ---------------------------------------------------------------------------
// Meeting request (start or enter by meeting id).
struct MTGRequestParam {
    // Mixes std::string members with fixed arrays, so it must be copied by assignment. Clearing it
    // with memset would destroy the strings; the initialisers already give zeros and empty texts.
    int32_t customer_id = 0;
    std::string device_id;
    int32_t device_type = 0;
    char meeting_id[64] = {};
    char meeting_password[64] = {};
    int32_t company_id = 0;
    int32_t join_type = 0; // 0 enter, 1 start
    int32_t customer_right_id = 0;
    int32_t customer_right_type = 0;
    // The limit is in bytes, not characters: 63 usable bytes hold 63 ASCII letters, but just 21
    // Chinese characters of three bytes each in UTF-8. Cutting in the middle of a character leaves
    // broken text.
    char nick_name[64] = {};
    int32_t meeting_type = 0;
    int32_t launch_type = 0;
    int32_t appoint_id = 0;
    int32_t call_type = 0;
    int32_t use_meeting_minutes = 0;
    int32_t subscriber_id = 0;
    char app_version_code[32] = {};
    char app_version_name[32] = {};
    char device_msg[64] = {};
    char token[256] = {};
    int32_t join_meeting_mute = 0;
    int32_t join_video_mute = 0;
    int32_t share_add_watermark = 0;
    int32_t reserved1 = 0;
    int32_t join_leave_remind = 0;
    int32_t share_screen_directly = 0;
    int32_t remove_audio_mute = 0;
    int32_t language_id = 0;
    int32_t reserved2 = 0;
    int32_t remind_receiver = 0;
    int32_t request_mode = 0;
    // With these defaults a reconnect period is as long as 60 / 5 = 12 heartbeat intervals; keep
    // the proportion in mind when changing either one.
    int32_t reconnect_timeout = 60; // seconds
    int32_t heartbeat_time = 5;     // seconds
    int32_t meeting_scope = 0;
    int32_t not_meeting_remind = 0;
    char title[128] = {};
    std::string product;
    std::string app_nick_name;
    std::string avatar_url;
    std::string open_id;
    std::string group_uid;
    int32_t reserved3 = 0;
    int32_t forbid_screenshot = 0;
    int32_t request_flag = 0;
    // Wider than customer_id and separate from it; passing it through an int32_t would lose values
    // above 2147483647.
    int64_t custom_id = 0;
};

// Meeting request by share code.
struct MTGSharedRequestParam {
    int32_t customer_id = 0;
    std::string device_id;
    // The default 0 lies outside the stated range, so the caller has to set this field.
    int32_t device_type = 0; // 1 to 9
    char share_code[64] = {};
    char nick_name[64] = {};
    int32_t subscriber_id = 0;
    char app_version_code[32] = {};
    char app_version_name[32] = {};
    char device_msg[64] = {};
    char token[256] = {};
    int32_t language_id = 0;
};

// The requested meeting, delivered by OnRequestMeeting; one module-wide record.
struct MTGInfo {
    // As the record is shared by the whole module, a sink that keeps the pointer sees a later
    // meeting's data in it. Assigning the struct copies everything, since it holds arrays and
    // numbers and no pointers.
    char global_meeting_id[64];
    char meeting_id[64];
    char meeting_key[128];
    char service_id[64];
    char service_key[128];
    char room_name[64];
    int32_t enter_way; // 0 meeting id, 1 share code
    char board_service_id[64];
    char board_service_key[128];
    char company_name[128];
    char rtc_area_code[16];
    char rtc_room_server[64];
    int32_t rtc_room_use_https;
};

// ---------------------------------------------------------------------------
// Join answer and meeting broadcasts.
struct MTGSettings {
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
    // This and the four identities after it name a single device each, so compare all three
    // fields: the customer number alone would also match the same person's other devices.
    CCustomerInfo creater;
    CCustomerInfo focus_screen;
    CCustomerInfo screen_share;
    CCustomerInfo window_share;
    CCustomerInfo board_share;
    // Milliseconds, unlike the second-based time-outs of MTGRequestParam: half a minute is 30000
    // here and 30 there.
    int32_t share_code_refresh_interval = 0; // ms
    int32_t use_speech_recognition = 0;
    // May hold no language, one or both; {0, 1} stands for Chinese and English together. Check for
    // an empty list before reading the first element.
    std::vector<int32_t> subtitle_languages; // 0 Chinese, 1 English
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

struct MTGParticipant {
    CCustomerInfo customer;
    int32_t mic_state = 0;
    int32_t camera_state = 0;
    // The default 0 is none of the three listed roles, so a record nobody filled can be told from
    // a real one.
    int32_t role = 0; // 1 "HOST", 2 "ADMIN", 3 any other
    int64_t join_time = 0;
    int32_t callType = 0;
    int32_t terminal_type = 0;
    std::string userName;
    std::string user_extra;
    // Here the default 0 already means audience, so an unfilled value cannot be told from a real
    // one.
    int32_t identity = 0; // 0 audience, 1 guest
    int32_t hand_up = 0;
    int32_t sharing = 0;
    int32_t has_camera = 0;
    int32_t has_mic = 0;
    std::string group_id;
    std::string avatar_url;
    std::string open_id;
    int32_t reserved = 0;
};

struct JoinedMTGResponse {
    // The codes are texts, so compare them as strings; an empty code is not "0" and does not mean
    // joined. The strings, settings and participants are held by value, so copying the record
    // gives one that stays valid after the callback.
    std::string result_code; // "0" joined, "100034" time-out
    std::string result_detail;
    std::string global_meeting_id;
    // A number of its own beside the list; loops have to go by participants.size().
    int32_t participant_scale = 0;
    std::string customer_ip;
    MTGSettings settings;
    CCustomerInfo customer;
    std::vector<MTGParticipant> participants;
};

struct JoinedMTGBroadcast {
    // Carries one full participant record, whereas the matching LeftMTGBroadcast carries just the
    // identity, so what a sink wants to show about someone who left must be remembered from here
    // or from the join answer.
    std::string global_meeting_id;
    MTGParticipant participant;
};

struct RespParam {
    // Travels both ways: the adapter fills it for OnLeaveMTGResponse, and the caller fills it for
    // CustPrivilegeReply.
    std::string result_code;
    std::string result_detail;
};

struct LeftMTGBroadcast {
    // The same three fields as CCustomerInfo, but loose; put them into one before looking up the
    // attendee, so that a person's other device is not removed by mistake.
    int32_t customer_id = 0;
    std::string device_id;
    int32_t device_type = 0;
    int32_t leaveType = 0;
};

struct PrivilegeResponse {
    // Serves two answers, OnMeetingPrivilegeManageResponse and OnCustomerPrivilegeApplyResponse.
    // It has no request id, so the event code is what links it to a request.
    std::string result_code;
    std::string result_detail;
    std::string event_code;
    std::string event_params;
};

struct MeetingPrivilegeBroadcast {
    CCustomerInfo customer;
    std::string event_code;
    std::string event_param;
    std::string left_time;
};

struct CustomerPrivilegeResponse {
    // Unlike PrivilegeResponse it has a request id, which tells apart two pending requests with
    // the same event code.
    std::string request_id;
    std::string result_code;
    std::string result_detail;
    std::string event_code;
    std::string event_params;
};

struct CustomerPrivilegeBroadcast {
    // The person acted upon is not in this record: the sink gets that identity as the separate
    // target argument, which has to be copied as well if the event is handled later.
    CCustomerInfo customer;
    std::string request_id; // the library's leading text
    std::string event_code;
    std::string event_param;
};

// ---------------------------------------------------------------------------
// Attendee updates, applications and messages.
struct CustomerInfoUpdateResponse {
    std::string result_code;
    std::string result_detail;
    std::string event_code;
    std::string event_params;
    std::string share_code;
};

struct MTGShareEntry {
    std::string text;
    CCustomerInfo customer;
};

struct CustomerInfoUpdateBroadcast {
    CCustomerInfo customer;
    std::string event_code;
    std::string event_param;
    // Each entry pairs a text with an identity of its own, which need not be the customer named at
    // the top of the record.
    std::vector<MTGShareEntry> share_entries;
};

struct CustPrivilegeApply {
    CCustomerInfo customer;
    // CustPrivilegeReply asks for a request id, so a sink that lets the user decide later must
    // keep a copy of this text beyond the callback.
    std::string request_id; // the library's leading text
    std::string event_code;
    std::string event_param;
};

struct PrivilegeBroadcast {
    CCustomerInfo customer;
    std::string request_id;  // the library's first text
    std::string result_code; // the library's second text
    std::string event_code;
    std::string event_param;
    // A second id beside request_id; the two are separate texts and must not be swapped when
    // matching an answer.
    std::string req_uuid;
};

struct MTGMessageInfo {
    int32_t language = 0;
    // A spoken sentence with one translation takes two items, the first of type 0 and the second
    // of type 1, so a list of items is not a list of sentences.
    int32_t message_type = 0; // 0 recognised text, 1 translation
    std::string message_body;
};

struct MessageResponse {
    std::string result_code;
    std::string result_detail;
    // MTGMessageReq has an id under the same name, by which a caller with several messages under
    // way can match the answers.
    std::string message_id;
};

struct MTGCustomerMessageBroadcast {
    CCustomerInfo customer;
    std::string message_id;
    int64_t timestamp = 0;
    std::vector<MTGMessageInfo> items;
};

// Requests of the in-meeting operations.
struct MTGEventReq {
    std::string request_id;
    std::string event_code;
    std::string event_params;
};

struct BoardUserInfo {
    std::string uuid;
    int32_t right = 0;
    std::string nick_name;
    int32_t state = 0;
};

struct MTGInfoUpdateReq {
    std::string request_id;
    std::string event_code;
    std::string event_params;
    // Leave the list empty for other events. The vector holds its users by value, so the caller
    // has nothing to release.
    std::vector<BoardUserInfo> board_users; // event "030703" only
};

struct MTGMessageReq {
    std::string message_id;
    // A clock that counts milliseconds has to be divided by 1000 first: 5400000 ms are 5400 s.
    int64_t timestamp = 0; // seconds since 1970
    std::vector<MTGMessageInfo> items;
};

struct stNetStats {
    // The six values are told apart by position alone, and none has an initialiser, so fill all of
    // them before passing the record to UpdateAppNetStats.
    int32_t values[6];
};

// ---------------------------------------------------------------------------
// Web requests: user information, contacts, configuration.
struct MTGUserInfo {
    // Numbers and fixed arrays throughout, so a plain assignment keeps the whole record beyond the
    // callback.
    int32_t status;
    char nickname[128];
    char roomid[64];
    int32_t company_id;
    char company_name[128];
    int32_t right_type;
    int32_t right_id;
    int64_t right_expired;
    int32_t right_capacity;
    int32_t right_subtitle;
    int32_t duration_unlimited;
    int32_t single_duration;
    int32_t reserved_a;
    char fixed_meeting_url[512];
    char reserved_b[24];
    int32_t discuss_capacity;
    int32_t translate_right;
    int32_t summary_right;
    char group_id[64];
    char token[256];
    int64_t reserved_time;
    int32_t reserved_value;
    char assist_id[32];
    char reserved_text[64];
    char group_uid[64];
};

struct MTGContact {
    int32_t entry_id;
    int32_t customer_id;
    char nickname[64];
    char second_text[16];
};

struct MTGContactsInfo {
    // Same type as the lastVersion argument of GetContactsInfo, so it can be handed back there
    // without a conversion.
    uint64_t last_version;
    int32_t reserved;
    int32_t sid;
    char text[128];
    int32_t num_members;
    // Points to num_members entries. Copying the struct copies the pointer and not the contacts,
    // so copy the entries themselves before ReleaseResult(1); with a count of 0 there is nothing
    // to read.
    MTGContact* members; // owned by the adapter until ReleaseResult(1)
};

struct MTGSysConfig {
    // Close to 13 kB in one block because of the fixed texts, so pass it by pointer and avoid
    // needless copies on small thread stacks. It contains no pointers, so one assignment keeps all
    // of it.
    int64_t last_version;
    int32_t service_report_interval;
    int32_t reconnect_timeout;
    int32_t heartbeat_time;
    int32_t max_members;
    char invitation_url[1024];
    char tips_ask_service[1024];
    char config_text[1024];
    char feedback_issues[2560];
    char auto_log_report[1024];
    char private_room_range[256];
    char private_sharecode_range[32];
    char pwd_limit[8];
    char ms_speech_region[64];
    char ms_speech_key[256];
    char ms_translator_url[1024];
    char ms_translator_key[256];
    char ms_translator_region[64];
    char reserved_c[1024];
    char select_roomrange_tips[1024];
    char reserved_d[1024];
    char assistant_url[512];
    char mac_upgrade[8];
    // A text and not a flag: testing the array itself in a condition is true whatever it holds, so
    // look at its characters.
    char use_random_meeting_id[8];
    char kochat_app_id[64];
    char kochat_app_url[512];
    char reserved_e[128];
};

// ---------------------------------------------------------------------------
// Appointments, history and short links.
struct MTGAttendee {
    int32_t customer_id;
    char nickname[64];
    char mobile[16];
    int32_t value_1;
    int32_t value_2;
};

struct MTGAppointmentParam {
    // Used for adding as well as for updating an appointment. There are no initialisers, so start
    // from {} or the fields left out carry random values.
    int32_t appointment_id;
    int32_t customer_id;
    char theme[128];
    int64_t start_time;
    int64_t end_time;
    int32_t company_id;
    char extra_text[64];
    int32_t meeting_type;
    char meeting_password[64];
    int32_t is_send_sms;
    int32_t is_mute;
    int32_t options[3];
    int32_t num_attendees;
    // The caller's own array, with num_attendees entries. Count and pointer have to agree, and the
    // array must live at least until the call returns.
    MTGAttendee* attendees;
};

struct MTGAppointment {
    int32_t appointment_id;
    int32_t customer_id;
    char customer_nickname[64];
    char theme[128];
    int64_t start_time;
    int64_t end_time;
    char meeting_id[64];
    int32_t meeting_type;
    char meeting_password[64];
    int32_t values[5];
    int32_t num_attendees;
    // A second level of pointers: keeping an appointment means copying its attendees too, not just
    // the entry of the outer list.
    MTGAttendee* attendees;
};

struct MTGAppointmentsInfo {
    int32_t count;
    MTGAppointment* appointments; // owned by the adapter until ReleaseResult(2)
};

struct MTGHistoryItem {
    int32_t meeting_no;
    int32_t customer_id;
    char customer_nickname[64];
    char theme[128];
    int64_t start_time;
    int64_t end_time;
    int32_t history_type;
    char detail_text[1024];
    int32_t num_attendees;
    // Nested as in MTGAppointment, so copy these entries as well before the history list is
    // released.
    MTGAttendee* attendees;
};

struct MTGHistoryInfo {
    // Text, as is the startTime argument of GetMeetingHistoryInfo, whereas the items give their
    // times as 64-bit numbers.
    char next_start_time[16];
    int32_t count;
    MTGHistoryItem* items; // owned by the adapter until ReleaseResult(3)
};

struct MTGShortUrl {
    char short_url[1024];
    char extra[8];
};

// ---------------------------------------------------------------------------
// The sink: implemented by the caller; called on any thread.
class IMTGSignalCallback {
public:
    // The trailing numbers are the positions in the virtual table, 0 to 36. A call goes by
    // position, so inserting or moving a method makes a separately built side call the wrong one.
    // As calls come on any thread, a sink that updates a window has to copy the record and pass
    // the copy to its own thread.
    virtual void OnRequestMeeting(MTGInfo* info) = 0;                                                        // 0
    virtual void OnJoinedMeeting(JoinedMTGResponse* resp) = 0;                                               // 1
    virtual void OnStatus(int32_t status, int32_t value, int32_t funId) = 0;                                 // 2
    virtual void OnMeetingOnGoing(const char* meetingId, const char* theme) = 0;                             // 3
    virtual void OnJoinedMTGBroadcast(JoinedMTGBroadcast* bc) = 0;                                           // 4
    virtual void OnLeaveMTGResponse(RespParam* resp) = 0;                                                    // 5
    virtual void OnLeftMTGBroadcast(LeftMTGBroadcast* bc) = 0;                                               // 6
    virtual void OnMeetingPrivilegeManageResponse(PrivilegeResponse* resp) = 0;                              // 7
    virtual void OnMeetingPrivilegeManageBroadcast(MeetingPrivilegeBroadcast* bc) = 0;                       // 8
    virtual void OnCustomerPrivilegeManageResponse(CustomerPrivilegeResponse* resp, CCustomerInfo* target) = 0; // 9
    virtual void OnCustomerPrivilegeManageBroadcast(CustomerPrivilegeBroadcast* bc, CCustomerInfo* target) = 0; // 10
    virtual void OnCustomerInfoUpdateResponse(CustomerInfoUpdateResponse* resp) = 0;                         // 11
    virtual void OnCustomerInfoUpdateBroadcast(CustomerInfoUpdateBroadcast* bc, CCustomerInfo* master) = 0;  // 12
    virtual void OnCustomerPrivilegeApply(CustPrivilegeApply* apply) = 0;                                    // 13
    virtual void OnCustomerPrivilegeApplyResponse(PrivilegeResponse* resp, CCustomerInfo* replier) = 0;      // 14
    virtual void OnCustomerPrivilegeApplyBroadcast(PrivilegeBroadcast* bc, CCustomerInfo* replier) = 0;      // 15
    virtual void OnCustomerMessageResponse(MessageResponse* resp) = 0;                                       // 16
    virtual void OnCustomerMessageBroadcast(MTGCustomerMessageBroadcast* bc) = 0;                            // 17
    virtual void OnGetSysConfig(MTGSysConfig* config) = 0;                                                   // 18
    virtual void OnSignalGetUserInfo(MTGUserInfo* info) = 0;                                                 // 19
    virtual void OnModifyNickname(bool success) = 0;                                                         // 20
    virtual void OnWriter(int32_t level, const char* text) = 0;                                              // 21
    // The one sink method that returns something: it fills level through the reference and gives a
    // result as well. The calling thread waits for it, so it should not block.
    virtual int32_t OnGetNetLevelStatus(int& level) = 0;                                                     // 22
    virtual void OnGetContactsInfo(MTGContactsInfo* info) = 0;                                               // 23
    virtual void OnMessageChannelOpened() = 0;                                                               // 24
    virtual void OnMessageChannelClosed(bool requested) = 0;                                                 // 25
    // Brings no appointment id, so the list from GetMeetingAppointments is the place to learn the
    // new one.
    virtual void OnAddMeetingAppointment(int32_t error) = 0;                                                 // 26
    virtual void OnGetMeetingAppointment(MTGAppointmentsInfo* info) = 0;                                     // 27
    // Gives an error number, while the deletion answer gives a success flag, so the two cannot
    // share one truth test.
    virtual void OnUpdateMeetingAppointment(int32_t appointmentId, int32_t error) = 0;                       // 28
    virtual void OnDeleteMeetingAppointment(int32_t appointmentId, bool success) = 0;                        // 29
    virtual void OnGetMeetingHistoryInfo(MTGHistoryInfo* info) = 0;                                          // 30
    virtual void OnDownloadMeetingNotes(bool success) = 0;                                                   // 31
    virtual void OnGetShortUrl(MTGShortUrl* url) = 0;                                                        // 32
    virtual void OnSetMeetingCompanyName(char* name) = 0;                                                    // 33
    virtual void OnSetMeetingRoomName(char* name) = 0;                                                       // 34
    virtual void OnSetMaingGlobalMeetingId(char* id) = 0;                                                    // 35
    virtual void OnSetMainMeetingId(char* id) = 0;                                                           // 36

protected:
    // Protected, so nobody can delete a sink through this interface: it stays with whoever made
    // it. Not virtual, so it takes no place in the table and the first method keeps position 0.
    ~IMTGSignalCallback() = default;
};

// The adapter. Bool results: true = accepted or started; int32 results: 0 on
// success, -1 (or the signalling library's error) on refusal.
class IMTGSignal {
public:
    virtual int32_t Init(const char* logDir) = 0;                                                            // 0
    // The adapter cannot own the sink, so the caller must keep it alive for as long as calls may
    // arrive. Set it before the first request, or there is nowhere to deliver the answer.
    virtual void SetCallback(IMTGSignalCallback* sink) = 0;                                                  // 1
    virtual bool SetPublicParametor(MTGPublicParams* params, int32_t flag) = 0;                              // 2
    // True means that the request was accepted, not that the meeting was found; the meeting itself
    // comes with OnRequestMeeting.
    virtual bool RequestMeeting(MTGRequestParam* request) = 0;                                               // 3
    virtual bool RequestSharedMeeting(MTGSharedRequestParam* request) = 0;                                   // 4
    // The string is passed by value between separately built modules, so both need the same
    // std::string layout.
    virtual bool JoinMeetingWithPassword(std::string password) = 0;                                          // 5
    virtual bool JoinDiscussGroup(std::string meetingId, std::string globalMeetingId, std::string roomName,
                                  bool groupFlag, int32_t camera, int32_t microphone, std::string nickname) = 0; // 6
    virtual bool ModifyNickname(int32_t customerId, const char* nickname) = 0;                               // 7
    virtual bool GetUserInfo(int32_t customerId, int32_t retry) = 0;                                         // 8
    virtual bool GetMeetingHistoryInfo(int32_t customerId, const char* startTime, int32_t type) = 0;         // 9
    // Zero is success here, the reverse of the bool methods: a plain if on the result is entered
    // when the request was refused with -1.
    virtual int32_t LeaveMeetingReq() = 0;                                                                   // 10
    virtual void ForceLeaveMeetingReq() = 0;                                                                 // 11
    virtual bool CheckPrivilege(int32_t index) = 0;                                                          // 12
    virtual int32_t MeetingPrivilegeManage(MTGEventReq* req, CCustomerInfo* customer) = 0;                   // 13
    virtual int32_t CustomerPrivilegeManage(MTGEventReq* req, CCustomerInfo* target) = 0;                    // 14
    virtual int32_t CustomerInfoUpdate(MTGInfoUpdateReq* req) = 0;                                           // 15
    virtual int32_t CustomerPrivilegeApply(MTGEventReq* req) = 0;                                            // 16
    virtual int32_t DiscussPrivilegeApply(MTGEventReq* req) = 0;                                             // 17
    virtual int32_t CustPrivilegeReply(RespParam* resp, std::string requestId) = 0;                          // 18
    virtual int32_t SendCustomerMessage(MTGMessageReq* req) = 0;                                             // 19
    virtual bool GetContactsInfo(int32_t customerId, uint64_t lastVersion) = 0;                              // 20
    virtual bool AddMeetingAppointment(MTGAppointmentParam* param) = 0;                                      // 21
    // The start is unsigned here but signed in MTGAppointment, so a negative time would turn into
    // a huge one.
    virtual bool GetMeetingAppointments(int32_t customerId, uint64_t startTime) = 0;                         // 22
    // Kind 1 frees the contacts, 2 the appointments and 3 the history. Pointers into the released
    // list are dead afterwards, so call it once everything needed has been copied.
    virtual void ReleaseResult(int32_t kind) = 0;                                                            // 23
    virtual bool UpdateMeetingAppointment(MTGAppointmentParam* param) = 0;                                   // 24
    virtual bool DeleteMeetingAppointment(int32_t appointmentId) = 0;                                        // 25
    virtual bool GetShortURL(const char* longUrl, int32_t option) = 0;                                       // 26
    virtual void UpdateAppNetStats(stNetStats* stats) = 0;                                                   // 27

protected:
    // Callers cannot delete the adapter through this pointer; DestroyMTGSignalInstance is the way
    // to end it.
    ~IMTGSignal() = default;
};

extern "C" {
// C linkage keeps the plain function name, so the symbol can also be looked up by name in a
// library loaded at run time.
KOMTGSIGNAL_EXPORT IMTGSignal* GetMTGSignalInstance();
// Pointers obtained from GetMTGSignalInstance must not be used after this call, so drop them
// together with it.
KOMTGSIGNAL_EXPORT void DestroyMTGSignalInstance();
}
