// KoAccount against its contract, over a private local cloud per test.

#include "KoAccount/KoAccount.h"

#include "wire/cloudhttp.h"
#include "localcloud/localcloudscript.h"
#include "localcloud/localcloudserver.h"
#include "testsupport/fakeclock.h"
#include "testsupport/scopedenv.h"
#include "testsupport/temphome.h"
#include "testsupport/threads.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Reply {
    long code = 0;
    Json::Value json;
    int operation = 0;
    std::thread::id thread;
};

class Completion final : public KoasAsynResultEvents {
public:
    std::function<void(const Reply&)> hook;
    bool OnResult(void*, long code, KoasResult& result) override
    {
        Reply r;
        r.code = code;
        localcloud::ParseJsonText(std::string(result.json, static_cast<size_t>(result.length)), r.json);
        r.operation = result.operation;
        r.thread = std::this_thread::get_id();
        if (hook)
            hook(r);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_replies.push_back(r);
        m_cond.notify_all();
        return true;
    }
    bool wait(Reply* out = nullptr, size_t n = 1, int ms = 10000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_cond.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_replies.size() >= n; }))
            return false;
        if (out)
            *out = m_replies[n - 1];
        return true;
    }
    size_t count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_replies.size();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<Reply> m_replies;
};

class ConfigFile final : public KoasAppConfigureFile {
public:
    bool Read(KoasOpsIdtype id, char* buffer, int size) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        reads.push_back(id);
        if (id != KoasOpsIdToken && id != KoasOpsIdCloud)
            return false;
        std::snprintf(buffer, static_cast<size_t>(size), "%s", values[id].c_str());
        return true;
    }
    void Savefile(KoasOpsIdtype id, const char* text) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        values[id] = text ? text : "";
    }
    std::string value(KoasOpsIdtype id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return values[id];
    }
    std::vector<int> reads;
    std::map<int, std::string> values;

private:
    std::mutex m_mutex;
};

class Log final : public KoasLogWriter {
public:
    void write(const char*, unsigned, unsigned, const char* line) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        lines.push_back(line ? line : "");
    }
    std::vector<std::string> lines;
    std::mutex& mutex() { return m_mutex; }

private:
    std::mutex m_mutex;
};

class UpgradeEvents final : public KoasPkgUpgradeEvents {
public:
    bool OnProgress(unsigned position, unsigned size) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        lastPosition = position;
        lastSize = size;
        return true;
    }
    void OnDownloadEvent(unsigned event, unsigned value) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        events.emplace_back(event, value);
        m_cond.notify_all();
    }
    bool waitEnded(int ms = 10000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            for (const auto& e : events)
                if (e.first == 2)
                    return true;
            return false;
        });
    }
    std::vector<std::pair<unsigned, unsigned>> events;
    unsigned lastPosition = 0;
    unsigned lastSize = 0;

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
};

const KoasReqOptions kOptions{5, 2};

Json::Value answerOf(const Json::Value& reply)
{
    return reply.isMember("response") ? reply["response"] : reply;
}

class AccountTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start());
        m_script = std::make_unique<localcloud::LocalCloudScript>();
        m_helper = Koas_AcquireAppHelperRef(&m_log, 0, 3, "device-A", "", "uuid-1", "0", "com.example.meeting",
                                            "1.0.0", "100", "1234567890", "0123456789abcdef0123456789abcdef", 4);
        ASSERT_NE(m_helper, nullptr);
        ASSERT_EQ(m_helper->SetAppConfigureFile(&m_config, 0, 6), 0);
        m_customer = m_script->createAccount("13812345678", "secret1", "老王")["customer_id"].asInt64();
    }
    void TearDown() override
    {
        if (m_helper)
            m_helper->Release();
    }
    Reply signin(const char* user, const char* password)
    {
        Completion c;
        EXPECT_EQ(m_helper->Signin(&kOptions, &c, user, password, 1, 2, 1), 0);
        Reply r;
        EXPECT_TRUE(c.wait(&r));
        return r;
    }

    km::test::TempHome m_home;
    localcloud::LocalCloudServer m_server;
    std::unique_ptr<localcloud::LocalCloudScript> m_script;
    Log m_log;
    ConfigFile m_config;
    KoasAppHelper* m_helper = nullptr;
    long long m_customer = 0;
};

