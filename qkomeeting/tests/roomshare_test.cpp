// The own share on its own: a plain widget for the room, a host that writes
// down what the share asks of it in order, and the recording engine.
#include "roomshare.h"

#include "dlgselectsharesource.h"
#include "extendscreenmanager.h"
#include "qglobaldata.h"
#include "recordingrtc.h"
#include "roomexitmachine.h"
#include "sharedesktopscreenframe.h"
#include "testenv.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/entermeetingmanager.h>
#include <komeetingdll/sharemanager.h>

#include <testsupport/temphome.h>

#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Drives a RoomShare through starting, pausing, refusing and ending a share and checks what it
// asks of its room. The host turns each callback into one line of text in the fixture's list, so a
// test can compare whole sequences, and a repeated or misplaced request fails. The state of a
// share lives in process-wide singletons, QGlobalData for the own-share flag and ShareManager for
// the status; Sharing sets them directly, without a start through the dialog, and TearDown puts
// them back for the next test. Stops of the capture are counted on the recording engine.
class RecordingHost : public RoomShareHost {
public:
    explicit RecordingHost(QStringList& calls) : c(calls) {}
    void Tip(const QString& text) override { c << QStringLiteral("tip ") + text; }
    void SetExitMessage(const QString& text) override { c << QStringLiteral("exit message ") + text; }
    void ExitMeeting(int reason) override { c << QStringLiteral("exit %1").arg(reason); }
    void ToolBarSharing(bool sharing) override { c << QStringLiteral("bar sharing %1").arg(sharing); }
    void ResetShareButton() override { c << QStringLiteral("reset share button"); }
    void SetShareApplyFlag(bool granted) override { c << QStringLiteral("apply flag %1").arg(granted); }
    void LayoutForShare(bool sharing) override { c << QStringLiteral("layout sharing %1").arg(sharing); }
    void HideToolBar() override { c << QStringLiteral("hide bar"); }
    void MinimizeRoom() override { c << QStringLiteral("minimise"); }
    void BringRoomBack() override { c << QStringLiteral("room back"); }
    void LeaveFullScreen() override { c << QStringLiteral("leave full screen"); }
    void DockPanels() override { c << QStringLiteral("dock panels"); }
    void CloseOtherShare() override { c << QStringLiteral("close other share"); }
    void EndBoard() override { c << QStringLiteral("end board"); }
    void CancelDelayedBoardShow() override { c << QStringLiteral("cancel board show"); }
    void CaptureStarted() override { c << QStringLiteral("capture started"); }
    void CloseCamera() override { c << QStringLiteral("close camera"); }
    void HideToolTip() override { c << QStringLiteral("hide tool tip"); }
    void UncheckShare() override { c << QStringLiteral("uncheck share"); }

private:
    QStringList& c;
};

class RoomShareConcernTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rtc = std::make_unique<RecordingRtc>();
        room = std::make_unique<QWidget>();
        room->setGeometry(100, 80, 1000, 700);
        room->show();
        Make({});
    }
    // The old share is deleted before its replacement is made; on the first call the pointer is
    // null and delete does nothing. MakeWindows has to follow, because the tests use the frame and
    // the source dialog through Frame and SourceDialog.
    void Make(RoomShare::Timing timing)
    {
        delete share;
        share = new RoomShare(room.get(), std::make_unique<RecordingHost>(calls), timing);
        share->MakeWindows();
    }
    // The room goes first, while the engine still exists, the reverse of SetUp. The singletons
    // outlive the test, so a share flag or entry type left set would change how the next test's
    // calls behave.
    void TearDown() override
    {
        room.reset();
        rtc.reset();
        ShareManager::GetInstance().Reset();
        QGlobalData::Instance()->SetMySelfShare(false);
        CGlobal::Instance().SetOtherShareScreen(false);
        EnterMeetingManager::GetInstance().SetEnterMeetingType(EnterMeetingManager::ENTER_START);
    }
    // A running own share of `type`, its frame shown as the start shows it.
    void Sharing(int type)
    {
        QGlobalData::Instance()->SetMySelfShare(true);
        ShareManager::GetInstance().SetShareStatus(ShareManager::ShareStatus(type));
        share->Frame()->showNormal();
        calls.clear();
    }
    // Matches the start of the recorded call, so whatever follows the name does not matter. Calls
    // add up over a test, which is why a loop compares with a count taken earlier in the same
    // pass.
    int EngineCalls(const std::string& name) const { return int(rtc->engine->CallsStartingWith(name).size()); }

    km::test::TempHome home;
    ClientFixture client;
    std::unique_ptr<RecordingRtc> rtc;
    QStringList calls;
    std::unique_ptr<QWidget> room;
    RoomShare* share = nullptr;
};

