// Account operations end to end through the local cloud: verification codes,
// password and phone changes, profile, deletion, short sign-in URL and upgrade.
#include <QCryptographicHash>
#include <QFile>

#include "accounttestenv.h"
#include "wire/cloudhttp.h"
#include "testsupport/fakeclock.h"
#include "testsupport/temphome.h"

namespace {

using OpsTest = AccountFixture;

// Number used wherever a test needs the account's own phone; the numbers without an account are
// written in place.
const char kPhone[] = "13812345678";

// Only the forgotten-password flag changes the request kind: registering and asking with neither
// flag both send 0, forget sends 1.
TEST_F(OpsTest, CodeRequestsOfBothKinds)
{
    // The clock stands still at 5000, so the repeated request further down comes 0 seconds after
    // the first, however slowly the test runs.
    komeeting_test::SetAccountClock([] { return 5000.0; });
    CreateUser();
    struct Case {
        bool regist;
        bool forget;
        int kind;
        const char* phone;
    };
    // Three different numbers are needed: with a frozen clock, a number used twice would be
    // refused by the one-minute limit before its kind could be seen.
    const Case cases[] = {{true, false, 0, "13800000001"}, {false, false, 0, "13800000002"}, {false, true, 1, kPhone}};
    for (const Case& c : cases) {
        listener.Clear();
        // Marks the place in the service's request log, so the query below returns what this pass
        // sent and not the requests of earlier passes.
        const long long since = script->lastSeq();
        account().GetAuthCodeV2(c.phone, c.regist, c.forget);
        ASSERT_TRUE(listener.WaitMsg(WM_AUTHCODE_SUCCESS)) << c.phone;
        EXPECT_TRUE(listener.WaitToast("验证码已发送"));
        const auto reqs = script->requests("/account/authCode", since);
        ASSERT_EQ(reqs.size(), 1u);
        EXPECT_EQ(reqs[0]["body"]["kind"].asInt(), c.kind) << c.phone;
    }
    // Asked again within the minute: refused here, nothing reaches the service.
    const long long since = script->lastSeq();
    // kPhone was accepted in the last case at the same clock value, so its age is 0 seconds, under
    // the 60 it needs.
    account().GetAuthCodeV2(kPhone, false, true);
    EXPECT_TRUE(listener.WaitToast("操作过于频繁，请稍后再试"));
    EXPECT_TRUE(script->requests("/account/authCode", since).empty());
    komeeting_test::SetAccountClock(nullptr);
}

TEST_F(OpsTest, ForgottenPasswordCodeForAnUnknownNumber)
{
    komeeting_test::SetAccountClock([] { return 5000.0; });
    Json::Value inj;
    inj["path"] = "/account/authCode";
    inj["code"] = 100040;
    ASSERT_TRUE(script->inject(inj));
    account().GetAuthCodeV2("13800009999", false, true);
    // The toast is awaited first, so the count below is read once the answer has been handled;
    // read earlier, 0 would prove nothing.
    EXPECT_TRUE(listener.WaitToast("手机号未注册"));
    EXPECT_EQ(listener.Count(WM_LOGIN_NETWORK_ERROR), 0u) << "no server-error handling for 100040";
    komeeting_test::SetAccountClock(nullptr);
}

// Result and error codes that are whole numbers but no int holds: the answer
// is a server error of an unknown code, reported as such.
TEST_F(OpsTest, CodesBeyondTheIntegerRangeAreAnUnknownServerError)
{
    // The values leave the ranges at different points: 3000000000 is above the int maximum of
    // 2147483647, its negative is below the minimum, 1e19 is past signed 64 bits, and the last is
    // the largest unsigned 64-bit number.
    const char* const values[] = {"3000000000", "-3000000000", "1e19", "18446744073709551615"};
    double now = 5000.0;
    // The lambda reads now by reference, so adding to the variable moves the clock without
    // installing it again.
    komeeting_test::SetAccountClock([&now] { return now; });
    for (const char* value : values) {
        SCOPED_TRACE(value);
        now += 1000.0; // past the minute between two requests of a number
        listener.Clear();
        Json::Value inj;
        inj["path"] = "/account/authCode";
        inj["code"] = 0;
        // The value is parsed from its text, so the field holds the number as JSON delivers it and
        // no C++ integer type narrows it on the way in.
        ASSERT_TRUE(localcloud::ParseJsonText(value, inj["data"]["resultCode"]));
        inj["data"]["errorCode"] = inj["data"]["resultCode"];
        ASSERT_TRUE(script->inject(inj));
        account().GetAuthCodeV2("13800000011", true, false);
        EXPECT_TRUE(listener.WaitMsg(WM_LOGIN_NETWORK_ERROR));
        // The number itself is not shown: all four values end in the same text with code 0.
        EXPECT_TRUE(listener.WaitToast("服务端返回了未定义的错误码(0)"));
        EXPECT_EQ(listener.Count(WM_AUTHCODE_SUCCESS), 0u);
    }
    komeeting_test::SetAccountClock(nullptr);
}

// Calls the limiter directly, without any request. It returns true for a refusal, and time passes
// only when the test assigns now.
TEST_F(OpsTest, CodeRateLimitOnADrivenClock)
{
    double now = 100000.0;
    komeeting_test::SetAccountClock([&now] { return now; });
    struct Step {
        double at;
        const char* phone;
        bool refused;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Traced: at 59 s the number is refused, at 60 s accepted. A is still known after B, but B and
    // C together push it out, so two records are kept. A refusal at 30 s does not restart the
    // minute, or A at 60 s would be just 30 s old and refused.
    const Case cases[] = {
        {"same number 59 s", {{0, "A", false}, {59, "A", true}}},
        {"same number 60 s", {{0, "A", false}, {60, "A", false}}},
        {"A B A", {{0, "A", false}, {1, "B", false}, {2, "A", true}}},
        {"A B C A", {{0, "A", false}, {1, "B", false}, {2, "C", false}, {3, "A", false}}},
        {"refusal keeps the records", {{0, "A", false}, {30, "A", true}, {60, "A", false}}},
    };
    for (const Case& c : cases) {
        // All cases reuse the number A, so what one case recorded must not count in the next.
        now += 1000.0; // older records are long past
        const double base = now;
        std::string fresh = std::string("X") + c.name;
        // Push both records out with two fresh numbers.
        account().RestrictAuthCodeOperation(fresh);
        std::string fresh2 = fresh + "2";
        account().RestrictAuthCodeOperation(fresh2);
        // The steps start 100 s after the two filler numbers, so those records are past the minute
        // as well.
        now = base + 100.0;
        for (const Step& s : c.steps) {
            now = base + 100.0 + s.at;
            std::string phone = s.phone;
            EXPECT_EQ(account().RestrictAuthCodeOperation(phone), s.refused) << c.name << " at " << s.at;
        }
    }
    // No code was requested in this test, so the toast comes from the limiter itself.
    EXPECT_TRUE(listener.WaitToast("操作过于频繁，请稍后再试"));
    komeeting_test::SetAccountClock(nullptr);
}

TEST_F(OpsTest, VerifyCode)
{
    komeeting_test::SetAccountClock([] { return 5000.0; });
    CreateUser();
    // The counter is set up before the calls, so an early signal cannot be missed.
    SignalCount verified(&SDKSignal::sigVerifyDeleteAccountAuthCode);
    account().GetAuthCodeV2(kPhone, false, false);
    ASSERT_TRUE(listener.WaitMsg(WM_AUTHCODE_SUCCESS));
    const std::string code = script->smsCode(kPhone);
    // Picks a code sure to be wrong: normally 000000, or 111111 should the service have sent
    // 000000.
    account().VerifyMobileAuthcode(kPhone, code == "000000" ? "111111" : "000000");
    ASSERT_TRUE(listener.WaitMsg(WM_LOGIN_NETWORK_ERROR));
    // Checked after the error message has arrived, when the refusal has already been processed.
    EXPECT_EQ(verified.Count(), 0) << "a wrong code never emits the signal";
    account().VerifyMobileAuthcode(kPhone, code);
    ASSERT_TRUE(verified.Wait());
    EXPECT_EQ(verified.LastText(), QStringLiteral("true"));
    komeeting_test::SetAccountClock(nullptr);
}

// Runs the change by old password first, then the three changes by SMS code, and ends by signing
// in to see which password holds.
TEST_F(OpsTest, PasswordChanges)
{
    komeeting_test::SetAccountClock([] { return 5000.0; });
    CreateUser();
    LoginUser();
    account().ModifyPasswordV2("secret1", "secret2");
    ASSERT_TRUE(listener.WaitMsg(WM_ACCOUNT_MODPASSWD_RESULT));
    EXPECT_TRUE(listener.WaitToast("修改密码成功"));

    // The password is secret2 by now. The refusal must leave it in place, and secret3 is never
    // used again.
    account().ModifyPasswordV2("wrong-old", "secret3");
    ASSERT_TRUE(listener.WaitMsg(WM_LOGIN_NETWORK_ERROR)) << "a refusal goes to the server-error handling";

    struct Case {
        std::function<void(const std::string&)> change;
        int msg;
    };
    // ForgetPwd and ModifyPasswordAuthV2 post the same message; ModifyPasswordAuthLoginV2 has its
    // own, which is why the expected message is part of the case.
    const Case cases[] = {
        {[](const std::string& code) { account().ForgetPwd(kPhone, code, "secret4"); }, WM_ACCOUNT_MODPASSWD_AUTHCODE_RESULT},
        {[](const std::string& code) { account().ModifyPasswordAuthV2(kPhone, code, "secret5"); }, WM_ACCOUNT_MODPASSWD_AUTHCODE_RESULT},
        {[](const std::string& code) { account().ModifyPasswordAuthLoginV2(kPhone, code, "secret6"); }, WM_ACCOUNT_RESETPWD_RESULT},
    };
    double now = 10000.0;
    for (const Case& c : cases) {
        // All three cases ask a code for the same number. Steps of 100 s (10100, 10200, 10300)
        // keep them clear of the 60 s limit.
        now += 100.0;
        // Here now is captured by value, so the clock has to be installed again after each step.
        komeeting_test::SetAccountClock([now] { return now; });
        listener.Clear();
        account().GetAuthCodeV2(kPhone, false, true);
        ASSERT_TRUE(listener.WaitMsg(WM_AUTHCODE_SUCCESS));
        // The code is read from the service after the success message, so it is the one sent for
        // this case.
        c.change(script->smsCode(kPhone));
        ASSERT_TRUE(listener.WaitMsg(c.msg)) << c.msg;
    }
    // The last password is the one in force.
    account().ProcessLogin(LogoutRequest);
    listener.Clear();
    LoginUser(kPhone, "secret6");
    komeeting_test::SetAccountClock(nullptr);
}

TEST_F(OpsTest, EachPasswordRequestRunsItsOwnCompletion)
{
    // Two code-based changes in flight at once: each answer posts its own
    // message (one shared holder would post 2043 twice).
    CreateUser();
    LoginUser();
    // One answer is held back 300 ms and the other is not, so both requests are open together and
    // the second call is made before the first has completed.
    Json::Value slow;
    slow["path"] = "/account/modPasswdByCode";
    slow["code"] = 0;
    slow["delayMs"] = 300;
    ASSERT_TRUE(script->inject(slow));
    Json::Value fast;
    fast["path"] = "/account/modPasswdByCode";
    fast["code"] = 0;
    ASSERT_TRUE(script->inject(fast));
    // No code was requested here: the injected answers with code 0 take the place of the service's
    // own check of 123456.
    account().ModifyPasswordAuthV2(kPhone, "123456", "x1");
    account().ModifyPasswordAuthLoginV2(kPhone, "123456", "x2");
    ASSERT_TRUE(listener.WaitMsg(WM_ACCOUNT_MODPASSWD_AUTHCODE_RESULT));
    ASSERT_TRUE(listener.WaitMsg(WM_ACCOUNT_RESETPWD_RESULT));
    // Exact counts, since waiting alone would not notice a message posted twice.
    EXPECT_EQ(listener.Count(WM_ACCOUNT_MODPASSWD_AUTHCODE_RESULT), 1u);
    EXPECT_EQ(listener.Count(WM_ACCOUNT_RESETPWD_RESULT), 1u);
}

TEST_F(OpsTest, PhoneChange)
{
    komeeting_test::SetAccountClock([] { return 5000.0; });
    CreateUser();
    LoginUser();
    const std::string newPhone = "13811112222";
    // The code is asked for the new number, not the current one, and the same number has to go
    // into the change below.
    account().GetAuthCodeV2(newPhone, true, false);
    ASSERT_TRUE(listener.WaitMsg(WM_AUTHCODE_SUCCESS));
    account().ModifyPhoneAuthV2(newPhone, script->smsCode(newPhone), true);
    ASSERT_TRUE(listener.WaitMsg(WM_ACCOUNT_MODPHONE_RESULT));
    EXPECT_TRUE(listener.WaitToast("绑定手机号成功"));
    EXPECT_TRUE(account().IsMobilePhoneChecked());
    EXPECT_EQ(account().GetPhone(), QString::fromStdString(newPhone)) << "a wrapped answer replaces the number";

    // The successful change above posted the message that is counted as 0 below, so the list is
    // emptied first.
    listener.Clear();
    // No code was ever sent to this number, so 999999 is refused.
    account().ModifyPhoneAuthV2("13811113333", "999999", false);
    ASSERT_TRUE(listener.WaitMsg(WM_LOGIN_NETWORK_ERROR));
    EXPECT_EQ(listener.Count(WM_ACCOUNT_MODPHONE_RESULT), 0u);
    komeeting_test::SetAccountClock(nullptr);
}

TEST_F(OpsTest, ProfileFetchAndNicknameChange)
{
    CreateUser(kPhone, "secret1", "老王");
    // Before sign-in the nickname is a placeholder text; the account's name shows up after the
    // profile fetch.
    EXPECT_EQ(account().GetNickName(), QStringLiteral("未登录"));
    LoginUser();
    account().GetUserInfoV2();
    ASSERT_TRUE(listener.WaitMsg(WM_ACCOUNT_GETUSERINFO_SUCCESS));
    EXPECT_EQ(account().GetNickName(), QStringLiteral("老王"));
    EXPECT_EQ(account().GetPhone(), QString::fromLatin1(kPhone));
    EXPECT_TRUE(account().IsMobilePhoneChecked());
    EXPECT_TRUE(listener.WaitMsg(2177)) << "the profile completes the owed upgrade check";

    account().SetUserInfoV2("小李");
    ASSERT_TRUE(listener.WaitMsg(WM_MODIFY_NICKNAME_RESULT));
    EXPECT_TRUE(listener.WaitToast("修改昵称成功"));
    // The new name is visible at once, with no second profile fetch in between.
    EXPECT_EQ(account().GetNickName(), QStringLiteral("小李"));

    // The fetch for an invitation reports with its own message and leaves the nickname as it was.
    account().GetUserInfoForInvite(1);
    ASSERT_TRUE(listener.WaitMsg(WM_GETUSERINFO_SUCCESS_FOR_INVITE));
    EXPECT_EQ(account().GetNickName(), QStringLiteral("小李"));
}

// Two ways to fail: a broken transport emits the failure signal and shows the network toast, while
// an error code from the service goes to the server-error handling with a toast for that code.
TEST_F(OpsTest, ProfileFetchFailures)
{
    CreateUser();
    LoginUser();
    SignalCount failed(&SDKSignal::sigACCGetUserInfoFailed);
    ASSERT_TRUE(InjectFail("/account/userInfo"));
    account().GetUserInfoV2();
    ASSERT_TRUE(failed.Wait());
    EXPECT_TRUE(listener.WaitToast("网络异常，请检查网络"));

    ASSERT_TRUE(InjectError("/account/userInfo", 201021));
    account().GetUserInfoV2();
    ASSERT_TRUE(listener.WaitMsg(WM_LOGIN_NETWORK_ERROR));
    EXPECT_TRUE(listener.WaitToast("要被修改的客户信息不存在"));
    // Covers both attempts, as the listener is not cleared between them.
    EXPECT_EQ(listener.Count(WM_ACCOUNT_GETUSERINFO_SUCCESS), 0u);
}

// "allowDel" is read as the boolean it must be: a text, a number or an object
// there is an unreadable answer (logged only), never an exception on the
// library's thread nor a deletion offered.
TEST_F(OpsTest, ADeletionCheckWhoseAllowDelIsNoBooleanOffersNothing)
{
    CreateUser();
    LoginUser();
    // A Qt message handler is a plain function pointer, so the lambda cannot capture; the counter
    // and its lock are static to be reachable from it. The lock is needed because the line may be
    // logged on another thread.
    static std::mutex lock;
    static int unreadable = 0;
    // While installed, this handler drops all Qt log output and counts just the one text. The
    // previous handler is kept and put back after the loop.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        if (m.contains(QStringLiteral("allowDel is no boolean"))) {
            std::lock_guard<std::mutex> g(lock);
            ++unreadable;
        }
    });
    SignalCount allowed(&SDKSignal::sigAccountAllocDelete);
    // JSON texts, not values: the string "true" in quotes, the number 1 and an object.
    const char* values[] = {R"("true")", R"(1)", R"({"yes": true})"};
    int expected = 0;
    for (const char* value : values) {
        Json::Value injection;
        injection["path"] = "/account/checkAllowDelete";
        injection["code"] = 0;
        ASSERT_TRUE(localcloud::ParseJsonText(value, injection["data"]["allowDel"])) << value;
        // The other two fields are filled in so that a lenient reader would have something to
        // show: a signal or the tip as a toast. Both are checked to be absent after the loop.
        injection["data"]["str"] = "confirm";
        injection["data"]["tipMsg"] = "不能注销";
        ASSERT_TRUE(script->inject(injection)) << value;
        account().CheckAllowDeleteAccount();
        ++expected;
        // The count runs on over the passes (1, 2, 3). Waiting for it keeps the answers apart and
        // makes sure all three were read before the signal count is checked.
        EXPECT_TRUE(km::test::waitUntil([&] {
            std::lock_guard<std::mutex> g(lock);
            return unreadable >= expected;
        })) << value;
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(allowed.Count(), 0);
    for (const auto& toast : listener.Toasts())
        EXPECT_NE(toast.text, "不能注销");

    // The real answer still offers the deletion.
    account().CheckAllowDeleteAccount();
    EXPECT_TRUE(allowed.Wait());
}