TEST_F(AccountTest, PasswordLoginSignsTheUserSessionIn)
{
    EXPECT_EQ(m_config.reads, std::vector<int>{KoasOpsIdToken}) << "the stored token is read at set-up";
    EXPECT_EQ(m_helper->GetSessionState(1), 0);
    const Reply r = signin("13812345678", "secret1");
    EXPECT_EQ(r.code, KOAS_TRANSPORT_OK);
    EXPECT_NE(r.thread, std::this_thread::get_id());
    EXPECT_EQ(r.operation, KOAS_OP_SIGNIN);
    const Json::Value a = answerOf(r.json);
    EXPECT_EQ(a["resultCode"].asInt(), 0);
    EXPECT_EQ(a["customerId"].asString(), std::to_string(m_customer));
    EXPECT_FALSE(a["subscriberId"].asString().empty());
    EXPECT_EQ(a["loginName"].asString(), "13812345678");
    EXPECT_EQ(m_helper->GetSessionState(1), 2);
    EXPECT_EQ(m_helper->GetSessionCloudType(1), 1);
    EXPECT_EQ(m_helper->GetSessionLogon(1), 1);
    EXPECT_EQ(m_helper->GetSessionEnvironment(false), 0);
    char token[1024] = {};
    ASSERT_TRUE(m_helper->GetSessionToken(1, token, sizeof(token)));
    EXPECT_EQ(std::string(token), a["accessToken"].asString());
    EXPECT_FALSE(m_helper->GetSessionToken(0, token, sizeof(token))) << "no anonymous session";
    // The library keeps its token through the settings store.
    EXPECT_NE(m_config.value(KoasOpsIdToken).find("refreshToken"), std::string::npos);
    EXPECT_EQ(m_config.value(KoasOpsIdCloud), "1");
    // The password never reaches the library's log.
    for (const auto& line : m_log.lines)
        EXPECT_EQ(line.find("secret1"), std::string::npos) << line;
}

TEST_F(AccountTest, RefusedLoginsCarryTheServiceErrorCode)
{
    struct Case {
        const char* user;
        const char* password;
        int errorCode;
    } cases[] = {{"13812345678", "wrong", 202012}, {"13800000000", "secret1", 202011}, {"", "", 202011}};
    for (const auto& c : cases) {
        const Reply r = signin(c.user, c.password);
        EXPECT_EQ(r.code, 200) << c.user;
        EXPECT_NE(answerOf(r.json)["resultCode"].asInt(), 0) << c.user;
        EXPECT_EQ(answerOf(r.json)["errorCode"].asInt(), c.errorCode) << c.user;
        EXPECT_EQ(m_helper->GetSessionState(1), 0) << c.user;
    }
    // Scripted codes pass through; a transport failure shows in the code.
    ASSERT_TRUE(m_script->injectCode("/account/signin", 202080));
    EXPECT_EQ(answerOf(signin("13812345678", "secret1").json)["errorCode"].asInt(), 202080);
    Json::Value fail;
    fail["path"] = "/account/signin";
    fail["fail"] = true;
    ASSERT_TRUE(m_script->inject(fail));
    EXPECT_EQ(signin("13812345678", "secret1").code, 503);
    EXPECT_EQ(m_helper->GetSessionState(1), 0);
}

TEST_F(AccountTest, SmsCodeLoginRegistersANewNumber)
{
    Completion code;
    ASSERT_EQ(m_helper->AcquireAuthCode(&kOptions, &code, 0, "13698765432"), 0);
    Reply r;
    ASSERT_TRUE(code.wait(&r));
    ASSERT_EQ(answerOf(r.json)["resultCode"].asInt(), 0);
    const std::string sms = m_script->smsCode("13698765432");
    ASSERT_EQ(sms.size(), 6u);

    Completion wrong;
    ASSERT_EQ(m_helper->Regist(&kOptions, &wrong, sms == "000000" ? "111111" : "000000", "13698765432", 0), 0);
    ASSERT_TRUE(wrong.wait(&r));
    EXPECT_EQ(answerOf(r.json)["errorCode"].asInt(), 201077);
    EXPECT_EQ(m_helper->GetSessionState(1), 0);

    Completion login;
    ASSERT_EQ(m_helper->Regist(&kOptions, &login, sms.c_str(), "13698765432", 0), 0);
    ASSERT_TRUE(login.wait(&r));
    EXPECT_EQ(answerOf(r.json)["resultCode"].asInt(), 0);
    EXPECT_NE(answerOf(r.json)["customerId"].asString(), std::to_string(m_customer));
    EXPECT_EQ(m_helper->GetSessionState(1), 2);

    Completion badPhone;
    ASSERT_EQ(m_helper->AcquireAuthCode(&kOptions, &badPhone, 0, "12345"), 0);
    ASSERT_TRUE(badPhone.wait(&r));
    EXPECT_EQ(answerOf(r.json)["errorCode"].asInt(), 201005);
}

