/*
 * Checks how rectangle, rhombus, triangle, circle and ellipse shapes turn records, drags and
 * offsets into geometry and outgoing action records. ShapeTest cases run inside Run, which puts
 * the recording work object in place. A case seeds a shape with SetAttr, changes it, calls
 * FlushActions and reads the newest record through Last. ShapeOnBoard cases use a drawing context
 * instead, for hit tests in window pixels and for reading back painted colours. Raw rectangles may
 * be inverted during a drag, while the records built from them are normalised, so many cases
 * compare both.
 */
#include "contextfixture.h"
#include "modelfixture.h"

#include "model/boundshapes.h"
#include "model/freehandlines.h"

#include <QColor>

#include <Common/path.h>

#include <gtest/gtest.h>

using namespace modeltest;

namespace {

const wid_t kSid{4, 1};

// Compares the edges as stored, without normalising, so callers can state an inverted rectangle
// with left greater than right or top greater than bottom.
void ExpectRect(const Rect3D& r, float l, float t, float rr, float b)
{
    EXPECT_FLOAT_EQ(r.left, l);
    EXPECT_FLOAT_EQ(r.top, t);
    EXPECT_FLOAT_EQ(r.right, rr);
    EXPECT_FLOAT_EQ(r.bottom, b);
}

// Builds a seed record whose begin and end ticks are equal. It leaves points empty, so a test that
// needs explicit vertices must add them before SetAttr.
IntermediateObjectDiagram Record(int64_t tick, float x, float y, float w, float h)
{
    IntermediateObjectDiagram r(IntermediateObjectID(200, 1));
    r.begin_tick = r.end_tick = tick;
    r.xy = PointOpt(x, y, 0);
    r.wh = SizeOpt(w, h, 0);
    r.pixel_width = PixelRational(4, 1000);
    r.color = "#FF0000FF";
    return r;
}

class ShapeTest : public testing::Test {
protected:
    // The seams live only as long as the inner lambda, so shapes under test have to be created and
    // flushed inside body. A failed ASSERT in body returns from that lambda alone, not from the
    // code after Run.
    template <typename Fn>
    void Run(Fn body)
    {
        AsSketchpadThread([&] {
            InstalledSeams seams(&work);
            body();
        });
    }
    // Reads the first action of the newest recorded call. At least one call with a non-empty
    // action list must exist, and the cast is unchecked, so that action has to be an
    // IntermediateActionDiagram. The reference points into work.
    const IntermediateActionDiagram& Last() const
    {
        return static_cast<const IntermediateActionDiagram&>(*work.calls.back().second.front());
    }
    // Belongs to the fixture rather than to Run, so it outlives the seams that hold its address.
    RecordingHostWork work;
};

} // namespace

TEST_F(ShapeTest, ACircleIsSquaredWhenTheDrawingEnds)
{
    Run([&] {
        CCircleDiagram circle(kSid, IntermediateObjectID(100, 1), nullptr);
        circle.SetAttr(Record(1, 0, 0, 1e-5f, 1e-5f), 1);
        EXPECT_TRUE(work.calls.empty()) << "SetAttr builds no record";
        // With a last argument of 0 the drawing is still in progress and the rectangle follows the
        // pointer, even for a circle.
        circle.UpdateEndpoint(2, 100, PointOpt(100, 40, 0), 0);
        ExpectRect(circle.GetRawRect(), 0, 0, 100, 40);
        // The 1 ends the drawing and squares the box around its centre with the shorter side. The
        // box 0,0 to 100,40 has centre (50, 20) and side 40, so x runs from 30 to 70 and y stays 0
        // to 40.
        circle.UpdateEndpoint(3, 100, PointOpt(100, 40, 0), 1);
        ExpectRect(circle.GetRawRect(), 30, 0, 70, 40);
        circle.FlushActions();
        const auto& a = Last();
        EXPECT_EQ(a.dpt, static_cast<uint32_t>(DPT_CIRCLE));
        EXPECT_FLOAT_EQ(a.xy.x, 30);
        EXPECT_FLOAT_EQ(a.xy.y, 0);
        EXPECT_FLOAT_EQ(a.wh.width, 40);
        EXPECT_FLOAT_EQ(a.wh.height, 40);
        ASSERT_EQ(a.points.size(), 1u);
        EXPECT_FLOAT_EQ(a.points[0].x, 50);
        EXPECT_FLOAT_EQ(a.points[0].y, 20);
        EXPECT_FLOAT_EQ(a.x_raduis, 20);
        EXPECT_FLOAT_EQ(a.y_raduis, 20);
        // The seed colour was upper case; the record carries it in lower case.
        EXPECT_EQ(a.color, "#ff0000ff");
        EXPECT_TRUE(a.offset.IsNan()) << "live drawing carries no offsets";

        CCircleDiagram inverted(kSid, IntermediateObjectID(100, 2), nullptr);
        inverted.SetAttr(Record(1, 100, 40, 0, 0), 1);
        inverted.UpdateEndpoint(2, 100, PointOpt(0, 0, 0), 1);
        // Drawn from bottom right to top left, the squared box keeps its direction: left 70 stays
        // greater than right 30, and top 40 greater than bottom 0.
        ExpectRect(inverted.GetRawRect(), 70, 40, 30, 0);
    });
}

