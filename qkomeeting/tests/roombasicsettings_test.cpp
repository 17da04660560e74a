// The room's settings page: its tabs, the meeting options' requests read
// back from a recording adapter (and, for the main road, from the local
// cloud), the personal options and the caption tab.
#include "cloudmeetingjoin.h"
#include "cloudrequests.h"
#include "meetingcontroller.h"
#include "meetingmoresettingsaudiosettingdlg.h"
#include "meetingmoresettingsbasicsettingdlg.h"
#include "meetingmoresettingssubtitlesettingdlg.h"
#include "meetingroomcombox.h"
#include "meetingroomdialog.h"
#include "meetingroomdialogaccess.h"
#include "toolbarmorewidget.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "tiphook.h"
#include "videoctrl.h"

#include "recordingadapter.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/globalsubtitledata.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>
#include <localcloud/localcloudscript.h>
#include <testsupport/temphome.h>

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QToolButton>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QValidator>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using Page = MeetingMoreSettingsBasicSettingDlg;
using CodeList = std::vector<std::string>;

// The fixture puts a recording adapter and its own local participant into the process-wide
// objects, then builds the page. Tests act on the page's widgets and read the request codes from
// the adapter. The meeting state they change lives in the signal helper, not in the page.
class BasicSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        signal = &CKoSignalHelper::GetInstance();
        m_savedAdapter = signal->m_pSignal;
        // From here on each request ends up in adapter.events. intResult is the answer it gets: 0
        // for accepted, and the tests use -1 for refused.
        signal->m_pSignal = &adapter;
        adapter.intResult = 0;
        hub = QGlobalData::Instance();
        m_savedMine = hub->m_pMyVideoCtrl;
        // The hub now points at a member of this fixture, so TearDown has to put the saved pointer
        // back before the fixture is destroyed.
        hub->m_pMyVideoCtrl = &me;
        CGlobal& g = CGlobal::Instance();
        // With "2" a password has 4 to 6 digits, with "1" exactly 4. Tests that depend on the
        // length set it again before they make the page.
        g.SetSignalSysCfgPwdLimit("2");
        g.m_iNetType = 1;
        g.SetCurrentEnableMeetingMinutes(0);
        g.m_bPicInPicHide = false;
        g.m_bEnable1080 = false;
        g.SetForbidScreenShot(false, QStringLiteral("0"));
        g.SetShareWatermark(false, QStringLiteral("0"));
        signal->m_cur_meeting_info = MeetingInfoRecord{};
        signal->m_strMeetingPwd.clear();
        signal->m_iRightSubtitle = 1;
        signal->m_iMuteModeLock = 0;
        signal->m_iUseMeetingMinutes = 0;
        // No speaker is known, which the voice option's test relies on at its start.
        CKoRTCHelper::GetInstance().m_vecSpeakerDevices.clear();
        TipHook::Clear();
    }
    void TearDown() override
    {
        // The page goes first, while the adapter and the participant it works with are still in
        // place.
        page.reset();
        signal->m_pSignal = m_savedAdapter;
        signal->m_cur_meeting_info = MeetingInfoRecord{};
        signal->m_strMeetingPwd.clear();
        signal->m_iRightSubtitle = 0;
        hub->m_pMyVideoCtrl = m_savedMine;
    }
    // The local user made the meeting's creator.
    void BeCreator()
    {
        CKoAccountHelper& account = CKoAccountHelper::GetInstance();
        // The creator is recognised by customer id and device id together, so both are copied from
        // the logged-in account.
        signal->m_cur_meeting_info.creater.customer_id = account.GetLoginUserIntCustomerID();
        signal->m_cur_meeting_info.creater.device_id = account.DeviceId();
        ASSERT_TRUE(signal->IsCreater());
    }
    void Make(int role)
    {
        // The role goes to the participant as well as to the page, because some actions look at
        // the participant when they are clicked. In a loop the new page is built before the old
        // one is destroyed, unless the test resets page first.
        me.SetRole(role);
        page = std::make_unique<Page>(role);
    }
    // Shown on the meeting tab, the requests of the showing forgotten.
    void ShowMeetingTab()
    {
        page->show();
        page->form().pushButtonAdvanceSetting->click();
        // Visible only if the click really opened the tab, so a failure here points at the tab and
        // not at the option under test.
        ASSERT_TRUE(page->form().cbxEnterRange->isVisible());
        // Cleared last, so the tests count only what their own steps send.
        adapter.events.clear();
        TipHook::Clear();
    }
    // Gives the codes alone, in the order sent. Tests that care about the content read param from
    // adapter.events.
    std::vector<std::string> Sent() const
    {
        std::vector<std::string> codes;
        for (const RecordingAdapter::EventCall& e : adapter.events)
            codes.push_back(e.code);
        return codes;
    }

    km::test::TempHome home;
    ClientFixture client;
    RecordingAdapter adapter;
    CKoSignalHelper* signal = nullptr;
    QGlobalData* hub = nullptr;
    CVideoCtrl me;
    // Declared after the adapter and the participant, and so destroyed before them even if
    // TearDown did not reset it.
    std::unique_ptr<Page> page;

private:
    IMTGSignal* m_savedAdapter = nullptr;
    CVideoCtrl* m_savedMine = nullptr;
};


