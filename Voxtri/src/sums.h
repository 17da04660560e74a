#pragma once
// Several sums at once, each summed in index order exactly as one loop per
// sum would: the sums are independent, so their additions overlap instead
// of waiting on one another.

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__)
#include <immintrin.h>
#define VOXTRI_SUMS_AVX 1
#endif

namespace voxtri {

#if defined(VOXTRI_SUMS_AVX)
// Eight sums of the same form, eight inputs per step: the rows' values are
// transposed so that one vector holds input i of every sum; each lane still
// adds its products one by one in index order (no fused multiply-add).
// Column k of the result holds value i + k of every row.
__attribute__((target("avx"))) inline void transpose8Avx(const float* const* b, int i, __m256 (&c)[8])
{
    const __m256 r0 = _mm256_loadu_ps(b[0] + i), r1 = _mm256_loadu_ps(b[1] + i);
    const __m256 r2 = _mm256_loadu_ps(b[2] + i), r3 = _mm256_loadu_ps(b[3] + i);
    const __m256 r4 = _mm256_loadu_ps(b[4] + i), r5 = _mm256_loadu_ps(b[5] + i);
    const __m256 r6 = _mm256_loadu_ps(b[6] + i), r7 = _mm256_loadu_ps(b[7] + i);
    const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
    const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
    const __m256 t4 = _mm256_unpacklo_ps(r4, r5), t5 = _mm256_unpackhi_ps(r4, r5);
    const __m256 t6 = _mm256_unpacklo_ps(r6, r7), t7 = _mm256_unpackhi_ps(r6, r7);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
    c[0] = _mm256_permute2f128_ps(u0, u4, 0x20);
    c[1] = _mm256_permute2f128_ps(u1, u5, 0x20);
    c[2] = _mm256_permute2f128_ps(u2, u6, 0x20);
    c[3] = _mm256_permute2f128_ps(u3, u7, 0x20);
    c[4] = _mm256_permute2f128_ps(u0, u4, 0x31);
    c[5] = _mm256_permute2f128_ps(u1, u5, 0x31);
    c[6] = _mm256_permute2f128_ps(u2, u6, 0x31);
    c[7] = _mm256_permute2f128_ps(u3, u7, 0x31);
}

// out[c] = Σ_i a[i]·b[c][i] (a given) or Σ_i b[c][i]² (a null), c < 8.
__attribute__((target("avx"))) inline void eightSumsAvx(const float* a, const float* const* b, int n, float* out)
{
    __m256 s = _mm256_setzero_ps();
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256 c[8];
        transpose8Avx(b, i, c);
        for (int k = 0; k < 8; ++k)
            s = _mm256_add_ps(s, _mm256_mul_ps(a ? _mm256_set1_ps(a[i + k]) : c[k], c[k]));
    }
    alignas(32) float r[8];
    _mm256_store_ps(r, s);
    for (; i < n; ++i)
        for (int c = 0; c < 8; ++c)
            r[c] += (a ? a[i] : b[c][i]) * b[c][i];
    for (int c = 0; c < 8; ++c)
        out[c] = r[c];
}

inline bool sumsHaveAvx()
{
    static const bool avx = __builtin_cpu_supports("avx");
    return avx;
}
#endif

// out[c] = Σ_i a[i]·b[c][i], i = 0..n−1.
template <int Count>
inline void innerProducts(const float* a, const float* const (&b)[Count], int n, float (&out)[Count])
{
#if defined(VOXTRI_SUMS_AVX)
    if (Count == 8 && sumsHaveAvx()) {
        eightSumsAvx(a, b, n, out);
        return;
    }
#endif
    float s[Count] = {};
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < Count; ++c)
            s[c] += a[i] * b[c][i];
    for (int c = 0; c < Count; ++c)
        out[c] = s[c];
}

// out[c] = Σ_i a[i]·b[c][i] for any number of sums, eight at a time (the
// last group filled up with repeats of its last sum).
inline void innerProductsMany(const float* a, const float* const* b, int count, int n, float* out)
{
    for (int g = 0; g < count; g += 8) {
        const float* group[8];
        for (int c = 0; c < 8; ++c)
            group[c] = b[g + c < count ? g + c : count - 1];
        float sums[8];
        innerProducts(a, group, n, sums);
        for (int c = 0; c < 8 && g + c < count; ++c)
            out[g + c] = sums[c];
    }
}

// out[c] = Σ_i rows[c][i]², i = 0..n−1.
template <int Count>
inline void sumsOfSquares(const float* const (&rows)[Count], int n, float (&out)[Count])
{
#if defined(VOXTRI_SUMS_AVX)
    if (Count == 8 && sumsHaveAvx()) {
        eightSumsAvx(nullptr, rows, n, out);
        return;
    }
#endif
    float s[Count] = {};
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < Count; ++c)
            s[c] += rows[c][i] * rows[c][i];
    for (int c = 0; c < Count; ++c)
        out[c] = s[c];
}

}  // namespace voxtri
