/*
 * Pins down the arithmetic of CSketchpadAxisPolicy with window and page sizes that can be worked
 * by hand. The tests size a policy, some give it a page shape through SetClipRatio, and they read
 * back conversions, the clip rectangle, or the zoom with its scroll limits. Zoom changes go
 * through a ScaleParam that is filled in, set, and read again to see what the policy kept. The
 * axis size is process-wide, so tests that depend on it size their policies through ResizeAs.
 */
#include "sketchpad/sketchpadaxispolicy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {
// The drawing context sets the process axis size before it resizes the policy.
void ResizeAs(CSketchpadAxisPolicy& policy, int w, int h)
{
    SetAxisWidth(static_cast<uint32_t>(w));
    SetAxisHeight(static_cast<uint32_t>(h));
    policy.Resize(w, h);
}
} // namespace

TEST(AxisPolicy, WindowOf1000By800)
{
    CSketchpadAxisPolicy policy;
    ResizeAs(policy, 1000, 800);
    // The window height spans one axis unit, so a pixel is 1/800 = 0.00125 and 1000 pixels cover
    // 1.25. The origin lies at the window's centre, which puts the top-left pixel at (-0.625,
    // -0.5).
    EXPECT_FLOAT_EQ(policy.GetAxisPerPixel().width, 0.00125f);
    const Rect3D world = policy.GetAxisRect(0);
    EXPECT_FLOAT_EQ(world.right - world.left, 1.25f);
    EXPECT_FLOAT_EQ(world.bottom - world.top, 1.0f);
    const Point3D centre = policy.PixelPointToAxis(POINT{500, 400});
    EXPECT_FLOAT_EQ(centre.x, 0.0f);
    EXPECT_FLOAT_EQ(centre.y, 0.0f);
    const Point3D corner = policy.PixelPointToAxis(POINT{0, 0});
    EXPECT_FLOAT_EQ(corner.x, -0.625f);
    EXPECT_FLOAT_EQ(corner.y, -0.5f);
    // 0.5 / 0.00125 = 400 pixels to the right of the centre at 500 gives 900.
    const POINT back = policy.AxisPointToPixel(Point3D(0.5f, 0.0f));
    EXPECT_EQ(back.x, 900);
    EXPECT_EQ(back.y, 400);
    const POINT origin = policy.AxisPointToPixel(Point3D());
    EXPECT_EQ(origin.x, 500);
    EXPECT_EQ(origin.y, 400);
    // The surface holds k pixels per window pixel around the view centre.
    const Point3D surface = policy.AxisPointToSurface(Point3D(0.5f, 0.0f), 2.0f);
    // With k = 2 the centre moves to 1000 and the 400 window pixels become 800, so x is 1800.
    EXPECT_FLOAT_EQ(surface.x, 1800.0f);
    EXPECT_FLOAT_EQ(surface.y, 800.0f);
    EXPECT_FLOAT_EQ(policy.PixelRationalToAxis(PixelRational(10, 500), 2.0f), 40.0f);
    EXPECT_FLOAT_EQ(policy.AxisWidthValueToAxis(AxisWidthValue(20.0f, 500), 2.0f), 40.0f);
    EXPECT_FLOAT_EQ(policy.AxisWidthValueToAxis(AxisWidthValue(20.0f, 0), 2.0f), 20.0f);
}

TEST(AxisPolicy, ClipRatioCases)
{
    struct Case {
        int w, h;
        int word;
        float cw, ch;
        float scale, max_scale;
        float clip_w, clip_h; // axis units
    } cases[] = {
        {1000, 800, 0, 2480, 3508, 1.0f, 6.0f, 0.70696f, 1.0f},
        {1920, 1080, 1, 595, 842, 2.13836f, 6.0f, 0.70665f, 1.0f},
        {1920, 1080, 0, 16384, 1000, 1.0f, 16.0f, 1.77778f, 0.10851f},
    };
    // The page is fitted into the view in axis units. 2480 x 3508 is narrower than the view, so
    // its height is 1 and its width 2480/3508 = 0.70696. 16384 x 1000 is wider, so its width is
    // 1.77778 and its height 1.77778 * 1000/16384 = 0.10851.
    for (const auto& c : cases) {
        CSketchpadAxisPolicy policy;
        ResizeAs(policy, c.w, c.h);
        policy.SetClipRatio(c.word, c.cw, c.ch);
        ScaleParam param;
        EXPECT_EQ(policy.GetScaleParam(param), 1);
        EXPECT_NEAR(param.scale, c.scale, 1e-3) << c.cw << "x" << c.ch;
        EXPECT_FLOAT_EQ(param.max_scale, c.max_scale);
        const Rect3D clip = policy.GetClipRect();
        EXPECT_NEAR(clip.right - clip.left, c.clip_w, 1e-3);
        EXPECT_NEAR(clip.bottom - clip.top, c.clip_h, 1e-3);
        // With word 0 the zoom starts at 1 and the page fits, so the vertical range is closed at
        // 0. With word 1 a zoom of 2.138 makes a page one unit high taller than the view, which
        // leaves a range to scroll.
        if (!c.word) {
            EXPECT_FLOAT_EQ(param.horz_lower, param.horz_upper);
            EXPECT_FLOAT_EQ(param.vert_lower, 0.0f);
            EXPECT_FLOAT_EQ(param.vert_upper, 0.0f);
        } else {
            // The view starts at the top end of the vertical range.
            EXPECT_LT(param.vert_lower, 0.0f);
            EXPECT_FLOAT_EQ(param.origin.y, param.vert_lower);
        }
    }
}

