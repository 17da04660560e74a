// The server system configuration: fetch through the web API, adapter
// delivery, hand-over to CGlobal (which writes the cache file) and the reload
// of the cache when a fetch fails.
#include <QDebug>
#include <QSettings>
#include <QThreadPool>

#include <KoMeetingApi/KoMeetingApi.h>

#include <cstring>

#include "kosignalhelper_internal.h"
#include "komeetingdll/logredact.h"
#include "komeetingdll/cglobal.h"
#include "komeetingdll/koaccounthelper.h"
#include "komeetingdll/kortchelper.h"
#include "komeetingdll/kosignalhelper.h"
#include "komeetingdll/sdksignal.h"
#include "komeetingdll/sharemanager.h"
#include "testhooks.h"

using kosignal::CopyText;

namespace {

// The store tasks run on a pool of their own so tests can wait for them.
QThreadPool& StorePool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(1); // one writer keeps the cache writes in fetch order
        return p;
    }();
    return *pool;
}

template <size_t N> void Fill(char (&field)[N], const QString& text)
{
    CopyText(field, N, text.toStdString());
}

// The field, filled from the value CGlobal keeps when the server has not
// sent it in this run.
template <size_t N> const char* Cached(char (&field)[N], QString (CGlobal::*stored)())
{
    if (!field[0])
        Fill(field, (CGlobal::Instance().*stored)());
    return field;
}

template <size_t N> void Fill(char (&field)[N], const char* text)
{
    CopyText(field, N, text ? std::string(text, strnlen(text, N)) : std::string());
}

// Decodes an encoded service key; "" when it does not decode.
std::string DecodeKey(CKoSignalHelper& helper, const char* field)
{
    char buffer[128];
    std::memset(buffer, 0, sizeof(buffer));
    if (helper.DecodeMsSpeechKey(field, buffer, static_cast<int>(sizeof(buffer))) != 0)
        return std::string();
    return std::string(buffer, strnlen(buffer, sizeof(buffer)));
}

// Writes every value of a fresh configuration through CGlobal (and so into
// the cache file). Works on copies taken when the fetch ended.
void StoreConfiguration(const MeetingSysConfiguration web, const MTGSysConfig sig)
{
    CGlobal& g = CGlobal::Instance();
    g.SetSignalSysCfgSelectRoomRangeTips(sig.select_roomrange_tips);
    g.SetSignalSysCfgUseRandomMeetingID(sig.use_random_meeting_id);
    g.SetSignalSysCfgPwdLimit(sig.pwd_limit);
    g.SetSignalSysCfgKoChatAppid(sig.kochat_app_id);
    g.SetSignalSysCfgKoChatAppUrl(sig.kochat_app_url);
    g.SetSignalSysCfgLastVersion(web.last_version);
    g.SetSignalSysCfgMaxMembers(web.max_members);
    g.SetSignalSysCfgInvitationUrl(web.invitation_url);
    g.SetSignalSysCfgMSSpeechRegion(QString::fromUtf8(web.ms_speech_region));
    g.SetSignalSysCfgMSSpeechKey(QString::fromUtf8(web.ms_speech_key));
    g.SetSignalSysCfgMSTranslatorUrl(QString::fromUtf8(web.ms_translator_url));
    g.SetSignalSysCfgMSTranslatorKey(QString::fromUtf8(web.ms_translator_key));
    g.SetSignalSysCfgMSTranslatorRegion(QString::fromUtf8(web.ms_translator_region));
    g.SetSignalSysCfgAutoLogReportJson(QString::fromUtf8(web.auto_log_report));
    g.SetSignalSysCfgPrivateRoomRangeJson(QString::fromUtf8(web.private_room_range));
    g.SetSignalSysCfgPrivateShareCodeJson(QString::fromUtf8(web.private_sharecode_range));
    g.SetSignalSysCfgServerReortInterval(web.service_report_interval);
    g.SetSignalSysCfgReconnectTimeout(web.reconnect_timeout);
    g.SetSignalSysCfgHeartbeatTime(web.app_heartbeat_time);
    g.SetSignalSysCfQosHeartbeatTime(web.qos_heartbeat_time);
    g.SetSignalSysCfQosReportTimes(web.qos_report_times);
    g.SaveLocalAssistantUrl(QString::fromUtf8(web.assistant_url));
    g.SaveMacUpgradeRule(QString::fromLocal8Bit(web.mac_upgrade));
    g.SaveCfgTranslationServiceInfo(web.translation_service);
    g.SetIsShowAINS(false);
    g.m_strAINS = QString::fromUtf8(web.ai_denoising);
    g.ParseAudioAlg(web.audio_algorithm);
    CKoRTCHelper::GetInstance().SetAudioEnhancementLevel(TagKoCloudAudioEnhancementLevel(int(g.m_iAudioEnhanceLevel)));
    emit g.sigUpdateSysAudioConfig();
    g.SetIsShowAudioEnhance(false);
    g.SetSignalSysCfgAudioEnhancementJson(web.sys_audio_enhancement);
}

} // namespace

