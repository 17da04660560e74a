// The login forms against the real account client and the local cloud:
// the input checks send nothing, and the password, SMS-code and QR-code
// roads end in the login message and the form's success step.
#include "appauthcodewgt.h"
#include "appenterprisedlg.h"
#include "appfetchpassworddlg.h"
#include "appregisterdlg.h"
#include "appstartupdlg.h"
#include "mainui_close.h"
#include "dlgenvselect.h"
#include "dlgprofileenterprise.h"
#include "meetingcontroller.h"
#include "apploginwgt.h"
#include "appqrcodewgt.h"
#include "ckosignallistener.h"
#include "common/utility.h"
#include "dlgtormsgbox.h"
#include "loginmsgids.h"
#include "loginwidgets.h"
#include "mainuiprofilemodifypassworddlg.h"
#include "mainuiprofilemodifyphonedlg.h"
#include "mainuiprofileunregister.h"
#include "mainuiprofilefrm.h"
#include "mainuiprofilemodifynicknamedlg.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "tiphook.h"
#include "meetingcontrolleraccess.h"
#include "testhooks.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/sdksignal.h>
#include <localcloud/localcloudscript.h>
#include <testsupport/temphome.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

template <typename T>
T* Child(QWidget& w, const char* name)
{
    // Looks the widget up by type and object name. Callers use the result without a null check, so
    // the names given here must match the forms' object names exactly.
    return w.findChild<T*>(QString::fromLatin1(name));
}

const QString kConsentTip = QStringLiteral("请先阅读并同意《服务协议》和《隐私政策》");

// Drives the real forms and the real account helper against a scripted local cloud. What the
// client reports is gathered in ids and toasts, and what it sent is asked from script, so a test
// can check both ends of a login.
class LoginCloudTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The purpose is process-wide state and decides which success message a login ends in, so
        // a value left by another test would change the message waited for.
        LoginPurpose::Set(0);
        TipHook::Clear();
        script = std::make_unique<localcloud::LocalCloudScript>();
        ASSERT_TRUE(script->ok());
        CKoSignalListener* listener = CKoSignalListener::GetInstance();
        // The account helper reports to this listener, which passes the reports on as the Qt
        // signals connected below.
        CKoAccountHelper::GetInstance().SetListener(listener->Listener());
        QObject::connect(listener, &CKoSignalListener::PostMsg, &context,
                         [this](KoMsgPayload p) { ids.push_back(p.msg()); });
        QObject::connect(listener, &CKoSignalListener::ToastMsg, &context,
                         [this](QString text, int, int) { toasts << text; });
    }
    void TearDown() override
    {
        CKoAccountHelper& account = CKoAccountHelper::GetInstance();
        // The account helper is a singleton; a session left open would carry over into the next
        // test.
        if (account.IsUserLogon())
            account.ProcessLogin(LogoutRequest);
        // The condition is never true, so this is a plain wait of 50 ms with the event loop
        // running. Messages still on their way, such as the logout's, arrive before the listener
        // is taken off.
        SpinUntil([] { return false; }, 50);
        account.SetListener(nullptr);
        LoginPurpose::Set(0);
        TipHook::Clear();
    }
    // A phone number of this process alone (the cloud may be shared).
    std::string Phone(int n) const
    {
        // Eleven digits: "15" and nine more between 100000000 and 999999999. For process 1234 and
        // n = 1 the sum is 100012341, which gives 15100012341. The same n gives the same number
        // for the whole run.
        return "15" + std::to_string(100000000 + (getpid() * 10 + n) % 900000000).substr(0, 9);
    }
    long long CreateUser(const std::string& phone, const std::string& password = "secret1")
    {
        // The nickname given here is the one the profile tests wait for after fetching the user
        // info. The return value is the customer id, which the QR test needs to confirm a login.
        return script->createAccount(phone, password, "登录测试")["customer_id"].asInt64();
    }
    bool Seen(int id) const { return std::find(ids.begin(), ids.end(), id) != ids.end(); }
    bool WaitFor(int id, int ms = 15000)
    {
        // ids keeps everything seen since it was last cleared, so an earlier message of the same
        // id satisfies this at once. Clear ids before waiting for a message to come a second time.
        return SpinUntil([this, id] { return Seen(id); }, ms);
    }

    // Members are built from here downwards and destroyed in reverse, so the temporary home exists
    // before the client fixture and the cloud script and outlives both.
    km::test::TempHome home;
    ClientFixture client;
    std::unique_ptr<localcloud::LocalCloudScript> script;
    // Context object for the lambda connections. The emitters are singletons that outlive the
    // test; destroying this object cuts the connections, so no signal reaches a fixture that is
    // gone.
    QObject context;
    std::vector<int> ids;
    QStringList toasts;
};

TEST_F(LoginCloudTest, PasswordChecksRunInOrderAndSendNothing)
{
    struct Case {
        QString account, password;
        bool agree;
        QString tip;
    };
    // The rows break more than one rule at a time, so the tip tells which check comes first. The
    // first row lacks account, password and consent but complains about the account; consent is
    // reported only once the other two are in order.
    const Case cases[] = {
        {QString(), QString(), false, QStringLiteral("请输入账号")},
        {QString(), QStringLiteral("secret1"), true, QStringLiteral("请输入账号")},
        {QStringLiteral("_bad"), QString(), false, QStringLiteral("账号输入格式有误")},
        {QStringLiteral(".x"), QStringLiteral("secret1"), true, QStringLiteral("账号输入格式有误")},
        {QStringLiteral("good"), QString(), false, QStringLiteral("密码为空")},
        {QStringLiteral("good"), QStringLiteral("secret1"), false, kConsentTip},
    };
    AppLoginWgt form;
    form.show();
    // Marks the cloud's request log, so the check at the end looks at requests made after this
    // point alone.
    const long long since = script->lastSeq();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account.toStdString() + "/" + c.password.toStdString());
        TipHook::Clear();
        Child<QLineEdit>(form, "accountEdit")->setText(c.account);
        Child<QLineEdit>(form, "passwordEdit")->setText(c.password);
        Child<QCheckBox>(form, "checkBoxAgree")->setChecked(c.agree);
        // The slot is called directly. The button stays disabled for 1000 ms after a login
        // attempt, so clicks on it in the later rounds would be ignored.
        form.on_loginButton_clicked();
        EXPECT_EQ(TipTexts(), QStringList{c.tip});
        EXPECT_FALSE(Child<QPushButton>(form, "loginButton")->isEnabled()) << "locked for 1000 ms";
        EXPECT_TRUE(form.isEnabled()) << "no spinner for a refused input";
    }
    // Enter in a field runs the checks as well, also while the button is locked.
    TipHook::Clear();
    Child<QLineEdit>(form, "accountEdit")->clear();
    // The lock from the loop must still be on, or the Return key below would not show that it
    // works without the button.
    ASSERT_FALSE(Child<QPushButton>(form, "loginButton")->isEnabled());
    QTest::keyClick(Child<QLineEdit>(form, "passwordEdit"), Qt::Key_Return);
    EXPECT_EQ(TipTexts(), QStringList{QStringLiteral("请输入账号")});
    // Gives a request that was wrongly sent the time to reach the cloud; an immediate look could
    // find the log empty too early.
    SpinUntil([] { return false; }, 100);
    EXPECT_TRUE(script->requests("/account/signin", since).empty());
}

