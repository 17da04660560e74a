// The room starting a share on its own: a share-code join shares the first
// display once the RTC room is entered (or refuses, leaves, or asks first),
// a full-screen permit gives the room its sharing look, the host ends
// another participant's share, and a board host that dies ends the own
// board share at the server too.
#include "boardhosttestplace.h"
#include "meetingroomdialogaccess.h"
#include "roomsharefixture.h"
#include "koboardhelper.h"
#include "meetingcontroller.h"
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"
#include "meetingroomsharemanager.h"
#include "recordingrtc.h"
#include "testenv.h"

#include "qdlgmessagebox.h"
#include "qdlgmessageboxids.h"
#include "qglobaldata.h"
#include "sharedesktopscreenframe.h"
#include "tiphook.h"
#include "toolbarwidget.h"
#include "videoctrl.h"
#include "whiteboardhostlink.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/entermeetingmanager.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>
#include <platform/qt/qtmessagepump.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalBlocker>

#include <gtest/gtest.h>
#include <testsupport/fakeclock.h>
#include <testsupport/temphome.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The delay is looked up by net type alone: 2 gives 1000 ms, while 1 and 0 both give 600 ms, so 0
// is treated like 1 rather than like 2.
TEST(ShareCodeStartTest, ThePrivateNetworkWaitsLonger)
{
    const struct {
        int netType, delayMs;
    } cases[] = {{1, 600}, {2, 1000}, {0, 600}};
    for (const auto& c : cases)
        EXPECT_EQ(ShareCodeStartDelayMs(c.netType), c.delayMs) << c.netType;
}

// Adds two helpers to the share fixture: one writes the state a share-code start is decided from,
// the other reads back the question the room asks. The tests then call the room's slots directly
// and check the recorded server events, the tips and the share state.
class RoomShareStartTest : public RoomShareFixture {
protected:
    // A share-code join into a meeting that allows sharing or not, with or
    // without a share code still pending, another participant sharing or not.
    void ShareCodeJoin(bool direct, bool code, bool other, int netType)
    {
        // The five inputs live in process-wide singletons, so each call writes them all; a row
        // that left one out would run with the value of the row before it.
        EnterMeetingManager::GetInstance().SetEnterMeetingType(EnterMeetingManager::ENTER_SHARE_CODE);
        CKoSignalHelper::GetInstance().m_cur_meeting_info.all_share_desktop = direct ? 1 : 0;
        // A fatal assertion returns from this helper only, and the calling test goes on, with the
        // failure recorded and the lines below not run.
        ASSERT_NE(MeetingController::GetInstance(), nullptr);
        // An empty string stands for no pending share code.
        MeetingController::GetInstance()->SetShareCodeParam(code ? QStringLiteral("S4K9Q2") : QString(), false);
        CGlobal::Instance().SetOtherShareScreen(other);
        CGlobal::Instance().m_iNetType = netType;
    }
    QString BoxText() const
    {
        // The question's text may be spread over several labels, so they are joined with a bar and
        // callers search the result with contains instead of relying on one label.
        QDlgMessageBox* box = QDlgMessageBox::GetInstance(room.get(), true);
        QStringList texts;
        for (QLabel* label : box->findChildren<QLabel*>())
            texts << label->text();
        return texts.join(QLatin1Char('|'));
    }
};

