// Logins of the account client end to end through the local cloud: the state
// machine, stored login, password, SMS-code, enterprise, chat-app and QR-code
// logins, and token refresh.
#include "wire/jsonread.h"
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "accounttestenv.h"
#include "wire/cloudhttp.h"
#include "localcloud/localcloudscript.h"
#include "testhooks.h"

namespace {

using LoginTest = AccountFixture;

const char kNetworkError[] = "网络异常，请检查网络";

TEST_F(LoginTest, PasswordLoginPostsTheMessageOfItsPurpose)
{
    const std::string customer = CreateUser();
    struct Case {
        int purpose;
        int msg;
    };
    for (const Case c : {Case{0, WM_LOGIN_SUCCESS}, Case{1, WM_LOGIN_SUCCESS_FORJOIN}, Case{2, WM_LOGIN_SUCCESS_FORSHARE}}) {
        listener.Clear();
        CGlobal::Instance().saveLoginDatas(std::string());
        account().LoginV2("13812345678", "secret1", c.purpose);
        ASSERT_TRUE(listener.WaitMsg(c.msg)) << c.purpose;
        ASSERT_TRUE(WaitState(UserLogon));
        EXPECT_TRUE(account().IsClickLogin());
        EXPECT_EQ(account().GetLoginUserCustomerID(), customer);
        EXPECT_FALSE(account().GetLoginUserSubscriberID().empty());
        EXPECT_TRUE(account().IsUserLogon());
        EXPECT_NE(CGlobal::Instance().getLoginDatas().find("refreshToken"), std::string::npos)
            << "the whole reply is the stored login data";
        account().ProcessLogin(LogoutRequest);
    }
}

TEST_F(LoginTest, PasswordLoginFailures)
{
    CreateUser();
    // Wrong password: the server's refusal is shown and 2032 follows.
    account().LoginV2("13812345678", "wrong", 0);
    ASSERT_TRUE(listener.WaitMsg(WM_LOGIN_NETWORK_ERROR));
    EXPECT_TRUE(listener.WaitToast("用户名或密码错误"));
    EXPECT_EQ(listener.Count(WM_LOGIN_SUCCESS), 0u);
    EXPECT_TRUE(CGlobal::Instance().getLoginDatas().empty());

    // Transport failure: a toast, 2032, and the state stays where the login left it.
    listener.Clear();
    ASSERT_TRUE(InjectFail("/account/signin"));
    account().ProcessLogin(UserLogin);
    account().LoginV2("13812345678", "secret1", 0);
    ASSERT_TRUE(listener.WaitMsg(WM_LOGIN_NETWORK_ERROR));
    EXPECT_TRUE(listener.WaitToast(kNetworkError));
    EXPECT_EQ(account().GetAccountState(), UserLogining) << "a transport failure leaves the state as it was";
}

TEST_F(LoginTest, RefusedLoginKeepsTheStoredLoginData)
{
    CreateUser();
    LoginUser();
    const std::string stored = CGlobal::Instance().getLoginDatas();
    ASSERT_FALSE(stored.empty());
    struct Case {
        const char* path;
        std::function<void()> start;
        int failMsg;
    };
    const Case cases[] = {
        {"/account/signin", [] { account().LoginV2("13812345678", "secret1", 0); }, WM_LOGIN_NETWORK_ERROR},
        {"/account/loginAndRegister", [] { account().KochatLoginAndRegister("chatter", "", 2, ""); }, WM_KOCHAT_LOGIN_FAIL},
        {"/account/thirdBind", [] { account().LoginWithThirdBind("dingtalk", "u1", "c1"); }, WM_LOGIN_THIRD_BIND_FAIL},
    };
    for (const Case& c : cases) {
        listener.Clear();
        ASSERT_TRUE(InjectError(c.path, 201012));
        c.start();
        ASSERT_TRUE(listener.WaitMsg(c.failMsg)) << c.path;
        EXPECT_EQ(CGlobal::Instance().getLoginDatas(), stored) << c.path;
    }
}

TEST_F(LoginTest, StartWithoutStoredDataSignsInAnonymouslyWithTheFirstForm)
{
    const long long since = script->lastSeq();
    EXPECT_EQ(account().ProcessLogin(Restore), AnonymousLogining);
    ASSERT_TRUE(WaitState(AnonymousLogon));
    EXPECT_EQ(listener.Ids().front(), WM_STARTUP_SHOW_LOGIN_ENTRIES);
    EXPECT_TRUE(listener.WaitMsg(2177)) << "the first logon owes an upgrade check";
    EXPECT_FALSE(account().GetAnonymousCustomerID().empty());
    EXPECT_TRUE(account().IsLoginWithoutUser());
    EXPECT_EQ(account().GetCustomerId(), account().GetAnonymousCustomerID()) << "join user type 0, no user";

    // The next anonymous login uses the normal form. The test waits for its
    // end: the reply's handling still reads the settings the fixture resets.
    std::atomic<int> secondDone{-1};
    account().LoginAnonymous([&](bool ok) { secondDone = ok ? 1 : 0; });
    ASSERT_TRUE(SpinUntil([&] { return secondDone.load() >= 0; }));
    EXPECT_EQ(secondDone.load(), 1);
    const auto reqs = script->requests("/account/anonymous", since);
    EXPECT_EQ(reqs[0]["body"]["platform"].asInt(), 3);
    EXPECT_EQ(reqs[1]["body"]["platform"].asInt(), 1);
    EXPECT_EQ(listener.Count(2177), 1u) << "only one upgrade check is owed";
}

TEST_F(LoginTest, AnonymousLoginFailures)
{
    struct Case {
        bool transport;
        int doneCalls;   // a transport failure does not call done
        bool serverError; // 2032 from the server-error handling
    };
    for (const Case c : {Case{true, 0, false}, Case{false, 1, true}}) {
        listener.Clear();
        if (c.transport)
            ASSERT_TRUE(InjectFail("/account/anonymous"));
        else
            ASSERT_TRUE(InjectError("/account/anonymous", 100002));
        std::atomic<int> calls{0};
        std::atomic<bool> result{true};
        account().LoginAnonymous([&](bool ok) {
            ++calls;
            result = ok;
        });
        ASSERT_TRUE(listener.WaitToast(kNetworkError));
        ASSERT_TRUE(WaitState(Idle));
        EXPECT_EQ(calls.load(), c.doneCalls);
        if (c.doneCalls) {
            EXPECT_FALSE(result.load());
        }
        EXPECT_EQ(listener.Count(WM_LOGIN_NETWORK_ERROR), c.serverError ? 1u : 0u);
        EXPECT_FALSE(account().IsAnonyousLogining());
    }
}

TEST_F(LoginTest, StoredLoginRestoresTheUser)
{
    const std::string customer = CreateUser();
    LoginUser();
    const std::string stored = CGlobal::Instance().getLoginDatas();
    // A new start: only the stored data is left (the logout ends a later
    // session of its own; a logout ends the tokens it names).
    LoginUser();
    account().ProcessLogin(LogoutRequest);
    CGlobal::Instance().saveLoginDatas(stored);
    listener.Clear();
    EXPECT_EQ(account().ProcessLogin(Restore), TokenLogining);
    ASSERT_TRUE(listener.WaitMsg(WM_LOGIN_SUCCESS));
    EXPECT_EQ(listener.Ids().front(), WM_STARTUP_HIDE_LOGIN_ENTRIES);
    EXPECT_EQ(account().GetAccountState(), TokenLogon);
    EXPECT_EQ(account().GetLoginUserCustomerID(), customer);
    EXPECT_NE(CGlobal::Instance().getLoginDatas(), stored) << "the new reply replaces the used one";
    EXPECT_FALSE(CGlobal::Instance().getLoginDatas().empty());
}

TEST_F(LoginTest, SignInSurvivesARestart)
{
    // The account library writes its real reply; the next start reads it
    // back from the settings file and signs the same user in again.
    const std::string customer = CreateUser();
    LoginUser();
    const std::string stored = CGlobal::Instance().getLoginDatas();
    ASSERT_NE(stored.find("accessToken"), std::string::npos);
    CGlobal::FlushSettings();

    account().SetListener(nullptr);
    komeeting_test::RestartAccountLibrary();
    komeeting_test::ResetGlobal();
    komeeting_test::SetProgramPath(ProgramDir());
    EXPECT_EQ(Start().getLoginDatas(), stored) << "the stored reply is kept at start";

    account().SetListener(&listener);
    listener.Clear();
    EXPECT_EQ(account().ProcessLogin(Restore), TokenLogining);
    ASSERT_TRUE(listener.WaitMsg(WM_LOGIN_SUCCESS));
    EXPECT_TRUE(WaitState(TokenLogon));
    EXPECT_EQ(account().GetLoginUserCustomerID(), customer);
}

TEST_F(LoginTest, RenewalDuringAMeetingOnlyTakesTheNewToken)
{
    CreateUser();
    LoginUser();
    const std::string stored = CGlobal::Instance().getLoginDatas();
    listener.Clear();
    account().m_bOnlyFreshToken = true;
    account().LoginWithDatas(stored);
    ASSERT_TRUE(SpinUntil([&] { return !account().m_bOnlyFreshToken; })) << "the renewal clears the flag";
    ASSERT_TRUE(SpinUntil([&] { return CGlobal::Instance().getLoginDatas() != stored; }));
    EXPECT_EQ(account().GetAccountState(), UserLogon) << "the session is not logged in again";
    EXPECT_EQ(listener.Count(WM_LOGIN_SUCCESS), 0u);
    EXPECT_EQ(listener.Count(WM_STARTUP_HIDE_LOGIN_ENTRIES), 0u);
}

TEST_F(LoginTest, ChatAppStartStoredLogin)
{
    CreateUser();
    LoginUser();
    const std::string stored = CGlobal::Instance().getLoginDatas();
    LoginUser(); // the session the logout ends: the stored one stays valid
    account().ProcessLogin(LogoutRequest);
    CGlobal::m_startType = 1;
    listener.Clear();
    account().LoginWithDatas(stored);
    ASSERT_TRUE(listener.WaitMsg(WM_TOKEN_INFO_LOADED));
    EXPECT_EQ(account().GetAccountState(), TokenLogon) << "stored directly";
    EXPECT_EQ(listener.Count(WM_LOGIN_SUCCESS), 0u);

    // Refused at once in the chat-app start: 2204 then 2203, no anonymous login.
    listener.Clear();
    account().LoginWithDatas(std::string());
    EXPECT_EQ(listener.Ids(), (std::vector<int>{WM_KOCHAT_LOGINWITHDATA_FAIL, WM_KOCHAT_LOGIN_FAIL}));
    CGlobal::m_startType = 0;
}

TEST_F(LoginTest, TokensOfTheSessions)
{
    EXPECT_TRUE(account().GetAppToken().empty());
    account().LoginAnonymousIfNeed(0);
    const std::string anonymous = account().GetAnonymousToken();
    EXPECT_FALSE(anonymous.empty());
    EXPECT_EQ(account().GetAppToken(), anonymous) << "no user: the anonymous token";
    CreateUser();
    LoginUser();
    const std::string user = account().GetLoginUserToken();
    EXPECT_FALSE(user.empty());
    EXPECT_NE(user, anonymous);
    struct Case {
        int joinType;
        std::string token;
    };
    for (const Case& c : {Case{0, user}, Case{1, anonymous}, Case{2, user}, Case{5, ""}}) {
        CGlobal::Instance().m_iUserType = c.joinType;
        EXPECT_EQ(account().GetAppToken(), c.token) << c.joinType;
    }
    CGlobal::Instance().m_iUserType = 0;
    EXPECT_EQ(account().GetSessionEnvironment(), 0);
}

TEST_F(LoginTest, StoredLoginFailures)
{
    CreateUser();
    LoginUser();
    const std::string stored = CGlobal::Instance().getLoginDatas();
    account().ProcessLogin(LogoutRequest);

    // An expired account: toast, anonymous login, stored data forgotten.
    CGlobal::Instance().saveLoginDatas(stored);
    listener.Clear();
    ASSERT_TRUE(InjectError("/account/signinWithDatas", 202046));
    account().ProcessLogin(Restore);
    ASSERT_TRUE(listener.WaitMsg(WM_STARTUP_SHOW_LOGIN_ENTRIES));
    EXPECT_TRUE(listener.WaitToast("账号信息已过期，请重新登录"));
    EXPECT_TRUE(SpinUntil([] { return CGlobal::Instance().getLoginDatas().empty(); }));
    // The fallback anonymous login ends before the next case starts.
    ASSERT_TRUE(WaitState(AnonymousLogon));

    // A network failure: wait for the refresh, keep the data.
    CGlobal::Instance().saveLoginDatas(stored);
    listener.Clear();
    ASSERT_TRUE(InjectFail("/account/signinWithDatas"));
    account().ProcessLogin(Restore);
    ASSERT_TRUE(listener.WaitMsg(WM_STARTUP_SHOW_LOGIN_ENTRIES));
    EXPECT_TRUE(listener.WaitToast(kNetworkError));
    EXPECT_TRUE(WaitState(RefreshWait));
    EXPECT_EQ(CGlobal::Instance().getLoginDatas(), stored);

    // Empty stored data goes to the anonymous login at once.
    CGlobal::Instance().saveLoginDatas(std::string());
    listener.Clear();
    account().LoginWithDatas(std::string());
    EXPECT_TRUE(listener.WaitMsg(WM_STARTUP_SHOW_LOGIN_ENTRIES));
}

TEST_F(LoginTest, StateTableWithoutSideEffects)
{
    struct Case {
        AccountState in;
        AccountState out;
    };
    for (const Case c : {Case{TokenLogining, Idle}, Case{UserLogining, Idle}, Case{AnonymousLogining, Idle},
                         Case{AccountState(16), Idle}, Case{AccountState(99), Idle}}) {
        const AccountState before = account().GetAccountState();
        EXPECT_EQ(account().ProcessLogin(c.in), c.out) << int(c.in);
        EXPECT_EQ(account().GetAccountState(), before) << int(c.in);
    }
    EXPECT_EQ(account().ProcessLogin(UserLogin), UserLogining);
    EXPECT_EQ(account().GetAccountState(), UserLogining);
    EXPECT_EQ(account().ProcessLogin(RefreshWait), Idle);
    EXPECT_EQ(account().GetAccountState(), RefreshWait);
    EXPECT_EQ(account().ProcessLogin(NetworkError), Idle);
    EXPECT_EQ(account().GetAccountState(), Idle);
    EXPECT_TRUE(listener.WaitToast(kNetworkError));
    EXPECT_EQ(account().ProcessLogin(SessionQuery), Idle) << "no anonymous session yet";
    EXPECT_TRUE(listener.Ids().empty());
}

TEST_F(LoginTest, SmsCodeLogin)
{
    komeeting_test::SetAccountClock([] { return 1000.0; });
    const std::string phone = "13900001111";
    account().GetAuthCodeV2(phone, true, false);
    ASSERT_TRUE(listener.WaitMsg(WM_AUTHCODE_SUCCESS));
    EXPECT_TRUE(listener.WaitToast("验证码已发送"));
    const std::string code = script->smsCode(phone);
    ASSERT_FALSE(code.empty());

    // A wrong code first: the server's text and 2032.
    account().LoginWithPhoneV2(phone, "000000" == code ? "111111" : "000000", 0);
    ASSERT_TRUE(listener.WaitMsg(WM_LOGIN_NETWORK_ERROR));
    EXPECT_TRUE(listener.WaitToast("验证码错误，请重新输入"));

    account().LoginWithPhoneV2(phone, code, 1);
    ASSERT_TRUE(WaitState(UserLogon));
    ASSERT_TRUE(listener.WaitMsg(WM_LOGIN_SUCCESS_FORJOIN)) << "posted by the join step afterwards";
    EXPECT_EQ(listener.Count(WM_LOGIN_SUCCESS), 0u);
    EXPECT_TRUE(listener.WaitMsg(WM_ACCOUNT_GETUSERINFO_SUCCESS)) << "the join step asks for the profile";
    komeeting_test::SetAccountClock(nullptr);
}

// A one-time ticket as the user's own service (the chat service, the
// enterprise platform) asks the cloud for it, with the key its
// administrator issued.
std::string TicketFor(localcloud::LocalCloudScript& script, const std::string& service, const std::string& op,
                      const Json::Value& body)
{
    const std::string key = script.serviceKey(service);
    Json::Value reply;
    if (key.empty() || localcloud::PostJson("/account/" + op, body, reply, 10000, localcloud::BearerHeader(key)) != 200)
        return {};
    return localcloud::jsonread::Text(localcloud::jsonread::Object(reply, "response"), "ticket");
}

TEST_F(LoginTest, EnterpriseLoginSendsItsRequestAndIsNotRestored)
{
    CGlobal::Instance().saveLoginDatas("{\"old\":1}");
    Json::Value who;
    who["third_platform"] = "dingtalk";
    who["third_user_id"] = "user-9";
    CGlobal::Instance().m_qstrThirdSign = QString::fromStdString(TicketFor(*script, "third:dingtalk", "thirdTicket", who));
    ASSERT_FALSE(CGlobal::Instance().m_qstrThirdSign.isEmpty());
    const long long since = script->lastSeq();
    account().LoginWithThirdBind("dingtalk", "user-9", "C1");
    ASSERT_TRUE(listener.WaitMsg(WM_LOGIN_THIRD_SUCCESS));
    ASSERT_TRUE(WaitState(UserLogon));
    const auto reqs = script->requests("/account/thirdBind", since);
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0]["body"]["third_user_id"].asString(), "user-9");
    EXPECT_FALSE(account().GetLoginUserCustomerID().empty());
    EXPECT_TRUE(CGlobal::Instance().getLoginDatas().empty()) << "an enterprise login is not restored";

    listener.Clear();
    ASSERT_TRUE(InjectFail("/account/thirdBind"));
    account().LoginWithThirdBind("dingtalk", "user-9", "C1");
    ASSERT_TRUE(listener.WaitMsg(WM_LOGIN_THIRD_BIND_FAIL));
    EXPECT_TRUE(listener.WaitToast(kNetworkError));

    // The ticket served once: the same link does not sign in again.
    listener.Clear();
    account().LoginWithThirdBind("dingtalk", "user-9", "C1");
    ASSERT_TRUE(listener.WaitMsg(WM_LOGIN_THIRD_BIND_FAIL));
    EXPECT_EQ(listener.Count(WM_LOGIN_THIRD_SUCCESS), 0u);
    CGlobal::Instance().m_qstrThirdSign.clear();
}

