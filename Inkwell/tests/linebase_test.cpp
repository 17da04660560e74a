/*
 * Feeds strokes, markers and erasers dot by dot and checks three things: the geometry they build,
 * the records they hand to the host, and the points where they are hit. LineTest bodies run on a
 * sketchpad thread and read results back from `work.calls` and `wnd.tips`; a pending record shows
 * up there only after the next dot, a flush, the timer or the end of the line. LineOnBoard tests
 * use a graph context instead and place points in window pixels through P and L. The last test
 * compares HitTest with the plain walk in TreeWalkHit over random strokes.
 */
#include "contextfixture.h"
#include "modelfixture.h"

#include "model/freehandlines.h"
#include "graphics/geometryfuncs.h"

#include <Common/path.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

using namespace modeltest;

namespace {

const wid_t kSid{3, 1};
// The uid 200 differs from the 100 that some tests set as the current user, so a check for 100
// cannot pass by reading the object's own id.
const IntermediateObjectID kRemote(200, 5);

// Expects a one-record list and returns that record as T. The static_cast checks nothing at run
// time, so the caller must name the record's real type. The reference points into the list and
// lives no longer than the recorded call.
template <typename T>
const T& Only(const IntermediateActionList& list)
{
    EXPECT_EQ(list.size(), 1u);
    return static_cast<const T&>(*list.front());
}

void ExpectPoint(const Point3D& p, float x, float y)
{
    EXPECT_FLOAT_EQ(p.x, x);
    EXPECT_FLOAT_EQ(p.y, y);
}

// A line fed from one sketchpad thread with a recording worker and window.
class LineTest : public testing::Test {
protected:
    // The seams are installed before the body and removed after it, so a line declared inside the
    // body is also destroyed while both recorders are in place, and anything its destructor sends
    // is still caught. An ASSERT_ that fails in a body leaves only that lambda, not the whole
    // test.
    template <typename Fn>
    void Run(Fn body)
    {
        AsSketchpadThread([&] {
            InstalledSeams seams(&work, &wnd);
            body();
        });
    }
    RecordingHostWork work;
    RecordingHostWnd wnd;
};

} // namespace

// Dots are stored relative to the origin, which is the dot with the smallest tick. When tick 10
// arrives last, the origin moves from (1, 1) to (0.5, 0.25) and the stored dots shift to make up
// for it, so that no dot moves on the board.
TEST_F(LineTest, AnEarlierRemoteDotRebasesTheLine)
{
    Run([&] {
        CStrokeLine line(kSid, kRemote, nullptr);
        line.AddDot(20, Point3D(1.0f, 1.0f, 0), 1, EOT_APPLIED);
        line.AddDot(30, Point3D(2.0f, 1.5f, 0), 1, EOT_APPLIED);
        line.AddDot(10, Point3D(0.5f, 0.25f, 0), 1, EOT_APPLIED);
        ExpectPoint(line.GetOrigin(), 0.5f, 0.25f);
        const auto& dots = line.GetDots();
        ASSERT_EQ(dots.size(), 3u);
        ExpectPoint(dots.at(10), 0, 0);
        // Tick 20 was given at (1, 1), and less the new origin (0.5, 0.25) that leaves (0.5,
        // 0.75).
        ExpectPoint(dots.at(20), 0.5f, 0.75f);
        ExpectPoint(dots.at(30), 1.5f, 1.25f);
        // The bounds follow the shift and take in the new dot at the origin.
        EXPECT_FLOAT_EQ(line.GetDotBounds().left, 0.0f);
        EXPECT_FLOAT_EQ(line.GetDotBounds().right, 1.5f);
        EXPECT_FLOAT_EQ(line.GetDotBounds().bottom, 1.25f);
        // Segments rebuilt in tick order: controls at every dot but the last.
        const auto& segs = line.GetSegments();
        ASSERT_EQ(segs.size(), 2u);
        ExpectPoint(segs[0].control, 0, 0);
        // A segment ends halfway between its control dot and the next one: (0, 0) and (0.5, 0.75)
        // give (0.25, 0.375), and the next pair, ending at (1.5, 1.25), gives (1, 1).
        ExpectPoint(segs[0].end, 0.25f, 0.375f);
        ExpectPoint(segs[1].control, 0.5f, 0.75f);
        ExpectPoint(segs[1].end, 1.0f, 1.0f);
        Rect3D r;
        ASSERT_TRUE(line.GetRect(r));
        // GetRect answers in board coordinates, so the origin is added back: left is 0 + 0.5 and
        // bottom is 1.25 + 0.25.
        EXPECT_FLOAT_EQ(r.left, 0.5f);
        EXPECT_FLOAT_EQ(r.bottom, 1.5f);
        EXPECT_TRUE(work.calls.empty()) << "applied dots make no records";
        EXPECT_EQ(wnd.tips.size(), 3u) << "each applied dot shows its author";
    });
}