TEST_F(LoginCloudTest, SmsChecksRunInOrderAndSendNothing)
{
    AppAuthCodeWgt form;
    form.show();
    const long long since = script->lastSeq();
    struct CodeCase {
        bool agree;
        QString phone, tip;
    };
    // Asking for a code checks consent first, then whether there is a number, then its format: ten
    // digits are refused, and so are eleven that start with 2.
    const CodeCase codeCases[] = {
        {false, QString(), kConsentTip},
        {true, QString(), QStringLiteral("请输入手机号")},
        {true, QStringLiteral("1381234567"), QStringLiteral("手机号码错误")},
        {true, QStringLiteral("23812345678"), QStringLiteral("手机号码错误")},
    };
    for (const CodeCase& c : codeCases) {
        SCOPED_TRACE(c.phone.toStdString());
        TipHook::Clear();
        Child<QCheckBox>(form, "checkBoxAgree")->setChecked(c.agree);
        form.SetPhoneNumber(c.phone);
        // A real click works in each round, because a refused number leaves the code button
        // enabled.
        Child<QPushButton>(form, "authCodeButton")->click();
        EXPECT_EQ(TipTexts(), QStringList{c.tip});
    }
    struct LoginCase {
        QString phone, code;
        bool agree;
        QString tip;
    };
    // Logging in uses another order than asking for the code: number, code, and consent last. The
    // first row lacks all three and reports the number.
    const LoginCase loginCases[] = {
        {QString(), QString(), false, QStringLiteral("请输入手机号")},
        {QStringLiteral("13812345678"), QString(), false, QStringLiteral("验证码为空！")},
        {QStringLiteral("13812345678"), QStringLiteral("123456"), false, kConsentTip},
    };
    for (const LoginCase& c : loginCases) {
        SCOPED_TRACE(c.phone.toStdString() + "/" + c.code.toStdString());
        TipHook::Clear();
        form.SetPhoneNumber(c.phone);
        Child<QLineEdit>(form, "authCodeEdit")->setText(c.code);
        Child<QCheckBox>(form, "checkBoxAgree")->setChecked(c.agree);
        form.on_loginButton_clicked();
        EXPECT_EQ(TipTexts(), QStringList{c.tip});
    }
    SpinUntil([] { return false; }, 100);
    EXPECT_TRUE(script->requests("/account/", since).empty());
}

TEST_F(LoginCloudTest, PasswordLoginStoresTheAccountAndTheRememberedPasswordOnly)
{
    const std::string phone = Phone(1);
    CreateUser(phone);
    // Ties the purpose to the message expected: 0 ends in the plain success, 1 in the one for
    // joining a meeting. The two rounds also differ in whether the password is to be remembered.
    struct Case {
        bool remember;
        int purpose;
        int msg;
    };
    for (const Case c : {Case{true, 0, WM_LOGIN_SUCCESS}, Case{false, 1, WM_LOGIN_SUCCESS_FORJOIN}}) {
        SCOPED_TRACE(c.purpose);
        // The logout message of the first round would otherwise satisfy the wait at the end of the
        // second.
        ids.clear();
        LoginPurpose::Set(c.purpose);
        AppLoginWgt form;
        form.show();
        Child<QLineEdit>(form, "accountEdit")->setText(QString::fromStdString(phone));
        Child<QLineEdit>(form, "passwordEdit")->setText(QStringLiteral("secret1"));
        Child<QCheckBox>(form, "keepLoginCheck")->setChecked(c.remember);
        Child<QCheckBox>(form, "checkBoxAgree")->setChecked(true);
        // Set to the other value first, so that finding 1 after the click proves the password form
        // sets the net type itself.
        CGlobal::Instance().m_iNetType = 2;
        Child<QPushButton>(form, "loginButton")->click();
        EXPECT_FALSE(form.isEnabled()) << "disabled while logging in";
        EXPECT_TRUE(Child<QWidget>(form, "LoadingWgt")->isVisible());
        EXPECT_EQ(CGlobal::Instance().m_iNetType, 1);
        ASSERT_TRUE(WaitFor(c.msg));
        // The start-up window's success step.
        form.OnLoginSucceeded();
        // The test has no start-up window, so it sends the signal itself after the form's own
        // success step.
        emit QGlobalData::Instance()->sigLoginSuccess();
        EXPECT_TRUE(form.isEnabled());
        // The purpose is used up by the login; left at 1, the next plain login would end in the
        // join message.
        EXPECT_EQ(LoginPurpose::Get(), 0);

        QMap<quint64, QPair<QString, QString>> saved;
        LoadSavedAccounts(saved);
        ASSERT_FALSE(saved.isEmpty());
        // A QMap is sorted by key, so last() is the entry with the highest key. In the second
        // round this has to be the same account with its password now emptied.
        EXPECT_EQ(saved.last().first, QString::fromStdString(phone));
        EXPECT_EQ(saved.last().second, c.remember ? QStringLiteral("secret1") : QString());
        EXPECT_EQ(LoadAccountHistory(), QString::fromStdString(phone));
        // Never in the clear in the file.
        QFile file(CGlobal::Instance().GetUserDataInifilePath(QStringLiteral("/user_data/sys_accfg.ini")));
        // The file is read raw. LoadSavedAccounts gave the password back in the first round, so it
        // is stored, but not as readable text.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("secret1"));
        // Ends the session so that the second round starts logged out, as the first did.
        CKoAccountHelper::GetInstance().ProcessLogin(LogoutRequest);
        ASSERT_TRUE(WaitFor(WM_LOGOUT_SUCCESS));
    }
    // The next form offers the account; without "remember" no password.
    AppLoginWgt next;
    // Filled by the constructor, as this form is not even shown. The last round ran without
    // "remember", which is why the password field is empty.
    EXPECT_EQ(Child<QLineEdit>(next, "accountEdit")->text(), QString::fromStdString(phone));
    EXPECT_TRUE(Child<QLineEdit>(next, "passwordEdit")->text().isEmpty());
}

TEST_F(LoginCloudTest, WrongPasswordShowsTheServerTextAndFreesTheForm)
{
    const std::string phone = Phone(2);
    CreateUser(phone);
    AppLoginWgt form;
    form.show();
    Child<QLineEdit>(form, "accountEdit")->setText(QString::fromStdString(phone));
    Child<QLineEdit>(form, "passwordEdit")->setText(QStringLiteral("wrong99"));
    Child<QCheckBox>(form, "checkBoxAgree")->setChecked(true);
    form.on_loginButton_clicked();
    EXPECT_FALSE(form.isEnabled());
    // This message is not limited to network trouble: a login refused by the server ends in it
    // too, with the server's text sent as a toast.
    ASSERT_TRUE(WaitFor(WM_LOGIN_NETWORK_ERROR));
    EXPECT_TRUE(toasts.contains(QStringLiteral("用户名或密码错误")));
    EXPECT_TRUE(form.isEnabled());
    EXPECT_FALSE(Child<QWidget>(form, "LoadingWgt")->isVisible());
    EXPECT_EQ(Child<QLineEdit>(form, "passwordEdit")->text(), QStringLiteral("wrong99")) << "what was typed stays";
    EXPECT_FALSE(Seen(WM_LOGIN_SUCCESS));
}

