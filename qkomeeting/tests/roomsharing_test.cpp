// The sharing area on its own: a plain widget for the room, hosts that
// write down what the area and its parts ask of the room, the process-wide
// share state the messages change.
#include "roomsharing.h"

#include "dlgsharetoolbar.h"
#include "meetingroomsharemanager.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "tiphook.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>

#include <testsupport/temphome.h>

#include <QSignalSpy>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

struct RoomProtectionTestAccess {
    static bool Ticking(const RoomProtection& p) { return p.m_watermarkTimer.isActive(); }
    static bool NoticeLogged(const RoomProtection& p) { return p.m_noticeLogged; }
    static void SetApplyDelay(RoomProtection& p, int ms) { p.m_applyDelayMs = ms; }
};

namespace {

struct RoomRecord {
    QStringList asked;
    bool recording = false;
    bool boardRunning = false;
    const stMsgContent* endedRecord = nullptr;
    uintptr_t endedNoTip = 0;
    QWidget* toolBar = nullptr;
};

class ShareHost : public RoomShareHost {
public:
    explicit ShareHost(RoomRecord& record) : r(record) {}
    void Tip(const QString& text) override { r.asked << QStringLiteral("tip ") + text; }
    void SetExitMessage(const QString&) override {}
    void ExitMeeting(int) override { r.asked << QStringLiteral("exit"); }
    void ToolBarSharing(bool sharing) override { r.asked << QStringLiteral("sharing %1").arg(sharing); }
    void ResetShareButton() override {}
    void SetShareApplyFlag(bool) override {}
    void LayoutForShare(bool sharing) override { r.asked << QStringLiteral("layout %1").arg(sharing); }
    void HideToolBar() override {}
    void MinimizeRoom() override {}
    void BringRoomBack() override {}
    void LeaveFullScreen() override {}
    void DockPanels() override {}
    void CloseOtherShare() override {}
    void EndBoard() override { r.asked << QStringLiteral("share end board"); }
    void CancelDelayedBoardShow() override {}
    void CaptureStarted() override {}
    void CloseCamera() override {}
    void HideToolTip() override {}
    void UncheckShare() override {}

private:
    RoomRecord& r;
};

class BarsHost : public RoomShareBarsHost {
public:
    void OpenRequests() override {}
    ToolBarMoreWidget* MorePanel() override { return nullptr; }
    QWidget* TitleBar() const override { return nullptr; }
};

class AnnotationHost : public RoomAnnotationHost {
public:
    bool BoardRunning() const override { return false; }
    bool BoardAnnotates() const override { return false; }
    void StartBoardNote() override {}
    void ContinueBoard() override {}
    WhiteboardHostLink* BoardLink() const override { return nullptr; }
    bool BoardToolBarToldAt(int) const override { return false; }
    void MoveBoardToolBar(int) override {}
    void ShowBoardCanvas(bool) override {}
    const QWidget* ToolBar() const override { return nullptr; }
};

class ProtectionHost : public RoomProtectionHost {
public:
    explicit ProtectionHost(RoomRecord& record) : r(record) {}
    bool IsRecording() const override { return r.recording; }

private:
    RoomRecord& r;
};

class SharingHost : public RoomSharingHost {
public:
    explicit SharingHost(RoomRecord& record) : r(record) {}
    bool BoardRunning() const override { return r.boardRunning; }
    void EndBoard() override { r.asked << QStringLiteral("end board"); }
    void OtherScreenShareEnded(const stMsgContent* record, uintptr_t noTip) override
    {
        r.asked << QStringLiteral("other screen share ended");
        r.endedRecord = record;
        r.endedNoTip = noTip;
    }
    QWidget* ToolBar() const override { return r.toolBar; }

private:
    RoomRecord& r;
};

class RoomSharingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        room = std::make_unique<QWidget>();
        room->resize(900, 700);
        toolBar = new QWidget(room.get());
        toolBar->setGeometry(0, 600, 900, 76);
        record.toolBar = toolBar;
        room->show();
        RoomSharing::Hosts hosts{std::make_unique<ShareHost>(record), std::make_unique<BarsHost>(),
                                 std::make_unique<AnnotationHost>(), std::make_unique<ProtectionHost>(record),
                                 std::make_unique<SharingHost>(record)};
        sharing = new RoomSharing(room.get(), std::move(hosts));
        TipHook::Clear();
    }
    void TearDown() override
    {
        room.reset();
        CGlobal& g = CGlobal::Instance();
        g.m_bShareWatermark = false;
        g.m_bForbidScreenShot = false;
        g.SetOtherShareScreen(false);
        CKoSignalHelper::GetInstance().SetForbidSceenShot(false);
        ShareManager::GetInstance().Reset();
        QGlobalData::Instance()->SetMySelfShare(false);
        MeetingRoomShareManager::Instance()->Reset();
        TipHook::Clear();
    }
    // The row of the area's table for `msg`, run as the room's switch would.
    void Deliver(int msg, const stMsgContent* content, uintptr_t lParam)
    {
        for (const auto& row : RoomSharing::MessageRows()) {
            if (row.first == msg) {
                row.second(*sharing, KoMsgPayload::Adopt(msg, reinterpret_cast<uintptr_t>(content), lParam));
                return;
            }
        }
        ADD_FAILURE() << "the sharing area does not answer " << msg;
    }

    km::test::TempHome home;
    ClientFixture client;
    RoomRecord record;
    std::unique_ptr<QWidget> room;
    QWidget* toolBar = nullptr;
    RoomSharing* sharing = nullptr;
};

