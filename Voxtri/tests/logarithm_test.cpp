// The inline base-10 logarithm against a long-double reference.

#include "fastlog.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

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

}  // namespace
}  // namespace voxtri::test