TEST_F(BasicSettingsTest, AHiddenPageSendsNothing)
{
    // The page is made with options switched on and a password set, so the refreshes below have
    // real changes to show.
    signal->m_strMeetingPwd = "1234";
    signal->m_cur_meeting_info.allow_cancel_mute = 1;
    signal->m_cur_meeting_info.all_share_desktop = 1;
    for (int role : {1, 2, 3}) {
        SCOPED_TRACE(role);
        adapter.events.clear();
        Make(role);
        // A host's page used to announce "participants may open cameras"
        // in every meeting; only a user's change sends it now.
        EXPECT_EQ(Sent(), CodeList{});
        signal->m_cur_meeting_info.meeting_scope = 1;
        signal->m_cur_meeting_info.temp_enter_meeting_mode = 2;
        signal->m_cur_meeting_info.allow_cancel_mute = 0;
        signal->m_cur_meeting_info.all_share_desktop = 0;
        // Removing the password is the telling case: on an open tab the same refresh sends a
        // removal, but on a hidden page it must only update the switch.
        signal->m_strMeetingPwd.clear();
        page->refreshJoinMeetRange();
        page->refreshQuietMode();
        page->refreshMeetTips();
        page->refreshRemoveAudioMute();
        page->refreshAllowShareMode();
        page->RefreshMeetingPassword();
        page->UpdateHostOnlyItems(role);
        EXPECT_EQ(Sent(), CodeList{});
        // The index is not the stored value: scope 1 is entry 1, but enter mode 2 is also entry 1.
        EXPECT_EQ(page->form().cbxEnterRange->currentIndex(), 1);
        EXPECT_EQ(page->form().cbxQuietMode->currentIndex(), 1);
        EXPECT_FALSE(page->form().ckxAllowUnmute->isChecked());
        EXPECT_FALSE(page->form().ckxNeedPasswod->isChecked());
        // The starting state is put back for the next role, which would otherwise begin with the
        // changed options.
        signal->m_strMeetingPwd = "1234";
        signal->m_cur_meeting_info = MeetingInfoRecord{};
        signal->m_cur_meeting_info.allow_cancel_mute = 1;
        signal->m_cur_meeting_info.all_share_desktop = 1;
    }
}

TEST_F(BasicSettingsTest, TabsFollowTheRoleAndTheTranslationRight)
{
    Make(1);
    const Page::Ui& ui = page->form();
    page->show();
    EXPECT_EQ(ui.stackedWidget->currentIndex(), 0);
    EXPECT_EQ(ui.line->pos(), QPoint(37, 39));
    EXPECT_TRUE(ui.pushButtonBasicSetting->isChecked());
    EXPECT_FALSE(ui.pushButtonV2Subtitle->isVisible()) << "no translation right";
    EXPECT_EQ(ui.pushButtonBasicSetting->y(), 10);
    EXPECT_EQ(page->size(), QSize(552, 632)) << "520 x 600 in a 16 px shadow frame";
    page->hide();
    signal->m_cur_meeting_info.translation_right = 1;
    // The translation right is looked at when the page is shown, hence the hide and show around
    // the change.
    page->show();
    ASSERT_TRUE(ui.pushButtonV2Subtitle->isVisible());
    struct Step {
        QPushButton* tab;
        int index;
        // The tabs are 105 px apart, which gives 37, 142 and 247 for the line.
        int lineX;
    };
    for (const Step& s : {Step{ui.pushButtonAdvanceSetting, 1, 142}, Step{ui.pushButtonV2Subtitle, 2, 247},
                          Step{ui.pushButtonBasicSetting, 0, 37}}) {
        s.tab->click();
        EXPECT_EQ(ui.stackedWidget->currentIndex(), s.index);
        EXPECT_EQ(ui.line->pos(), QPoint(s.lineX, 39));
    }
    // Losing the role on the meeting tab falls back to the general tab; the
    // caption tab takes the meeting tab's place.
    ui.pushButtonAdvanceSetting->click();
    // Role 3 has no meeting tab. The page must not stay on it, so the page, the checked button and
    // the line all have to move together.
    page->UpdateHostOnlyItems(3);
    EXPECT_FALSE(ui.pushButtonAdvanceSetting->isVisible());
    EXPECT_FALSE(ui.pushButtonAdvanceSetting->isEnabled());
    EXPECT_EQ(ui.stackedWidget->currentIndex(), 0);
    EXPECT_TRUE(ui.pushButtonBasicSetting->isChecked());
    EXPECT_EQ(ui.line->pos(), QPoint(37, 39));
    // The caption tab moves from x 230 to 125. Its line keeps 17 px to the right of the tab's left
    // edge: 230 gives 247 and 125 gives 142.
    EXPECT_EQ(ui.pushButtonV2Subtitle->pos(), QPoint(125, 10));
    ui.pushButtonV2Subtitle->click();
    EXPECT_EQ(ui.line->pos(), QPoint(142, 39));
    // Role 2 brings the meeting tab back and moves the caption tab to its former place.
    page->UpdateHostOnlyItems(2);
    EXPECT_TRUE(ui.pushButtonAdvanceSetting->isVisible());
    EXPECT_EQ(ui.pushButtonV2Subtitle->pos(), QPoint(230, 10));
}

