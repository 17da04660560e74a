// Polyphase decimators and interpolators.

#include "resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace voxtri {
namespace {

TEST(Resampler, FilterLengthsFollowTheFloatRounding)
{
    struct Case {
        int factor, length, taps;
    };
    for (const Case& c : {Case{2, 85, 43}, Case{3, 127, 43}}) {
        PolyphaseFilter f;
        designPolyphaseFilter(f, c.factor, 1.f / float(c.factor), 1.f);
        EXPECT_EQ(f.filterLength, c.length);
        EXPECT_EQ(f.tapsPerPhase, c.taps);
        EXPECT_EQ(f.phaseCount, c.factor);
        // Symmetric prototype, centre tap = cutoff (sinc 1, Blackman 1).
        for (int i = 0; i < c.length; ++i)
            EXPECT_FLOAT_EQ(f.prototype[i], f.prototype[c.length - 1 - i]);
        EXPECT_NEAR(f.prototype[(c.length - 1) / 2], 1.f / float(c.factor), 1e-6);
        // Zeros of the sinc at multiples of the factor from the centre.
        EXPECT_EQ(f.prototype[(c.length - 1) / 2 + c.factor], 0.f);
        // Phases are the prototype taken every factor samples, zero past the end.
        for (int j = 0; j < c.factor; ++j)
            for (int k = 0; k < c.taps; ++k) {
                const int m = j + k * c.factor;
                EXPECT_EQ(f.row(j)[k], m < c.length ? f.prototype[m] : 0.f);
            }
    }
}

TEST(Resampler, DecimatorImpulseResponseIsThePrototype)
{
    // An impulse at input n0 shows h[m] at output i where i·M + m = n0 + d.
    for (int M : {2, 3}) {
        Resampler* r = decimatorCreate(M, 1.f, 320 * M);
        ASSERT_NE(r, nullptr);
        const int d = r->design.filterLength;
        std::vector<int16_t> in(320 * M, 0), out(320);
        const int n0 = 300;
        in[n0] = 10000;
        decimate(r, in.data(), out.data());
        for (int i = 0; i < 320; ++i) {
            const int m = n0 + d - i * M;
            const float h = (m >= 0 && m < d) ? r->design.prototype[m] : 0.f;
            EXPECT_EQ(out[i], int16_t(10000.f * h)) << "factor " << M << " output " << i;
        }
        resamplerFree(r);
    }
}

TEST(Resampler, ConstantInputSettlesToTheConstant)
{
    for (int M : {2, 3}) {
        Resampler* r = decimatorCreate(M, 1.f, 320 * M);
        std::vector<int16_t> in(320 * M, 1000), out(320);
        decimate(r, in.data(), out.data());
        EXPECT_LT(out[0], 900);  // the zero history still shows
        for (int i = r->design.filterLength / M + 1; i < 320; ++i)
            EXPECT_NEAR(out[i], 1000, 6) << "factor " << M << " output " << i;
        resamplerFree(r);
    }
    for (int L : {2, 3}) {
        Resampler* r = interpolatorCreate(L, 1.f);
        std::vector<int16_t> in(362, 1000), out(320 * L);
        interpolate(r, in.data(), out.data());
        for (int i = 0; i < 320 * L; ++i)
            EXPECT_NEAR(out[i], 1000, 6) << "factor " << L << " output " << i;
        resamplerFree(r);
    }
}

TEST(Resampler, InterpolatorOrdersPhasesLastFirst)
{
    // An impulse at history position p gives output (i·L + L−1−j) = L·h[j + k·L]
    // for i + k = p.
    const int L = 3;
    Resampler* r = interpolatorCreate(L, 1.f);
    std::vector<int16_t> in(362, 0), out(960);
    const int p = 100;
    in[p] = 3000;
    interpolate(r, in.data(), out.data());
    for (int i = 0; i < 320; ++i)
        for (int j = 0; j < L; ++j) {
            const int k = p - i;
            const float c = (k >= 0 && k < r->design.tapsPerPhase) ? r->design.row(j)[k] : 0.f;
            EXPECT_EQ(out[i * L + (L - 1 - j)], int16_t(3000.f * c)) << i << "/" << j;
        }
    resamplerFree(r);
}

TEST(Resampler, OutputsClampAtTheSixteenBitRange)
{
    // A full-scale square wave overshoots; outputs clamp to [−32768, 32767].
    Resampler* r = interpolatorCreate(2, 1.f);
    std::vector<int16_t> in(362);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = (i / 8) % 2 ? -32768 : 32767;
    std::vector<int16_t> out(640);
    interpolate(r, in.data(), out.data());
    bool sawTop = false, sawBottom = false;
    for (int16_t v : out) {
        sawTop |= v == 32767;
        sawBottom |= v == -32768;
    }
    EXPECT_TRUE(sawTop);
    EXPECT_TRUE(sawBottom);
    resamplerFree(r);
}

TEST(Resampler, RefusesFactorsAboveSixteen)
{
    EXPECT_EQ(decimatorCreate(17, 1.f, 17 * 320), nullptr);
    EXPECT_EQ(interpolatorCreate(17, 1.f), nullptr);
    resamplerFree(nullptr);
}

}  // namespace
}  // namespace voxtri
