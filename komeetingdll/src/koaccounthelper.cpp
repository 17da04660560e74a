// The account client: construction, session accessors, the task queue and
// completion glue, and the shared reply helpers.
#include "komeetingdll/koaccounthelper.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QSettings>
#include <QThreadPool>
#include <QUrl>

#include <KoMeetingApi/KoMeetingApi.h>

#include <cstring>
#include <ctime>

#include "account_internal.h"
#include "testhooks.h"
#include "komeetingdll/cglobal.h"
#include "komeetingdll/ikomsglistener.h"
#include "komeetingdll/komsgpayload.h"
#include "komeetingdll/kortchelper.h"
#include "komeetingdll/qkotask.h"
#include "komeetingdll/komsgids.h"
#include "komeetingdll/sdksignal.h"
#include "outsidejsoncpp.h"
#include "wire/jsonread.h"

namespace jr = ::localcloud::jsonread;

namespace {

// Deployment values of the account service (program folder's
// user_data/sys_ver.ini, group "account"); the defaults are the ones issued
// for the local cloud.
constexpr char kDefaultAppId[] = "1000000001";
constexpr char kDefaultAppKey[] = "k0m3e7ing0l0ca1c10ud0acc0unt0key";
constexpr char kPackageName[] = "com.velmora.windowstv.videoconference";
constexpr int kTokenBufferSize = 1024; // bytes the library may write

QString DeploymentValue(const char* key, const QString& def)
{
    QSettings ver(CGlobal::GetProgramPath() + QStringLiteral("/user_data/sys_ver.ini"), QSettings::IniFormat);
    const QString v = ver.value(QString::fromLatin1(key), def).toString();
    return v.isEmpty() ? def : v;
}

AccountConfigFileCallback& ConfigFile()
{
    static AccountConfigFileCallback file;
    return file;
}

KoasAppHelper* g_replacedLibrary = nullptr;
bool g_libraryReplaced = false;

} // namespace

// ---- shared reply helpers ----------------------------------------------------

namespace account {

void RunRefused(KoAccountCallback* holder)
{
    static const char kEmpty[] = "";
    KoasResult r{kEmpty, 0, 0};
    holder->OnResult(nullptr, KOAS_TRANSPORT_UNREACHABLE, r);
}

bool AnswerWith(const std::string& reply, const char* key, Json::Value& out)
{
    Json::Value root;
    if (!ParseReply(reply, root) || !root.isObject())
        return false;
    out = root.isMember(key) ? root : ResultObject(root);
    return out.isObject() && out.isMember(key) && !out[key].isNull();
}

bool IsChatDevice()
{
    const int t = CGlobal::Instance().GetDeviceType();
    return t == 30 || t == 50; // the two chat-app device types
}

bool ParseReply(const std::string& text, Json::Value& out)
{
    return OutsideJson::Parse(text, out);
}

Json::Value ResultObject(const Json::Value& reply)
{
    if (!reply.isObject())
        return Json::Value();
    if (reply.isMember("response"))
        return reply["response"];
    return reply;
}

int ResultCode(const Json::Value& r, int absent, int nullValue)
{
    if (!r.isObject() || !r.isMember("resultCode"))
        return absent;
    const Json::Value& v = jr::Member(r, "resultCode");
    if (v.isNull())
        return nullValue;
    if (v.isIntegral())
        return jr::AsInt32(v, absent);
    if (v.isString()) {
        bool ok = false;
        const int n = QString::fromStdString(v.asString()).toInt(&ok);
        return ok ? n : absent;
    }
    return absent;
}

int ErrorCode(const Json::Value& r)
{
    if (!r.isObject() || !r.isMember("errorCode") || r["errorCode"].isNull())
        return 0;
    const Json::Value& v = jr::Member(r, "errorCode");
    if (v.isIntegral())
        return jr::AsInt32(v, 0);
    if (v.isString())
        return QString::fromStdString(v.asString()).toInt();
    return 0;
}

namespace {

bool IsSecretKey(const std::string& key)
{
    const QString k = QString::fromStdString(key).toLower();
    return k.contains(QLatin1String("token")) || k.contains(QLatin1String("password")) ||
           k.contains(QLatin1String("passwd")) || k.contains(QLatin1String("secret")) || k == QLatin1String("code") ||
           k == QLatin1String("authcode") || k == QLatin1String("str");
}

void Redact(Json::Value& v)
{
    if (v.isObject()) {
        for (const std::string& key : v.getMemberNames()) {
            if (IsSecretKey(key))
                v[key] = "***";
            else
                Redact(v[key]);
        }
    } else if (v.isArray()) {
        for (Json::Value& item : v)
            Redact(item);
    }
}

} // namespace

std::string RedactedJson(const std::string& text)
{
    Json::Value root;
    if (!ParseReply(text, root))
        return "<" + std::to_string(text.size()) + " bytes, not JSON>";
    Redact(root);
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    return Json::writeString(w, root);
}

std::string Text(const Json::Value& v, const char* key)
{
    if (!v.isObject() || !v.isMember(key) || v[key].isNull())
        return std::string();
    const Json::Value& m = v[key];
    if (m.isString())
        return m.asString();
    if (m.isIntegral() || m.isDouble() || m.isBool())
        return m.asString();
    return std::string();
}

QString SafeFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1String("..")))
        return QString();
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('\\') || c == QLatin1Char('/') ||
            c == QLatin1Char(':') || c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('"') ||
            c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('|'))
            return QString();
    }
    if (name.startsWith(QLatin1Char('.')) || name.startsWith(QLatin1Char('-')))
        return QString();
    return name;
}