TEST_F(AccountTest, AnonymousSessionIsStablePerDevice)
{
    Completion first;
    ASSERT_EQ(m_helper->SigninWithAnonymous(&kOptions, &first, 1), 0);
    Reply a;
    ASSERT_TRUE(first.wait(&a));
    EXPECT_EQ(m_helper->GetSessionState(0), 2);
    EXPECT_EQ(m_helper->GetSessionState(1), 0);
    EXPECT_EQ(m_helper->GetSessionLogon(1), 0) << "only the anonymous session is signed in";
    Completion second;
    ASSERT_EQ(m_helper->SigninWithAnonymous(&kOptions, &second, 1), 0);
    Reply b;
    ASSERT_TRUE(second.wait(&b));
    EXPECT_EQ(answerOf(a.json)["customerId"], answerOf(b.json)["customerId"]);
    EXPECT_TRUE(answerOf(b.json)["anonymous"].asBool());
}

// The guest account belongs to the secret the library keeps in the user data
// folder, not to the device id (which every attendee of a meeting sees).
TEST_F(AccountTest, TheGuestAccountFollowsTheDeviceSecretKeptPrivateInTheUserData)
{
    km::test::ScopedEnv env;
    env.set("KM_USER_DATA", m_home.path());
    const std::string secretFile = m_home.file("user_data/device_secret");
    auto guestOf = [&](const char* device) {
        KoasAppHelper* helper =
            Koas_AcquireAppHelperRef(&m_log, 0, 3, device, "", "uuid-3", "0", "p", "1", "100", "1", "k", 4);
        Completion c;
        EXPECT_EQ(helper->SigninWithAnonymous(&kOptions, &c, 1), 0);
        Reply r;
        EXPECT_TRUE(c.wait(&r));
        helper->Release();
        return answerOf(r.json)["customerId"].asString();
    };
    const std::string first = guestOf("device-B");
    ASSERT_FALSE(first.empty());
    struct stat st {};
    ASSERT_EQ(::stat(secretFile.c_str(), &st), 0) << "the secret is made at the first guest sign-in";
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 64);
    EXPECT_EQ(guestOf("device-C"), first) << "the same secret, whatever the device id";

    ASSERT_EQ(::chmod(secretFile.c_str(), 0644), 0);
    EXPECT_EQ(guestOf("device-B"), first);
    ASSERT_EQ(::stat(secretFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "a secret others could read is tightened";

    ASSERT_EQ(std::remove(secretFile.c_str()), 0);
    EXPECT_NE(guestOf("device-B"), first) << "the device id alone opens nothing";
}

// A login answer that claims success without a usable session is handed on
// as an unusable one: the session stays signed out and nobody is told of a
// success.
TEST_F(AccountTest, AMalformedLoginAnswerSignsNothingInAndReportsNoSuccess)
{
    struct Case {
        const char* what;
        const char* data;
    } cases[] = {
        {"a token that is no text", R"({"accessToken": {"t": 1}, "customerId": "10000009"})"},
        {"no token", R"({"customerId": "10000009"})"},
        {"an id that is no id", R"({"accessToken": "abc", "customerId": ["x"], "cloudType": "one"})"},
    };
    for (const Case& c : cases) {
        Json::Value injection;
        injection["path"] = "/account/anonymous";
        injection["code"] = 0;
        ASSERT_TRUE(localcloud::ParseJsonText(c.data, injection["data"])) << c.what;
        ASSERT_TRUE(m_script->inject(injection)) << c.what;
        Completion done;
        ASSERT_EQ(m_helper->SigninWithAnonymous(&kOptions, &done, 1), 0) << c.what;
        Reply r;
        ASSERT_TRUE(done.wait(&r)) << c.what;
        EXPECT_EQ(r.code, KOAS_TRANSPORT_OK) << c.what;
        EXPECT_NE(answerOf(r.json).get("resultCode", -1).asInt(), 0) << c.what << ": " << r.json;
        EXPECT_EQ(m_helper->GetSessionState(0), 0) << c.what;
    }
}

// A completion that throws on what it was given costs its own answer only:
// the library's thread goes on and logs it.
TEST_F(AccountTest, ACompletionThatThrowsIsLoggedAndTheLibraryGoesOn)
{
    Completion throwing;
    throwing.hook = [](const Reply& r) {
        // As a caller that reads a member by a type the answer does not have.
        (void)r.json["response"]["resultCode"].asString().at(100);
    };
    ASSERT_EQ(m_helper->SigninWithAnonymous(&kOptions, &throwing, 1), 0);
    ASSERT_TRUE(km::test::waitUntil([&] {
        std::lock_guard<std::mutex> lock(m_log.mutex());
        for (const auto& line : m_log.lines)
            if (line.find("completion threw") != std::string::npos)
                return true;
        return false;
    }));
    const Reply r = signin("13812345678", "secret1");
    EXPECT_EQ(answerOf(r.json)["resultCode"].asInt(), 0) << "the next request is answered";
}

TEST_F(AccountTest, StoredLoginDataSignsInAgainOnce)
{
    const Reply login = signin("13812345678", "secret1");
    const std::string stored = localcloud::ToJsonText(login.json);
    // A later run: a new helper with the stored reply.
    m_helper->Release();
    m_helper = Koas_AcquireAppHelperRef(&m_log, 0, 3, "device-A", "", "uuid-2", "0", "p", "1", "100", "1", "k", 4);
    EXPECT_EQ(m_helper->SigninWithDatas(&kOptions, "not json", "", "", 0, 0, nullptr), nullptr);
    EXPECT_EQ(m_helper->SigninWithDatas(&kOptions, "{}", "", "", 0, 0, nullptr), nullptr);
    Completion again;
    ASSERT_NE(m_helper->SigninWithDatas(&kOptions, stored.c_str(), "", "", 0, 0, &again), nullptr);
    Reply r;
    ASSERT_TRUE(again.wait(&r));
    EXPECT_EQ(answerOf(r.json)["resultCode"].asInt(), 0);
    EXPECT_EQ(answerOf(r.json)["customerId"].asString(), std::to_string(m_customer));
    EXPECT_EQ(m_helper->GetSessionState(1), 2);
    // The old data's refresh token was replaced: it no longer signs in.
    Completion stale;
    ASSERT_NE(m_helper->SigninWithDatas(&kOptions, stored.c_str(), "", "", 0, 0, &stale), nullptr);
    ASSERT_TRUE(stale.wait(&r));
    EXPECT_EQ(answerOf(r.json)["errorCode"].asInt(), 202010);
}

TEST_F(AccountTest, StoredLoginDataKeepsItsTokensWhenAskedTo)
{
    const Reply login = signin("13812345678", "secret1");
    const std::string stored = localcloud::ToJsonText(login.json);
    Koas_SetNotFreshTokenForKoChat(true);
    for (int round = 0; round < 2; ++round) {
        Completion again;
        ASSERT_NE(m_helper->SigninWithDatas(&kOptions, stored.c_str(), "", "", 0, 0, &again), nullptr);
        Reply r;
        ASSERT_TRUE(again.wait(&r));
        EXPECT_EQ(answerOf(r.json)["resultCode"].asInt(), 0) << round;
        EXPECT_EQ(answerOf(r.json)["accessToken"], answerOf(login.json)["accessToken"]) << round;
    }
    Koas_SetNotFreshTokenForKoChat(false);
    Completion renewed;
    ASSERT_NE(m_helper->SigninWithDatas(&kOptions, stored.c_str(), "", "", 0, 0, &renewed), nullptr);
    Reply r;
    ASSERT_TRUE(renewed.wait(&r));
    EXPECT_EQ(answerOf(r.json)["resultCode"].asInt(), 0);
    EXPECT_NE(answerOf(r.json)["accessToken"], answerOf(login.json)["accessToken"]);
}

TEST_F(AccountTest, TheTokenIsRefreshedBeforeItRunsOut)
{
    // A session whose token has five seconds left: the stored login keeps
    // its tokens, and the cloud's answer gives their remaining life.
    auto wallMs = [] {
        return static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count());
    };
    const Reply login = signin("13812345678", "secret1");
    const std::string access = answerOf(login.json)["accessToken"].asString();
    auto doc = m_script->get("token", access);
    ASSERT_TRUE(doc && doc->isObject());
    const long long expires = wallMs() + 5000;
    (*doc)["expires"] = static_cast<Json::Int64>(expires);
    ASSERT_TRUE(m_script->put("token", access, *doc));
    Completion refresh;
    std::atomic<long long> refreshedAt{0};
    refresh.hook = [&](const Reply&) { refreshedAt = wallMs(); };
    ASSERT_EQ(m_helper->SetRefreshTokenEvents(1, &refresh), 0);
    Koas_SetNotFreshTokenForKoChat(true);
    Completion again;
    ASSERT_NE(m_helper->SigninWithDatas(&kOptions, localcloud::ToJsonText(login.json).c_str(), "", "", 0, 0, &again),
              nullptr);
    Koas_SetNotFreshTokenForKoChat(false);
    Reply r;
    ASSERT_TRUE(again.wait(&r));
    ASSERT_EQ(answerOf(r.json)["resultCode"].asInt(), 0);
    ASSERT_LE(answerOf(r.json)["expiresIn"].asInt(), 5);
    // Nobody asks: the library refreshes on its own, while the old token still holds.
    ASSERT_TRUE(refresh.wait(&r, 1, 15000));
    EXPECT_LT(refreshedAt.load(), expires);
    EXPECT_EQ(r.operation, KOAS_OP_REFRESH_TOKEN);
    EXPECT_EQ(answerOf(r.json)["resultCode"].asInt(), 0);
    char now[1024] = {};
    ASSERT_TRUE(m_helper->GetSessionToken(1, now, sizeof(now)));
    EXPECT_NE(std::string(now), access);
    EXPECT_EQ(answerOf(r.json)["accessToken"].asString(), now);
}

