// Meeting-wide broadcasts: one table row per event code, each keeping the
// meeting state current and giving the client at most one message or signal.
#include <QDebug>

#include <json/json.h>

#include <memory>

#include "kosignalhelper_internal.h"
#include "komeetingdll/cglobal.h"
#include "komeetingdll/komsgids.h"
#include "komeetingdll/kosignalhelper.h"
#include "komeetingdll/sdksignal.h"
#include "outsidejsoncpp.h"

namespace kosignal {

bool ParseObject(const std::string& text, Json::Value& root)
{
    if (text.empty())
        return false;
    if (!OutsideJson::Parse(text, root))
        return false;
    return root.isObject();
}

bool ReadInt(const Json::Value& root, const char* key, int& out)
{
    if (!root.isObject() || !root.isMember(key))
        return false;
    const Json::Value& v = root[key];
    if (!v.isInt())
        return false;
    out = v.asInt();
    return true;
}

bool ReadText(const Json::Value& root, const char* key, std::string& out)
{
    if (!root.isObject() || !root.isMember(key) || !root[key].isString())
        return false;
    out = root[key].asString();
    return true;
}

} // namespace kosignal

namespace {

using Record = std::unique_ptr<stMsgContent>;
// Runs the row's state change; false: stop, nothing is posted.
using BroadcastAction = bool (*)(CKoSignalHelper&, const MeetingPrivilegeBroadcast&, Record&);

struct BroadcastRow {
    const char* code;
    int msg;          // posted with the record in wParam; 0: the action gives the output
    uintptr_t lParam;
    BroadcastAction action;
};

QString Param(const MeetingPrivilegeBroadcast& b)
{
    return QString::fromUtf8(b.event_param.c_str());
}

SDKSignal* Sig()
{
    return SDKSignal::GetInstance();
}

bool KeepParam(CKoSignalHelper&, const MeetingPrivilegeBroadcast& b, Record& r)
{
    r->event_param = b.event_param;
    return true;
}

// A row without state change.
bool Nothing(CKoSignalHelper&, const MeetingPrivilegeBroadcast&, Record&)
{
    return true;
}

void SubtitleFlag(const std::string& param, bool on)
{
    CGlobal& global = CGlobal::Instance();
    const int lang = kosignal::LeadingInt(param);
    if (lang == 0)
        global.m_bSubtitles_Show_Chinese = on;
    else if (lang == 1)
        global.m_bSubtitles_Show_English = on;
}

#define SIGNAL_ROW(code, emitExpr)                                                                             \
    {                                                                                                          \
        code, 0, 0, [](CKoSignalHelper&, const MeetingPrivilegeBroadcast & b, Record&) {                      \
            (void)b;                                                                                           \
            emit emitExpr;                                                                                     \
            return true;                                                                                       \
        }                                                                                                      \
    }

const BroadcastRow kBroadcastRows[] = {
    {"010100", WM_SINGAL_MODIFY_MEETING_PWD, 0,
     [](CKoSignalHelper& h, const MeetingPrivilegeBroadcast& b, Record& r) {
         Json::Value root;
         if (!kosignal::ParseObject(b.event_param, root)) {
             qDebug() << "[SIG]MEETING_PRIVILEGE_MODIFY_PASSWORD parse error";
             return false;
         }
         std::string pwd;
         if (!kosignal::ReadText(root, "password", pwd))
             return false;
         h.m_bPwdChanged = !h.m_strMeetingPwd.empty();
         r->new_password = pwd;
         h.m_strMeetingPwd = pwd;
         return true;
     }},
    {"010101", WM_SINGAL_CANCEL_MEETING_PWD, 0,
     [](CKoSignalHelper& h, const MeetingPrivilegeBroadcast&, Record&) {
         h.m_strMeetingPwd.clear();
         return true;
     }},
    {"010300", WM_OVER_MEETING_BROADCAST, 0, Nothing},
    {"010301", 0, 0,
     [](CKoSignalHelper& h, const MeetingPrivilegeBroadcast& b, Record&) {
         kosignal::PostFrom(h, WM_SINGAL_OWNER_FORCE_CLOSE, uintptr_t(kosignal::LeadingInt(b.event_param)), 0);
         return true;
     }},
    {"013300", WM_SINGAL_MEETING_SCOPE_CHANGED, 0,
     [](CKoSignalHelper& h, const MeetingPrivilegeBroadcast&, Record&) {
         h.m_cur_meeting_info.meeting_scope = 0;
         return true;
     }},
    {"013301", WM_SINGAL_MEETING_SCOPE_ORGANIZATION, 0,
     [](CKoSignalHelper& h, const MeetingPrivilegeBroadcast&, Record&) {
         h.m_cur_meeting_info.meeting_scope = 1;
         return true;
     }},
    {"010400", WM_SINGAL_CLOSE_JOIN_MUTE, 0,
     [](CKoSignalHelper& h, const MeetingPrivilegeBroadcast&, Record&) {
         h.m_cur_meeting_info.temp_enter_meeting_mode = 0;
         return true;
     }},
    {"010401", WM_SINGAL_OPEN_JOIN_MUTE, 0,
     [](CKoSignalHelper& h, const MeetingPrivilegeBroadcast& b, Record&) {
         h.m_cur_meeting_info.temp_enter_meeting_mode = 1;
         Json::Value root;
         int lock = 0;
         if (kosignal::ParseObject(b.event_param, root) && kosignal::ReadInt(root, "not_modify", lock))
             h.m_iMuteModeLock = lock;
         return true;
     }},
    {"010402", WM_SINGAL_OPEN_AUTO_MUTE, 0,
     [](CKoSignalHelper& h, const MeetingPrivilegeBroadcast&, Record&) {
         h.m_cur_meeting_info.temp_enter_meeting_mode = 2;
         return true;
     }},
    {"010500", WM_SINGAL_CLOSE_MEETING_TIPS, 0,
     [](CKoSignalHelper& h, const MeetingPrivilegeBroadcast& b, Record&) {
         Json::Value root;
         if (!kosignal::ParseObject(b.event_param, root))
             return true;
         int notRemind = 0;
         int receiver = 0;
         // Members of another type leave the state as it was.
         if (root.isMember("not_meeting_remind") && !kosignal::ReadInt(root, "not_meeting_remind", notRemind))
             return true;
         if (root.isMember("set_remind_receiver") && !kosignal::ReadInt(root, "set_remind_receiver", receiver))
             return true;
         h.m_cur_meeting_info.not_meeting_remind = notRemind;
         h.m_cur_meeting_info.set_remind_receiver = receiver;
         return true;
     }},
    {"010600", WM_SINGAL_FORBID_SHARE, 0,
     [](CKoSignalHelper& h, const MeetingPrivilegeBroadcast&, Record&) {
         h.m_cur_meeting_info.all_share_desktop = 0;
         return true;
     }},
    {"010601", WM_SINGAL_ALLOW_SHARE, 0,
     [](CKoSignalHelper& h, const MeetingPrivilegeBroadcast&, Record&) {
         h.m_cur_meeting_info.all_share_desktop = 1;
         return true;
     }},
    {"010700", WM_SINGAL_CLOSE_MEETING_AUDIO_MUTE, 0,
     [](CKoSignalHelper& h, const MeetingPrivilegeBroadcast&, Record&) {
         h.m_cur_meeting_info.allow_cancel_mute = 0;
         return true;
     }},
    {"010701", WM_SINGAL_OPEN_MEETING_AUDIO_MUTE, 0,
     [](CKoSignalHelper& h, const MeetingPrivilegeBroadcast&, Record&) {
         h.m_cur_meeting_info.allow_cancel_mute = 1;
         return true;
     }},
    {"010710", WM_SINGAL_CLOSE_ALLOW_CAMERA, 0,
     [](CKoSignalHelper& h, const MeetingPrivilegeBroadcast&, Record&) {
         h.m_cur_meeting_info.allow_open_camera = 0;
         return true;
     }},
    {"010711", WM_SINGAL_OPEN_ALLOW_CAMERA, 0,
     [](CKoSignalHelper& h, const MeetingPrivilegeBroadcast&, Record&) {
         h.m_cur_meeting_info.allow_open_camera = 1;
         return true;
     }},
    {"010901", WM_CLOSE_ALL_MIC_BROADCAST, 0,
     [](CKoSignalHelper& h, const MeetingPrivilegeBroadcast& b, Record&) {
         Json::Value root;
         int value = 1;
         if (kosignal::ParseObject(b.event_param, root) && root.isMember("remove_audio_mute") &&
             !kosignal::ReadInt(root, "remove_audio_mute", value)) {
             return true; // a member of another type changes nothing
         }
         h.m_cur_meeting_info.allow_cancel_mute = value;
         qDebug() << "[SIG]MEETING_PRIVILEGE_OPEN_ALL_MUTE, m_cur_meeting_info.remove_audio_mute:" << value;
         return true;
     }},
    {"010900", WM_OPEN_ALL_MIC_BROADCAST, 0, Nothing},
    {"011000", 0, 0,
     [](CKoSignalHelper& h, const MeetingPrivilegeBroadcast&, Record&) {
         CGlobal::Instance().m_bSpeechRecognition = false;
         kosignal::PostFrom(h, WM_SIGNAL_MEETING_PRIVILEGE_011000, 0, 0);
         return true;
     }},
    {"011001", 0, 0,
     [](CKoSignalHelper& h, const MeetingPrivilegeBroadcast&, Record&) {
         CGlobal::Instance().m_bSpeechRecognition = true;
         kosignal::PostFrom(h, WM_SIGNAL_MEETING_PRIVILEGE_011001, 0, 0);
         return true;
     }},
    {"011100", 0, 0,
     [](CKoSignalHelper&, const MeetingPrivilegeBroadcast& b, Record&) {
         SubtitleFlag(b.event_param, false);
         return true;
     }},
    {"011101", 0, 0,
     [](CKoSignalHelper&, const MeetingPrivilegeBroadcast& b, Record&) {
         SubtitleFlag(b.event_param, true);
         return true;
     }},
    {"011200", 0, 0, Nothing},
    {"011300", 0, 0,
     [](CKoSignalHelper&, const MeetingPrivilegeBroadcast&, Record&) {
         CGlobal::Instance().SetCurrentEnableMeetingMinutes(0);
         return true;
     }},
    {"011301", 0, 0,
     [](CKoSignalHelper&, const MeetingPrivilegeBroadcast&, Record&) {
         CGlobal::Instance().SetCurrentEnableMeetingMinutes(1);
         return true;
     }},
    {"010102", WM_SIGNAL_MEETING_PRIVILEGE_010102, 0,
     [](CKoSignalHelper&, const MeetingPrivilegeBroadcast& b, Record& r) {
         r->new_theme = b.event_param;
         qDebug() << "[SIG]new meeting theme:" << QString::fromUtf8(b.event_param.c_str());
         return true;
     }},
    {"010910", WM_HOST_CLOSE_CAMERA, 0, Nothing},
    {"010911", WM_HOST_REQUEST_OPEN_CAMERA, 0, Nothing},
    {"011800", WM_OPEN_SHARE_WATERMARK, 0, Nothing},
    {"011801", WM_OPEN_SHARE_WATERMARK, 1, Nothing},
    {"011810", WM_OPEN_FORBID_SCREENSHOT, 0, Nothing},
    {"011811", WM_OPEN_FORBID_SCREENSHOT, 1, Nothing},
    SIGNAL_ROW("011901", Sig()->sigLanuchSignInBroadcast(Param(b))),
    {"011900", 0, 0,
     [](CKoSignalHelper&, const MeetingPrivilegeBroadcast&, Record& r) {
         emit Sig()->sigFinishSignInBroadcast(SharedEventRecord(r.release()));
         return true;
     }},
    SIGNAL_ROW("011902", Sig()->sigSignInListBroadcast(Param(b))),
    SIGNAL_ROW("012002", Sig()->sigTimeStart(Param(b))),
    SIGNAL_ROW("012000", Sig()->sigTimeStop()),
    SIGNAL_ROW("012100", Sig()->sigKoChatInviteJoinBroadcast(Param(b))),
    SIGNAL_ROW("012101", Sig()->sigKoChatUnJoinUserList(Param(b))),
    SIGNAL_ROW("012110", Sig()->sigKoChatJoined(Param(b))),
    SIGNAL_ROW("012111", Sig()->sigKoChatCallTimeout(Param(b))),
    SIGNAL_ROW("012112", Sig()->sigKoChatCallCancel(Param(b))),
    SIGNAL_ROW("012113", Sig()->sigKoChatCallReject(Param(b))),
    SIGNAL_ROW("012114", Sig()->sigKoChatDelUnjoin(Param(b))),
    {"012800", 0, 0,
     [](CKoSignalHelper& h, const MeetingPrivilegeBroadcast&, Record&) {
         h.m_strCommentRoomCode.clear();
         emit Sig()->sigCommentsCreateRoom4Windows(QString());
         return true;
     }},
    {"012801", 0, 0,
     [](CKoSignalHelper& h, const MeetingPrivilegeBroadcast& b, Record&) {
         Json::Value root;
         std::string code;
         if (kosignal::ParseObject(b.event_param, root) && kosignal::ReadText(root, "board_room_code", code))
             h.m_strCommentRoomCode = code;
         emit Sig()->sigCommentsCreateRoom4Windows(Param(b));
         return true;
     }},
    {"013600", WM_SIGNAL_DISCUSS_013600, 0, KeepParam},
    {"013610", WM_SIGNAL_DISCUSS_013610, 0, KeepParam},
    {"013620", WM_SIGNAL_DISCUSS_013620, 0, KeepParam},
    {"013630", WM_SIGNAL_DISCUSS_013630, 0, KeepParam},
    {"013501", WM_SIGNAL_ADD_DISCUSSION_GROUP, 0, KeepParam},
    {"013502", WM_SIGNAL_DELETE_DISCUSSION_GROUP, 0, KeepParam},
    {"013503", WM_SIGNAL_MODIFY_DISCUSSION_NAME, 0, KeepParam},
    {"013510", WM_SIGNAL_DISCUSS_013510, 0, KeepParam},
    {"013511", WM_SIGNAL_MEMBER_GROUP_STATUS, 0, KeepParam},
    {"013520", WM_SIGNAL_END_DISCUSSION, 0, KeepParam},
    {"013521", WM_SIGNAL_DISCUSS_013521, 0, KeepParam},
    {"013522", WM_SIGNAL_START_DISCUSSION, 0, KeepParam},
    {"013700", WM_SIGNAL_DISCUSSION_ALL_MSG, 0, KeepParam},
    {"013523", WM_SIGNAL_GO_ON_DISCUSS, 0, KeepParam},
    {"014100", WM_SIGNAL_DISCUSS_014100, 0, KeepParam},
    {"014201", WM_SIGNAL_NOTIFY_CONNECT_NMAI, 0,
     [](CKoSignalHelper&, const MeetingPrivilegeBroadcast& b, Record& r) {
         r->event_param = b.event_param;
         r->on = true;
         return true;
     }},
    {"014200", 0, 0,
     [](CKoSignalHelper& h, const MeetingPrivilegeBroadcast&, Record&) {
         kosignal::PostFrom(h, WM_SIGNAL_NOTIFY_DISCONNECT_NMAI, 0, 0);
         return true;
     }},
    {"014300", WM_SIGNAL_NOTIFY_TRANSLATION_GROUP, 0, KeepParam},
    SIGNAL_ROW("013800", Sig()->sigMeetingLock(false)),
    SIGNAL_ROW("013801", Sig()->sigMeetingLock(true)),
    {"010303", WM_SIGNAL_SYNC_MEETING_TIME, 0, KeepParam},
    {"010302", WM_SIGNAL_DURATION_REMINDER, 0,
     [](CKoSignalHelper&, const MeetingPrivilegeBroadcast& b, Record& r) {
         r->event_param = b.left_time; // the remaining time
         return true;
     }},
};

#undef SIGNAL_ROW

} // namespace

