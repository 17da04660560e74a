// The sharing area on its own: a plain widget for the room, hosts that
// write down what the area and its parts ask of the room, the process-wide
// share state the messages change.
#include "roomsharing.h"

#include "dlgsharetoolbar.h"
#include "meetingroomrules.h"
#include "meetingroomsharemanager.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "thisclient.h"
#include "tiphook.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>

#include <testsupport/temphome.h>

#include <QDateTime>
#include <QSignalSpy>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The notebook shared by the test and its hosts. Requests from the area are appended as short
// texts, so a test can compare them with their order; recording, boardRunning and toolBar go the
// other way, as answers the test sets. The fixture owns it and the hosts hold a reference, so a
// change made during a test is seen by the next question.
struct RoomRecord {
    QStringList asked;
    bool recording = false;
    bool boardRunning = false;
    // Kept to compare addresses. It is not read through, since the message content may be gone
    // once the delivery returns.
    const stMsgContent* endedRecord = nullptr;
    uintptr_t endedNoTip = 0;
    QWidget* toolBar = nullptr;
    // Other participants' shares and the focus.
    QStringList others;
    // No timer runs here: the delay asked for is noted and the show function is kept, so a test
    // can check the number and then run the show itself.
    std::vector<int> boardDelays;
    std::function<void()> boardShow;
    int layoutChanges = 0;
};

// Writes down the calls the tests look at and ignores the others, so a list compared whole does
// not break on, say, a hidden tool tip.
class ShareHost : public RoomShareHost {
public:
    explicit ShareHost(RoomRecord& record) : r(record) {}
    void Tip(const QString& text) override { r.asked << QStringLiteral("tip ") + text; }
    void SetExitMessage(const QString&) override {}
    void ExitMeeting(int) override { r.asked << QStringLiteral("exit"); }
    // A bool goes into the text as 1 or 0, so the entries read "sharing 1" or "sharing 0".
    void ToolBarSharing(bool sharing) override { r.asked << QStringLiteral("sharing %1").arg(sharing); }
    void ResetShareButton() override {}
    void SetShareApplyFlag(bool) override {}
    // "layout 0" is the entry that shows the room was laid out again without a share.
    void LayoutForShare(bool sharing) override { r.asked << QStringLiteral("layout %1").arg(sharing); }
    void HideToolBar() override {}
    void MinimizeRoom() override {}
    void BringRoomBack() override {}
    void LeaveFullScreen() override {}
    void DockPanels() override {}
    void CloseOtherShare() override {}
    // Worded differently from the "end board" of SharingHost, which writes into the same list, so
    // that a test can tell which part asked.
    void EndBoard() override { r.asked << QStringLiteral("share end board"); }
    void CancelDelayedBoardShow() override {}
    void CaptureStarted() override {}
    void CloseCamera() override {}
    void HideToolTip() override {}
    void UncheckShare() override {}

private:
    RoomRecord& r;
};

// Returns null for the panel and the title bar, so the parts that use them run without either.
class BarsHost : public RoomShareBarsHost {
public:
    void OpenRequests() override {}
    ToolBarMoreWidget* MorePanel() override { return nullptr; }
    QWidget* TitleBar() const override { return nullptr; }
};

// Reports no running board and no link at all times, even while SharingHost answers from the
// record that a board runs.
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

// Asks the record on each call, so a test can switch the recording on and off under a living area.
class ProtectionHost : public RoomProtectionHost {
public:
    explicit ProtectionHost(RoomRecord& record) : r(record) {}
    bool IsRecording() const override { return r.recording; }

private:
    RoomRecord& r;
};

// The area's own host. It passes on the board state and the tool bar set by the test, and notes
// when another's screen share ended and with which arguments.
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

// Writes into its own list, apart from what the sharing parts ask, so that the order of tips,
// watermark and board calls can be compared exactly.
class OtherSharesHost : public RoomOtherSharesHost {
public:
    explicit OtherSharesHost(RoomRecord& record) : r(record) {}
    void Tip(const QString& text) override { r.others << QStringLiteral("tip ") + text; }
    void EndNotice(const QString& text) override { r.others << QStringLiteral("notice ") + text; }
    QString DisplayName(const std::string& userId) const override
    {
        // Made up from the id, so a text that took its name from the room differs from one that
        // took it from a participant's control.
        return QStringLiteral("name of ") + QString::fromStdString(userId);
    }
    int RoleOf(const std::string& userId) const override
    {
        // The question is logged as well as answered, which shows whether a role came from the
        // room. The method can be const because it writes through a reference. The answer is 2 for
        // everyone.
        r.others << QStringLiteral("role of ") + QString::fromStdString(userId);
        return 2;
    }
    void WatermarkChanged() override { r.others << QStringLiteral("watermark"); }
    void EndBoard() override { r.others << QStringLiteral("end board"); }
    void DelayBoardShow(int ms, std::function<void()> show) override
    {
        r.boardDelays.push_back(ms);
        // Keeps just the latest show; a second request replaces the first, while boardDelays goes
        // on growing.
        r.boardShow = std::move(show);
    }
    void MinimizeForBoard() override { r.others << QStringLiteral("minimize"); }
    QWidget* VideoArea() const override { return nullptr; }
    void ToolBarSharing(bool sharing) override { r.others << QStringLiteral("tool bar sharing %1").arg(sharing); }

private:
    RoomRecord& r;
};

