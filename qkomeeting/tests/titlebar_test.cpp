// The room's title bar and its network card, the countdown tag and the
// minimised room window.
#include "loginwidgets.h"
#include "meetingroomdialogaccess.h"
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"
#include "meetingroommindialog.h"
#include "meetingroomscreentimetag.h"
#include "popnetinfodlg.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "windowtitlewidget.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sdksignal.h>
#include <platform/time.h>
#include <platform/overrides.h>

#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A tick source the test moves; restored at the end.
class TickTest : public ::testing::Test {
protected:
    // The lambda captures the fixture and reads the member at each call, so a test moves time just
    // by assigning tick.
    void SetUp() override { platform::OverrideTickSource([this] { return tick; }); }
    // The lambda points into the fixture, so it has to be taken out before the fixture is
    // destroyed.
    void TearDown() override { platform::OverrideTickSource({}); }
    uint64_t tick = 5000000;
};

// The bar reads process-wide singletons, so each test starts and ends with them at neutral values.
// The base class installs the tick source first, the globals follow, and the bar is built last so
// that it never sees values left by another test.
class TitleBarTest : public TickTest {
protected:
    void SetUp() override
    {
        TickTest::SetUp();
        // -1 stands for "no time base yet"; 0 would be a valid tick.
        QGlobalData::Instance()->m_i64FreeMeetingTick = -1;
        QGlobalData::Instance()->m_i64FreeMeetingElapsed = 0;
        CKoSignalHelper::GetInstance().m_bInGroupDiscussion = false;
        bar = std::make_unique<WindowTitleWidget>();
    }
    void TearDown() override
    {
        // The bar goes first, while the tick source and the globals it reads are still in place.
        bar.reset();
        CKoSignalHelper::GetInstance().m_bInGroupDiscussion = false;
        CGlobal& g = CGlobal::Instance();
        g.m_iDiscussRemainSeconds = -1;
        g.m_iDiscussSecondRemainSeconds = -1;
        g.m_iDiscussSeconds = 0;
        QGlobalData::Instance()->m_i64FreeMeetingTick = -1;
        TickTest::TearDown();
    }
    std::unique_ptr<WindowTitleWidget> bar;
};

// The text is the run time at entry plus the ticks since the base: 3725000 ms is 1 h 2 min 5 s,
// and 61000 ms later it reads 01:03:06. Hours neither wrap at 24 nor stop at two digits, as
// 360000000 ms gives 100:00:00.
TEST_F(TitleBarTest, ClockCountsFromTheMeetingsRunTimeAtEntry)
{
    struct Case {
        int64_t runTimeMs;
        uint64_t baseTick;
        uint64_t later;
        const char* text;
    };
    const Case cases[] = {
        {0, 5000000, 0, "00:00:00"},
        {0, 5000000, 3000, "00:00:03"},
        {3725000, 5000000, 0, "01:02:05"},
        {3725000, 5000000, 61000, "01:03:06"},
        {360000000, 5000000, 0, "100:00:00"},
        // Past 2^32 ms of uptime the clock goes on counting.
        {0, (uint64_t(1) << 32) - 2000, 5000, "00:00:05"},
    };
    for (const Case& c : cases) {
        // Dropping the base makes each row start afresh; otherwise the first row's base would be
        // carried into the rows after it.
        QGlobalData::Instance()->m_i64FreeMeetingTick = -1;
        QGlobalData::Instance()->m_i64FreeMeetingElapsed = c.runTimeMs;
        tick = c.baseTick;
        bar->slotTimeout(); // no time base yet: this tick becomes it
        tick = c.baseTick + c.later;
        // The second call measures against the base the first one stored. With a single call the
        // difference would be zero and just the run time would show.
        bar->slotTimeout();
        EXPECT_EQ(bar->DurationText(), QString::fromLatin1(c.text)) << c.runTimeMs << "+" << c.later;
        EXPECT_TRUE(bar->IsDurationShown());
    }
    EXPECT_EQ(WindowTitleWidget::FormatDuration(0), QStringLiteral("00:00:00"));
}

