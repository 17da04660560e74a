// The room's own share: a permitted source becomes the share with its frame
// and toasts, and every end path (self, host, admin, share-code join,
// refusals, whiteboard) tells the server and brings the room back.
#include "roomsharefixture.h"
#include "meetingroomdialogaccess.h"
#include "logcatcher.h"
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"
#include "dlgselectsharesource.h"
#include "dlgsharetoolbar.h"
#include "dlgtormsgbox.h"
#include "meetingroomsharemanager.h"
#include "recordingrtc.h"

#include "qglobaldata.h"
#include "sharedesktopscreenframe.h"
#include "tiphook.h"
#include "toolbarwidget.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/entermeetingmanager.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>
#include <testsupport/fakeclock.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// The table pins when the second display is picked: index 1, a type of 1, 4, 5 or 7, and a
// non-null second rectangle. Type 1 with index 0, types 0, 2 and 3, and a missing second display
// all fall back to the primary one.
TEST(ShareRulesTest, TheSharedDisplayFollowsTypeAndIndex)
{
    const QRect primary(0, 0, 1920, 1080);
    const QRect second(1920, 0, 1280, 1024);
    const struct {
        int type, index;
        QRect second, expected;
    } cases[] = {
        {1, 1, second, second},  {4, 1, second, second},  {5, 1, second, second},   {7, 1, second, second},
        {1, 0, second, primary}, {2, 1, second, primary}, {3, 1, second, primary},  {0, 1, second, primary},
        {1, 1, QRect(), primary},
    };
    // Two rows print the same label "1/1". The expected rectangle in the failure text tells them
    // apart: the second display in one, the primary in the row without a second display.
    for (const auto& c : cases)
        EXPECT_EQ(ShareScreenRect(c.type, c.index, primary, c.second), c.expected) << c.type << "/" << c.index;
}

TEST(ShareRulesTest, TheFrameLiesOnePixelOutsideTheDisplay)
{
    // The origin moves by -1 and each dimension grows by 2, so all four edges lie one pixel
    // outside. For x = 1920 and width 1280 this gives 1919 and 1282, and the right edge goes out
    // by one as well.
    EXPECT_EQ(ShareFrameRect(QRect(0, 0, 1920, 1080)), QRect(-1, -1, 1922, 1082));
    EXPECT_EQ(ShareFrameRect(QRect(1920, 40, 1280, 1024)), QRect(1919, 39, 1282, 1026));
}

