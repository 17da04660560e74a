// The main window's join page: checks before a join, the number history and
// its clearing, the stored choices, the button locks, and a join held while
// another meeting is left, carried out through the controller and the cloud.
#include "ckosignallistener.h"
#include "cloudmeetingjoin.h"
#include "comboboxlistformainui.h"
#include "controllerfixture.h"
#include "mainuimeetingjoinwgt.h"
#include "qglobalfunc.h"
#include "meetingcontroller.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "tiphook.h"
#include "velmoraappmanager.h"
#include "meetingcontrolleraccess.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/datamanager.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kosignalhelper.h>
#include <localcloud/localcloudscript.h>
#include <testsupport/temphome.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The members are destroyed in reverse order, so the page goes before the client it runs on, and
// the temporary home goes last. box, name and join belong to the page: they are looked up by
// object name in SetUp and must not be used after page.reset().
class MainJoinPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The recorded tips are shared by the whole program, so each test starts and ends with an
        // empty record.
        TipHook::Clear();
        page = std::make_unique<MainUIMeetingJoinWgt>();
        box = page->findChild<ComboBoxListForMainUi*>(QStringLiteral("cbxMeetingNumber"));
        name = page->findChild<QLineEdit*>(QStringLiteral("leMeetingName"));
        join = page->findChild<QPushButton*>(QStringLiteral("pbJoinMeeting"));
    }
    void TearDown() override
    {
        // The held-join test points this at a manager on its own stack, which has ended by now. It
        // is nulled before the page is destroyed, so nothing run by that destruction can find it
        // there.
        QGlobalData::Instance()->m_pAppManager = nullptr;
        page.reset();
        TipHook::Clear();
    }
    QStringList Entries() const { return ItemTexts(box); }
    // Inserts count numbers upward from 900000001 under the current customer, so 900000007 is the
    // last of seven. It must run before the page is shown or prepared, since that is when the list
    // is filled. A failed ASSERT leaves only this helper; the calling test goes on.
    void AddHistory(int count)
    {
        const QString customer = QString::fromStdString(CKoAccountHelper::GetInstance().GetCustomerId());
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(DataManager::GetInstance().InsertMeetingHistoryRecord(QString::number(900000001 + i), customer));
    }

    km::test::TempHome home;
    ClientFixture client;
    std::unique_ptr<MainUIMeetingJoinWgt> page;
    ComboBoxListForMainUi* box = nullptr;
    QLineEdit* name = nullptr;
    QPushButton* join = nullptr;
};

// The number is checked before the name: with both empty only the number's tip is expected. A name
// of three spaces gets the same tip as an empty one.
TEST_F(MainJoinPageTest, ChecksNumberThenNameTrimmedAndStartsNothing)
{
    page->show();
    struct Case {
        QString number, name, tip;
    };
    const Case cases[] = {
        {QString(), QString(), QStringLiteral("请输入会议号")},
        {QString(), QStringLiteral("Ann"), QStringLiteral("请输入会议号")},
        {QStringLiteral("912000001"), QString(), QStringLiteral("请设置入会名称")},
        {QStringLiteral("912000001"), QStringLiteral("   "), QStringLiteral("请设置入会名称")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tip.toStdString() + "/" + c.name.toStdString());
        TipHook::Clear();
        // Both fields are written in every round, so no case inherits text from the one before.
        box->setEditText(c.number);
        name->setText(c.name);
        // The button may be disabled by its rule; its slot runs the checks all the same.
        QMetaObject::invokeMethod(page.get(), "on_pbJoinMeeting_clicked");
        ASSERT_FALSE(TipHook::Records().isEmpty());
        EXPECT_EQ(TipHook::Records().last().text, c.tip);
        EXPECT_TRUE(page->isEnabled()) << "no loading state";
        EXPECT_FALSE(page->findChild<QTimer*>(QStringLiteral("loadingTimer"))->isActive());
    }
}

// Each field's change sets the button by that field alone, so the last edit wins over what the
// other field holds.
TEST_F(MainJoinPageTest, ButtonFollowsTheFieldChangedLast)
{
    page->show();
    box->setEditText(QString());
    name->setText(QStringLiteral("Ann"));
    EXPECT_TRUE(join->isEnabled()) << "a name enables it even without a number";
    // The field is already empty here, and setting the same text again would signal no change.
    // Passing through "9" makes the clearing that follows a real change, which disables the button
    // although the name is still "Ann".
    box->setEditText(QStringLiteral("9"));
    box->setEditText(QString());
    EXPECT_FALSE(join->isEnabled());
    box->setEditText(QStringLiteral("912"));
    EXPECT_TRUE(join->isEnabled());
    // The number is still "912" here, yet clearing the name is enough to disable the button.
    name->clear();
    EXPECT_FALSE(join->isEnabled());
}

