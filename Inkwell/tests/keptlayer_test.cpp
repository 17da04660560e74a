// Frames drawn over the kept line layer against whole frames: two boards
// take the same records; one renders as the board window does (only what
// changed), the other draws every frame whole. After every kind of change
// their back buffers and presented frames must agree.
#include "modelfixture.h"

#include "graphics/d2d1context.h"
#include "model/freehandlines.h"
#include "sketchpad/sketchpadaxispolicy.h"
#include "sketchpad/sketchpadtable.h"
#include "sketchpad/threadcontext.h"

#include <Common/path.h>
#include <Common/tickcount.h>
#include <Common/overrides.h>
#include <platform/draw/drawwindow.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace modeltest;

namespace {

// The user these tests run as. Elements whose id starts with it count as the user's own; 8 and 9
// stand for other people.
constexpr uint32_t kMe = 7;
constexpr int kW = 400, kH = 300;
const wid_t kA{5, 1};
const wid_t kB{5, 2};

// A shape that draws its rectangle filled and moves by drags, without
// telling anyone: the page must find such changes on its own.
class BoxElem final : public RectElem {
public:
    BoxElem(const IntermediateObjectID& ioi, const Rect3D& rect) : RectElem(ELEM_DIAGRAM, ioi, rect) {}
    void Draw(const ElemDrawParam& param, const int32_t&, const int32_t&) override
    {
        // The corners are read from _rt at each draw, so a drag shows in the next frame that draws
        // the shape again.
        const Point3D corners[4] = {Point3D(_rt.left, _rt.top), Point3D(_rt.right, _rt.top),
                                    Point3D(_rt.right, _rt.bottom), Point3D(_rt.left, _rt.bottom)};
        param.context->FillPolygon(1, Point3D(), corners, 4, 0x2080C0A0u, nullptr);
    }
};

// One window with its own context and table. The current context and the current table are shared
// settings, so with two boards alive Use must be called before either is touched.
struct Board {
    // The order matters: the window gives the handle the context is initialised with, and the
    // context is made current before the table is built. A failed Init only leaves ok false, which
    // the fixtures assert on.
    Board()
    {
        window = std::make_unique<kmdraw::SurfaceWindow>();
        window->resize(kW, kH);
        window->show();
        HWND hwnd = kmdraw::WindowHandle(window.get());
        context = std::make_unique<CD2D1Context>(std::make_shared<CSketchpadAxisPolicy>(), 0, 0);
        ok = context->Init(hwnd, false, kW, kH) == 0;
        SetCurGraphContext(context.get());
        table = std::make_unique<CSketchpadTable>();
    }
    ~Board()
    {
        // The other board may have been used last, so this one is made current before its table
        // goes. The current context is then cleared, as the context is about to be destroyed with
        // the members.
        Use();
        table.reset();
        SetCurGraphContext(nullptr);
    }
    void Use()
    {
        SetCurGraphContext(context.get());
        SetCurSketchpadTable(table.get());
    }
    std::unique_ptr<kmdraw::SurfaceWindow> window;
    std::unique_ptr<CD2D1Context> context;
    std::unique_ptr<CSketchpadTable> table;
    bool ok = false;
};

// Pixels of two images further apart than the tolerance on some channel.
int Differing(const QImage& a, const QImage& b, int tolerance)
{
    // Images of unequal size give one more than the number of pixels, a count no comparison can
    // reach, so zero still means that the pictures agree.
    if (a.size() != b.size())
        return a.width() * a.height() + 1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (std::abs(qRed(pa[x]) - qRed(pb[x])) > tolerance ||
                std::abs(qGreen(pa[x]) - qGreen(pb[x])) > tolerance ||
                std::abs(qBlue(pa[x]) - qBlue(pb[x])) > tolerance ||
                std::abs(qAlpha(pa[x]) - qAlpha(pb[x])) > tolerance)
                ++count;
    }
    return count;
}

