// The settings window: navigation, the About red dot from the upgrade
// answer, and the preview stop on hide.
#include "accountfakelib.h"
#include "ckosignallistener.h"
#include "mainui_setting_audiowgt.h"
#include "mainui_setting_meetingroomwgt.h"
#include "mainuisettingaboutfrm.h"
#include "mainuisettingfeedbackwgt.h"
#include "mainuisettinggeneralfrm.h"
#include "mainuisettingwgt.h"
#include "mainuisettingstoragewgt.h"
#include "mainuisettingvideowgt.h"
#include "mainuisubtitle.h"
#include "qglobaldata.h"
#include "recordingrtc.h"
#include "testenv.h"
#include "velmoraappmanager.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/globalsubtitledata.h>
#include <komeetingdll/ikomsglistener.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <localcloud/localcloudscript.h>
#include <testsupport/temphome.h>

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

// Counts over all eight navigation items, hidden ones included, so a selection left on the
// captions item would show up.
int SelectedCount(const MainUISettingWgt& w)
{
    int n = 0;
    for (int i = 0; i < 8; ++i)
        n += w.Item(i)->IsSelected() ? 1 : 0;
    return n;
}

// The translation right is a static flag that outlives a test, so it is cleared before each one.
// The temporary home is declared first and so exists before the client and the recording engine.
class SettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override { CGlobalSubtitleData::bSelfTranslateRight = false; }
    km::test::TempHome home;
    ClientFixture client;
    RecordingRtc rtc;
};

TEST_F(SettingsWindowTest, ItemsShowTheirPagesAndOnlyOneIsSelected)
{
    MainUISettingWgt window;
    window.show();
    EXPECT_EQ(window.CurrentPage(), window.GeneralPage());
    struct Case {
        int item;
        QWidget* page;
    };
    // Item 4, captions, is left out because its visibility depends on the account, which two tests
    // below cover. General comes last: it is current at the start, and clicking a selected item
    // does nothing.
    const Case cases[] = {
        {1, window.MeetingPage()}, {2, window.AudioPage()}, {3, window.VideoPage()}, {5, window.StoragePage()},
        {6, window.AboutPage()},   {7, window.FeedbackPage()}, {0, window.GeneralPage()},
    };
    const QStringList texts = {"通用", "会议室", "音频", "视频", "字幕", "存储", "关于", "问题反馈"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(window.Item(i)->Text(), texts[i]);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        QTest::mouseClick(window.Item(c.item), Qt::LeftButton);
        EXPECT_EQ(window.CurrentIndex(), c.item);
        EXPECT_EQ(window.CurrentPage(), c.page);
        EXPECT_EQ(SelectedCount(window), 1);
        EXPECT_TRUE(window.Item(c.item)->IsSelected());
    }
    // Clicking the selected item again sends nothing.
    QSignalSpy selected(window.Item(0), &NavBar_SettingWgt::mySigSelected);
    QTest::mouseClick(window.Item(0), Qt::LeftButton);
    // This guards item 7's clearing below as well: the description is emptied on a new selection,
    // not on a click while feedback is already open.
    EXPECT_EQ(selected.count(), 0);
    // Choosing feedback empties a description left there.
    QTest::mouseClick(window.Item(7), Qt::LeftButton);
    window.FeedbackPage()->textEdit->setPlainText(QStringLiteral("半句话"));
    QTest::mouseClick(window.Item(0), Qt::LeftButton);
    QTest::mouseClick(window.Item(7), Qt::LeftButton);
    EXPECT_TRUE(window.FeedbackPage()->textEdit->toPlainText().isEmpty());
}

