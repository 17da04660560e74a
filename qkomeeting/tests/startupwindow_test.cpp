// The start-up window: which page each request shows, the chat-application
// start that has no start page, the login results, the close rule and the
// hidden environment dialog; a new user's sign-in through the local cloud.
#include "appauthcodelogindlg.h"
#include "appauthcodewgt.h"
#include "appdlgbase.h"
#include "appenterprisedlg.h"
#include "appfetchpassworddlg.h"
#include "appjoinmeetingdlg.h"
#include "applogindlg.h"
#include "apploginwgt.h"
#include "appregisterdlg.h"
#include "appstartupdlg.h"
#include "ckosignallistener.h"
#include "dlgenvselect.h"
#include "loginwidgets.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "tiphook.h"
#include "toast.h"
#include "velmoraappmanager.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <localcloud/localcloudscript.h>
#include <testsupport/fakeclock.h>
#include <testsupport/temphome.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>

namespace {

// Holds one start-up window driven by a fake clock. The tests send it requests by number, through
// slotAppUIMsg for the client's requests and slotDlgManage for those of its own pages, and then
// ask which page is visible.
class StartupWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TipHook::Clear();
        // These values are process-wide and change what the window does, so they are set back
        // before it is built and again after it is gone.
        LoginPurpose::Set(0);
        CGlobal::m_startType = 0;
        CGlobal::Instance().m_iUserType = 0;
        window = std::make_unique<AppDlgBase>();
        // The window takes its time from the test, so the pauses between right clicks are exact
        // and need no waiting. The lambda reads a member of the fixture, and the window is
        // destroyed before that member.
        window->SetClock([this] { return static_cast<qint64>(clock.now()); });
        window->show();
    }
    void TearDown() override
    {
        window.reset();
        CGlobal::m_startType = 0;
        LoginPurpose::Set(0);
        TipHook::Clear();
        DropExitTimers();
    }
    // Every page the window holds, by a short name (each made if not yet).
    QList<QPair<QString, QWidget*>> Pages()
    {
        // The getters create missing pages, so calling this, or Visible(), makes all seven. A test
        // that counts pages not yet made has to do so before calling either.
        return {{QStringLiteral("start"), window->StartupPage()},
                {QStringLiteral("login"), window->LoginPage()},
                {QStringLiteral("sms"), window->AuthCodePage()},
                {QStringLiteral("register"), window->RegisterPage()},
                {QStringLiteral("join"), window->JoinPage()},
                {QStringLiteral("reset"), window->FetchPasswordPage()},
                {QStringLiteral("enterprise"), window->EnterprisePage()}};
    }
    // The names of the visible pages, joined; empty when none shows.
    QString Visible()
    {
        // If two pages were showing at once the result would be something like "start,login", so
        // comparing with a single name also proves that the others are hidden.
        QStringList shown;
        for (const auto& page : Pages())
            if (page.second->isVisible())
                shown << page.first;
        return shown.join(QLatin1Char(','));
    }
    static QTimer* ExitTimer()
    {
        // The client's delayed exit is a timer that is a child of the hub, found by its object
        // name; null means that no exit is planned.
        return QGlobalData::Instance()->findChild<QTimer*>(QStringLiteral("appExitTimer"));
    }
    // An exit timer must never fire inside the test process.
    static void DropExitTimers()
    {
        // Deleting at once takes the timer out of the hub's children, so the next search finds
        // another one or none. With deleteLater() the same timer would be found again and the loop
        // would not end.
        while (QTimer* timer = ExitTimer())
            delete timer;
    }
    void RightClick()
    {
        // Each click is sent as a plain press. With a real pointer Qt would turn some quick
        // presses into double-click events.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(30, 30), window->mapToGlobal(QPoint(30, 30)),
                          Qt::RightButton, Qt::RightButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &press);
    }

    km::test::TempHome home;
    ClientFixture client;
    km::test::FakeClock clock{1700000000000ULL};
    std::unique_ptr<AppDlgBase> window;
};