TEST(ShareRulesTest, EndTextsByWhoEndedTheShare)
{
    // The comparison is exact, so the trailing space in the window text for role 0 counts. For
    // roles 1 and 2 the text is the same for a window and a screen.
    const struct {
        int role;
        bool window;
        const char* text;
    } cases[] = {
        {0, false, "我 结束共享"},       {0, true, "我 结束共享 "},       {1, false, "主持人结束您的共享"},
        {1, true, "主持人结束您的共享"}, {2, false, "管理员结束您的共享"}, {2, true, "管理员结束您的共享"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OwnShareEndText(c.role, c.window), QString::fromUtf8(c.text)) << c.role << "/" << c.window;
}

class RoomShareTest : public RoomShareFixture {
protected:
    // Counts recorded engine calls by prefix, so a name matches whatever arguments follow it. The
    // count runs from the start of the recording or the last ClearCalls(), which is why loops must
    // clear between rows.
    int EngineCalls(const std::string& name) const
    {
        const std::vector<std::string> calls = rtc->engine->CallsStartingWith(name);
        return int(calls.size());
    }
    ToolBarWidget* ToolBar() const { return MeetingRoomDialogTestAccess::form(*room).toolbarWidget; }
};

TEST_F(RoomShareTest, APermittedScreenShareFramesTheDisplayAndMinimisesTheRoom)
{
    // Confirms the source directly, without going through the picker. Index 0 means the primary
    // display, which is what the frame geometry is compared with further down.
    room->share_slotSelectShareSourceConfirm(ShareManager::ShareScreen, 0);

    ShareManager& share = ShareManager::GetInstance();
    EXPECT_EQ(share.GetShareStatus(), ShareManager::ShareScreen);
    // Both start at -1, a value neither check accepts, so a getter that leaves its outputs
    // untouched fails the test.
    int type = -1, index = -1;
    share.GetShareTypeAndIndex(type, index);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(hub->IsMySelfShare());
    EXPECT_TRUE(ToolBar()->IsShareStatus());
    EXPECT_TRUE(room->isMinimized());
    ShareDesktopScreenFrame* frame = MeetingRoomDialogTestAccess::Share(*room).Frame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    // The frame is expected around the display, not on it: a primary screen of 1920x1080 at the
    // origin gives (-1, -1, 1922, 1082).
    EXPECT_EQ(frame->geometry(), ShareFrameRect(QGuiApplication::primaryScreen()->geometry()));
    EXPECT_EQ(Tips(), QStringList{QStringLiteral("正在共享屏幕给全部参会者，您可以通过菜单栏取消共享")});
}

TEST_F(RoomShareTest, ConfirmationToastsByShareType)
{
    // A null tip means the toast list must be empty, not merely lack a known text. The screen
    // share's toast is covered by the test above.
    const struct {
        int type;
        const char* tip; // null: none
    } cases[] = {
        {ShareManager::ShareWindow, "正在共享窗口给全部参会者，您可以通过菜单栏取消共享"},
        {ShareManager::ShareWhiteboard, "正在共享白板，如需取消请退出白板并点击关闭共享按钮"},
        {ShareManager::ShareCaptureDevice, nullptr},
        {ShareManager::ShareHdmiInput, nullptr},
    };
    for (const auto& c : cases) {
        TipHook::Clear();
        room->share_slotSelectShareSourceConfirm(c.type, 0);
        EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), c.type);
        EXPECT_EQ(Tips(), c.tip ? QStringList{QString::fromUtf8(c.tip)} : QStringList()) << c.type;
        // The row is undone by hand and not through one of the closing paths, so the next
        // confirmation starts without the own-share flag of the previous type.
        room->OnShareEndedRelayout();
        hub->SetMySelfShare(false);
    }
}

TEST_F(RoomShareTest, EndingOwnScreenShareTellsTheServerAndRestoresTheRoom)
{
    // The server's record has to name this client before the share ends. Otherwise the 030500
    // event expected below is not sent, as the test with Someone() on record shows.
    CKoSignalHelper::GetInstance().m_cur_meeting_info.screen_share = Me();
    room->share_slotSelectShareSourceConfirm(ShareManager::ShareScreen, 0);
    // Drops the "now sharing" toast, so that the list compared at the end holds the closing toast
    // alone.
    TipHook::Clear();

    // This path takes no role and must give the same text as role 0, the user ending the share
    // themselves.
    room->share_slotCloseShare();

    EXPECT_EQ(EngineCalls("StopDisplayShare"), 1);
    EXPECT_EQ(Events("030500"), 1);
    EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), ShareManager::NoShare);
    EXPECT_FALSE(hub->IsMySelfShare());
    EXPECT_FALSE(MeetingRoomDialogTestAccess::Share(*room).Frame()->isVisible());
    EXPECT_FALSE(room->isMinimized());
    EXPECT_TRUE(room->isVisible());
    EXPECT_FALSE(ToolBar()->IsShareStatus());
    // isHidden() looks at the widget's own hidden state and not at whether its parents are on
    // screen, so it catches a tool bar that was hidden for the share and not shown again.
    EXPECT_FALSE(ToolBar()->isHidden());
    EXPECT_EQ(room->GetEndMessage(), QStringLiteral("我 结束共享"));
    EXPECT_EQ(Tips(), QStringList{QStringLiteral("我 结束共享")});
}

