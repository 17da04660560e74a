// Another participant's share while this client shows the meeting over two
// monitors: when a screen share ends, the room goes back to its own display
// and the second-screen window covers the other one again; a board share
// leaves the first display to the board.
#include "ckosignallistener.h"
#include "extendscreendlg.h"
#include "extendscreenmanager.h"
#include "meetingcontroller.h"
#include "meetingroomdialog.h"
#include "testenv.h"
#include "thisclient.h"
#include "twomonitorsfixture.h"
#include "meetingcontrolleraccess.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/sharemanager.h>
#include <platform/qt/qtmessagepump.h>
#include <testsupport/temphome.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace {

// The display manager finds the room through the process's own controller,
// so the room here is opened by that controller, not the fixture's.
class RoomShareEndDisplaysTest : public TwoMonitorsControllerTest {
protected:
    void SetUp() override
    {
        TwoMonitorsControllerTest::SetUp();
        if (SetUpStopped())
            return;
        process = MeetingController::GetInstance();
        MeetingControllerTestAccess::SetSchedule(*process, [](int, std::function<void()>) {});
        MeetingControllerTestAccess::StopTimer(*process);
        // Board hosts start from the test's program folder.
        RoomSurroundings surroundings;
        surroundings.board.programFolder = QString::fromStdString(programs.path());
        MeetingRoomDialog::RegisterMeetingRoomFactory(process, surroundings);
        stMsgContent joined;
        joined.participants.resize(2);
        joined.participants[0].customer = ThisClient();
        joined.participants[1].customer = AnotherClient();
        joined.participants[1].identity = 1;
        process->OnJoinedMeeting(reinterpret_cast<uint64_t>(&joined));
        room = qobject_cast<MeetingRoomDialog*>(process->GetMeetingRoomWidget());
        ASSERT_FALSE(room.isNull());
        room->SetRoomReady(true);
        manager = ExtendScreenManager::GetInstance();
        window = manager->GetExtendScreenDlg();
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        if (manager) {
            manager->SetUserDualMode(false);
            manager->SetMeetingRoomOnPrimary(true);
            window->hide();
        }
        delete room.data();
        QCoreApplication::processEvents();
        if (process) {
            process->SetMeetingRoomFactory({});
            MeetingControllerTestAccess::SetSchedule(*process, {});
        }
        ShareManager::GetInstance().Reset();
        CGlobal::Instance().SetOtherShareScreen(false);
        TwoMonitorsControllerTest::TearDown();
    }
    // The state another's running screen share leaves: the room put on the
    // second display, the second-screen window away.
    void AnotherSharesWithTheRoomOnTheSecondDisplay()
    {
        CGlobal::Instance().SetOtherShareScreen(true);
        ShareManager::GetInstance().SetShareTypeAndIndex(1, 0);
        window->hide();
        room->move(second->availableGeometry().topLeft() + QPoint(30, 30));
        ASSERT_TRUE(SpinUntil([&] { return ScreenOf(room) == second; }));
    }
    void ShareEnds()
    {
        auto* record = new stMsgContent;
        record->acting = AnotherClient();
        CKoSignalListener::GetInstance()->Listener()->PostMsg(WM_CLOSE_SHARESCREEN_BROADCAST,
                                                              reinterpret_cast<uintptr_t>(record), 1);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    static QScreen* ScreenOf(const QWidget* w) { return QGuiApplication::screenAt(w->geometry().center()); }

    MeetingController* process = nullptr;
    km::test::TempDir programs;
    QPointer<MeetingRoomDialog> room;
    ExtendScreenManager* manager = nullptr;
    CExtendScreenDlg* window = nullptr;
};

TEST_F(RoomShareEndDisplaysTest, InDualModeTheRoomReturnsToItsDisplayAndTheSecondScreenWindowTakesTheOther)
{
    manager->SetUserDualMode(true);
    ASSERT_EQ(manager->GetDisplayMode(), ExtendScreenManager::DisplayMode_Extend);
    manager->SetMeetingRoomOnPrimary(true);
    AnotherSharesWithTheRoomOnTheSecondDisplay();

    ShareEnds();
    EXPECT_FALSE(ShareManager::GetInstance().IsMeOrOtherShare());
    ASSERT_TRUE(SpinUntil([&] { return ScreenOf(room) == QGuiApplication::primaryScreen(); }))
        << "room at " << room->pos().x() << "," << room->pos().y();
    EXPECT_TRUE(room->isVisible());
    ASSERT_TRUE(SpinUntil([&] { return window->isVisible(); }));
    ASSERT_TRUE(SpinUntil([&] { return ScreenOf(window) == second; }));
    EXPECT_TRUE(window->geometry().contains(second->availableGeometry().center()));
}

TEST_F(RoomShareEndDisplaysTest, OutsideDualModeTheRoomStaysWhereItIs)
{
    manager->SetUserDualMode(false);
    AnotherSharesWithTheRoomOnTheSecondDisplay();
    const QPoint before = room->pos();

    ShareEnds();
    SpinUntil([] { return false; }, 300);
    EXPECT_EQ(ScreenOf(room), second);
    EXPECT_EQ(room->pos(), before);
    EXPECT_FALSE(window->isVisible());
}

// Another's board share on two displays: the start of the board's host puts
// the room on the second display, centred, and the first is the board's.
TEST_F(RoomShareEndDisplaysTest, AnothersBoardOnTwoDisplaysLeavesTheFirstToTheBoard)
{
    ASSERT_TRUE(platform::InstallQtMessagePump());
    km::test::TempDir store;
    const QString bin = QString::fromStdString(km::test::binDir() + "/KoMeeting_testboardhost");
    const QString folder = QString::fromStdString(programs.path());
    ASSERT_TRUE(QFile::link(bin, folder + QStringLiteral("/Slatehost")));
    ASSERT_TRUE(QFile::link(bin, folder + QStringLiteral("/SlatehostV1")));
    RoomBoardBridge::ClearWhiteboardSaveFolderName();
    CGlobal::Instance().SetStoreDirectory(QString::fromStdString(store.path()));
    char* key = CKoSignalHelper::GetInstance().m_requestMeetingInfo.board_service_key;
    const size_t keySize = sizeof CKoSignalHelper::GetInstance().m_requestMeetingInfo.board_service_key;
    std::memset(key, 0, keySize);
    std::strncpy(key, "k-twodisplays", keySize - 1);
    setenv("KM_TESTHOST_SCRIPT", "", 1);

    manager->SetUserDualMode(true);
    ASSERT_EQ(manager->GetDisplayMode(), ExtendScreenManager::DisplayMode_Extend);
    manager->SetMeetingRoomOnPrimary(true);
    room->move(QGuiApplication::primaryScreen()->availableGeometry().topLeft() + QPoint(30, 30));
    ASSERT_TRUE(SpinUntil([&] { return ScreenOf(room) == QGuiApplication::primaryScreen(); }));
    CGlobal::Instance().SetOtherShareBoard(true);

    room->Board().StartupWhiteBoard(false);
    const bool started = room->Board().IsWhiteboardRunning();
    const bool moved = started && SpinUntil([&] { return ScreenOf(room) == second; });
    const QRect placed = room->geometry();
    room->Board().TerminateProcessShareBoard();
    if (!RoomBoardBridge::WhiteboardSaveFolderName().isEmpty())
        QDir(RoomBoardBridge::WhiteboardSaveFolderName()).removeRecursively();
    RoomBoardBridge::ClearWhiteboardSaveFolderName();
    std::memset(key, 0, keySize);
    unsetenv("KM_TESTHOST_SCRIPT");
    CGlobal::Instance().SetOtherShareBoard(false);

    ASSERT_TRUE(started);
    ASSERT_TRUE(moved) << "room at " << placed.x() << "," << placed.y();
    EXPECT_TRUE(placed.contains(second->availableGeometry().center()));
    EXPECT_FALSE(window->isVisible()) << "the second-screen window gives the board's display away";
}

} // namespace