// Both kinds of dot end up in the tick-ordered tree, but the segments differ. An applied dot that
// lands in the middle has them rebuilt from all dots, while a local one just appends a segment.
TEST_F(LineTest, AMiddleDotRebuildsOnlyWhenItMayComeOutOfOrder)
{
    Run([&] {
        for (const int32_t eot : {EOT_APPLIED, EOT_LOCAL}) {
            CStrokeLine line(kSid, kRemote, nullptr);
            line.AddDot(10, Point3D(0, 0, 0), 1, eot);
            line.AddDot(30, Point3D(2, 0, 0), 1, eot);
            line.AddDot(20, Point3D(1, 1, 0), 1, eot);
            const auto& segs = line.GetSegments();
            if (eot == EOT_APPLIED) {
                ASSERT_EQ(segs.size(), 2u);
                // After the rebuild the first segment runs from tick 10 to tick 20, so it ends
                // halfway between (0, 0) and (1, 1).
                ExpectPoint(segs[0].end, 0.5f, 0.5f);
                ExpectPoint(segs[1].control, 1, 1);
            } else {
                // Appended from the two largest ticks, after the first segment.
                ASSERT_EQ(segs.size(), 2u);
                // This segment was made when only ticks 10 and 30 were there, hence the midpoint
                // (1, 0). The appended one takes ticks 20 and 30, with its control at (1, 1) and
                // its end at (1.5, 0.5).
                ExpectPoint(segs[0].end, 1.0f, 0.0f);
                ExpectPoint(segs[1].control, 1, 1);
                ExpectPoint(segs[1].end, 1.5f, 0.5f);
            }
        }
    });
}

// The first dot at a tick wins. A later one at the same tick is dropped whole, whether local or
// applied: no new point, segment, record or author tip.
TEST_F(LineTest, ADuplicateTickChangesNothing)
{
    Run([&] {
        CStrokeLine line(kSid, IntermediateObjectID(100, 1), nullptr);
        line.AddDot(10, Point3D(0, 0, 0), 1, EOT_LOCAL);
        line.AddDot(20, Point3D(1, 1, 0), 1, EOT_LOCAL);
        // The count is taken before the repeats because the earlier local dots may already have
        // sent records; only the difference matters.
        const size_t calls = work.calls.size();
        line.AddDot(20, Point3D(5, 5, 0), 1, EOT_LOCAL);
        line.AddDot(20, Point3D(5, 5, 0), 1, EOT_APPLIED);
        EXPECT_EQ(line.GetDots().size(), 2u);
        ExpectPoint(line.GetDots().at(20), 1, 1);
        EXPECT_EQ(line.GetSegments().size(), 1u);
        EXPECT_EQ(work.calls.size(), calls);
        // The dot at tick 20 is still pending here. Flushing it gives exactly one more record,
        // which must carry the first point (1, 1) and not the refused (5, 5).
        line.FlushActions();
        ASSERT_EQ(work.calls.size(), calls + 1);
        ExpectPoint(Only<IntermediateActionStroke>(work.calls.back().second).path.at(20), 1, 1);
        EXPECT_TRUE(wnd.tips.empty());
    });
}

