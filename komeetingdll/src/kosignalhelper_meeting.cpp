// Meeting requests, join results, leaving, and other participants' joins and
// leaves.
#include <QDebug>
#include <QLocale>

#include <cstring>
#include <memory>

#include "KoMeetingApi/KoMeetingApi.h"
#include "kosignalhelper_internal.h"
#include "komeetingdll/cglobal.h"
#include "komeetingdll/entermeetingmanager.h"
#include "komeetingdll/koaccounthelper.h"
#include "komeetingdll/komsgids.h"
#include "komeetingdll/kosignalhelper.h"
#include "komeetingdll/sdksignal.h"

namespace {

const int kResultWrongPassword = 100024;

// 1 when the user's language is English, else 0 (Chinese and all others).
int UserLanguage()
{
    return QLocale::system().language() == QLocale::English ? 1 : 0;
}

int OrDefault(int value, int fallback)
{
    return value > 0 ? value : fallback;
}

} // namespace

// What differs between the four meeting requests; the rest is common.
struct CKoSignalHelper::MeetingRequestArgs {
    int32_t customerId = 0;
    int joinType = 0;
    std::string nickName;
    std::string pwd;
    int meetingType = 0;
    int launchType = 0;
    int callType = 0;
    int appointId = 0;
    int useMeetingMinutes = 0;
    int joinMute = 0;
    int joinVideoMute = 0;
    int shareWatermark = 0;
    int joinLeaveRemind = 0;
    int shareScreenDirectly = 0;
    int removeAudioMute = 0;
    int language = 0;
    int remindReceiver = 0;
    int notMeetingRemind = 0;
    int meetingScope = 0;
    int forbidScreenShot = 0;
    std::string title;
    int64_t customId = 0;
};

bool CKoSignalHelper::RequestMeeting(const MeetingRequestArgs& a)
{
    m_bReturnMainMeeting = false; // every meeting entry
    CGlobal& global = CGlobal::Instance();
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();

    MTGRequestParam p; // reconnect 60 s and heartbeat 5 s by default
    p.appoint_id = 0;
    p.request_mode = 2;
    p.request_flag = 1;
    p.customer_id = a.customerId;
    p.device_id = account.DeviceId();
    p.device_type = global.GetDeviceType();
    p.reconnect_timeout = OrDefault(global.GetSignalSysCfgReconnectTimeout(), 60);
    p.heartbeat_time = OrDefault(global.GetSignalSysCfgHeartbeatTime(), 5);
    kosignal::CopyText(p.meeting_id, sizeof(p.meeting_id), m_strRequestMeetingId);
    kosignal::CopyText(p.meeting_password, sizeof(p.meeting_password), a.pwd);
    p.company_id = m_iCompanyId;
    p.join_type = a.joinType;
    p.customer_right_id = m_iCustomerRightId;
    p.customer_right_type = m_iCustomerRightType;
    kosignal::CopyText(p.nick_name, sizeof(p.nick_name), a.nickName);
    p.meeting_type = a.meetingType;
    p.launch_type = a.launchType;
    p.appoint_id = a.appointId;
    p.call_type = a.callType;
    p.use_meeting_minutes = a.useMeetingMinutes;
    p.subscriber_id = kosignal::LeadingInt(account.GetSubscriberId());
    kosignal::CopyText(p.app_version_code, sizeof(p.app_version_code), global.GetKoMeetingVerCode().toStdString());
    kosignal::CopyText(p.app_version_name, sizeof(p.app_version_name), global.GetKoMeetingVerName());
    kosignal::CopyText(p.device_msg, sizeof(p.device_msg), global.GetSystemName(false).toStdString());
    kosignal::CopyText(p.token, sizeof(p.token), account.GetAppToken());
    p.join_meeting_mute = a.joinMute;
    p.join_video_mute = a.joinVideoMute;
    p.share_add_watermark = a.shareWatermark;
    p.join_leave_remind = a.joinLeaveRemind;
    p.share_screen_directly = a.shareScreenDirectly;
    p.remove_audio_mute = a.removeAudioMute;
    p.language_id = a.language;
    p.remind_receiver = a.remindReceiver;
    p.meeting_scope = a.meetingScope;
    p.not_meeting_remind = a.notMeetingRemind;
    p.forbid_screenshot = a.forbidScreenShot;
    p.custom_id = a.customId;
    kosignal::CopyText(p.title, sizeof(p.title), a.title);
    if (CGlobal::m_startType != 0) {
        kosignal::CopyText(p.title, sizeof(p.title), global.m_strKochatTitle);
        p.product = global.IsKoChatMeeting() ? "kochat" : "";
        p.app_nick_name = account.GetNickName().toStdString();
        p.avatar_url = global.m_kochatAvatarUrl;
        p.open_id = global.m_strKochatOpenId;
        p.group_uid = m_strGroupUserId;
    }
    if (!m_pSignal) {
        qWarning("[SIG]RequestMeeting: no signalling adapter");
        return false;
    }
    return m_pSignal->RequestMeeting(&p);
}