TEST_F(LoginTest, ChatAppLogin)
{
    Json::Value who;
    who["name"] = "chatter";
    const std::string ticket = TicketFor(*script, "chat", "chatTicket", who);
    ASSERT_FALSE(ticket.empty());
    account().KochatLoginAndRegister("chatter", ticket, 2, "");
    ASSERT_TRUE(listener.WaitMsg(WM_ACCOUNT_LOGININFO));
    EXPECT_FALSE(CGlobal::Instance().getLoginDatas().empty());
    EXPECT_FALSE(account().GetLoginUserCustomerID().empty());
    EXPECT_EQ(account().GetAccountState(), Restore) << "the chat-app login leaves the state alone";
    EXPECT_TRUE(listener.WaitMsg(WM_ACCOUNT_GETUSERINFO_SUCCESS));
}

TEST_F(LoginTest, QrLoginPollAndStop)
{
    const std::string customer = CreateUser();
    const std::string url = account().GetQRSinginQRURLV2();
    ASSERT_FALSE(url.empty());
    const std::string qrId = url.substr(url.rfind('/') + 1);
    account().StartPollQrCodeV2();
    ASSERT_TRUE(script->waitForRequest("/account/qrPoll", 0).has_value());
    ASSERT_TRUE(script->confirmQr(qrId, std::stoll(customer)));
    ASSERT_TRUE(listener.WaitMsg(WM_LOGIN_SUCCESS));
    ASSERT_TRUE(WaitState(UserLogon));
    EXPECT_EQ(account().GetLoginUserCustomerID(), customer);
    EXPECT_FALSE(CGlobal::Instance().getLoginDatas().empty());

    // With a user session nothing is polled.
    const long long since = script->lastSeq();
    account().StartPollQrCodeV2();
    account().StopPoolQrCodeV2();
    EXPECT_TRUE(script->requests("/account/qrPoll", since).empty());
}