TEST_F(BasicSettingsTest, RowsArePlacedByRoleCreatorAndRight)
{
    struct Case {
        const char* what;
        int role;
        bool creator;
        int netType;
        int right;
        // Expected y of each row. The rows are 48 px apart from 309 on, and a hidden row leaves no
        // gap: without the minutes row the watermark moves up from 357 to 309.
        int minutes, watermark, ban, password; // -1: hidden
    };
    // The minutes row needs three things at once: the creator as host, the right, and network type
    // 1. Rows two to four each lack one of them. The participant also has no screenshot ban, so
    // the password follows right after the watermark.
    const Case cases[] = {
        {"creator host with the right", 1, true, 1, 1, 309, 357, 405, 453},
        {"creator host on network type 2", 1, true, 2, 1, -1, 309, 357, 405},
        {"creator host without the right", 1, true, 1, 0, -1, 309, 357, 405},
        {"administrator", 2, false, 1, 1, -1, 309, 357, 405},
        {"participant without the right", 3, false, 1, 0, -1, 309, -1, 357},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The record is blanked before BeCreator() writes into it, so the creator of one case does
        // not carry over to the next.
        signal->m_cur_meeting_info = MeetingInfoRecord{};
        if (c.creator)
            BeCreator();
        CGlobal::Instance().m_iNetType = c.netType;
        signal->m_iRightSubtitle = c.right;
        Make(c.role);
        const Page::Ui& ui = page->form();
        page->show();
        // The page is switched directly, because the meeting tab's button is disabled for role 3
        // and click() does nothing on a disabled button.
        ui.stackedWidget->setCurrentIndex(1);
        EXPECT_EQ(ui.ckxNeedSaveContent->isVisible(), c.minutes >= 0);
        if (c.minutes >= 0) {
            EXPECT_EQ(ui.ckxNeedSaveContent->y(), c.minutes);
        }
        EXPECT_EQ(ui.checkBoxShareWatermark->y(), c.watermark);
        EXPECT_EQ(ui.checkBoxForbidScreenShot->isVisible(), c.ban >= 0);
        if (c.ban >= 0) {
            EXPECT_EQ(ui.checkBoxForbidScreenShot->y(), c.ban);
            // The two texts stand around the box: for a ban row at 405 the label is at 396 and the
            // explanation at 418.
            EXPECT_EQ(ui.labelForbidScreenShot->y(), c.ban - 9);
            EXPECT_EQ(ui.labelForbidScreenShotInfo->y(), c.ban + 13);
        }
        EXPECT_EQ(ui.lblPassword->y(), c.password);
        EXPECT_EQ(ui.ckxNeedPasswod->y(), c.password);
        // The edit and its button are one line below the switch: for a password row at 453 they
        // are at 485.
        EXPECT_EQ(ui.lePassword->y(), c.password + 32);
        EXPECT_EQ(ui.pbModify->pos(), QPoint(192, c.password + 32));
        page.reset();
    }
}

TEST_F(BasicSettingsTest, ChoiceBoxesSendTheirRequests)
{
    Make(1);
    ShowMeetingTab();
    const Page::Ui& ui = page->form();
    struct Step {
        MeetingRoomCombox* box;
        int index;
        CodeList codes;
    };
    // Each step picks an entry the box is not on, as choosing the current one would be no change.
    // The quiet mode codes do not follow the index: entries 0, 1 and 2 send 010401, 010402 and
    // 010400.
    const Step steps[] = {
        {ui.cbxEnterRange, 1, {"013301"}}, {ui.cbxEnterRange, 0, {"013300"}},
        {ui.cbxQuietMode, 1, {"010402"}},  {ui.cbxQuietMode, 2, {"010400"}},
        {ui.cbxQuietMode, 0, {"010401"}},  {ui.cbxIOMeetingTips, 3, {"010500"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.box->objectName().toStdString() + " " + std::to_string(s.index));
        adapter.events.clear();
        s.box->setCurrentIndex(s.index);
        EXPECT_EQ(Sent(), s.codes);
    }
    // The events of the last step are still there, because the list is cleared only at the start
    // of a round. Entry 3 of the tips box is sent as no reminder, together with receiver 3.
    ASSERT_EQ(adapter.events.size(), 1u);
    EXPECT_NE(adapter.events[0].param.find("\"not_meeting_remind\":1"), std::string::npos);
    EXPECT_NE(adapter.events[0].param.find("\"set_remind_receiver\":3"), std::string::npos);

    // A refused join range says so.
    adapter.intResult = -1;
    // The second step left this box on entry 0, so entry 1 is a real change again, and this time
    // the adapter refuses it.
    ui.cbxEnterRange->setCurrentIndex(1);
    EXPECT_TRUE(TipTexts().contains(QStringLiteral("设置允许组织内成员入会失败")));
}

TEST_F(BasicSettingsTest, ARefusedQuietModeIsTurnedBackOnceSilently)
{
    Make(1);
    ShowMeetingTab();
    MeetingRoomCombox* box = page->form().cbxQuietMode;
    // With a blank meeting record the box stands on entry 2, the entry each refused choice must
    // come back to.
    ASSERT_EQ(box->currentIndex(), 2);
    signal->m_iMuteModeLock = 1;
    // The page is turned back from inside the change. The checks that follow see the restored
    // entry, not the chosen one.
    box->setCurrentIndex(0);
    EXPECT_EQ(box->currentIndex(), 2);
    EXPECT_EQ(TipTexts().count(QStringLiteral("当前会议暂不允许修改静音模式")), 1);
    box->setCurrentIndex(1);
    EXPECT_EQ(box->currentIndex(), 2) << "the next choice is turned back";
    EXPECT_EQ(TipTexts().count(QStringLiteral("当前会议暂不允许修改静音模式")), 1) << "without a second toast";
    box->setCurrentIndex(0);
    EXPECT_EQ(box->currentIndex(), 2);
    EXPECT_EQ(TipTexts().count(QStringLiteral("当前会议暂不允许修改静音模式")), 2) << "the one after is judged again";
    // The lock is judged before anything is sent, so none of the three choices reached the
    // adapter.
    EXPECT_EQ(Sent(), CodeList{});
    signal->m_iMuteModeLock = 0;
}

TEST_F(BasicSettingsTest, SwitchesSendAndRefusalsSaySo)
{
    BeCreator();
    Make(1);
    ShowMeetingTab();
    const Page::Ui& ui = page->form();
    CGlobal& g = CGlobal::Instance();
    // Both stored defaults start as off, so the values read at the end can only come from the
    // accepted clicks.
    g.SetOpenAllShareDesktop(0);
    g.SetOpenAllowCancelMute(false);
    struct Step {
        QCheckBox* box;
        int result;
        CodeList codes;
        const char* toast; // nullptr: none
    };
    // The steps run in pairs on the same box: the first click turns it on and the second turns it
    // off. For the first two boxes the second request is refused, and the toast must name that
    // failure.
    const Step steps[] = {
        {ui.ckxShareDesktop, 0, {"010601"}, nullptr},
        {ui.ckxShareDesktop, -1, {"010600"}, "关闭允许所有人共享桌面失败"},
        {ui.ckxAllowUnmute, 0, {"010701"}, nullptr},
        {ui.ckxAllowUnmute, -1, {"010700"}, "关闭允许参会者自己解除静音失败"},
        {ui.ckxAllowOpenCamera, 0, {"010711"}, nullptr},
        {ui.ckxAllowOpenCamera, 0, {"010710"}, nullptr},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.box->objectName().toStdString());
        adapter.events.clear();
        adapter.intResult = s.result;
        TipHook::Clear();
        s.box->click();
        EXPECT_EQ(Sent(), s.codes);
        EXPECT_EQ(TipTexts(), s.toast ? QStringList{QString::fromUtf8(s.toast)} : QStringList());
    }
    adapter.intResult = 0;
    // Accepted changes became the creator's defaults; the refused ones did not.
    EXPECT_EQ(g.GetOpenAllShareDesktop(), 1);
    EXPECT_TRUE(g.IsOpenAllowCancelMute());

    // An attendee's camera switch sends nothing.
    me.SetRole(3);
    adapter.events.clear();
    ui.ckxAllowOpenCamera->click();
    EXPECT_EQ(Sent(), CodeList{});
}

