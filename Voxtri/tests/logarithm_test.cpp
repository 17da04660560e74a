// The inline base-10 logarithm against a long-double reference.

#include "fastlog.h"
#include "wide.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace voxtri::test {
namespace {

uint32_t bitsOf(float x)
{
    uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

float fromBits(uint32_t u)
{
    float x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

// Distance in representable floats between two finite values.
int64_t stepsApart(float a, float b)
{
    auto ordered = [](float x) {
        const int64_t u = bitsOf(x);
        return u & 0x80000000 ? -(u & 0x7fffffff) : u;
    };
    return std::llabs(ordered(a) - ordered(b));
}

TEST(Logarithm, SpecialValuesKeepTheLibraryAnswer)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x;
        float expected;  // NaN: any NaN
    } cases[] = {
        {0.f, -inf},
        {-0.f, -inf},
        {inf, inf},
        {-1.f, std::nanf("")},
        {-inf, std::nanf("")},
        {std::nanf(""), std::nanf("")},
        {1.f, 0.f},
        {FLT_MIN, std::log10(FLT_MIN)},
        {FLT_TRUE_MIN, std::log10(FLT_TRUE_MIN)},
        {1e-40f, std::log10(1e-40f)},
    };
    for (const Case& c : cases) {
        const float y = fastLog10(c.x);
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(y)) << c.x << " gave " << y;
        else
            EXPECT_EQ(y, c.expected) << c.x;
    }
}

TEST(Logarithm, PowersOfTenGiveWholeNumbers)
{
    float x = 1.f;
    for (int k = 0; k <= 10; ++k, x *= 10.f) {
        EXPECT_EQ(fastLog10(x), float(k)) << x;
        EXPECT_EQ(10.f * fastLog10(x), 10.f * float(k)) << x;
    }
}

// The level figures are compared with dB thresholds: the result must be the
// nearest float or its neighbour, over every binade of normal floats and
// closely around 1, where the result is small and a relative error shows.
TEST(Logarithm, WithinOneStepOfTheExactValue)
{
    auto check = [](float x) {
        const float exact = float(std::log10(static_cast<long double>(x)));
        const float y = fastLog10(x);
        EXPECT_LE(stepsApart(y, exact), 1) << x << ": " << y << " against " << exact;
        return stepsApart(y, exact) <= 1;
    };
    for (uint32_t u = 0x00800000u; u < 0x7f800000u; u += 4099)
        if (!check(fromBits(u)))
            return;
    for (int d = -20000; d <= 20000; ++d)
        if (!check(fromBits(uint32_t(int64_t(bitsOf(1.f)) + d))))
            return;
    for (float x : {0.01f, 0.01f + 1e-6f, 0.7071067f, 0.7071068f, 1.4142135f, 1.4142137f, 3.1622777f, 31.622776f})
        check(x);
}

// The block form as the library's wide copies run it (this file is built
// without contraction into fused multiply-adds, as the library is).
VOXTRI_WIDE
void logBlock(const float* x, float* out, int n)
{
    fastLog10Block(x, out, n);
}

// Every value of a block must get the bits one call gives it, whatever the
// block's length, and a block holding a value outside the normal range
// (zero, negative, subnormal, infinite, NaN) anywhere must still give every
// value its own answer.
TEST(Logarithm, BlockGivesEachValueTheOneCallAnswer)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> exponent(-37.f, 38.f);
    std::vector<float> values(4099);
    for (float& v : values)
        v = std::pow(10.f, exponent(rng));
    values[0] = 1.f;
    values[1] = fromBits(0x3f3504f3u);  // where the mantissa range turns
    values[2] = FLT_MIN;
    values[3] = FLT_MAX;
    const float specials[] = {0.f, -0.f, -1.f, FLT_TRUE_MIN, 0.5f * FLT_MIN, std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    auto expectEachValue = [](const std::vector<float>& x, const char* what) {
        std::vector<float> out(x.size());
        logBlock(x.data(), out.data(), int(x.size()));
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ(bitsOf(out[i]), bitsOf(fastLog10(x[i]))) << what << ", value " << i << " = " << x[i];
    };
    for (size_t n : {size_t(1), size_t(7), size_t(32), size_t(33), values.size()}) {
        const std::vector<float> block(values.begin(), values.begin() + long(n));
        expectEachValue(block, "normal values");
        for (float special : specials)
            for (size_t at : {size_t(0), n / 2, n - 1}) {
                std::vector<float> mixed = block;
                mixed[at] = special;
                expectEachValue(mixed, "one value outside the normal range");
            }
    }
}

}  // namespace
}  // namespace voxtri::test