TEST_F(LoginTest, QrPollStoppedReportsNothing)
{
    account().GetQRSinginQRURLV2();
    account().StartPollQrCodeV2();
    ASSERT_TRUE(script->waitForRequest("/account/qrPoll", 0).has_value());
    account().StopPoolQrCodeV2();
    const long long since = script->lastSeq();
    // The poll runs every 200 ms; after the stop no further poll arrives.
    EXPECT_FALSE(script->waitForRequest("/account/qrPoll", since, 1000).has_value());
    EXPECT_TRUE(listener.Ids().empty());
}

TEST_F(LoginTest, TokenRefresh)
{
    CreateUser();
    LoginUser();
    account().SetRefreshTokenEvents();
    const std::string before = CGlobal::Instance().getLoginDatas();
    account().FreshToken();
    ASSERT_TRUE(listener.WaitMsg(WM_FRESH_TOKEN_SUCCESS));
    EXPECT_NE(CGlobal::Instance().getLoginDatas(), before) << "the refreshed reply is stored";

    // During a meeting opened by the companion link the stored login stays.
    const std::string stored = CGlobal::Instance().getLoginDatas();
    CGlobal::Instance().m_bCompanionStart = true;
    account().FreshToken();
    ASSERT_TRUE(listener.WaitMsg(WM_FRESH_TOKEN_SUCCESS, 2));
    EXPECT_EQ(CGlobal::Instance().getLoginDatas(), stored);
    CGlobal::Instance().m_bCompanionStart = false;

    // Registered again: the next refresh reports too; an expired one asks for a logout.
    ASSERT_TRUE(InjectError("/account/refreshToken", 202010));
    account().FreshToken();
    EXPECT_TRUE(listener.WaitMsg(WM_ACCOUNT_REFRESHTOKEN_FAILD));
}

