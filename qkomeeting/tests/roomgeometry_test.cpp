// The frame's geometry and pointer on their own: a plain widget with the
// room's rows (title bar, video column with the tool bar's row, the docked
// column), a real title bar and tool bar, and hosts that record what the
// concerns ask of the room.
#include "roomframe.h"
#include "roomframehosts.h"
#include "roomtoolbar.h"

#include "attendeevideolayout.h"
#include "meetingroommindialog.h"
#include "meetingroomrules.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "toolbarmorewidget.h"
#include "toolbarwidget.h"
#include "windowtitlewidget.h"

#include <testsupport/temphome.h>

#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QSpacerItem>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindowStateChangeEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the room's geometry and pointer handling on real bars in a small room and checks sizes,
// positions and the requests made of the room. Calls is the shared record: GeometryHost and
// PointerHost write to one log, so the order of requests can be compared, and its pointers and
// flags are the answers they give back. The fixture builds the widgets first, then the frame, its
// geometry, the tool bar concern and last the pointer, which takes parts of that concern. Many
// expected rectangles come from the room's own rule functions applied to the actual screen, so
// they adapt to the display the tests run on.
struct Calls {
    std::vector<std::string> log;
    QWidget* captionPanel = nullptr;
    QWidget* captionSide = nullptr;
    // The value (-1, -1) means FollowToolBar has not been called yet.
    QPoint followed{-1, -1};
    std::vector<int> annotationDelays;
    bool dualShare = false;
    bool panelDrag = false;
    bool dropMenuShut = false;
    bool listShown = false;
    // Entries are compared as whole strings, so an "order ..." entry counts only when all four of
    // its arguments match.
    int count(const std::string& what) const
    {
        int n = 0;
        for (const std::string& s : log)
            n += s == what;
        return n;
    }
};

class GeometryHost : public RoomGeometryHost {
public:
    explicit GeometryHost(Calls& calls) : c(calls) {}
    void OrderFloatWindow(int orderMode, int switchMode, int requestWindows, bool isPopup) override
    {
        // The bool is written as 0 or 1: the arguments 1, 2, 0 and false give "order 1,2,0,0".
        c.log.push_back("order " + std::to_string(orderMode) + "," + std::to_string(switchMode) + "," +
                        std::to_string(requestWindows) + "," + std::to_string(isPopup));
    }
    void PlaceHandUpNotice() override { c.log.push_back("handUpNotice"); }
    void FollowToolBar(const QPoint& attendeeButton) override { c.followed = attendeeButton; }
    void ForgetSideWidening() override { c.log.push_back("forgetWidening"); }
    QWidget* CaptionPanel() const override { return c.captionPanel; }
    QWidget* CaptionSideWindow() const override { return c.captionSide; }
    void UpdateCaptionPanel() override { c.log.push_back("captions"); }
    void KeepNoteBoardPos() override { c.log.push_back("noteBoard"); }
    // The delays go to a list of their own, which keeps them out of the exact comparisons of the
    // log.
    void AnnotationFollowRoom(int delayMs) override { c.annotationDelays.push_back(delayMs); }
    void PlaceRecordBar() override { c.log.push_back("recordBar"); }
    void BoardQueryOpen() override { c.log.push_back("board"); }
    bool IsDualScreenShare() const override { return c.dualShare; }
    void ShowMinimized() override { c.log.push_back("minimise"); }
    void ReplayHeldMessages() override { c.log.push_back("replay"); }

private:
    Calls& c;
};

class PointerHost : public RoomPointerHost {
public:
    explicit PointerHost(Calls& calls) : c(calls) {}
    bool DragFloatingPanel(QMouseEvent*) override
    {
        c.log.push_back("panelDrag");
        // The call is logged whatever the answer is. True claims the event for the panel, and the
        // filter test then expects no further entry.
        return c.panelDrag;
    }
    bool ShutDropMenuOnPress(const QPoint&) override
    {
        c.log.push_back("dropMenu");
        return c.dropMenuShut;
    }
    bool AnyListShown() const override { return c.listShown; }
    void HideHandTipWithBars() override { c.log.push_back("handTip"); }
    void KeepNoteBoardPos() override { c.log.push_back("noteBoard"); }
    void HideToolTip() override { c.log.push_back("toolTip"); }

private:
    Calls& c;
};

