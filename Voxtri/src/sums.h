#pragma once
// Several sums at once, each summed in index order exactly as one loop per
// sum would: the sums are independent, so their additions overlap instead
// of waiting on one another.

namespace voxtri {

// out[c] = Σ_i a[i]·b[c][i], i = 0..n−1.
template <int Count>
inline void innerProducts(const float* a, const float* const (&b)[Count], int n, float (&out)[Count])
{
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
    float s[Count] = {};
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < Count; ++c)
            s[c] += rows[c][i] * rows[c][i];
    for (int c = 0; c < Count; ++c)
        out[c] = s[c];
}

}  // namespace voxtri