bool CKoSignalHelper::SponsorMeetingReg(std::string nickName, std::string pwd, int useMeetingMinutes,
                                        int meetingScope, int appointId, std::string appointCode,
                                        LanchType lanchType, MeetingType meetingType, MeetingType callType,
                                        JoinMeetingMute joinMute, JoinAndLeaveMind joinLeaveRemind,
                                        JoinAndLeaveMind shareScreenDirectly, JoinAndLeaveMind removeAudioMute,
                                        JoinAndLeaveMind removeVideoMute)
{
    qDebug() << "[SIG]SponsorMeetingReg, nickName:" << nickName.c_str() << ",useMeetingMinutes:"
             << useMeetingMinutes << ",meetingScope:" << meetingScope << ",appointId:" << appointId
             << ",lanchType:" << lanchType << ",meetingType:" << meetingType << ",callType:" << callType
             << ",joinMute:" << joinMute << ",joinLeaveRemind:" << joinLeaveRemind
             << ",shareScreenDirectly:" << shareScreenDirectly << ",removeAudioMute:" << removeAudioMute
             << ",removeVideoMute:" << removeVideoMute;
    if (m_strUserRoomId.empty()) {
        if (CKoAccountHelper::GetInstance().IsUserLogon())
            GetSignalUserInfoByCustomerID();
        else
            Toast(QStringLiteral("网络异常，请检查网络"), 3000);
        return true;
    }
    if (!IsUserValid()) {
        Toast(QStringLiteral("您的账号已被禁用,不能发起会议"), 3000);
        return true;
    }
    m_bLanguageChecked = false;

    CGlobal& global = CGlobal::Instance();
    m_iJoinType = 1;
    m_strRequestMeetingId = global.m_strACurMeetingID;
    OnSetMainMeetingId(m_strRequestMeetingId.data());

    MeetingRequestArgs a;
    a.customerId = CKoAccountHelper::GetInstance().GetLoginUserIntCustomerID();
    a.joinType = 1;
    a.nickName = nickName;
    a.pwd = pwd;
    a.meetingType = meetingType;
    a.launchType = lanchType;
    a.callType = callType;
    a.appointId = appointId;
    a.useMeetingMinutes = useMeetingMinutes;
    a.joinMute = joinMute;
    a.joinVideoMute = global.GetJoinCloseCamera() ? 1 : 0;
    a.shareWatermark = global.GetShareWatermark() ? 1 : 0;
    a.joinLeaveRemind = joinLeaveRemind;
    a.shareScreenDirectly = shareScreenDirectly;
    a.removeAudioMute = removeAudioMute;
    a.language = UserLanguage();
    a.remindReceiver = global.GetRemindReceiver();
    a.notMeetingRemind = CGlobal::m_startType != 0 ? 1 : global.GetNotMeetingRemind();
    a.meetingScope = meetingScope;
    a.forbidScreenShot = global.GetForbidScreenShot() ? 1 : 0;
    if (!appointCode.empty()) {
        // A scheduled meeting's own switches replace the local defaults.
        AppointmentInfoV2 info;
        const int ret = MeetingApi_GetAppointInfoByUnicodeV2(appointCode, &info, nullptr);
        if (ret == 0) {
            a.joinVideoMute = info.video_mute == 2 ? 1 : 0;
            a.shareWatermark = info.share_watermark;
            a.meetingScope = info.meeting_scope;
            a.forbidScreenShot = info.forbid_screenshot;
        } else {
            qWarning() << "[SIG]SponsorMeetingReg appointment lookup failed:" << ret;
        }
    }
    qDebug() << "[SIG]SponsorMeetingReg, join_voide_mute:" << a.joinVideoMute
             << ",share_add_watermark:" << a.shareWatermark << ",iMeetingScope:" << a.meetingScope
             << ",iAppointID:" << appointId;
    qDebug() << "[SIG]params.set_remind_receiver:" << a.remindReceiver
             << ",params.not_meeting_remind:" << a.notMeetingRemind;
    return RequestMeeting(a);
}