// Gives fixed answers and records nothing: without a sign-in tag and with a title height of 0, the
// corner overlays play no part in these tests.
class FrameHost : public RoomFrameHost {
public:
    QWidget* SignInTag() const override { return nullptr; }
    int ShownTitleBarHeight() const override { return 0; }
    void PlaceOtherTipBar() override {}
    void ToggleFullScreen() override {}
};

class RoomGeometryTest : public PlainRoomTest {
protected:
    void SetUp() override
    {
        PlainRoomTest::SetUp();
        meetingRoom = new QWidget(room.get());
        outer->addWidget(meetingRoom);
        mainColumn = new QVBoxLayout(meetingRoom);
        title = new WindowTitleWidget(meetingRoom);
        mainColumn->addWidget(title);
        auto* row = new QHBoxLayout;
        mainColumn->addLayout(row);
        videoFrame = new QFrame(meetingRoom);
        row->addWidget(videoFrame);
        column = new QVBoxLayout(videoFrame);
        video = new AttendeeVideoLayout(videoFrame);
        column->addWidget(video);
        // The row starts at the full tool bar height, as in a normal room, so a reading of 0 later
        // shows that full screen gave it up.
        column->addItem(new QSpacerItem(0, kToolBarHeight, QSizePolicy::Minimum, QSizePolicy::Fixed));
        sideFrame = new QFrame(meetingRoom);
        row->addWidget(sideFrame);
        sidePanel = new QWidget(sideFrame);
        // A hidden widget takes no space in its layout, so the video frame has the whole row until
        // a test brings the docked column up.
        sideFrame->hide();
        bar = new ToolBarWidget(room.get());
        search = new QLineEdit(room.get());
        room->resize(700, 500);
        room->show();
        frame = MakeFrame(column, video, new MeetingRoomMinDialog(), std::make_unique<FrameHost>());
        frame->CreateGeometry({title, bar, mainColumn, meetingRoom, videoFrame, sideFrame, sidePanel, video},
                              std::make_unique<GeometryHost>(calls));
        // The pointer receives addresses of this object's parts, so it must exist before
        // CreatePointer. As a fixture member it also outlives the frame, which goes with the room
        // in TearDown.
        barConcern = std::make_unique<RoomToolBar>(bar, RoomToolBar::Tiles{});
        frame->CreatePointer({title, {&barConcern->Place(), &barConcern->Tips(), &barConcern->Panels()}, videoFrame, video,
                              sidePanel, search},
                             std::make_unique<PointerHost>(calls));
        screen = frame->RoomScreen();
    }
    RoomGeometry& geometry() const { return frame->Geometry(); }
    RoomPointer& pointer() const { return frame->Pointer(); }
    int RowHeight() const { return ReservedRowHeight(column); }
    // A move is sent with no button held, so the drags below can only go on from the state that
    // the press left in RoomWindowState.
    static QMouseEvent Mouse(QEvent::Type type, const QPoint& local, const QPoint& global,
                             Qt::MouseButton button = Qt::LeftButton)
    {
        return QMouseEvent(type, local, global, button, type == QEvent::MouseMove ? Qt::NoButton : button,
                           Qt::NoModifier);
    }

    Calls calls;
    QWidget* meetingRoom = nullptr;
    QVBoxLayout* mainColumn = nullptr;
    WindowTitleWidget* title = nullptr;
    QFrame* videoFrame = nullptr;
    QVBoxLayout* column = nullptr;
    AttendeeVideoLayout* video = nullptr;
    QFrame* sideFrame = nullptr;
    QWidget* sidePanel = nullptr;
    ToolBarWidget* bar = nullptr;
    std::unique_ptr<RoomToolBar> barConcern;
    QLineEdit* search = nullptr;
    RoomFrame* frame = nullptr;
    QRect screen;
};

// ---- the window states ----

