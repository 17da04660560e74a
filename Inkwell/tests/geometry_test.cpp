/*
 * Checks the free geometry functions in two settings. The plain tests cover distances, quads,
 * rectangle arithmetic, means and text conversion without a drawing context, and one of them
 * clears the current context on purpose to see neutral results. The GeometryOnBoard tests take a
 * context from their fixture and check pixel tolerances and icon placement against its view.
 */
#include "contextfixture.h"
#include "graphics/geometryfuncs.h"

#include <gtest/gtest.h>

TEST(Geometry, SegmentDistanceSqCases)
{
    const Point3D a(0, 0), b(4, 0);
    // The result is the squared distance to the segment, not to the endless line through it: (7,
    // 4) is 3 past b and 4 above, giving 9 + 16 = 25, where the line alone would give 16.
    struct Case {
        Point3D p, a, b;
        double expected;
    } cases[] = {
        {Point3D(2, 0), a, b, 0.0},    // on the segment
        {Point3D(4, 0), a, b, 0.0},    // on an end
        {Point3D(2, 3), a, b, 9.0},    // above the middle (Heron)
        {Point3D(7, 4), a, b, 25.0},   // beyond b: distance to b
        {Point3D(-3, 4), a, b, 25.0},  // before a: distance to a
        {Point3D(3, 4), a, a, 25.0},   // a point segment
    };
    for (const auto& c : cases)
        EXPECT_NEAR(SegmentDistanceSq(c.p, c.a, c.b), c.expected, 1e-4) << c.p.x << "," << c.p.y;
}

TEST(Geometry, QuadsNeedFourCorners)
{
    const std::vector<Point3D> quad = {Point3D(0, 0), Point3D(2, 0), Point3D(2, 2), Point3D(0, 2)};
    EXPECT_TRUE(IsInQuad(Point3D(1, 1), quad));
    EXPECT_TRUE(IsInQuad(Point3D(2, 1), quad));
    EXPECT_FALSE(IsInQuad(Point3D(3, 1), quad));
    // Three corners and a closed ring of five are both refused, though (1, 1) lies on or inside
    // the shape they draw. RectCorners returns such a ring of five, so its result does not fit
    // here as it is.
    EXPECT_FALSE(IsInQuad(Point3D(1, 1), {Point3D(0, 0), Point3D(2, 0), Point3D(2, 2)}));
    EXPECT_FALSE(IsInQuad(Point3D(1, 1), {Point3D(0, 0), Point3D(2, 0), Point3D(2, 2), Point3D(0, 2), Point3D(0, 0)}));
}