TEST_F(LoginCloudTest, TooManyAttemptsOffersTheSmsLoginWithTheAccount)
{
    const std::string phone = Phone(3);
    CreateUser(phone);
    AppLoginWgt form;
    form.show();
    Child<QLineEdit>(form, "accountEdit")->setText(QString::fromStdString(phone));
    Child<QLineEdit>(form, "passwordEdit")->setText(QStringLiteral("wrong99"));
    Child<QCheckBox>(form, "checkBoxAgree")->setChecked(true);
    // Makes the cloud answer the sign-in with this code, whatever password was typed.
    ASSERT_TRUE(script->injectCode("/account/signin", 202080));
    QString asked;
    int askedId = 0;
    QObject::connect(QGlobalData::Instance(), &QGlobalData::sigAppUIMsg, &context, [&](int msg, void* param) {
        askedId = msg;
        // The parameter is a plain char pointer in UTF-8; it is copied into a QString at once
        // instead of being kept.
        asked = QString::fromUtf8(static_cast<const char*>(param));
    });
    bool boxSeen = false;
    // The box runs its own loop; answer it with OK from inside.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, &context, [&] {
        for (const TipRecord& r : TipHook::Records()) {
            // Records holds other tips too, so the box is picked by the function that opened it,
            // and skipped if its widget is gone.
            if (r.opener == QLatin1String("ShowTORMsgBox") && r.tip) {
                boxSeen = true;
                // Checked while the box is still open: the form has to be freed before the
                // question is asked, not after the answer.
                EXPECT_TRUE(form.isEnabled()) << "usable again before the question";
                EXPECT_EQ(r.text, QStringLiteral("密码输入次数过多，请使用短信验证码方式登录"));
                if (auto* ok = r.tip->findChild<QPushButton*>(QStringLiteral("pushButtonOK")))
                    ok->click();
                answer.stop();
            }
        }
    });
    answer.start(10);
    form.on_loginButton_clicked();
    ASSERT_TRUE(SpinUntil([&] { return askedId != 0; }, 15000));
    EXPECT_TRUE(boxSeen);
    // Accepting the box asks for the SMS-code page and passes the typed account along, so it need
    // not be entered again.
    EXPECT_EQ(askedId, APP_MSG_SHOW_AUTHCODE_LOGIN);
    EXPECT_EQ(asked, QString::fromStdString(phone));
    EXPECT_TRUE(form.isEnabled());
}

TEST_F(LoginCloudTest, SmsCodeRoadCountsDownAndLogsIn)
{
    const std::string phone = Phone(4);
    CreateUser(phone);
    AppAuthCodeWgt form;
    form.show();
    form.SetPhoneNumber(QString::fromStdString(phone));
    Child<QCheckBox>(form, "checkBoxAgree")->setChecked(true);
    auto* codeButton = Child<QPushButton>(form, "authCodeButton");
    codeButton->click();
    ASSERT_TRUE(WaitFor(WM_AUTHCODE_SUCCESS));
    // The success message and the locking of the button need not fall in the same moment, hence a
    // second wait.
    ASSERT_TRUE(SpinUntil([&] { return !codeButton->isEnabled(); }));
    // Read right after the lock, before the countdown has taken its first second.
    EXPECT_EQ(codeButton->text(), QStringLiteral("60s"));
    const std::string code = script->smsCode(phone);
    ASSERT_EQ(code.size(), 6u);
    Child<QLineEdit>(form, "authCodeEdit")->setText(QString::fromStdString(code));
    CGlobal::Instance().m_iNetType = 2;
    // Taken after the code request, so the count below covers the login alone.
    const long long since = script->lastSeq();
    Child<QPushButton>(form, "loginButton")->click();
    Child<QPushButton>(form, "loginButton")->click(); // locked: one login only
    ASSERT_TRUE(WaitFor(WM_LOGIN_SUCCESS));
    EXPECT_EQ(CGlobal::Instance().m_iNetType, 1);
    EXPECT_TRUE(CKoAccountHelper::GetInstance().IsUserLogon());
    // Leaves time for a second login request to show up; without it, the count of one could be
    // read too early.
    SpinUntil([] { return false; }, 100);
    // The SMS login goes through the registration address and not through the sign-in one.
    EXPECT_EQ(script->requests("/account/regist", since).size(), 1u);
}

TEST_F(LoginCloudTest, QrRoadLogsInWhenThePhoneConfirms)
{
    const long long customer = CreateUser(Phone(5));
    AppQRCodeWgt form;
    form.show();
    QLabel* spinner = Child<QLabel>(form, "refreshLabel");
    // The label hides once the QR code has been drawn, so this waits for the address to arrive
    // from the cloud.
    ASSERT_TRUE(SpinUntil([&] { return spinner->isHidden(); }, 15000));
    ASSERT_TRUE(form.IsPolling());
    const std::string url = form.RequestedUrl().toStdString();
    // The QR id is the last path segment of the address the form asked for; the cloud needs it to
    // know which code was confirmed.
    const std::string qrId = url.substr(url.rfind('/') + 1);
    // The form must be polling before the phone confirms, so that the login is found by the
    // running poll.
    ASSERT_TRUE(script->waitForRequest("/account/qrPoll", 0).has_value());
    ASSERT_TRUE(script->confirmQr(qrId, customer));
    ASSERT_TRUE(WaitFor(WM_LOGIN_SUCCESS));
    CGlobal::Instance().m_iNetType = 2;
    // Called by hand, as nothing in this test does it on the login message. It sets the net type
    // back to 1 from the value planted above.
    form.OnLoginFinished();
    EXPECT_EQ(CGlobal::Instance().m_iNetType, 1) << "a QR login is a public-cloud login";
    form.hide();
    EXPECT_FALSE(form.IsPolling());
}

TEST_F(LoginCloudTest, QrFormDrawsTheLongAddressWhenNoShortOneComes)
{
    Json::Value fail;
    // Lets just the short address fail, while the other requests of the form are answered as
    // usual.
    fail["path"] = "/account/shortSigninUrl";
    fail["fail"] = true;
    ASSERT_TRUE(script->inject(fail));
    AppQRCodeWgt form;
    form.show();

    QLabel* spinner = Child<QLabel>(form, "refreshLabel");
    ASSERT_TRUE(SpinUntil([&] { return spinner->isHidden(); }, 15000));
    // The failure is reported, but the form draws the long address instead, goes on polling and
    // offers no refresh button.
    EXPECT_TRUE(Seen(WM_ACCOUNT_SHORT_URL_FAILED));
    EXPECT_FALSE(Seen(WM_ACCOUNT_SHORT_URL));
    EXPECT_TRUE(form.IsPolling());
    EXPECT_FALSE(Child<QLabel>(form, "qrCodeImageBackground")->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_TRUE(Child<QPushButton>(form, "refreshButton")->isHidden());
}

TEST_F(LoginCloudTest, PasswordChangeChecksInOrderThenTheCodeRoadChangesIt)
{
    const std::string phone = Phone(6);
    CreateUser(phone);
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    account.LoginV2(phone, "secret1", 0);
    ASSERT_TRUE(WaitFor(WM_LOGIN_SUCCESS));
    // The dialog has no field for a phone number and uses the account's own, so the user info must
    // have arrived before it is opened.
    account.GetUserInfoV2();
    ASSERT_TRUE(SpinUntil([&] { return account.GetPhone() == QString::fromStdString(phone); }, 15000));

    MainUiProfileModifyPasswordDlg dlg;
    dlg.show();
    auto* p = Child<QLineEdit>(dlg, "newPasswordEdit");
    auto* r = Child<QLineEdit>(dlg, "reenterPasswordEdit");
    auto* c = Child<QLineEdit>(dlg, "authcodeEdit");
    struct Case {
        QString p, r, c, tip;
    };
    // The checks run as: empty password, mismatch, length, missing code, content. Row two has
    // five-character passwords that are too short as well, yet the mismatch is reported; "abcdef"
    // is long enough and is refused for its content only once a code is there.
    const Case cases[] = {
        {QString(), QString(), QString(), QStringLiteral("密码不能为空")},
        {QStringLiteral("abc12"), QStringLiteral("abc13"), QString(), QStringLiteral("两次输入的密码不一致")},
        {QStringLiteral("abc123"), QString(), QStringLiteral("123456"), QStringLiteral("两次输入的密码不一致")},
        {QStringLiteral("abc12"), QStringLiteral("abc12"), QString(), QStringLiteral("密码长度过短，请设置6-15位字符长度的密码")},
        {QStringLiteral("abc123"), QStringLiteral("abc123"), QString(), QStringLiteral("验证码不能为空")},
        {QStringLiteral("abcdef"), QStringLiteral("abcdef"), QStringLiteral("123456"),
         QStringLiteral("您设置的密码不符合要求，请修改")},
    };
    const long long since = script->lastSeq();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.p.toStdString() + "/" + k.r.toStdString() + "/" + k.c.toStdString());
        TipHook::Clear();
        p->setText(k.p);
        r->setText(k.r);
        c->setText(k.c);
        Child<QPushButton>(dlg, "acceptButton")->click();
        EXPECT_EQ(TipTexts(), QStringList{k.tip});
    }
    SpinUntil([] { return false; }, 100);
    // None of the refused inputs may reach the cloud; the wait before it gives a late request time
    // to appear.
    EXPECT_TRUE(script->requests("/account/", since).empty());

    // The code goes to the account's own number; the change closes the dialog.
    Child<QPushButton>(dlg, "authCodeButton")->click();
    ASSERT_TRUE(WaitFor(WM_AUTHCODE_SUCCESS));
    EXPECT_EQ(Child<QPushButton>(dlg, "authCodeButton")->text(), QStringLiteral("60s"));
    const std::string code = script->smsCode(phone);
    ASSERT_EQ(code.size(), 6u);
    p->setText(QStringLiteral("fresh1!"));
    r->setText(QStringLiteral("fresh1!"));
    c->setText(QString::fromStdString(code));
    Child<QPushButton>(dlg, "acceptButton")->click();
    ASSERT_TRUE(WaitFor(WM_ACCOUNT_RESETPWD_RESULT));
    // The dialog closes itself on the result message, and the wait covers the moment between the
    // two.
    ASSERT_TRUE(SpinUntil([&] { return !dlg.isVisible(); }));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);

    account.ProcessLogin(LogoutRequest);
    ASSERT_TRUE(WaitFor(WM_LOGOUT_SUCCESS));
    // The success of the first login is still in the list and would make the check of the new
    // password pass without a login.
    ids.clear();
    account.LoginV2(phone, "fresh1!", 0);
    EXPECT_TRUE(WaitFor(WM_LOGIN_SUCCESS)) << "the new password logs in";
}

