// Meeting control: the host's 01xxxx requests, their answers and the
// capability checks the client reads before it offers a control.
#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include <json/json.h>

#include "kosignalhelper_internal.h"
#include "komeetingdll/cglobal.h"
#include "komeetingdll/komsgids.h"
#include "komeetingdll/kosignalhelper.h"
#include "komeetingdll/sdksignal.h"

namespace {

// {"ko_open_id": openId}, built by the JSON writer so the id cannot change
// the object's shape.
std::string OpenIdParam(const std::string& openId)
{
    Json::Value root(Json::objectValue);
    root["ko_open_id"] = openId;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, root);
}

QString Tr(const char* text)
{
    return QCoreApplication::translate("CKoSignalHelper", text);
}

using ResponseAction = void (*)(CKoSignalHelper&, const PrivilegeResponse&, int result);

// One row per event code: toasts for success and failure (null: none), then
// an optional action that runs whatever the result and decides itself.
struct MeetingResponseRow {
    const char* code;
    const char* okToast;
    const char* failToast;
    ResponseAction action;
};

QString Param(const PrivilegeResponse& r)
{
    return QString::fromUtf8(r.event_params.c_str());
}

const MeetingResponseRow kMeetingResponses[] = {
    {"010100", nullptr, nullptr,
     [](CKoSignalHelper& h, const PrivilegeResponse&, int result) {
         if (result == 0)
             h.Toast(h.GetMeetingPwd().empty() ? Tr("已设置入会密码") : Tr("已修改入会密码"), 3000);
     }},
    {"010101", nullptr, "关闭会议密码失败!",
     [](CKoSignalHelper& h, const PrivilegeResponse&, int result) {
         // A refused removal leaves the meeting protected.
         if (result == 0)
             h.SetMeetingPwd(std::string());
     }},
    {"010300", nullptr, nullptr, nullptr},
    {"010400", nullptr, "关闭加入会议时静音失败!", nullptr},
    {"010401", nullptr, "打开加入会议时静音失败!", nullptr},
    {"010402", nullptr, nullptr, nullptr},
    {"010500", nullptr, "关闭进出会议提示失败!", nullptr},
    {"010600", nullptr, "关闭允许所有人共享桌面失败!", nullptr},
    {"010601", nullptr, "打开允许所有人共享桌面失败!", nullptr},
    {"010700", nullptr, "关闭允许参会者自己解除静音失败!", nullptr},
    {"010701", nullptr, "打开允许参会者自己解除静音失败!", nullptr},
    {"010901", nullptr, "全体静音失败!", nullptr},
    {"010900", nullptr, "解除全体静音失败!", nullptr},
    {"010710", nullptr, "关闭允许参会者开启摄像头失败",
     [](CKoSignalHelper& h, const PrivilegeResponse&, int result) {
         if (result == 0)
             h.m_cur_meeting_info.allow_open_camera = 0;
     }},
    {"010711", nullptr, "打开允许参会者开启摄像头失败",
     [](CKoSignalHelper& h, const PrivilegeResponse&, int result) {
         if (result == 0)
             h.m_cur_meeting_info.allow_open_camera = 1;
     }},
    {"011000", nullptr, nullptr,
     [](CKoSignalHelper&, const PrivilegeResponse&, int) { CGlobal::Instance().m_bSpeechRecognition = false; }},
    {"011001", nullptr, nullptr,
     [](CKoSignalHelper&, const PrivilegeResponse&, int) { CGlobal::Instance().m_bSpeechRecognition = true; }},
    {"011100", nullptr, nullptr,
     [](CKoSignalHelper&, const PrivilegeResponse&, int result) {
         qDebug() << "[SIG]011100 response, result:" << result;
     }},
    {"011101", nullptr, nullptr,
     [](CKoSignalHelper&, const PrivilegeResponse&, int result) {
         qDebug() << "[SIG]011101 response, result:" << result;
     }},
    {"011200", nullptr, nullptr, nullptr},
    {"011300", nullptr, "关闭保存发言到会议纪要失败!", nullptr},
    {"011301", nullptr, "打开保存发言到会议纪要失败!", nullptr},
    {"010910", nullptr, nullptr, nullptr},
    {"010911", nullptr, nullptr, nullptr},
    {"011901", nullptr, "发起签到失败，请稍后重试",
     [](CKoSignalHelper&, const PrivilegeResponse& r, int result) {
         if (result == 0)
             emit SDKSignal::GetInstance()->sigLaunchSignIn(Param(r));
     }},
    {"011900", nullptr, "结束签到失败，请稍后重试",
     [](CKoSignalHelper&, const PrivilegeResponse&, int result) {
         emit SDKSignal::GetInstance()->sigFinishSignIn(result);
     }},
    {"012112", nullptr, "取消呼叫失败，请稍后重试",
     [](CKoSignalHelper&, const PrivilegeResponse& r, int result) {
         if (result == 0)
             emit SDKSignal::GetInstance()->sigKoChatCallCancel(Param(r));
     }},
    {"012114", nullptr, "删除未入会用户失败，请稍后重试",
     [](CKoSignalHelper&, const PrivilegeResponse& r, int result) {
         if (result == 0)
             emit SDKSignal::GetInstance()->sigKoChatDelUnjoin(Param(r));
     }},
    {"012100", nullptr, "邀请用户入会失败，请稍后重试",
     [](CKoSignalHelper&, const PrivilegeResponse& r, int result) {
         if (result == 0)
             emit SDKSignal::GetInstance()->sigKoChatInViteJoinRep(Param(r));
     }},
    {"011810", nullptr, nullptr,
     [](CKoSignalHelper& h, const PrivilegeResponse&, int result) {
         if (result == 0)
             kosignal::PostFrom(h, WM_SIGNAL_MEETING_PRIVILEGE_RESPONSE, 0, 0);
     }},
    {"011811", nullptr, nullptr,
     [](CKoSignalHelper& h, const PrivilegeResponse&, int result) {
         if (result == 0)
             kosignal::PostFrom(h, WM_SIGNAL_MEETING_PRIVILEGE_RESPONSE, 0, 1);
     }},
    {"013500", nullptr, "创建讨论组失败，请稍后重试",
     [](CKoSignalHelper& h, const PrivilegeResponse&, int result) {
         if (result == 0)
             kosignal::PostFrom(h, WM_SIGNAL_DISCUSS_PRIVILEGE_RESPONSE, 0, 0);
     }},
    {"013501", nullptr, "添加讨论组失败，请稍后重试", nullptr},
    {"013502", nullptr, "删除讨论组失败，请稍后重试", nullptr},
    {"013503", nullptr, "讨论组改名失败，请稍后重试", nullptr},
    {"013522", "分组讨论已经开始", "开始讨论失败，请稍后重试", nullptr},
    {"013520", nullptr, "结束讨论失败，请稍后重试", nullptr},
    {"013700", "消息发送成功", "消息发送失败", nullptr},
    {"013523", nullptr, "继续讨论失败", nullptr},
};

} // namespace

