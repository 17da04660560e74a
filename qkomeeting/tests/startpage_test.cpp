// The main window's start page and its range panel: the checks before a
// start, the password rule, the stored choices, the locks, a start held
// while the last meeting is left, and the panel's policies and layout.
#include "dlgmeetingrange.h"
#include "mainuimeetingstartwgt.h"
#include "messagetip.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "testenv.h"
#include "tiphook.h"
#include "velmoraappmanager.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Every test gets its own temporary home, client and page, so stored settings cannot pass from one
// test to the next. The page is declared after the manager, client and home, and TearDown destroys
// it while all three still exist.
class StartPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TipHook::Clear();
        // The limit sits in a process-wide singleton. Without this reset, a "2" set by one test
        // would still allow six digits in the next.
        CGlobal::Instance().SetSignalSysCfgPwdLimit("");
        page = std::make_unique<MainUIMeetingStartWgt>();
        // findChild answers null for a name that matches nothing, so these strings must follow the
        // object names the page gives its widgets.
        name = page->findChild<QLineEdit*>(QStringLiteral("leMeetingName"));
        password = page->findChild<QLineEdit*>(QStringLiteral("leMeetingPassword"));
        start = page->findChild<QPushButton*>(QStringLiteral("pbStartMeeting"));
        advance = page->findChild<QPushButton*>(QStringLiteral("pushButtonAdvance"));
        mic = page->findChild<QCheckBox*>(QStringLiteral("ckxMicrophone"));
        camera = page->findChild<QCheckBox*>(QStringLiteral("ckxCamera"));
    }
    void TearDown() override
    {
        // The hub outlives the test, while the manager is a member of this fixture. The pointer is
        // taken back before the manager goes away.
        QGlobalData::Instance()->m_pAppManager = nullptr;
        page.reset();
        TipHook::Clear();
    }
    // The last meeting is still being left: a click only waits.
    void HoldStarts()
    {
        // Registers the manager with the hub and tells it that a meeting has started. From then on
        // an accepted click leaves IsStartPending() true and goes no further, so the tests can
        // press start without a real meeting.
        QGlobalData::Instance()->m_pAppManager = &manager;
        manager.OnMeetingStarted();
    }

    km::test::TempHome home;
    ClientFixture client;
    VelmoraAppManager manager;
    std::unique_ptr<MainUIMeetingStartWgt> page;
    QLineEdit* name = nullptr;
    QLineEdit* password = nullptr;
    QPushButton* start = nullptr;
    QPushButton* advance = nullptr;
    QCheckBox* mic = nullptr;
    QCheckBox* camera = nullptr;
};

TEST_F(StartPageTest, NameThenPasswordByTheServersRule)
{
    struct Case {
        const char* limit;
        QString name, password;
        QString tip; // empty: accepted (the start waits for the last meeting)
    };
    const QString four = QStringLiteral("密码为空或者4位数字");
    const QString fourToSix = QStringLiteral("密码为空或者4~6位数字");
    // Limit "2" accepts four to six digits, while "" and "1" accept exactly four; an empty
    // password passes under "" and "2" alike. The first row has a blank name and a bad password
    // but expects only the name tip, because the name is checked first.
    const Case cases[] = {
        {"", QStringLiteral("   "), QStringLiteral("12"), QStringLiteral("名字不能为空")},
        {"2", QString(), QString(), QStringLiteral("名字不能为空")},
        {"", QStringLiteral("Ann"), QStringLiteral("12345"), four},
        {"", QStringLiteral("Ann"), QStringLiteral("123"), four},
        {"1", QStringLiteral("Ann"), QStringLiteral("123456"), four},
        {"", QStringLiteral("Ann"), QStringLiteral("1234"), QString()},
        {"", QStringLiteral("Ann"), QString(), QString()},
        {"2", QStringLiteral("Ann"), QStringLiteral("12345"), QString()},
        {"2", QStringLiteral("Ann"), QStringLiteral("123456"), QString()},
        {"2", QStringLiteral("Ann"), QStringLiteral("123"), fourToSix},
        {"2", QStringLiteral("Ann"), QString(), QString()},
    };
    HoldStarts();
    page->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.limit) + "/" + c.name.toStdString() + "/" + c.password.toStdString());
        TipHook::Clear();
        CGlobal::Instance().SetSignalSysCfgPwdLimit(c.limit);
        // The page was shown under an empty limit, which cuts the field to four characters.
        // Without the wider field "12345" would become "1234" and be accepted, and the check on
        // the click would never see five digits.
        password->setMaxLength(6);
        name->setText(c.name);
        password->setText(c.password);
        // Called by name on the same thread, so the slot has finished when this returns and the
        // tips can be read at once.
        QMetaObject::invokeMethod(page.get(), "on_pbStartMeeting_clicked");
        if (c.tip.isEmpty()) {
            EXPECT_TRUE(TipTexts().isEmpty());
            EXPECT_TRUE(page->IsStartPending());
        } else {
            // The whole list is compared, so a second tip for the same click would fail as well.
            EXPECT_EQ(TipTexts(), QStringList{c.tip});
            EXPECT_EQ(TipHook::Records().last().timeoutMs, 3000);
        }
        EXPECT_TRUE(start->isEnabled()) << "no lock for a refused or held start";
    }
}