TEST_F(OpsTest, DeletionThenLogout)
{
    CreateUser();
    LoginUser();
    SignalCount allowed(&SDKSignal::sigAccountAllocDelete);
    account().CheckAllowDeleteAccount();
    ASSERT_TRUE(allowed.Wait());
    // The text carried by the signal is what DeleteAccount expects, so the check has to come
    // before the deletion.
    const std::string code = allowed.LastText().toStdString();
    listener.Clear();
    account().DeleteAccount(code);
    ASSERT_TRUE(listener.WaitMsg(WM_LOGOUT_SUCCESS));
    EXPECT_TRUE(listener.WaitToast("您已成功注销账号"));
    EXPECT_TRUE(WaitState(Idle));
    EXPECT_FALSE(account().IsUserLogon());

    // The account is gone: its password no longer signs in.
    listener.Clear();
    account().LoginV2(kPhone, "secret1", 0);
    EXPECT_TRUE(listener.WaitMsg(WM_LOGIN_NETWORK_ERROR));
}

TEST_F(OpsTest, ShortSigninUrlAndItsFallback)
{
    // An anonymous sign-in is enough for short URLs; no user is created in this test.
    account().LoginAnonymousIfNeed(0);
    account().QueryShortUrlV2("https://long.example/first");
    ASSERT_TRUE(listener.WaitMsg(WM_ACCOUNT_SHORT_URL));
    EXPECT_FALSE(listener.Msgs().back().text.empty());

    for (const char* url : {"https://long.example/a", "https://long.example/b"}) {
        ASSERT_TRUE(InjectFail("/account/shortSigninUrl"));
        // Counted before the call: in the second pass one failure message is already there, and
        // waiting for just one would return at once with the URL of the first pass.
        const size_t n = listener.Count(WM_ACCOUNT_SHORT_URL_FAILED);
        account().QueryShortUrlV2(url);
        ASSERT_TRUE(listener.WaitMsg(WM_ACCOUNT_SHORT_URL_FAILED, n + 1));
        EXPECT_EQ(listener.Msgs().back().text, url) << "a failure falls back to its own long URL";
    }
}