TEST(Geometry, RectangleArithmeticKeepsInversions)
{
    Rect3D r(0, 0, 1, 1);
    // Rectangles that do not meet leave an inverted result, not one reset to zero; left greater
    // than right is the sign that nothing is shared.
    Intersect(r, Rect3D(2, 2, 3, 3));
    EXPECT_GT(r.left, r.right);
    Rect3D u(0, 0, 1, 1);
    // The other rectangle runs from x 5 to 2 and from y 6 to -3. The union has to look at both
    // ends of each side, so its top comes from the other's bottom and its right from the other's
    // left.
    Union(u, Rect3D(5.0f, 6.0f, 2.0f, -3.0f)); // inverted other
    EXPECT_FLOAT_EQ(u.left, 0);
    EXPECT_FLOAT_EQ(u.top, -3);
    EXPECT_FLOAT_EQ(u.right, 5);
    EXPECT_FLOAT_EQ(u.bottom, 6);
    // Touching in the single point (1, 1) already counts as overlap, while a gap of 0.1 does not.
    EXPECT_TRUE(RectsOverlap(Rect3D(0, 0, 1, 1), Rect3D(1, 1, 2, 2)));
    EXPECT_FALSE(RectsOverlap(Rect3D(0, 0, 1, 1), Rect3D(1.1f, 0.0f, 2.0f, 1.0f)));
    EXPECT_TRUE(RectInRect(Rect3D(0, 0, 1, 1), Rect3D(0, 0, 1, 1)));
    EXPECT_FALSE(RectInRect(Rect3D(0.0f, 0.0f, 1.5f, 1.0f), Rect3D(0, 0, 1, 1)));
    EXPECT_TRUE(IsInRect(Point3D(1.0f, 0.5f), Rect3D(0, 0, 1, 1)));
    const auto corners = RectCorners(Rect3D(1, 2, 3, 4));
    // The outline is closed, so the first corner comes back as the fifth point. The assert also
    // keeps the loop below from indexing past a shorter result.
    ASSERT_EQ(corners.size(), 5u);
    const float expected[5][2] = {{1, 2}, {3, 2}, {3, 4}, {1, 4}, {1, 2}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(corners[i].x, expected[i][0]);
        EXPECT_FLOAT_EQ(corners[i].y, expected[i][1]);
    }
    EXPECT_FLOAT_EQ(Interpolate(2, 1, 1, 0), 2);
    EXPECT_FLOAT_EQ(Interpolate(2, 1, 1, 2), 2.5f);
    // Weights that add up to zero give the first value instead of a division by zero; equal
    // weights give (2 + 4) / 2 = 3.
    EXPECT_FLOAT_EQ(WeightedMean(2, 4, 0, 0), 2);
    EXPECT_FLOAT_EQ(WeightedMean(2, 4, 1, 1), 3);
}

TEST(Geometry, TextConversionsKeepLongTexts)
{
    std::wstring text;
    // Every third character takes three bytes in UTF-8, so the 1500 characters become 500 * 3 +
    // 1000 = 2500 bytes. A conversion that cut long texts would fail the round trip.
    for (int i = 0; i < 1500; ++i)
        text += (i % 3 == 0) ? L'字' : L'a';
    const std::string utf8 = WideToUtf8Text(text.c_str());
    EXPECT_EQ(Utf8ToWideText(utf8.c_str()), text);
    EXPECT_EQ(WideToUtf8Text(L"板"), "\xE6\x9D\xBF");
    EXPECT_TRUE(WideToUtf8Text(nullptr).empty());
    EXPECT_TRUE(MultiByteToWide("x", 1252).empty()); // an unknown code page
}

TEST(Geometry, NeutralValuesWithoutAContext)
{
    SetCurGraphContext(nullptr);
    EXPECT_FLOAT_EQ(GetCurrentScaleRatio(1), 1.0f);
    EXPECT_FLOAT_EQ(AliasImageAxisSize(10).width, 0.0f);
    EXPECT_FALSE(IsInCircle(Point3D(), Point3D(), 1.0f));
    Rect3D icon;
    EXPECT_EQ(PlaceCornerIcon(nullptr, &icon, Size3D(1, 1), Rect3D(0, 0, 1, 1), 0), 0);
    // With no box to fill the call succeeds even without a context; the call before it asks for a
    // box and gets 0.
    EXPECT_EQ(PlaceCornerIcon(nullptr, nullptr, Size3D(1, 1), Rect3D(0, 0, 1, 1), 0), 1);
    const POINT p = AxisPointToWnd(Point3D(1, 1));
    EXPECT_EQ(p.x, 0);
}

using GeometryOnBoard = ContextFixture;

