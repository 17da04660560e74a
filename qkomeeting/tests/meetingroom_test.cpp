// The meeting room window: its size rules, a fresh room's widget state, and
// the controller handing a joined meeting to a real room and removing it.
#include "controllerfixture.h"
#include "meetingroomdialogaccess.h"
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"
#include "quality/recordfloatbar.h"

#include "attendeemywidget.h"
#include "attendeewidget.h"
#include "dlglayoutselection.h"
#include "meetingmoresettingsaudiosettingdlg.h"
#include "meetingmoresettingsbasicsettingdlg.h"
#include "meetingroomsidewnd.h"
#include "quality/dlgqosmonitor.h"
#include "resizeablewindowwidget.h"
#include "thisclient.h"
#include "toolbarwidget.h"
#include "videosettingpopwindow.h"

#include "ckosignallistener.h"
#include "common/utility.h"
#include "qglobaldata.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>

#include <memory>

namespace {

// Neighbouring widths bracket the steps: 914 and 915, 1201 and 1202, 1282 and 1283, 1500 and 1501.
// The minimum can be wider than the screen itself, as 860 on a screen of 800 shows.
TEST(MeetingRoomSizeTest, MinimumSizeFollowsTheScreenWidth)
{
    struct Case {
        int screen, width, height;
    };
    const Case cases[] = {
        {800, 860, 526},   {914, 860, 526},   {915, 914, 560},   {1201, 914, 560},  {1202, 1024, 618},
        {1282, 1024, 618}, {1283, 1100, 654}, {1366, 1100, 654}, {1500, 1100, 654}, {1501, 1204, 718},
        {1920, 1204, 718}, {3840, 1204, 718},
    };
    for (const Case& c : cases) {
        const RoomMinSize s = MinRoomSizeForScreenWidth(c.screen);
        EXPECT_EQ(s.width, c.width) << c.screen;
        EXPECT_EQ(s.height, c.height) << c.screen;
    }
}

// The wide cases match 64 % of the area cut to whole pixels: 1920 gives 1228.8 and so 1228. For
// 1428 the share is 913.92, so the lower limit of 914 holds, and an area of 800 caps the bar at
// 800.
TEST(MeetingRoomSizeTest, FloatingToolBarIsAtLeast914ButNeverWiderThanTheArea)
{
    const std::pair<int, int> cases[] = {{800, 800}, {914, 914}, {1280, 914}, {1428, 914},
                                         {1430, 915}, {1920, 1228}, {2560, 1638}};
    for (const auto& c : cases)
        EXPECT_EQ(FloatToolBarWidth(c.first), c.second) << c.first;
}

// The edge numbers follow a grid of three rows: 1, 2, 3 along the top, 4 and 6 at the sides, 7, 8,
// 9 along the bottom, and 0 for no edge. A corner needs both coordinates within 12 pixels: (12,
// 12) is corner 1, but (13, 12) is already the top edge. The far side counts too, so x = 1000 is
// still an edge in a room 1000 wide, while -1 and 1001 lie outside.
TEST(MeetingRoomInputTest, EdgesAreFoundWithin12PixelsCornersFirst)
{
    const QSize room(1000, 600);
    struct Case {
        int x, y, edge;
        Qt::CursorShape shape;
    };
    const Case cases[] = {
        {0, 0, 1, Qt::SizeFDiagCursor},     {12, 12, 1, Qt::SizeFDiagCursor},  {13, 12, 2, Qt::SizeVerCursor},
        {12, 13, 4, Qt::SizeHorCursor},     {988, 0, 3, Qt::SizeBDiagCursor},  {1000, 12, 3, Qt::SizeBDiagCursor},
        {987, 5, 2, Qt::SizeVerCursor},     {1000, 600, 9, Qt::SizeFDiagCursor}, {988, 588, 9, Qt::SizeFDiagCursor},
        {0, 600, 7, Qt::SizeBDiagCursor},   {12, 588, 7, Qt::SizeBDiagCursor}, {995, 300, 6, Qt::SizeHorCursor},
        {3, 300, 4, Qt::SizeHorCursor},     {500, 4, 2, Qt::SizeVerCursor},    {500, 595, 8, Qt::SizeVerCursor},
        {500, 300, 0, Qt::ArrowCursor},     {13, 13, 0, Qt::ArrowCursor},      {987, 587, 0, Qt::ArrowCursor},
        {-1, 300, 0, Qt::ArrowCursor},      {1001, 300, 0, Qt::ArrowCursor},
    };
    for (const Case& c : cases) {
        const RoomResizeEdge e = RoomResizeEdgeAt(QPoint(c.x, c.y), room);
        EXPECT_EQ(e.edge, c.edge) << c.x << "," << c.y;
        EXPECT_EQ(e.shape, c.shape) << c.x << "," << c.y;
    }
}

// The room spans x from 100 to 1100. Dragging its right edge by 20 works with the cursor at 1120
// but not at 1090, where the cursor is still inside the old edge. Dragging the left edge by -30
// moves x to 70 and widens the room to 1030, so the right side stays in place.
TEST(MeetingRoomInputTest, EdgeDragsStopAboveTheMinimumAndWaitForTheCursor)
{
    const QRect g(100, 100, 1000, 600);
    // The result must stay strictly above this minimum: 1000 - 100 = 900 is refused and 901 is
    // accepted. A corner drag is refused as a whole when one side fails, so the width does not
    // grow while the height is stuck.
    const QSize min(900, 500);
    struct Case {
        const char* name;
        int edge;
        QPoint delta, cursor;
        QRect expected;
    };
    const Case cases[] = {
        {"right edge grows", 6, {20, 0}, {1120, 400}, {100, 100, 1020, 600}},
        {"right edge waits for the cursor to pass it", 6, {20, 0}, {1090, 400}, g},
        {"left edge grows to the left", 4, {-30, 0}, {70, 400}, {70, 100, 1030, 600}},
        {"left edge waits for the cursor", 4, {-30, 0}, {110, 400}, g},
        {"left edge shrinks", 4, {50, 0}, {150, 400}, {150, 100, 950, 600}},
        {"top edge grows up", 2, {0, -10}, {500, 90}, {100, 90, 1000, 610}},
        {"bottom edge grows", 8, {0, 25}, {500, 725}, {100, 100, 1000, 625}},
        {"bottom edge shrinks", 8, {0, -50}, {500, 650}, {100, 100, 1000, 550}},
        {"bottom-right corner", 9, {10, 10}, {1110, 710}, {100, 100, 1010, 610}},
        {"top-left corner", 1, {-10, -10}, {90, 90}, {90, 90, 1010, 610}},
        {"top-right corner", 3, {10, -10}, {1110, 90}, {100, 90, 1010, 610}},
        {"bottom-left corner", 7, {-10, 10}, {90, 710}, {90, 100, 1010, 610}},
        {"width may not reach the minimum", 6, {-100, 0}, {1000, 400}, g},
        {"one above the minimum is fine", 6, {-99, 0}, {1001, 400}, {100, 100, 901, 600}},
        {"height may not reach the minimum", 8, {0, -100}, {500, 600}, g},
        {"corner refused when one side is at the minimum", 9, {10, -100}, {1110, 600}, g},
        {"no edge, no change", 0, {10, 10}, {1110, 710}, g},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoomResizedGeometry(c.edge, g, c.delta, c.cursor, min), c.expected) << c.name;
}

// At 10:15:59.400 there are 600 ms left. Exactly on the minute the answer is a full 60000 and not
// 0, so a timer set with it does not fire at once.
TEST(MeetingRoomInputTest, WatermarkWaitsForTheNextWholeMinute)
{
    EXPECT_EQ(MsToNextWholeMinute(QTime(10, 15, 59, 400)), 600);
    EXPECT_EQ(MsToNextWholeMinute(QTime(10, 16, 0, 0)), 60000);
    EXPECT_EQ(MsToNextWholeMinute(QTime(10, 15, 59, 999)), 1);
    EXPECT_EQ(MsToNextWholeMinute(QTime(23, 59, 30, 250)), 29750);
}

// The gap must be more than 300 ms: after the notice at 10000, 10300 is refused and 10301 passes.
// Refused calls do not restart the wait: 10602 passes because it is 301 ms after 10301, although
// 10601 was refused just before. The creation time is no notice, so a call at that same moment
// passes.
TEST(MeetingRoomProtectTest, ScreenshotNoticesAreAtLeast300MsApart)
{
    ScreenshotNoticeGate gate(10000);
    const std::pair<qint64, bool> steps[] = {
        {10000, true}, // the first change always passes
        {10300, false}, // exactly 300 ms later
        {10301, true},  {10400, false}, {10601, false}, {10602, true}, {20000, true},
    };
    for (const auto& s : steps)
        EXPECT_EQ(gate.Pass(s.first), s.second) << s.first;
}

TEST(MeetingRoomStatesTest, GeometryRules)
{
    const QRect screen(0, 0, 1920, 1080);
    // A top above the screen comes down to it, with the minimum height + 1.
    EXPECT_EQ(NormalGeometryOnScreen(QRect(100, -40, 1300, 800), screen, 718), QRect(100, 0, 1300, 719));
    // A top exactly at the screen's top is not above it, so the height of 800 stays.
    EXPECT_EQ(NormalGeometryOnScreen(QRect(100, 0, 1300, 800), screen, 718), QRect(100, 0, 1300, 800));
    // This window starts below the top of its screen at 1080, so it is left alone even though its
    // height of 20 is far under the minimum. The rule repairs a top that is too high, not a small
    // size.
    EXPECT_EQ(NormalGeometryOnScreen(QRect(100, 1100, 20, 20), QRect(0, 1080, 1920, 1080), 718),
              QRect(100, 1100, 20, 20));
    // The top is compared with the window's own screen, which starts at 1000 here: 900 becomes
    // 1000 and the height becomes 618 + 1 = 619. The horizontal place and the width are kept.
    EXPECT_EQ(NormalGeometryOnScreen(QRect(2000, 900, 1300, 800), QRect(1920, 1000, 1280, 1024), 618),
              QRect(2000, 1000, 1300, 619));
    // Full screen reaches one pixel past the screen on each side, so 1920 by 1080 becomes 1922 by
    // 1082, starting at -1.
    EXPECT_EQ(FullScreenGeometry(screen), QRect(-1, -1, 1922, 1082));
    EXPECT_EQ(FullScreenGeometry(QRect(1920, 0, 1280, 1024)), QRect(1919, -1, 1282, 1026));
    // Halves are cut off: (1920 - 1205) / 2 = 357.5 gives 357, and (1080 - 719) / 2 = 180.5 gives
    // 180. On a second screen its own left edge is added, 1920 + 128 = 2048 in the next case.
    EXPECT_EQ(CentredGeometry(screen, QSize(1205, 719)), QRect(357, 180, 1205, 719));
    EXPECT_EQ(CentredGeometry(QRect(1920, 0, 1280, 1024), QSize(1024, 618)), QRect(2048, 203, 1024, 618));
}

// The test screen (800 × 600) is narrower than the room's minimum width, so
// widths are held by the minimum: places and heights are compared.
void ExpectPlaceAndHeight(const QRect& actual, const QRect& expected)
{
    EXPECT_EQ(actual.topLeft(), expected.topLeft());
    EXPECT_EQ(actual.height(), expected.height());
}

TEST(MeetingRoomStatesTest, LeavingFullScreenFromMaximisedEndsNormalAndCentred)
{
    MeetingRoomDialog room;
    room.show();
    room.InitRoom(stMsgContent(), false);
    // The normal geometry is read before any state change, because its size is what the room must
    // come back to at the end.
    const QRect normal = MeetingRoomDialogTestAccess::NormalGeometry(room);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(MeetingRoomDialogTestAccess::LayoutMargins(room), QMargins(8, 8, 8, 8));

    room.slotShowMaximized();
    EXPECT_TRUE(room.IsMaximizedState());
    EXPECT_EQ(MeetingRoomDialogTestAccess::LayoutMargins(room), QMargins(0, 0, 0, 0));
    ExpectPlaceAndHeight(room.geometry(), QGuiApplication::primaryScreen()->availableGeometry());

    MeetingRoomDialogTestAccess::Geometry(room).ToggleFullScreen();
    EXPECT_TRUE(room.IsFullScreenState());
    ExpectPlaceAndHeight(room.geometry(), FullScreenGeometry(screen));
    EXPECT_EQ(MeetingRoomDialogTestAccess::LayoutMargins(room), QMargins(0, 0, 0, 0));

    // The room was maximised when it entered full screen, yet leaving does not return it there:
    // both states are off, the size is the normal one and the place is the middle of the screen.
    MeetingRoomDialogTestAccess::Geometry(room).ToggleFullScreen();
    EXPECT_FALSE(room.IsFullScreenState());
    EXPECT_FALSE(room.IsMaximizedState());
    ExpectPlaceAndHeight(room.geometry(), CentredGeometry(screen, normal.size()));
    EXPECT_EQ(MeetingRoomDialogTestAccess::LayoutMargins(room), QMargins(8, 8, 8, 8));

    // The second way back leads straight from maximised to normal, without full screen between,
    // and must restore the same height and the margins of 8.
    room.slotShowMaximized();
    MeetingRoomDialogTestAccess::Geometry(room).ShowNormalState();
    EXPECT_FALSE(room.IsMaximizedState());
    EXPECT_EQ(room.geometry().height(), normal.height());
    EXPECT_EQ(MeetingRoomDialogTestAccess::LayoutMargins(room), QMargins(8, 8, 8, 8));
}

// The room's own show calls: the window system's maximise drops the
// margins; a show in the normal state puts them back, one in the maximised
// or full-screen state leaves them off; minimising shows a running
// recording bar again.
TEST(MeetingRoomStatesTest, TheRoomsShowCallsSetTheMarginsOfTheStateAndKeepTheRecordingBarUp)
{
    MeetingRoomDialog room;
    room.show();
    room.InitRoom(stMsgContent(), false);
    ASSERT_EQ(MeetingRoomDialogTestAccess::LayoutMargins(room), QMargins(8, 8, 8, 8));
    // This is Qt's own call, unlike slotShowMaximized(), which puts the room into its own
    // maximised state. The showNormal() that follows can therefore bring the margins back at once.
    room.showMaximized();
    EXPECT_EQ(MeetingRoomDialogTestAccess::LayoutMargins(room), QMargins(0, 0, 0, 0));
    room.showNormal();
    EXPECT_EQ(MeetingRoomDialogTestAccess::LayoutMargins(room), QMargins(8, 8, 8, 8));

    room.slotShowMaximized();
    // The room's own state is still maximised here, so a plain showNormal() must not bring the
    // margins back. It takes ShowNormalState() to leave that state.
    room.showNormal();
    EXPECT_EQ(MeetingRoomDialogTestAccess::LayoutMargins(room), QMargins(0, 0, 0, 0)) << "maximised by the title bar";
    MeetingRoomDialogTestAccess::Geometry(room).ShowNormalState();
    MeetingRoomDialogTestAccess::Geometry(room).ToggleFullScreen();
    room.showNormal();
    EXPECT_EQ(MeetingRoomDialogTestAccess::LayoutMargins(room), QMargins(0, 0, 0, 0)) << "full screen";
    MeetingRoomDialogTestAccess::Geometry(room).ToggleFullScreen();
    EXPECT_EQ(MeetingRoomDialogTestAccess::LayoutMargins(room), QMargins(8, 8, 8, 8));

    struct ShowCounter : QObject {
        int shown = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // The comparison adds 1 for a Show event and 0 for others. Returning false lets the
            // event go on to the bar, so counting does not change what happens.
            shown += e->type() == QEvent::Show;
            return false;
        }
    } counter;
    QWidget* bar = MeetingRoomDialogTestAccess::Recording(room).Bar();
    bar->show();
    // The filter goes in after the bar's first show, so the single Show counted below can come
    // from minimising the room alone.
    bar->installEventFilter(&counter);
    room.showMinimized();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(counter.shown, 1) << "the bar is shown again";
    bar->removeEventFilter(&counter);
    bar->hide();
    room.showMinimized();
    EXPECT_FALSE(bar->isVisible()) << "a hidden bar stays hidden";
}

