// The login state machine, stored-data, anonymous, password, SMS-code,
// enterprise, chat-app and QR-code logins, token refresh and token storage.
#include <QDebug>

#include <KoMeetingApi/KoMeetingApi.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "account_internal.h"
#include "komeetingdll/cglobal.h"
#include "komeetingdll/ckoassistanthelper.h"
#include "komeetingdll/koaccounthelper.h"
#include "komeetingdll/komsgids.h"
#include "komeetingdll/kosignalhelper.h"
#include "komeetingdll/sdksignal.h"

namespace {

constexpr int kToastMs = 3000;
constexpr int kQrUrlBufferSize = 1024; // bytes the library may write
// The shared id 2177, posted here to say an upgrade check is owed after a login.
constexpr int kWM_LOGIN_CHECK_UPGRADE = WM_ACCOUNT_MODPHONE_AUTH_RESULT;

const char* const kNetworkError = "网络异常，请检查网络";

bool IsExpiredCode(int code)
{
    return code == 202010 || code == 202067 || code == 202046;
}

QString AccCfgFile()
{
    return CGlobal::Instance().GetUserDataPath() + QStringLiteral("/user_data/sys_accfg.ini");
}

} // namespace

void CKoAccountHelper::SetLoginIds(const Json::Value& from, bool loginName, bool nickName)
{
    std::lock_guard<std::mutex> g(m_dataLock);
    if (from.isMember("customerId") && !from["customerId"].isNull())
        m_strACustomerid = account::Text(from, "customerId");
    if (from.isMember("subscriberId") && !from["subscriberId"].isNull())
        m_subscriberid = account::Text(from, "subscriberId");
    if (loginName && from.isMember("loginName"))
        m_qstrLoginName = QString::fromStdString(account::Text(from, "loginName"));
    if (nickName && from.isMember("nickName"))
        m_qstrNickName = QString::fromStdString(account::Text(from, "nickName"));
}

// ---- state machine ------------------------------------------------------------------

AccountState CKoAccountHelper::ProcessLogin(AccountState state)
{
    qDebug() << "[ACC]CKoAccountHelper::ProcessLogin state:" << int(state);
    CGlobal& global = CGlobal::Instance();
    switch (state) {
    case Restore:
        if (global.getLoginDatas().empty()) {
            global.SetSignalSysCfgLastVersion(0);
            m_bFirstLoginAns = true;
            m_bFirstAnsSession = true;
            return ProcessLogin(AnonymousLogin);
        }
        return ProcessLogin(TokenLogin);
    case Idle:
        return ProcessLogin(AnonymousLogin);
    case TokenLogin:
        m_accountState = TokenLogining;
        PostMsg(WM_STARTUP_HIDE_LOGIN_ENTRIES);
        LoginWithDatas(global.getLoginDatas());
        return TokenLogining;
    case TokenLogining:
        qDebug() << "[ACC]TokenLogining";
        return Idle;
    case TokenLogon:
        m_accountState = TokenLogon;
        PostMsg(WM_LOGIN_SUCCESS);
        OnLoginSuccessCheckUpgrade();
        return TokenLogon;
    case LoginFallback:
        return ProcessLogin(AnonymousLogin);
    case UserLogin:
        m_accountState = UserLogining;
        return UserLogining;
    case UserLogining:
        qDebug() << "[ACC]UserLogining";
        return Idle;
    case UserLogon:
        m_accountState = UserLogon;
        OnLoginSuccessCheckUpgrade();
        return UserLogon;
    case SessionQuery: {
        const int s = GetSessionState(0);
        const AccountState next = s == 0 ? Idle : s == 1 ? AnonymousLogining : s == 2 ? AnonymousLogon : SessionQuery;
        m_accountState = next;
        return next;
    }
    case LogoutRequest:
        Logout();
        m_accountState = Idle;
        return Idle;
    case AnonymousLogin:
        PostMsg(WM_STARTUP_SHOW_LOGIN_ENTRIES);
        m_accountState = AnonymousLogining;
        LoginAnonymous(nullptr);
        return AnonymousLogining;
    case AnonymousLogining:
        qDebug() << "[ACC]AnonymousLogining";
        return Idle;
    case AnonymousLogon:
        m_accountState = AnonymousLogon;
        if (m_bFirstAnsSession.exchange(false))
            CKoSignalHelper::GetInstance().GetSysConfig2(true, false);
        OnLoginSuccessCheckUpgrade();
        return AnonymousLogon;
    case NetworkError:
        m_accountState = Idle;
        ToastRaw(tr(kNetworkError), kToastMs);
        return Idle;
    case RefreshWait:
        if (m_accountState.exchange(RefreshWait) != RefreshWait) {
            ++m_refreshWaitSerial;
            RetryRefreshLater();
        }
        return Idle;
    }
    return Idle;
}