TEST_F(MainJoinPageTest, NumberAndNameRules)
{
    QLineEdit* number = box->lineEdit();
    // Typed as keys, because a validator is consulted for typed input and not for setText(). The
    // two letters are dropped one by one while typing goes on; of the 15 digits left, the first 12
    // stay.
    QTest::keyClicks(number, QStringLiteral("12ab3456789012345"));
    EXPECT_EQ(number->text(), QStringLiteral("123456789012")) << "digits only, at most 12";
    // Gives the refusal something to fall back to: the text with the emoji must end as this "Ann",
    // not as an empty field.
    name->setText(QStringLiteral("Ann"));
    name->setText(QString::fromUtf8("Ann\xF0\x9F\x98\x80"));
    EXPECT_EQ(name->text(), QStringLiteral("Ann")) << "an emoji is refused";
    name->setText(QStringLiteral("12345678901234567890"));
    EXPECT_EQ(name->text().size(), 16);
}

TEST_F(MainJoinPageTest, ShowingListsTheNewestFiveAndClearingEmptiesTheHistory)
{
    // Seven records against a limit of five: the list then holds five numbers and the clearing
    // entry, six in all, with the clearing entry at index 5.
    AddHistory(7);
    page->show();
    QStringList entries = Entries();
    ASSERT_EQ(entries.size(), 6);
    EXPECT_EQ(entries.last(), QStringLiteral("清空历史记录"));
    EXPECT_EQ(box->currentText(), entries.first()) << "the newest number is offered";

    // Cancel puts the newest number back.
    box->setCurrentIndex(5);
    // Choosing the clearing entry deletes nothing by itself; the answer to its question decides.
    // The second argument tells which question is answered, 16 being this one, and the first is 0
    // for yes and 1 for cancel.
    emit QGlobalData::Instance()->sigEndDlgMessage(1, 16);
    EXPECT_EQ(box->currentText(), entries.first());
    // Answers to other questions are not this page's.
    box->setCurrentIndex(5);
    // A yes, but to question 15: all six entries must survive it.
    emit QGlobalData::Instance()->sigEndDlgMessage(0, 15);
    EXPECT_EQ(box->count(), 6);
    emit QGlobalData::Instance()->sigEndDlgMessage(0, 16);
    // The cleared list is not empty: it holds one placeholder line. That line must not end up in
    // the edit field as if it were a number, and the stored records must be gone too, not just the
    // entries shown.
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("没有可选择的会议记录")});
    EXPECT_TRUE(box->currentText().isEmpty());
    EXPECT_TRUE(DataManager::GetInstance()
                    .QueryMeetingHistoryByCustomerId(CKoAccountHelper::GetInstance().GetCustomerId())
                    .empty());
}