// Holds the two boards. A test changes them through Both or Stroke and then calls Frame; a change
// made to one board alone would make the pictures differ for a reason that has nothing to do with
// the kept layer.
class KeptLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Util::Path::SetCurrentUIDInt(kMe);
        Util::Tick::OverrideTickSource(&FakeTick);
        seams = std::make_unique<InstalledSeams>(&work, &wnd);
        kept = std::make_unique<Board>();
        whole = std::make_unique<Board>();
        // A fatal failure in SetUp makes gtest skip the test body, so no test draws on a board
        // without a context.
        ASSERT_TRUE(kept->ok && whole->ok);
        Both([](CSketchpadTable& t) { t.SelectPage(kA, 0, 0.0f, 0.0f, 0, L"", L""); });
        // The fixed seed gives the same 40 strokes on each run. They belong to user 9 and carry
        // the ids 100 to 139, which the tests use to pick strokes from the middle of the stack.
        std::mt19937 random(4242u);
        for (int i = 0; i < 40; ++i)
            Stroke(RandomStroke(random, IntermediateObjectID(9, 100 + i)));
        Frame("the first page");
    }
    void TearDown() override
    {
        // The boards go first, while the seams and the fake ticks are still in place for whatever
        // their tables do on the way out.
        kept.reset();
        whole.reset();
        seams.reset();
        Util::Tick::OverrideTickSource(nullptr);
    }

    struct Line {
        IntermediateObjectID ioi;
        std::string color;
        uint32_t width;
        std::vector<Point3D> dots;
        bool marker = false;
    };

    // A random walk of 2 to 30 dots, with steps of at most 0.03 on each axis so that the stroke
    // stays connected and local. Callers that cut a stroke to two dots rely on the lower limit.
    static Line RandomStroke(std::mt19937& random, const IntermediateObjectID& ioi)
    {
        std::uniform_real_distribution<float> x(-0.6f, 0.6f), y(-0.4f, 0.4f), step(-0.03f, 0.03f);
        std::uniform_int_distribution<int> dots(2, 30);
        std::uniform_int_distribution<uint32_t> width(1, 14), colour(0, 0xFFFFFFu);
        // The 24 random bits move up one byte and the low byte is set to full, which makes the
        // colour opaque: 0x336699 becomes 0x336699FF. Braces are evaluated left to right, so the
        // colour is drawn from the generator before the width.
        Line line{ioi, StringByColor((colour(random) << 8) | 0xFFu), width(random), {}};
        Point3D at(x(random), y(random), 0.0f);
        for (int i = dots(random); i > 0; --i) {
            line.dots.push_back(at);
            at = Point3D(at.x + step(random), at.y + step(random), 0.0f);
        }
        return line;
    }

    // Runs the change on the kept board and then on the whole one. Because fn is called twice,
    // anything that must be equal on both, such as a tick or a random number, has to be taken
    // before the call and captured.
    void Both(const std::function<void(CSketchpadTable&)>& fn)
    {
        for (Board* b : {kept.get(), whole.get()}) {
            b->Use();
            fn(*b->table);
        }
    }
    // The same dots reach both boards; a frame after each when asked.
    void Stroke(const Line& line, bool frame_per_dot = false, const char* what = "")
    {
        // The attributes go ahead of the dots, so the stroke has its colour and width by the first
        // frame that shows it.
        Both([&](CSketchpadTable& t) {
            if (line.marker)
                t.SetMarkerAttr(kA, line.ioi, line.color.c_str(), PixelRational(line.width, 0));
            else
                t.SetLineAttr(kA, line.ioi, line.color.c_str(), PixelRational(line.width, 0));
        });
        for (size_t i = 0; i < line.dots.size(); ++i) {
            // Taken once outside Both, so that the two boards get the same tick. The ticks rise
            // through the whole test, and the first dot of SetUp has tick 1.
            const int64_t tick = ++ticks;
            // The last dot is sent with 2 and those before it with 1, so a line of a single dot
            // sends only 2.
            Both([&](CSketchpadTable& t) {
                if (line.marker)
                    t.AddD3DMarker(kA, line.ioi, tick, line.dots[i], i + 1 == line.dots.size() ? 2 : 1, EOT_APPLIED);
                else
                    t.AddD3DLine(kA, line.ioi, tick, line.dots[i], i + 1 == line.dots.size() ? 2 : 1, EOT_APPLIED);
            });
            if (frame_per_dot)
                Frame((std::string(what) + ", dot " + std::to_string(i)).c_str());
        }
    }
    // One frame on each board: the kept one as the window paints, the
    // other drawn whole; both pictures must match.
    void Frame(const char* what, uint32_t op_type = WOT_PEN)
    {
        kept->Use();
        // A failed assert leaves only this function; the calling test goes on with its next
        // change.
        ASSERT_EQ(kept->table->Render(op_type, 1), 1) << what;
        whole->Use();
        whole->context->ResetSurface(); // nothing kept: the frame is drawn whole
        ASSERT_EQ(whole->table->Render(op_type, 1), 1) << what;
        // Up to 2 per channel is forgiven as rounding in the blending, but not a single pixel may
        // differ by more.
        EXPECT_EQ(Differing(kept->context->BackBufferImage(), whole->context->BackBufferImage(), 2), 0)
            << "back buffer after " << what;
        // The window is compared as well, because presenting too small an area could leave old
        // pixels there while the back buffer is right.
        EXPECT_EQ(Differing(kept->window->Frame(), whole->window->Frame(), 2), 0) << "window after " << what;
    }
    CSketchpadPage& Page(Board& b) { return *b.table->GetPage(wid_t(), 0); }

    RecordingHostWork work;
    RecordingHostWnd wnd;
    std::unique_ptr<InstalledSeams> seams;
    std::unique_ptr<Board> kept, whole;
    int64_t ticks = 0;
};

