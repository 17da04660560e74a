// The server configuration cache (sys_cfg.ini, group signal) and the
// per-account values kept beside it.
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <json/json.h>

#include <memory>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/logredact.h"
#include "komeetingdll/koaccounthelper.h"
#include "settingswriter.h"
#include "outsidejsoncpp.h"
#include <komeetingdll/outsidejson.h>
#include "wire/jsonread.h"

namespace jr = ::localcloud::jsonread;

namespace {

QString Unprotect(const QString& stored)
{
    return CGlobal::IsProtectedText(stored) ? CGlobal::AesDecryption(stored) : stored;
}

bool NonZero(const QString& text)
{
    return text.toLongLong() != 0;
}

} // namespace

QString CGlobal::CfgText(const QString& value) const
{
    std::lock_guard<std::mutex> g(m_cfgLock);
    return value;
}

void CGlobal::LoadServerConfigCache()
{
    QString s = SysCfgFile();
    auto text = [&](const char* key, const QString& def = QString()) {
        return GetSettingStr(s, QString::fromLatin1(key), def);
    };
    auto number = [&](const char* key) { return GetSettingInt(s, QString::fromLatin1(key), 0); };

    std::lock_guard<std::mutex> g(m_cfgLock);
    m_qstrSignalSDKSysConfigLastVersion = text("signal/lastver2");
    m_qstrMaxMembers = text("signal/maxmembers");
    m_qstrInvitationUrl = text("signal/invitationurl");
    m_qstrTipAskService = text("signal/tipsaskservice");
    m_qstrMSSpeechRegion = text("signal/msspeechregion");
    m_qstrMSSpeechKey = Unprotect(text("signal/msspeechkey"));
    m_qstrMSTranslatorUrl = text("signal/mstranlatorurl");
    m_qstrMSTranslatorKey = Unprotect(text("signal/mstranslatorkey"));
    m_iCurEnableMeetingMinutes = text("signal/meetingminutes", QStringLiteral("0")).toInt();
    m_qstrMSTranslatorRegion = text("signal/mstranslatorregion");
    m_qstrAutoLogReportJson = text("signal/autoreportlog");
    m_qstrPrivateRoomRangeJson = text("signal/privateroomrange");
    m_qstrPrivateShareCodeJson = text("signal/PrivateShareCode");
    m_iServerReortInterval = number("signal/ServerReportInterval");
    m_iReconnectTimeout = number("signal/ReconnectTimeout");
    m_iHeartbeatTime = number("signal/HeartbeatTime");
    m_iQosHeartbeatTime = number("signal/QosHeartbeatTime");
    m_iQosReportTimes = number("signal/QosReportTimes");
    m_qstrSignalSelectRoomRangeTips = text("signal/SelectRoomRangeTips");
    m_qstrUseRandomMeetingID = text("signal/UseRandomMeetingID");
    m_qstrPwdLimit = text("signal/PwdLimit");
    m_qstrKoChatAppID = text("signal/KoChatAppID");
    m_qstrKoChatAppURL = text("signal/KoChatAppURL");
    m_bJoinCloseCamera = NonZero(text("signal/JoinCloseCamera", QStringLiteral("0")));
    m_bShareWatermark = NonZero(text("signal/ShareWatermark"));
    m_bForbidScreenShot = NonZero(text("signal/ForbidSceenShot"));
    m_strAudioEnhancementJson = text("signal/AudioEnhancement").toStdString();
}

// ---- items written through SaveSetting ---------------------------------------------

int64_t CGlobal::GetSignalSysCfgLastVersion()
{
    const QString v = CfgText(m_qstrSignalSDKSysConfigLastVersion);
    qDebug() << "[MID]GetSignalSysCfgLastVersion m_qstrSignalSDKSysConfigLastVersion:" << v;
    return v.toLongLong();
}

void CGlobal::SetSignalSysCfgLastVersion(int64_t ver)
{
    qDebug() << "[MID]SetSignalSysCfgLastVersion ver:" << qint64(ver);
    {
        std::lock_guard<std::mutex> g(m_cfgLock);
        m_qstrSignalSDKSysConfigLastVersion = QString::number(qint64(ver));
    }
    SaveSingalSysCfgVer();
}

void CGlobal::SaveSingalSysCfgVer()
{
    QString s = SysCfgFile();
    SaveSetting(s, QStringLiteral("signal/lastver2"), CfgText(m_qstrSignalSDKSysConfigLastVersion));
}

int CGlobal::GetSignalSysCfgMaxMembers()
{
    return CfgText(m_qstrMaxMembers).toInt();
}