TEST_F(RoomShareConcernTest, TheShareButtonOpensTheSourceDialogCentredOverTheRoom)
{
    DlgSelectShareSource* dialog = share->SourceDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_FALSE(dialog->isVisible());

    share->ToolbarClick(true, false);

    EXPECT_EQ(calls, QStringList({"hide tool tip", "uncheck share"}));
    // The dialog need not be open when ToolbarClick returns, so the test waits until it is visible
    // before reading its position.
    ASSERT_TRUE(SpinUntil([&] { return dialog->isVisible(); }));
    // With the room at 100, 80 and 1000 by 700, a dialog of 400 by 300 would stand at 100 + 600 /
    // 2 = 400 and 80 + 400 / 2 = 280.
    const QPoint centre(room->x() + (room->width() - dialog->width()) / 2,
                        room->y() + (room->height() - dialog->height()) / 2);
    EXPECT_EQ(dialog->pos(), centre);
    EXPECT_FALSE(QGlobalData::Instance()->IsMySelfShare()) << "opening the dialog is no share yet";
}

TEST_F(RoomShareConcernTest, WithoutItsWindowsTheShareButtonLeavesTheButtonAlone)
{
    // MakeWindows is not called on this one, so there is no dialog to open and `uncheck share`
    // must be missing from the list. It is a local, gone before TearDown deletes the room.
    RoomShare bare(room.get(), std::make_unique<RecordingHost>(calls));
    bare.ToolbarClick(true, false);
    EXPECT_EQ(calls, QStringList({"hide tool tip"}));
}

TEST_F(RoomShareConcernTest, APermittedScreenFramesItsDisplayAndPutsTheRoomAway)
{
    const struct {
        int type;
        const char* tip;
    } cases[] = {
        {ShareManager::ShareScreen, "正在共享屏幕给全部参会者，您可以通过菜单栏取消共享"},
        {ShareManager::ShareScreenByCode, "正在共享屏幕给全部参会者，您可以通过菜单栏取消共享"},
        {ShareManager::ShareHdmiInput, nullptr},
    };
    for (const auto& c : cases) {
        calls.clear();
        // Undoes the previous pass, so that the visible frame and the own-share flag checked below
        // are the work of this Confirm.
        share->Frame()->hide();
        QGlobalData::Instance()->SetMySelfShare(false);

        share->Confirm(c.type, 0);

        const std::string label = std::to_string(c.type);
        EXPECT_TRUE(QGlobalData::Instance()->IsMySelfShare()) << label;
        EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), c.type) << label;
        const QRect display = ExtendScreenManager::GetInstance()->GetShareScreenGeometry();
        EXPECT_EQ(share->Frame()->geometry(), ShareFrameRect(display)) << label;
        EXPECT_TRUE(share->Frame()->isVisible()) << label;
        QStringList expected{"bar sharing 1", "layout sharing 1", "minimise"};
        if (c.tip)
            expected << QStringLiteral("tip ") + QString::fromUtf8(c.tip);
        EXPECT_EQ(calls, expected) << label;
    }
}