// A room that is fitted to its screen again (after a move to another
// display or a display change) stays in its state.
TEST(MeetingRoomStatesTest, FittingToTheScreenKeepsAMaximisedOrFullScreenRoomAndTheSideColumn)
{
    MeetingRoomDialog room;
    room.show();
    QCoreApplication::processEvents();
    // A place and size that fit neither state. Setting it moves the window but leaves the room's
    // state flag as it was, and FitToScreen() has to work from that flag.
    const QRect moved(30, 40, 900, 560);

    room.slotShowMaximized();
    room.setGeometry(moved);
    MeetingRoomDialogTestAccess::Geometry(room).FitToScreen();
    EXPECT_TRUE(room.IsMaximizedState());
    EXPECT_EQ(MeetingRoomDialogTestAccess::LayoutMargins(room), QMargins(0, 0, 0, 0));
    ExpectPlaceAndHeight(room.geometry(), QGuiApplication::primaryScreen()->availableGeometry());

    MeetingRoomDialogTestAccess::Geometry(room).ShowNormalState();
    room.FullScreenUI(true);
    room.setGeometry(moved);
    MeetingRoomDialogTestAccess::Geometry(room).FitToScreen();
    EXPECT_TRUE(room.IsFullScreenState());
    ExpectPlaceAndHeight(room.geometry(), FullScreenGeometry(QGuiApplication::primaryScreen()->geometry()));
    // Full screen has to be left first, because the last part checks a room in the normal state.
    room.FullScreenUI(false);

    // A normal room with the side window open keeps room for it.
    room.ShowSideWnd();
    QCoreApplication::processEvents();
    ASSERT_TRUE(MeetingRoomDialogTestAccess::SideWnd(room) && MeetingRoomDialogTestAccess::SideWnd(room)->isVisible());
    MeetingRoomDialogTestAccess::Geometry(room).FitToScreen();
    // The open side window adds 319 pixels to the minimum width, and fitting a normal room brings
    // it to exactly that enlarged minimum.
    EXPECT_EQ(room.minimumWidth(), MeetingRoomDialogTestAccess::MinRoomWidth(room) + 319);
    EXPECT_EQ(room.size(), QSize(MeetingRoomDialogTestAccess::MinRoomWidth(room) + 319,
                                 MeetingRoomDialogTestAccess::MinRoomHeight(room)));
}

