// The login pages' own rules, offscreen: account and password checks, the
// saved-account history, the bottom strip, the count-down, the spinner, the
// consent links and the QR form's reactions to listener messages.
#include "appauthcodelogindlg.h"
#include "appauthcodewgt.h"
#include "applogindlg.h"
#include "apploginwgt.h"
#include "appqrcodewgt.h"
#include "ckosignallistener.h"
#include "common/utility.h"
#include "loginmsgids.h"
#include "loginwidgets.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "tiphook.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <testsupport/temphome.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <string>

namespace {

// Receives what the client would open in the system browser.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Addresses are kept in the order they were opened, so a test can tell two links apart by
    // index.
    QList<QUrl> opened;
    // QDesktopServices calls its handler by name through the meta-object system, so the method
    // must stay invokable, and the class needs Q_OBJECT and the moc include at the end.
    Q_INVOKABLE void open(const QUrl& url) { opened << url; }
};

// The search goes through all descendants and needs both the type and the object name to match;
// otherwise it gives null. Most callers use the result unchecked, so renaming a widget in a form
// makes its test crash rather than fail with a message.
template <typename T>
T* Child(QWidget& w, const char* name)
{
    return w.findChild<T*>(QString::fromLatin1(name));
}

template <typename T>
T* Child(QWidget* w, const char* name)
{
    return w->findChild<T*>(QString::fromLatin1(name));
}

