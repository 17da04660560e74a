#pragma once
// The largest magnitude of a block, as `p = std::max(p, std::fabs(x[i]))`
// from p = 0 gives it (a NaN is passed over). The magnitudes' bit patterns
// order as their values, so the maximum is taken on integers, which runs
// across vector lanes where the float form stays one value at a time.

#include <cstdint>
#include <cstring>

namespace voxtri {

inline float peakMagnitude(const float* x, int n)
{
    constexpr int32_t kInfinity = 0x7f800000;
    int32_t best = 0;
    for (int i = 0; i < n; ++i) {
        int32_t b;
        std::memcpy(&b, x + i, sizeof(b));
        b &= 0x7fffffff;
        b = b > kInfinity ? 0 : b;  // NaN
        best = b > best ? b : best;
    }
    float p;
    std::memcpy(&p, &best, sizeof(p));
    return p;
}

}  // namespace voxtri
