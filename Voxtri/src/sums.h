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