TEST_F(LoginCloudTest, EnterpriseChecksInOrderAndSendNothing)
{
    AppEnterpriseDlg page;
    page.show();
    struct Case {
        QString account, password;
        bool agree;
        QString tip;
    };
    // An account may have 42 characters: 43 are refused for the format, while 42 get as far as the
    // missing password. A leading "-" is refused as well, and consent is again checked last.
    const Case cases[] = {
        {QString(), QStringLiteral("pw"), true, QStringLiteral("请输入账号")},
        {QString(43, QLatin1Char('a')), QStringLiteral("pw"), true, QStringLiteral("账号输入格式有误")},
        {QStringLiteral("-lee"), QString(), false, QStringLiteral("账号输入格式有误")},
        {QString(42, QLatin1Char('a')), QString(), true, QStringLiteral("密码为空")},
        {QStringLiteral("lee"), QStringLiteral("pw"), false, kConsentTip},
    };
    const long long since = script->lastSeq();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account.toStdString());
        TipHook::Clear();
        Child<QLineEdit>(page, "accountEdit")->setText(c.account);
        Child<QLineEdit>(page, "passwordEdit")->setText(c.password);
        Child<QCheckBox>(page, "checkBoxAgree")->setChecked(c.agree);
        // Called directly, so the result does not depend on whether the button is locked after the
        // previous round.
        page.on_loginButton_clicked();
        EXPECT_EQ(TipTexts(), QStringList{c.tip});
        EXPECT_TRUE(page.isEnabled());
    }
    // The password filter puts the last accepted text back.
    auto* password = Child<QLineEdit>(page, "passwordEdit");
    // An accepted text first, because the filter needs something to return to. The refused texts
    // below are dropped whole: "ab" comes back, not the typed text with the odd character cut out.
    password->setText(QStringLiteral("ab"));
    password->setText(QStringLiteral("ab密"));
    EXPECT_EQ(password->text(), QStringLiteral("ab"));
    password->setText(QStringLiteral("a密b"));
    EXPECT_EQ(password->text(), QStringLiteral("ab")) << "a pasted character inside is caught too";
    SpinUntil([] { return false; }, 100);
    EXPECT_TRUE(script->requests("/account/", since).empty());
}

TEST_F(LoginCloudTest, EnterpriseRefusedWithTooManyAttemptsStaysUsableAndSuccessStoresNoPassword)
{
    const std::string phone = Phone(7);
    CreateUser(phone);
    AppEnterpriseDlg page;
    page.show();
    // Fills the three inputs anew for each of the two attempts, whatever the refused first one
    // left in the form.
    auto fill = [&](const char* password) {
        Child<QLineEdit>(page, "accountEdit")->setText(QString::fromStdString(phone));
        Child<QLineEdit>(page, "passwordEdit")->setText(QString::fromLatin1(password));
        Child<QCheckBox>(page, "checkBoxAgree")->setChecked(true);
    };
    // Too many attempts: no result message comes, the page frees itself.
    ASSERT_TRUE(script->injectCode("/account/signin", 202080));
    fill("wrong99");
    page.on_loginButton_clicked();
    EXPECT_FALSE(page.isEnabled());
    // An enterprise login runs with net type 2, where the password, SMS-code and QR forms use 1.
    EXPECT_EQ(CGlobal::Instance().m_iNetType, 2);
    // There is no message to wait for here, so the page's own state is watched.
    ASSERT_TRUE(SpinUntil([&] { return page.isEnabled(); }, 15000));
    EXPECT_FALSE(Seen(WM_LOGIN_NETWORK_ERROR));

    // Join and share both asked: the join wins.
    page.SetLoginForJoin(true);
    page.SetLoginForShare(true);
    fill("secret1");
    page.on_loginButton_clicked();
    // With both wishes set, the message is the one for joining, which shows their order of
    // precedence.
    ASSERT_TRUE(WaitFor(WM_LOGIN_SUCCESS_FORJOIN));
    // Both steps are done by hand as in the password test: the page's own finish and then the
    // hub's signal.
    page.OnLoginFinished();
    emit QGlobalData::Instance()->sigLoginSuccess();
    EXPECT_TRUE(page.isEnabled());
    EXPECT_EQ(LoadLastPrivateAccount(), QString::fromStdString(phone));
    QSettings ini(CGlobal::Instance().GetUserDataInifilePath(QStringLiteral("/user_data/sys_accfg.ini")),
                  QSettings::IniFormat);
    // Goes through the keys of the file instead of naming one, so a password stored under another
    // key name would be found too. The values are encrypted, hence the decryption before they are
    // compared with empty.
    for (const QString& key : ini.allKeys()) {
        if (key.contains(QStringLiteral("password"), Qt::CaseInsensitive)) {
            EXPECT_TRUE(DecryptAccountPassword(ini.value(key).toString()).isEmpty()) << key.toStdString();
        }
    }
    // The next visit shows the account and an empty password.
    page.hide();
    // The fields are filled again on showing, so the page has to be hidden first for this to be a
    // new visit.
    page.show();
    EXPECT_EQ(Child<QLineEdit>(page, "accountEdit")->text(), QString::fromStdString(phone));
    EXPECT_TRUE(Child<QLineEdit>(page, "passwordEdit")->text().isEmpty());
}

TEST_F(LoginCloudTest, EnterpriseBackReturnsWhereThePageCameFrom)
{
    AppEnterpriseDlg page;
    QList<int> asked;
    QObject::connect(QGlobalData::Instance(), &QGlobalData::sigAppUIMsg, &context,
                     [&](int msg, void*) { asked << msg; });
    auto* back = Child<QPushButton>(page, "pushButtonBack");
    back->click();
    // The mark holds for a single press: the first Back gives 65555, the marked one 65556, and the
    // third gives 65555 again.
    page.SetFromAuthCodeLogin(true);
    back->click();
    back->click();
    EXPECT_EQ(asked, (QList<int>{65555, 65556, 65555}));
}