#ifdef KOMEETINGDLL_TEST_HOOKS
void komeeting_test::WaitForSysConfigStore()
{
    StorePool().waitForDone();
}
#endif // KOMEETINGDLL_TEST_HOOKS

int CKoSignalHelper::DecodeMsSpeechKey(const char* encoded, char* out, int outSize)
{
    return MeetingApi_DecodeMsSpeechKey(encoded, out, outSize);
}

bool CKoSignalHelper::GetSysConfig2(bool bAsyn, bool bAll)
{
    CGlobal& g = CGlobal::Instance();
    const int64_t cached = g.GetSignalSysCfgLastVersion();
    qDebug() << "[SIG]GetSysConfig2 lastversion:" << qint64(cached) << ",bAsyn:" << bAsyn;
    const int64_t version = bAll ? 0 : cached;
    if (!m_webSysConfig)
        m_webSysConfig = std::make_shared<MeetingSysConfiguration>();
    if (bAsyn) {
        const int ret = MeetingApi_GetSysConfiguration(version, m_webSysConfig.get(), &OnGetSysConfigurationCallback);
        if (ret != 0) {
            // The completion never runs for a refused call: finish here so a
            // waiting client is released.
            qWarning() << "[SIG]GetSysConfig2 refused by the web API, result:" << ret;
            emit SDKSignal::GetInstance()->sigSignalGetSysConfiguration(MEETINGAPI_OP_GET_SYS_CONFIGURATION, ret);
        }
        return ret == 0;
    }
    const int ret = MeetingApi_GetSysConfiguration(version, m_webSysConfig.get(), nullptr);
    if (ret != 0)
        LoadSysConfigurationFromFile();
    else
        OnDirectGetSysConfiguration(true);
    return ret == 0;
}

void CKoSignalHelper::OnGetSysConfigurationCallback(int type, int result)
{
    qDebug() << "[SIG]OnGetSysConfigurationCallback type:" << type << ",result:" << result;
    emit SDKSignal::GetInstance()->sigSignalGetSysConfiguration(type, result);
}

void CKoSignalHelper::HandleGetSysConfig(int, int iRet)
{
    if (iRet != 0)
        LoadSysConfigurationFromFile();
    else
        OnDirectGetSysConfiguration(true);
}

