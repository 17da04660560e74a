// The start-up window's join page for guests: its checks, the meeting-number
// history, the name filter, the stored choices, and a guest's join by number
// through the meeting controller, the middle layer and the local cloud.
#include "appjoinmeetingdlg.h"
#include "ckosignallistener.h"
#include "cloudmeetingjoin.h"
#include "comboboxlistformainui.h"
#include "controllerfixture.h"
#include "loginmsgids.h"
#include "meetingcontroller.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "testenv.h"
#include "tiphook.h"
#include "meetingcontrolleraccess.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/datamanager.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kosignalhelper.h>
#include <localcloud/localcloudscript.h>
#include <testsupport/temphome.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Operates the guest join page through its child widgets, found by object name, and checks the
// tips it shows, the messages it routes and the settings it stores. Each test gets a new page,
// built once the temporary home and the client fixture exist, because the page is filled from
// stored data and global settings. Page messages are collected in `routed`, and tips in TipHook, a
// shared record that is cleared on both sides of a test. Work that goes through the event loop is
// awaited with processEvents or SpinUntil; the last test runs a whole join against the local
// cloud.
class JoinPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TipHook::Clear();
        page = std::make_unique<AppJoinMeetingDlg>();
        // The page is also the context object, so the connection ends with it. Only the message id
        // is kept; the second argument is dropped.
        QObject::connect(page.get(), &AppJoinMeetingDlg::appJoinMeetingDlgManageSignal, page.get(),
                         [this](int message, uintptr_t) { routed << message; });
        // Both pointers belong to the page and are valid only as long as it lives.
        box = page->findChild<ComboBoxListForMainUi*>(QStringLiteral("comboBox"));
        name = page->findChild<QLineEdit*>(QStringLiteral("lineEditMeetingName"));
    }
    void TearDown() override { TipHook::Clear(); }
    QStringList Entries() const { return ItemTexts(box); }

    km::test::TempHome home;
    ClientFixture client;
    std::unique_ptr<AppJoinMeetingDlg> page;
    ComboBoxListForMainUi* box = nullptr;
    QLineEdit* name = nullptr;
    QList<int> routed;
};

// With both fields empty only the name is complained about, so the name is checked first. A name
// of three spaces counts as missing even beside a usable number. Each refusal gives exactly one
// tip and leaves the page enabled.
TEST_F(JoinPageTest, ChecksNameThenNumberAndStartsNothing)
{
    page->show();
    struct Case {
        QString name, number, tip;
    };
    const Case cases[] = {
        {QString(), QString(), QStringLiteral("请设置入会名称")},
        {QStringLiteral("   "), QStringLiteral("912000001"), QStringLiteral("请设置入会名称")},
        {QStringLiteral("Guest"), QString(), QStringLiteral("请输入会议号")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + "/" + c.number.toStdString());
        // Tips add up in the hook, so without this the second row would see the first row's tip
        // too.
        TipHook::Clear();
        name->setText(c.name);
        box->setEditText(c.number);
        page->findChild<QPushButton*>(QStringLiteral("pushButtonJoinMeeting"))->click();
        EXPECT_EQ(TipTexts(), QStringList{c.tip});
        EXPECT_FALSE(page->IsLoading());
        EXPECT_TRUE(page->isEnabled());
    }
}