TEST_F(StartupWindowTest, StartsOnTheStartPageInsideTheCard)
{
    EXPECT_EQ(Visible(), QStringLiteral("start"));
    EXPECT_EQ(window->size(), QSize(372, 552));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    auto* card = window->findChild<QWidget*>(QStringLiteral("appDlgBaseFrame"));
    ASSERT_NE(card, nullptr);
    // The window is 32 pixels larger than the card each way, which leaves a margin of 16 on every
    // side.
    EXPECT_EQ(card->geometry(), QRect(16, 16, 340, 520));
    for (const auto& page : Pages()) {
        SCOPED_TRACE(page.first.toStdString());
        // All pages lie on top of each other at the card's corner, so changing pages is only a
        // matter of hiding and showing.
        EXPECT_EQ(page.second->parentWidget(), card);
        EXPECT_EQ(page.second->pos(), QPoint(0, 0));
    }
}

TEST_F(StartupWindowTest, OnlyTheStartPageIsMadeWithTheWindowAndTheJoinPageKeepsMeetingsJoinedBefore)
{
    // Counted before any getter runs, since a getter would create the very page whose absence is
    // checked here.
    EXPECT_EQ(window->findChildren<AppLoginDlg*>().size(), 0);
    EXPECT_EQ(window->findChildren<AppAuthCodeLoginDlg*>().size(), 0);
    EXPECT_EQ(window->findChildren<AppRegisterDlg*>().size(), 0);
    EXPECT_EQ(window->findChildren<AppJoinMeetingDlg*>().size(), 0);
    EXPECT_EQ(window->findChildren<AppFetchPasswordDlg*>().size(), 0);
    EXPECT_EQ(window->findChildren<AppEnterpriseDlg*>().size(), 0);

    // Joined (from the main window) while the join page did not exist yet.
    emit QGlobalData::Instance()->sigAddMeetingIdToHistory(QStringLiteral("777888999"));
    // The same number is sent twice so that the check further down can prove it is listed once.
    emit QGlobalData::Instance()->sigAddMeetingIdToHistory(QStringLiteral("777888999"));
    emit QGlobalData::Instance()->sigAppUIMsg(65542, nullptr); // back to the start page: still unmade
    EXPECT_EQ(window->findChildren<AppJoinMeetingDlg*>().size(), 0);
    AppJoinMeetingDlg* join = window->JoinPage();
    ASSERT_NE(join, nullptr);
    EXPECT_EQ(window->JoinPage(), join);
    auto* box = join->findChild<QComboBox*>(QStringLiteral("comboBox"));
    ASSERT_NE(box, nullptr);
    // Exactly one entry follows the number in the box: with two entries in all, it has index 0.
    EXPECT_EQ(box->findText(QStringLiteral("777888999"), Qt::MatchExactly), box->count() - 2);
    // findText() gives only the first match, so the entries are counted one by one to rule out a
    // second copy.
    int copies = 0;
    for (int i = 0; i < box->count(); ++i)
        copies += box->itemText(i) == QStringLiteral("777888999");
    EXPECT_EQ(copies, 1);
    // Made now, it sits in the card, hidden, and answers like one made with the window.
    EXPECT_FALSE(join->isVisible());
    EXPECT_EQ(join->parentWidget(), window->findChild<QWidget*>(QStringLiteral("appDlgBaseFrame")));
    // Now that the page exists, a newly joined number must reach it directly.
    emit QGlobalData::Instance()->sigAddMeetingIdToHistory(QStringLiteral("123123123"));
    EXPECT_GE(box->findText(QStringLiteral("123123123"), Qt::MatchExactly), 0);
}