void CKoAccountHelper::OnLoginSuccessCheckUpgrade()
{
    if (m_bUpgradeCheckPending.exchange(false))
        PostMsg(kWM_LOGIN_CHECK_UPGRADE);
}

// ---- stored-data login ------------------------------------------------------------------

void CKoAccountHelper::LoginWithDatas(std::string data)
{
    qDebug() << "[ACC]LoginWithDatas begin";
    CGlobal& global = CGlobal::Instance();
    auto failureExit = [this, &global]() {
        if (CGlobal::m_startType != 0) {
            PostMsg(WM_KOCHAT_LOGINWITHDATA_FAIL);
            PostMsg(WM_KOCHAT_LOGIN_FAIL);
        } else {
            ProcessLogin(LoginFallback);
        }
    };
    if (data.empty()) {
        qDebug() << "[ACC]LoginWithDatas token.empty()==true";
        global.saveLoginDatas(std::string());
        failureExit();
        return;
    }
    auto expired = [this]() {
        ToastRaw(tr("账号信息已过期，请重新登录"), 0);
        ProcessLogin(LoginFallback);
        CGlobal::Instance().saveLoginDatas(std::string());
    };
    KoAccountCallback* holder = NewCallback([this, expired](long code, const std::string& reply) -> bool {
        CGlobal& g = CGlobal::Instance();
        qDebug() << "[ACC]LoginWithDatas cb, code:" << code;
        if (!IsResponseOK(int(code))) {
            qDebug() << "[ACC]LoginWithDatas false == IsResponseOK";
            if (code == 100027) {
                expired();
            } else {
                ProcessLogin(RefreshWait);
                SetRefreshTokenEvents();
                ToastRaw(tr(kNetworkError), 0);
                PostMsg(WM_STARTUP_SHOW_LOGIN_ENTRIES);
            }
            return false;
        }
        Json::Value root;
        if (!account::ParseReply(reply, root)) {
            qDebug() << "[ACC]LoginWithDatas reader failed";
            g.saveLoginDatas(std::string());
            ProcessLogin(LoginFallback);
            return false;
        }
        Json::Value r = account::ResultObject(root);
        if (r.isNull()) {
            qDebug() << "[ACC]jsonVal isNull";
            g.saveLoginDatas(std::string());
            ProcessLogin(LoginFallback);
            return false;
        }
        const int ret = account::ResultCode(r, -1, -1);
        if (ret != 0) {
            qDebug() << "[ACC]LoginWithDatas callback iRetCode!=0, iRetCode:" << ret;
            if (IsExpiredCode(account::ErrorCode(r))) {
                expired();
            } else {
                ProcessLogin(RefreshWait);
                SetRefreshTokenEvents();
                ToastRaw(tr("网络异常，请稍后重试"), kToastMs);
            }
            return false;
        }
        // A renewal during a meeting: the session stays, only its token is new.
        if (m_bOnlyFreshToken.exchange(false)) {
            qDebug() << "freshToken, m_bOnlyFreshToken=true, only load token info";
            g.saveLoginDatas(reply);
            CKoSignalHelper::GetInstance().SetPublicParam(2);
            return true;
        }
        if (r.isMember("loginInfo") && !r["loginInfo"].isNull())
            r = r["loginInfo"];
        {
            std::lock_guard<std::mutex> lock(m_dataLock);
            if (r.isMember("customerId") && !r["customerId"].isNull())
                m_strACustomerid = account::Text(r, "customerId");
            if (r.isMember("subscriberId"))
                m_subscriberid = account::Text(r, "subscriberId");
            if (r.isMember("loginName"))
                m_qstrNickName = QString::fromStdString(account::Text(r, "loginName"));
        }
        qDebug() << "[ACC]LoginWithDatas sucess";
        SetRefreshTokenEvents();
        g.saveLoginDatas(reply);
        if (CGlobal::m_startType != 0) {
            m_accountState = TokenLogon;
            PostMsg(WM_TOKEN_INFO_LOADED);
        } else {
            ProcessLogin(TokenLogon);
        }
        return true;
    });
    KoasAppHelper* lib = Library();
    if (!lib) {
        Refused(holder);
        return;
    }
    if (!lib->SigninWithDatas(&m_options, data.c_str(), "", "", 0, 0, holder)) {
        Refused(holder);
        qDebug() << "SigninWithDatas fail, clear token info";
        global.saveLoginDatas(std::string());
        failureExit();
    }
}