TEST_F(LoginTest, RefreshCompletesAStoredLoginThatWaited)
{
    ASSERT_NO_FATAL_FAILURE(StoreLoginWithoutNetwork());
    account().ProcessLogin(Restore);
    ASSERT_TRUE(WaitState(RefreshWait));
    account().FreshToken();
    ASSERT_TRUE(listener.WaitMsg(WM_LOGIN_SUCCESS));
    EXPECT_EQ(account().GetAccountState(), TokenLogon);
    EXPECT_EQ(listener.Count(WM_FRESH_TOKEN_SUCCESS), 0u);
}

// Started without the network: the stored login waits in state 15 and the
// refresh is tried again by itself until the network is back.
TEST_F(LoginTest, WaitingStoredLoginCompletesWhenTheNetworkReturns)
{
    ASSERT_NO_FATAL_FAILURE(StoreLoginWithoutNetwork());
    komeeting_test::SetRefreshRetryDelay(20);
    Json::Value down;
    down["path"] = "/account/refreshToken";
    down["fail"] = true;
    down["times"] = 2; // the first two refreshes still find no network
    ASSERT_TRUE(script->inject(down));
    const long long since = script->lastSeq();
    account().ProcessLogin(Restore);
    ASSERT_TRUE(listener.WaitMsg(WM_LOGIN_SUCCESS)) << "nobody asked for the refresh";
    EXPECT_EQ(account().GetAccountState(), TokenLogon);
    EXPECT_EQ(script->requests("/account/refreshToken", since).size(), 3u);
    komeeting_test::SetRefreshRetryDelay(0);
}