TEST_F(ShapeTest, TriangleVerticesFollowTheirApex)
{
    Run([&] {
        CTriangleDiagram tri(kSid, IntermediateObjectID(100, 1), nullptr);
        auto rec = Record(1, 0, 0, 60, 90);
        rec.points = {PointOpt(30, 0, 0), PointOpt(60, 90, 0), PointOpt(0, 90, 0)};
        tri.SetAttr(rec, 2);
        // Pulls the top edge from 0 to 290, past the bottom edge at 90.
        ASSERT_TRUE(tri.MouseMove_Focus(1, Point3D(0, 290, 0), DHS_LEFT_TOP, Size3D()));
        const auto& v = tri.GetVertices();
        ASSERT_EQ(v.size(), 3u);
        // The apex stays on the upper edge of the normalised box, so crossing the bottom edge does
        // not turn the triangle over: the apex is at y 90 and the base at y 290, with the vertex
        // order unchanged.
        const float expected[3][2] = {{30, 90}, {60, 290}, {0, 290}};
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(v[i].x, expected[i][0]) << i;
            EXPECT_FLOAT_EQ(v[i].y, expected[i][1]) << i;
        }
        ExpectRect(tri.GetRawRect(), 0, 290, 60, 90);
        tri.FlushActions();
        EXPECT_FLOAT_EQ(Last().xy.y, 90) << "records carry the normalised rectangle";
        EXPECT_FLOAT_EQ(Last().wh.height, 200);
        // Losing focus is what normalises the raw rectangle; until then top is 290 and bottom 90.
        tri.KillFocus();
        ExpectRect(tri.GetRawRect(), 0, 90, 60, 290);

        CTriangleDiagram dot(kSid, IntermediateObjectID(100, 2), nullptr);
        // A box without width or height still has to give finite vertices, here all at the single
        // point.
        auto flat = Record(1, 10, 10, 0, 0);
        flat.points = {PointOpt(10, 10, 0), PointOpt(10, 10, 0), PointOpt(10, 10, 0)};
        dot.SetAttr(flat, 2);
        EXPECT_FLOAT_EQ(dot.GetVertices()[2].x, 10);
        EXPECT_FLOAT_EQ(dot.GetVertices()[0].y, 10) << "equal distances put the apex on the bottom edge";

        CTriangleDiagram four(kSid, IntermediateObjectID(100, 3), nullptr);
        auto rec4 = Record(1, 0, 0, 60, 90);
        // Four points are not a triangle, so they are kept as given instead of being refitted or
        // cut to three.
        rec4.points = {PointOpt(30, 0, 0), PointOpt(60, 90, 0), PointOpt(0, 90, 0), PointOpt(5, 5, 0)};
        four.SetAttr(rec4, 2);
        ASSERT_EQ(four.GetVertices().size(), 4u);
        EXPECT_FLOAT_EQ(four.GetVertices()[3].x, 5);

        CTriangleDiagram none(kSid, IntermediateObjectID(100, 4), nullptr);
        none.SetAttr(Record(1, 0, 0, 60, 90), 2);
        ASSERT_EQ(none.GetVertices().size(), 3u);
        EXPECT_FLOAT_EQ(none.GetVertices()[2].y, 90) << "the default fit from the centre";
    });
}