TEST_F(BasicSettingsTest, MinutesToggleOnTheFlag)
{
    BeCreator();
    Make(1);
    ShowMeetingTab();
    QCheckBox* box = page->form().ckxNeedSaveContent;
    ASSERT_TRUE(box->isVisible());
    CGlobal& g = CGlobal::Instance();
    // The flag is 0, so the click asks to open and sends 011301. Acceptance sets the flag, and the
    // next click asks to close.
    box->click();
    EXPECT_EQ(Sent(), CodeList{"011301"});
    EXPECT_EQ(g.IsCurrentEnableMeetingMinutes(), 1);
    adapter.events.clear();
    adapter.intResult = -1;
    box->click();
    EXPECT_EQ(Sent(), CodeList{"011300"});
    EXPECT_EQ(g.IsCurrentEnableMeetingMinutes(), 1) << "a refused close keeps the flag";
    EXPECT_TRUE(TipTexts().contains(QStringLiteral("关闭保存发言到会议纪要失败")));
    // Minutes mode 2: nothing is sent and the flag stays 0.
    adapter.intResult = 0;
    g.SetCurrentEnableMeetingMinutes(0);
    signal->m_iUseMeetingMinutes = 2;
    adapter.events.clear();
    // Two clicks move the box in both directions, and neither may send a request.
    box->click();
    box->click();
    EXPECT_EQ(Sent(), CodeList{});
    EXPECT_EQ(g.IsCurrentEnableMeetingMinutes(), 0);
}

TEST_F(BasicSettingsTest, TheScreenshotBanLocksTheWatermarkOn)
{
    BeCreator();
    Make(1);
    ShowMeetingTab();
    const Page::Ui& ui = page->form();
    ASSERT_FALSE(ui.checkBoxShareWatermark->isChecked());
    ui.checkBoxForbidScreenShot->click();
    // One click sends two requests, the watermark before the ban, since a ban is only allowed
    // together with a watermark.
    EXPECT_EQ(Sent(), (CodeList{"011801", "011811"}));
    EXPECT_TRUE(ui.checkBoxShareWatermark->isChecked());
    // While the ban is on, the user cannot take the watermark away.
    EXPECT_FALSE(ui.checkBoxShareWatermark->isEnabled());
    CGlobal& g = CGlobal::Instance();
    EXPECT_TRUE(g.GetForbidScreenShot());
    EXPECT_TRUE(g.GetShareWatermark());
    adapter.events.clear();
    ui.checkBoxForbidScreenShot->click();
    // Lifting the ban only unlocks the watermark. It takes a click of its own to turn it off, and
    // that is what sends 011800.
    EXPECT_EQ(Sent(), CodeList{"011810"}) << "the watermark stays on";
    EXPECT_TRUE(ui.checkBoxShareWatermark->isEnabled());
    EXPECT_TRUE(ui.checkBoxShareWatermark->isChecked());
    adapter.events.clear();
    ui.checkBoxShareWatermark->click();
    EXPECT_EQ(Sent(), CodeList{"011800"});

    // The broadcasts set the boxes.
    emit hub->sigOpenForbidScreenShot(true);
    EXPECT_TRUE(ui.checkBoxForbidScreenShot->isChecked());
    emit hub->sigOpenShareWatermark(true);
    EXPECT_TRUE(ui.checkBoxShareWatermark->isChecked());
}