TEST_F(SettingsWindowTest, TheCaptionsItemNeedsAPrivateAccountWithTheTranslationRight)
{
    ASSERT_FALSE(CKoAccountHelper::GetInstance().IsPrivateLoginUser());
    MainUISettingWgt window;
    window.show();
    // The right alone must not bring the item up, so both values give the same layout for this
    // account.
    for (bool right : {false, true}) {
        SCOPED_TRACE(right);
        CGlobalSubtitleData::bSelfTranslateRight = right;
        window.updateNavLayout();
        EXPECT_FALSE(window.Item(4)->isVisible()) << "not a private account";
        EXPECT_EQ(window.Item(5)->y(), 244) << "the rows close up";
        // Rows are 51 apart: with captions hidden, storage takes y 244 and feedback, two rows on,
        // lands at 346.
        EXPECT_EQ(window.Item(7)->y(), 244 + 102);
    }
    // A captions page left current by a changed account falls back to General.
    window.mySlotWhichItemSelect(4);
    EXPECT_EQ(window.CurrentPage(), window.CaptionsPage());
    emit QGlobalData::Instance()->sigSignalUpdateUserInfo();
    EXPECT_EQ(window.CurrentIndex(), 0);
    EXPECT_EQ(window.CurrentPage(), window.GeneralPage());
}

TEST_F(SettingsWindowTest, APrivateAccountWithTheRightSeesTheCaptionsItem)
{
    // Declared before the window, so the fake library is still there while the window is being
    // destroyed.
    FakeAccountLibrary library;
    library.Install();
    library.userState = 2;
    library.userCloudType = 2;
    // Confirms that these two fake values together make the account private before the layout is
    // judged.
    ASSERT_TRUE(CKoAccountHelper::GetInstance().IsPrivateLoginUser());
    MainUISettingWgt window;
    window.show();
    struct Case {
        bool right, shown;
        int storageY;
    };
    // Both cases run on one window, in this order: the first leaves the captions page current, so
    // the second also shows the fall back to General. Storage moves from 295 up to 244 as the
    // captions row goes.
    for (const Case& c : {Case{true, true, 295}, Case{false, false, 244}}) {
        SCOPED_TRACE(c.right);
        CGlobalSubtitleData::bSelfTranslateRight = c.right;
        window.updateNavLayout();
        EXPECT_EQ(window.Item(4)->isVisible(), c.shown);
        EXPECT_EQ(window.Item(5)->y(), c.storageY);
        if (c.shown) {
            EXPECT_EQ(window.Item(4)->y(), 244);
            QTest::mouseClick(window.Item(4), Qt::LeftButton);
            EXPECT_EQ(window.CurrentPage(), window.CaptionsPage());
        }
    }
    EXPECT_EQ(window.CurrentPage(), window.GeneralPage()) << "the right taken away: back to General";
    CGlobalSubtitleData::bSelfTranslateRight = false;
}

TEST_F(SettingsWindowTest, HidingStopsThePreviewEvenIfTheVideoPageWasNeverOpened)
{
    MainUISettingWgt window;
    window.show();
    // Dropped after the show, so the count below covers just what hiding does. The video page has
    // not been selected by then, and exactly one stop is still expected.
    rtc.engine->ClearCalls();
    window.hide();
    EXPECT_EQ(rtc.engine->CallsStartingWith("StopLocalPreview").size(), 1u);
}

TEST_F(SettingsWindowTest, CloseSavesPendingCaptionEditsAndAsksTheHost)
{
    MainUISettingWgt window;
    window.show();
    window.mySlotWhichItemSelect(4);
    QSignalSpy closed(&window, &MainUISettingWgt::mySig_Close);
    QSignalSpy minimised(&window, &MainUISettingWgt::mySig_Min);
    CGlobalSubtitleData::iPosition = 0;
    // The position is set to 0 before the fill, so picking index 1 is a real change and leaves the
    // page with an unsaved edit.
    window.CaptionsPage()->InitUi();
    window.CaptionsPage()->findChild<QComboBox*>(QStringLiteral("comboBox_showPosition"))->setCurrentIndex(1);
    ASSERT_TRUE(window.CaptionsPage()->IsChanged());
    window.findChild<QPushButton*>(QStringLiteral("pushButtonClose"))->click();
    // Closing has to save the edit itself: no other step between the change and this check could
    // clear it.
    EXPECT_FALSE(window.CaptionsPage()->IsChanged());
    EXPECT_EQ(closed.count(), 1);
    window.findChild<QPushButton*>(QStringLiteral("pushButtonMin"))->click();
    EXPECT_EQ(minimised.count(), 1);
}

