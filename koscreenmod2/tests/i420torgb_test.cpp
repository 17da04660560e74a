// The tiles' CPU converter against the system's colour matrix, and where its
// output pixels sample the planes.

#include "i420torgb.h"

#include <platform/colour.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace koscreen;

namespace {

// Planes of w x h, chroma (w + 1) / 2 x (h + 1) / 2, filled by the callers.
struct Planes {
    int w, h, cw, ch;
    std::vector<uint8_t> y, u, v;
    Planes(int width, int height, uint8_t y0, uint8_t u0, uint8_t v0)
        : w(width), h(height), cw((width + 1) / 2), ch((height + 1) / 2), y(size_t(w * h), y0),
          u(size_t(cw * ch), u0), v(size_t(cw * ch), v0)
    {
    }
    I420View view() const
    {
        I420View s;
        s.y = y.data();
        s.u = u.data();
        s.v = v.data();
        s.yStride = w;
        s.cStride = cw;
        s.width = w;
        s.height = h;
        s.cWidth = cw;
        s.cHeight = ch;
        return s;
    }
};

int R(uint32_t p) { return int((p >> 16) & 0xff); }
int G(uint32_t p) { return int((p >> 8) & 0xff); }
int B(uint32_t p) { return int(p & 0xff); }
std::string Text(uint32_t p)
{
    return std::to_string(R(p)) + "," + std::to_string(G(p)) + "," + std::to_string(B(p));
}

} // namespace

TEST(I420ToRgb, SolidColoursFollowTheSystemMatrix)
{
    // Across the range and beyond it (clamped), with both chroma signs.
    const struct {
        uint8_t y, u, v;
    } cases[] = {
        {16, 128, 128},  {235, 128, 128}, {126, 128, 128}, {63, 102, 240}, {173, 42, 26},  {32, 240, 118},
        {0, 0, 0},       {255, 255, 255}, {81, 90, 240},   {145, 54, 34},  {41, 240, 110}, {200, 16, 16},
        {100, 200, 60},  {180, 60, 200},
    };
    I420ToRgb convert;
    for (const auto& c : cases) {
        // Sizes that scale down, up and not at all.
        for (const auto& size : {std::pair<int, int>{64, 36}, {16, 9}, {200, 120}}) {
            Planes p(64, 36, c.y, c.u, c.v);
            std::vector<uint32_t> out(size_t(size.first * size.second), 0);
            ASSERT_TRUE(convert.convert(p.view(), out.data(), size.first, size.second, size.first));
            uint8_t r, g, b;
            platform::colour::YuvToRgb(c.y, c.u, c.v, r, g, b);
            for (uint32_t px : {out.front(), out[out.size() / 2], out.back()}) {
                EXPECT_EQ(px >> 24, 0xffu);
                EXPECT_LE(std::abs(R(px) - r), 1) << int(c.y) << "," << int(c.u) << "," << int(c.v) << " gave "
                                                  << Text(px) << " at " << size.first;
                EXPECT_LE(std::abs(G(px) - g), 1) << int(c.y) << "," << int(c.u) << "," << int(c.v) << " gave "
                                                  << Text(px);
                EXPECT_LE(std::abs(B(px) - b), 1) << int(c.y) << "," << int(c.u) << "," << int(c.v) << " gave "
                                                  << Text(px);
            }
        }
    }
}

TEST(I420ToRgb, EachOutputPixelSamplesThePlanesAtItsCentre)
{
    // A luma ramp Y = 16 + 4x + 2y (grey, no colour): at the same size every
    // pixel is its own sample; at twice the size pixel i lies at (i - 0.5) / 2
    // and is the mean of its neighbours' values there; at half the size each
    // pixel is the mean of a 2 x 2 block.
    Planes p(32, 16, 0, 128, 128);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            p.y[size_t(y * p.w + x)] = uint8_t(16 + 4 * x + 2 * y);
    const auto grey = [](double luma) { return (luma - 16.0) * 255.0 / 219.0; };
    const struct {
        int outW, outH;
        double scale; // source samples per output pixel
    } cases[] = {{32, 16, 1.0}, {64, 32, 0.5}, {16, 8, 2.0}};
    I420ToRgb convert;
    for (const auto& c : cases) {
        std::vector<uint32_t> out(size_t(c.outW * c.outH), 0);
        ASSERT_TRUE(convert.convert(p.view(), out.data(), c.outW, c.outH, c.outW));
        // Away from the clamped edges.
        for (int oy = 2; oy < c.outH - 2; ++oy) {
            for (int ox = 2; ox < c.outW - 2; ++ox) {
                const double sx = (ox + 0.5) * c.scale - 0.5, sy = (oy + 0.5) * c.scale - 0.5;
                const double want = grey(16 + 4 * sx + 2 * sy);
                const uint32_t px = out[size_t(oy * c.outW + ox)];
                ASSERT_NEAR(G(px), want, 1.0) << "at " << ox << "," << oy << " of " << c.outW << "x" << c.outH;
                ASSERT_EQ(R(px), G(px));
                ASSERT_EQ(B(px), G(px));
            }
        }
    }
}