TEST_F(RoomShareTest, EndsByRoleWithOrWithoutToast)
{
    // Role 0 is the user, 1 the host and 2 the admin, as the texts show. With notRemind set to 1
    // only the toast goes away; the engine stop, the server event and the room's return are still
    // expected.
    const struct {
        bool window;
        int role, notRemind;
        const char* tip; // null: no toast
    } cases[] = {
        {false, 1, 0, "主持人结束您的共享"}, {false, 2, 0, "管理员结束您的共享"}, {false, 1, 1, nullptr},
        {true, 0, 0, "我 结束共享 "},        {true, 1, 0, "主持人结束您的共享"},  {true, 2, 1, nullptr},
    };
    for (const auto& c : cases) {
        const std::string label = (c.window ? "window/" : "screen/") + std::to_string(c.role) + "/" +
                                  std::to_string(c.notRemind);
        // The record that must name this client depends on the kind of share: window_share for a
        // window row, screen_share for a screen row. Without it the event count below would be 0.
        CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
        (c.window ? signal.m_cur_meeting_info.window_share : signal.m_cur_meeting_info.screen_share) = Me();
        // A known starting message makes both outcomes visible: a screen end must overwrite
        // "before", and a window end must leave it alone.
        MeetingRoomDialogTestAccess::SetEndMessage(*room, QStringLiteral("before"));
        room->share_slotSelectShareSourceConfirm(c.window ? ShareManager::ShareWindow : ShareManager::ShareScreen, 0);
        // Events, engine calls and toasts are cleared after the confirmation and before the end,
        // so the exact counts of 1 and the toast list below belong to the end alone.
        adapter.events.clear();
        rtc->engine->ClearCalls();
        TipHook::Clear();

        if (c.window)
            room->share_closeMyShareWindow(c.role, c.notRemind);
        else
            room->share_closeMyShareScreen(c.role, c.notRemind);

        EXPECT_EQ(EngineCalls(c.window ? "StopWindowShare" : "StopDisplayShare"), 1) << label;
        EXPECT_EQ(Events(c.window ? "030600" : "030500"), 1) << label;
        EXPECT_FALSE(hub->IsMySelfShare()) << label;
        EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), ShareManager::NoShare) << label;
        EXPECT_FALSE(room->isMinimized()) << label;
        EXPECT_EQ(Tips(), c.tip ? QStringList{QString::fromUtf8(c.tip)} : QStringList()) << label;
        // Only a screen share's end text becomes the exit message.
        EXPECT_EQ(room->GetEndMessage(), c.window ? QStringLiteral("before") : OwnShareEndText(c.role, false))
            << label;
        // Each row fills just one of the two records, so both are emptied here. Otherwise the
        // screen rows would leave this client on record as screen sharer during the window rows.
        signal.m_cur_meeting_info.screen_share = CCustomerInfo();
        signal.m_cur_meeting_info.window_share = CCustomerInfo();
    }
}

TEST_F(RoomShareTest, TheServerIsToldOnlyWhenItsRecordNamesThisClient)
{
    // Somebody else is on record as the sharer. The local half of the end still has to happen,
    // with the engine stopped and the own-share flag cleared, but no event may go out that would
    // end the other person's share.
    CKoSignalHelper::GetInstance().m_cur_meeting_info.screen_share = Someone();
    room->share_slotSelectShareSourceConfirm(ShareManager::ShareScreen, 0);
    room->share_closeMyShareScreen(0, 0);
    EXPECT_EQ(EngineCalls("StopDisplayShare"), 1);
    EXPECT_EQ(Events("030500"), 0);
    EXPECT_FALSE(hub->IsMySelfShare());
}

TEST_F(RoomShareTest, WithoutAnOwnShareTheEndsDoNothing)
{
    // No share was confirmed here. Role 1 with notRemind 0 would give a toast and an end message
    // if a share were running, so their absence shows that the calls stop early.
    room->share_closeMyShareScreen(1, 0);
    room->share_closeMyShareWindow(1, 0);
    EXPECT_EQ(EngineCalls("StopDisplayShare"), 0);
    EXPECT_EQ(EngineCalls("StopWindowShare"), 0);
    EXPECT_TRUE(Tips().isEmpty());
    EXPECT_TRUE(room->GetEndMessage().isEmpty());
}