TEST_F(RoomGeometryTest, FittingTakesTheScreensMinimumAndKeepsAFilledScreenFilled)
{
    // The minimum depends on the screen's width, so it is asked of the rule instead of being
    // written down as a number.
    const RoomMinSize min = MinRoomSizeForScreenWidth(screen.width());
    struct Case {
        const char* name;
        bool sideShown;
        int state; // 0 normal, 1 maximised, 2 full screen
        QSize size;
    };
    const Case cases[] = {
        {"normal", false, 0, QSize(min.width, min.height)},
        {"normal with the side column", true, 0, QSize(min.width + RoomGeometry::kSideColumnWidth, min.height)},
        {"maximised", false, 1, QSize()},
        {"full screen", false, 2, QSize()},
    };
    // It has no parent, so its visibility is its own and does not follow the room's.
    QWidget sideWindow;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left, so that at most one of the two filling states is set
        // below.
        frame->Window().BackToNormal();
        frame->Window().SetMaximized(c.state == 1);
        frame->Window().SetFullScreen(c.state == 2);
        sideWindow.setVisible(c.sideShown);
        calls.captionSide = &sideWindow;
        room->resize(400, 300);
        geometry().FitToScreen();
        EXPECT_EQ(frame->MinWidth(), min.width);
        EXPECT_EQ(frame->MinHeight(), min.height);
        EXPECT_EQ(room->minimumHeight(), min.height);
        if (c.state == 0) {
            EXPECT_EQ(room->size(), c.size);
            // With the side column shown, the room's own minimum includes the column's width,
            // while the frame's MinWidth() above stays at the bare screen minimum.
            EXPECT_EQ(room->minimumWidth(), c.size.width());
        } else {
            // Filled again, never narrower than the minimum the room just took.
            const QRect filled = c.state == 1 ? QGuiApplication::primaryScreen()->availableGeometry()
                                              : FullScreenGeometry(screen);
            EXPECT_EQ(room->geometry().topLeft(), filled.topLeft());
            EXPECT_EQ(room->height(), filled.height());
            // A minimum wider than the display wins: an area 1024 wide with a minimum of 1100
            // would give a room 1100 wide.
            EXPECT_EQ(room->width(), std::max(filled.width(), min.width));
            if (c.state == 1) {
                EXPECT_EQ(frame->Margins(), QMargins(0, 0, 0, 0));
            }
        }
    }
    // The side window is a local, so the host must not keep pointing at it after the test.
    calls.captionSide = nullptr;
}

TEST_F(RoomGeometryTest, FullScreenLaysTheTitleOverTheVideoAndLeavingPutsItBackInItsRow)
{
    room->setGeometry(QRect(screen.topLeft() + QPoint(20, 20), QSize(600, 400)));
    // The geometry was set directly on the widget, so the normal one is stored by hand. Leaving
    // full screen takes the size 600 by 400 from it, but centres the room instead of returning to
    // the old corner.
    frame->Window().SetNormalGeometry(room->geometry());
    frame->SetNormalMargins();
    bar->SetAttendeeChecked(true);

    geometry().SetFullScreen(true);
    EXPECT_TRUE(frame->Window().IsFullScreen());
    EXPECT_EQ(room->geometry(), FullScreenGeometry(screen));
    EXPECT_EQ(frame->Margins(), QMargins(0, 0, 0, 0));
    // A layout answers -1 for a widget it does not hold. The title has to leave the column and
    // become a child of the room itself to lie over the video.
    EXPECT_EQ(mainColumn->indexOf(title), -1) << "out of its row";
    EXPECT_EQ(title->parentWidget(), room.get());
    EXPECT_EQ(RowHeight(), 0) << "the bar floats over the video";
    EXPECT_EQ(calls.count("order 1,1,0,0"), 1);
    EXPECT_EQ(calls.count("forgetWidening"), 1);
    EXPECT_TRUE(bar->isVisible());

    // Drops the entries from entering full screen, so the sequence checked below belongs to
    // leaving it.
    calls.log.clear();
    geometry().SetFullScreen(false);
    EXPECT_FALSE(frame->Window().FillsScreen());
    EXPECT_EQ(mainColumn->indexOf(title), 0) << "back on top of its row";
    EXPECT_EQ(title->parentWidget(), meetingRoom);
    EXPECT_EQ(RowHeight(), kToolBarHeight);
    EXPECT_EQ(frame->Margins(), QMargins(8, 8, 8, 8));
    EXPECT_EQ(room->geometry(), CentredGeometry(screen, QSize(600, 400))) << "the normal size, centred";
    const std::vector<std::string> afterwards{"order 1,2,0,0", "handUpNotice", "captions"};
    // Caption updates may also come while the room is still changing size, so they are skipped
    // until two other entries are collected. The log "captions", "order 1,2,0,0", "handUpNotice",
    // "captions" becomes the three expected entries, and a run without a final caption update
    // would leave only two.
    std::vector<std::string> seen;
    for (const std::string& s : calls.log)
        if (s != "captions" || seen.size() == 2)
            seen.push_back(s);
    EXPECT_EQ(seen, afterwards) << "the panels, the notice, then the captions last";

    // The room has already left full screen here, so this call checks that repeating the step does
    // not disturb the title's place in the column.
    calls.log.clear();
    geometry().SetFullScreen(false);
    EXPECT_EQ(mainColumn->indexOf(title), 0) << "asked again, the title stays in its row once";
}