// One dot makes no real segment, so GetSegments stays empty while DrawSegments supplies a very
// short one to make the dot visible. With no dot at all there is nothing to draw and no rectangle.
TEST_F(LineTest, ASingleDotDrawsATinySegment)
{
    Run([&] {
        CStrokeLine line(kSid, kRemote, nullptr);
        EXPECT_TRUE(line.DrawSegments().empty());
        Rect3D r;
        EXPECT_FALSE(line.GetRect(r));
        // The area of an empty line is a tiny positive number, not zero.
        EXPECT_DOUBLE_EQ(line.GetArea(), 1e-10);
        line.AddDot(10, Point3D(2, 3, 0), 1, EOT_APPLIED);
        EXPECT_TRUE(line.GetSegments().empty());
        const auto draw = line.DrawSegments();
        ASSERT_EQ(draw.size(), 1u);
        ExpectPoint(draw[0].control, 0, 0);
        ExpectPoint(draw[0].end, 5e-5f, 5e-5f);
        // The rectangle of a lone dot is given a small extent of about 2e-5 on each side, so it is
        // never empty.
        ASSERT_TRUE(line.GetRect(r));
        EXPECT_NEAR(r.Width(), 2e-5f, 1e-6f);
        EXPECT_NEAR(r.Height(), 2e-5f, 1e-6f);
        EXPECT_FALSE(line.MouseMove_Focus(1, Point3D(), 0, Size3D(1, 1, 0))) << "a one-dot line does not move";
        EXPECT_TRUE(work.calls.empty());
    });
}

// Each new local dot sends the one before it, so the host is always one record behind until the
// timer fires. Five dots, 20 apart on the clock, give four records in the loop and the fifth after
// the wait.
TEST_F(LineTest, ALocalStrokeSendsEveryDotOneBehind)
{
    Util::Path::SetCurrentUIDInt(100);
    Run([&] {
        {
            CStrokeLine line(kSid, IntermediateObjectID(100, 1), nullptr);
            line.SetAttr(PixelRational(6, 1000), "#10203040");
            for (int i = 0; i < 5; ++i) {
                line.AddDot(100 + i, Point3D(static_cast<float>(i), 0, 0), i == 4 ? 2 : 1, EOT_LOCAL);
                Clock().advance(20);
                // Runs whatever is due on the fake clock; without this call, advancing the clock
                // alone would not let the timer act.
                ThreadPoolV4::DispatchInternal(nullptr);
            }
            EXPECT_EQ(work.calls.size(), 4u) << "the last waits for the timer";
            Clock().advance(400);
            ThreadPoolV4::DispatchInternal(nullptr);
        }
        // Counted after the line is gone, so this also shows that its destructor does not send the
        // last dot a second time.
        ASSERT_EQ(work.calls.size(), 5u);
        for (size_t i = 0; i < 5; ++i) {
            const auto& a = Only<IntermediateActionStroke>(work.calls[i].second);
            EXPECT_EQ(a.iat, static_cast<uint32_t>(IT_LINE));
            ASSERT_EQ(a.path.size(), 1u);
            EXPECT_EQ(a.path.begin()->first, static_cast<int64_t>(100 + i));
            // One dot per record means that begin and end are that dot's own tick.
            EXPECT_EQ(a.begin_tick, a.end_tick);
            EXPECT_EQ(a.color, "#10203040");
            EXPECT_EQ(a.pixel_width.pixel, 6u);
            EXPECT_EQ(a.state, i == 4 ? 2u : 1u);
            EXPECT_FALSE(a.is_undoredo);
        }
    });
}

// Applied dots make no records, so the only call must come from the move. It carries the offset
// before and after, the state 2 of a finished line, and a single point instead of the whole path.
TEST_F(LineTest, AMarkerMoveRecordsTheMove)
{
    Util::Path::SetCurrentUIDInt(100);
    Run([&] {
        CMarkerPen marker(kSid, kRemote, nullptr);
        marker.AddDot(10, Point3D(0, 0, 0), 1, EOT_APPLIED);
        marker.AddDot(20, Point3D(1, 1, 0), 2, EOT_APPLIED);
        ASSERT_TRUE(marker.MouseMove_Focus(1, Point3D(), 0, Size3D(0.5f, -0.25f, 0)));
        marker.FlushActions();
        ASSERT_EQ(work.calls.size(), 1u);
        const auto& a = Only<IntermediateActionMarker>(work.calls[0].second);
        EXPECT_EQ(a.iat, static_cast<uint32_t>(IT_MARKERPEN));
        EXPECT_TRUE(a.is_move);
        EXPECT_EQ(a.state, 2u);
        ExpectPoint(a.offset, 0.5f, -0.25f);
        ExpectPoint(a.offset_old, 0, 0);
        ASSERT_EQ(a.path.size(), 1u);
        // The point is the first dot at its new place: (0, 0) plus the move (0.5, -0.25).
        ExpectPoint(a.path.begin()->second, 0.5f, -0.25f);
        // The mover becomes the operator, though the marker itself belongs to uid 200.
        EXPECT_EQ(marker.GetOpUid(), 100u);
    });
}