// Counts the calls, so a test can tell one new layout from two.
class FocusHost : public RoomFocusHost {
public:
    explicit FocusHost(RoomRecord& record) : r(record) {}
    void FocusLayoutChanged() override { ++r.layoutChanges; }

private:
    RoomRecord& r;
};

// Builds a RoomSharing on a bare widget with the recording hosts. Messages go in through Deliver
// or direct calls; results are read from the record, the tip hook and the process-wide share
// state.
class RoomSharingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        room = std::make_unique<QWidget>();
        room->resize(900, 700);
        toolBar = new QWidget(room.get());
        // The bar starts at y 600 and is 76 high. The tool bar test relies on that height and on a
        // start position that differs from the expected ones.
        toolBar->setGeometry(0, 600, 900, 76);
        record.toolBar = toolBar;
        room->show();
        Make(RoomProtection::kApplyDelayMs);
        TipHook::Clear();
    }
    void Make(int protectionDelayMs)
    {
        // Deletes the area before building the next, so two never run on the same room and hosts;
        // on the first call the pointer is null, which delete accepts. References taken from the
        // old area, such as its Protection(), end here and must be fetched again.
        delete sharing;
        // Five hosts are handed over to the area, while protectionHost and focusHost stay members
        // of the fixture and have to outlive it.
        RoomSharing::Hosts hosts{std::make_unique<ShareHost>(record), std::make_unique<BarsHost>(),
                                 std::make_unique<AnnotationHost>(), protectionHost,
                                 std::make_unique<SharingHost>(record), std::make_unique<OtherSharesHost>(record),
                                 focusHost};
        sharing = new RoomSharing(room.get(), std::move(hosts), RoomShare::Timing{}, protectionDelayMs);
    }
    void TearDown() override
    {
        // The room goes first, so nothing built on it is still there to react while the shared
        // state is put back.
        room.reset();
        // These objects live as long as the process, so a share, a ban or a watermark left on
        // would carry over into the next test. The net type is not among them; tests that change
        // it restore it themselves.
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
                // The content travels as an integer, as in a window message, and the payload
                // adopts it. Tests therefore pass content made with new, do not delete it, and
                // make another one for each delivery.
                row.second(*sharing, KoMsgPayload::Adopt(msg, reinterpret_cast<uintptr_t>(content), lParam));
                return;
            }
        }
        // A message without a row has to fail loudly, or a test that expects nothing to happen
        // would pass for the wrong reason.
        ADD_FAILURE() << "the sharing area does not answer " << msg;
    }

    km::test::TempHome home;
    ClientFixture client;
    // Declared before the two hosts below, which bind a reference to it when they are constructed.
    RoomRecord record;
    std::unique_ptr<QWidget> room;
    QWidget* toolBar = nullptr;
    ProtectionHost protectionHost{record};
    FocusHost focusHost{record};
    RoomSharing* sharing = nullptr;
};

// The timer runs when three things hold together: another share, net type 2 and the switch on. The
// meeting's watermark state and the signal follow the switch in each row, also where nothing
// ticks. The last row repeats the first, to show that the timer starts again after rows that left
// it off.
TEST_F(RoomSharingTest, AWatermarkSwitchTicksOnlyWhileAnotherShareShowsItOnNetworkTypeTwo)
{
    CGlobal& g = CGlobal::Instance();
    // Saved here because the fixture's TearDown does not put the net type back.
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
        // Fatal, because taking the last entry of an empty list is not allowed.
        ASSERT_FALSE(told.isEmpty());
        EXPECT_EQ(told.takeLast().at(0).toBool(), c.on);
        EXPECT_EQ(sharing->Protection().IsWatermarkTimerActive(), c.ticking);
    }
    // The next minute's tick after the other share ended stops the renewal.
    g.SetOtherShareScreen(false);
    // Calls the tick directly instead of waiting for it. The last row left the timer running, so
    // finding it stopped afterwards is the work of this call.
    sharing->Protection().RenewWatermark();
    EXPECT_FALSE(sharing->Protection().IsWatermarkTimerActive());
    g.m_iNetType = savedNetType;
}

// Goes through three stages: a ban during a recording, a ban switched off, and a ban applied after
// a delay. In the first the ban is stored for its other reader, but no notice is logged.
TEST_F(RoomSharingTest, TheScreenshotBanIsToldOnceAndNotWhileALocalRecordingRuns)
{
    RoomProtection& protection = sharing->Protection();
    record.recording = true;
    Deliver(WM_OPEN_FORBID_SCREENSHOT, nullptr, 1);
    EXPECT_TRUE(CKoSignalHelper::GetInstance().GetIsForbidScreenShot()) << "the clipboard guard reads it";
    EXPECT_FALSE(protection.IsNoticeLogged()) << "the recording lifts the ban";
    record.recording = false;
    Deliver(WM_OPEN_FORBID_SCREENSHOT, nullptr, 0);
    EXPECT_FALSE(protection.IsNoticeLogged()) << "nothing to protect";
    // Applied again after the delay once the tiles are in place.
    CGlobal::Instance().m_bForbidScreenShot = true;
    // A new area with a delay of 50 ms keeps the wait short. It is long enough for the check right
    // after ApplyLater to find nothing logged yet.
    Make(50);
    RoomProtection& later = sharing->Protection();
    later.ApplyLater();
    EXPECT_FALSE(later.IsNoticeLogged()) << "not before its delay";
    EXPECT_TRUE(SpinUntil([&] { return later.IsNoticeLogged(); }));
}