TEST_F(RoomShareTest, AShareCodeJoinLeavesTheMeetingWithItsShare)
{
    // How the meeting was entered is kept in a singleton and must be set before the share ends,
    // because it decides whether that end also takes the room out of the meeting.
    EnterMeetingManager::GetInstance().SetEnterMeetingType(EnterMeetingManager::ENTER_SHARE_CODE);
    room->share_slotSelectShareSourceConfirm(ShareManager::ShareScreen, 0);
    TipHook::Clear();
    room->share_closeMyShareScreen(1, 0);
    // In an ordinary meeting role 1 with notRemind 0 shows a toast in the room. Here the same text
    // is left as the end message beside the exit reason, and the room itself stays silent.
    EXPECT_EQ(MeetingRoomDialogTestAccess::ExitReason(*room), 65566);
    EXPECT_EQ(room->GetEndMessage(), QStringLiteral("主持人结束您的共享"));
    EXPECT_TRUE(Tips().isEmpty()) << "the main window tells it, not the room";
}

TEST_F(RoomShareTest, EndingAShareLeavesFullScreen)
{
    // Full screen is entered before the share starts, so the end has to undo a state that the
    // share did not create. The ASSERT keeps the test from passing on a room that was never in
    // full screen.
    room->FullScreenUI(true);
    ASSERT_TRUE(room->IsFullScreenState());
    room->share_slotSelectShareSourceConfirm(ShareManager::ShareScreen, 0);
    room->share_slotCloseShare();
    EXPECT_FALSE(room->IsFullScreenState());
    EXPECT_FALSE(hub->IsMySelfShare());
}

TEST_F(RoomShareTest, EndingOwnWhiteboardShareClosesItAtTheServer)
{
    CKoSignalHelper::GetInstance().m_cur_meeting_info.board_share = Me();
    // Set to true beforehand so that the check for false after the close proves that the close
    // cleared it.
    CGlobal::Instance().SetOtherShareBoard(true);
    room->share_slotSelectShareSourceConfirm(ShareManager::ShareWhiteboard, 0);
    room->share_slotCloseShare();
    EXPECT_EQ(Events("030700"), 1);
    EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), ShareManager::NoShare);
    EXPECT_FALSE(hub->IsMySelfShare());
    EXPECT_FALSE(CGlobal::Instance().IsOtherShareBoard());
    EXPECT_FALSE(room->isMinimized());
}

// An own board share whose show waits for another's stream: ended before
// the wait is over, nothing of it comes back afterwards.
TEST_F(RoomShareTest, AnOwnBoardShareEndedWhileItsShowWaitsStaysEnded)
{
    CKoSignalHelper::GetInstance().m_cur_meeting_info.board_share = Me();
    MeetingRoomShareManager* record = MeetingRoomShareManager::Instance();
    const QString me = QString::fromStdString(CKoAccountHelper::GetInstance().GetMeetingUserId(Me()));
    room->share_slotSelectShareSourceConfirm(ShareManager::ShareWhiteboard, 0);
    ASSERT_TRUE(hub->IsMySelfShare());
    // With this flag set, the show requested on the next line is put off instead of carried out at
    // once. The share is then closed inside that wait, which is the order under test.
    record->SetOtherShareRtcFirst(true);
    room->share_ShowTORWhiteBoard(me, QStringLiteral("Me"), true, false);
    room->share_slotCloseShare();
    // These are ASSERTs because the checks after the wait mean something only if the share had
    // really ended before the put-off show came due.
    ASSERT_EQ(ShareManager::GetInstance().GetShareStatus(), ShareManager::NoShare);
    ASSERT_FALSE(MeetingRoomDialogTestAccess::form(*room).toolbarWidget->IsShareStatus());
    record->Reset();
    // Past the wait of the show.
    SpinUntil([] { return false; }, 2800);
    // The predicate of the wait above is never true, so the full 2800 ms pass. A late show would
    // by then have set the status, the tool bar and the record again.
    EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), ShareManager::NoShare);
    EXPECT_FALSE(MeetingRoomDialogTestAccess::form(*room).toolbarWidget->IsShareStatus()) << "the tool bar stays out of sharing";
    EXPECT_EQ(record->GetShareType(), 0) << "no board share comes back on record";
    record->SetOtherShareRtcFirst(false);

    // A share that is not ended is shown when its wait is over.
    room->share_slotSelectShareSourceConfirm(ShareManager::ShareWhiteboard, 0);
    // This is the counterpart of the first half: the same show under the same flag, but without
    // the close. Reaching type 4 proves that the put-off show does run, so its absence above was
    // due to the close and not to a show that never fires.
    record->SetOtherShareRtcFirst(true);
    room->share_ShowTORWhiteBoard(me, QStringLiteral("Me"), true, false);
    EXPECT_TRUE(SpinUntil([&] { return record->GetShareType() == 4; }, 4000));
    EXPECT_FALSE(record->IsOtherShareRTCFirst());
}

