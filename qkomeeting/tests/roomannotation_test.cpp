// Annotation over a share, the room's side, against the real test host: the
// annotate buttons, the continue signal over another's share, the rights
// notices, and the windows kept out of the local capture.
#include "boardhostroomfixture.h"
#include "koboardhelper.h"
#include "meetingroomdialog.h"
#include "meetingroomdialogaccess.h"
#include "qglobaldata.h"
#include "recordingrtc.h"
#include "testenv.h"
#include "tiphook.h"
#include "whiteboardhostlink.h"

#include <Slatehost/roomprotocol.h>
#include <komeetingdll/cglobal.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sdksignal.h>

#include <QCoreApplication>
#include <komeetingdll/sharemanager.h>
#include <platform/msgbus.h>
#include <platform/qt/qtmessagepump.h>
#include <testsupport/temphome.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace {

namespace room = slatehost::room;

class RoomAnnotationTest : public BoardHostRoomFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(UseTestHost("a-board-key-for-annotation"));
        QGlobalData::Instance()->m_iEditControl = 2;
        TipHook::Clear();
    }
    void TearDown() override
    {
        StopUsingTestHost();
        TipHook::Clear();
    }
    bool WaitReport(const std::string& text, int limitMs = 5000) const
    {
        return SpinUntil([&] { return Report().find(text) != std::string::npos; }, limitMs);
    }
    // Waits for the host's communication window, the room's way to reach it.
    bool WaitHostWindow(MeetingRoomDialog& r) const
    {
        return SpinUntil([&] { return r.Board().Link() && r.Board().Link()->HostWindow() != nullptr; });
    }
};

TEST_F(RoomAnnotationTest, OwnShareAnnotateButtonStartsOneLayerAndTipsOnce)
{
    MeetingRoomDialog r(nullptr, host);
    ShareManager::GetInstance().SetShareStatus(ShareManager::ShareWindow);
    r.OnClickOpenComments();
    EXPECT_EQ(TipHook::Texts(), QStringList{QStringLiteral("当前共享不支持批注")});
    EXPECT_FALSE(r.Board().IsWhiteboardRunning()) << "a window share gets no layer";

    TipHook::Clear();
    ShareManager::GetInstance().SetShareStatus(ShareManager::ShareScreen);
    r.OnClickOpenComments();
    EXPECT_EQ(TipHook::Texts(),
              (QStringList{QStringLiteral("开始请求共享批注..."), QStringLiteral("参会者可以看到您的批注内容")}));
    ASSERT_TRUE(r.Board().IsWhiteboardRunning());
    EXPECT_TRUE(r.Board().IsBoardAnnotate());
    EXPECT_TRUE(CKoBoardHelper::GetInstance().GetOpenComments());
    ASSERT_TRUE(WaitHostWindow(r));
    const DWORD pid = r.Board().Link()->HostPid();

    // A second press while the layer runs only unfolds its tool bar.
    TipHook::Clear();
    r.OnClickOpenComments();
    EXPECT_TRUE(TipHook::Texts().isEmpty()) << TipHook::Texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(r.Board().Link()->HostPid(), pid) << "no second host";
    EXPECT_TRUE(WaitReport("mt2wb " + std::to_string(room::WP_REQ_FOLD_TOOLBAR) + " 0\n")) << Report();

    // Once the host has ended, the next first press tips again.
    r.Board().TerminateProcessShareBoard();
    EXPECT_FALSE(CKoBoardHelper::GetInstance().GetOpenComments());
    r.OnClickOpenComments();
    EXPECT_TRUE(TipHook::Texts().contains(QStringLiteral("参会者可以看到您的批注内容")));
    r.Board().TerminateProcessShareBoard();
}

TEST_F(RoomAnnotationTest, AnotherParticipantsShareRefusals)
{
    MeetingRoomDialog r(nullptr, host);
    const struct {
        bool smallWindow, otherScreen;
        const char* tip;
    } table[] = {
        {true, true, "共享在小窗时不支持批注"},
        {false, false, "当前共享不支持批注"},
    };
    for (const auto& row : table) {
        TipHook::Clear();
        ShareManager::GetInstance().SetShareScreenInSmallWnd(row.smallWindow);
        CGlobal::Instance().SetOtherShareScreen(row.otherScreen);
        r.OnClickOpenComments2();
        EXPECT_EQ(TipHook::Texts(), QStringList{QString::fromUtf8(row.tip)});
        EXPECT_FALSE(r.Board().IsWhiteboardRunning());
    }
}

TEST_F(RoomAnnotationTest, OnlyTheInHouseBoardServiceAnnotates)
{
    MeetingRoomDialog r(nullptr, host);
    CKoSignalHelper::GetInstance().m_cur_meeting_info.board_sdk = "other";
    r.StartupBoardNote();
    EXPECT_EQ(TipHook::Texts(), QStringList{QStringLiteral("仅支持自研白板")});
    EXPECT_FALSE(r.Board().IsWhiteboardRunning());
}