void CGlobal::SetSignalSysCfgMaxMembers(int v)
{
    {
        std::lock_guard<std::mutex> g(m_cfgLock);
        m_qstrMaxMembers = QString::number(v);
    }
    SaveSignalSysCfgMembers();
}

void CGlobal::SaveSignalSysCfgMembers()
{
    QString s = SysCfgFile();
    SaveSetting(s, QStringLiteral("signal/maxmembers"), CfgText(m_qstrMaxMembers));
}

#define KM_CFG_TEXT(Getter, Setter, SetterArg, Convert, Saver, member, key) \
    QString CGlobal::Getter() { return CfgText(member); }                    \
    void CGlobal::Setter(SetterArg v)                                       \
    {                                                                       \
        {                                                                   \
            std::lock_guard<std::mutex> g(m_cfgLock);                       \
            member = Convert;                                               \
        }                                                                   \
        Saver();                                                            \
    }                                                                       \
    void CGlobal::Saver()                                                   \
    {                                                                       \
        QString s = SysCfgFile();                                           \
        SaveSetting(s, QStringLiteral(key), CfgText(member));               \
    }

KM_CFG_TEXT(GetSignalSysCfgInvitationUrl, SetSignalSysCfgInvitationUrl, std::string, QString::fromStdString(v),
            SaveSignalSysCfgInvUrl, m_qstrInvitationUrl, "signal/invitationurl")
KM_CFG_TEXT(GetSignalSysCfgTipAskService, SetSignalSysCfgTipAskService, std::string, QString::fromStdString(v),
            SaveSignalSysCfgTip, m_qstrTipAskService, "signal/tipsaskservice")
KM_CFG_TEXT(GetSignalSysCfgMSSpeechRegion, SetSignalSysCfgMSSpeechRegion, QString, v, SaveSignalSysCfgSpeechRegion,
            m_qstrMSSpeechRegion, "signal/msspeechregion")
KM_CFG_TEXT(GetSignalSysCfgMSTranslatorUrl, SetSignalSysCfgMSTranslatorUrl, QString, v, SaveSignalSysCfgTransUrl,
            m_qstrMSTranslatorUrl, "signal/mstranlatorurl")
KM_CFG_TEXT(GetSignalSysCfgMSTranslatorRegion, SetSignalSysCfgMSTranslatorRegion, QString, v,
            SaveSignalSysCfgTransRegion, m_qstrMSTranslatorRegion, "signal/mstranslatorregion")

#undef KM_CFG_TEXT

QString CGlobal::GetSignalSysCfgMSSpeechKey()
{
    return CfgText(m_qstrMSSpeechKey);
}

void CGlobal::SetSignalSysCfgMSSpeechKey(QString v)
{
    {
        std::lock_guard<std::mutex> g(m_cfgLock);
        m_qstrMSSpeechKey = v;
    }
    SaveSignalSysCfgSpeechKey();
}

void CGlobal::SaveSignalSysCfgSpeechKey()
{
    QString s = SysCfgFile();
    SaveSetting(s, QStringLiteral("signal/msspeechkey"), AesEncryption(CfgText(m_qstrMSSpeechKey)));
}

QString CGlobal::GetSignalSysCfgMSTranslatorKey()
{
    return CfgText(m_qstrMSTranslatorKey);
}

void CGlobal::SetSignalSysCfgMSTranslatorKey(QString v)
{
    {
        std::lock_guard<std::mutex> g(m_cfgLock);
        m_qstrMSTranslatorKey = v;
    }
    SaveSignalSysCfgTransKey();
}

void CGlobal::SaveSignalSysCfgTransKey()
{
    QString s = SysCfgFile();
    SaveSetting(s, QStringLiteral("signal/mstranslatorkey"), AesEncryption(CfgText(m_qstrMSTranslatorKey)));
}

// ---- log-report rules --------------------------------------------------------------

QString CGlobal::GetSignalSysCfgAutoLogReportJson()
{
    return CfgText(m_qstrAutoLogReportJson);
}

void CGlobal::SetSignalSysCfgAutoLogReportJson(QString text)
{
    if (!ParseSignalSysCfgAutoLogReport(text))
        return;
    {
        std::lock_guard<std::mutex> g(m_cfgLock);
        m_qstrAutoLogReportJson = text;
    }
    SaveSignalSySCfgAutoLogReport(text);
}

void CGlobal::SaveSignalSySCfgAutoLogReport(QString text)
{
    QString s = SysCfgFile();
    SaveSetting(s, QStringLiteral("signal/autoreportlog"), text);
}