// Publishes an upgrade offer whose package the local service itself hands out, then signs in
// anonymously. Tests call Check() to read the offer and then Download(), which works from the last
// check.
class UpgradeTest : public AccountFixture {
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        komeeting_test::AllowLoopbackHttpUpgrade(true);
        ASSERT_TRUE(script->putFile("KoMeeting_Setup_9.9.9.exe", kPackage));
        Offer("http://127.0.0.1:" + std::to_string(script->port()) + "/files/KoMeeting_Setup_9.9.9.exe");
        account().LoginAnonymousIfNeed(0);
    }
    void TearDown() override
    {
        komeeting_test::AllowLoopbackHttpUpgrade(false);
        AccountFixture::TearDown();
    }
    // The stored offer stays in force until it is replaced; the client notices a new one at its
    // next Check().
    void Offer(const std::string& url)
    {
        Json::Value offer;
        // Far above the 3040105 that Check() sends as the client's version, so the offer counts as
        // newer.
        offer["versionCode"] = "99999999";
        offer["latestVersionName"] = "9.9.9";
        offer["updateFlag"] = 2;
        offer["versionDesc"] = "更快更稳";
        offer["downloadUrl"] = url;
        ASSERT_TRUE(script->put("config", "upgrade", offer));
    }
    void Check()
    {
        // Waits for one message more than before, so a test may check repeatedly without taking an
        // old reply for the new one.
        const size_t n = listener.Count(WM_GETUPGRADEINFO_SUCCESS);
        account().CheckUpdateVersionV2("pkg", "3040105");
        ASSERT_TRUE(listener.WaitMsg(WM_GETUPGRADEINFO_SUCCESS, n + 1));
    }
    struct State {
        unsigned pos = 0, size = 0;
        int error = 0;
        bool failed = false, finished = false;
    };
    // Starts the download and polls its progress until it is finished. Finished also covers
    // failure: a refused or mismatching package ends with both finished and failed set.
    State Download(const std::string& path)
    {
        account().DownloadUpgradeFileV2("pkg", path);
        State s;
        SpinUntil([&] {
            account().GetUpdateDownloadInfo(s.pos, s.size, s.error, s.failed, s.finished);
            return s.finished;
        });
        return s;
    }
    // Returns the event codes that have arrived so far, in order. It does not wait itself, so
    // callers poll it until the expected number is there.
    std::vector<std::string> Reports(long long since)
    {
        // Reports run on the library's thread; wait until the last one arrived.
        std::vector<std::string> codes;
        for (const Json::Value& r : script->requests("/account/reportUpgrade", since))
            codes.push_back(r["body"]["event_code"].asString());
        return codes;
    }
    // Lowercase hex, the form in which the digest is put into the check reply.
    static std::string Sha256(const std::string& bytes)
    {
        return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256).toHex().toStdString();
    }
    const std::string kPackage = std::string(40000, 'k') + "installer";
    km::test::TempDir m_dir;
};

