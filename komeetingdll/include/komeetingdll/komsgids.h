/*
 * Gives each message a fixed number and maps that number to the kind of data its two parameters
 * carry. A sender posts an id with wParam and lParam; whoever receives or drops the message passes
 * the id to KoMsgPayloadKindOf and learns from the result whether a parameter is a pointer and
 * what it points to. Nothing here allocates, frees or keeps state. The numbers appear twice, as
 * named constants and as bare bounds in the lookup table, so both places have to change together.
 * The constants are compiled into each module that includes them, so modules that exchange
 * messages must be built with the same values.
 */
#pragma once

// Message ids that the middle layer's helpers post to the client's
// IKoMsgListener::PostMsg, and what travels in wParam and lParam with each.
// The table of payload kinds is the one place that says who frees what.

#include <cstdint>

// Handled by the client but posted by no helper: 2077, 2099, 2206.
// The client also posts 2178, 2179 and its own 2197 into its own listener.
constexpr int WM_LOGIN_SUCCESS = 2024;
constexpr int WM_LOGIN_SUCCESS_FORJOIN = 2025;
constexpr int WM_LOGIN_SUCCESS_FORSHARE = 2026;
constexpr int WM_LOGOUT_SUCCESS = 2027;
constexpr int WM_STARTUP_SHOW_LOGIN_ENTRIES = 2030;
constexpr int WM_STARTUP_HIDE_LOGIN_ENTRIES = 2031;
constexpr int WM_LOGIN_NETWORK_ERROR = 2032;
constexpr int WM_LOGIN_THIRD_BIND_FAIL = 2033;
constexpr int WM_LOGIN_THIRD_SUCCESS = 2034;
constexpr int WM_TOKEN_INFO_LOADED = 2035;
constexpr int WM_ACCOUNT_GETUSERINFO_SUCCESS = 2037;
constexpr int WM_ACCOUNT_MODPASSWD_AUTHCODE_RESULT = 2038;
constexpr int WM_ACCOUNT_MODPASSWD_RESULT = 2039;
constexpr int WM_ACCOUNT_MODPHONE_RESULT = 2040;
constexpr int WM_ACCOUNT_RESETPWD_RESULT = 2043;
constexpr int WM_SIGNAL_GETUSERINFO_SUCCESS = 2048;
constexpr int WM_RTC_ERROR = 2049;
constexpr int WM_RTC_WARNING = 2050;
constexpr int WM_SIGNAL_REQUEST_FAILED = 2051;
constexpr int WM_MODIFY_NICKNAME_RESULT = 2059;
constexpr int WM_SIGNAL_USER_JOINED = 2060;
constexpr int WM_LEFT_MEETING_BROADCAST = 2061;
constexpr int WM_PRIVILEGE_APPLY = 2063;
constexpr int WM_PRIVILEGE_APPLY_BROADCAST = 2064;
constexpr int WM_SIGNAL_NICKNAME_CHANGED = 2065;
constexpr int WM_SET_ALL_LOOK_BROADCAST = 2066;
constexpr int WM_CLOSE_ALL_LOOK_BROADCAST = 2067;
constexpr int WM_SET_ADMIN_BROADCAST = 2068;
constexpr int WM_SIGNAL_ASSIGN_HOST = 2069;
constexpr int WM_KICKOUT_BROADCAST = 2070;
constexpr int WM_CLOSE_CAMERA_BROADCAST = 2071;
constexpr int WM_OPEN_MIC_BROADCAST = 2072;
constexpr int WM_OVER_MEETING_BROADCAST = 2073;
constexpr int WM_SIGNAL_LEAVE_RESPONSE = 2074;
constexpr int WM_SIGNAL_STATUS_ENV = 2075;
constexpr int WM_ONLY_INTERNAL_MEMBER_ALLOWED = 2076;
constexpr int WM_COMPANY_INFO_CHANGED = 2077;
constexpr int WM_EXIT_MEETING = 2078;
constexpr int WM_JOINED_MEETING = 2079;
constexpr int WM_DEVICE_CHANGE = 2082;
constexpr int WM_RTC_ENTER_ROOM = 2083;
constexpr int WM_RTC_EXIT_ROOM = 2084;
constexpr int WM_RTC_TEST_MIC_VOLUME = 2087;
constexpr int WM_RTC_TEST_SPEAKER_VOLUME = 2088;
constexpr int WM_SINGAL_MODIFY_MEETING_PWD = 2089;
constexpr int WM_SINGAL_MEETING_SCOPE_CHANGED = 2090;
constexpr int WM_SINGAL_MEETING_SCOPE_ORGANIZATION = 2091;
constexpr int WM_SINGAL_CLOSE_JOIN_MUTE = 2092;
constexpr int WM_SINGAL_OPEN_JOIN_MUTE = 2093;
constexpr int WM_SINGAL_CLOSE_MEETING_AUDIO_MUTE = 2094;
constexpr int WM_SINGAL_OPEN_MEETING_AUDIO_MUTE = 2095;
constexpr int WM_SINGAL_CLOSE_ALLOW_CAMERA = 2096;
constexpr int WM_SINGAL_OPEN_ALLOW_CAMERA = 2097;
constexpr int WM_SINGAL_CLOSE_MEETING_TIPS = 2098;
// 2099 falls between the table rows 2089-2098 and 2100-2102, so its kind is None although the ids
// on both sides carry an event record.
constexpr int WM_SINGAL_OPEN_MEETING_TIPS = 2099;
constexpr int WM_SINGAL_FORBID_SHARE = 2100;
constexpr int WM_SINGAL_ALLOW_SHARE = 2101;
constexpr int WM_SINGAL_CANCEL_MEETING_PWD = 2102;
constexpr int WM_HOST_REQUEST_OPEN_CAMERA = 2106;
constexpr int WM_HOST_CLOSE_CAMERA = 2107;
constexpr int WM_HOST_OPEN_MIC = 2108;
constexpr int WM_HOST_OPEN_CAMERA = 2109;
constexpr int WM_SIGNAL_NORIGHT_TO_SETALL = 2110;
constexpr int WM_APPLY_SHARE_WINDOW = 2111;
constexpr int WM_REFUSE_SHARE_SCREEN = 2112;
constexpr int WM_APPLY_SHARE_SCREEN = 2113;
constexpr int WM_REFUSE_SHARE_WINDOW = 2114;
constexpr int WM_APPLY_SHARE_BOARD = 2115;
constexpr int WM_REFUSE_SHARE_BOARD = 2116;
constexpr int WM_SHARE_BOARD_BROADCAST = 2117;
constexpr int WM_CLOSE_SHARE_BOARD_BROADCAST = 2118;
constexpr int WM_CLOSE_SHARESCREEN_BROADCAST = 2119;
constexpr int WM_CLOSE_SHAREWINDOW_BROADCAST = 2120;
constexpr int WM_OPEN_SHARESCREEN_BROADCAST = 2121;
constexpr int WM_OPEN_SHAREWINDOW_BROADCAST = 2122;
constexpr int WM_ADMIN_CLOSE_SHARE_BROADCAST = 2123;
constexpr int WM_ADMIN_CLOSE_SHARESCREEN_BROADCAST = 2124;
constexpr int WM_ADMIN_CLOSE_MY_SHARESCREEN = 2125;
constexpr int WM_ADMIN_CLOSE_MY_SHAREWINDOW = 2126;
constexpr int WM_USER_AUDIO_VOLUME = 2131;
constexpr int WM_GETUPGRADEINFO_SUCCESS = 2133;
constexpr int WM_SET_GUEST_BROADCAST = 2134;
constexpr int WM_REMOVE_GUEST_BROADCAST = 2135;
constexpr int WM_INVITE_SPEAK = 2136;
constexpr int WM_INVITE_SPEAK_APPLY = 2137;
constexpr int WM_SIGNAL_SET_PUBLISHER = 2138;
constexpr int WM_CUSTOMER_MESSAGE_BROADCAST = 2139;
constexpr int WM_OPEN_ALL_MIC_BROADCAST = 2140;
constexpr int WM_CLOSE_ALL_MIC_BROADCAST = 2141;
// The two _SELF ids, 2142 and 2143, have no table row and count as plain values, while the
// broadcasts 2144 to 2146 carry an event record. Code that handles both forms must not read wParam
// as a pointer for these two.
constexpr int WM_PUT_DOWN_HANDS_SELF = 2142;
constexpr int WM_PUT_UP_HANDS_SELF = 2143;
constexpr int WM_PUT_DOWN_HANDS_BROADCAST = 2144;
constexpr int WM_HANDS_DOWN_BROADCAST = 2145;
constexpr int WM_HANDS_UP_BROADCAST = 2146;
constexpr int WM_SIGNAL_MEETING_ONGOING = 2148;
constexpr int WM_GETUSERINFO_SUCCESS_FOR_INVITE = 2150;
constexpr int WM_SIGNAL_GETUSERINFO_FAILED = 2151;
constexpr int WM_GET_SHORT_URL = 2152;
constexpr int WM_SIGNAL_MEETING_PRIVILEGE_010102 = 2155;
// Only 2155 of the three neighbouring privilege ids has a table row. 2156 and 2157 resolve to
// None, so a handler shared by all three has to check the kind before it dereferences wParam.
constexpr int WM_SIGNAL_MEETING_PRIVILEGE_011000 = 2156;
constexpr int WM_SIGNAL_MEETING_PRIVILEGE_011001 = 2157;
constexpr int WM_RECORD_APPLY_RESULT = 2161;
constexpr int WM_SHARE_APPLY_RESULT = 2162;
constexpr int WM_SPEAK_APPLY_RESULT = 2163;
constexpr int WM_OPEN_MIC_APPLY_RESULT = 2165;
constexpr int WM_OPEN_OTHER_CAMERA_APPLY_RESULT = 2166;
constexpr int WM_OPEN_CAMERA_APPLY_RESULT = 2167;
constexpr int WM_OPEN_CAMERA_APPLY_REFUSED = 2168;
// Resolves to None, unlike 2173 right after it, which carries an event record.
constexpr int WM_SINGAL_OWNER_FORCE_CLOSE = 2172;
constexpr int WM_SINGAL_OPEN_AUTO_MUTE = 2173;
constexpr int WM_ACCOUNT_REFRESHTOKEN_FAILD = 2175;
constexpr int WM_SIGNAL_ERROR_100023 = 2176;
constexpr int WM_ACCOUNT_MODPHONE_AUTH_RESULT = 2177;
constexpr int WM_SIGNAL_HISTORY_INFO = 2178;
constexpr int WM_SIGNAL_APPOINTMENT_LIST = 2179;
constexpr int WM_RTC_STATISTICS = 2180;
constexpr int WM_RTC_NET_STATS = 2181;
constexpr int WM_USER_AUDIO_AVAILABLE = 2183;
constexpr int WM_USER_VIDEO_AVAILABLE = 2184;
constexpr int WM_USER_SHARE_AVAILABLE = 2185;
constexpr int WM_SIGNAL_SYSCONFIG_OR_APPOINTMENT_UPDATED = 2186;
constexpr int WM_SIGNAL_APPOINTMENT_DELETED = 2187;
constexpr int WM_SUBTITLE_SENTENCE = 2189;
constexpr int WM_RTC_RECEIVED_MESSAGE = 2190;
constexpr int WM_RTC_CONNECTION_LOST = 2191;
constexpr int WM_ACCOUNT_SHORT_URL = 2192;
constexpr int WM_SIGNAL_ERROR_100008 = 2193;
constexpr int WM_SIGNAL_ERROR_100005 = 2194;
constexpr int WM_AUTHCODE_SUCCESS = 2195;
constexpr int WM_ACCOUNT_SHORT_URL_FAILED = 2196;
constexpr int WM_COMMENT_RIGHT_CHANGED = 2198;
constexpr int WM_OPEN_SHARE_WATERMARK = 2199;
constexpr int WM_OPEN_FORBID_SCREENSHOT = 2200;
constexpr int WM_SIGNAL_MEETING_PRIVILEGE_RESPONSE = 2201;
constexpr int WM_ACCOUNT_LOGININFO = 2202;
constexpr int WM_KOCHAT_LOGIN_FAIL = 2203;
constexpr int WM_KOCHAT_LOGINWITHDATA_FAIL = 2204;
// This id and the next lack the WM_ prefix but share the same number space, so their values must
// stay distinct from the WM_ ids too.
constexpr int IM_CONNECT_SUCCESS = 2205;
constexpr int IM_CONNECT_FAIL = 2206;
constexpr int WM_ASSISTANT_MESSAGE = 2207;
constexpr int WM_SIGNAL_STATUS_DEFAULT = 2208;
constexpr int WM_SIGNAL_TOKEN_INVALID = 2209;
constexpr int WM_FRESH_TOKEN_SUCCESS = 2210;
constexpr int WM_SIGNAL_ERROR_100006 = 2211;
constexpr int WM_SIGNAL_MEETING_NOT_STARTED = 2212;
constexpr int WM_SIGNAL_DISCUSS_PRIVILEGE_RESPONSE = 2213;
constexpr int WM_SIGNAL_DISCUSS_013600 = 2214;
constexpr int WM_SIGNAL_DISCUSS_013610 = 2215;
constexpr int WM_SIGNAL_DISCUSS_013620 = 2216;
constexpr int WM_SIGNAL_DISCUSS_013630 = 2217;
constexpr int WM_SIGNAL_ADD_DISCUSSION_GROUP = 2218;
constexpr int WM_SIGNAL_DELETE_DISCUSSION_GROUP = 2219;
constexpr int WM_SIGNAL_MODIFY_DISCUSSION_NAME = 2220;
constexpr int WM_SIGNAL_DISCUSS_013510 = 2221;
constexpr int WM_SIGNAL_MEMBER_GROUP_STATUS = 2222;
constexpr int WM_SIGNAL_END_DISCUSSION = 2223;
constexpr int WM_SIGNAL_DISCUSS_013521 = 2224;
constexpr int WM_SIGNAL_START_DISCUSSION = 2225;
constexpr int WM_SIGNAL_DISCUSSION_ALL_MSG = 2226;
constexpr int WM_SIGNAL_GO_ON_DISCUSS = 2227;
constexpr int WM_SIGNAL_DISCUSS_014100 = 2228;
constexpr int WM_SIGNAL_NOTIFY_TRANSLATION_GROUP = 2229;
constexpr int WM_SIGNAL_NOTIFY_CONNECT_NMAI = 2230;
constexpr int WM_SIGNAL_NOTIFY_DISCONNECT_NMAI = 2231;
constexpr int WM_SIGNAL_SYNC_MEETING_TIME = 2232;
constexpr int WM_SIGNAL_DURATION_REMINDER = 2233;

