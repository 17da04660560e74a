// The quit answer of the close question ends the process: it runs in a
// child copy of this test program, which the test watches from outside.
#include "mainui_close.h"
#include "testenv.h"

#include "testhooks.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/ckoassistanthelper.h>
#include <testsupport/childprocess.h>

#include <QApplication>
#include <QDir>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kChildVariable = "KM_TEST_MAINUI_CLOSE_QUIT_DIR";

// In the child (the variable names its program folder) the quit answer is
// given before the test it was asked to run; a child still alive after it
// says so.
class QuitChildEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        const char* dir = std::getenv(kChildVariable);
        if (!dir)
            return;
        static int argc = 1;
        static char name[] = "KoMeeting_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QApplication(argc, argv);
        komeeting_test::ResetGlobal();
        komeeting_test::SetProgramPath(QString::fromLocal8Bit(dir));
        QDir().mkpath(QString::fromLocal8Bit(dir) + QStringLiteral("/user_data"));
        CGlobal& global = CGlobal::Instance();
        global.SetFirstCloseApp(true);
        global.SetMiniOrExit(false);
        auto* dialog = new mainui_close();
        dialog->show();
        std::printf("quitting\n");
        std::fflush(stdout);
        dialog->findChild<QPushButton*>(QStringLiteral("pbExit"))->click();
        std::printf("still running\n");
        std::fflush(stdout);
        std::_Exit(7);
    }
};

::testing::Environment* const g_quitChild = ::testing::AddGlobalTestEnvironment(new QuitChildEnvironment);

class RecordingGray final : public GrayProvider {
public:
    void mainUiGrayWindow() override { ++grey; }
    void mainUiDisableGrayWindow() override { ++clear; }
    int grey = 0;
    int clear = 0;
};

class MainUiCloseQuitTest : public ::testing::Test, public ClientFixture {};

} // namespace

TEST_F(MainUiCloseQuitTest, QuitRecordsTheAnswerAndEndsTheProcess)
{
    CGlobal::Instance().SetFirstCloseApp(true);
    CGlobal::Instance().SetMiniOrExit(false);
    CGlobal::FlushSettings();
    ASSERT_TRUE(CGlobal::Instance().JudgeFirstCloseApp());

    km::test::ChildProcess::Options options;
    options.environment = {{kChildVariable, ProgramDir().toStdString()}, {"QT_QPA_PLATFORM", "offscreen"}};
    km::test::ChildProcess child(QCoreApplication::applicationFilePath().toStdString(), {"--gtest_filter=MainUiCloseQuitTest.MainWindowIsGreyWhileTheQuestionShows"},
                                 options);
    ASSERT_TRUE(child.started());
    std::string line;
    std::vector<std::string> lines;
    while (child.readLine(line, 20000))
        lines.push_back(line);
    EXPECT_EQ(child.wait(20000), 0);
    // The test framework's own lines come first; the process ends at the answer.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "quitting");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "still running"), 0);

    // What the child stored, read back from its files.
    komeeting_test::ResetGlobal();
    komeeting_test::SetProgramPath(ProgramDir());
    CGlobal& global = CGlobal::Instance();
    EXPECT_FALSE(global.JudgeFirstCloseApp());
    global.m_bMiniOrExit = false;
    global.LoadLocalGeneralMiniOrExit();
    EXPECT_TRUE(global.m_bMiniOrExit);
}

TEST_F(MainUiCloseQuitTest, MainWindowIsGreyWhileTheQuestionShows)
{
    RecordingGray main;
    CGlobal::Instance().m_pGrayProvider = &main;
    {
        mainui_close dialog;
        EXPECT_EQ(main.grey, 0);
        dialog.show();
        EXPECT_EQ(main.grey, 1);
        EXPECT_EQ(main.clear, 0);
        dialog.findChild<QPushButton*>(QStringLiteral("pbCancel"))->click();
        EXPECT_EQ(main.clear, 1);
        dialog.show();
        dialog.findChild<QPushButton*>(QStringLiteral("pbHide"))->click();
        EXPECT_EQ(main.grey, 2);
        EXPECT_EQ(main.clear, 2);
    }
    CGlobal::Instance().m_pGrayProvider = nullptr;
    mainui_close alone; // without a main window nothing is greyed
    alone.show();
    alone.hide();
    EXPECT_EQ(main.grey, 2);
}