// A value of 0 or more in the first counter decides alone, even when it is 0 and hides the
// display: {0, 30, 7} shows nothing although 30 seconds stand in the second. -1 passes the choice
// on to the second counter, and when both are -1 the seconds spent in the group are shown. 125
// seconds read 00:02:05.
TEST_F(TitleBarTest, DiscussionCounterPrecedence)
{
    // This flag makes slotTimeout() take the discussion counters instead of the meeting clock; the
    // rows below never touch the tick.
    CKoSignalHelper::GetInstance().m_bInGroupDiscussion = true;
    struct Case {
        int remain, second, inGroup;
        const char* text; // nullptr: hidden
    };
    const Case cases[] = {
        {125, 30, 7, "00:02:05"}, {0, 30, 7, nullptr},  {-1, 30, 7, "00:00:30"},
        {-1, 0, 7, nullptr},      {-1, -1, 7, "00:00:07"}, {-1, -1, 3600, "01:00:00"},
    };
    CGlobal& g = CGlobal::Instance();
    for (const Case& c : cases) {
        g.m_iDiscussRemainSeconds = c.remain;
        g.m_iDiscussSecondRemainSeconds = c.second;
        g.m_iDiscussSeconds = c.inGroup;
        bar->slotTimeout();
        EXPECT_EQ(bar->IsDurationShown(), c.text != nullptr) << c.remain << " " << c.second;
        // A hidden display has no expected text, so whatever its label still holds is left
        // unchecked.
        if (c.text) {
            EXPECT_EQ(bar->DurationText(), QString::fromLatin1(c.text));
        }
    }
}

// A plain meeting puts a caption before the number, while a group name is shown as it is. Start
// type 1 outranks both: the discussion flag is still set in the last step, yet the theme appears
// and the string passed in is ignored.
TEST_F(TitleBarTest, MeetingNumberGroupNameOrTheme)
{
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    signal.SetCurrentMeetingTheme("周会");
    bar->SetMeetingTitle(QStringLiteral("912345678"));
    EXPECT_EQ(bar->MeetingNumberText(), QStringLiteral("会议号：912345678"));
    signal.m_bInGroupDiscussion = true;
    bar->SetMeetingTitle(QStringLiteral("讨论组 1"));
    EXPECT_EQ(bar->MeetingNumberText(), QStringLiteral("讨论组 1"));
    // The fixture does not reset this static, so the test saves it and puts it back itself. The
    // checks in between are EXPECTs, which do not leave the function early, so the restore is
    // reached even after a failed one.
    const int startType = CGlobal::m_startType;
    CGlobal::m_startType = 1;
    bar->SetMeetingTitle(QStringLiteral("912345678"));
    EXPECT_EQ(bar->MeetingNumberText(), QStringLiteral("周会"));
    CGlobal::m_startType = startType;
    signal.SetCurrentMeetingTheme("");
}