bool IsAllowedDownloadUrl(const std::string& url)
{
    const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty())
        return false;
    const QString scheme = u.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme == QLatin1String("http") && Overrides().loopbackHttp.load()) {
        const QString host = u.host().toLower();
        return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1");
    }
    return false;
}

std::string FileSha256(const std::string& path)
{
    QFile f(QString::fromLocal8Bit(path.c_str()));
    if (!f.open(QIODevice::ReadOnly))
        return std::string();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f))
        return std::string();
    return hash.result().toHex().toStdString();
}

double NowSeconds()
{
    Hooks& h = Overrides();
    if (h.clock)
        return h.clock();
    return double(std::time(nullptr));
}

Hooks& Overrides()
{
    static Hooks hooks;
    return hooks;
}

} // namespace account

struct AccountTestAccess {
    static KoasAppHelper*& Slot(CKoAccountHelper& h) { return h.m_pAppHelper; }
    static KoasAppHelper* Acquire(CKoAccountHelper& h) { return h.AcquireLibrary(); }
    // What the constructor sets up, set up again on the living object (its
    // detached helper threads of an earlier test may still reach it): the
    // session and profile, the device ids, the one-time upgrade check and a
    // new account library object.
    static void Renew(CKoAccountHelper& h);
};

#ifdef KOMEETINGDLL_TEST_HOOKS
namespace komeeting_test {

KoasAppHelper* ReplaceAccountLibrary(KoasAppHelper* library)
{
    KoasAppHelper*& slot = AccountTestAccess::Slot(CKoAccountHelper::GetInstance());
    KoasAppHelper* before = slot;
    if (library) {
        // The acquired object is kept aside while a replacement is in use.
        if (!g_libraryReplaced) {
            g_replacedLibrary = slot;
            g_libraryReplaced = true;
        }
        slot = library;
    } else if (g_libraryReplaced) {
        slot = g_replacedLibrary;
        g_libraryReplaced = false;
    }
    return before;
}

void RestartAccountLibrary()
{
    CKoAccountHelper& helper = CKoAccountHelper::GetInstance();
    KoasAppHelper*& slot = AccountTestAccess::Slot(helper);
    KoasAppHelper* lib = g_libraryReplaced ? g_replacedLibrary : slot;
    g_libraryReplaced = false;
    g_replacedLibrary = nullptr;
    slot = nullptr;
    // Release returns once no completion of the old object runs any more.
    if (lib)
        lib->Release();
    slot = AccountTestAccess::Acquire(helper);
}

void SetAccountClock(std::function<double()> clock)
{
    account::Overrides().clock = std::move(clock);
}

void SetAccountJoinDelay(int ms)
{
    account::Overrides().joinDelayMs = ms;
}

void SetRefreshRetryDelay(int ms)
{
    account::Overrides().refreshRetryMs = ms > 0 ? ms : 5000;
}

void AllowLoopbackHttpUpgrade(bool allow)
{
    account::Overrides().loopbackHttp = allow;
}

} // namespace komeeting_test
#endif // KOMEETINGDLL_TEST_HOOKS

// ---- glue --------------------------------------------------------------------

KoAccountCallback::KoAccountCallback(Function f) : m_function(std::move(f)) {}