// A whiteboard share running when this client joined: once the tiles are
// in, the room shows the sharer's board as a watcher.
TEST_F(RoomShareTest, ABoardRunningAtTheJoinIsShownAsAnothersShare)
{
    const CCustomerInfo sharer = Someone();
    const std::string userId = CKoAccountHelper::GetInstance().GetMeetingUserId(sharer);
    auto* ctrl = new CVideoCtrl;
    ctrl->m_stCustomerInfo = sharer;
    // The sharer's tile must be in the hub before the signal is emitted, since the signal stands
    // for the moment when the tiles are complete. It is taken out again by user id at the end.
    hub->InsertVideoCtrl(userId, ctrl);
    CKoSignalHelper::GetInstance().m_cur_meeting_info.board_share = sharer;
    MeetingRoomShareManager* record = MeetingRoomShareManager::Instance();
    // If the record were already at 4, the wait below would succeed at once and prove nothing.
    ASSERT_NE(record->GetOtherShareType(), 4);
    emit hub->sigScreenModAddPersonFinish();
    // The board is waited for, not expected straight after the emit. Each poll runs
    // processEvents(), because work that is queued or timed on this thread needs the event loop to
    // turn.
    EXPECT_TRUE(km::test::waitUntil([&] {
        QCoreApplication::processEvents();
        return record->GetOtherShareType() == 4;
    }));
    EXPECT_TRUE(record->IsShareUser(userId));
    EXPECT_EQ(record->GetShareType(), 0) << "not this client's own board";
    EXPECT_TRUE(CGlobal::Instance().IsOtherShareBoard());
    // The share record and the global flag are singletons that outlive this test, so both are put
    // back by hand for the tests that follow.
    record->HideWhiteboard();
    CGlobal::Instance().SetOtherShareBoard(false);
    hub->DeleteVideoCtrlByUserID(userId);
}