TEST_F(BasicSettingsTest, PasswordRowsFollowTheLimit)
{
    struct Case {
        const char* limit;
        int maxLength;
        const char* placeholder;
        const char* text;
        const char* toast; // nullptr: sent
    };
    const Case cases[] = {
        {"2", 6, "请设置4~6位数字密码", "123", "密码必须是4~6位数字"},
        {"2", 6, "请设置4~6位数字密码", "123456", nullptr},
        {"2", 6, "请设置4~6位数字密码", "1234", nullptr},
        {"1", 4, "请设置4位数字密码", "123", "密码必须是4位数字"},
        {"1", 4, "请设置4位数字密码", "1234", nullptr},
        {"1", 4, "请设置4位数字密码", "", "如果想取消入会密码，请直接关闭入会密码开关"},
    };
    BeCreator();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.limit) + " " + c.text);
        CGlobal::Instance().SetSignalSysCfgPwdLimit(c.limit);
        // A password is already set, so the page starts with its password switch on and the edit
        // open for a change.
        signal->m_strMeetingPwd = "9999";
        Make(1);
        ShowMeetingTab();
        const Page::Ui& ui = page->form();
        EXPECT_EQ(ui.lePassword->maxLength(), c.maxLength);
        EXPECT_EQ(ui.lePassword->placeholderText(), QString::fromUtf8(c.placeholder));
        ui.lePassword->setText(QString::fromUtf8(c.text));
        // The button is greyed for a text that is too short. It is enabled by hand so that the
        // click reaches the check behind it, which has to refuse the text by itself.
        ui.pbModify->setEnabled(true);
        ui.pbModify->click();
        // A refused text has to stop before the adapter: exactly one toast and no request.
        if (c.toast) {
            EXPECT_EQ(TipTexts(), QStringList{QString::fromUtf8(c.toast)});
            EXPECT_EQ(Sent(), CodeList{});
        } else {
            EXPECT_EQ(Sent(), CodeList{"010100"});
            ASSERT_EQ(adapter.events.size(), 1u);
            // The parameter is the bare password, with no JSON around it.
            EXPECT_EQ(adapter.events[0].param, c.text);
        }
        page.reset();
    }
    // The edit takes digits only.
    Make(1);
    const QValidator* digits = page->form().lePassword->validator();
    ASSERT_NE(digits, nullptr);
    for (const char* text : {"12a", "1 2", "-1"}) {
        QString t = QString::fromLatin1(text);
        int pos = 0;
        // Invalid means the character cannot be typed at all. An intermediate result would let it
        // into the edit.
        EXPECT_EQ(digits->validate(t, pos), QValidator::Invalid) << text;
    }
    QString ok = QStringLiteral("0123");
    int pos = 0;
    // A leading zero is allowed. The password is treated as text, so "0123" keeps its four
    // characters.
    EXPECT_NE(digits->validate(ok, pos), QValidator::Invalid);
}

TEST_F(BasicSettingsTest, TheSwitchFillsAPasswordAndOffRemovesIt)
{
    BeCreator();
    CGlobal::Instance().SetSignalSysCfgPwdLimit("1");
    Make(1);
    ShowMeetingTab();
    const Page::Ui& ui = page->form();
    ASSERT_FALSE(ui.lePassword->isVisible());
    ui.ckxNeedPasswod->click();
    EXPECT_EQ(Sent(), CodeList{}) << "turning it on sends nothing";
    EXPECT_TRUE(ui.lePassword->isVisible());
    // With limit "1" the password filled in has four digits. It is a proposal, and nothing is sent
    // until the modify button is clicked.
    EXPECT_EQ(ui.lePassword->text().size(), 4);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]{4}$")).match(ui.lePassword->text()).hasMatch());
    EXPECT_TRUE(ui.pbModify->isEnabled());
    // An enabled button has either no css value or an empty one. Both count as not grey.
    EXPECT_FALSE(ui.pbModify->property("css").isValid() && !ui.pbModify->property("css").toString().isEmpty());
    ui.lePassword->setText(QStringLiteral("12"));
    // Two digits are too few for this limit, so the button and its look have to change as soon as
    // the text does.
    EXPECT_FALSE(ui.pbModify->isEnabled());
    EXPECT_EQ(ui.pbModify->property("css").toString(), QStringLiteral("statusGrey"));

    ui.ckxNeedPasswod->click();
    // Turning the switch off sends the removal at once, with no further button to press.
    EXPECT_EQ(Sent(), CodeList{"010101"});
    EXPECT_FALSE(ui.lePassword->isVisible());
    EXPECT_TRUE(TipTexts().contains(QStringLiteral("已取消入会密码")));

    // Another host removed the password while the tab is open: the switch
    // goes off, the removal is sent again, without the toast.
    signal->m_strMeetingPwd = "4321";
    // The refresh takes the switch and the text from the stored password, as it would when another
    // host sets one.
    page->RefreshMeetingPassword();
    EXPECT_TRUE(ui.ckxNeedPasswod->isChecked());
    EXPECT_EQ(ui.lePassword->text(), QStringLiteral("4321"));
    adapter.events.clear();
    TipHook::Clear();
    signal->m_strMeetingPwd.clear();
    page->RefreshMeetingPassword();
    EXPECT_FALSE(ui.ckxNeedPasswod->isChecked());
    EXPECT_EQ(Sent(), CodeList{"010101"});
    EXPECT_FALSE(TipTexts().contains(QStringLiteral("已取消入会密码")));
}

TEST_F(BasicSettingsTest, ARefusedPasswordIsNoNewDefault)
{
    BeCreator();
    CGlobal::Instance().SetSignalSysCfgPwdLimit("1");
    // The local default starts as 1111, so a refused change that was stored anyway would be seen.
    CGlobal::Instance().SaveLocalStartPwd(QStringLiteral("1111"));
    signal->m_strMeetingPwd = "1111";
    Make(1);
    ShowMeetingTab();
    const Page::Ui& ui = page->form();
    adapter.intResult = -1;
    ui.lePassword->setText(QStringLiteral("2222"));
    ui.pbModify->click();
    EXPECT_TRUE(TipTexts().contains(QStringLiteral("修改会议密码失败，请检查网络")));
    // Settings are flushed before each reading, so a write that was still waiting could not hide a
    // wrong default.
    CGlobal::FlushSettings();
    EXPECT_EQ(CGlobal::Instance().GetLocalStartPwd(), QStringLiteral("1111"));
    adapter.intResult = 0;
    // The text is still 2222, and only the adapter's answer differs. This time the default has to
    // follow.
    ui.pbModify->click();
    CGlobal::FlushSettings();
    EXPECT_EQ(CGlobal::Instance().GetLocalStartPwd(), QStringLiteral("2222"));
}

