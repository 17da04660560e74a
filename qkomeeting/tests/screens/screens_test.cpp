// Every window and page a user reaches, read back from the X server after
// real clicks and checked for what a user notices first: a widget that is
// not drawn, text cut off, an icon in the colour behind it. The pictures
// stay in build/screens/<page>.png.
#include "screensfixture.h"

#include "appdlgbase.h"
#include "appauthcodelogindlg.h"
#include "appauthcodewgt.h"
#include "tiphook.h"
#include "account_internal.h"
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
#include "loginmsgids.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/datamanager.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <wire/cloudhttp.h>
#include <wire/cloudlocator.h>
#include <localcloud/localcloudscript.h>
#include <testsupport/childprocess.h>
#include <testsupport/netlab.h>
#include <testsupport/scopedenv.h>
#include <testsupport/temphome.h>

#include <QApplication>
#include <QDateTime>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QToolTip>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

using namespace screens;

// The start-up window's pages, each asked for as the client asks for it:
// the start page's own buttons through the window's page manager, the other
// login pages through the hub's page requests.
struct StartUpPage {
    const char* page;
    int message;
    bool fromHub;
    Shows must;
};

const StartUpPage kStartUpPages[] = {
    {"startup", APP_MSG_SHOW_STARTUP, false,
     {{"velmoraLogoLabel", "velmoraTextLabel", "joinMeetingButton", "loginButton"},
      {QStringLiteral("加入会议"), QStringLiteral("登录/注册")}}},
    {"login-password", APP_MSG_SHOW_LOGIN, false,
     {{"loginLabel", "accountEdit", "passwordEdit", "loginButton", "keepLoginCheck", "forgetPasswordButton",
       "switchLoginButton", "pushButtonCodeLogin", "pushButtonRegister"},
      {QStringLiteral("账号登录"), QStringLiteral("登录"), QStringLiteral("请输入账号"), QStringLiteral("请输入密码")}}},
    {"login-sms", APP_MSG_SHOW_AUTHCODE_LOGIN, false,
     {{"authCodeLabel", "phoneNumberEdit", "authCodeEdit", "authCodeButton", "loginButton", "pushButtonLogin"},
      {QStringLiteral("验证码登录"), QStringLiteral("获取验证码"), QStringLiteral("请输入手机号")}}},
    {"register", APP_MSG_SHOW_REGISTER, false,
     {{"labelTitle", "lineEditPhone", "lineEditVerificationCode", "pushButtonVerificationCode", "pushButtonRegister"},
      {QStringLiteral("注册"), QStringLiteral("获取验证码"), QStringLiteral("请输入验证码")}}},
    {"reset-password", APP_MSG_SHOW_FETCH_PASSWORD, true,
     {{"mainTitleLabel", "phoneNumberEdit", "authCodeEdit", "authCodeButton", "newPasswordEdit", "newPasswordEdit_2",
       "submitButton"},
      {QStringLiteral("找回密码"), QStringLiteral("请输入新密码"), QStringLiteral("提交")}}},
    {"enterprise", APP_MSG_SHOW_ENTERPRISE_LOGIN, true,
     {{"labelOALogin", "labelCompany", "accountEdit", "passwordEdit", "loginButton", "pushButtonLogin"},
      {QStringLiteral("企业账号登录"), QStringLiteral("所属企业"), QStringLiteral("登录")}}},
    {"guest-join", APP_MSG_SHOW_JOIN, false,
     {{"labelTitle", "comboBox", "lineEditMeetingName", "checkBoxMicrophone", "checkBoxCamera",
       "pushButtonJoinMeeting"},
      {QStringLiteral("加入会议"), QStringLiteral("请设置您在会议中的名字"), QStringLiteral("麦克风")}}},
};