// The board host failed to start: the board is hidden first; without a
// retry the room leaves, with one the current sharer's board comes back
// with the annotation click it had.
TEST_F(RoomShareTest, ABoardStartFailureLeavesOrShowsTheSharersBoardAgain)
{
    const CCustomerInfo sharer = Someone();
    const std::string userId = CKoAccountHelper::GetInstance().GetMeetingUserId(sharer);
    const QString id = QString::fromStdString(userId);
    auto* ctrl = new CVideoCtrl;
    ctrl->m_stCustomerInfo = sharer;
    ctrl->m_strUserId = userId;
    hub->InsertVideoCtrl(userId, ctrl);
    MeetingRoomShareManager* record = MeetingRoomShareManager::Instance();
    // Shows the sharer's board with the third argument false, where the own-board test passes
    // true, and waits until the record says 4. Each of the three parts below hides the board, so
    // each starts by calling this again.
    const auto boardShown = [&] {
        room->share_ShowTORWhiteBoard(id, QStringLiteral("Ann"), false, false);
        return SpinUntil([&] { return record->GetOtherShareType() == 4; }, 3000);
    };

    // Retried for the sharer on record: hidden, then shown again.
    ASSERT_TRUE(boardShown());
    CKoSignalHelper::GetInstance().m_shareCustomer = sharer;
    // Hiding the board clears this click, as the last check of this part shows. It is set
    // beforehand so that the retry has something to carry over the hiding and give back.
    hub->m_bClickAnnonate = true;
    {
        LogCatcher log;
        // The second argument decides the outcome: true shows the board again, false makes the
        // room leave.
        emit hub->sigWBInitFailedRetry(false, true);
        EXPECT_EQ(log.Count(QStringLiteral("[APP]share_HideTORWhiteBoard")), 0) << "queued: nothing runs inside the emit";
        // The record was already at 4 before the emit, so waiting for 4 alone could succeed before
        // anything had happened. The log line is waited for first, and the order of hiding and
        // showing is checked from the log.
        EXPECT_TRUE(SpinUntil([&] { return log.Count(QStringLiteral("m_bClickAnnonate1: true")) == 1; }, 3000));
        EXPECT_TRUE(SpinUntil([&] { return record->GetOtherShareType() == 4; }, 3000)) << "the board did not come back";
        const QStringList lines = log.Lines();
        // Gives the index of the first log line that starts with the text, or -1 if there is none.
        const auto at = [&](const char* start) {
            for (int i = 0; i < lines.size(); ++i)
                if (lines[i].startsWith(QLatin1String(start)))
                    return i;
            return -1;
        };
        // Needed beside the order check: a missing hide line gives -1, which is less than any
        // index and would pass as "hidden first".
        EXPECT_GE(at("[APP]share_HideTORWhiteBoard"), 0);
        EXPECT_LT(at("[APP]share_HideTORWhiteBoard"), at("[APP]share_ShowTORWhiteBoard")) << "hidden, then shown";
    }
    EXPECT_TRUE(record->IsShareUser(userId));
    EXPECT_TRUE(hub->m_bClickAnnonate) << "the annotation click survives the hiding";
    EXPECT_EQ(MeetingRoomDialogTestAccess::ExitReason(*room), 0);
    record->HideWhiteboard();
    EXPECT_FALSE(hub->m_bClickAnnonate) << "the board's end clears the click";

    // Retried, but the sharer on record is not in the meeting: hidden only.
    ASSERT_TRUE(boardShown());
    // An empty customer stands for a sharer who has no tile in the meeting. The retry flag stays
    // true, so the missing sharer is the only difference from the first part.
    CKoSignalHelper::GetInstance().m_shareCustomer = CCustomerInfo();
    emit hub->sigWBInitFailedRetry(false, true);
    EXPECT_TRUE(SpinUntil([&] { return record->GetOtherShareType() != 4; }, 3000));
    // Lets another 100 ms pass after the hiding, so that a show arriving late would be caught by
    // the next check.
    SpinUntil([] { return false; }, 100);
    EXPECT_NE(record->GetOtherShareType(), 4) << "nobody to show it for";
    EXPECT_EQ(MeetingRoomDialogTestAccess::ExitReason(*room), 0);

    // Not retried: hidden, and the room leaves as the user leaves it.
    ASSERT_TRUE(boardShown());
    emit hub->sigWBInitFailedRetry(false, false);
    // Still 0 right after the emit, because the handling is queued. The room leaves only once
    // events are processed, hence the wait that follows.
    EXPECT_EQ(MeetingRoomDialogTestAccess::ExitReason(*room), 0);
    EXPECT_TRUE(SpinUntil([&] { return MeetingRoomDialogTestAccess::ExitReason(*room) == EXIT_CODE_LEAVE; }, 3000));
    EXPECT_NE(record->GetOtherShareType(), 4);
    CGlobal::Instance().SetOtherShareBoard(false);
    hub->DeleteVideoCtrlByUserID(userId);
}

TEST_F(RoomShareTest, RefusalsBringTheRoomBack)
{
    // The three handlers share one outcome: status, window and frame are restored. They differ in
    // the toast, which the board refusal does not show.
    const struct {
        int which; // 0 screen, 1 window, 2 board
        bool toast;
    } cases[] = {{0, true}, {1, true}, {2, false}};
    for (const auto& c : cases) {
        // Every row starts from a screen share, whichever handler is called, so there is always a
        // minimised room and a visible frame to bring back.
        room->share_slotSelectShareSourceConfirm(ShareManager::ShareScreen, 0);
        TipHook::Clear();
        if (c.which == 0)
            room->share_OnRefuseShareScreen();
        else if (c.which == 1)
            room->share_OnRefuseShareWindow();
        else
            room->share_OnRefuseShareBoard();
        EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), ShareManager::NoShare) << c.which;
        EXPECT_FALSE(room->isMinimized()) << c.which;
        EXPECT_FALSE(MeetingRoomDialogTestAccess::Share(*room).Frame()->isVisible()) << c.which;
        EXPECT_EQ(Tips(), c.toast ? QStringList{QStringLiteral("共享请求被拒绝")} : QStringList()) << c.which;
        hub->SetMySelfShare(false);
    }
}