// What a message carries beyond plain numbers. "Receiver frees" kinds are
// allocated with new (new[] for character arrays) by the sender for one
// message; once PostMsg has been called they belong to the listener.
enum class KoMsgPayloadKind {
    // Also the answer for any number the table does not list, so it cannot tell an unknown id from
    // a known one that carries plain values.
    None,               // wParam and lParam are plain values (or 0)
    // The most widely shared kind: one record type serves many ids, so the id, not the kind, tells
    // the events apart.
    EventRecord,        // wParam: new stMsgContent; receiver frees
    // Two separate allocations travel in one message. Each needs its own delete[]; releasing only
    // wParam would leak the theme.
    MeetingOngoing,     // 2148: wParam id, lParam theme, both new char[]; receiver frees both
    HistoryPage,        // 2178: wParam new MeetingHistoryInfo page (own copy); receiver frees
    AppointmentPage,    // 2179: wParam new AttendListInfo page (own copy); receiver frees
    // A 0 here needs no special case when freeing, since delete[] on a null pointer does nothing,
    // but it must be checked before the text is read.
    RtcErrorText,       // 2049: lParam new char[] text or 0; receiver frees
    // A single object, so it takes delete and not the delete[] that the error text of 2049 needs.
    RtcWarningText,     // 2050: lParam new QString; receiver frees
    DeviceChange,       // 2082: wParam new device-change record; receiver frees
    // RTCAudioVolumeRecord frees its entry array in its destructor, so it must be deleted as that
    // type; a delete through void* would not run the destructor.
    AudioVolume,        // 2131: wParam new speaking-volume record; receiver frees
    // The 32 bytes are the head of RTCStatisticsRecord: with 8-byte pointers, two pairs of pointer
    // and 32-bit count, each padded to 16. Vectors holding the entries follow, and the head's
    // pointers lead into them. Delete the record as its full type, and do not use those pointers
    // after that.
    Statistics,         // 2180: wParam new 32-byte statistics block; receiver frees
    // A flat block of six 32-bit integers, 24 bytes, with no pointers inside. The engine reports
    // some of these figures as 64-bit or floating-point values, so fractions do not survive in the
    // record.
    NetStats,           // 2181: wParam new network-statistics record; receiver frees
    // The array holds at most 63 characters and the terminator, so a 70-character id arrives as
    // its first 63. Compare with ids cut the same way, or a long id will never match.
    UserIdArray,        // 2183-2185: wParam new char[64] user id; receiver frees
    ReceivedMessage,    // 2190: wParam new received-message record; receiver frees
    SubtitleText,       // 2189: wParam new subtitle text array; receiver frees
    // Allocated as one std::string object, so it is released with delete, unlike the character
    // arrays.
    ShortUrl,           // 2192: wParam new std::string; receiver frees
    // The same object serves each 2196 message, so a receiver that freed it would leave later
    // messages with a dangling pointer. Treat it as read-only.
    SharedEmptyString,  // 2196: wParam points to a process-wide string; never freed
    AssistantText,      // 2207: wParam new char[] message; receiver frees
};

