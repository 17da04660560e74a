// Server-error handling and texts, device identity, checks and text codecs of
// the account client.
#include <QRegularExpression>
#include <QSettings>

#include <thread>

#include "accountfakelib.h"
#include "accounttestenv.h"
#include "testhooks.h"
#include "testsupport/temphome.h"

namespace {

// ---- server errors ---------------------------------------------------------------

TEST(AccountErrors, ResponseCodes)
{
    struct Case {
        int code;
        bool ok;
    };
    for (const Case c : {Case{199, false}, Case{200, true}, Case{299, true}, Case{300, false}, Case{-250, false},
                         Case{-1, false}, Case{0, false}})
        EXPECT_EQ(CKoAccountHelper::IsResponseOK(c.code), c.ok) << c.code;
}

TEST(AccountErrors, ErrorTexts)
{
    struct Case {
        int code;
        const char* text;
    };
    const Case cases[] = {
        {100001, "系统错误"},
        {100045, "上传文件存储错误"},
        {201065, "没设置密码 "},
        {201077, "验证码错误，请重新输入"},
        {201504, "验证码错误，请重新输入"},
        {201804, "用户重新授权时，选用的qq/wx账号和第一次不一致。  须使用同一个账号授权。"},
        {202013, "超过最大重试次数"},
        {202042, "没有密码"},
        {201078, "服务端返回了未定义的错误码(201078)"},
        {202080, "服务端返回了未定义的错误码(202080)"},
        {-5, "服务端返回了未定义的错误码(-5)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CKoAccountErrorCode::GetErrorString(c.code), c.text) << c.code;
}

class ServerErrorTest : public ::testing::Test, public MiddleLayerFixture {
protected:
    void SetUp() override
    {
        Start();
        fake.Install();
        CKoAccountHelper::GetInstance().SetListener(&listener);
    }
    void TearDown() override { CKoAccountHelper::GetInstance().SetListener(nullptr); }
    FakeAccountLibrary fake;
    RecordingListener listener;
};

TEST_F(ServerErrorTest, Branches)
{
    struct Case {
        const char* reply;
        const char* toast; // "" for none
        bool network;      // 2032 follows
        bool auth;         // sigLoginErrorToAuth
    };
    const Case cases[] = {
        {R"({"errorCode":201019})", "用户名或密码错误", true, false},
        {R"({"errorCode":201078})", "验证码错误，请重新输入", true, false},
        {R"({"errorCode":201077})", "验证码错误，请重新输入", true, false},
        {R"({"errorCode":100027})", "", true, false},
        {R"({"errorCode":202010})", "", true, false},
        {R"({"errorCode":202067})", "", true, false},
        {R"({"errorCode":202080})", "", false, true},
        {R"({"errorCode":123456})", "服务端返回了未定义的错误码(123456)", true, false},
        {R"({"errorCode":202012})", "用户名或密码错误", true, false},
        {R"({})", "服务器返回错误但无错误码!", true, false},
        {R"({"errorCode":null})", "服务器返回错误但错误码为空!", true, false},
    };
    for (const Case& c : cases) {
        listener.Clear();
        SignalCount auth(&SDKSignal::sigLoginErrorToAuth);
        Json::Value v;
        ASSERT_TRUE(account::ParseReply(c.reply, v));
        CKoAccountHelper::GetInstance().OnServerError(v);
        const auto toasts = listener.Toasts();
        if (*c.toast) {
            ASSERT_EQ(toasts.size(), 1u) << c.reply;
            EXPECT_EQ(toasts[0].text, c.toast);
            EXPECT_EQ(toasts[0].timeout, 0);
            EXPECT_EQ(toasts[0].image, 0);
        } else {
            EXPECT_TRUE(toasts.empty()) << c.reply;
        }
        EXPECT_EQ(listener.Ids(), c.network ? std::vector<int>{WM_LOGIN_NETWORK_ERROR} : std::vector<int>{}) << c.reply;
        EXPECT_EQ(auth.Count(), c.auth ? 1 : 0) << c.reply;
    }
}

TEST_F(ServerErrorTest, AnswersWithoutALibraryObjectAreFailures)
{
    // A library that refuses everything: each operation reports a failure,
    // never a success.
    CKoAccountHelper& a = CKoAccountHelper::GetInstance();
    a.LoginV2("u", "p", 0);
    EXPECT_TRUE(listener.WaitMsg(WM_LOGIN_NETWORK_ERROR));
    a.LoginWithThirdBind("p", "u", "c");
    EXPECT_TRUE(listener.WaitMsg(WM_LOGIN_THIRD_BIND_FAIL));
    a.KochatLoginAndRegister("n", "", 2, "");
    EXPECT_TRUE(listener.WaitMsg(WM_KOCHAT_LOGIN_FAIL));
    a.QueryShortUrlV2("https://long.example/x");
    EXPECT_TRUE(listener.WaitMsg(WM_ACCOUNT_SHORT_URL_FAILED));
    EXPECT_EQ(listener.Count(WM_LOGIN_SUCCESS), 0u);
    EXPECT_TRUE(a.GetQRSinginQRURLV2().empty());
}

TEST_F(ServerErrorTest, AssistantMessagesReachTheRegisteredCallback)
{
    struct Callback final : KoAssistantCallback {
        std::vector<std::string> seen;
        int64_t n = 0;
        void OnAssistantMessage(const char* a, const char* b, const char* c, const char* d, const char* e, int64_t num,
                                const char* f) override
        {
            seen = {a, b, c, d, e, f};
            n = num;
        }
    } cb;
    CKoAccountHelper& a = CKoAccountHelper::GetInstance();
    a.KoAssistantOnMessage("1", "2", "3", "4", "5", 6, "7"); // nobody registered: dropped
    a.setCallback(&cb);
    a.KoAssistantOnMessage("a", "b", "c", "d", "e", 42, "f");
    a.setCallback(nullptr);
    EXPECT_EQ(cb.seen, (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
    EXPECT_EQ(cb.n, 42);
}

TEST_F(ServerErrorTest, SessionAccessorsFollowTheJoinUserType)
{
    CKoAccountHelper& a = CKoAccountHelper::GetInstance();
    EXPECT_EQ(a.GetCustomerId(), "") << "no session yet";
    EXPECT_EQ(a.GetLoginUserIntCustomerID(), 0);
    EXPECT_EQ(a.GetSessionEnvironment(), -1);
    SetAnonymousIds(fake, "501", "S501");
    struct Case {
        int joinType;
        bool userOn;
        const char* customer;
    };
    for (const Case c : {Case{1, false, "501"}, Case{2, false, ""}, Case{0, false, "501"}, Case{7, false, ""}}) {
        CGlobal::Instance().m_iUserType = c.joinType;
        fake.userState = c.userOn ? 2 : 0;
        EXPECT_EQ(a.GetCustomerId(), c.customer) << c.joinType;
    }
    CGlobal::Instance().m_iUserType = 0;
    EXPECT_EQ(a.GetSubscriberId(), "S501");
    fake.userCloudType = 2;
    EXPECT_TRUE(a.IsPrivateLoginUser());
}

// ---- device identity ------------------------------------------------------------------

class DeviceIdTest : public ::testing::Test, public MiddleLayerFixture {
protected:
    CGlobal& g() { return CGlobal::Instance(); }
    QString AccCfg() { return g().GetUserDataPath() + QStringLiteral("/user_data/sys_accfg.ini"); }
    void StoreLong(const std::string& id)
    {
        const std::string b64 = id.empty() ? std::string()
                                           : CKoAccountHelper::base64_encode(
                                                 reinterpret_cast<const unsigned char*>(id.data()), unsigned(id.size()));
        g().SetConfigIni(g().GetMeetingInifilePath(), QStringLiteral("KoMeeting/deviceid"), QString::fromStdString(b64));
    }
    std::string StoredLong()
    {
        return CKoAccountHelper::base64_decode(g().GetConfigIni(g().GetMeetingInifilePath(), QStringLiteral("KoMeeting/deviceid")));
    }
    std::string Stored(const char* key) { return g().GetConfigIni(AccCfg(), QString::fromLatin1(key)); }
    std::string ReportId()
    {
        return g().GetConfigIni(g().GetUserDataInifilePath(QStringLiteral("/user_data/sys_ver.ini")),
                                QStringLiteral("report/deviceid"));
    }
    static bool IsLongId(const std::string& id, const char* prefix)
    {
        return QRegularExpression(QStringLiteral("^%1[0-9a-f]{32}$").arg(QLatin1String(prefix)))
            .match(QString::fromStdString(id))
            .hasMatch();
    }
};

constexpr char kPc[] = "862021009000001000002901";
constexpr char kTv[] = "862021009000002000002901";

TEST_F(DeviceIdTest, FirstStartMakesAndStoresANewId)
{
    Start();
    g().SetConfigIni(AccCfg(), QStringLiteral("acinfo/deviceid2"), QStringLiteral("junk"));
    g().SetConfigIni(AccCfg(), QStringLiteral("KoasAppConfigure/valueToken"), QStringLiteral("tok"));
    const std::string id = CKoAccountHelper::GetInstance().DeviceId();
    EXPECT_TRUE(IsLongId(id, kPc)) << id;
    EXPECT_EQ(StoredLong(), id);
    EXPECT_EQ(g().GetConfigIni(g().GetMeetingInifilePath(), QStringLiteral("KoMeeting/deviceid")).size(), 76u);
    EXPECT_EQ(Stored("acinfo/deviceid2"), "");
    EXPECT_EQ(Stored("KoasAppConfigure/valueToken"), "");
    EXPECT_TRUE(SpinUntil([&] { return ReportId() == id; }));
    EXPECT_EQ(CKoAccountHelper::GetInstance().DeviceId(), id) << "the id stays for the process";
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$"))
                    .match(QString::fromStdString(CKoAccountHelper::GetInstance().GetUUID()))
                    .hasMatch());
    EXPECT_EQ(Stored("acinfo/dev_uuid"), CKoAccountHelper::GetInstance().GetUUID());
}

TEST_F(DeviceIdTest, TvBuildRepairsAPcId)
{
    Start();
    g().SetDeviceType(8);
    const std::string tail = "0123456789abcdef0123456789abcdef";
    StoreLong(std::string(kPc) + tail);
    g().SetConfigIni(AccCfg(), QStringLiteral("KoasAppConfigure/valueToken"), QStringLiteral("tok"));
    const std::string id = CKoAccountHelper::GetInstance().DeviceId();
    EXPECT_EQ(id, std::string(kTv) + tail);
    EXPECT_EQ(StoredLong(), id);
    EXPECT_EQ(Stored("KoasAppConfigure/valueToken"), "");
}

TEST_F(DeviceIdTest, CapitalsAreStoredAgainInLowercase)
{
    Start();
    StoreLong(std::string(kPc) + "0123456789ABCDEF0123456789ABCDEF");
    const std::string id = CKoAccountHelper::GetInstance().DeviceId();
    EXPECT_EQ(id, std::string(kPc) + "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(StoredLong(), id);
}

TEST_F(DeviceIdTest, WrongLengthOrRefusedIdFallsBackToTheShortForm)
{
    struct Case {
        std::string stored;
    };
    const Case cases[] = {{std::string(kPc) + std::string(31, 'a')}, {std::string(kPc) + std::string(33, 'a')},
                          {"862021009000001000002901607a2574a88e4b988561866c90d1dde6"}};
    Start();
    for (const Case& c : cases) {
        StoreLong(c.stored);
        g().SetConfigIni(AccCfg(), QStringLiteral("acinfo/deviceid2"), QStringLiteral("862021009000001000002901abcdef123456"));
        EXPECT_EQ(CKoAccountHelper::GetInstance().GetDeviceID56(), "") << c.stored;
        EXPECT_EQ(CKoAccountHelper::GetInstance().GetDeviceID36(), "862021009000001000002901abcdef123456");
    }
}

TEST_F(DeviceIdTest, SharedShortIdIsReplacedWithoutAValueToken)
{
    Start();
    const QString shared = QStringLiteral("86202100900000100000290100059A3C7A00");
    g().SetConfigIni(AccCfg(), QStringLiteral("acinfo/deviceid2"), shared);
    const std::string id = CKoAccountHelper::GetInstance().DeviceId();
    EXPECT_TRUE(IsLongId(id, kPc)) << id;
    EXPECT_EQ(Stored("acinfo/deviceid2"), "");
}

TEST_F(DeviceIdTest, SharedShortIdIsKeptWithAValueToken)
{
    Start();
    g().SetConfigIni(AccCfg(), QStringLiteral("acinfo/deviceid2"), QStringLiteral("86202100900000100000290100059A3C7A00"));
    g().SetConfigIni(AccCfg(), QStringLiteral("KoasAppConfigure/valueToken"), CGlobal::AesEncryption(QStringLiteral("tok")));
    EXPECT_EQ(CKoAccountHelper::GetInstance().DeviceId(), "86202100900000100000290100059a3c7a00");
    EXPECT_EQ(CKoAccountHelper::GetInstance().GetvalueToken(), "tok");
}

TEST_F(DeviceIdTest, MeetingUserIds)
{
    Start();
    CKoAccountHelper& a = CKoAccountHelper::GetInstance();
    // md5("dev" "3" "7")
    CCustomerInfo peer;
    peer.device_id = "dev";
    peer.device_type = 3;
    peer.customer_id = 7;
    EXPECT_EQ(a.GetMeetingUserId(peer), CKoAccountHelper::MD5("dev37"));
    EXPECT_EQ(CKoAccountHelper::MD5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(CKoAccountHelper::MD5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    CCustomerInfo other = peer;
    other.device_id = "devB";
    EXPECT_NE(a.GetMeetingUserId(peer), a.GetMeetingUserId(other));
    EXPECT_EQ(a.GetMeetingUserId(), CKoAccountHelper::MD5(a.DeviceId() + std::to_string(g().GetDeviceType()) + a.GetCustomerId()));
}

TEST_F(DeviceIdTest, LibrarySettingsStore)
{
    Start();
    AccountConfigFileCallback store;
    char buf[64];
    std::memset(buf, 'x', sizeof(buf));
    EXPECT_FALSE(store.Read(KoasOpsIdtype(2), buf, sizeof(buf)));
    EXPECT_EQ(buf[0], 'x') << "an unknown id leaves the buffer alone";
    EXPECT_TRUE(store.Read(KoasOpsIdCloud, buf, sizeof(buf)));
    EXPECT_STREQ(buf, "");
    store.Savefile(KoasOpsIdToken, "{\"refreshToken\":\"r1\"}");
    store.Savefile(KoasOpsIdCloud, "2");
    // The protected form is random Base64: look for a piece too long to turn up by chance.
    const std::string kept = g().GetConfigIni(AccCfg(), QStringLiteral("KoasAppConfigure/valueToken"));
    EXPECT_FALSE(kept.empty());
    EXPECT_EQ(kept.find("refreshToken"), std::string::npos) << "the token is stored protected";
    EXPECT_TRUE(store.Read(KoasOpsIdToken, buf, sizeof(buf)));
    EXPECT_STREQ(buf, "{\"refreshToken\":\"r1\"}");
    char small[6];
    EXPECT_TRUE(store.Read(KoasOpsIdToken, small, sizeof(small)));
    EXPECT_STREQ(small, "{\"ref");
    EXPECT_TRUE(store.Read(KoasOpsIdCloud, buf, sizeof(buf)));
    EXPECT_STREQ(buf, "2");
}

TEST_F(DeviceIdTest, ValueTokenFallsBackToTheOldFileOnce)
{
    Start();
    const QString old = g().GetUserDataInifilePath(QStringLiteral("/user_data/sys_ver.ini.old"));
    g().SetConfigIni(old, QStringLiteral("KoasAppConfigure/valueToken"), QStringLiteral("older"));
    CKoAccountHelper& a = CKoAccountHelper::GetInstance();
    a.SetValueToken("");
    EXPECT_EQ(a.GetvalueToken(), "older");
    EXPECT_EQ(a.GetvalueToken(), "");
}

// ---- checks and codecs ---------------------------------------------------------------------

TEST(AccountChecks, PhoneNumbers)
{
    struct Case {
        const char* text;
        bool ok;
    };
    for (const Case c : {Case{"13812345678", true}, Case{"23812345678", false}, Case{"1381234567", false},
                         Case{"138123456789", false}, Case{" 13812345678", false}, Case{"13812345678 ", false},
                         Case{"1381234567a", false}, Case{"", false}})
        EXPECT_EQ(CKoAccountHelper::IsPhoneNumber(c.text), c.ok) << c.text;
}

TEST_F(ServerErrorTest, MeetingNames)
{
    struct Case {
        const wchar_t* name;
        bool ok;
    };
    const Case cases[] = {{L"张三_abc123", true}, {L"Zed", true},  {L"龥一", true},     {L"a b", false},
                          {L"a-b", false},        {L"😀", false}, {L"", false},       {L"\u4dff", false}};
    for (const Case& c : cases) {
        listener.Clear();
        EXPECT_EQ(CKoAccountHelper::GetInstance().IsValidNameString(std::wstring(c.name)), c.ok);
        EXPECT_EQ(listener.Toasts().size(), c.ok ? 0u : 1u);
    }
    EXPECT_TRUE(CKoAccountHelper::GetInstance().IsValidNameString(QStringLiteral("会议_1")));
}

TEST(AccountChecks, Base64)
{
    struct Case {
        std::string plain;
        const char* encoded;
    };
    for (const Case& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                          Case{"foobar", "Zm9vYmFy"}, Case{std::string("\xff\x00\x10", 3), "/wAQ"}}) {
        EXPECT_EQ(CKoAccountHelper::base64_encode(reinterpret_cast<const unsigned char*>(c.plain.data()),
                                                  unsigned(c.plain.size())),
                  c.encoded);
        EXPECT_EQ(CKoAccountHelper::base64_decode(c.encoded), c.plain);
    }
    EXPECT_EQ(CKoAccountHelper::base64_decode("Zm9v!Zm9v"), "foo") << "the text ends at a foreign character";
    EXPECT_EQ(CKoAccountHelper::base64_decode("!Zm9v"), "");
}

TEST(AccountChecks, RedactedReplies)
{
    const std::string reply =
        R"({"response":{"resultCode":0,"errorCode":0,"accessToken":"AT1","refreshToken":"RT1","loginInfo":{"thirdToken":"TT1","customerId":"5"}},"password":"pw","code":"123456","str":"confirm"})";
    const std::string logged = account::RedactedJson(reply);
    for (const char* secret : {"AT1", "RT1", "TT1", "pw", "123456", "confirm"})
        EXPECT_EQ(logged.find(secret), std::string::npos) << secret;
    EXPECT_NE(logged.find("\"customerId\":\"5\""), std::string::npos);
    EXPECT_NE(logged.find("resultCode"), std::string::npos);
    EXPECT_EQ(account::RedactedJson("token=abc"), "<9 bytes, not JSON>");
}

TEST(AccountChecks, DownloadAddresses)
{
    struct Case {
        const char* url;
        bool ok;
    };
    for (const Case c : {Case{"https://cdn.example/a.exe", true}, Case{"http://cdn.example/a.exe", false},
                         Case{"http://127.0.0.1:8080/a.exe", false}, Case{"ftp://cdn.example/a.exe", false},
                         Case{"https:///a.exe", false}, Case{"", false}, Case{"file:///etc/passwd", false}})
        EXPECT_EQ(account::IsAllowedDownloadUrl(c.url), c.ok) << c.url;
}

} // namespace
