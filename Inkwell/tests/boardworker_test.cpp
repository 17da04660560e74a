// The board worker with its input entry, page table, host window and drawing
// context, driven by a test role as the role handlers drive it.
#include "engine/meetingimpl.h"
#include "graphics/graphcontext.h"
#include "model/freehandlines.h"
#include "boardrole.h"
#include "fakeplayback.h"
#include "modelfixture.h"
#include "model/texteditevents.h"
#include "model/qtclipboardhost.h"
#include "popups/sketchpadtoastwnd.h"
#include "popups/texttoolbar.h"
#include "roles/rolehandlerbase.h"
#include "sketchpad/prensententry.h"
#include "sketchpad/protocolunits.h"
#include "sketchpad/sketchpadhostwnd.h"
#include "sketchpad/sketchpadhostwork.h"
#include "sketchpad/sketchpadtable.h"
#include "sketchpad/threadcontext.h"

#include <Common/kobj.h>
#include <Common/path.h>
#include <Common/threadpool.h>
#include <Common/tickcount.h>
#include <Common/overrides.h>
#include <platform/draw/drawwindow.h>
#include <testsupport/temphome.h>

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

using namespace modeltest;

namespace {

// The local user's id. SetUp makes it the current UID, so objects under it count as the user's
// own, while uids such as 99 and 555 play other users.
constexpr uint32_t kMe = 7;
// The page that SetUp adds, and under which the tests deliver their records.
const wid_t kSid{4, 1};

// Gives each test a running board on a 600 × 400 canvas, with presenter settings, one page, input
// switched on and a fake clock. Tests that need another kind of board reset work first and build
// their own.
class BoardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Util::Path::SetCurrentUIDInt(kMe);
        // The tick source is replaced before the board exists, so its timers are measured on the
        // clock that Pass advances and do not depend on real time.
        Util::Tick::OverrideTickSource(&FakeTick);
        SetSettings(true, false);
        // The board's axis size: a presenter's board window takes it.
        saved_axis = {GetAxisWidth(), GetAxisHeight()};
        SetAxisWidth(600);
        SetAxisHeight(400);
        canvas.resize(600, 400);
        canvas.show();
        work = std::make_unique<CSketchpadHostWork>(&role);
        const RECT rect{0, 0, 600, 400};
        work->OnInit(kmdraw::WindowHandle(&canvas), &rect, 1, 0);
        Pass(100); // the start-up timer starts the context at the window's size
        work->OnAddPage(kSid, L"", L"", 0, 0.0f, 0.0f, 0);
        // State 2 switches input on. In state 1 the board ignores presses, added text and added
        // pictures.
        work->OnState(2);
        // A host window renders nothing before its first ForceRedraw, so without this call the
        // later redraw requests would leave the frame undrawn.
        Wnd()->ForceRedraw();
    }
    // The board goes first, while the canvas, the role and the fake clock it uses are still there.
    // The axis size, the settings and the tick source live outside the fixture and would otherwise
    // carry over into the next test.
    void TearDown() override
    {
        work.reset();
        SetAxisWidth(saved_axis.first);
        SetAxisHeight(saved_axis.second);
        SetSettings(false, false);
        Util::Tick::OverrideTickSource(nullptr);
    }
    // Reads the current settings, changes two flags and writes the set back, so the other settings
    // keep their values. With initiator true the board acts as presenter, with false as viewer.
    static void SetSettings(bool initiator, bool layer)
    {
        _WhiteboardSettings_ settings = CMeetingHub::GetWhiteboardSettings();
        settings.bIsInitiator = initiator;
        settings.bIsLayer = layer;
        CMeetingHub::SetWhiteboardSettings(settings);
    }
    // Runs the timers in steps of 10 ms: each step advances the clock and dispatches what is due.
    // A value between steps is rounded up, so 95 runs ten steps. This function drains Qt's own
    // queue once, after the last step, so posted paints are handled behind the timers.
    static void Pass(uint64_t ms)
    {
        for (uint64_t t = 0; t < ms; t += 10) {
            Clock().advance(10);
            ThreadPoolV4::DispatchInternal(nullptr);
        }
        QCoreApplication::processEvents();
    }
    // A plain pointer into the worker. It must not be used after work is reset.
    CSketchpadHostWnd* Wnd() const { return work->GetHostWnd(); }
    CPrensentEntry* Entry() const { return work->GetEntry(); }
    // Asks the table anew on each call, with an empty page id and index 0, so no test holds on to
    // a page by accident.
    std::shared_ptr<CSketchpadPage> Page() const { return work->GetTable()->GetPage(wid_t(), 0); }
    // The board point under a window pixel.
    Point3D At(int x, int y) const { return work->GetContext()->PixelToAxisPoint(POINT{x, y}); }
    // The presented frame's pixel at window pixel (x, y).
    QRgb Shown(int x, int y) const
    {
        // On a scaled display the frame has more pixels than the window has units. A frame 1200
        // wide on a window 600 wide gives s = 2, so window position (300, 200) reads frame pixel
        // (600, 400). The width ratio serves for both directions.
        const QImage& frame = Wnd()->Frame();
        const double s = static_cast<double>(frame.width()) / Wnd()->width();
        return frame.pixel(static_cast<int>(x * s), static_cast<int>(y * s));
    }

    // Width and height from before SetUp, for TearDown to put back.
    std::pair<uint32_t, uint32_t> saved_axis;
    // The order of these members matters: they are destroyed from the last to the first, so the
    // worker goes before the role whose address it was given and before the canvas that is the
    // parent of its window.
    QWidget canvas;
    BoardRole role;
    std::unique_ptr<CSketchpadHostWork> work;
};

} // namespace

// Equal pointers after a second OnInit show that the window and the context were not made again.
// The free getters have to follow the worker's life and return null once it is gone.
TEST_F(BoardTest, InitMakesEachPartOnceAndRegistersThem)
{
    EXPECT_EQ(GetCurHostWork(), work.get());
    EXPECT_EQ(GetCurSketchpadTable(), work->GetTable());
    EXPECT_EQ(GetCurPrensentEntry(), work->GetEntry());
    EXPECT_EQ(GetCurHostWnd(), work->GetHostWnd());
    EXPECT_EQ(GetCurGraphContext(), work->GetContext());
    EXPECT_EQ(Wnd()->parentWidget(), &canvas);
    EXPECT_EQ(Wnd()->size(), QSize(600, 400));
    EXPECT_FALSE(Wnd()->IsInitTimerRunning()) << "the context started";

    CSketchpadHostWnd* wnd = Wnd();
    CGraphContext* context = work->GetContext();
    // Input is switched off first, because SetUp had left it on: if the second OnInit set the
    // state again, IsOperateEnabled would no longer read 0.
    work->OnState(1);
    const RECT rect{0, 0, 600, 400};
    work->OnInit(kmdraw::WindowHandle(&canvas), &rect, 2, 0);
    EXPECT_EQ(Wnd(), wnd);
    EXPECT_EQ(work->GetContext(), context);
    EXPECT_EQ(Wnd()->IsOperateEnabled(), 0) << "a second start does not set the state again";

    // Without clearing the registrations, the getters would go on returning pointers to destroyed
    // parts.
    work.reset();
    EXPECT_EQ(GetCurHostWork(), nullptr);
    EXPECT_EQ(GetCurSketchpadTable(), nullptr);
    EXPECT_EQ(GetCurPrensentEntry(), nullptr);
    EXPECT_EQ(GetCurHostWnd(), nullptr);
    EXPECT_EQ(GetCurGraphContext(), nullptr);
}

// InitContext rewrites w and h in place. For a viewer both are scaled by the smaller window ratio
// and cut to whole numbers. For 1920 × 1080 in 1000 × 800 the width decides, and 1080 × 1000 /
// 1920 = 562.5 gives 562. In 1000 × 400 the height decides, and 1920 × 400 / 1080 = 711.1 gives
// 711.
TEST_F(BoardTest, AViewerKeepsTheRequestedAspectInsideTheWindow)
{
    SetSettings(false, false);
    struct Case {
        int w, h;
        uint32_t want_w, want_h;
    };
    for (const Case& c : {Case{1000, 800, 1000, 562}, Case{1000, 400, 711, 400}}) {
        Wnd()->resize(c.w, c.h);
        // Set afresh for each case, since the call replaces the request with the fitted size.
        uint32_t w = 1920, h = 1080;
        EXPECT_TRUE(work->InitContext(w, h));
        EXPECT_EQ(w, c.want_w) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.want_h) << c.w << "x" << c.h;
    }
    SetSettings(true, false);
    // The window still has the 1000 × 400 of the last case, far smaller than this request, so an
    // unchanged width shows that no fitting took place.
    uint32_t w = 1920, h = 1080;
    EXPECT_TRUE(work->InitContext(w, h));
    EXPECT_EQ(w, 1920u) << "the presenter's size stays as requested";
}