// An edge counts as horizontal when both ends share the same y, including the closing edge from
// last to first. In the third case vertices 2 and 0 lie at y 0, so the apex is 1. The result is -1
// when no edge is horizontal, and also for two points, even though those two form a horizontal
// edge.
TEST(TriangleApex, OppositeTheFirstHorizontalEdge)
{
    const struct {
        std::vector<Point3D> v;
        int32_t apex;
    } cases[] = {
        {{Point3D(0, 0, 0), Point3D(1, 0, 0), Point3D(0.5f, 1, 0)}, 2},
        {{Point3D(0.5f, 0, 0), Point3D(1, 1, 0), Point3D(0, 1, 0)}, 0},
        {{Point3D(0, 0, 0), Point3D(1, 1, 0), Point3D(2, 0, 0)}, 1},
        {{Point3D(0, 0, 0), Point3D(1, 1, 0), Point3D(2, 2, 0)}, -1},
        {{Point3D(0, 0, 0), Point3D(1, 0, 0)}, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindApexIndex(c.v), c.apex);
}

TEST_F(ShapeTest, OffsetSignsOfDragsAndMoves)
{
    Run([&] {
        CRectangleDiagram rect(kSid, IntermediateObjectID(100, 1), nullptr);
        rect.SetAttr(Record(1, 0, 0, 10, 10), 2);
        // A body drag takes its movement from the size argument; the point is left at its default.
        // The box becomes 5,-3 to 15,7.
        rect.MouseMove_Focus(1, Point3D(), DHS_BODY, Size3D(5, -3, 0));
        rect.FlushActions();
        EXPECT_FLOAT_EQ(Last().offset.x, 5);
        EXPECT_FLOAT_EQ(Last().offset.y, -3);
        EXPECT_FLOAT_EQ(Last().offset_old.x, -5);
        EXPECT_FLOAT_EQ(Last().offset_old.y, 3);
        EXPECT_TRUE(Last().is_move);
        EXPECT_FALSE(Last().is_undoredo);
        ASSERT_EQ(Last().points.size(), 4u);
        EXPECT_FLOAT_EQ(Last().points[0].x, 5);

        // The shape moves by the given offset, from 5,-3 to 10,-6, yet the record carries offset
        // and offset_old with signs opposite to those of the drag above. Swapping them would break
        // whoever reads is_undoredo records.
        rect.Offset(0, 10, Point3D(5, -3, 0), 2, 3);
        rect.FlushActions();
        EXPECT_FLOAT_EQ(Last().offset.x, -5);
        EXPECT_FLOAT_EQ(Last().offset.y, 3);
        EXPECT_FLOAT_EQ(Last().offset_old.x, 5);
        EXPECT_FLOAT_EQ(Last().offset_old.y, -3);
        EXPECT_TRUE(Last().is_undoredo);
        ExpectRect(rect.GetRawRect(), 10, -6, 20, 4);
        const size_t calls = work.calls.size();
        // Same call with 2 instead of 3 as the last argument, at a newer tick, so the missing
        // record comes from that argument and not from the tick rule.
        rect.Offset(0, 11, Point3D(1, 1, 0), 2, 2);
        rect.FlushActions();
        EXPECT_EQ(work.calls.size(), calls) << "an applied move builds nothing";
    });
}

TEST_F(ShapeTest, TickRule)
{
    Run([&] {
        CRhombusDiagram shape(kSid, IntermediateObjectID(100, 1), nullptr);
        shape.SetAttr(Record(10, 0, 0, 10, 10), 2);
        // SetAttr needs a tick greater than the last one, so an equal tick of 10 is ignored.
        // Offset below follows the same rule.
        shape.SetAttr(Record(10, 50, 50, 10, 10), 2);
        ExpectRect(shape.GetRawRect(), 0, 0, 10, 10);
        shape.Offset(0, 10, Point3D(1, 1, 0), 2, 2);
        ExpectRect(shape.GetRawRect(), 0, 0, 10, 10);
        // While this flag is set, even the older tick 5 is applied. It is switched off straight
        // after the call so that the remaining steps meet the normal rule.
        SetApplyingRealActions(true);
        shape.SetAttr(Record(5, 50, 50, 10, 10), 2);
        SetApplyingRealActions(false);
        ExpectRect(shape.GetRawRect(), 50, 50, 60, 60);
        EXPECT_EQ(shape.GetLastTick(), 10) << "an older record under the flag leaves the tick";
        // UpdateEndpoint is more lenient than SetAttr: an equal tick of 10 is accepted, and only
        // the older tick 9 is dropped.
        shape.UpdateEndpoint(10, 100, PointOpt(70, 70, 0), 0);
        ExpectRect(shape.GetRawRect(), 50, 50, 70, 70);
        shape.UpdateEndpoint(9, 100, PointOpt(90, 90, 0), 0);
        ExpectRect(shape.GetRawRect(), 50, 50, 70, 70);
        shape.FlushActions();
        const auto& a = Last();
        ASSERT_EQ(a.points.size(), 4u);
        // Rhombus vertices are the edge midpoints, starting at the top and going to the right: the
        // box 50,50 to 70,70 gives (60, 50) and then (70, 60).
        EXPECT_FLOAT_EQ(a.points[0].x, 60);
        EXPECT_FLOAT_EQ(a.points[0].y, 50);
        EXPECT_FLOAT_EQ(a.points[1].x, 70);
        EXPECT_FLOAT_EQ(a.points[1].y, 60);
        EXPECT_TRUE(IsFloatNA(a.x_raduis));
    });
}

TEST_F(ShapeTest, ADraggedCornerMayInvertUntilFocusIsLost)
{
    Run([&] {
        for (int kind : {DPT_RECTANGLE, DPT_ELLIPSE}) {
            auto shape = MakeBoundShape(kind, kSid, IntermediateObjectID(100, 1), nullptr);
            shape->SetAttr(Record(1, 0, 0, 10, 20), 2);
            shape->MouseMove_Focus(1, Point3D(30, 40, 0), DHS_LEFT_TOP, Size3D());
            // The raw corners cross over, while the record below already reports x 10 and width
            // 20.
            ExpectRect(shape->GetRawRect(), 30, 40, 10, 20);
            shape->FlushActions();
            EXPECT_FLOAT_EQ(Last().xy.x, 10);
            EXPECT_FLOAT_EQ(Last().wh.width, 20);
            shape->KillFocus();
            ExpectRect(shape->GetRawRect(), 10, 20, 30, 40);
        }
        // The factory returns null for a kind that is not a bound shape, so callers must check the
        // result.
        EXPECT_EQ(MakeBoundShape(DPT_ARROWLINE, kSid, IntermediateObjectID(1, 1), nullptr), nullptr);
        CEllipseDiagram flat(kSid, IntermediateObjectID(100, 3), nullptr);
        EXPECT_FALSE(flat.MouseMove_Focus(1, Point3D(), DHS_BODY, Size3D(1, 1, 0))) << "no size, no drag";
    });
}

class ShapeOnBoard : public ContextFixture {};

// The distance is half the sum of the distances to both foci, less the long half axis. For the
// round shape the foci meet in the centre, so hits lie between 35 and 65 pixels. For the wide one
// the foci are about 86.6 from the centre: (0, 70) gives 111.4 - 100 = 11.4 and hits although it
// is 20 pixels off the outline, while (0, 80) gives 17.9 and misses.
TEST_F(ShapeOnBoard, EllipseHitByItsFoci)
{
    // 15 window pixels either side of the outline, measured through the foci.
    CEllipseDiagram round(wid_t{0, 0}, IntermediateObjectID(1, 1), nullptr);
    const Point3D c = P(200, 150);
    auto rec = Record(1, c.x - L(50), c.y - L(50), L(100), L(100));
    round.SetAttr(rec, 2);
    CEllipseDiagram wide(wid_t{0, 0}, IntermediateObjectID(1, 2), nullptr);
    wide.SetAttr(Record(1, c.x - L(100), c.y - L(50), L(200), L(100)), 2);
    const struct {
        CEllipseDiagram* shape;
        float dx, dy;
        bool hit;
    } cases[] = {
        {&round, 50, 0, true}, {&round, 0, 60, true}, {&round, 36, 0, true}, {&round, 34, 0, false},
        {&round, 66, 0, false}, {&round, 0, 0, false}, {&wide, 100, 0, true}, {&wide, 0, 50, true},
        {&wide, 0, 70, true},  {&wide, 0, 80, false},
    };
    for (const auto& k : cases) {
        ElemActiveDesc desc;
        EXPECT_EQ(k.shape->HitTest(2, P(200 + k.dx, 150 + k.dy), desc), k.hit) << k.dx << "," << k.dy;
    }
    CCircleDiagram circle(wid_t{0, 0}, IntermediateObjectID(1, 3), nullptr);
    circle.SetAttr(Record(1, c.x - L(50), c.y - L(50), L(100), L(100)), 2);
    ElemActiveDesc desc;
    EXPECT_TRUE(circle.HitTest(2, P(200 + 64, 150), desc));
    EXPECT_FALSE(circle.HitTest(2, P(200 + 66, 150), desc));
    EXPECT_TRUE(circle.HitTest(2, P(200, 150 + 36), desc));
}

TEST_F(ShapeOnBoard, RectangleOutlineWithTheStroke)
{
    CRectangleDiagram rect(wid_t{0, 0}, IntermediateObjectID(1, 1), nullptr);
    rect.SetAttr(Record(1, P(100, 100).x, P(100, 100).y, L(100), L(50)), 2);
    // The box spans 100,100 to 200,150 in window pixels. Its middle is 25 pixels from the nearest
    // edge and misses, so the inside is not a hit area.
    const struct {
        float x, y;
        bool hit;
    } cases[] = {{150, 100, true}, {150, 110, true}, {150, 125, false}, {100, 125, true}, {80, 125, false}};
    for (const auto& k : cases) {
        // A fresh descriptor for each point keeps the state of an earlier hit from passing the
        // check below.
        ElemActiveDesc desc;
        EXPECT_EQ(rect.HitTest(2, P(k.x, k.y), desc), k.hit) << k.x << "," << k.y;
        if (k.hit) {
            EXPECT_EQ(desc.state, DHS_BODY);
        }
    }
    Rect3D bound;
    EXPECT_TRUE(rect.GetBoundRect(bound));
    EXPECT_LT(bound.left, P(100, 100).x) << "grown by half the stroke";
}

TEST_F(ShapeOnBoard, ElementsPaintThroughTheContext)
{
    // A one-dot line, a rectangle and an arrow line drawn on a white page.
    CStrokeLine dot(wid_t{0, 0}, IntermediateObjectID(1, 1), nullptr);
    dot.SetAttr(PixelRational(8, 0), "#FF0000");
    dot.AddDot(1, P(50, 50), 2, EOT_APPLIED);
    CRectangleDiagram rect(wid_t{0, 0}, IntermediateObjectID(1, 2), nullptr);
    auto rec = Record(1, P(100, 100).x, P(100, 100).y, L(100), L(60));
    rec.color = "#0000FF";
    rect.SetAttr(rec, 2);
    // Both Draw calls have to fall between BeginDraw and EndDraw, and the pixels are read only
    // after EndDraw.
    ASSERT_EQ(context->BeginDraw(1, 0xFFFFFFFFu), 0);
    ElemDrawParam param;
    param.context = context.get();
    param.op_type = 1;
    dot.Draw(param, -1, -1);
    rect.Draw(param, -1, -1);
    ASSERT_EQ(context->EndDraw(1), 0);
    const QColor at_dot(Back(50, 50));
    EXPECT_GT(at_dot.red(), 200);
    // The white page is also high in red, so only the low green proves that the dot was painted.
    // The low red on the blue edge does the same below.
    EXPECT_LT(at_dot.green(), 100) << "the single dot shows";
    const QColor on_edge(Back(150, 100));
    EXPECT_GT(on_edge.blue(), 200);
    EXPECT_LT(on_edge.red(), 100) << "the outline";
    const QColor inside(Back(150, 130));
    EXPECT_GT(inside.red(), 200);
    EXPECT_GT(inside.blue(), 200) << "nothing filled";
}