// Without a code, a meeting that forbids sharing refuses whether or not another participant
// shares; one that allows it lets the user share, or leave if another is sharing. With a code the
// share starts, except in the last row: sharing not allowed, another sharing and net type 2 lead
// to a question first. Allowed sharing with a code, another share and net type 2 is not in the
// table.
TEST_F(RoomShareStartTest, ShareCodeStartByMeetingAndOtherShares)
{
    enum Outcome { Refused, Left, Shared, Asked };
    const struct {
        bool direct, code, other;
        int net;
        Outcome outcome;
    } cases[] = {
        {false, false, false, 1, Refused}, {false, false, true, 2, Refused}, {true, false, true, 1, Left},
        {true, false, true, 2, Left},      {true, false, false, 1, Shared},  {false, true, false, 1, Shared},
        {true, true, true, 1, Shared},     {true, true, false, 2, Shared},   {false, true, true, 2, Asked},
    };
    for (const auto& c : cases) {
        const std::string label = std::to_string(c.direct) + "/" + std::to_string(c.code) + "/" +
                                  std::to_string(c.other) + "/net" + std::to_string(c.net);
        // The exit reason and the end message are read from the room object, so each row needs its
        // own: the fourth row ends with 65566 and the fifth expects 0 again.
        room = std::make_unique<MeetingRoomDialog>();
        room->InitChildDlg();
        room->show();
        ShareCodeJoin(c.direct, c.code, c.other, c.net);
        // Cleared after the room is built and shown, so that the counts below hold just what the
        // slot itself causes.
        adapter.events.clear();
        TipHook::Clear();

        // Called directly, so no row waits for the start delay.
        room->share_slotShareScreenForShareCode();

        const int requests = Events("030501");
        switch (c.outcome) {
        case Refused:
            EXPECT_EQ(requests, 0) << label;
            EXPECT_EQ(Tips(), QStringList{QStringLiteral("当前会议已关闭共享功能，如需共享请联系主持人")}) << label;
            EXPECT_EQ(MeetingRoomDialogTestAccess::ExitReason(*room), 0) << label << ": the user stays";
            EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), ShareManager::NoShare) << label;
            break;
        case Left:
            EXPECT_EQ(requests, 0) << label;
            EXPECT_EQ(MeetingRoomDialogTestAccess::ExitReason(*room), 65566) << label;
            EXPECT_EQ(room->GetEndMessage(), QStringLiteral("当前有参会者正在共享，无法执行您的共享")) << label;
            break;
        // The braces are required: without them the jump to the next case would cross the
        // initialisation of type and index, which does not compile.
        case Shared: {
            EXPECT_EQ(requests, 1) << label;
            EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), ShareManager::ShareScreen) << label;
            // Starting from -1 makes a call that leaves the values untouched fail, since the
            // expected index is 0.
            int type = -1, index = -1;
            ShareManager::GetInstance().GetShareTypeAndIndex(type, index);
            EXPECT_EQ(type, 1) << label;
            EXPECT_EQ(index, 0) << label;
            EXPECT_TRUE(hub->IsMySelfShare()) << label;
            EXPECT_TRUE(MeetingRoomDialogTestAccess::Share(*room).Frame()->isVisible()) << label;
            EXPECT_EQ(MeetingRoomDialogTestAccess::ExitReason(*room), 0) << label;
            break;
        }
        // This case checks what has not happened yet; the wording of the question and both answers
        // have tests of their own below.
        case Asked:
            EXPECT_EQ(requests, 0) << label << ": nothing is asked of the server before the answer";
            EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), ShareManager::NoShare) << label;
            EXPECT_EQ(MeetingRoomDialogTestAccess::ExitReason(*room), 0) << label;
            break;
        }
        // Each row starts from no share.
        room->OnShareEndedRelayout();
        // The hub outlives the room, so its flag has to be cleared by hand, or a later row could
        // find a share it never started. The relayout above needs the room, which is why the reset
        // comes last.
        hub->SetMySelfShare(false);
        room.reset();
    }
}

// Uses the inputs of the Asked row above and follows them through: the question names the sharer,
// and accepting it sends the request and starts the own share.
TEST_F(RoomShareStartTest, ThePrivateNetworkAsksBeforeEndingAnothersShare)
{
    const CCustomerInfo sharer = Someone();
    // The control is filed under the id worked out from the same customer info that the window
    // share record gets, so the record leads to the name shown in the box.
    const std::string userId = CKoAccountHelper::GetInstance().GetMeetingUserId(sharer);
    auto* ctrl = new CVideoCtrl;
    ctrl->m_stCustomerInfo = sharer;
    ctrl->m_strUserId = userId;
    ctrl->m_qstrName = QStringLiteral("林小雨");
    hub->InsertVideoCtrl(userId, ctrl);
    // No screen share on record: the window share names the sharer.
    CKoSignalHelper::GetInstance().m_cur_meeting_info.window_share = sharer;
    ShareCodeJoin(false, true, true, 2);

    room->share_slotShareScreenForShareCode();
    EXPECT_TRUE(BoxText().contains(QStringLiteral("发起共享后将自动结束 林小雨 的共享，确认发起共享？")))
        << BoxText().toStdString();
    // The events are not cleared between here and the next count, so going from 0 to 1 shows that
    // the answer, not the question, sent the request.
    EXPECT_EQ(Events("030501"), 0);

    // Stands in for a click in the box. The second argument says which question is being answered.
    room->onEndDlgMsg(QDlgMessageBox::MsgBoxEnd_Accept, MsgDlgBox_IsEndOtherShare);
    EXPECT_EQ(Events("030501"), 1);
    EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), ShareManager::ShareScreen);
    EXPECT_TRUE(hub->IsMySelfShare());
    EXPECT_EQ(MeetingRoomDialogTestAccess::ExitReason(*room), 0);
}