void CKoSignalHelper::OnMeetingPrivilegeManageBroadcast(MeetingPrivilegeBroadcast* bc)
{
    if (!bc) {
        NullRecordToast("OnMeetingPrivilegeManageBroadcast");
        qDebug() << "[SIG]CKoSignalHelper::OnMeetingPrivilegeManageBroadcast End";
        return;
    }
    // The password of 010100 stays out of the log.
    const bool secret = bc->event_code == "010100";
    qDebug() << "[SIG]OnMeetingPrivilegeManageBroadcast event_code:" << bc->event_code.c_str()
             << " ,event_param:" << (secret ? "(hidden)" : bc->event_param.c_str())
             << " ,apply_customer_id:" << bc->customer.customer_id
             << " ,apply_device_id:" << bc->customer.device_id.c_str()
             << " ,apply_device_type:" << bc->customer.device_type;

    Record record(new stMsgContent);
    record->acting = bc->customer;
    for (const BroadcastRow& row : kBroadcastRows) {
        if (bc->event_code != row.code)
            continue;
        if (Guarded([&] { return row.action(*this, *bc, record); }) && row.msg != 0 && record)
            PostMsg(row.msg, reinterpret_cast<uintptr_t>(record.release()), row.lParam);
        break;
    }
    qDebug() << "[SIG]CKoSignalHelper::OnMeetingPrivilegeManageBroadcast End";
}