TEST_F(TitleBarTest, WindowStatesAndTheirSignals)
{
    QSignalSpy maximize(bar.get(), &WindowTitleWidget::sigMeetingRoomMaximize);
    QSignalSpy normal(bar.get(), &WindowTitleWidget::sigMeetingRoomNormal);
    QSignalSpy raise(QGlobalData::Instance(), &QGlobalData::sigReiseMeetingRoom);
    QSignalSpy close(bar.get(), &WindowTitleWidget::sigMeetingClose);
    QSignalSpy minimize(bar.get(), &WindowTitleWidget::sigMeetingRoomMinimize);
    bar->show();
    bar->Button("pushButtonMaximize")->click();
    EXPECT_TRUE(bar->IsMaximized());
    // The frame has rounded corners in the normal state and loses them when maximised, so the
    // style sheet has to be rewritten on each toggle.
    EXPECT_FALSE(bar->Frame()->styleSheet().contains(QStringLiteral("border-top-left-radius:10px")));
    bar->Button("pushButtonMaximize")->click();
    EXPECT_FALSE(bar->IsMaximized());
    EXPECT_TRUE(bar->Frame()->styleSheet().contains(QStringLiteral("border-top-left-radius:10px")));
    EXPECT_EQ(maximize.count(), 1);
    EXPECT_EQ(normal.count(), 1);
    // The two clicks together raise this hub signal once, with false. ASSERT is needed because the
    // next line indexes the first entry.
    ASSERT_EQ(raise.count(), 1);
    EXPECT_FALSE(raise[0][0].toBool());
    bar->onClickMacBtn(0, nullptr);
    bar->onClickMacBtn(1, nullptr);
    // An unknown button index must be ignored: after three calls there is still one close and one
    // minimise.
    bar->onClickMacBtn(7, nullptr);
    EXPECT_EQ(close.count(), 1);
    EXPECT_EQ(minimize.count(), 1);

    // A double click on the bar toggles, except in full screen.
    QTest::mouseDClick(bar->Frame(), Qt::LeftButton);
    // The two clicks above left the bar in the normal state, so this double click maximises it and
    // makes the second maximise signal.
    EXPECT_TRUE(bar->IsMaximized());
    bar->SetFullScreenState();
    EXPECT_TRUE(bar->Button("pushButtonClose")->isHidden());
    // Full screen keeps IsMaximized() true, so a toggle here would show up as false. The count
    // below stays at 2, which proves that no further maximise signal went out either.
    QTest::mouseDClick(bar->Frame(), Qt::LeftButton);
    EXPECT_TRUE(bar->IsMaximized());
    EXPECT_EQ(maximize.count(), 2);
}