// The number offered as the page shows is replaced by what the user types,
// not added to; a number the user edited is edited on.
TEST_F(MainJoinPageTest, TypingReplacesTheOfferedNumber)
{
    AddHistory(2);
    page->show();
    const QString offered = box->currentText();
    ASSERT_FALSE(offered.isEmpty());
    QLineEdit* edit = box->lineEdit();
    edit->setFocus();
    // Any line edit replaces selected text when typed into. Without a selection, the replacement
    // seen below can only be the page's own doing.
    edit->deselect();
    edit->end(false); // the cursor after the offered number, as a click there leaves it
    // Only the first key replaces: "9" takes the place of the offered number, and "104" is then
    // added to it.
    QTest::keyClicks(edit, QStringLiteral("9104"));
    EXPECT_EQ(box->currentText(), QStringLiteral("9104")) << "typed onto " << offered.toStdString();
    QTest::keyClicks(edit, QStringLiteral("55"));
    EXPECT_EQ(box->currentText(), QStringLiteral("910455")) << "the user's own number goes on";
    // Shown again: offered again, replaced again; a key without text replaces nothing.
    page->hide();
    page->show();
    ASSERT_EQ(box->currentText(), offered);
    box->lineEdit()->end(false);
    // Left produces no text, so the offered number stays. It also moves the cursor one digit back,
    // so the Backspace below removes the last digit but one; this is why only the length is
    // compared.
    QTest::keyClick(box->lineEdit(), Qt::Key_Left);
    EXPECT_EQ(box->currentText(), offered);
    QTest::keyClick(box->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(box->currentText().size(), offered.size() - 1) << "an edit of the offered number stays an edit";
}

// InitJoinPage() differs from showing the page: it lists the whole history, seven numbers and the
// clearing entry making 8, and it leaves the number field empty instead of offering the newest.
TEST_F(MainJoinPageTest, PreparingFillsTheWholeHistoryAndTheLastName)
{
    AddHistory(7);
    struct Case {
        QString lastName, shown;
    };
    const Case cases[] = {{QStringLiteral("Ann Lee"), QStringLiteral("Ann Lee")},
                          {QStringLiteral("电脑用户"), QString()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastName.toStdString());
        MainUIMeetingJoinWgt fresh;
        // Saved after the page is built and before InitJoinPage(), so the name found below was
        // read by that call and not by the constructor.
        QGlobalFunc::SaveLastJoinName(c.lastName);
        fresh.InitJoinPage();
        auto* freshBox = fresh.findChild<ComboBoxListForMainUi*>(QStringLiteral("cbxMeetingNumber"));
        EXPECT_EQ(freshBox->count(), 8);
        EXPECT_TRUE(freshBox->currentText().isEmpty());
        EXPECT_EQ(fresh.findChild<QLineEdit*>(QStringLiteral("leMeetingName"))->text(), c.shown);
    }
}

TEST_F(MainJoinPageTest, ChoicesAreReadAndWrittenInOrder)
{
    const QString file = CGlobal::Instance().GetUserDataInifilePath(QStringLiteral("/user_data/sys_swtich_cfg.ini"));
    struct Case {
        QString mic, cam; // empty: absent
        bool micOn, camOn;
    };
    // The two switches fall back differently: with nothing stored the microphone is off and the
    // camera on. Text that is neither "0" nor "1" gives the same result as an absent value, as the
    // last row shows.
    const Case cases[] = {{QString(), QString(), false, true},
                          {QStringLiteral("1"), QStringLiteral("0"), true, false},
                          {QStringLiteral("x"), QStringLiteral("2"), false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mic.toStdString() + "/" + c.cam.toStdString());
        {
            // The block ends this writer before the page is built, since QSettings writes pending
            // changes out when it is destroyed.
            QSettings s(file, QSettings::IniFormat);
            // Drops what the previous row stored, so an empty string in the table really means an
            // absent key.
            s.clear();
            if (!c.mic.isEmpty())
                s.setValue(QStringLiteral("JoinMeeting/IsOpenMic"), c.mic);
            if (!c.cam.isEmpty())
                s.setValue(QStringLiteral("JoinMeeting/IsOpenCam"), c.cam);
        }
        MainUIMeetingJoinWgt fresh;
        EXPECT_EQ(fresh.findChild<QCheckBox*>(QStringLiteral("ckxMicrophone"))->isChecked(), c.micOn);
        EXPECT_EQ(fresh.findChild<QCheckBox*>(QStringLiteral("ckxCamera"))->isChecked(), c.camOn);
    }
    // Nine quick toggles queue nine writes of alternating values. The odd count leaves the box
    // opposite to its start, and the file must hold the ninth value, so a write that overtook
    // another would show.
    auto* mic = page->findChild<QCheckBox*>(QStringLiteral("ckxMicrophone"));
    for (int i = 0; i < 9; ++i)
        mic->toggle();
    // Settings are written later than the toggle, so they have to be flushed before the file is
    // read back.
    page->FlushSettings();
    QSettings s(file, QSettings::IniFormat);
    EXPECT_EQ(s.value(QStringLiteral("JoinMeeting/IsOpenMic")).toString(), mic->isChecked() ? "1" : "0");
}

TEST_F(MainJoinPageTest, LocksAndMessages)
{
    page->show();
    name->setText(QStringLiteral("Ann"));
    box->setEditText(QStringLiteral("912000001"));
    emit QGlobalData::Instance()->sigCanNotJoinMeeting();
    EXPECT_FALSE(join->isEnabled());
    auto* lock = page->findChild<QTimer*>(QStringLiteral("buttonLockTimer"));
    EXPECT_TRUE(lock->isActive());
    EXPECT_EQ(lock->interval(), 10000);
    // Fired by name to spare the test the ten seconds. The timer itself has not run out, so
    // finding it inactive afterwards shows that the page's handler stops it.
    QMetaObject::invokeMethod(lock, "timeout");
    EXPECT_TRUE(join->isEnabled());
    EXPECT_FALSE(lock->isActive());

    // Leaving the room ends the lock at once when no join waits.
    emit QGlobalData::Instance()->sigCanNotJoinMeeting();
    emit QGlobalData::Instance()->sigCanJoinMeeting();
    EXPECT_TRUE(join->isEnabled());
    EXPECT_FALSE(lock->isActive());

    CKoSignalListener* listener = CKoSignalListener::GetInstance();
    struct Case {
        int msg;
        bool record; // a joined meeting's record rides along
        bool shown, enabled, tip;
    };
    // A hidden page ignores even the error that would unlock a shown one. The joined message
    // counts only with a record attached, and it unlocks without a tip; a login message changes
    // nothing.
    const Case cases[] = {
        {WM_SIGNAL_ERROR_100005, false, true, true, true}, {WM_JOINED_MEETING, true, true, true, false},
        {WM_JOINED_MEETING, false, true, false, false},    {WM_SIGNAL_ERROR_100005, false, false, false, false},
        {WM_LOGIN_SUCCESS, false, true, false, false},
    };
    CKoSignalHelper::GetInstance(); // whose deleter frees the posted records
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        TipHook::Clear();
        page->setVisible(c.shown);
        // Locked anew in each round, so an enabled button afterwards can only come from this
        // round's message.
        join->setEnabled(false);
        // The payload adopts the record, so the test must not delete it; 0 stands for no record.
        const uintptr_t record = c.record ? reinterpret_cast<uintptr_t>(new stMsgContent) : 0;
        emit listener->PostMsg(KoMsgPayload::Adopt(c.msg, record, 0));
        EXPECT_EQ(join->isEnabled(), c.enabled);
        EXPECT_EQ(TipTexts().contains(QStringLiteral("会议未开始，请与会议发起人确认")), c.tip);
    }
}