TEST_F(RoomGeometryTest, LeavingFullScreenWithTheCaptionColumnKeepsRoomForIt)
{
    QWidget captions;
    captions.resize(300, 200);
    captions.show();
    calls.captionPanel = &captions;
    frame->SetMinimumSize(640, 400);
    geometry().SetFullScreen(true);
    geometry().SetFullScreen(false);
    // The extra width is the fixed column width, not the 300 pixels of the caption widget.
    EXPECT_EQ(room->minimumWidth(), 640 + RoomGeometry::kSideColumnWidth);
    calls.captionPanel = nullptr;
}

TEST_F(RoomGeometryTest, TheNormalStateReturnsToItsGeometryKeptOnTheScreen)
{
    frame->SetMinimumSize(500, 300);
    frame->Window().SetMaximized(true);
    // The top lies 50 pixels above the screen on purpose, so simply restoring the stored rectangle
    // would fail. The size of 520 by 320 is above the minimum of 500 by 300 and needs no
    // enlarging.
    frame->Window().SetNormalGeometry(QRect(screen.left() + 30, screen.top() - 50, 520, 320));
    frame->ClearMargins();

    geometry().ShowNormalState();
    EXPECT_FALSE(frame->Window().FillsScreen());
    const QRect expected = NormalGeometryOnScreen(QRect(screen.left() + 30, screen.top() - 50, 520, 320), screen, 300);
    EXPECT_EQ(room->geometry(), expected);
    EXPECT_GE(room->geometry().top(), screen.top()) << "never above the screen";
    // The corrected rectangle is stored back, so the next return to normal starts from a position
    // that is already on the screen.
    EXPECT_EQ(frame->Window().NormalGeometry(), room->geometry());
    EXPECT_EQ(frame->Margins(), QMargins(8, 8, 8, 8));
    EXPECT_EQ(calls.count("handUpNotice"), 1);

    geometry().ShowMaximizedState();
    EXPECT_TRUE(frame->Window().IsMaximized());
    EXPECT_EQ(frame->Margins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(room->geometry(), QGuiApplication::primaryScreen()->availableGeometry());

    // The window's own normal show keeps a maximised room's margins off.
    geometry().ShowNormalWindow();
    EXPECT_EQ(frame->Margins(), QMargins(0, 0, 0, 0));
    frame->Window().BackToNormal();
    geometry().ShowNormalWindow();
    EXPECT_EQ(frame->Margins(), QMargins(8, 8, 8, 8));
    // The margins go here although the state had just been set back to normal, so this call does
    // not need the maximised flag beforehand.
    geometry().ShowMaximizedWindow();
    EXPECT_EQ(frame->Margins(), QMargins(0, 0, 0, 0));
}

TEST_F(RoomGeometryTest, TheToggleFlipsTheStateAndTheAnnotationFollowsLater)
{
    geometry().ToggleFullScreen();
    EXPECT_TRUE(frame->Window().IsFullScreen());
    // This must be checked before anything runs the event loop: the follow-up is delayed, and the
    // waiting comparison below is what lets it arrive.
    EXPECT_EQ(calls.count("noteBoard"), 0) << "not before the room has moved";
    QTRY_COMPARE_WITH_TIMEOUT(calls.count("noteBoard"), 1, 3000);
    geometry().ToggleFullScreen();
    EXPECT_FALSE(frame->Window().IsFullScreen());
    // The log is not cleared between the toggles, so the second follow-up brings the count to 2.
    QTRY_COMPARE_WITH_TIMEOUT(calls.count("noteBoard"), 2, 3000);
}

TEST_F(RoomGeometryTest, TheSideWindowWidensANormalRoomOnly)
{
    frame->SetMinimumSize(400, 300);
    struct Case {
        const char* name;
        bool show;
        bool filled;
        int widthChange;
        int minWidth;
    };
    // In the filled cases the room is not resized by the column, yet its minimum still changes.
    // "shown, maximised" starts 500 wide and ends at the larger of 500 and 400 plus the column
    // width.
    const Case cases[] = {
        {"shown, normal", true, false, RoomGeometry::kSideColumnWidth, 400 + RoomGeometry::kSideColumnWidth},
        {"hidden, normal", false, false, -RoomGeometry::kSideColumnWidth, 400},
        {"shown, maximised", true, true, 0, 400 + RoomGeometry::kSideColumnWidth},
        {"hidden, maximised", false, true, 0, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame->Window().BackToNormal();
        frame->Window().SetMaximized(c.filled);
        // The minimums left by the previous case would hold the room wider than the geometry set
        // next, so both are cleared first.
        room->setMinimumWidth(0);
        videoFrame->setMinimumWidth(0);
        // Hiding starts from 900 so that there is width to give up, while showing starts from 500
        // and has width to gain.
        room->setGeometry(QRect(screen.topLeft(), QSize(c.show ? 500 : 900, 500)));
        const int before = room->width();
        // Read before the call, because the call pins exactly this width as the video's minimum
        // while the room changes around it.
        const int videoWidth = videoFrame->width();
        geometry().ResizeForSideWindow(c.show, true);
        EXPECT_EQ(room->minimumWidth(), c.minWidth);
        EXPECT_EQ(videoFrame->minimumWidth(), videoWidth) << "the video keeps its width meanwhile";
        // The pin is lifted later from the event loop, so the test waits for the lasting minimum
        // of 300 before it measures the room.
        QTRY_COMPARE_WITH_TIMEOUT(videoFrame->minimumWidth(), 300, 3000);
        // A minimum beyond the room's width widens it at once.
        EXPECT_EQ(room->width(), std::max(before + c.widthChange, c.minWidth));
        EXPECT_EQ(videoFrame->maximumWidth(), 65536);
    }
    const QRect g = room->geometry();
    geometry().ResizeForSideWindow(true, false);
    EXPECT_EQ(room->geometry(), g) << "without a resize nothing changes";
}

// ---- the tool bar's places ----

TEST_F(RoomGeometryTest, TheBarGoesUnderTheVideoOrFloatsAtTheRoomsOwnBottom)
{
    room->setGeometry(QRect(screen.topLeft() + QPoint(10, 10), QSize(600, 450)));
    // Lets the layouts settle after the move, since the expected rectangle is computed from the
    // current sizes of the room's inner widgets.
    QApplication::processEvents();
    geometry().PlaceToolBarForShare(false);
    EXPECT_EQ(bar->parentWidget(), room.get());
    EXPECT_EQ(bar->geometry(), BottomToolBarGeometry(meetingRoom->geometry(), videoFrame->width()));

    // The room is smaller than its display area: the bar floats over its own bottom.
    geometry().PlaceToolBarForShare(true);
    // The bar is a child of the room, so the rectangle is in the room's own coordinates and starts
    // at (0, 0), wherever the room stands on the screen.
    EXPECT_EQ(bar->geometry(), FloatToolBarGeometry(room->rect()));
    EXPECT_TRUE(bar->isVisible());

    // Full screen leaves the floating bar where it is.
    frame->Window().SetFullScreen(true);
    // Taken after full screen is set and before the two calls, neither of which may move the bar.
    const QRect floating = bar->geometry();
    geometry().PlaceToolBarForShare(false);
    geometry().PlaceToolBar();
    EXPECT_EQ(bar->geometry(), floating);
}

TEST_F(RoomGeometryTest, AFullScreenLayoutHidesTheBarUntilThePointerMoves)
{
    // A child created after its parent was shown stays hidden until show(), so the host hands out
    // a caption panel that exists but is not visible.
    QWidget captions(room.get());
    calls.captionPanel = &captions;
    frame->Window().SetFullScreen(true);
    room->resize(640, 480);
    geometry().LayOut(room->size());
    EXPECT_FALSE(bar->isVisible());
    // Centred, with 20 pixels left below it: a bar of 600 by 80 would stand at (20, 380).
    EXPECT_EQ(bar->pos(), QPoint((640 - bar->width()) / 2, 480 - bar->height() - 20));
    EXPECT_EQ(videoFrame->geometry(), QRect(0, 0, 640, 480));
    EXPECT_FALSE(sideFrame->isVisible()) << "no caption column shown";
    // The reported point is the attendee button's x in the room's coordinates, found by adding its
    // offset inside the bar to the bar's own x.
    EXPECT_EQ(calls.followed, QPoint(bar->x() + bar->GetAttendeeButtonX(), bar->y()));

    captions.show();
    sidePanel->show();
    // Measured before the second layout, because the captions are expected to fill the column at
    // this size. The name hides the fixture's column layout for the rest of the test.
    const QSize column = sideFrame->size();
    geometry().LayOut(room->size());
    EXPECT_TRUE(sideFrame->isVisible()) << "the caption column stands in the docked column";
    EXPECT_FALSE(sidePanel->isVisible());
    EXPECT_EQ(captions.geometry(), QRect(QPoint(0, 0), column)) << "the caption column fills the docked column";
    calls.captionPanel = nullptr;
}

// ---- the window events ----

TEST_F(RoomGeometryTest, TheWindowEventsReachTheirNeighboursInOrder)
{
    calls.log.clear();
    geometry().OnShown();
    EXPECT_EQ(calls.log, std::vector<std::string>{"replay"});
    EXPECT_EQ(bar->geometry(), BottomToolBarGeometry(meetingRoom->geometry(), videoFrame->width()));

    calls.log.clear();
    geometry().OnMoved();
    EXPECT_EQ(calls.log, std::vector<std::string>{"recordBar"});
    // A move of the room has the annotation follow with no delay, while the resizes below ask for
    // kNoteBoardFollowMs.
    EXPECT_EQ(calls.annotationDelays, std::vector<int>{0});

    // A room filling its screen leaves no column for the side window.
    QSignalSpy column(QGlobalData::Instance(), &QGlobalData::sigReiseMeetingRoom);
    calls.annotationDelays.clear();
    geometry().OnResized();
    // A normal room sends nothing. Only the second resize, with the room maximised, emits the
    // signal, and its argument is false.
    EXPECT_EQ(column.count(), 0);
    frame->Window().SetMaximized(true);
    geometry().OnResized();
    ASSERT_EQ(column.count(), 1);
    EXPECT_FALSE(column.at(0).at(0).toBool());
    // The list was cleared once before both resizes, so it holds one delay from each of them.
    EXPECT_EQ(calls.annotationDelays, (std::vector<int>{RoomGeometry::kNoteBoardFollowMs,
                                                        RoomGeometry::kNoteBoardFollowMs}));
}

TEST_F(RoomGeometryTest, ARestoreAskesTheBoardAndAFullScreenRoomCoversItsDesktopAgain)
{
    // This event carries the state the window had before, so WindowMinimized here means that the
    // room is coming back from minimised.
    QWindowStateChangeEvent restored(Qt::WindowMinimized);
    calls.log.clear();
    geometry().OnStateChange(&restored);
    EXPECT_EQ(calls.log, std::vector<std::string>{"board"}) << "nothing shares: the restore stands";
    EXPECT_EQ(calls.annotationDelays, std::vector<int>{0});

    frame->Window().SetFullScreen(true);
    room->setGeometry(QRect(screen.topLeft() + QPoint(50, 50), QSize(300, 200)));
    const QRect desk = QGlobalData::Instance()->GetCurDesktopRect(room.get());
    geometry().OnStateChange(&restored);
    // A desktop starting at (0, 0) puts the room's corner at (-1, -1).
    EXPECT_EQ(room->geometry().topLeft(), desk.topLeft() - QPoint(1, 1)) << "one pixel beyond the desktop";

    // Not coming from minimised: nothing but the annotation.
    calls.log.clear();
    QWindowStateChangeEvent plain(Qt::WindowNoState);
    geometry().OnStateChange(&plain);
    EXPECT_TRUE(calls.log.empty());
}

// ---- the pointer ----

TEST_F(RoomGeometryTest, ABodyClickHidesOrShowsTheBars)
{
    // The title gets its exact height, so that y = 5 falls inside it and the body point 40 pixels
    // below it.
    title->resize(room->width(), kTitleBarHeight);
    title->show();
    bar->show();
    const QPoint body(100, kTitleBarHeight + 40);
    const QPoint top(100, 5);
    QMouseEvent press = Mouse(QEvent::MouseButtonPress, body, room->mapToGlobal(body));
    pointer().Press(&press);
    EXPECT_FALSE(bar->isVisible()) << "a click in the body hides a shown bar";
    QMouseEvent again = Mouse(QEvent::MouseButtonPress, body, room->mapToGlobal(body));
    pointer().Press(&again);
    EXPECT_TRUE(bar->isVisible()) << "and shows a hidden one";
    pointer().Release();

    // In full screen the title bar hides with it, the hand bubble too.
    frame->Window().SetFullScreen(true);
    calls.log.clear();
    // The previous press left the bar visible, so this one has something to hide in full screen as
    // well.
    QMouseEvent full = Mouse(QEvent::MouseButtonPress, body, room->mapToGlobal(body));
    pointer().Press(&full);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(title->isVisible());
    EXPECT_EQ(calls.count("handTip"), 1);
    QMouseEvent atTop = Mouse(QEvent::MouseButtonPress, top, room->mapToGlobal(top));
    pointer().Press(&atTop);
    EXPECT_TRUE(title->isVisible());
    EXPECT_TRUE(bar->isVisible());

    // While this client shares the bar stays hidden.
    QGlobalData::Instance()->SetMySelfShare(true);
    // Both are hidden first, so a visible title can only come from this press. The share flag may
    // stay set at the end, because TearDown clears it.
    title->hide();
    bar->hide();
    QMouseEvent sharing = Mouse(QEvent::MouseButtonPress, top, room->mapToGlobal(top));
    pointer().Press(&sharing);
    EXPECT_TRUE(title->isVisible());
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(RoomGeometryTest, TheTitleDragMovesTheRoomAndAMaximisedRoomComesBackToNormal)
{
    room->setGeometry(QRect(screen.topLeft() + QPoint(40, 40), QSize(500, 400)));
    title->resize(room->width(), kTitleBarHeight);
    const QPoint grab(50, 10);
    const QPoint start = room->mapToGlobal(grab);
    QMouseEvent press = Mouse(QEvent::MouseButtonPress, grab, start);
    pointer().Press(&press);
    ASSERT_TRUE(frame->Window().IsMoving());
    calls.log.clear();
    const QPoint before = room->pos();
    // The local point stays the same and only the global one moves by (15, 7), so the room has to
    // follow the global position: from (40, 40) it would go to (55, 47).
    QMouseEvent move = Mouse(QEvent::MouseMove, grab, start + QPoint(15, 7));
    EXPECT_TRUE(pointer().Move(&move));
    EXPECT_EQ(room->pos(), before + QPoint(15, 7));
    EXPECT_EQ(calls.count("noteBoard"), 1);
    pointer().Release();
    EXPECT_FALSE(frame->Window().IsMoving());
    QMouseEvent idle = Mouse(QEvent::MouseMove, grab, start + QPoint(30, 30));
    EXPECT_FALSE(pointer().Move(&idle)) << "no drag after the release";

    // A maximised room's drag restores it once the drag has clearly begun.
    frame->SetMinimumSize(300, 200);
    frame->Window().SetNormalGeometry(QRect(screen.topLeft() + QPoint(20, 20), QSize(320, 240)));
    geometry().ShowMaximizedState();
    QMouseEvent press2 = Mouse(QEvent::MouseButtonPress, grab, room->mapToGlobal(grab));
    pointer().Press(&press2);
    // The loop sends the constant plus two moves, so a limit of 3 would give five, enough to pass
    // it. Each step maps the grab point anew, because the room itself moves once it is restored.
    for (int i = 0; i <= RoomWindowState::kMaximizedMovesBeforeRestore + 1; ++i) {
        QMouseEvent step = Mouse(QEvent::MouseMove, grab, room->mapToGlobal(grab) + QPoint(1, 0));
        pointer().Move(&step);
    }
    EXPECT_FALSE(frame->Window().IsMaximized());
    EXPECT_EQ(room->size(), QSize(320, 240));
    EXPECT_TRUE(frame->Window().IsMoving()) << "the drag goes on with the normal room";
}

TEST_F(RoomGeometryTest, TheFilterResizesByTheEdgesAndClosesWhatAPressElsewhereCloses)
{
    room->setGeometry(QRect(screen.topLeft() + QPoint(40, 40), QSize(500, 400)));
    // The small minimum leaves room for the edge drag below to narrow the room to 460.
    room->setMinimumSize(200, 150);
    // The cursor at the right edge shows the resize shape; a press starts the resize.
    const QPoint edge = room->mapToGlobal(QPoint(room->width() - 3, 200));
    // The local point is left at (0, 0) and only the global one lies on the edge, so the resize
    // cursor shows that the filter goes by global positions.
    QMouseEvent hover = Mouse(QEvent::MouseMove, QPoint(), edge);
    EXPECT_FALSE(pointer().Filter(room.get(), &hover));
    EXPECT_EQ(room->cursor().shape(), Qt::SizeHorCursor);
    // An open list and a focused search field give the press something to close and something to
    // take the focus from.
    calls.listShown = true;
    search->show();
    search->setFocus();
    QSignalSpy lists(QGlobalData::Instance(), &QGlobalData::sigMeetingRoomComboxPopupHide);
    QMouseEvent press = Mouse(QEvent::MouseButtonPress, QPoint(), edge);
    // For a Qt event filter, false lets the event go on to its widget, so starting a resize does
    // not swallow the press.
    EXPECT_FALSE(pointer().Filter(room.get(), &press));
    EXPECT_TRUE(frame->Window().IsResizing());
    EXPECT_EQ(calls.count("dropMenu"), 1);
    EXPECT_EQ(lists.count(), 1) << "the open combo lists close";
    EXPECT_FALSE(search->hasFocus());
    QMouseEvent drag = Mouse(QEvent::MouseMove, QPoint(), edge + QPoint(-40, 0));
    pointer().Filter(room.get(), &drag);
    // The right edge went 40 pixels to the left: 500 - 40 = 460.
    EXPECT_EQ(room->width(), 460);
    QMouseEvent release = Mouse(QEvent::MouseButtonRelease, QPoint(), edge);
    pointer().Filter(room.get(), &release);
    EXPECT_FALSE(frame->Window().IsResizing());

    // The floating panel's own drag takes its presses: nothing else runs.
    calls.panelDrag = true;
    calls.log.clear();
    QMouseEvent panelPress = Mouse(QEvent::MouseButtonPress, QPoint(), edge);
    // The press is at the same edge that started a resize above, so only the panel's claim keeps a
    // new one from beginning.
    EXPECT_FALSE(pointer().Filter(sidePanel, &panelPress));
    EXPECT_EQ(calls.log, std::vector<std::string>{"panelDrag"});
    EXPECT_FALSE(frame->Window().IsResizing());
    calls.panelDrag = false;

    // The video column's resize places the bottom bar again.
    bar->setGeometry(0, 0, 10, 10);
    // The old and new sizes are equal, so it is the event itself that triggers the placing, not a
    // change in size.
    QResizeEvent resized(videoFrame->size(), videoFrame->size());
    pointer().Filter(videoFrame, &resized);
    EXPECT_EQ(bar->geometry(), BottomToolBarGeometry(meetingRoom->geometry(), videoFrame->width()));
}

TEST_F(RoomGeometryTest, AReleaseEndsTheResizeOrHidesTheMorePanel)
{
    ToolBarMoreWidget* more = frame->MoreMenus().Panel(3);
    more->show();
    // There was no press before this release, so the room is neither moving nor resizing and the
    // panel is free to hide.
    pointer().Release();
    EXPECT_EQ(calls.count("toolTip"), 1);
    EXPECT_FALSE(more->isVisible()) << "outside a move or resize the panel hides";

    more->show();
    // The resize is begun directly on the window state, without a hover that would set the cursor,
    // so the shape is set by hand to show that the release restores the arrow.
    room->setCursor(Qt::SizeHorCursor);
    frame->Window().BeginResize(QPoint());
    pointer().Release();
    EXPECT_FALSE(frame->Window().IsResizing());
    EXPECT_EQ(room->cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(more->isVisible()) << "ending a resize leaves the panel";
}

} // namespace