TEST_F(KeptLayerTest, StrokesGrowingOrArrivingWholeMatchAWholeFrame)
{
    std::mt19937 random(7u);
    Line live = RandomStroke(random, IntermediateObjectID(kMe, 1));
    // The walk is cut to its first two dots and goes on in steps of 0.01 to the right with a small
    // wave of at most 0.008 up or down. This gives 26 dots, each adding a short piece to the
    // picture.
    live.dots.resize(2);
    for (int i = 0; i < 24; ++i)
        live.dots.push_back(Point3D(live.dots.back().x + 0.01f, live.dots.back().y + 0.004f * (i % 5 - 2), 0.0f));
    Stroke(live, true, "a stroke growing a dot per frame");
    Line marker = RandomStroke(random, IntermediateObjectID(kMe, 2));
    // Blending a translucent piece twice gives another pixel than blending it once, so this marker
    // shows up an update that paints over dots already in the layer. The width of 16 makes
    // neighbouring pieces overlap.
    marker.color = "#20A0E080";
    marker.width = 16;
    marker.marker = true;
    Stroke(marker, true, "a translucent marker growing over itself");
    // No frame is drawn between the dots here, so the next frame meets a stroke that is new and
    // complete at once.
    for (int i = 0; i < 3; ++i) {
        Stroke(RandomStroke(random, IntermediateObjectID(kMe, 10 + i)));
        Frame("a whole new stroke");
    }
    // Two strokes growing in turns: neither stays the only change.
    Line a = RandomStroke(random, IntermediateObjectID(8, 1)), b = RandomStroke(random, IntermediateObjectID(8, 2));
    a.dots.resize(2), b.dots.resize(2);
    Stroke(a), Stroke(b);
    Frame("two new strokes");
    for (int i = 0; i < 6; ++i) {
        // The first stroke grows on each pass and the second only when i is 1, 3 or 5, so frames
        // with one changed stroke alternate with frames that have two.
        const int64_t t1 = ++ticks, t2 = ++ticks;
        // The dots lists are not extended, so each new dot is measured from the same second dot:
        // 0.02 away on the first pass and 0.12 on the sixth.
        const Point3D pa(a.dots.back().x + 0.02f * (i + 1), a.dots.back().y, 0.0f);
        const Point3D pb(b.dots.back().x, b.dots.back().y + 0.02f * (i + 1), 0.0f);
        Both([&](CSketchpadTable& t) {
            t.AddD3DLine(kA, a.ioi, t1, pa, 1, EOT_APPLIED);
            if (i % 2)
                t.AddD3DLine(kA, b.ioi, t2, pb, 1, EOT_APPLIED);
        });
        Frame("strokes growing in turns");
    }
    // A late dot of the stroke under the top one.
    const int64_t early = 1;
    // Tick 1 is older than every dot this stroke has, so the change falls inside the stroke and
    // not at its end. The stroke also has another above it, so drawing one more piece on top would
    // not match a whole frame.
    Both([&](CSketchpadTable& t) { t.AddD3DLine(kA, a.ioi, early, Point3D(0.1f, 0.1f, 0.0f), 1, EOT_APPLIED); });
    Frame("an earlier dot of a stroke under the top");
}

