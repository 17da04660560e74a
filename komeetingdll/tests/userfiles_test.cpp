// The user's data and logs are the user's alone, and log lines carry no
// secrets.
#include "testenv.h"

#include "komeetingdll/cglobal.h"
#include "komeetingdll/koaccounthelper.h"
#include "komeetingdll/kortchelper.h"
#include "komeetingdll/logredact.h"
#include "rtcrecordingengine.h"

#include <testsupport/otheruser.h>
#include <testsupport/scopedenv.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <sys/stat.h>

namespace {

TEST(LogSecrets, MaskedInEachFormTheyReachALine)
{
    struct Case {
        const char* line;
        const char* logged;
    };
    const Case cases[] = {
        // phone numbers: by field name and wherever they stand
        {R"([ACC]GetAuthCodeV2 phone: "13800138000")", R"([ACC]GetAuthCodeV2 phone: "138****8000")"},
        {R"(jsonData: {"mobile":"13912345678","nickname":"Li"})", R"(jsonData: {"mobile":"139****5678","nickname":"Li"})"},
        {R"(param: {\"phone\":\"15011112222\"})", R"(param: {\"phone\":\"150****2222\"})"},
        {"account 13800138000 logged in", "account 138****8000 logged in"},
        {"call +8613800138000 or 138-0013-8000", "call +86138****8000 or 138****8000"},
        {R"({"phoneNumber":"+1 555 0100 2000"})", R"({"phoneNumber":"+1 *********2000"})"},
        // tokens
        {R"({"accessToken":"a.b-c","refreshToken":"r1","expires":7200})", R"({"accessToken":"***","refreshToken":"***","expires":7200})"},
        {"GET /api?token=abc123&room=42", "GET /api?token=***&room=42"},
        {"Authorization: Bearer abc.def", "Authorization: *** ***"},
        {"ws header bearer Zm9vYmFy", "ws header bearer ***"},
        {"got eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln in reply", "got *** in reply"},
        {R"({"token":"a\"b","room":"1"})", R"({"token":"***","room":"1"})"},
        // keys and other credentials
        {R"("ms_speech_key":"k-123", "ms_speech_region":"east")", R"("ms_speech_key":"***", "ms_speech_region":"east")"},
        {R"(appKey: "s3cr3t" serviceKey=v9)", R"(appKey: "***" serviceKey=***)"},
        {R"({"serviceId":"7","serviceKey":"sk"})", R"({"serviceId":"7","serviceKey":"***"})"},
        {"meetingpwd=1234;pwd=99 sign=f00d", "meetingpwd=***;pwd=*** sign=***"},
        {R"({"sign": 123456, "signal": 3})", R"({"sign": ***, "signal": 3})"},
        {"strAAuthCode: 472913", "strAAuthCode: ***"},
        // what is no secret stays as it was
        {"signal/autoreportlog time 1735400000000 id 100001 on 2026-12-29", "signal/autoreportlog time 1735400000000 id 100001 on 2026-12-29"},
        {R"(keyboard layout: us, "token":"", keys 3)", R"(keyboard layout: us, "token":"", keys 3)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaskLogSecrets(QString::fromUtf8(c.line)).toStdString(), c.logged) << c.line;
}

// The engine's sink hands over bytes as they came: Chinese text and bytes
// that are no UTF-8 at all keep their place around what is masked.
TEST(LogSecrets, RawEngineLinesAreMaskedAsBytes)
{
    const std::pair<std::string, std::string> cases[] = {
        {"\xff\xfe phone: 13800138000 \xe4\xbd", "\xff\xfe phone: 138****8000 \xe4\xbd"},
        {"\xe7\x94\xa8\xe6\x88\xb7 token=abc \xe7\x94\xa8", "\xe7\x94\xa8\xe6\x88\xb7 token=*** \xe7\x94\xa8"},
        {"{\"mobile\":\"\xe4\xb8\x80\xe4\xba\x8c\xe4\xb8\x89\xe5\x9b\x9b\xe4\xba\x94\xe5\x85\xad\xe4\xb8\x83\xe5\x85\xab\"}",
         "{\"mobile\":\"\xe4\xb8\x80\xe4\xba\x8c\xe4\xb8\x89*\xe4\xba\x94\xe5\x85\xad\xe4\xb8\x83\xe5\x85\xab\"}"},
        {"", ""},
    };
    for (const auto& [line, logged] : cases)
        EXPECT_EQ(MaskLogSecretsUtf8(line), logged) << line;
}

TEST(LogSecrets, LongTextsAreCutWithTheirLength)
{
    const QString config(2000, QLatin1Char('x'));
    const QString cut = CutForLog(config);
    EXPECT_EQ(cut, QString(kLogTextLimit, QLatin1Char('x')) + QStringLiteral("...(2000 chars)"));
    EXPECT_EQ(CutForLog(QStringLiteral("short")), QStringLiteral("short"));
    EXPECT_EQ(CutForLog(QString(kLogTextLimit, QLatin1Char('y'))).size(), kLogTextLimit);
}

// Lines the middle layer logs while the test runs.
class LogCapture {
public:
    LogCapture() { s_previous = qInstallMessageHandler(&Take); }
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    static QStringList Lines()
    {
        std::lock_guard<std::mutex> g(s_lock);
        return s_lines;
    }

private:
    static void Take(QtMsgType, const QMessageLogContext&, const QString& line)
    {
        std::lock_guard<std::mutex> g(s_lock);
        s_lines << line;
    }
    static inline QtMessageHandler s_previous = nullptr;
    static inline std::mutex s_lock;
    static inline QStringList s_lines;
};

TEST(LogSecrets, AConfigurationTextIsLoggedCut)
{
    MiddleLayerFixture fixture;
    CGlobal& global = fixture.Start();
    // A log-report configuration of some 2,000 characters, as the cloud may
    // send: a long list of version codes.
    QStringList codes;
    for (int i = 0; i < 250; ++i)
        codes << QStringLiteral("\"9.%1\"").arg(1000 + i);
    const QString config = QStringLiteral("[{\"type\":3,\"versioncode\":[") + codes.join(QLatin1Char(',')) +
                           QStringLiteral("]}]");
    ASSERT_GT(config.size(), 2000);
    LogCapture capture;
    global.ParseSignalSysCfgAutoLogReport(config);
    bool sawIt = false;
    for (const QString& line : LogCapture::Lines()) {
        EXPECT_LE(line.size(), kLogTextLimit + 100) << line.left(80).toStdString();
        sawIt = sawIt || line.contains(QStringLiteral("versioncode"));
    }
    EXPECT_TRUE(sawIt); // logged, only cut
}

// The engine's log file is the middle layer's other sink: its own lines and
// the account library's reach it masked, before and after the engine came.
TEST(LogSecrets, LinesForTheEngineLogAreMasked)
{
    MiddleLayerFixture fixture;
    CKoRTCHelper::Release();
    fixture.Start();
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    rtc.SetListener(nullptr);
    rtc.WriteLog("[ACC]GetAuthCodeV2 phone: 13800138000");
    CKoAccountHelper::GetInstance().write(nullptr, 0, 0, R"(reply {"accessToken":"tok-1"})");
    ASSERT_NE(rtc.rtc_engine(), nullptr);
    rtc.WriteLog(std::string("[Speech]post strRes: serviceKey=sk-2"));
    std::string all;
    for (const std::string& line : RecordingEngine::Current()->CallsStartingWith("WriteLog"))
        all += line + "\n";
    for (const char* secret : {"13800138000", "tok-1", "sk-2"})
        EXPECT_EQ(all.find(secret), std::string::npos) << all;
    EXPECT_NE(all.find("phone: 138****8000"), std::string::npos) << all;
    EXPECT_NE(all.find("serviceKey=***"), std::string::npos) << all;
    CKoRTCHelper::Release();
}

// A line logged while the process ends, after the statics of the libraries
// have gone (an engine thread that logs late), is masked and ends nothing.
void MaskAtExit()
{
    const QString line = MaskLogSecrets(QStringLiteral("late phone: 13800138000 token=t-9"));
    std::fprintf(stderr, "masked at exit: %s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

TEST(LogSecretsDeathTest, ALineMaskedAfterTheStaticsEndedIsMasked)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Registered first, so it runs after every static that the
            // masking below brings to life has been destroyed.
            std::atexit(&MaskAtExit);
            for (int i = 0; i < 50; ++i)
                MaskLogSecrets(QStringLiteral("warm phone: 13800138000 key=k%1").arg(i));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), R"(masked at exit: late phone: 138\*\*\*\*8000 token=\*\*\*)");
}

mode_t ModeOf(const QString& path)
{
    struct stat st{};
    return lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

TEST(UserFiles, DataAndLogsAreTheUsersAlone)
{
    MiddleLayerFixture fixture;
    // What an earlier version left under umask 022.
    const QString old = fixture.ProgramUserData(QStringLiteral("meetingidhistory.db"));
    km::test::writeFile(old.toStdString(), "history");
    ASSERT_TRUE(QFile::setPermissions(old, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    ASSERT_EQ(chmod(QFile::encodeName(fixture.ProgramDir() + QStringLiteral("/user_data")).constData(), 0755), 0);

    CGlobal& global = fixture.Start();
    global.saveLoginDatas(R"({"accessToken":"t","refreshToken":"r"})");
    CGlobal::FlushSettings();
    const QString data = global.GetUserDataPath();
    EXPECT_EQ(data, fixture.ProgramDir()); // a program folder of the user's own holds it
    const QString session = data + QStringLiteral("/user_data/sys_accfg.ini");
    ASSERT_TRUE(QFileInfo::exists(session));
    struct Expect {
        QString path;
        mode_t mode;
    };
    const Expect expected[] = {
        {data + QStringLiteral("/user_data"), 0700},
        {data + QStringLiteral("/log"), 0700},
        {session, 0600},
        {old, 0600},
    };
    for (const Expect& e : expected)
        EXPECT_EQ(ModeOf(e.path), e.mode) << e.path.toStdString();

    // A second user of the machine reads none of it, even where the folders
    // above are open to it.
    const std::string why = km::test::whyNoSecondUser();
    if (!why.empty())
        GTEST_SKIP() << why;
    km::test::letOthersPass(data.toStdString());
    for (const QString& path : {session, old}) {
        const auto read = km::test::runAsSecondUser("/bin/cat", {path.toStdString()});
        EXPECT_NE(read.exitCode, 0) << path.toStdString();
        EXPECT_TRUE(read.output.empty()) << read.output;
    }
    EXPECT_NE(km::test::runAsSecondUser("/bin/ls", {(data + QStringLiteral("/log")).toStdString()}).exitCode, 0);
    // Nor plants a file among the user's data.
    EXPECT_NE(km::test::runAsSecondUser("/usr/bin/touch", {(data + QStringLiteral("/user_data/planted.ini")).toStdString()})
                  .exitCode,
              0);
}

TEST(UserFiles, AProgramFolderOthersShareHoldsNoUserData)
{
    MiddleLayerFixture fixture;
    ASSERT_EQ(chmod(QFile::encodeName(fixture.ProgramDir()).constData(), 0777), 0);
    CGlobal& global = fixture.Start();
    const QString data = global.GetUserDataPath();
    EXPECT_NE(data, fixture.ProgramDir());
    EXPECT_TRUE(data.startsWith(QDir::homePath())) << data.toStdString();
    EXPECT_EQ(ModeOf(data), 0700u);
    // The program's first settings were brought along, closed to others.
    EXPECT_EQ(ModeOf(data + QStringLiteral("/user_data")), 0700u);
    global.saveLoginDatas(R"({"accessToken":"t"})");
    CGlobal::FlushSettings();
    EXPECT_EQ(ModeOf(data + QStringLiteral("/user_data/sys_accfg.ini")), 0600u);
    EXPECT_FALSE(QFileInfo::exists(fixture.ProgramDir() + QStringLiteral("/user_data/sys_accfg.ini")));
}

TEST(UserFiles, TheUserDataFolderNamedByTheEnvironmentIsUsed)
{
    km::test::TempDir elsewhere;
    km::test::ScopedEnv env;
    env.set("KM_USER_DATA", elsewhere.path());
    MiddleLayerFixture fixture;
    CGlobal& global = fixture.Start();
    EXPECT_EQ(global.GetUserDataPath(), QString::fromStdString(elsewhere.path()));
    EXPECT_EQ(ModeOf(global.GetUserDataPath() + QStringLiteral("/user_data")), 0700u);
}

} // namespace