void CKoSignalHelper::OnDirectGetSysConfiguration(bool)
{
    qDebug() << "[SIG]OnDirectGetSysConfiguration";
    if (!m_webSysConfig)
        return;
    const MeetingSysConfiguration& w = *m_webSysConfig;
    // The service keys are left out of the log, the texts cut short.
    const auto cut = [](const char* text) { return CutForLog(QString::fromUtf8(text)); };
    qDebug() << "[SIG]sysconfiguration last_version:" << qint64(w.last_version)
             << "reconnect_timeout:" << w.reconnect_timeout << "service_report_interval:" << w.service_report_interval
             << "max_members:" << w.max_members << "invitation_url:" << cut(w.invitation_url)
             << "tips_ask_service:" << cut(w.tips_ask_service) << "auto_log_report:" << cut(w.auto_log_report)
             << "private_room_range:" << cut(w.private_room_range) << "private_sharecode_range:"
             << cut(w.private_sharecode_range) << "pwd_limit:" << w.pwd_limit << "ms_speech_region:" << w.ms_speech_region
             << "ms_translator_url:" << cut(w.ms_translator_url) << "ms_translator_region:" << w.ms_translator_region
             << "assistant_url:" << cut(w.assistant_url) << "mac_upgrade:" << w.mac_upgrade
             << "use_random_meeting_id:" << w.use_random_meeting_id << "kochat_app_id:" << w.kochat_app_id;

    MTGSysConfig& s = m_sysConfig;
    std::memset(&s, 0, sizeof(s));
    s.last_version = w.last_version;
    s.heartbeat_time = w.heartbeat_time;
    s.reconnect_timeout = w.reconnect_timeout;
    s.service_report_interval = w.service_report_interval;
    s.max_members = w.max_members;
    Fill(s.invitation_url, w.invitation_url);
    Fill(s.tips_ask_service, w.tips_ask_service);
    Fill(s.feedback_issues, w.feedback_issues);
    Fill(s.auto_log_report, w.auto_log_report);
    Fill(s.private_room_range, w.private_room_range);
    Fill(s.private_sharecode_range, w.private_sharecode_range);
    Fill(s.pwd_limit, w.pwd_limit);
    Fill(s.ms_speech_region, w.ms_speech_region);
    Fill(s.ms_speech_key, w.ms_speech_key);
    Fill(s.ms_translator_url, w.ms_translator_url);
    Fill(s.ms_translator_key, w.ms_translator_key);
    Fill(s.ms_translator_region, w.ms_translator_region);
    Fill(s.select_roomrange_tips, w.select_roomrange_tips);
    Fill(s.assistant_url, w.assistant_url);
    Fill(s.mac_upgrade, w.mac_upgrade);
    Fill(s.use_random_meeting_id, w.use_random_meeting_id);
    Fill(s.kochat_app_id, w.kochat_app_id);
    Fill(s.kochat_app_url, w.kochat_app_url);
    m_bSysConfigReceived = true;

    CGlobal& g = CGlobal::Instance();
    g.SetSignalSysCfgTipAskService(s.tips_ask_service);
    emit g.notifySetFeedBackConfig(QStringLiteral("feedback_issues"), QString::fromUtf8(s.feedback_issues));

    const MeetingSysConfiguration web = w;
    const MTGSysConfig sig = s;
    StorePool().start([web, sig] { StoreConfiguration(web, sig); });
}

void CKoSignalHelper::OnGetSysConfig(MTGSysConfig* config)
{
    emit SDKSignal::GetInstance()->sigSignalGetSysConfig(config);
}

void CKoSignalHelper::HandleGetSysConfig(void* pConfigData)
{
    if (!pConfigData)
        return NullRecordToast("OnGetSysConfig");
    MTGSysConfig& s = m_sysConfig;
    std::memcpy(&s, pConfigData, sizeof(s));
    m_bSysConfigReceived = true;
    CGlobal& g = CGlobal::Instance();
    g.SetSignalSysCfgTipAskService(s.tips_ask_service);
    const int64_t cached = g.GetSignalSysCfgLastVersion();
    if (cached != 0 && s.last_version == cached) {
        // The cache already holds this version: its values win.
        s.max_members = g.GetSignalSysCfgMaxMembers();
        Fill(s.invitation_url, g.GetSignalSysCfgInvitationUrl());
        Fill(s.tips_ask_service, g.GetSignalSysCfgTipAskService());
        Fill(s.ms_speech_region, g.GetSignalSysCfgMSSpeechRegion());
        Fill(s.ms_speech_key, g.GetSignalSysCfgMSSpeechKey());
        Fill(s.ms_translator_url, g.GetSignalSysCfgMSTranslatorUrl());
        Fill(s.ms_translator_key, g.GetSignalSysCfgMSTranslatorKey());
        return;
    }
    g.SetSignalSysCfgLastVersion(s.last_version);
    g.SetSignalSysCfgMaxMembers(s.max_members);
    g.SetSignalSysCfgInvitationUrl(s.invitation_url);
    g.SetSignalSysCfgTipAskService(s.tips_ask_service);
    g.SetSignalSysCfgMSSpeechRegion(QString::fromUtf8(s.ms_speech_region));
    g.SetSignalSysCfgMSSpeechKey(QString::fromUtf8(s.ms_speech_key));
    g.SetSignalSysCfgMSTranslatorUrl(QString::fromUtf8(s.ms_translator_url));
    g.SetSignalSysCfgMSTranslatorKey(QString::fromUtf8(s.ms_translator_key));
}