TEST_F(KeptLayerTest, UndoRedoEraseMoveAndRecolourMatchAWholeFrame)
{
    std::mt19937 random(11u);
    const Line top = RandomStroke(random, IntermediateObjectID(kMe, 30));
    Stroke(top, true, "the stroke to undo");
    // Both calls apply once for each board, so a step that needs a record builds it inside and
    // each table gets its own.
    struct Step {
        const char* what;
        std::function<void(CSketchpadTable&)> apply;
    };
    // Strokes from SetUp with later ones above them: 34 over the first and 19 over the second, not
    // counting the top stroke.
    const IntermediateObjectID under(9, 105), other(9, 120);
    // The steps depend on their order. A redo needs the removal before it, and the repeated
    // attributes at the end test a call that changes nothing only because the step before has just
    // set the same values.
    const std::vector<Step> steps = {
        {"undo of the top stroke", [&](CSketchpadTable& t) { t.RemoveElem(top.ioi, kMe); }},
        {"redo of it",
         [&](CSketchpadTable& t) {
             // The record names the removed stroke by its id and type, and op_uid is the same user
             // that the removal was made for.
             auto redo = std::make_shared<IntermediateObjectRecover>(top.ioi, IT_LINE);
             redo->op_uid = kMe;
             t.RecoverElem(redo);
         }},
        {"erasing a stroke under others", [&](CSketchpadTable& t) { t.RemoveElem(under, kMe); }},
        {"undo of the erase",
         [&](CSketchpadTable& t) {
             auto redo = std::make_shared<IntermediateObjectRecover>(under, IT_LINE);
             redo->op_uid = kMe;
             t.RecoverElem(redo);
         }},
        {"moving a stroke",
         [&](CSketchpadTable& t) { t.SetLineOffset(kA, other, 50, 9, Point3D(0.15f, -0.1f, 0.0f), 2, EOT_APPLIED); }},
        {"another's move that brings it to the top",
         [&](CSketchpadTable& t) {
             auto move = std::make_shared<IntermediateObjectMove>(IntermediateObjectID(9, 110), IT_LINE);
             move->offset = PointOpt(Point3D(-0.1f, 0.05f, 0.0f));
             move->end_tick = 60;
             move->op_uid = 9;
             // The flag is raised only around this move and lowered at once, so the steps after it
             // run without it.
             SetApplyingRealActions(true);
             t.MoveItem(move);
             SetApplyingRealActions(false);
         }},
        {"a new colour and width", [&](CSketchpadTable& t) { t.SetLineAttr(kA, other, "#FF00FF", PixelRational(20, 0)); }},
        {"the same attributes again", [&](CSketchpadTable& t) { t.SetLineAttr(kA, other, "#FF00FF", PixelRational(20, 0)); }},
    };
    for (const Step& step : steps) {
        Both(step.apply);
        Frame(step.what);
    }
    // And the top stroke grows again after all that.
    Stroke(RandomStroke(random, IntermediateObjectID(kMe, 31)), true, "a stroke after the edits");
}

TEST_F(KeptLayerTest, ViewPageClearAndSelectionChangesMatchAWholeFrame)
{
    std::mt19937 random(13u);
    ScaleParam zoom;
    zoom.scale = 2.0f;
    zoom.origin = Point3D(0.1f, -0.05f, 0.0f);
    // SetScaleParam works on the current context, which Both has just switched, so the table
    // argument is not needed.
    Both([&](CSketchpadTable&) { GetCurGraphContext()->SetScaleParam(zoom); });
    Frame("zooming in");
    Stroke(RandomStroke(random, IntermediateObjectID(kMe, 40)), true, "drawing while zoomed in");
    // The scale stays at 2, so the next frame differs from the last one only by the shifted
    // origin.
    zoom.origin = Point3D(-0.2f, 0.05f, 0.0f);
    Both([&](CSketchpadTable&) { GetCurGraphContext()->SetScaleParam(zoom); });
    Frame("scrolling");
    zoom.scale = 1.0f;
    zoom.origin = Point3D();
    Both([&](CSketchpadTable&) { GetCurGraphContext()->SetScaleParam(zoom); });
    Frame("zooming out");

    // The second page has no strokes. Going there and back checks that neither page shows what was
    // kept for the other.
    Both([](CSketchpadTable& t) { t.SelectPage(kB, 0, 0.0f, 0.0f, 0, L"", L""); });
    Frame("a new page");
    Both([](CSketchpadTable& t) { t.SelectPage(kA, 0, 0.0f, 0.0f, 0, L"", L""); });
    Frame("back to the first page");
    Stroke(RandomStroke(random, IntermediateObjectID(kMe, 41)), true, "drawing after the switch");

    // The element tool draws the active stroke over the layer with a frame.
    const IntermediateObjectID chosen(9, 112);
    ElemActiveDesc desc;
    desc.kind = ELEM_LINE;
    desc.key = chosen;
    desc.state = 0;
    Both([&](CSketchpadTable& t) { t.SetActiveElem(desc, 0); });
    // Passing WOT_ELEMENT makes both boards render for the element tool; without the argument
    // Frame renders for the pen.
    Frame("a stroke chosen with the element tool", WOT_ELEMENT);
    Both([&](CSketchpadTable& t) { t.SetLineOffset(kA, chosen, 70, kMe, Point3D(0.05f, 0.05f, 0.0f), 2, EOT_APPLIED); });
    Frame("the chosen stroke moved", WOT_ELEMENT);
    Both([&](CSketchpadTable& t) { t.SetActiveElem(ElemActiveDesc(), 0); });
    Frame("nothing chosen", WOT_ELEMENT);
    // Only the tool differs from the frame before. Nothing in the tables has changed, so this
    // tests the switch of the drawing path alone.
    Frame("back to the pen");

    auto clear = std::make_shared<IntermediateObjectClear>();
    clear->ioi = IntermediateObjectID(kMe, 90);
    clear->op_uid = kMe;
    clear->clearType = 0;
    // 1 << 30 is far above any tick handed out so far, so no stroke on the page counts as later
    // than the clear.
    clear->end_tick = 1 << 30;
    Both([&](CSketchpadTable& t) { t.ClearContent(kA, clear); });
    Frame("clearing the page");
    Stroke(RandomStroke(random, IntermediateObjectID(kMe, 42)), true, "drawing on the cleared page");
    Both([&](CSketchpadTable& t) {
        // Undoing a clear names the clear's own id with IT_CLEAR, not the strokes it took away.
        // That is why the clear record is kept in a variable.
        auto undo = std::make_shared<IntermediateObjectRecover>(clear->ioi, IT_CLEAR);
        undo->op_uid = kMe;
        t.RecoverElem(undo);
    });
    Frame("undo of the clear");
}

