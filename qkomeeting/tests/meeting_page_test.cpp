// The meeting settings page, the account's rights panel and its capacity dialog.
#include "comboboxlistformainui.h"
#include "mainui_messagebox.h"
#include "mainui_setting_meetingroom_roomwgt2.h"
#include "mainui_setting_meetingroomwgt.h"
#include "messagetip.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "tiphook.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/ckoassistanthelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <testsupport/temphome.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Keeps the calls in order, so a test can compare the whole sequence: {"gray", "ungray"} means the
// window was grayed once and then released once.
class RecordingGray final : public GrayProvider {
public:
    void mainUiGrayWindow() override { calls << QStringLiteral("gray"); }
    void mainUiDisableGrayWindow() override { calls << QStringLiteral("ungray"); }
    QStringList calls;
};

// Reads a setting from the file itself, not from CGlobal's memory. The flush comes first so that
// values still waiting to be written are seen. A key that was never stored gives an invalid
// QVariant, which is how the tests prove that nothing was saved.
QVariant SwitchValue(const QString& key)
{
    CGlobal::FlushSettings();
    QSettings ini(CGlobal::Instance().LoadLocalConfigFilePath(), QSettings::IniFormat);
    return ini.value(key);
}

// CGlobal is a singleton that outlives each test, yet it holds a plain pointer to this fixture's
// gray member. SetUp sets the pointer and TearDown clears it before the member is destroyed;
// without that, the next gray call would go through a dangling pointer.
class MeetingPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TipHook::Clear();
        CGlobal::Instance().m_pGrayProvider = &gray;
    }
    void TearDown() override { CGlobal::Instance().m_pGrayProvider = nullptr; }
    km::test::TempHome home;
    ClientFixture client;
    RecordingGray gray;
};