TEST_F(JoinPageTest, HistoryEntriesClearingAndInsertion)
{
    // The page was built in SetUp, before any record was stored, so it offers just the "no
    // records" text.
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("没有可选择的会议记录")});
    // Records are stored per customer, so the inserts and the query below must use the same id.
    const std::string customer = CKoAccountHelper::GetInstance().GetCustomerId();
    DataManager& data = DataManager::GetInstance();
    ASSERT_TRUE(data.InsertMeetingHistoryRecord(QStringLiteral("111222333"), QString::fromStdString(customer)));
    ASSERT_TRUE(data.InsertMeetingHistoryRecord(QStringLiteral("444555666"), QString::fromStdString(customer)));
    // A second page is built now that two records exist, to see how a page fills its list from the
    // store.
    AppJoinMeetingDlg fresh;
    auto* freshBox = fresh.findChild<ComboBoxListForMainUi*>(QStringLiteral("comboBox"));
    const QStringList entries = ItemTexts(freshBox);
    // The stored numbers (their order is the store's), then the clearing entry.
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries.last(), QStringLiteral("清空历史记录"));
    // The two numbers are sorted before the comparison because the order in the list is not fixed
    // by the page.
    QStringList numbers = entries.mid(0, 2);
    numbers.sort();
    EXPECT_EQ(numbers, (QStringList{QStringLiteral("111222333"), QStringLiteral("444555666")}));
    EXPECT_TRUE(freshBox->currentText().isEmpty());

    // A number joined elsewhere goes before the last entry, once.
    emit QGlobalData::Instance()->sigAddMeetingIdToHistory(QStringLiteral("777888999"));
    emit QGlobalData::Instance()->sigAddMeetingIdToHistory(QStringLiteral("777888999"));
    // Two stored numbers, the new one and the clearing entry make 4: the second emit of the same
    // number adds nothing. The number lands at index 2, which keeps the clearing entry last.
    EXPECT_EQ(freshBox->count(), 4);
    EXPECT_EQ(freshBox->itemText(2), QStringLiteral("777888999"));
    EXPECT_EQ(freshBox->itemText(3), QStringLiteral("清空历史记录"));

    // Choosing "clear" empties the stored history.
    fresh.show();
    freshBox->setCurrentIndex(3);
    // The clearing may finish only after the event loop has run. The result of the wait is not
    // checked here; a timeout shows up in the expectations below.
    SpinUntil([&] { return freshBox->count() == 1; }, 1000);
    EXPECT_EQ(freshBox->itemText(0), QStringLiteral("没有可选择的会议记录"));
    EXPECT_TRUE(data.QueryMeetingHistoryByCustomerId(customer).empty());
    // Choosing "no records" leaves the number empty.
    freshBox->setCurrentIndex(0);
    // The entry is only a text, so the selection must fall back to -1 instead of passing the text
    // off as a meeting number.
    SpinUntil([&] { return freshBox->currentIndex() == -1; }, 1000);
    EXPECT_TRUE(freshBox->currentText().isEmpty());
}

TEST_F(JoinPageTest, NameFilterAndStoredChoices)
{
    name->setText(QStringLiteral("ab"));
    // The four bytes are one emoji, which a QString holds as two code units; both have to go, or
    // half a character would stay in the name.
    name->setText(QString::fromUtf8("ab\xF0\x9F\x98\x80"));
    EXPECT_EQ(name->text(), QStringLiteral("ab")) << "an emoji is taken out again";

    struct Case {
        QString stored;
        QString shown;
    };
    // The first stored name is not taken over, so the field keeps what it showed. The second is,
    // after passing the same filter as typed text.
    const Case cases[] = {
        {QStringLiteral("电脑用户"), QStringLiteral("kept")},
        {QString::fromUtf8("Alice\xF0\x9F\x98\x80"), QStringLiteral("Alice")},
    };
    for (const Case& c : cases) {
        // Gives every row the same starting text; otherwise a name that was not taken over would
        // show the row before it.
        name->setText(QStringLiteral("kept"));
        QGlobalFunc::SaveLastJoinName(c.stored);
        page->initJoinOptions();
        EXPECT_EQ(name->text(), c.shown) << c.stored.toStdString();
    }

    CGlobal& g = CGlobal::Instance();
    auto* mic = page->findChild<QCheckBox*>(QStringLiteral("checkBoxMicrophone"));
    auto* camera = page->findChild<QCheckBox*>(QStringLiteral("checkBoxCamera"));
    // The settings say "off" while the boxes say "on", so each is inverted. The two always get
    // opposite values, which would reveal a mix-up between microphone and camera.
    for (const bool off : {true, false}) {
        g.SetKeepMute(off);
        g.SetKeepCameraOff(!off);
        page->initJoinOptions();
        EXPECT_EQ(mic->isChecked(), !off);
        EXPECT_EQ(camera->isChecked(), off);
    }
    // Once the room is open the choices become the defaults.
    mic->setChecked(false);
    camera->setChecked(true);
    emit MeetingController::GetInstance()->MeetingStarted();
    EXPECT_TRUE(g.IsKeepMute());
    EXPECT_FALSE(g.IsKeepCameraOff());
}

