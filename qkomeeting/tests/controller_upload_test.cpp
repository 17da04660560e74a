// The log upload program as the controller keeps it running, the report
// keys and the chat application's invite list.
#include "controllerfixture.h"
#include "queuereader.h"
#include "svcsettings.h"

#include <komeetingdll/cglobal.h>
#include <platform/errors.h>
#include <platform/sync.h>
#include <platform/text.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cstdlib>

#include <unistd.h>

TEST(ControllerInviteList, KeysAreRenamedValuesStay)
{
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"one member", R"([{"name":"Ann Lee","openId":"o-1","avatarUrl":"http://127.0.0.1/a.png"}])",
         R"([{"ko_avatar_url":"http://127.0.0.1/a.png","ko_name":"Ann Lee","ko_open_id":"o-1"}])"},
        {"values and other keys holding name stay", R"([ { "nickname" : "name" , "name" : "surname" } ])",
         R"([{"ko_name":"surname","nickname":"name"}])"},
        {"nested lists", R"({"list":[{"name":"B"}],"name":"top"})", R"({"ko_name":"top","list":[{"ko_name":"B"}]})"},
        {"not JSON", "name: x", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MeetingController::InviteListForSignalling(c.in), c.out);
    }
}

TEST_F(ControllerTest, ReportKeys)
{
    CGlobal& g = CGlobal::Instance();
    g.m_strACurMeetingID = "meeting-9";
    signal->m_strUserRoomId = "555000999";
    mc->WriteReportIni();
    CGlobal::FlushSettings();
    QSettings ini(g.GetUserDataPath() + QStringLiteral("/user_data/sys_ver.ini"), QSettings::IniFormat);
    // Missing ids are written as "-1" (earlier tests of this process may
    // have left an anonymous session behind).
    CKoAccountHelper& acc = CKoAccountHelper::GetInstance();
    auto idOrMinusOne = [](const std::string& id) { return id.empty() ? QStringLiteral("-1") : QString::fromStdString(id); };
    EXPECT_EQ(ini.value("report/customerid").toString(), idOrMinusOne(acc.GetCustomerId()));
    EXPECT_EQ(ini.value("report/subscriberid").toString(), idOrMinusOne(acc.GetSubscriberId()));
    EXPECT_EQ(ini.value("report/meetinguserid").toString().toStdString(), acc.GetMeetingUserId());
    EXPECT_EQ(ini.value("report/deviceid").toString().toStdString(), CKoAccountHelper::GetInstance().DeviceId());
    EXPECT_EQ(ini.value("report/devicetype").toString(), QString::number(g.GetDeviceType()));
    EXPECT_EQ(ini.value("report/version").toString(), g.m_KoMeetingVer);
    EXPECT_EQ(ini.value("report/meetingid").toString(), QStringLiteral("meeting-9"));
    EXPECT_EQ(ini.value("report/roomid").toString(), QStringLiteral("555000999"));
    EXPECT_EQ(ini.value("report/compid").toString(), QString::number(signal->GetCompanyID()));
}

TEST_F(ControllerTest, StartReportIsQueuedASecondAfterStartUp)
{
    CGlobal& g = CGlobal::Instance();
    komeetingsvc::IPCHelper reader;
    mc->ReportAppStartEvent();
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].first, MeetingController::kStartReportDelayMs);
    EXPECT_TRUE(ReadAllReports(reader).empty()) << "nothing before the delay";

    // The account keys are written again when the report goes.
    const QString ini = g.GetUserDataPath() + QStringLiteral("/user_data/sys_ver.ini");
    QFile::remove(ini);
    RunScheduled(MeetingController::kStartReportDelayMs);
    const auto items = ReadAllReports(reader);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].code, reportqueue::REPORT_START_APP);
    for (const std::string& text : items[0].text)
        EXPECT_TRUE(text.empty());
    CGlobal::FlushSettings();
    EXPECT_TRUE(QSettings(ini, QSettings::IniFormat).contains("report/customerid"));

    // A full queue: the report is dropped, not tried again.
    IPCHelper writer;
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(writer.WriteItem(reportqueue::REPORT_MEETING_LOG)) << writer.GetLastError();
    mc->ReportAppStartEvent();
    RunScheduled(MeetingController::kStartReportDelayMs);
    EXPECT_TRUE(scheduled.empty());
    const auto afterFull = ReadAllReports(reader);
    ASSERT_EQ(afterFull.size(), 10u);
    for (const auto& item : afterFull)
        EXPECT_EQ(item.code, reportqueue::REPORT_MEETING_LOG);
}

namespace {
// Whether a copy of the upload program holds its mutex, looked at without
// making the mutex. The client's own test makes it for a moment; a copy
// starting in that moment takes it for another copy and ends, so a wait
// that asked the client's test over and over could end the copy it waits for.
bool UploadProgramHoldsItsMutex()
{
    HANDLE h = OpenMutexW(SYNCHRONIZE, FALSE, platform::Utf8ToWide(komeetingsvc::kSingleInstanceMutex).c_str());
    if (h)
        CloseHandle(h);
    return h != nullptr;
}
} // namespace

