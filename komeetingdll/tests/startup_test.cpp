// Start-up of the state object, its folders, the chat-app start data and
// the version and system forms.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include <testsupport/temphome.h>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/globalsubtitledata.h"
#include "komeetingdll/koaccounthelper.h"
#include "komeetingdll/kortchelper.h"
#include "rtcrecordingengine.h"
#include "testenv.h"
#include "testhooks.h"

namespace {

// Has no members of its own; it joins gtest's Test with the fixture shared by the middle layer's
// tests. Settings are read while Start creates the state object, so a test has to write its ini
// files, and set the start type or test hooks it wants seen at start-up, before calling Start.
class StartupTest : public ::testing::Test, public MiddleLayerFixture {};

TEST_F(StartupTest, FreshInstallationGivesTheDocumentedDefaults)
{
    // No ini file is written first, so the values below are the ones used when a key is absent.
    CGlobal& g = Start();
    EXPECT_EQ(g.GetAppEnv(), 1);
    EXPECT_EQ(g.GetDeviceType(), 3);
    EXPECT_EQ(g.IsCurrentEnableMeetingMinutes(), 0);
    EXPECT_FALSE(g.m_bIsInternet);
    EXPECT_TRUE(g.m_qstrAreaCode.isEmpty());
    EXPECT_TRUE(g.m_qstrAreaIP.isEmpty());
    EXPECT_TRUE(g.m_qstrRoomIP.isEmpty());
    EXPECT_TRUE(g.m_strLoginDatas.empty());
    // The start-up created the subtitle lock and ran the caption loader once.
    ASSERT_NE(CGlobalSubtitleData::pMutexSubtitle, nullptr);
    // A second tryLock from the same thread succeeds only on a recursive mutex. Each successful
    // lock needs its own unlock, hence the two calls below; one left out would keep the mutex held
    // beyond this test.
    EXPECT_TRUE(CGlobalSubtitleData::pMutexSubtitle->tryLock());
    EXPECT_TRUE(CGlobalSubtitleData::pMutexSubtitle->tryLock()) << "the subtitle lock is recursive";
    CGlobalSubtitleData::pMutexSubtitle->unlock();
    CGlobalSubtitleData::pMutexSubtitle->unlock();
}

// The settings load makes the media helper but leaves the engine (and its
// libraries) for the first call that needs it: the stored enhancement level,
// the listener and the log lines written meanwhile (the account library's
// among them) all reach the engine when it comes, the lines in their order.
TEST_F(StartupTest, TheEngineComesOnFirstNeedWithTheLevelAndTheLinesWrittenBefore)
{
    struct Case {
        const char* name;
        // An empty optional means that the key is not written at all, which differs from a stored
        // 0: the absent key gives level 2, while the stored 0 is kept as 0.
        std::optional<int> stored; // "system/AudioEnhanceLevel"
        int level;                 // what the engine is handed
        const char* noiseSuppression;
    };
    // The noise suppression call follows from the level: level 0 gives EnableAudioNS(0), and
    // levels 2 and 3 give EnableAudioNS(1).
    const Case cases[] = {
        {"absent", std::nullopt, 2, "EnableAudioNS(1)"},
        {"stored 0", 0, 0, "EnableAudioNS(0)"},
        {"stored 3", 3, 3, "EnableAudioNS(1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The helper is released and the state object reset for each case, because an engine left
        // from the case before would receive lines directly and nothing would be held back. The
        // assertion below confirms the empty start.
        CKoRTCHelper::Release();
        komeeting_test::ResetGlobal();
        ASSERT_EQ(RecordingEngine::Current(), nullptr);
        // Removes the level that an earlier case stored; otherwise the file's old value could
        // stand in for an absent key.
        QFile::remove(ProgramUserData(QStringLiteral("sys_swtich_cfg.ini")));
        if (c.stored)
            WriteProgramIni(QStringLiteral("sys_swtich_cfg.ini"), QStringLiteral("system/AudioEnhanceLevel"), *c.stored);
        CGlobal& g = Start();
        EXPECT_EQ(g.m_iAudioEnhanceLevel, c.level);
        EXPECT_EQ(RecordingEngine::Current(), nullptr) << "the settings load brought the engine";

        CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
        // Setting a listener, even a null one, must not create the engine either. The call is
        // remembered, and it shows up below as SetCallback, the first call the new engine
        // receives.
        rtc.SetListener(nullptr);
        rtc.WriteLog("first line");
        CKoAccountHelper::GetInstance().write(nullptr, 0, 0, "account line");
        // Passing a std::string picks a different overload from the literal above. The expected
        // lines show the effect: this one gets the version stamp in front, while the const char*
        // line is handed on as it is.
        rtc.WriteLog(std::string("second line"));
        EXPECT_EQ(RecordingEngine::Current(), nullptr) << "a log line brought the engine";

        // First need.
        IKoCloudRTCEngine* engine = rtc.rtc_engine();
        ASSERT_NE(engine, nullptr);
        ASSERT_EQ(engine, RecordingEngine::Current());
        const std::vector<std::string> lines = RecordingEngine::Current()->CallsStartingWith("WriteLog");
        const std::string version = g.GetKoMeetingVerCode().toStdString();
        // With version code 3040105 the stamp is "[3040105] ", blank included. A version without a
        // code leaves it empty, so the expected text holds in both cases.
        const std::string stamp = version.empty() ? "" : "[" + version + "] ";
        // The three held lines come first in the order they were written, across both log sources.
        // The last line is written by the engine's own set-up and must not overtake them.
        const std::vector<std::string> want{
            "WriteLog(first line)",
            "WriteLog(" + stamp + "[ACC]account line)",
            "WriteLog(" + stamp + "second line)",
            "WriteLog(RTC EnableEncodeDualStreamMode layerCount:3)",
        };
        EXPECT_EQ(lines, want);
        const std::vector<std::string> calls = RecordingEngine::Current()->Calls();
        // The index size() - 2 below is unsigned and would wrap around with fewer than two calls,
        // so the length is asserted first.
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[0], "SetCallback");
        // The level and the noise suppression are the last two calls of the set-up, in that order,
        // just as the callback is the first.
        EXPECT_EQ(calls[calls.size() - 2], "SetAudioEnhancementLevel(" + std::to_string(c.level) + ")");
        EXPECT_EQ(calls.back(), c.noiseSuppression);

        // Once there, a line goes straight to it and the engine stays one.
        RecordingEngine::Current()->ClearCalls();
        rtc.WriteLog("third line");
        // The full call list is compared, so a held line delivered a second time, or a repeated
        // set-up, would fail here as well.
        EXPECT_EQ(RecordingEngine::Current()->Calls(), std::vector<std::string>{"WriteLog(third line)"});
        EXPECT_EQ(rtc.rtc_engine(), engine);
    }
    // Released so that the next test does not begin with this engine already present.
    CKoRTCHelper::Release();
}

// Lines written from many threads while the engine is still to come, and
// while it is being set up, all reach it once each.
TEST_F(StartupTest, LinesWrittenFromOtherThreadsMeanwhileReachTheEngineOnce)
{
    // The test needs the span in which no engine exists, so one left behind by another test is
    // released before the start.
    CKoRTCHelper::Release();
    Start();
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    constexpr int kThreads = 4, kLines = 200;
    std::atomic<int> started{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            ++started;
            for (int i = 0; i < kLines; ++i)
                rtc.WriteLog(("t" + std::to_string(t) + " " + std::to_string(i)).c_str());
        });
    // Waits until each writer is running, so that the engine is requested while lines are still
    // being written. Creating it earlier or later would miss the switch from holding lines back to
    // passing them on.
    while (started < kThreads)
        std::this_thread::yield();
    ASSERT_NE(rtc.rtc_engine(), nullptr);
    // The writers are joined before the calls are read, so all 800 lines have been handed over by
    // the time they are counted.
    for (std::thread& w : writers)
        w.join();
    std::map<std::string, int> seen;
    for (const std::string& line : RecordingEngine::Current()->CallsStartingWith("WriteLog(t"))
        ++seen[line];
    // Four threads with 200 lines each give 800 different texts. A lost line makes this number too
    // small, while a line delivered twice leaves it unchanged and is caught by the count of 1
    // below.
    EXPECT_EQ(seen.size(), size_t(kThreads * kLines));
    for (const auto& [line, n] : seen)
        EXPECT_EQ(n, 1) << line;
    // Each thread's lines keep their order.
    std::vector<int> next(kThreads, 0);
    for (const std::string& line : RecordingEngine::Current()->CallsStartingWith("WriteLog(t")) {
        // The prefix "WriteLog(t" is 10 characters long. For "WriteLog(t2 17)" the rest is "2
        // 17)", from which stoi reads thread 2; after the blank it reads 17 and stops at the
        // bracket.
        const int t = std::stoi(line.substr(10));
        const int i = std::stoi(line.substr(line.find(' ') + 1));
        EXPECT_EQ(i, next[t]) << line;
        // Goes on from the line just seen, so a single gap is reported once and not again for each
        // line after it. Order is checked per thread only, as the threads may interleave freely.
        next[t] = i + 1;
    }
    CKoRTCHelper::Release();
}