// The end of another's share must not touch the status or flag of the own one. The display choice
// is the exception: it stays DISPLAY_MAIN while the own share runs and falls back to DISPLAY_UNSET
// without one.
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
        // Armed by hand after the three conditions are set, so there is a running timer for the
        // message to stop.
        sharing->Protection().ArmWatermarkTimer();
        ASSERT_TRUE(sharing->Protection().IsWatermarkTimerActive());
        ShareManager::GetInstance().SetShareStatus(ShareManager::ShareWindow);
        ShareManager::GetInstance().SetShareDisplayStatus(ShareManager::DISPLAY_MAIN);
        QGlobalData::Instance()->SetMySelfShare(c.ownShare);
        auto* content = new stMsgContent;
        Deliver(WM_CLOSE_SHARESCREEN_BROADCAST, content, 1);
        // Compares the whole list: the room is told about the ended share first, and the board is
        // ended after that.
        EXPECT_EQ(record.asked, QStringList({QStringLiteral("other screen share ended"), QStringLiteral("end board")}));
        EXPECT_EQ(record.endedRecord, content);
        EXPECT_EQ(record.endedNoTip, 1u);
        EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), c.after) << "the own share's state is not the other's";
        EXPECT_EQ(QGlobalData::Instance()->IsMySelfShare(), c.ownShare);
        EXPECT_EQ(ShareManager::GetInstance().GetShareDisplayStatus(),
                  c.ownShare ? ShareManager::DISPLAY_MAIN : ShareManager::DISPLAY_UNSET);
        EXPECT_FALSE(sharing->Protection().IsWatermarkTimerActive());
    }
    g.m_iNetType = savedNetType;
}

// The message names a participant by customer info. A tip appears only when the hub holds a
// control for that participant; a stranger or missing content is passed over silently.
TEST_F(RoomSharingTest, AnAnnotationRightIsToldOnlyForAParticipantTheRoomHolds)
{
    QGlobalData* hub = QGlobalData::Instance();
    CCustomerInfo known, stranger;
    known = DesktopClient(811, "note-811");
    stranger.customer_id = 812;
    stranger.device_id = "note-812";
    const std::string id = MeetingIdOf(known);
    auto* ctrl = new CVideoCtrl;
    // The control carries the same id it is filed under, worked out from the customer info the
    // message will name.
    ctrl->SetUserId(id);
    hub->InsertVideoCtrl(id, ctrl);
    auto* content = new stMsgContent;
    content->acting = stranger;
    Deliver(WM_COMMENT_RIGHT_CHANGED, content, 1);
    Deliver(WM_COMMENT_RIGHT_CHANGED, nullptr, 1);
    EXPECT_TRUE(TipHook::Texts().isEmpty()) << TipHook::Texts().join(QLatin1Char('|')).toStdString();
    for (bool on : {true, false}) {
        // Each delivery needs its own content, because the payload takes it over.
        content = new stMsgContent;
        content->acting = known;
        Deliver(WM_COMMENT_RIGHT_CHANGED, content, on ? 1 : 0);
    }
    EXPECT_EQ(TipHook::Texts(), QStringList({QStringLiteral("开启白板批注权限"), QStringLiteral("关闭白板批注权限")}));
    // The base fixture does not clear the hub's controls, so the test removes its own.
    hub->DeleteVideoCtrlByUserID(id);
}

// Each row after the first switches on a single source, which shows that any one of the four is
// enough by itself. All inputs are written in each row, so nothing is left from the row before.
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

// The bar's lower edge sits at the button's y: 500 less the bar's height of 76 gives 424. Over a
// board it goes another 70 up, to 354. The x of the point, 300, is not used.
TEST_F(RoomSharingTest, TheToolBarShownForAShareStandsOverTheShareButtonHigherOverABoard)
{
    const struct {
        ShareManager::ShareStatus status;
        int y;
    } cases[] = {{ShareManager::ShareScreen, 500 - 76}, {ShareManager::ShareWhiteboard, 500 - 76 - 70}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        ShareManager::GetInstance().SetShareStatus(c.status);
        // Hidden again in each row, so its being visible afterwards comes from the call.
        toolBar->hide();
        sharing->ShowToolBarForShare(true, QPoint(300, 500));
        EXPECT_TRUE(toolBar->isVisible());
        EXPECT_EQ(toolBar->y(), c.y);
        EXPECT_EQ(toolBar->x(), 0) << "only its height moves";
    }
    sharing->ShowToolBarForShare(false, QPoint(300, 500));
    EXPECT_FALSE(toolBar->isVisible());
}

// The same call is made twice. Under a screen share it does nothing; under a window share it
// clears the flag and the status and tells the user why.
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
    // With the share tool bar hidden, message boxes get the room as their parent.
    EXPECT_EQ(sharing->BoxParent(), room.get());
}