// A wait that ended before its retry was due leaves that retry behind: it
// must not refresh in a later wait, which keeps its own pace.
TEST_F(LoginTest, ARetryLeftFromAnEndedWaitStaysOutOfTheNextWait)
{
    ASSERT_NO_FATAL_FAILURE(StoreLoginWithoutNetwork());
    komeeting_test::SetRefreshRetryDelay(400);
    account().ProcessLogin(Restore);
    ASSERT_TRUE(WaitState(RefreshWait));
    account().FreshToken(); // the network is back before the retry is due
    ASSERT_TRUE(listener.WaitMsg(WM_LOGIN_SUCCESS));

    // The next wait retries only after a minute; the first one's retry is
    // due within this one.
    komeeting_test::SetRefreshRetryDelay(60000);
    CGlobal::Instance().saveLoginDatas(CGlobal::Instance().getLoginDatas());
    listener.Clear();
    ASSERT_TRUE(InjectFail("/account/signinWithDatas"));
    const long long since = script->lastSeq();
    account().ProcessLogin(Restore);
    ASSERT_TRUE(WaitState(RefreshWait));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(script->requests("/account/refreshToken", since).size(), 0u) << "the ended wait's retry refreshed";
    EXPECT_EQ(account().GetAccountState(), RefreshWait);
    account().FreshToken();
    EXPECT_TRUE(listener.WaitMsg(WM_LOGIN_SUCCESS));
    komeeting_test::SetRefreshRetryDelay(0);
}