bool CGlobal::ParseSignalSysCfgAutoLogReport(QString text)
{
    qDebug() << "qstrLogReport:" << CutForLog(text);
    QJsonDocument doc;
    const bool parsed = OutsideJson::Parse(text.toUtf8(), doc);
    if (!parsed) {
        qDebug() << "[MID]jsonError.error != QJsonParseError::NoError";
        return false;
    }
    qDebug() << "[MID]object size:" << doc.object().size();
    const QString myVersion = GetKoMeetingVerCode();
    for (const QJsonValue& item : doc.array()) {
        const QJsonObject obj = item.toObject();
        if (obj.value(QStringLiteral("type")).toInt() != m_iDeviceType)
            continue;
        for (const QJsonValue& code : obj.value(QStringLiteral("versioncode")).toArray()) {
            const QString val = code.toString();
            qDebug() << "[MID]qstrVal:" << val;
            if (val == myVersion) {
                m_bAutoReportLogsMeetingOver = true;
                qDebug() << "[MID]m_bAutoReportLogsMeetingOver=true";
                return true;
            }
        }
    }
    qDebug() << "[MID]m_bAutoReportLogsMeetingOver=false";
    m_bAutoReportLogsMeetingOver = false;
    return true;
}

bool CGlobal::IsExitMeetingAutoLogReport()
{
    return m_bAutoReportLogsMeetingOver;
}

// ---- items their setters write at once ------------------------------------------------

QString CGlobal::GetSignalSysCfgPrivateRoomRangeJson()
{
    return CfgText(m_qstrPrivateRoomRangeJson);
}

void CGlobal::SetSignalSysCfgPrivateRoomRangeJson(QString text)
{
    if (text.isEmpty()) {
        qDebug() << "[MID]qstrPriRoomRangeJson==";
        return;
    }
    SettingsWriter::Instance().Write(SysCfgFile(), QStringLiteral("signal/privateroomrange"), text);
    std::lock_guard<std::mutex> g(m_cfgLock);
    m_qstrPrivateRoomRangeJson = text;
}

QString CGlobal::GetSignalSysCfgPrivateShareCodeJson()
{
    return CfgText(m_qstrPrivateShareCodeJson);
}

void CGlobal::SetSignalSysCfgPrivateShareCodeJson(QString text)
{
    {
        std::lock_guard<std::mutex> g(m_cfgLock);
        m_qstrPrivateShareCodeJson = text;
    }
    SettingsWriter::Instance().Write(SysCfgFile(), QStringLiteral("signal/PrivateShareCode"), text);
}

#define KM_CFG_INT(Getter, Setter, member, key, getLog, setLog)                 \
    int CGlobal::Getter()                                                      \
    {                                                                          \
        int v;                                                                 \
        {                                                                      \
            std::lock_guard<std::mutex> g(m_cfgLock);                                        \
            v = member;                                                        \
        }                                                                      \
        qDebug() << getLog << v;                                               \
        return v;                                                              \
    }                                                                          \
    void CGlobal::Setter(int v)                                                \
    {                                                                          \
        qDebug() << setLog << v;                                               \
        {                                                                      \
            std::lock_guard<std::mutex> g(m_cfgLock);                                        \
            member = v;                                                        \
        }                                                                      \
        SettingsWriter::Instance().Write(SysCfgFile(), QStringLiteral(key), v); \
    }

KM_CFG_INT(GetSignlaSysCfgServerReortInterval, SetSignalSysCfgServerReortInterval, m_iServerReortInterval,
           "signal/ServerReportInterval", "[MID]GetSignlaSysCfgServerReortInterval m_iServerReortInterval:",
           "[MID]SetSignalSysCfgServerReortInterval iInterVal:")
KM_CFG_INT(GetSignalSysCfgReconnectTimeout, SetSignalSysCfgReconnectTimeout, m_iReconnectTimeout,
           "signal/ReconnectTimeout", "[MID]GetSignalSysCfgReconnectTimeout iReconnectTimeout:",
           "[MID]SetSignalSysCfgReconnectTimeout iReconnectTimeout:")
KM_CFG_INT(GetSignalSysCfgHeartbeatTime, SetSignalSysCfgHeartbeatTime, m_iHeartbeatTime, "signal/HeartbeatTime",
           "[MID]GetSignalSysCfgHeartbeatTime:", "[MID]SetSignalSysCfgHeartbeatTime:")