// ---- senders -----------------------------------------------------------------------

int CKoSignalHelper::ModifyPasswordMeeting(std::string password)
{
    // The adapter wraps the plain password in its JSON object.
    return SendMeetingEvent("010100", password);
}

int CKoSignalHelper::DeletePasswordMeeting() { return SendMeetingEvent("010101", ""); }
int CKoSignalHelper::OverMeetingReq() { return SendMeetingEvent("010300", ""); }
int CKoSignalHelper::DissolutionMeeting() { return SendMeetingEvent("010300", ""); }
int CKoSignalHelper::CloseMuteMeeting() { return SendMeetingEvent("010400", ""); }
int CKoSignalHelper::OpenMuteMeeting() { return SendMeetingEvent("010401", ""); }
int CKoSignalHelper::Open6ParicipantsMuteMeeting() { return SendMeetingEvent("010402", ""); }
int CKoSignalHelper::CloseTipsMeeting() { return SendMeetingEvent("010500", ""); }

int CKoSignalHelper::setTipsMeeting(int receiver)
{
    Json::Value root(Json::objectValue);
    root["set_remind_receiver"] = receiver;
    root["not_meeting_remind"] = receiver == 3 ? 1 : 0;
    Json::FastWriter writer; // compact, keys sorted, ends with a line feed
    return SendMeetingEvent("010500", writer.write(root));
}

