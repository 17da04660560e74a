// The installer window: checks before installing, folder choice, pages.

#include "instfixture.h"

#include "global.h"
#include "instmessages.h"
#include "ipcmform.h"
#include "mainform.h"
#include "mycheckbox.h"
#include "myfoldbutton.h"
#include "mylineedit.h"
#include "mypushbutton.h"
#include "toast.h"

#include "testsupport/childprocess.h"
#include "testsupport/temphome.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

using namespace insttest;
namespace fs = std::filesystem;

namespace {

class MainFormTest : public InstallerTest {
protected:
    void SetUp() override
    {
        InstallerTest::SetUp();
        Global::SetIPCWnd(setupWindow.value());
    }

    std::unique_ptr<MainForm> makeForm()
    {
        ipc = std::make_unique<IPCmForm>();
        auto f = std::make_unique<MainForm>();
        f->setIPCForm(ipc.get());
        ipc->setMainForm(f.get());
        return f;
    }
    size_t installActions(WPARAM wp)
    {
        platform::PumpMessages(0);
        size_t n = 0;
        for (const auto& r : setupWindow.received(WM_INSTALL_ACTION))
            n += r.wParam == wp;
        return n;
    }

    RecordingWindow setupWindow;
    std::unique_ptr<IPCmForm> ipc;
};

TEST_F(MainFormTest, InstallChecksInOrder)
{
    const QString agreement = QStringLiteral("请选阅读并同意《服务协议》和《隐私政策》");
    const QString space = QStringLiteral("磁盘空间不足。请先清理磁盘，或选择另一个磁盘。");
    const QString rights = QStringLiteral("您选择的安装目录没有写权限，请选择其他安装目录。");
    struct Case {
        const char* name;
        bool ticked;
        uint32_t needed;
        int32_t free;
        bool writable;
        QString toast; // empty: installing starts
    } cases[] = {
        {"agreement first, even with a missing folder", false, 450, -1, false, agreement},
        {"equal space is too little", true, 450, 450, true, space},
        {"space before rights", true, 450, 10, false, space},
        {"not writable", true, 450, 451, false, rights},
        {"451 free passes", true, 450, 451, true, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = makeForm();
        form->setInstallPath(QStringLiteral("/x/KoMeeting"), c.writable);
        form->setDiskSpace(c.needed, c.free);
        form->toast()->hide();
        if (c.ticked)
            form->form().btnChkbox->click();
        const size_t before = installActions(1);
        QTest::mouseClick(form->form().btnInstall, Qt::LeftButton);
        if (c.toast.isEmpty()) {
            ASSERT_TRUE(PumpUntil([&] { return form->pageState() == 1; }));
            EXPECT_TRUE(PumpUntil([&] { return installActions(1) == before + 1; }));
            EXPECT_FALSE(form->toast()->isVisible());
        } else {
            EXPECT_EQ(form->toast()->text(), c.toast);
            EXPECT_TRUE(form->toast()->isVisible());
            PumpFor(50);
            EXPECT_EQ(form->pageState(), 0);
            EXPECT_EQ(installActions(1), before);
        }
    }
}

TEST_F(MainFormTest, FolderChoiceAppendsTheProductFolder)
{
    struct Case {
        const char* answer;
        const char* path;
    } cases[] = {{"/", "/KoMeeting"}, {"/media/disk/Apps", "/media/disk/Apps/KoMeeting"},
                 {"/media//disk/", "/media/disk/KoMeeting"}};
    for (const auto& c : cases) {
        auto form = makeForm();
        QString start;
        form->setInstallPath(QStringLiteral("/before/KoMeeting"), true);
        form->setFolderDialog([&](QWidget*, const QString&, const QString& s) {
            start = s;
            return QString::fromLatin1(c.answer);
        });
        QTest::mouseClick(form->form().btnBrowserPath, Qt::LeftButton);
        EXPECT_EQ(start, "/before/KoMeeting");
        EXPECT_EQ(form->form().txtPath->text(), QString::fromLatin1(c.path));
        EXPECT_EQ(ipc->windowTitle(), QString::fromLatin1(c.path));
        EXPECT_FALSE(form->isWritable()) << "the setup answers for a new folder";
        EXPECT_GE(installActions(0), 1u);
    }
    auto form = makeForm();
    form->setFolderDialog([](QWidget*, const QString&, const QString&) { return QString(); });
    form->setInstallPath(QStringLiteral("/kept"), true);
    QTest::mouseClick(form->form().btnBrowserPath, Qt::LeftButton);
    EXPECT_EQ(form->form().txtPath->text(), "/kept") << "a cancelled dialog changes nothing";
}

TEST_F(MainFormTest, DisabledChoiceStillTakesThePathFromTheSetup)
{
    Global::SetDisableChoosePath(true);
    auto form = makeForm();
    EXPECT_FALSE(form->form().btnBrowserPath->isEnabled());
    form->setInstallPath(QStringLiteral("/from/setup"), true);
    EXPECT_EQ(form->form().txtPath->text(), "/from/setup");
}

TEST_F(MainFormTest, FoldShowsTheOptionsArea)
{
    auto form = makeForm();
    EXPECT_EQ(form->size(), QSize(476, 346));
    EXPECT_EQ(form->form().btnMore1->property("css").toString(), "down");
    EXPECT_GE(form->form().txtPath->y(), form->form().frame->height()) << "folded: the folder row lies outside";
    QTest::mouseClick(form->form().btnMore0, Qt::LeftButton);
    EXPECT_EQ(form->size(), QSize(476, 426));
    EXPECT_EQ(form->form().btnMore1->property("css").toString(), "up");
    EXPECT_LT(form->form().lblSpace->geometry().bottom(), form->form().frame->height());
    form->form().btnMore1->click();
    EXPECT_EQ(form->size(), QSize(476, 346));
}

// Only the programs of the install folder being installed to (found by
// their program's path) are asked about and ended, on the choose page's
// install and on an upgrade's direct start alike; a program of the same
// name in another install runs on.
TEST_F(MainFormTest, RunningProgramOfThisInstallIsAskedAboutAndEveryCopyEnded)
{
    km::test::TempDir dir;
    km::test::TempDir elsewhere;
    const std::string name = "KmInstRunning" + std::to_string(getpid());
    const std::string version = dir.file("3.0.0.4");
    fs::create_directories(version);
    const auto other = StartSleeperNamed(elsewhere.path(), name);
    for (const char* path : {"choose page", "upgrade"}) {
        for (const char* answer : {"btnCancel", "btnOK"}) {
            SCOPED_TRACE(std::string(path) + " " + answer);
            std::vector<std::unique_ptr<km::test::ChildProcess>> copies;
            for (int i = 0; i < 2; ++i)
                copies.push_back(StartSleeperNamed(version, name));
            auto form = makeForm();
            const size_t actionsBefore = installActions(1);
            MainForm::SetProgramsToEnd({QString::fromStdString(name), QStringLiteral("KmNoSuchProgram")});
            form->setInstallPath(QString::fromStdString(dir.path()), true);
            form->setDiskSpace(1, 2);
            form->form().btnChkbox->click();
            QString question;
            AnswerNextBox(QString::fromLatin1(answer), &question);
            if (std::string(path) == "upgrade")
                QMetaObject::invokeMethod(form.get(), [&] { form->startInstallDirectly(); }, Qt::QueuedConnection);
            else
                QTest::mouseClick(form->form().btnInstall, Qt::LeftButton);
            ASSERT_TRUE(PumpUntil([&] { return !question.isEmpty(); }));
            EXPECT_EQ(question, QStringLiteral("系统正在运行，是否关闭应用后继续安装？"));
            if (std::string(answer) == "btnCancel") {
                PumpFor(50);
                EXPECT_EQ(form->pageState(), 0);
                EXPECT_EQ(installActions(1), actionsBefore);
                EXPECT_EQ(copies[0]->wait(100), -1);
                for (auto& copy : copies) {
                    copy->kill(SIGKILL);
                    copy->wait(3000);
                }
            } else {
                ASSERT_TRUE(PumpUntil([&] { return form->pageState() == 1; }));
                EXPECT_EQ(copies[0]->wait(3000), 128 + SIGKILL);
                EXPECT_EQ(copies[1]->wait(3000), 128 + SIGKILL) << "not only the first found";
            }
            EXPECT_EQ(other->wait(100), -1) << "the same program of another install runs on";
        }
    }
    MainForm::SetProgramsToEnd({QStringLiteral("KmNoSuchProgram")});
}

TEST_F(MainFormTest, SelfTestProgressTwoPointsPerTickToTheCompletedPage)
{
    Global::SetSelfTest(true);
    Global::SetIPCWnd(0);
    auto form = makeForm();
    EXPECT_EQ(form->form().txtPath->text(), IPCmForm::FallbackInstallPath());
    EXPECT_TRUE(form->isWritable());
    EXPECT_EQ(form->form().lblSpace->text(), QStringLiteral("所需空间：1500MB 可用空间：10000MB"));
    form->startInstallDirectly();
    std::vector<int> seen;
    ASSERT_TRUE(PumpUntil(
        [&] {
            if (seen.empty() || seen.back() != form->progress())
                seen.push_back(form->progress());
            return form->progress() >= 10;
        },
        5000));
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_EQ(seen[i] % 2, 0) << "steps of 2";
    EXPECT_GT(form->form().lblProgressFg->width(), 16 - 1);
    ASSERT_TRUE(PumpUntil([&] { return form->pageState() == 2; }, 10000));
    EXPECT_EQ(form->progress(), 100);
    EXPECT_EQ(form->form().lblInstalling->text(), QStringLiteral("安装完成"));
    EXPECT_TRUE(form->form().btnStartup->isVisibleTo(form.get()));
    QTest::mouseClick(form->form().btnClose, Qt::LeftButton);
    EXPECT_EQ(exits, std::vector<int>{0}) << "closing the completed page asks nothing";
}

TEST_F(MainFormTest, ConfirmedCloseCancelsAndQuitsLater)
{
    auto form = makeForm();
    AnswerNextBox(QStringLiteral("btnCancel"));
    QTest::mouseClick(form->form().btnClose, Qt::LeftButton);
    platform::PumpMessages(0);
    EXPECT_TRUE(setupWindow.received(WM_CANCEL_INSTALL).empty());
    EXPECT_TRUE(laters.empty());
    QString line;
    AnswerNextBox(QStringLiteral("btnOK"), &line);
    QTest::mouseClick(form->form().btnClose, Qt::LeftButton);
    EXPECT_EQ(line, QStringLiteral("确定退出安装吗？"));
    EXPECT_TRUE(PumpUntil([&] {
        platform::PumpMessages(0);
        return setupWindow.received(WM_CANCEL_INSTALL).size() == 1;
    }));
    EXPECT_EQ(laters, std::vector<int>{1000});
}

} // namespace

TEST(ProgramsToEndTest, TheDefaultSetNamesThisSystemsPrograms)
{
    // Each program the set stands for, as this system names it.
    const QStringList expected = {QStringLiteral("KoMeeting"),        QStringLiteral("SlatehostV1"),
                                  QStringLiteral("Slatehost"),        QStringLiteral("UpLoadLogFileZip"),
                                  QStringLiteral("KoMeetingSvc"),     QStringLiteral("MeetingManager")};
    EXPECT_EQ(MainForm::DefaultProgramsToEnd(), expected);
    // The ones this tree builds are really there under that name: the
    // processes of a version folder about to be replaced.
    for (const char* built : {"Slatehost", "SlatehostV1", "KoMeetingSvc", "MeetingManager"})
        EXPECT_TRUE(std::filesystem::exists(km::test::binDir() + "/" + built)) << built;
}