TEST_F(RoomAnnotationTest, OverAnothersShareTheLayerIsKeptInPlaceFor21Ticks)
{
    CGlobal::Instance().SetOtherShareScreen(true);
    CKoSignalHelper::GetInstance().SetCommentRoomCode("cr-over-other");
    MeetingRoomDialog r(nullptr, host);
    r.StartupBoardNote();
    ASSERT_TRUE(r.Board().IsWhiteboardRunning());
    ASSERT_TRUE(WaitReport("copydata 1 144 cr-over-other ")) << Report();
    EXPECT_TRUE(MeetingRoomDialogTestAccess::Annotation(r).IsKeepNotePosRunning());
    // Not opened and not allowed: the layer takes no strokes.
    EXPECT_TRUE(WaitReport("mt2wb " + std::to_string(room::WP_REQ_UPDATE_WB_COMMENT) + " 0\n")) << Report();

    const int done = RoomAnnotation::KeepNotePosTicks();
    for (int i = done; i < RoomAnnotation::kKeepNotePosTicks - 1; ++i)
        r.slKeepNotePosTmr();
    EXPECT_TRUE(MeetingRoomDialogTestAccess::Annotation(r).IsKeepNotePosRunning()) << "20 ticks so far";
    r.slKeepNotePosTmr();
    EXPECT_FALSE(MeetingRoomDialogTestAccess::Annotation(r).IsKeepNotePosRunning()) << "the 21st tick ends the run";
    EXPECT_EQ(RoomAnnotation::KeepNotePosTicks(), 0);
    r.Board().TerminateProcessShareBoard();
}

// 批注 pressed over another's share while the layer's host is starting
// (its window not known yet): the unfold reaches the host once its window
// is there; it was dropped, and the layer stayed folded, letting the pen
// through.
TEST_F(RoomAnnotationTest, AnAnnotatePressWhileTheHostStartsUnfoldsItsToolBarOnceItIsThere)
{
    CGlobal::Instance().SetOtherShareScreen(true);
    MeetingRoomDialog r(nullptr, host);
    r.StartupBoardNote();
    ASSERT_TRUE(r.Board().IsWhiteboardRunning());
    ASSERT_EQ(r.Board().Link()->HostWindow(), nullptr) << "the host's window came before the press";
    r.OnClickOpenComments2();
    EXPECT_TRUE(WaitReport("mt2wb " + std::to_string(room::WP_REQ_FOLD_TOOLBAR) + " 0\n")) << Report();
    r.Board().TerminateProcessShareBoard();
}

TEST_F(RoomAnnotationTest, InTheSmallWindowTheLayerHidesAfterTheContinueSignal)
{
    CGlobal::Instance().SetOtherShareScreen(true);
    ShareManager::GetInstance().SetShareScreenInSmallWnd(true);
    CKoSignalHelper::GetInstance().SetCommentRoomCode("cr-small");
    MeetingRoomDialog r(nullptr, host);
    r.StartupBoardNote();
    ASSERT_TRUE(WaitReport("copydata 1 144 cr-small ")) << Report();
    ASSERT_TRUE(WaitReport("mt2wb " + std::to_string(room::WP_REQ_SHOW_WB) + " 0\n")) << Report();
    const std::string report = Report();
    EXPECT_LT(report.find("copydata 1 144"), report.find("mt2wb " + std::to_string(room::WP_REQ_SHOW_WB) + " 0"));
    r.Board().TerminateProcessShareBoard();
}

TEST_F(RoomAnnotationTest, NoContinueSignalWithoutRoomCodeOrForBadRoomJson)
{
    ShareManager::GetInstance().SetShareStatus(ShareManager::ShareScreen);
    MeetingRoomDialog r(nullptr, host);
    r.StartupBoardNote();
    ASSERT_TRUE(WaitHostWindow(r));
    SpinUntil([] { return false; }, 200); // past the 50 ms step 2
    EXPECT_EQ(Report().find("copydata 1"), std::string::npos) << "no room code yet";
    CKoSignalHelper::GetInstance().SetCommentRoomCode("cr-created");
    for (const char* json : {"", "{not json", "null"})
        r.OnSysCreateComments(QString::fromUtf8(json));
    SpinUntil([] { return false; }, 200);
    EXPECT_EQ(Report().find("copydata 1"), std::string::npos) << Report();
    r.OnSysCreateComments(QStringLiteral("{\"room\":\"x\"}"));
    EXPECT_TRUE(WaitReport("copydata 1 144 cr-created ")) << Report();
    r.Board().TerminateProcessShareBoard();
}