// Cancelling gives exit reason 65561, not the 65566 of a join that finds another share and has no
// code, so the two ways of leaving can be told apart.
TEST_F(RoomShareStartTest, RefusingToEndAnothersShareLeavesTheMeeting)
{
    ShareCodeJoin(false, true, true, 2);
    room->share_slotShareScreenForShareCode();
    room->onEndDlgMsg(QDlgMessageBox::MsgBoxEnd_Cancel, MsgDlgBox_IsEndOtherShare);
    EXPECT_EQ(MeetingRoomDialogTestAccess::ExitReason(*room), 65561);
    EXPECT_EQ(Events("030501"), 0);
    EXPECT_FALSE(hub->IsMySelfShare());
}

// A request the server call turns down must leave no trace of a share: status, own-share flag and
// window state stay as they were, and one tip tells the user.
TEST_F(RoomShareStartTest, AFailedShareCodeRequestClaimsNoShare)
{
    ShareCodeJoin(true, false, false, 1);
    // The adapter still records the event when it answers -1. A count of 1 therefore means the
    // request was made and failed, not that it was skipped.
    adapter.intResult = -1;
    room->share_slotShareScreenForShareCode();
    EXPECT_EQ(Events("030501"), 1);
    EXPECT_EQ(Tips(), QStringList{QStringLiteral("请求共享屏幕接口失败")});
    EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), ShareManager::NoShare);
    EXPECT_FALSE(hub->IsMySelfShare());
    EXPECT_FALSE(room->isMinimized());
}

// Entering the RTC room must not send the request at once. The pending flag stays set until after
// the start and is expected to drop on its own.
TEST_F(RoomShareStartTest, EnteringTheRtcRoomStartsTheShareCodeShareLater)
{
    ShareCodeJoin(true, false, false, 1);
    // Set by hand to mark a share-code start as pending.
    hub->m_bShareCodeSharing = true;
    adapter.events.clear();

    room->OnRtcEnterRoom();
    EXPECT_EQ(Events("030501"), 0) << "the share waits for the RTC room to settle";
    EXPECT_TRUE(hub->m_bShareCodeSharing);

    // The delayed start arrives through the event loop, so the wait has to process events itself.
    EXPECT_TRUE(km::test::waitUntil([&] {
        QCoreApplication::processEvents();
        return Events("030501") == 1;
    }));
    EXPECT_TRUE(hub->IsMySelfShare());
    EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), ShareManager::ShareScreen);
    // A wait of its own, because the flag need not drop in the same turn of the loop that sends
    // the request.
    EXPECT_TRUE(km::test::waitUntil([&] {
        QCoreApplication::processEvents();
        return !hub->m_bShareCodeSharing;
    })) << "the share button takes clicks again";
}