// Levels 1, 3 and 5 map to an icon with their own number; values outside the scale, above or
// below, fall back to the loading icon instead of naming an image by that value.
TEST_F(TitleBarTest, SignalIconsByLevel)
{
    const std::pair<int, const char*> cases[] = {
        {1, ":/Image/signal/NetLevel_1.png"}, {3, ":/Image/signal/NetLevel_3.png"},
        {5, ":/Image/signal/NetLevel_5.png"}, {6, ":/Image/signal/NetLevel_Loading.png"},
        {-2, ":/Image/signal/NetLevel_Loading.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowTitleWidget::NetLevelIcon(c.first), QString::fromLatin1(c.second)) << c.first;
    // Without an engine the level is unknown (0): the icon stays.
    bar->UpdateNetStatus();
    // The bar starts at level 5, and an unknown level must not overwrite it.
    EXPECT_EQ(bar->LastNetLevel(), 5);
    EXPECT_EQ(bar->SignalIconPath(), QStringLiteral(":/Image/signal/NetLevel_5.png"));
    bar->SetConnectionLost(true);
    // The signal button and the spinner swap places, one hidden while the other is not. isHidden()
    // gives a child's own state; the bar is never shown in this test, so isVisible() would be
    // false for both throughout.
    EXPECT_TRUE(bar->Button("pushButtonSignal")->isHidden());
    EXPECT_FALSE(bar->Spinner()->isHidden());
    bar->SetConnectionLost(false);
    EXPECT_FALSE(bar->Button("pushButtonSignal")->isHidden());
    EXPECT_TRUE(bar->Spinner()->isHidden());
}

TEST_F(TitleBarTest, NetworkCardShowsTheStatistics)
{
    PopNetInfoDlg* card = bar->NetInfoPopup();
    ASSERT_NE(card, nullptr);
    // Labels are found by object name, so renaming one in the card breaks this lookup at run time,
    // not at compile time.
    auto text = [&](const char* name) { return card->findChild<QLabel*>(QLatin1String(name))->text(); };
    // A reference to the hub's own record: the writes below change what the card reads at its next
    // refresh.
    stNetStats& stats = QGlobalData::Instance()->m_stNetStats;
    stats = stNetStats{};
    bar->Button("pushButtonSignal")->click();
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(text("lbTitle"), QStringLiteral("网络连接断开"));
    EXPECT_EQ(text("lbDelay"), QStringLiteral("0 ms"));
    EXPECT_EQ(text("lbUp"), QStringLiteral("0%"));
    EXPECT_EQ(text("lbDown"), QStringLiteral("0%"));
    // Index 0 tells whether the link is up, 1 is the delay in ms, 4 and 5 are the up and down
    // percentages. With all of them zero the title reports a broken connection.
    stats.values[0] = 1;
    stats.values[1] = 48;
    stats.values[4] = 3;
    stats.values[5] = 12;
    // The card is already open, so it is asked to read the changed record again.
    bar->RefreshNetInfoPopup();
    EXPECT_EQ(text("lbTitle"), QStringLiteral("网络连接正常"));
    EXPECT_EQ(text("lbDelay"), QStringLiteral("48 ms"));
    EXPECT_EQ(text("lbUp"), QStringLiteral("3%"));
    EXPECT_EQ(text("lbDown"), QStringLiteral("12%"));

    QSignalSpy quality(bar.get(), &WindowTitleWidget::sigBtnQosMonitorClicked);
    card->findChild<QPushButton*>(QStringLiteral("btnQosMonitor"))->click();
    EXPECT_EQ(quality.count(), 1);
    EXPECT_FALSE(card->isVisible());
    // The quality button has just closed the card, and the next step needs it open to see the
    // second button close it too.
    card->ShowDlg();
    QSignalSpy check(QGlobalData::Instance(), &QGlobalData::sigNetCheck);
    card->findChild<QPushButton*>(QStringLiteral("btnNetDetect"))->click();
    EXPECT_FALSE(card->isVisible());
    // The card hides within the click, but the signal follows later from the event loop. Whoever
    // answers it therefore finds the card already gone from the screen.
    EXPECT_EQ(check.count(), 0);
    EXPECT_TRUE(SpinUntil([&] { return check.count() == 1; }));
    EXPECT_EQ(check[0][0].value<QWidget*>(), card);
    // The record outlives the test and TearDown() does not clear it.
    stats = stNetStats{};
}

// ---- countdown tag -----------------------------------------------------------------

class TimeTagTest : public TickTest {
protected:
    void SetUp() override
    {
        TickTest::SetUp();
        QGlobalData* hub = QGlobalData::Instance();
        hub->m_i64TimingStartTick = 1000000;
        // 30 minutes are 1800000 ms, so the countdown ends at tick 2800000. The fixture's initial
        // tick of 5000000 already lies past that end.
        hub->m_iCountdown = 30 * 60 * 1000;
        hub->m_bTimingStarted = true;
        // Built last, so that the tag finds a running countdown in the hub.
        tag = std::make_unique<MeetingRoomScreenTimeTag>();
    }
    void TearDown() override
    {
        tag.reset();
        QGlobalData* hub = QGlobalData::Instance();
        hub->m_bTimingStarted = false;
        hub->m_iCountdown = -1;
        hub->m_i64TimingStartTick = 0;
        TickTest::TearDown();
    }
    std::unique_ptr<MeetingRoomScreenTimeTag> tag;
};

// FaceAt() takes the tick as an argument, so these rows need neither the timer nor the fixture's
// tick. 3723000 ms past the end is 1 h 2 min 3 s. From 99 hours over, the time is held at 99:59:59
// and moves into the caption, leaving the numbers empty.
TEST_F(TimeTagTest, RemainingAndOvertimeTexts)
{
    const uint64_t start = 1000000;
    const int64_t length = 30 * 60 * 1000;
    struct Case {
        int64_t elapsed;
        bool overtime;
        const char* caption;
        const char* numbers;
    };
    const Case cases[] = {
        {10 * 60 * 1000, false, "剩余时间: ", "00时20分00秒"},
        {0, false, "剩余时间: ", "00时30分00秒"},
        {length + 1000, true, "已超时: ", "00时00分01秒"},
        {length + 3723000, true, "已超时: ", "01时02分03秒"},
        {length + 99LL * 3600 * 1000, true, "已超时: 99时59分59秒", ""},
    };
    for (const Case& c : cases) {
        // The caption follows this flag, which the test sets by hand since no timer runs to do it.
        tag->SetOvertime(c.overtime);
        const MeetingRoomScreenTimeTag::Face face = tag->FaceAt(start + uint64_t(c.elapsed));
        EXPECT_EQ(face.caption, QString::fromUtf8(c.caption)) << c.elapsed;
        EXPECT_EQ(face.numbers, QString::fromUtf8(c.numbers)) << c.elapsed;
    }
}

// A blink empties the numbers. The change does not fall on the same millisecond of every second:
// at 8500 ms they are back, at 7500 ms they are still gone and return at 7499 ms. Keep both edges
// when changing the rounding.
TEST_F(TimeTagTest, TheLastTenSecondsBlink)
{
    // The same end as the fixture's, tick 2800000; 9000 ms remaining is tick 2791000.
    const uint64_t end = 1000000 + 30 * 60 * 1000;
    // remaining ms -> numbers shown
    const std::pair<int, bool> steps[] = {
        {9000, false}, {8600, false}, {8501, false}, {8500, true}, {8100, true},
        {7999, true},  {7700, false}, {7500, false}, {7499, true},  {6998, true}, {6600, false},
    };
    for (const auto& s : steps)
        EXPECT_EQ(!tag->FaceAt(end - uint64_t(s.first)).numbers.isEmpty(), s.second) << s.first;
}

TEST_F(TimeTagTest, WidthFollowsOvertimeAndTheRoomIsTold)
{
    QSignalSpy width(tag.get(), &MeetingRoomScreenTimeTag::sigScreenTimeTagWidthChange);
    EXPECT_EQ(tag->width(), 183);
    tag->SetOvertime(true);
    EXPECT_EQ(tag->width(), 169);
    // Setting the same state again changes no width and must send no signal, so the count stays at
    // 1.
    tag->SetOvertime(true);
    EXPECT_EQ(width.count(), 1);
    tag->SetOvertime(false);
    EXPECT_EQ(tag->width(), 183);
    EXPECT_EQ(width.count(), 2);
}

TEST_F(TimeTagTest, StartShowsStopHidesAndTheTimerEnds)
{
    QSignalSpy width(tag.get(), &MeetingRoomScreenTimeTag::sigScreenTimeTagWidthChange);
    // The tag is put into overtime first, so that the start signal has something to undo. Clearing
    // the spy then drops the width change this caused, and the count checked later belongs to the
    // start alone.
    tag->SetOvertime(true);
    width.clear();
    emit QGlobalData::Instance()->sigMeetingTimeStart();
    EXPECT_TRUE(tag->isVisible());
    // The start goes back to the normal width even though the tick is already past the end;
    // overtime is judged later, when the timer fires.
    EXPECT_EQ(tag->width(), 183);
    EXPECT_TRUE(tag->IsTimerRunning());
    EXPECT_GE(width.count(), 1);
    // One second after the end the next tick turns it red.
    tick = 1000000 + 30 * 60 * 1000 + 1000;
    EXPECT_TRUE(SpinUntil([&] { return tag->IsOvertime(); }));
    EXPECT_EQ(tag->width(), 169);
    QGlobalData::Instance()->m_bTimingStarted = false;
    emit QGlobalData::Instance()->sigMeetingTimeStop();
    EXPECT_FALSE(tag->isVisible());
    // Hiding happens within the signal, while the timer may stop a little later, hence the wait.
    EXPECT_TRUE(SpinUntil([&] { return !tag->IsTimerRunning(); }));
    // grab() renders a hidden widget too, so the paint code also runs in the stopped state.
    const QImage painted = tag->grab().toImage();
    EXPECT_FALSE(painted.isNull());
}

// ---- minimised room ----------------------------------------------------------------------

TEST(MinDialogTest, ButtonsFlipTheirLookAndFoldingHidesTheVideo)
{
    MeetingRoomMinDialog dlg;
    auto button = [&](const char* name) { return dlg.findChild<QPushButton*>(QLatin1String(name)); };
    // Microphone and camera both start switched on, so the first click turns them off. The style
    // property is "unactive" for off and empty for on.
    button("pushButton_microphone")->click();
    EXPECT_FALSE(dlg.IsMicrophoneOn());
    EXPECT_EQ(button("pushButton_microphone")->property("css").toString(), QStringLiteral("unactive"));
    button("pushButton_microphone")->click();
    EXPECT_TRUE(dlg.IsMicrophoneOn());
    EXPECT_TRUE(button("pushButton_microphone")->property("css").toString().isEmpty());
    button("pushButton_camera")->click();
    EXPECT_EQ(button("pushButton_camera")->property("css").toString(), QStringLiteral("unactive"));
    // Setting the state from code has to update the button's look just as a click does.
    dlg.SetCameraOn(true);
    EXPECT_TRUE(button("pushButton_camera")->property("css").toString().isEmpty());

    dlg.show();
    button("pushButton_fold")->click();
    EXPECT_TRUE(dlg.IsFolded());
    EXPECT_TRUE(dlg.VideoArea()->isHidden());
    EXPECT_EQ(button("pushButton_fold")->property("css").toString(), QStringLiteral("unactive"));
    EXPECT_EQ(dlg.findChild<QWidget*>(QStringLiteral("widget_toolbar"))->property("css").toString(),
              QStringLiteral("simple"));
    button("pushButton_fold")->click();
    EXPECT_FALSE(dlg.VideoArea()->isHidden());
    EXPECT_TRUE(button("pushButton_fold")->property("css").toString().isEmpty());
    // Unfolding has to bring back the full size, not just the video area.
    EXPECT_EQ(dlg.size(), QSize(240, 179));
}

TEST(MinDialogTest, OnlyTheLeftButtonDragsButEveryReleaseIsReported)
{
    MeetingRoomMinDialog dlg;
    dlg.move(100, 100);
    dlg.show();
    QSignalSpy clicked(QGlobalData::Instance(), &QGlobalData::sigMainWndClicked);
    // Local and global positions are both filled in, so a handler may use either. In a move event
    // the button is NoButton and the held set names it; in a release it is the other way round.
    auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(dlg.mapFromGlobal(global)), QPointF(global), button, held, Qt::NoModifier);
        QApplication::sendEvent(&dlg, &e);
    };
    const QPoint start = dlg.pos();
    send(QEvent::MouseButtonPress, start + QPoint(10, 10), Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseMove, start + QPoint(40, 30), Qt::NoButton, Qt::RightButton);
    send(QEvent::MouseButtonRelease, start + QPoint(40, 30), Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(dlg.pos(), start);
    // The right button moved nothing, yet its release is still reported.
    EXPECT_EQ(clicked.count(), 1);
    send(QEvent::MouseButtonPress, start + QPoint(10, 10), Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, start + QPoint(40, 30), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start + QPoint(40, 30), Qt::LeftButton, Qt::NoButton);
    // The window moves by the pointer's way from press to last move: from (10, 10) to (40, 30) is
    // (30, 20).
    EXPECT_EQ(dlg.pos(), start + QPoint(30, 20));
    EXPECT_EQ(clicked.count(), 2);
}

TEST(MinDialogTest, RaiseHandButtonReportsItsClick)
{
    MeetingroomRaiseHandWgt hand;
    QSignalSpy clicked(&hand, &MeetingroomRaiseHandWgt::raiseHandWgtClicked);
    hand.findChild<QPushButton*>(QStringLiteral("raiseHandButton"))->click();
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(hand.size(), QSize(46, 39));
}

} // namespace

