#pragma once
// Base-10 logarithm of a float inline: the level and SNR figures take a
// logarithm per band several times a frame, and the library call costs
// more than the arithmetic. Worked in double and rounded once, so the
// result is the float nearest log10(x) (within one step, where glibc's
// own float version can be off by two).

#include <cmath>
#include <cstdint>
#include <cstring>

namespace voxtri {

#ifdef VOXTRI_LIBRARY_LOG10
// The reference build the tests compare with.
inline float fastLog10(float x)
{
    return std::log10(x);
}

inline void fastLog10Block(const float* x, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = std::log10(x[i]);
}
#else
// The series for a normal positive float's bits.
inline float fastLog10Normal(uint32_t u)
{
    // x = m·2^e with m in [√½, √2): the series below converges fastest there.
    const int32_t e = int32_t(u - 0x3f3504f3u) >> 23;
    const uint32_t mu = u - (uint32_t(e) << 23);
    float mf;
    std::memcpy(&mf, &mu, sizeof mf);
    const double m = mf;
    // ln m = 2·atanh(s), s = (m − 1)/(m + 1), |s| ≤ 0.1716: seven terms
    // leave an error below 1e-10 of the result.
    const double s = (m - 1.0) / (m + 1.0);
    const double z = s * s;
    const double p =
        1.0 + z * (1.0 / 3 + z * (1.0 / 5 + z * (1.0 / 7 + z * (1.0 / 9 + z * (1.0 / 11 + z * (1.0 / 13))))));
    const double ln = double(e) * 0.69314718055994530942 + 2.0 * s * p;
    return float(ln * 0.43429448190325182765);
}

inline float fastLog10(float x)
{
    uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    // Zero, negatives, subnormals, infinities and NaN keep the library's answer.
    if (u - 0x00800000u >= 0x7f000000u)
        return std::log10(x);
    return fastLog10Normal(u);
}

// fastLog10 of n values, each the same value as one call gives: when every
// value is a normal positive float the steps above run without a branch,
// across vector lanes where the caller is a wide copy; otherwise one call
// per value.
inline void fastLog10Block(const float* x, float* out, int n)
{
    uint32_t outside = 0;
    for (int i = 0; i < n; ++i) {
        uint32_t u;
        std::memcpy(&u, x + i, sizeof u);
        outside |= u - 0x00800000u >= 0x7f000000u ? 1u : 0u;
    }
    if (outside) {
        for (int i = 0; i < n; ++i)
            out[i] = fastLog10(x[i]);
        return;
    }
    for (int i = 0; i < n; ++i) {
        uint32_t u;
        std::memcpy(&u, x + i, sizeof u);
        out[i] = fastLog10Normal(u);
    }
}
#endif

}  // namespace voxtri