TEST_F(StartPageTest, ShowingAppliesThePasswordRuleAndTheStoredValues)
{
    struct Case {
        const char* limit;
        QString placeholder;
        int maxLength;
        QString stored, shown;
    };
    // With "2" the stored "123456" fits and is shown whole; with an empty limit the field holds
    // four characters and shows "1234". The value "3" is treated like the empty one.
    const Case cases[] = {
        {"2", QStringLiteral("请设置4~6位数字密码"), 6, QStringLiteral("123456"), QStringLiteral("123456")},
        {"", QStringLiteral("请设置4位数字密码"), 4, QStringLiteral("123456"), QStringLiteral("1234")},
        {"3", QStringLiteral("请设置4位数字密码"), 4, QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        CGlobal::Instance().SetSignalSysCfgPwdLimit(c.limit);
        CGlobal::Instance().SaveLocalStartPwd(c.stored);
        // Saving is asynchronous, and showing the page reads the store. The flush makes sure this
        // row's password is there before the page looks for it.
        CGlobal::FlushSettings();
        // A widget that is already visible gets no show event from show(), so it has to be hidden
        // first for the rule and the stored values to be applied again.
        page->hide();
        page->show();
        EXPECT_EQ(password->placeholderText(), c.placeholder);
        EXPECT_EQ(password->maxLength(), c.maxLength);
        EXPECT_EQ(password->text(), c.shown);
    }
    EXPECT_TRUE(page->findChild<QLabel*>(QStringLiteral("lblMeetingNo"))->text().startsWith(QStringLiteral("（会议号：")));
}

TEST_F(StartPageTest, LastJoinNameIsProposedExceptTheDefaultName)
{
    // The default name leaves the field as it was, an ordinary name replaces the text, and a name
    // ending in an emoji loses only the emoji.
    const struct {
        QString saved, shown;
    } cases[] = {
        {QStringLiteral("电脑用户"), QStringLiteral("kept")},
        {QStringLiteral("Dora"), QStringLiteral("Dora")},
        {QString::fromUtf8("Eve\xF0\x9F\x98\x80"), QStringLiteral("Eve")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved.toStdString());
        QGlobalFunc::SaveLastJoinNameAsync(c.saved);
        // The name is saved asynchronously, so the test waits until it can be read back; showing
        // the page earlier could propose the previous row's name.
        ASSERT_TRUE(SpinUntil([&] { return QGlobalFunc::GetLastJoinName() == c.saved; }));
        // A marker that no row saves: finding it afterwards means the page left the field alone.
        name->setText(QStringLiteral("kept"));
        page->hide();
        page->show();
        EXPECT_EQ(name->text(), c.shown);
    }
}

TEST_F(StartPageTest, NameRefusesEmojiAndKeepsSixteenCharacters)
{
    name->setText(QStringLiteral("Ann"));
    // The four bytes are one emoji, which QString holds as two UTF-16 units, so the filter has to
    // deal with the pair as a whole.
    name->setText(QString::fromUtf8("Ann\xF0\x9F\x98\x80"));
    EXPECT_EQ(name->text(), QStringLiteral("Ann"));
    name->clear();
    // Typed as key events, so the field's own input limits apply as they do for a user. Of the
    // twenty letters a to t the first sixteen stay, ending at p.
    QTest::keyClicks(name, QStringLiteral("abcdefghijklmnopqrst"));
    EXPECT_EQ(name->text(), QStringLiteral("abcdefghijklmnop"));
    password->clear();
    // The letters are dropped and 1 to 6 fill the field, so 7 finds no room. The page is not shown
    // in this test, so the four-character length set on showing does not get in the way.
    QTest::keyClicks(password, QStringLiteral("12ab34567"));
    EXPECT_EQ(password->text(), QStringLiteral("123456")) << "digits only, at most six";
}

TEST_F(StartPageTest, MicrophoneAndCameraAreStoredAtEachTickOnly)
{
    CGlobal& global = CGlobal::Instance();
    // The two values differ on purpose: a page that ignored the store and gave both boxes the same
    // default would fail one of the checks.
    global.SaveStartMicSet(false);
    global.SaveStartCamSet(true);
    CGlobal::FlushSettings(); // the writer stores in order, off this thread
    // The fixture's page was built before these values were saved, so a second page is needed to
    // see them loaded.
    MainUIMeetingStartWgt another;
    auto* otherMic = another.findChild<QCheckBox*>(QStringLiteral("ckxMicrophone"));
    auto* otherCam = another.findChild<QCheckBox*>(QStringLiteral("ckxCamera"));
    EXPECT_FALSE(otherMic->isChecked());
    EXPECT_TRUE(otherCam->isChecked());
    // Nobody presses start here; the tick alone must reach the store.
    otherMic->setChecked(true);
    CGlobal::FlushSettings();
    EXPECT_TRUE(global.GetStartMicSet());
    otherCam->setChecked(false);
    CGlobal::FlushSettings();
    EXPECT_FALSE(global.GetStartCamSet());
}

TEST_F(StartPageTest, LocksByMessageAndTimer)
{
    QTimer* timer = page->ButtonTimer();
    QGlobalData* hub = QGlobalData::Instance();
    struct Step {
        const char* what;
        std::function<void()> act;
        bool enabled;
        int interval; // 0: timer stopped
    };
    // The order matters, as each step begins in the state the one before it left: a step that
    // locks the button is followed by one that releases it. After the room's exit the lock lasts
    // up to 10000 ms, after codes 101 and 102 up to 3000 ms, and code 0 releases at once. The
    // timer row raises the timeout by hand, so the test does not wait three seconds.
    const Step steps[] = {
        {"room handled its exit", [&] { emit hub->sigCanNotJoinMeeting(); }, false, 10000},
        {"room left, nothing waits", [&] { emit hub->sigCanJoinMeeting(); }, true, 0},
        {"start anew", [&] { emit hub->sigReturnMeetingExist(101); }, false, 3000},
        {"timer", [&] { QMetaObject::invokeMethod(timer, "timeout"); }, true, 0},
        {"back to the running one", [&] { emit hub->sigReturnMeetingExist(102); }, false, 3000},
        {"question cancelled", [&] { emit hub->sigReturnMeetingExist(0); }, true, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(start->isEnabled(), s.enabled);
        EXPECT_EQ(timer->isActive(), s.interval != 0);
        // A stopped QTimer still reports its last interval, so the value means something only
        // while a lock is running.
        if (s.interval) {
            EXPECT_EQ(timer->interval(), s.interval);
        }
    }
}

TEST_F(StartPageTest, HeldStartStoresNothingUntilTheRoomIsLeft)
{
    HoldStarts();
    // Starts from an empty stored password, so that a "4321" found at the end could only come from
    // the click below.
    CGlobal::Instance().SaveLocalStartPwd(QString());
    CGlobal::FlushSettings();
    page->show();
    // The texts are set after show(), because showing loads the stored name and password over
    // whatever the fields hold.
    name->setText(QStringLiteral("Held"));
    password->setText(QStringLiteral("4321"));
    start->click();
    EXPECT_TRUE(page->IsStartPending());
    EXPECT_TRUE(start->isEnabled());
    EXPECT_FALSE(page->ButtonTimer()->isActive());
    EXPECT_TRUE(TipTexts().isEmpty());
    // Without this flush a wrongly queued password might still be on its way to the store, and the
    // comparison would pass too early.
    CGlobal::FlushSettings();
    EXPECT_EQ(CGlobal::Instance().GetLocalStartPwd(), QString()) << "a held start stores no password";
}

TEST_F(StartPageTest, AdvancedPanelMovesTheStartButton)
{
    // isVisible() is true only when the parents are visible too, so the page must be shown before
    // the panel's state can be read.
    page->show();
    DlgMeetingRange* panel = page->RangePanel();
    EXPECT_FALSE(panel->isVisible());
    // While the panel is closed the start button hangs 20 pixels below the advanced button; when
    // it is open, 3 pixels below the panel. The panel itself keeps its place 6 pixels under the
    // microphone box.
    EXPECT_EQ(start->y(), advance->y() + advance->height() + 20);
    EXPECT_EQ(panel->pos(), QPoint(mic->x(), mic->y() + mic->height() + 6));

    advance->click();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(advance->isVisible());
    EXPECT_EQ(start->y(), panel->y() + panel->height() + 3);

    // Closing from inside the panel must undo all three changes: panel hidden, advanced button
    // back, start button at its first height.
    panel->findChild<QPushButton*>(QStringLiteral("pushButtonHide"))->click();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(advance->isVisible());
    EXPECT_EQ(start->y(), advance->y() + advance->height() + 20);
}

TEST_F(StartPageTest, RangeFromElsewhereIsStoredHere)
{
    // Range 0 is stored first, so the 1 read at the end must have come through the hub's signal.
    CGlobal::Instance().SaveLocalMeetingRange(0);
    emit QGlobalData::Instance()->sigSaveMeetingRange(1);
    EXPECT_EQ(page->RangePanel()->GetRangeIndex(), 1);
    CGlobal::FlushSettings();
    EXPECT_EQ(CGlobal::Instance().LoadLocalMeetingRange(), 1);
}

TEST_F(StartPageTest, WithoutCompanyTheRangeIsEveryone)
{
    // Range 1 is stored so that the 0 below shows the page overruling the store.
    CGlobal::Instance().SaveLocalMeetingRange(1);
    CGlobal::FlushSettings();
    page->show();
    EXPECT_EQ(page->RangePanel()->GetRangeIndex(), 0) << "no company and not cloud type 2";
}

// ---- range panel --------------------------------------------------------------

class RangePanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        panel = std::make_unique<DlgMeetingRange>();
        closeCamera = panel->findChild<QCheckBox*>(QStringLiteral("checkBoxJoinCloseCamera"));
        watermark = panel->findChild<QCheckBox*>(QStringLiteral("checkBoxStartMeetingShareWatermark"));
        forbid = panel->findChild<QCheckBox*>(QStringLiteral("checkBoxForbidScreenShot"));
    }
    // Reads the setting straight from the ini file, past the getters of CGlobal. Keys end in the
    // customer id: for id 7, "ForbidScreenShot" is looked up as "signal/ForbidScreenShot_7". A key
    // that was never written gives an empty string, which differs from a stored "0".
    QString Stored(const char* key) const
    {
        CGlobal::FlushSettings();
        const QString customer = QString::fromStdString(CKoAccountHelper::GetInstance().GetLoginUserCustomerID());
        QSettings ini(CGlobal::Instance().GetUserDataPath() + QStringLiteral("/user_data/sys_cfg.ini"),
                      QSettings::IniFormat);
        return ini.value(QStringLiteral("signal/%1_%2").arg(QLatin1String(key), customer)).toString();
    }

    km::test::TempHome home;
    ClientFixture client;
    std::unique_ptr<DlgMeetingRange> panel;
    QCheckBox* closeCamera = nullptr;
    QCheckBox* watermark = nullptr;
    QCheckBox* forbid = nullptr;
};