TEST_F(LoginTest, LogoutClearsTheUser)
{
    CreateUser();
    LoginUser();
    CGlobal::Instance().m_iUserType = 2;
    EXPECT_EQ(account().ProcessLogin(LogoutRequest), Idle);
    EXPECT_TRUE(listener.WaitMsg(WM_LOGOUT_SUCCESS));
    EXPECT_TRUE(account().GetLoginUserCustomerID().empty());
    EXPECT_TRUE(account().GetLoginName().isEmpty());
    EXPECT_TRUE(CGlobal::Instance().getLoginDatas().empty());
    EXPECT_EQ(CGlobal::Instance().m_iUserType, 0);
    EXPECT_FALSE(account().IsUserLogon());
    EXPECT_EQ(account().GetNickName(), QStringLiteral("未登录"));
}

TEST_F(LoginTest, TokensNeverReachTheLog)
{
    static std::mutex lock;
    static std::string logged;
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        std::lock_guard<std::mutex> g(lock);
        logged += m.toStdString() + "\n";
    });
    CreateUser();
    LoginUser();
    account().GetUserInfoV2();
    ASSERT_TRUE(listener.WaitMsg(WM_ACCOUNT_GETUSERINFO_SUCCESS));
    qInstallMessageHandler(previous);
    Json::Value reply;
    ASSERT_TRUE(account::ParseReply(CGlobal::Instance().getLoginDatas(), reply));
    const Json::Value r = account::ResultObject(reply);
    const std::string access = r["accessToken"].asString();
    const std::string refresh = r["refreshToken"].asString();
    ASSERT_FALSE(access.empty());
    std::lock_guard<std::mutex> g(lock);
    EXPECT_NE(logged.find("LoginV2 CB jsondata"), std::string::npos) << "the reply is logged, redacted";
    EXPECT_EQ(logged.find(access), std::string::npos);
    EXPECT_EQ(logged.find(refresh), std::string::npos);
    EXPECT_EQ(logged.find("secret1"), std::string::npos);
}

} // namespace