TEST_F(StartupTest, InstanceIsCreatedOnceAndTheFirstArgumentCounts)
{
    // Started with true, the object has device type 30. The later false is ignored because the
    // object already exists, so whichever call comes first in the process decides.
    CGlobal& first = Start(true);
    CGlobal& second = CGlobal::Instance(false);
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(second.GetDeviceType(), 30);
    EXPECT_TRUE(second.IsKoChatMeeting2());
}

TEST_F(StartupTest, StoredValuesAreLoadedAtStart)
{
    WriteProgramIni(QStringLiteral("sys_cfg.ini"), QStringLiteral("system/AppEnv"), QStringLiteral("2"));
    WriteProgramIni(QStringLiteral("sys_cfg.ini"), QStringLiteral("signal/meetingminutes"), QStringLiteral("1"));
    WriteProgramIni(QStringLiteral("sys_cfg.ini"), QStringLiteral("system/network_type"), true);
    WriteProgramIni(QStringLiteral("sys_cfg.ini"), QStringLiteral("system/room_ip"), QStringLiteral("10.0.0.9"));
    CGlobal& g = Start();
    EXPECT_EQ(g.GetAppEnv(), 2);
    EXPECT_TRUE(g.m_bIsInternet);
    EXPECT_EQ(g.m_qstrRoomIP, QStringLiteral("10.0.0.9"));
    // The local switch Meeting/MeetingMinutes (absent: 0) is loaded after the
    // cache and replaces the current switch.
    EXPECT_EQ(g.IsCurrentEnableMeetingMinutes(), 0);
}