TEST_F(BasicSettingsTest, PersonalOptionsTellWhatIsMissing)
{
    CGlobal& g = CGlobal::Instance();
    // Stored as on although there is no speaker. The page has to show it off without changing what
    // was stored.
    g.SetOpenVoiceActivate(true);
    Make(3);
    const Page::Ui& ui = page->form();
    page->show();
    EXPECT_FALSE(ui.ckxVoiceStimulation->isChecked()) << "no speaker: shown off whatever was stored";
    ui.ckxVoiceStimulation->click();
    // The switch jumps back, so a failed attempt looks the same as before the click.
    EXPECT_FALSE(ui.ckxVoiceStimulation->isChecked());
    EXPECT_TRUE(TipTexts().contains(QStringLiteral("打开失败，请接入扬声器后重试")));
    EXPECT_TRUE(g.IsOpenVoiceActivate()) << "the stored choice is left";

    // One display here: the dual-screen row is hidden and the rows below move up.
    ASSERT_TRUE(SpinUntil([&] { return !ui.checkBoxDoubleScreen->isVisible(); }, 2000));
    EXPECT_EQ(ui.lblPip->y(), 63);
    EXPECT_EQ(ui.checkBoxPip->y(), 63);
    EXPECT_EQ(ui.lblHDVideo->y(), 99);
    EXPECT_EQ(ui.checkBoxHDVideo->y(), 107);
    TipHook::Clear();
    // The slot is called directly, because the row with its box is hidden and no user could click
    // it.
    page->slotCheckState(true);
    EXPECT_TRUE(TipTexts().contains(QStringLiteral("未检测到扩展屏设备")));
    EXPECT_FALSE(ui.checkBoxDoubleScreen->isChecked());
    EXPECT_FALSE(g.m_bDoubleScreenMode);

    // With a speaker the choice is stored.
    CKoRTCHelper::GetInstance().m_vecSpeakerDevices = {RTCDeviceRecord{}};
    page->setConfigInfo();
    // The stored choice from the start comes back by itself once there is a speaker.
    EXPECT_TRUE(ui.ckxVoiceStimulation->isChecked());
    ui.ckxVoiceStimulation->click();
    EXPECT_FALSE(g.IsOpenVoiceActivate());
    CGlobal::FlushSettings();
    QSettings ini(g.LoadLocalConfigFilePath(), QSettings::IniFormat);
    // The reading falls back to true, so false proves that the key was really written.
    EXPECT_FALSE(ini.value(QStringLiteral("SysGeneral/VoiceActivate"), true).toBool());

    ui.checkBoxPip->click();
    EXPECT_TRUE(g.m_bPicInPicHide);
    ui.checkBoxHDVideo->click();
    EXPECT_TRUE(g.m_bEnable1080);
}

TEST_F(BasicSettingsTest, CaptionChangesAreSavedOnceOnHide)
{
    // The caption options are static and shared by the whole process, so they get known values
    // here and are put back at the end.
    CGlobalSubtitleData::iPosition = 0;
    CGlobalSubtitleData::iFontSizeType = 20;
    CGlobalSubtitleData::bOpenV2Subtitle = true;
    signal->m_cur_meeting_info.translation_right = 1;
    Make(1);
    const Page::Ui& ui = page->form();
    EXPECT_EQ(ui.combox_fontSize->currentIndex(), 1) << "20 px is the middle size";
    QSignalSpy position(hub, &QGlobalData::sigSubtitlePositionChange);
    const QString ini = CGlobal::Instance().LoadLocalConfigFilePath();

    // Hiding without a change saves nothing.
    page->show();
    page->hide();
    CGlobal::FlushSettings();
    // Position 0 counts in memory, but with no change made the key must not even exist in the
    // file.
    EXPECT_FALSE(QSettings(ini, QSettings::IniFormat).contains(QStringLiteral("Subtitle/iPosition")));

    page->show();
    ui.combox_showPos->setCurrentIndex(1);
    // The choice takes effect at once and is announced. Only the writing to the file waits until
    // the page is hidden.
    EXPECT_EQ(CGlobalSubtitleData::iPosition, 1);
    EXPECT_EQ(position.count(), 1);
    ui.combox_fontSize->setCurrentIndex(2);
    // The sizes fall as the index rises: entry 1 is 20 px and entry 2 is 16 px.
    EXPECT_EQ(CGlobalSubtitleData::iFontSizeType, 16);
    page->hide();
    CGlobal::FlushSettings();
    EXPECT_EQ(QSettings(ini, QSettings::IniFormat).value(QStringLiteral("Subtitle/iPosition")).toInt(), 1);

    // The caption bar's settings button opens the caption tab.
    emit hub->sigClickSubtitleItemBtn(1);
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(ui.stackedWidget->currentIndex(), 2);
    EXPECT_TRUE(ui.pushButtonV2Subtitle->isChecked());
    // Captions moved to the side by their bar: the box follows silently.
    CGlobalSubtitleData::iPosition = 0;
    ui.combox_showPos->setCurrentIndex(0);
    // Cleared after the box was set back, because that change may announce a position itself and
    // must not be counted below.
    position.clear();
    emit hub->sigClickSubtitleItemBtn(2);
    EXPECT_EQ(CGlobalSubtitleData::iPosition, 1);
    EXPECT_EQ(ui.combox_showPos->currentIndex(), 1);
    // The move came from the caption bar, so announcing it again would only send the same news
    // back.
    EXPECT_TRUE(position.isEmpty());

    // A second screen is needed for the extended screen.
    TipHook::Clear();
    ui.combox_showScreen->setCurrentIndex(1);
    EXPECT_TRUE(TipTexts().contains(QStringLiteral("未检测到扩展屏设备")));
    // The refused choice must not reach the stored screen type, which stays at 0.
    EXPECT_EQ(CGlobalSubtitleData::iShowScreenType, 0);
    CGlobalSubtitleData::bOpenV2Subtitle = false;
    CGlobalSubtitleData::iPosition = 0;
    CGlobalSubtitleData::iFontSizeType = 24;
}