TEST_F(MeetingPageTest, LoadingShowsTheReminderWithoutStoringIt)
{
    CGlobal& g = CGlobal::Instance();
    // With the no-reminder flag set, the box must show entry 3 although the receiver is 0, an
    // entry that when chosen by hand stores receiver 2. Loading may not write that 2 back.
    g.SetNotMeetingRemind(1);
    g.SetRemindReceiver(0);
    MainUi_Setting_MeetingRoomWgt page;
    page.LoadSettings();
    EXPECT_EQ(page.comboBoxEnterMeetingTip->currentIndex(), 3);
    EXPECT_EQ(g.GetRemindReceiver(), 0) << "the stored receiver stays";
    EXPECT_FALSE(SwitchValue(QStringLiteral("Meeting/RemindReceiver2")).isValid()) << "loading stores nothing";

    struct Case {
        int index, notRemind, receiver;
    };
    // Entries 0 to 2 store their own index as receiver and clear the flag; entry 3 sets the flag
    // and stores receiver 2. Each case differs from the entry before it, starting from the loaded
    // 3, because setCurrentIndex signals only a change. Entry 3 is tried after receiver 0 and
    // after receiver 2.
    const Case cases[] = {{0, 0, 0}, {3, 1, 2}, {1, 0, 1}, {2, 0, 2}, {3, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        page.comboBoxEnterMeetingTip->setCurrentIndex(c.index);
        EXPECT_EQ(g.GetNotMeetingRemind(), c.notRemind);
        EXPECT_EQ(g.GetRemindReceiver(), c.receiver);
        EXPECT_EQ(SwitchValue(QStringLiteral("Meeting/NotMeetingRemind")).toInt(), c.notRemind);
        EXPECT_EQ(SwitchValue(QStringLiteral("Meeting/RemindReceiver2")).toInt(), c.receiver);
        // Loading again must turn the stored pair back into the same entry: flag 0 with receiver 1
        // gives 1, flag 1 with receiver 2 gives 3.
        page.LoadSettings();
        EXPECT_EQ(page.comboBoxEnterMeetingTip->currentIndex(), c.index);
    }
}

TEST_F(MeetingPageTest, SwitchesAndMuteModeAreStored)
{
    MainUi_Setting_MeetingRoomWgt page;
    page.LoadSettings();
    CGlobal& g = CGlobal::Instance();
    page.comboBoxSlientMode->setCurrentIndex(1);
    EXPECT_EQ(g.GetEnterMeetingMode(), 1);
    EXPECT_EQ(SwitchValue(QStringLiteral("Meeting/Mute2")).toInt(), 1);
    // Ticking first fixes the starting state whatever was loaded, so the click always switches
    // off. The click is needed as well, since setChecked() does not emit clicked().
    page.shareDesktopCheckBox->setChecked(true);
    page.shareDesktopCheckBox->click();
    EXPECT_EQ(g.GetOpenAllShareDesktop(), 0);
    EXPECT_EQ(SwitchValue(QStringLiteral("Meeting/OpenAllShareDesktop2")).toInt(), 0);
    page.alarmInOutCheckBox->setChecked(true);
    page.alarmInOutCheckBox->click();
    EXPECT_FALSE(g.IsOpenAllowCancelMute());
    EXPECT_FALSE(SwitchValue(QStringLiteral("Meeting/AllowCancelMute")).toBool());
    // The spy has to be connected before the entry changes, or the signal would be missed.
    QSignalSpy range(QGlobalData::Instance(), &QGlobalData::sigSaveMeetingRange);
    page.comboBoxEnterRange->setCurrentIndex(1);
    ASSERT_EQ(range.count(), 1);
    EXPECT_EQ(range[0][0].toInt(), 1);
    // The signal works both ways: the page sends it when its own box changes and follows it when
    // it comes from elsewhere.
    emit QGlobalData::Instance()->sigSaveMeetingRange(0);
    EXPECT_EQ(page.comboBoxEnterRange->currentIndex(), 0) << "the start page's change reaches this page";
}

TEST_F(MeetingPageTest, ABanTicksAndLocksTheWatermarkWithoutStoringIt)
{
    CGlobal& g = CGlobal::Instance();
    // Both switches are stored under the customer's id, so the test must use the id the page
    // itself uses.
    const QString me = MainUi_Setting_MeetingRoomWgt::CustomerId();
    // The watermark is off and the ban is on, so a ticked watermark box can only come from the
    // ban.
    g.SetShareWatermark(false, me);
    g.SetForbidScreenShot(true, me);
    CGlobal::FlushSettings();
    MainUi_Setting_MeetingRoomWgt page;
    page.LoadSettings();
    EXPECT_TRUE(page.chkBanScreenShot->isChecked());
    EXPECT_TRUE(page.checkBoxWaterMark->isChecked());
    EXPECT_FALSE(page.checkBoxWaterMark->isEnabled());
    EXPECT_FALSE(g.LoadShareWatermark(me)) << "the watermark's own value is kept";

    // Lifting the ban unlocks the watermark box but leaves its tick in place; only the ban's own
    // value is stored.
    page.chkBanScreenShot->click();
    EXPECT_TRUE(page.checkBoxWaterMark->isEnabled());
    EXPECT_TRUE(page.checkBoxWaterMark->isChecked());
    CGlobal::FlushSettings();
    EXPECT_FALSE(g.LoadForbidScreenShot(me));

    // Values are kept per customer: another account keeps its own.
    page.checkBoxWaterMark->setChecked(false);
    // From unticked to ticked by a click, which is the user's own choice and is therefore stored,
    // unlike the tick set by the ban.
    page.checkBoxWaterMark->click();
    CGlobal::FlushSettings();
    EXPECT_TRUE(g.LoadShareWatermark(me));
    EXPECT_FALSE(g.LoadShareWatermark(me + QStringLiteral("-other")));
    CGlobal::FlushSettings();
    QSettings cfg(g.GetUserDataInifilePath(QStringLiteral("/user_data/sys_cfg.ini")), QSettings::IniFormat);
    // Pins the file format: the key ends in the customer's id and the value is the text "1".
    EXPECT_EQ(cfg.value(QStringLiteral("signal/ShareWatermark_") + me).toString(), QStringLiteral("1"));
}

TEST_F(MeetingPageTest, MinutesNeedTheCaptionRight)
{
    ASSERT_EQ(CKoSignalHelper::GetInstance().GetRightSubtitle(), 0);
    MainUi_Setting_MeetingRoomWgt page;
    page.show();
    EXPECT_FALSE(page.checkBoxSaveMeetingMsg->isVisible()) << "no caption right: the row is hidden";
    // Shown by hand, so the refusal can be tested although the page hides the row without the
    // right.
    page.checkBoxSaveMeetingMsg->show();
    QString boxText;
    // Queued before the click because the message box blocks inside it. The zero timer fires in
    // the box's own event loop, copies the text and rejects the box, which lets click() return.
    // With no such box open, boxText stays empty and the comparison below fails.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<MainUIMessageBox*>(QApplication::activeModalWidget())) {
            if (auto* message = box->findChild<QLabel*>(QStringLiteral("lblMessage")))
                boxText = message->text();
            box->reject();
        }
    });
    page.checkBoxSaveMeetingMsg->click();
    EXPECT_EQ(boxText, QStringLiteral("您未开通此服务或此服务已到期"));
    EXPECT_FALSE(page.checkBoxSaveMeetingMsg->isChecked());
    EXPECT_EQ(CGlobal::Instance().IsEnableMeetingMinutes(), 0);
    EXPECT_FALSE(SwitchValue(QStringLiteral("Meeting/MeetingMinutes")).isValid());
    EXPECT_EQ(gray.calls, (QStringList{"gray", "ungray"}));
}