TEST_F(KeptLayerTest, ShapesThatChangeUnheardAreRedrawnWithTheStrokesOverThem)
{
    std::vector<std::shared_ptr<BoxElem>> boxes;
    Both([&](CSketchpadTable&) {
        auto box = std::make_shared<BoxElem>(IntermediateObjectID(kMe, 70), Rect3D(-0.2f, -0.2f, 0.1f, 0.1f));
        // Both has just made one board current, and comparing tables tells which one it is. Each
        // board gets its own box, and boxes keeps the two for the drags below.
        Page(kept->table.get() == GetCurSketchpadTable() ? *kept : *whole).AddElementHelper(box);
        boxes.push_back(box);
    });
    Frame("a shape under the strokes");
    std::mt19937 random(17u);
    for (int i = 0; i < 4; ++i) {
        // The boxes are dragged directly, past the tables, so no call tells a page that something
        // moved. Both get the same shift, or the two pictures would differ by themselves.
        for (auto& box : boxes)
            box->MouseMove_Focus(1, Point3D(), 0, Size3D(0.07f, 0.03f, 0.0f));
        Frame("the shape moved without a word");
        Stroke(RandomStroke(random, IntermediateObjectID(kMe, 80 + i)), true, "a stroke over the shape");
    }
}

// The hit index against asking every stroke: random pages, zooms, tools,
// moves, removes and growing strokes.
class HitIndexTest : public ::testing::Test {
protected:
    // One board is enough here, because the answers are checked against BruteForce and not against
    // a second picture.
    void SetUp() override
    {
        Util::Path::SetCurrentUIDInt(kMe);
        Util::Tick::OverrideTickSource(&FakeTick);
        seams = std::make_unique<InstalledSeams>(&work, &wnd);
        board = std::make_unique<Board>();
        ASSERT_TRUE(board->ok);
        board->table->SelectPage(kA, 0, 0.0f, 0.0f, 0, L"", L"");
    }
    void TearDown() override
    {
        board.reset();
        seams.reset();
        Util::Tick::OverrideTickSource(nullptr);
    }
    // The page's rule, asked of every element the test put on the page that
    // is still there (found by id, not through the page's groups): the
    // groups in the hit test's order, each from the top down, only the
    // user's own elements, the smallest area wins, a later one of the same
    // area replaces an earlier.
    IntermediateObjectID BruteForce(CSketchpadPage& page, uint32_t op_type, const Point3D& p, bool check_tool) const
    {
        // With check_tool the list mirrors HitTest: six groups, each asked only if the tool
        // matches its type. Without it the list mirrors EraserHit: three groups, no tool filter,
        // and lines ahead of texts.
        const std::vector<int32_t> order = check_tool ? std::vector<int32_t>{ELEM_MOIVE, ELEM_MUSIC, ELEM_DIAGRAM,
                                                                             ELEM_TEXT, ELEM_SCALE_IMAGE, ELEM_LINE}
                                                      : std::vector<int32_t>{ELEM_DIAGRAM, ELEM_LINE, ELEM_TEXT};
        // The map sorts by area, so its first entry is the smallest. Writing under an area that is
        // already there replaces the id, which gives the later element the place.
        std::map<double, IntermediateObjectID> by_area;
        for (const int32_t type : order) {
            if (check_tool && !ToolMatchesElemType(type, op_type))
                continue;
            std::vector<std::shared_ptr<CElementBase>> group;
            for (const IntermediateObjectID& ioi : ids)
                if (const auto elem = page.FindElem(ioi))
                    if (elem->GetType() == type)
                        group.push_back(elem);
            // The highest order comes first, so of two strokes with equal area the lower one is
            // written last and stays.
            std::sort(group.begin(), group.end(),
                      [](const auto& a, const auto& b) { return a->GetOrder() > b->GetOrder(); });
            for (const auto& elem : group) {
                ElemActiveDesc hit;
                if (elem->HitTest(op_type, p, hit) && elem->IsOwnedBySelf())
                    by_area[elem->GetArea()] = elem->GetId();
            }
        }
        // Entries below the threshold are passed over, so an element with next to no area cannot
        // win even if the point hits it. If nothing is left, the zero id stands for a miss, as it
        // does in Compare.
        for (const auto& entry : by_area)
            if (entry.first >= 9.999999439624929e-11)
                return entry.second;
        return IntermediateObjectID();
    }
    // Random points with every tool through the page table, against the
    // rule; the number of points that hit something the eraser may take.
    int Compare(std::mt19937& random, const char* what)
    {
        CSketchpadTable& t = *board->table;
        // Looked up on each call, so that after SelectPage the rule is asked of the page then in
        // view.
        CSketchpadPage& page = *t.GetPage(wid_t(), 0);
        // The points reach to 0.9 and 0.55, beyond the 0.8 and 0.45 within which strokes start, so
        // places near the border with little or nothing to hit are tried too.
        std::uniform_real_distribution<float> x(-0.9f, 0.9f), y(-0.55f, 0.55f);
        int hits = 0;
        for (int i = 0; i < 80; ++i) {
            const Point3D p(x(random), y(random), 0.0f);
            for (uint32_t tool : {uint32_t(WOT_SELECT), uint32_t(WOT_ERASER), uint32_t(WOT_ELEMENT)}) {
                const IntermediateObjectID want = BruteForce(page, tool, p, true);
                ElemActiveDesc desc;
                const int got = t.HitTest(tool, p, desc);
                // The key is read only after a reported hit; a miss is compared as the zero id.
                const IntermediateObjectID got_id = got ? desc.key : IntermediateObjectID();
                EXPECT_TRUE(got_id == want) << what << ", tool " << tool << " at " << p.x << ", " << p.y;
                const IntermediateObjectID editable = BruteForce(page, tool, p, false);
                EXPECT_TRUE(t.EraserHit(tool, p) == editable) << what << ", editable, tool " << tool;
                // Stops after the first wrong answer instead of repeating it for up to 240 checks.
                // HasFailure also sees failures from earlier in the same test, so later calls then
                // return after one check, and the count they return may be too low for the caller.
                if (::testing::Test::HasFailure())
                    return hits;
                // Two searches that both find nothing agree as well. The callers demand a minimum
                // count so that a comparison cannot pass on misses alone.
                hits += editable.IsZero() ? 0 : 1;
            }
        }
        return hits;
    }
    // A stroke of random dots from a random start, as records bring it.
    void AddRandomStroke(std::mt19937& random, const IntermediateObjectID& ioi, uint32_t width)
    {
        std::uniform_real_distribution<float> x(-0.8f, 0.8f), y(-0.45f, 0.45f), step(-0.05f, 0.05f);
        // A single dot is allowed here, where RandomStroke starts at two, so strokes without any
        // segment are searched as well.
        std::uniform_int_distribution<int> dots(1, 25);
        CSketchpadTable& t = *board->table;
        // The id stays in the list when the element is removed. BruteForce skips what FindElem no
        // longer finds, and an element brought back counts again without being added anew.
        ids.push_back(ioi);
        t.SetLineAttr(kA, ioi, "#336699", PixelRational(width, 0));
        Point3D at(x(random), y(random), 0.0f);
        for (int n = dots(random); n > 0; --n) {
            t.AddD3DLine(kA, ioi, ++tick, at, 1, EOT_APPLIED);
            at = Point3D(at.x + step(random), at.y + step(random), 0.0f);
        }
    }
    std::vector<IntermediateObjectID> ids; // every element put on a page, in order
    int64_t tick = 0;
    RecordingHostWork work;
    RecordingHostWnd wnd;
    std::unique_ptr<InstalledSeams> seams;
    std::unique_ptr<Board> board;
};