void CKoSignalHelper::LoadSysConfigurationFromFile()
{
    qDebug() << "[SIG]LoadSysConfigurationFromFile mac_upgrade:" << (m_webSysConfig ? m_webSysConfig->mac_upgrade : "");
    CGlobal& g = CGlobal::Instance();
    MTGSysConfig& s = m_sysConfig;
    s.max_members = g.GetSignalSysCfgMaxMembers();
    Fill(s.invitation_url, g.GetSignalSysCfgInvitationUrl());
    Fill(s.tips_ask_service, g.GetSignalSysCfgTipAskService());
    Fill(s.ms_speech_region, g.GetSignalSysCfgMSSpeechRegion());
    Fill(s.ms_speech_key, g.GetSignalSysCfgMSSpeechKey());
    Fill(s.ms_translator_url, g.GetSignalSysCfgMSTranslatorUrl());
    Fill(s.ms_translator_key, g.GetSignalSysCfgMSTranslatorKey());
    const QString autoLog = g.GetSignalSysCfgAutoLogReportJson();
    Fill(s.auto_log_report, autoLog);
    Fill(s.private_room_range, g.GetSignalSysCfgPrivateRoomRangeJson());
    Fill(s.private_sharecode_range, g.GetSignalSysCfgPrivateShareCodeJson());
    s.service_report_interval = g.GetSignlaSysCfgServerReortInterval();
    s.reconnect_timeout = g.GetSignalSysCfgReconnectTimeout();
    s.heartbeat_time = g.GetSignalSysCfgHeartbeatTime();
    Fill(s.select_roomrange_tips, g.GetSignalSysCfgSelectRoomRangeTips(true));
    Fill(s.assistant_url, g.LoadLocalAssistantUrl());
    Fill(s.mac_upgrade, g.LoadMacUpgradeRule());
    Fill(s.use_random_meeting_id, g.GetSignalSysCfgUseRandomMeetingID());
    Fill(s.pwd_limit, g.GetSignalSysCfgPwdLimit());
    Fill(s.kochat_app_id, g.GetSignalSysCfgKoChatAppid());
    Fill(s.kochat_app_url, g.GetSignalSysCfgKoChatAppUrl());
    // The signalling record has no audio service fields; the values stay in
    // CGlobal (LoadCfgAudioServiceID / LoadCfgAudioServiceKey).
    emit g.notifyGetFeedBackConfig();
    qDebug() << "[SIG]use_random_meeting_id:" << s.use_random_meeting_id;
    qDebug() << "[SIG]pwd_limit:" << s.pwd_limit;
    if (!g.ParseSignalSysCfgAutoLogReport(autoLog))
        qDebug() << "[SIG]ParseSignalSysCfgAutoLogReport from local cache faild, autoLogReport:" << CutForLog(autoLog);
}

void CKoSignalHelper::SetFeedConfig(std::string text)
{
    Fill(m_sysConfig.feedback_issues, QString::fromStdString(text));
}

std::string CKoSignalHelper::GetSysConfigInvitationUrl()
{
    return Cached(m_sysConfig.invitation_url, &CGlobal::GetSignalSysCfgInvitationUrl);
}

std::string CKoSignalHelper::GetSpeechKey()
{
    return DecodeKey(*this, Cached(m_sysConfig.ms_speech_key, &CGlobal::GetSignalSysCfgMSSpeechKey));
}

std::string CKoSignalHelper::GetTranslaterKey()
{
    return DecodeKey(*this, Cached(m_sysConfig.ms_translator_key, &CGlobal::GetSignalSysCfgMSTranslatorKey));
}