TEST_F(StartupTest, CachedMeetingMinutesSurviveWhenTheLocalSwitchAgrees)
{
    WriteProgramIni(QStringLiteral("sys_cfg.ini"), QStringLiteral("signal/meetingminutes"), QStringLiteral("1"));
    // Both places have to say 1. The cached value alone does not last: in the test above it is 1
    // as well, but the missing local switch counts as 0 and replaces it.
    WriteProgramIni(QStringLiteral("sys_swtich_cfg.ini"), QStringLiteral("Meeting/MeetingMinutes"), 1);
    CGlobal& g = Start();
    EXPECT_EQ(g.IsCurrentEnableMeetingMinutes(), 1);
    EXPECT_EQ(g.IsEnableMeetingMinutes(), 1);
}

TEST_F(StartupTest, SetAppEnvChangesAtOnceAndLandsInTheFile)
{
    // The stored value starts at 2 so that the change to 0 is visible both in memory and in the
    // file. The new value is compared as the text "0".
    WriteProgramIni(QStringLiteral("sys_cfg.ini"), QStringLiteral("system/AppEnv"), QStringLiteral("2"));
    CGlobal& g = Start();
    g.SetAppEnv(0);
    EXPECT_EQ(g.GetAppEnv(), 0);
    EXPECT_EQ(ReadIni(ProgramUserData(QStringLiteral("sys_cfg.ini")), QStringLiteral("system/AppEnv")).toString(),
              QStringLiteral("0"));
}

TEST_F(StartupTest, NonNumericAppEnvReadsAsZero)
{
    // Text that is not a number gives 0, not the default 1 that applies when the key is missing.
    WriteProgramIni(QStringLiteral("sys_cfg.ini"), QStringLiteral("system/AppEnv"), QStringLiteral("abc"));
    EXPECT_EQ(Start().GetAppEnv(), 0);
}

TEST_F(StartupTest, DeviceTypeAndChatAppQuestions)
{
    struct Case {
        int startType;
        int deviceType;
        bool tv;
        bool koChat;
        bool koChat2;
    };
    // Start types 1 and 2 answer yes to both chat questions, with device types 30 and 3 here.
    // Device type 50 is enough for the second question even when the start type is 0, and type 8
    // alone makes the TV version.
    const Case cases[] = {
        {0, 3, false, false, false},
        {1, 30, false, true, true},
        {0, 50, false, false, true},
        {0, 8, true, false, false},
        {2, 3, false, true, true},
    };
    for (const Case& c : cases) {
        komeeting_test::ResetGlobal();
        // The start type is static and is set before Start, which already takes it into account.
        // SetDeviceType afterwards replaces the type chosen at start-up with the one of the row.
        CGlobal::m_startType = c.startType;
        CGlobal& g = Start();
        g.SetDeviceType(c.deviceType);
        EXPECT_EQ(g.IsTVVersion(), c.tv) << c.deviceType;
        EXPECT_EQ(g.IsKoChatMeeting(), c.koChat) << c.startType;
        EXPECT_EQ(g.IsKoChatMeeting2(), c.koChat2) << c.startType << "/" << c.deviceType;
    }
    // A static member outlives the state object, so it is put back for the tests that follow.
    CGlobal::m_startType = 0;
}

