// The schedule form: defaults on an injected clock, the end following the
// start, the picker, the option rules, the OK checks in their order, the
// edit loader, and the results of a submission through the real middle
// layer and the local cloud.
#include "ckosignallistener.h"
#include "comboboxlistformainui.h"
#include "mainui_cancelappointment.h"
#include "mainuimeetingappointmeeting.h"
#include "meetinglistrecords.h"
#include "messagetip.h"
#include "qglobaldata.h"
#include "selectdatetimewidget.h"
#include "testenv.h"
#include "tiphook.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <wire/cloudhttp.h>
#include <localcloud/localcloudscript.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

namespace {

QDateTime At(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// Gives each test a fresh form on a clock it can set. The two switches live in a global object, so
// SetUp puts them back before the form is built.
class ScheduleFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TipHook::Clear();
        CGlobal& g = CGlobal::Instance();
        g.SetSignalSysCfgPwdLimit("");
        g.SetSignalSysCfgUseRandomMeetingID("1");
        MakeForm();
    }
    void TearDown() override
    {
        form.reset();
        TipHook::Clear();
    }
    void MakeForm()
    {
        form = std::make_unique<MainUiMeetingAppointMeeting>();
        // The clock reads the fixture's now at each call. A test that assigns now changes the
        // form's time without building a new form.
        form->SetClock([this] { return now; });
    }
    template <typename T>
    T* Child(const char* name) const
    {
        // findChild returns null for an unknown name and the callers use the result directly, so
        // these names must match the form's object names.
        return form->findChild<T*>(QLatin1String(name));
    }
    QLineEdit* Field(const char* name) const { return Child<QLineEdit>(name); }
    QString Text(const char* name) const { return Field(name)->text(); }
    // Writing the start also moves the end. A test that needs a certain end must call SetEnd after
    // this.
    void SetStart(const QString& date, const QString& time)
    {
        Field("lineEditFromDate")->setText(date);
        Field("lineEditFromTime")->setText(time);
    }
    void SetEnd(const QString& date, const QString& time)
    {
        Field("lineEditEndDate")->setText(date);
        Field("lineEditEndTime")->setText(time);
    }
    // click() runs the connected slots before it returns, so tips can be read straight afterwards.
    void PressOk() { Child<QPushButton>("pushButtonOk")->click(); }

    // Members are built in this order and destroyed in reverse, so the home directory and the
    // client are there before the form and outlast it.
    km::test::TempHome home;
    ClientFixture client;
    QDateTime now = At(2031, 5, 14, 10, 23);
    std::unique_ptr<MainUiMeetingAppointMeeting> form;
};

