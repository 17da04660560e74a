// The floating bars of the own share: the tip bar's size, counters, clicks
// and drags; the tool bar's hit areas, click dispatch and menus; the option
// menus; the more menu's rows. Real widgets, offscreen, QTest input.
#include "captionfloatbar.h"
#include "captionfloatbaraccess.h"
#include "chatwidget.h"
#include "controllerfixture.h"
#include "dlgsharetipbar.h"
#include "dlgsharetipbaraccess.h"
#include "dlgsharetoolannotatemenu.h"
#include "dlgsharetoolbar.h"
#include "dlgsharetoolmoremenu.h"
#include "extendscreenmanager.h"
#include "meetingroomdialog.h"
#include "meetingroomdialogaccess.h"
#include "qglobaldata.h"
#include "recordingrtc.h"
#include "testenv.h"
#include "tiphook.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/globalsubtitledata.h>
#include <komeetingdll/sdksignal.h>
#include <komeetingdll/sharemanager.h>

#include <QCheckBox>
#include <QCursor>
#include <QFontMetrics>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "common/utility.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Bar = DlgShareToolBar;

// Drives the floating share bars as real widgets and checks what the user would see: positions,
// widths, captions, emitted signals and open menus. The bars, the hub and the share state are
// process-wide objects, so what one test leaves behind reaches the next; the fixtures therefore
// set a known state before a test and put most of it back after. A share test first marks the own
// share as running and then emits the show signal, since the tip bar ignores that signal without a
// share. Input then goes in as mouse events or signals, and spies and getters read the result. The
// layout and menu row tests need no fixture because they call static functions on plain values.
class ShareBarsTest : public ::testing::Test, public ClientFixture {
protected:
    // The video control has to exist before SetRole, which writes straight through the pointer to
    // it. The role is reset to 1 here and not in TearDown, so a test may leave another role
    // behind.
    void SetUp() override
    {
        hub = QGlobalData::Instance();
        hub->CreateMyVideoCtrl();
        SetRole(1);
        tip = DlgShareTipBar::GetInstance();
        tool = DlgShareToolBar::GetInstance();
        more = DlgShareToolMoreMenu::GetInstance();
        tip->ResetCount();
        TipHook::Clear();
    }
    // Hides the bars and menus, then clears the tool bar's own flags for them. Both steps are
    // needed because the flags are separate records: a menu hidden directly could still count as
    // open, and the next test's first click would then close it instead of opening it.
    void TearDown() override
    {
        emit tip->sigShowShareTipBar(false);
        more->hide();
        tool->AnnotateMenu()->hide();
        tool->ShareMenu()->hide();
        tool->SetShowMoreMenu(false);
        tool->SetPopupMenuShown(tool->AnnotateMenu(), false);
        tool->SetPopupMenuShown(tool->ShareMenu(), false);
        tip->ResetCount();
        hub->SetMySelfShare(false);
        ShareManager::GetInstance().Reset();
        CGlobal::Instance().SetOtherShareScreen(false);
        // A test clock may hold a reference to a local variable of the test body, which is gone by
        // now, so the clock must not outlive the test.
        DlgShareTipBarTestAccess::SetClock(nullptr);
        TipHook::Clear();
    }
    // Needs the video control made in SetUp. The tests use role 1 for the host and 3 for an
    // attendee.
    void SetRole(int role) { hub->GetMyVideoCtrl()->m_iRole = role; }
    // Status and own-share flag come before the signal, because the bar decides at that moment
    // whether it may show. A failed ASSERT here leaves only this helper; the calling test runs on.
    void StartOwnShare()
    {
        ShareManager::GetInstance().SetShareStatus(ShareManager::ShareScreen);
        hub->SetMySelfShare(true);
        emit tip->sigShowShareTipBar(true);
        ASSERT_TRUE(tip->isVisible());
    }
    // A click on the tool bar at pos: press and release on the same spot.
    void ClickTool(const QPoint& pos)
    {
        QTest::mousePress(tool, Qt::LeftButton, Qt::NoModifier, pos);
        QTest::mouseRelease(tool, Qt::LeftButton, Qt::NoModifier, pos);
    }
    // Area numbers start at 1, as 0 means no area, so the array index is one less. The microphone
    // area at x 24 to 83 and y 8 to 67 gives the point (53, 37).
    QPoint Centre(int area) const { return Bar::LayoutAreas(true)[size_t(area - 1)].center(); }

    QGlobalData* hub = nullptr;
    DlgShareTipBar* tip = nullptr;
    DlgShareToolBar* tool = nullptr;
    DlgShareToolMoreMenu* more = nullptr;
};

