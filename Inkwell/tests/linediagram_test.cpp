/*
 * Checks the two-point line shapes on a board: which part of a line is hit, what a drag or an
 * offset does to its ends and writes to its record, and where the arrow head lies. The tests fill
 * each shape from LineRecord through SetAttr, act on it, and call FlushActions before reading the
 * record with Last.
 */
#include "boardfixture.h"

#include "graphics/geometryfuncs.h"
#include "model/linediagram.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace modeltest;

namespace {

// Builds a finished-looking record for any of the line classes here. The id and dpt are fixed, so
// arrows too are filled from a smooth-line record with an id other than their own; tests must not
// read the shape's class from it.
IntermediateObjectDiagram LineRecord(int64_t tick, std::vector<PointOpt> points, uint32_t pixel = 2)
{
    IntermediateObjectDiagram r(IntermediateObjectID(200, 1));
    r.begin_tick = r.end_tick = tick;
    r.points = std::move(points);
    r.pixel_width = PixelRational(pixel, 0);
    r.color = "#00FF00";
    r.dpt = DPT_SMOOTHLINE;
    return r;
}

class LineShapeOnBoard : public BoardFixture {
protected:
    const IntermediateActionDiagram& Last() const { return BoardFixture::Last<IntermediateActionDiagram>(); }
};

} // namespace

TEST_F(LineShapeOnBoard, SegmentAndEndHandles)
{
    CSmoothLineDiagram line(wid_t{1, 1}, IntermediateObjectID(200, 1), nullptr);
    line.SetAttr(LineRecord(1, {P(100, 150), P(300, 150)}), 2);
    const struct {
        float x, y;
        int32_t state; // -1 no hit
    } cases[] = {
        {200, 150, DHS_BODY}, {200, 160, DHS_BODY}, {200, 170, -1}, {94, 150, LHS_START},
        {306, 150, LHS_END},  {100, 150, DHS_BODY}, {320, 150, -1},
    };
    for (const auto& c : cases) {
        ElemActiveDesc desc;
        const bool hit = line.HitTest(1, P(c.x, c.y), desc);
        EXPECT_EQ(hit, c.state != -1) << c.x << "," << c.y;
        EXPECT_EQ(desc.state, c.state) << c.x << "," << c.y;
    }
    CArrowLineDiagram dot(wid_t{1, 1}, IntermediateObjectID(200, 2), nullptr);
    dot.SetAttr(LineRecord(1, {P(100, 100), P(100, 100)}), 2);
    ElemActiveDesc desc;
    EXPECT_FALSE(dot.HitTest(1, P(100, 100), desc)) << "coinciding points are never hit";
    CArrowLineDiagram half(wid_t{1, 1}, IntermediateObjectID(200, 3), nullptr);
    half.SetAttr(LineRecord(1, {P(100, 100)}), 2);
    // A record with one point leaves the end unset, which shows as NaN; hit testing must cope with
    // that and answer no.
    EXPECT_TRUE(std::isnan(half.GetEnd().x));
    EXPECT_FALSE(half.HitTest(1, P(100, 100), desc));
}

TEST_F(LineShapeOnBoard, DragsAndMovesReportOppositeOffsets)
{
    CArrowLineDiagram arrow(wid_t{1, 1}, IntermediateObjectID(100, 1), nullptr);
    arrow.SetAttr(LineRecord(1, {PointOpt(0, 0, 0), PointOpt(10, 5, 0)}), 2);
    // The dragged end goes to the pointer at (20, 20), not by the step (1, 2), which would give 11
    // for x. The step appears only in the record, as `offset`, with its negative in `offset_old`.
    ASSERT_TRUE(arrow.MouseMove_Focus(1, Point3D(20, 20, 0), LHS_END, Size3D(1, 2, 0)));
    EXPECT_FLOAT_EQ(arrow.GetEnd().x, 20) << "the arrow's end handle drags although it is not drawn";
    arrow.FlushActions();
    EXPECT_TRUE(Last().is_move);
    EXPECT_FLOAT_EQ(Last().offset.x, 1);
    EXPECT_FLOAT_EQ(Last().offset_old.y, -2);
    ASSERT_EQ(Last().points.size(), 2u);
    EXPECT_FLOAT_EQ(Last().wh.width, 20);

    // Shifts both ends by (3, -1): the start goes from 0 to 3 and the end's y from 20 to 19. The
    // signs in the record are the reverse of a drag's: `offset` holds the negated shift and
    // `offset_old` the shift itself.
    arrow.Offset(0, 5, Point3D(3, -1, 0), 2, 3);
    arrow.FlushActions();
    EXPECT_TRUE(Last().is_undoredo);
    EXPECT_FLOAT_EQ(Last().offset.x, -3);
    EXPECT_FLOAT_EQ(Last().offset.y, 1);
    EXPECT_FLOAT_EQ(Last().offset_old.x, 3);
    EXPECT_FLOAT_EQ(arrow.GetStart().x, 3);
    EXPECT_FLOAT_EQ(arrow.GetEnd().y, 19);
    arrow.Offset(0, 5, Point3D(3, -1, 0), 2, 3);
    EXPECT_FLOAT_EQ(arrow.GetStart().x, 3) << "an equal tick is refused";
}

TEST_F(LineShapeOnBoard, ArrowTipBeyondTheEnd)
{
    CArrowLineDiagram arrow(wid_t{1, 1}, IntermediateObjectID(100, 1), nullptr);
    arrow.SetAttr(LineRecord(1, {P(100, 150), P(300, 150)}, 4), 2);
    std::vector<Point3D> head;
    ASSERT_TRUE(arrow.ArrowHead(head));
    ASSERT_EQ(head.size(), 4u);
    const float w = pixel_rescale2(arrow.GetWidth(), GetCurrentScaleRatio(0));
    // The tip lies 2 * (2.5 + w) pixels past the end point, so a stroke of 4 puts it 13 pixels
    // beyond. The points run from the tip to one back corner, a point on the line behind the tip,
    // and the other corner.
    EXPECT_NEAR(head[0].x, P(300, 150).x + L(2 * (2.5f + w)), L(0.01f));
    EXPECT_NEAR(head[0].y, P(300, 150).y, L(0.01f));
    // An equilateral head around its centre: the back corners straddle the line.
    EXPECT_NEAR(head[1].y - P(300, 150).y, -(head[3].y - P(300, 150).y), L(0.01f));
    EXPECT_NEAR(head[2].y, P(300, 150).y, L(0.01f));
    EXPECT_LT(head[2].x, head[0].x);
}