TEST_F(BoardTest, TheStartupTimerRetriesPerWindowAfterAMoveOfThreePixels)
{
    // A board without its table: every context start fails.
    auto table_less = std::make_unique<CSketchpadHostWork>(&role);
    // A host window made directly, not by a worker's OnInit, so that its start attempts can be
    // counted on their own.
    CSketchpadHostWnd second(0);
    second.Create(kmdraw::WindowHandle(&canvas), RECT{0, 0, 600, 400}, L"SketchpadWnd");
    Pass(100);
    EXPECT_EQ(second.GetInitAttempts(), 1) << "the first window's rectangle does not block another window";
    EXPECT_TRUE(second.IsInitTimerRunning());
    // The distance is measured from the rectangle of the last attempt, not from the last position.
    // After the attempt at x = 0 a move to 2 is too short, yet one more pixel, to 3, brings the
    // second attempt.
    second.move(2, 0);
    // Three times as long as the pass that led to the first attempt, so a timer that retried on
    // time alone would be seen here.
    Pass(300);
    EXPECT_EQ(second.GetInitAttempts(), 1) << "2 pixels: no new attempt";
    second.move(3, 0);
    Pass(100);
    EXPECT_EQ(second.GetInitAttempts(), 2);
    // A change of size counts like a move: the height grows by 3, from 400 to 403, while the
    // position stays at (3, 0).
    second.resize(600, 403);
    Pass(100);
    EXPECT_EQ(second.GetInitAttempts(), 3);
    EXPECT_TRUE(second.IsInitTimerRunning());
    table_less.reset();
}

// Three stages: a new window that must not render yet, the short timer that joins redraw requests,
// and the longer timer that keeps the board drawing after activity.
TEST_F(BoardTest, RedrawsCoalesceAndNothingRendersBeforeForceRedraw)
{
    CSketchpadHostWnd fresh(0);
    fresh.Create(kmdraw::WindowHandle(&canvas), RECT{0, 0, 100, 100}, L"SketchpadWnd");
    // Three ways to ask for a render are tried before ForceRedraw: a request, a real paint event
    // and a direct Redraw.
    fresh.RequestRedraw(1);
    fresh.repaint();
    QCoreApplication::processEvents();
    fresh.Redraw();
    EXPECT_EQ(fresh.GetRenderCount(), 0u) << "not even a paint renders before ForceRedraw";
    // Renders inside the call, without waiting for a timer or for Qt's event queue.
    fresh.ForceRedraw();
    EXPECT_EQ(fresh.GetRenderCount(), 1u);

    Pass(50); // what the start-up asked for is drawn
    QCoreApplication::processEvents();
    // The count already includes the renders of the start-up, so the checks below compare with
    // this value and not with zero.
    const uint64_t renders = Wnd()->GetRenderCount();
    // The first request starts the timer and the other four find it running, so they add no render
    // of their own.
    for (int i = 0; i < 5; ++i)
        Wnd()->RequestRedraw(0);
    EXPECT_TRUE(Wnd()->IsRedrawTimerRunning());
    Pass(10);
    EXPECT_EQ(Wnd()->GetRenderCount(), renders) << "the timer has not ticked yet";
    // The tick falls into this second step of 10 ms. With no more requests waiting, the timer then
    // stops by itself.
    Pass(10);
    EXPECT_FALSE(Wnd()->IsRedrawTimerRunning());
    EXPECT_EQ(Wnd()->GetRenderCount(), renders + 1) << "one render served every request";

    Wnd()->MarkActivity(1);
    Wnd()->ScheduleRedraw();
    EXPECT_TRUE(Wnd()->IsActivityTimerRunning());
    // The two passes lie on either side of the 3 s limit: 2900 ms is still too early, 3100 ms in
    // all is past it. At the end the stored activity is set back to 0.
    Pass(2900);
    EXPECT_TRUE(Wnd()->IsActivityTimerRunning());
    Pass(200);
    EXPECT_FALSE(Wnd()->IsActivityTimerRunning()) << "3 s after the last change the board rests";
    EXPECT_EQ(Wnd()->GetLastActivity(), 0);
}

// Follows one stroke from Qt mouse events to both of its results: the records that reach the role
// and the pixels of the rendered frame.
TEST_F(BoardTest, AMouseStrokeBecomesRecordsAndPixels)
{
    work->OnSetOpType(WOT_PEN);
    // Opaque red, which has to leave as "#ff0000ff" and to show up as a strong red channel in the
    // frame.
    work->OnSetLineColor(0xFF0000FFu);
    work->OnSetLineWidth(6);
    QTest::mousePress(Wnd(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 200));
    // Twenty moves, from 120 to 500 in steps of 20, each with the left button reported as held.
    // They account for the lower limit of 20 dots checked further down.
    for (int x = 120; x <= 500; x += 20) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 200), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Wnd(), &move);
    }
    QTest::mouseRelease(Wnd(), Qt::LeftButton, Qt::NoModifier, QPoint(500, 200));
    // Records are batched on the page. The flush sends those waiting, and the pass lets the timers
    // deliver the rest before the records are counted.
    Page()->FlushActions();
    Pass(500);

    const auto strokes = role.Of<IntermediateActionStroke>(IT_LINE);
    ASSERT_FALSE(strokes.empty());
    // One stroke may leave in several records, so its points are summed over all of them, and the
    // common object id shows that they belong together.
    size_t dots = 0;
    for (const auto& s : strokes) {
        EXPECT_EQ(s->ioi, strokes.front()->ioi) << "one stroke";
        EXPECT_EQ(s->color, "#ff0000ff");
        dots += s->path.size();
    }
    EXPECT_GE(dots, 20u);
    EXPECT_EQ(strokes.back()->state, 2u) << "the release ends the stroke";
    EXPECT_EQ(strokes.front()->state, 1u);
    // Records leave in protocol units: y grows upwards there.
    const PointOpt first = strokes.front()->path.begin()->second;
    // A path is ordered by its keys, so the first entry of the first record and the last entry of
    // the last record are the two ends of the stroke.
    const PointOpt last = strokes.back()->path.rbegin()->second;
    EXPECT_GT(last.x, first.x);
    EXPECT_NEAR(first.x, ProtocolUnits::ToProtocolX(At(100, 200).x), 1e-4);
    EXPECT_NEAR(first.y, ProtocolUnits::ToProtocolY(At(100, 200).y), 1e-4);

    Wnd()->ForceRedraw();
    // The stroke runs along y = 200, so this pixel lies on it. The second sample, at y = 120, is
    // 80 pixels above a line only 6 wide.
    const QRgb on = Shown(300, 200);
    EXPECT_GT(qRed(on), 200) << std::hex << on;
    EXPECT_LT(qGreen(on), 80);
    EXPECT_LT(qBlue(on), 80);
    const QRgb off = Shown(300, 120);
    EXPECT_GT(qGreen(off), 200) << "away from the stroke the page stays light";
}