// Other participants' shares and the focus among a few participants: the
// local user (a host) and others by number.
class RoomSharingPeopleTest : public RoomSharingTest {
protected:
    void SetUp() override
    {
        RoomSharingTest::SetUp();
        hub = QGlobalData::Instance();
        // The own control stays in the hub from test to test, so it is overwritten with an empty
        // one before it gets its identity, its name and role 1.
        hub->CreateMyVideoCtrl();
        me = hub->GetMyVideoCtrl();
        *me = CVideoCtrl();
        me->m_stCustomerInfo = SelfInfo();
        me->SetUserId(MeetingIdOf(SelfInfo()));
        me->SetName(QStringLiteral("Me"));
        me->SetRole(1);
    }
    void TearDown() override
    {
        // Controls go before the base tear-down, and the own one is emptied as well, so that no
        // role, pin or focus reaches the next test.
        hub->DeleteAllVideoCtrls();
        *hub->GetMyVideoCtrl() = CVideoCtrl();
        CGlobal::Instance().SetOtherShareBoard(false);
        RoomSharingTest::TearDown();
    }
    static CCustomerInfo SelfInfo()
    {
        return ThisClient();
    }
    static CCustomerInfo Info(int n)
    {
        // The number fixes the whole identity: 1 gives customer 931 with device "share-dev-1". The
        // same number names the same participant again, and a number never passed to Add is a
        // stranger to the room.
        return DesktopClient(930 + n, "share-dev-" + std::to_string(n));
    }
    CVideoCtrl* Add(int n, const QString& name, int role)
    {
        CVideoCtrl* ctrl = AddToHub(Info(n), name, role);
        // The identity is written into the control as well, so that it can be found by customer
        // info and not just by id.
        ctrl->m_stCustomerInfo = Info(n);
        return ctrl;
    }
    // Returned by value. Tests that call the area directly pass its address, and those that go
    // through a payload copy it to the heap first. Without a target, that field holds an empty
    // customer.
    static stMsgContent Record(const CCustomerInfo& acting, const CCustomerInfo& target = CCustomerInfo())
    {
        stMsgContent content;
        content.acting = acting;
        content.target = target;
        return content;
    }
    // This client shares its screen or a window.
    static void OwnShare(ShareManager::ShareStatus status)
    {
        // An own share is two things, the status and the flag; code that reads either one has to
        // find it.
        ShareManager::GetInstance().SetShareStatus(status);
        QGlobalData::Instance()->SetMySelfShare(true);
    }

    QGlobalData* hub = nullptr;
    CVideoCtrl* me = nullptr;
};

using RoomOtherSharesTest = RoomSharingPeopleTest;

// Each row opens another's share, with or without an own share of the same kind running. The
// sharer is remembered as type 2 for a screen and 3 for a window; without a record the type stays
// 0. Watermarks are asked for in the screen rows alone, even without a record.
TEST_F(RoomOtherSharesTest, AnotherShareStartEndsTheOwnShareOfItsKindAndOnlyAScreenClearsTheOwnFlag)
{
    using Kind = RoomOtherShares::Kind;
    Add(1, QStringLiteral("Ann"), 3);
    const struct {
        Kind kind;
        bool ownShare;
        bool withRecord;
        qint64 switchShare;
        int otherType;
        QStringList others;
        // Null where no end of an own share is to be told. The window text ends in a space that
        // the screen text lacks, and the comparison is by whole entry, so the space matters.
        const char* ownEndTip;
    } cases[] = {
        {Kind::Screen, false, true, 0, 2, {QStringLiteral("tip Ann 开启共享"), QStringLiteral("watermark")}, nullptr},
        {Kind::Screen, true, true, 2, 2,
         {QStringLiteral("tip Ann 发起新的共享，您的共享已被结束"), QStringLiteral("watermark")}, "tip 我 结束共享"},
        {Kind::Screen, false, false, 0, 0, {QStringLiteral("watermark")}, nullptr},
        {Kind::Window, false, true, 1, 3, {QStringLiteral("tip Ann 发起新的共享")}, nullptr},
        {Kind::Window, true, true, 2, 3, {QStringLiteral("tip Ann 发起新的共享，您的共享已被结束")},
         "tip 我 结束共享 "},
        {Kind::Window, false, false, 0, 0, {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.kind == Kind::Screen ? "screen" : "window") << " own " << c.ownShare
                                        << " record " << c.withRecord << " switch " << c.switchShare);
        // Forgets the sharer of the row before, so that the rows without a record can expect type
        // 0.
        MeetingRoomShareManager::Instance()->Reset();
        record.asked.clear();
        record.others.clear();
        if (c.ownShare)
            OwnShare(c.kind == Kind::Screen ? ShareManager::ShareScreen : ShareManager::ShareWindow);
        const stMsgContent content = Record(Info(1));
        sharing->Others().Opened(c.kind, c.withRecord ? &content : nullptr, c.switchShare);
        EXPECT_EQ(record.others, c.others);
        EXPECT_EQ(MeetingRoomShareManager::Instance()->GetOtherShareType(), c.otherType);
        EXPECT_EQ(record.asked.contains(QString::fromUtf8(c.ownEndTip ? c.ownEndTip : "")), c.ownEndTip != nullptr)
            << record.asked.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(hub->IsMySelfShare());
    }
}