TEST_F(ScheduleFormTest, DefaultsAreTheNextFullHourAndOneHourLater)
{
    struct Case {
        QDateTime now;
        const char *startDate, *startTime, *endDate, *endTime;
    };
    // The rows cover a plain hour, a turn of the year, and a leap day: on 28 February 2032 at
    // 22:59 the start is 23:00, and the end falls on the 29th at 00:00.
    const Case cases[] = {
        {At(2031, 5, 14, 10, 23), "2031年05月14日", "11:00", "2031年05月14日", "12:00"},
        {At(2031, 12, 31, 23, 30), "2032年01月01日", "00:00", "2032年01月01日", "01:00"},
        {At(2032, 2, 28, 22, 59), "2032年02月28日", "23:00", "2032年02月29日", "00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now.toString().toStdString());
        now = c.now;
        // The defaults are set on showing, so the form has to be hidden first for show() to have
        // an effect in the later rounds.
        form->hide();
        form->show();
        EXPECT_EQ(Text("lineEditFromDate"), QString::fromUtf8(c.startDate));
        EXPECT_EQ(Text("lineEditFromTime"), QString::fromUtf8(c.startTime));
        EXPECT_EQ(Text("lineEditEndDate"), QString::fromUtf8(c.endDate));
        EXPECT_EQ(Text("lineEditEndTime"), QString::fromUtf8(c.endTime));
    }
}

TEST_F(ScheduleFormTest, EndFollowsTheStartButNotTheOtherWay)
{
    form->show();
    SetStart(QStringLiteral("2031年06月01日"), QStringLiteral("23:15"));
    // One hour after 23:15 is past midnight, so the date has to move along with the time.
    EXPECT_EQ(Text("lineEditEndDate"), QStringLiteral("2031年06月02日"));
    EXPECT_EQ(Text("lineEditEndTime"), QStringLiteral("00:15"));
    SetEnd(QStringLiteral("2031年06月03日"), QStringLiteral("09:00"));
    EXPECT_EQ(Text("lineEditFromTime"), QStringLiteral("23:15"));
    Field("lineEditFromTime")->clear();
    EXPECT_EQ(Text("lineEditEndTime"), QStringLiteral("09:00")) << "an empty start moves nothing";
}

TEST_F(ScheduleFormTest, PickerFillsThePairThatOpenedItAndItsClearingEmptiesIt)
{
    form->show();
    SelectDateTimeWidget* picker = form->Picker();
    // The click on a field opens the picker and also decides which pair the next choice goes to.
    // Either field of a pair will do.
    QTest::mouseClick(Field("lineEditFromTime"), Qt::LeftButton);
    EXPECT_TRUE(picker->isVisible());
    emit picker->sigDateTimeSelected(2031, 7, 9, 8, 5, 0);
    EXPECT_EQ(Text("lineEditFromDate"), QStringLiteral("2031年07月09日"));
    EXPECT_EQ(Text("lineEditFromTime"), QStringLiteral("08:05"));
    // The picker's choice goes through the same rule as typing: the end follows one hour after
    // 08:05.
    EXPECT_EQ(Text("lineEditEndTime"), QStringLiteral("09:05"));

    QTest::mouseClick(Field("lineEditEndDate"), Qt::LeftButton);
    emit picker->sigDateTimeSelected(2031, 7, 9, 11, 0, 0);
    EXPECT_EQ(Text("lineEditEndTime"), QStringLiteral("11:00"));
    EXPECT_EQ(Text("lineEditFromTime"), QStringLiteral("08:05")) << "the start stays";

    struct Case {
        const char* field;
        QString tip;
    };
    // The rounds build on each other. The end emptied in the first is not filled in again, so the
    // second shows that a missing start is reported before a missing end.
    const Case cases[] = {{"lineEditEndTime", QStringLiteral("请输入会议结束时间")},
                          {"lineEditFromDate", QStringLiteral("请输入会议开始时间")}};
    // With a title present the missing time is the only thing left to complain about.
    Field("lineEditTitle")->setText(QStringLiteral("Plan"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        QTest::mouseClick(Field(c.field), Qt::LeftButton);
        // Minus one in all the parts is the picker's way to say that the time was cleared.
        emit picker->sigDateTimeSelected(-1, -1, -1, -1, -1, -1);
        TipHook::Clear();
        PressOk();
        // Comparing the whole list also makes sure that the check stops at the first problem and
        // shows a single tip.
        EXPECT_EQ(TipTexts(), QStringList{c.tip});
    }
    form->hide();
    EXPECT_FALSE(picker->isVisible());
}

TEST_F(ScheduleFormTest, OkChecksRunInOrder)
{
    form->show();
    const QString day = QStringLiteral("2031年05月14日");
    struct Case {
        QDateTime now;
        QString startTime, endTime, theme;
        bool passwordOn;
        QString password;
        const char* limit;
        QString tip;
    };
    // A start of 10:00 still passes at 10:01:00 and fails one second later, so the form allows a
    // start up to 60 seconds in the past.
    const QDateTime t = At(2031, 5, 14, 10, 1, 0);
    // Several rows break more than one rule to prove the order. The second has a past start, an
    // end equal to it and no title, and only the past start is reported.
    const Case cases[] = {
        {t.addSecs(1), "10:00", "11:00", "Plan", false, "", "", QStringLiteral("会议开始时间不能小于当前时间")},
        {t.addSecs(1), "10:00", "10:00", "", false, "", "", QStringLiteral("会议开始时间不能小于当前时间")},
        {t, "10:00", "10:00", "Plan", false, "", "", QStringLiteral("开始时间不能大于等于结束时间")},
        {t, "10:30", "10:00", "Plan", false, "", "", QStringLiteral("开始时间不能大于等于结束时间")},
        {t, "10:00", "11:00", "", false, "", "", QStringLiteral("请添加会议主题")},
        {t, "10:00", "11:00", "   ", false, "", "", QStringLiteral("会议主题输入格式有误，请重新输入")},
        {t, "10:00", "11:00", "Plan", true, "123", "2", QStringLiteral("参会密码必须为4~6位")},
        {t, "10:00", "11:00", "Plan", true, "123", "", QStringLiteral("参会密码必须为4位")},
        {t, "10:00", "11:00", "Plan", true, "", "1", QStringLiteral("参会密码必须为4位")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.startTime + "-" + c.endTime + "/" + c.theme + "/" + c.password).toStdString());
        now = c.now;
        CGlobal::Instance().SetSignalSysCfgPwdLimit(c.limit);
        // Start before end is required here, because the start would overwrite the end of the row
        // with start plus one hour.
        SetStart(day, c.startTime);
        SetEnd(day, c.endTime);
        Field("lineEditTitle")->setText(c.theme);
        // The switch goes before the text: turning it on fills in a random password and turning it
        // off empties the field, either of which would replace the row's value.
        Child<QCheckBox>("checkBoxPassword")->setChecked(c.passwordOn);
        // The form was built under another password limit, and QLineEdit cuts text to its maximum
        // length. Six is enough for the passwords of all rows.
        Field("lineEditPassword")->setMaxLength(6);
        Field("lineEditPassword")->setText(c.password);
        TipHook::Clear();
        PressOk();
        EXPECT_EQ(TipTexts(), QStringList{c.tip});
        EXPECT_EQ(TipHook::Records().last().timeoutMs, 3000);
    }
}

TEST_F(ScheduleFormTest, PasswordSwitchAndRule)
{
    struct Case {
        const char* limit;
        int length;
        QString placeholder;
    };
    // The limit "2" allows four to six digits and the random password takes the full six. The
    // empty setting means exactly four.
    const Case cases[] = {{"2", 6, QStringLiteral("请设置4~6位数字密码")},
                          {"", 4, QStringLiteral("请设置4位数字密码")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        CGlobal::Instance().SetSignalSysCfgPwdLimit(c.limit);
        // The setting is changed first and a new form built after it, so that the random password
        // of a first showing can be seen.
        MakeForm();
        form->show();
        QCheckBox* on = Child<QCheckBox>("checkBoxPassword");
        QLineEdit* pwd = Field("lineEditPassword");
        EXPECT_TRUE(on->isChecked());
        EXPECT_EQ(pwd->text().size(), c.length) << "a random password on the first showing";
        EXPECT_EQ(pwd->maxLength(), c.length);
        EXPECT_EQ(pwd->placeholderText(), c.placeholder);
        on->setChecked(false);
        EXPECT_TRUE(pwd->text().isEmpty());
        EXPECT_FALSE(pwd->isEnabled());
        on->setChecked(true);
        // Switching on again has to bring a complete new password, since switching off emptied the
        // field.
        EXPECT_EQ(pwd->text().size(), c.length);
        EXPECT_TRUE(pwd->isEnabled());
        bool digits = true;
        // An empty text would pass this loop, but the length has been checked just before.
        for (QChar ch : pwd->text())
            digits = digits && ch.isDigit();
        EXPECT_TRUE(digits) << pwd->text().toStdString();
    }
}

TEST_F(ScheduleFormTest, FixedNumbersOnlyLockTheEarlyJoin)
{
    // With "0" the random number is not on offer. The form then stays on the fixed one and blocks
    // early joining, which needs a random number.
    CGlobal::Instance().SetSignalSysCfgUseRandomMeetingID("0");
    MakeForm();
    form->show();
    auto* number = Child<ComboBoxListForMainUi>("comboBoxMeetingNo");
    auto* early = Child<QCheckBox>("checkAdvanceEnterMeeting");
    EXPECT_EQ(number->currentText(), QStringLiteral("固定会议号"));
    EXPECT_FALSE(number->isEnabled());
    EXPECT_FALSE(early->isChecked());
    EXPECT_FALSE(early->isEnabled());
    EXPECT_TRUE(Child<QLabel>("labelType")->styleSheet().contains(QStringLiteral("#838487")));

    CGlobal::Instance().SetSignalSysCfgUseRandomMeetingID("1");
    // The same form object is used on, so resetUI has to read the setting again and undo the
    // locks.
    form->resetUI();
    EXPECT_EQ(number->currentIndex(), 0);
    EXPECT_TRUE(number->isEnabled());
    EXPECT_TRUE(early->isChecked());
    EXPECT_TRUE(early->isEnabled());
    // Index 1 is the fixed number. Choosing it unticks early joining and locks it, and going back
    // to index 0 lifts the lock without restoring the tick.
    number->setCurrentIndex(1);
    EXPECT_FALSE(early->isEnabled());
    number->setCurrentIndex(0);
    EXPECT_TRUE(early->isEnabled());
    EXPECT_FALSE(early->isChecked()) << "its state is not given back";
}

TEST_F(ScheduleFormTest, ScreenshotBanForcesTheWatermark)
{
    auto* ban = Child<QCheckBox>("checkForbidScreenShot");
    auto* mark = Child<QCheckBox>("checkShareWatermark");
    ban->setChecked(true);
    EXPECT_TRUE(mark->isChecked());
    EXPECT_FALSE(mark->isEnabled());
    ban->setChecked(false);
    // Lifting the ban gives back the choice but leaves the watermark on, so it has to be unticked
    // by hand.
    EXPECT_TRUE(mark->isChecked());
    EXPECT_TRUE(mark->isEnabled());
}

TEST_F(ScheduleFormTest, WithoutCompanyTheScopeIsEveryoneAndFixed)
{
    auto* scope = Child<ComboBoxListForMainUi>("comboBoxMeetingScope");
    // This fixture does not sign in, so there is no company whose members the scope could be
    // narrowed to.
    EXPECT_EQ(scope->currentIndex(), 0);
    EXPECT_FALSE(scope->isEnabled());
    EXPECT_TRUE(Child<QLabel>("labelMeetingScope")->styleSheet().contains(QStringLiteral("#838487")));
}

TEST_F(ScheduleFormTest, ComingBackKeepsTheEntriesButResetsTheTimes)
{
    form->show();
    Field("lineEditTitle")->setText(QStringLiteral("Keep"));
    Child<ComboBoxListForMainUi>("comboBoxAutoMute")->setCurrentIndex(2);
    SetStart(QStringLiteral("2031年09月01日"), QStringLiteral("15:00"));
    form->hide();
    // From 13:10 the next full hour is 14:00. The start typed before, in September, must not
    // survive the second showing, while title and mute choice do.
    now = At(2031, 5, 14, 13, 10);
    form->show();
    EXPECT_EQ(Text("lineEditTitle"), QStringLiteral("Keep"));
    EXPECT_EQ(Child<ComboBoxListForMainUi>("comboBoxAutoMute")->currentIndex(), 2);
    EXPECT_EQ(Text("lineEditFromTime"), QStringLiteral("14:00"));
    EXPECT_EQ(Text("lineEditFromDate"), QStringLiteral("2031年05月14日"));
}

TEST_F(ScheduleFormTest, TitleKeepsSixteenCharactersAndNoLineFeeds)
{
    QLineEdit* title = Field("lineEditTitle");
    // Nineteen letters are typed and the last three are dropped.
    QTest::keyClicks(title, QStringLiteral("abcdefghijklmnopqrs"));
    EXPECT_EQ(title->text(), QStringLiteral("abcdefghijklmnop"));
    // setText is a different way in than typing, so line feeds in a pasted or loaded title have to
    // be removed there too.
    title->setText(QStringLiteral("a\nb"));
    EXPECT_EQ(title->text(), QStringLiteral("ab"));
}

TEST_F(ScheduleFormTest, HoverTipsNameTheirRule)
{
    form->show();
    struct Case {
        const char* icon;
        QString text;
    };
    const Case cases[] = {{"labelForbidScreenShotTips", QStringLiteral("开启此功能，将同步开启会议水印")},
                          {"labelAdvanceEnterMeetingTips", QStringLiteral("仅支持使用随机会议号的时候开启")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.icon);
        QLabel* icon = Child<QLabel>(c.icon);
        // The icons are plain labels. The tip hangs on their enter and leave events, which the
        // test sends itself instead of moving a real pointer.
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(icon, &enter);
        EXPECT_TRUE(form->HoverTip()->isVisible());
        EXPECT_EQ(form->HoverTip()->Text(), c.text);
        // The tip is centred on a point 8 pixels right of the icon's left side, and its lower edge
        // touches the icon's top.
        EXPECT_EQ(form->HoverTip()->pos(),
                  QPoint(icon->x() + 8 - form->HoverTip()->width() / 2, icon->y() - form->HoverTip()->height()));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(icon, &leave);
        EXPECT_FALSE(form->HoverTip()->isVisible());
    }
}

TEST_F(ScheduleFormTest, EditLoaderFillsTheFormFromTheRecord)
{
    AppointmentInfoAll record;
    record.theme = "Weekly";
    // Milliseconds since the epoch, made from local time. The form must turn them back into local
    // time to show 09:30 again.
    record.start_time = At(2031, 6, 2, 9, 30).toMSecsSinceEpoch();
    record.end_time = At(2031, 6, 2, 11, 0).toMSecsSinceEpoch();
    record.detail.mute_mode = 2;
    // Zero means a fixed number, which is index 1 in the box, and this outranks the allowed early
    // entry below: its box ends up locked.
    record.detail.random_meeting_id = 0;
    // The record says no watermark but also bans screenshots. The ban wins, so the form shows the
    // box ticked and locked.
    record.detail.share_watermark = 0;
    record.detail.video_mute = 2;
    record.detail.advance_entry = 1;
    record.detail.share_right = 0;
    record.detail.forbid_screenshot = 1;
    struct Case {
        std::string password;
    };
    // The record without a password comes first, so the second round also proves that the field is
    // enabled again after it was locked.
    for (const Case& c : {Case{""}, Case{"8642"}}) {
        SCOPED_TRACE(c.password);
        record.password = c.password;
        // The loader comes before show(), and the showing must not put the usual default times or
        // a random password over the record's values.
        form->setAppointModifyInfo(77, &record);
        form->show();
        EXPECT_TRUE(form->IsModifyMode());
        EXPECT_FALSE(Child<QLabel>("labelTitle")->isVisible());
        EXPECT_TRUE(Child<QPushButton>("pushButtonBack")->isVisible());
        EXPECT_EQ(Text("lineEditTitle"), QStringLiteral("Weekly"));
        EXPECT_EQ(Text("lineEditFromTime"), QStringLiteral("09:30"));
        EXPECT_EQ(Text("lineEditEndTime"), QStringLiteral("11:00")) << "the record's end, not start + 1 h";
        EXPECT_EQ(Text("lineEditPassword"), QString::fromStdString(c.password));
        EXPECT_EQ(Child<QCheckBox>("checkBoxPassword")->isChecked(), !c.password.empty());
        EXPECT_EQ(Field("lineEditPassword")->isEnabled(), !c.password.empty());
        EXPECT_EQ(Child<ComboBoxListForMainUi>("comboBoxAutoMute")->currentIndex(), 2);
        EXPECT_EQ(Child<ComboBoxListForMainUi>("comboBoxMeetingNo")->currentIndex(), 1);
        EXPECT_FALSE(Child<ComboBoxListForMainUi>("comboBoxMeetingNo")->isEnabled());
        EXPECT_FALSE(Child<QCheckBox>("checkAdvanceEnterMeeting")->isEnabled());
        EXPECT_TRUE(Child<QCheckBox>("checkVideoSwitch")->isChecked());
        EXPECT_TRUE(Child<QCheckBox>("checkShareWatermark")->isChecked()) << "forced by the screenshot ban";
        EXPECT_FALSE(Child<QCheckBox>("checkShareWatermark")->isEnabled());
        EXPECT_EQ(Child<ComboBoxListForMainUi>("comboShareRight")->currentIndex(), 0);
        form->hide();
    }
    QSignalSpy back(form.get(), &MainUiMeetingAppointMeeting::sigReturnAppointPlantDetailed);
    // Going back without saving reports the appointment's id and true for the flag.
    Child<QPushButton>("pushButtonBack")->click();
    ASSERT_EQ(back.count(), 1);
    EXPECT_EQ(back.at(0).at(0).toInt(), 77);
    EXPECT_TRUE(back.at(0).at(1).toBool());
}

// ---- submissions through the middle layer and the local cloud ----------------

class ScheduleCloudTest : public ScheduleFormTest {
protected:
    // Adds a local cloud and a signed-in user to the form. A failed assertion in SetUp makes the
    // test framework skip the test body, so the tests can rely on the sign-in.
    void SetUp() override
    {
        ScheduleFormTest::SetUp();
        script = std::make_unique<localcloud::LocalCloudScript>();
        ASSERT_TRUE(script->ok());
        // Adding 100000000 to the remainder keeps the number at nine digits. Process 4321 gets
        // 15100004321, and test processes with different ids get different users.
        const std::string phone = "15" + std::to_string(100000000 + getpid() % 900000000).substr(0, 9);
        ASSERT_TRUE(SignInForTests(*script, phone, "Planner"));
        // The signalling user information, as the start-up window asks for it.
        CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
        signal.GetSignalUserInfoByCustomerID();
        // The user information arrives asynchronously. The test waits for it, at most 15 seconds,
        // before the form is shown.
        ASSERT_TRUE(SpinUntil([&] { return signal.IsGetUserInfoSuccess(); }, 15000));
        // The real time is taken once and then stands still, so the form's start hour cannot
        // change in the middle of a test.
        now = QDateTime::currentDateTime();
        form->show();
        Field("lineEditTitle")->setText(QStringLiteral("Cloud plan"));
    }
    void TearDown() override
    {
        // The sign-out comes before the base class takes the form down, and the cloud object
        // outlasts both.
        SignOutForTests();
        ScheduleFormTest::TearDown();
    }
    std::vector<Json::Value> Sent(const char* path) { return script->requests(path, since); }

    std::unique_ptr<localcloud::LocalCloudScript> script;
    long long since = 0;
};

TEST_F(ScheduleCloudTest, NewAppointmentResults)
{
    auto* scope = Child<ComboBoxListForMainUi>("comboBoxMeetingScope");
    struct Case {
        int code; // injected; 0: none
        QString tip;
        bool success;
        int scopeAfter;
    };
    // The refusals come before the success, because a success makes the next showing start from an
    // empty form. The scope stays on the organisation in all rounds after the first refusal.
    const Case cases[] = {
        {10217, QStringLiteral("您只能发起组织内成员可加入的会议，如需调整请联系公司会议管理员"), false, 1},
        {10201, QStringLiteral("因所属组织变更，预约会议已失效"), false, 1},
        {10207, QStringLiteral("预约失败"), false, 1},
        {0, QStringLiteral("预约成功"), true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        if (c.code) {
            // An injected code is used up by one request. The last round injects nothing and
            // succeeds although three refusals came before it.
            ASSERT_TRUE(script->injectCode("/meeting/addAppointment", c.code));
        }
        QSignalSpy success(form.get(), &MainUiMeetingAppointMeeting::sigAppointMeetingSuccess);
        TipHook::Clear();
        PressOk();
        // The tip is there as soon as the click returns, so the form waits for the answer inside
        // it.
        EXPECT_EQ(TipTexts(), QStringList{c.tip});
        EXPECT_EQ(success.count(), c.success ? 1 : 0);
        EXPECT_EQ(scope->currentIndex(), c.scopeAfter);
        EXPECT_EQ(Text("lineEditTitle"), QStringLiteral("Cloud plan")) << "the entries stay";
    }
    const std::vector<Json::Value> sent = Sent("/meeting/addAppointment");
    // Refused submissions are recorded like the accepted one, which makes four. The last of them
    // is the successful one.
    ASSERT_EQ(sent.size(), 4u);
    const Json::Value& body = sent.back()["body"];
    EXPECT_EQ(body["theme"].asString(), "Cloud plan");
    EXPECT_EQ(body["meeting_scope"].asInt(), 1) << "OK again after 10217 sends the organisation scope";
    // The start is cut to a full minute, with no seconds or milliseconds left over from the clock.
    // The end is 3600000 ms, one hour, later.
    EXPECT_EQ(body["start_time"].asInt64() % 60000, 0);
    EXPECT_EQ(body["end_time"].asInt64() - body["start_time"].asInt64(), 3600000);

    // The next showing resets the form.
    form->hide();
    // After a successful submission showing the form clears it. Without one the entries are kept,
    // as the test about coming back shows.
    form->show();
    EXPECT_TRUE(Text("lineEditTitle").isEmpty());
}

TEST_F(ScheduleCloudTest, ChangeResults)
{
    // The appointment to be changed is created through the form itself, so the cloud holds a
    // complete record of it.
    PressOk();
    const std::vector<Json::Value> added = Sent("/meeting/addAppointment");
    ASSERT_EQ(added.size(), 1u);
    AppointmentInfoAll record;
    record.theme = "Cloud plan";
    // The times are copied from the request that was sent, so the edit starts from what the cloud
    // has stored.
    record.start_time = added[0]["body"]["start_time"].asInt64();
    record.end_time = added[0]["body"]["end_time"].asInt64();
    record.password = "1357";
    record.detail.random_meeting_id = 1;
    // The id the cloud gave, from this customer's appointment list.
    Json::Value query, reply;
    query["public"]["customer_id"] =
        static_cast<Json::Int64>(CKoAccountHelper::GetInstance().GetLoginUserIntCustomerID());
    ASSERT_EQ(localcloud::PostJson("/meeting/getAttendList", query, reply, 15000, localcloud::BearerHeader(CKoAccountHelper::GetInstance().GetAppToken())), 200);
    // Accepts the list both inside a data member and at the top level of the answer.
    const Json::Value& data = reply.isMember("data") ? reply["data"] : reply;
    int id = 0;
    for (const Json::Value& entry : data["entries"])
        if (entry["theme"].asString() == "Cloud plan")
            id = entry["appointment_id"].asInt();
    // Zero stands for not found. Without a real id the updates below would address nothing.
    ASSERT_GT(id, 0);

    // A second form of its own, so that the edit mode does not disturb the fixture's form. It is
    // not given the test clock.
    MainUiMeetingAppointMeeting edit;
    edit.setAppointModifyInfo(id, &record);
    edit.show();
    edit.findChild<QLineEdit*>(QStringLiteral("lineEditTitle"))->setText(QStringLiteral("Renamed"));
    QSignalSpy back(&edit, &MainUiMeetingAppointMeeting::sigReturnAppointPlantDetailed);
    struct Case {
        int code;
        QString tip; // empty: none
        bool shortUrl;
        int waitMs;
    };
    // The first row returns to the details without a tip and after a delay, with the flag set. The
    // second stays in the form, and the third returns at once with the flag off.
    const Case cases[] = {
        {10207, QString(), true, 200},
        {999, QStringLiteral("修改失败，请稍后重试"), false, 0},
        {0, QStringLiteral("修改成功"), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The spy lives through all rounds, so its old signals must go before the counts of this
        // round mean anything.
        back.clear();
        TipHook::Clear();
        if (c.code) {
            ASSERT_TRUE(script->injectCode("/meeting/updateAppointment", c.code));
        }
        edit.findChild<QPushButton*>(QStringLiteral("pushButtonOk"))->click();
        EXPECT_EQ(TipTexts(), c.tip.isEmpty() ? QStringList() : QStringList{c.tip});
        if (c.code == 999) {
            EXPECT_EQ(back.count(), 0);
            continue;
        }
        if (c.waitMs) {
            EXPECT_EQ(back.count(), 0) << "only after the delay";
            // wait() returns as soon as the signal arrives. Two seconds is only the upper limit.
            ASSERT_TRUE(back.wait(2000));
        }
        ASSERT_EQ(back.count(), 1);
        EXPECT_EQ(back.at(0).at(0).toInt(), id);
        EXPECT_EQ(back.at(0).at(1).toBool(), c.shortUrl);
    }
    // Reads the stored appointment back, so the new title is proved in the cloud and not just by
    // the tip.
    EXPECT_EQ((*script->get("appointment", std::to_string(id)))["theme"].asString(), "Renamed");
}

} // namespace

namespace {

TEST(CancelDialogTest, OnlyOkAcceptsAndButtonsSitCentred)
{
    km::test::TempHome home;
    ClientFixture client;
    struct Case {
        const char* button;
        int result;
    };
    const Case cases[] = {{"pbClose", 0}, {"pushButtonQuit", 0}, {"pushButtonBind", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        mainui_cancelappointment dialog;
        EXPECT_EQ(dialog.size(), QSize(432, 212));
        EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("pushButtonQuit"))->pos(), QPoint(114, 126));
        EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("pushButtonBind"))->pos(), QPoint(206, 126));
        // exec() blocks until the dialog closes, so the click has to be queued beforehand. The
        // zero timer fires inside the dialog's own event loop.
        QTimer::singleShot(0, &dialog, [&] { dialog.findChild<QPushButton*>(QLatin1String(c.button))->click(); });
        // 1 is QDialog's accepted result and 0 its rejected one. Closing and quitting must be
        // indistinguishable to the caller.
        EXPECT_EQ(dialog.exec(), c.result);
    }
}

TEST(CancelDialogTest, GuideWrapsAndOnlyALeftDragMoves)
{
    km::test::TempHome home;
    ClientFixture client;
    mainui_cancelappointment dialog;
    dialog.setGuideText(QStringLiteral("确定删除该会议记录？\n删除后不可恢复"));
    auto* guide = dialog.findChild<QLabel*>(QStringLiteral("lblGuide"));
    EXPECT_TRUE(guide->wordWrap());
    EXPECT_TRUE(guide->text().contains(QLatin1Char('\n')));
    dialog.move(100, 100);
    dialog.show();
    struct Case {
        Qt::MouseButtons buttons;
        QPoint moved;
    };
    // The held buttons have to be exactly the left one. With the right button down as well the
    // dialog stays where it is.
    const Case cases[] = {{Qt::RightButton, {0, 0}}, {Qt::LeftButton | Qt::RightButton, {0, 0}}, {Qt::LeftButton, {15, 25}}};
    for (const Case& c : cases) {
        const QPoint before = dialog.pos();
        const QPoint press = dialog.mapToGlobal(QPoint(50, 10));
        // The press names the left button in all rounds and only the set of held buttons changes,
        // so the outcome depends on that set.
        QMouseEvent down(QEvent::MouseButtonPress, QPoint(50, 10), press, Qt::LeftButton, c.buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&dialog, &down);
        // The global position moves by (15, 25) and the local one agrees, from (50, 10) to (65,
        // 35). The dialog must move by the same amount.
        QMouseEvent drag(QEvent::MouseMove, QPoint(65, 35), press + QPoint(15, 25), Qt::NoButton, c.buttons,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&dialog, &drag);
        // Measured from the position at the start of the round, so the rounds do not depend on
        // each other.
        EXPECT_EQ(dialog.pos() - before, c.moved);
    }
}

} // namespace