TEST_F(AccountTest, TokenRefreshReportsToTheRegisteredCompletionOnce)
{
    signin("13812345678", "secret1");
    char before[1024] = {};
    ASSERT_TRUE(m_helper->GetSessionToken(1, before, sizeof(before)));
    Completion refresh;
    ASSERT_EQ(m_helper->SetRefreshTokenEvents(1, &refresh), 0);
    ASSERT_EQ(m_helper->FreshToken(), 0);
    Reply r;
    ASSERT_TRUE(refresh.wait(&r));
    EXPECT_EQ(r.operation, KOAS_OP_REFRESH_TOKEN);
    EXPECT_EQ(answerOf(r.json)["resultCode"].asInt(), 0);
    char after[1024] = {};
    ASSERT_TRUE(m_helper->GetSessionToken(1, after, sizeof(after)));
    EXPECT_STRNE(before, after);
    // Without a new registration the next refresh reports to nobody.
    ASSERT_EQ(m_helper->FreshToken(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(refresh.count(), 1u);
}

TEST_F(AccountTest, ProfileAndPasswordChanges)
{
    signin("13812345678", "secret1");
    Completion info;
    ASSERT_EQ(m_helper->GetUserInfo(&kOptions, &info), 0);
    Reply r;
    ASSERT_TRUE(info.wait(&r));
    EXPECT_EQ(answerOf(r.json)["customerInfo"]["nickName"].asString(), "老王");
    EXPECT_EQ(answerOf(r.json)["customerInfo"]["mobilePhone"].asString(), "13812345678");

    KoasUserInfoMod mod{"小王", nullptr, nullptr, nullptr, nullptr};
    Completion changed;
    ASSERT_EQ(m_helper->ModUserInfo(&kOptions, &changed, &mod), 0);
    ASSERT_TRUE(changed.wait(&r));
    EXPECT_EQ(answerOf(r.json)["customerInfo"]["nickName"].asString(), "小王");

    struct Case {
        const char* oldPassword;
        const char* newPassword;
        int errorCode;
    } cases[] = {{"nope", "secret2", 201034}, {"secret1", "123", 201009}, {"secret1", "secret2", 0}};
    for (const auto& c : cases) {
        Completion pw;
        ASSERT_EQ(m_helper->ModPasswd(&kOptions, &pw, c.oldPassword, c.newPassword), 0);
        ASSERT_TRUE(pw.wait(&r));
        EXPECT_EQ(answerOf(r.json)["errorCode"].asInt(), c.errorCode) << c.oldPassword << "->" << c.newPassword;
    }
    EXPECT_EQ(answerOf(signin("13812345678", "secret2").json)["resultCode"].asInt(), 0);

    // Blocking form: a null completion returns the outcome.
    EXPECT_EQ(m_helper->VerifyMobileAuthcode(&kOptions, nullptr, "13812345678", "999999"), 201077);
}

TEST_F(AccountTest, QrCodeLoginCompletesWhenAPhoneConfirms)
{
    char url[1024] = {};
    ASSERT_EQ(m_helper->GetQRSigninUrl(0, "9036", url, sizeof(url)), 0);
    const std::string text = url;
    const auto slash = text.find_last_of('/');
    ASSERT_NE(slash, std::string::npos);
    const std::string qrId = text.substr(slash + 1);

    Completion shortUrl;
    ASSERT_EQ(m_helper->MakeScSigninUrl(&kOptions, &shortUrl, nullptr, "9036"), 0);
    Reply r;
    ASSERT_TRUE(shortUrl.wait(&r));
    EXPECT_EQ(r.json["resultCode"].asInt(), 0);
    EXPECT_TRUE(r.json["data"].isString());

    Completion poll;
    ASSERT_EQ(m_helper->EnterPollQrCode(&kOptions, &poll, 0, 2), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(poll.count(), 0u) << "nothing until the code is confirmed";
    ASSERT_TRUE(m_script->confirmQr(qrId, m_customer));
    ASSERT_TRUE(poll.wait(&r));
    EXPECT_EQ(r.json["resultCode"].asInt(), 0) << "the poll answers at the top level";
    EXPECT_EQ(r.json["customerId"].asString(), std::to_string(m_customer));
    EXPECT_EQ(m_helper->GetSessionState(1), 2);

    // A poll left before any answer reports nothing.
    ASSERT_EQ(m_helper->GetQRSigninUrl(0, "9036", url, sizeof(url)), 0);
    Completion left;
    ASSERT_EQ(m_helper->EnterPollQrCode(&kOptions, &left, 0, 2), 0);
    ASSERT_EQ(m_helper->LeavePollQrCode(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(left.count(), 0u);
}

// A ticket as the enterprise platform asks the cloud for it for its user.
std::string PlatformTicket(localcloud::LocalCloudScript& script, const std::string& platform, const std::string& user)
{
    Json::Value body;
    body["third_platform"] = platform;
    body["third_user_id"] = user;
    Json::Value reply;
    if (localcloud::PostJson("/account/thirdTicket", body, reply, 10000,
                             localcloud::BearerHeader(script.serviceKey("third:" + platform))) != 200)
        return {};
    return reply["response"].get("ticket", "").asString();
}

TEST_F(AccountTest, EnterpriseLoginAnswersWithLoginInfoOnThePrivateCloud)
{
    Completion refused;
    ASSERT_EQ(m_helper->LoginWithThirdBind(&kOptions, &refused, "wecom", "user-7", "88", ""), 0);
    Reply no;
    ASSERT_TRUE(refused.wait(&no));
    EXPECT_EQ(answerOf(no.json)["errorCode"].asInt(), 201607) << "the platform's user needs its ticket";
    EXPECT_EQ(m_helper->GetSessionState(1), 0);

    const std::string ticket = PlatformTicket(*m_script, "wecom", "user-7");
    ASSERT_FALSE(ticket.empty());
    Completion c;
    ASSERT_EQ(m_helper->LoginWithThirdBind(&kOptions, &c, "wecom", "user-7", "88", ticket.c_str()), 0);
    Reply r;
    ASSERT_TRUE(c.wait(&r));
    EXPECT_EQ(r.operation, KOAS_OP_LOGIN_WITH_THIRD_BIND);
    const Json::Value a = answerOf(r.json);
    ASSERT_EQ(a["resultCode"].asInt(), 0);
    ASSERT_TRUE(a["loginInfo"].isObject());
    EXPECT_FALSE(a["loginInfo"]["customerId"].asString().empty());
    EXPECT_FALSE(a["loginInfo"]["thirdToken"].asString().empty());
    EXPECT_EQ(m_helper->GetSessionState(1), 2);
    EXPECT_EQ(m_helper->GetSessionCloudType(1), 2);
    EXPECT_EQ(m_helper->LoginWithThirdBind(&kOptions, &c, "", "user-7", "88", ticket.c_str()), KOAS_ERR_INVALID_ARGUMENT);
}

TEST_F(AccountTest, AccountDeletionNeedsTheConfirmationCode)
{
    signin("13812345678", "secret1");
    Completion check;
    ASSERT_EQ(m_helper->CheckAllowDeleteAccount(&kOptions, &check, "", "100"), 0);
    Reply r;
    ASSERT_TRUE(check.wait(&r));
    ASSERT_TRUE(answerOf(r.json)["allowDel"].asBool());
    const std::string confirm = answerOf(r.json)["str"].asString();
    ASSERT_FALSE(confirm.empty());
    EXPECT_EQ(m_helper->DelAccount(&kOptions, nullptr, "wrong"), 201077);
    EXPECT_EQ(m_helper->GetSessionState(1), 2);
    Completion del;
    ASSERT_EQ(m_helper->DelAccount(&kOptions, &del, confirm.c_str()), 0);
    ASSERT_TRUE(del.wait(&r));
    EXPECT_EQ(answerOf(r.json)["resultCode"].asInt(), 0);
    EXPECT_EQ(m_helper->GetSessionState(1), 0);
    EXPECT_EQ(answerOf(signin("13812345678", "secret1").json)["errorCode"].asInt(), 202011);
}

TEST_F(AccountTest, UpgradeCheckAndDownload)
{
    const std::string package(70000, 'x');
    ASSERT_TRUE(m_script->putFile("KoMeeting_2.0.0.exe", package));
    Json::Value upgrade;
    upgrade["latestVersionName"] = "2.0.0";
    upgrade["versionCode"] = "200";
    upgrade["updateFlag"] = 2;
    upgrade["versionDesc"] = "新版本";
    upgrade["downloadUrl"] = "http://127.0.0.1:" + std::to_string(m_server.port()) + "/files/KoMeeting_2.0.0.exe";
    ASSERT_TRUE(m_script->put("config", "upgrade", upgrade));

    UpgradeEvents events;
    const std::string target = m_home.file("KoMeeting_2.0.0.exe");
    EXPECT_FALSE(m_helper->DownloadUpgradefile(0, &events, target.c_str(), 20000)) << "no check yet";

    Completion newer;
    ASSERT_NE(m_helper->CheckUpdateVersion(&kOptions, &newer, 0, "300"), nullptr);
    Reply r;
    ASSERT_TRUE(newer.wait(&r));
    EXPECT_EQ(answerOf(r.json)["errorCode"].asInt(), 205001);

    Completion check;
    ASSERT_NE(m_helper->CheckUpdateVersion(&kOptions, &check, 0, "100"), nullptr);
    ASSERT_TRUE(check.wait(&r));
    EXPECT_EQ(answerOf(r.json)["resultCode"].asInt(), 0);
    EXPECT_EQ(answerOf(r.json)["updateFlag"].asInt(), 2);
    EXPECT_EQ(answerOf(r.json)["latestVersionName"].asString(), "2.0.0");

    ASSERT_TRUE(m_helper->DownloadUpgradefile(0, &events, target.c_str(), 20000));
    ASSERT_TRUE(events.waitEnded());
    const std::vector<std::pair<unsigned, unsigned>> expected{{0, 0}, {1, 0}, {2, 0}};
    EXPECT_EQ(events.events, expected);
    EXPECT_EQ(events.lastPosition, package.size());
    EXPECT_EQ(events.lastSize, package.size());
    EXPECT_EQ(km::test::readFile(target), package);
    EXPECT_EQ(m_helper->ReportUpgradeEvents(0, 0, 1, "04", nullptr), 0);
    EXPECT_EQ(m_script->requests("/account/reportUpgrade").size(), 1u);

    // A missing package ends with an error and leaves no file behind.
    upgrade["downloadUrl"] = "http://127.0.0.1:" + std::to_string(m_server.port()) + "/files/missing.exe";
    ASSERT_TRUE(m_script->put("config", "upgrade", upgrade));
    Completion again;
    ASSERT_NE(m_helper->CheckUpdateVersion(&kOptions, &again, 0, "100"), nullptr);
    ASSERT_TRUE(again.wait());
    UpgradeEvents failed;
    const std::string missing = m_home.file("missing.exe");
    ASSERT_TRUE(m_helper->DownloadUpgradefile(0, &failed, missing.c_str(), 20000));
    ASSERT_TRUE(failed.waitEnded());
    ASSERT_EQ(failed.events.size(), 3u);
    EXPECT_EQ(failed.events[2].first, 2u);
    EXPECT_EQ(failed.events[2].second, 404u);
    EXPECT_FALSE(std::ifstream(missing).good());
}

TEST_F(AccountTest, NoCompletionAfterReleaseAndCallsFromInsideCompletions)
{
    // Calls made from inside a completion are accepted.
    Completion inner;
    int stateInside = -1;
    Completion outer;
    outer.hook = [&](const Reply&) {
        stateInside = m_helper->GetSessionState(1);
        m_helper->GetUserInfo(&kOptions, &inner);
    };
    ASSERT_EQ(m_helper->Signin(&kOptions, &outer, "13812345678", "secret1", 1, 2, 1), 0);
    ASSERT_TRUE(outer.wait());
    Reply r;
    ASSERT_TRUE(inner.wait(&r));
    EXPECT_EQ(stateInside, 2);
    EXPECT_EQ(answerOf(r.json)["resultCode"].asInt(), 0);

    // A request in flight when the helper is released reports nothing.
    Json::Value delay;
    delay["path"] = "/account/userInfo";
    delay["delayMs"] = 300;
    ASSERT_TRUE(m_script->inject(delay));
    const auto since = m_script->lastSeq();
    Completion late;
    ASSERT_EQ(m_helper->GetUserInfo(&kOptions, &late), 0);
    ASSERT_TRUE(m_script->waitForRequest("/account/userInfo", since));
    m_helper->Release();
    m_helper = nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(late.count(), 0u);
}

TEST_F(AccountTest, ReleaseWaitsForTheRequestsInFlight)
{
    // A request still running after Release would go on using the process's
    // HTTP state while the process exits; Release returns after it ended.
    signin("13812345678", "secret1");
    Json::Value delay;
    delay["path"] = "/account/userInfo";
    delay["delayMs"] = 400;
    ASSERT_TRUE(m_script->inject(delay));
    const auto since = m_script->lastSeq();
    Completion late;
    ASSERT_EQ(m_helper->GetUserInfo(&kOptions, &late), 0);
    ASSERT_TRUE(m_script->waitForRequest("/account/userInfo", since));
    EXPECT_GE(km::test::ThreadsNamed("koas-request"), 1);
    m_helper->Release();
    m_helper = nullptr;
    EXPECT_EQ(km::test::ThreadsNamed("koas-request"), 0);
    EXPECT_EQ(late.count(), 0u);
}

TEST_F(AccountTest, RequestsFromSeveralThreadsAtOnce)
{
    signin("13812345678", "secret1");
    constexpr int kThreads = 8;
    constexpr int kEach = 10;
    Completion all;
    std::vector<std::thread> threads;
    std::atomic<int> refused{0};
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                if (m_helper->GetUserInfo(&kOptions, &all) != 0)
                    ++refused;
                m_helper->GetSessionState(1);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(refused.load(), 0);
    ASSERT_TRUE(all.wait(nullptr, kThreads * kEach));
    Reply last;
    ASSERT_TRUE(all.wait(&last, kThreads * kEach));
    EXPECT_EQ(answerOf(last.json)["customerInfo"]["nickName"].asString(), "老王");
}

std::string encryptForTest(const std::string& plain, const std::string& key, const std::string& iv)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::string out(plain.size() + 32, '\0');
    int n1 = 0;
    int n2 = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                       reinterpret_cast<const unsigned char*>(iv.data()));
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(&out[0]), &n1,
                      reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(&out[0]) + n1, &n2);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<size_t>(n1 + n2));
    unsigned char b64[512] = {};
    EVP_EncodeBlock(b64, reinterpret_cast<const unsigned char*>(out.data()), static_cast<int>(out.size()));
    return reinterpret_cast<char*>(b64);
}

TEST(KoasAes256, DecodesWhatAes256CbcEncoded)
{
    const std::string key = "0123456789abcdef0123456789abcdef";
    const std::string iv = key.substr(0, 16);
    const std::string phone = "13812345678";
    const std::string sealed = encryptForTest(phone, key, iv);
    char* out = nullptr;
    ASSERT_TRUE(Koas_Aes256DecodeData(sealed.c_str(), key.c_str(), iv.c_str(), &out));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(out), phone);
    Koas_ReleaseDecodeOutData(out);

    struct Case {
        const char* name;
        std::string text;
        std::string key;
    } cases[] = {{"wrong key", sealed, "fedcba9876543210fedcba9876543210"},
                 {"not base64", "13812345678", key},
                 {"empty", "", key},
                 {"short key", sealed, "short"}};
    for (const auto& c : cases) {
        char* result = reinterpret_cast<char*>(0x1);
        EXPECT_FALSE(Koas_Aes256DecodeData(c.text.c_str(), c.key.c_str(), iv.c_str(), &result)) << c.name;
    }
}

} // namespace