TEST(MeetingRoomStatesTest, ARoomMaximisedRightAfterItsStartComesBackCentred)
{
    MeetingRoomDialog room;
    // The room is put in the corner so that the centred geometry expected below cannot be just the
    // place where the window happens to stand. Here InitRoom() runs before the first show, and the
    // normal geometry must be known by then.
    room.move(0, 0);
    room.InitRoom(stMsgContent(), false);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(MeetingRoomDialogTestAccess::NormalGeometry(room), CentredGeometry(screen, room.size()));
    room.show();
    room.slotShowMaximized();
    MeetingRoomDialogTestAccess::Geometry(room).ShowNormalState();
    // The remembered geometry, and not the corner the room was moved to, decides where it returns.
    EXPECT_EQ(room.geometry().topLeft(), CentredGeometry(screen, room.size()).topLeft());
}

TEST(MeetingRoomStatesTest, AMaximisedOrFullScreenRoomTellsTheSidePanelsItsColumnIsGone)
{
    MeetingRoomDialog room;
    room.show();
    QCoreApplication::processEvents();
    // The spy starts after the events of the first show are done, so the signals it holds come
    // from the size changes below.
    QSignalSpy told(QGlobalData::Instance(), &QGlobalData::sigReiseMeetingRoom);
    room.resize(room.width() + 240, room.height() + 60);
    QCoreApplication::processEvents();
    EXPECT_EQ(told.size(), 0) << "a normal room keeps its side column";

    room.slotShowMaximized();
    QCoreApplication::processEvents();
    ASSERT_FALSE(told.isEmpty());
    // The signal's first argument is false when the side column is gone. The last signal counts,
    // since a change of state may send more than one.
    EXPECT_FALSE(told.last().at(0).toBool());
    // Emptied so that the next check cannot be met by a signal left from the maximised state.
    told.clear();
    MeetingRoomDialogTestAccess::Geometry(room).ShowNormalState();
    room.FullScreenUI(true);
    QCoreApplication::processEvents();
    ASSERT_FALSE(told.isEmpty());
    EXPECT_FALSE(told.last().at(0).toBool());
}