TEST(LoginAccountRule, FirstCharacterAndLength)
{
    struct Case {
        QString account;
        bool valid;
    };
    // The first character must be an ASCII letter or digit; '_', '@', '-' and '.' are accepted
    // only after it. The longest valid account has 42 characters, as in "a" followed by 41 dots,
    // and 43 is one too many. An empty account is refused.
    const Case cases[] = {
        {QStringLiteral("a"), true},
        {QStringLiteral("7"), true},
        {QStringLiteral("Zed_1@mail.example-x.com"), true},
        {QString(42, QLatin1Char('a')), true},
        {QString(43, QLatin1Char('a')), false},
        {QStringLiteral("a") + QString(41, QLatin1Char('.')), true},
        {QStringLiteral("_a"), false},
        {QStringLiteral("@a"), false},
        {QStringLiteral("-a"), false},
        {QStringLiteral(".a"), false},
        {QStringLiteral("a b"), false},
        {QStringLiteral("a#b"), false},
        {QStringLiteral("用户"), false},
        {QString(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppLoginWgt::IsValidAccount(c.account), c.valid) << c.account.toStdString();
}

TEST(LoginPasswordRule, PrintableAsciiWithoutSpace)
{
    struct Case {
        QString text;
        bool allowed;
    };
    // '!' (0x21) and '~' (0x7E) are the two ends of the allowed range, and the blank (0x20) and
    // 0x7F lie just outside it. One refused character makes the whole text refused. Empty text is
    // allowed, so this rule does not tell whether a password was entered at all.
    const Case cases[] = {
        {QStringLiteral("!~Az09"), true},         {QString(), true},
        {QStringLiteral("a b"), false},          {QStringLiteral("ab\t"), false},
        {QStringLiteral("密码"), false},          {QString(QChar(0x7F)), false},
        {QStringLiteral("a\u00e9"), false},      {QString::fromUtf8("a\xF0\x9F\x98\x80"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppLoginWgt::IsAllowedPasswordText(c.text), c.allowed) << c.text.toStdString();
}

QString SavedJson(const QList<std::pair<QString, QString>>& entries)
{
    // Builds the text that HistoryFromSaved reads: slot i is spread over three keys that share the
    // number i. Each pair holds account and login time, and the password is made from the account,
    // so a result can be traced to its slot. The first pair ("old", t) becomes account0 "old",
    // password0 "pw-old" and logintime0 t.
    QJsonObject o;
    int i = 0;
    for (const auto& s : entries) {
        o.insert(QStringLiteral("account%1").arg(i), s.first);
        o.insert(QStringLiteral("password%1").arg(i), QStringLiteral("pw-") + s.first);
        o.insert(QStringLiteral("logintime%1").arg(i), s.second);
        ++i;
    }
    return QString::fromUtf8(QJsonDocument(o).toJson());
}

TEST(LoginHistory, ThreeDayBoundaryOrderAndBrokenText)
{
    // The time is fixed and handed in, so the boundary can be tested to the second. Three days are
    // 3 x 86400 = 259200 seconds: an entry of exactly that age stays, one of 259201 is dropped.
    const qint64 now = 1700000000;
    auto at = [now](qint64 age) { return QString::number(now - age); };
    // The slots are not in order of time, so the expected newest, middle, edge can only come from
    // sorting by login time and not from the slot numbers.
    const auto list = AppLoginWgt::HistoryFromSaved(
        SavedJson({{QStringLiteral("old"), at(259201)},
                   {QStringLiteral("edge"), at(259200)},
                   {QStringLiteral("newest"), at(5)},
                   {QStringLiteral("middle"), at(1000)}}),
        now);
    QStringList accounts;
    for (const auto& e : list)
        accounts << e.first;
    EXPECT_EQ(accounts, (QStringList{QStringLiteral("newest"), QStringLiteral("middle"), QStringLiteral("edge")}));
    ASSERT_FALSE(list.isEmpty());
    EXPECT_EQ(list.first().second, QStringLiteral("pw-newest"));

    // One entry per login time: the later slot wins.
    const auto same = AppLoginWgt::HistoryFromSaved(
        SavedJson({{QStringLiteral("first"), at(10)}, {QStringLiteral("second"), at(10)}}), now);
    ASSERT_EQ(same.size(), 1);
    EXPECT_EQ(same.first().first, QStringLiteral("second"));

    // Three kinds of unusable input: text that is no JSON, valid JSON whose top level is an array
    // instead of an object, and a null string. Each must give an empty list.
    for (const QString& broken : {QStringLiteral("not json"), QStringLiteral("[1,2]"), QString()})
        EXPECT_TRUE(AppLoginWgt::HistoryFromSaved(broken, now).isEmpty()) << broken.toStdString();

    // A slot missing one of its keys is skipped.
    QJsonObject partial;
    partial.insert(QStringLiteral("account0"), QStringLiteral("nopw"));
    partial.insert(QStringLiteral("logintime0"), at(1));
    EXPECT_TRUE(AppLoginWgt::HistoryFromSaved(QString::fromUtf8(QJsonDocument(partial).toJson()), now).isEmpty());
}

// Gives every test a temporary home, a client and a cleared login purpose. The listener is
// attached to the account helper here, which is how messages sent by the helper reach the forms
// under test.
class LoginFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoginPurpose::Set(0);
        TipHook::Clear();
        CKoAccountHelper::GetInstance().SetListener(CKoSignalListener::GetInstance()->Listener());
    }
    void TearDown() override
    {
        // TearDown runs before the fixture's members are destroyed, so the helper lets go of the
        // listener while the client still exists. Purpose and tip hook are global and are reset so
        // that the next test does not inherit them.
        CKoAccountHelper::GetInstance().SetListener(nullptr);
        LoginPurpose::Set(0);
        TipHook::Clear();
    }
    // Stored accounts with their age in seconds, and the last account.
    void Store(const QList<std::pair<QString, qint64>>& accounts, const QString& password, const QString& last)
    {
        // The values are on disk at the latest when this object is destroyed at the end of Store.
        // Tests therefore call Store first and construct the form afterwards.
        QSettings ini(CGlobal::Instance().GetUserDataInifilePath(QStringLiteral("/user_data/sys_accfg.ini")),
                      QSettings::IniFormat);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        int i = 0;
        for (const auto& a : accounts) {
            ini.setValue(QStringLiteral("account%1").arg(i), a.first);
            // The password argument is a prefix: "pw-" and account "alice" store the encrypted
            // form of "pw-alice", so each account has its own password. An empty prefix stores an
            // encrypted empty text instead, which stands for an account without a remembered
            // password.
            ini.setValue(QStringLiteral("password%1").arg(i),
                         EncryptAccountPassword(password.isEmpty() ? QString() : password + a.first));
            ini.setValue(QStringLiteral("logintime%1").arg(i), QString::number(now - a.second));
            ++i;
        }
        ini.setValue(QStringLiteral("lastaccount"), last);
    }

    // The order of these two members matters: the home is constructed before the client and
    // destroyed after it, so the client lives entirely inside the temporary home.
    km::test::TempHome home;
    ClientFixture client;
};

TEST_F(LoginFormTest, HistoryFillsTheFormAndTypingClearsThePassword)
{
    // carol is 300000 seconds old, beyond the limit of 259200, and drops out. bob with age 10 is
    // newer than alice with 100 and comes first in the list, yet the form must open on alice,
    // because she is the last account.
    Store({{QStringLiteral("alice"), 100}, {QStringLiteral("bob"), 10}, {QStringLiteral("carol"), 300000}},
          QStringLiteral("pw-"), QStringLiteral("alice"));
    AppLoginWgt form;
    auto* combo = Child<QComboBox>(form, "accountComboBox");
    auto* account = Child<QLineEdit>(form, "accountEdit");
    auto* password = Child<QLineEdit>(form, "passwordEdit");
    auto* keep = Child<QCheckBox>(form, "keepLoginCheck");
    ASSERT_EQ(combo->count(), 2) << "older than three days is not offered";
    EXPECT_EQ(combo->itemText(0), QStringLiteral("bob"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("alice"));
    EXPECT_FALSE(combo->isHidden());
    // With a history the field is 15 narrower than the 257 it has while the combo box is hidden,
    // as the next test checks.
    EXPECT_EQ(account->width(), 242);
    // The last account with its remembered password.
    EXPECT_EQ(account->text(), QStringLiteral("alice"));
    EXPECT_EQ(password->text(), QStringLiteral("pw-alice"));
    EXPECT_TRUE(keep->isChecked());

    combo->setCurrentIndex(0);
    EXPECT_EQ(account->text(), QStringLiteral("bob"));
    EXPECT_EQ(password->text(), QStringLiteral("pw-bob"));
    EXPECT_TRUE(keep->isChecked());

    // "bobby" starts with the history account "bob", so this also shows that a password is filled
    // only for a whole match and not for a common beginning.
    account->setText(QStringLiteral("bobby"));
    EXPECT_TRUE(password->text().isEmpty()) << "an account that is no history entry has no password";
    EXPECT_FALSE(keep->isChecked());
    EXPECT_EQ(account->text(), QStringLiteral("bobby"));

    // Typing a history account by hand fills its password again.
    account->setText(QStringLiteral("alice"));
    EXPECT_EQ(password->text(), QStringLiteral("pw-alice"));
}

TEST_F(LoginFormTest, AccountsWithoutPasswordAndNoHistory)
{
    {
        // This form is built before anything is stored and is gone before Store runs, so it shows
        // the state of a first start: no combo box and the full field width.
        AppLoginWgt empty;
        EXPECT_TRUE(Child<QComboBox>(empty, "accountComboBox")->isHidden());
        EXPECT_EQ(Child<QLineEdit>(empty, "accountEdit")->width(), 257);
        EXPECT_TRUE(Child<QLineEdit>(empty, "accountEdit")->text().isEmpty());
    }
    // The account is still remembered and shown; only the password stays empty, and with it the
    // check mark is off.
    Store({{QStringLiteral("nopass"), 5}}, QString(), QStringLiteral("nopass"));
    AppLoginWgt form;
    EXPECT_EQ(Child<QLineEdit>(form, "accountEdit")->text(), QStringLiteral("nopass"));
    EXPECT_TRUE(Child<QLineEdit>(form, "passwordEdit")->text().isEmpty());
    EXPECT_FALSE(Child<QCheckBox>(form, "keepLoginCheck")->isChecked());
}

TEST_F(LoginFormTest, PasswordFilterPutsTheLastAcceptedTextBack)
{
    AppLoginWgt form;
    auto* password = Child<QLineEdit>(form, "passwordEdit");
    struct Step {
        QString typed;
        QString shown;
    };
    // A refused character restores the text before it; "ab" → "a" then a
    // refused character keeps "a" (no emptying of the field).
    const Step steps[] = {
        {QStringLiteral("ab"), QStringLiteral("ab")},   {QStringLiteral("ab密"), QStringLiteral("ab")},
        {QStringLiteral("a"), QStringLiteral("a")},     {QStringLiteral("a码"), QStringLiteral("a")},
        {QStringLiteral("a!~"), QStringLiteral("a!~")}, {QString::fromUtf8("a!~\xF0\x9F\x98\x80"), QStringLiteral("a!~")},
    };
    // The rows run in order on one field and build on each other: "ab密" gives "ab" only because
    // the row before left "ab" there. Reordering them changes the expected texts. The last row
    // adds a character outside the basic plane, which QString holds as two units, and both must
    // vanish.
    for (const Step& s : steps) {
        password->setText(s.typed);
        EXPECT_EQ(password->text(), s.shown) << s.typed.toStdString();
    }
    // Blanks cannot be typed at all, and the lengths are bounded.
    QTest::keyClicks(password, QStringLiteral("x y"));
    EXPECT_FALSE(password->text().contains(QLatin1Char(' ')));
    // The account field stops at 40 characters, below the 42 that IsValidAccount accepts, so for
    // typed text the field is the tighter limit.
    EXPECT_EQ(password->maxLength(), 15);
    EXPECT_EQ(Child<QLineEdit>(form, "accountEdit")->maxLength(), 40);
}

TEST_F(LoginFormTest, BottomStripByPageKindAndPurpose)
{
    struct Case {
        int kind;
        int purpose;
        QStringList order; // "text:width", left to right
    };
    // The widths of each row add up to the page's 340: 110 + 120 + 110 for three buttons, 170 +
    // 170 for two. In kinds 0, 2 and 4 a purpose other than 0 removes the company login and the
    // other two share its room. Kind 1 has no such button and looks the same for both purposes.
    const Case cases[] = {
        {0, 0, {QStringLiteral("注册:110"), QStringLiteral("企业账号登录:120"), QStringLiteral("验证码登录:110")}},
        {0, 1, {QStringLiteral("注册:170"), QStringLiteral("验证码登录:170")}},
        {1, 0, {QStringLiteral("注册:110"), QStringLiteral("验证码登录:120"), QStringLiteral("账号登录:110")}},
        {1, 1, {QStringLiteral("注册:110"), QStringLiteral("验证码登录:120"), QStringLiteral("账号登录:110")}},
        {2, 0, {QStringLiteral("账号登录:110"), QStringLiteral("企业账号登录:120"), QStringLiteral("验证码登录:110")}},
        {2, 2, {QStringLiteral("账号登录:170"), QStringLiteral("验证码登录:170")}},
        {4, 0, {QStringLiteral("注册:110"), QStringLiteral("企业账号登录:120"), QStringLiteral("账号登录:110")}},
        {4, 1, {QStringLiteral("注册:170"), QStringLiteral("账号登录:170")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " purpose " << c.purpose);
        // The purpose is set before the strip is constructed, so each strip is built under the
        // purpose of its own row.
        LoginPurpose::Set(c.purpose);
        QWidget page;
        page.resize(340, 520);
        AppBottomBtn strip(c.kind, &page);
        page.show();
        // The map sorts by x, so walking it goes from left to right whatever order findChildren
        // returns. Two visible buttons at the same x would replace one another and show up as a
        // missing entry in the order.
        QMap<int, QPushButton*> shown;
        for (QPushButton* b : strip.findChildren<QPushButton*>()) {
            // isVisibleTo asks whether the button would show if the strip did, so the answer
            // depends on the button being hidden and not on the state of the window.
            if (b->isVisibleTo(&strip))
                shown.insert(b->x(), b);
        }
        QStringList order;
        int x = 0;
        // x adds up the widths seen so far, which proves there is neither gap nor overlap: widths
        // 110, 120, 110 must start at 0, 110 and 230.
        for (QPushButton* b : shown) {
            EXPECT_EQ(b->x(), x);
            x += b->width();
            order << b->text() + QStringLiteral(":") + QString::number(b->width());
        }
        EXPECT_EQ(order, c.order);
        // The first dividing line stands where the first button ends, so it has to move with the
        // layout: x is 110 with three buttons and 170 with two.
        EXPECT_EQ(Child<QFrame>(strip, "lineFirst")->x(), shown.first()->width());
        EXPECT_EQ(Child<QFrame>(strip, "lineFirst")->y(), 10);
    }
}

TEST_F(LoginFormTest, BottomStripButtonsAskForTheirPages)
{
    // The strip does not signal to its owner; its requests go out through the shared QGlobalData
    // object, so the spy listens there.
    QSignalSpy asked(QGlobalData::Instance(), &QGlobalData::sigAppUIMsg);
    QWidget page;
    // Kind 2 together with purpose 0 from SetUp shows three buttons at once, so one strip is
    // enough for all the clicks.
    AppBottomBtn strip(2, &page);
    page.show();
    const std::pair<const char*, int> buttons[] = {{"pushButtonLogin", APP_MSG_SHOW_LOGIN},
                                                   {"pushButtonCompanyLogin", APP_MSG_LOGIN_PRI_ACCOUNT},
                                                   {"pushButtonCodeLogin", APP_MSG_SHOW_AUTHCODE_LOGIN}};
    for (const auto& b : buttons) {
        Child<QPushButton>(strip, b.first)->click();
        ASSERT_FALSE(asked.isEmpty());
        // takeLast removes the record it reads, so this message cannot satisfy the check for the
        // next button.
        EXPECT_EQ(asked.takeLast().first().toInt(), b.second) << b.first;
    }
}

TEST_F(LoginFormTest, SpinnerTurnsWhileShownAndStopsAfterOneArmedShot)
{
    QWidget host;
    LoadingWgt spinner(&host);
    host.show();
    EXPECT_TRUE(spinner.isHidden()) << "hidden until its owner shows it";
    spinner.show();
    EXPECT_TRUE(spinner.IsRunning());
    QCoreApplication::processEvents();
    // Every paint turns it 15 degrees; past 360 it starts again at 0.
    for (int i = 0; i < 25 && spinner.Angle() != 360; ++i)
        spinner.repaint();
    ASSERT_EQ(spinner.Angle(), 360);
    spinner.repaint();
    EXPECT_EQ(spinner.Angle(), 0);
    // From 0, 24 paints of 15 degrees reach 360 and the 25th goes back to 0. The value 360 is a
    // step of its own, which is why a turn takes 25 paints and not 24.
    for (int i = 0; i < 25; ++i)
        spinner.repaint();
    EXPECT_EQ(spinner.Angle(), 0) << "a full turn takes 25 paints";
    spinner.repaint();
    EXPECT_EQ(spinner.Angle(), 15);

    spinner.hide();
    EXPECT_FALSE(spinner.IsRunning());
    // The one armed shot still fires and arms no further shot.
    spinner.timerUpdateLoading();
    EXPECT_FALSE(spinner.IsRunning());
}

TEST_F(LoginFormTest, ConsentLinksOpenTheHelpPagesOverHttpsOnly)
{
    UrlRecorder recorder;
    // Handlers for http and file are registered too, so that an address wrongly opened with one of
    // these schemes is recorded and fails the test instead of reaching the desktop.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &recorder, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    auto setHost = [](const QString& host) {
        // The settings object lives only inside this call, so the new host is written out before
        // the next click. The links are connected once, ahead of the first host, so the cases pass
        // only if the host is read when a link is pressed.
        QSettings ver(CGlobal::GetProgramPath() + QStringLiteral("/user_data/sys_ver.ini"), QSettings::IniFormat);
        ver.setValue(QStringLiteral("help/web_host"), host);
    };
    struct Case {
        QString host;
        bool opens;
    };
    const Case cases[] = {
        {QStringLiteral("https://127.0.0.1:9"), true},
        {QStringLiteral("file:///etc"), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QString(), false},
    };
    QWidget page;
    WidgetTexItem item(&page);
    item.resize(250, 20);
    LoginPage::ConnectPrivacyLinks(&item, &page);
    LoginPage::ConnectPrivacyLinks(nullptr, &page); // nothing, no crash
    page.show();
    // Before the first paint there is nothing to press.
    QTest::mouseClick(&item, Qt::LeftButton, Qt::NoModifier, QPoint(120, 10));
    // Rendering the item is what gives the two link rectangles their place; the clicks below need
    // them to aim at the centres.
    item.grab();
    ASSERT_FALSE(item.PrivacyRect().isEmpty());
    ASSERT_FALSE(item.ServiceRect().isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host.toStdString());
        setHost(c.host);
        recorder.opened.clear();
        QTest::mouseClick(&item, Qt::LeftButton, Qt::NoModifier, item.PrivacyRect().center());
        QTest::mouseClick(&item, Qt::LeftButton, Qt::NoModifier, item.ServiceRect().center());
        // This click falls on the plain text before the links and must open nothing, which is why
        // exactly two addresses are expected after three clicks.
        QTest::mouseClick(&item, Qt::LeftButton, Qt::NoModifier, QPoint(2, 10)); // "我已阅读并同意"
        if (!c.opens) {
            EXPECT_TRUE(recorder.opened.isEmpty());
            continue;
        }
        ASSERT_EQ(recorder.opened.size(), 2);
        EXPECT_EQ(recorder.opened[0].toString(),
                  QStringLiteral("https://127.0.0.1:9/vodapptv/spa/howhelp?hideHeader=1&h5Preset=PC#199"));
        EXPECT_EQ(recorder.opened[1].fragment(), QStringLiteral("263"));
    }
    // URL handlers belong to the whole process. They are removed so that later tests do not have
    // their addresses sent to this recorder.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

TEST(LoginMasking, PhoneNumbersInLogsAndOnScreen)
{
    struct Case {
        QString phone, shown;
    };
    // The four characters after the third are replaced and the rest is kept: of "12345678" only
    // "123" and "8" remain. With seven characters nothing would be left behind the stars, and such
    // a text is returned unchanged, as are shorter ones.
    const Case cases[] = {
        {QStringLiteral("13812345678"), QStringLiteral("138****5678")},
        {QStringLiteral("12345678"), QStringLiteral("123****8")},
        {QStringLiteral("1234567"), QStringLiteral("1234567")},
        {QStringLiteral("123456"), QStringLiteral("123456")},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoginPage::MaskPhone(c.phone), c.shown) << c.phone.toStdString();
}

// Posts a message as a helper thread would, through the listener.
void Post(int msg, uintptr_t w = 0, uintptr_t l = 0)
{
    // The listener takes the message and processEvents lets waiting deliveries run, so callers can
    // check the forms right after Post returns. A string passed through w is allocated by the
    // caller and belongs to the listener from here on.
    CKoSignalListener::GetInstance()->Listener()->PostMsg(msg, w, l);
    QCoreApplication::processEvents();
}

TEST_F(LoginFormTest, CountDownStartsOnlyWhileShownAndEndsAfterSixtyOneTicks)
{
    AppAuthCodeWgt form;
    auto* button = Child<QPushButton>(form, "authCodeButton");
    auto* timer = form.findChild<QTimer*>(QStringLiteral("countDownTimer"));
    ASSERT_NE(timer, nullptr);

    // The form exists but has not been shown yet. The same message must be ignored now and start
    // the count-down after show().
    Post(WM_AUTHCODE_SUCCESS);
    EXPECT_TRUE(button->isEnabled()) << "hidden: no count-down";
    EXPECT_FALSE(timer->isActive());

    form.show();
    Post(WM_AUTHCODE_SUCCESS + 1);
    EXPECT_TRUE(button->isEnabled()) << "another id changes nothing";
    Post(WM_AUTHCODE_SUCCESS);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("60s"));
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1000);
    // The slot is called directly, so the test does not wait a minute. Tick 1 shows "59s" and tick
    // 60 shows "0s" with the button still disabled; only tick 61, sent below, brings the button
    // and its text back.
    for (int tick = 1; tick <= 60; ++tick) {
        form.on_timeout();
        ASSERT_EQ(button->text(), QStringLiteral("%1s").arg(60 - tick));
        ASSERT_FALSE(button->isEnabled());
    }
    form.on_timeout();
    EXPECT_EQ(button->text(), QStringLiteral("获取验证码"));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(timer->isActive());

    // A reset during a count-down ends it at once.
    Post(WM_AUTHCODE_SUCCESS);
    form.on_timeout();
    // One tick after the restart shows "59s", so the new count-down began at 60 again and kept
    // nothing from the finished one.
    EXPECT_EQ(button->text(), QStringLiteral("59s"));
    form.ResetForm();
    EXPECT_FALSE(timer->isActive());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("获取验证码"));
}