TEST_F(StartupTest, OtherShareFlags)
{
    CGlobal& g = Start();
    EXPECT_FALSE(g.IsOtherShare());
    g.SetOtherShareScreen(true);
    EXPECT_TRUE(g.IsOtherShare());
    // The screen flag is cleared before the board flag is set, so each of them is shown to answer
    // the question on its own.
    g.SetOtherShareScreen(false);
    g.SetOtherShareBoard(true);
    EXPECT_TRUE(g.IsOtherShare());
    g.SetOtherShareBoard(false);
    EXPECT_FALSE(g.IsOtherShare());
    g.UnInitBugSender();
    // The second call shows that shutting down twice is tolerated. The check below confirms that
    // it leaves the share flags alone.
    g.UnInitBugSender();
    EXPECT_FALSE(g.IsOtherShare());
}

TEST_F(StartupTest, SubtitleIsHiddenForAnonymousAndLoggedOutUsers)
{
    CGlobal& g = Start();
    g.m_iUserType = 1;
    EXPECT_FALSE(g.IsShowSubTitle());
    g.m_iUserType = 2;
    EXPECT_FALSE(g.IsShowSubTitle()) << "nobody is logged on";
}

// ---- folders ----------------------------------------------------------------

TEST_F(StartupTest, NormalStartUsesTheProgramFolder)
{
    CGlobal& g = Start();
    EXPECT_EQ(g.GetUserDataPath(), ProgramDir());
    // The argument starts with its own slash and is appended to the data folder as it stands, so
    // callers have to include that slash.
    EXPECT_EQ(g.GetUserDataInifilePath(QStringLiteral("/user_data/sys_ver.ini")),
              ProgramDir() + QStringLiteral("/user_data/sys_ver.ini"));
}

TEST_F(StartupTest, ChatAppStartCopiesTheProgramUserDataBeforeReading)
{
    WriteProgramIni(QStringLiteral("sys_cfg.ini"), QStringLiteral("system/AppEnv"), QStringLiteral("3"));
    {
        // A file in a subfolder shows that the copy goes down into folders and does not stop at
        // the ini files on the top level. The block closes the file, which writes its content out
        // before Start copies it.
        QFile extra(ProgramUserData(QStringLiteral("nested/keep.txt")));
        // QFile does not create missing folders, so the parent has to exist before the file is
        // opened.
        QDir().mkpath(QFileInfo(extra).absolutePath());
        ASSERT_TRUE(extra.open(QIODevice::WriteOnly));
        extra.write("kept");
    }
    // Has to be set before Start, because the data folder is chosen there and the settings are
    // then read from it.
    CGlobal::m_startType = 1;
    CGlobal& g = Start();
    const QString roaming = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    EXPECT_EQ(g.GetUserDataPath(), roaming + QStringLiteral("/KoChatMeeting"));
    EXPECT_TRUE(QFileInfo::exists(g.GetUserDataPath() + QStringLiteral("/user_data/sys_cfg.ini")));
    EXPECT_TRUE(QFileInfo::exists(g.GetUserDataPath() + QStringLiteral("/user_data/nested/keep.txt")));
    EXPECT_EQ(g.GetAppEnv(), 3) << "settings are read from the copy";
    // A later change of the start type does not move the folder.
    CGlobal::m_startType = 0;
    EXPECT_EQ(g.GetUserDataPath(), roaming + QStringLiteral("/KoChatMeeting"));
}

TEST_F(StartupTest, FirstCloseMark)
{
    CGlobal& g = Start();
    // With nothing stored yet, the next close counts as the first one.
    EXPECT_TRUE(g.JudgeFirstCloseApp());
    g.SetFirstCloseApp(false);
    EXPECT_FALSE(g.JudgeFirstCloseApp());
    g.SetFirstCloseApp(true);
    EXPECT_TRUE(g.JudgeFirstCloseApp());
}

TEST_F(StartupTest, StorageFolders)
{
    CGlobal& g = Start();
    const QString storage = QDir::homePath() + QStringLiteral("/Documents/KoMeeting");
    EXPECT_EQ(g.GetStoreDirectory(), storage);
    // Asking for the default folder also creates it. A folder set by the caller is handed back
    // unchanged, as the last check shows.
    EXPECT_TRUE(QFileInfo(storage).isDir());
    g.SetStoreDirectory(QStringLiteral("/elsewhere"));
    EXPECT_EQ(g.GetStoreDirectory(), QStringLiteral("/elsewhere"));
}

