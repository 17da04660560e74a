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
#include "mainuimeetingplannedwgt.h"
#include "mainuimeetingwgt.h"
#include "mainuinavwgt.h"
#include "mainuisettingwgt.h"
#include "qglobaldata.h"
#include "../testenv.h"
#include "velmoraappmanager.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/datamanager.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <localcloud/cloudhttp.h>
#include <localcloud/localcloudscript.h>
#include <testsupport/temphome.h>

#include <QApplication>
#include <QDateTime>
#include <QComboBox>
#include <QListWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolTip>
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

// A recurring series reached from the list by real clicks: its detail page
// shows the series' rule with the link to its occurrences beside it, and
// the occurrences page shows the rule in its header and the occurrences.
TEST_F(ScreensTest, RecurringAppointmentPagesAfterRealClicks)
{
    SignIn();
    const int64_t self = CKoAccountHelper::GetInstance().GetLoginUserIntCustomerID();
    const int64_t week = 7LL * 24 * 3600 * 1000;
    const int64_t first = (QDateTime::currentMSecsSinceEpoch() / 60000 + 2 * 24 * 60) * 60000;
    const QString rule = QStringLiteral("每周（周一）");
    for (int i = 0; i < 3; ++i) {
        Json::Value body, reply;
        body["customer_id"] = static_cast<Json::Int64>(self);
        body["theme"] = "周例会";
        body["start_time"] = static_cast<Json::Int64>(first + i * week);
        body["end_time"] = static_cast<Json::Int64>(first + i * week + 3600000);
        body["meeting_id_type"] = 1;
        body["recurrence"] = rule.toStdString();
        body["recurrence_end_time"] = static_cast<Json::Int64>(first + 2 * week + 86400000);
        body["extra_text"] = "series-screens";
        ASSERT_EQ(localcloud::PostJson("/meeting/addAppointment", body, reply, 15000,
                                       localcloud::BearerHeader(CKoAccountHelper::GetInstance().GetAppToken())),
                  200);
        ASSERT_EQ(reply["code"].asInt(), 0);
    }
    Present(main);
    MainUiMeetingWgt* home = main->HomePage();
    // The list is fetched when the page comes up: another page first.
    ASSERT_TRUE(screens::Click(static_cast<QWidget*>(home->Button(1))));
    ASSERT_TRUE(screens::Click(static_cast<QWidget*>(home->Button(0))));
    MainUiMeetingPlannedWgt* row = nullptr;
    ASSERT_TRUE(SpinUntil([&] {
                    for (auto* r : main->findChildren<MainUiMeetingPlannedWgt*>())
                        if (r->isVisible())
                            row = r;
                    return row != nullptr;
                }, 15000)) << "the series is not listed";
    ASSERT_TRUE(screens::Click(row));
    QLabel* shownRule = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (shownRule = Shown<QLabel>(main, "lbCycleInfo")) != nullptr; }, 15000))
        << "the detail page shows no recurrence";
    EXPECT_EQ(shownRule->text(), rule);
    QPushButton* link = Shown<QPushButton>(main, "pbOpenCycleInfo");
    ASSERT_NE(link, nullptr) << "no link to the occurrences";
    EXPECT_GE(link->x(), shownRule->x() + shownRule->width()) << "the link lies over the rule";
    Picture(main, QStringLiteral("main-schedule-detail-recurring"), NavPictures(main));

    ASSERT_TRUE(screens::Click(link));
    QListWidget* list = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (list = Shown<QListWidget>(main, "listContent")) && list->count() >= 2; },
                          15000))
        << "the occurrences page lists nothing";
    bool ruleShown = false;
    for (QLabel* label : main->findChildren<QLabel*>())
        ruleShown = ruleShown || (label->isVisible() && label->text() == rule);
    EXPECT_TRUE(ruleShown) << "the occurrences page does not show the rule";
    Picture(main, QStringLiteral("main-meeting-cycle"), NavPictures(main));
}