TEST_F(RoomShareTest, TheAnswerToAShareRequestIsToldByTheAnswerersRole)
{
    // Role 3 gets no toast, yet the grant must still reach the tool bar. A grant and a refusal
    // also differ in the function that opens the toast, so the opener is compared along with the
    // text.
    const struct {
        int role;
        bool granted;
        const char* opener; // null: nothing shown
        const char* text;
    } cases[] = {
        {1, true, "showTipMeetingRoom", "主持人同意您的共享申请"},
        {2, true, "showTipMeetingRoom", "管理员同意您的共享申请"},
        {1, false, "showTip", "主持人未同意您的共享申请"},
        {2, false, "showTip", "管理员未同意您的共享申请"},
        {3, true, nullptr, nullptr},
    };
    const CCustomerInfo answerer = Someone();
    const std::string userId = CKoAccountHelper::GetInstance().GetMeetingUserId(answerer);
    auto* ctrl = new CVideoCtrl;
    ctrl->m_stCustomerInfo = answerer;
    hub->InsertVideoCtrl(userId, ctrl);
    for (const auto& c : cases) {
        // The answer names its sender only by customer info, so the role has to come from that
        // person's tile. The tile was handed to the hub above, and changing it through this
        // pointer works until DeleteAllVideoCtrls().
        ctrl->m_iRole = c.role;
        // Starts from the opposite of the expected answer, so the final check passes only if the
        // answer itself changed the flag.
        ToolBar()->SetShareApplyFlag(!c.granted);
        TipHook::Clear();
        // A new heap record for each row, passed as an integer address with 1 for granted and 0
        // for refused. The test does not touch it after the call.
        auto* record = new stMsgContent;
        record->acting = answerer;
        room->share_ApplyShareAgree(reinterpret_cast<uintptr_t>(record), c.granted ? 1 : 0);
        const QList<TipRecord> tips = TipHook::Records();
        if (c.opener == nullptr) {
            EXPECT_TRUE(tips.isEmpty()) << c.role;
        } else {
            ASSERT_EQ(tips.size(), 1) << c.role << "/" << c.granted;
            EXPECT_EQ(tips[0].opener, QString::fromUtf8(c.opener));
            EXPECT_EQ(tips[0].text, QString::fromUtf8(c.text));
        }
        EXPECT_EQ(ToolBar()->IsShareApplyGranted(), c.granted) << c.role;
    }
    hub->DeleteAllVideoCtrls();
}

TEST_F(RoomShareTest, ARoomHiddenByLeavingStaysHidden)
{
    room->share_slotSelectShareSourceConfirm(ShareManager::ShareScreen, 0);
    // The other ends make the room visible again. Here it is hidden before the reset, as when
    // leaving, and the reset must clear the share without bringing the window back.
    room->hide();
    room->ResetShareState();
    EXPECT_FALSE(room->isVisible());
    EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), ShareManager::NoShare);
    EXPECT_FALSE(hub->IsMySelfShare());
}

} // namespace