// Each kind has its own way of telling the end: a screen by a notice with the room's name for the
// sharer, a window by a tip with the control's name, a board by a notice that also names who ended
// it. Window and board end the running board as well; the screen does not.
TEST_F(RoomOtherSharesTest, AnotherShareEndedIsToldByItsKindForgottenAndLaidOutAgain)
{
    Add(1, QStringLiteral("Ann"), 3);
    Add(2, QStringLiteral("Hal"), 1);
    const std::string ann = MeetingIdOf(Info(1));
    // Built with the rule function itself, so the wording is checked elsewhere and this test
    // checks that the right names and role go in.
    const QString boardNotice = BoardShareEndNotice(1, QStringLiteral("Hal"), QStringLiteral("Ann"), true);
    const struct {
        const char* what;
        // Wraps the three closing methods in one shape, so that a single loop can run them. The
        // last argument suppresses the message when it is 1.
        std::function<void(RoomOtherShares&, const stMsgContent*, int)> end;
        CCustomerInfo acting;
        QStringList others;  // "tip " and "notice " entries only with noTip 0
        bool forgotten;
        // Screen keeps the own-share flag; window and board clear it. The flag is set before each
        // call so that the difference can be seen.
        bool ownFlagKept;
    } cases[] = {
        {"screen", [](RoomOtherShares& o, const stMsgContent* r, int noTip) { o.ScreenClosed(r, noTip); }, Info(1),
         {QStringLiteral("notice name of %1 结束共享").arg(QString::fromStdString(ann))}, true, true},
        {"window", [](RoomOtherShares& o, const stMsgContent* r, int noTip) { o.WindowClosed(r, noTip); }, Info(1),
         {QStringLiteral("tip Ann 结束共享"), QStringLiteral("end board")}, true, false},
        {"board", [](RoomOtherShares& o, const stMsgContent* r, int remind) { o.BoardClosed(r, remind); }, Info(2),
         {QStringLiteral("notice ") + boardNotice, QStringLiteral("end board")}, false, false},
    };
    for (const auto& c : cases) {
        for (int noTip : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.what << " noTip " << noTip);
            record.others.clear();
            record.asked.clear();
            MeetingRoomShareManager::Instance()->Reset();
            const stMsgContent opened = Record(Info(1));
            // Another's share has to be open first, or there would be nothing to forget. Its own
            // tips are cleared from the list afterwards.
            sharing->Others().Opened(RoomOtherShares::Kind::Screen, &opened, 0);
            ASSERT_EQ(MeetingRoomShareManager::Instance()->GetOtherShareType(), 2);
            record.others.clear();
            hub->SetMySelfShare(true);
            const stMsgContent content = Record(c.acting, Info(1));
            c.end(sharing->Others(), &content, noTip);
            // With noTip 1, only entries that do not speak to the user remain: the window row
            // shrinks from two entries to "end board", and the screen row to an empty list.
            QStringList others;
            for (const QString& asked : c.others)
                if (!noTip || !(asked.startsWith(QStringLiteral("tip ")) || asked.startsWith(QStringLiteral("notice "))))
                    others << asked;
            EXPECT_EQ(record.others, others);
            // Checked for screen and window alone; the board row makes no statement about the
            // remembered type.
            if (c.forgotten) {
                EXPECT_EQ(MeetingRoomShareManager::Instance()->GetOtherShareType(), 0);
            }
            EXPECT_TRUE(record.asked.contains(QStringLiteral("layout 0"))) << "laid out without a share";
            EXPECT_EQ(hub->IsMySelfShare(), c.ownFlagKept);
        }
    }
    // The local user's own board end.
    record.others.clear();
    const stMsgContent own = Record(SelfInfo());
    sharing->Others().BoardClosed(&own, 0);
    EXPECT_EQ(record.others, (QStringList{QStringLiteral("notice 我 结束共享"), QStringLiteral("end board")}));
    // No record: a screen's end does nothing, a window's clears the flag and the board.
    record.others.clear();
    hub->SetMySelfShare(true);
    sharing->Others().ScreenClosed(nullptr, 0);
    EXPECT_TRUE(hub->IsMySelfShare());
    sharing->Others().WindowClosed(nullptr, 0);
    EXPECT_FALSE(hub->IsMySelfShare());
    EXPECT_EQ(record.others, QStringList{QStringLiteral("end board")});
}

// The record holds the ender as acting and the sharer as target. Roles 1 and 2 are named as the
// ones who ended it; any role 3 ender gives the plain text, in which Ann just stopped sharing.
TEST_F(RoomOtherSharesTest, TheHostsEndOfAnothersShareNamesWhoEndedItByRole)
{
    Add(1, QStringLiteral("Ann"), 3);
    const struct {
        int enderRole;
        const char* tip;
    } cases[] = {{1, "tip 主持人结束 Ann 的共享"}, {2, "tip 管理员结束 Ann 的共享"}, {3, "tip Ann 结束共享"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.enderRole);
        // Eve is added again with another role in each row and removed at its end, since both
        // times she has the same id.
        Add(2, QStringLiteral("Eve"), c.enderRole);
        const stMsgContent opened = Record(Info(1));
        sharing->Others().Opened(RoomOtherShares::Kind::Window, &opened, 0);
        record.others.clear();
        hub->SetMySelfShare(true);
        const stMsgContent content = Record(Info(2), Info(1));
        sharing->Others().ClosedByAdmin(&content);
        // The exact list also shows that the room was not asked for a role here, as that would
        // have left a "role of" entry.
        EXPECT_EQ(record.others, (QStringList{QString::fromUtf8(c.tip), QStringLiteral("end board")}));
        EXPECT_EQ(MeetingRoomShareManager::Instance()->GetOtherShareType(), 0);
        EXPECT_FALSE(hub->IsMySelfShare());
        hub->DeleteVideoCtrlByUserID(MeetingIdOf(Info(2)));
    }
    // Who ended a share: the room's word on the ender.
    record.others.clear();
    const stMsgContent content = Record(Info(2));
    // Eve's control is already gone, so the 2 can only be the room's own answer. Without a record
    // there is nobody to ask about, and the result is 0.
    EXPECT_EQ(sharing->Others().EnderRole(&content), 2);
    EXPECT_EQ(record.others, QStringList{QStringLiteral("role of ") + QString::fromStdString(MeetingIdOf(Info(2)))});
    EXPECT_EQ(sharing->Others().EnderRole(nullptr), 0);
}