std::string CKoSignalHelper::GetSpeechRegion()
{
    return Cached(m_sysConfig.ms_speech_region, &CGlobal::GetSignalSysCfgMSSpeechRegion);
}

std::string CKoSignalHelper::GetTranslaterUrl()
{
    return Cached(m_sysConfig.ms_translator_url, &CGlobal::GetSignalSysCfgMSTranslatorUrl);
}

std::string CKoSignalHelper::GetTranslateRegion()
{
    return Cached(m_sysConfig.ms_translator_region, &CGlobal::GetSignalSysCfgMSTranslatorRegion);
}

// ---- addresses, service texts and board service tests ----------------------

namespace {

// Web host of the assistant page per login cloud (deployment settings,
// user_data/sys_ver.ini); no built-in host.
QString AssistantHost(bool cloudType2)
{
    QSettings ver(CGlobal::GetProgramPath() + QStringLiteral("/user_data/sys_ver.ini"), QSettings::IniFormat);
    return ver.value(cloudType2 ? QStringLiteral("assistant/web_host_cloud2") : QStringLiteral("assistant/web_host"))
        .toString();
}

template <size_t N> std::string FieldText(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

} // namespace

QString CKoSignalHelper::GetAssiatantUrl()
{
    QString url = m_webSysConfig ? QString::fromLocal8Bit(m_webSysConfig->assistant_url) : QString();
    const int cloudType = CKoAccountHelper::GetInstance().GetSessionCloudType(1);
    qDebug() << "[APP]GetAssiatantUrl, iLoginCloudType:" << cloudType << url;
    if (url.isEmpty()) {
        const QString host = AssistantHost(cloudType == 2);
        if (!host.isEmpty())
            url = host + QStringLiteral("/vc/index.html");
    }
    return url;
}

int CKoSignalHelper::DecryptAes128CBC_PKCS7UnPadding(unsigned char*, int, const char*, const char*, char*)
{
    return 0;
}

bool CKoSignalHelper::IsBoardSDKTor() const
{
    const QString type = QString::fromStdString(Guarded([&] { return m_cur_meeting_info.board_sdk; }));
    qDebug() << "[SIG]IsBoardSDKTor:" << type;
    return type.isEmpty() || type.toUpper() == QStringLiteral("TOR");
}

bool CKoSignalHelper::IsBoadSDKTor() const
{
    return Guarded([&] { return m_cur_meeting_info.board_sdk.empty() || m_cur_meeting_info.board_sdk == "tor"; });
}

bool CKoSignalHelper::IsTorIM() const
{
    const QString version = QString::fromStdString(Guarded([&] { return m_cur_meeting_info.board_version; }));
    qDebug() << "[SIG]IsTorIM board version:" << version;
    ShareManager& share = ShareManager::GetInstance();
    if (!CGlobal::Instance().IsOtherShareBoard() && (share.IsOtherShareScreen() || share.IsShareSameToDesktop()))
        return true;
    return version.toUpper() == QStringLiteral("V2");
}

std::string CKoSignalHelper::GetServiceId() const { return FieldText(m_requestMeetingInfo.service_id); }
std::string CKoSignalHelper::GetServiceKey() const { return FieldText(m_requestMeetingInfo.service_key); }
std::string CKoSignalHelper::GetBoardServiceID() const { return FieldText(m_requestMeetingInfo.board_service_id); }
std::string CKoSignalHelper::GetBoardServiceKey() const { return FieldText(m_requestMeetingInfo.board_service_key); }
std::string CKoSignalHelper::GetRtcAreaCode() const { return FieldText(m_requestMeetingInfo.rtc_area_code); }
std::string CKoSignalHelper::GetRtcRoomServer() const { return FieldText(m_requestMeetingInfo.rtc_room_server); }

int CKoSignalHelper::GetShareCodeRefreshInterval() const
{
    const int ms = Guarded([&] { return m_cur_meeting_info.share_code_refresh_interval; });
    return ms == 0 ? 59000 : ms;
}