bool CKoSignalHelper::EnterMeetingReg(std::string roomId, std::string nickName, std::string pwd, int64_t customId,
                                      MeetingType callType)
{
    qDebug() << "[SIG]EnterMeetingReg,roomID:" << roomId.c_str() << ",nickName:" << nickName.c_str()
             << ",customId:" << customId << ",callType:" << callType;
    m_bLanguageChecked = false;
    m_iJoinType = 0;
    m_strRequestMeetingId = roomId;
    OnSetMainMeetingId(roomId.data());

    MeetingRequestArgs a;
    a.customerId = kosignal::LeadingInt(CKoAccountHelper::GetInstance().GetCustomerId());
    a.joinType = 0;
    a.nickName = nickName;
    a.pwd = pwd;
    a.callType = callType;
    a.customId = customId;
    return RequestMeeting(a);
}

bool CKoSignalHelper::OwnerReEnterMeetingReg(std::string roomId, std::string nickName, std::string pwd,
                                             MeetingType callType)
{
    qDebug() << "[SIG]OwnerReEnterMeetingReg " << roomId.c_str() << ",nickName:" << nickName.c_str()
             << ",callType:" << callType;
    m_iJoinType = 3;
    m_strRequestMeetingId = roomId;

    MeetingRequestArgs a;
    a.customerId = kosignal::LeadingInt(CKoAccountHelper::GetInstance().GetCustomerId());
    a.joinType = 3;
    a.nickName = nickName;
    a.pwd = pwd;
    a.callType = callType;
    return RequestMeeting(a);
}