bool KoAccountCallback::OnResult(void* context, long code, KoasResult& result)
{
    if (m_function)
        m_function(context, code, result);
    MarkDone();
    return true;
}

void KoAccountUpgradeEvents::Set(std::function<void(unsigned, unsigned)> progress,
                                 std::function<void(unsigned, unsigned)> event)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_progress = std::move(progress);
    m_event = std::move(event);
}

bool KoAccountUpgradeEvents::OnProgress(unsigned position, unsigned fileSize)
{
    std::function<void(unsigned, unsigned)> f;
    {
        std::lock_guard<std::mutex> g(m_lock);
        f = m_progress;
    }
    if (f)
        f(position, fileSize);
    return true;
}

void KoAccountUpgradeEvents::OnDownloadEvent(unsigned event, unsigned value)
{
    std::function<void(unsigned, unsigned)> f;
    {
        std::lock_guard<std::mutex> g(m_lock);
        f = m_event;
    }
    if (f)
        f(event, value);
}

KoAccountCallback* CKoAccountHelper::NewCallback(Completion completion)
{
    auto holder = std::make_unique<KoAccountCallback>(
        [completion = std::move(completion)](void*, long code, KoasResult& result) -> bool {
            const std::string reply = result.json ? std::string(result.json, result.length > 0 ? size_t(result.length) : 0)
                                                  : std::string();
            return completion ? completion(code, reply) : true;
        });
    KoAccountCallback* raw = holder.get();
    std::lock_guard<std::mutex> g(m_holderLock);
    // Holders whose call has returned are no longer touched by the library.
    m_holders.remove_if([](const std::unique_ptr<KoAccountCallback>& h) { return h->Done(); });
    m_holders.push_back(std::move(holder));
    return raw;
}

void CKoAccountHelper::Post2Account(const std::function<void()>& task)
{
    QThreadPool::globalInstance()->start(new QKoTask(task), 0);
}

void CKoAccountHelper::setCallback(KoAssistantCallback* callback)
{
    m_pAssistantCallback = callback;
}

void CKoAccountHelper::KoAssistantOnMessage(const char* a, const char* b, const char* c, const char* d,
                                            const char* e, int64_t n, const char* f)
{
    qDebug() << "KoAssistantOnMessage";
    if (KoAssistantCallback* cb = m_pAssistantCallback.load())
        cb->OnAssistantMessage(a, b, c, d, e, n, f);
}

// ---- construction ----------------------------------------------------------------

#ifdef KOMEETINGDLL_TEST_HOOKS
namespace {
std::atomic<bool> g_helperBuilt{false};
std::atomic<bool> g_helperForgotten{false};
} // namespace
#endif

CKoAccountHelper& CKoAccountHelper::GetInstance()
{
    static CKoAccountHelper helper;
#ifdef KOMEETINGDLL_TEST_HOOKS
    // A test that runs after another in one process meets the helper as a
    // fresh process would: built on its first use, in that test's folders.
    if (g_helperForgotten.exchange(false))
        AccountTestAccess::Renew(helper);
#endif
    return helper;
}

#ifdef KOMEETINGDLL_TEST_HOOKS
namespace komeeting_test {
void ForgetAccountHelper()
{
    if (g_helperBuilt)
        g_helperForgotten = true;
}
} // namespace komeeting_test

void AccountTestAccess::Renew(CKoAccountHelper& h)
{
    // Nothing of the earlier test's library runs while the fields are set
    // again, and the new library object starts on the new values.
    QThreadPool::globalInstance()->waitForDone();
    KoasAppHelper* lib = g_libraryReplaced ? g_replacedLibrary : h.m_pAppHelper;
    g_libraryReplaced = false;
    g_replacedLibrary = nullptr;
    h.m_pAppHelper = nullptr;
    if (lib)
        lib->Release();
    QThreadPool::globalInstance()->waitForDone();
    {
        std::lock_guard<std::mutex> lock(h.m_dataLock);
        h.m_qstrLoginName.clear();
        h.m_qstrNickName.clear();
        h.m_qstrPhone.clear();
        h.m_qstrMobilePhone.clear();
        h.m_qstrEmail.clear();
        h.m_bMobilePhoneChecked = false;
        h.m_strACustomerid.clear();
        h.m_subscriberid.clear();
        h.m_strAnsCustomerid.clear();
        h.m_strAnsSubscriberid.clear();
        h.m_strAThirdToken.clear();
    }
    h.m_accountState = Restore;
    h.m_bFirstAnsSession = false;
    h.m_bAnonymousLogining = false;
    h.m_bClickLogin = false;
    h.m_iLoginPurpose = 0;
    h.m_iLoginToSponsor = 0;
    h.m_bUpgradeCheckPending = true;
    h.m_lastCode = {};
    h.m_prevCode = {};
    {
        std::lock_guard<std::mutex> lock(h.m_upgradeLock);
        h.m_strLatestVersionName.clear();
        h.m_strDownloadUrl.clear();
        h.m_strVersionDesc.clear();
        h.m_strPackageSha256.clear();
        h.m_iUpdateFlag = 0;
        h.m_bShowNoUpdate = false;
        h.m_strDownloadPath.clear();
    }
    h.m_bCheckByManual = false;
    h.ResetDownloadUpgradeState();
    h.m_strUuid = h.GUID_Generator();
    h.m_strDeviceId.clear();
    h.m_strDeviceId = h.DeviceIdNew();
    h.m_pAppHelper = h.AcquireLibrary();
}
#endif