TEST_F(HitIndexTest, FindsWhatAskingEveryStrokeFinds)
{
    std::mt19937 random(99u);
    std::uniform_real_distribution<float> x(-0.8f, 0.8f), y(-0.45f, 0.45f), step(-0.05f, 0.05f);
    std::uniform_int_distribution<uint32_t> width(1, 40);
    CSketchpadTable& t = *board->table;
    // Every third stroke belongs to user 9, 40 of the 120. The point may hit them, but they must
    // not be the answer, because only the user's own elements are taken.
    for (int i = 0; i < 120; ++i)
        AddRandomStroke(random, IntermediateObjectID(i % 3 ? kMe : 9, 200 + i), width(random));
    EXPECT_GT(Compare(random, "a random page"), 10);

    for (int i = 0; i < 30; ++i)
        t.SetLineOffset(kA, ids[static_cast<size_t>(i) * 3], 100 + i, kMe,
                        Point3D(step(random) * 8, step(random) * 8, 0.0f), 2, EOT_APPLIED);
    EXPECT_GT(Compare(random, "after moves"), 10);

    for (int i = 0; i < 20; ++i)
        t.RemoveElem(ids[static_cast<size_t>(i) * 5 + 1], kMe);
    EXPECT_GT(Compare(random, "after removes"), 10);

    // New strokes take the room the removed ones left in the index.
    for (int i = 0; i < 20; ++i)
        AddRandomStroke(random, IntermediateObjectID(kMe, 400 + i), width(random));
    EXPECT_GT(Compare(random, "new strokes after removes"), 10);

    // Each pass sets a width between 2 and 80 and adds ten dots spread over the whole start range,
    // so a stroke soon covers much more than before. An index that kept the old extent would miss
    // it.
    for (int i = 0; i < 20; ++i) {
        const IntermediateObjectID ioi = ids[static_cast<size_t>(i) * 4 + 2];
        t.SetLineAttr(kA, ioi, "#336699", PixelRational(width(random) * 2, 0));
        for (int n = 0; n < 10; ++n)
            t.AddD3DLine(kA, ioi, ++tick, Point3D(x(random), y(random), 0.0f), 1, EOT_APPLIED);
    }
    EXPECT_GT(Compare(random, "after strokes grew far and wide"), 10);

    // Twins of equal area: the lowest in the group wins, also after the
    // stacking changed.
    CSketchpadPage& page = *t.GetPage(kA, 0);
    std::vector<IntermediateObjectID> lower;
    for (int i = 0; i < 12; ++i) {
        const uint32_t w = width(random);
        // A copy of the generator, taken after the width is drawn. The first twin uses the copy
        // and the second the original, so both get the same dots, and the original still moves on
        // for the next pair.
        std::mt19937 same = random;
        AddRandomStroke(same, IntermediateObjectID(kMe, 500 + i), w);
        // Must be read before the second twin is added, since ids.back() is then the upper one.
        lower.push_back(ids.back());
        AddRandomStroke(random, IntermediateObjectID(kMe, 520 + i), w);
    }
    EXPECT_GT(Compare(random, "twin strokes"), 10);
    // Once the first twin of a pair is raised, the second is the lower one, so the expected answer
    // changes from 500 + i to 520 + i although no area has changed.
    for (const auto& ioi : lower)
        ASSERT_EQ(page.BringElement2TopInGroup(ELEM_LINE, page.FindElem(ioi)), 1);
    EXPECT_GT(Compare(random, "the lower twins brought to the top"), 10);

    // Hit tolerances are set in pixels, so a zoom changes how far they reach in axis units, and
    // reaches worked out before it no longer apply.
    ScaleParam zoom;
    zoom.scale = 3.0f;
    zoom.origin = Point3D(0.2f, 0.1f, 0.0f);
    GetCurGraphContext()->SetScaleParam(zoom);
    EXPECT_GT(Compare(random, "zoomed in"), 10);

    // A narrow page in the window (its clip cuts the strokes off either
    // side), a smaller window, then another axis width alone: each between
    // one search and the next.
    const float wide = board->context->GetClipRect().AbsWidth();
    board->context->SetClipRatio(0, 0, 300.0f, 600.0f);
    // Proves that the clip really became narrower; otherwise the search below would only repeat
    // the earlier case.
    ASSERT_LT(board->context->GetClipRect().AbsWidth(), wide * 0.75f);
    EXPECT_GT(Compare(random, "a narrow page"), 10);
    const Size3D unit = board->context->GetUnitSize();
    uint32_t w = kW / 2, h = kH / 2;
    board->context->Resize(w, h);
    // With half the pixels each way, one pixel must cover more axis units. The assert makes sure
    // of that before the search is compared.
    ASSERT_GT(board->context->GetUnitSize().width, unit.width * 1.5f);
    EXPECT_GT(Compare(random, "the window made smaller"), 10);
    // The axis width is a setting outside the board, so the old value is kept and put back at the
    // end. Compare and the checks after it do not leave the test on failure, so the last line is
    // reached.
    const uint32_t axis_width = GetAxisWidth();
    SetAxisWidth(axis_width / 4);
    EXPECT_GT(Compare(random, "another axis width"), 10);
    SetAxisWidth(axis_width);
}