TEST_F(StartupWindowTest, ClientRequestsShowTheirPage)
{
    struct Case {
        int id;
        const char* visible;
    };
    // 65539 and 65545 come from the pages' own router; here they only hide.
    const Case cases[] = {
        {65539, ""},           {65545, ""},         {65540, "login"},      {65541, "sms"},
        {65543, "register"},   {65547, "reset"},    {65548, "reset"},      {65553, "enterprise"},
        {65554, "enterprise"}, {65556, "sms"},      {65557, "enterprise"}, {65558, "enterprise"},
        {65559, "login"},      {65542, "start"},    {65544, "start"},      {65555, "start"},
        {65560, "start"},      {65546, ""},         {12345, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Starting from the SMS page makes an empty result meaningful: the request really hid a
        // page. The unknown id 12345 is expected to hide it too.
        window->slotAppUIMsg(65541, nullptr); // some other page first
        emit QGlobalData::Instance()->sigAppUIMsg(c.id, nullptr);
        EXPECT_EQ(Visible(), QString::fromLatin1(c.visible));
    }
    // With start type 0 none of these requests may plan the end of the client.
    EXPECT_EQ(ExitTimer(), nullptr);
}

TEST_F(StartupWindowTest, PageRequestsShowTheirPageOrChangeTheWindow)
{
    QSignalSpy to(window.get(), &AppDlgBase::appStartupTo);
    QSignalSpy close(window.get(), &AppDlgBase::appStartupClose);
    struct Case {
        int id;
        const char* visible;
        int to, close;
    };
    // The same number can mean different things on the two ways in. From a page, 65539 shows the
    // start page and 65542 only hides; from the client it is the other way round. 65550 and 65537
    // show no page but are passed on as signals, for the main window and for closing.
    const Case cases[] = {
        {65538, "start", 0, 0},    {65539, "start", 0, 0}, {65540, "login", 0, 0}, {65541, "sms", 0, 0},
        {65543, "register", 0, 0}, {65545, "join", 0, 0},  {65542, "", 0, 0},      {65544, "", 0, 0},
        {65546, "", 0, 0},         {65547, "", 0, 0},      {65548, "", 0, 0},      {65550, "", 1, 0},
        {65537, "", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The spies live for the whole table, so they are emptied for each row to make the counts
        // belong to that row alone.
        to.clear();
        close.clear();
        window->slotDlgManage(65543, 0);
        window->slotDlgManage(c.id, 0);
        EXPECT_EQ(Visible(), QString::fromLatin1(c.visible));
        // ASSERT ends the test on a wrong count, so the at(0) calls below never read an empty
        // list.
        ASSERT_EQ(to.count(), c.to);
        ASSERT_EQ(close.count(), c.close);
        if (c.to) {
            EXPECT_EQ(to.at(0).at(0).toInt(), 65550);
        }
        if (c.close) {
            EXPECT_EQ(close.at(0).at(0).toInt(), 65537);
        }
    }
}

TEST_F(StartupWindowTest, PagesReachTheRouterThroughTheirSignals)
{
    // The start page's login button asks for the SMS page; its way back
    // from the join page returns to the start page.
    window->StartupPage()->findChild<QPushButton*>(QStringLiteral("loginButton"))->click();
    // Read right after the click, without running the event loop, so the request must travel from
    // page to router by direct calls.
    EXPECT_EQ(Visible(), QStringLiteral("sms"));
    emit window->JoinPage()->appJoinMeetingDlgManageSignal(65545);
    EXPECT_EQ(Visible(), QStringLiteral("join"));
    emit window->JoinPage()->appJoinMeetingDlgManageSignal(65539);
    EXPECT_EQ(Visible(), QStringLiteral("start"));
}

TEST_F(StartupWindowTest, MinimiseKeepsTheCurrentPage)
{
    window->slotDlgManage(65543, 0);
    // Qt still calls a minimised window visible, so the page inside can be checked as usual. The
    // window is restored before the second half, so that the pages' route is tried from the same
    // state as the client's.
    window->slotAppUIMsg(65549, nullptr);
    EXPECT_EQ(Visible(), QStringLiteral("register"));
    window->showNormal();
    window->slotDlgManage(65549, 0);
    EXPECT_EQ(Visible(), QStringLiteral("register"));
}

TEST_F(StartupWindowTest, PageTextsArriveAsLatin1)
{
    const QByteArray account("user@example.com");
    // The number argument carries the address of a zero-terminated text. The byte array has to
    // stay alive until the call returns, which it does here as a local variable.
    window->slotDlgManage(65540, reinterpret_cast<uintptr_t>(account.constData()));
    EXPECT_EQ(window->LoginPage()->LoginForm()->findChild<QLineEdit*>(QStringLiteral("accountEdit"))->text(),
              QStringLiteral("user@example.com"));

    const QByteArray phone("13912345678");
    window->slotDlgManage(65541, reinterpret_cast<uintptr_t>(phone.constData()));
    EXPECT_EQ(window->AuthCodePage()->AuthCodeForm()->GetPhoneNumber(), QStringLiteral("13912345678"));
    // Address 0 means no text, and the phone number from the request before must not remain.
    window->slotDlgManage(65541, 0);
    EXPECT_TRUE(window->AuthCodePage()->AuthCodeForm()->GetPhoneNumber().isEmpty());

    // The client's route passes the same text as a plain pointer. Its parameter is not const,
    // hence the cast.
    window->slotAppUIMsg(65541, const_cast<char*>(phone.constData()));
    EXPECT_EQ(window->AuthCodePage()->AuthCodeForm()->GetPhoneNumber(), QStringLiteral("13912345678"));
}

TEST_F(StartupWindowTest, LeavingAPageClearsTheGuestsMeetingNumber)
{
    window->slotDlgManage(65545, 0);
    auto* number = window->JoinPage()->findChild<QComboBox*>(QStringLiteral("comboBox"));
    number->setEditText(QStringLiteral("912000001"));
    // Any text left in the box would show again on the next visit, so going to another page has to
    // empty it.
    window->slotDlgManage(65540, 0);
    EXPECT_TRUE(number->currentText().isEmpty());
}

TEST_F(StartupWindowTest, LoginBeforeJoinAsksWithATip)
{
    // Without data this is an ordinary login: no tip, and the user type and purpose stay at 0.
    window->slotAppUIMsg(65540, nullptr);
    EXPECT_TRUE(TipHook::Records().isEmpty());
    EXPECT_EQ(CGlobal::Instance().m_iUserType, 0);
    EXPECT_EQ(LoginPurpose::Get(), 0);

    // What sets this call apart from the one above is a pointer that is not null. It brings the
    // tip, user type 2 and purpose 1.
    int marker = 1;
    window->slotAppUIMsg(65540, &marker);
    ASSERT_EQ(TipHook::Records().size(), 1);
    EXPECT_EQ(TipHook::Records().at(0).text, QStringLiteral("请先登录账号"));
    EXPECT_EQ(TipHook::Records().at(0).timeoutMs, 3000);
    EXPECT_EQ(CGlobal::Instance().m_iUserType, 2);
    EXPECT_EQ(LoginPurpose::Get(), 1);
    EXPECT_EQ(Visible(), QStringLiteral("login"));

    // Purpose 1 is left over from the call above, so it is cleared to let 65559 show by itself
    // that it sets the purpose with data and leaves it alone without.
    LoginPurpose::Set(0);
    window->slotAppUIMsg(65559, nullptr);
    EXPECT_EQ(LoginPurpose::Get(), 0);
    window->slotAppUIMsg(65559, &marker);
    EXPECT_EQ(LoginPurpose::Get(), 1);
}

TEST_F(StartupWindowTest, PasswordResetTakesOnlyAPhoneNumber)
{
    struct Case {
        const char* typed;
        const char* taken;
    };
    // Only eleven digits beginning with 1 are taken over. Ten or twelve digits, a country prefix,
    // spaces, a leading 2 and a mail address all leave the field empty.
    const Case cases[] = {
        {"13800138000", "13800138000"}, {"1380013800", ""},      {"138001380001", ""},
        {"+8613800138000", ""},         {"138 0013 8000", ""},   {"23800138000", ""},
        {"user@example.com", ""},       {"", ""},
    };
    auto* reset = window->FetchPasswordPage()->findChild<QLineEdit*>(QStringLiteral("phoneNumberEdit"));
    ASSERT_NE(reset, nullptr);
    auto* account = window->LoginPage()->LoginForm()->findChild<QLineEdit*>(QStringLiteral("accountEdit"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        window->AuthCodePage()->AuthCodeForm()->SetPhoneNumber(QString::fromLatin1(c.typed));
        // The old text makes sure that a refused number empties the field and does not merely
        // leave it untouched.
        reset->setText(QStringLiteral("stale"));
        window->slotAppUIMsg(65547, nullptr);
        EXPECT_EQ(reset->text(), QString::fromLatin1(c.taken));
        EXPECT_EQ(Visible(), QStringLiteral("reset"));

        // The same rule for the account typed on the password page.
        account->setText(QString::fromLatin1(c.typed));
        // 65548 takes its text from the account field, where 65547 took it from the SMS page. The
        // marker is set again because the first request has just overwritten it.
        reset->setText(QStringLiteral("stale"));
        window->slotAppUIMsg(65548, nullptr);
        EXPECT_EQ(reset->text(), QString::fromLatin1(c.taken));
    }
}

TEST_F(StartupWindowTest, ChatApplicationStartHasNoStartPageAndEndsLater)
{
    CGlobal::m_startType = 1;
    struct Case {
        bool fromPages;
        int id;
    };
    // Covers both routers with two requests each that would normally lead to the start page. Under
    // start type 1 no page may show, and an exit after 1200 ms is planned instead.
    for (const Case& c : {Case{true, 65539}, Case{true, 65538}, Case{false, 65542}, Case{false, 65560}}) {
        SCOPED_TRACE(c.id);
        if (c.fromPages)
            window->slotDlgManage(c.id, 0);
        else
            window->slotAppUIMsg(c.id, nullptr);
        EXPECT_EQ(Visible(), QString());
        QTimer* timer = ExitTimer();
        ASSERT_NE(timer, nullptr);
        EXPECT_TRUE(timer->isActive());
        EXPECT_EQ(timer->interval(), 1200);
        // Dropped in every round, so that the timer found next was made by the next request.
        DropExitTimers();
    }

    // After a logout the window only hides, and the client ends at once.
    window->ShowStartupOrHide();
    EXPECT_FALSE(window->isVisible());
    ASSERT_NE(ExitTimer(), nullptr);
    // A timer with interval 0 fires as soon as events run. None run between the call and this
    // check, so it is still there, and TearDown deletes it.
    EXPECT_EQ(ExitTimer()->interval(), 0);
}

TEST_F(StartupWindowTest, ShowStartupAfterLogoutReturnsToTheStartPage)
{
    // Leaves another page open first, so the start page seen afterwards is the result of the call.
    window->slotDlgManage(65543, 0);
    window->ShowStartupOrHide();
    EXPECT_EQ(Visible(), QStringLiteral("start"));
    EXPECT_EQ(ExitTimer(), nullptr);
}

TEST_F(StartupWindowTest, CloseBoxEndsTheClientThroughTheManager)
{
    QSignalSpy close(window.get(), &AppDlgBase::appStartupClose);
    QSignalSpy tray(QGlobalData::Instance(), &QGlobalData::sigDeleteTrayIcon);
    QCloseEvent event;
    QCoreApplication::sendEvent(window.get(), &event);
    // A new QCloseEvent counts as accepted, so the window itself must have refused it. It stays
    // open and only reports 65537; the ending is left to whoever receives that signal.
    EXPECT_FALSE(event.isAccepted());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(tray.count(), 1);
    ASSERT_EQ(close.count(), 1);
    EXPECT_EQ(close.at(0).at(0).toInt(), 65537);
}

TEST_F(StartupWindowTest, FourQuickRightClicksOpenTheEnvironmentDialog)
{
    struct Case {
        QList<int> gapsMs; // before each press after the first
        bool opens;
    };
    // Four presses are needed, each less than 400 ms after the one before; the total does not
    // count, as 100, 399 and 399 still open the dialog. A gap of 400 makes that press the first of
    // a new series: in the third row only two follow each other at the end, in the fourth row four
    // do.
    const Case cases[] = {
        {{100, 399, 399}, true},
        {{100, 100}, false},
        {{100, 400, 100}, false},      // the pause starts the count again
        {{100, 400, 100, 100, 100}, true},
        {{0, 0, 0}, true},
    };
    DlgEnvSelect* first = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gapsMs.size());
        // The dialog is kept between rows, so it is hidden here; otherwise a row that must not
        // open it would find it still visible.
        if (window->EnvSelectDialog())
            window->EnvSelectDialog()->hide();
        // Ten seconds are far beyond the limit, so presses from the previous row cannot count
        // towards this one.
        clock.advance(10000);
        RightClick();
        for (int gap : c.gapsMs) {
            clock.advance(gap);
            RightClick();
        }
        DlgEnvSelect* dialog = window->EnvSelectDialog();
        EXPECT_EQ(dialog && dialog->isVisible(), c.opens);
        if (dialog && !first)
            first = dialog;
        if (dialog) {
            EXPECT_EQ(dialog, first) << "made once and kept";
        }
    }
}

TEST_F(StartupWindowTest, PressesInsideCloseOtherPopups)
{
    QSignalSpy picker(QGlobalData::Instance(), &QGlobalData::sigMainUiSelectAppointDateTime);
    QSignalSpy combo(QGlobalData::Instance(), &QGlobalData::sigMeetingRoomComboxPopupHide);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(30, 30), window->mapToGlobal(QPoint(30, 30)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &press);
    EXPECT_EQ(picker.count(), 1);
    EXPECT_EQ(combo.count(), 1);
    window->hide();
    // The same press goes straight to the hidden window, and the count must stay at 1.
    QCoreApplication::sendEvent(window.get(), &press);
    EXPECT_EQ(picker.count(), 1) << "nothing while hidden";
}

TEST_F(StartupWindowTest, LoginEntriesFollowTheStoredTokenLogin)
{
    auto* join = window->StartupPage()->findChild<QPushButton*>(QStringLiteral("joinMeetingButton"));
    ASSERT_NE(join, nullptr);
    window->on_middleLayerPostMsg(KoMsgPayload::Adopt(WM_STARTUP_HIDE_LOGIN_ENTRIES, 0, 0));
    EXPECT_FALSE(join->isVisible());
    // Puts the form in its busy state first, so that finding it enabled again is the work of the
    // message.
    window->LoginPage()->LoginForm()->ShowLoading(true);
    window->on_middleLayerPostMsg(KoMsgPayload::Adopt(WM_STARTUP_SHOW_LOGIN_ENTRIES, 0, 0));
    EXPECT_TRUE(join->isVisible());
    EXPECT_TRUE(window->LoginPage()->LoginForm()->isEnabled());

    // Busy once more, because a network error has to release the form just as the message before
    // did.
    window->LoginPage()->LoginForm()->ShowLoading(true);
    window->on_middleLayerPostMsg(KoMsgPayload::Adopt(WM_LOGIN_NETWORK_ERROR, 0, 0));
    EXPECT_TRUE(window->LoginPage()->LoginForm()->isEnabled());
}

TEST_F(StartupWindowTest, FailedChatApplicationLoginWithDataEndsAfterATip)
{
    window->on_middleLayerPostMsg(KoMsgPayload::Adopt(WM_KOCHAT_LOGINWITHDATA_FAIL, 0, 0));
    ASSERT_EQ(TipHook::Records().size(), 1);
    EXPECT_EQ(TipHook::Records().at(0).text, QStringLiteral("会议登录异常，请稍后重试"));
    ASSERT_NE(ExitTimer(), nullptr);
    // Three seconds here, against 1200 ms when a request for the start page ends the client.
    EXPECT_EQ(ExitTimer()->interval(), 3000);
}

TEST(StartupWindowInManager, ItsRequestsChangeTheClientsWindows)
{
    km::test::TempHome home;
    ClientFixture client;
    CGlobal::m_startType = 0;
    VelmoraAppManager manager;
    manager.velmoraInitialize();
    auto* start = qobject_cast<AppDlgBase*>(manager.GetStartupWindow());
    ASSERT_NE(start, nullptr);
    QWidget* main = manager.GetMainWindow();
    EXPECT_TRUE(start->isVisible());

    // The window passes 65550 on as its signal, and the manager answers by swapping the start-up
    // window for the main one.
    start->slotDlgManage(65550, 0);
    EXPECT_FALSE(start->isVisible());
    EXPECT_TRUE(main->isVisible());

    // Back after a logout: the start page, whatever page was left open.
    start->slotDlgManage(65543, 0);
    // This request goes to the manager, not to the window: it hides the main window and has the
    // start-up window return to its start page, closing the registration page opened above.
    manager.on_dialogManage(65539, 0);
    EXPECT_FALSE(main->isVisible());
    EXPECT_TRUE(start->isVisible());
    EXPECT_TRUE(start->StartupPage()->isVisible());
    EXPECT_FALSE(start->RegisterPage()->isVisible());
    EXPECT_TRUE(SettleAccountClient(true));
}

// Login results, as the account client posts them after a real sign-in.
class StartupWindowCloudTest : public StartupWindowTest {
protected:
    void SetUp() override
    {
        StartupWindowTest::SetUp();
        script = std::make_unique<localcloud::LocalCloudScript>();
        ASSERT_TRUE(script->ok());
        // Connects the account client's results to the listener, which is how a sign-in gets back
        // to the window.
        CKoAccountHelper::GetInstance().SetListener(CKoSignalListener::GetInstance()->Listener());
    }
    void TearDown() override
    {
        // The order counts: log out, let the account client settle, take the listener away, and
        // only then destroy the window. A result arriving late would otherwise come while the
        // window is being torn down.
        CKoAccountHelper& account = CKoAccountHelper::GetInstance();
        if (account.IsUserLogon())
            account.ProcessLogin(LogoutRequest);
        SettleAccountClient();
        account.SetListener(nullptr);
        StartupWindowTest::TearDown();
    }
    std::string Phone(int n) const
    {
        // Builds eleven digits starting with 16. Process id 4321 and n = 1 give 43211, added to
        // 100000000 this is 100043211, and the result is "16100043211". The process id keeps
        // parallel runs on different accounts, and n has to stay below 10 to keep its own digit.
        return "16" + std::to_string(100000000 + (getpid() * 10 + n) % 900000000).substr(0, 9);
    }
    // As a user would on the account login page: account, password, consent, login.
    AppLoginWgt* SignIn(const std::string& phone)
    {
        // Only starts the login; the result arrives later through the event loop. The form is
        // returned so that the caller can look at its busy state in between.
        AppLoginWgt* form = window->LoginPage()->LoginForm();
        form->findChild<QLineEdit*>(QStringLiteral("accountEdit"))->setText(QString::fromStdString(phone));
        form->findChild<QLineEdit*>(QStringLiteral("passwordEdit"))->setText(QStringLiteral("secret1"));
        form->findChild<QCheckBox*>(QStringLiteral("checkBoxAgree"))->setChecked(true);
        form->findChild<QPushButton*>(QStringLiteral("loginButton"))->click();
        return form;
    }
    std::unique_ptr<localcloud::LocalCloudScript> script;
};

TEST_F(StartupWindowCloudTest, NewUserSignsInAndTheMainWindowIsAsked)
{
    const std::string phone = Phone(1);
    script->createAccount(phone, "secret1", "新用户");
    QSignalSpy to(window.get(), &AppDlgBase::appStartupTo);
    QSignalSpy success(QGlobalData::Instance(), &QGlobalData::sigLoginSuccess);

    window->slotDlgManage(65540, 0);
    ASSERT_EQ(Visible(), QStringLiteral("login"));
    AppLoginWgt* form = SignIn(phone);
    // Checked before any events are processed, so the answer cannot have arrived and the form must
    // still be locked.
    EXPECT_FALSE(form->isEnabled()) << "busy while signing in";

    // The sign-in runs through the local cloud script, so the test keeps events going for up to 15
    // seconds.
    ASSERT_TRUE(SpinUntil([&] { return to.count() > 0; }, 15000));
    EXPECT_EQ(to.at(0).at(0).toInt(), 65550);
    EXPECT_EQ(success.count(), 1);
    EXPECT_TRUE(form->isEnabled()) << "the page finished its login";
    EXPECT_EQ(SessionCloud::Get(), 1);
    EXPECT_EQ(Visible(), QString()) << "the pages hide for the main window";
    EXPECT_TRUE(CKoAccountHelper::GetInstance().IsUserLogon());
}

TEST_F(StartupWindowCloudTest, ShareAfterLoginKeepsTheStartupWindow)
{
    const std::string phone = Phone(2);
    script->createAccount(phone, "secret1", "分享者");
    QSignalSpy to(window.get(), &AppDlgBase::appStartupTo);
    QSignalSpy success(QGlobalData::Instance(), &QGlobalData::sigLoginSuccess);
    window->slotDlgManage(65540, 0);
    // Purpose 2 is what separates this login from the test above, where the same steps ask for the
    // main window.
    LoginPurpose::Set(2);
    SignIn(phone);
    // Waits for the success signal, since the request for the main window is the one that must not
    // come.
    ASSERT_TRUE(SpinUntil([&] { return success.count() > 0; }, 15000));
    // The condition is never true, so this simply runs events for 100 ms. A request for the main
    // window that came late would be counted below.
    SpinUntil([] { return false; }, 100);
    EXPECT_EQ(to.count(), 0) << "the share by code runs over the start-up window";
    EXPECT_TRUE(window->isVisible());
}

} // namespace