TEST_F(RangePanelTest, ScreenshotBanForcesTheWatermark)
{
    panel->show();
    forbid->setChecked(true);
    EXPECT_TRUE(watermark->isChecked());
    EXPECT_FALSE(watermark->isEnabled());
    EXPECT_EQ(Stored("ForbidScreenShot"), QStringLiteral("1"));
    EXPECT_EQ(Stored("ShareWatermark"), QStringLiteral("1"));
    // Lifting the ban only unlocks the watermark box; it does not bring back the state from before
    // the ban.
    forbid->setChecked(false);
    EXPECT_TRUE(watermark->isChecked()) << "stays ticked";
    EXPECT_TRUE(watermark->isEnabled());
    EXPECT_EQ(Stored("ForbidScreenShot"), QStringLiteral("0"));
    closeCamera->setChecked(true);
    EXPECT_EQ(Stored("JoinCloseCamera"), QStringLiteral("1"));
}

TEST_F(RangePanelTest, StoredBanIsLoadedOnShowing)
{
    const QString customer = QString::fromStdString(CKoAccountHelper::GetInstance().GetLoginUserCustomerID());
    // Stores a pair that the panel itself would not produce, a ban without a watermark. Showing
    // the panel has to settle it in favour of the ban and write the watermark back as "1".
    CGlobal::Instance().SetForbidScreenShot(true, customer);
    CGlobal::Instance().SetShareWatermark(false, customer);
    CGlobal::FlushSettings();
    panel->show();
    EXPECT_TRUE(forbid->isChecked());
    EXPECT_TRUE(watermark->isChecked());
    EXPECT_FALSE(watermark->isEnabled());
    EXPECT_EQ(Stored("ShareWatermark"), QStringLiteral("1"));
}