TEST_F(JoinPageTest, NavigationCloseAndNotStartedTip)
{
    // The message is posted, not sent, so it takes effect only when processEvents delivers it.
    CKoSignalListener::GetInstance()->Listener()->PostMsg(WM_SIGNAL_ERROR_100005, 0, 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(TipHook::Records().isEmpty()) << "hidden: no tip";
    page->show();
    CKoSignalListener::GetInstance()->Listener()->PostMsg(WM_SIGNAL_ERROR_100005, 0, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(TipTexts(), QStringList{QStringLiteral("会议未开始，请与会议发起人确认")});

    box->setEditText(QStringLiteral("123"));
    // Going back also empties the number field, so the page starts without a number when it is
    // opened again.
    page->findChild<QPushButton*>(QStringLiteral("pushButtonBack"))->click();
    EXPECT_TRUE(box->currentText().isEmpty());
    page->findChild<QPushButton*>(QStringLiteral("pushButtonTopMin"))->click();
    page->findChild<QPushButton*>(QStringLiteral("pushButtonTopClose"))->click();
    page->close();
    EXPECT_TRUE(page->isVisible()) << "a close request ends the client, not the page";
    // The close button and the close() call each route APP_MSG_APP_CLOSE, which is why it appears
    // twice at the end.
    EXPECT_EQ(routed, (QList<int>{APP_MSG_SHOW_STARTUP, APP_MSG_MINIMIZE, APP_MSG_APP_CLOSE, APP_MSG_APP_CLOSE}));
}

TEST_F(JoinPageTest, GuestJoinsByNumberThroughTheCloud)
{
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    // The meeting has to exist in the cloud before the button is clicked, under the same number
    // that is typed below.
    CloudMeetingJoin meeting(script, "912000077", "Guest join");
    ASSERT_TRUE(meeting.ok());
    MeetingController* mc = meeting.Controller();

    page->show();
    name->setText(QStringLiteral("Guest"));
    box->setEditText(QStringLiteral("912000077"));
    page->findChild<QCheckBox*>(QStringLiteral("checkBoxMicrophone"))->setChecked(false);
    page->findChild<QPushButton*>(QStringLiteral("pushButtonJoinMeeting"))->click();
    EXPECT_FALSE(page->isEnabled()) << "joining disables the page";
    EXPECT_TRUE(page->IsLoading());
    // Joining takes several steps through the event loop, so the room widget gets up to 15 seconds
    // to appear.
    ASSERT_TRUE(SpinUntil([&] { return mc->GetMeetingRoomWidget() != nullptr; }, 15000));
    ASSERT_NE(meeting.Room(), nullptr);
    EXPECT_EQ(meeting.Room()->inits, 1);
    // The name typed on the page must have reached the controller unchanged.
    EXPECT_EQ(MeetingControllerTestAccess::JoinName(*mc), QStringLiteral("Guest"));
    // The test emits the success itself; this signal is what ends the loading state and enables
    // the page again.
    emit QGlobalData::Instance()->sigJoinMeetingSuccess();
    EXPECT_TRUE(page->isEnabled());
    EXPECT_FALSE(page->IsLoading());

}

} // namespace
