// The launcher: version check, hand-over, splash, process supervision.

#include "instfixture.h"

#include "global.h"
#include "instmessages.h"
#include "ipcmform.h"
#include "mainform.h"
#include "widget.h"

#include "testsupport/childprocess.h"
#include "testsupport/fakeclock.h"
#include "testsupport/temphome.h"

#include "platform/process.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace insttest;

namespace {

TEST(VersionOrderTest, Table)
{
    struct Case {
        const char* newer;
        const char* older;
        VersionOrder order;
    } cases[] = {
        {"3.0.0.5", "0.0.0.0", VersionOrder::Newer},
        {"3.0.0.5", "3.0.0.5", VersionOrder::Same},
        {"3.0.0.5", "3.1.0.0", VersionOrder::Older},
        {"3.0.0.10", "3.0.0.9", VersionOrder::Newer},
        {"3.0.0", "3.0.0.5", VersionOrder::NotComparable},
        {"3.0.0.5", "3.0.0.5.1", VersionOrder::NotComparable},
        {"3.x.0.5", "3.0.0.5", VersionOrder::NotComparable},
        {"3.0..5", "3.0.0.5", VersionOrder::NotComparable},
        {"3.1.x.0", "3.0.0.0", VersionOrder::Newer}, // decided before the part that does not parse
        {"3.0.0.5", "3.0.y.5", VersionOrder::NotComparable},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareVersions(QString::fromLatin1(c.newer), QString::fromLatin1(c.older)), c.order)
            << c.newer << " vs " << c.older;
}

class LauncherTest : public InstallerTest {
protected:
    void SetUp() override
    {
        InstallerTest::SetUp();
        Global::SetIPCWnd(setupWindow.value());
    }

    RecordingWindow setupWindow;
};

TEST_F(LauncherTest, VersionCheckTable)
{
    struct Case {
        const char* name;
        const char* oldVersion;
        const char* answer; // button clicked in the box, or null: no box expected
        bool handsOver;
        bool okOnly;
    } cases[] = {
        {"newer hands over", "0.0.0.0", nullptr, true, false},
        {"not four numbers hands over", "3.0.0", nullptr, true, false},
        {"same, declined", "3.0.0.5", "btnCancel", false, false},
        {"same, closed", "3.0.0.5", "btnClose", false, false},
        {"same, accepted", "3.0.0.5", "btnOK", true, false},
        {"older refuses", "3.1.0.0", "btnOK", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        laters.clear();
        Global::SetVersionOld(QString::fromLatin1(c.oldVersion));
        RecordingWindow setup;
        Global::SetIPCWnd(setup.value());
        Widget w;
        QString line1;
        bool okVisible = false;
        bool cancelVisible = false;
        if (c.answer)
            AnswerNextBox(QString::fromLatin1(c.answer), &line1, &okVisible, &cancelVisible);
        w.start();
        ASSERT_TRUE(PumpUntil([&] { return w.mainForm() || !laters.empty(); }));
        PumpUntil([&] { return !setup.received(WM_IPC_HWND).empty() || !setup.received(WM_CANCEL_INSTALL).empty(); });
        if (c.handsOver) {
            ASSERT_NE(w.mainForm(), nullptr);
            EXPECT_EQ(setup.received(WM_IPC_HWND).size(), 1u);
            EXPECT_EQ(setup.received(WM_IPC_HWND)[0].wParam,
                      static_cast<WPARAM>(reinterpret_cast<uintptr_t>(w.ipcForm()->nativeHandle())));
            EXPECT_TRUE(laters.empty());
            ASSERT_TRUE(PumpUntil([&] { return w.mainForm()->isVisible(); }, 5000));
            EXPECT_EQ(w.splashProgress(), 100);
            EXPECT_FALSE(w.isVisible());
        } else {
            EXPECT_EQ(w.mainForm(), nullptr);
            EXPECT_EQ(setup.received(WM_CANCEL_INSTALL).size(), 1u);
            EXPECT_EQ(laters, std::vector<int>{1000});
        }
        if (c.okOnly) {
            EXPECT_TRUE(okVisible);
            EXPECT_FALSE(cancelVisible);
            EXPECT_EQ(line1, QStringLiteral("已安装高版本V3.1.0.0，如果要安装当前版本，请先卸载高版本。"));
        } else if (c.answer) {
            EXPECT_EQ(line1, QStringLiteral("该版本已安装，继续安装会覆盖原先的版本，是否继续安装？"));
        }
    }
}

TEST_F(LauncherTest, WithoutAgreementStartsInstallingAtHandOver)
{
    Global::SetWithoutAgreement(true);
    Widget w;
    w.start();
    ASSERT_TRUE(PumpUntil([&] { return w.mainForm() && w.mainForm()->isVisible(); }, 5000));
    EXPECT_EQ(w.mainForm()->pageState(), 1);
    EXPECT_TRUE(PumpUntil([&] {
        const auto r = setupWindow.received(WM_INSTALL_ACTION);
        return !r.empty() && r.back().wParam == 1;
    }));
}

TEST_F(LauncherTest, SetupGoneEndsTheFrontEnd)
{
    Widget w;
    for (int pid : {0, -1}) {
        exits.clear();
        Global::SetInstallerProcId(pid);
        w.slCheckProcess();
        EXPECT_EQ(exits, std::vector<int>{0}) << pid;
    }
    km::test::ChildProcess ended(km::test::testChildPath(), {"exit", "0"});
    ASSERT_EQ(ended.wait(), 0);
    exits.clear();
    Global::SetInstallerProcId(ended.pid());
    w.slCheckProcess();
    EXPECT_EQ(exits, std::vector<int>{0});
}

TEST_F(LauncherTest, EndedWatchdogIsStartedAgainWithTheSameArguments)
{
    setenv("KOMEETINGINSTSVC_TIME_DIVISOR", "50", 1);
    km::test::ChildProcess setup(km::test::testChildPath(), {"sleep", "30000"});
    std::string ready;
    ASSERT_TRUE(setup.readLine(ready));
    Global::SetInstallerProcId(setup.pid());
    Widget w;
    w.slCheckProcess();
    HANDLE first = w.watchdogHandle();
    ASSERT_NE(first, nullptr);
    const DWORD firstPid = GetProcessId(first);
    w.slCheckProcess();
    EXPECT_EQ(w.watchdogHandle(), first) << "a running watchdog is left alone";

    TerminateProcess(first, 1);
    ASSERT_EQ(WaitForSingleObject(first, 5000), WAIT_OBJECT_0);
    w.slCheckProcess();
    ASSERT_NE(w.watchdogHandle(), nullptr);
    const DWORD secondPid = GetProcessId(w.watchdogHandle());
    EXPECT_NE(secondPid, firstPid);
    const std::string expected = Widget::WatchdogPath().toStdString() + '\0' + std::to_string(getpid()) + '\0' +
                                 std::to_string(setup.pid()) + '\0';
    std::string cmdline;
    // Until the new program has replaced the forked copy, /proc shows ours.
    EXPECT_TRUE(km::test::waitUntil([&] {
        cmdline = km::test::readFile("/proc/" + std::to_string(secondPid) + "/cmdline");
        return cmdline == expected;
    })) << "started by absolute path with both ids: " << cmdline;
    TerminateProcess(w.watchdogHandle(), 1);
}

} // namespace