// The main window's pages, in the order of the left column's buttons.
struct HomePage {
    const char* page;
    Shows must;
};
const HomePage kHomePages[] = {
    {"main-mymeetings",
     {{"plannedMeetingsButton", "meetingsHistoryButton", "meetingsScrollArea"},
      {QStringLiteral("待参会"), QStringLiteral("历史会议")}}},
    {"main-join",
     {{"lblJoinMeeting", "lblMeetingNumber", "cbxMeetingNumber", "leMeetingName", "ckxMicrophone", "ckxCamera",
       "pbJoinMeeting"},
      {QStringLiteral("请输入您要加入的会议号"), QStringLiteral("加入会议")}}},
    {"main-start",
     {{"lblStartMeeting", "lblMeetingNo", "leMeetingPassword", "leMeetingName", "pushButtonAdvance", "pbStartMeeting"},
      {QStringLiteral("发起会议"), QStringLiteral("入会密码"), QStringLiteral("高级设置")}}},
    {"main-schedule",
     {{"labelTitle", "scrollAreaAppoint", "lineEditTitle", "lineEditFromDate", "lineEditFromTime", "lineEditEndDate",
       "comboBoxMeetingNo"},
      {QStringLiteral("预约会议"), QStringLiteral("会议主题"), QStringLiteral("开始时间"), QStringLiteral("结束时间")}}},
    {"main-sharescreen",
     {{"lblScreenShare", "lblScreenCode", "pbStartScreenShare", "leScreenCode"},
      {QStringLiteral("开始共享"), QStringLiteral("请输入6位投屏码")}}},
    {"main-assistant", {{"labelCtrl", "pushButtonControlAssistant", "widgetAssistInfo"}, {QStringLiteral("打开会控助手")}}},
};

// The settings pages by their place in the left column.
const std::map<int, Shows> kSettingsPages = {
    {0, {{"frameGeneral", "checkBoxVoiceActive", "checkBoxAutoStart"}, {}}},
    {1, {{"btnViewRights"}, {QStringLiteral("个人会议室"), QStringLiteral("查看权益")}}},
    {2,
     {{"labelMainUiSettingAudio", "comboBox_speaker", "comboBox_mic", "chkSpeakerPushButton",
       "chkMicrophonePushButton", "comboBox_speakMode", "label_grade_00", "label_grade_18"},
      {QStringLiteral("音频输出"), QStringLiteral("音频输入"), QStringLiteral("检测扬声器"), QStringLiteral("发言模式")}}},
    {3, {{"wgtVideo", "lblVideoImage"}, {}}},
    {5, {{"lblFilePath", "cbxSavedPath"}, {QStringLiteral("文件保存路径")}}},
    {6, {{"label_icon", "labelKolo", "label_version"}, {QStringLiteral("版本号")}}},
    {7, {{"labelFeedback", "labelQuestion"}, {QStringLiteral("会议中遇到什么问题")}}},
};

// Every page of the main window keeps its navigation and left column.
Shows WithNav(Shows must)
{
    must.widgets << QStringLiteral("profileButton") << QStringLiteral("meetingButton2")
                 << QStringLiteral("settingButton2");
    return must;
}

// The shown window of the start-up family (the password reset is a window
// of its own).
QWidget* ShownStartUpWindow(AppDlgBase* start)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && (top == start || top->inherits("AppFetchPasswordDlg")))
            return top;
    return start;
}

void OpenStartUpPage(AppDlgBase* start, const StartUpPage& p)
{
    if (p.fromHub)
        emit QGlobalData::Instance()->sigAppUIMsg(p.message, nullptr);
    else
        start->slotDlgManage(p.message, 0);
    QCoreApplication::processEvents();
}

TEST_F(ScreensTest, StartUpPages)
{
    for (const StartUpPage& p : kStartUpPages) {
        SCOPED_TRACE(p.page);
        OpenStartUpPage(start, p);
        QWidget* window = ShownStartUpWindow(start);
        Present(window);
        Picture(window, QString::fromLatin1(p.page), p.must);
    }
}