// Three rows: a plain start, a start with a whiteboard on record, and a start the engine refuses.
// The board changes one thing in the outcome, the share frame, which stays hidden.
TEST_F(RoomShareStartTest, AFullScreenPermitGivesTheRoomItsSharingLook)
{
    const struct {
        bool board; // a whiteboard share is on record
        // Serves both as the fake engine's answer and as the return value expected from the room.
        bool started;
    } cases[] = {{false, true}, {true, true}, {false, false}};
    // Gives the fake engine one display to share. The engine is kept while the rooms are rebuilt,
    // so this is done once.
    rtc->engine->shareSources = true;
    rtc->engine->displays.entries.emplace_back();
    for (const auto& c : cases) {
        const std::string label = std::to_string(c.board) + "/" + std::to_string(c.started);
        room = std::make_unique<MeetingRoomDialog>();
        room->InitChildDlg();
        room->show();
        // The panel is opened and checked to be open first; otherwise the later checks for a zero
        // style and a hidden panel would pass on one that was never shown.
        room->slotToolbarAttendeeclicked(true);
        ASSERT_NE(MeetingRoomDialogTestAccess::AttendeeStyle(*room), 0) << label;
        ASSERT_TRUE(MeetingRoomDialogTestAccess::form(*room).WidgetAttendeeAndChat->isVisible()) << label;
        if (c.board) {
            // Only the record: no host is started for it here.
            QSignalBlocker quiet(MeetingRoomShareManager::Instance());
            MeetingRoomShareManager::Instance()->ShowTORWB(true, QStringLiteral("me"), QStringLiteral("me"));
        }
        // Also shows that the board of the row before is gone: the second row records one and the
        // third expects none.
        ASSERT_EQ(MeetingRoomShareManager::Instance()->IsWhiteboardShare(), c.board) << label;
        rtc->engine->answer = c.started;
        // Comes after the room is set up, so the count of StartDisplayShare covers the permit
        // alone.
        rtc->engine->ClearCalls();
        // A successful start is expected to turn this status into ShareScreen.
        ShareManager::GetInstance().SetShareStatus(ShareManager::ShareFullScreen);
        TipHook::Clear();

        EXPECT_EQ(room->share_OnApplyShareScreen(), c.started) << label;

        // The engine is asked exactly once in the refused row too, so a failure is not tried
        // again.
        EXPECT_EQ(rtc->engine->CallsStartingWith("StartDisplayShare").size(), 1u) << label;
        if (c.started) {
            EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), ShareManager::ShareScreen) << label;
            EXPECT_TRUE(room->isMinimized()) << label;
            EXPECT_TRUE(MeetingRoomDialogTestAccess::form(*room).toolbarWidget->IsShareStatus()) << label;
            EXPECT_EQ(MeetingRoomDialogTestAccess::Share(*room).Frame()->isVisible(), !c.board) << label;
            EXPECT_EQ(MeetingRoomDialogTestAccess::AttendeeStyle(*room), 0) << label;
            EXPECT_EQ(MeetingRoomDialogTestAccess::ChatStyle(*room), 0) << label;
            EXPECT_FALSE(MeetingRoomDialogTestAccess::form(*room).WidgetAttendeeAndChat->isVisible()) << label;
            EXPECT_TRUE(Tips().isEmpty()) << label;
        } else {
            EXPECT_EQ(Tips(), QStringList{QStringLiteral("启动共享桌面失败")}) << label;
            EXPECT_FALSE(room->isMinimized()) << label;
            EXPECT_FALSE(MeetingRoomDialogTestAccess::Share(*room).Frame()->isVisible()) << label;
            EXPECT_FALSE(MeetingRoomDialogTestAccess::form(*room).toolbarWidget->IsShareStatus()) << label;
        }
        // The manager is process-wide and keeps the record after the room is gone, so it is taken
        // back here.
        if (c.board)
            MeetingRoomShareManager::Instance()->HideWhiteboard();
        room->OnShareEndedRelayout();
        room.reset();
    }
    // The last row leaves the engine refusing; this puts its answer back.
    rtc->engine->answer = true;
}

// Roles 1 and 2 send the event that ends the sharer's share. Role 3 sends nothing, yet the local
// other-share flag is cleared all the same. Without closeOther, neither the server nor the flag is
// touched.
TEST_F(RoomShareStartTest, ClosingAnothersShareIsTheHostsOnly)
{
    const struct {
        int role;
        bool closeOther;
        int closeEvents;
        bool otherAfter;
    } cases[] = {{1, true, 1, false}, {2, true, 1, false}, {3, true, 0, false}, {1, false, 0, true}};
    hub->CreateMyVideoCtrl();
    CVideoCtrl* me = hub->GetMyVideoCtrl();
    ASSERT_NE(me, nullptr);
    for (const auto& c : cases) {
        const std::string label = std::to_string(c.role) + "/" + std::to_string(c.closeOther);
        me->m_iRole = c.role;
        CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
        // The sharer and the flag are set again in each row, because the slot changes this state.
        signal.m_nShareType = 1;
        signal.m_shareCustomer = Someone();
        CGlobal::Instance().SetOtherShareScreen(true);
        adapter.events.clear();

        room->share_slotCloseShare(c.closeOther);

        EXPECT_EQ(Events("020401"), c.closeEvents) << label;
        if (c.closeEvents == 1) {
            // Looked up only when the count is 1, so the iterator is known to point at an event.
            const auto it = std::find_if(adapter.events.begin(), adapter.events.end(),
                                         [](const RecordingAdapter::EventCall& e) { return e.code == "020401"; });
            EXPECT_EQ(it->target.customer_id, 4711) << label << ": the sharer's share is ended";
        }
        EXPECT_EQ(CGlobal::Instance().IsOtherShare(), c.otherAfter) << label;
        EXPECT_FALSE(hub->IsMySelfShare()) << label;
    }
}