bool CKoSignalHelper::OwnerReSponsorMeetingReg(int meetingScope, std::string nickName, std::string pwd,
                                               int useMeetingMinutes, int appointId, LanchType lanchType,
                                               MeetingType meetingType, MeetingType callType,
                                               JoinMeetingMute joinMute, JoinAndLeaveMind, JoinAndLeaveMind,
                                               JoinAndLeaveMind, JoinAndLeaveMind, std::string title)
{
    qDebug() << "[SIG]OwnerReSponsorMeetingReg iMeetingScope:" << meetingScope << ",nickName:" << nickName.c_str()
             << ",useMeetingMinutes:" << useMeetingMinutes << ",appointId:" << appointId
             << ",lanchType:" << lanchType << ",meetingType:" << meetingType << ",callType:" << callType
             << ",joinMute:" << joinMute << ",title:" << title.c_str();
    if (!IsUserValid()) {
        Toast(QStringLiteral("您的账号已被禁用,不能发起会议"), 3000);
        return true;
    }
    CGlobal& global = CGlobal::Instance();
    m_iJoinType = 2;
    m_strRequestMeetingId = global.m_strACurMeetingID;

    MeetingRequestArgs a;
    a.customerId = kosignal::LeadingInt(CKoAccountHelper::GetInstance().GetCustomerId());
    a.joinType = 2;
    a.nickName = nickName;
    a.pwd = pwd;
    a.meetingType = meetingType;
    a.launchType = lanchType;
    a.callType = callType;
    a.appointId = appointId;
    a.useMeetingMinutes = useMeetingMinutes;
    a.joinMute = joinMute == JoinMute_EnterMode ? global.GetEnterMeetingMode() : int(joinMute);
    a.joinVideoMute = global.GetJoinCloseCamera() ? 1 : 0;
    a.joinLeaveRemind = global.IsOpenMeetingTips() ? 1 : 0;
    a.shareScreenDirectly = global.GetOpenAllShareDesktop();
    a.removeAudioMute = global.IsOpenAllowCancelMute() ? 1 : 0;
    a.language = UserLanguage();
    a.remindReceiver = global.GetRemindReceiver();
    a.notMeetingRemind = global.GetNotMeetingRemind();
    a.meetingScope = meetingScope;
    a.forbidScreenShot = global.GetForbidScreenShot() ? 1 : 0;
    a.title = title;
    qDebug() << "[SIG]OwnerReSponsorMeetingReg before requestmeeting";
    return RequestMeeting(a);
}

bool CKoSignalHelper::JoinMeetingWithPassword(std::string pwd)
{
    m_bReturnMainMeeting = false;
    m_bLanguageChecked = false;
    if (!m_pSignal)
        return false;
    Guarded([&] { m_strMeetingPwd = pwd; });
    return m_pSignal->JoinMeetingWithPassword(pwd);
}

void CKoSignalHelper::OnRefuseJoinMeetingCallback(int, int result)
{
    qDebug() << "[SIG]OnRefuseJoinMeetingCallback result:" << result;
}

// ---- join results ----------------------------------------------------------

void CKoSignalHelper::OnRequestMeeting(MTGInfo* info)
{
    qDebug() << "[SIG]OnRequestMeeting begin";
    if (!info) {
        Toast(QStringLiteral("OnRequestMeeting信令返回会议信息为空!"), 3000);
        return;
    }
    m_requestMeetingInfo = *info;
    if (info->enter_way == 1) {
        qDebug() << "[SIG]CKoSignalHelper::OnRequestMeeting enter_way == 1";
        const std::string id(info->meeting_id, strnlen(info->meeting_id, sizeof(info->meeting_id)));
        EnterMeetingManager::GetInstance().SetMeetingId(id);
        CGlobal::Instance().m_strACurMeetingID = id;
    }
    if (m_pSignal)
        m_pSignal->JoinMeetingWithPassword(std::string());
}

void CKoSignalHelper::OnJoinedMeeting(JoinedMTGResponse* resp)
{
    qDebug() << "[SIG]OnJoinedMeeting";
    if (!resp) {
        NullRecordToast("OnJoinedMeeting");
        return;
    }
    // The adapter's record lives for this call only; the UI thread gets a copy.
    auto* copy = new JoinedMTGResponse(*resp);
    emit SDKSignal::GetInstance()->sigSignalHandleOnJoinMeeting(copy);
}