TEST_F(LoginCloudTest, PasswordResetChecksInOrderThenTheCodeResetsIt)
{
    const std::string phone = Phone(8);
    CreateUser(phone);
    AppFetchPasswordDlg page;
    // Collects the page changes that this page asks for through its signal, to be checked after a
    // successful reset and again while hidden.
    QList<uint> routed;
    QObject::connect(&page, &AppFetchPasswordDlg::appFetchPasswordDlgManageSignal, &context,
                     [&](int message, uint) { routed << uint(message); });
    page.show();
    struct Case {
        QString phone, p, r, code, tip;
    };
    const QString number = QString::fromStdString(phone);
    // An empty number is caught first, but its format comes last: the final row has a good
    // password and a code and fails just for its ten digits. The password checks in between run as
    // in the password change dialog.
    const Case cases[] = {
        {QString(), QString(), QString(), QString(), QStringLiteral("手机号不能为空")},
        {number, QString(), QString(), QString(), QStringLiteral("密码不能为空")},
        {number, QStringLiteral("abc123"), QStringLiteral("abc124"), QString(),
         QStringLiteral("两次输入的密码不一致")},
        {number, QStringLiteral("a1"), QStringLiteral("a1"), QStringLiteral("123456"),
         QStringLiteral("密码长度过短，请设置6-15位字符长度的密码")},
        {number, QStringLiteral("abc123"), QStringLiteral("abc123"), QString(), QStringLiteral("验证码不能为空")},
        {number, QStringLiteral("abcdefg"), QStringLiteral("abcdefg"), QStringLiteral("123456"),
         QStringLiteral("您设置的密码不符合要求，请修改")},
        {QStringLiteral("1381234567"), QStringLiteral("abc123"), QStringLiteral("abc123"), QStringLiteral("123456"),
         QStringLiteral("请输入正确的手机号")},
    };
    const long long since = script->lastSeq();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phone.toStdString() + "/" + c.p.toStdString() + "/" + c.code.toStdString());
        TipHook::Clear();
        page.SetPhoneNumber(c.phone);
        Child<QLineEdit>(page, "newPasswordEdit")->setText(c.p);
        Child<QLineEdit>(page, "newPasswordEdit_2")->setText(c.r);
        Child<QLineEdit>(page, "authCodeEdit")->setText(c.code);
        Child<QPushButton>(page, "submitButton")->click();
        EXPECT_EQ(TipTexts(), QStringList{c.tip});
    }
    TipHook::Clear();
    // The code button checks the number by itself, with a tip text different from the one the
    // submit button gives for the same ten digits.
    page.SetPhoneNumber(QStringLiteral("1381234567"));
    Child<QPushButton>(page, "authCodeButton")->click();
    EXPECT_EQ(TipTexts(), QStringList{QStringLiteral("手机号码错误")});
    SpinUntil([] { return false; }, 100);
    EXPECT_TRUE(script->requests("/account/", since).empty());

    // Clears what the refused rounds left in the page before the real reset begins.
    page.ResetInput();
    page.SetPhoneNumber(number);
    Child<QPushButton>(page, "authCodeButton")->click();
    ASSERT_TRUE(WaitFor(WM_AUTHCODE_SUCCESS));
    EXPECT_EQ(Child<QPushButton>(page, "authCodeButton")->text(), QStringLiteral("60s"));
    const std::string code = script->smsCode(phone);
    ASSERT_EQ(code.size(), 6u);
    Child<QLineEdit>(page, "newPasswordEdit")->setText(QStringLiteral("renew2#"));
    Child<QLineEdit>(page, "newPasswordEdit_2")->setText(QStringLiteral("renew2#"));
    Child<QLineEdit>(page, "authCodeEdit")->setText(QString::fromStdString(code));
    Child<QPushButton>(page, "submitButton")->click();
    ASSERT_TRUE(WaitFor(WM_ACCOUNT_MODPASSWD_AUTHCODE_RESULT));
    // After the reset the page asks for the start-up page, since the user still has to log in with
    // the new password.
    ASSERT_TRUE(SpinUntil([&] { return routed.contains(APP_MSG_SHOW_STARTUP); }));
    // The wait that follows must see the success of this login and not an older message.
    ids.clear();
    CKoAccountHelper::GetInstance().LoginV2(phone, "renew2#", 0);
    EXPECT_TRUE(WaitFor(WM_LOGIN_SUCCESS)) << "the new password logs in";

    // Hidden, the page ignores a reset made elsewhere.
    routed.clear();
    page.hide();
    // Posted through the listener, as a real result would be. A hidden page that reacted would
    // throw the user back to the start-up page from wherever they are.
    CKoSignalListener::GetInstance()->Listener()->PostMsg(WM_ACCOUNT_MODPASSWD_AUTHCODE_RESULT, 0, 0);
    SpinUntil([] { return false; }, 50);
    EXPECT_TRUE(routed.isEmpty());
}

TEST_F(LoginCloudTest, RegistrationChecksInOrderThenANewNumberRegistersAndLogsIn)
{
    AppRegisterDlg page;
    page.show();
    // Called after show() so that the test starts from known, empty fields with consent not given.
    page.ResetInput();
    auto* phone = Child<QLineEdit>(page, "lineEditPhone");
    auto* code = Child<QLineEdit>(page, "lineEditVerificationCode");
    auto* agree = Child<QCheckBox>(page, "checkBoxAgree");
    EXPECT_FALSE(agree->isChecked()) << "each showing starts unticked";
    const QString number = QString::fromStdString(Phone(9));
    struct Case {
        const char* button;
        QString phone, code;
        bool agree;
        QString tip;
    };
    // Each button has its own order. The code button checks the number, its format, then consent;
    // the register button checks the number, the code, then consent. The same empty number also
    // gives two different tips.
    const Case cases[] = {
        {"pushButtonVerificationCode", QString(), QString(), false, QStringLiteral("请输入手机号")},
        {"pushButtonVerificationCode", QStringLiteral("1381234567"), QString(), false,
         QStringLiteral("手机号码错误")},
        {"pushButtonVerificationCode", number, QString(), false, kConsentTip},
        {"pushButtonRegister", QString(), QString(), false, QStringLiteral("手机号不能为空")},
        {"pushButtonRegister", number, QString(), false, QStringLiteral("验证码为空")},
        {"pushButtonRegister", number, QStringLiteral("123456"), false, kConsentTip},
    };
    const long long since = script->lastSeq();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + "/" + c.phone.toStdString());
        TipHook::Clear();
        phone->setText(c.phone);
        code->setText(c.code);
        agree->setChecked(c.agree);
        // The button's name comes from the row, so both lists of checks run through one loop.
        Child<QPushButton>(page, c.button)->click();
        EXPECT_EQ(TipTexts(), QStringList{c.tip});
    }
    SpinUntil([] { return false; }, 100);
    EXPECT_TRUE(script->requests("/account/", since).empty());

    // A purpose left by a join is cleared by going back.
    LoginPurpose::Set(1);
    Child<QPushButton>(page, "pushButtonBack")->click();
    EXPECT_EQ(LoginPurpose::Get(), 0);

    phone->setText(number);
    agree->setChecked(true);
    Child<QPushButton>(page, "pushButtonVerificationCode")->click();
    ASSERT_TRUE(WaitFor(WM_AUTHCODE_SUCCESS));
    EXPECT_EQ(Child<QPushButton>(page, "pushButtonVerificationCode")->text(), QStringLiteral("60s"));
    // Phone(9) gives the same number again within one process. No account was created for it, so
    // this is the road of a number the cloud does not know yet.
    code->setText(QString::fromStdString(script->smsCode(Phone(9))));
    Child<QPushButton>(page, "pushButtonRegister")->click();
    // Registering ends in the ordinary login success: the new user is logged in at once, without a
    // separate sign-in.
    ASSERT_TRUE(WaitFor(WM_LOGIN_SUCCESS));
    EXPECT_TRUE(CKoAccountHelper::GetInstance().IsUserLogon());
    page.ResetInput();
    // The 60 s countdown was still running, so the reset has to stop it and free the button,
    // besides emptying the fields.
    EXPECT_TRUE(Child<QPushButton>(page, "pushButtonVerificationCode")->isEnabled());
    EXPECT_TRUE(phone->text().isEmpty());
}