TEST_F(LoginFormTest, SmsFormResetTakesTheLastAccountAndBackClearsThePurpose)
{
    {
        // With no last account stored, a reset leaves the phone field empty. The block ends this
        // form before an account is saved for the next one.
        AppAuthCodeWgt form;
        form.ResetForm();
        EXPECT_TRUE(form.GetPhoneNumber().isEmpty());
    }
    SaveLastAccount(QStringLiteral("13900001111"), QString());
    AppAuthCodeWgt form;
    // A code is entered first, so that the reset has something to clear.
    Child<QLineEdit>(form, "authCodeEdit")->setText(QStringLiteral("123456"));
    form.ResetForm();
    EXPECT_EQ(form.GetPhoneNumber(), QStringLiteral("13900001111"));
    EXPECT_TRUE(Child<QLineEdit>(form, "authCodeEdit")->text().isEmpty());
    form.SetPhoneNumber(QStringLiteral("not a number"));
    EXPECT_EQ(form.GetPhoneNumber(), QStringLiteral("not a number")) << "set as given";

    // The purpose is set to 1 beforehand; otherwise the 0 expected after the click would prove
    // nothing.
    LoginPurpose::Set(1);
    QSignalSpy asked(QGlobalData::Instance(), &QGlobalData::sigAppUIMsg);
    Child<QPushButton>(form, "pushButtonBack")->click();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().first().toInt(), APP_MSG_BACK_STARTUP);
    EXPECT_EQ(LoginPurpose::Get(), 0);
}