// Fixes each area by number. An arrow starts where its button ends, for example 24 + 60 = 84 for
// the microphone, while the other areas are set apart by gaps.
TEST(ShareToolBarLayoutTest, TwelveAreasAtTheirPlaces)
{
    const struct {
        int area, x, width;
    } table[] = {
        {Bar::AreaMic, 24, 60},         {Bar::AreaMicArrow, 84, 14},        {Bar::AreaSpeaker, 100, 60},
        {Bar::AreaSpeakerArrow, 160, 14}, {Bar::AreaCamera, 176, 60},       {Bar::AreaCameraArrow, 236, 14},
        {Bar::AreaAttendee, 252, 60},   {Bar::AreaMore, 314, 60},           {Bar::AreaAnnotate, 401, 60},
        {Bar::AreaAnnotateArrow, 461, 14}, {Bar::AreaEndShare, 512, 60},    {Bar::AreaShareArrow, 572, 14},
    };
    const Bar::Areas areas = Bar::LayoutAreas(true);
    for (const auto& row : table)
        EXPECT_EQ(areas[size_t(row.area - 1)], QRect(row.x, 8, row.width, 60)) << row.area;
    // Without the options arrow its slot stays in the array as an empty rectangle, so the index of
    // the later areas does not shift and neither do their places.
    const Bar::Areas noArrow = Bar::LayoutAreas(false);
    EXPECT_EQ(noArrow[Bar::AreaAnnotateArrow - 1], QRect(0, 0, 0, 0));
    EXPECT_EQ(noArrow[Bar::AreaEndShare - 1], areas[Bar::AreaEndShare - 1]) << "the end share keeps its place";
}

// The edges follow QRect, whose last pixel is start plus size minus one. The microphone covers x
// 24 to 83, so 83 still hits it and 84 is already its arrow; the arrow ends at 97, which leaves 98
// and 99 as a gap before the speaker at 100. Vertically 8 and 67 are inside, 7 and 68 outside.
TEST(ShareToolBarLayoutTest, HitTestIncludesEdgesAndMissesGaps)
{
    const Bar::Areas areas = Bar::LayoutAreas(true);
    const struct {
        QPoint at;
        int area;
    } table[] = {
        {{24, 8}, Bar::AreaMic},      {{83, 67}, Bar::AreaMic},   {{84, 40}, Bar::AreaMicArrow},
        {{98, 40}, 0},                {{99, 40}, 0},              {{100, 40}, Bar::AreaSpeaker},
        {{24, 7}, 0},                 {{24, 68}, 0},              {{23, 40}, 0},
        {{387, 40}, 0},               {{470, 40}, Bar::AreaAnnotateArrow}, {{585, 40}, Bar::AreaShareArrow},
        {{586, 40}, 0},
    };
    for (const auto& row : table)
        EXPECT_EQ(Bar::HitArea(areas, row.at), row.area) << row.at.x() << "," << row.at.y();
    EXPECT_EQ(Bar::HitArea(Bar::LayoutAreas(false), {470, 40}), 0) << "no options arrow, no hit";
    // A rectangle of zero width at 0 has its right edge at -1, so even its own corner must not
    // count. Otherwise a click at the bar's top left would trigger the missing arrow.
    EXPECT_EQ(Bar::HitArea(Bar::LayoutAreas(false), {0, 0}), 0) << "the null area hits nothing";
}

// The limit is the last pixel of the screens' box minus the bar's 606 by 76. On a 1920 by 1080
// screen the target (1500, 1040) becomes (1313, 1003). The box also takes in the origin: with one
// screen at (100, 100) the target (10, 20) stays as it is. A screen to the left extends the box to
// x -1280.
TEST(ShareToolBarLayoutTest, DragStaysInsideTheScreensAndTheOrigin)
{
    const QList<QRect> one{QRect(0, 0, 1920, 1080)};
    const QList<QRect> positive{QRect(100, 100, 800, 600)};
    const QList<QRect> left{QRect(-1280, 0, 1280, 1024), QRect(0, 0, 1920, 1080)};
    const struct {
        QList<QRect> screens;
        QPoint target, expected;
    } table[] = {
        {one, {500, 500}, {500, 500}},     {one, {-5, -9}, {0, 0}},
        {one, {1500, 1040}, {1919 - 606, 1079 - 76}},
        {positive, {10, 20}, {10, 20}},    // the box starts at the origin
        {positive, {400, 650}, {899 - 606, 699 - 76}},
        {left, {-1400, 100}, {-1280, 100}}, {left, {1800, 100}, {1919 - 606, 100}},
    };
    for (const auto& row : table)
        EXPECT_EQ(Bar::ClampDrag(row.target, row.screens), row.expected) << row.target.x() << "," << row.target.y();
}

// The bar is centred across the room's rectangle, but its y is 0 and not the rectangle's top. For
// a room 1000 wide the bar starts (1000 - 130) / 2 = 435 to the right of its left edge.
TEST_F(ShareBarsTest, TipBarFirstShowIsCentredAtTheTop)
{
    StartOwnShare();
    const QRect rc = DlgShareTipBar::RoomRect();
    ASSERT_FALSE(rc.isEmpty());
    EXPECT_EQ(tip->TipText(), QStringLiteral("您当前正在共享"));
    EXPECT_EQ(tip->size(), QSize(130, 28));
    EXPECT_EQ(tip->pos(), QPoint(rc.x() + (rc.width() - 130) / 2, 0));
    emit tip->sigShowShareTipBar(false);
    EXPECT_FALSE(tip->isVisible());
    // The same show signal as before, now with the own-share flag off, has to leave the bar
    // hidden.
    hub->SetMySelfShare(false);
    emit tip->sigShowShareTipBar(true);
    EXPECT_FALSE(tip->isVisible()) << "nothing of the own shown without a share";
}