// The room with a real test host in place of the board program.
class RoomBoardEndTest : public RoomShareStartTest {
protected:
    void SetUp() override
    {
        // The program folder is set before the base set-up runs, so whatever that builds already
        // finds it.
        const QString folder = QString::fromStdString(m_programs.path());
        // The room starts the test host from this test's program folder.
        surroundings.board.programFolder = folder;
        RoomShareStartTest::SetUp();
        // A fatal failure during set-up makes the test framework skip the test body, but TearDown
        // still runs.
        ASSERT_TRUE(platform::InstallQtMessagePump());
        const QString bin = QString::fromStdString(km::test::binDir() + "/KoMeeting_testboardhost");
        // Both program names lead to the same test host, so it is started whichever of the two the
        // room picks.
        ASSERT_TRUE(QFile::link(bin, folder + QStringLiteral("/Slatehost")));
        ASSERT_TRUE(QFile::link(bin, folder + QStringLiteral("/SlatehostV1")));
        RoomBoardBridge::ClearWhiteboardSaveFolderName();
        CGlobal::Instance().SetStoreDirectory(QString::fromStdString(m_store.path()));
        SetKey("7c21e0d4-board-key");
        setenv("KM_TESTHOST_SCRIPT", "", 1);
    }
    // Takes back the process-wide state and the environment variable before the base class clears
    // its own part, so that the next test does not inherit a key, a script or an annotation mark.
    void TearDown() override
    {
        RoomBoardBridge::ClearWhiteboardSaveFolderName();
        SetKey("");
        unsetenv("KM_TESTHOST_SCRIPT");
        CKoBoardHelper::GetInstance().SetIsAnnotate(false);
        BoardHostTestPlace::SetWhiteboardWnd(nullptr);
        RoomShareStartTest::TearDown();
    }
    static void SetKey(const char* key)
    {
        char* field = CKoSignalHelper::GetInstance().m_requestMeetingInfo.board_service_key;
        // Taken from the array itself: sizeof on the pointer above would give the size of a
        // pointer, not of the field.
        const size_t size = sizeof CKoSignalHelper::GetInstance().m_requestMeetingInfo.board_service_key;
        std::memset(field, 0, size);
        // Copies at most size - 1 characters. The last byte keeps the zero from the memset, so an
        // overlong key is cut but still terminated.
        std::strncpy(field, key, size - 1);
    }
    // This client's own board share, on record at the server.
    void OwnBoardShare()
    {
        // The record names this client before the share starts, so the share counts as its own.
        CKoSignalHelper::GetInstance().m_cur_meeting_info.board_share = Me();
        room->share_slotSelectShareSourceConfirm(ShareManager::ShareWhiteboard, 0);
        ASSERT_TRUE(hub->IsMySelfShare());
        // Drops the start's own events and tips, so the tests count only what the end causes.
        adapter.events.clear();
        TipHook::Clear();
    }

    km::test::TempDir m_programs;
    km::test::TempDir m_store;
};