// ---- anonymous login --------------------------------------------------------------------

void CKoAccountHelper::LoginAnonymous(std::function<void(bool)> done)
{
    qDebug() << "[ACC]LoginAnonymous";
    KoAccountCallback* holder = NewCallback([this, done](long code, const std::string& reply) -> bool {
        m_bAnonymousLogining = false;
        auto callDone = [&done](bool ok) {
            if (done)
                done(ok);
        };
        if (!IsResponseOK(int(code))) {
            ProcessLogin(NetworkError);
            return false;
        }
        Json::Value root;
        const bool parsed = account::ParseReply(reply, root);
        DumpJson(reply, "KoasAppHelper_SigninWithAnonymous_callback");
        if (!parsed || !root.isObject()) {
            ProcessLogin(NetworkError);
            return false;
        }
        auto success = [this, &callDone](const Json::Value& r) {
            {
                std::lock_guard<std::mutex> g(m_dataLock);
                if (r.isMember("customerId"))
                    m_strAnsCustomerid = account::Text(r, "customerId");
                if (r.isMember("subscriberId"))
                    m_strAnsSubscriberid = account::Text(r, "subscriberId");
            }
            ProcessLogin(AnonymousLogon);
            callDone(true);
            return true;
        };
        if (root.isMember("response")) {
            const Json::Value r = root["response"];
            if (r.isObject() && r.isMember("resultCode") && !r["resultCode"].isNull()) {
                if (account::ResultCode(r, -1, -1) == 0)
                    return success(r);
                qDebug() << "[ACC]LoginAnonymous OnServerError";
                callDone(false);
                OnServerError(r);
            }
        } else if (root.isMember("resultCode")) {
            if (!root["resultCode"].isNull() && account::ResultCode(root, -1, -1) == 0)
                return success(root);
            callDone(false);
        }
        ProcessLogin(NetworkError);
        return false;
    });
    m_bAnonymousLogining = true;
    CGlobal& global = CGlobal::Instance();
    qDebug() << "[ACC]Call KoasAppHelper::SigninWithAnonymous, iNetType:" << global.m_iNetType
             << ",m_bFirstLoginAns:" << m_bFirstLoginAns.load();
    KoasAppHelper* lib = Library();
    int ret = -1;
    if (lib) {
        if (m_bFirstLoginAns.exchange(false)) {
            const KoasReqOptions first{3, 2};
            ret = lib->SigninWithAnonymous(&first, holder, 3);
        } else {
            ret = lib->SigninWithAnonymous(&m_options, holder, global.m_iNetType == 2 ? 2 : 1);
        }
    }
    if (ret != 0)
        account::RunRefused(holder);
}