TEST_F(RoomShareConcernTest, TheOwnShareEndsWithTheEndersTextAndTheRoomBack)
{
    const struct {
        int role, noTip;
        bool window;
    } cases[] = {
        {0, 0, false}, {1, 0, false}, {2, 0, false}, {1, 1, false},
        {0, 0, true},  {1, 0, true},  {2, 0, true},  {2, 1, true},
    };
    for (const auto& c : cases) {
        const std::string label = std::to_string(c.role) + "/" + std::to_string(c.noTip) + (c.window ? " window" : "");
        Sharing(c.window ? ShareManager::ShareWindow : ShareManager::ShareScreen);
        const int before = EngineCalls(c.window ? "StopWindowShare" : "StopDisplayShare");

        if (c.window)
            share->CloseOwnWindow(c.role, c.noTip);
        else
            share->CloseOwnScreen(c.role, c.noTip);

        const QString text = OwnShareEndText(c.role, c.window);
        QStringList expected;
        // A screen share also leaves its end text as the exit message; a window share does not.
        // `noTip` removes the tip alone: for role 1, noTip 1 and a screen, the list is exit
        // message, end board, reset share button, layout sharing 0, room back.
        if (!c.window)
            expected << QStringLiteral("exit message ") + text;
        expected << "end board" << "reset share button" << "layout sharing 0" << "room back";
        if (c.noTip == 0)
            expected << QStringLiteral("tip ") + text;
        EXPECT_EQ(calls, expected) << label;
        EXPECT_EQ(EngineCalls(c.window ? "StopWindowShare" : "StopDisplayShare"), before + 1) << label;
        EXPECT_FALSE(QGlobalData::Instance()->IsMySelfShare()) << label;
        EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), ShareManager::NoShare) << label;
        EXPECT_FALSE(share->Frame()->isVisible()) << label;
    }
}

TEST_F(RoomShareConcernTest, NoOwnShareNothingToEnd)
{
    // Neither the flag nor a share status is set here, so both calls have to return without
    // reaching the host or the engine's stops.
    share->CloseOwnScreen(1, 0);
    share->CloseOwnWindow(1, 0);
    EXPECT_TRUE(calls.isEmpty()) << calls.join(", ").toStdString();
    EXPECT_EQ(EngineCalls("StopDisplayShare"), 0);
    EXPECT_EQ(EngineCalls("StopWindowShare"), 0);
}

TEST_F(RoomShareConcernTest, AShareCodeJoinLeavesTheMeetingWithItsShare)
{
    EnterMeetingManager::GetInstance().SetEnterMeetingType(EnterMeetingManager::ENTER_SHARE_CODE);
    Sharing(ShareManager::ShareWindow);

    share->CloseOwnWindow(0, 0);

    // The whole list is one exit: for someone who entered by share code, leaving takes the place
    // of the layout change, the room's return and the tip.
    EXPECT_EQ(calls, QStringList({QStringLiteral("exit %1").arg(EXIT_CODE_SHARE_CODE_END)}));
}

TEST_F(RoomShareConcernTest, AFailedCaptureEndsTheShareLaterUnlessItEndedMeanwhile)
{
    RoomShare::Timing quick;
    // Shortens the wait between the capture error and the end of the share to 20 ms.
    quick.captureFailMs = 20;
    Make(quick);
    for (const bool endedMeanwhile : {false, true}) {
        Sharing(ShareManager::ShareScreen);
        share->OnWindowCaptureEvent(KoCaptureEvent_Error);
        EXPECT_TRUE(calls.isEmpty()) << "not at once";
        // Just the status is cleared; the own-share flag stays set. The delayed handler must
        // notice and do nothing, which is why the flag is expected to be true after this pass and
        // false after the other.
        if (endedMeanwhile)
            ShareManager::GetInstance().SetShareStatus(ShareManager::NoShare);

        // The condition never holds, so events run for the full 150 ms, well beyond the 20 ms
        // delay. A shorter wait could end before the handler had its chance, and the pass that
        // expects no tip would prove nothing.
        SpinUntil([&] { return false; }, 150);

        const QString failed = QStringLiteral("tip 屏幕采集失败，共享结束");
        EXPECT_EQ(calls.contains(failed), !endedMeanwhile) << calls.join(", ").toStdString();
        EXPECT_EQ(calls.contains("room back"), !endedMeanwhile) << calls.join(", ").toStdString();
        EXPECT_EQ(QGlobalData::Instance()->IsMySelfShare(), endedMeanwhile) << endedMeanwhile;
    }
}