// Follows one held join: the click with "First" only marks the page as waiting, and the signal
// that the room is free carries the join out with what the fields hold by then, so the controller
// gets "Later".
TEST_F(MainJoinPageTest, JoinWaitsForTheRunningMeetingAndTakesTheLaterFields)
{
    // The manager outlives the meeting's clean-up.
    VelmoraAppManager manager;
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    CloudMeetingJoin meeting(script, "912000078", "Held join");
    ASSERT_TRUE(meeting.ok());
    MeetingController* mc = meeting.Controller();
    QGlobalData::Instance()->m_pAppManager = &manager;
    // Tells the manager that a meeting is running; this is what makes the click below wait instead
    // of joining at once.
    manager.OnMeetingStarted();

    page->show();
    name->setText(QStringLiteral("First"));
    box->setEditText(QStringLiteral("912000078"));
    join->click();
    EXPECT_TRUE(page->IsWaitingForRoom());
    EXPECT_FALSE(page->isEnabled()) << "loading while it waits";
    EXPECT_TRUE(MeetingControllerTestAccess::JoinName(*mc).isEmpty()) << "nothing asked yet";

    // The running meeting ends; the page is free again and the name changed.
    manager.OnMeetingEnded(0, QString());
    // Ends the loading state by hand so that the name can be edited. The held join survives this,
    // as the next signal still carries it out.
    QMetaObject::invokeMethod(page->findChild<QTimer*>(QStringLiteral("loadingTimer")), "timeout");
    name->setText(QStringLiteral("Later"));
    emit QGlobalData::Instance()->sigCanJoinMeeting();
    EXPECT_FALSE(page->IsWaitingForRoom());
    EXPECT_EQ(MeetingControllerTestAccess::JoinName(*mc), QStringLiteral("Later"));
    EXPECT_EQ(MeetingControllerTestAccess::RoomNo(*mc), QStringLiteral("912000078"));
    // The join runs on through the event loop and the local cloud, so the room window is waited
    // for, up to 15 seconds.
    ASSERT_TRUE(SpinUntil([&] { return mc->GetMeetingRoomWidget() != nullptr; }, 15000));
    // The join has put the page back into its loading state; this signal is what frees it.
    emit QGlobalData::Instance()->sigJoinMeetingSuccess();
    EXPECT_TRUE(page->isEnabled());
}

} // namespace