TEST_F(UpgradeTest, CheckDownloadAndReports)
{
    Check();
    std::string name, desc;
    // Both start with values other than the expected ones, so the checks below prove that the call
    // wrote them.
    int flag = -1;
    bool showNo = true;
    account().SetShowNoUpdateFlag(false);
    account().GetUpdateInfomation(name, desc, flag, showNo);
    EXPECT_EQ(name, "9.9.9");
    EXPECT_EQ(desc, "更快更稳");
    EXPECT_EQ(flag, 2);
    EXPECT_FALSE(showNo);
    EXPECT_EQ(account().GetUpdateFileName(), QStringLiteral("KoMeeting_Setup_9.9.9.exe"));

    const long long since = script->lastSeq();
    const std::string path = m_dir.path() + "/KoMeeting_Setup_9.9.9.exe";
    const State s = Download(path);
    EXPECT_FALSE(s.failed);
    EXPECT_EQ(s.error, 0);
    EXPECT_EQ(s.size, kPackage.size());
    ASSERT_TRUE(SpinUntil([&] { return Reports(since).size() >= 3; }));
    // A successful download reports these three in this order; with a mismatching digest the last
    // one is 07 instead.
    EXPECT_EQ(Reports(since), (std::vector<std::string>{"03", "04", "06"}));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(path)));
    EXPECT_FALSE(account().IsUpgradePackageVerified(path)) << "no digest came with the offer: the package may not run";
}