// Captions while the own share shows: the bar's own caption window at the
// bottom of the available area, gone when the bar goes or captions close.
class ShareTipCaptionsTest : public ShareBarsTest {
protected:
    // The fixed clock makes the time stored when captions open an exact value that a test can
    // compare.
    void SetUp() override
    {
        ShareBarsTest::SetUp();
        DlgV2SubtitleTestAccess::SetClock([] { return qint64(1'700'000'000'000); });
    }
    // The base goes first, so the bar is hidden while the caption state is still in place. No
    // event loop runs between tests, so the last line delivers pending deletions by hand; a
    // caption window waiting for deleteLater would otherwise live on into the next test.
    void TearDown() override
    {
        ShareBarsTest::TearDown();
        CGlobalSubtitleData::bOpenV2Subtitle = false;
        CGlobalSubtitleData::bShowSubtitleTip = false;
        CGlobalSubtitleData::i64ShowTipMS = 0;
        DlgV2SubtitleArea::ClearCachedItems();
        DlgV2SubtitleTestAccess::SetClock({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Built together with the fixture, before SetUp runs, so it records the signal from the very
    // start of the test.
    QSignalSpy localShare{QGlobalData::Instance(), &QGlobalData::sigLocalShare};
};

// The first argument of the local share signal follows the share: true once the bar shows, false
// after it goes.
TEST_F(ShareTipCaptionsTest, WithCaptionsOnTheBarHasItsOwnCaptionWindowWhileItShows)
{
    CGlobalSubtitleData::bOpenV2Subtitle = true;
    StartOwnShare();
    // A QPointer turns null when its object is destroyed, which lets the test follow the window
    // after the bar has dropped it.
    QPointer<DlgV2SubtitleArea> own = tip->SubtitleArea();
    ASSERT_FALSE(own.isNull());
    EXPECT_TRUE(own->isWindow()) << "a window of its own, not a child of the bar";
    EXPECT_TRUE(own->isVisible());
    EXPECT_TRUE(own->Subtitle()->IsOwnWindow());
    EXPECT_FALSE(own->IsExtendScreen());
    const QRect area = hub->GetCurAvailableRect(tip);
    ASSERT_FALSE(area.isEmpty());
    // The window starts 200 above the bottom of the available area but is 250 high, so it reaches
    // 50 below it. An area of 1920 by 1040 at the origin gives y 840 and a lower end at 1090.
    EXPECT_EQ(own->geometry(), QRect(area.x(), area.y() + area.height() - 200, area.width(), 250));
    ASSERT_FALSE(localShare.isEmpty());
    EXPECT_TRUE(localShare.last().at(0).toBool());

    emit tip->sigShowShareTipBar(false);
    // The bar forgets the window at once, while the object itself may wait for a deferred delete.
    // Until that is delivered, hidden or gone are both right.
    EXPECT_EQ(tip->SubtitleArea(), nullptr);
    EXPECT_TRUE(own.isNull() || !own->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(own.isNull()) << "deleted when the share ends";
    EXPECT_FALSE(localShare.last().at(0).toBool());
}

TEST_F(ShareTipCaptionsTest, CaptionsSwitchedDuringTheShareMakeOrDropTheWindow)
{
    StartOwnShare();
    EXPECT_EQ(tip->SubtitleArea(), nullptr) << "captions off: no window";

    // The flag changes before the signal goes out, so a slot that reads the flag already sees the
    // new state. The same order holds for closing further down.
    CGlobalSubtitleData::bOpenV2Subtitle = true;
    emit hub->sigOpenV2Subtitle(true, true);
    ASSERT_NE(tip->SubtitleArea(), nullptr);
    EXPECT_TRUE(tip->SubtitleArea()->isVisible());
    // The second argument was true, so the caption tip is switched on and stamped with the
    // fixture's fixed time.
    EXPECT_TRUE(CGlobalSubtitleData::bShowSubtitleTip);
    EXPECT_EQ(CGlobalSubtitleData::i64ShowTipMS, 1'700'000'000'000);

    // Puts one entry in the shown list, as otherwise the closing check for an empty list would
    // pass without proving anything.
    DlgV2Subtitle::ShownItems().Push(QStringLiteral("w1"), 1'700'000'000'000, QStringLiteral("u1"), 2);
    QPointer<DlgV2SubtitleArea> own = tip->SubtitleArea();
    CGlobalSubtitleData::bOpenV2Subtitle = false;
    emit hub->sigOpenV2Subtitle(false, false);
    EXPECT_EQ(tip->SubtitleArea(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(own.isNull());
    EXPECT_TRUE(DlgV2Subtitle::ShownItems().Items().isEmpty()) << "closing captions empties the shown list";
}

// Covers two ways to have no window: captions opened while the bar is hidden, and a show request
// without an own share.
TEST_F(ShareTipCaptionsTest, AHiddenBarMakesNoCaptionWindow)
{
    CGlobalSubtitleData::bOpenV2Subtitle = true;
    ASSERT_FALSE(tip->isVisible());
    emit hub->sigOpenV2Subtitle(true, false);
    EXPECT_EQ(tip->SubtitleArea(), nullptr);
    hub->SetMySelfShare(false);
    emit tip->sigShowShareTipBar(true);
    EXPECT_FALSE(tip->isVisible());
    EXPECT_EQ(tip->SubtitleArea(), nullptr) << "no own share, no bar, no captions of its own";
}

TEST_F(ShareBarsTest, CountersWidenTheBarAndShowNinetyNinePlus)
{
    StartOwnShare();
    const QFontMetrics fm(GetYaHeiFont(14));
    // Measures with the bar's font at run time, so the expected widths hold whichever font the
    // machine supplies. A counter segment is its text's width plus 56, added to the 130 of the
    // bare bar.
    const auto width = [&](const char* text) { return fm.boundingRect(QString::fromUtf8(text)).width(); };
    // One message more than the text can show: the count itself goes on to 100 and only the text
    // stops at 99+.
    for (int i = 0; i < 100; ++i)
        emit tip->sigHadRecvMessage();
    EXPECT_EQ(tip->MsgNum(), 100);
    EXPECT_EQ(tip->width(), 130 + width("消息99+") + 56);
    // The argument is the new number of requests, unlike the message signal, which adds one each
    // time. The two segments add up independently.
    emit tip->sigPrivilegeApply(3);
    EXPECT_EQ(tip->width(), 130 + width("申请3") + 56 + width("消息99+") + 56);
    EXPECT_TRUE(tip->HasPendingApply());
    EXPECT_TRUE(tip->HasUnreadMessage());
    emit tip->sigShowChatWidget();
    EXPECT_EQ(tip->MsgNum(), 0);
    EXPECT_EQ(tip->width(), 130 + width("申请3") + 56) << "the message segment goes, the bar shrinks";
    // The role is read when the signal arrives. The 3 requests counted before are dropped as well,
    // not merely left without the new 5.
    SetRole(3);
    emit tip->sigPrivilegeApply(5);
    EXPECT_EQ(tip->ApplyNum(), 0) << "an attendee keeps no request count";
    EXPECT_FALSE(tip->HasPendingApply());
}

// The limit applies to each axis by itself: (7, 7) is still a click although it is nearly 10
// pixels away diagonally, while 8 on one axis alone makes a drag. The row with -8 shows that the
// direction does not matter.
TEST_F(ShareBarsTest, TipBarClickWithinEightPixelsDragBeyond)
{
    StartOwnShare();
    emit tip->sigPrivilegeApply(2);
    // With no messages the request segment takes up everything right of the first 130 pixels. The
    // rectangle is in the bar's own coordinates, so it stays valid when a drag moves the bar.
    const QRect apply(130, 0, tip->width() - 130, 28);
    QSignalSpy clicks(tip, &DlgShareTipBar::sigClickApplyTip);
    const struct {
        int dx, dy, clicks;
    } table[] = {{0, 0, 1}, {7, 7, 1}, {8, 0, 0}, {0, 8, 0}, {-8, 3, 0}};
    for (const auto& row : table) {
        // Each row starts with an empty spy, a hidden tool bar and a fresh show signal, so the row
        // before cannot affect its result.
        clicks.clear();
        tool->hide();
        emit tip->sigShowShareTipBar(true);
        const QPoint from = apply.center() - QPoint(6, 0);
        QTest::mousePress(tip, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseRelease(tip, Qt::LeftButton, Qt::NoModifier, from + QPoint(row.dx, row.dy));
        EXPECT_EQ(clicks.count(), row.clicks) << row.dx << "," << row.dy;
    }
}

TEST_F(ShareBarsTest, ClickOnTheTipWithoutCountersShowsTheToolBar)
{
    StartOwnShare();
    tool->hide();
    QTest::mouseClick(tip, Qt::LeftButton, Qt::NoModifier, QPoint(20, 14));
    EXPECT_TRUE(tool->isVisible());
    // Upper placement: the tool bar at the top, the tip bar right below it.
    EXPECT_EQ(tool->y(), 0);
    // The tool bar is centred on the tip bar and is much wider: with a tip bar of 130 it starts
    // (130 - 606) / 2 = -238, that is 238 to the left.
    EXPECT_EQ(tool->x(), tip->x() + (tip->width() - 606) / 2);
    EXPECT_EQ(tip->y(), tool->y() + tool->height());
}

// Pause and resume arrive through the SDK's signal object, not through the bar, so this also
// checks that the bar is connected to it.
TEST_F(ShareBarsTest, PauseChangesTheTextNotTheWidth)
{
    StartOwnShare();
    const int before = tip->width();
    emit SDKSignal::GetInstance()->sigShareWndPause();
    EXPECT_EQ(tip->TipText(), QStringLiteral("您的共享已暂停"));
    EXPECT_EQ(tip->width(), before);
    emit SDKSignal::GetInstance()->sigShareWndResume();
    EXPECT_EQ(tip->TipText(), QStringLiteral("您当前正在共享"));
}

// Time is a local variable and the hover check is called by hand, so the five seconds pass without
// waiting and without depending on a timer.
TEST_F(ShareBarsTest, IdleToolBarHidesAfterFiveSecondsUnlessAMenuIsOpen)
{
    qint64 now = 1000000;
    DlgShareTipBarTestAccess::SetClock([&now] { return now; });
    StartOwnShare();
    emit tool->sigShowToolBar(true);
    ASSERT_TRUE(tool->isVisible());
    // The cursor far from both bars.
    QCursor::setPos(tip->geometry().bottomRight() + QPoint(150, 150));
    // The first check with the cursor away gives the idle time its start at 1000000. At exactly
    // 5000 more the bar has to stay; only 5001 is over the limit.
    DlgShareTipBarTestAccess::HoverTick(*tip);
    now += 5000;
    DlgShareTipBarTestAccess::HoverTick(*tip);
    EXPECT_TRUE(tool->isVisible()) << "5000 ms is not yet over";
    tool->SetMicListShown(true);
    now += 1;
    DlgShareTipBarTestAccess::HoverTick(*tip);
    EXPECT_TRUE(tool->isVisible()) << "an open microphone list holds the bar";
    // The clock stands still from here, yet the next check hides the bar. The open list only held
    // the hiding back and did not restart the five seconds.
    tool->SetMicListShown(false);
    DlgShareTipBarTestAccess::HoverTick(*tip);
    EXPECT_FALSE(tool->isVisible());
}

// One click per button has to give one signal. The spies are set up before the clicks because they
// record only what is emitted after they are made.
TEST_F(ShareBarsTest, ToolBarButtonsEmitTheirSignals)
{
    StartOwnShare();
    emit tool->sigShowToolBar(true);
    QSignalSpy mic(tool, &Bar::sigShareToolClickMic);
    QSignalSpy speaker(tool, &Bar::sigShareToolClickSpeaker);
    QSignalSpy camera(tool, &Bar::sigShareToolClickCamera);
    QSignalSpy attendee(tool, &Bar::sigShareToolClickAttendee);
    QSignalSpy end(tool, &Bar::sigShareToolEndShare);
    QSignalSpy micList(tool, &Bar::sigToolMicMoreClicked);
    ClickTool(Centre(Bar::AreaMic));
    ClickTool(Centre(Bar::AreaSpeaker));
    ClickTool(Centre(Bar::AreaCamera));
    ClickTool(Centre(Bar::AreaAttendee));
    ClickTool(Centre(Bar::AreaEndShare));
    EXPECT_EQ(mic.count(), 1);
    EXPECT_FALSE(mic.at(0).at(0).toBool());
    EXPECT_EQ(speaker.count(), 1);
    EXPECT_EQ(camera.count(), 1);
    EXPECT_EQ(attendee.count(), 1);
    EXPECT_EQ(end.count(), 1);
    ClickTool(Centre(Bar::AreaMicArrow));
    ClickTool(Centre(Bar::AreaMicArrow));
    ASSERT_EQ(micList.count(), 2);
    // The list is placed by the middle of the arrow in screen coordinates: the bar's x plus 84 for
    // the arrow's start plus half of its 14 pixels. The second argument switches between open and
    // closed with each click.
    EXPECT_EQ(micList.at(0).at(0).toInt(), tool->x() + 84 + 7);
    EXPECT_TRUE(micList.at(0).at(1).toBool());
    EXPECT_FALSE(micList.at(1).at(1).toBool());
}

// Checks the flag and the window of a menu side by side, as they are separate and have to change
// together. At most one menu stays open: a second click closes the same one, and a click on
// another button or in a gap closes whichever is open.
TEST_F(ShareBarsTest, MenuFlagsToggleAndCloseEachOther)
{
    StartOwnShare();
    emit tool->sigShowToolBar(true);
    ClickTool(Centre(Bar::AreaMore));
    EXPECT_TRUE(tool->IsMoreMenuOn());
    EXPECT_TRUE(more->isVisible());
    ClickTool(Centre(Bar::AreaMore));
    EXPECT_FALSE(tool->IsMoreMenuOn());
    EXPECT_FALSE(more->isVisible());
    ClickTool(Centre(Bar::AreaShareArrow));
    EXPECT_TRUE(tool->IsShareMenuOn());
    EXPECT_TRUE(tool->ShareMenu()->isVisible());
    ClickTool(Centre(Bar::AreaMore));
    EXPECT_TRUE(tool->IsMoreMenuOn());
    EXPECT_FALSE(tool->IsShareMenuOn());
    EXPECT_FALSE(tool->ShareMenu()->isVisible());
    ClickTool(QPoint(387, 40)); // between areas
    // A click between areas sets the hover index to 0, the number for no area, and still closes
    // the open menu.
    EXPECT_EQ(tool->HoverIndex(), 0);
    EXPECT_FALSE(tool->IsMoreMenuOn());
    EXPECT_FALSE(more->isVisible());
    ClickTool(Centre(Bar::AreaAnnotateArrow));
    EXPECT_TRUE(tool->AnnotateMenu()->isVisible());
    ClickTool(Centre(Bar::AreaMic));
    EXPECT_FALSE(tool->IsAnnotateMenuOn()) << "any other button closes the menus";
    EXPECT_FALSE(tool->AnnotateMenu()->isVisible());
}

TEST_F(ShareBarsTest, DragMovesTheBarAndClicksNothing)
{
    StartOwnShare();
    emit tool->sigShowToolBar(true);
    // Starts clear of the screen edges so that the drag limit does not alter the expected
    // position.
    tool->move(50, 200);
    QSignalSpy mic(tool, &Bar::sigShareToolClickMic);
    const QPoint at = Centre(Bar::AreaMic);
    QTest::mousePress(tool, Qt::LeftButton, Qt::NoModifier, at);
    // Built by hand so that the event carries both the held left button and the matching screen
    // position, which a drag depends on.
    QMouseEvent move(QEvent::MouseMove, at + QPoint(20, 10), tool->mapToGlobal(at + QPoint(20, 10)), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tool, &move);
    // The bar moves by exactly the cursor's way: (50, 200) plus (20, 10).
    EXPECT_EQ(tool->pos(), QPoint(70, 210));
    // The release is at the same point of the bar as the press, as happens when the bar follows
    // the cursor. Comparing these two points alone would make it a click, so the bar has to
    // remember the drag.
    QTest::mouseRelease(tool, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(mic.count(), 0);
}

// The caption changes only if both conditions hold: someone else is sharing and the role is
// neither 1 nor 2.
TEST_F(ShareBarsTest, EndShareAreaReadsShareScreenForAnAttendeeWatchingAnother)
{
    const struct {
        bool otherShare;
        int role;
        const char* caption;
    } table[] = {{false, 3, "结束共享"}, {true, 1, "结束共享"}, {true, 2, "结束共享"}, {true, 3, "共享屏幕"},
                 {true, 4, "共享屏幕"}};
    for (const auto& row : table) {
        CGlobal::Instance().SetOtherShareScreen(row.otherShare);
        SetRole(row.role);
        EXPECT_EQ(tool->EndShareCaption(), QString::fromUtf8(row.caption)) << row.otherShare << row.role;
    }
}

TEST_F(ShareBarsTest, AnnotateButtonOnlyOnADesktopShare)
{
    StartOwnShare();
    emit tool->sigShowToolBar(true);
    QSignalSpy open(hub, &QGlobalData::sigClickOpenComments);
    // Only the kind of share changes here; the own share goes on. The click then has to give the
    // tip instead of the signal, and the comparison with the whole list proves it is the only tip
    // since SetUp cleared them.
    ShareManager::GetInstance().SetShareStatus(ShareManager::ShareWindow);
    ClickTool(Centre(Bar::AreaAnnotate));
    EXPECT_EQ(open.count(), 0);
    EXPECT_EQ(TipHook::Texts(), QStringList{QStringLiteral("共享屏幕后才能打开批注")});
    ShareManager::GetInstance().SetShareStatus(ShareManager::ShareScreen);
    ClickTool(Centre(Bar::AreaAnnotate));
    EXPECT_EQ(open.count(), 1);
}

TEST_F(ShareBarsTest, OptionMenusDeliverTheirTicks)
{
    RecordingRtc rtc;
    DlgShareToolAnnotateMenu* share = tool->ShareMenu();
    // The menu belongs to the lasting tool bar and may still carry ticks from elsewhere, so both
    // start from a known value.
    share->SetCheckedMenu1(false);
    share->SetCheckedMenu2(false);
    // Marks the menu as open without a click on the arrow, so that the later check sees the record
    // really change.
    tool->SetPopupMenuShown(share, true);
    QSignalSpy ticks(share, &DlgShareToolAnnotateMenu::sigCheckedAnnonateOrShareMenu);
    share->CheckBox1()->click();
    ASSERT_EQ(ticks.count(), 1);
    EXPECT_TRUE(ticks.at(0).at(0).toBool());
    EXPECT_FALSE(ticks.at(0).at(1).toBool()) << "the unchanged tick goes along";
    EXPECT_FALSE(tool->IsShareMenuOn()) << "the bar's record of the open menu is cleared";
    EXPECT_TRUE(CGlobal::Instance().GetShareAudio());
    EXPECT_FALSE(CGlobal::Instance().GetSmoothFirst());

    DlgShareToolAnnotateMenu* annotate = tool->AnnotateMenu();
    // With both ticked, the first click clears box 1 and gives edit control 0, the second sets it
    // again and gives 2. The editor name stays 1 because box 2 is not touched.
    annotate->SetCheckedMenu1(true);
    annotate->SetCheckedMenu2(true);
    annotate->CheckBox1()->click();
    EXPECT_EQ(hub->m_iEditControl, 0);
    EXPECT_EQ(hub->m_iEditorName, 1);
    annotate->CheckBox1()->click();
    EXPECT_EQ(hub->m_iEditControl, 2);
}

TEST_F(ShareBarsTest, OneOptionMenuAndTheSharersEditControl)
{
    // Lives on the stack with the tool bar as parent. It is destroyed first and takes itself off
    // the parent's child list, so it is not deleted twice.
    DlgShareToolAnnotateMenu menu(tool);
    // An empty first text leaves a menu of one row.
    menu.SetMenuText(QString(), QStringLiteral("only"));
    EXPECT_EQ(menu.height(), 48);
    // The menu is not shown here, so isVisible would be false for both boxes. isVisibleTo tells
    // whether the box would appear once the menu does.
    EXPECT_FALSE(menu.CheckBox1()->isVisibleTo(&menu));
    EXPECT_EQ(menu.CheckBox2()->pos(), QPoint(16, 14));

    // Only the whole numbers 0 and 2 are taken over. The value 1, the string "0", a missing key
    // and text that is no JSON object leave the old value alone. The first two rows start from the
    // opposite value, so a call that does nothing would fail them.
    const struct {
        const char* json;
        int start, expected;
    } table[] = {
        {R"({"current_edit_control":0})", 2, 0}, {R"({"current_edit_control":2})", 0, 2},
        {R"({"current_edit_control":1})", 2, 2}, {R"({"current_edit_control":"0"})", 2, 2},
        {R"({"editor_name":1})", 2, 2},          {"", 2, 2},
        {"not json", 0, 0},                      {"null", 0, 0},
    };
    for (const auto& row : table) {
        hub->m_iEditControl = row.start;
        menu.OnUpdateSwitchStates(QString::fromUtf8(row.json), QStringLiteral("u1"));
        EXPECT_EQ(hub->m_iEditControl, row.expected) << row.json;
    }
    // The hub outlives this test and TearDown does not touch this value, so it is set back by
    // hand.
    hub->m_iEditControl = 2;
}

TEST(ShareMoreMenuRowsTest, RowsAndHeightsByState)
{
    using Menu = DlgShareToolMoreMenu;
    Menu::State attendee;
    attendee.role = 3;
    // Reduces the rows to their item numbers, in order, so that one comparison covers both
    // selection and sequence.
    const auto items = [](const Menu::State& s) {
        std::vector<int> out;
        for (const Menu::Row& r : Menu::VisibleRows(s))
            out.push_back(r.item);
        return out;
    };
    EXPECT_EQ(items(attendee), (std::vector<int>{Menu::ItemInvite, Menu::ItemChat, Menu::ItemLayout,
                                                 Menu::ItemMeetingSet, Menu::ItemLocalRecord, Menu::ItemAudioSet,
                                                 Menu::ItemVideoSet, Menu::ItemEndMeeting}));
    // The height grows by 36 a row. It fits margins of 8, rows of 32 and gaps of 4: 8 + 8 * 32 + 7
    // * 4 + 8 = 300, and 8 + 11 * 32 + 10 * 4 + 8 = 408 for the host below.
    EXPECT_EQ(Menu::MenuHeight(int(Menu::VisibleRows(attendee).size())), 300);

    Menu::State host;
    host.role = 1;
    host.showSubTitle = true;
    host.creatorSameAccount = true;
    EXPECT_EQ(Menu::VisibleRows(host).size(), 11u);
    EXPECT_EQ(Menu::MenuHeight(11), 408);

    // In a group discussion the invite row is left out, so chat moves to the top.
    Menu::State group = attendee;
    group.inGroupDiscussion = true;
    EXPECT_EQ(items(group).front(), Menu::ItemChat);

    Menu::State v2 = host;
    v2.v2Subtitle = true;
    v2.translationRight = true;
    v2.summaryRight = true;
    std::vector<int> v2Items = items(v2);
    EXPECT_EQ(std::count(v2Items.begin(), v2Items.end(), Menu::ItemSubtitle), 0) << "V2 replaces the subtitles row";
    EXPECT_EQ(std::count(v2Items.begin(), v2Items.end(), Menu::ItemAISummary), 1);
    // The summary right stays set and only the role changes, which shows that the right alone is
    // not enough.
    v2.role = 2;
    v2Items = items(v2);
    EXPECT_EQ(std::count(v2Items.begin(), v2Items.end(), Menu::ItemAISummary), 0) << "AI summary needs the host";

    // An attendee gets the check-in row only once a sign-in has started; the plain attendee list
    // above has none.
    Menu::State signIn = attendee;
    signIn.localStartSignIn = true;
    v2Items = items(signIn);
    EXPECT_EQ(std::count(v2Items.begin(), v2Items.end(), Menu::ItemCheckIn), 1);
}

TEST(ShareMoreMenuRowsTest, CaptionsFollowTheState)
{
    using Menu = DlgShareToolMoreMenu;
    // Gives an empty string if the row is not shown, so each comparison below also proves that the
    // row is there.
    const auto caption = [](const Menu::State& s, int item) {
        for (const Menu::Row& r : Menu::VisibleRows(s))
            if (r.item == item)
                return r.caption;
        return QString();
    };
    Menu::State s;
    s.role = 1;
    // The caption and summary rows depend on these rights, so they are set before the texts can be
    // looked up.
    s.v2Subtitle = s.translationRight = s.summaryRight = true;
    s.helpEntry = true;
    EXPECT_EQ(caption(s, Menu::ItemCheckIn), QStringLiteral("发起签到"));
    EXPECT_EQ(caption(s, Menu::ItemV2Subtitle), QStringLiteral("开启字幕"));
    EXPECT_EQ(caption(s, Menu::ItemAISummary), QStringLiteral("AI总结"));
    EXPECT_EQ(caption(s, Menu::ItemHelp), QStringLiteral("请求帮助"));
    // Turns each state round on the same object; the rows stay and only their texts change.
    s.startCheckIn = false;
    s.openV2Subtitle = s.openAISummary = s.askHelp = true;
    EXPECT_EQ(caption(s, Menu::ItemCheckIn), QStringLiteral("查看签到"));
    EXPECT_EQ(caption(s, Menu::ItemV2Subtitle), QStringLiteral("关闭字幕"));
    EXPECT_EQ(caption(s, Menu::ItemAISummary), QStringLiteral("关闭AI总结"));
    EXPECT_EQ(caption(s, Menu::ItemHelp), QStringLiteral("取消帮助"));
}

TEST_F(ShareBarsTest, MoreMenuReleaseEmitsTheRowAndCloses)
{
    SetRole(3);
    StartOwnShare();
    emit tool->sigShowToolBar(true);
    ClickTool(Centre(Bar::AreaMore));
    ASSERT_TRUE(more->isVisible());
    // The expected height comes from the rows of the current state and not from a fixed number, so
    // it holds whatever else that state switches on.
    EXPECT_EQ(more->height(), DlgShareToolMoreMenu::MenuHeight(int(DlgShareToolMoreMenu::VisibleRows(
                                  DlgShareToolMoreMenu::CurrentState()).size())));
    QSignalSpy chat(more, &DlgShareToolMoreMenu::sigShareToolMoreMenuClickChat);
    QSignalSpy layout(more, &DlgShareToolMoreMenu::sigShareToolMoreMenuClickLayout);
    const QRect chatRow = more->ItemRect(DlgShareToolMoreMenu::ItemChat);
    ASSERT_FALSE(chatRow.isEmpty());
    // Only a release is sent: the menu acts on it without having seen a press.
    QTest::mouseRelease(more, Qt::LeftButton, Qt::NoModifier, chatRow.center());
    EXPECT_EQ(chat.count(), 1);
    EXPECT_FALSE(more->isVisible());
    EXPECT_FALSE(tool->IsMoreMenuOn());

    ClickTool(Centre(Bar::AreaMore));
    ASSERT_TRUE(more->isVisible());
    QTest::mouseRelease(more, Qt::LeftButton, Qt::NoModifier, QPoint(60, 3)); // the top margin
    EXPECT_FALSE(more->isVisible());
    ClickTool(Centre(Bar::AreaMore));
    ASSERT_TRUE(more->isVisible());
    // The first row covers y 8 to 39, so 41 lies in the gap below it. As in the margin, the menu
    // closes and emits nothing; the chat count of 1 is still from the first release.
    QTest::mouseRelease(more, Qt::LeftButton, Qt::NoModifier, QPoint(60, 8 + 32 + 1)); // between rows
    EXPECT_EQ(chat.count(), 1);
    EXPECT_EQ(layout.count(), 0);
    EXPECT_FALSE(more->isVisible());
}

// The room shows the bars while it shares and feeds the tip bar's counters.
class RoomShareBarsTest : public ControllerTest {
protected:
    // The recorder is in place before the room is built and is released after it, so the room has
    // it for its whole life.
    void SetUp() override
    {
        ControllerTest::SetUp();
        GiveAnonymousSession();
        rtc = std::make_unique<RecordingRtc>();
        QGlobalData::Instance()->CreateMyVideoCtrl();
        room = std::make_unique<MeetingRoomDialog>();
        room->InitChildDlg();
        room->show();
    }
    // The room goes first, while the objects it works with still exist. After that the shared
    // state is cleared, since the bars and the share manager outlive the room.
    void TearDown() override
    {
        room.reset();
        rtc.reset();
        ShareManager::GetInstance().Reset();
        QGlobalData::Instance()->SetMySelfShare(false);
        DlgShareTipBar::GetInstance()->ResetCount();
        ControllerTest::TearDown();
    }
    // Declared before the room, so even without the resets above it would be destroyed after it.
    std::unique_ptr<RecordingRtc> rtc;
    std::unique_ptr<MeetingRoomDialog> room;
};

TEST_F(RoomShareBarsTest, OwnShareShowsTheTipBarAndItsEndHidesBothBars)
{
    DlgShareTipBar* tip = DlgShareTipBar::GetInstance();
    ASSERT_FALSE(tip->isVisible());
    // Calls the room's slot directly, as if the source dialog had confirmed a screen, so the room
    // itself has to show the bar.
    room->share_slotSelectShareSourceConfirm(ShareManager::ShareScreen, 0);
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->TipText(), QStringLiteral("您当前正在共享"));
    emit MeetingRoomDialogTestAccess::GetChatWidget(*room)->sigHadRecvMessage();
    EXPECT_EQ(tip->MsgNum(), 1) << "a chat message while the panel is hidden";
    // The tool bar has to be visible first, or the check that the share's end hides it would prove
    // nothing.
    emit DlgShareToolBar::GetInstance()->sigShowToolBar(true);
    ASSERT_TRUE(DlgShareToolBar::GetInstance()->isVisible());
    room->ResetShareState();
    EXPECT_FALSE(tip->isVisible());
    EXPECT_FALSE(DlgShareToolBar::GetInstance()->isVisible());
}

TEST_F(RoomShareBarsTest, ARoomThatGoesLeavesNoBars)
{
    room->share_slotSelectShareSourceConfirm(ShareManager::ShareScreen, 0);
    ASSERT_TRUE(DlgShareTipBar::GetInstance()->isVisible());
    // Destroys the room in the middle of a share, without ending the share first. The tip bar is
    // not owned by the test's room pointer and would stay on screen if the room did not hide it.
    // TearDown then resets an empty pointer, which does nothing.
    room.reset();
    EXPECT_FALSE(DlgShareTipBar::GetInstance()->isVisible());
}

} // namespace