// A meeting joined before: the join page offers its number, drawn once.
// The name field below has the same font and padding: the same digits in
// it are the measure of one drawing.
TEST_F(ScreensTest, JoinPageShowsTheRememberedNumberOnce)
{
    SignIn();
    const QString number = QStringLiteral("83123456");
    ASSERT_TRUE(DataManager::GetInstance().InsertMeetingHistoryRecord(
        number, QString::fromStdString(CKoAccountHelper::GetInstance().GetCustomerId())));
    Present(main);
    ASSERT_TRUE(screens::Click(static_cast<QWidget*>(main->HomePage()->Button(1))));
    auto* box = Shown<QComboBox>(main, "cbxMeetingNumber");
    auto* name = Shown<QLineEdit>(main, "leMeetingName");
    ASSERT_NE(box, nullptr);
    ASSERT_NE(name, nullptr);
    ASSERT_EQ(box->currentText(), number) << "the remembered number is not offered";
    name->setText(number);
    // A click on the page's empty part takes the focus (and the cursor) away.
    QWidget* page = Shown<QWidget>(main, "MainUIMeetingJoinWgt");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(screens::Click(page, QPoint(40, page->height() - 40)));
    ASSERT_TRUE(SpinUntil([&] { return !box->hasFocus() && !box->lineEdit()->hasFocus() && !name->hasFocus(); }));
    Picture(main, QStringLiteral("main-join-history"), NavPictures(main));
    ASSERT_TRUE(screens::ParkPointer());
    const QImage screen = screens::Settle(main);
    ASSERT_FALSE(screen.isNull());
    // The text parts: inside the borders, left of the box's arrow.
    auto textArea = [](QWidget* field) {
        return QRect(field->mapToGlobal(QPoint(2, 2)), QSize(field->width() - 34, field->height() - 4));
    };
    const int once = screens::InkIn(screen, textArea(name), qRgb(255, 255, 255));
    const int shown = screens::InkIn(screen, textArea(box), qRgb(255, 255, 255));
    ASSERT_GT(once, 40) << "the name field shows no digits";
    EXPECT_GT(shown, once * 3 / 4) << "the number field shows less than the number";
    EXPECT_LT(shown, once * 5 / 4) << "the number field shows the number drawn more than once (" << shown
                                   << " drawn pixels against " << once << ")";
}

// The remembered numbers' list lights the row under the pointer; once the
// pointer has left the list, no row stays lit.
TEST_F(ScreensTest, JoinPageNumberListForgetsTheHoverWhenThePointerLeaves)
{
    SignIn();
    for (const char* number : {"83123456", "83123457"})
        ASSERT_TRUE(DataManager::GetInstance().InsertMeetingHistoryRecord(
            QString::fromLatin1(number), QString::fromStdString(CKoAccountHelper::GetInstance().GetCustomerId())));
    Present(main);
    ASSERT_TRUE(screens::Click(static_cast<QWidget*>(main->HomePage()->Button(1))));
    auto* box = Shown<QComboBox>(main, "cbxMeetingNumber");
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(screens::Click(box, QPoint(box->width() - 12, box->height() / 2)));
    QWidget* list = nullptr;
    ASSERT_TRUE(SpinUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->inherits("MeetingRoomComboxList"))
                list = top;
        return list != nullptr;
    })) << "the list did not open";
    ASSERT_TRUE(screens::ParkPointer());
    const QImage before = screens::Settle(list);
    ASSERT_FALSE(before.isNull());
    const QRect area = list->geometry();
    // Down over every row and off the list at its bottom.
    const int x = area.left() + area.width() / 3;
    ASSERT_TRUE(screens::MovePointerTo(QPoint(x, area.top() + 2)));
    bool lit = false;
    ASSERT_TRUE(screens::MovePointerTo(QPoint(x, area.bottom() + 30), 4, [&] {
        lit = lit || screens::GrabScreen().copy(area) != before.copy(area);
        return true;
    }));
    EXPECT_TRUE(lit) << "no row lit under the pointer";
    ASSERT_TRUE(screens::ParkPointer());
    // A row's tip, if one came up on the way, goes with the pointer.
    ASSERT_TRUE(SpinUntil([] { return !QToolTip::isVisible(); }));
    const QImage after = screens::Settle(list);
    ASSERT_FALSE(after.isNull());
    ASSERT_TRUE(list->isVisible());
    screens::SavePicture(list, after, QStringLiteral("main-join-history-list"));
    int changed = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x2 = area.left(); x2 <= area.right(); ++x2)
            changed += before.pixel(x2, y) != after.pixel(x2, y) ? 1 : 0;
    EXPECT_EQ(changed, 0) << "a row stays lit after the pointer left the list";
}

} // namespace
