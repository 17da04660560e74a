// Geometry value types, axis rescaling and colour texts.
#include <Common/xdata/geometry.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct AxisGuard {
    AxisGuard() : w(GetAxisWidth()), h(GetAxisHeight()) {}
    ~AxisGuard()
    {
        SetAxisWidth(w);
        SetAxisHeight(h);
    }
    uint32_t w, h;
};

TEST(Geometry, ColourTextsReadAndWriteRrggbbaa)
{
    struct Case {
        const char* text;
        int ok;
        uint32_t color;
    } cases[] = {
        {"#FF0000", 1, 0xFF0000FFu}, {"#ff000080", 1, 0xFF000080u}, {"#12", 1, 0x12u},
        {"#0a0b0c0d", 1, 0x0A0B0C0Du}, {"#123456789", 1, 0xFFFFFFFFu},
        // No hex digit at all: not a colour, and the output keeps its value.
        {"#", 0, 0xDEADBEEFu}, {"#GG0000", 0, 0xDEADBEEFu}, {"#zz", 0, 0xDEADBEEFu},
        {"FF0000", 0, 0xDEADBEEFu}, {"", 0, 0xDEADBEEFu}, {nullptr, 0, 0xDEADBEEFu},
    };
    for (const auto& c : cases) {
        uint32_t out = 0xDEADBEEFu;
        EXPECT_EQ(SafeColorByString(c.text, out), c.ok) << (c.text ? c.text : "null");
        EXPECT_EQ(out, c.color) << (c.text ? c.text : "null");
    }
    EXPECT_EQ(StringByColor(0x0A0B0C0Du), "#0a0b0c0d");
    uint32_t back = 0;
    ASSERT_EQ(SafeColorByString(StringByColor(0xFE01AB7Fu).c_str(), back), 1);
    EXPECT_EQ(back, 0xFE01AB7Fu);
}

TEST(Geometry, StandardUrlRemovesEveryFilePrefix)
{
    EXPECT_EQ(standard_url("file:///C:/a.png"), "C:/a.png");
    EXPECT_EQ(standard_url("file:///file:///x"), "x");
    EXPECT_EQ(standard_url("https://h/p?q=file:///y"), "https://h/p?q=y");
    EXPECT_EQ(standard_url("plain"), "plain");
}

TEST(Geometry, PixelRescaleUsesPsOrTheAxisWidth)
{
    AxisGuard guard;
    SetAxisWidth(1920);
    EXPECT_EQ(pixel_rescale(PixelRational(3, 0), 1280), 2u);
    EXPECT_EQ(pixel_rescale(PixelRational(3, 4), 10), 7u);
    EXPECT_EQ(pixel_rescale(PixelRational(4000000000u, 2), 3), 6000000000ull & 0xFFFFFFFFull)
        << "product in 64 bits, low 32 bits of the quotient";
    SetAxisWidth(0); // a minimised surface
    EXPECT_EQ(pixel_rescale(PixelRational(3, 0), 1280), 0u) << "no division by zero";
    EXPECT_TRUE(std::isinf(pixel_rescale2(PixelRational(3, 0), 10.0f)));
    SetAxisWidth(1280);
    EXPECT_EQ(AxisWidthValue(12.0f, 0).ps, 1280u);
    EXPECT_EQ(AxisWidthValue(12.0f, 7).ps, 7u);
    EXPECT_FLOAT_EQ(pixel_rescale2(PixelRational(3, 0), 1280.0f), 3.0f);
    const PixelRational w = width_rescale(5, 0);
    EXPECT_EQ(w.ps, 0u);
}

TEST(Geometry, UnsetRulesDifferForPointsAndRectangles)
{
    const float na = FLOAT_NA;
    uint32_t bits;
    std::memcpy(&bits, &na, 4);
    EXPECT_EQ(bits, 0x7FC00000u);
    RectOpt r;
    EXPECT_EQ(r.IsNan(), 1);
    r.left = 1;
    EXPECT_EQ(r.IsNan(), 0) << "one edge set: not NaN";
    PointOpt p;
    p.x = 1;
    EXPECT_EQ(p.IsNan(), 1) << "x alone is not enough";
    SizeOpt s(1, 2);
    EXPECT_EQ(s.IsNan(), 0);
    EXPECT_EQ(PointOpt().IsEqual(PointOpt(0, 0, 0), 100.0f), 0);
    EXPECT_EQ(PointOpt(1, 1).IsEqual(PointOpt(1.05f, 0.95f), 0.1f), 1);
    EXPECT_EQ(PointOpt(1, 1).IsEqual(PointOpt(FLOAT_NA, 1), 0.1f), 0) << "NaN in the other operand";
    p.ResetNan();
    EXPECT_EQ(IsFloatNA(p.z), 1);
}

TEST(Geometry, PointSumLeavesItsOperandsAlone)
{
    PointOpt a(1, 1, 1), b(2, 2, 2);
    const PointOpt c = a + b;
    EXPECT_EQ(c.x, 3);
    EXPECT_EQ(a.x, 1);
    a += b;
    EXPECT_EQ(a.z, 3);
    const PointOpt n = PointOpt() + b;
    EXPECT_EQ(n.IsNan(), 1) << "NaN propagates";
}

TEST(Geometry, RectangleOperations)
{
    Rect3D n(10, 20, 0, 5, 0);
    n.Normalize();
    EXPECT_EQ(n.left, 0);
    EXPECT_EQ(n.top, 5);
    EXPECT_EQ(n.right, 10);
    EXPECT_EQ(n.bottom, 20);

    Rect3D r(0, 0, 10, 10, 7);
    const Point3D o = r.Origin();
    EXPECT_EQ(o.x, 5);
    EXPECT_EQ(o.y, 5);
    r.SetOrigin(Point3D(0, 0, 0));
    EXPECT_EQ(r.left, -5);
    EXPECT_EQ(r.bottom, 5);
    EXPECT_EQ(r.z, 7);

    const Rect3D fromPs(Point3D(1, 2, 3), Size3D(4, 5, 0));
    EXPECT_EQ(fromPs.z, 0);
    EXPECT_EQ(fromPs.right, 5);
    const RectOpt optPs(Point3D(1, 2, 3), Size3D(4, 5, 0));
    EXPECT_EQ(optPs.z, 3);

    EXPECT_EQ(Rect3D(0.0f, 0.0f, 0.000001f, 100.0f).IsEmpty(), 1);
    EXPECT_EQ(Rect3D(0, 0, 1, 1).IsEqual(Rect3D(0.0f, 0.0f, 1.000001f, 1.0f, 9.0f)), 1);
    EXPECT_EQ(Rect3D(0, 0, 1, 1).IsEqual(Rect3D(0.0f, 0.0f, 1.001f, 1.0f)), 0);
    Rect3D m;
    m.MakeByOrigin(Point3D(10, 10, 0), Size3D(4, 6, 0));
    EXPECT_EQ(m.left, 8);
    EXPECT_EQ(m.top, 7);
    EXPECT_EQ(m.Size().width, 4);
    m.Inflate(1, 2);
    EXPECT_EQ(m.Width(), 6);
    EXPECT_EQ(m.Height(), 10);
}

} // namespace