TEST_F(MeetingPageTest, TheRightsPanelOpensCentredOverTheMainWindow)
{
    MainUi_Setting_MeetingRoomWgt page;
    // Must not gray anything either: the list checked after the second click holds a single
    // "gray".
    page.btnViewRights->click();
    EXPECT_EQ(page.RightsPanel(), nullptr) << "no main window: nothing opens";
    // Declared after the page and so destroyed before it, together with the panel, which is its
    // child.
    QWidget main;
    main.resize(1000, 700);
    main.show();
    page.SetMainWindowForPanel(&main);
    page.btnViewRights->click();
    MainUi_Setting_MeetingRoom_RoomWgt2* panel = page.RightsPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->parentWidget(), &main);
    // Half of 1000 by 700 is (500, 350), and the panel starts half its own size before that. A
    // panel 400 wide would start at x = 300.
    EXPECT_EQ(panel->pos(), QPoint(500 - panel->width() / 2, 350 - panel->height() / 2));
    EXPECT_EQ(gray.calls, QStringList{"gray"});
    panel->pushButtonClose->click();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(gray.calls, (QStringList{"gray", "ungray"}));
    // Closing only hid the panel; the next click shows the same object again.
    page.btnViewRights->click();
    EXPECT_EQ(page.RightsPanel(), panel) << "reused";
}

TEST(RightsPanel, ValuesAreFormattedForTheAccount)
{
    km::test::TempHome home;
    ClientFixture client;
    MainUi_Setting_MeetingRoom_RoomWgt2 panel;
    struct Case {
        QString org;
        int capacity, minutes;
        QString orgShown, capacityShown, minutesShown;
    };
    // A missing or blank name becomes "无" and other names are trimmed. Minutes of -1 mean no
    // limit, while 0 is a real value and shows as "0分钟". Of the three capacities only 300 carries
    // the note on shared capacity.
    const Case cases[] = {
        {QString(), 50, -1, QStringLiteral("无"), QStringLiteral("50方"), QStringLiteral("不限制")},
        {QStringLiteral("   "), 25, 0, QStringLiteral("无"), QStringLiteral("25方"), QStringLiteral("0分钟")},
        {QStringLiteral(" 科诺 "), 300, 45, QStringLiteral("科诺"), QStringLiteral("300方（共享组织容量）"), QStringLiteral("45分钟")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.org.toStdString());
        panel.SetOrgName(c.org);
        panel.SetCapacity(c.capacity);
        panel.SetSingleDuration(c.minutes);
        panel.SetExpiryTime(QStringLiteral("2027年01月02日 03时04分"));
        EXPECT_EQ(panel.labelOrgText->text(), c.orgShown);
        EXPECT_EQ(panel.labelVolumeText->text(), c.capacityShown);
        EXPECT_EQ(panel.labelTimeText->text(), c.minutesShown);
        EXPECT_EQ(panel.labelDateText->text(), QStringLiteral("2027年01月02日 03时04分"));
    }
    // 200 wide characters cannot fit, so the name must be cut to the label's width. Either form of
    // ellipsis is accepted at the end.
    panel.SetOrgName(QString(200, QChar(0x7EC4)));
    EXPECT_LT(panel.labelOrgText->fontMetrics().horizontalAdvance(panel.labelOrgText->text()),
              panel.labelOrgText->width() + 1);
    EXPECT_TRUE(panel.labelOrgText->text().endsWith(QStringLiteral("…")) ||
                panel.labelOrgText->text().endsWith(QStringLiteral("...")));
}

TEST(CapacityDialog, TheContactTextIsSplitAtTheFirstLineFeed)
{
    km::test::TempHome home;
    ClientFixture client;
    MainUi_Setting_MeetingRoom_UpgradeDlg dlg;
    struct Case {
        QString text, first, second;
    };
    // Without a line feed the whole text goes to the second label. Otherwise the first line feed
    // splits it and both halves are trimmed; later line feeds inside the second half stay, as
    // between "电话 400" and "邮箱 a@b". A text starting with a line feed leaves the first label
    // empty.
    const Case cases[] = {
        {QStringLiteral("电话 400-000"), QString(), QStringLiteral("电话 400-000")},
        {QStringLiteral(" 请联系我们 \n 电话 400\n邮箱 a@b \n"), QStringLiteral("请联系我们"), QStringLiteral("电话 400\n邮箱 a@b")},
        {QStringLiteral("\n only below"), QString(), QStringLiteral("only below")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        dlg.SetContactText(c.text);
        EXPECT_EQ(dlg.labelUpgradeText1->text(), c.first);
        EXPECT_EQ(dlg.labelUpgradeText2->text(), c.second);
    }
    // The close mark closes the dialog only; "好的" also closes the panel.
    QSignalSpy both(&dlg, &MainUi_Setting_MeetingRoom_UpgradeDlg::closeRoomwgt2);
    dlg.show();
    dlg.pushButton->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(both.count(), 0);
    // Shown again because the close mark hid it. The spy runs across both closings, so its count
    // goes from 0 to 1.
    dlg.show();
    dlg.pushButtonOK->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(both.count(), 1);
}

} // namespace