TEST_F(LoginCloudTest, PhoneChangeChecksInOrderThenTheNewNumberIsBound)
{
    const std::string phone = Phone(10);
    CreateUser(phone);
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    account.LoginV2(phone, "secret1", 0);
    ASSERT_TRUE(WaitFor(WM_LOGIN_SUCCESS));
    account.GetUserInfoV2();
    ASSERT_TRUE(SpinUntil([&] { return account.GetPhone() == QString::fromStdString(phone); }, 15000));

    mainuiprofilemodifyphonedlg dlg;
    // Whether the phone counts as checked decides between changing and binding. The test asks the
    // account for it, so it holds for both kinds of account.
    EXPECT_EQ(dlg.IsModify(), account.IsMobilePhoneChecked());
    EXPECT_EQ(Child<QLabel>(dlg, "mainLabel")->text(),
              account.IsMobilePhoneChecked() ? QStringLiteral("修改手机号") : QStringLiteral("绑定手机号"));
    dlg.show();
    auto* number = Child<QLineEdit>(dlg, "phoneEdit");
    auto* code = Child<QLineEdit>(dlg, "authcodeEdit");
    struct Case {
        const char* button;
        QString phone, code, tip;
    };
    // For the accept button an empty number and an empty code come before the format, so the badly
    // formed number needs a code to be reached. The code button has its own wording for a bad
    // number.
    const Case cases[] = {
        {"acceptButton", QString(), QString(), QStringLiteral("电话为空")},
        {"acceptButton", QStringLiteral("13800000000"), QString(), QStringLiteral("验证码为空")},
        {"acceptButton", QStringLiteral("2380000000"), QStringLiteral("123456"), QStringLiteral("手机号码输入格式有误")},
        {"authCodeButton", QStringLiteral("1380000000"), QString(), QStringLiteral("请输入正确的手机号")},
    };
    const long long since = script->lastSeq();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + "/" + c.phone.toStdString());
        TipHook::Clear();
        number->setText(c.phone);
        code->setText(c.code);
        Child<QPushButton>(dlg, c.button)->click();
        EXPECT_EQ(TipTexts(), QStringList{c.tip});
    }
    SpinUntil([] { return false; }, 100);
    EXPECT_TRUE(script->requests("/account/", since).empty());

    // A second number without an account of its own; the code is sent to it, not to the old one,
    // and is therefore read under the new number.
    const std::string fresh = Phone(11);
    number->setText(QString::fromStdString(fresh));
    code->clear();
    Child<QPushButton>(dlg, "authCodeButton")->click();
    ASSERT_TRUE(WaitFor(WM_AUTHCODE_SUCCESS));
    EXPECT_EQ(Child<QPushButton>(dlg, "authCodeButton")->text(), QStringLiteral("60s"));
    code->setText(QString::fromStdString(script->smsCode(fresh)));
    Child<QPushButton>(dlg, "acceptButton")->click();
    ASSERT_TRUE(WaitFor(WM_ACCOUNT_MODPHONE_RESULT));
    ASSERT_TRUE(SpinUntil([&] { return !dlg.isVisible(); }));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The account's own copy of the number has changed as well, with no new fetch of the user info
    // in this test.
    EXPECT_EQ(account.GetPhone(), QString::fromStdString(fresh));
}

// Answers the next message box with its OK (1) or Cancel (0) button.
void AnswerNextBox(QObject* context, int answer)
{
    // Has to be called before the click that opens the box, because the box runs its own loop and
    // the click does not return until it is answered. The timer looks every 10 ms from inside that
    // loop.
    auto* timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context, [timer, answer] {
        for (const TipRecord& r : TipHook::Records()) {
            // Earlier boxes stay in the records until TipHook::Clear, so visibility tells the open
            // one from those already answered.
            if (r.opener == QLatin1String("ShowTORMsgBox") && r.tip && r.tip->isVisible()) {
                const char* name = answer == 1 ? "pushButtonOK" : "pushButtonCancel";
                if (auto* b = r.tip->findChild<QPushButton*>(QString::fromLatin1(name))) {
                    b->click();
                    // One answer per call: the timer stops here and is deleted once control is
                    // back in an event loop.
                    timer->deleteLater();
                    timer->stop();
                    return;
                }
            }
        }
    });
    timer->start(10);
}

TEST_F(LoginCloudTest, AccountDeletionChecksIdentityConfirmsAndLogsOut)
{
    const std::string phone = Phone(12);
    CreateUser(phone);
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    account.LoginV2(phone, "secret1", 0);
    ASSERT_TRUE(WaitFor(WM_LOGIN_SUCCESS));
    account.GetUserInfoV2();
    ASSERT_TRUE(SpinUntil([&] { return account.GetPhone() == QString::fromStdString(phone); }, 15000));
    QString confirmCode;
    QObject::connect(SDKSignal::GetInstance(), &SDKSignal::sigAccountAllocDelete, &context,
                     [&](QString code) { confirmCode = code; });
    account.CheckAllowDeleteAccount();
    // The confirm code arrives by signal after the cloud allowed the deletion. The confirmation
    // dialog further down is given this code.
    ASSERT_TRUE(SpinUntil([&] { return !confirmCode.isEmpty(); }, 15000));

    // Identity check: cancel gives 1; a verified code gives 2.
    {
        MainUiProfileUnRegister cancelled;
        cancelled.show();
        Child<QPushButton>(cancelled, "pushButtonCancel")->click();
        EXPECT_EQ(cancelled.result(), 1);
    }
    MainUiProfileUnRegister check;
    check.show();
    // Four digits from index 3 are masked: 15100012341 becomes 151****2341.
    const QString masked = QString::fromStdString(phone).replace(3, 4, QStringLiteral("****"));
    EXPECT_EQ(Child<QLabel>(check, "labelPhone")->text(), QStringLiteral("当前手机号：") + masked);
    TipHook::Clear();
    Child<QPushButton>(check, "pushButtonVerify")->click();
    EXPECT_EQ(TipTexts(), QStringList{QStringLiteral("请输入验证码")});
    Child<QPushButton>(check, "pushButtonGetVerifyCode")->click();
    ASSERT_TRUE(WaitFor(WM_AUTHCODE_SUCCESS));
    EXPECT_EQ(Child<QPushButton>(check, "pushButtonGetVerifyCode")->text(), QStringLiteral("60s"));
    Child<QLineEdit>(check, "lineEditVerifyCode")->setText(QString::fromStdString(script->smsCode(phone)));
    Child<QPushButton>(check, "pushButtonVerify")->click();
    // The dialog closes after the cloud has checked the code, so the result can be read only when
    // it is hidden. 2 stands for verified, against 1 for cancelled above.
    ASSERT_TRUE(SpinUntil([&] { return !check.isVisible(); }, 15000));
    EXPECT_EQ(check.result(), 2);

    // Confirmation: unticked only tips; a cancelled question keeps it open;
    // OK asks for the deletion once and closes with 1.
    MainUiProfileUnRegisterConfirm confirm;
    confirm.SetConfirmCode(confirmCode);
    confirm.show();
    TipHook::Clear();
    Child<QPushButton>(confirm, "pushButtonUnRegister")->click();
    EXPECT_EQ(TipTexts(), QStringList{QStringLiteral("注销前请先同意以上内容")});
    Child<QCheckBox>(confirm, "checkBoxUnRegisterAgree")->setChecked(true);
    const long long since = script->lastSeq();
    // Armed before the click, as the question blocks inside it. Answered with Cancel, the dialog
    // must stay open.
    AnswerNextBox(&context, 0);
    Child<QPushButton>(confirm, "pushButtonUnRegister")->click();
    EXPECT_TRUE(confirm.isVisible());
    AnswerNextBox(&context, 1);
    Child<QPushButton>(confirm, "pushButtonUnRegister")->click();
    // Closes with 1 as soon as the question is accepted, before the logout message is waited for.
    EXPECT_EQ(confirm.result(), 1);
    EXPECT_FALSE(confirm.isVisible());
    ASSERT_TRUE(WaitFor(WM_LOGOUT_SUCCESS));
    EXPECT_TRUE(toasts.contains(QStringLiteral("您已成功注销账号")));
    // The button was pressed three times, unticked, cancelled and accepted, and one request went
    // out. The deletion also ends the session.
    EXPECT_EQ(script->requests("/account/delAccount", since).size(), 1u);
    EXPECT_FALSE(account.IsUserLogon());
}