// A page with nothing a tool can hit answers before any group is asked: the
// answer must follow every way the groups empty and fill again, and the page
// in view.
TEST_F(HitIndexTest, PagesThatEmptyAndFillAgainAnswerAsAskingEveryElement)
{
    std::mt19937 random(5u);
    CSketchpadTable& t = *board->table;
    CSketchpadPage& page = *t.GetPage(kA, 0);
    // Zero is the expected count here, but each point is still compared with the rule, so an
    // invented hit would fail inside Compare.
    EXPECT_EQ(Compare(random, "an empty page"), 0);

    const IntermediateObjectID shape(kMe, 300);
    // The shape goes straight to the page without AddRandomStroke, so its id has to be listed by
    // hand. BruteForce would otherwise not know it, and each hit on it would count as wrong.
    ids.push_back(shape);
    page.AddElementHelper(std::make_shared<BoxElem>(shape, Rect3D(-0.3f, -0.2f, 0.2f, 0.25f)));
    EXPECT_GT(Compare(random, "a shape alone"), 5);
    std::vector<IntermediateObjectID> strokes;
    for (int i = 0; i < 6; ++i) {
        AddRandomStroke(random, IntermediateObjectID(kMe, 310 + i), 30);
        strokes.push_back(ids.back());
    }
    EXPECT_GT(Compare(random, "a shape and strokes"), 5);

    // Only the line group empties, so the page must go on answering for the shape.
    for (const auto& ioi : strokes)
        t.RemoveElem(ioi, kMe);
    EXPECT_GT(Compare(random, "the strokes taken off"), 5);
    page.RemoveElem(shape, &kMe);
    // The page has held elements and lost them all, which is a different path to empty than the
    // fresh page at the start.
    EXPECT_EQ(Compare(random, "everything taken off"), 0);
    // The strokes return through recover records and not as new dots, so this is another way for a
    // group to fill. Their ids are still in the list.
    for (const auto& ioi : strokes) {
        auto redo = std::make_shared<IntermediateObjectRecover>(ioi, IT_LINE);
        redo->op_uid = kMe;
        t.RecoverElem(redo);
    }
    EXPECT_GT(Compare(random, "the strokes brought back"), 5);

    // One clear takes all the strokes together, without a RemoveElem for each, and the page must
    // notice this way of emptying too.
    auto clear = std::make_shared<IntermediateObjectClear>();
    clear->ioi = IntermediateObjectID(kMe, 390);
    clear->op_uid = kMe;
    clear->clearType = 0;
    clear->end_tick = 1 << 30;
    t.ClearContent(kA, clear);
    EXPECT_EQ(Compare(random, "the page cleared"), 0);
    auto undo = std::make_shared<IntermediateObjectRecover>(clear->ioi, IT_CLEAR);
    undo->op_uid = kMe;
    t.RecoverElem(undo);
    EXPECT_GT(Compare(random, "the clear undone"), 5);

    // Another page in view: its own (empty) groups answer, then the first's again.
    t.SelectPage(kB, 0, 0.0f, 0.0f, 0, L"", L"");
    // None of the listed ids is found on this page, so the rule gives a miss everywhere, and a hit
    // could only come from the first page's groups.
    EXPECT_EQ(Compare(random, "another page"), 0);
    t.SelectPage(kA, 0, 0.0f, 0.0f, 0, L"", L"");
    EXPECT_GT(Compare(random, "back to the first page"), 5);
}

} // namespace