// The page check's own test: the password page as it stands passes; the same
// page with one of its widgets hidden, with one covered by a plain patch (a
// half-drawn page) or wholly blanked must not.
TEST_F(ScreensTest, ThePageCheckFailsAHiddenACoveredWidgetAndABlankPage)
{
    const StartUpPage& p = kStartUpPages[1];
    OpenStartUpPage(start, p);
    QWidget* window = ShownStartUpWindow(start);
    Present(window);
    const auto check = [&] {
        EXPECT_TRUE(ParkPointer());
        const QImage screen = Settle(window);
        EXPECT_FALSE(screen.isNull());
        return CheckShows(window, screen, p.must);
    };
    const auto names = [](const std::vector<Fault>& faults) {
        QStringList out;
        for (const Fault& f : faults)
            out << f.kind + QLatin1Char(' ') + f.widget;
        return out;
    };
    ASSERT_TRUE(check().empty()) << Describe(check()).toStdString();

    QWidget* button = Shown<QWidget>(window, "loginButton");
    ASSERT_NE(button, nullptr);
    button->hide();
    QStringList found = names(check());
    button->show();
    EXPECT_TRUE(found.filter(QStringLiteral("missing loginButton")).size() == 1) << found.join(QLatin1Char(';')).toStdString();

    // A patch of the page's own colour over the account field: Qt still
    // calls it shown; only the pixels tell.
    QWidget* field = Shown<QWidget>(window, "accountEdit");
    ASSERT_NE(field, nullptr);
    QWidget patch(field->parentWidget());
    patch.setGeometry(field->geometry().adjusted(-2, -2, 2, 2));
    patch.setAutoFillBackground(true);
    QPalette white = patch.palette();
    white.setColor(QPalette::Window, Qt::white);
    patch.setPalette(white);
    patch.show();
    patch.raise();
    found = names(check());
    EXPECT_TRUE(field->isVisible());
    EXPECT_FALSE(found.filter(QStringLiteral("accountEdit")).isEmpty()) << found.join(QLatin1Char(';')).toStdString();
    EXPECT_FALSE(found.filter(QStringLiteral("text 请输入账号")).isEmpty()) << found.join(QLatin1Char(';')).toStdString();
    patch.hide();

    // The whole page blanked.
    QWidget blank(window);
    blank.setGeometry(window->rect());
    blank.setAutoFillBackground(true);
    blank.setPalette(white);
    blank.show();
    blank.raise();
    const std::vector<Fault> faults = check();
    found = names(faults);
    blank.hide();
    EXPECT_FALSE(found.filter(QStringLiteral("blank ")).isEmpty()) << found.join(QLatin1Char(';')).toStdString();
    EXPECT_GE(faults.size(), p.must.widgets.size()) << "every named widget of a blank page is blank";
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
    Picture(start, QStringLiteral("login-qrcode"),
            {{"qrCodeLoginLabel", "qrCodeImage", "qrCodeLabel", "switchLoginButton"},
             {QStringLiteral("微信扫码登录"), QStringLiteral("扫描二维码登录更便捷")}});
}