namespace {

// ---- the room's lock icons and side column ------------------------------------------

class RoomSideTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        room = new MeetingRoomDialog;
        room->InitSubtitleSlotMap();
        room->InitSubtitleSlotMap(); // once is enough; a second call adds nothing
    }
    void TearDown() override
    {
        // If the room was already deleted during a test, the QPointer is null and the delete does
        // nothing.
        delete room.data();
        QGlobalData::Instance()->m_bMeetingLock = false;
    }
    QPointer<MeetingRoomDialog> room;
};

TEST_F(RoomSideTest, LockIconsFollowTheLockAndTheTexts)
{
    const MeetingRoomDialog::Form& f = MeetingRoomDialogTestAccess::form(*room);
    room->show();
    // The flag is set before the signal goes out, so a slot that reads the hub instead of its
    // argument sees the new state.
    QGlobalData::Instance()->m_bMeetingLock = true;
    emit SDKSignal::GetInstance()->sigMeetingLock(true);
    QLabel* tab = MeetingRoomDialogTestAccess::TabLockIcon(*room);
    QLabel* title = MeetingRoomDialogTestAccess::TitleLockIcon(*room);
    ASSERT_TRUE(tab && title);
    EXPECT_FALSE(tab->isHidden());
    EXPECT_TRUE(title->isHidden()) << "the docked list shows only the tab's icon";
    const QFontMetrics m(f.pushButtonAttendee->font());
    // The icon sits at the text's width less two spaces plus 4; a text of 80 px with spaces of 8
    // px gives 76. Both come from the button's own font, so the check holds whatever font the
    // platform picks.
    EXPECT_EQ(tab->x(), m.horizontalAdvance(f.pushButtonAttendee->text()) - m.horizontalAdvance(QStringLiteral("  ")) + 4);
    EXPECT_EQ(tab->y(), f.pushButtonAttendee->height() / 2 - 8 + 1);
    QGlobalData::Instance()->m_bMeetingLock = false;
    emit SDKSignal::GetInstance()->sigMeetingLock(false);
    EXPECT_TRUE(tab->isHidden());
    EXPECT_TRUE(title->isHidden());
}