// Covers three openings in turn: by a stranger, which does nothing, by Ann, which shows the board
// with delay 0, and by this client while another's stream came first, which waits 2500 ms.
TEST_F(RoomOtherSharesTest, ABoardShareBroadcastShowsTheBoardAtOnceOrLaterForAnOwnShareAfterAnotherStream)
{
    Add(1, QStringLiteral("Ann"), 3);
    MeetingRoomShareManager* share = MeetingRoomShareManager::Instance();
    sharing->Others().BoardOpened(Info(5));
    EXPECT_TRUE(record.others.isEmpty()) << "nobody the room holds";
    EXPECT_TRUE(record.boardDelays.empty());

    sharing->Others().BoardOpened(Info(1));
    EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), ShareManager::ShareWhiteboard);
    EXPECT_EQ(record.others, (QStringList{QStringLiteral("tip Ann 正在共享白板"), QStringLiteral("minimize")}));
    // Fatal, because calling an empty function below would throw. The delay of 0 still goes
    // through the host instead of showing the board on the spot.
    ASSERT_EQ(record.boardDelays, std::vector<int>{0});
    // Stands in for the timer. The tool bar entry is added by this call, after the tip and the
    // minimising.
    record.boardShow();
    EXPECT_EQ(record.others.last(), QStringLiteral("tool bar sharing 1"));
    EXPECT_EQ(share->GetOtherShareType(), 4) << "another's board";
    EXPECT_EQ(share->GetShareUserID(), QString::fromStdString(MeetingIdOf(Info(1))));

    record.others.clear();
    record.boardDelays.clear();
    CGlobal::Instance().SetOtherShareBoard(true);
    // The mark for a stream that came first is what asks for the long delay; the show itself
    // clears it.
    share->SetOtherShareRtcFirst(true);
    sharing->Others().BoardOpened(SelfInfo());
    EXPECT_FALSE(CGlobal::Instance().IsOtherShareBoard()) << "the own board is nobody else's";
    EXPECT_EQ(record.others, QStringList{QStringLiteral("minimize")}) << "no tip for the own board";
    ASSERT_EQ(record.boardDelays, std::vector<int>{2500});
    EXPECT_TRUE(share->IsOtherShareRTCFirst()) << "until the delayed show";
    record.boardShow();
    EXPECT_FALSE(share->IsOtherShareRTCFirst());
    // The own board is not remembered as another's, so the type is 0 where Ann's board gave 4.
    EXPECT_EQ(share->GetOtherShareType(), 0);
}

// Ann has no control here, and the report of her stream still leads to a new look at the
// watermark.
TEST_F(RoomOtherSharesTest, AStreamReportAndALocalEndReachTheWatermarkAndTheOtherShareFlag)
{
    sharing->Others().StreamAvailable(MeetingIdOf(Info(1)), true);
    EXPECT_EQ(record.others, QStringList{QStringLiteral("watermark")});
    CGlobal::Instance().SetOtherShareScreen(true);
    // Role 3, so the flag is seen to be cleared locally for an ordinary participant too.
    me->SetRole(3);
    sharing->Others().EndLocally();
    EXPECT_FALSE(CGlobal::Instance().IsOtherShareScreen());
}