TEST_F(RoomSharingTest, AWatermarkSwitchTicksOnlyWhileAnotherShareShowsItOnNetworkTypeTwo)
{
    CGlobal& g = CGlobal::Instance();
    const int savedNetType = g.m_iNetType;
    QSignalSpy told(QGlobalData::Instance(), &QGlobalData::sigOpenShareWatermark);
    const struct {
        bool otherShare;
        int netType;
        bool on;
        bool ticking;
    } cases[] = {{true, 2, true, true},  {true, 2, false, false}, {false, 2, true, false},
                 {true, 1, true, false}, {true, 0, true, false},  {true, 2, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.otherShare << " " << c.netType << " " << c.on);
        g.SetOtherShareScreen(c.otherShare);
        g.m_iNetType = c.netType;
        Deliver(WM_OPEN_SHARE_WATERMARK, nullptr, c.on ? 1 : 0);
        EXPECT_EQ(g.GetShareWatermark(), c.on) << "the meeting's state follows the host";
        ASSERT_FALSE(told.isEmpty());
        EXPECT_EQ(told.takeLast().at(0).toBool(), c.on);
        EXPECT_EQ(RoomProtectionTestAccess::Ticking(sharing->Protection()), c.ticking);
    }
    // The next minute's tick after the other share ended stops the renewal.
    g.SetOtherShareScreen(false);
    sharing->Protection().RenewWatermark();
    EXPECT_FALSE(RoomProtectionTestAccess::Ticking(sharing->Protection()));
    g.m_iNetType = savedNetType;
}

TEST_F(RoomSharingTest, TheScreenshotBanIsToldOnceAndNotWhileALocalRecordingRuns)
{
    RoomProtection& protection = sharing->Protection();
    record.recording = true;
    Deliver(WM_OPEN_FORBID_SCREENSHOT, nullptr, 1);
    EXPECT_TRUE(CKoSignalHelper::GetInstance().GetIsForbidScreenShot()) << "the clipboard guard reads it";
    EXPECT_FALSE(RoomProtectionTestAccess::NoticeLogged(protection)) << "the recording lifts the ban";
    record.recording = false;
    Deliver(WM_OPEN_FORBID_SCREENSHOT, nullptr, 0);
    EXPECT_FALSE(RoomProtectionTestAccess::NoticeLogged(protection)) << "nothing to protect";
    // Applied again after the delay once the tiles are in place.
    CGlobal::Instance().m_bForbidScreenShot = true;
    RoomProtectionTestAccess::SetApplyDelay(protection, 50);
    protection.ApplyLater();
    EXPECT_FALSE(RoomProtectionTestAccess::NoticeLogged(protection)) << "not before its delay";
    EXPECT_TRUE(SpinUntil([&] { return RoomProtectionTestAccess::NoticeLogged(protection); }));
}

TEST_F(RoomSharingTest, AnotherScreenShareEndedKeepsTheOwnShareAndStopsTheWatermark)
{
    CGlobal& g = CGlobal::Instance();
    const int savedNetType = g.m_iNetType;
    const struct {
        bool ownShare;
        ShareManager::ShareStatus after;
    } cases[] = {{true, ShareManager::ShareWindow}, {false, ShareManager::ShareWindow}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ownShare ? "own share runs" : "no own share");
        record.asked.clear();
        g.SetOtherShareScreen(true);
        g.m_iNetType = 2;
        g.m_bShareWatermark = true;
        sharing->Protection().ArmWatermarkTimer();
        ASSERT_TRUE(RoomProtectionTestAccess::Ticking(sharing->Protection()));
        ShareManager::GetInstance().SetShareStatus(ShareManager::ShareWindow);
        ShareManager::GetInstance().SetShareDisplayStatus(ShareManager::DISPLAY_MAIN);
        QGlobalData::Instance()->SetMySelfShare(c.ownShare);
        auto* content = new stMsgContent;
        Deliver(WM_CLOSE_SHARESCREEN_BROADCAST, content, 1);
        EXPECT_EQ(record.asked, QStringList({QStringLiteral("other screen share ended"), QStringLiteral("end board")}));
        EXPECT_EQ(record.endedRecord, content);
        EXPECT_EQ(record.endedNoTip, 1u);
        EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), c.after) << "the own share's state is not the other's";
        EXPECT_EQ(QGlobalData::Instance()->IsMySelfShare(), c.ownShare);
        EXPECT_EQ(ShareManager::GetInstance().GetShareDisplayStatus(),
                  c.ownShare ? ShareManager::DISPLAY_MAIN : ShareManager::DISPLAY_UNSET);
        EXPECT_FALSE(RoomProtectionTestAccess::Ticking(sharing->Protection()));
    }
    g.m_iNetType = savedNetType;
}

