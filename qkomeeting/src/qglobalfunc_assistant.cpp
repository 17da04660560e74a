// The assistant's groups (join, leave, caption languages) and the renewal of
// its audio channel.
#include "qglobalfunc.h"

#include "qglobaldata.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/ckoassistanthelper.h>
#include <komeetingdll/globalsubtitledata.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QCoreApplication>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstring>

namespace {

// Copies UTF-8 into a fixed field, leaving room for the terminating zero and
// never splitting a character.
template <size_t N>
void CopyField(char (&field)[N], const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    size_t n = std::min(static_cast<size_t>(utf8.size()), N - 1);
    if (n < static_cast<size_t>(utf8.size())) {
        while (n > 0 && (static_cast<unsigned char>(utf8[static_cast<int>(n)]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(field, utf8.constData(), n);
    field[n] = '\0';
}

int CustomerIdNumber()
{
    bool ok = false;
    const int id = QString::fromStdString(CKoAccountHelper::GetInstance().GetCustomerId()).toInt(&ok);
    return ok ? id : 0;
}

QJsonArray OneGroup(const QString& groupId)
{
    QJsonObject group;
    group.insert(QStringLiteral("groupId"), groupId);
    group.insert(QStringLiteral("userId"), CKoAssistantHelper::GetInstance().m_qstrUserId);
    return QJsonArray{group};
}

} // namespace

std::function<void(int, std::function<void()>)> QGlobalFunc::s_assistSchedule;

void QGlobalFunc::SetAssistantInfo(const QString& businessTag, const QString& guid, const QString& userId)
{
    CKoAssistantHelper& assistant = CKoAssistantHelper::GetInstance();
    assistant.m_qstrBusinessTag = businessTag;
    assistant.m_qstrGuid = guid;
    assistant.m_qstrUserId = userId;
}

QByteArray QGlobalFunc::AssistJoinMessage(const QString& groupId, const QString& token)
{
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    CGlobal& global = CGlobal::Instance();
    QJsonObject message;
    message.insert(QStringLiteral("customerId"), CustomerIdNumber());
    message.insert(QStringLiteral("deviceExt"), QStringLiteral("winpc"));
    message.insert(QStringLiteral("deviceId"), QString::fromStdString(account.DeviceId()));
    message.insert(QStringLiteral("deviceType"), 3);
    message.insert(QStringLiteral("groups"), OneGroup(groupId));
    message.insert(QStringLiteral("nickName"), GetLastJoinName());
    message.insert(QStringLiteral("token"), token);
    message.insert(QStringLiteral("tvType"), 1);
    message.insert(QStringLiteral("versionCode"), global.GetKoMeetingVerCode());
    message.insert(QStringLiteral("versionName"), QString::fromStdString(global.GetKoMeetingVerName()));
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

QByteArray QGlobalFunc::AssistLeaveMessage(const QString& groupId)
{
    QJsonObject message;
    message.insert(QStringLiteral("customerId"), CustomerIdNumber());
    message.insert(QStringLiteral("groups"), OneGroup(groupId));
    message.insert(QStringLiteral("nickName"), GetLastJoinName());
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

void QGlobalFunc::AssistJoinGroup(const QString& groupId, int kind)
{
    qDebug() << "AssistJoinGroup: strGrpID=" << groupId << "groupType=" << kind;
    CKoAssistantHelper& assistant = CKoAssistantHelper::GetInstance();
    AssistTokenReqParam req;
    std::memset(&req, 0, sizeof(req));
    CopyField(req.nonce, GetRandomString(10));
    CopyField(req.groupId, groupId);
    CopyField(req.businessTag, assistant.m_qstrBusinessTag);
    CopyField(req.guid, assistant.m_qstrGuid);
    CopyField(req.userId, assistant.m_qstrUserId);
    AssistTokenInfo info;
    std::memset(&info, 0, sizeof(info));
    // A failed token request is the assistant client's to handle; the join
    // then goes with an empty token and is refused by the service.
    assistant.GetGroupMemberToken(&req, &info);
    info.token[sizeof(info.token) - 1] = '\0';

    const QByteArray message = AssistJoinMessage(groupId, QString::fromUtf8(info.token));
    AssistJoinParamV2 join;
    std::memset(&join, 0, sizeof(join));
    if (static_cast<size_t>(message.size()) >= sizeof(join.message)) {
        // Cut JSON would be refused or misread: better not sent at all.
        qWarning() << "AssistJoinGroup: join message of" << message.size() << "bytes does not fit, group" << groupId;
        return;
    }
    CopyField(join.businessTag, assistant.m_qstrBusinessTag);
    std::strcpy(join.kind, "client");
    CopyField(join.guid, assistant.m_qstrGuid);
    std::memcpy(join.message, message.constData(), static_cast<size_t>(message.size()));
    assistant.join(&join, static_cast<e_im_group>(kind));
}

void QGlobalFunc::AssistLeaveGroup(const QString& groupId)
{
    qDebug() << "AssistLeaveGroup " << groupId;
    if (groupId.isEmpty())
        return;
    CKoAssistantHelper::GetInstance().Leave(AssistLeaveMessage(groupId).constData());
}

void QGlobalFunc::CheckLanguageSettings()
{
    qDebug() << "CheckLanguageSettings";
    CGlobalSubtitleData::bCheckLangChange = true;
    CKoSignalHelper::GetInstance().UpdateSetTranslateStatus();
    CKoAssistantHelper& assistant = CKoAssistantHelper::GetInstance();
    const bool dual = CGlobalSubtitleData::bOpenDulLanguage;
    const int source = CGlobalSubtitleData::iSrcLanguageType;
    if (!assistant.m_qstrZhGroupId.isEmpty()) {
        if (source == 0 || dual)
            AssistJoinGroup(assistant.m_qstrZhGroupId, e_im_group_zh);
        else
            AssistLeaveGroup(assistant.m_qstrZhGroupId);
    }
    if (!assistant.m_qstrEnGroupId.isEmpty()) {
        if (source == 1 || dual)
            AssistJoinGroup(assistant.m_qstrEnGroupId, e_im_group_en);
        else
            AssistLeaveGroup(assistant.m_qstrEnGroupId);
    }
}

void QGlobalFunc::ReconnectAudioNmai()
{
    qDebug() << "ReconnectAudioNmai";
    CKoAssistantHelper& assistant = CKoAssistantHelper::GetInstance();
    if (assistant.IsAudioConnected())
        assistant.DisconnectAudio();
    auto reconnect = [] {
        CKoAssistantHelper& helper = CKoAssistantHelper::GetInstance();
        CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
        helper.SetNickName(me ? me->GetName() : QString());
        // Empty: the room id stored with the assistant is used.
        helper.ConnectAudio(QString());
    };
    if (s_assistSchedule)
        s_assistSchedule(kReconnectAudioDelayMs, reconnect);
    else
        QTimer::singleShot(kReconnectAudioDelayMs, QCoreApplication::instance(), reconnect);
}