// An offset replaces the earlier one instead of adding to it, and its tick decides whether it
// counts. Replays go out as records marked is_undoredo, while applied changes stay silent.
TEST_F(LineTest, OffsetsByTickAndReplaysMarkTheirRecords)
{
    Run([&] {
        CStrokeLine line(kSid, kRemote, nullptr);
        line.AddDot(10, Point3D(0, 0, 0), 1, EOT_APPLIED);
        line.AddDot(20, Point3D(1, 1, 0), 2, EOT_APPLIED);
        line.Offset(300, 50, Point3D(1, 0, 0), 2, EOT_APPLIED);
        // Tick 40 is older than the 50 already taken, so this offset is ignored and the position
        // stays at (1, 0).
        line.Offset(300, 40, Point3D(9, 9, 0), 2, EOT_APPLIED);
        ExpectPoint(line.GetPosition(), 1, 0);
        // The replay is taken although its tick equals the last one. The result is (2, 0), not (3,
        // 0), since offsets do not add up.
        line.Offset(301, 50, Point3D(2, 0, 0), 2, EOT_REPLAY);
        ExpectPoint(line.GetPosition(), 2, 0);
        EXPECT_EQ(line.GetOpUid(), 301u);
        // A dot cannot join the pending offset record, so the offset goes out first with an empty
        // path and the dot follows in a record of its own.
        line.AddDot(5, Point3D(-1, -1, 0), 1, EOT_REPLAY);
        line.FlushActions();
        ASSERT_EQ(work.calls.size(), 2u) << "the replay's offset record, then its dot";
        const auto& offset = Only<IntermediateActionStroke>(work.calls[0].second);
        EXPECT_TRUE(offset.is_undoredo);
        EXPECT_TRUE(offset.path.empty());
        ExpectPoint(offset.offset, 2, 0);
        const auto& dot = Only<IntermediateActionStroke>(work.calls[1].second);
        EXPECT_TRUE(dot.is_undoredo);
        ASSERT_EQ(dot.path.size(), 1u);
        EXPECT_EQ(dot.path.begin()->first, 5);
    });
}

// Unlike a stroke, the eraser gathers dots: the first goes out alone and the next two share a
// record, which takes the state 2 of the last dot. Even replayed eraser dots leave is_undoredo
// false.
TEST_F(LineTest, EraserRecordsAreBatchedAndNeverMarked)
{
    Run([&] {
        {
            CEraserTrack eraser(kSid, IntermediateObjectID(100, 9), nullptr);
            eraser.AddDot(10, Point3D(0, 0, 0), 1, EOT_REPLAY);
            Clock().advance(10);
            eraser.AddDot(20, Point3D(1, 0, 0), 1, EOT_REPLAY);
            eraser.AddDot(30, Point3D(2, 0, 0), 2, EOT_REPLAY);
        }
        // Read after the inner block, when the eraser's destructor has run and nothing can still
        // be pending.
        ASSERT_EQ(work.calls.size(), 2u);
        const auto& batch = Only<IntermediateActionEraser>(work.calls[1].second);
        EXPECT_EQ(batch.iat, static_cast<uint32_t>(IT_ERASER));
        EXPECT_EQ(batch.path.size(), 2u);
        EXPECT_EQ(batch.state, 2u);
        EXPECT_FALSE(batch.is_undoredo);
    });
}

TEST(ThickBorder, DrawsNothingAndIsNeverHit)
{
    CThickBorder border(IntermediateObjectID(1, 1));
    ElemActiveDesc desc;
    EXPECT_EQ(border.GetType(), ELEM_THICK_BORDER);
    EXPECT_FALSE(border.HitTest(1, Point3D(), desc));
    // A miss must leave the descriptor at its initial -1.
    EXPECT_EQ(desc.state, -1);
}

class LineOnBoard : public ContextFixture {};