void CKoSignalHelper::HandleOnJoinMeeting(void* pResponse)
{
    std::unique_ptr<JoinedMTGResponse> resp(static_cast<JoinedMTGResponse*>(pResponse));
    if (!resp)
        return;
    CGlobal& global = CGlobal::Instance();
    const int result = kosignal::LeadingInt(resp->result_code);
    qDebug() << "[SIG]HandleOnJoinMeeting result:" << result << "[SIG]window_share_status:"
             << resp->settings.window_share_status;

    if (result == kResultWrongPassword) {
        Toast(QStringLiteral("密码错误"), 3000);
        // A wrong password for another meeting leaves the meeting whose room
        // the client still shows untouched.
        if (global.m_strACurGlobalMeetingID.empty()) {
            m_strCurMeetingId.clear();
            SetMeetingPwd(std::string());
            SetCurrentMeetingTheme(std::string());
        }
        return;
    }
    if (result != 0) {
        // Failed or timed out: the state of the meeting the user may still be
        // in stays as it was; the adapter reports the error through OnStatus.
        qWarning() << "[SIG]HandleOnJoinMeeting join failed:" << resp->result_code.c_str();
        return;
    }

    const MTGSettings& s = resp->settings;
    Guarded([&] {
        m_iMuteModeLock = 0;
        m_cur_meeting_info = s;
        m_strCommentRoomCode.clear();
    });
    m_strBoardRoomCode = s.board_room_code;
    m_strCurMeetingId = m_strRequestMeetingId;
    m_strCustomerIp = resp->customer_ip;
    SetMeetingPwd(s.meeting_pwd);
    m_bForbidScreenShot = s.forbid_screen_shot == 1;
    m_bInGroupDiscussion = s.in_group_discussion == 1;

    global.SetOpenAllowCancelMute(s.allow_cancel_mute != 0);
    global.SetOpenAllShareDesktop(s.all_share_desktop);
    global.SetOpenMeetingTips(s.meeting_tips != 0);
    global.SetIsOver6Participants(resp->participant_scale == 0);
    global.SetTempEnterMeetingMode(s.temp_enter_meeting_mode);
    global.m_bSpeechRecognition = s.use_speech_recognition != 0;
    global.m_bJoinCloseCamera = s.keep_camera_off != 0;
    global.SetCurKeepCameraOff(s.keep_camera_off != 0);
    global.m_bShareWatermark = s.share_watermark != 0;
    global.m_bForbidScreenShot = s.forbid_screen_shot != 0;
    if (global.m_bSpeechRecognition)
        PostMsg(WM_SIGNAL_MEETING_PRIVILEGE_011001, 0, 0);
    qDebug() << "[SIG]CKoSignalHelper::OnJoinedMeeting:use_speech_recognition:" << global.m_bSpeechRecognition
             << ",bShareWatermark:" << global.m_bShareWatermark;
    for (int32_t lang : s.subtitle_languages) {
        if (lang == 0)
            global.m_bSubtitles_Show_Chinese = true;
        else if (lang == 1)
            global.m_bSubtitles_Show_English = true;
    }
    qDebug() << "[SIG]m_bSubtitles_Show_Chinese:" << global.m_bSubtitles_Show_Chinese
             << ",m_bSubtitles_Show_English:" << global.m_bSubtitles_Show_English;
    m_iUseMeetingMinutes = s.use_meeting_minutes;
    qDebug() << "[SIG]use_meeting_minutes:" << m_iUseMeetingMinutes;
    global.SetCurrentEnableMeetingMinutes(m_iUseMeetingMinutes);

    auto* record = new stMsgContent;
    record->participants = resp->participants;
    for (const MTGParticipant& participant : resp->participants) {
        if (IsTargetCustomer(participant.customer)) {
            m_selfInfo = participant;
            break;
        }
    }
    record->event_param = resp->global_meeting_id;
    if (!global.m_strACurGlobalMeetingID.empty() && global.m_strACurGlobalMeetingID != resp->global_meeting_id) {
        qDebug() << "emit sigExitRTCBeforeJoinGroup";
        emit SDKSignal::GetInstance()->sigExitRTCBeforeJoinGroup(SharedEventRecord(record));
    } else {
        qDebug() << "WM_JOINED_MEETING";
        PostMsg(WM_JOINED_MEETING, reinterpret_cast<uintptr_t>(record), 0);
    }
}