TEST_F(ScreensTest, MainWindowPagesAfterRealClicks)
{
    SignIn();
    Present(main);
    MainUiMeetingWgt* home = main->HomePage();
    for (int i = 0; i < int(std::size(kHomePages)); ++i) {
        const HomePage& p = kHomePages[i];
        SCOPED_TRACE(p.page);
        QWidget* button = static_cast<QWidget*>(home->Button(i));
        ASSERT_TRUE(button && button->isVisible()) << "the left column offers no " << p.page;
        ASSERT_TRUE(screens::Click(button));
        Picture(main, QString::fromLatin1(p.page), WithNav(p.must), NavPictures(main));
        if (i != 3)
            continue;
        // The start date's picker opens over the form; the start time stays.
        QLineEdit* date = Shown<QLineEdit>(main, "lineEditFromDate");
        QLineEdit* time = Shown<QLineEdit>(main, "lineEditFromTime");
        ASSERT_NE(date, nullptr);
        ASSERT_NE(time, nullptr);
        const QString before = time->text();
        ASSERT_TRUE(screens::Click(date));
        QWidget* picker = nullptr;
        ASSERT_TRUE(SpinUntil([&] { return (picker = Shown<QWidget>(main, "SelectDateTimeWidget")) != nullptr; }))
            << "the date picker did not open";
        // The form beneath where the picker leaves it in sight, and the
        // picker: a pop-up of its own.
        Shows beneath = WithNav(p.must);
        const QRect over(picker->mapToGlobal(QPoint(0, 0)), picker->size());
        const auto under = [&](const QWidget* w) {
            return over.intersects(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
        };
        QStringList inSight;
        for (const QString& name : beneath.widgets) {
            const QWidget* w = Shown<QWidget>(main, name.toLatin1().constData());
            if (!w || !under(w))
                inSight << name;
        }
        beneath.widgets = inSight;
        QStringList saidInSight;
        for (const QString& text : beneath.texts) {
            bool hidden = false;
            for (const QWidget* w : main->findChildren<QWidget*>())
                hidden = hidden || (w->isVisible() && screens::SaidBy(w) == text && under(w));
            if (!hidden)
                saidInSight << text;
        }
        beneath.texts = saidInSight;
        Picture(main, QStringLiteral("main-schedule-picker"), beneath, NavPictures(main));
        Picture(picker, QStringLiteral("main-schedule-picker-popup"),
                {{"labelYearMonth", "widgetMonthDay", "widgetHour", "widgetMinute", "pushButtonOK"},
                 {QStringLiteral("确定"), QStringLiteral("现在"), QStringLiteral("清空")}});
        EXPECT_EQ(time->text(), before) << "opening the date picker keeps the start time";
        EXPECT_FALSE(before.isEmpty());
    }
    // Back to the list after another page: what did not change must still be drawn.
    ASSERT_TRUE(screens::Click(static_cast<QWidget*>(home->Button(0))));
    Picture(main, QStringLiteral("main-after-pages"), WithNav(kHomePages[0].must), NavPictures(main));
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
        const auto page = kSettingsPages.find(i);
        ASSERT_NE(page, kSettingsPages.end()) << "settings page " << i << " has no list of what it shows";
        Picture(main, QStringLiteral("settings-%1").arg(i), WithNav(page->second), NavPictures(main));
        // Every page lies on the window's white, as its header does; a page
        // left to the palette's grey shows as a grey block under it.
        QWidget* content = settings->findChild<QWidget*>(QStringLiteral("subNavContentStackedWidget"));
        ASSERT_NE(content, nullptr);
        const QImage screen = GrabScreen();
        // The band of the page's title: below it a page may hold a dark
        // camera preview.
        const QRect r = QRect(content->mapToGlobal(QPoint(0, 0)), QSize(content->width(), 60)) & screen.rect();
        std::map<QRgb, int> colours;
        for (int y = r.top(); y <= r.bottom(); y += 2)
            for (int x = r.left(); x <= r.right(); x += 2)
                ++colours[screen.pixel(x, y) & 0xffffffu];
        ASSERT_FALSE(colours.empty());
        const QRgb fill = std::max_element(colours.begin(), colours.end(), [](const auto& a, const auto& b) {
                              return a.second < b.second;
                          })->first;
        EXPECT_EQ(fill, 0xffffffu) << "settings page " << i << " lies on #" << QString::number(fill, 16).toStdString()
                                   << ", not the window's white";
    }
    // Back to the meetings: the navigation bar and left column come back whole.
    ASSERT_TRUE(screens::Click(static_cast<QWidget*>(main->NavBar()->MeetingButton())));
    Picture(main, QStringLiteral("main-after-settings"), WithNav(kHomePages[0].must), NavPictures(main));
}