bool CKoAccountHelper::LoginAnonymousIfNeed(int depth)
{
    const int s = GetSessionState(0);
    if (s != 0 && s != 1)
        return true;
    if (depth > 2)
        return false;
    if (s == 0)
        LoginAnonymous(nullptr);
    for (int i = 0; i < 100; ++i) {
        if (GetSessionState(0) == 2)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return LoginAnonymousIfNeed(depth + 1);
}

void CKoAccountHelper::Logout()
{
    qDebug() << "[ACC]Call Logout";
    qDebug() << "[ACC]Call Logout IsUserLogon";
    if (KoasAppHelper* lib = Library())
        lib->Logout(1);
    {
        std::lock_guard<std::mutex> g(m_dataLock);
        m_qstrLoginName.clear();
        m_qstrNickName.clear();
        m_strACustomerid.clear();
        m_subscriberid.clear();
        m_qstrEmail.clear();
    }
    CGlobal& global = CGlobal::Instance();
    global.saveLoginDatas(std::string());
    PostMsg(WM_LOGOUT_SUCCESS);
    global.SetSignalSysCfgLastVersion(0);
    global.m_iUserType = 0;
}

// ---- password login ---------------------------------------------------------------------

void CKoAccountHelper::LoginV2(std::string user, std::string password, int purpose)
{
    qDebug() << "[ACC]CKoAccountHelper::LoginV2 user_name" << QString::fromStdString(user)
             << ",bLoginForJoin:" << purpose;
    m_iLoginPurpose = purpose;
    m_bClickLogin = true;
    KoAccountCallback* holder = NewCallback([this](long code, const std::string& reply) -> bool {
        if (!IsResponseOK(int(code))) {
            qDebug() << "[ACC]KoasAppHelper::Signin_callback code: " << code;
            ToastRaw(tr(kNetworkError), kToastMs);
            PostMsg(WM_LOGIN_NETWORK_ERROR);
            return false;
        }
        qDebug().noquote() << "[ACC]LoginV2 CB jsondata:" << QString::fromStdString(account::RedactedJson(reply));
        Json::Value root;
        Json::Value r;
        if (account::ParseReply(reply, root))
            r = account::ResultObject(root);
        if (r.isNull()) {
            ProcessLogin(SessionQuery);
            m_bClickLogin = false;
            return false;
        }
        if (account::ResultCode(r, -1, -1) != 0) {
            qDebug() << "[ACC]LoginV2 OnServerError";
            OnServerError(r);
            return false;
        }
        CGlobal::Instance().saveLoginDatas(reply);
        SetLoginIds(r, true, false);
        const int p = m_iLoginPurpose.load();
        PostMsg(p == 1 ? WM_LOGIN_SUCCESS_FORJOIN : p == 2 ? WM_LOGIN_SUCCESS_FORSHARE : WM_LOGIN_SUCCESS);
        qDebug() << "[ACC]CKoAccountHelper::LoginV2 UserLoginY";
        ProcessLogin(UserLogon);
        return true;
    });
    qDebug() << "[ACC]Call KoasAppHelper::Signin: username: " << QString::fromStdString(user)
             << ",iNetType:" << CGlobal::Instance().m_iNetType;
    ProcessLogin(UserLogining);
    KoasAppHelper* lib = Library();
    const int platform = CGlobal::Instance().m_iNetType == 2 ? 2 : 1;
    if (!lib || lib->Signin(&m_options, holder, user.c_str(), password.c_str(), platform, 2, 1) != 0)
        account::RunRefused(holder);
}

// ---- SMS-code login ---------------------------------------------------------------------

void CKoAccountHelper::LoginWithPhoneV2(std::string phone, std::string code, int purpose)
{
    qDebug() << "[ACC]CKoAccountHelper::LoginWithPhoneV2 phone_no:" << QString::fromStdString(phone);
    m_iLoginPurpose = purpose;
    KoAccountCallback* holder = NewCallback([this](long transport, const std::string& reply) -> bool {
        if (!IsResponseOK(int(transport))) {
            qDebug() << "[ACC]CKoAccountHelper::LoginWithPhoneV2 callback code:" << transport;
            ToastRaw(tr(kNetworkError), kToastMs);
            ProcessLogin(SessionQuery);
            return false;
        }
        qDebug().noquote() << "[ACC]CKoAccountHelper::LoginWithPhoneV2 jsondata:"
                           << QString::fromStdString(account::RedactedJson(reply));
        Json::Value root;
        if (!account::ParseReply(reply, root)) {
            qDebug() << "[ACC]LoginWithPhoneV2 false==reader.parse";
            ProcessLogin(SessionQuery);
            return false;
        }
        const Json::Value r = account::ResultObject(root);
        if (r.isNull()) {
            ProcessLogin(SessionQuery);
            return false;
        }
        if (account::ResultCode(r, -1, -1) != 0) {
            qDebug() << "[ACC]LoginWithPhoneV2 OnServerError";
            OnServerError(r);
            return false;
        }
        CGlobal::Instance().saveLoginDatas(reply);
        SetLoginIds(r, true, false);
        const int p = m_iLoginPurpose.load();
        if (p == 1) {
            std::thread([this] {
                CKoSignalHelper::GetInstance().SetPublicParam(CGlobal::Instance().m_iUserType);
                SetRefreshTokenEvents();
                GetUserInfoV2();
                std::this_thread::sleep_for(std::chrono::milliseconds(account::Overrides().joinDelayMs.load()));
                PostMsg(WM_LOGIN_SUCCESS_FORJOIN);
            }).detach();
            qDebug() << "[ACC]CKoAccountHelper::LoginWithPhoneV2 WM_LOGIN_SUCCESS_FORJOIN";
        } else if (p == 2) {
            PostMsg(WM_LOGIN_SUCCESS_FORSHARE);
            qDebug() << "[ACC]CKoAccountHelper::LoginWithPhoneV2 WM_LOGIN_SUCCESS_FORSHARE";
        } else {
            PostMsg(WM_LOGIN_SUCCESS);
            qDebug() << "[ACC]CKoAccountHelper::LoginWithPhoneV2 WM_LOGIN_SUCCESS";
        }
        ProcessLogin(UserLogon);
        return true;
    });
    qDebug() << "[ACC]Call KoasAppHelper::Regist: phone: " << QString::fromStdString(phone)
             << ",iAnsCloudType:" << GetSessionCloudType(0);
    ProcessLogin(UserLogining);
    KoasAppHelper* lib = Library();
    if (!lib || lib->Regist(&m_options, holder, code.c_str(), phone.c_str(), 0) != 0)
        account::RunRefused(holder);
}

// ---- enterprise login -------------------------------------------------------------------

void CKoAccountHelper::LoginWithThirdBind(std::string platform, std::string userId, std::string companyCode)
{
    qDebug() << "[ACC]LoginWithThirdBind strAThirdPlatform" << QString::fromStdString(platform)
             << ",strAThirdUserID:" << QString::fromStdString(userId)
             << ",strACompanyCode:" << QString::fromStdString(companyCode);
    KoAccountCallback* holder = NewCallback([this](long code, const std::string& reply) -> bool {
        if (!IsResponseOK(int(code))) {
            qDebug() << "[ACC]KoasAppHelper::LoginWithThirdBind callback code: " << code;
            ToastRaw(tr(kNetworkError), kToastMs);
            PostMsg(WM_LOGIN_THIRD_BIND_FAIL);
            return false;
        }
        qDebug().noquote() << "[ACC]LoginWithThirdBind CB jsondata:"
                           << QString::fromStdString(account::RedactedJson(reply));
        Json::Value root;
        Json::Value r;
        if (account::ParseReply(reply, root))
            r = account::ResultObject(root);
        if (r.isNull()) {
            ProcessLogin(SessionQuery);
            PostMsg(WM_LOGIN_THIRD_BIND_FAIL);
            return false;
        }
        if (account::ResultCode(r, -1, -1) != 0) {
            qDebug() << "[ACC]LoginWithThirdBind OnServerError";
            OnServerError(r);
            PostMsg(WM_LOGIN_THIRD_BIND_FAIL);
            return false;
        }
        // The enterprise answer may carry "loginInfo" at the top level.
        Json::Value info = r.isMember("loginInfo") ? r["loginInfo"] : root["loginInfo"];
        if (info.isNull() || !info.isObject()) {
            PostMsg(WM_LOGIN_THIRD_BIND_FAIL);
            return false;
        }
        SetLoginIds(info, true, false);
        {
            std::lock_guard<std::mutex> g(m_dataLock);
            m_strAThirdToken = account::Text(info, "thirdToken");
        }
        PostMsg(WM_LOGIN_THIRD_SUCCESS);
        qDebug() << "WM_LOGIN_THIRD_SUCCESS";
        CGlobal::Instance().saveLoginDatas(std::string());
        qDebug() << "[ACC]LoginWithThirdBind UserLoginY, m_strACustomerid:"
                 << QString::fromStdString(GetLoginUserCustomerID()) << ",m_qstrLoginName:" << GetLoginName()
                 << ",m_subscriberid:" << QString::fromStdString(GetLoginUserSubscriberID());
        ProcessLogin(UserLogon);
        return true;
    });
    ProcessLogin(UserLogining);
    KoasAppHelper* lib = Library();
    if (!lib ||
        lib->LoginWithThirdBind(&m_options, holder, platform.c_str(), userId.c_str(), companyCode.c_str(),
                                CGlobal::Instance().m_qstrThirdSign.toUtf8().toStdString().c_str()) != 0)
        account::RunRefused(holder);
}

// ---- chat-app login ---------------------------------------------------------------------

void CKoAccountHelper::KochatLoginAndRegister(std::string name, std::string text, int kind, std::string text2)
{
    qDebug() << "[ACC]CKoAccountHelper::KochatLoginAndRegister, loginName:" << QString::fromStdString(name);
    // A chat-app login starts from outside every assistant group.
    if (CKoAssistantHelper::GetInstance().IsConnected())
        CKoAssistantHelper::GetInstance().Leave("{}");
    KoAccountCallback* holder = NewCallback([this](long code, const std::string& reply) -> bool {
        Json::Value root;
        if (!IsResponseOK(int(code)) || !account::ParseReply(reply, root)) {
            PostMsg(WM_KOCHAT_LOGIN_FAIL);
            return false;
        }
        qDebug().noquote() << "[ACC]KochatLoginAndRegister CB jsondata:"
                           << QString::fromStdString(account::RedactedJson(reply));
        Json::Value r = account::ResultObject(root);
        if (r.isNull() || !r.isObject() || !r.isMember("resultCode") || account::ResultCode(r, -1, -1) != 0) {
            // A refused reply never replaces good stored login data.
            PostMsg(WM_KOCHAT_LOGIN_FAIL);
            return false;
        }
        CGlobal& global = CGlobal::Instance();
        global.saveLoginDatas(reply);
        if (r.isMember("loginInfo") && !r["loginInfo"].isNull())
            r = r["loginInfo"];
        SetLoginIds(r, true, true);
        global.m_iNetType = GetSessionCloudType(1) == 1 ? 1 : 2;
        MeetingApi_DnsClear();
        CKoSignalHelper::GetInstance().SetPublicParam(2);
        SetRefreshTokenEvents();
        GetUserInfoV2();
        PostMsg(WM_ACCOUNT_LOGININFO);
        return true;
    });
    KoasAppHelper* lib = Library();
    if (!lib) {
        Refused(holder);
        return;
    }
    if (lib->LoginAndRegister(&m_options, holder, name.c_str(), text.c_str(), kind, text2.c_str()) != 0)
        account::RunRefused(holder);
}

// ---- QR-code login ----------------------------------------------------------------------

std::string CKoAccountHelper::GetQRSinginQRURLV2()
{
    KoasAppHelper* lib = Library();
    if (!lib)
        return std::string();
    char buffer[kQrUrlBufferSize];
    std::memset(buffer, 0, sizeof(buffer));
    lib->GetQRSigninUrl(0, "9036", buffer, kQrUrlBufferSize);
    return std::string(buffer, strnlen(buffer, sizeof(buffer)));
}

void CKoAccountHelper::StartPollQrCodeV2()
{
    qDebug() << "[ACC]Call KoasAppHelper::EnterPollQrCode";
    if (GetSessionState(1) != 0)
        return;
    KoAccountCallback* holder = NewCallback([this](long code, const std::string& reply) -> bool {
        if (!IsResponseOK(int(code))) {
            qDebug() << "[ACC]KoasAppHelper::EnterPollQrCode_callback code:" << code;
            ToastRaw(tr(kNetworkError), kToastMs);
            ProcessLogin(SessionQuery);
            return false;
        }
        Json::Value root;
        const bool parsed = account::ParseReply(reply, root);
        DumpJson(reply, "Koas_EnterPollQrCode_callback");
        if (parsed && root.isObject() && root.isMember("resultCode") && !root["resultCode"].isNull()) {
            if (account::ResultCode(root, -1, -1) == 0) {
                CGlobal::Instance().saveLoginDatas(reply);
                SetLoginIds(root, true, false);
                PostMsg(WM_LOGIN_SUCCESS);
                ProcessLogin(UserLogon);
                return true;
            }
            qDebug() << "[ACC]StartPollQrCodeV2 OnServerError";
            OnServerError(root);
        }
        ProcessLogin(SessionQuery);
        return false;
    });
    KoasAppHelper* lib = Library();
    if (!lib || lib->EnterPollQrCode(&m_options, holder, 0, 2) != 0)
        account::RunRefused(holder);
}

void CKoAccountHelper::StopPoolQrCodeV2()
{
    qDebug() << "[ACC]Call KoasAppHelper::LeavePollQrCode";
    if (KoasAppHelper* lib = Library())
        lib->LeavePollQrCode();
}

// ---- token refresh ----------------------------------------------------------------------

void CKoAccountHelper::SetRefreshTokenEvents()
{
    qDebug() << "[ACC]CKoAccountHelper::SetRefreshTokenEvents";
    KoAccountCallback* holder = NewCallback([this](long code, const std::string& reply) -> bool {
        // Every refresh result is followed by the next registration.
        SetRefreshTokenEvents();
        // Callers waiting on a renewal see a new token as it is taken; a
        // refresh that ended without one tells them here, as this ends.
        struct Done {
            CKoAccountHelper* self;
            bool renewed = false;
            ~Done()
            {
                {
                    std::lock_guard<std::mutex> g(self->m_refreshDoneLock);
                    if (!renewed)
                        ++self->m_refreshFailures;
                }
                self->m_refreshDone.notify_all();
            }
        } done{this};
        if (!IsResponseOK(int(code))) {
            qDebug() << "[ACC]CKoAccountHelper::SetRefreshTokenEvents false==IsResponseOk code:" << code;
            if (code == 100027)
                PostMsg(WM_ACCOUNT_REFRESHTOKEN_FAILD);
            else if (m_accountState.load() == RefreshWait)
                RetryRefreshLater();
            return false;
        }
        Json::Value root;
        if (!account::ParseReply(reply, root)) {
            qDebug() << "[ACC]CKoAccountHelper::SetRefreshTokenEvents false==reader.parse";
            return false;
        }
        Json::Value r = account::ResultObject(root);
        if (r.isNull()) {
            qDebug() << "[ACC]SetRefreshTokenEvents jsonVal.isNull()";
            return false;
        }
        if (account::ResultCode(r, -1, -1) != 0) {
            qDebug() << "[ACC]SetRefreshTokenEvents iRetCode != 0";
            if (IsExpiredCode(account::ErrorCode(r))) {
                if (account::IsChatDevice() && CGlobal::m_startType == 0) {
                    qDebug() << "[ACC]SetRefreshTokenEvents Token  invalid";
                    PostMsg(WM_KOCHAT_LOGIN_FAIL);
                } else {
                    qDebug() << "[ACC]SetRefreshTokenEvents Token Invalid and logout";
                    PostMsg(WM_ACCOUNT_REFRESHTOKEN_FAILD);
                }
            }
            return false;
        }
        qDebug() << "[ACC]SetRefreshTokenEvents saveLoginDatas";
        if (!CGlobal::Instance().m_bCompanionStart)
            CGlobal::Instance().saveLoginDatas(reply);
        if (m_accountState.load() == RefreshWait) {
            if (r.isMember("loginInfo") && !r["loginInfo"].isNull())
                r = r["loginInfo"];
            SetLoginIds(r, false, false);
            ProcessLogin(TokenLogon);
            done.renewed = true;
            return true;
        }
        PostMsg(WM_FRESH_TOKEN_SUCCESS);
        CKoSignalHelper::GetInstance().SetPublicParam(0);
        done.renewed = true;
        return true;
    });
    qDebug() << "[ACC]Call KoasAppHelper::SetRefreshTokenEvents";
    KoasAppHelper* lib = Library();
    if (!lib || lib->SetRefreshTokenEvents(1, holder) != 0)
        Refused(holder);
}

void CKoAccountHelper::RetryRefreshLater()
{
    // A stored login that failed for want of the network waits in state 15:
    // the refresh is tried again until the network is back and it gets
    // through (its completion then finishes the login).
    const int ms = account::Overrides().refreshRetryMs.load();
    const unsigned serial = m_refreshWaitSerial.load();
    qDebug() << "[ACC]RefreshWait: refresh again in" << ms << "ms";
    std::thread([this, ms, serial] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        if (m_accountState.load() == RefreshWait && m_refreshWaitSerial.load() == serial)
            FreshToken();
    }).detach();
}