TEST_F(RangePanelTest, LayoutWithAndWithoutTheRangeRow)
{
    struct Case {
        int flag;
        int firstY, height;
        bool rangeShown;
    };
    // Flag 42 brings in the range row and moves everything down by 80: the boxes go from 10, 45
    // and 80 to 90, 125 and 160, and the height from 136 to 216. The third row goes back to 0 to
    // prove that the layout shrinks again.
    const Case cases[] = {{0, 10, 136, false}, {42, 90, 216, true}, {0, 10, 136, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        panel->hide();
        panel->SetShowMeetingRange(c.flag);
        panel->show();
        EXPECT_EQ(closeCamera->pos(), QPoint(0, c.firstY));
        EXPECT_EQ(watermark->y(), c.firstY + 35);
        EXPECT_EQ(forbid->y(), c.firstY + 70);
        EXPECT_EQ(panel->height(), c.height);
        EXPECT_EQ(panel->findChild<QComboBox*>(QStringLiteral("cbJoinMeetingRange"))->isVisible(), c.rangeShown);
        auto* hide = panel->findChild<QPushButton*>(QStringLiteral("pushButtonHide"));
        EXPECT_EQ(hide->x(), (panel->width() - hide->width()) / 2);
        EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("labelForbidScreenShotTip"))->pos(),
                  QPoint(forbid->x() + forbid->width(), forbid->y() + 3));
    }
}

TEST_F(RangePanelTest, TipShowsAboveTheIconWhileThePointerRests)
{
    panel->show();
    auto* icon = panel->findChild<QLabel*>(QStringLiteral("labelForbidScreenShotTip"));
    MessageTip* tip = panel->TipBubble();
    EXPECT_EQ(tip->Text(), QStringLiteral("开启此功能，将同步开启会议水印"));
    QEvent enter(QEvent::Enter);
    // sendEvent delivers before it returns, so no real pointer and no waiting are needed.
    QCoreApplication::sendEvent(icon, &enter);
    EXPECT_TRUE(tip->isVisible());
    // The bubble is centred on the icon with its lower edge on the icon's top. Both halves are
    // rounded down separately: an icon 15 wide and a tip 40 wide give x + 7 - 20.
    EXPECT_EQ(tip->pos(), QPoint(icon->x() + icon->width() / 2 - tip->width() / 2, icon->y() - tip->height()));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(icon, &leave);
    EXPECT_FALSE(tip->isVisible());
}

} // namespace