TEST_F(RoomSharingTest, AnAnnotationRightIsToldOnlyForAParticipantTheRoomHolds)
{
    QGlobalData* hub = QGlobalData::Instance();
    CCustomerInfo known, stranger;
    known.customer_id = 811;
    known.device_id = "note-811";
    known.device_type = 3;
    stranger.customer_id = 812;
    stranger.device_id = "note-812";
    const std::string id = CKoAccountHelper::GetInstance().GetMeetingUserId(known);
    auto* ctrl = new CVideoCtrl;
    ctrl->SetUserId(id);
    hub->InsertVideoCtrl(id, ctrl);
    auto* content = new stMsgContent;
    content->acting = stranger;
    Deliver(WM_COMMENT_RIGHT_CHANGED, content, 1);
    Deliver(WM_COMMENT_RIGHT_CHANGED, nullptr, 1);
    EXPECT_TRUE(TipHook::Texts().isEmpty()) << TipHook::Texts().join(QLatin1Char('|')).toStdString();
    for (bool on : {true, false}) {
        content = new stMsgContent;
        content->acting = known;
        Deliver(WM_COMMENT_RIGHT_CHANGED, content, on ? 1 : 0);
    }
    EXPECT_EQ(TipHook::Texts(), QStringList({QStringLiteral("开启白板批注权限"), QStringLiteral("关闭白板批注权限")}));
    hub->DeleteVideoCtrlByUserID(id);
}

TEST_F(RoomSharingTest, AShareViewIsAnyShareShownOrTheRejoinsShareTile)
{
    const struct {
        const char* what;
        bool ownShare;
        ShareManager::ShareStatus status;
        const char* tile;
        bool board;
        bool shown;
    } cases[] = {{"nothing", false, ShareManager::NoShare, "", false, false},
                 {"own share flag", true, ShareManager::NoShare, "", false, true},
                 {"share status", false, ShareManager::ShareScreen, "", false, true},
                 {"share tile", false, ShareManager::NoShare, "sharescreen_7", false, true},
                 {"board", false, ShareManager::NoShare, "", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QGlobalData::Instance()->SetMySelfShare(c.ownShare);
        ShareManager::GetInstance().SetShareStatus(c.status);
        record.boardRunning = c.board;
        EXPECT_EQ(sharing->HasShareView(c.tile), c.shown);
    }
}

TEST_F(RoomSharingTest, TheToolBarShownForAShareStandsOverTheShareButtonHigherOverABoard)
{
    const struct {
        ShareManager::ShareStatus status;
        int y;
    } cases[] = {{ShareManager::ShareScreen, 500 - 76}, {ShareManager::ShareWhiteboard, 500 - 76 - 70}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        ShareManager::GetInstance().SetShareStatus(c.status);
        toolBar->hide();
        sharing->ShowToolBarForShare(true, QPoint(300, 500));
        EXPECT_TRUE(toolBar->isVisible());
        EXPECT_EQ(toolBar->y(), c.y);
        EXPECT_EQ(toolBar->x(), 0) << "only its height moves";
    }
    sharing->ShowToolBarForShare(false, QPoint(300, 500));
    EXPECT_FALSE(toolBar->isVisible());
}

TEST_F(RoomSharingTest, AClosedSharedWindowEndsOnlyAWindowShareAndBoxesGoOverTheRoomWhileTheBarIsHidden)
{
    QGlobalData* hub = QGlobalData::Instance();
    ShareManager::GetInstance().SetShareStatus(ShareManager::ShareScreen);
    hub->SetMySelfShare(true);
    sharing->OnSharedWindowClosed();
    EXPECT_TRUE(hub->IsMySelfShare()) << "a screen share is no window";
    EXPECT_TRUE(TipHook::Texts().isEmpty());
    ShareManager::GetInstance().SetShareStatus(ShareManager::ShareWindow);
    sharing->OnSharedWindowClosed();
    EXPECT_FALSE(hub->IsMySelfShare());
    EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), ShareManager::NoShare);
    EXPECT_TRUE(TipHook::Texts().contains(QStringLiteral("由于共享的窗口被关闭，屏幕共享已结束")))
        << TipHook::Texts().join(QLatin1Char('|')).toStdString();
    DlgShareToolBar::GetInstance()->hide();
    EXPECT_EQ(sharing->BoxParent(), room.get());
}

} // namespace