// The room makes the windows once, opens them from the more panel and
// refreshes the page's rows from the option broadcasts.
TEST_F(BasicSettingsTest, TheRoomOpensAndRefreshesItsSettings)
{
    // The role is set before the room exists, because the room makes the page for the role it
    // finds.
    me.SetRole(1);
    MeetingRoomDialog room;
    MeetingRoomDialogTestAccess::Settings(room).InitPages();
    MeetingMoreSettingsBasicSettingDlg* settings = MeetingRoomDialogTestAccess::Settings(room).MeetingPage();
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(MeetingRoomDialogTestAccess::Settings(room).AudioPage(), nullptr);
    ASSERT_NE(MeetingRoomDialogTestAccess::Settings(room).CaptionPage(), nullptr);
    EXPECT_EQ(settings->parent(), &room);
    EXPECT_FALSE(settings->isVisible());
    // The pages may be asked for several times, and a second call must not make a second window.
    MeetingRoomDialogTestAccess::Settings(room).InitPages();
    EXPECT_EQ(room.findChildren<MeetingMoreSettingsBasicSettingDlg*>().size(), 1) << "once per room";
    EXPECT_EQ(Sent(), CodeList{}) << "making them sends nothing";

    ToolBarMoreWidget& panel = *MeetingRoomDialogTestAccess::MorePanel(room, 1);
    panel.show();
    panel.toolButtonAudioSetting->click();
    EXPECT_TRUE(MeetingRoomDialogTestAccess::Settings(room).AudioPage()->isVisible());
    // The panel is shown again before the next button is used, so the second click starts from the
    // same state as the first.
    panel.show();
    // The page was made for role 1. Opening it has to take over the current role, so the meeting
    // tab is gone for role 3 and back for role 1.
    me.SetRole(3);
    panel.toolButtonMeetingSetting->click();
    EXPECT_TRUE(settings->isVisible());
    EXPECT_FALSE(settings->form().pushButtonAdvanceSetting->isVisible()) << "the role as it is now";
    me.SetRole(1);
    room.onMoreBasicMeetingSetting();
    EXPECT_TRUE(settings->form().pushButtonAdvanceSetting->isVisible());

    // change alters the stored meeting data, and shown tells whether the page displays it. Between
    // the two comes only the message msg.
    struct Case {
        int msg;
        std::function<void()> change;
        std::function<bool()> shown;
    };
    // The order matters for the join range: the organisation case sets scope 1, and the case after
    // it needs that state to go back to 0.
    const Case cases[] = {
        {WM_SINGAL_MODIFY_MEETING_PWD, [&] { signal->m_strMeetingPwd = "1357"; },
         [&] { return settings->form().lePassword->text() == QStringLiteral("1357"); }},
        {WM_SINGAL_MEETING_SCOPE_ORGANIZATION, [&] { signal->m_cur_meeting_info.meeting_scope = 1; },
         [&] { return settings->form().cbxEnterRange->currentIndex() == 1; }},
        {WM_SINGAL_MEETING_SCOPE_CHANGED, [&] { signal->m_cur_meeting_info.meeting_scope = 0; },
         [&] { return settings->form().cbxEnterRange->currentIndex() == 0; }},
        {WM_SINGAL_OPEN_AUTO_MUTE, [&] { signal->m_cur_meeting_info.temp_enter_meeting_mode = 2; },
         [&] { return settings->form().cbxQuietMode->currentIndex() == 1; }},
        {WM_SINGAL_OPEN_MEETING_AUDIO_MUTE, [&] { signal->m_cur_meeting_info.allow_cancel_mute = 1; },
         [&] { return settings->form().ckxAllowUnmute->isChecked(); }},
        {WM_SINGAL_CLOSE_MEETING_TIPS, [&] { signal->m_cur_meeting_info.not_meeting_remind = 1; },
         [&] { return settings->form().cbxIOMeetingTips->currentIndex() == 3; }},
        {WM_SINGAL_ALLOW_SHARE, [&] { signal->m_cur_meeting_info.all_share_desktop = 1; },
         [&] { return settings->form().ckxShareDesktop->isChecked(); }},
    };
    // The page is hidden for the whole loop, so the rows must be refreshed even when nobody sees
    // them.
    settings->hide();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        c.change();
        // The changed data alone must not move the row. This proves that the message causes the
        // refresh.
        EXPECT_FALSE(c.shown());
        // The broadcast through the room's switch, without its record.
        MeetingRoomDialogTestAccess::HandleMessage(room, KoMsgPayload::Adopt(c.msg, 0, 0));
        EXPECT_TRUE(c.shown());
    }
    EXPECT_EQ(Sent(), CodeList{}) << "a hidden page's refreshes send nothing";
}