// With role 1 or 2 the tip names the host or the administrator. Role 3 falls back to the words of
// an own end, with the trailing space in the window's case.
TEST_F(RoomOtherSharesTest, TheHostsEndOfTheOwnShareNamesOnlyAHostOrAnAdministrator)
{
    const struct {
        int enderRole;
        ShareManager::ShareStatus status;
        const char* tip;
    } cases[] = {{1, ShareManager::ShareScreen, "tip 主持人结束您的共享"},
                 {2, ShareManager::ShareWindow, "tip 管理员结束您的共享"},
                 {3, ShareManager::ShareScreen, "tip 我 结束共享"},
                 {3, ShareManager::ShareWindow, "tip 我 结束共享 "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.enderRole << " " << c.status);
        Add(2, QStringLiteral("Eve"), c.enderRole);
        record.asked.clear();
        OwnShare(c.status);
        // Set in each row to show that the two kinds differ: ending a screen share resets the
        // display choice, ending a window share leaves it alone.
        ShareManager::GetInstance().SetShareDisplayStatus(ShareManager::DISPLAY_MAIN);
        // A heap copy, because the payload adopts it.
        auto* content = new stMsgContent(Record(Info(2)));
        const int msg = c.status == ShareManager::ShareScreen ? WM_ADMIN_CLOSE_MY_SHARESCREEN : WM_ADMIN_CLOSE_MY_SHAREWINDOW;
        sharing->OnOwnShareEndedByHost(KoMsgPayload::Adopt(msg, reinterpret_cast<uintptr_t>(content), 0));
        EXPECT_TRUE(record.asked.contains(QString::fromUtf8(c.tip))) << record.asked.join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(hub->IsMySelfShare());
        EXPECT_EQ(ShareManager::GetInstance().GetShareDisplayStatus(),
                  c.status == ShareManager::ShareScreen ? ShareManager::DISPLAY_UNSET : ShareManager::DISPLAY_MAIN);
        hub->DeleteVideoCtrlByUserID(MeetingIdOf(Info(2)));
    }
    // The meeting's end: no record, the own share's own words.
    record.asked.clear();
    OwnShare(ShareManager::ShareScreen);
    // With no record there is no ender to name, and the 1 suppresses the tip; the share itself
    // still ends.
    sharing->EndOwnByHost(nullptr, 1);
    EXPECT_FALSE(hub->IsMySelfShare());
    EXPECT_FALSE(record.asked.contains(QStringLiteral("tip 我 结束共享"))) << "no tip asked";
}

