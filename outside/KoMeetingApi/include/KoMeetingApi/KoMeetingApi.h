#pragma once
// KoMeetingApi: the meeting web service's client library.
//
// Every function returns int: 0 = success, else an error number (below, or a
// number the service answered). The last argument of a request is a completion
// `void(int operation, int error)`: null makes the call blocking (the result
// record is filled when the call returns); otherwise the call returns 0 at once
// once the request is queued, and the library later calls the completion on
// its own thread with the operation number and the error (0 = success). The
// result record must then stay valid until the completion has run.
//
// Lists inside a result record belong to the library until the matching
// release call; callers copy what they keep first. Calls may come from several
// threads at once and from inside a completion. After MeetingApi_Destroy no
// completion is called any more.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#if defined(KOMEETINGAPI_BUILD)
#define KOMEETINGAPI_EXPORT __attribute__((visibility("default")))
#else
#define KOMEETINGAPI_EXPORT
#endif

typedef void (*MeetingApiCompletion)(int operation, int error);
typedef void (*MeetingApiProgress)(int position, int total);

// Operation numbers handed to completions.
enum MeetingApiOperation {
    MEETINGAPI_OP_GET_MEETING_INFO = 1,
    MEETINGAPI_OP_MODIFY_NICKNAME = 2,
    MEETINGAPI_OP_GET_SYS_CONFIGURATION = 3,
    MEETINGAPI_OP_GET_USER_INFO = 4,
    MEETINGAPI_OP_GET_CONTACTS_INFO = 5,
    MEETINGAPI_OP_DELETE_APPOINTMENT = 6,
    MEETINGAPI_OP_ADD_APPOINTMENT = 7,
    MEETINGAPI_OP_UPDATE_APPOINTMENT = 8,
    MEETINGAPI_OP_GET_APPOINTMENTS_INFO = 9,
    MEETINGAPI_OP_GET_MEETING_HISTORY_INFO = 10,
    MEETINGAPI_OP_DOWNLOAD_MEETING_NOTES = 11,
    MEETINGAPI_OP_GET_SHORT_URL = 12,
    MEETINGAPI_OP_GET_SHARED_MEETING_INFO = 13,
    MEETINGAPI_OP_GET_ATTEND_LIST = 14,
    MEETINGAPI_OP_GET_APPOINT_INFO_BY_UNICODE = 15,
    MEETINGAPI_OP_RELATE_ATTEND_LIST = 16,
    MEETINGAPI_OP_DNS_QUERY = 17,
    MEETINGAPI_OP_UPLOAD_LOG_FILE = 18,
    MEETINGAPI_OP_DELETE_MEETING_HISTORY_INFO = 19,
};

// Error numbers of the library itself; the service's own numbers (10002,
// 10004, 10200, 100002, 100045, 100054, ...) are passed through unchanged.
enum MeetingApiError {
    MEETINGAPI_OK = 0,
    MEETINGAPI_ERR_GENERAL = 1000,        // transport failure, service unreachable
    MEETINGAPI_ERR_TRANSIENT = 1001,      // service busy: repeating the call may succeed
    MEETINGAPI_ERR_INVALID_ARGUMENT = 1003,
    MEETINGAPI_ERR_NOT_INITIALISED = 1011, // MeetingApi_Init not called, or destroyed
    MEETINGAPI_ERR_NO_PUBLIC_PARAMETERS = 1012,
    MEETINGAPI_ERR_TOKEN_INVALID = 10002,
    MEETINGAPI_ERR_NOT_FOUND = 10004,
    MEETINGAPI_ERR_NO_RIGHT = 10200,
};