TEST(MeetingRoomStatesTest, TheHandUpNoticeFollowsTheRoomIntoAndOutOfTheMaximisedState)
{
    MeetingRoomDialog room;
    room.show();
    QCoreApplication::processEvents();
    const QWidget* hand = MeetingRoomDialogTestAccess::HandUpNotice(room);
    ToolBarWidget* bar = MeetingRoomDialogTestAccess::form(room).toolbarWidget;
    // Centred on the people button's middle.
    const int middle = bar->GetAttendeeButtonX() + bar->Button("toolButtonAttendee")->width() / 2;
    room.slotShowMaximized();
    EXPECT_EQ(hand->pos(), QPoint(middle - hand->width() / 2, room.height() - 120));
    MeetingRoomDialogTestAccess::Geometry(room).ShowNormalState();
    const int m = MeetingRoomDialogTestAccess::LayoutMargins(room).left();
    ASSERT_EQ(m, 8);
    // In the normal state the layout margin of 8 shifts the notice 8 pixels to the right and 8 up.
    // Maximised, the margin is 0 and the notice stands 120 pixels above the room's bottom edge.
    EXPECT_EQ(hand->pos(), QPoint(middle - hand->width() / 2 + m, room.height() - 120 - m));
}

TEST(MeetingRoomFormTest, AFreshRoomIsHiddenWithItsSidePanelClosed)
{
    // The QPointer turns null when the room is destroyed, which the last check relies on.
    QPointer<MeetingRoomDialog> room = new MeetingRoomDialog;
    const MeetingRoomDialog::Form& f = MeetingRoomDialogTestAccess::form(*room);
    EXPECT_FALSE(room->isVisible());
    EXPECT_FALSE(room->IsRoomReady());
    EXPECT_EQ(room->objectName(), QStringLiteral("MeetingRoomDialog"));
    EXPECT_TRUE(room->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(room->windowTitle(), CGlobal::Instance().GetAppName());

    EXPECT_EQ(f.pushButtonAllAttendee->text(), QStringLiteral("全部(1人)"));
    EXPECT_TRUE(f.pushButtonAllAttendee->isChecked());
    EXPECT_EQ(f.pushButtonNotMute->text(), QStringLiteral("未静音(0人)"));
    EXPECT_FALSE(f.pushButtonNotMute->isChecked());
    EXPECT_EQ(f.pushButtonApply->text(), QStringLiteral("申请(0人)"));
    EXPECT_EQ(f.stackedWidgetAttendeeAndChat->currentIndex(), 0);
    EXPECT_TRUE(f.frameAttendeeAndChat->isHidden());
    EXPECT_TRUE(f.showTitlewidget->isHidden());
    EXPECT_TRUE(f.labelDot->isHidden());
    EXPECT_EQ(f.searchLineEdit->placeholderText(), QStringLiteral("搜索"));

    // The size rules applied to the screen the room is on.
    const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
    const RoomMinSize min = MinRoomSizeForScreenWidth(screenWidth);
    EXPECT_EQ(MeetingRoomDialogTestAccess::MinRoomWidth(*room), min.width);
    EXPECT_EQ(room->minimumWidth(), min.width);
    EXPECT_EQ(room->minimumHeight(), min.height);
    // A fresh room opens at exactly its minimum size, so a later drag can widen it but not make it
    // narrower.
    EXPECT_EQ(room->size(), QSize(min.width, min.height));

    // The page buttons switch the attendee pages; the tabs open their tab.
    f.pushButtonApply->click();
    EXPECT_EQ(f.stackedWidgetAllAttendee->currentIndex(), 2);
    EXPECT_FALSE(f.pushButtonAllAttendee->isChecked());
    f.pushButtonChat->click();
    EXPECT_EQ(f.stackedWidgetAttendeeAndChat->currentIndex(), 1);
    // The tab being opened gets style 2, and the one it replaces falls back to 0, as the chat tab
    // does three steps later.
    EXPECT_EQ(MeetingRoomDialogTestAccess::ChatStyle(*room), 2);
    f.pushButtonAttendee->click();
    EXPECT_EQ(f.stackedWidgetAttendeeAndChat->currentIndex(), 0);
    EXPECT_EQ(MeetingRoomDialogTestAccess::AttendeeStyle(*room), 2);
    EXPECT_EQ(MeetingRoomDialogTestAccess::ChatStyle(*room), 0);

    // A press at the right edge and a move drag the room wider.
    room->show();
    const QRect before = room->geometry();
    // Three pixels inside the right edge is within the 12-pixel band, and half the height keeps
    // clear of the corners, so the edge found is 6.
    const QPoint edge = room->mapToGlobal(QPoint(room->width() - 3, room->height() / 2));
    room->UpdateResizeCursor(edge);
    EXPECT_EQ(MeetingRoomDialogTestAccess::ResizeEdge(*room), 6);
    EXPECT_EQ(room->cursor().shape(), Qt::SizeHorCursor);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(room->width() - 3, 10), QPointF(edge), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // The press goes to the tool bar and not to the room, yet the room takes the drag lock: a drag
    // at the edge has to work although child widgets cover the room there.
    QApplication::sendEvent(f.toolbarWidget, &press);
    EXPECT_TRUE(room->GetChildDragLock());
    const QPoint further = edge + QPoint(40, 0);
    // Qt reports a drag as a move without a causing button but with the left button among those
    // held, which is why the two button arguments differ.
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), QPointF(further), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(f.toolbarWidget, &move);
    // The cursor went 40 pixels past the edge, so the width grows by exactly 40. The release that
    // follows must drop the lock, or the next move would resize the room again.
    EXPECT_EQ(room->geometry().width(), before.width() + 40);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(further), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(f.toolbarWidget, &release);
    EXPECT_FALSE(room->GetChildDragLock());

    // Only deletion removes the room: a close request is refused.
    room->show();
    // close() returns false when the widget ignores the close event, and the room must then still
    // be visible.
    EXPECT_FALSE(room->close());
    EXPECT_TRUE(room->isVisible());
    delete room;
    EXPECT_TRUE(room.isNull());
}