TEST_F(GeometryOnBoard, PixelTolerancesFollowTheZoom)
{
    const Size3D per_pixel = context->GetUnitSize();
    // 15 pixels plus half the width.
    EXPECT_TRUE(IsNearSegment(P(100, 114), P(50, 100), P(150, 100), per_pixel, 0));
    // At width 0 the limit is 15 pixels, so 16 misses. Width 4 adds 2, and the same point is then
    // inside the limit of 17.
    EXPECT_FALSE(IsNearSegment(P(100, 116), P(50, 100), P(150, 100), per_pixel, 0));
    EXPECT_TRUE(IsNearSegment(P(100, 116), P(50, 100), P(150, 100), per_pixel, 4));
    EXPECT_TRUE(IsNearRect(P(36, 50), Rect3D(P(50, 50).x, P(50, 50).y, P(80, 80).x, P(80, 80).y), per_pixel, 0));
    EXPECT_TRUE(IsInCircle(P(214, 150), P(200, 150), 0.0f));
    // This one measures from the outline: the centre is 20 pixels away from it and misses, while a
    // point 15 from the centre is only 5 away and hits.
    EXPECT_FALSE(IsNearCircle(P(200, 150), P(200, 150), L(20)));
    EXPECT_TRUE(IsNearCircle(P(215, 150), P(200, 150), L(20)));
    EXPECT_TRUE(IsWithinPixels(L(14), 1));
    EXPECT_FALSE(IsWithinPixels(L(16), 1));
    EXPECT_TRUE(IsWithinTolerance(L(24), L(10)));
    EXPECT_FLOAT_EQ(GetCurrentScaleRatio(0), 400.0f);
    // Going to axis units and back may round, so each edge may be off by one pixel.
    const RECT r = AxisRectToWnd(WndRectToAxis(RECT{10, 20, 30, 40}));
    EXPECT_NEAR(r.left, 10, 1);
    EXPECT_NEAR(r.bottom, 40, 1);
}

TEST_F(GeometryOnBoard, CornerIconOrderAndFallback)
{
    const Size3D icon(L(20), L(20));
    Rect3D anchor_out, box;
    // In the middle of the view: right-top corner.
    const Rect3D middle(P(150, 100).x, P(150, 100).y, P(250, 200).x, P(250, 200).y);
    ASSERT_EQ(PlaceCornerIcon(&anchor_out, &box, icon, middle, 0), 1);
    EXPECT_NEAR(box.Origin().x, middle.right, 1e-6);
    EXPECT_NEAR(box.Origin().y, middle.top, 1e-6);
    // Touching the clip's right edge: left-top.
    const Rect3D clip = context->GetClipRect();
    const Rect3D right(clip.right - L(50), P(0, 100).y, clip.right, P(0, 200).y);
    ASSERT_EQ(PlaceCornerIcon(&anchor_out, &box, icon, right, 0), 1);
    EXPECT_NEAR(box.Origin().x, right.left, 1e-6);
    EXPECT_NEAR(box.Origin().y, right.top, 1e-6);
    // Filling the whole clip: every corner pokes out; right-top is taken.
    ASSERT_EQ(PlaceCornerIcon(&anchor_out, &box, icon, clip, 0), 1);
    EXPECT_NEAR(box.Origin().x, clip.right, 1e-6);
    EXPECT_NEAR(box.Origin().y, clip.top, 1e-6);
    // Right of the clip: the cut anchor is inverted; the right corners still
    // touch the clip (fit 1), the left ones do not (fit 0). The best fit is
    // taken, not the lowest (which would drop the icon on the centre).
    const Rect3D outside(clip.right + L(30), P(0, 100).y, clip.right + L(100), P(0, 200).y);
    ASSERT_EQ(PlaceCornerIcon(&anchor_out, &box, icon, outside, 0), 1);
    // The cut leaves the anchor's left 30 pixels beyond the clip and pulls its right back to the
    // clip's edge. The box sits on that cut right edge, not on the anchor's own.
    EXPECT_GT(anchor_out.left, anchor_out.right);
    EXPECT_NEAR(box.Origin().x, clip.right, 1e-6);
    EXPECT_NEAR(box.Origin().y, outside.top, 1e-6);
    // The same inputs give the same box.
    Rect3D again;
    // The anchor output is optional and may be null.
    PlaceCornerIcon(nullptr, &again, icon, outside, 0);
    EXPECT_FLOAT_EQ(again.left, box.left);
}