// Opened over a shared desktop the audio settings and the page are windows
// of their own above the share; the room still takes them along when it goes.
TEST_F(BasicSettingsTest, OverAShareTheSettingsStayOnTopAndGoWithTheRoom)
{
    // The share status belongs to the whole process. The destructor resets it on each way out,
    // also when an ASSERT leaves the test early.
    struct NoShareAfter {
        ~NoShareAfter() { ShareManager::GetInstance().SetShareStatus(ShareManager::NoShare); }
    } noShareAfter;
    me.SetRole(1);
    using Open = void (MeetingRoomDialog::*)();
    const struct {
        const char* what;
        Open open;
        std::function<QWidget*(MeetingRoomDialog&)> window;
    } cases[] = {
        {"settings page", &MeetingRoomDialog::onMoreBasicMeetingSetting, [](MeetingRoomDialog& r) { return MeetingRoomDialogTestAccess::Settings(r).MeetingPage(); }},
        {"audio settings", &MeetingRoomDialog::onMoreAudioSetting, [](MeetingRoomDialog& r) { return MeetingRoomDialogTestAccess::Settings(r).AudioPage(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case begins without a share, as the round before it ended with one.
        ShareManager::GetInstance().SetShareStatus(ShareManager::NoShare);
        auto room = std::make_unique<MeetingRoomDialog>();
        (room.get()->*c.open)();
        // The window is followed by a QPointer, so its deletion can be checked after the room is
        // gone.
        QPointer<QWidget> window = c.window(*room);
        ASSERT_FALSE(window.isNull());
        // Without a share the window is an ordinary child of the room and does not stay on top.
        EXPECT_EQ(window->parentWidget(), room.get());
        EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint);
        window->hide();

        ShareManager::GetInstance().SetShareStatus(ShareManager::ShareScreen);
        (room.get()->*c.open)();
        EXPECT_TRUE(window->isVisible());
        // Over the share it has no parent any more, so Qt's deletion of children no longer covers
        // it.
        EXPECT_EQ(window->parentWidget(), nullptr);
        EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(window->windowFlags() & Qt::Tool);
        // The room has to delete the parentless window itself, or it would stay open above the
        // share.
        room.reset();
        EXPECT_TRUE(window.isNull()) << "deleted with the room";
    }
}

// The minutes row is the creator host's: shown in its place even when the
// caller passed no show, as long as the right and the network allow it.
TEST_F(BasicSettingsTest, TheCreatorHostsMinutesRowIsShownInItsPlace)
{
    BeCreator();
    Make(1);
    const Page::Ui& ui = page->form();
    page->show();
    ui.stackedWidget->setCurrentIndex(1);
    // The caller asks for hiding, but creator, host role, right and network type together decide
    // that the row is shown.
    page->setShowSaveContent(1, false);
    EXPECT_TRUE(ui.ckxNeedSaveContent->isVisible());
    EXPECT_TRUE(ui.lblSaveContent->isVisible());
    EXPECT_EQ(ui.ckxNeedSaveContent->y(), 309);
    EXPECT_EQ(ui.lblPassword->y(), 453);
    // Without the right the same call hides it and closes the gap.
    signal->m_iRightSubtitle = 0;
    page->setShowSaveContent(1, true);
    EXPECT_FALSE(ui.ckxNeedSaveContent->isVisible());
    // The row's 48 px are given back: the password moves from 453 up to 405.
    EXPECT_EQ(ui.lblPassword->y(), 405);
}

// The main road: a host's choices reach the local cloud as requests.
TEST(BasicSettingsCloudTest, AHostsChangesReachTheCloud)
{
    km::test::TempHome home;
    ClientFixture client;
    TipHook::Clear();
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    CloudMeetingJoin meeting(script, "912000377", "Settings");
    ASSERT_TRUE(meeting.ok());
    QString number = QStringLiteral("912000377"), name = QStringLiteral("Host");
    meeting.Controller()->JoinMeeting(name, number, false, true, nullptr);
    // The join runs through the event loop, so the room's window is waited for, up to 15 seconds.
    ASSERT_TRUE(SpinUntil([&] { return meeting.Controller()->GetMeetingRoomWidget() != nullptr; }, 15000));

    QGlobalData* hub = QGlobalData::Instance();
    CVideoCtrl me;
    me.SetRole(1);
    CVideoCtrl* saved = hub->m_pMyVideoCtrl;
    // The hub points at a local variable until the saved pointer is put back below. Between the
    // two there are only EXPECT checks, which do not leave the test early.
    hub->m_pMyVideoCtrl = &me;
    CGlobal::Instance().SetSignalSysCfgPwdLimit("1");
    {
        // The script numbers its requests. Taking the last number first leaves the join's own
        // requests out of the search.
        const long long created = script.lastSeq();
        Page page(1);
        // The condition is never true, so this simply runs events for 300 ms and gives an unwanted
        // request time to arrive.
        SpinUntil([] { return false; }, 300);
        for (const Json::Value& r : script.requests("signal:", created))
            EXPECT_EQ(r.toStyledString().find("010711"), std::string::npos) << "making the page sends nothing";
        page.show();
        page.form().pushButtonAdvanceSetting->click();
        struct Step {
            const char* what;
            std::function<void()> act;
            const char* code;
        };
        const Step steps[] = {
            {"join range", [&] { page.form().cbxEnterRange->setCurrentIndex(1); }, "013301"},
            {"quiet mode", [&] { page.form().cbxQuietMode->setCurrentIndex(0); }, "010401"},
            {"cameras", [&] {
                 // The box is checked with its signals blocked, so this sends nothing. The real
                 // click then turns it off, which has to send 010710.
                 page.form().ckxAllowOpenCamera->blockSignals(true);
                 page.form().ckxAllowOpenCamera->setChecked(true);
                 page.form().ckxAllowOpenCamera->blockSignals(false);
                 page.form().ckxAllowOpenCamera->click();
             }, "010710"},
            {"password", [&] {
                 // The switch fills in a password of its own, which is replaced before the modify
                 // button sends it.
                 page.form().ckxNeedPasswod->click();
                 page.form().lePassword->setText(QStringLiteral("2468"));
                 page.form().pbModify->click();
             }, "010100"},
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.what);
            // Taken before each step, so a request from an earlier step cannot satisfy this one.
            const long long since = script.lastSeq();
            s.act();
            EXPECT_TRUE(CloudReceivedSignal(script, s.code, since));
        }
        // The page is hidden, and destroyed at the end of this block, while the hub still points
        // at the participant it was used with.
        page.hide();
    }
    hub->m_pMyVideoCtrl = saved;
    TipHook::Clear();
}

} // namespace
