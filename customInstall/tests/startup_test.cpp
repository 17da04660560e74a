// Start-up: command line, scale factors, single instance, self test.

#include "instfixture.h"

#include "dpiutil.h"
#include "global.h"
#include "ipcmform.h"
#include "startup.h"

#include "platform/process.h"
#include "platform/sync.h"
#include "testsupport/childprocess.h"
#include "testsupport/fakeclock.h"
#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <thread>

using namespace insttest;

namespace {

TEST(CommandLineTest, ValuesTable)
{
    struct Case {
        const char* name;
        QStringList args;
        qint64 hwnd;
        bool disable, withoutAgreement;
        const char* newer;
        const char* older;
        int pid;
        const char* file;
        bool unicode;
    } cases[] = {
        {"none: defaults", {}, 0, false, false, "3.0.0.5", "0.0.0.0", 0, "", false},
        {"three values", {"4294967297", "1", "0"}, 4294967297, true, false, "3.0.0.5", "0.0.0.0", 0, "", false},
        {"handle no number", {"abc", "x", "2"}, 0, false, true, "3.0.0.5", "0.0.0.0", 0, "", false},
        {"negative handle", {"-7"}, -7, false, false, "3.0.0.5", "0.0.0.0", 0, "", false},
        {"all eight and more",
         {"12", "0", "1", "3.1.0.0", "3.0.0.9", "4321", "/run/p.path", "1", "ignored"},
         12, false, true, "3.1.0.0", "3.0.0.9", 4321, "/run/p.path", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Global::ResetValues();
        ReadLeadingValues(c.args);
        ReadTrailingValues(c.args);
        EXPECT_EQ(reinterpret_cast<intptr_t>(Global::GetIPCWnd()), c.hwnd);
        EXPECT_EQ(Global::GetDisableChoosePath(), c.disable);
        EXPECT_EQ(Global::GetWithoutAgreement(), c.withoutAgreement);
        EXPECT_EQ(Global::GetVersionNew(), QString::fromLatin1(c.newer));
        EXPECT_EQ(Global::GetVersionOld(), QString::fromLatin1(c.older));
        EXPECT_EQ(Global::GetInstallerProcId(), c.pid);
        EXPECT_EQ(Global::GetIPCFilePath(), QString::fromLatin1(c.file));
        EXPECT_EQ(Global::GetUnicodeNsis(), c.unicode);
    }
}

TEST(ScaleFactorsTest, MonitorsIntoTheEnvironment)
{
    struct Case {
        std::vector<MonitorInfo> monitors;
        const char* text;
    } cases[] = {
        {{{true, 1.5f}, {false, 1.0f}}, "1.5;1"},
        {{{true, 1.25f}}, "1.25;1"},
        {{{false, 2.0f}, {true, 1.0f}, {false, 1.75f}}, "1;1.75"}, // the last other monitor wins
        {{}, "1;1"},
    };
    for (const auto& c : cases) {
        DPIUtil::SetMonitorSource([&] { return c.monitors; });
        PrepareDisplay();
        EXPECT_EQ(qgetenv("QT_SCREEN_SCALE_FACTORS"), QByteArray(c.text));
    }
    DPIUtil::SetMonitorSource({});
    EXPECT_EQ(ScaleFactorsText(1.0f / 3.0f, 2.0f), "0.333333;2");
}

TEST(ScaleFactorsTest, NoDisplayGivesNoMonitors)
{
    const QByteArray saved = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    EXPECT_TRUE(DPIUtil::ReadXMonitors().empty());
    float p = 0, s = 0;
    DPIUtil::MonitorScales(p, s);
    EXPECT_EQ(p, 1.0f);
    EXPECT_EQ(s, 1.0f);
    if (!saved.isEmpty())
        qputenv("DISPLAY", saved);
}

// Real front ends, each run in a private runtime folder so the single-instance
// mutex is theirs alone.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("KOMEETINGINSTSVC_TIME_DIVISOR", "50", 1);
        UseLeakSuppressions();
    }
    km::test::TempHome home;

    static std::vector<DWORD> watchdogsOf(pid_t frontEnd)
    {
        std::vector<DWORD> found;
        for (const auto& p : platform::ListProcessesByImageName(L"KoMeetingInstSvc")) {
            const std::string cmd = km::test::readFile("/proc/" + std::to_string(p.pid) + "/cmdline");
            if (cmd.find(std::string(1, '\0') + std::to_string(frontEnd) + '\0') != std::string::npos)
                found.push_back(p.pid);
        }
        return found;
    }
};

TEST_F(ProgramTest, NoValuesIsSelfTestWithWatchdogForSetupZero)
{
    km::test::ChildProcess first(Program("KoMeetingInst"), {});
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(km::test::waitUntil([&] { return !watchdogsOf(first.pid()).empty(); }));
    const DWORD watchdog = watchdogsOf(first.pid()).front();
    const std::string cmd = km::test::readFile("/proc/" + std::to_string(watchdog) + "/cmdline");
    EXPECT_EQ(cmd.substr(cmd.find('\0') + 1), std::to_string(first.pid()) + '\0' + "0" + '\0');

    // A second start gives way at once.
    HANDLE held = nullptr;
    ASSERT_TRUE(km::test::waitUntil([&] { return (held = OpenMutexW(SYNCHRONIZE, FALSE, kInstallerMutexName)) != nullptr; }));
    CloseHandle(held);
    std::string err;
    EXPECT_EQ(RunCapturingStderr(Program("KoMeetingInst"), {}, err, 20000), 0) << err;
    EXPECT_NE(err.find("one instance already exists, exit"), std::string::npos) << err;
    EXPECT_EQ(err.find("self test"), std::string::npos) << "it exits before reading the command line";

    first.kill(SIGKILL);
    first.wait();
    // The watchdog has no setup to end and leaves soon after.
    EXPECT_TRUE(km::test::waitUntil([&] { return watchdogsOf(first.pid()).empty(); }));
}

} // namespace