TEST(I420ToRgb, ChromaIsReadFromItsOwnPlaneRowsAndStride)
{
    // 10 x 7 luma, 5 x 4 chroma, rows padded in a wider buffer: a converter
    // reading with the luma stride, the wrong plane or the luma row index
    // puts the colours elsewhere. V is high in the top chroma row only and U
    // high in the right chroma column only.
    const int w = 10, h = 7, cw = 5, ch = 4, ys = 16, cs = 8;
    std::vector<uint8_t> y(size_t(ys * h), 126), u(size_t(cs * ch), 0), v(size_t(cs * ch), 0);
    for (int r = 0; r < ch; ++r)
        for (int x = 0; x < cs; ++x) {
            const bool inside = x < cw;
            u[size_t(r * cs + x)] = inside ? uint8_t(x == cw - 1 ? 240 : 128) : 0;
            v[size_t(r * cs + x)] = inside ? uint8_t(r == 0 ? 240 : 128) : 0;
        }
    I420View s;
    s.y = y.data();
    s.u = u.data();
    s.v = v.data();
    s.yStride = ys;
    s.cStride = cs;
    s.width = w;
    s.height = h;
    s.cWidth = cw;
    s.cHeight = ch;
    // At the picture's own size: luma pixel (x, y) takes chroma (x / 2, y / 2)
    // from between its neighbours; the top row is red-shifted, the bottom not;
    // the right column is blue-shifted, the left not.
    std::vector<uint32_t> out(size_t(w * h), 0);
    I420ToRgb convert;
    ASSERT_TRUE(convert.convert(s, out.data(), w, h, w));
    const auto at = [&](int x, int yy) { return out[size_t(yy * w + x)]; };
    EXPECT_GT(R(at(0, 0)), 200) << Text(at(0, 0));
    EXPECT_NEAR(R(at(0, h - 1)), 128, 2) << Text(at(0, h - 1));
    EXPECT_GT(B(at(w - 1, h - 1)), 200) << Text(at(w - 1, h - 1));
    EXPECT_NEAR(B(at(0, h - 1)), 128, 2) << Text(at(0, h - 1));
    // Rows of the output land at its stride, the pixels beyond untouched.
    std::vector<uint32_t> wide(size_t(24 * h), 0x12345678u);
    ASSERT_TRUE(convert.convert(s, wide.data(), w, h, 24));
    for (int yy = 0; yy < h; ++yy) {
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(wide[size_t(yy * 24 + x)], at(x, yy)) << x << "," << yy;
        for (int x = w; x < 24; ++x)
            ASSERT_EQ(wide[size_t(yy * 24 + x)], 0x12345678u);
    }
}

TEST(I420ToRgb, RefusesEmptySourcesAndTargets)
{
    Planes p(8, 8, 126, 128, 128);
    std::vector<uint32_t> out(64, 0);
    I420ToRgb convert;
    I420View noLuma = p.view();
    noLuma.y = nullptr;
    I420View noRows = p.view();
    noRows.height = 0;
    EXPECT_FALSE(convert.convert(noLuma, out.data(), 8, 8, 8));
    EXPECT_FALSE(convert.convert(noRows, out.data(), 8, 8, 8));
    EXPECT_FALSE(convert.convert(p.view(), out.data(), 0, 8, 8));
    EXPECT_FALSE(convert.convert(p.view(), out.data(), 8, 8, 4));
    EXPECT_FALSE(convert.convert(p.view(), nullptr, 8, 8, 8));
    for (uint32_t px : out)
        ASSERT_EQ(px, 0u);
    EXPECT_TRUE(convert.convert(p.view(), out.data(), 8, 8, 8));
    EXPECT_NE(out[0], 0u);
}