// The pen is chosen and the window is drawn, so the state alone keeps the press from starting a
// line.
TEST_F(BoardTest, InputWaitsForTheReadyState)
{
    work->OnSetOpType(WOT_PEN);
    work->OnState(1);
    QTest::mousePress(Wnd(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseMove(Wnd(), QPoint(200, 100));
    QTest::mouseRelease(Wnd(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 100));
    EXPECT_EQ(Page()->GetObjCountByGroup(ELEM_LINE), 0u);
}

// A shape is not made at the press but at the first move, so a plain click leaves no object of
// zero size on the page.
TEST_F(BoardTest, ShapesStartOnTheFirstMoveWithTheSeedSize)
{
    work->OnSetOpType(8);
    Entry()->LButtonDown(At(100, 100));
    Entry()->LButtonUp(At(100, 100));
    EXPECT_EQ(Page()->GetObjCountByGroup(ELEM_DIAGRAM), 0u) << "a click draws no shape";

    Entry()->LButtonDown(At(100, 100));
    // MouseMove takes the previous and the current board point, and then a window position that
    // may be null. This first move creates the shape, so only from here on does the entry have a
    // current type and id to look up.
    EXPECT_EQ(Entry()->MouseMove(1, At(100, 100), At(101, 101), nullptr), 1);
    ASSERT_EQ(Entry()->GetCurrentType(), CPrensentEntry::kDiagram);
    const auto shape = Page()->FindElem(Entry()->GetCurrentId());
    ASSERT_NE(shape, nullptr);
    ElemActiveDesc active;
    ASSERT_EQ(Page()->GetActiveDesc(active, nullptr), 1);
    EXPECT_EQ(active.state, 12) << "the new shape is active on its end handle";
    // During the drag the end is kept one kShapeSeed away from the pointer, so the bottom reads
    // At(200, 150).y plus the seed. The release drops the seed and puts the end on the pointer's
    // own position.
    Entry()->MouseMove(1, At(101, 101), At(200, 150), nullptr);
    Rect3D rect;
    shape->GetRect(rect);
    EXPECT_NEAR(rect.bottom, At(200, 150).y + CPrensentEntry::kShapeSeed, 1e-6) << "the end trails by the seed";
    Entry()->LButtonUp(At(200, 150));
    shape->GetRect(rect);
    EXPECT_NEAR(rect.bottom, At(200, 150).y, 1e-6) << "the release puts the end at the pointer";
    EXPECT_EQ(Entry()->GetCurrentType(), CPrensentEntry::kNone);
}

// The pointer lives from press to release: the press adds the object, and the release takes it off
// the page and ends it for the others with a last record.
TEST_F(BoardTest, TheLaserStartsWithTwoRecordsAndLeavesAtRelease)
{
    work->OnSetOpType(WOT_CURSOR);
    Entry()->LButtonUp(At(50, 50));
    EXPECT_EQ(Page()->GetObjCountByGroup(ELEM_LASER), 0u) << "a release without a press sends nothing";
    Entry()->LButtonDown(At(100, 100));
    ASSERT_EQ(Page()->GetObjCountByGroup(ELEM_LASER), 1u);
    const IntermediateObjectID id = Entry()->GetCurrentId();
    const auto laser = Page()->FindElem(id);
    // Sends the batched records at once, so that those of the press can be counted before any move
    // adds to them.
    Page()->FlushActions();
    const auto cursors = role.Of<IntermediateActionCursor>(IT_CURSOR);
    ASSERT_FALSE(cursors.empty());
    // The two start points may share a record or come in two, so the points are counted and not
    // the records.
    size_t points = 0;
    for (const auto& c : cursors)
        points += c->path.size();
    EXPECT_EQ(points, 2u) << "two records at the start";
    Entry()->LButtonUp(At(110, 100));
    Pass(500); // the removed pointer's last record leaves on its timer
    EXPECT_EQ(Page()->GetObjCountByGroup(ELEM_LASER), 0u) << "the pointer leaves at release";
    // State 2 marks the closing record, as it does for a stroke.
    EXPECT_EQ(role.Of<IntermediateActionCursor>(IT_CURSOR).back()->state, 2u);
    (void)laser;
}

// The line is only two pixels long, from (140, 60) to (142, 60), so a small shift of the eraser
// decides between a hit and a miss.
TEST_F(BoardTest, TheEraserActsTenPixelsRightAndUp)
{
    work->OnSetOpType(WOT_PEN);
    Entry()->LButtonDown(At(140, 60));
    Entry()->MouseMove(1, At(140, 60), At(141, 60), nullptr);
    Entry()->LButtonUp(At(142, 60));
    ASSERT_EQ(Page()->GetObjCountByGroup(ELEM_LINE), 1u);
    // No LButtonDown comes before the eraser's moves: MouseMove erases by itself and answers 1 for
    // a hit and 0 for a miss.
    work->OnSetOpType(WOT_ERASER);
    // 21 pixels down-left of the line: only the offset brings the eraser onto it.
    EXPECT_EQ(Entry()->MouseMove(1, At(125, 75), At(125, 75), nullptr), 0) << "no window point, no offset";
    EXPECT_EQ(Page()->GetObjCountByGroup(ELEM_LINE), 1u);
    // Passing a window position switches the offset on. From (125, 75) the eraser then acts at
    // (135, 65), about 7 pixels from the near end of the line instead of about 21.
    POINT win{125, 75};
    EXPECT_EQ(Entry()->MouseMove(1, At(125, 75), At(125, 75), &win), 1);
    EXPECT_EQ(Page()->GetObjCountByGroup(ELEM_LINE), 0u);
    const auto removes = role.Of<IntermediateActionRemove>(IT_REMOVE);
    ASSERT_EQ(removes.size(), 1u) << "one remove record for the others";
}

// The caller and the board share the record objects, so the board has to change units on copies of
// its own. Converted in place, a record delivered twice would be converted twice.
TEST_F(BoardTest, ReceivedRecordsAreConvertedOnCopies)
{
    auto line = std::make_shared<IntermediateObjectStroke>(IntermediateObjectID(99, 1));
    line->begin_tick = line->end_tick = 5;
    line->pixel_width = PixelRational(4, 0);
    line->color = "#0000ffff";
    line->state = 2;
    // Path points are stored under their numbers. Protocol units count from the middle of the view
    // with y upwards, so a positive x and a negative y lie to the right and below.
    line->path[1] = PointOpt(0.1f, -0.1f);
    line->path[2] = PointOpt(0.2f, -0.2f);
    line->path[3] = PointOpt(0.3f, -0.2f);
    auto text = std::make_shared<IntermediateObjectText>(IntermediateObjectID(99, 2));
    text->begin_tick = text->end_tick = 5;
    text->xy = PointOpt(0.25f, -0.25f);
    text->wh = SizeOpt(0.1f, 0.05f);
    auto shape = std::make_shared<IntermediateObjectDiagram>(IntermediateObjectID(99, 3));
    shape->begin_tick = shape->end_tick = 5;
    shape->dpt = 1;
    shape->xy = PointOpt(-0.2f, 0.2f);
    shape->wh = SizeOpt(0.1f, 0.1f);
    shape->points = {PointOpt(-0.2f, 0.2f), PointOpt(-0.1f, 0.1f)};
    // The list holds the same pointers that the checks read, so a change made in place would be
    // seen at once.
    const IntermediateObjectList records{line, text, shape};

    // The first pass appends the objects, the second delivers the same ones as a refresh. The
    // expected values are the same in both.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 0)
            work->OnAppend(kSid, records);
        else
            work->OnRefresh(kSid, records);
        EXPECT_FLOAT_EQ(line->path[2].x, 0.2f) << "pass " << pass;
        EXPECT_FLOAT_EQ(line->path[2].y, -0.2f) << "pass " << pass;
        EXPECT_FLOAT_EQ(text->xy.x, 0.25f);
        EXPECT_FLOAT_EQ(text->wh.height, 0.05f);
        EXPECT_FLOAT_EQ(shape->points[1].y, 0.1f);
        EXPECT_FLOAT_EQ(shape->xy.y, 0.2f);
    }
    // The elements hold board units: the protocol box is 1.5 × 1 here.
    const auto stroke = std::dynamic_pointer_cast<CStrokeLine>(Page()->FindElem(line->ioi));
    ASSERT_NE(stroke, nullptr);
    // Still three after the second delivery: the refresh did not add the points once more.
    ASSERT_EQ(stroke->GetDots().size(), 3u);
    // The edges are subtracted and the sign dropped, so the sizes hold whichever way an axis of
    // the box runs.
    const Rect3D box = work->GetContext()->GetAxisRect(2);
    const float w = std::fabs(box.right - box.left), h = std::fabs(box.bottom - box.top);
    // Dots are held relative to the origin of the stroke, so both have to be added to get a board
    // position. Protocol point (0.2, -0.2) becomes (0.2 × 1.5, 0.2 × 1) = (0.3, 0.2), with the
    // sign of y turned round.
    EXPECT_FLOAT_EQ(stroke->GetOrigin().x + stroke->GetDots().at(2).x, 0.2f * w);
    EXPECT_FLOAT_EQ(stroke->GetOrigin().y + stroke->GetDots().at(2).y, 0.2f * h);
    EXPECT_NE(Page()->FindElem(text->ioi), nullptr);
    EXPECT_NE(Page()->FindElem(shape->ioi), nullptr);
}

TEST_F(BoardTest, ProtocolUnitsFollowTheProtocolBox)
{
    const Rect3D box = work->GetContext()->GetAxisRect(2);
    ASSERT_FLOAT_EQ(std::fabs(box.right - box.left), 1.5f) << "a 600 × 400 window";
    ASSERT_FLOAT_EQ(std::fabs(box.bottom - box.top), 1.0f);
    // The x is multiplied by the width of the box and the y by its height with the sign changed:
    // 0.5 × 1.5 = 0.75 and -0.25 becomes 0.25. A z that was not given stays NaN.
    const PointOpt in = ProtocolUnits::ToWorldPoint(PointOpt(0.5f, -0.25f));
    EXPECT_FLOAT_EQ(in.x, 0.75f);
    EXPECT_FLOAT_EQ(in.y, 0.25f);
    EXPECT_TRUE(std::isnan(in.z));
    // The way back divides by the same sizes, so 0.75 / 1.5 gives 0.5 again.
    const PointOpt out = ProtocolUnits::ToProtocolPoint(PointOpt(0.75f, 0.25f));
    EXPECT_FLOAT_EQ(out.x, 0.5f);
    EXPECT_FLOAT_EQ(out.y, -0.25f);
    const SizeOpt size = ProtocolUnits::ToWorldSize(SizeOpt(0.5f, 0.25f));
    EXPECT_FLOAT_EQ(size.width, 0.75f);
    EXPECT_FLOAT_EQ(size.height, 0.25f) << "sizes keep their sign";
    // One unset coordinate makes the whole point unset. Here only y is missing, and the x that was
    // given comes out as NaN too.
    EXPECT_TRUE(ProtocolUnits::ToWorldPoint(PointOpt(0.5f, FLOAT_NA)).IsNan());
    EXPECT_TRUE(std::isnan(ProtocolUnits::ToWorldPoint(PointOpt(0.5f, FLOAT_NA)).x)) << "unset in, fully unset out";

    auto remove = std::make_shared<IntermediateActionRemove>(IntermediateObjectID(kMe, 5), IntermediateObjectID(1, 1));
    remove->offset = PointOpt(0.75f, 0.25f);
    // A remove takes the same way out as other local actions but is not converted. With a
    // conversion, the 0.75 would read 0.5 here.
    work->AppendLocalActions(kSid, IntermediateActionList{remove});
    EXPECT_FLOAT_EQ(remove->offset.x, 0.75f) << "removes pass unchanged";

    // An empty size gives scale 1 instead of an infinite one. Otherwise the scale says how often
    // the size fits into the world: 1 / 0.5 = 2.
    EXPECT_FLOAT_EQ(FitScale(SizeOpt(0.0f, 0.0f)), 1.0f);
    EXPECT_FLOAT_EQ(FitScale(SizeOpt(0.5f, 0.5f)), 2.0f) << "half the world fits twice";
}

TEST_F(BoardTest, ARemoteViewMovesTheOriginAndFitsTheScale)
{
    auto view = std::make_shared<IntermediateObjectMagnifier>(IntermediateObjectID(99, 1));
    view->op_uid = 99;
    view->xy = PointOpt(0.1f, -0.1f);
    // Half the world in both directions, which FitScale turns into the scale of 2 expected below.
    view->wh = SizeOpt(0.5f, 0.5f);
    work->OnAppend(kSid, IntermediateObjectList{view});
    ScaleParam param;
    work->GetContext()->GetScaleParam(param);
    EXPECT_NEAR(param.scale, 2.0f, 1e-4);
    EXPECT_FLOAT_EQ(view->xy.x, 0.1f) << "the record stays in protocol units";

    // A view sent by the local user can come back as a record. Its size differs from the remote
    // one, so applying it would take the scale away from 2.
    auto mine = std::make_shared<IntermediateObjectMagnifier>(IntermediateObjectID(kMe, 2));
    mine->op_uid = kMe;
    mine->wh = SizeOpt(1.5f, 1.0f);
    work->OnAppend(kSid, IntermediateObjectList{mine});
    work->GetContext()->GetScaleParam(param);
    EXPECT_NEAR(param.scale, 2.0f, 1e-4) << "my own view record changes nothing";
}

TEST_F(BoardTest, ALocalClearIsAppliedAndSent)
{
    work->OnSetOpType(WOT_PEN);
    Entry()->LButtonDown(At(100, 100));
    Entry()->MouseMove(1, At(100, 100), At(150, 120), nullptr);
    Entry()->LButtonUp(At(150, 120));
    ASSERT_EQ(Page()->GetObjCountByGroup(ELEM_LINE), 1u);
    // The page is cleared before the call returns, and the record reaches the role within the same
    // call, so no FlushActions is needed before it is read.
    work->OnClearContent(kSid, 1);
    EXPECT_EQ(Page()->GetObjCountByGroup(ELEM_LINE), 0u);
    const auto clears = role.Of<IntermediateActionClear>(IT_CLEAR);
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0]->clearType, 1);
    EXPECT_EQ(clears[0]->op_uid, kMe);
    EXPECT_EQ(clears[0]->clearPage, 1);
}