// The profile card from the navigation bar's picture, as a user opens it:
// its buttons are styled by the card's sheet (no grey default buttons: each
// lies on the card's white, its text dark), and its rounded corners are cut,
// not black, on a screen without a compositing manager.
TEST_F(ScreensTest, TheProfileCardAfterARealClick)
{
    SignIn();
    Present(main);
    ASSERT_TRUE(screens::Click(static_cast<QWidget*>(main->NavBar()->ProfileButton())));
    QWidget* card = main->ProfilePage();
    ASSERT_TRUE(SpinUntil([&] { return card->isVisible(); })) << "the card did not open";
    const char* buttons[] = {"modifyPhoneNumberButton", "modifyPasswordButton", "unregisterButton", "logoutButton"};
    Shows must{{"nicknameButton"}, {QStringLiteral("修改密码"), QStringLiteral("注销账号"), QStringLiteral("退出登录")}};
    for (const char* name : buttons)
        must.widgets << QString::fromLatin1(name);
    Picture(card, QStringLiteral("main-profile"), must);
    ASSERT_TRUE(card->isVisible()) << "the card closed while it was pictured";
    const QImage screen = GrabScreen();
    for (const char* name : buttons) {
        SCOPED_TRACE(name);
        QWidget* button = Shown<QWidget>(card, name);
        ASSERT_NE(button, nullptr);
        const QRect r(button->mapToGlobal(QPoint(0, 0)), button->size());
        std::map<QRgb, int> colours;
        int darkest = 765;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QRgb c = screen.pixel(x, y);
                ++colours[c & 0xffffffu];
                darkest = std::min(darkest, qRed(c) + qGreen(c) + qBlue(c));
            }
        const QRgb fill = std::max_element(colours.begin(), colours.end(), [](const auto& a, const auto& b) {
                              return a.second < b.second;
                          })->first;
        EXPECT_EQ(fill, 0xffffffu) << "the button is filled #" << QString::number(fill, 16).toStdString()
                                   << ", not the card's white";
        EXPECT_LT(darkest, 3 * 0x60) << "the button's text is not drawn dark";
    }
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
    Picture(main, QStringLiteral("main-schedule-detail-recurring"),
            WithNav({{"pushButtonBack", "titleLabel", "startTimeLabel", "lbCycleInfo", "pbOpenCycleInfo", "meetingNum"},
                     {QStringLiteral("周例会"), QStringLiteral("查看会议周期"), rule}}),
            NavPictures(main));

    ASSERT_TRUE(screens::Click(link));
    QListWidget* list = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return (list = Shown<QListWidget>(main, "listContent")) && list->count() >= 2; },
                          15000))
        << "the occurrences page lists nothing";
    bool ruleShown = false;
    for (QLabel* label : main->findChildren<QLabel*>())
        ruleShown = ruleShown || (label->isVisible() && label->text() == rule);
    EXPECT_TRUE(ruleShown) << "the occurrences page does not show the rule";
    Picture(main, QStringLiteral("main-meeting-cycle"),
            WithNav({{"lTheme", "listContent"}, {QStringLiteral("周例会"), rule}}), NavPictures(main));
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
    Picture(main, QStringLiteral("main-join-history"), WithNav(kHomePages[1].must), NavPictures(main));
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

