/*
 * Drives the question shown at the first close of the main window and checks what each answer
 * leaves behind. Every round resets the stored close settings, opens the dialog, clicks one button
 * and then compares the settings, the signals and the visibility. The settings live in one global
 * object shared by all tests, so they must be reset before the dialog is built.
 */
#include "mainui_close.h"
#include "qglobaldata.h"
#include "testenv.h"

#include <komeetingdll/cglobal.h>

#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class MainUiCloseTest : public ::testing::Test, public ClientFixture {};

// The stored close behaviour, read back from the settings file once the
// settings writer has written it.
bool StoredMiniOrExit()
{
    CGlobal::FlushSettings();
    CGlobal& global = CGlobal::Instance();
    // Flipped first so that a load that changes nothing is caught: it would return the opposite of
    // the value that was set.
    global.m_bMiniOrExit = !global.m_bMiniOrExit;
    global.LoadLocalGeneralMiniOrExit();
    return global.m_bMiniOrExit;
}

TEST_F(MainUiCloseTest, AnswersAreRecordedAndCancelRecordsNothing)
{
    struct Case {
        const char* button;
        bool answered;     // the first close counts as answered
        int startUpHidden; // sigHideAppDlgBase emitted (nobody is logged on)
    };
    // pbExit has no row because it ends the process; that answer is tried in a child process
    // instead.
    const Case cases[] = {
        {"pbCancel", false, 0},
        {"pbClose", false, 0},
        {"pbHide", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        CGlobal& global = CGlobal::Instance();
        global.SetFirstCloseApp(true);
        // Starts from "closing quits", so only an answer that really stores something can turn it
        // to false.
        global.SetMiniOrExit(true);
        ASSERT_TRUE(global.JudgeFirstCloseApp());

        mainui_close dialog;
        QSignalSpy hideMain(&dialog, &mainui_close::sigHideMainui);
        QSignalSpy hideStartUp(QGlobalData::Instance(), &QGlobalData::sigHideAppDlgBase);
        dialog.show();
        ASSERT_TRUE(dialog.isVisible());
        dialog.findChild<QPushButton*>(QLatin1String(c.button))->click();

        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(global.JudgeFirstCloseApp(), !c.answered);
        // Hiding stores "closing hides"; the others leave "closing quits".
        EXPECT_EQ(StoredMiniOrExit(), !c.answered);
        EXPECT_EQ(hideStartUp.count(), c.startUpHidden);
        EXPECT_EQ(hideMain.count(), 0);
    }
}

TEST_F(MainUiCloseTest, FormAndLook)
{
    mainui_close dialog;
    EXPECT_EQ(dialog.size(), QSize(400, 216));
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(dialog.windowTitle(), CGlobal::Instance().GetAppName());
    EXPECT_TRUE(dialog.styleSheet().contains(QStringLiteral("#5998FF")));
    struct Text {
        const char* button;
        const char* text;
        QRect geometry;
    };
    // The buttons share the 400 pixel width evenly: 20 + 112 + 12 = 144, 144 + 112 + 12 = 268, and
    // 268 + 112 = 380 leaves 20 at the right.
    const Text texts[] = {
        {"pbCancel", "取消", {20, 162, 112, 34}},
        {"pbExit", "退出程序", {144, 162, 112, 34}},
        {"pbHide", "隐藏到任务栏", {268, 162, 112, 34}},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.button);
        auto* b = dialog.findChild<QPushButton*>(QLatin1String(t.button));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), QString::fromUtf8(t.text));
        EXPECT_EQ(b->geometry(), t.geometry);
    }
}

} // namespace
