#pragma once
// Tiny intermediate values (below 1.2e-38: smoothed powers of silent bins,
// filter outputs of a silent far end) go through microcode on x86 and cost
// up to a hundred times an ordinary operation. One frame of processing
// treats them as zero; the caller's floating-point mode is restored on
// return.

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace voxtri {

#if defined(__SSE2__)
class TinyValuesAsZero final {
public:
    // Flush-to-zero (bit 15) and denormals-are-zero (bit 6) of MXCSR.
    static constexpr unsigned kBits = 0x8040u;
    TinyValuesAsZero() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kBits); }
    ~TinyValuesAsZero() { _mm_setcsr(saved_); }
    TinyValuesAsZero(const TinyValuesAsZero&) = delete;
    TinyValuesAsZero& operator=(const TinyValuesAsZero&) = delete;

private:
    unsigned saved_;
};
#else
struct TinyValuesAsZero {};
#endif

}  // namespace voxtri