// Counts successful upgrade answers. The counter is atomic so that an answer may arrive on another
// thread while the test polls it.
class Answers final : public IKoMsgListener {
public:
    void PostMsg(int msg, uintptr_t, uintptr_t) override
    {
        if (msg == WM_GETUPGRADEINFO_SUCCESS)
            ++count;
    }
    void ToastMsg(QString, int, int) override {}
    std::atomic<int> count{0};
};

TEST_F(SettingsWindowTest, TheAboutRedDotFollowsTheUpgradeAnswerAndTheSkippedVersion)
{
    auto script = std::make_unique<localcloud::LocalCloudScript>();
    ASSERT_TRUE(script->ok());
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    Answers answers;
    // One window serves all three cases, so the dot also has to go out again after the first case
    // lit it.
    MainUISettingWgt window;
    struct Case {
        const char* name;
        bool offer;
        QString skipped;
        bool dot;
    };
    const Case cases[] = {
        {"newer version", true, QString(), true},
        {"the skipped version", true, QStringLiteral("9.9.9"), false},
        {"no newer version", false, QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without an offer the cloud holds an older version: "已是最新版本".
        Json::Value offer;
        // The check below reports version 3040105, so 99999999 counts as newer and 1 as older.
        offer["versionCode"] = c.offer ? "99999999" : "1";
        offer["latestVersionName"] = "9.9.9";
        offer["updateFlag"] = 1;
        offer["downloadUrl"] = "http://127.0.0.1:1/files/x.exe";
        ASSERT_TRUE(script->put("config", "upgrade", offer));
        QString file = CGlobal::Instance().GetUserDataInifilePath(QStringLiteral("/user_data/sys_ver.ini"));
        // The skipped version is matched with latestVersionName, so 9.9.9 hides the dot although
        // the offer is newer. The empty value of the other cases clears what an earlier one
        // stored.
        CGlobal::Instance().SaveSetting(file, QStringLiteral("update/skip_version"), c.skipped);
        CGlobal::FlushSettings();
        account.SetListener(&answers);
        ASSERT_TRUE(account.LoginAnonymousIfNeed(0) || account.IsLoginWithoutUser());
        // Noted before the request goes out, so that even a very quick answer is counted as new.
        const int before = answers.count;
        account.CheckUpdateVersionV2(VelmoraAppManager::kUpgradeAppId, "3040105");
        ASSERT_TRUE(SpinUntil([&] { return answers.count > before; }, 15000));
        // The account helper reports to answers here, so the window is told by hand, and only once
        // the answer has arrived.
        emit CKoSignalListener::GetInstance()->PostMsg(KoMsgPayload::Adopt(WM_GETUPGRADEINFO_SUCCESS, 0, 0));
        EXPECT_EQ(window.Item(6)->HasRedDot(), c.dot);
        EXPECT_EQ(window.HasNewVersion(), c.dot);
        QTest::mouseClick(window.Item(6), Qt::LeftButton);
        EXPECT_EQ(window.CurrentPage(), c.dot ? static_cast<QWidget*>(window.NewVersionAboutPage())
                                              : static_cast<QWidget*>(window.AboutPage()));
        // Back to General so that the next case's click on About is a new selection. A click on
        // the selected item would not switch the page.
        QTest::mouseClick(window.Item(0), Qt::LeftButton);
    }
    // Other messages change nothing.
    window.myNewVersionNotifySlot(true);
    emit CKoSignalListener::GetInstance()->PostMsg(KoMsgPayload::Adopt(WM_LOGIN_SUCCESS, 0, 0));
    EXPECT_TRUE(window.Item(6)->HasRedDot());
    // The account client is left to settle before the listener is taken away, and the listener is
    // cleared before the local answers object is destroyed.
    EXPECT_TRUE(SettleAccountClient());
    account.SetListener(nullptr);
}

} // namespace