TEST(MeetingRoomFormTest, TheRequestDotSitsOnItsTabAndTheHandUpButtonShowsAPicture)
{
    // A share flag an earlier meeting left behind.
    QGlobalData::Instance()->SetMySelfShare(true);
    MeetingRoomDialog room;
    // Building the room alone clears the flag; no InitRoom() is needed.
    EXPECT_FALSE(QGlobalData::Instance()->IsMySelfShare());
    const MeetingRoomDialog::Form& f = MeetingRoomDialogTestAccess::form(room);

    ASSERT_EQ(f.labelDot->parentWidget(), f.pushButtonApply);
    // The dot is 14 pixels square and fills the tab's upper right corner, so its x follows the
    // width of the button.
    EXPECT_EQ(f.labelDot->geometry(), QRect(f.pushButtonApply->width() - 14, 0, 14, 14));
    EXPECT_FALSE(f.labelDot->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_TRUE(f.labelDot->hasScaledContents());
    EXPECT_TRUE(f.labelDot->isHidden());

    // The button itself is transparent.
    const QPushButton* hand = MeetingRoomDialogTestAccess::HandUpNotice(room);
    EXPECT_FALSE(hand->icon().isNull());
    EXPECT_EQ(hand->iconSize(), QSize(46, 39));
    // An icon can be non-null and still yield no picture, so it is also rendered at the size the
    // button uses.
    EXPECT_FALSE(hand->icon().pixmap(hand->iconSize()).isNull());
}

TEST(MeetingRoomFormTest, TheSecondAttendeePageListsInviteesOnlyInAChatApplicationMeeting)
{
    const struct {
        int startType;
        const char* empty;
    } cases[] = {{0, "没有未静音的参会者"}, {1, "没有未入会的参会者"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.startType);
        // The room has to see the start type while it is being built, so the static is set just
        // before. It goes back to 0 right after, so that neither the rest of this case nor a later
        // test inherits it.
        CGlobal::m_startType = c.startType;
        MeetingRoomDialog room;
        CGlobal::m_startType = 0;
        AttendeeMyWidget* list = MeetingRoomDialogTestAccess::GetMuteAttendeeWidget(room)->widgetAttendees();
        list->resize(319, 400);
        // grab() renders the list off screen and so makes it paint without being shown. The text
        // for an empty list is read after that.
        list->grab();
        EXPECT_EQ(list->EmptyText(), QString::fromUtf8(c.empty));
    }
}

TEST(MeetingRoomFormTest, TheSidePanelsDropMenuPaintsItsOwnBackground)
{
    MeetingRoomDialog room;
    QWidget* drop = MeetingRoomDialogTestAccess::DropWindow(room);
    ASSERT_NE(drop, nullptr);
    // The window itself is translucent, so the colour has to come from the frame and the buttons;
    // a part that painted nothing would let the desktop show through.
    EXPECT_TRUE(drop->testAttribute(Qt::WA_TranslucentBackground));
    auto* frame = drop->findChild<QFrame*>(QStringLiteral("WidgetDropFrame"));
    ASSERT_NE(frame, nullptr);
    const QList<QPushButton*> buttons = frame->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 2);
    drop->show();
    QCoreApplication::processEvents();
    const QColor menu(GetPopDlgBkColor());
    const QImage picture = frame->grab().toImage();
    // Above the buttons (the frame) and inside each button.
    EXPECT_EQ(QColor(picture.pixel(50, 3)), menu);
    for (QPushButton* b : buttons) {
        EXPECT_EQ(b->size(), QSize(98, 32));
        // The sample lies 4 pixels inside the button's corner, to read its background and not its
        // text.
        EXPECT_EQ(QColor(picture.pixel(b->x() + 4, b->y() + 4)), menu) << b->text().toStdString();
    }
    drop->hide();
}

// Mouse events as the window system hands them to a widget of the room
// (unaccepted ones travel up to the room).
void SendMouse(QWidget* to, QEvent::Type type, const QPoint& global, Qt::MouseButtons held)
{
    // Qt gives a move no causing button, while press and release name the left one. The held
    // argument is the state after the event, so callers pass NoButton for a release.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(to->mapFromGlobal(global)), QPointF(global), button, held, Qt::NoModifier);
    QApplication::sendEvent(to, &e);
}