// Being constexpr, the function is implicitly inline, so the header can be included in many source
// files, and a constant id can be resolved at compile time.
constexpr KoMsgPayloadKind KoMsgPayloadKindOf(int msg)
{
    struct Range {
        int first;
        int last;
        KoMsgPayloadKind kind;
    };
    // Rows are inclusive, ascending and do not overlap, so at most one can match an id. At present
    // each row spans only ids named above. A new id placed in a gap, such as 2147, stays None
    // until it gets a row, and a pointer sent with it would then pass for a plain number. Widening
    // a row gives its kind to every number it takes in.
    constexpr Range kTable[] = {
        {2049, 2049, KoMsgPayloadKind::RtcErrorText},
        {2050, 2050, KoMsgPayloadKind::RtcWarningText},
        {2060, 2061, KoMsgPayloadKind::EventRecord},
        {2063, 2073, KoMsgPayloadKind::EventRecord},
        {2079, 2079, KoMsgPayloadKind::EventRecord},
        {2082, 2082, KoMsgPayloadKind::DeviceChange},
        {2089, 2098, KoMsgPayloadKind::EventRecord},
        {2100, 2102, KoMsgPayloadKind::EventRecord},
        {2106, 2109, KoMsgPayloadKind::EventRecord},
        {2117, 2126, KoMsgPayloadKind::EventRecord},
        {2131, 2131, KoMsgPayloadKind::AudioVolume},
        {2134, 2141, KoMsgPayloadKind::EventRecord},
        {2144, 2146, KoMsgPayloadKind::EventRecord},
        {2148, 2148, KoMsgPayloadKind::MeetingOngoing},
        {2155, 2155, KoMsgPayloadKind::EventRecord},
        {2161, 2163, KoMsgPayloadKind::EventRecord},
        {2165, 2168, KoMsgPayloadKind::EventRecord},
        {2173, 2173, KoMsgPayloadKind::EventRecord},
        {2178, 2178, KoMsgPayloadKind::HistoryPage},
        {2179, 2179, KoMsgPayloadKind::AppointmentPage},
        {2180, 2180, KoMsgPayloadKind::Statistics},
        {2181, 2181, KoMsgPayloadKind::NetStats},
        {2183, 2185, KoMsgPayloadKind::UserIdArray},
        {2189, 2189, KoMsgPayloadKind::SubtitleText},
        {2190, 2190, KoMsgPayloadKind::ReceivedMessage},
        {2192, 2192, KoMsgPayloadKind::ShortUrl},
        {2196, 2196, KoMsgPayloadKind::SharedEmptyString},
        {2198, 2200, KoMsgPayloadKind::EventRecord},
        {2207, 2207, KoMsgPayloadKind::AssistantText},
        {2214, 2230, KoMsgPayloadKind::EventRecord},
        {2232, 2233, KoMsgPayloadKind::EventRecord},
    };
    for (const Range& r : kTable) {
        // Both bounds belong to the row, so a single id is written with first equal to last. For
        // 2072 the rows for 2049, 2050 and 2060-2061 fail, then 2063-2073 matches and gives
        // EventRecord.
        if (msg >= r.first && msg <= r.last)
            return r.kind;
    }
    // Reached for ids in the gaps, such as 2062 or 2074, and for numbers outside the table,
    // including negative ones. There is no error result.
    return KoMsgPayloadKind::None;
}