TEST(AxisPolicy, MissingClipFallsBackToTheAxisSize)
{
    // Neither value can serve as the height in a width-to-height ratio. The clip falls back to the
    // whole 800 x 400 view, 2 x 1 axis units, and the finite check would catch a NaN or infinity
    // that had spread further.
    for (float bad : {FLOAT_NA, 0.0f}) {
        CSketchpadAxisPolicy policy;
        ResizeAs(policy, 800, 400);
        policy.SetClipRatio(0, 1000.0f, bad);
        const Rect3D clip = policy.GetClipRect();
        EXPECT_FLOAT_EQ(clip.right - clip.left, 2.0f);
        EXPECT_FLOAT_EQ(clip.bottom - clip.top, 1.0f);
        EXPECT_TRUE(std::isfinite(policy.GetAxisPerPixel().width));
    }
}

TEST(AxisPolicy, ScaleParamClamps)
{
    CSketchpadAxisPolicy policy;
    ResizeAs(policy, 1000, 800);
    policy.SetClipRatio(0, 2480, 3508);
    ScaleParam param;
    struct Case {
        float asked, expected;
    } cases[] = {{0.5f, 1.0f}, {100.0f, 6.0f}, {3.0f, 3.0f}, {0.0f, 1.0f}};
    for (const auto& c : cases) {
        policy.GetScaleParam(param);
        param.scale = c.asked;
        // This origin is outside the scroll range in these cases, so the policy has to pull it in.
        // At zoom 1 the page fits the view and both coordinates end at 0.
        param.origin = Point3D(5.0f, 5.0f);
        policy.SetScaleParam(param);
        policy.GetScaleParam(param);
        EXPECT_FLOAT_EQ(param.scale, c.expected) << c.asked;
        // The origin stays inside the scroll range.
        EXPECT_LE(param.origin.x, param.horz_upper);
        EXPECT_LE(param.origin.y, param.vert_upper);
        if (c.expected == 1.0f) {
            EXPECT_FLOAT_EQ(param.origin.x, 0.0f);
            EXPECT_FLOAT_EQ(param.origin.y, 0.0f);
        }
    }
}

TEST(AxisPolicy, ResizeKeepsTheVisibleRegion)
{
    CSketchpadAxisPolicy policy;
    ResizeAs(policy, 1000, 800);
    ScaleParam param;
    policy.GetScaleParam(param);
    param.scale = 2.0f;
    policy.SetScaleParam(param);
    // At zoom 2 the view showed 1.25 / 2 = 0.625 units across. The new window is 500/800 = 0.625
    // units wide at zoom 1, so the same width stays visible.
    ResizeAs(policy, 500, 800);
    policy.GetScaleParam(param);
    EXPECT_FLOAT_EQ(param.scale, 1.0f);

    CSketchpadAxisPolicy wide;
    ResizeAs(wide, 1000, 800);
    wide.GetScaleParam(param);
    param.scale = 4.0f;
    wide.SetScaleParam(param);
    // Doubling both sides leaves the view at 1.25 x 1 units, so zoom 4 still shows the same
    // region.
    ResizeAs(wide, 2000, 1600);
    wide.GetScaleParam(param);
    EXPECT_FLOAT_EQ(param.scale, 4.0f);
}

TEST(AxisPolicy, ZeroWindowSizeIsNeverDividedBy)
{
    CSketchpadAxisPolicy policy;
    ResizeAs(policy, 1000, 800);
    // Each call has one zero side and must leave the 1000 x 800 state whole, as the unchanged
    // corner shows.
    policy.Resize(0, 800);
    policy.Resize(1000, 0);
    const Point3D p = policy.PixelPointToAxis(POINT{0, 0});
    EXPECT_FLOAT_EQ(p.x, -0.625f);
    EXPECT_FLOAT_EQ(p.y, -0.5f);
}

TEST(AxisPolicy, EveryChangeRenewsTheStampAndNoTwoPoliciesShareOne)
{
    CSketchpadAxisPolicy policy, other;
    EXPECT_NE(policy.ChangeStamp(), 0u);
    EXPECT_NE(policy.ChangeStamp(), other.ChangeStamp());
    ResizeAs(policy, 1000, 800);
    const struct {
        const char* what;
        std::function<void()> change;
        bool renews;
    } cases[] = {
        {"resize", [&] { policy.Resize(1200, 800); }, true},
        {"ignored resize", [&] { policy.Resize(0, 800); }, false},
        {"clip ratio", [&] { policy.SetClipRatio(1, 595, 842); }, true},
        {"zoom", [&] {
             ScaleParam param;
             policy.GetScaleParam(param);
             param.scale = 2.0f;
             policy.SetScaleParam(param);
         }, true},
        {"scale reset", [&] {
             ScaleParam param;
             param.scale = 0.0f;
             policy.SetScaleParam(param);
         }, true},
        {"a reading", [&] {
             ScaleParam param;
             policy.GetScaleParam(param);
             (void)policy.GetClipRect();
             (void)policy.GetAxisPerPixel();
         }, false},
    };
    // The cases run in order on one policy and build on each other, so the stamp is read just
    // before each change. The other policy is never changed and serves as the stamp to differ
    // from.
    for (const auto& c : cases) {
        const uint64_t before = policy.ChangeStamp();
        c.change();
        if (c.renews) {
            EXPECT_NE(policy.ChangeStamp(), before) << c.what;
            EXPECT_NE(policy.ChangeStamp(), other.ChangeStamp()) << c.what;
        } else {
            EXPECT_EQ(policy.ChangeStamp(), before) << c.what;
        }
    }
}