TEST_F(RoomAnnotationTest, RightsChangeTipsAndSwitchesTheLayer)
{
    ShareManager::GetInstance().SetShareStatus(ShareManager::ShareScreen);
    MeetingRoomDialog r(nullptr, host);
    r.StartupBoardNote();
    ASSERT_TRUE(WaitHostWindow(r));
    TipHook::Clear();
    r.OnCommentRightChanged(nullptr, false);
    r.OnCommentRightChanged(nullptr, true);
    EXPECT_EQ(TipHook::Texts(), (QStringList{QStringLiteral("关闭白板批注权限"), QStringLiteral("开启白板批注权限")}));
    const std::string off = "mt2wb " + std::to_string(room::WP_REQ_UPDATE_WB_COMMENT) + " 0\n";
    const std::string on = "mt2wb " + std::to_string(room::WP_REQ_UPDATE_WB_COMMENT) + " 1\n";
    ASSERT_TRUE(WaitReport(on)) << Report();
    EXPECT_LT(Report().find(off), Report().find(on));
    r.Board().TerminateProcessShareBoard();
}

TEST_F(RoomAnnotationTest, OnlyAnAnnotationLayerKeepsWindowsOutOfTheCapture)
{
    RecordingRtc media;
    MeetingRoomDialog r(nullptr, host);
    CKoBoardHelper::GetInstance().SetIsAnnotate(false);
    r.Board().OnReceiveWhiteBoardMessage(room::WB2MT_UNSHARE_WND, 81);
    EXPECT_TRUE(r.Board().UnshareWhiteboardWndList().empty());
    EXPECT_TRUE(media.engine->CallsStartingWith("AddExcludeShareWindow").empty());

    CKoBoardHelper::GetInstance().SetIsAnnotate(true);
    r.Board().OnReceiveWhiteBoardMessage(room::WB2MT_UNSHARE_WND, 81);
    EXPECT_EQ(r.Board().UnshareWhiteboardWndList(), std::vector<quint64>{81});
    EXPECT_EQ(media.engine->CallsStartingWith("AddExcludeShareWindow"),
              std::vector<std::string>{"AddExcludeShareWindow(81)"});
}

TEST_F(RoomAnnotationTest, ReExclusionDropsWindowsThatAreGone)
{
    RecordingRtc media;
    MeetingRoomDialog r(nullptr, host);
    CKoBoardHelper::GetInstance().SetIsAnnotate(true);
    const auto handler = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; };
    HWND live = platform::RegisterMessageWindow(L"KmAnnotationLive", L"", handler);
    HWND gone = platform::RegisterMessageWindow(L"KmAnnotationGone", L"", handler);
    ASSERT_NE(live, nullptr);
    ASSERT_NE(gone, nullptr);
    const quint64 liveId = quint64(reinterpret_cast<uintptr_t>(live));
    const quint64 goneId = quint64(reinterpret_cast<uintptr_t>(gone));
    r.Board().OnReceiveWhiteBoardMessage(room::WB2MT_UNSHARE_WND, qint64(liveId));
    r.Board().OnReceiveWhiteBoardMessage(room::WB2MT_UNSHARE_WND, qint64(goneId));
    // An X11 window of a host: gone with the host, and no host runs here.
    r.Board().OnReceiveWhiteBoardMessage(room::WB2MT_MENUBAR_WND, 0x4a0001);
    ASSERT_EQ(r.Board().UnshareWhiteboardWndList().size(), 3u);
    ASSERT_TRUE(DestroyWindow(gone));
    media.engine->ClearCalls();
    r.Board().UnshareWhiteboardWnds();
    EXPECT_EQ(r.Board().UnshareWhiteboardWndList(), std::vector<quint64>{liveId});
    EXPECT_EQ(media.engine->CallsStartingWith("AddExcludeShareWindow"),
              std::vector<std::string>{"AddExcludeShareWindow(" + std::to_string(liveId) + ")"});
    DestroyWindow(live);
}

} // namespace

namespace {

// The sharer's annotation rights come with the share's start, before any
// host of this room runs: the room keeps them for the annotation its user
// opens later (which would otherwise get a board nobody may draw on).
TEST(RoomAnnotationRightsTest, TheRightsAnnouncedWithTheSharesStartAreKeptBeforeAnyHostRuns)
{
    km::test::TempHome home;
    MeetingRoomDialog room;
    room.InitChildDlg();
    emit SDKSignal::GetInstance()->sigUpdateCommentRights4Windows(
        QStringLiteral(R"({"current_edit_control":2,"editor_name":1})"), QString());
    QCoreApplication::processEvents();
    CKoBoardHelper& board = CKoBoardHelper::GetInstance();
    EXPECT_TRUE(board.GetCommentEnable());
    emit SDKSignal::GetInstance()->sigUpdateCommentRights4Windows(QStringLiteral(R"({"current_edit_control":0})"),
                                                                  QString());
    QCoreApplication::processEvents();
    EXPECT_FALSE(board.GetCommentEnable());
}

} // namespace