TEST_F(BoardTest, ViewCommandsReachTheContextAndReportBack)
{
    // The start-up may have reported views already, and only those caused by the commands below
    // are to be counted.
    role.views.clear();
    work->OnSetScaleScrollPos(2.0f, 1);
    ASSERT_EQ(role.views.size(), 1u) << "the local view goes to the others";
    // With the view zoomed to 2 there is room to scroll. The reported x has to match the origin
    // that the context holds afterwards, converted to protocol units.
    work->OnSetHorzScrollPos(0.3f, 1);
    ASSERT_EQ(role.views.size(), 2u);
    ScaleParam moved;
    work->GetContext()->GetScaleParam(moved);
    EXPECT_NEAR(role.views.back().x, ProtocolUnits::ToProtocolX(moved.origin.x), 1e-5) << "in protocol units";
    ScaleParam param;
    work->GetContext()->GetScaleParam(param);
    EXPECT_FLOAT_EQ(param.scale, 2.0f);
    EXPECT_GT(Wnd()->GetLastActivity(), 0) << "a zoom keeps the board redrawing";
    // Emptied so that a scale reported by the zoom above is not mistaken for the answer to
    // NotifyScaleScrollMeta.
    role.scales.clear();
    work->NotifyScaleScrollMeta();
    ASSERT_EQ(role.scales.size(), 1u);
    EXPECT_FLOAT_EQ(role.scales[0], 2.0f);
}

namespace {

// A picture-kind element that records the wheel amounts it receives.
class WheelProbe : public RectElem {
public:
    // The kind is what counts here: a hovered element of this kind receives the wheel in place of
    // the view.
    WheelProbe(const IntermediateObjectID& ioi, const Rect3D& rect) : RectElem(ELEM_SCALE_IMAGE, ioi, rect) {}
    void MouseWheel(const float& delta) override { wheels.push_back(delta); }
    std::vector<float> wheels;
};

} // namespace

TEST_F(BoardTest, DeleteRemovesTheActiveElementAndAnswersOneEvenWithoutOne)
{
    EXPECT_EQ(Entry()->KeyDown(CPrensentEntry::kVkDelete), 1) << "nothing active: used all the same";
    EXPECT_TRUE(role.Of<IntermediateActionRemove>(IT_REMOVE).empty()) << "and nothing is sent";
    EXPECT_EQ(Entry()->KeyDown(0x41), 0) << "other keys pass on";

    work->OnSetOpType(WOT_PEN);
    // Draws a line along y = 100. The click at (150, 100) with the select tool then hits its
    // middle and makes it the active element.
    Entry()->LButtonDown(At(100, 100));
    Entry()->MouseMove(1, At(100, 100), At(200, 100), nullptr);
    Entry()->LButtonUp(At(200, 100));
    work->OnSetOpType(WOT_SELECT);
    Entry()->LButtonDown(At(150, 100));
    Entry()->LButtonUp(At(150, 100));
    ElemActiveDesc active;
    // The key is read while the line still exists, because the remove record is compared with it
    // after the deletion.
    ASSERT_EQ(Page()->GetActiveDesc(active, nullptr), 1);
    // Sent through the window this time, so the translation from Qt's key to the entry's key code
    // is covered as well.
    QTest::keyClick(Wnd(), Qt::Key_Delete);
    EXPECT_EQ(Page()->GetObjCountByGroup(ELEM_LINE), 0u);
    const auto removes = role.Of<IntermediateActionRemove>(IT_REMOVE);
    ASSERT_EQ(removes.size(), 1u);
    EXPECT_EQ(removes[0]->rmId, active.key);
}