int CKoSignalHelper::CloseScnShareMeeting() { return SendMeetingEvent("010600", ""); }
int CKoSignalHelper::OpenScnShareMeeting() { return SendMeetingEvent("010601", ""); }
int CKoSignalHelper::CloseAudioMuteMeeting() { return SendMeetingEvent("010700", ""); }
int CKoSignalHelper::OpenAudioMuteMeeting() { return SendMeetingEvent("010701", ""); }
int CKoSignalHelper::OpenAllowOpenCamera(bool allow) { return SendMeetingEvent(allow ? "010711" : "010710", ""); }
int CKoSignalHelper::CloseAllMuteMeeting() { return SendMeetingEvent("010900", ""); }

int CKoSignalHelper::OpenAllMuteMeeting(bool allowSelfUnmute)
{
    // The adapter turns the digit into its "remove_audio_mute" member.
    return SendMeetingEvent("010901", allowSelfUnmute ? "1" : "0");
}

int CKoSignalHelper::OpenAllCamera(bool open) { return SendMeetingEvent(open ? "010911" : "010910", ""); }
int CKoSignalHelper::OpenShareWatermark(bool on) { return SendMeetingEvent(on ? "011801" : "011800", ""); }
int CKoSignalHelper::OpenForbidScreenShot(bool on) { return SendMeetingEvent(on ? "011811" : "011810", ""); }
int CKoSignalHelper::KochatInviteJoin(std::string body) { return SendMeetingEvent("012100", body); }
int CKoSignalHelper::KoChatCallCancel(std::string openId) { return SendMeetingEvent("012112", OpenIdParam(openId)); }
int CKoSignalHelper::KoChatDelUnJoined(std::string openId) { return SendMeetingEvent("012114", OpenIdParam(openId)); }
int CKoSignalHelper::SetMeetingAllJoinRange() { return SendMeetingEvent("013300", ""); }
int CKoSignalHelper::SetMeetingOrganizationJoinRange() { return SendMeetingEvent("013301", ""); }

// ---- capability checks -------------------------------------------------------------

bool CKoSignalHelper::CheckPrivilege2(int index)
{
    return m_pSignal ? m_pSignal->CheckPrivilege(index) : false;
}

void CKoSignalHelper::UpdatePrivilege(_tag_PrivilegeState& state)
{
    for (int i = 0; i < 20; ++i)
        state.flags[i] = CheckPrivilege2(i) ? 1 : 0;
}

bool CKoSignalHelper::CanOpenLocalMic()
{
    if (m_selfInfo.role == 1 || m_selfInfo.role == 2)
        return true;
    const int allow = Guarded([&] { return m_cur_meeting_info.allow_cancel_mute; });
    qDebug() << "[SIG]m_cur_meeting_info.remove_audio_mute:" << allow;
    return allow != 0;
}

bool CKoSignalHelper::IsAllowOpenLocalCamera()
{
    const int allow = Guarded([&] { return m_cur_meeting_info.allow_open_camera; });
    qDebug() << "[SIG]IsAllowOpenLocalCamera role:" << m_selfInfo.role << ",identify:" << m_selfInfo.identity
             << ",remove_video_mute:" << allow;
    if (m_selfInfo.role == 1 || m_selfInfo.role == 2 || m_selfInfo.identity == 0)
        return true;
    return allow != 0;
}

// ---- answers -----------------------------------------------------------------------

void CKoSignalHelper::OnMeetingPrivilegeManageResponse(PrivilegeResponse* resp)
{
    if (!resp) {
        NullRecordToast("OnMeetingPrivilegeManageResponse");
        return;
    }
    qDebug() << "[SIG]OnMeetingPrivilegeManageResponse event_code:" << resp->event_code.c_str()
             << " ,result_code:" << resp->result_code.c_str() << " ,result_detail:" << resp->result_detail.c_str();
    const int result = kosignal::LeadingInt(resp->result_code);
    for (const MeetingResponseRow& row : kMeetingResponses) {
        if (resp->event_code != row.code)
            continue;
        const char* toast = result == 0 ? row.okToast : row.failToast;
        if (toast)
            Toast(QString::fromUtf8(toast), 3000);
        if (row.action)
            Guarded([&] { row.action(*this, *resp, result); });
        break;
    }
    qDebug() << "[SIG]CKoSignalHelper::OnMeetingPrivilegeManageResponse End";
}
