// The message link: the front end in this process, the setup program a real
// process (or, for tables of single messages, a window of this process).

#include "instfixture.h"

#include "global.h"
#include "instmessages.h"
#include "ipcmform.h"
#include "mainform.h"
#include "mycheckbox.h"
#include "mylineedit.h"
#include "mypushbutton.h"
#include "startup.h"
#include "toast.h"

#include "testsupport/temphome.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace insttest;

namespace {

class FrontEnd {
public:
    FrontEnd()
    {
        ipc = std::make_unique<IPCmForm>();
        main = std::make_unique<MainForm>();
        main->setIPCForm(ipc.get());
        ipc->setMainForm(main.get());
    }
    // Delivers a message as the setup would post it.
    void post(UINT msg, WPARAM wp, LPARAM lp)
    {
        ASSERT_TRUE(PostMessageW(ipc->nativeHandle(), msg, wp, lp));
        platform::PumpMessages(0); // this thread pumps the bus
        QCoreApplication::processEvents();
    }
    QString path() const { return main->form().txtPath->text(); }
    std::unique_ptr<IPCmForm> ipc;
    std::unique_ptr<MainForm> main;
};

class LinkTest : public InstallerTest {
protected:
    void SetUp() override
    {
        InstallerTest::SetUp();
        data = std::make_unique<km::test::TempDir>();
        setenv("XDG_DATA_HOME", data->file("share").c_str(), 1);
    }

    // Reads the values the setup maps, as the front end's start-up does.
    void adopt(const QStringList& values)
    {
        ReadLeadingValues(values);
        ReadTrailingValues(values);
    }