TEST_F(StartupTest, DeleteConfigDbReportsWhetherTheFileWent)
{
    CGlobal& g = Start();
    // With no file there, the call reports false, so the result tells whether a file was actually
    // removed and not merely that none is left.
    EXPECT_FALSE(g.DeleteConfigDB());
    QFile db(ProgramUserData(QStringLiteral("config.db")));
    ASSERT_TRUE(db.open(QIODevice::WriteOnly));
    db.close();
    EXPECT_TRUE(g.DeleteConfigDB());
    EXPECT_FALSE(db.exists());
}

TEST_F(StartupTest, LogUploadProgramGetsThreeArgumentsEvenWithBlanksInPaths)
{
    km::test::TempDir dir;
    // The blank in the folder name would break a command line put together as one string,
    // splitting the paths into extra arguments. Each path below contains it.
    const QString program = QString::fromStdString(dir.path()) + QStringLiteral("/with blank");
    QDir().mkpath(program + QStringLiteral("/user_data"));
    komeeting_test::SetProgramPath(program);
    CGlobal& g = Start();
    const QString out = program + QStringLiteral("/args.txt");
    QFile script(program + QStringLiteral("/UpLoadLogFileZip"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes each argument on a line of its own to args.tmp and then renames the file.
    // args.txt therefore appears only when complete, and the wait below cannot read half of it.
    script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.tmp\"\n"
                 "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args.txt\"\n");
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    g.UpLoadLogFileZip(QStringLiteral("logs.zip"));
    EXPECT_TRUE(QFileInfo(program + QStringLiteral("/uploadfile")).isDir());
    // The upload program runs as a process of its own, so its output is polled for instead of
    // being expected as soon as the call returns.
    ASSERT_TRUE(SpinUntil([&] { return QFileInfo::exists(out); }));
    QFile args(out);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(args.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines, (QStringList{program + QStringLiteral("/log"), program + QStringLiteral("/uploadfile"),
                                  QStringLiteral("logs.zip")}));
}

// ---- chat-app start and join data ---------------------------------------------------

TEST_F(StartupTest, StartDataTakesOverPresentMembers)
{
    struct Case {
        const char* json;
        int scope;
        int mic;
        int camera;
    };
    // The stored scope is the opposite of the member: allEnter "1" gives 0 and "0" gives 1.
    // Numbers are read from the leading digits, so "3x" gives 3 and "x" gives 0. A row's 7 means
    // that the field was left as it was.
    const Case cases[] = {
        {R"({"allEnter":"1","micOn":"1","cameraOn":"0"})", 0, 1, 0},
        {R"({"allEnter":"0"})", 1, 7, 7},
        {R"({"micOn":"3x"})", 7, 3, 7},
        {R"({"cameraOn":"x"})", 7, 7, 0},
        {"not json", 7, 7, 7},
    };
    CGlobal& g = Start();
    for (const Case& c : cases) {
        // The fields are set to 7 before each row, a value no row's text yields, so an untouched
        // field can be told from one that was set to 0 or 1.
        g.m_iKochatMeetingScope = 7;
        g.m_kochatMicOn = 7;
        g.m_iKochatCameraOn = 7;
        g.parseKochatStartData(c.json);
        EXPECT_EQ(g.m_iKochatMeetingScope, c.scope) << c.json;
        EXPECT_EQ(g.m_kochatMicOn, c.mic) << c.json;
        EXPECT_EQ(g.m_iKochatCameraOn, c.camera) << c.json;
    }
}

TEST_F(StartupTest, StartAndJoinDataTexts)
{
    CGlobal& g = Start();
    g.parseKochatStartData(
        R"({"title":"周会","meetPwd":"p1","persons":[{"id":1}],"openId":"o1","avatar_url":"http://a/1.png"})");
    EXPECT_EQ(g.m_strKochatTitle, "周会");
    EXPECT_EQ(g.m_strKochatMeetingPwd, "p1");
    // The persons array is kept as text, but written out anew and not copied: the input has
    // "id":1, and the stored form has blanks around the colon.
    EXPECT_NE(g.m_strKochatPersons.find("\"id\" : 1"), std::string::npos) << g.m_strKochatPersons;
    EXPECT_EQ(g.m_strKochatOpenId, "o1");

    // Join data names the password "pwd" where start data names it "meetPwd", yet both end in the
    // same field. Calls build on one another, and a member that is absent keeps what an earlier
    // call stored.
    g.parseKochatJoinData(R"({"meetingId":"123456"})");
    EXPECT_EQ(g.m_strKochatMeetingId, "123456");
    EXPECT_EQ(g.m_strKochatMeetingPwd, "p1") << "absent pwd keeps the previous one";
    g.parseKochatJoinData(R"({"pwd":"p2","avatar_url":"u2"})");
    EXPECT_EQ(g.m_strKochatMeetingPwd, "p2");
    EXPECT_EQ(g.m_kochatAvatarUrl, "u2");
    // Text that cannot be parsed changes nothing; the meeting id from the earlier call is still
    // there.
    g.parseKochatJoinData("{broken");
    EXPECT_EQ(g.m_strKochatMeetingId, "123456");
}

TEST_F(StartupTest, ChatAppStartParamRoundTrips)
{
    CGlobal& g = Start();
    g.saveKoChatStartParam("eyJ0aXRsZSI6IngifQ==");
    // The settings are flushed before reading, so that the value has been written out. Its closing
    // equals signs, which also separate keys from values in an ini file, must come back unchanged.
    CGlobal::FlushSettings();
    EXPECT_EQ(g.getKoChatStartParam(), "eyJ0aXRsZSI6IngifQ==");
}

// ---- version, system name, display name ------------------------------------------------

TEST_F(StartupTest, VersionForms)
{
    struct Case {
        const char* ver;
        const char* withoutDev;
        const char* shortVer;
        const char* code;
    };
    const Case cases[] = {
        {"3.4.1.5", "3.4.1.5", "3.4.1", "3040105"},
        {"3.10.2.15-beta", "3.10.2.15", "3.10.2", "3100215"},
        {"3.4.1", "3.4.1", "3.4.1", ""},
        {"1.2.3.4.5", "1.2.3.4.5", "1.2.3", ""},
        {"3.x.1.5", "3.x.1.5", "3.x.1", "3000105"},
    };
    for (const Case& c : cases) {
        komeeting_test::ResetGlobal();
        WriteProgramIni(QStringLiteral("sys_ver.ini"), QStringLiteral("version/ver"), QString::fromLatin1(c.ver));
        CGlobal& g = Start();
        EXPECT_EQ(g.GetKoMeetingVer(), QString::fromLatin1(c.ver));
        EXPECT_EQ(g.GetKoMeetingVerWithoutDev(), QString::fromLatin1(c.withoutDev)) << c.ver;
        EXPECT_EQ(g.GetKoMeetingShortVer(), QString::fromLatin1(c.shortVer)) << c.ver;
        EXPECT_EQ(g.GetKoMeetingVerCode(), QString::fromLatin1(c.code)) << c.ver;
        EXPECT_EQ(g.GetKoMeetingVerName(), c.ver);
    }
}

TEST_F(StartupTest, MissingVersionUsesTheBuiltInOneAndRecordsIt)
{
    // The version file exists here and holds other keys, but no version. This shows that a missing
    // key is enough for the built-in version, and that the neighbouring values are still read.
    WriteProgramIni(QStringLiteral("sys_ver.ini"), QStringLiteral("update/skip_version"), QStringLiteral("3.5.0.1"));
    WriteProgramIni(QStringLiteral("sys_ver.ini"), QStringLiteral("version/kochat_meeting"), true);
    CGlobal& g = Start();
    EXPECT_EQ(g.GetKoMeetingVer(), QStringLiteral("3.4.1.5"));
    EXPECT_EQ(g.GetKoMeetingSkipVer(), "3.5.0.1");
    EXPECT_TRUE(g.m_bKoChatMeetingBuild);
    EXPECT_EQ(g.GetTestSpeakerAudioFile(), ProgramDir() + QStringLiteral("/testplay.wav"));
    EXPECT_EQ(ReadIni(ProgramUserData(QStringLiteral("sys_ver.ini")), QStringLiteral("version/ver")).toString(),
              QStringLiteral("3.4.1.5"));
}

TEST_F(StartupTest, SystemNameIsMangledAndComputedOnce)
{
    // Counts how often the maker is asked for. Start already does it once, so the first
    // GetSystemName(false) below must answer from the stored name and leave the count at 1.
    int queries = 0;
    komeeting_test::SetBiosMakerSource([&] {
        ++queries;
        return std::string("Dell Inc.\n");
    });
    CGlobal& g = Start();
    EXPECT_EQ(queries, 1);
    const QString name = g.GetSystemName(false);
    EXPECT_EQ(queries, 1) << "a second call does not query again";
    EXPECT_FALSE(name.contains(QLatin1Char(' ')));
    EXPECT_FALSE(name.contains(QLatin1Char('(')));
    EXPECT_FALSE(name.contains(QLatin1Char(',')));
    EXPECT_TRUE(name.endsWith(QLatin1Char('_')));
    // Of the answer "Dell Inc.\n" only the first word is kept.
    EXPECT_EQ(g.m_qstrBiosMaker, QStringLiteral("Dell"));
    // The hardware mode forms the end of the name, which is why the name ended in a bare
    // underscore while the mode was empty. Passing true computes the name again and brings the
    // second query.
    CGlobal::s_qstrHWMode = QStringLiteral("HW");
    EXPECT_TRUE(g.GetSystemName(true).endsWith(QStringLiteral("_HW")));
    EXPECT_EQ(queries, 2);
    // This member is static and would otherwise show up in the names that later tests compute.
    CGlobal::s_qstrHWMode.clear();
}

TEST_F(StartupTest, MachineMakerFallsBackToWindows)
{
    // None of these outputs contains a word: one is empty, the others hold only blanks or line
    // ends. Each must lead to the fallback and not to an empty maker.
    const char* outputs[] = {"", "   \r\n  ", "\n"};
    CGlobal& g = Start();
    for (const char* out : outputs) {
        komeeting_test::SetBiosMakerSource([out] { return std::string(out); });
        EXPECT_EQ(g.GetSysSMBiosInfo(), "Windows") << '"' << out << '"';
    }
    // GetSysSMBiosInfo asks the source on each call, so it can be exchanged after Start. Leading
    // blanks are skipped and the first word is taken.
    komeeting_test::SetBiosMakerSource([] { return std::string("  LENOVO   ThinkPad\r\n"); });
    EXPECT_EQ(g.GetSysSMBiosInfo(), "LENOVO");
    EXPECT_FALSE(g.IsWin7());
}

TEST_F(StartupTest, DisplayNameIsReadOnceFromAGb2312File)
{
    CGlobal& g = Start();
    {
        // The file is written after Start, which works because the name is read on the first
        // GetAppName and not at start-up. The codec is set before the value so that the Chinese
        // text is stored in it.
        QSettings ini(ProgramUserData(QStringLiteral("app_name.ini")), QSettings::IniFormat);
        ini.setIniCodec("GB2312");
        ini.setValue(QStringLiteral("system/app_name"), QStringLiteral("砚川会议"));
        ini.sync();
    }
    QFile raw(ProgramUserData(QStringLiteral("app_name.ini")));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // Checks the test's own input: if the file held UTF-8, the right name below would not show
    // that GB2312 is decoded.
    EXPECT_FALSE(raw.readAll().contains(QStringLiteral("砚川会议").toUtf8())) << "the file is not UTF-8";
    EXPECT_EQ(g.GetAppName(), QStringLiteral("砚川会议"));
    // The file now holds another name, but the one read first is kept, so a changed file has no
    // effect on a running program.
    WriteProgramIni(QStringLiteral("app_name.ini"), QStringLiteral("system/app_name"), QStringLiteral("Other"));
    EXPECT_EQ(g.GetAppName(), QStringLiteral("砚川会议"));
}

TEST_F(StartupTest, DisplayNameDefault)
{
    EXPECT_EQ(Start().GetAppName(), QStringLiteral("Kolo会议"));
}

} // namespace

// ---- the crash handler -------------------------------------------------------------

#include <QDirIterator>
#include <QRegularExpression>

#include <csignal>

#include <testsupport/childprocess.h>

namespace {

TEST_F(StartupTest, CrashHandlerIsStartedOnceWithTheLogFolder)
{
    CGlobal& g = Start();
    ASSERT_EQ(crashStarts.size(), 1u);
    EXPECT_EQ(crashStarts[0].app, L"QKoMeeting");
    EXPECT_EQ(crashStarts[0].dir, (ProgramDir() + QStringLiteral("/log")).toStdWString());
    EXPECT_EQ(crashStarts[0].type, 1);
    EXPECT_TRUE(QFileInfo(ProgramDir() + QStringLiteral("/log")).isDir());
    // Neither asking for the instance again nor shutting the handler down may start it a second
    // time, so the recorded starts stay at one.
    CGlobal::Instance();
    g.UnInitBugSender();
    EXPECT_EQ(crashStarts.size(), 1u);
}

TEST(CrashDump, ACrashedProcessLeavesAMinidumpInItsLogFolder)
{
    // A private runtime folder: the crash service's endpoint must not be
    // shared with crash tests running in parallel.
    km::test::TempHome home;
    km::test::TempDir program;
    QDir().mkpath(QString::fromStdString(program.path()) + QStringLiteral("/user_data"));
    // The crash happens in a separate program, since a segmentation fault in this process would
    // end the whole test run.
    km::test::ChildProcess child(km::test::binDir() + "/komeetingdll_crash_child", {program.path()});
    ASSERT_TRUE(child.started());
    std::string line;
    // The child prints "ready" before it crashes. Waiting for that line separates a child that
    // never came up from one that crashed without leaving a dump.
    ASSERT_TRUE(child.readLine(line, 30000));
    ASSERT_EQ(line, "ready");
    // A child ended by a signal is reported as 128 plus the signal number, as shells do; with
    // SIGSEGV being 11 on Linux this is 139.
    EXPECT_EQ(child.wait(30000), 128 + SIGSEGV);

    const QString logDir = QString::fromStdString(program.path()) + QStringLiteral("/log");
    QStringList dumps;
    // The dump may show up only after the child has ended, so the folder is polled for up to 20
    // seconds. Each round reads the list afresh, and the last one is used below.
    ASSERT_TRUE(SpinUntil(
        [&] {
            dumps = QDir(logDir).entryList({QStringLiteral("KoMeeting*.dmp")}, QDir::Files);
            return !dumps.isEmpty();
        },
        20000));
    ASSERT_EQ(dumps.size(), 1);
    // The name has to be KoMeeting, 14 digits, a dash and 8 hexadecimal digits, as in
    // KoMeeting12345678901234-1a2b3c4d.dmp.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^KoMeeting\\d{14}-[0-9a-fA-F]{8}\\.dmp$")).match(dumps[0]).hasMatch())
        << dumps[0].toStdString();
    QFile dump(logDir + QLatin1Char('/') + dumps[0]);
    // The file can be visible before its content has been written. Waiting until it is larger than
    // 32 bytes makes sure that the four signature bytes read below are there.
    ASSERT_TRUE(SpinUntil([&] { return dump.size() > 32; }, 20000));
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    EXPECT_EQ(dump.read(4), QByteArray("MDMP"));
}

} // namespace

namespace {

TEST_F(StartupTest, MachineWideSettingsFile)
{
    CGlobal& g = Start();
    const QString path = g.GetMeetingInifilePath();
    EXPECT_EQ(path, QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/ProgramData/KoMeeting/KoMeeting.ini"));
    // Asking for the path also creates the folder that holds the file, so a caller can write there
    // at once. The file itself is not checked for.
    EXPECT_TRUE(QFileInfo(QFileInfo(path).absolutePath()).isDir());
}

} // namespace

#include "crashhandlerbridge.h"

namespace {

TEST_F(StartupTest, StartUpRunsItsStepsInOrder)
{
    WriteProgramIni(QStringLiteral("sys_swtich_cfg.ini"), QStringLiteral("Video/CameraBeauty"), QStringLiteral("40"));
    WriteProgramIni(QStringLiteral("sys_ver.ini"), QStringLiteral("version/ver"), QStringLiteral("3.5.0.2"));
    // The starting values tell a handler that was never called from one that saw unset data:
    // called stays false and beauty stays -1, while a loaded setting gives 40.
    struct Seen {
        bool called = false;
        int beauty = -1;
        QString version;
        QString sysName;
    } seen;
    // The crash handler starts after the settings and before the version
    // and the system name are loaded.
    komeeting_test::SetCrashHandlerStarter([&seen](const std::wstring&, const std::wstring&, int) {
        // Runs in the middle of Start, so Instance has to hand back the object that is still being
        // set up. Start-up must therefore make it reachable before this step.
        CGlobal& g = CGlobal::Instance();
        seen.called = true;
        seen.beauty = g.GetCameraBeauty();
        seen.version = g.m_KoMeetingVer;
        seen.sysName = g.m_qstrSysName;
        return true;
    });
    CGlobal& g = Start();
    ASSERT_TRUE(seen.called);
    EXPECT_EQ(seen.beauty, 40) << "local settings were loaded before";
    EXPECT_TRUE(seen.version.isEmpty()) << "the version is loaded after";
    // At this point the name still holds its initial text. The last check of the test finds a
    // different one, so it was computed after the handler had been started.
    EXPECT_EQ(seen.sysName, QStringLiteral("Microsoft Windows 10")) << "the system name is computed after";
    EXPECT_EQ(g.m_KoMeetingVer, QStringLiteral("3.5.0.2"));
    EXPECT_NE(g.m_qstrSysName, QStringLiteral("Microsoft Windows 10"));
}

} // namespace