// ---------------------------------------------------------------------------
// Public parameters (672 bytes): identity of the client sent with every call.
struct MeetingPublicParams {
    int32_t net_flag;
    int32_t app_env;
    int64_t customer_id;
    int64_t subscriber_id;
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
static_assert(sizeof(MeetingPublicParams) == 672, "MeetingPublicParams layout");
static_assert(offsetof(MeetingPublicParams, app_env) == 4, "MeetingPublicParams layout");

// ---------------------------------------------------------------------------
// Meeting lookup.
struct MeetingInfoReqParams {
    int64_t customer_id;
    char device_id[64];
    int32_t device_type;
    char meeting_id[64];
    char meeting_password[64];
    char title[200];
    int32_t company_id;
    int32_t join_type;
    int32_t customer_right_id;
    int32_t customer_right_type;
    char nick_name[128];
    int32_t meeting_type;
    int32_t launch_type;
    int32_t appoint_id;
    int32_t call_type;
    int32_t use_meeting_minutes;
    int64_t subscriber_id;
    int32_t meeting_scope;
    char reserved1[32];
    char reserved2[32];
    char app_version_code[32];
    char app_version_name[32];
    char device_msg[64];
    char token[256];
    char product_code[64];
    char reserved3[64];
    int32_t reserved4;
    char reserved5[128];
    int32_t reserved6;
    int64_t custom_id;
};
static_assert(sizeof(MeetingInfoReqParams) == 1304, "MeetingInfoReqParams layout");
static_assert(offsetof(MeetingInfoReqParams, device_type) == 0x048, "MeetingInfoReqParams layout");
static_assert(offsetof(MeetingInfoReqParams, title) == 0x0CC, "MeetingInfoReqParams layout");
static_assert(offsetof(MeetingInfoReqParams, company_id) == 0x194, "MeetingInfoReqParams layout");
static_assert(offsetof(MeetingInfoReqParams, nick_name) == 0x1A4, "MeetingInfoReqParams layout");
static_assert(offsetof(MeetingInfoReqParams, subscriber_id) == 0x238, "MeetingInfoReqParams layout");
static_assert(offsetof(MeetingInfoReqParams, meeting_scope) == 0x240, "MeetingInfoReqParams layout");
static_assert(offsetof(MeetingInfoReqParams, app_version_code) == 0x284, "MeetingInfoReqParams layout");
static_assert(offsetof(MeetingInfoReqParams, token) == 0x304, "MeetingInfoReqParams layout");
static_assert(offsetof(MeetingInfoReqParams, product_code) == 0x404, "MeetingInfoReqParams layout");
static_assert(offsetof(MeetingInfoReqParams, reserved4) == 0x484, "MeetingInfoReqParams layout");
static_assert(offsetof(MeetingInfoReqParams, reserved6) == 0x508, "MeetingInfoReqParams layout");
static_assert(offsetof(MeetingInfoReqParams, custom_id) == 0x510, "MeetingInfoReqParams layout");

struct SharedMeetingInfoReqParams {
    int64_t customer_id;
    char device_id[64];
    int32_t device_type;
    char share_code[64];
    int32_t join_type;
    char nick_name[128];
    int64_t subscriber_id;
    char app_version_code[32];
    char app_version_name[32];
    char device_msg[64];
    char token[256];
};
static_assert(sizeof(SharedMeetingInfoReqParams) == 664, "SharedMeetingInfoReqParams layout");
static_assert(offsetof(SharedMeetingInfoReqParams, share_code) == 0x04C, "SharedMeetingInfoReqParams layout");
static_assert(offsetof(SharedMeetingInfoReqParams, subscriber_id) == 0x110, "SharedMeetingInfoReqParams layout");
static_assert(offsetof(SharedMeetingInfoReqParams, token) == 0x198, "SharedMeetingInfoReqParams layout");

// One role of the role privilege table: a value above 0 grants the privilege.
struct MeetingRolePrivileges {
    char name[16];
    int32_t privileges[23];
};
static_assert(sizeof(MeetingRolePrivileges) == 108, "MeetingRolePrivileges layout");

struct MeetingInfo {
    char global_meeting_id[64];
    char meeting_id[64];
    char meeting_key[128];
    char service_url[1024];
    char service_id[64];
    char service_key[128];
    char signal_extra[64];
    char room_name[64];
    char company_name[128];
    char ongoing_meeting_id[64];
    char ongoing_meeting_theme[204];
    int32_t meeting_state; // 1 running, 0 not started
    MeetingRolePrivileges roles[4];
    char board_service_id[64];
    char board_service_key[128];
    char rtc_area_code[16];
    char rtc_room_server[64];
    int32_t rtc_room_use_https;
    char reserved[72];
};
static_assert(sizeof(MeetingInfo) == 2780, "MeetingInfo layout");
static_assert(offsetof(MeetingInfo, service_url) == 0x100, "MeetingInfo layout");
static_assert(offsetof(MeetingInfo, signal_extra) == 0x5C0, "MeetingInfo layout");
static_assert(offsetof(MeetingInfo, ongoing_meeting_id) == 0x6C0, "MeetingInfo layout");
static_assert(offsetof(MeetingInfo, ongoing_meeting_theme) == 0x700, "MeetingInfo layout");
static_assert(offsetof(MeetingInfo, meeting_state) == 0x7CC, "MeetingInfo layout");
static_assert(offsetof(MeetingInfo, roles) == 0x7D0, "MeetingInfo layout");
static_assert(offsetof(MeetingInfo, board_service_id) == 0x980, "MeetingInfo layout");
static_assert(offsetof(MeetingInfo, rtc_area_code) == 0xA40, "MeetingInfo layout");
static_assert(offsetof(MeetingInfo, rtc_room_use_https) == 0xA90, "MeetingInfo layout");

// ---------------------------------------------------------------------------
// System configuration. Texts are NUL-terminated UTF-8.
struct MeetingSysConfiguration {
    int64_t last_version;
    int32_t heartbeat_time;          // signalling heartbeat, seconds
    int32_t reconnect_timeout;       // seconds
    int32_t service_report_interval; // seconds
    int32_t qos_heartbeat_time;      // seconds
    int32_t max_members;
    char invitation_url[1024];
    char tips_ask_service[1024];
    char feedback_issues[2560];
    char auto_log_report[1024];
    char private_room_range[256];
    char private_sharecode_range[32];
    char pwd_limit[8];
    char ms_speech_region[64];
    char ms_speech_key[256];       // encoded: MeetingApi_DecodeMsSpeechKey
    char ms_translator_url[1024];
    char ms_translator_key[256];   // encoded: MeetingApi_DecodeMsSpeechKey
    char ms_translator_region[64];
    char audio_algorithm[1024];
    char select_roomrange_tips[1024];
    char assistant_url[512];
    char mac_upgrade[8];
    char use_random_meeting_id[8];
    char kochat_app_id[64];
    char kochat_app_url[512];
    char ai_denoising[1024];
    char sys_audio_enhancement[1024];
    int32_t app_heartbeat_time;      // seconds
    int32_t qos_report_times;
    char translation_service[1024];  // JSON with "serviceId" and "serviceKey"
    char config_text[1024];
};

// ---------------------------------------------------------------------------
// User information of one account.
struct MeetingUserInfo {
    int32_t status;
    char nickname[128];
    char roomid[64];
    int32_t company_id;
    char company_name[128];
    int32_t right_type;
    int32_t right_id;
    int64_t right_expired; // ms since 1970
    int32_t right_capacity;
    int32_t right_subtitle;
    int32_t duration_unlimited;
    int32_t single_duration; // minutes
    char fixed_meeting_url[512];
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
    char mobile[32];
    char email[128];
};

// ---------------------------------------------------------------------------
// Enterprise contacts (record 160 bytes, entries 160 bytes).
struct MeetingContact {
    int32_t entry_id;
    int64_t customer_id;
    char nickname[128];
    char second_text[16]; // phone tail shown when the nickname is empty
};
static_assert(sizeof(MeetingContact) == 160, "MeetingContact layout");
static_assert(offsetof(MeetingContact, customer_id) == 8, "MeetingContact layout");
static_assert(offsetof(MeetingContact, nickname) == 16, "MeetingContact layout");
static_assert(offsetof(MeetingContact, second_text) == 144, "MeetingContact layout");

struct MeetingContactsInfo {
    uint64_t last_version;
    int32_t reserved;
    int32_t sid;
    char text[128];
    int32_t num_members;
    MeetingContact* members; // owned by the library until MeetingApi_ReleaseContactsInfo
};
static_assert(sizeof(MeetingContactsInfo) == 160, "MeetingContactsInfo layout");
static_assert(offsetof(MeetingContactsInfo, num_members) == 144, "MeetingContactsInfo layout");
static_assert(offsetof(MeetingContactsInfo, members) == 152, "MeetingContactsInfo layout");

// ---------------------------------------------------------------------------
// Appointments.
struct MeetingAttendee {
    int64_t customer_id;
    char nickname[160];
    char mobile[64];
    char reserved1[512];
    int32_t type;     // 0 the scheduling user, else an invitee
    int32_t identity; // 1 for the scheduling user
    char reserved2[200];
};
static_assert(sizeof(MeetingAttendee) == 952, "MeetingAttendee layout");

struct MeetingAppointmentParams {
    int32_t appointment_id; // 0 when adding
    int64_t customer_id;
    char theme[200];
    int64_t start_time; // ms since 1970, UTC
    int64_t end_time;
    int32_t company_id;
    int32_t reserved;
    char meeting_password[64];
    int32_t option_flag;
    int32_t is_mute;
    int32_t meeting_scope;
    int32_t video_switch;
    int32_t share_watermark;
    int32_t meeting_id_type;
    int32_t share_right;
    int32_t advance_entry;
    int32_t num_attendees;
    MeetingAttendee* attendees;
    int32_t forbid_screenshot;
    int32_t meeting_type;
    int32_t is_send_sms;
    char extra_text[64];
    char reserved_tail[8276];
};
static_assert(sizeof(MeetingAppointmentParams) == 8704, "MeetingAppointmentParams layout");

struct MeetingAppointment {
    int32_t appointment_id;
    int64_t customer_id;
    char customer_nickname[160];
    char theme[200];
    int64_t start_time;
    int64_t end_time;
    char meeting_id[64];
    int32_t meeting_type;
    char meeting_password[64];
    int32_t values[5]; // is_mute, meeting_scope, video_switch, share_watermark, forbid_screenshot
    int32_t num_attendees;
    MeetingAttendee* attendees;
};

// Result of MeetingApi_AddAppointment and MeetingApi_GetAppointmentsInfo; the
// list belongs to the library until MeetingApi_ReleaseAppointmentsInfo.
struct MeetingAppointmentsInfo {
    int32_t appointment_id; // the appointment just added
    char meeting_id[64];    // its meeting id
    int32_t count;
    MeetingAppointment* appointments;
};

struct MeetingAttendListParam {
    int64_t start_time; // appointments starting at or after, ms since 1970
    int64_t customer_id;
    int32_t page_size;
    int32_t reserved;
};

// ---------------------------------------------------------------------------
// History of past meetings.
struct MeetingHistoryMember {
    int64_t customer_id;
    char nickname[160];
    char mobile[64];
    int32_t type;
    int32_t identity;
};

struct MeetingHistoryItem {
    int32_t id;
    int64_t customer_id; // creator
    char customer_nickname[160];
    char meeting_id[64];
    char theme[200];
    int64_t start_time; // ms since 1970
    int64_t end_time;
    int32_t media_type; // 0 video, other voice
    char summary_url[1024];
    int32_t num_members;
    MeetingHistoryMember* members;
};

// One page; the items belong to the library until
// MeetingApi_ReleaseMeetingHistoryInfo, which also empties the record.
struct MeetingHistoryInfo {
    char next_start[64]; // cursor text for the next page
    int32_t count;
    MeetingHistoryItem* items;
};

// ---------------------------------------------------------------------------
// Appointment list pages of the my-meetings pages (owning C++ records).
struct AttendListEntry {
    std::string meeting_id;
    int64_t creator_id = 0;
    int64_t appointment_id = 0;
    std::string theme;
    int64_t start_time = 0;
    int64_t end_time = 0;
    std::string recurrence_a; // recurrence rule of a series
    std::string recurrence_b; // series id of a series
    int32_t entry_flag = 0;
    std::string unicode;      // key of MeetingApi_GetAppointInfoByUnicodeV2
    std::string password;
};

struct AttendListInfo {
    int64_t next_cursor = 0; // 0 or less: no further page
    std::vector<AttendListEntry> entries;
};

struct AppointmentAttendee {
    int32_t customer_id = 0;
    std::string name;
};

struct AppointmentInfoV2 {
    std::string appointment_code;
    int64_t creator_id = 0;
    std::string theme;
    std::string meeting_id;
    std::string password;
    int64_t start_time = 0;
    int64_t end_time = 0;
    int32_t mute_mode = 0;          // 0 none, 1 muted on joining, 2 muted above six
    int32_t meeting_scope = 0;      // 1 members of the organisation only
    int32_t video_mute = 0;         // 2 cameras off on joining
    int32_t share_watermark = 0;
    int32_t random_meeting_id = 0;
    int32_t share_right = 0;
    int32_t advance_entry = 0;
    int32_t forbid_screenshot = 0;
    int32_t media_type = 0;
    std::string short_url;
    std::string relate_id;
    std::string recurrence;
    int64_t recurrence_end_time = 0;
    std::vector<AppointmentAttendee> attendees;
};

struct RelateAttendEntry {
    int64_t start_time = 0;
    int64_t end_time = 0;
    std::string text;
};

struct RelateAttendListInfo {
    int32_t result = 0;
    int64_t error_code = 0;
    int64_t next_cursor = 0; // below 1: no further page
    std::vector<RelateAttendEntry> entries;
};

// ---------------------------------------------------------------------------
// Short links.
struct MeetingShortUrlParams {
    char global_meeting_id[64];
    char meeting_id[64];
    int32_t company_id;
    int32_t url_option;
    char long_url[2048];
};

struct MeetingShortUrlInfo {
    char short_url[1024];
    int64_t expire_time; // ms since 1970, 0 = never
};

// ---------------------------------------------------------------------------
// Host-name resolution (also handed to other libraries as their resolver).
struct DNSInfo {
    char host[256];
    int32_t count;
    char addresses[8][64];
    int32_t ttl; // seconds
};
typedef int (*MeetingApiDnsResolver)(const char* host, DNSInfo* info, MeetingApiCompletion completion);
// Asked, on the requesting thread, for a token in place of `stale` when the
// service refuses it (20001); writes the new token (terminated) and returns
// true, or false when there is none. The refused call is then made once more.
typedef bool (*MeetingApiTokenRenewer)(const char* stale, char* token, int size);

extern "C" {

KOMEETINGAPI_EXPORT int MeetingApi_Init(const char* log_dir);
KOMEETINGAPI_EXPORT int MeetingApi_Destroy();
KOMEETINGAPI_EXPORT int MeetingApi_SetPublicParameters(MeetingPublicParams* params, int flag);
KOMEETINGAPI_EXPORT int MeetingApi_SetTokenRenewer(MeetingApiTokenRenewer renewer);

KOMEETINGAPI_EXPORT int MeetingApi_GetMeetingInfo(MeetingInfoReqParams* req, MeetingInfo* info, MeetingApiCompletion cb);
KOMEETINGAPI_EXPORT int MeetingApi_GetSharedMeetingInfo(SharedMeetingInfoReqParams* req, MeetingInfo* info, MeetingApiCompletion cb);
KOMEETINGAPI_EXPORT int MeetingApi_GetSysConfiguration(int64_t last_version, MeetingSysConfiguration* config, MeetingApiCompletion cb);
KOMEETINGAPI_EXPORT int MeetingApi_GetUserInfo(int64_t customer_id, int flag, MeetingUserInfo* info, MeetingApiCompletion cb);
KOMEETINGAPI_EXPORT int MeetingApi_ModifyNickname(int64_t customer_id, const char* nickname, MeetingApiCompletion cb);
KOMEETINGAPI_EXPORT int MeetingApi_GetContactsInfo(int64_t customer_id, int64_t last_version, MeetingContactsInfo* info, MeetingApiCompletion cb);
KOMEETINGAPI_EXPORT int MeetingApi_ReleaseContactsInfo(MeetingContactsInfo* info);

KOMEETINGAPI_EXPORT int MeetingApi_AddAppointment(MeetingAppointmentParams* params, MeetingAppointmentsInfo* info, MeetingApiCompletion cb);
KOMEETINGAPI_EXPORT int MeetingApi_UpdateAppointment(MeetingAppointmentParams* params, MeetingApiCompletion cb);
KOMEETINGAPI_EXPORT int MeetingApi_GetAppointmentsInfo(MeetingAttendListParam* param, MeetingAppointmentsInfo* info, MeetingApiCompletion cb);
KOMEETINGAPI_EXPORT int MeetingApi_DeleteAppointment(int appointment_id, const char* reason, const char* extra, MeetingApiCompletion cb);
KOMEETINGAPI_EXPORT int MeetingApi_ReleaseAppointmentsInfo(MeetingAppointmentsInfo* info);
KOMEETINGAPI_EXPORT int MeetingApi_GetAttendList(int64_t cursor, AttendListInfo* info, MeetingApiCompletion cb);
KOMEETINGAPI_EXPORT int MeetingApi_GetAppointInfoByUnicodeV2(std::string code, AppointmentInfoV2* info, MeetingApiCompletion cb);
KOMEETINGAPI_EXPORT int MeetingApi_RelateAttendList(std::string relate_id, int flag, int64_t page, RelateAttendListInfo* info, MeetingApiCompletion cb);

KOMEETINGAPI_EXPORT int MeetingApi_GetMeetingHistoryInfo(int64_t customer_id, const char* start, int type, MeetingHistoryInfo* info, MeetingApiCompletion cb);
KOMEETINGAPI_EXPORT int MeetingApi_ReleaseMeetingHistoryInfo(MeetingHistoryInfo* info);
// ids: eight ints, the history id first, the rest 0.
KOMEETINGAPI_EXPORT int MeetingApi_DeleteMeetingHistoryInfo(const int* ids, MeetingApiCompletion cb);
KOMEETINGAPI_EXPORT int MeetingApi_DownloadMeetingNotes(const char* id, const char* file_path, MeetingApiCompletion cb);

KOMEETINGAPI_EXPORT int MeetingApi_GetShortURL(MeetingShortUrlParams* params, MeetingShortUrlInfo* info, MeetingApiCompletion cb);

// Speech and translator keys arrive encoded; 0 = `out` holds the key.
KOMEETINGAPI_EXPORT int MeetingApi_DecodeMsSpeechKey(const char* encoded, char* out, int out_size);
// Names enciphered for other attendees (mode 3); 0 = `out` holds the result.
KOMEETINGAPI_EXPORT int MeetingApi_EncryptMessage(const char* text, char* out, int out_size, int mode);
KOMEETINGAPI_EXPORT int MeetingApi_DecryptMessage(const char* text, char* out, int out_size, int mode);

KOMEETINGAPI_EXPORT int MeetingApi_DnsQuery(const char* host, DNSInfo* info, MeetingApiCompletion cb);
KOMEETINGAPI_EXPORT int MeetingApi_DnsClear();

KOMEETINGAPI_EXPORT int MeetingApi_UploadLogFile(const char* path, MeetingApiProgress progress);

} // extern "C"