TEST(MeetingRoomInputTest, TheTitleBandMovesTheRoomAndABodyClickShowsOrHidesTheToolBar)
{
    auto room = std::make_unique<MeetingRoomDialog>();
    const MeetingRoomDialog::Form& f = MeetingRoomDialogTestAccess::form(*room);
    room->show();
    QCoreApplication::processEvents();
    const QPoint inside = room->mapToGlobal(QPoint(room->width() / 2, room->height() / 2));
    // Tells the room that the cursor is away from its edges. A press is judged by the edge found
    // last, and one left over from an earlier position would start a resize instead of a move.
    room->UpdateResizeCursor(inside);
    ASSERT_EQ(room->cursor().shape(), Qt::ArrowCursor);
    QSignalSpy moved(QGlobalData::Instance(), &QGlobalData::sigMeetingRoomHadMove);

    // A press on the title bar and a drag move the room with the cursor.
    const QPoint start = room->pos();
    const QPoint onTitle = f.windowTitleWidget->mapToGlobal(QPoint(200, f.windowTitleWidget->height() / 2));
    SendMouse(f.windowTitleWidget, QEvent::MouseButtonPress, onTitle, Qt::LeftButton);
    EXPECT_TRUE(MeetingRoomDialogTestAccess::IsMoving(*room));
    SendMouse(f.windowTitleWidget, QEvent::MouseMove, onTitle + QPoint(30, 25), Qt::LeftButton);
    EXPECT_EQ(room->pos(), start + QPoint(30, 25));
    // The first move goes to the title bar and this one to the room itself, and both must drag.
    // The offset counts from the press, so the room ends at 50, 45 and not at the sum of both
    // steps.
    SendMouse(room.get(), QEvent::MouseMove, onTitle + QPoint(50, 45), Qt::LeftButton);
    EXPECT_EQ(room->pos(), start + QPoint(50, 45));
    // One signal for each of the two moves that shifted the room.
    EXPECT_EQ(moved.size(), 2);
    SendMouse(room.get(), QEvent::MouseButtonRelease, onTitle + QPoint(50, 45), Qt::NoButton);
    EXPECT_FALSE(MeetingRoomDialogTestAccess::IsMoving(*room));
    const QPoint after = room->pos();
    SendMouse(room.get(), QEvent::MouseMove, onTitle + QPoint(90, 90), Qt::NoButton);
    EXPECT_EQ(room->pos(), after) << "no drag without a press";

    // A press in the body moves nothing and shows or hides the tool bar.
    f.toolbarWidget->show();
    const QPoint body = room->mapToGlobal(QPoint(room->width() / 2, room->height() / 2));
    for (bool shownAfter : {false, true, false}) {
        SendMouse(room.get(), QEvent::MouseButtonPress, body, Qt::LeftButton);
        EXPECT_FALSE(MeetingRoomDialogTestAccess::IsMoving(*room));
        EXPECT_EQ(f.toolbarWidget->isVisible(), shownAfter);
        SendMouse(room.get(), QEvent::MouseButtonRelease, body, Qt::NoButton);
    }
    EXPECT_EQ(room->pos(), after);
    // A press on an edge resizes and does not move.
    const QPoint edge = room->mapToGlobal(QPoint(room->width() - 3, 20));
    room->UpdateResizeCursor(edge);
    // The edge wins over moving: the press takes the resize lock and no move begins.
    SendMouse(room.get(), QEvent::MouseButtonPress, edge, Qt::LeftButton);
    EXPECT_TRUE(room->GetChildDragLock());
    EXPECT_FALSE(MeetingRoomDialogTestAccess::IsMoving(*room));
    SendMouse(room.get(), QEvent::MouseButtonRelease, edge, Qt::NoButton);
}

TEST(MeetingRoomInputTest, AMaximisedOrFullScreenRoomShowsNoResizeCursorAndCannotBeResized)
{
    for (bool fullScreen : {false, true}) {
        SCOPED_TRACE(fullScreen ? "full screen" : "maximised");
        auto room = std::make_unique<MeetingRoomDialog>();
        room->show();
        QCoreApplication::processEvents();
        // Starts from the plain arrow, so an arrow found later at the edge means the state
        // suppressed the resize cursor.
        room->UpdateResizeCursor(room->mapToGlobal(QPoint(room->width() / 2, room->height() / 2)));
        if (fullScreen)
            MeetingRoomDialogTestAccess::Geometry(*room).ToggleFullScreen();
        else
            room->slotShowMaximized();
        QCoreApplication::processEvents();
        const QRect before = room->geometry();
        const QPoint edge = room->mapToGlobal(QPoint(room->width() - 3, room->height() / 2));
        // A move with no button held is mere hovering. At this spot a normal room would change the
        // cursor.
        SendMouse(room.get(), QEvent::MouseMove, edge, Qt::NoButton);
        EXPECT_EQ(room->cursor().shape(), Qt::ArrowCursor);
        SendMouse(room.get(), QEvent::MouseButtonPress, edge, Qt::LeftButton);
        EXPECT_FALSE(room->GetChildDragLock());
        SendMouse(room.get(), QEvent::MouseMove, edge + QPoint(-40, 0), Qt::LeftButton);
        // The drag pulls 40 pixels inwards, which would narrow the room if the press had caught
        // the edge.
        EXPECT_EQ(room->geometry().size(), before.size());
        SendMouse(room.get(), QEvent::MouseButtonRelease, edge + QPoint(-40, 0), Qt::NoButton);
    }
}

TEST(MeetingRoomInputTest, DraggingAMaximisedRoomRestoresItsNormalSizeOnTheEighthMove)
{
    auto room = std::make_unique<MeetingRoomDialog>();
    const MeetingRoomDialog::Form& f = MeetingRoomDialogTestAccess::form(*room);
    room->show();
    QCoreApplication::processEvents();
    const QSize normal = room->size();
    room->slotShowMaximized();
    QCoreApplication::processEvents();
    ASSERT_TRUE(room->IsMaximizedState());
    // If the maximised size equalled the normal one, the size check after the eighth move would
    // prove nothing.
    ASSERT_NE(room->size(), normal);
    room->UpdateResizeCursor(room->mapToGlobal(QPoint(room->width() / 2, room->height() / 2)));
    const QPoint onTitle = f.windowTitleWidget->mapToGlobal(QPoint(300, 10));
    SendMouse(f.windowTitleWidget, QEvent::MouseButtonPress, onTitle, Qt::LeftButton);
    ASSERT_TRUE(MeetingRoomDialogTestAccess::IsMoving(*room));
    QPoint cursor = onTitle;
    // Seven small moves, 14 by 7 pixels in total, must leave the room maximised, so a slight shake
    // during a click on the title does not restore it.
    for (int i = 1; i <= 7; ++i) {
        cursor += QPoint(2, 1);
        SendMouse(room.get(), QEvent::MouseMove, cursor, Qt::LeftButton);
        EXPECT_TRUE(room->IsMaximizedState()) << "move " << i;
    }
    // The eighth move ends the maximised state and gives the room its normal size while the button
    // is still held, so the same drag can go on.
    cursor += QPoint(2, 1);
    SendMouse(room.get(), QEvent::MouseMove, cursor, Qt::LeftButton);
    EXPECT_FALSE(room->IsMaximizedState());
    EXPECT_EQ(room->size(), normal);
    // From then on the cursor holds the room 10 pixels below its top.
    cursor += QPoint(5, 40);
    SendMouse(room.get(), QEvent::MouseMove, cursor, Qt::LeftButton);
    EXPECT_EQ(room->pos().y(), cursor.y() - 10);
    SendMouse(room.get(), QEvent::MouseButtonRelease, cursor, Qt::NoButton);
}

