// Discussion groups: the host's group management (0135xx-0137xx), help
// requests inside a group (05xxxx), moving between the main meeting and a
// group, and the group information requests (0328xx).
#include <QCoreApplication>
#include <QDebug>

#include <json/json.h>

#include <cstring>

#include "KoMeetingApi/KoMeetingApi.h"
#include "komeetingdll/cglobal.h"
#include "komeetingdll/kosignalhelper.h"
#include "komeetingdll/sdksignal.h"

namespace {

std::string Write(const Json::Value& root)
{
    Json::FastWriter writer; // compact, keys sorted, ends with a line feed
    return writer.write(root);
}

// The user name as the web API enciphers it; the name itself when that fails.
std::string CipherName(const std::string& name)
{
    char out[128];
    std::memset(out, 0, sizeof(out));
    if (MeetingApi_EncryptMessage(name.c_str(), out, int(sizeof(out)), 3) == 0) {
        out[sizeof(out) - 1] = '\0';
        return out;
    }
    return name;
}

QString Tr(const char* text)
{
    return QCoreApplication::translate("CKoSignalHelper", text);
}

} // namespace

int CKoSignalHelper::CreateDiscussionGroup(int createGroups, int allocateType)
{
    Json::Value root(Json::objectValue);
    root["create_grs"] = createGroups;
    root["allocate_type"] = allocateType;
    return SendMeetingEvent("013500", Write(root));
}

int CKoSignalHelper::AddDiscussionGroup() { return SendMeetingEvent("013501", ""); }

int CKoSignalHelper::DeleteDiscussionGroup(std::string groupId)
{
    Json::Value root(Json::objectValue);
    root["gr_id"] = groupId;
    return SendMeetingEvent("013502", Write(root));
}

int CKoSignalHelper::ModifyDiscussionName(std::string groupId, std::string name)
{
    Json::Value root(Json::objectValue);
    root["gr_id"] = groupId;
    root["gr_n"] = name;
    return SendMeetingEvent("013503", Write(root));
}

int CKoSignalHelper::DeleteDiscussionGroupMember(std::string groupId, std::string uuid)
{
    Json::Value root(Json::objectValue);
    root["gr_id"] = groupId;
    root["uuid"] = uuid;
    return SendMeetingEvent("013510", Write(root));
}

int CKoSignalHelper::SetMemerGroupStatus(std::string groupId, std::string uuid, std::string userName, int status)
{
    Json::Value root(Json::objectValue);
    root["gr_id"] = groupId;
    root["uuid"] = uuid;
    root["u_n"] = CipherName(userName);
    root["u_s"] = status;
    return SendMeetingEvent("013511", Write(root));
}

int CKoSignalHelper::EndDiscussion() { return SendMeetingEvent("013520", ""); }
int CKoSignalHelper::EndDiscussionCountDown() { return SendMeetingEvent("013521", ""); }

int CKoSignalHelper::StartDiscussion(int allowChoose, int autoJoinDiscuss, int freeReturn, int timedEndDiscuss,
                                     int timedEndRemind, int countdown)
{
    Json::Value root(Json::objectValue);
    root["allow_choose"] = allowChoose;
    root["auto_join_discuss"] = autoJoinDiscuss;
    root["free_return"] = freeReturn;
    root["timed_end_discuss"] = timedEndDiscuss;
    root["timed_end_remind"] = timedEndRemind;
    root["countdown"] = countdown;
    return SendMeetingEvent("013522", Write(root));
}

int CKoSignalHelper::GoOnDiscuss() { return SendMeetingEvent("013523", ""); }

int CKoSignalHelper::SyncDiscussionGroupMember(std::string groupId)
{
    Json::Value root(Json::objectValue);
    root["gr_id"] = groupId;
    return SendMeetingEvent("013620", Write(root));
}

int CKoSignalHelper::SendDiscussionGroupAllMsg(const std::string& userName, const std::string& message)
{
    Json::Value root(Json::objectValue);
    root["u_n"] = CipherName(userName);
    root["msg"] = message;
    return SendMeetingEvent("013700", Write(root));
}

int CKoSignalHelper::ApplyDisGroupHelp(const std::string& groupId, const std::string& requestId,
                                       const std::string& applyId, bool apply)
{
    Json::Value root(Json::objectValue);
    root["gr_id"] = groupId;
    root["apply_id"] = applyId;
    return SendDiscussApply(apply ? "050101" : "050100", Write(root), requestId);
}

int CKoSignalHelper::ReplyDisGroupHelp(const std::string& groupId, const std::string& applyId,
                                       const std::string& applyUuid, const std::string& requestId, bool accept)
{
    Json::Value root(Json::objectValue);
    root["gr_id"] = groupId;
    root["apply_id"] = applyId;
    root["apply_uuid"] = applyUuid;
    return SendDiscussApply(accept ? "050001" : "050000", Write(root), requestId);
}

bool CKoSignalHelper::JoinDiscussGroup(std::string groupId, std::string globalDiscussId, std::string roomName,
                                       int micState, int cameraState)
{
    qDebug() << "[SIG]JoinDiscussGroup, grid:" << groupId.c_str();
    m_bLanguageChecked = false;
    m_bReturnMainMeeting = false;
    CGlobal::Instance().m_strACurMeetingID = groupId;
    SDKSignal* sig = SDKSignal::GetInstance();
    emit sig->sigShowOrHideDiscussLoading(true, Tr("正在加入讨论"));
    if (!m_pSignal) {
        emit sig->sigShowOrHideDiscussLoading(false, Tr(""));
        return false;
    }
    qDebug() << "NickName:" << QString::fromUtf8(m_selfInfo.userName.c_str());
    // The adapter takes the camera before the microphone.
    const bool ok = m_pSignal->JoinDiscussGroup(groupId, globalDiscussId, roomName, true, cameraState, micState,
                                                m_selfInfo.userName);
    if (!ok)
        emit sig->sigShowOrHideDiscussLoading(false, Tr(""));
    return ok;
}

bool CKoSignalHelper::ReturnMasterPlace(std::string mainMeetingId, std::string mainGlobalMeetingId,
                                        std::string roomName, int micState, int cameraState)
{
    qDebug() << "[SIG]ReturnMasterPlace, grid:" << mainMeetingId.c_str();
    SDKSignal* sig = SDKSignal::GetInstance();
    emit sig->sigShowOrHideDiscussLoading(true, Tr("正在返回主会场"));
    CGlobal::Instance().m_strACurMeetingID = mainMeetingId;
    if (!m_pSignal) {
        emit sig->sigShowOrHideDiscussLoading(false, Tr(""));
        return false;
    }
    qDebug() << "NickName:" << QString::fromUtf8(m_selfInfo.userName.c_str());
    const bool ok = m_pSignal->JoinDiscussGroup(mainMeetingId, mainGlobalMeetingId, roomName, false, cameraState,
                                                micState, m_selfInfo.userName);
    if (!ok)
        emit sig->sigShowOrHideDiscussLoading(false, Tr(""));
    return ok;
}

int CKoSignalHelper::UpdateGetGroupMeetingInfo(std::string groupId)
{
    m_strCurJoinedGroupId = groupId;
    Json::Value root(Json::objectValue);
    root["gr_id"] = groupId;
    return SendInfoUpdate("032800", Write(root));
}

int CKoSignalHelper::UpdateGetMasterPlaceInfo()
{
    return SendInfoUpdate("032810", "");
}