TEST_F(RoomShareConcernTest, AStartedCaptureKeepsTheBoardOutOfItAndEndsNothing)
{
    Sharing(ShareManager::ShareScreen);
    share->OnWindowCaptureEvent(KoCaptureEvent_Started);
    // Comparing the whole list shows that no step of an ending, such as `room back`, was asked
    // for.
    EXPECT_EQ(calls, QStringList({"capture started"}));
    EXPECT_TRUE(QGlobalData::Instance()->IsMySelfShare());
}

TEST_F(RoomShareConcernTest, TheAnswerToAShareRequestIsToldByTheAnswerersRole)
{
    // The tip needs both a grant and role 1 or 2, while the flag is passed on in all five cases,
    // after the tip if there is one. Role 1 with a refusal gives just `apply flag 0`.
    const struct {
        int role;
        bool granted;
        const char* tip;
    } cases[] = {
        {1, true, "主持人同意您的共享申请"},
        {2, true, "管理员同意您的共享申请"},
        {0, true, nullptr},
        {1, false, nullptr},
        {3, true, nullptr},
    };
    for (const auto& c : cases) {
        calls.clear();
        share->ApplyAnswered(c.role, c.granted);
        QStringList expected;
        if (c.tip)
            expected << QStringLiteral("tip ") + QString::fromUtf8(c.tip);
        expected << QStringLiteral("apply flag %1").arg(c.granted);
        EXPECT_EQ(calls, expected) << c.role << "/" << c.granted;
    }
}

TEST_F(RoomShareConcernTest, AnUnpluggedHdmiInputEndsOnlyItsOwnShare)
{
    Sharing(ShareManager::ShareScreen);
    share->OnHdmiValid(false);
    EXPECT_TRUE(calls.isEmpty()) << "a screen share is not the HDMI input's";
    EXPECT_TRUE(QGlobalData::Instance()->IsMySelfShare());

    Sharing(ShareManager::ShareHdmiInput);
    share->OnHdmiValid(false);
    // `first` must not be called on an empty list, so the test stops here if nothing was asked.
    // The tip has to come before the steps that end the share.
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_EQ(calls.first(), QStringLiteral("tip HDMI已拔出，共享已停止!"));
    EXPECT_TRUE(calls.contains("room back")) << calls.join(", ").toStdString();
    EXPECT_FALSE(QGlobalData::Instance()->IsMySelfShare());
}

TEST_F(RoomShareConcernTest, APausedSharedWindowHidesTheOwnFrameUntilItResumes)
{
    Sharing(ShareManager::ShareWindow);
    share->OnSharedWindowPaused(true);
    EXPECT_FALSE(share->Frame()->isVisible());
    share->OnSharedWindowPaused(false);
    EXPECT_TRUE(share->Frame()->isVisible());

    // Another's share has no own frame to show.
    share->Frame()->hide();
    QGlobalData::Instance()->SetMySelfShare(false);
    share->OnSharedWindowPaused(false);
    EXPECT_FALSE(share->Frame()->isVisible());
}

TEST_F(RoomShareConcernTest, RefusingToEndAnothersShareLeavesTheMeeting)
{
    share->OnEndOtherShareAnswer(false);
    EXPECT_EQ(calls, QStringList({QStringLiteral("exit %1").arg(EXIT_CODE_LEAVE)}));
}

TEST_F(RoomShareConcernTest, ARefusedShareRequestBringsTheRoomBackWithItsTip)
{
    share->Refused(false);
    EXPECT_EQ(calls.first(), QStringLiteral("tip 共享请求被拒绝"));
    EXPECT_TRUE(calls.contains("room back"));
    calls.clear();
    share->Refused(true);
    // The entries are joined and searched as text, so any line containing `tip` fails, `hide tool
    // tip` included. On the list itself, as in the next check, `contains` matches whole entries.
    EXPECT_FALSE(calls.join(",").contains("tip")) << "a refused board share has no tip";
    EXPECT_TRUE(calls.contains("room back"));
}

} // namespace