void CKoAccountHelper::FreshToken()
{
    if (KoasAppHelper* lib = Library())
        lib->FreshToken();
}

std::string CKoAccountHelper::RenewRefusedToken(const std::string& stale, int timeoutMs)
{
    // Only a user's session has a refresh token.
    if (!IsUserLogon())
        return std::string();
    // One refresh for the callers refused at once: the later ones find it done.
    std::lock_guard<std::mutex> one(m_renewLock);
    const std::string current = GetLoginUserToken();
    if (!current.empty() && current != stale)
        return current;
    unsigned before = 0;
    {
        std::lock_guard<std::mutex> g(m_refreshDoneLock);
        before = m_refreshFailures;
    }
    qDebug() << "[ACC]token refused: refresh";
    FreshToken();
    // The new token shows in the library's session before any completion
    // runs, so it is looked at between waits. Only a failed refresh ends the
    // wait without one: the completion of an earlier refresh, still running
    // when this one was asked, must not pass for this one's.
    constexpr int kLookMs = 50;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string fresh;
    for (;;) {
        bool ended = false;
        {
            std::unique_lock<std::mutex> g(m_refreshDoneLock);
            ended = m_refreshDone.wait_for(g, std::chrono::milliseconds(kLookMs),
                                           [&] { return m_refreshFailures != before; });
        }
        fresh = GetLoginUserToken();
        if (ended || fresh != stale || std::chrono::steady_clock::now() >= until)
            break;
    }
    return fresh != stale ? fresh : std::string();
}