TEST_F(UpgradeTest, PackageRunsOnlyWithAMatchingDigest)
{
    struct Case {
        std::string digest;
        bool verified;
    };
    const Case cases[] = {{Sha256(kPackage), true}, {Sha256("something else"), false}};
    int i = 0;
    for (const Case& c : cases) {
        Json::Value inj;
        // No code is set, so the digest is added to the service's normal reply, which still brings
        // the offer and its URL from SetUp.
        inj["path"] = "/account/checkUpdate";
        inj["data"]["fileSha256"] = c.digest;
        ASSERT_TRUE(script->inject(inj));
        Check();
        // A new name per case (pkg0.exe, pkg1.exe), or the file kept by the first case would spoil
        // the existence check of the second.
        const std::string path = m_dir.path() + "/pkg" + std::to_string(i++) + ".exe";
        const long long since = script->lastSeq();
        const State s = Download(path);
        EXPECT_EQ(s.failed, !c.verified);
        EXPECT_EQ(account().IsUpgradePackageVerified(path), c.verified);
        EXPECT_EQ(QFile::exists(QString::fromStdString(path)), c.verified) << "a mismatching package is removed";
        ASSERT_TRUE(SpinUntil([&] { return Reports(since).size() >= 3; }));
        EXPECT_EQ(Reports(since).back(), c.verified ? "06" : "07");
    }
}