TEST(MeetingRoomInputTest, InFullScreenAClickBelowTheTitleHidesBothBarsAndTheNextShowsThem)
{
    auto room = std::make_unique<MeetingRoomDialog>();
    const MeetingRoomDialog::Form& f = MeetingRoomDialogTestAccess::form(*room);
    room->show();
    QCoreApplication::processEvents();
    MeetingRoomDialogTestAccess::Geometry(*room).ToggleFullScreen();
    QCoreApplication::processEvents();
    ASSERT_TRUE(room->IsFullScreenState());
    // Both bars are shown first, so the first press has to hide both whatever full screen did with
    // them.
    f.windowTitleWidget->show();
    f.toolbarWidget->show();
    room->UpdateResizeCursor(room->mapToGlobal(QPoint(room->width() / 2, room->height() / 2)));
    const QPoint body = room->mapToGlobal(QPoint(room->width() / 2, room->height() / 2));
    SendMouse(room.get(), QEvent::MouseButtonPress, body, Qt::LeftButton);
    EXPECT_FALSE(MeetingRoomDialogTestAccess::IsMoving(*room)) << "no move in full screen";
    EXPECT_FALSE(f.windowTitleWidget->isVisible());
    EXPECT_FALSE(f.toolbarWidget->isVisible());
    SendMouse(room.get(), QEvent::MouseButtonRelease, body, Qt::NoButton);
    // The release comes before this second press, so the two count as separate clicks. The second
    // brings both bars back together.
    SendMouse(room.get(), QEvent::MouseButtonPress, body, Qt::LeftButton);
    EXPECT_TRUE(f.windowTitleWidget->isVisible());
    EXPECT_TRUE(f.toolbarWidget->isVisible());
    SendMouse(room.get(), QEvent::MouseButtonRelease, body, Qt::NoButton);
}

TEST(MeetingRoomInputTest, APressOutsideTheDropMenuClosesItAndOneInsideDoesNot)
{
    auto room = std::make_unique<MeetingRoomDialog>();
    const MeetingRoomDialog::Form& f = MeetingRoomDialogTestAccess::form(*room);
    room->show();
    QCoreApplication::processEvents();
    room->UpdateResizeCursor(room->mapToGlobal(QPoint(room->width() / 2, room->height() / 2)));
    QWidget* drop = MeetingRoomDialogTestAccess::DropWindow(*room);
    // The menu is opened through its own button, so the room's usual way of placing it decides the
    // position that the inside and outside points are taken from.
    f.pushButtonDrop->click();
    ASSERT_TRUE(drop->isVisible());
    // The menu is a window of its own: a press inside it reaches the room's
    // filter only through a room widget, here the title bar under it.
    const QPoint inside = drop->pos() + QPoint(5, 5);
    SendMouse(f.windowTitleWidget, QEvent::MouseButtonPress, inside, Qt::LeftButton);
    SendMouse(f.windowTitleWidget, QEvent::MouseButtonRelease, inside, Qt::NoButton);
    EXPECT_TRUE(drop->isVisible());
    // 20 pixels past the lower right corner, outside the menu in both directions.
    const QPoint outside = drop->pos() + QPoint(drop->width() + 20, drop->height() + 20);
    SendMouse(f.windowTitleWidget, QEvent::MouseButtonPress, outside, Qt::LeftButton);
    EXPECT_FALSE(drop->isVisible()) << "closed once, not opened again on the way up to the room";
    SendMouse(f.windowTitleWidget, QEvent::MouseButtonRelease, outside, Qt::NoButton);
}

TEST(MeetingRoomInputTest, TheRoomsFramelessWindowsAreDraggedByTheirBodies)
{
    QGlobalData::Instance()->CreateMyVideoCtrl();
    auto room = std::make_unique<MeetingRoomDialog>();
    room->show();
    QCoreApplication::processEvents();
    // Each window is opened the way the program does it, by a call on the room or a signal, so its
    // dragging is set up as in use.
    room->onMoreAudioSetting();
    room->onMoreBasicMeetingSetting();
    room->onMoreVideoSetting();
    // The title bar's quality button and the tool bar's layout button.
    room->InitMeetingRoomSlotMap();
    emit MeetingRoomDialogTestAccess::form(*room).windowTitleWidget->sigBtnQosMonitorClicked();
    emit QGlobalData::Instance()->sigLayoutSelectionClick();
    // The room has no accessor for this window here, so it is looked up by type among the room's
    // children.
    auto* layouts = room->findChild<DlgLayoutSelection*>();
    ASSERT_NE(layouts, nullptr);
    // Floating detaches the attendee panel from the room. Only then does it have a place of its
    // own that a drag can change.
    emit MeetingRoomDialogTestAccess::form(*room).widgetAttendee->floatAttendee();
    QCoreApplication::processEvents();
    const struct {
        const char* name;
        QWidget* window;
        QPoint at; // a spot of the window's own body
    } cases[] = {
        {"audio settings", MeetingRoomDialogTestAccess::Settings(*room).AudioPage(), {20, 10}},
        {"basic settings", MeetingRoomDialogTestAccess::Settings(*room).MeetingPage(), {20, 10}},
        {"video settings", MeetingRoomDialogTestAccess::Settings(*room).VideoPop(), {20, 10}},
        {"quality monitor", MeetingRoomDialogTestAccess::Settings(*room).QosMonitor(), {20, 10}},
        {"layouts", layouts, {20, 10}},
        {"floating attendee panel", MeetingRoomDialogTestAccess::form(*room).WidgetAttendeeAndChat, {20, 10}},
    };
    // The same steps run for each window: a press, a move of 35 by 20 with the button held, and a
    // move after the button is up. The positions are compared with the place before the press, so
    // where a window opened does not matter.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.window, nullptr);
        ASSERT_TRUE(c.window->isVisible());
        const QPoint before = c.window->pos();
        const QPoint press = c.window->mapToGlobal(c.at);
        SendMouse(c.window, QEvent::MouseButtonPress, press, Qt::LeftButton);
        SendMouse(c.window, QEvent::MouseMove, press + QPoint(35, 20), Qt::LeftButton);
        EXPECT_EQ(c.window->pos(), before + QPoint(35, 20));
        // Without the button held the window stays.
        SendMouse(c.window, QEvent::MouseMove, press + QPoint(80, 80), Qt::NoButton);
        EXPECT_EQ(c.window->pos(), before + QPoint(35, 20));
        SendMouse(c.window, QEvent::MouseButtonRelease, press + QPoint(80, 80), Qt::NoButton);
        EXPECT_FALSE(room->GetChildDragLock()) << "the room itself is not resized";
    }
}