// The reach is 15 window pixels plus half the stroke, measured from the segments and the end dots.
// With a stroke of 2 that is 16, so 10 pixels off hits while 30, 40 or 60 pixels off misses.
TEST_F(LineOnBoard, HitWithinTheToleranceOfThePolyline)
{
    CStrokeLine line(wid_t{0, 0}, kRemote, nullptr);
    line.SetAttr(PixelRational(2, 0), "#000000");
    line.AddDot(10, P(100, 100), 1, EOT_APPLIED);
    // A single dot first, then the polyline once the second dot came.
    const struct {
        size_t dots;
        float x, y;
        bool hit;
    } cases[] = {{1, 100, 100, true},  {1, 110, 100, true},  {1, 100, 130, false}, {2, 150, 100, true},
                 {2, 150, 110, true},  {2, 150, 140, false}, {2, 260, 100, false}};
    // Rows must stay ordered by `dots`: the second dot is added when first needed and is never
    // taken away again.
    for (const auto& c : cases) {
        if (line.GetDots().size() < c.dots)
            line.AddDot(20, P(200, 100), 1, EOT_APPLIED);
        ElemActiveDesc desc;
        EXPECT_EQ(line.HitTest(1, P(c.x, c.y), desc), c.hit) << c.dots << " dots, " << c.x << "," << c.y;
        if (c.hit) {
            EXPECT_EQ(desc.kind, ELEM_LINE);
            EXPECT_EQ(desc.state, 0);
        }
    }
}

TEST_F(LineOnBoard, TheBoundBoxGrowsByHalfTheStrokeOnEachSide)
{
    // Widths recorded at this window's width, so `pixel` is the stroke in
    // window pixels; the box is the dots' box grown by half of it each side.
    for (const uint32_t pixel : {1u, 2u, 11u, 40u}) {
        CStrokeLine line(wid_t{0, 0}, kRemote, nullptr);
        line.SetAttr(PixelRational(pixel, 400), "#000000");
        line.AddDot(10, P(100, 100), 1, EOT_APPLIED);
        line.AddDot(20, P(200, 120), 1, EOT_APPLIED);
        Rect3D bound;
        ASSERT_TRUE(line.GetBoundRectWith(context.get(), bound));
        // For a stroke of 11 the box is 100 + 11 wide and 20 + 11 high. The odd width matters:
        // halving 11 to a whole 5 would lose a full pixel, twice the half pixel allowed here.
        EXPECT_NEAR(bound.AbsWidth(), L(100.0f + static_cast<float>(pixel)), L(0.5f)) << pixel;
        EXPECT_NEAR(bound.AbsHeight(), L(20.0f + static_cast<float>(pixel)), L(0.5f)) << pixel;
    }
}

namespace {

// The hit walk as it was, over the tick-ordered tree of dots, kept as the
// reference the line's own walk must agree with.
bool TreeWalkHit(CLineBase& line, const Point3D& point)
{
    CGraphContext* context = GetCurGraphContext();
    Rect3D bound;
    // The walk below reads the first dot without a check, so it relies on a line without a box
    // being turned away here.
    if (!context || !line.GetBoundRectWith(context, bound))
        return false;
    const float w = pixel_rescale2(line.GetWidth(), GetCurrentScaleRatio(0));
    const Size3D unit = context->GetUnitSize();
    if (!IsNearRect(point, bound, unit, w))
        return false;
    // Dots are kept relative to the line's position, so the point is brought into their frame once
    // instead of shifting every dot.
    const Point3D pos = line.GetPosition();
    const Point3D rel(point.x - pos.x, point.y - pos.y, 0.0f);
    const double tolerance = unit.width * (15.0f + w / 2);
    const auto& dots = line.GetDots();
    // This covers the single-dot line, for which the segment loop below makes no pass.
    if (DistanceSq(dots.begin()->second, rel) < tolerance * tolerance)
        return true;
    for (auto prev = dots.begin(), it = std::next(prev); it != dots.end(); prev = it++)
        if (IsNearSegment(rel, prev->second, it->second, unit, w))
            return true;
    return DistanceSq(dots.rbegin()->second, rel) < tolerance * tolerance;
}

} // namespace