// Nobody closes the board here: the room has to notice by itself that the host process is gone,
// tell the server once and bring its window and tool bar back.
TEST_F(RoomBoardEndTest, AHostThatDiesEndsTheOwnBoardShareAtTheServer)
{
    OwnBoardShare();
    int endedShares = 0;
    QObject::connect(&room->Board(), &RoomBoardBridge::sigWhiteboardShareEnded, [&] { ++endedShares; });
    room->Board().StartupWhiteBoard(false);
    ASSERT_TRUE(room->Board().IsWhiteboardRunning());
    const DWORD pid = room->Board().Link()->HostPid();
    // Must hold before the kill below: with pid 0 the signal would go to the test's own process
    // group.
    ASSERT_NE(pid, 0u);

    // SIGKILL cannot be caught, so the host gets no chance to report its end.
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    ASSERT_TRUE(SpinUntil([&] { return endedShares == 1; }, 3000));

    EXPECT_EQ(Events("030700"), 1) << "the server hears the board share is over";
    EXPECT_FALSE(hub->IsMySelfShare());
    EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), ShareManager::NoShare);
    EXPECT_FALSE(room->isMinimized());
    EXPECT_FALSE(MeetingRoomDialogTestAccess::form(*room).toolbarWidget->IsShareStatus());
}

// The board left in the host (its code 2) ends the own board share for
// everyone: the server hears it and the presenter's share is over.
TEST_F(RoomBoardEndTest, ABoardLeftInTheHostEndsTheOwnShareAtTheServer)
{
    OwnBoardShare();
    // Has to be set before the host starts, since a process gets its environment at its start.
    setenv("KM_TESTHOST_SCRIPT", "2:0", 1);
    int endedShares = 0;
    QObject::connect(&room->Board(), &RoomBoardBridge::sigWhiteboardShareEnded, [&] { ++endedShares; });
    room->Board().StartupWhiteBoard(false);
    ASSERT_TRUE(room->Board().IsWhiteboardRunning());
    // Waits for the signal and the end of the host together, as either may come first. It accepts
    // more than one signal, so that the exact count at the end can catch a second.
    ASSERT_TRUE(SpinUntil([&] { return endedShares > 0 && !room->Board().IsWhiteboardRunning(); }, 3000));
    QCoreApplication::processEvents();

    EXPECT_EQ(Events("030700"), 1) << "the others' boards end too";
    EXPECT_FALSE(hub->IsMySelfShare());
    EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), ShareManager::NoShare);
    EXPECT_FALSE(MeetingRoomDialogTestAccess::form(*room).toolbarWidget->IsShareStatus());
    EXPECT_EQ(endedShares, 1);
}

// The counterpart for annotations: the host only draws over a running screen share, so its death
// must not end that share or send either event code.
TEST_F(RoomBoardEndTest, AnAnnotationHostThatDiesLeavesTheShareRunning)
{
    CKoSignalHelper::GetInstance().m_cur_meeting_info.screen_share = Me();
    room->share_slotSelectShareSourceConfirm(ShareManager::ShareScreen, 0);
    adapter.events.clear();
    room->Board().StartupWhiteBoard(true);
    ASSERT_TRUE(room->Board().IsWhiteboardRunning());
    ASSERT_EQ(::kill(pid_t(room->Board().Link()->HostPid()), SIGKILL), 0);
    // Waits on the running state, as no end of a share is expected here to wait for.
    ASSERT_TRUE(SpinUntil([&] { return !room->Board().IsWhiteboardRunning(); }, 3000));
    // One more turn of the loop for anything the end would still post.
    QCoreApplication::processEvents();

    EXPECT_TRUE(hub->IsMySelfShare());
    EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), ShareManager::ShareScreen);
    EXPECT_EQ(Events("030500"), 0);
    EXPECT_EQ(Events("030700"), 0);
}

// The start fails within the call itself, so the checks follow without a wait.
TEST_F(RoomBoardEndTest, AnOwnBoardWhoseHostCannotStartIsEnded)
{
    OwnBoardShare();
    const QString folder = QString::fromStdString(m_programs.path());
    // Both names are removed, and only after the share is on record, so that the start of the host
    // is the one thing that fails.
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/Slatehost")));
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/SlatehostV1")));

    room->Board().StartupWhiteBoard(false);

    EXPECT_FALSE(room->Board().IsWhiteboardRunning());
    EXPECT_TRUE(Tips().contains(QStringLiteral("白板功能启动失败"))) << Tips().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Events("030700"), 1);
    EXPECT_FALSE(hub->IsMySelfShare());
    EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), ShareManager::NoShare);
}

} // namespace