// An end type of 1 opens nothing for either message. With 0, message 6 opens the audio page and 7
// the video settings, and the other window must stay closed.
TEST(MeetingRoomAnswersTest, TheNoDeviceBoxesOpenTheirSettingsOnlyWhenAccepted)
{
    QGlobalData* hub = QGlobalData::Instance();
    hub->CreateMyVideoCtrl();
    const struct {
        int endType;
        int msgId;
        bool audioShown, videoShown;
    } cases[] = {
        {1, 6, false, false}, {1, 7, false, false}, {0, 6, true, false}, {0, 7, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.msgId << " end " << c.endType);
        // A new room for each case, so that a window opened by an earlier case cannot be found
        // again.
        auto room = std::make_unique<MeetingRoomDialog>();
        room->show();
        emit hub->sigEndDlgMessage(c.endType, c.msgId);
        // A settings window may not exist until it is first needed, so the pointer is tested
        // before its visibility. A null page counts as not shown.
        EXPECT_EQ(MeetingRoomDialogTestAccess::Settings(*room).AudioPage() && MeetingRoomDialogTestAccess::Settings(*room).AudioPage()->isVisible(), c.audioShown);
        EXPECT_EQ(MeetingRoomDialogTestAccess::Settings(*room).VideoPop() && MeetingRoomDialogTestAccess::Settings(*room).VideoPop()->isVisible(), c.videoShown);
    }
}

// The base SetUp() runs first because it provides the controller, mc, that the factory is
// registered with. From then on a joined meeting gets a real MeetingRoomDialog.
class MeetingRoomControllerTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        GiveAnonymousSession();
        MeetingRoomDialog::RegisterMeetingRoomFactory(mc.get());
    }
};

TEST_F(MeetingRoomControllerTest, AJoinedMeetingShowsARealRoomUntilTheMeetingEnds)
{
    // The meeting ids are set before the message is posted, because the room takes its id and the
    // label text from them.
    CGlobal::Instance().m_strACurGlobalMeetingID = "912345678";
    CGlobal::Instance().m_strACurMeetingID = "912345678";
    auto* joined = new stMsgContent;
    // The local user (this account on this device) and two others.
    joined->participants.resize(3);
    // The first participant is this very client, which is how the room can tell its own entry from
    // the two others. All three count in the "全部(3人)" button.
    joined->participants[0].customer = ThisClient();
    for (int i = 1; i < 3; ++i) {
        joined->participants[i].customer.customer_id = 100 + i;
        joined->participants[i].customer.device_id = "device-" + std::to_string(i);
        joined->participants[i].identity = 1;
    }
    // The message goes through the listener as a real one would, with the address of the heap
    // record as its first argument. Two turns of the event loop leave time for work posted while
    // it is handled.
    CKoSignalListener::GetInstance()->Listener()->PostMsg(WM_JOINED_MEETING, reinterpret_cast<uintptr_t>(joined), 0);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    QPointer<MeetingRoomDialog> room = qobject_cast<MeetingRoomDialog*>(mc->GetMeetingRoomWidget());
    ASSERT_FALSE(room.isNull());
    // The controller hands out the same object both as a widget and as IMeetingRoom. The cast
    // converts the pointer to that base, whose address may differ from the widget's.
    EXPECT_EQ(mc->GetMeetingRoom(), static_cast<IMeetingRoom*>(room.data()));
    EXPECT_TRUE(room->isVisible());
    EXPECT_EQ(MeetingRoomDialogTestAccess::MeetingId(*room), "912345678");
    EXPECT_EQ(MeetingRoomDialogTestAccess::form(*room).labelMeetingNumber->text(), QStringLiteral("会议号：912345678"));
    EXPECT_EQ(MeetingRoomDialogTestAccess::form(*room).pushButtonAllAttendee->text(), QStringLiteral("全部(3人)"));
    // No discussion state came yet: the room holds no discussion role.
    EXPECT_TRUE(room->GetDiscussAuth().isEmpty());
    EXPECT_FALSE(room->IsRoomReady());
    // The room is visible well before it is ready: readiness arrives with a scheduled step of the
    // controller, and the test runs that step instead of waiting.
    RunScheduled(MeetingController::kRoomReadyDelayMs);
    EXPECT_TRUE(room->IsRoomReady());

    // The meeting ends from inside the room's own call: the room goes later.
    // A picture on the clipboard: told only while screenshots are forbidden.
    TipHook::Clear();
    auto copyPicture = [] {
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QGuiApplication::clipboard()->setImage(picture);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    auto notices = [this] {
        // Counts the whole list of events so far, so the expected number is a running total: it
        // stays 1 after the text is copied.
        int n = 0;
        for (const RecordingAdapter::EventCall& e : adapter.events)
            n += e.code == "032700";
        return n;
    };
    // First the allowed case: a picture on the clipboard must then cause neither an event nor a
    // tip.
    signal->SetForbidSceenShot(false);
    copyPicture();
    EXPECT_EQ(notices(), 0);
    EXPECT_TRUE(TipHook::Records().isEmpty());
    signal->SetForbidSceenShot(true);
    copyPicture();
    EXPECT_EQ(notices(), 1);
    ASSERT_EQ(TipHook::Records().size(), 1);
    EXPECT_EQ(TipHook::Records()[0].text, QStringLiteral("会议禁止截屏"));
    // Text changes the clipboard too but is no screenshot, so the total stays at 1 although the
    // ban is still on.
    QGuiApplication::clipboard()->setText(QStringLiteral("only text"));
    QCoreApplication::processEvents();
    EXPECT_EQ(notices(), 1);
    signal->SetForbidSceenShot(false);

    emit QGlobalData::Instance()->sigExitMeetingRoom(65561);
    // The controller drops the room at once, while the widget lives on until control returns to
    // the event loop. Deleting it on the spot would destroy an object whose own call is still
    // running.
    EXPECT_EQ(mc->GetMeetingRoomWidget(), nullptr);
    // Deferred deletions are sent explicitly, because processEvents() does not carry them out
    // here. The QPointer turning null proves that the room was really deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(room.isNull());
}

} // namespace