QString CKoAccountHelper::tr(const char* text)
{
    return QCoreApplication::translate("CKoAccountHelper", text);
}

CKoAccountHelper::CKoAccountHelper()
{
    // Account tasks run one at a time, in posting order.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    m_accountState = Restore;
    m_options = KoasReqOptions{5, 2};

    CGlobal& global = CGlobal::Instance();
    m_strUuid = GUID_Generator();
    m_strDeviceId = DeviceIdNew();
    const std::string version = global.GetKoMeetingVer().toStdString();
    const std::string versionName = global.GetKoMeetingVerName();
    const std::string versionCode = global.GetKoMeetingVerCode().toStdString();
    const int devType = global.GetDeviceType();
    qDebug() << "[ACC]CKoAccountHelper::Initialize: DeviceId: " << QString::fromStdString(m_strDeviceId)
             << ",uuid: " << QString::fromStdString(m_strUuid) << ",appVer:" << QString::fromStdString(version)
             << ",appVerName:" << QString::fromStdString(versionName) << ",iDevType:" << devType;

    Koas_SetHttpDNS(MeetingApi_DnsQuery);
    m_strAppId = DeploymentValue("account/app_id", QString::fromLatin1(kDefaultAppId)).toStdString();
    m_strAppKey = DeploymentValue("account/app_key", QString::fromLatin1(kDefaultAppKey)).toStdString();
    m_pAppHelper = AcquireLibrary();
#ifdef KOMEETINGDLL_TEST_HOOKS
    g_helperBuilt = true;
#endif
}

KoasAppHelper* CKoAccountHelper::AcquireLibrary()
{
    CGlobal& global = CGlobal::Instance();
    const std::string version = global.GetKoMeetingVer().toStdString();
    const std::string versionCode = global.GetKoMeetingVerCode().toStdString();
    const int devType = global.GetDeviceType();
    const int platform = global.IsTVVersion() ? 1 : 4;
    KoasAppHelper* lib = Koas_AcquireAppHelperRef(this, 0, uint8_t(devType & 0xFF), m_strDeviceId.c_str(), "",
                                                  m_strUuid.c_str(), "0", kPackageName, version.c_str(),
                                                  versionCode.c_str(), m_strAppId.c_str(), m_strAppKey.c_str(), platform);
    if (lib)
        lib->SetAppConfigureFile(&ConfigFile(), 0, 6);
    else
        qWarning() << "[ACC]account library object not acquired; account operations report failure";
    return lib;
}

CKoAccountHelper::~CKoAccountHelper()
{
    KoasAppHelper* lib = g_libraryReplaced ? g_replacedLibrary : m_pAppHelper;
    m_pAppHelper = nullptr;
    // No completion runs after Release, so the holders may go afterwards.
    if (lib)
        lib->Release();
    qDebug() << "[ACC]~CKoAccountHelper";
}

void CKoAccountHelper::write(const char*, unsigned, unsigned, const char* line)
{
    CKoRTCHelper::GetInstance().WriteLog(std::string("[ACC]") + (line ? line : ""));
}

void CKoAccountHelper::SetListener(IKoMsgListener* listener)
{
    // Completions run on the library's threads: wait for any of them still
    // handing something to the old listener, which may be going away.
    std::unique_lock<std::shared_mutex> use(m_listenerUse);
    m_pListener = listener;
}

