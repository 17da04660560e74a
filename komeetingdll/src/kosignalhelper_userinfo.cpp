// The signed-in user's signalling information and rights, and the change of
// the user's own nickname.
#include <QDebug>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <memory>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/ckoassistanthelper.h"
#include "komeetingdll/globalsubtitledata.h"
#include "komeetingdll/koaccounthelper.h"
#include "komeetingdll/komsgids.h"
#include "komeetingdll/kosignalhelper.h"
#include "komeetingdll/sdksignal.h"

namespace {

std::string Text(const char* field, size_t width)
{
    return std::string(field, strnlen(field, width));
}

} // namespace

bool CKoSignalHelper::GetSignalUserInfoByCustomerID()
{
    const int customerId = CKoAccountHelper::GetInstance().GetLoginUserIntCustomerID();
    qDebug() << "[SIG]iCustomerID:" << customerId << ",signalUserinfoTime:" << 0
             << ",iNetType:" << CGlobal::Instance().m_iNetType;
    if (!m_pSignal)
        return false;
    return m_pSignal->GetUserInfo(customerId, 0);
}

void CKoSignalHelper::OnSignalGetUserInfo(MTGUserInfo* info)
{
    qDebug() << "[SIG]OnSignalGetUserInfo begin, CGlobal::Instance().m_startType:" << CGlobal::m_startType;
    // The adapter's record lives for this call only; the UI thread gets a copy.
    emit SDKSignal::GetInstance()->sigSignalGetUserInfo(info ? new MTGUserInfo(*info) : nullptr);
}

void CKoSignalHelper::HandleGetUserInfo(void* pMTGUserInfo)
{
    qDebug() << "HandleGetUserInfo threadID:" << QThread::currentThreadId();
    std::unique_ptr<MTGUserInfo> info(static_cast<MTGUserInfo*>(pMTGUserInfo));
    if (!info) {
        Toast(QStringLiteral("OnGetUserInfo信令返回信息为空!"), 3000);
        qDebug() << "[SIG]OnSignalGetUserInfo return null!";
        return;
    }
    CGlobal::Instance().SetMTGUserInfo(info.get());
    m_n_status = info->status;
    m_strNickName = Text(info->nickname, sizeof(info->nickname));
    m_qstrNickName = QString::fromStdString(m_strNickName);
    m_strUserRoomId = Text(info->roomid, sizeof(info->roomid));
    m_iCompanyId = info->company_id;
    m_qstrCompanyName = QString::fromStdString(Text(info->company_name, sizeof(info->company_name)));
    m_iCustomerRightType = info->right_type;
    m_iCustomerRightId = info->right_id;
    m_dRightExpired = double(info->right_expired);
    m_iRightCapacity = info->right_capacity;
    m_iRightSubtitle = info->right_subtitle;
    m_iSingleDuration = info->single_duration;
    m_iDiscussCapacity = info->discuss_capacity;
    if (info->duration_unlimited == 1 || CKoAccountHelper::GetInstance().GetSessionCloudType(1) == 2)
        m_iSingleDuration = -1;
    m_strFixedMeetingUrl = Text(info->fixed_meeting_url, sizeof(info->fixed_meeting_url));
    m_strGroupUserId = Text(info->group_uid, sizeof(info->group_uid));
    m_strGroupId = Text(info->group_id, sizeof(info->group_id));
    JoinAssistantAsTerminal(*info);
    CGlobalSubtitleData::bSelfTranslateRight = info->translate_right != 0;
    CGlobalSubtitleData::bSelfSummaryRight = info->summary_right != 0;
    PostMsg(WM_SIGNAL_GETUSERINFO_SUCCESS, 0, 0);
    m_bUserInfoReceived = true;
}

void CKoSignalHelper::GetSignalUserInfo()
{
    qDebug() << "[SIG]GetSignalUserInfo begin";
    const MTGUserInfo& info = CGlobal::Instance().m_stUserInfo;
    m_n_status = info.status;
    m_strNickName = Text(info.nickname, sizeof(info.nickname));
    m_qstrNickName = QString::fromStdString(m_strNickName);
    m_strUserRoomId = Text(info.roomid, sizeof(info.roomid));
    m_iCompanyId = info.company_id;
    m_qstrCompanyName = QString::fromStdString(Text(info.company_name, sizeof(info.company_name)));
    m_iCustomerRightType = info.right_type;
    m_iCustomerRightId = info.right_id;
    m_dRightExpired = double(info.right_expired);
    m_iRightCapacity = info.right_capacity;
    m_iRightSubtitle = info.right_subtitle;
    PostMsg(WM_SIGNAL_GETUSERINFO_SUCCESS, 0, 0);
    m_bUserInfoReceived = true;
}

bool CKoSignalHelper::IsGetUserInfoSuccess()
{
    qDebug() << "[SIG]CKoSignalHelper::IsGetUserInfoSuccess:" << m_bUserInfoReceived;
    return m_bUserInfoReceived;
}

bool CKoSignalHelper::ModifyNickname(int customerId, char* nickname)
{
    qDebug() << "[SIG]customerid:" << customerId << ",nickName:" << (nickname ? nickname : "");
    if (!m_pSignal)
        return false;
    return m_pSignal->ModifyNickname(customerId, nickname);
}

void CKoSignalHelper::OnModifyNickname(bool success)
{
    qDebug() << "[SIG]OnModifyNickname sucess:" << success;
    PostMsg(WM_MODIFY_NICKNAME_RESULT, success ? 1 : 0, 0);
}

// ---- the assistant join of chat-app devices ----------------------------------------

void CKoSignalHelper::JoinAssistantAsTerminal(const MTGUserInfo& info)
{
    CGlobal& g = CGlobal::Instance();
    const int type = g.GetDeviceType();
    CKoAssistantHelper& assistant = CKoAssistantHelper::GetInstance();
    if ((type != 30 && type != 50) || !g.m_bChatAppStart || assistant.IsConnected())
        return;
    AssistJoinParamV2 param;
    std::memset(&param, 0, sizeof(param));
    const std::string user = Text(info.assist_id, sizeof(info.assist_id));
    const std::string group = Text(info.group_id, sizeof(info.group_id));
    std::memcpy(param.businessTag, user.data(), std::min(user.size(), sizeof(param.businessTag) - 1));
    std::memcpy(param.kind, "terminal", 8);
    std::memcpy(param.guid, group.data(), std::min(group.size(), sizeof(param.guid) - 1));
    if (!assistant.IsConnected())
        assistant.Connect();
    assistant.join(&param, e_im_group_other);
}