    std::unique_ptr<km::test::TempDir> data;
};

TEST_F(LinkTest, SetupAnswersTheAnnouncedWindowWithPathSpaceAndHidesItsWindow)
{
    const std::string payload = MakePayload(data->path());
    SetupProcess setup({"--payload", payload});
    ASSERT_TRUE(setup.started());
    const QStringList v = setup.values();
    EXPECT_EQ(v[1], "0");
    EXPECT_EQ(v[2], "0");
    EXPECT_EQ(v[3], "3.0.0.5");
    EXPECT_EQ(v[4], "0.0.0.0");
    EXPECT_EQ(v[5].toLongLong(), setup.pid());
    EXPECT_EQ(v[7], "1");
    EXPECT_GT(v[0].toLongLong() >> 32, 0) << "the whole 64-bit handle, owner pid included";
    adopt(v);

    FrontEnd fe;
    fe.ipc->sendWindowHandle();
    ASSERT_TRUE(setup.waitFor("frontend-window"));
    const QString expected = QString::fromStdString(data->file("share")) + "/KoMeeting";
    ASSERT_TRUE(PumpUntil([&] { return fe.path() == expected; }));
    EXPECT_EQ(fe.ipc->windowTitle(), expected);
    ASSERT_TRUE(PumpUntil([&] { return fe.main->form().lblSpace->text().contains("1MB"); }));
    EXPECT_TRUE(fe.main->isWritable());
    EXPECT_FALSE(fe.main->isFolderMissing());
    EXPECT_TRUE(setup.waitFor("hidden")) << "the setup's window is hidden at the front end's request";
}

TEST_F(LinkTest, PathInfoReadsFileThenTitleThenDefault)
{
    km::test::TempDir dir;
    const std::string file = dir.file("path.bin");
    // "/opt/Kolo会议" in UTF-16LE plus an odd byte that is no code unit.
    const QString inFile = QStringLiteral("/opt/Kolo会议");
    std::string bytes;
    for (QChar c : inFile) {
        bytes += static_cast<char>(c.unicode() & 0xFF);
        bytes += static_cast<char>(c.unicode() >> 8);
    }
    km::test::writeFile(file, bytes + "X");
    RecordingWindow setupWindow(L"/srv/from-title");
    const QString fallback = QString::fromStdString(data->file("share")) + "/KoMeeting";

    struct Case {
        const char* name;
        bool unicode;
        std::string file;
        bool window;
        QString expected;
    } cases[] = {
        {"unicode file wins", true, file, true, inFile},
        {"missing file: title", true, dir.file("none.bin"), true, QStringLiteral("/srv/from-title")},
        {"not unicode: title", false, file, true, QStringLiteral("/srv/from-title")},
        {"no window: data folder", false, file, false, fallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Global::SetUnicodeNsis(c.unicode);
        Global::SetIPCFilePath(QString::fromStdString(c.file));
        Global::SetIPCWnd(c.window ? setupWindow.value() : 0);
        FrontEnd fe;
        fe.post(WM_PATH_INFO, 1, 1);
        EXPECT_EQ(fe.path(), c.expected);
        EXPECT_EQ(fe.ipc->windowTitle(), c.expected);
        WCHAR title[4096] = {};
        GetWindowTextW(fe.ipc->nativeHandle(), title, 4096);
        EXPECT_EQ(QString::fromStdWString(title), c.expected) << "the bus window's title carries the path";
    }
}

TEST_F(LinkTest, PathInfoWithoutReadMarksWritableOnly)
{
    FrontEnd fe;
    fe.main->setInstallPath(QStringLiteral("/kept/KoMeeting"), false);
    fe.post(WM_PATH_INFO, 0, 1);
    EXPECT_EQ(fe.path(), "/kept/KoMeeting");
    EXPECT_EQ(fe.ipc->windowTitle(), "Form");
    EXPECT_TRUE(fe.main->isWritable());
    fe.post(WM_PATH_INFO, 0, 0);
    EXPECT_FALSE(fe.main->isWritable());
}

TEST_F(LinkTest, MissingFolderShowsToastAndBlocksInstall)
{
    FrontEnd fe;
    fe.main->setInstallPath(QStringLiteral("/gone/KoMeeting"), true);
    fe.post(WM_DISK_SPACE, 450, static_cast<LPARAM>(-1));
    const QString toast = QStringLiteral("发生意外。您选择的目录[/gone/KoMeeting]不存在，请重试。");
    EXPECT_EQ(fe.main->form().lblSpace->text(), QStringLiteral("所需空间：450MB 可用空间：-1MB"));
    EXPECT_TRUE(fe.main->isFolderMissing());
    EXPECT_EQ(fe.main->toast()->text(), toast);
    EXPECT_TRUE(fe.main->toast()->isVisible());
    fe.main->toast()->hide();
    fe.main->form().btnChkbox->setChecked(true);
    QTest::mouseClick(fe.main->form().btnInstall, Qt::LeftButton);
    EXPECT_EQ(fe.main->toast()->text(), toast) << "shown again on every install click";
    EXPECT_EQ(fe.main->pageState(), 0);
}

TEST_F(LinkTest, ProgressCountsOnlyOnTheInstallingPage)
{
    FrontEnd fe;
    fe.post(WM_MYPROGRESS, 50, 0);
    EXPECT_EQ(fe.main->progress(), 0);
    fe.main->startInstallDirectly();
    ASSERT_EQ(fe.main->pageState(), 1);
    fe.post(WM_MYPROGRESS, 40, 0);
    EXPECT_EQ(fe.main->progress(), 40);
    fe.post(WM_MYPROGRESS, 150, 0);
    EXPECT_EQ(fe.main->progress(), 100);
}

TEST_F(LinkTest, CompleteFromSetupExitsWithZeroOnEveryPage)
{
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        exits.clear();
        FrontEnd fe;
        if (page >= 1)
            fe.main->startInstallDirectly();
        if (page == 2) {
            fe.post(WM_MYPROGRESS, 100, 0);
            ASSERT_TRUE(PumpUntil([&] { return fe.main->pageState() == 2; }, 5000));
        }
        fe.post(WM_COMPLETE_INSTALL, 0, 0);
        EXPECT_EQ(exits, std::vector<int>{0});
    }
}

TEST_F(LinkTest, HandleThatIsNoNumberOrNegativePostsNothing)
{
    for (const char* value : {"abc", "-5"}) {
        SCOPED_TRACE(value);
        ReadLeadingValues({QString::fromLatin1(value)});
        LogCapture log;
        IPCmForm ipc;
        ipc.sendCancel();
        EXPECT_TRUE(log.contains(QStringLiteral("send message to window(%1) fail. msg=1127")
                                     .arg(QString::fromLatin1(value) == "abc" ? 0 : -5)));
    }
}

TEST_F(LinkTest, HideRequestEvery100Ms)
{
    RecordingWindow setupWindow;
    Global::SetIPCWnd(setupWindow.value());
    IPCmForm ipc;
    ASSERT_TRUE(PumpUntil([&] { return setupWindow.received(WM_SHOWWINDOW).size() >= 3; }, 5000));
    for (const auto& r : setupWindow.received(WM_SHOWWINDOW)) {
        EXPECT_EQ(r.wParam, static_cast<WPARAM>(FALSE));
        EXPECT_EQ(r.lParam, SW_HIDE);
    }
    ASSERT_TRUE(ShowWindow(setupWindow.hwnd(), SW_SHOW));
    platform::PumpMessages(0);
    EXPECT_EQ(setupWindow.received(WM_SHOWWINDOW).back().wParam, static_cast<WPARAM>(TRUE));
    const HWND gone = setupWindow.hwnd();
    DestroyWindow(gone);
    EXPECT_FALSE(ShowWindow(gone, SW_HIDE)) << "a window that is gone is not reached";
}

} // namespace