// Every show asks the account client (and the local cloud) for an address;
// waits until that request has ended in a code or a refresh offer.
bool Settled(QWidget& form)
{
    // The spinner being hidden is the sign that the request has ended. Call this after show(),
    // which starts the request; the result is false when the limit of 15000 runs out, so callers
    // assert it.
    QLabel* spinner = Child<QLabel>(form, "refreshLabel");
    return SpinUntil([spinner] { return spinner->isHidden(); }, 15000);
}

TEST_F(LoginFormTest, QrFormDrawsOnlyWhileShownAndShowsRefreshWhenNoPicture)
{
    AppQRCodeWgt form;
    auto* picture = Child<QLabel>(form, "qrCodeImageBackground");
    auto* refresh = Child<QPushButton>(form, "refreshButton");
    // Hidden: a short address is ignored (and freed by the listener).
    Post(WM_ACCOUNT_SHORT_URL, reinterpret_cast<uintptr_t>(new std::string("https://127.0.0.1:1/s/hidden")));
    EXPECT_TRUE(picture->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_FALSE(QFile::exists(AppQRCodeWgt::QrCodeFilePath()));

    // Shown: the address of the account client is drawn (the folder is made
    // when missing) and the polling runs until the form is hidden.
    form.show();
    // No events have run since show(), so the requested address must already be set by the time
    // show() returns.
    EXPECT_FALSE(form.RequestedUrl().isEmpty());
    ASSERT_TRUE(Settled(form));
    ASSERT_FALSE(picture->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_TRUE(QFile::exists(AppQRCodeWgt::QrCodeFilePath()));
    EXPECT_TRUE(refresh->isHidden());
    EXPECT_TRUE(form.IsPolling());
    const QString firstUrl = form.RequestedUrl();
    form.hide();
    EXPECT_FALSE(form.IsPolling()) << "hiding stops the polling";

    // Every show asks anew; a 2192 without an address offers a refresh.
    form.show();
    EXPECT_NE(form.RequestedUrl(), firstUrl);
    // The form's own request has to end before a message is posted by hand; a late answer could
    // otherwise draw a code over the refresh offer that is checked next.
    ASSERT_TRUE(Settled(form));
    Post(WM_ACCOUNT_SHORT_URL, 0);
    EXPECT_FALSE(refresh->isHidden());
    EXPECT_TRUE(Child<QLabel>(form, "refreshLabel")->isHidden());

    // A picture that cannot be written shows the failed state, not an empty code.
    form.hide();
    // A folder is put where the picture file belongs. Writing then fails even for a user who may
    // write everywhere, which removing permissions would not ensure.
    QFile::remove(AppQRCodeWgt::QrCodeFilePath());
    ASSERT_TRUE(QDir().mkpath(AppQRCodeWgt::QrCodeFilePath()));
    form.show();
    ASSERT_TRUE(Settled(form));
    Post(WM_ACCOUNT_SHORT_URL, reinterpret_cast<uintptr_t>(new std::string("https://127.0.0.1:1/s/two")));
    EXPECT_FALSE(refresh->isHidden());
    EXPECT_TRUE(picture->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_FALSE(form.IsPolling());
    form.hide();
    // The folder is removed again so that the path is free for a picture file. rmdir takes away
    // only an empty folder.
    QDir().rmdir(AppQRCodeWgt::QrCodeFilePath());
}

TEST_F(LoginFormTest, TwoQrFormsReadOneShortAddressThatIsFreedOnce)
{
    // Both forms hear the one listener and get the same pointer, so a form may read the string but
    // must not delete it.
    AppQRCodeWgt first;
    AppQRCodeWgt second;
    first.show();
    second.show();
    ASSERT_TRUE(Settled(first));
    ASSERT_TRUE(Settled(second));
    // Hiding ends the polling of the first round, so the polling checked at the end cannot be left
    // over from it.
    first.hide();
    second.hide();
    first.show();
    second.show();
    // Both read the one address; under the address sanitizer a second free
    // would fail here.
    Post(WM_ACCOUNT_SHORT_URL, reinterpret_cast<uintptr_t>(new std::string("https://127.0.0.1:1/s/both")));
    EXPECT_TRUE(first.IsPolling());
    EXPECT_TRUE(second.IsPolling());
    EXPECT_TRUE(Child<QPushButton>(first, "refreshButton")->isHidden());
}

TEST_F(LoginFormTest, PasswordPageSwapsItsFormsAndFinishesOnTheShownOne)
{
    AppLoginDlg page;
    page.show();
    AppLoginWgt* login = page.LoginForm();
    AppQRCodeWgt* qr = page.QrCodeForm();
    EXPECT_TRUE(login->isVisible());
    EXPECT_FALSE(qr->isVisible());
    // The QR form's switch while the password form shows changes nothing.
    emit qr->qrCodeWgtSignalSwitchToLogin();
    EXPECT_TRUE(login->isVisible());
    EXPECT_FALSE(qr->isVisible());
    Child<QPushButton>(*login, "switchLoginButton")->click();
    EXPECT_FALSE(login->isVisible());
    EXPECT_TRUE(qr->isVisible());

    // Left and shown again: still the QR form; reset: the password form.
    page.hide();
    // Hiding and showing the page keeps the chosen form; only ResetLoginPage goes back to the
    // password form.
    page.show();
    EXPECT_TRUE(qr->isVisible());
    // A success on the QR form is a public-cloud login and stores no account.
    Child<QLineEdit>(*login, "accountEdit")->setText(QStringLiteral("typed"));
    // The type starts at 2, so the 1 expected below must have been written by OnLoginSucceeded.
    // The account typed into the hidden password form would show up in the history if the page
    // read the wrong form.
    CGlobal::Instance().m_iNetType = 2;
    page.OnLoginSucceeded();
    EXPECT_EQ(CGlobal::Instance().m_iNetType, 1);
    EXPECT_TRUE(LoadAccountHistory().isEmpty());
    page.ResetLoginPage();
    EXPECT_TRUE(login->isVisible());
    EXPECT_FALSE(qr->isVisible());
    EXPECT_FALSE(qr->IsPolling());

    page.SetAccount(QStringLiteral("13912345678"));
    EXPECT_EQ(login->GetAccount(), QStringLiteral("13912345678"));
    // The same call now runs with the password form shown and stores the account, so the result
    // depends on which form is visible at that moment.
    page.OnLoginSucceeded();
    EXPECT_EQ(LoadAccountHistory(), QStringLiteral("13912345678"));
}

TEST_F(LoginFormTest, PageRequestsReachTheRouterWithTheirTexts)
{
    AppLoginDlg loginPage;
    AppAuthCodeLoginDlg codePage;
    QList<std::pair<int, QString>> routed;
    // The parameter is a number that holds either 0 or the address of a C string. fromLatin1
    // copies the text while the signal is being delivered, so the list does not depend on how long
    // the sender keeps it.
    auto record = [&routed](int message, uintptr_t param) {
        routed << std::make_pair(message,
                                 param ? QString::fromLatin1(reinterpret_cast<const char*>(param)) : QString());
    };
    // Both pages write into one list, so the comparison at the end also fixes the order of the
    // messages across the pages.
    QObject::connect(&loginPage, &AppLoginDlg::appLoginDlgManageSignal, &loginPage, record);
    QObject::connect(&codePage, &AppAuthCodeLoginDlg::appAuthCodeLoginDlgManageSignal, &codePage, record);
    QSignalSpy hub(QGlobalData::Instance(), &QGlobalData::sigAppUIMsg);

    Child<QPushButton>(*loginPage.LoginForm(), "minimizeButton")->click();
    // The form's signals are emitted from outside, which tests only how the page passes them on
    // and not what makes a form send them.
    emit loginPage.LoginForm()->loginWgtSignalAuthCode(QStringLiteral("13800001234"));
    emit loginPage.LoginForm()->loginWgtSignalRegist();
    emit loginPage.LoginForm()->loginWgtSignalBack();
    Child<QPushButton>(*loginPage.LoginForm(), "forgetPasswordButton")->click();
    Child<QPushButton>(*codePage.QrCodeForm(), "minimizeButton")->click();
    emit codePage.AuthCodeForm()->authCodeWgtSignalAccountLogin(QStringLiteral("13800004321"));
    emit codePage.AuthCodeForm()->authCodeWgtSignalForgetPassword();
    // Of the eight actions above, six arrive here. The two requests for a forgotten password take
    // the shared hub instead and are checked separately.
    const QList<std::pair<int, QString>> expected = {
        {APP_MSG_MINIMIZE, QString()},
        {APP_MSG_SHOW_AUTHCODE_LOGIN, QStringLiteral("13800001234")},
        {APP_MSG_SHOW_REGISTER, QString()},
        {APP_MSG_BACK_TO_STARTUP, QString()},
        {APP_MSG_MINIMIZE, QString()},
        {APP_MSG_SHOW_LOGIN, QStringLiteral("13800004321")},
    };
    EXPECT_EQ(routed, expected);
    ASSERT_EQ(hub.size(), 2);
    // The two pages send different messages for a forgotten password: the login page has one of
    // its own, the SMS page uses the general one.
    EXPECT_EQ(hub[0].first().toInt(), APP_MSG_SHOW_FETCH_PASSWORD_FROM_LOGIN);
    EXPECT_EQ(hub[1].first().toInt(), APP_MSG_SHOW_FETCH_PASSWORD);
}

TEST_F(LoginFormTest, SmsPageSwapsAndResetsOnlyTheSmsForm)
{
    AppAuthCodeLoginDlg page;
    page.show();
    AppAuthCodeWgt* sms = page.AuthCodeForm();
    AppQRCodeWgt* qr = page.QrCodeForm();
    // The SMS form is already showing, so the QR form's request to switch back must change
    // nothing.
    emit qr->qrCodeWgtSignalSwitchToLogin();
    EXPECT_TRUE(sms->isVisible());
    EXPECT_FALSE(qr->isVisible());
    Child<QPushButton>(*sms, "switchLoginButton")->click();
    EXPECT_FALSE(sms->isVisible());
    EXPECT_TRUE(qr->isVisible());
    // A login finished on the QR form sets the type to 1; the 2 makes that change visible. The end
    // of the test repeats this with the SMS form, where the 2 must stay.
    CGlobal::Instance().m_iNetType = 2;
    page.OnLoginFinished();
    EXPECT_EQ(CGlobal::Instance().m_iNetType, 1);
    // The QR form's own button leads back to the SMS form, and since the QR form is hidden by
    // that, its polling must stop as well.
    Child<QPushButton>(*qr, "switchLoginButton")->click();
    EXPECT_TRUE(sms->isVisible());
    EXPECT_FALSE(qr->isVisible());
    EXPECT_FALSE(qr->IsPolling());

    // The code entered here must be gone once the form is brought up again. The phone number is
    // set last, because a reset of the SMS form fills that field with the last account.
    Child<QLineEdit>(*sms, "authCodeEdit")->setText(QStringLiteral("654321"));
    page.ShowAuthCodeForm();
    page.SetPhoneNumber(QStringLiteral("13700000000"));
    EXPECT_EQ(sms->GetPhoneNumber(), QStringLiteral("13700000000"));
    EXPECT_TRUE(Child<QLineEdit>(*sms, "authCodeEdit")->text().isEmpty());
    CGlobal::Instance().m_iNetType = 2;
    page.OnLoginFinished();
    EXPECT_EQ(CGlobal::Instance().m_iNetType, 2) << "the SMS form has no step of its own";
}

} // namespace

#include "login_test.moc"