namespace {

// The tool bar's share button: the source picker shows 30 ms later centred
// on the room and is placed there again after 200 ms; ending a running
// share asks first and ends it only on "确定".
TEST_F(RoomShareTest, TheShareButtonCentresThePickerAndAsksBeforeEnding)
{
    DlgSelectShareSource* picker = MeetingRoomDialogTestAccess::Share(*room).SourceDialog();
    ASSERT_NE(picker, nullptr);
    // The expected top left corner in the room's coordinates: for a room at x = 100 and 1000 wide
    // with a picker 600 wide, x is 100 + 400 / 2 = 300.
    const QPoint centre(room->x() + (room->width() - picker->width()) / 2,
                        room->y() + (room->height() - picker->height()) / 2);
    // The first argument is true to start a share and false to end one, as the second click below
    // does.
    emit ToolBar()->sigToolbarClickShareScreen(true, false);
    EXPECT_FALSE(picker->isVisible()) << "shown 30 ms after the click";
    ASSERT_TRUE(SpinUntil([&] { return picker->isVisible(); }));
    EXPECT_EQ(picker->pos(), centre);
    // Pushed 40 pixels off centre after the first placement, so that only the second, later
    // placement can bring it back.
    picker->move(centre + QPoint(40, 40));
    EXPECT_TRUE(SpinUntil([&] { return picker->pos() == centre; })) << "not placed again";
    picker->hide();

    CKoSignalHelper::GetInstance().m_cur_meeting_info.screen_share = Me();
    room->share_slotSelectShareSourceConfirm(ShareManager::ShareScreen, 0);
    ASSERT_TRUE(hub->IsMySelfShare());
    // Closes earlier boxes, so that the single box fetched after the click is the one this click
    // opened.
    DlgTORMsgBox::CloseAll();
    emit ToolBar()->sigToolbarClickShareScreen(false, false);
    DlgTORMsgBox* box = DlgTORMsgBox::SingleBox();
    ASSERT_NE(box, nullptr);
    // The label and the button are found by object name, so renaming them in the box's form breaks
    // this lookup, not just the text comparison.
    EXPECT_EQ(box->findChild<QLabel*>(QStringLiteral("labelTORMsgBoxInfo"))->text(), QStringLiteral("确认结束共享？"));
    EXPECT_TRUE(hub->IsMySelfShare()) << "ended before the answer";
    auto* ok = box->findChild<QPushButton*>(QStringLiteral("pushButtonOK"));
    ASSERT_NE(ok, nullptr);
    ok->click();
    EXPECT_FALSE(hub->IsMySelfShare());
    EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), ShareManager::NoShare);
    EXPECT_EQ(Events("030500"), 1);
}

// What only the sharer should see (the border marks, the share's tool bar,
// the question before the end) is left out of what its share sends. The
// marks are small windows at the corners: a window left out is composed
// again from what lies beneath it, so one over the whole screen is never
// left out.
TEST_F(RoomShareTest, TheSharersOwnControlsAreLeftOutOfItsShare)
{
    // Looks for the exact recorded call with the widget's native window id, for example
    // "AddExcludeShareWindow(4242)". winId() creates the native window if there is none yet, so
    // the id is always there to compare.
    const auto excluded = [&](QWidget* w) {
        const std::string call = "AddExcludeShareWindow(" + std::to_string(quint64(w->winId())) + ")";
        const std::vector<std::string> calls = rtc->engine->CallsStartingWith("AddExcludeShareWindow");
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    };
    CKoSignalHelper::GetInstance().m_cur_meeting_info.screen_share = Me();
    room->share_slotSelectShareSourceConfirm(ShareManager::ShareScreen, 0);
    ASSERT_TRUE(hub->IsMySelfShare());
    ShareDesktopScreenFrame* frame = MeetingRoomDialogTestAccess::Share(*room).Frame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->isVisible());
    int marks = 0;
    // findChildren() returns ordinary child widgets too. Only those that are windows of their own
    // and visible count as marks, since exclusion works by window id.
    for (QWidget* w : frame->findChildren<QWidget*>()) {
        if (!w->isWindow() || !w->isVisible())
            continue;
        ++marks;
        EXPECT_TRUE(excluded(w)) << "a border mark at " << w->x() << ", " << w->y();
        // The limit is on the area, 14400 pixels, and not on each side: 100 by 140 would still
        // pass, while a window over the whole screen would not.
        EXPECT_LE(w->width() * w->height(), 120 * 120) << "a border mark spans more than its corner";
    }
    // Without this count the loop would pass if the frame had no visible marks at all.
    EXPECT_EQ(marks, 4) << "the border marks";
    DlgShareToolBar* bar = DlgShareToolBar::GetInstance();
    ASSERT_NE(bar, nullptr);
    bar->show();
    ASSERT_TRUE(SpinUntil([&] { return bar->isVisible(); }));
    EXPECT_TRUE(excluded(bar)) << "the share's tool bar";

    DlgTORMsgBox::CloseAll();
    emit ToolBar()->sigToolbarClickShareScreen(false, false);
    DlgTORMsgBox* box = DlgTORMsgBox::SingleBox();
    ASSERT_NE(box, nullptr);
    // The box only has to be open for this check. It is then closed without an answer, so the
    // share is not ended by way of the question.
    EXPECT_TRUE(excluded(box)) << "the question before the end";
    DlgTORMsgBox::CloseAll();
}

} // namespace
