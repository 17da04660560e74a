#include "komeetingdll/ckoassistanthelper.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <chrono>
#include <cstring>
#include <thread>

#include "assistant_internal.h"
#include "komeetingdll/cglobal.h"
#include "komeetingdll/koaccounthelper.h"
#include "komeetingdll/komsgpayload.h"
#include "komeetingdll/kosignalhelper.h"
#include <komeetingdll/outsidejson.h>

namespace {

std::mutex g_waitMu;
std::function<bool(int)> g_wait;

template <size_t N>
void CopyText(char (&field)[N], const std::string& text)
{
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

template <size_t N>
std::string FieldText(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

std::string Text(const char* p) { return p ? p : ""; }

// Assistant hosts are deployment settings (user_data/sys_ver.ini); empty
// means the cloud this machine locates.
std::string ServiceHost(const char* key)
{
    QSettings ver(CGlobal::GetProgramPath() + QStringLiteral("/user_data/sys_ver.ini"), QSettings::IniFormat);
    return ver.value(QString::fromLatin1(key)).toString().toStdString();
}

// The group ids named by a {"groups": [{"groupId": ...}]} text.
std::vector<std::string> GroupIds(const std::string& message)
{
    std::vector<std::string> ids;
    QJsonDocument doc;
    const bool parsed = OutsideJson::Parse(QByteArray::fromStdString(message), doc);
    if (!parsed)
        return ids;
    const QJsonArray groups = doc.object().value(QStringLiteral("groups")).toArray();
    for (const QJsonValue& v : groups) {
        if (!v.isObject()) {
            qDebug() << "[APP]jsonValue isObject==false";
            continue;
        }
        const QJsonValue id = v.toObject().value(QStringLiteral("groupId"));
        ids.push_back(id.isString() ? id.toString().toStdString() : QString::number(id.toVariant().toLongLong()).toStdString());
    }
    return ids;
}

}  // namespace

std::string AssistantPercentEncode(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string AssistantServiceHost(const char* key) { return ServiceHost(key); }

void AssistantRetryAudio(const std::string&) { CKoAssistantHelper::GetInstance().CheckAudioConnect(); }

namespace {

void RetryConnect(const std::string&) { CKoAssistantHelper::GetInstance().Connect(); }
void RetryRejoin(const std::string& message) { CKoAssistantHelper::GetInstance().Rejoin(message); }

} // namespace

#ifdef KOMEETINGDLL_TEST_HOOKS
void komeeting_test::SetAssistantRetryWait(std::function<bool(int)> wait)
{
    std::lock_guard<std::mutex> lock(g_waitMu);
    g_wait = std::move(wait);
}
#endif // KOMEETINGDLL_TEST_HOOKS

CKoAssistantHelper& CKoAssistantHelper::GetInstance()
{
    static CKoAssistantHelper instance;
    return instance;
}

CKoAssistantHelper::CKoAssistantHelper() : m_alive(std::make_shared<std::atomic<bool>>(true))
{
    std::memset(m_joinParams, 0, sizeof(m_joinParams));
    std::memset(&m_tokenReq, 0, sizeof(m_tokenReq));
    Initialize();
}

CKoAssistantHelper::~CKoAssistantHelper()
{
    m_alive->store(false);
    // At process exit: no room look-up (it may start a login); the library
    // closes both sockets and ends its threads.
    if (m_pAssist)
        m_pAssist->Disconnect(false);
    DestroyAssistInstanceV2();
    m_pAssist = nullptr;
}

void CKoAssistantHelper::Initialize()
{
    m_pAssist = GetAssistInstanceV2();
    const QByteArray folder = (CGlobal::Instance().GetUserDataPath() + QStringLiteral("/log/KoChat")).toUtf8();
    if (m_pAssist)
        m_pAssist->Init(folder.constData());
}

bool CKoAssistantHelper::IsPrivateMeetingRoom()
{
    CGlobal& g = CGlobal::Instance();
    return g.IsPrivateRoom(QString::fromStdString(g.m_strRoomId));
}

AssistJoinedFlag* CKoAssistantHelper::JoinedFlag(int group)
{
    switch (group) {
    case e_im_group_quality:
        return &m_bQualityJoined;
    case e_im_group_zh:
        return &m_bZhJoined;
    case e_im_group_en:
        return &m_bEnJoined;
    case e_im_group_summary:
        return &m_bSummaryJoined;
    default:
        return nullptr;
    }
}

void CKoAssistantHelper::Retry(int seconds, void (*action)(const std::string&), std::string arg)
{
    std::weak_ptr<std::atomic<bool>> alive = m_alive;
    std::function<bool(int)> wait;
    {
        std::lock_guard<std::mutex> lock(g_waitMu);
        wait = g_wait;
    }
    std::thread([seconds, action, arg = std::move(arg), alive, wait] {
        if (wait) {
            if (!wait(seconds))
                return;
        } else {
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
        }
        const auto a = alive.lock();
        if (a && *a)
            action(arg);
    }).detach();
}

int CKoAssistantHelper::Connect()
{
    const bool priv = IsPrivateMeetingRoom();
    qDebug() << "Connect";
    if (!m_pAssist)
        return 0;
    AssistConfigParam config;
    std::memset(&config, 0, sizeof(config));
    config.privateCloud = priv ? 1 : 0;
    config.appEnv = CGlobal::Instance().GetAppEnv();
    m_pAssist->SetConfig(&config, 1);

    AssistConnectParam param;
    std::memset(&param, 0, sizeof(param));
    CopyText(param.url, "wss://" + ServiceHost(priv ? "assistant/im_host_private" : "assistant/im_host") + "/nmconn/v2/ws");
    // The service admits only an attendee: the user's own access token says who calls.
    CopyText(param.extra, CKoAccountHelper::GetInstance().GetAppToken());
    param.heartbeatMs = CGlobal::Instance().GetSignalSysCfgQosHeartbeatTime() * 1000;
    param.callback = this;
    return m_pAssist->Connect(&param, priv);
}

int CKoAssistantHelper::Disconnect()
{
    qDebug() << "Disconnect";
    if (m_pAssist)
        m_pAssist->Disconnect(IsPrivateMeetingRoom());
    return 0;
}

int CKoAssistantHelper::join(AssistJoinParamV2* param, e_im_group group)
{
    if (!param)
        return 0;
    int slot = e_im_group_other;
    if (group >= e_im_group_quality && group <= e_im_group_summary)
        slot = group;
    {
        // The test and the record under one lock with the answers' check:
        // an answer to an earlier join never sees this one half stored.
        std::lock_guard<std::mutex> lock(m_mu);
        AssistJoinedFlag* flag = JoinedFlag(slot);
        if (slot >= e_im_group_zh && *flag)
            return 0;
        std::memcpy(&m_joinParams[slot], param, sizeof(AssistJoinParamV2));
        m_joinClears[slot] = flag ? flag->Clears() : 0;
    }
    qDebug().noquote() << "join param->message:" << QString::fromStdString(FieldText(param->message)) << ", group:" << int(group);
    if (!m_pAssist)
        return 0;
    return m_pAssist->Join(param, IsPrivateMeetingRoom());
}

void CKoAssistantHelper::joinIMByGroupId(QString groupId)
{
    qDebug() << "joinIMByGroupId: group_id=" << groupId;
    const std::string id = groupId.toStdString();
    static const int order[] = {1, 2, 3, 4, 0};
    AssistJoinParamV2 record;
    int found = -1;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        for (int g : order) {
            if (!id.empty() && FieldText(m_joinParams[g].message).find(id) != std::string::npos) {
                found = g;
                std::memcpy(&record, &m_joinParams[g], sizeof(record));
                break;
            }
        }
    }
    if (found < 0)
        return;
    if (AssistJoinedFlag* flag = JoinedFlag(found))
        *flag = false;
    join(&record, e_im_group(found));
}

void CKoAssistantHelper::Rejoin(const std::string& message)
{
    qDebug().noquote() << "ReJoin message:" << QString::fromStdString(message);
    for (const std::string& id : GroupIds(message))
        joinIMByGroupId(QString::fromStdString(id));
}

void CKoAssistantHelper::CheckJoinedOrLeftGroup(const char* message, bool joined)
{
    qDebug().noquote() << "CheckJoinedOrLeftGroup message:" << QString::fromUtf8(Text(message).c_str());
    const std::string text = Text(message);
    for (const std::string& id : GroupIds(text)) {
        std::lock_guard<std::mutex> lock(m_mu);
        for (int g = 1; g <= 4; ++g) {
            const std::string sent = FieldText(m_joinParams[g].message);
            if (id.empty() || sent.find(id) == std::string::npos)
                continue;
            AssistJoinedFlag& flag = *JoinedFlag(g);
            // A join counts only by the answer to the group's latest join,
            // sent after the flag was last cleared: an answer still on its
            // way when a newer join was asked for is stale.
            if (joined && (text != sent || m_joinClears[g] != flag.Clears())) {
                qDebug() << "CheckJoinedOrLeftGroup: answer to a superseded join, group" << g;
                break;
            }
            flag = joined;
            break;
        }
    }
}

int CKoAssistantHelper::Leave(const char* message)
{
    qDebug().noquote() << "Leave message" << QString::fromUtf8(Text(message).c_str());
    if (!m_pAssist)
        return 0;
    return m_pAssist->Leave(message, IsPrivateMeetingRoom());
}

int CKoAssistantHelper::Send(char id[32], const char* api, const char* type, const char* groupId, const char* userId,
                             const char* message)
{
    if (!m_pAssist)
        return 0;
    return m_pAssist->Send(id, api, type, groupId, userId, message, IsPrivateMeetingRoom());
}

int CKoAssistantHelper::GetGroupMemberToken(AssistTokenReqParam* req, AssistTokenInfo* info)
{
    if (!m_pAssist || !req)
        return 0;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        std::memcpy(&m_tokenReq, req, sizeof(m_tokenReq));
    }
    return m_pAssist->GetGroupMemberToken(req, info);
}

void CKoAssistantHelper::SetListener(IKoMsgListener* listener)
{
    m_pListener = listener;
}

void CKoAssistantHelper::ResetWhenExitMeeting()
{
    SetRoomId(QString());
    DisconnectAudio();
    std::lock_guard<std::mutex> lock(m_mu);
    m_qstrSummaryGroupId.clear();
    m_qstrZhGroupId.clear();
    m_qstrEnGroupId.clear();
}

// ---- events -----------------------------------------------------------------------

void CKoAssistantHelper::OnConnected()
{
    qDebug() << "OnConnected";
    m_iTimeInterval = 1;
    m_bConnected = true;
    if (IKoMsgListener* l = m_pListener.load())
        KoPostMsg(l, IM_CONNECT_SUCCESS, 0, 0);
}

void CKoAssistantHelper::OnDisconnected(bool byUser)
{
    qDebug() << "OnDisconnected by_user:" << byUser;
    m_bConnected = false;
    m_bJoined = false;
    m_bQualityJoined = false;
    m_bZhJoined = false;
    m_bEnJoined = false;
    m_bSummaryJoined = false;
    if (byUser)
        return;
    m_iTimeInterval = Doubled(m_iTimeInterval, 16);
    qDebug() << "IM群组连接失败 connect_failed";
    Retry(m_iTimeInterval, &RetryConnect, {});
}

void CKoAssistantHelper::OnJoin(int code, const char* desc, const char* message)
{
    qDebug().noquote() << " OnJoin code:" << code << ",desc:" << Text(desc).c_str() << ",message:" << Text(message).c_str();
    if (code != 0) {
        m_bJoined = false;
        m_iTimeInterval = Doubled(m_iTimeInterval, 16);
        if (code == 1003 || code == 1004)
            CKoSignalHelper::GetInstance().GetSignalUserInfoByCustomerID();
        else
            Retry(m_iTimeInterval, &RetryRejoin, Text(message));
        return;
    }
    m_bJoined = true;
    m_iTimeInterval = 1;
    CheckJoinedOrLeftGroup(message, true);

    QJsonObject since;
    since.insert(QStringLiteral("startTime"), QDateTime::currentMSecsSinceEpoch() - 60000);
    const std::string json = QJsonDocument(since).toJson(QJsonDocument::Compact).toStdString();
    char id[32] = {};
    if (CGlobal::Instance().IsKoChatMeeting()) {
        CKoSignalHelper& sig = CKoSignalHelper::GetInstance();
        const int ret = Send(id, "kochat.history.msg", "req", sig.GetGroupId().c_str(), sig.GetGroupUid().c_str(), json.c_str());
        qDebug() << "get kochat history ret=" << ret;
    } else {
        std::string groupId, userId;
        {
            std::lock_guard<std::mutex> lock(m_mu);
            groupId = FieldText(m_tokenReq.groupId);
            userId = FieldText(m_tokenReq.userId);
        }
        const int ret = Send(id, "quality.get", "req", groupId.c_str(), userId.c_str(), json.c_str());
        qDebug() << "get quality IM history ret=" << ret;
    }
}

void CKoAssistantHelper::OnLeave(int code, const char* desc, const char* message)
{
    qDebug().noquote() << " OnLeave code:" << code << ",desc" << Text(desc).c_str();
    if (code == 0)
        CheckJoinedOrLeftGroup(message, false);
}

void CKoAssistantHelper::OnSend(const char*, const char* api, const char*, const char*, int code, const char* desc,
                                const char* message)
{
    qDebug().noquote() << " OnSend api:" << Text(api).c_str() << ",code:" << code << ",desc:" << Text(desc).c_str();
    if (code != 0 || Text(api) != "kochat.history.msg")
        return;
    IKoMsgListener* l = m_pListener.load();
    if (!l)
        return;
    const std::string text = Text(message);
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    KoPostMsg(l, WM_ASSISTANT_MESSAGE, uintptr_t(copy), 0);
}

void CKoAssistantHelper::OnMessage(const char* api, const char* groupId, const char* userId, const char* type, const char* id,
                                   int64_t time, const char* message)
{
    qDebug().noquote() << "OnMessage" << Text(message).c_str();
    CKoAccountHelper::GetInstance().KoAssistantOnMessage(api, groupId, userId, type, id, time, message);
}

void CKoAssistantHelper::OnMessage(const char*, const char*, const char*, int64_t, const char* message)
{
    qDebug().noquote() << "OnMessage" << Text(message).c_str();
}

void CKoAssistantHelper::OnPingError(int, const char*) {}
