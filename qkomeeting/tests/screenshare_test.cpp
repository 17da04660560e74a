// The share-by-code page: the code rules, the empty-code tip, the 4 s lock,
// a share held during a meeting that starts when that meeting's room is
// left (and is dropped when another meeting ended), and the joined notice.
#include "mainuimeetingwgt.h"
#include "mainuiscreensharewgt.h"
#include "meetingcontroller.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "tiphook.h"
#include "velmoraappmanager.h"
#include "meetingcontrolleraccess.h"
#include "testhooks.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sdksignal.h>
#include <localcloud/localcloudscript.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A joined-meeting record as the middle layer posts it (the payload frees it).
uintptr_t Record()
{
    return reinterpret_cast<uintptr_t>(new stMsgContent);
}

class ScreenShareTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TipHook::Clear();
        page = std::make_unique<MainUIScreenShareWgt>();
        code = page->findChild<QLineEdit*>(QStringLiteral("leScreenCode"));
        start = page->findChild<QPushButton*>(QStringLiteral("pbStartScreenShare"));
        MeetingController::GetInstance()->SetShareCodeParam(QStringLiteral("unset"), false);
    }
    void TearDown() override
    {
        QGlobalData::Instance()->m_pAppManager = nullptr;
        CGlobal::Instance().m_strACurMeetingID.clear();
        page.reset();
        TipHook::Clear();
    }
    QTimer* Reenable() const { return page->findChild<QTimer*>(QStringLiteral("shareReenableTimer")); }
    void InMeeting(const std::string& meetingId)
    {
        QGlobalData::Instance()->m_pAppManager = &manager;
        manager.OnMeetingStarted();
        CGlobal::Instance().m_strACurMeetingID = meetingId;
    }
    QString SharedCode() const { return MeetingControllerTestAccess::ShareCode(*MeetingController::GetInstance()); }

    km::test::TempHome home;
    ClientFixture client;
    VelmoraAppManager manager;
    std::unique_ptr<MainUIScreenShareWgt> page;
    QLineEdit* code = nullptr;
    QPushButton* start = nullptr;
};

// Ten characters: the local cloud's share codes; older six-character ones fit too.
TEST_F(ScreenShareTest, CodeTakesUpToTenLettersOrDigits)
{
    QTest::keyClicks(code, QStringLiteral("ab-C1#2_3xyz7890"));
    EXPECT_EQ(code->text(), QStringLiteral("abC123xyz7"));
    EXPECT_TRUE(page->findChild<QCheckBox*>(QStringLiteral("cbConnectVoice"))->isHidden());
    page->ClearCode();
    EXPECT_TRUE(code->text().isEmpty());
}

TEST_F(ScreenShareTest, EmptyCodeOnlyTells)
{
    page->show();
    start->click();
    EXPECT_EQ(TipTexts(), QStringList{QStringLiteral("请输入投屏码")});
    EXPECT_TRUE(start->isEnabled());
    EXPECT_EQ(Reenable(), nullptr);
    EXPECT_EQ(SharedCode(), QStringLiteral("unset"));
}

TEST_F(ScreenShareTest, HeldShareStartsWhenItsMeetingIsLeftWithTheCodeThen)
{
    InMeeting("912000001");
    page->show();
    code->setText(QStringLiteral("AB12CD"));
    start->click();
    EXPECT_TRUE(page->IsSharePending());
    EXPECT_FALSE(start->isEnabled());
    EXPECT_FALSE(code->isEnabled());
    ASSERT_NE(Reenable(), nullptr);
    EXPECT_EQ(Reenable()->interval(), 4000);
    QMetaObject::invokeMethod(Reenable(), "timeout");
    EXPECT_TRUE(start->isEnabled());
    EXPECT_EQ(SharedCode(), QStringLiteral("unset")) << "nothing starts during the meeting";

    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    manager.OnMeetingEnded(65561, QString());
    code->setText(QStringLiteral("ZZ99YY"));
    emit QGlobalData::Instance()->sigCanJoinMeeting();
    EXPECT_FALSE(page->IsSharePending());
    EXPECT_EQ(SharedCode(), QStringLiteral("ZZ99YY"));
    EXPECT_FALSE(start->isEnabled()) << "locked again for the start";
    // The join by code went to the cloud: leave it as a room would.
    CKoSignalHelper::GetInstance().LeaveMeetingReq();
    emit QGlobalData::Instance()->sigExitMeetingRoom(0);
    SpinUntil([] { return false; }, 300);
    komeeting_test::WaitForSysConfigStore();
}

TEST_F(ScreenShareTest, HeldShareIsDroppedWhenAnotherMeetingEnds)
{
    InMeeting("912000001");
    page->show();
    code->setText(QStringLiteral("AB12CD"));
    start->click();
    ASSERT_TRUE(page->IsSharePending());
    CGlobal::Instance().m_strACurMeetingID = "912000002"; // a later meeting
    emit QGlobalData::Instance()->sigCanJoinMeeting();
    EXPECT_FALSE(page->IsSharePending());
    EXPECT_EQ(SharedCode(), QStringLiteral("unset"));
    EXPECT_TRUE(start->isEnabled());

    // Without a held share the signal only frees the inputs.
    start->setEnabled(false);
    emit QGlobalData::Instance()->sigCanJoinMeeting();
    EXPECT_TRUE(start->isEnabled());
    EXPECT_EQ(SharedCode(), QStringLiteral("unset"));
}

TEST_F(ScreenShareTest, JoinedNoticeOnlyWhileShown)
{
    QSignalSpy joined(page.get(), &MainUIScreenShareWgt::sigScreenShareJoin);
    CGlobal::Instance().SetCurKeepMute(false);
    page->on_middleLayerPostMsg(KoMsgPayload::Adopt(WM_JOINED_MEETING, Record(), 0));
    EXPECT_EQ(joined.count(), 0);
    page->show();
    page->on_middleLayerPostMsg(KoMsgPayload::Adopt(WM_JOINED_MEETING, 0, 0));
    page->on_middleLayerPostMsg(KoMsgPayload::Adopt(WM_LOGIN_SUCCESS, 0, 0));
    EXPECT_EQ(joined.count(), 0);
    page->on_middleLayerPostMsg(KoMsgPayload::Adopt(WM_JOINED_MEETING, Record(), 0));
    ASSERT_EQ(joined.count(), 1);
    EXPECT_EQ(joined.at(0).at(0).toInt(), 65546);
    EXPECT_TRUE(CGlobal::Instance().IsCurKeepMute()) << "muted unless audio was chosen";
}

TEST_F(ScreenShareTest, HomePageClearsTheCodeAndForwardsTheJoin)
{
    MainUiMeetingWgt home;
    MainUIScreenShareWgt* share = home.GetScreenShareWgt();
    share->findChild<QLineEdit*>(QStringLiteral("leScreenCode"))->setText(QStringLiteral("AB12CD"));
    home.mySlotWhichItemSelect(4);
    EXPECT_TRUE(share->findChild<QLineEdit*>(QStringLiteral("leScreenCode"))->text().isEmpty());
    QSignalSpy forwarded(&home, &MainUiMeetingWgt::MainUiMeetingSignal);
    emit share->sigScreenShareJoin(65546, 9);
    ASSERT_EQ(forwarded.count(), 1);
    EXPECT_EQ(forwarded.at(0).at(0).toInt(), 65546);
}

} // namespace