void CKoAccountHelper::PostMsg(int msg, uintptr_t wParam, uintptr_t lParam)
{
    // Without a listener the message (and any payload) is dropped.
    std::shared_lock<std::shared_mutex> use(m_listenerUse);
    KoPostMsg(m_pListener.load(), msg, wParam, lParam);
}

void CKoAccountHelper::ToastRaw(const QString& text, int timeout)
{
    std::shared_lock<std::shared_mutex> use(m_listenerUse);
    if (IKoMsgListener* listener = m_pListener.load())
        listener->ToastMsg(text, timeout, 0);
}

void CKoAccountHelper::Toast(QString text, unsigned timeoutMs)
{
    ToastRaw(text, int(timeoutMs));
}

void CKoAccountHelper::DumpJson(const std::string& json, const std::string& caller, bool)
{
    qDebug().noquote() << "[ACC]callerMsg:" << QString::fromStdString(caller)
                       << ",recv Json:" << QString::fromStdString(account::RedactedJson(json));
}

// ---- session accessors -----------------------------------------------------------

std::string CKoAccountHelper::SessionToken(int id)
{
    KoasAppHelper* lib = Library();
    if (!lib)
        return std::string();
    char buffer[kTokenBufferSize];
    std::memset(buffer, 0, sizeof(buffer));
    if (!lib->GetSessionToken(id, buffer, kTokenBufferSize))
        return std::string();
    return std::string(buffer, strnlen(buffer, sizeof(buffer)));
}

std::string CKoAccountHelper::GetCustomerId()
{
    const int type = CGlobal::Instance().m_iUserType;
    std::string id;
    if (type == 1)
        id = GetAnonymousCustomerID();
    else if (type == 2)
        id = GetLoginUserCustomerID();
    else if (type == 0)
        id = IsUserLogon() ? GetLoginUserCustomerID() : GetAnonymousCustomerID();
    qDebug() << "[ACC]GetCustomerID strATmpCustomerID:" << QString::fromStdString(id) << ",iJoinUserType:" << type;
    return id;
}

std::string CKoAccountHelper::GetSubscriberId()
{
    const int type = CGlobal::Instance().m_iUserType;
    std::string id;
    if (type == 1)
        id = GetAnonymousSubscriberID();
    else if (type == 2)
        id = GetLoginUserSubscriberID();
    else if (type == 0)
        id = IsUserLogon() ? GetLoginUserSubscriberID() : GetAnonymousSubscriberID();
    qDebug() << "[ACC]GetSubscriberId:" << QString::fromStdString(id) << ",iJoinUserType:" << type;
    return id;
}

std::string CKoAccountHelper::GetAppToken()
{
    const int type = CGlobal::Instance().m_iUserType;
    if (type == 1)
        return SessionToken(0);
    if (type == 2)
        return SessionToken(1);
    if (type == 0) {
        std::string t = SessionToken(1);
        return t.empty() ? SessionToken(0) : t;
    }
    return std::string();
}

std::string CKoAccountHelper::GetLoginUserToken()
{
    return SessionToken(1);
}

std::string CKoAccountHelper::GetAnonymousToken()
{
    return SessionToken(0);
}

std::string CKoAccountHelper::GetLoginUserCustomerID()
{
    std::lock_guard<std::mutex> g(m_dataLock);
    qDebug() << "[ACC]GetLoginUserCustomerID:" << QString::fromStdString(m_strACustomerid);
    return m_strACustomerid;
}

std::string CKoAccountHelper::GetLoginUserSubscriberID()
{
    std::lock_guard<std::mutex> g(m_dataLock);
    qDebug() << "[ACC]GetLoginUserSubscriberID:" << QString::fromStdString(m_subscriberid);
    return m_subscriberid;
}

std::string CKoAccountHelper::GetAnonymousCustomerID()
{
    std::lock_guard<std::mutex> g(m_dataLock);
    qDebug() << "[ACC]GetAnonymousCustomerID:" << QString::fromStdString(m_strAnsCustomerid);
    return m_strAnsCustomerid;
}

std::string CKoAccountHelper::GetAnonymousSubscriberID()
{
    std::lock_guard<std::mutex> g(m_dataLock);
    qDebug() << "[ACC]GetAnonymousSubscriberID:" << QString::fromStdString(m_strAnsSubscriberid);
    return m_strAnsSubscriberid;
}