// Over a screen or board share the popup is taken off the room and kept on top. Over a window
// share, or with none, it stays the room's child and its flags are unchanged.
TEST_F(RoomSharingTest, APopUpStaysOnTopOfADesktopOrBoardShareAndIsTheRoomsChildWithout)
{
    const Qt::WindowFlags onTop = Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint;
    const struct {
        ShareManager::ShareStatus status;
        int display;
        bool onTop;
    } cases[] = {{ShareManager::ShareScreen, 0, true},
                 {ShareManager::ShareWhiteboard, 0, true},
                 {ShareManager::ShareWindow, 0, false},
                 {ShareManager::NoShare, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        ShareManager::GetInstance().SetShareStatus(c.status);
        auto* popup = new QWidget(room.get(), Qt::FramelessWindowHint | Qt::Tool);
        sharing->AttachPopup(popup);
        EXPECT_EQ(popup->parentWidget() == room.get(), !c.onTop);
        EXPECT_EQ(bool(popup->windowFlags() & Qt::WindowStaysOnTopHint), c.onTop);
        sharing->RestorePopup(popup);
        // Compares the complete flags, so a hint lost or added on the way back is noticed, not
        // just the missing stay-on-top one.
        EXPECT_EQ(popup->windowFlags() == onTop, c.onTop);
        // Changing a widget's window flags hides it, so over a share it has to be shown again
        // explicitly.
        EXPECT_EQ(popup->isVisible(), c.onTop) << "shown again over the share";
        // Deleted by hand, because a popup taken off the room is no longer deleted along with it.
        delete popup;
    }
    // Both calls accept a null popup.
    sharing->AttachPopup(nullptr);
    sharing->RestorePopup(nullptr);
}

using RoomFocusAreaTest = RoomSharingPeopleTest;

// Two things pick the toast: the role of the one who asked and whether the target is the local
// user. If the asker is unknown, as with Info(9), the local user still gets a general text, while
// a focus on Ann is set without a word.
TEST_F(RoomFocusAreaTest, AnAllLookBroadcastFocusesItsTargetUnpinsEveryoneAndTellsWhoAsked)
{
    CVideoCtrl* ann = Add(1, QStringLiteral("Ann"), 3);
    CVideoCtrl* bob = Add(2, QStringLiteral("Bob"), 3);
    Add(3, QStringLiteral("Hal"), 1);
    Add(4, QStringLiteral("Ada"), 2);
    const struct {
        CCustomerInfo applying;
        CCustomerInfo target;
        CVideoCtrl* focus;
        QStringList toasts;
    } cases[] = {
        {Info(3), SelfInfo(), me, {QStringLiteral(" 主持人将您的的视频广播给所有参与方 ")}},
        {Info(4), SelfInfo(), me, {QStringLiteral(" 管理员将您的的视频广播给所有参与方 ")}},
        {Info(9), SelfInfo(), me, {QStringLiteral("会议管理员将您的的视频广播给所有参与方")}},
        {Info(3), Info(1), ann, {QStringLiteral(" 主持人 Hal 设置 Ann 为焦点视频")}},
        {Info(4), Info(1), ann, {QStringLiteral(" 管理员 Ada 设置 Ann 为焦点视频")}},
        {Info(9), Info(1), ann, {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n++);
        TipHook::Clear();
        // Bob gets a focus and a pin before each broadcast, so that losing both can be seen in
        // each row.
        bob->m_bAllLook = true;
        bob->m_bLockLook = true;
        // The count runs through the whole test, so each row compares with its own start value.
        const int before = record.layoutChanges;
        sharing->Focus().OnAllLookSet(c.applying, c.target);
        EXPECT_EQ(TipHook::Texts(), c.toasts);
        EXPECT_TRUE(c.focus->m_bAllLook);
        EXPECT_FALSE(bob->m_bAllLook) << "one focus";
        EXPECT_FALSE(bob->m_bLockLook) << "a focus unpins";
        EXPECT_TRUE(sharing->Focus().HasAllLook());
        EXPECT_EQ(record.layoutChanges, before + 1);
    }
    sharing->Focus().OnAllLookClosed(Info(7));
    EXPECT_TRUE(ann->m_bAllLook) << "nobody the room holds";
    bob->m_bAllLook = true;
    // Names Ann, but ends Bob's focus too: closing clears the flag on everyone, provided the one
    // named is held by the room.
    sharing->Focus().OnAllLookClosed(Info(1));
    EXPECT_FALSE(ann->m_bAllLook);
    EXPECT_FALSE(bob->m_bAllLook) << "every focus ends";
    EXPECT_FALSE(sharing->Focus().HasAllLook());
    // A focus set directly (a participant joining in focus) unpins too.
    bob->m_bLockLook = true;
    sharing->Focus().SetAllLook(ann, true);
    EXPECT_TRUE(ann->m_bAllLook);
    EXPECT_FALSE(bob->m_bLockLook);
}

// The first part shows that a pin moves and toggles; the table then shows when a change is
// allowed.
TEST_F(RoomFocusAreaTest, ALockLookIsRefusedOverAnotherShareAndForAnAttendeeUnderAFocus)
{
    CVideoCtrl* ann = Add(1, QStringLiteral("Ann"), 3);
    CVideoCtrl* bob = Add(2, QStringLiteral("Bob"), 3);
    RoomFocus& focus = sharing->Focus();
    focus.LockLookAtHim(MeetingIdOf(Info(2)));
    focus.LockLookAtHim(MeetingIdOf(Info(1)));
    EXPECT_TRUE(ann->m_bLockLook);
    EXPECT_FALSE(bob->m_bLockLook) << "one pin";
    EXPECT_EQ(record.layoutChanges, 2);
    EXPECT_EQ(TipHook::Texts().last(), QStringLiteral("已开启锁定看TA，可在参会者页面关闭"));
    // A second call for the participant already pinned takes the pin off, so the same entry serves
    // for both directions.
    focus.LockLookAtHim(MeetingIdOf(Info(1)));
    EXPECT_FALSE(ann->m_bLockLook);
    EXPECT_EQ(TipHook::Texts().last(), QStringLiteral("已关闭锁定看TA功能"));

    // Another's share blocks a new pin even for role 1, but not the release of one. Under a focus,
    // role 3 is refused without a tip while role 2 may go on; without a focus, role 3 may as well.
    const struct {
        bool otherShare;
        int myRole;
        bool allLook;
        bool large;
        bool allowed;
        const char* tip;
    } cases[] = {{true, 1, false, true, false, "用户正在共享，不允许切换布局"},
                 {true, 1, false, false, true, "已关闭锁定看TA功能"},
                 {false, 3, true, true, false, nullptr},
                 {false, 2, true, true, true, "已开启锁定看TA，可在参会者页面关闭"},
                 {false, 3, false, true, true, "已开启锁定看TA，可在参会者页面关闭"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.otherShare << " " << c.myRole << " " << c.allLook << " " << c.large);
        TipHook::Clear();
        CGlobal::Instance().SetOtherShareScreen(c.otherShare);
        me->SetRole(c.myRole);
        bob->m_bAllLook = c.allLook;
        // Ann is pinned again in each row, as an allowed pin takes hers away. In the second row
        // the call is allowed but large is false, so hers stays.
        ann->m_bLockLook = true;
        EXPECT_EQ(focus.SetLockLook(c.large), c.allowed);
        EXPECT_EQ(TipHook::Texts(), c.tip ? QStringList{QString::fromUtf8(c.tip)} : QStringList());
        EXPECT_EQ(ann->m_bLockLook, !(c.allowed && c.large)) << "a new pin clears the old";
    }
}

// After a manual switch, voice activation is refused until SpeakersSeenAt gets a time far enough
// from the last voice switch. The times are passed in, so the test does not have to wait.
TEST_F(RoomFocusAreaTest, AManualSwitchHoldsVoiceActivationUntilThreeSecondsAfterTheLastVoiceSwitch)
{
    Add(1, QStringLiteral("Ann"), 3);
    RoomFocus& focus = sharing->Focus();
    const QString ann = QString::fromStdString(MeetingIdOf(Info(1)));
    // An id the room does not hold is refused, and a valid one is still accepted right after it.
    EXPECT_FALSE(focus.VoiceActivate(QStringLiteral("nobody")));
    ASSERT_TRUE(focus.VoiceActivate(ann));
    // Taken just after the switch, so it may be a few milliseconds later than the moment the focus
    // noted. The offsets of 1000 and 60000 ms lie far enough on either side of three seconds for
    // that not to matter.
    const qint64 switched = QDateTime::currentMSecsSinceEpoch();
    focus.ManualSwitch();
    EXPECT_TRUE(focus.IsManualSwitch());
    EXPECT_FALSE(focus.VoiceActivate(ann));
    focus.SpeakersSeenAt(switched + 1000);
    EXPECT_TRUE(focus.IsManualSwitch()) << "a voice switch a moment ago";
    focus.SpeakersSeenAt(switched + 60000);
    EXPECT_FALSE(focus.IsManualSwitch());
    EXPECT_TRUE(focus.VoiceActivate(ann));
}

} // namespace