KM_CFG_INT(GetSignalSysCfgQosHeartbeatTime, SetSignalSysCfQosHeartbeatTime, m_iQosHeartbeatTime,
           "signal/QosHeartbeatTime", "[MID]GetSignalSysCfgQosHeartbeatTime:", "[MID]SetSignalSysCfQosHeartbeatTime:")
KM_CFG_INT(GetSignalSysCfgQosReportTimes, SetSignalSysCfQosReportTimes, m_iQosReportTimes, "signal/QosReportTimes",
           "[MID]GetSignalSysCfgQosReportTimes:", "[MID]SetSignalSysCfQosReportTimes:")

#undef KM_CFG_INT

#define KM_CFG_CHARS(Getter, Setter, member, key)                              \
    QString CGlobal::Getter() { return CfgText(member); }                       \
    void CGlobal::Setter(const char* text)                                     \
    {                                                                          \
        const QString v = QString::fromUtf8(text ? text : "");                 \
        {                                                                      \
            std::lock_guard<std::mutex> g(m_cfgLock);                                        \
            member = v;                                                        \
        }                                                                      \
        SettingsWriter::Instance().Write(SysCfgFile(), QStringLiteral(key), v); \
    }

KM_CFG_CHARS(GetSignalSysCfgUseRandomMeetingID, SetSignalSysCfgUseRandomMeetingID, m_qstrUseRandomMeetingID,
             "signal/UseRandomMeetingID")
KM_CFG_CHARS(GetSignalSysCfgPwdLimit, SetSignalSysCfgPwdLimit, m_qstrPwdLimit, "signal/PwdLimit")
KM_CFG_CHARS(GetSignalSysCfgKoChatAppid, SetSignalSysCfgKoChatAppid, m_qstrKoChatAppID, "signal/KoChatAppID")
KM_CFG_CHARS(GetSignalSysCfgKoChatAppUrl, SetSignalSysCfgKoChatAppUrl, m_qstrKoChatAppURL, "signal/KoChatAppURL")

#undef KM_CFG_CHARS

void CGlobal::SetSignalSysCfgSelectRoomRangeTips(const char* text)
{
    const QString v = QString::fromUtf8(text ? text : "");
    {
        std::lock_guard<std::mutex> g(m_cfgLock);
        m_qstrSignalSelectRoomRangeTips = v;
    }
    SettingsWriter::Instance().Write(SysCfgFile(), QStringLiteral("signal/SelectRoomRangeTips"), v);
}

std::string CGlobal::GetSignalSysCfgAudioEnhancementJson()
{
    std::lock_guard<std::mutex> g(m_cfgLock);
    return m_strAudioEnhancementJson;
}

void CGlobal::SetSignalSysCfgAudioEnhancementJson(const char* text)
{
    const std::string v = text ? text : "";
    {
        std::lock_guard<std::mutex> g(m_cfgLock);
        m_strAudioEnhancementJson = v;
    }
    SettingsWriter::Instance().Write(SysCfgFile(), QStringLiteral("signal/AudioEnhancement"),
                                     QString::fromStdString(v));
}

void CGlobal::SaveSignalMeetingMinutes()
{
    QString s = SysCfgFile();
    SaveSetting(s, QStringLiteral("signal/meetingminutes"), QString::number(IsEnableMeetingMinutes()));
}

// ---- meeting security defaults of an account ----------------------------------------

bool CGlobal::LoadAccountFlag(const QString& keyFormat, QString customer, bool& flag)
{
    QString s = SysCfgFile();
    const QString key = keyFormat.arg(customer);
    flag = NonZero(GetSettingStr(s, key, QStringLiteral("0")));
    return flag;
}

bool CGlobal::GetJoinCloseCamera()
{
    if (IsKoChatMeeting())
        return false;
    return m_bJoinCloseCamera;
}

void CGlobal::SetJoinCloseCamera(bool on, QString customer)
{
    m_bJoinCloseCamera = on;
    QString s = SysCfgFile();
    SaveSetting(s, QStringLiteral("signal/JoinCloseCamera_%1").arg(customer), on ? QStringLiteral("1") : QStringLiteral("0"));
}

bool CGlobal::LoadJoinCloseCamera(QString customer)
{
    const QString format = QStringLiteral("signal/JoinCloseCamera_%1");
    LoadAccountFlag(format, customer, m_bJoinCloseCamera);
    qDebug() << "[APP]LoadJoinCloseCamera qstrKey:" << format.arg(customer) << ",m_bJoinCloseCamera:" << m_bJoinCloseCamera;
    return m_bJoinCloseCamera;
}