int CKoAccountHelper::GetLoginUserIntCustomerID()
{
    const std::string id = GetLoginUserCustomerID();
    // The C atoi rule: leading decimal digits (after blanks and a sign).
    const int n = std::atoi(id.c_str());
    qDebug() << "[ACC]GetLoginUserIntCustomerID:" << n;
    return n;
}

int CKoAccountHelper::GetSessionCloudType(int id)
{
    KoasAppHelper* lib = Library();
    const int type = lib ? lib->GetSessionCloudType(id) : 0;
    qDebug() << "[ACC]GetSessionCloudType iCloudType:" << type << ",iID:" << id;
    return type;
}

int CKoAccountHelper::GetSessionLogon(int platform)
{
    KoasAppHelper* lib = Library();
    const int ret = lib ? lib->GetSessionLogon(platform) : -1;
    qDebug() << "[ACC]GetSessionLogon, iRet:" << ret;
    return ret;
}

int CKoAccountHelper::GetSessionState(unsigned id)
{
    KoasAppHelper* lib = Library();
    const int ret = lib ? lib->GetSessionState(int(id)) : 0;
    qDebug() << "[ACC]Call KoasAppHelper::GetSessionState id:" << id << ",ret:" << ret;
    return ret;
}

bool CKoAccountHelper::IsUserLogon()
{
    KoasAppHelper* lib = Library();
    const int ret = lib ? lib->GetSessionState(1) : 0;
    qDebug() << "[ACC]GetSessionState iRet:" << ret;
    return ret == 2;
}

bool CKoAccountHelper::IsLoginWithoutUser()
{
    KoasAppHelper* lib = Library();
    const int ret = lib ? lib->GetSessionState(0) : 0;
    qDebug() << "[ACC]IsLoginWithoutUser iRet:" << ret;
    return ret == 2;
}

int CKoAccountHelper::GetSessionEnvironment()
{
    KoasAppHelper* lib = Library();
    if (!lib)
        return -1;
    if (IsLoginWithoutUser())
        return lib->GetSessionEnvironment(true);
    if (IsUserLogon())
        return lib->GetSessionEnvironment(false);
    return -1;
}

bool CKoAccountHelper::IsPrivateLoginUser()
{
    return GetSessionCloudType(1) == 2;
}

bool CKoAccountHelper::IsAnonyousLogining()
{
    return m_bAnonymousLogining.load();
}

QString CKoAccountHelper::GetLoginName()
{
    std::lock_guard<std::mutex> g(m_dataLock);
    return m_qstrLoginName;
}

bool CKoAccountHelper::IsClickLogin()
{
    return m_bClickLogin.load();
}

void CKoAccountHelper::ResetIsClickLogin()
{
    m_bClickLogin = false;
}

// ---- server errors ----------------------------------------------------------------

bool CKoAccountHelper::IsResponseOK(int code)
{
    return code / 100 == 2;
}

bool CKoAccountHelper::NetworkFailed(long transportCode)
{
    if (IsResponseOK(int(transportCode)))
        return false;
    ToastRaw(tr("网络异常，请检查网络"), 3000);
    return true;
}

void CKoAccountHelper::OnServerError(Json::Value reply)
{
    qDebug() << "[ACC]OnserverError";
    if (!reply.isObject() || !reply.isMember("errorCode")) {
        ToastRaw(tr("服务器返回错误但无错误码!"), 0);
    } else if (reply["errorCode"].isNull()) {
        ToastRaw(tr("服务器返回错误但错误码为空!"), 0);
    } else {
        const int code = account::ErrorCode(reply);
        const QString text = QString::fromStdString(CKoAccountErrorCode::GetErrorString(code));
        qDebug() << "[ACC]OnServerError error_code:" << code << ",str:" << text;
        switch (code) {
        case 100027:
            qDebug() << "error_code=100027, freshToken";
            FreshToken();
            break;
        case 202010:
        case 202046:
        case 202067:
            break;
        case 201077:
        case 201078:
        case 201079:
            ToastRaw(tr("验证码错误，请重新输入"), 0);
            break;
        case 201019:
            ToastRaw(QStringLiteral("用户名或密码错误"), 0);
            break;
        case 202080:
            emit SDKSignal::GetInstance()->sigLoginErrorToAuth();
            return;
        default:
            qDebug() << "[ACC]OnServerError str:" << text;
            ToastRaw(text, 0);
            break;
        }
    }
    PostMsg(WM_LOGIN_NETWORK_ERROR, 0, 0);
}