TEST_F(BoardTest, TheWheelZoomsByATenthPerNotchOrScalesTheHoveredPicture)
{
    work->OnSetOpType(WOT_SELECT);
    ScaleParam before, after;
    work->GetContext()->GetScaleParam(before);
    before.scale = 2.0f; // room to zoom out: the view does not go below 1
    work->GetContext()->SetScaleParam(before);
    // Read back after setting, so the differences below start from what the context really holds
    // and not from what was asked for.
    work->GetContext()->GetScaleParam(before);
    struct Case {
        int angle;
        float change;
    };
    // An angle of 120 is one notch, and only whole notches count, at 0.1 each: 240 gives 0.2, -120
    // gives -0.1, and 60 is half a notch and changes nothing.
    for (const Case& c : {Case{120, 0.1f}, Case{240, 0.2f}, Case{60, 0.0f}, Case{-120, -0.1f}}) {
        // Each case starts from the same view, otherwise the changes of the earlier ones would add
        // up.
        work->GetContext()->SetScaleParam(before);
        QWheelEvent wheel(QPointF(300, 200), Wnd()->mapToGlobal(QPoint(300, 200)), QPoint(), QPoint(0, c.angle),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(Wnd(), &wheel);
        work->GetContext()->GetScaleParam(after);
        EXPECT_NEAR(after.scale - before.scale, c.change, 1e-4) << "angle " << c.angle;
    }
    work->GetContext()->SetScaleParam(before);

    auto picture = std::make_shared<WheelProbe>(IntermediateObjectID(kMe, 300), Rect3D(At(250, 150).x, At(250, 150).y,
                                                                                      At(350, 250).x, At(350, 250).y));
    ASSERT_EQ(Page()->AddElementHelper(picture), 1);
    // The picture went straight onto the page, so the table has to be told separately which page
    // holds it.
    work->GetTable()->AttachPage(kSid, picture->GetId());
    ElemActiveDesc desc;
    desc.kind = ELEM_SCALE_IMAGE;
    desc.key = picture->GetId();
    desc.state = 0;
    Page()->SetActiveDesc(desc);
    Page()->SetHoverDesc(desc);
    // The entry takes notches, not angles: two notches times 25 make the 50 that reaches the
    // picture.
    Entry()->MouseWheel(2.0f);
    ASSERT_EQ(picture->wheels.size(), 1u);
    EXPECT_FLOAT_EQ(picture->wheels[0], 50.0f) << "25 times the notches";
    work->GetContext()->GetScaleParam(after);
    EXPECT_FLOAT_EQ(after.scale, before.scale) << "the view keeps its zoom";
}

TEST_F(BoardTest, AddedTextAndPicturesLandOnTheCurrentPage)
{
    // SetUp left the board ready, so the state is taken back to show that both calls are dropped
    // and not kept for later: the counts after OnState(2) start from zero.
    work->OnState(1);
    work->OnAddText(L"ignored while not ready", POINT{0, 0});
    work->OnAddImage(L"https://example.invalid/q.png", L"");
    EXPECT_EQ(Page()->GetObjCountByGroup(ELEM_TEXT), 0u);
    EXPECT_EQ(Page()->GetObjCountByGroup(ELEM_SCALE_IMAGE), 0u);
    work->OnState(2);
    // OnAddText expects screen coordinates, so the window position is mapped first. The new text
    // must then lie at the board point of window pixel (100, 80).
    const QPoint inside = Wnd()->mapToGlobal(QPoint(100, 80));
    work->OnAddText(L"héllo ✓", POINT{inside.x(), inside.y()});
    ASSERT_EQ(Page()->GetObjCountByGroup(ELEM_TEXT), 1u);
    const auto text = Page()->FindGroup(ELEM_TEXT)->begin()->second;
    std::wstring content;
    Page()->GetText(content, text->GetId(), nullptr);
    EXPECT_EQ(content, L"héllo ✓") << "the text stays Unicode";
    Rect3D rect;
    text->GetRect(rect);
    EXPECT_NEAR(rect.left, At(100, 80).x, 1e-4);
    EXPECT_NEAR(rect.top, At(100, 80).y, 1e-4);

    work->OnAddText(L"far away", POINT{-5000, -5000});
    ASSERT_EQ(Page()->GetObjCountByGroup(ELEM_TEXT), 2u);
    // The last entry in the order of the group is the text just added; the first one still has its
    // place from before.
    const auto second = Page()->FindGroup(ELEM_TEXT)->rbegin()->second;
    second->GetRect(rect);
    // Rectangle 1 is the visible view, unlike the protocol box, which is read with 2.
    const Point3D origin = work->GetContext()->GetAxisRect(1).Origin();
    EXPECT_NEAR(rect.left, origin.x, 1e-4) << "outside the view: the view's origin";
    EXPECT_NEAR(rect.top, origin.y, 1e-4);

    // There is no file under the local path, yet the element is made and its record carries the
    // web address for the others.
    work->OnAddImage(L"https://example.invalid/p.png", L"/nonexistent/p.png");
    EXPECT_EQ(Page()->GetObjCountByGroup(ELEM_SCALE_IMAGE), 1u);
    Page()->FlushActions();
    const auto images = role.Of<IntermediateActionImage>(IT_IMAGE);
    ASSERT_FALSE(images.empty());
    EXPECT_EQ(images.back()->url, "https://example.invalid/p.png");
}

TEST_F(BoardTest, TheToolBarDeletesOnlyWhatTheUserMay)
{
    SetSettings(false, false);
    // Puts a text of the given user on the page, makes it the active element and returns its id.
    // The delete button acts on the active element, so the second part is as necessary as the
    // first.
    auto text = [&](uint32_t uid, uint64_t seq) {
        IntermediateObjectText record(IntermediateObjectID(uid, seq));
        record.begin_tick = record.end_tick = 5;
        // In board units already, because the record goes directly to the table, past the
        // conversion that OnAppend makes.
        record.xy = PointOpt(At(100, 100));
        record.wh = SizeOpt(0.2f, 0.1f);
        record.text = StringOpt(1, "note");
        work->GetTable()->SetTextAttr(kSid, record, 2);
        ElemActiveDesc desc;
        desc.kind = ELEM_TEXT;
        desc.key = record.ioi;
        desc.state = 0;
        desc.point = PointOpt(At(100, 100));
        Page()->SetActiveDesc(desc);
        return record.ioi;
    };
    CSketchpadTextToolBar bar;
    bar.Create(Wnd());
    bar.UpdateState(true);
    const IntermediateObjectID theirs = text(99, 1);
    bar.Window()->OnWidgetEvent(bar.Window()->DeleteButton(), 1);
    EXPECT_NE(Page()->FindElem(theirs), nullptr) << "another user's text stays";
    EXPECT_TRUE(bar.IsVisible()) << "and the bar with it";
    EXPECT_TRUE(role.Of<IntermediateActionRemove>(IT_REMOVE).empty());

    const IntermediateObjectID mine = text(kMe, 2);
    bar.Window()->OnWidgetEvent(bar.Window()->DeleteButton(), 1);
    EXPECT_EQ(Page()->FindElem(mine), nullptr);
    EXPECT_FALSE(bar.IsVisible());
    ASSERT_EQ(role.Of<IntermediateActionRemove>(IT_REMOVE).size(), 1u);

    // Only the role changes now: the same kind of foreign text that stayed before has to go when
    // the initiator presses the button.
    SetSettings(true, false);
    bar.UpdateState(true);
    // The refused delete left this text on the page. Setting it again makes it active, since the
    // active element until now was the own text just removed.
    text(99, 1);
    Page()->SetActiveDesc([&] {
        ElemActiveDesc d;
        d.kind = ELEM_TEXT;
        d.key = theirs;
        d.state = 0;
        return d;
    }());
    bar.Window()->OnWidgetEvent(bar.Window()->DeleteButton(), 1);
    EXPECT_EQ(Page()->FindElem(theirs), nullptr) << "the initiator may delete anyone's";
}

// The bar is driven by the begin and end events of text editing and reads size, colour and
// position from the record, not from calls made by the test.
TEST_F(BoardTest, TheToolBarFollowsTheEditedTextBox)
{
    km::test::TempHome home;
    IntermediateObjectText record(IntermediateObjectID(kMe, 40));
    record.begin_tick = record.end_tick = 5;
    record.xy = PointOpt(At(200, 200));
    record.wh = SizeOpt(0.3f, 0.1f);
    record.font_size = AxisWidthValue(30.0f, 0);
    record.color = StringOpt(1, "#FF3C37FF");
    record.text = StringOpt(1, "note");
    work->GetTable()->SetTextAttr(kSid, record, 2);

    // The event hands over the address of the record, so the record has to exist while the
    // listeners run.
    GetTextEditBeginEvent()(&record);
    CSketchpadTextToolBar* bar = Wnd()->GetTextToolBar();
    ASSERT_NE(bar->Window(), nullptr);
    EXPECT_TRUE(bar->IsVisible());
    EXPECT_EQ(bar->GetFontSize(), 30);
    EXPECT_EQ(bar->GetTextColorIndex(), 3) << "red";
    EXPECT_EQ(bar->GetMaxFontSize(), 72);
    const QPoint box = Wnd()->mapToGlobal(QPoint(200, 200));
    // The bar is a window with screen coordinates, so the corner of the text box is mapped to the
    // screen before the 70 pixels are taken off.
    EXPECT_EQ(bar->Window()->geometry().top(), box.y() - 70) << "above the text box";
    const int right = Wnd()->mapToGlobal(QPoint(Wnd()->width(), 0)).x();
    // The left edge follows the box unless fewer than 470 pixels remain to the right edge of the
    // board. On a board 600 wide that limit is at 130, so a box at 200 gets its bar at 130.
    EXPECT_NEAR(bar->Window()->geometry().left(), std::min(box.x(), right - 470), 1) << "kept inside the board";

    // The host program's window moves, and the board with it: the bar follows.
    canvas.move(canvas.x() + 40, canvas.y() + 30);
    // The board learns of the move through this message. The expected top is worked out again from
    // the moved window, so a bar left in its old place would fail.
    work->OnNotifyTopWindowMessage(kmdraw::WindowHandle(&canvas), 0x0003, 0, 0);
    EXPECT_EQ(bar->Window()->geometry().top(), Wnd()->mapToGlobal(QPoint(200, 200)).y() - 70);

    bar->Window()->OnWidgetEvent(bar->Window()->IncreaseButton(), 1);
    EXPECT_FLOAT_EQ(Entry()->GetTextSize().value, 31.0f) << "the new size reaches the entry";
    bar->Window()->OnWidgetEvent(bar->Window()->Swatch(6), 1);
    // The end event names the box it belongs to. Number 41 is not the edited box 40, so the bar
    // has to stay.
    GetTextEditEndEvent()(IntermediateObjectID(kMe, 41));
    EXPECT_TRUE(bar->IsVisible()) << "another box's end changes nothing";
    // The end of the edited box itself hides the bar and sets the window's active text box back to
    // the zero id.
    GetTextEditEndEvent()(record.ioi);
    EXPECT_FALSE(bar->IsVisible());
    EXPECT_TRUE(Wnd()->GetActiveTextBox().IsZero());
}

TEST_F(BoardTest, PenAndTouchHideTheCursorUntilTenMouseMoves)
{
    work->OnSetOpType(WOT_PEN);
    // No button is held, so the source is the only difference between the moves: those synthesized
    // by the system count as pen or touch, the others as a real mouse.
    auto move = [&](int x, Qt::MouseEventSource source) {
        const QPointF at(x, 100);
        QMouseEvent event(QEvent::MouseMove, at, at, Wnd()->mapToGlobal(at.toPoint()), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier, source);
        QCoreApplication::sendEvent(Wnd(), &event);
    };
    move(10, Qt::MouseEventSynthesizedBySystem);
    EXPECT_TRUE(Wnd()->IsCursorHidden());
    // An override cursor applies to the whole application and not just to the board, so it is as
    // important that it is taken off again at the end.
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
    // Starts at 1 and so sends one move fewer than the limit: nine for a limit of ten.
    for (int i = 1; i < CSketchpadHostWnd::kMouseMovesToShowCursor; ++i)
        move(10 + i, Qt::MouseEventNotSynthesized);
    EXPECT_TRUE(Wnd()->IsCursorHidden()) << "nine plain moves are not enough";
    // Sets the count back to zero. Nine more plain moves are again too few, and the tenth, at x =
    // 60, brings the cursor back.
    move(30, Qt::MouseEventSynthesizedBySystem);
    for (int i = 1; i < CSketchpadHostWnd::kMouseMovesToShowCursor; ++i)
        move(40 + i, Qt::MouseEventNotSynthesized);
    EXPECT_TRUE(Wnd()->IsCursorHidden()) << "a pen move starts the count again";
    move(60, Qt::MouseEventNotSynthesized);
    EXPECT_FALSE(Wnd()->IsCursorHidden());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // A press and hold of the pen arrives as a right press and draws.
    QTest::mousePress(Wnd(), Qt::RightButton, Qt::NoModifier, QPoint(100, 200));
    QTest::mouseMove(Wnd(), QPoint(200, 200));
    QTest::mouseRelease(Wnd(), Qt::RightButton, Qt::NoModifier, QPoint(200, 200));
    EXPECT_EQ(Page()->GetObjCountByGroup(ELEM_LINE), 1u);
}

TEST_F(BoardTest, LayerModeMakesATopLevelClickThroughWindow)
{
    work.reset(); // one board per thread
    SetSettings(true, true);
    // A rival for the role of top window: it is visible and carries the marking property, but the
    // parent passed to OnInit has to win.
    QWidget marked;
    marked.setProperty("On_SketchpadHostWnd_Top", 1);
    marked.show();
    CSketchpadHostWork layer(&role);
    // A RECT holds edges, not a size: 610 - 10 and 420 - 20 give a window of 600 × 400 at (10,
    // 20).
    const RECT rect{10, 20, 610, 420};
    layer.OnInit(kmdraw::WindowHandle(&canvas), &rect, 1, 1);
    CSketchpadHostWnd* wnd = layer.GetHostWnd();
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(wnd->parentWidget(), nullptr) << "no parent in layer mode";
    EXPECT_TRUE(wnd->isWindow());
    EXPECT_TRUE(wnd->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(wnd->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(IsLayeredWnd(wnd->GetHwnd()));
    EXPECT_EQ(layer.GetTopWindow(), kmdraw::WindowHandle(&canvas)) << "the parent given is the top window";
    EXPECT_EQ(wnd->geometry(), QRect(10, 20, 600, 400));

    // Here 0 lets the pointer through to what lies below, and 1 makes the layer take mouse input
    // again.
    layer.OnEnableLayerWindow(0);
    EXPECT_TRUE(wnd->testAttribute(Qt::WA_TransparentForMouseEvents)) << "the pointer passes through";
    layer.OnEnableLayerWindow(1);
    EXPECT_FALSE(wnd->testAttribute(Qt::WA_TransparentForMouseEvents));
    SetSettings(true, false);
}

// A viewer's layer over a share: each share rectangle moves and sizes the
// layer (an empty one leaves nothing of it on the screen), and a stroke
// leaves as shares of the view it lies over, also after the view changed
// place and size (a side panel opened beside the share).
TEST_F(BoardTest, AViewersLayerFollowsTheShareRectangleAndStrokesAreSharesOfTheView)
{
    work.reset(); // one board per thread
    SetSettings(false, true);
    // Matches the start rectangle below instead of the fixture's 600 × 400. TearDown puts back the
    // size saved before the test.
    SetAxisWidth(1920);
    SetAxisHeight(1080);
    // Stored in the fixture's own member, so Wnd, Page and At work on this board from here on.
    work = std::make_unique<CSketchpadHostWork>(&role);
    const RECT start{0, 0, 1920, 1080};
    work->OnInit(kmdraw::WindowHandle(&canvas), &start, 1, 1);
    work->OnAddPage(kSid, L"", L"", 0, 0.0f, 0.0f, 0);
    work->OnState(2);
    Wnd()->ForceRedraw();
    // It is given no pointer to the worker, yet the rectangles passed to it have to reach the
    // board's window.
    CMeetingImpl impl(kmdraw::WindowHandle(&canvas), L"room", nullptr, nullptr);

    // The cases build on each other, so their order matters. A left edge of 10001 is refused and
    // leaves the geometry of the case before, while -10000 is still accepted. The empty rectangle
    // moves the layer to (0, 0) but keeps the last size, 1000 × 500, and hides it by a mask.
    const struct {
        const char* name;
        RECT share;
        QRect want;
        bool shown;
    } cases[] = {
        {"the view", {370, 232, 1420, 823}, QRect(370, 232, 1050, 591), true},
        {"beyond the limit", {10001, 232, 11051, 823}, QRect(370, 232, 1050, 591), true},
        {"at the limit", {-10000, 0, -9000, 500}, QRect(-10000, 0, 1000, 500), true},
        {"minimised", {0, 0, 0, 0}, QRect(0, 0, 1000, 500), false},
        {"back", {370, 232, 1420, 823}, QRect(370, 232, 1050, 591), true},
    };
    for (const auto& c : cases) {
        impl.SetAnnotateRgn(c.share);
        EXPECT_EQ(Wnd()->geometry(), c.want) << c.name;
        // In Qt an empty mask means that none is set and the whole window shows. A hidden layer
        // therefore needs a mask with some area, lying wholly outside the window's rectangle.
        if (c.shown)
            EXPECT_TRUE(Wnd()->mask().isEmpty()) << c.name << ": the whole layer shows";
        else
            EXPECT_FALSE(Wnd()->mask().intersects(Wnd()->rect())) << c.name << ": nothing of the layer shows";
    }

    work->OnSetOpType(WOT_PEN);
    // Draws from one place of the view to another, both as shares of the
    // view's width and height; the stroke's first and last points.
    const auto stroke = [&](QPointF from, QPointF to) {
        Pass(100); // the context takes the layer's new size
        // The first and the last record in the list are taken as the ends of the stroke, so
        // nothing from before may remain in it.
        role.actions.clear();
        const QSize size = Wnd()->size();
        const auto pixel = [&](QPointF share) {
            // Cutting to whole pixels moves a point by less than one pixel: 0.3 × 591 = 177.3
            // becomes 177, a share of 0.2995, well within the 0.01 allowed.
            return QPoint(int(share.x() * size.width()), int(share.y() * size.height()));
        };
        QTest::mousePress(Wnd(), Qt::LeftButton, Qt::NoModifier, pixel(from));
        // Ten even steps, the last of which already lies at the target, so the release adds no
        // further distance.
        for (int i = 1; i <= 10; ++i) {
            QMouseEvent move(QEvent::MouseMove, pixel(from + (to - from) * (i / 10.0)), Qt::LeftButton,
                             Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(Wnd(), &move);
        }
        QTest::mouseRelease(Wnd(), Qt::LeftButton, Qt::NoModifier, pixel(to));
        Page()->FlushActions();
        Pass(500);
        const auto strokes = role.Of<IntermediateActionStroke>(IT_LINE);
        EXPECT_FALSE(strokes.empty());
        // EXPECT_FALSE does not leave the function, and ASSERT cannot be used in one that returns
        // a value. This return keeps front() and back() away from an empty list.
        if (strokes.empty())
            return std::make_pair(PointOpt(), PointOpt());
        return std::make_pair(strokes.front()->path.begin()->second, strokes.back()->path.rbegin()->second);
    };
    // Protocol units: x from -0.5 (left) to 0.5, y from 0.5 (top) to -0.5.
    const auto expectShares = [](const PointOpt& p, QPointF share, const char* what) {
        // A share counts from the top left corner, protocol units from the middle with y upwards.
        // The share (0.2, 0.3) has to arrive as x = 0.2 - 0.5 = -0.3 and y = 0.5 - 0.3 = 0.2.
        EXPECT_NEAR(p.x, share.x() - 0.5, 0.01) << what;
        EXPECT_NEAR(p.y, 0.5 - share.y(), 0.01) << what;
    };
    const QPointF from(0.2, 0.3), to(0.8, 0.7);
    auto [first, last] = stroke(from, to);
    expectShares(first, from, "start in the view");
    expectShares(last, to, "end in the view");

    // The panel opens: the view is narrower, lower and further left.
    impl.SetAnnotateRgn(RECT{120, 300, 960, 773});
    EXPECT_EQ(Wnd()->geometry(), QRect(120, 300, 840, 473));
    // The same shares now fall on other pixels, the start on (168, 141) instead of (210, 177), but
    // the records have to carry the same protocol values as before.
    std::tie(first, last) = stroke(from, to);
    expectShares(first, from, "start in the narrower view");
    expectShares(last, to, "end in the narrower view");
    // The layer ends before the settings leave layer mode, and the reset in TearDown then finds
    // nothing left to destroy.
    work.reset();
    SetSettings(true, false);
}

TEST_F(BoardTest, NoticesFallBackToTheBoardsOwnToastsPerPeer)
{
    // The file name with its slash has 19 characters, so only the end of the path is compared and
    // the directory may be any. The path has to be at least that long, or substr throws.
    EXPECT_EQ(HostToast::LibraryPath().substr(HostToast::LibraryPath().size() - 19), L"/libKoWhiteBoard.so");
    EXPECT_EQ(HostToast::FindExport("toast_with_peername"), nullptr) << "no window library loaded beside the program";
    // The repeated first name goes back to window 0, so three names fill windows 0 to 2. The
    // fourth finds them taken and goes to window 3, where the name is written in front of the
    // text.
    for (const wchar_t* peer : {L"Ann", L"Bob", L"Ann", L"Cem", L"Dao"})
        Wnd()->ToastWithPeerName(peer, L" drew", 10, 10, 1000);
    EXPECT_EQ(Wnd()->GetToastWnd(0)->GetPeerName(), L"Ann");
    EXPECT_EQ(Wnd()->GetToastWnd(1)->GetPeerName(), L"Bob");
    EXPECT_EQ(Wnd()->GetToastWnd(2)->GetPeerName(), L"Cem");
    EXPECT_EQ(Wnd()->GetToastWnd(3)->GetText(), L"Dao drew") << "a fourth peer uses the common window";
    EXPECT_EQ(Wnd()->GetToastWnd(0)->GetText(), L"Ann drew");

    // The author tip shows only for others' live actions, with names on.
    _WhiteboardSettings_ settings = CMeetingHub::GetWhiteboardSettings();
    settings.bShowNickname = true;
    CMeetingHub::SetWhiteboardSettings(settings);
    Wnd()->GetToastWnd(3)->SetPeerName(L"");
    // The tip is recognised by a change against this copy, so the test does not depend on its
    // wording.
    const std::wstring before = Wnd()->GetToastWnd(3)->GetText();
    Wnd()->ShowAuthorTip(At(100, 100), IntermediateObjectID(555, 1));
    EXPECT_EQ(Wnd()->GetToastWnd(3)->GetText(), before) << "not while no live actions are applied";
    // The flag is up only around this one call. Left on, it would make later local work look like
    // live actions from others.
    SetApplyingRealActions(true);
    Wnd()->ShowAuthorTip(At(100, 100), IntermediateObjectID(555, 1));
    SetApplyingRealActions(false);
    EXPECT_NE(Wnd()->GetToastWnd(3)->GetText(), before);
    // SetSettings in TearDown touches only the initiator and layer flags, so the nickname flag has
    // to be put back here.
    settings.bShowNickname = false;
    CMeetingHub::SetWhiteboardSettings(settings);
}

TEST_F(BoardTest, APageSwitchStopsInputAndHandsOverPendingEdits)
{
    work->OnSetOpType(WOT_CURSOR);
    Entry()->LButtonDown(At(100, 100));
    // The move stays in the laser's batch: neither a flush nor a pass follows, so it can only
    // leave through the page switch.
    Entry()->MouseMove(1, At(100, 100), At(120, 100), nullptr);
    work->OnSetOpType(WOT_PEN);
    // Taken after the change of tool, so that whatever the change itself sends is not credited to
    // the switch.
    const size_t before = role.actions.size();
    const size_t lines = Page()->GetObjCountByGroup(ELEM_LINE);
    work->OnSwitchPage_Notify();
    EXPECT_EQ(Wnd()->IsOperateEnabled(), 0) << "no input while the page switches";
    EXPECT_GT(role.actions.size(), before) << "the laser's batched moves left at once";
    // The pen is selected, so this press would add a line if the switch had not turned input off.
    QTest::mousePress(Wnd(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    QTest::mouseRelease(Wnd(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    EXPECT_EQ(Page()->GetObjCountByGroup(ELEM_LINE), lines);
    work->OnSwitchPage_Finish();
    EXPECT_EQ(Wnd()->IsOperateEnabled(), 1);
    EXPECT_EQ(role.echoes, 1) << "the role hears the switch once";
}

TEST_F(BoardTest, MediaReachesThePlaybackElementsInBoardUnits)
{
    // Fakes take the place of the playback elements and record what reaches them. The factory is
    // set outside the fixture, so it has to be cleared at the end of the test.
    SetPlaybackElementFactory([](const int32_t& type, const wid_t&, const IntermediateObjectID& ioi, CAuthorTips*) {
        return std::make_shared<FakePlayback>(type, ioi);
    });
    work->OnAddMoive(L"https://example.invalid/song.mp3", L"", L"Song", 1, 0x1'0000'0010LL);
    ASSERT_EQ(Page()->GetObjCountByGroup(ELEM_MUSIC), 1u);
    auto* music = dynamic_cast<FakePlayback*>(Page()->FindGroup(ELEM_MUSIC)->begin()->second.get());
    ASSERT_EQ(music->items.size(), 1u) << "music outside music mode joins the play list";

    work->OnAddMoive(L"https://example.invalid/clip.mp4", L"", L"Clip", 2, 60000);
    EXPECT_EQ(Page()->GetObjCountByGroup(ELEM_MOIVE), 1u);

    // The two items above came from local commands. This one arrives as another user's record and
    // so goes through the conversion on a copy.
    auto movie = std::make_shared<IntermediateObjectMoive>(IntermediateObjectID(99, 9));
    movie->kind = 2;
    movie->xy = PointOpt(0.5f, -0.25f);
    work->OnAppend(kSid, IntermediateObjectList{movie});
    EXPECT_NE(Page()->GetMoive(movie->ioi, 0), nullptr);
    EXPECT_TRUE(work->GetTable()->GetPageID(movie->ioi) == kSid) << "registered on its page";
    EXPECT_FLOAT_EQ(movie->xy.x, 0.5f) << "the record keeps protocol units";
    SetPlaybackElementFactory(nullptr);
}

namespace {

// A select target that always says it had to move back inside the world.
class Restless : public RectElem {
public:
    Restless(const IntermediateObjectID& ioi, const Rect3D& rect) : RectElem(ELEM_DIAGRAM, ioi, rect) {}
    // A caller that repeats until the answer is false would not come to an end here, so calls
    // shows where the entry gives up.
    bool InsureInside() override
    {
        ++calls;
        return true;
    }
    int calls = 0;
};

} // namespace

TEST_F(BoardTest, ToolChangesAndTheSelectRelease)
{
    // A rectangle drawn, then the select tool: the rectangle stays active.
    work->OnSetOpType(8);
    Entry()->LButtonDown(At(100, 100));
    Entry()->MouseMove(1, At(100, 100), At(200, 160), nullptr);
    Entry()->LButtonUp(At(200, 160));
    ElemActiveDesc active;
    ASSERT_EQ(Page()->GetActiveDesc(active, nullptr), 1);
    // A new shape stays active across this one change of tool, so it can be moved or resized
    // straight away. The later change to the pen clears it.
    work->OnSetOpType(WOT_SELECT);
    EXPECT_EQ(Page()->GetActiveDesc(active, nullptr), 1) << "shape → select keeps the new shape active";
    work->OnSetOpType(WOT_PEN);
    EXPECT_EQ(Page()->GetActiveDesc(active, nullptr), 0) << "any other change sends an empty press";

    // The same tool again is no change: no empty press, no redraw.
    Pass(100);
    // The pass before lets the redraw from the last change of tool finish, so a higher count
    // afterwards could only come from choosing the same tool again.
    const uint64_t settled = Wnd()->GetRenderCount();
    // Made active by hand while the pen is chosen. An empty press would clear it, so its survival
    // shows that none was sent.
    ElemActiveDesc again = active;
    again.key = Page()->FindGroup(ELEM_DIAGRAM)->begin()->second->GetId();
    again.kind = ELEM_DIAGRAM;
    again.state = 0;
    Page()->SetActiveDesc(again);
    Entry()->SetOpType(WOT_PEN);
    Pass(100);
    EXPECT_EQ(Page()->GetActiveDesc(active, nullptr), 1);
    EXPECT_EQ(Wnd()->GetRenderCount(), settled);

    auto restless = std::make_shared<Restless>(IntermediateObjectID(kMe, 70), Rect3D(At(300, 300).x, At(300, 300).y,
                                                                                     At(340, 340).x, At(340, 340).y));
    ASSERT_EQ(Page()->AddElementHelper(restless), 1);
    work->OnSetOpType(WOT_SELECT);
    // The release with the select tool asks the element to move inside and asks again after each
    // true. The answer stays true, so the limit of three ends it.
    Entry()->LButtonUp(At(320, 320));
    EXPECT_EQ(restless->calls, 3) << "at most three tries";
}

TEST_F(BoardTest, MemberChangesRecheckTheMediaSync)
{
    SetPlaybackElementFactory([](const int32_t& type, const wid_t&, const IntermediateObjectID& ioi, CAuthorTips*) {
        return std::make_shared<FakePlayback>(type, ioi);
    });
    work->OnAddMoive(L"https://example.invalid/clip.mp4", L"", L"Clip", 2, 60000);
    auto* movie = dynamic_cast<FakePlayback*>(Page()->FindGroup(ELEM_MOIVE)->begin()->second.get());
    ASSERT_NE(movie, nullptr);
    // The change of the list and the change of one member's attribute each cause one check, which
    // makes the two counted below.
    work->OnMemberListChanged();
    work->OnMemberAttrChanged(99, 1);
    EXPECT_EQ(movie->sync_checks, 2);
    SetPlaybackElementFactory(nullptr);
}

TEST_F(BoardTest, TheBoardOutlivesACanvasThatGoesFirst)
{
    work.reset(); // one board per thread
    // Created on the heap so that it can be deleted while the board still lives.
    auto* host = new QWidget;
    host->resize(600, 400);
    host->show();
    {
        CSketchpadHostWork board(&role);
        const RECT rect{0, 0, 600, 400};
        board.OnInit(kmdraw::WindowHandle(host), &rect, 1, 0);
        ASSERT_NE(board.GetHostWnd(), nullptr);
        delete host; // takes its child, the board window, along
        // Qt deletes a child widget with its parent, so the worker has to notice that its window
        // is gone. A pointer kept here would lead to a second deletion when the board ends.
        EXPECT_EQ(board.GetHostWnd(), nullptr);
        EXPECT_EQ(GetCurHostWnd(), nullptr);
        // These calls would normally reach the window or its context and have to do without them
        // now.
        board.OnState(2);
        board.OnSetOpType(WOT_PEN);
        board.OnAddPage(kSid, L"", L"", 0, 0.0f, 0.0f, 0);
    } // and the board ends without deleting it again
}

TEST_F(BoardTest, CtrlCCopiesTheActiveTextBox)
{
    CQtClipboardHost clipboard;
    // The host is a local object registered by its address, so it has to be taken out again before
    // the test returns.
    Util::Clipboard::SetHost(&clipboard);
    work->OnSetOpType(WOT_SELECT);
    IntermediateObjectText record(IntermediateObjectID(kMe, 60));
    record.begin_tick = record.end_tick = 5;
    record.xy = PointOpt(At(100, 100));
    record.wh = SizeOpt(0.3f, 0.1f);
    record.text = StringOpt(1, "copié ✓");
    // The text is put on the page directly and made active by hand, since the copy works on the
    // active element and no click is needed for it.
    work->GetTable()->SetTextAttr(kSid, record, 2);
    ElemActiveDesc desc;
    desc.kind = ELEM_TEXT;
    desc.key = record.ioi;
    desc.state = 0;
    Page()->SetActiveDesc(desc);
    // A known text on the clipboard makes it visible when a key copies nothing.
    Util::Clipboard::SetText(L"before", -1);
    QTest::keyClick(Wnd(), Qt::Key_C);
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(Util::Clipboard::GetText())), L"before") << "C alone copies nothing";
    QTest::keyClick(Wnd(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(Util::Clipboard::GetText())), L"copié ✓");
    Util::Clipboard::SetHost(nullptr);
}