namespace {

// A local cloud program of its own on a TLS listener in a network namespace
// (its certificate made for its data folder on its first start).
class TlsCloud {
public:
    TlsCloud(const km::test::NetLab& lab, char host)
    {
        m_process = std::make_unique<km::test::ChildProcess>(
            "/usr/sbin/ip", std::vector<std::string>{"netns", "exec", lab.ns(host), km::test::binDir() + "/localcloud",
                                                     "--data", m_dir.path(), "--idle-exit", "300", "--listen",
                                                     lab.address(host) + ":0"});
        std::string line;
        while ((m_url.empty() || m_fingerprint.empty()) && m_process->readLine(line, 20000)) {
            std::istringstream in(line);
            std::string a, b, c;
            in >> a >> b >> c;
            if (a == "listening" && b.rfind("https://", 0) == 0)
                m_url = b;
            else if (a == "certificate" && b == "sha256")
                m_fingerprint = c;
        }
    }
    bool ok() const { return !m_url.empty() && !m_fingerprint.empty(); }
    const std::string& url() const { return m_url; }
    const std::string& fingerprint() const { return m_fingerprint; }

private:
    km::test::TempDir m_dir;
    std::unique_ptr<km::test::ChildProcess> m_process;
    std::string m_url, m_fingerprint;
};

// What the process writes to its standard error while this lives, kept in
// a file of its own.
class StderrCopy {
public:
    StderrCopy()
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        const int file = ::open(m_file.file("stderr").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (m_saved >= 0 && file >= 0)
            ::dup2(file, STDERR_FILENO);
        if (file >= 0)
            ::close(file);
    }
    ~StderrCopy() { Restore(); }
    StderrCopy(const StderrCopy&) = delete;
    StderrCopy& operator=(const StderrCopy&) = delete;
    std::string Text()
    {
        Restore();
        std::ifstream in(m_file.file("stderr"));
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

private:
    void Restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    km::test::TempDir m_file;
    int m_saved = -1;
};

// A verification code the cloud cannot be asked for: each page that asks
// for one says so where the user looks, drawn in the X server's picture.
TEST_F(ScreensTest, ACodeRequestThatFailsSaysSoOnThePage)
{
    struct Page {
        const char* page;
        int message;
        bool fromHub;
        const char* phone;
        const char* button;
    };
    const Page pages[] = {
        {"login-sms", APP_MSG_SHOW_AUTHCODE_LOGIN, false, "phoneNumberEdit", "authCodeButton"},
        {"register", APP_MSG_SHOW_REGISTER, false, "lineEditPhone", "pushButtonVerificationCode"},
        {"reset-password", APP_MSG_SHOW_FETCH_PASSWORD, true, "phoneNumberEdit", "authCodeButton"},
    };
    enum class Road { Unavailable, Unreachable, OtherCertificate };
    struct Fault {
        const char* name;
        Road road;      // the service answers 503, nobody listens, or a cloud with another certificate answers
        bool noSession; // the start-up's anonymous sign-in is gone
    };
    const Fault faults[] = {
        {"service unavailable", Road::Unavailable, false},
        {"cloud unreachable", Road::Unreachable, false},
        {"cloud unreachable, no anonymous sign-in", Road::Unreachable, true},
        {"a cloud with another certificate", Road::OtherCertificate, false},
    };
    // The client pins the certificate of one real TLS cloud and is sent to
    // another, which has its own: both in a network namespace of the
    // test's, which the request's thread enters.
    std::unique_ptr<km::test::NetLab> lab;
    std::unique_ptr<TlsCloud> pinned, other;
    if (::geteuid() == 0) {
        km::test::NetLab::Options options;
        options.hosts = "c";
        options.prefix = "kv";
        options.subnet = 221;
        lab = std::make_unique<km::test::NetLab>(options);
        std::string why;
        ASSERT_TRUE(lab->setUp(&why)) << why;
        pinned = std::make_unique<TlsCloud>(*lab, 'c');
        other = std::make_unique<TlsCloud>(*lab, 'c');
        ASSERT_TRUE(pinned->ok() && other->ok()) << "a TLS cloud did not start";
        ASSERT_NE(pinned->fingerprint(), other->fingerprint());
    }
    std::unique_ptr<StderrCopy> mismatchLog;
    const QString failed = QStringLiteral("网络异常，请检查网络");
    int n = 0;
    for (const Page& p : pages) {
        for (const Fault& f : faults) {
            SCOPED_TRACE(std::string(p.page) + ", " + f.name);
            if (f.road == Road::OtherCertificate && !lab) {
                std::printf("skipped \"%s\": network namespaces need root\n", f.name);
                continue;
            }
            OpenStartUpPage(start, {p.page, p.message, p.fromHub, {}});
            QWidget* window = ShownStartUpWindow(start);
            Present(window);
            auto* phone = Shown<QLineEdit>(window, p.phone);
            auto* button = Shown<QPushButton>(window, p.button);
            ASSERT_NE(phone, nullptr);
            ASSERT_NE(button, nullptr);
            for (QCheckBox* agree : window->findChildren<QCheckBox*>())
                if (agree->isVisible())
                    agree->setChecked(true);
            TipHook::Clear();
            // The cloud's settings for the request alone: a folder of this
            // test's, where they name a cloud on a port nobody listens on.
            km::test::TempDir userData;
            auto env = std::make_unique<km::test::ScopedEnv>();
            std::unique_ptr<km::test::InNamespace> inside;
            if (f.road != Road::Unavailable) {
                const bool real = f.road == Road::OtherCertificate;
                env->set("KM_USER_DATA", userData.path());
                QSettings ini(QString::fromStdString(localcloud::CloudSettingsFile()), QSettings::IniFormat);
                ini.setValue(QStringLiteral("cloud/env1_url"), real ? QString::fromStdString(other->url())
                                                                    : QStringLiteral("https://127.0.0.1:9"));
                ini.setValue(QStringLiteral("cloud/env1_fingerprint"),
                             real ? QString::fromStdString(pinned->fingerprint()) : QString(64, QLatin1Char('a')));
                ini.sync();
                if (real) {
                    // The library says which certificate it met, once a pair.
                    if (!mismatchLog)
                        mismatchLog = std::make_unique<StderrCopy>();
                    inside = std::make_unique<km::test::InNamespace>(lab->ns('c'));
                    ASSERT_TRUE(inside->ok());
                }
                ASSERT_TRUE(localcloud::SettingsNameACloud());
                if (f.noSession) {
                    KoasAppHelper* library = komeeting_test::ReplaceAccountLibrary(nullptr);
                    ASSERT_NE(library, nullptr);
                    library->Logout(0);
                    ASSERT_LT(CKoAccountHelper::GetInstance().GetSessionLogon(1), 0);
                }
            } else {
                Json::Value unavailable;
                unavailable["path"] = "/account/authCode";
                unavailable["fail"] = true;
                unavailable["times"] = 1;
                ASSERT_TRUE(script->inject(unavailable));
            }
            // A number of its own each time: the same one twice within a
            // minute is refused before anything is asked.
            phone->setText(QStringLiteral("1390%1").arg(getpid() % 10000 * 100 + n++, 7, 10, QLatin1Char('0')));
            ASSERT_TRUE(screens::Click(button));
            QPointer<QWidget> tip;
            const bool shown = SpinUntil(
                [&] {
                    for (const TipRecord& r : TipHook::Records())
                        if (r.text == failed && r.tip && r.tip->isVisible())
                            tip = r.tip;
                    return !tip.isNull();
                },
                15000);
            inside.reset();
            env.reset();
            ASSERT_TRUE(shown) << "no failure tip; tips: " << TipHook::Texts().join(QLatin1Char('|')).toStdString();
            ASSERT_TRUE(screens::ParkPointer());
            const QImage screen = screens::Settle(tip);
            ASSERT_FALSE(screen.isNull());
            screens::SavePicture(window, screen, QStringLiteral("%1-code-failed").arg(QLatin1String(p.page)));
            const auto missing = screens::CheckShows(tip, screen, {{}, {failed}});
            EXPECT_TRUE(missing.empty()) << screens::Describe(missing).toStdString();
            EXPECT_TRUE(window->frameGeometry().contains(tip->frameGeometry().center()))
                << "the tip is away from the page";
            // The button stays usable: nothing was sent.
            EXPECT_TRUE(button->isEnabled());
            ASSERT_TRUE(SpinUntil([&] { return !tip || !tip->isVisible(); }, 10000));
        }
    }
    // The request met the other cloud and refused its certificate: it was
    // reached, and the failure is the pin's.
    if (mismatchLog) {
        const std::string said = mismatchLog->Text();
        EXPECT_NE(said.find("certificate mismatch"), std::string::npos) << said;
        EXPECT_NE(said.find(other->fingerprint()), std::string::npos) << "the other cloud's certificate: " << said;
    }
}

} // namespace
