/*
 * Scales and colour-converts a three-plane picture in a single pass over the output pixels.
 * convert has makeTaps rebuild the index and weight tables when a size changes, then blends four
 * neighbouring samples per plane and applies the matrix in integer arithmetic. The tables live in
 * the object, so one I420ToRgb must not run convert on two threads at once.
 */
#include "i420torgb.h"

#include <platform/colour.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace koscreen {

namespace {

namespace c = platform::colour;

// The matrix in 1/4096 steps; samples come in 1/256 steps from the filter, so
// a product stays well inside 32 bits.
constexpr int kShift = 12;
// The cast truncates towards zero, so half a step is added with the value's own sign to round to
// nearest: -0.0002 becomes -1, not 0.
constexpr int32_t Coef(double v) { return int32_t(v * (1 << kShift) + (v < 0 ? -0.5 : 0.5)); }
constexpr int32_t kY = Coef(c::kYScale);
constexpr int32_t kRV = Coef(c::kRV);
constexpr int32_t kGU = Coef(c::kGU);
constexpr int32_t kGV = Coef(c::kGV);
constexpr int32_t kBU = Coef(c::kBU);
// Half of the final divisor: 12 matrix bits plus 8 sample bits make a shift of 20, so this is 1 <<
// 19.
constexpr int32_t kRound = 1 << (kShift + 8 - 1);

inline uint32_t Clamp8(int32_t v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// One sample of a plane between two rows and two columns, in 1/256 steps.
inline int32_t Sample(const uint8_t* r0, const uint8_t* r1, int wy, int i0, int i1, int wx)
{
    // Each pair of weights sums to 256. A flat area of 100 gives 25600 here, and the second blend
    // and shift return 25600 again, which is 100 in 1/256 steps.
    const int32_t top = r0[i0] * (256 - wx) + r0[i1] * wx;
    const int32_t bottom = r1[i0] * (256 - wx) + r1[i1] * wx;
    return (top * (256 - wy) + bottom * wy + 128) >> 8;
}

} // namespace

void I420ToRgb::makeTaps(std::vector<Tap>& taps, int from, int to)
{
    taps.resize(size_t(to));
    const double step = double(from) / double(to);
    for (int i = 0; i < to; ++i) {
        // Where the output pixel's centre falls among the source samples' centres.
        const double at = (i + 0.5) * step - 0.5;
        // Shrinking 4 samples to 2 puts the first output at 0.5: samples 0 and 1, weight 128 each.
        const double base = std::floor(at);
        int w = int(std::lround((at - base) * 256.0));
        int i0 = int(base);
        // Rounding can push the weight to a full 256, which is the next sample with weight 0.
        if (w == 256) {
            ++i0;
            w = 0;
        }
        // i1 must be derived before i0 is clamped. Growing 2 samples to 4 starts at -0.25, so i0
        // is -1 and both indices become 0; clamping first would blend in sample 1.
        const int i1 = std::clamp(i0 + 1, 0, from - 1);
        i0 = std::clamp(i0, 0, from - 1);
        taps[size_t(i)] = Tap{i0, i1, w};
    }
}

bool I420ToRgb::convert(const I420View& src, uint32_t* out, int outW, int outH, int outStride)
{
    if (!src.y || !src.u || !src.v || src.width <= 0 || src.height <= 0 || src.cWidth <= 0 || src.cHeight <= 0 ||
        !out || outW <= 0 || outH <= 0 || outStride < outW)
        return false;
    // Strides are not part of the key because the tables hold sample indices, not byte offsets.
    const int key[6] = {src.width, src.height, src.cWidth, src.cHeight, outW, outH};
    if (!std::equal(key, key + 6, m_key)) {
        makeTaps(m_lx, src.width, outW);
        makeTaps(m_ly, src.height, outH);
        makeTaps(m_cx, src.cWidth, outW);
        makeTaps(m_cy, src.cHeight, outH);
        std::copy(key, key + 6, m_key);
    }
    const int32_t yBlack = c::kYBlack * 256;
    const int32_t cZero = c::kCZero * 256;
    for (int row = 0; row < outH; ++row) {
        const Tap ly = m_ly[size_t(row)];
        const Tap cy = m_cy[size_t(row)];
        const uint8_t* y0 = src.y + std::ptrdiff_t(ly.i0) * src.yStride;
        const uint8_t* y1 = src.y + std::ptrdiff_t(ly.i1) * src.yStride;
        const uint8_t* u0 = src.u + std::ptrdiff_t(cy.i0) * src.cStride;
        const uint8_t* u1 = src.u + std::ptrdiff_t(cy.i1) * src.cStride;
        const uint8_t* v0 = src.v + std::ptrdiff_t(cy.i0) * src.cStride;
        const uint8_t* v1 = src.v + std::ptrdiff_t(cy.i1) * src.cStride;
        uint32_t* line = out + std::ptrdiff_t(row) * outStride;
        for (int x = 0; x < outW; ++x) {
            const Tap lx = m_lx[size_t(x)];
            const Tap cx = m_cx[size_t(x)];
            const int32_t l = kY * (Sample(y0, y1, ly.w1, lx.i0, lx.i1, lx.w1) - yBlack);
            const int32_t u = Sample(u0, u1, cy.w1, cx.i0, cx.i1, cx.w1) - cZero;
            const int32_t v = Sample(v0, v1, cy.w1, cx.i0, cx.i1, cx.w1) - cZero;
            // The matrix can leave the 0 to 255 range, so clamping has to precede packing, or one
            // channel would spill into its neighbour.
            const uint32_t r = Clamp8((l + kRV * v + kRound) >> (kShift + 8));
            const uint32_t g = Clamp8((l + kGU * u + kGV * v + kRound) >> (kShift + 8));
            const uint32_t b = Clamp8((l + kBU * u + kRound) >> (kShift + 8));
            line[x] = 0xff000000u | (r << 16) | (g << 8) | b;
        }
    }
    return true;
}

} // namespace koscreen