TEST_F(UpgradeTest, ClientReportsAreQueuedWithTheirTexts)
{
    const long long since = script->lastSeq();
    std::string extra = "dialog";
    account().ReportUpgradeEvents("pkg", "16", extra.c_str());
    extra = "changed"; // the task keeps its own copy
    // A null text is allowed and reaches the service as an empty string.
    account().ReportUpgradeEventsV2("pkg", "17", nullptr);
    ASSERT_TRUE(SpinUntil([&] { return script->requests("/account/reportUpgrade", since).size() >= 2; }));
    const auto reqs = script->requests("/account/reportUpgrade", since);
    EXPECT_EQ(reqs[0]["body"]["event_code"].asString(), "16");
    EXPECT_EQ(reqs[0]["body"]["text"].asString(), "dialog");
    EXPECT_EQ(reqs[1]["body"]["event_code"].asString(), "17");
    EXPECT_EQ(reqs[1]["body"]["text"].asString(), "");
}

TEST_F(UpgradeTest, PlainHttpAndUnsafeNamesAreRefused)
{
    // The offer from SetUp still has its http URL, and only the permission is withdrawn. The check
    // itself succeeds; it is the download that is refused, with error 1 and no file written.
    komeeting_test::AllowLoopbackHttpUpgrade(false);
    Check();
    const State s = Download(m_dir.path() + "/x.exe");
    EXPECT_TRUE(s.failed);
    EXPECT_EQ(s.error, 1);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(m_dir.path() + "/x.exe")));

    struct Case {
        const char* url;
        const char* name;
    };
    // The name is the last path segment without the query. It is empty when the segment is
    // missing, starts with a dot or contains a backslash, and when the URL has no scheme and host.
    const Case cases[] = {
        {"https://h.example/a/setup.exe", "setup.exe"},
        {"https://h.example/a/setup.exe?sig=1", "setup.exe"},
        {"https://h.example/a/..", ""},
        {"https://h.example/a/.hidden", ""},
        {"https://h.example/a/b\\c.exe", ""},
        {"setup.exe", ""},
        {"/setup.exe", ""},
        {"https://h.example/a/", ""},
    };
    for (const Case& c : cases) {
        Offer(c.url);
        Check();
        EXPECT_EQ(account().GetUpdateFileName(), QString::fromUtf8(c.name)) << c.url;
    }
}