void CKoSignalHelper::OnMeetingOnGoing(const char* meetingId, const char* theme)
{
    const std::string id = meetingId ? meetingId : "";
    const std::string title = theme ? theme : "";
    qDebug() << "[SIG]OnMeetingOnGoing, pszAMeetingID:" << id.c_str() << ",pszAMeetingTheme:" << title.c_str();
    auto* idCopy = new char[id.size() + 1];
    std::memcpy(idCopy, id.c_str(), id.size() + 1);
    auto* themeCopy = new char[title.size() + 1];
    std::memcpy(themeCopy, title.c_str(), title.size() + 1);
    PostMsg(WM_SIGNAL_MEETING_ONGOING, reinterpret_cast<uintptr_t>(idCopy), reinterpret_cast<uintptr_t>(themeCopy));
}

// ---- leaving -----------------------------------------------------------------

int CKoSignalHelper::LeaveMeetingReq()
{
    qDebug() << "[SIG]Call LeaveMeetingReq, msg_signal_:" << static_cast<void*>(m_pSignal);
    if (!m_pSignal)
        return -1; // nothing was sent
    return m_pSignal->LeaveMeetingReq();
}

void CKoSignalHelper::OnLeaveMTGResponse(RespParam* resp)
{
    qDebug() << "[SIG]OnLeaveMTGResponse, result:" << static_cast<void*>(resp);
    if (!resp) {
        Toast(QStringLiteral("OnLeaveMTGResponse信令返回为空!"), 3000);
        return;
    }
    qDebug() << "[SIG]OnLeaveMTGResponse,retCode:" << resp->result_code.c_str()
             << ",retDetail:" << resp->result_detail.c_str();
    PostMsg(WM_SIGNAL_LEAVE_RESPONSE, 0, 0);
}

// ---- other participants ------------------------------------------------------

void CKoSignalHelper::OnJoinedMTGBroadcast(JoinedMTGBroadcast* bc)
{
    if (!bc) {
        qDebug() << "OnJoinedMTGBroadcast信令返回为空!";
        return;
    }
    qDebug() << "[SIG]OnJoinedMTGBroadcast userName:" << QString::fromUtf8(bc->participant.userName.c_str())
             << ",callType:" << bc->participant.callType;
    auto* copy = new JoinedMTGBroadcast(*bc);
    emit SDKSignal::GetInstance()->sigSignalHandleOnJoinMeetingBroadcast(copy);
}

void CKoSignalHelper::HandleOnJoinMeetingBroadcast(void* pBroadcast)
{
    qDebug() << "[SIG]OnJoinedMTGBroadcast, broadcast:" << pBroadcast;
    std::unique_ptr<JoinedMTGBroadcast> bc(static_cast<JoinedMTGBroadcast*>(pBroadcast));
    if (!bc) {
        Toast(QStringLiteral("OnJoinedMTGBroadcast信令返回为空!"), 3000);
        return;
    }
    qDebug() << "[SIG]OnJoinedMTGBroadcast userName:" << QString::fromUtf8(bc->participant.userName.c_str())
             << ",callType:" << bc->participant.callType;
    auto* record = new stMsgContent;
    record->joined = bc->participant;
    record->event_param = bc->global_meeting_id;
    PostMsg(WM_SIGNAL_USER_JOINED, reinterpret_cast<uintptr_t>(record), 0);
}

void CKoSignalHelper::OnLeftMTGBroadcast(LeftMTGBroadcast* bc)
{
    qDebug() << "[SIG]OnLeftMTGBroadcast, broadcast:" << static_cast<void*>(bc);
    if (!bc) {
        NullRecordToast("OnLeftMTGBroadcast");
        return;
    }
    qDebug() << "[SIG]OnLeftMTGBroadcast, customerID:" << bc->customer_id << ",devID:" << bc->device_id.c_str()
             << ",devType:" << bc->device_type << ",leaveType:" << bc->leaveType;
    auto* record = new stMsgContent;
    record->leave_type = bc->leaveType;
    record->target.customer_id = bc->customer_id;
    record->target.device_id = bc->device_id;
    record->target.device_type = bc->device_type;
    PostMsg(WM_LEFT_MEETING_BROADCAST, reinterpret_cast<uintptr_t>(record), 0);
}