TEST_F(RoomSideTest, AFixedRoomKeepsItsSizeForTheSideColumn)
{
    room->show();
    room->slotShowMaximized();
    // Taken after slotShowMaximized(), since that call may itself change the geometry.
    const QRect before = room->geometry();
    const int minimum = MeetingRoomDialogTestAccess::MinRoomWidth(*room);
    room->ResizeRoomForSideWnd(true, true);
    // The minimum grows within the call, while the frame's minimum follows from the delayed step
    // below.
    EXPECT_EQ(room->minimumWidth(), minimum + 319);
    // The room's own step comes 10 ms later.
    ASSERT_TRUE(SpinUntil([&] { return MeetingRoomDialogTestAccess::form(*room).MeetingRoomDialogFrame->minimumWidth() == minimum - 100; }));
    // Only the grown minimum may widen it (the test screen is 800 px wide);
    // the room itself sets no new geometry.
    EXPECT_EQ(room->width(), std::max(before.width(), minimum + 319));
    EXPECT_EQ(room->height(), before.height());
    EXPECT_EQ(room->pos(), before.topLeft());
    room->ResizeRoomForSideWnd(false, true);
    // Closing takes off exactly what opening added; a remainder would pile up with every opening.
    EXPECT_EQ(room->minimumWidth(), minimum);
    room->ResizeRoomForSideWnd(true, false);
    EXPECT_EQ(room->minimumWidth(), minimum) << "nothing happens without resize";
}

} // namespace