// A tip shown while the start-up window is still the only window (a sign-in
// failure toast, before the first frame) goes over that window and leaves the
// main window unmade; the main window is made when it is asked for.
TEST(StartupWindowInManager, AStartUpToastLeavesTheMainWindowUnmade)
{
    km::test::TempHome home;
    ClientFixture client;
    CGlobal::m_startType = 0;
    VelmoraAppManager manager;
    QGlobalData* hub = QGlobalData::Instance();
    // The hub is shared by the whole process, so its earlier manager is remembered and put back at
    // the end, before the local one is destroyed.
    VelmoraAppManager* before = hub->m_pAppManager;
    hub->m_pAppManager = &manager;
    manager.velmoraInitialize();
    ASSERT_EQ(manager.ExistingMainWindow(), nullptr);
    // Called by name, so a changed slot name or parameter list makes the call itself fail. The
    // direct connection runs the slot at once, and the toast can be looked for on the next lines.
    ASSERT_TRUE(QMetaObject::invokeMethod(&manager, "on_middleLayerToastSignal", Qt::DirectConnection,
                                          Q_ARG(QString, QStringLiteral("start-up tip")), Q_ARG(int, 3000),
                                          Q_ARG(int, 0)));
    bool shown = false;
    // The toast is a window of its own, so it is found among the application's top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        shown = shown || (qobject_cast<Toast*>(w) && w->isVisible());
    EXPECT_TRUE(shown);
    EXPECT_EQ(manager.ExistingMainWindow(), nullptr);
    // ExistingMainWindow() only looks, while GetMainWindow() creates the window on demand;
    // afterwards both must give the same one.
    QWidget* main = manager.GetMainWindow();
    EXPECT_NE(main, nullptr);
    EXPECT_EQ(manager.ExistingMainWindow(), main);
    // The toast would otherwise stay open past this test. topLevelWidgets() returns a list of its
    // own, so closing windows does not disturb the loop.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<Toast*>(w))
            w->close();
    hub->m_pAppManager = before;
    EXPECT_TRUE(SettleAccountClient(true));
}