// The real upload program as a child: started by the 50th tick, ended by
// its process id, started again by the next 50 ticks once its mutex is gone.
TEST_F(ControllerTest, UploadProgramIsRestartedWhileItsMutexIsFree)
{
    const QString program = mc->UploadProgramPath();
    const QString folder = QFileInfo(program).absolutePath();
    const QString bin = QCoreApplication::applicationDirPath();
    ASSERT_NE(QFileInfo(folder).canonicalFilePath(), QFileInfo(bin).canonicalFilePath());
    // The program keeps its data and logs in the folder it runs from, which
    // it reads from /proc/self/exe: a symbolic link would run it from the
    // build's folder. A hard link (a copy across file systems) runs it from
    // the test's, beside links to the libraries its search path finds there.
    const QString built = bin + QStringLiteral("/KoMeetingSvc_testbuild");
    if (::link(QFile::encodeName(built).constData(), QFile::encodeName(program).constData()) != 0) {
        ASSERT_TRUE(QFile::copy(built, program));
    }
    for (const QFileInfo& library : QDir(bin).entryInfoList({QStringLiteral("lib*.so*")}, QDir::Files))
        ASSERT_TRUE(QFile::link(library.absoluteFilePath(), folder + QLatin1Char('/') + library.fileName()));
    const bool binLogBefore = QFileInfo::exists(bin + QStringLiteral("/log/uploadfile"));
    setenv("KOMEETINGSVC_TIME_DIVISOR", "50", 1);
    CGlobal::m_startType = 2;
    CGlobal::Instance().SetAppEnv(1);
    EXPECT_EQ(program, CGlobal::GetProgramPath() + QStringLiteral("/KoMeetingSvc"));
    EXPECT_EQ(MeetingController::UploadProgramArguments(), (QStringList{"2", "1"}));
    CGlobal::m_startType = 0;
    ASSERT_FALSE(MeetingController::IsUpLoadLogFileAppRunning());

    for (int tick = 1; tick < 50; ++tick)
        mc->slTimer();
    EXPECT_FALSE(SpinUntil(UploadProgramHoldsItsMutex, 300));
    mc->slTimer();
    ASSERT_TRUE(SpinUntil(UploadProgramHoldsItsMutex, 10000));
    EXPECT_TRUE(MeetingController::IsUpLoadLogFileAppRunning());

    // Running: the next 50 ticks start no second copy.
    for (int tick = 0; tick < 50; ++tick)
        mc->slTimer();
    mc->KillUpLoadLogFileApp();
    ASSERT_TRUE(SpinUntil([] { return !UploadProgramHoldsItsMutex(); }, 10000));
    EXPECT_FALSE(MeetingController::IsUpLoadLogFileAppRunning());

    for (int tick = 0; tick < 50; ++tick)
        mc->slTimer();
    ASSERT_TRUE(SpinUntil(UploadProgramHoldsItsMutex, 10000));
    EXPECT_TRUE(MeetingController::IsUpLoadLogFileAppRunning());
    mc->KillUpLoadLogFileApp();
    EXPECT_TRUE(SpinUntil([] { return !UploadProgramHoldsItsMutex(); }, 10000));
    unsetenv("KOMEETINGSVC_TIME_DIVISOR");
    // It ran from the test's folder and wrote only there.
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/log/uploadfile")).isDir());
    if (!binLogBefore) {
        EXPECT_FALSE(QFileInfo::exists(bin + QStringLiteral("/log/uploadfile")));
    }
}

TEST_F(ControllerTest, SystemInformationDump)
{
    MeetingController::RunDxDiag();
    QFile dump(MeetingController::SystemInfoPath());
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    const QByteArray text = dump.readAll();
    for (const char* part : {"==== /etc/os-release ====", "==== /proc/cpuinfo ====", "==== /proc/meminfo ====",
                             "MemTotal:", "processor"})
        EXPECT_TRUE(text.contains(part)) << part;
    EXPECT_TRUE(MeetingController::SystemInfoPath().startsWith(CGlobal::Instance().GetUserDataPath()));
}

// The upload program knows the client is alive by this mutex.
TEST_F(ControllerTest, HoldsTheClientMutexWhileItLives)
{
    auto probe = [] {
        SetLastError(0);
        HANDLE h = CreateMutexA(nullptr, FALSE, "KoMeeting");
        const bool held = h && GetLastError() == ERROR_ALREADY_EXISTS;
        if (h)
            CloseHandle(h);
        return held;
    };
    EXPECT_TRUE(probe());
    // A second controller (another client) still starts.
    { MeetingController second; }
    EXPECT_TRUE(probe());
    mc.reset();
    EXPECT_FALSE(probe());
}