TEST_F(LineOnBoard, HitAnswersMatchTheTreeWalkOnRandomStrokes)
{
    // Dots arrive in order, out of order (in the middle) and before the
    // first (a rebase); a move shifts the whole line.
    const struct {
        const char* name;
        int dots;
        double shuffled; // share of dots delivered out of order
        bool moved;
    } cases[] = {
        {"single dot", 1, 0.0, false},
        {"short in order", 3, 0.0, false},
        {"long in order", 60, 0.0, false},
        {"long out of order", 60, 0.5, false},
        {"all out of order, moved", 40, 1.0, true},
    };
    // The fixed seed makes a failing round and point come up again on the next run.
    std::mt19937 random(35u);
    std::uniform_real_distribution<float> coord(0.0f, 400.0f), step(-12.0f, 12.0f), near(-30.0f, 30.0f);
    std::uniform_int_distribution<uint32_t> width(1, 12);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    for (const auto& c : cases) {
        // A line that wanders off the board is hit nowhere; over the rounds
        // both answers must come up.
        int hits = 0, misses = 0;
        for (int round = 0; round < 20; ++round) {
            CStrokeLine line(wid_t{0, 0}, kRemote, nullptr);
            line.SetAttr(PixelRational(width(random), 0), "#000000");
            std::vector<std::pair<int64_t, Point3D>> dots;
            Point3D at(coord(random), coord(random) * 0.75f, 0.0f);
            for (int i = 0; i < c.dots; ++i) {
                dots.emplace_back(100 + 10 * i, at);
                at = Point3D(at.x + step(random), at.y + step(random), 0.0f);
            }
            std::vector<std::pair<int64_t, Point3D>> order = dots;
            // With a share of 0 the test is never true and the order stays as it is; with 1.0
            // every step swaps and the result is a full shuffle. `dots` itself keeps tick order
            // for choosing points below.
            for (size_t i = 1; i < order.size(); ++i)
                if (chance(random) < c.shuffled)
                    std::swap(order[i], order[std::uniform_int_distribution<size_t>(0, i)(random)]);
            for (const auto& d : order)
                line.AddDot(d.first, P(d.second.x, d.second.y), 1, EOT_APPLIED);
            if (c.moved)
                line.Offset(1, 5, P(step(random) + 200, step(random) + 150), 2, EOT_APPLIED);
            // The same reach as in the reference walk, in window pixels: a width of 4 gives 17.
            const float reach = 15.0f + static_cast<float>(line.GetWidth().pixel) / 2;
            for (int n = 0; n < 300; ++n) {
                // A third of the points near a dot, a third anywhere on the
                // board, a third about the reach of the tolerance beside a
                // segment, where passing over far boxes must not cut in.
                const auto& base = dots[static_cast<size_t>(n) % dots.size()].second;
                Point3D p;
                if (n % 3 == 1) {
                    p = P(coord(random), coord(random) * 0.75f);
                } else if (n % 3 == 0 || dots.size() < 2) {
                    p = P(base.x + near(random), base.y + near(random));
                } else {
                    // Taking the remainder by the number of segments needs at least two dots,
                    // which the branch above guarantees.
                    const size_t k = static_cast<size_t>(n) % (dots.size() - 1);
                    const Point3D& a = dots[k].second;
                    const Point3D& b = dots[k + 1].second;
                    const float t = std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
                    // The lower bound on the length avoids dividing by zero when two neighbouring
                    // dots coincide.
                    const float dx = b.x - a.x, dy = b.y - a.y, len = std::max(std::hypot(dx, dy), 1e-3f);
                    // Steps sideways from the segment by 97 to 103 percent of the reach, on either
                    // side. For a reach of 17 that is 16.49 to 17.51, so points fall just inside
                    // and just outside the limit.
                    const float d = reach * std::uniform_real_distribution<float>(0.97f, 1.03f)(random) *
                                    (chance(random) < 0.5 ? 1.0f : -1.0f);
                    p = P(a.x + t * dx - d * dy / len, a.y + t * dy + d * dx / len);
                }
                ElemActiveDesc desc;
                const bool want = TreeWalkHit(line, p);
                ASSERT_EQ(line.HitTest(1, p, desc), want) << c.name << " round " << round << " point " << n;
                (want ? hits : misses)++;
            }
        }
        // Agreement alone would prove little if all points missed, so each case must produce both
        // answers.
        EXPECT_GT(hits, 0) << c.name;
        EXPECT_GT(misses, 0) << c.name;
    }
}