TEST_F(UpgradeTest, CheckRepliesAndCancel)
{
    SignalCount errors(&SDKSignal::sigCheckUpdateError);
    // No newer version: 2133 with flag 0, and no check owed.
    Json::Value offer;
    // 1 is below the client's 3040105, so there is nothing to offer, yet the check still posts its
    // success message.
    offer["versionCode"] = "1";
    ASSERT_TRUE(script->put("config", "upgrade", offer));
    Check();
    std::string name, desc;
    int flag = -1;
    bool showNo = false;
    account().GetUpdateInfomation(name, desc, flag, showNo);
    EXPECT_EQ(flag, 0);
    // Nothing is owed at this point, so the call posts nothing and the count stays at the one from
    // the sign-in in SetUp.
    account().OnLoginSuccessCheckUpgrade();
    EXPECT_EQ(listener.Count(2177), 1u) << "only the first logon's owed check";

    // A manual check whose transport fails shows the toast each time and is owed again.
    account().SetCheckUpdateByManual(true);
    for (int i = 1; i <= 2; ++i) {
        ASSERT_TRUE(InjectFail("/account/checkUpdate"));
        account().CheckUpdateVersionV2("pkg", "3040105");
        // The signal count is cumulative, so pass i waits for the i-th error.
        ASSERT_TRUE(errors.Wait(i));
    }
    size_t toasts = 0;
    for (const auto& t : listener.Toasts())
        toasts += t.text == "网络异常，请检查网络" && t.timeout == 3000;
    EXPECT_EQ(toasts, 2u);
    account().OnLoginSuccessCheckUpgrade();
    // The failed checks made one owed again, so the same call that was silent above now posts a
    // second message.
    EXPECT_EQ(listener.Count(2177), 2u);

    // 100027 goes to the server-error handling and the error signal, no 2133.
    const size_t before = listener.Count(WM_GETUPGRADEINFO_SUCCESS);
    ASSERT_TRUE(InjectError("/account/checkUpdate", 100027));
    account().CheckUpdateVersionV2("pkg", "3040105");
    ASSERT_TRUE(errors.Wait(3));
    EXPECT_TRUE(listener.WaitMsg(WM_LOGIN_NETWORK_ERROR));
    EXPECT_EQ(listener.Count(WM_GETUPGRADEINFO_SUCCESS), before);

    // A chat-app build never asks.
    CGlobal::Instance().SetDeviceType(30);
    const long long since = script->lastSeq();
    account().CheckUpdateVersionV2("pkg", "3040105");
    // Read without waiting: for this device type the error signal is emitted before the call
    // returns.
    EXPECT_EQ(errors.Count(), 4);
    EXPECT_TRUE(script->requests("/account/checkUpdate", since).empty());
    // The device type lives in a process-wide instance and would otherwise carry over into the
    // steps and tests that follow.
    CGlobal::Instance().SetDeviceType(3);

    // After a cancel no download starts until the next check.
    account().CancelDownloadUpgrade();
    account().DownloadUpgradeFileV2("pkg", m_dir.path() + "/y.exe");
    unsigned pos = 0, size = 0;
    int error = 0;
    bool failed = false, finished = false;
    account().GetUpdateDownloadInfo(pos, size, error, failed, finished);
    EXPECT_FALSE(finished);
}

} // namespace
