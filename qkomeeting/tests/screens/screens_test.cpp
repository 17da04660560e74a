// Every window and page a user reaches, read back from the X server after
// real clicks and checked for what a user notices first: a widget that is
// not drawn, text cut off, an icon in the colour behind it. The pictures
// stay in build/screens/<page>.png.
#include "screensfixture.h"

#include "appdlgbase.h"
#include "appauthcodelogindlg.h"
#include "applogindlg.h"
#include "apploginwgt.h"
#include "dlgprofileenterprise.h"
#include "selectbutton.h"
#include "ckosignallistener.h"
#include "mainuidlg.h"
#include "mainuimeetingwgt.h"
#include "mainuinavwgt.h"
#include "mainuisettingwgt.h"
#include "qglobaldata.h"
#include "../testenv.h"
#include "velmoraappmanager.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <localcloud/localcloudscript.h>
#include <testsupport/temphome.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

using namespace screens;

TEST_F(ScreensTest, StartUpPages)
{
    const struct {
        int message;
        const char* page;
    } pages[] = {
        {65544, "startup"},      {65540, "login-password"},  {65541, "login-sms"},      {65543, "register"},
        {65547, "reset-password"}, {65553, "enterprise"},    {65545, "guest-join"},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.page);
        start->slotDlgManage(p.message, 0);
        Present(start);
        Picture(start, QString::fromLatin1(p.page));
    }
}

TEST_F(ScreensTest, QrCodeFormHasAVisibleWayBack)
{
    start->slotDlgManage(65540, 0);
    Present(start);
    // The corner switch of the password form, clicked as a user would.
    auto* corner = start->LoginPage()->LoginForm()->findChild<QPushButton*>(QStringLiteral("switchLoginButton"));
    ASSERT_NE(corner, nullptr);
    ASSERT_TRUE(screens::Click(corner));
    ASSERT_TRUE(SpinUntil([&] { return !start->LoginPage()->LoginForm()->isVisible(); }));
    Picture(start, QStringLiteral("login-qrcode"));
}

TEST_F(ScreensTest, MainWindowPagesAfterRealClicks)
{
    SignIn();
    Present(main);
    MainUiMeetingWgt* home = main->HomePage();
    const char* names[] = {"main-mymeetings", "main-join", "main-start", "main-schedule", "main-assistant", "main-sharescreen"};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(names[i]);
        QWidget* button = static_cast<QWidget*>(home->Button(i));
        if (!button || !button->isVisible())
            continue;
        ASSERT_TRUE(screens::Click(button));
        Picture(main, QString::fromLatin1(names[i]), NavPictures(main));
        if (i != 3)
            continue;
        // The start date's picker opens over the form; the start time stays.
        QLineEdit* date = Shown<QLineEdit>(main, "lineEditFromDate");
        QLineEdit* time = Shown<QLineEdit>(main, "lineEditFromTime");
        ASSERT_NE(date, nullptr);
        ASSERT_NE(time, nullptr);
        const QString before = time->text();
        ASSERT_TRUE(screens::Click(date));
        Picture(main, QStringLiteral("main-schedule-picker"), NavPictures(main));
        EXPECT_EQ(time->text(), before) << "opening the date picker keeps the start time";
        EXPECT_FALSE(before.isEmpty());
    }
    // Back to the list after another page: what did not change must still be drawn.
    ASSERT_TRUE(screens::Click(static_cast<QWidget*>(home->Button(0))));
    Picture(main, QStringLiteral("main-after-pages"), NavPictures(main));
}

TEST_F(ScreensTest, SettingsPagesAfterRealClicks)
{
    SignIn();
    Present(main);
    ASSERT_TRUE(screens::Click(static_cast<QWidget*>(main->NavBar()->SettingButton())));
    MainUISettingWgt* settings = main->SettingPage();
    ASSERT_TRUE(SpinUntil([&] { return settings->isVisible(); }));
    for (int i = 0; i < 16; ++i) {
        QWidget* item = static_cast<QWidget*>(settings->Item(i));
        if (!item)
            break;
        if (!item->isVisible())
            continue;
        ASSERT_TRUE(screens::Click(item));
        Picture(main, QStringLiteral("settings-%1").arg(i), NavPictures(main));
    }
    // Back to the meetings: the navigation bar and left column come back whole.
    ASSERT_TRUE(screens::Click(static_cast<QWidget*>(main->NavBar()->MeetingButton())));
    Picture(main, QStringLiteral("main-after-settings"), NavPictures(main));
}

} // namespace