void CKoAccountHelper::SetLoginWithDatasNotFreshToken(bool b)
{
    Koas_SetNotFreshTokenForKoChat(b);
}

// ---- token storage ----------------------------------------------------------------------

std::string CKoAccountHelper::GetvalueToken()
{
    CGlobal& global = CGlobal::Instance();
    const QString key = QStringLiteral("KoasAppConfigure/valueToken");
    const std::string stored = global.GetConfigIni(AccCfgFile(), key);
    if (!stored.empty()) {
        // The stored form is protected; hand out the token itself.
        return CGlobal::AesDecryption(QString::fromStdString(stored)).toStdString();
    }
    const QString old = global.GetUserDataInifilePath(QStringLiteral("/user_data/sys_ver.ini.old"));
    const std::string older = global.GetConfigIni(old, key);
    if (!older.empty())
        global.SetConfigIni(old, key, QString());
    return older;
}

void CKoAccountHelper::SetValueToken(const std::string& text)
{
    CGlobal::Instance().SetConfigIni(AccCfgFile(), QStringLiteral("KoasAppConfigure/valueToken"),
                                     QString::fromStdString(text));
    qDebug() << "SetValueToken, token=";
}

bool AccountConfigFileCallback::Read(KoasOpsIdtype id, char* buffer, int size)
{
    if (id != KoasOpsIdToken && id != KoasOpsIdCloud)
        return false;
    if (!buffer || size <= 0)
        return false;
    CGlobal& global = CGlobal::Instance();
    const QString key = id == KoasOpsIdToken ? QStringLiteral("KoasAppConfigure/valueToken")
                                             : QStringLiteral("KoasAppConfigure/valueCloud");
    QString value = QString::fromStdString(global.GetConfigIni(AccCfgFile(), key));
    if (id == KoasOpsIdToken)
        value = CGlobal::AesDecryption(value);
    const QByteArray bytes = value.toUtf8();
    const int n = std::min(int(bytes.size()), size - 1);
    std::memcpy(buffer, bytes.constData(), size_t(n));
    buffer[n] = '\0';
    buffer[size - 1] = '\0';
    qDebug() << "[ACC] AccountConfigFileCallback::Read id:" << int(id);
    return true;
}

void AccountConfigFileCallback::Savefile(KoasOpsIdtype id, const char* text)
{
    if (id != KoasOpsIdToken && id != KoasOpsIdCloud)
        return;
    qDebug() << "[ACC]AccountConfigFileCallback::Savefile id:" << int(id);
    QString value = QString::fromLocal8Bit(text ? text : "");
    if (id == KoasOpsIdToken)
        value = CGlobal::AesEncryption(value);
    const QString key = id == KoasOpsIdToken ? QStringLiteral("KoasAppConfigure/valueToken")
                                             : QStringLiteral("KoasAppConfigure/valueCloud");
    CGlobal::Instance().SetConfigIni(AccCfgFile(), key, value);
}