bool CGlobal::GetShareWatermark()
{
    return m_bShareWatermark;
}

void CGlobal::SetShareWatermark(bool on, QString customer)
{
    m_bShareWatermark = on;
    QString s = SysCfgFile();
    SaveSetting(s, QStringLiteral("signal/ShareWatermark_%1").arg(customer), on ? QStringLiteral("1") : QStringLiteral("0"));
}

bool CGlobal::LoadShareWatermark(QString customer)
{
    LoadAccountFlag(QStringLiteral("signal/ShareWatermark_%1"), customer, m_bShareWatermark);
    qDebug() << "[APP]GetShareWatermark m_bShareWatermark:" << m_bShareWatermark;
    return m_bShareWatermark;
}

bool CGlobal::GetForbidScreenShot()
{
    return m_bForbidScreenShot;
}

void CGlobal::SetForbidScreenShot(bool on, QString customer)
{
    m_bForbidScreenShot = on;
    QString s = SysCfgFile();
    SaveSetting(s, QStringLiteral("signal/ForbidScreenShot_%1").arg(customer), on ? QStringLiteral("1") : QStringLiteral("0"));
}

bool CGlobal::LoadForbidScreenShot(QString customer)
{
    LoadAccountFlag(QStringLiteral("signal/ForbidScreenShot_%1"), customer, m_bForbidScreenShot);
    qDebug() << "[APP]GetShareWatermark m_bForbidScreenShot:" << m_bForbidScreenShot;
    return m_bForbidScreenShot;
}

// ---- other values ---------------------------------------------------------------------

int CGlobal::LoadLocalMeetingRange()
{
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    const QString key = QStringLiteral("MeetingRang/%1").arg(account.GetNickName());
    const int def = account.GetSessionCloudType(1) == 2 ? 1 : 0;
    QString s = SysCfgFile();
    const int index = GetSettingInt(s, key, def);
    qDebug() << "[APP]MainUIMeetingStartWgt::GetMeetingRangeSet key:" << key << "iSetIndex:" << index;
    return index;
}

void CGlobal::SaveLocalMeetingRange(int index)
{
    const QString key = QStringLiteral("MeetingRang/%1").arg(CKoAccountHelper::GetInstance().GetNickName());
    qDebug() << "[APP]MainUIMeetingStartWgt::SaveMeetingRangeSet key:" << key << "iSetIndex:" << index;
    SettingsWriter::Instance().Write(SysCfgFile(), key, index);
}

void CGlobal::SaveCfgTranslationServiceInfo(std::string json)
{
    Json::Value root;
    if (!OutsideJson::Parse(json, root) || !root.isObject())
        return;
    QString f = SwitchCfgFile();
    if (root.isMember("serviceId") && !root["serviceId"].isObject() && !root["serviceId"].isArray()) {
        m_strAudioServiceID = jr::ScalarText(root, "serviceId");
        SaveSetting(f, QStringLiteral("SysGeneral/AudioServiceID"), QString::fromStdString(m_strAudioServiceID));
    }
    if (root.isMember("serviceKey") && !root["serviceKey"].isObject() && !root["serviceKey"].isArray()) {
        m_strAudioServiceKey = jr::ScalarText(root, "serviceKey");
        SaveSetting(f, QStringLiteral("SysGeneral/AudioServiceKey"),
                    AesEncryption(QString::fromStdString(m_strAudioServiceKey)));
    }
}

QString CGlobal::LoadMacUpgradeRule()
{
    QString f = SwitchCfgFile();
    return GetSettingStr(f, QStringLiteral("SysGeneral/MacUpgrade"), QStringLiteral("2"));
}

void CGlobal::SaveMacUpgradeRule(QString rule)
{
    QString f = SwitchCfgFile();
    SaveSetting(f, QStringLiteral("SysGeneral/MacUpgrade"), rule);
}

bool CGlobal::LoadAllowOtherOrganizationJoin()
{
    QString f = SwitchCfgFile();
    m_bAllowOtherOrganizationJoin = GetSettingBool(f, QStringLiteral("Meeting/AllowOtherOrganizationJoin"), false);
    return m_bAllowOtherOrganizationJoin;
}

void CGlobal::SaveAllowOtherOrganizationJoin()
{
    QString f = SwitchCfgFile();
    SaveSetting(f, QStringLiteral("Meeting/AllowOtherOrganizationJoin"), m_bAllowOtherOrganizationJoin);
}

void CGlobal::SetIsAllowOtherOrganizationJoin(bool on)
{
    m_bAllowOtherOrganizationJoin = on;
}