// Handles the next modal dialog of type T with `act`, from inside its loop.
template <typename T>
void OnNextModal(QObject* context, std::function<void(T*)> act)
{
    auto* timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context, [timer, act] {
        // The cast leaves a modal dialog of another type alone, so several of these watchers can
        // be armed at the same time for different dialogs.
        if (auto* modal = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopped before act runs: if act opened a loop of its own, the timer would otherwise
            // fire again and handle the same dialog twice.
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start(10);
}

TEST_F(LoginCloudTest, ProfileCardShowsTheUserChangesTheNicknameAndLogsOut)
{
    QWidget mainWindow;
    mainWindow.resize(800, 600);
    MainUiProfileFrm card(&mainWindow);
    // Refreshed without a session first, to show that the card copes with no user: an empty name
    // and the default text on the phone button.
    card.RefreshUserInfo();
    EXPECT_TRUE(Child<QPushButton>(card, "nicknameButton")->text().isEmpty()) << "nobody logged in";
    EXPECT_EQ(Child<QPushButton>(card, "modifyPhoneNumberButton")->text(), QStringLiteral("修改手机号"));

    const std::string phone = Phone(13);
    CreateUser(phone);
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    account.LoginV2(phone, "secret1", 0);
    ASSERT_TRUE(WaitFor(WM_LOGIN_SUCCESS));
    account.GetUserInfoV2();
    // This is the nickname CreateUser gives, so its arrival means that the user info has been
    // fetched.
    ASSERT_TRUE(SpinUntil([&] { return account.GetNickName() == QStringLiteral("登录测试"); }, 15000));
    card.show();
    EXPECT_EQ(Child<QPushButton>(card, "nicknameButton")->text(), QStringLiteral("登录测试"));

    QSignalSpy grey(&card, &MainUiProfileFrm::profileFrmSignalGrayWindow);
    QSignalSpy ungrey(&card, &MainUiProfileFrm::profileFrmSignalDisableGrayWindow);
    // The unchanged name sends nothing.
    long long since = script->lastSeq();
    // The watcher has to be armed before the click on the name, since the dialog is modal and the
    // click returns only when it has closed.
    OnNextModal<MainUiProfileModifyNicknameDlg>(&context, [](MainUiProfileModifyNicknameDlg* d) {
        d->findChild<QPushButton*>(QStringLiteral("acceptButton"))->click();
    });
    Child<QPushButton>(card, "nicknameButton")->click();
    SpinUntil([] { return false; }, 100);
    EXPECT_TRUE(script->requests("/account/modUserInfo", since).empty());
    // Opening the nickname dialog puts the card away, and closing the dialog does not bring it
    // back. The name button is therefore clicked below on a hidden card.
    EXPECT_FALSE(card.isVisible());

    QSignalSpy renamed(QGlobalData::Instance(), &QGlobalData::sigModifyNameSuccess);
    OnNextModal<MainUiProfileModifyNicknameDlg>(&context, [](MainUiProfileModifyNicknameDlg* d) {
        d->findChild<QLineEdit*>(QStringLiteral("nickNameEdit"))->setText(QStringLiteral("新名字"));
        d->findChild<QPushButton*>(QStringLiteral("acceptButton"))->click();
    });
    Child<QPushButton>(card, "nicknameButton")->click();
    ASSERT_TRUE(WaitFor(WM_MODIFY_NICKNAME_RESULT));
    ASSERT_TRUE(SpinUntil([&] { return renamed.count() == 1; }));
    EXPECT_EQ(Child<QPushButton>(card, "nicknameButton")->text(), QStringLiteral("新名字")) << "updated while hidden";
    // One grey and one ungrey signal for each opening of the dialog, including the one that
    // changed nothing.
    EXPECT_EQ(grey.count(), 2);
    EXPECT_EQ(ungrey.count(), 2);

    // Deletion allowed for an account with a phone: the identity check comes
    // first, and cancelling it opens no confirmation.
    bool confirmSeen = false;
    OnNextModal<MainUiProfileUnRegister>(&context, [&](MainUiProfileUnRegister* d) {
        d->findChild<QPushButton*>(QStringLiteral("pushButtonCancel"))->click();
    });
    // Watches for a confirmation that must not come. Should one open, it is noted and rejected, so
    // the test fails instead of hanging in a modal loop.
    OnNextModal<MainUiProfileUnRegisterConfirm>(&context, [&](MainUiProfileUnRegisterConfirm* d) {
        confirmSeen = true;
        d->reject();
    });
    // Sent by hand in place of the cloud's answer. The identity check opens within this call and
    // is cancelled by the first watcher.
    emit SDKSignal::GetInstance()->sigAccountAllocDelete(QStringLiteral("confirm-code"));
    SpinUntil([] { return false; }, 100);
    EXPECT_FALSE(confirmSeen);
    EXPECT_EQ(grey.count(), 3);

    // A press in the logout row beside the button logs out.
    card.show();
    QSignalSpy loggedOut(&card, &MainUiProfileFrm::profileFrmSignalLogout);
    // At the height of the logout button but on the card itself, so the card's own mouse handling
    // is tested and not the button's.
    const QPoint beside(176, Child<QPushButton>(card, "logoutButton")->y() + 10);
    QMouseEvent press(QEvent::MouseButtonPress, beside, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&card, &press);
    ASSERT_TRUE(WaitFor(WM_LOGOUT_SUCCESS));
    ASSERT_TRUE(SpinUntil([&] { return loggedOut.count() == 1; }));
    EXPECT_FALSE(card.isVisible());
    // Logging out also clears the login data kept in CGlobal, not just the account's session.
    EXPECT_TRUE(CGlobal::Instance().getLoginDatas().empty());
    EXPECT_FALSE(account.IsUserLogon());
}

TEST_F(LoginCloudTest, EnvironmentChoiceIsStoredAndTheConfigurationFetched)
{
    // The meeting side has a listener of its own besides the account's. TearDown does not reset
    // this one, so the test does so at its end.
    CKoSignalHelper::GetInstance().SetListener(CKoSignalListener::GetInstance()->Listener());
    MeetingControllerTestAccess::SetWaits(*MeetingController::GetInstance(), 5000, 5000);
    QWidget startup;
    DlgEnvSelect dlg(&startup);
    auto* box = Child<QComboBox>(dlg, "comboBoxSelectEnv");
    EXPECT_EQ(box->currentIndex(), CGlobal::Instance().GetAppEnv());
    ASSERT_EQ(box->count(), 4);
    // 3 comes twice on purpose of the check below: the second time nothing changes, yet the
    // configuration must be fetched again.
    for (int env : {0, 1, 2, 3, 3}) {
        SCOPED_TRACE(env);
        dlg.show();
        box->setCurrentIndex(env);
        // Marked anew in each round, or the request of the round before would satisfy the wait.
        const long long since = script->lastSeq();
        Child<QPushButton>(dlg, "pushButtonSave")->click();
        EXPECT_EQ(CGlobal::Instance().GetAppEnv(), env);
        EXPECT_FALSE(dlg.isVisible());
        // Saving the environment in force still fetches its configuration.
        EXPECT_TRUE(script->waitForRequest("/meeting/getSysConfiguration", since, 5000).has_value());
        // The settings have to be written out before the file is read here through a separate
        // QSettings object.
        CGlobal::FlushSettings();
        QSettings ini(CGlobal::Instance().GetUserDataInifilePath(QStringLiteral("/user_data/sys_cfg.ini")),
                      QSettings::IniFormat);
        EXPECT_EQ(ini.value(QStringLiteral("system/AppEnv")).toString(), QString::number(env));
    }
    // Started by the chat application: stored, but nothing else happens.
    CGlobal::m_startType = 1;
    // In this mode saving stores the choice but leaves the dialog open and fetches nothing, the
    // opposite of the rounds above on both points.
    dlg.show();
    box->setCurrentIndex(2);
    const long long since = script->lastSeq();
    Child<QPushButton>(dlg, "pushButtonSave")->click();
    EXPECT_EQ(CGlobal::Instance().GetAppEnv(), 2);
    EXPECT_TRUE(dlg.isVisible());
    SpinUntil([] { return false; }, 200);
    EXPECT_TRUE(script->requests("/meeting/getSysConfiguration", since).empty());
    // A static of the process, so it is put back for the tests that follow.
    CGlobal::m_startType = 0;
    komeeting_test::WaitForSysConfigStore();
    CKoSignalHelper::GetInstance().SetListener(nullptr);
}

TEST_F(LoginCloudTest, StartupPageEntriesAndCloseRule)
{
    AppStartupDlg page;
    page.show();
    EXPECT_EQ(Child<QLabel>(page, "velmoraTextLabel")->text(), CGlobal::Instance().GetAppName());
    QList<int> routed;
    QObject::connect(&page, &AppStartupDlg::appStartupDlgManageSignal, &context,
                     [&](int message, uint) { routed << message; });
    QList<int> asked;
    QObject::connect(QGlobalData::Instance(), &QGlobalData::sigAppUIMsg, &context,
                     [&](int msg, void*) { asked << msg; });

    // Join without a session starts one anonymous login; the join page follows.
    // (A run of several tests in one process may have a session already.)
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    // An anonymous login already done or still running counts too, because either keeps the page
    // from starting one.
    const bool hadSession = account.IsUserLogon() || account.IsLoginWithoutUser() || account.IsAnonyousLogining();
    long long since = script->lastSeq();
    Child<QPushButton>(page, "joinMeetingButton")->click();
    // The join page is asked for at once, without waiting for the anonymous login to finish.
    EXPECT_EQ(routed, QList<int>{APP_MSG_SHOW_JOIN});
    if (!hadSession) {
        ASSERT_TRUE(script->waitForRequest("/account/anonymous", since, 10000).has_value());
    }
    // The second press must find a finished session; pressed earlier, it would test the running
    // login instead.
    ASSERT_TRUE(SpinUntil([&] { return account.IsLoginWithoutUser() || account.IsUserLogon(); }, 15000));
    since = script->lastSeq();
    Child<QPushButton>(page, "joinMeetingButton")->click();
    SpinUntil([] { return false; }, 100);
    EXPECT_TRUE(script->requests("/account/anonymous", since).empty()) << "no second anonymous login";
    EXPECT_EQ(routed.size(), 2);

    Child<QPushButton>(page, "loginButton")->click();
    EXPECT_EQ(asked, QList<int>{APP_MSG_SHOW_AUTHCODE_LOGIN}) << "log in leads to the SMS-code page";

    // Entries hidden during a stored login; hiding the page brings them back.
    page.HideLoginEntries();
    EXPECT_FALSE(Child<QPushButton>(page, "loginButton")->isVisible());
    // With the entries hidden the logo moves to a place of its own. Hiding and showing the page
    // restores the layout, which the position of the text label confirms below.
    EXPECT_EQ(Child<QLabel>(page, "velmoraLogoLabel")->pos(), QPoint(140, 163));
    page.hide();
    page.show();
    EXPECT_TRUE(Child<QPushButton>(page, "loginButton")->isVisible());
    EXPECT_EQ(Child<QLabel>(page, "velmoraTextLabel")->pos(), QPoint(10, 175));

    // The first close asks; later, "hide" keeps the client in the tray.
    QSignalSpy hidden(QGlobalData::Instance(), &QGlobalData::sigHideAppDlgBase);
    CGlobal& g = CGlobal::Instance();
    // The rest depends on this flag being untouched; if it were already cleared, the first close
    // would not ask.
    ASSERT_TRUE(g.JudgeFirstCloseApp());
    page.close();
    EXPECT_TRUE(page.CloseDialog()->isVisible());
    EXPECT_EQ(hidden.count(), 0);
    // The close event is turned into the question, so the page stays visible behind the dialog
    // until the user has decided.
    EXPECT_TRUE(page.isVisible()) << "a close event never closes the page";
    page.CloseDialog()->hide();
    g.SetFirstCloseApp(false);
    // False means hide rather than exit. With the first-close flag cleared, the close button acts
    // on this choice without asking.
    g.m_bMiniOrExit = false;
    Child<QPushButton>(page, "closeButton")->click();
    EXPECT_EQ(hidden.count(), 1);
    EXPECT_FALSE(page.CloseDialog()->isVisible());
}

TEST_F(LoginCloudTest, EnterpriseCardShowsTheMaskedUserAndLogsOut)
{
    const std::string phone = Phone(14);
    CreateUser(phone);
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    account.LoginV2(phone, "secret1", 0);
    ASSERT_TRUE(WaitFor(WM_LOGIN_SUCCESS));
    account.GetUserInfoV2();
    ASSERT_TRUE(SpinUntil([&] { return account.GetNickName() == QStringLiteral("登录测试"); }, 15000));
    DlgProfileEnterprise card;
    // Taken after the user info has arrived, so the fetch made by the test itself is not among the
    // requests counted below.
    const long long since = script->lastSeq();
    card.show();
    // Hidden in between, because a second show() on a visible card would not count as a new
    // showing.
    card.hide();
    card.show();
    EXPECT_EQ(Child<QLabel>(card, "labelNickName")->text(), QStringLiteral("登录测试"));
    // The number is shown with its middle digits masked, again four of them from index 3.
    EXPECT_EQ(Child<QLabel>(card, "labelPhoneNo")->text(), QString::fromStdString(phone).replace(3, 4, QStringLiteral("****")));
    EXPECT_TRUE(SpinUntil([&] { return script->requests("/account/userInfo", since).size() == 2; }))
        << "each showing asks for a refresh";
    Child<QPushButton>(card, "logoutButton")->click();
    ASSERT_TRUE(WaitFor(WM_LOGOUT_SUCCESS));
    EXPECT_FALSE(account.IsUserLogon());
}

} // namespace
