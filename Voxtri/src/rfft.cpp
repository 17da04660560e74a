/*
 * Computes real and complex Fourier transforms by mixed-radix decimation in time. A ComplexFft
 * factors its length into levels and precomputes their twiddles; a run takes the lower levels
 * across all nodes at once, transposes, and finishes the upper levels block by block. Real
 * transforms of even length go through a complex one of half the length plus a joining step, odd
 * ones through full length. The real forward direction scales by 1 / n and the backward one does
 * not, so the pair returns its input. Work buffers belong to the object, so calls on one must not
 * overlap.
 */
#include "rfft.h"

#include "wide.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace voxtri {

namespace {

// Value idx of node n moves from in[idx·nodes + n] to out[offset[n] + idx]:
// a transpose, done in tiles of 4 × 4 where the vector unit has them.
void nodeMinorToBlocks(const float* __restrict in, float* __restrict out, int nodes, int len, const int* offset)
{
    // node carries over from the tiled loop to the plain loop at the end, which picks up the last
    // nodes % 4 nodes, or all of them without SSE2.
    int node = 0;
#if defined(__SSE2__)
    const int tiledLen = len - len % 4;
    for (; node + 4 <= nodes; node += 4) {
        float* d0 = out + offset[node];
        float* d1 = out + offset[node + 1];
        float* d2 = out + offset[node + 2];
        float* d3 = out + offset[node + 3];
        int idx = 0;
        for (; idx < tiledLen; idx += 4) {
            // s points at value idx of four neighbouring nodes, and the following values lie nodes
            // floats apart. After the transpose each register holds four successive values of one
            // node.
            const float* s = in + size_t(idx) * nodes + node;
            __m128 r0 = _mm_loadu_ps(s);
            __m128 r1 = _mm_loadu_ps(s + nodes);
            __m128 r2 = _mm_loadu_ps(s + 2 * nodes);
            __m128 r3 = _mm_loadu_ps(s + 3 * nodes);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            _mm_storeu_ps(d0 + idx, r0);
            _mm_storeu_ps(d1 + idx, r1);
            _mm_storeu_ps(d2 + idx, r2);
            _mm_storeu_ps(d3 + idx, r3);
        }
        // The last len % 4 values do not fill a tile and are moved singly, still for the same four
        // nodes.
        for (; idx < len; ++idx) {
            const float* s = in + size_t(idx) * nodes + node;
            d0[idx] = s[0];
            d1[idx] = s[1];
            d2[idx] = s[2];
            d3[idx] = s[3];
        }
    }
#endif
    for (; node < nodes; ++node)
        for (int idx = 0; idx < len; ++idx)
            out[offset[node] + idx] = in[size_t(idx) * nodes + node];
}

// Takes as many 4s as possible, then at most one 2, then 3s and 5s, then odd numbers from 7 up.
// Composite ones such as 9 never divide, since their prime factors are already gone. 960 gives 4,
// 4, 4, 3, 5, and 1 gives an empty list.
std::vector<int> complexRadices(int n)
{
    std::vector<int> r;
    int m = n;
    for (int p : {4, 2, 3, 5}) {
        while (m % p == 0) {
            r.push_back(p);
            m /= p;
        }
    }
    for (int p = 7; m > 1; p += 2) {
        while (m % p == 0) {
            r.push_back(p);
            m /= p;
        }
    }
    return r;
}

}  // namespace

// Lays out the levels from the top: level 0 is the whole transform, and each further level has
// more nodes (stride) of shorter length, with p · m · stride equal to n throughout. For 960 the
// values of (p, m, stride) are (4, 240, 1), (4, 60, 4), (4, 15, 16), (3, 5, 64) and (5, 1, 192).
ComplexFft::ComplexFft(int n) : n_(n), radices_(complexRadices(n)), twiddles_(n)
{
    for (int j = 0; j < n; ++j) {
        const double a = -2.0 * M_PI * j / n;
        twiddles_[j] = cfloat(float(std::cos(a)), float(std::sin(a)));
    }
    int len = n;
    int stride = 1;
    for (int p : radices_) {
        Level l;
        l.p = p;
        l.m = len / p;
        l.stride = stride;
        l.twRe.resize(size_t(p) * l.m);
        l.twIm.resize(size_t(p) * l.m);
        // The factor for value k of child q is the n-th root of unity to the power q·k·stride.
        // Each row runs along k, so butterflyBlock reads it contiguously.
        for (int q = 0; q < p; ++q)
            for (int k = 0; k < l.m; ++k) {
                const cfloat w = twiddles_[(size_t(q) * k * stride) % size_t(n)];
                l.twRe[size_t(q) * l.m + k] = w.real();
                l.twIm[size_t(q) * l.m + k] = w.imag();
            }
        // The p-th roots of unity, read by the butterflies for 3, 5 and larger factors; those for
        // 2 and 4 have their roots written into the arithmetic.
        for (int t = 0; t < p; ++t) {
            const cfloat w = twiddles_[size_t(t) * (n / p)];
            l.rootRe.push_back(w.real());
            l.rootIm.push_back(w.imag());
        }
        l.scratchRe.resize(size_t(p));
        l.scratchIm.resize(size_t(p));
        levels_.push_back(std::move(l));
        len /= p;
        stride *= p;
    }
    // Length 1 has no levels, and the transform methods return for it before using anything set
    // below.
    if (levels_.empty())
        return;
    // Levels with many nodes run node-parallel (long contiguous loops); the
    // few top levels with long sub-transforms run block by block.
    const int count = int(levels_.size());
    // The last level is the fallback when no stride reaches 8, so at least one level runs
    // node-parallel. For 960 the split falls on level 2, with stride 16.
    split_ = count - 1;
    for (int l = 0; l < count; ++l)
        if (levels_[size_t(l)].stride >= 8) {
            split_ = l;
            break;
        }
    // Block offset of a node at level l: Σ digit_i · m_i over the levels above,
    // the node number being Σ digit_i · stride_i.
    auto offsets = [&](int level) {
        // Example for 960 at level 2: node 6 has the digits 2 and 1, because 6 % 4 = 2 and 6 / 4 =
        // 1, so its block starts at 2 · 240 + 1 · 60 = 540.
        const int nodes = levels_[size_t(level)].stride;
        std::vector<int> off(size_t(nodes), 0);
        for (int node = 0; node < nodes; ++node) {
            int rest = node;
            int o = 0;
            for (int i = 0; i < level; ++i) {
                const int d = rest % levels_[size_t(i)].p;
                rest /= levels_[size_t(i)].p;
                o += d * levels_[size_t(i)].m;
            }
            off[size_t(node)] = o;
        }
        return off;
    };
    splitOffset_ = offsets(split_);
    for (int l = 0; l < split_; ++l)
        blockOffsets_.push_back(offsets(l));
    // Each buffer holds n real parts followed by n imaginary parts.
    work_[0].assign(2 * size_t(n), 0.f);
    work_[1].assign(2 * size_t(n), 0.f);
}

// Interleaved form of forwardSplit. The whole input is copied out before any output is written, so
// in and out may be the same array.
void ComplexFft::forward(const cfloat* in, cfloat* out) const
{
    if (n_ == 1) {
        out[0] = in[0];
        return;
    }
    const size_t n = size_t(n_);
    // Sized on the first interleaved call, so a transform used only in split form does not carry
    // these buffers.
    if (splitIn_.size() != 2 * n) {
        splitIn_.assign(2 * n, 0.f);
        splitOut_.assign(2 * n, 0.f);
    }
    float* inR = splitIn_.data();
    float* inI = inR + n;
    const float* src = reinterpret_cast<const float*>(in);
    for (size_t j = 0; j < n; ++j) {
        inR[j] = src[2 * j];
        inI[j] = src[2 * j + 1];
    }
    float* outR = splitOut_.data();
    float* outI = outR + n;
    forwardSplit(inR, inI, outR, outI);
    float* dst = reinterpret_cast<float*>(out);
    for (size_t j = 0; j < n; ++j) {
        dst[2 * j] = outR[j];
        dst[2 * j + 1] = outI[j];
    }
}

// Decimation in time. Every node of level l combines its p sub-transforms
// (children) of length m with p-point butterflies. The lower levels run for
// all their nodes at once in a node-minor layout; at level split_ the node
// transforms move into consecutive blocks, and the upper levels combine
// blocks in place. Each butterfly sees the same operands and does the same
// operations in either layout; complex products are (ac − bd, ad + bc).
void ComplexFft::forwardSplit(const float* inR, const float* inI, float* outR, float* outI) const
{
    // With live equal to n_ the zero-tail shortcut is not taken.
    forwardSplitZeroTail(inR, inI, outR, outI, n_);
}

// live is the count of leading inputs that may be non-zero. The rest must really be zero in
// memory, because only a leaf level of radix 3 or 5 skips them; with another leaf radix nodeLevel
// reads them all.
void ComplexFft::forwardSplitZeroTail(const float* inR, const float* inI, float* outR, float* outI, int live) const
{
    const size_t n = size_t(n_);
    if (n_ == 1) {
        outR[0] = inR[0];
        outI[0] = inI[0];
        return;
    }
    const int count = int(levels_.size());
    // The leaves read the input directly: value q of leaf node c is in[c + q·G].
    const float* curR = inR;
    const float* curI = inI;
    int which = 0;
    // Runs from the leaves upwards. which alternates between the two work buffers, so a level does
    // not write over the data it is reading, and only the first level run reads the caller's
    // input.
    for (int l = count - 1; l >= split_; --l) {
        float* dr = work_[which].data();
        float* di = dr + n;
        const Level& L = levels_[size_t(l)];
        if (l == count - 1 && live < n_ && L.m == 1 && (L.p == 3 || L.p == 5))
            leafLevelZeroTail(L, curR, curI, dr, di, live);
        else
            nodeLevel(L, curR, curI, dr, di);
        curR = dr;
        curI = di;
        which ^= 1;
    }
    // Node-minor to blocks.
    const Level& S = levels_[size_t(split_)];
    // At this point each node of level split_ holds a finished transform of p · m values; for 960
    // that is 16 nodes of 60.
    const int nodes = S.stride;
    const int len = S.p * S.m;
    nodeMinorToBlocks(curR, outR, nodes, len, splitOffset_.data());
    nodeMinorToBlocks(curI, outI, nodes, len, splitOffset_.data());
    // The order matters: the children of a block have to be complete before they are combined, so
    // the levels go up one at a time to level 0, which is a single block.
    for (int l = split_ - 1; l >= 0; --l) {
        const Level& L = levels_[size_t(l)];
        for (int off : blockOffsets_[size_t(l)])
            butterflyBlock(L, outR + off, outI + off);
    }
}

// Combines the children of all G nodes of a level. Value k of child q of node j is read at (k·p +
// q)·G + j, and value k + q·m of node j is written at (k + q·m)·G + j. The inner loops over j
// therefore run on contiguous data with one fixed set of twiddles per k.
VOXTRI_WIDE
void ComplexFft::nodeLevel(const Level& L, const float* __restrict inR, const float* __restrict inI,
                           float* __restrict outR, float* __restrict outI) const
{
    const int p = L.p;
    const int m = L.m;
    const int G = L.stride;
    const size_t rowIn = size_t(G) * p;
    const float* twr = L.twRe.data();
    const float* twi = L.twIm.data();
    auto in = [&](const float* base, int k, int q) { return base + size_t(k) * rowIn + size_t(q) * G; };
    auto out = [&](float* base, int k, int q) { return base + size_t(k + q * m) * G; };
    for (int k = 0; k < m; ++k) {
        if (p == 2) {
            const float w1r = twr[m + k], w1i = twi[m + k];
            const float* ar = in(inR, k, 0);
            const float* ai = in(inI, k, 0);
            const float* br = in(inR, k, 1);
            const float* bi = in(inI, k, 1);
            float* o0r = out(outR, k, 0);
            float* o0i = out(outI, k, 0);
            float* o1r = out(outR, k, 1);
            float* o1i = out(outI, k, 1);
            for (int j = 0; j < G; ++j) {
                const float tr = br[j] * w1r - bi[j] * w1i;
                const float ti = br[j] * w1i + bi[j] * w1r;
                o0r[j] = ar[j] + tr;
                o0i[j] = ai[j] + ti;
                o1r[j] = ar[j] - tr;
                o1i[j] = ai[j] - ti;
            }
        } else if (p == 4) {
            const float w1r = twr[m + k], w1i = twi[m + k];
            const float w2r = twr[2 * m + k], w2i = twi[2 * m + k];
            const float w3r = twr[3 * m + k], w3i = twi[3 * m + k];
            const float* x0r = in(inR, k, 0);
            const float* x0i = in(inI, k, 0);
            const float* x1r = in(inR, k, 1);
            const float* x1i = in(inI, k, 1);
            const float* x2r = in(inR, k, 2);
            const float* x2i = in(inI, k, 2);
            const float* x3r = in(inR, k, 3);
            const float* x3i = in(inI, k, 3);
            float* y0r = out(outR, k, 0);
            float* y0i = out(outI, k, 0);
            float* y1r = out(outR, k, 1);
            float* y1i = out(outI, k, 1);
            float* y2r = out(outR, k, 2);
            float* y2i = out(outI, k, 2);
            float* y3r = out(outR, k, 3);
            float* y3i = out(outI, k, 3);
            // Input and output are different buffers.
#pragma GCC ivdep
            for (int j = 0; j < G; ++j) {
                // Child 0 needs no product, as its twiddle is 1.
                const float a0r = x0r[j], a0i = x0i[j];
                const float a1r = x1r[j] * w1r - x1i[j] * w1i;
                const float a1i = x1r[j] * w1i + x1i[j] * w1r;
                const float a2r = x2r[j] * w2r - x2i[j] * w2i;
                const float a2i = x2r[j] * w2i + x2i[j] * w2r;
                const float a3r = x3r[j] * w3r - x3i[j] * w3i;
                const float a3i = x3r[j] * w3i + x3i[j] * w3r;
                const float s02r = a0r + a2r, s02i = a0i + a2i;
                const float d02r = a0r - a2r, d02i = a0i - a2i;
                const float s13r = a1r + a3r, s13i = a1i + a3i;
                const float d13r = a1r - a3r, d13i = a1i - a3i;
                y0r[j] = s02r + s13r;
                y0i[j] = s02i + s13i;
                // Outputs 1 and 3 add and subtract -i · d13, the sign that belongs to the forward
                // transform; reversing it would swap the two.
                y1r[j] = d02r + d13i;
                y1i[j] = d02i + -d13r;
                y2r[j] = s02r - s13r;
                y2i[j] = s02i - s13i;
                y3r[j] = d02r - d13i;
                y3i[j] = d02i - -d13r;
            }
        } else if (p == 3 || p == 5) {
            const float* rr = L.rootRe.data();
            const float* ri = L.rootIm.data();
            // Entry [q][j - 1] is (j · q) mod p, the root that multiplies child j in output q. For
            // p = 5, q = 3 and j = 2 it is 6 mod 5 = 1.
            static const int idx3[3][2] = {{0, 0}, {1, 2}, {2, 1}};
            static const int idx5[5][4] = {{0, 0, 0, 0}, {1, 2, 3, 4}, {2, 4, 1, 3}, {3, 1, 4, 2}, {4, 3, 2, 1}};
            float wr[5], wi[5];
            const float* xr[5];
            const float* xi[5];
            for (int q = 0; q < p; ++q) {
                wr[q] = twr[size_t(q) * m + k];
                wi[q] = twi[size_t(q) * m + k];
                xr[q] = in(inR, k, q);
                xi[q] = in(inI, k, q);
            }
            // Chunks of nodes: products first, then the sums per output.
            constexpr int kChunk = 64;
            float tr[5][kChunk], ti[5][kChunk];
            // Working in chunks bounds the stack arrays whatever G is; the 192 nodes of the leaf
            // level of 960 take three chunks.
            for (int j0 = 0; j0 < G; j0 += kChunk) {
                const int cnt = std::min(kChunk, G - j0);
                for (int q = 0; q < p; ++q)
                    for (int j = 0; j < cnt; ++j) {
                        const float ur = xr[q][j0 + j], ui = xi[q][j0 + j];
                        tr[q][j] = ur * wr[q] - ui * wi[q];
                        ti[q][j] = ur * wi[q] + ui * wr[q];
                    }
                for (int q = 0; q < p; ++q) {
                    float* yr = out(outR, k, q) + j0;
                    float* yi = out(outI, k, q) + j0;
                    if (p == 3) {
                        const float r1r = rr[idx3[q][0]], r1i = ri[idx3[q][0]];
                        const float r2r = rr[idx3[q][1]], r2i = ri[idx3[q][1]];
                        for (int j = 0; j < cnt; ++j) {
                            float a = tr[0][j], b = ti[0][j];
                            a += tr[1][j] * r1r - ti[1][j] * r1i;
                            b += tr[1][j] * r1i + ti[1][j] * r1r;
                            a += tr[2][j] * r2r - ti[2][j] * r2i;
                            b += tr[2][j] * r2i + ti[2][j] * r2r;
                            yr[j] = a;
                            yi[j] = b;
                        }
                    } else {
                        const float r1r = rr[idx5[q][0]], r1i = ri[idx5[q][0]];
                        const float r2r = rr[idx5[q][1]], r2i = ri[idx5[q][1]];
                        const float r3r = rr[idx5[q][2]], r3i = ri[idx5[q][2]];
                        const float r4r = rr[idx5[q][3]], r4i = ri[idx5[q][3]];
                        for (int j = 0; j < cnt; ++j) {
                            float a = tr[0][j], b = ti[0][j];
                            a += tr[1][j] * r1r - ti[1][j] * r1i;
                            b += tr[1][j] * r1i + ti[1][j] * r1r;
                            a += tr[2][j] * r2r - ti[2][j] * r2i;
                            b += tr[2][j] * r2i + ti[2][j] * r2r;
                            a += tr[3][j] * r3r - ti[3][j] * r3i;
                            b += tr[3][j] * r3i + ti[3][j] * r3r;
                            a += tr[4][j] * r4r - ti[4][j] * r4i;
                            b += tr[4][j] * r4i + ti[4][j] * r4r;
                            yr[j] = a;
                            yi[j] = b;
                        }
                    }
                }
            }
        } else {
            // Any other factor, which is an odd prime from 7 up. p has no fixed limit here, so the
            // products go to the level's scratch arrays, one node at a time, and each node costs
            // on the order of p² products per k.
            float* tr = L.scratchRe.data();
            float* ti = L.scratchIm.data();
            const float* rr = L.rootRe.data();
            const float* ri = L.rootIm.data();
            for (int j = 0; j < G; ++j) {
                for (int q = 0; q < p; ++q) {
                    const float ur = in(inR, k, q)[j], ui = in(inI, k, q)[j];
                    const float wr = twr[size_t(q) * m + k], wi = twi[size_t(q) * m + k];
                    tr[q] = ur * wr - ui * wi;
                    ti[q] = ur * wi + ui * wr;
                }
                for (int q = 0; q < p; ++q) {
                    float sr = tr[0], si = ti[0];
                    int t = 0;
                    for (int jj = 1; jj < p; ++jj) {
                        // t steps through (jj · q) mod p. Both t and q are below p, so a single
                        // subtraction is enough to wrap.
                        t += q;
                        if (t >= p)
                            t -= p;
                        sr += tr[jj] * rr[t] - ti[jj] * ri[t];
                        si += tr[jj] * ri[t] + ti[jj] * rr[t];
                    }
                    out(outR, k, q)[j] = sr;
                    out(outI, k, q)[j] = si;
                }
            }
        }
    }
}

// Node j's sum for output q is t0 + t1·r(q) + t2·r(2q) + … in the order of
// nodeLevel; its terms from child ⌈(live − j)/G⌉ on are products of zeros,
// whose addition changes no non-zero value, so they are left out.
VOXTRI_WIDE
void ComplexFft::leafLevelZeroTail(const Level& L, const float* __restrict inR, const float* __restrict inI,
                                   float* __restrict outR, float* __restrict outI, int live) const
{
    const int p = L.p;
    const int G = L.stride;
    const float* rr = L.rootRe.data();
    const float* ri = L.rootIm.data();
    // Live nodes of child q: inputs q·G + j below `live`; non-increasing in q.
    int lim[5];
    // With 96 nodes, p = 5 and live = 240 the limits are 96, 96, 48, 0 and 0. That is the leaf
    // level of a real transform of 960 whose upper half is zero.
    for (int q = 0; q < p; ++q)
        lim[q] = std::max(0, std::min(G, live - q * G));
    constexpr int kMaxNodes = 128;
    float tr[5][kMaxNodes], ti[5][kMaxNodes];
    for (int j0 = 0; j0 < G; j0 += kMaxNodes) {
        const int cnt = std::min(kMaxNodes, G - j0);
        int c[5];
        // The same limits relative to this chunk. tr and ti are filled only below c[q], and the
        // sums stop at the same point, so their unset tails are not read.
        for (int q = 0; q < p; ++q)
            c[q] = std::max(0, std::min(cnt, lim[q] - j0));
        for (int q = 0; q < p; ++q) {
            // A leaf has m = 1, so the twiddle table has one entry per child and q alone is the
            // index.
            const float wr = L.twRe[size_t(q)], wi = L.twIm[size_t(q)];
            const float* xr = inR + size_t(q) * G + j0;
            const float* xi = inI + size_t(q) * G + j0;
            for (int j = 0; j < c[q]; ++j) {
                const float ur = xr[j], ui = xi[j];
                tr[q][j] = ur * wr - ui * wi;
                ti[q][j] = ur * wi + ui * wr;
            }
        }
        for (int q = 0; q < p; ++q) {
            float* yr = outR + size_t(q) * G + j0;
            float* yi = outI + size_t(q) * G + j0;
            // Child 0 enters every output with root 1, so it is copied rather than multiplied.
            // Nodes from c[0] on have no live input in any child, because the limits do not grow
            // with q, and their outputs are zero.
            for (int j = 0; j < c[0]; ++j) {
                yr[j] = tr[0][j];
                yi[j] = ti[0][j];
            }
            for (int j = c[0]; j < cnt; ++j)
                yr[j] = yi[j] = 0.f;
            int t = 0;
            for (int jj = 1; jj < p; ++jj) {
                t += q;
                if (t >= p)
                    t -= p;
                const float r1r = rr[t], r1i = ri[t];
                const float* ar = tr[jj];
                const float* ai = ti[jj];
                for (int j = 0; j < c[jj]; ++j) {
                    yr[j] += ar[j] * r1r - ai[j] * r1i;
                    yi[j] += ar[j] * r1i + ai[j] * r1r;
                }
            }
        }
    }
}

// Combines the p consecutive sub-transforms of length m in one block into a transform of p · m
// values, in place. Step k touches only the elements k + q·m and reads them all before it writes,
// so no copy of the block is needed.
VOXTRI_WIDE
void ComplexFft::butterflyBlock(const Level& L, float* __restrict xr, float* __restrict xi) const
{
    const int p = L.p;
    const int m = L.m;
    const float* __restrict twr = L.twRe.data();
    const float* __restrict twi = L.twIm.data();
    if (p == 2) {
        const float* w1r = twr + m;
        const float* w1i = twi + m;
        float* ar = xr;
        float* ai = xi;
        float* br = xr + m;
        float* bi = xi + m;
        // The four (two) quarter blocks never overlap.
#pragma GCC ivdep
        for (int k = 0; k < m; ++k) {
            const float tr = br[k] * w1r[k] - bi[k] * w1i[k];
            const float ti = br[k] * w1i[k] + bi[k] * w1r[k];
            // Both parts of a are saved first, because the next two lines overwrite them while b's
            // outputs still need them.
            const float a0 = ar[k], a1 = ai[k];
            ar[k] = a0 + tr;
            ai[k] = a1 + ti;
            br[k] = a0 - tr;
            bi[k] = a1 - ti;
        }
    } else if (p == 4) {
        const float* w1r = twr + m;
        const float* w1i = twi + m;
        const float* w2r = twr + 2 * m;
        const float* w2i = twi + 2 * m;
        const float* w3r = twr + 3 * m;
        const float* w3i = twi + 3 * m;
        float* x0r = xr;
        float* x0i = xi;
        float* x1r = xr + m;
        float* x1i = xi + m;
        float* x2r = xr + 2 * m;
        float* x2i = xi + 2 * m;
        float* x3r = xr + 3 * m;
        float* x3i = xi + 3 * m;
#pragma GCC ivdep
        for (int k = 0; k < m; ++k) {
            const float a0r = x0r[k], a0i = x0i[k];
            const float a1r = x1r[k] * w1r[k] - x1i[k] * w1i[k];
            const float a1i = x1r[k] * w1i[k] + x1i[k] * w1r[k];
            const float a2r = x2r[k] * w2r[k] - x2i[k] * w2i[k];
            const float a2i = x2r[k] * w2i[k] + x2i[k] * w2r[k];
            const float a3r = x3r[k] * w3r[k] - x3i[k] * w3i[k];
            const float a3i = x3r[k] * w3i[k] + x3i[k] * w3r[k];
            // Sums and differences of children 0 and 2 and of children 1 and 3: two radix-2 passes
            // done in one.
            const float s02r = a0r + a2r, s02i = a0i + a2i;
            const float d02r = a0r - a2r, d02i = a0i - a2i;
            const float s13r = a1r + a3r, s13i = a1i + a3i;
            const float d13r = a1r - a3r, d13i = a1i - a3i;
            // −i·d13 = (d13i, −d13r)
            x0r[k] = s02r + s13r;
            x0i[k] = s02i + s13i;
            x1r[k] = d02r + d13i;
            x1i[k] = d02i + -d13r;
            x2r[k] = s02r - s13r;
            x2i[k] = s02i - s13i;
            x3r[k] = d02r - d13i;
            x3i[k] = d02i - -d13r;
        }
    } else if (p == 3 || p == 5) {
        // Unrolled forms of the general butterfly below, same operations in
        // the same order: s = t0 + t1·r((1q) mod p) + t2·r((2q) mod p) + …
        const float* rr = L.rootRe.data();
        const float* ri = L.rootIm.data();
        for (int k = 0; k < m; ++k) {
            float tr[5], ti[5];
            for (int q = 0; q < p; ++q) {
                const float ur = xr[k + q * m], ui = xi[k + q * m];
                const float wr = twr[size_t(q) * m + k], wi = twi[size_t(q) * m + k];
                tr[q] = ur * wr - ui * wi;
                ti[q] = ur * wi + ui * wr;
            }
// Adds child j times root t to the running sum. It expects sr, si, tr, ti, rr and ri in the scope
// where it is used.
#define VX_MAC(j, t)                                                                                             \
    sr += tr[j] * rr[t] - ti[j] * ri[t];                                                                         \
    si += tr[j] * ri[t] + ti[j] * rr[t];
            if (p == 3) {
                static const int idx[3][2] = {{0, 0}, {1, 2}, {2, 1}};
                for (int q = 0; q < 3; ++q) {
                    float sr = tr[0], si = ti[0];
                    VX_MAC(1, idx[q][0])
                    VX_MAC(2, idx[q][1])
                    xr[k + q * m] = sr;
                    xi[k + q * m] = si;
                }
            } else {
                static const int idx[5][4] = {{0, 0, 0, 0}, {1, 2, 3, 4}, {2, 4, 1, 3}, {3, 1, 4, 2}, {4, 3, 2, 1}};
                for (int q = 0; q < 5; ++q) {
                    float sr = tr[0], si = ti[0];
                    VX_MAC(1, idx[q][0])
                    VX_MAC(2, idx[q][1])
                    VX_MAC(3, idx[q][2])
                    VX_MAC(4, idx[q][3])
                    xr[k + q * m] = sr;
                    xi[k + q * m] = si;
                }
            }
#undef VX_MAC
        }
    } else {
        // As in nodeLevel, p may be too large for fixed arrays. All p products are stored before
        // the outputs overwrite the block.
        float* tr = L.scratchRe.data();
        float* ti = L.scratchIm.data();
        const float* rr = L.rootRe.data();
        const float* ri = L.rootIm.data();
        for (int k = 0; k < m; ++k) {
            for (int q = 0; q < p; ++q) {
                const float ur = xr[k + q * m], ui = xi[k + q * m];
                const float wr = twr[size_t(q) * m + k], wi = twi[size_t(q) * m + k];
                tr[q] = ur * wr - ui * wi;
                ti[q] = ur * wi + ui * wr;
            }
            for (int q = 0; q < p; ++q) {
                float sr = tr[0], si = ti[0];
                int t = 0;
                for (int j = 1; j < p; ++j) {
                    t += q;
                    if (t >= p)
                        t -= p;
                    sr += tr[j] * rr[t] - ti[j] * ri[t];
                    si += tr[j] * ri[t] + ti[j] * rr[t];
                }
                xr[k + q * m] = sr;
                xi[k + q * m] = si;
            }
        }
    }
}

// Builds the tables and buffers for real transforms of length n, or returns null for n below 1.
// The caller owns the result and releases it with rfftTableFree.
RfftTable* rfftTableCreate(int n)
{
    if (n < 1)
        return nullptr;
    auto* t = new RfftTable;
    t->n = n;
    const bool even = n % 2 == 0;
    const int cn = even ? n / 2 : n;
    t->core = new ComplexFft(cn);
    // post[k] is e^(-2πik/n), the factor that joins the spectra of the even and the odd samples.
    // Only the even-length paths read it.
    t->post.resize(n / 2 + 1);
    for (int k = 0; k <= n / 2; ++k) {
        const double a = -2.0 * M_PI * k / n;
        t->post[k] = cfloat(float(std::cos(a)), float(std::sin(a)));
    }
    t->postRe.resize(t->post.size());
    t->postIm.resize(t->post.size());
    for (size_t k = 0; k < t->post.size(); ++k) {
        t->postRe[k] = t->post[k].real();
        t->postIm[k] = t->post[k].imag();
    }
    t->bufA.resize(cn + 1);
    t->bufB.resize(cn + 1);
    // rfftBackward stores bins 0 to h as two arrays of h + 1 values in splitB, so 2h values would
    // be too few.
    t->splitA.resize(2 * size_t(cn) + 4);
    t->splitB.resize(2 * size_t(cn) + 4);
    return t;
}

void rfftTableFree(RfftTable* table)
{
    if (!table)
        return;
    // The table owns its core transform, so it goes first.
    delete table->core;
    delete table;
}

namespace {

// Even n: the packed half-length transform of in[0 … live·2) (the rest of
// the input zero), split into the even and odd halves.
VOXTRI_WIDE
void forwardEven(RfftTable* t, const float* in, float* out, int live)
{
    const int n = t->n;
    const float scale = 1.f / float(n);
    const int h = n / 2;
    float* ar = t->splitA.data();
    float* ai = ar + h;
    // Even samples become real parts and odd samples imaginary parts, so one transform of n / 2
    // points carries both.
    for (int j = 0; j < live; ++j) {
        ar[j] = in[2 * j] * scale;
        ai[j] = in[2 * j + 1] * scale;
    }
    // splitA may still hold data of an earlier call, and the transform counts on real zeros from
    // live on.
    for (int j = live; j < h; ++j)
        ar[j] = ai[j] = 0.f;
    float* zr = t->splitB.data();
    float* zi = zr + h;
    t->core->forwardSplitZeroTail(ar, ai, zr, zi, live);
    // Complex products written out as (ac − bd, ad + bc).
    out[0] = zr[0] + zi[0];
    // Bin 0 of the packed result has the sum of the even samples as its real part and of the odd
    // samples as its imaginary part. Adding them gives DC; their difference is the Nyquist bin,
    // stored last.
    out[n - 1] = zr[0] - zi[0];
    const float* postR = t->postRe.data();
    const float* postI = t->postIm.data();
    // Separates the two spectra through the symmetry of bins k and h - k: e belongs to the even
    // samples, o to the odd ones, and the bin is e + post[k] · o. For n = 4 and input 1, 2, 3, 4,
    // e = (-0.5, 0), o = (-0.5, 0) and post[1] = (0, -1) give (-0.5, 0.5), so out is 2.5, -0.5,
    // 0.5, -0.5.
    for (int k = 1; k < h; ++k) {
        const float ur = zr[k], ui = zi[k];
        const float cr = zr[h - k], ci = -zi[h - k];
        const float er = (ur + cr) * 0.5f, ei = (ui + ci) * 0.5f;
        const float dr = ur - cr, di = ui - ci;
        // o is d times -i/2, written as a full complex product.
        const float orr = dr * 0.f - di * -0.5f, oi = dr * -0.5f + di * 0.f;
        const float pr = postR[k], pi = postI[k];
        out[2 * k - 1] = er + (pr * orr - pi * oi);
        out[2 * k] = ei + (pr * oi + pi * orr);
    }
}

}  // namespace

// The output is packed as DC, then the real and imaginary parts of bins 1 upwards, and for even n
// the Nyquist bin in out[n - 1]. It has n values, like the input.
void rfftForward(RfftTable* t, const float* in, float* out)
{
    const int n = t->n;
    const float scale = 1.f / float(n);
    if (n == 1) {
        out[0] = in[0] * scale;
        return;
    }
    if (n % 2 == 0) {
        forwardEven(t, in, out, n / 2);
        return;
    }
    // An odd length cannot be packed into pairs, so the samples run through a full-length
    // transform with zero imaginary parts. The bins above n / 2 mirror the lower ones and are
    // dropped.
    cfloat* a = t->bufA.data();
    cfloat* z = t->bufB.data();
    for (int j = 0; j < n; ++j)
        a[j] = cfloat(in[j] * scale, 0.f);
    t->core->forward(a, z);
    out[0] = z[0].real();
    for (int k = 1; 2 * k < n; ++k) {
        out[2 * k - 1] = z[k].real();
        out[2 * k] = z[k].imag();
    }
}

// in has to be zero from n / 2 on. For n = 960 that leaves 240 live pairs; for n = 10 it leaves 3,
// the last one ending with in[5], which is zero. Odd n and n = 2 take the general path.
void rfftForwardZeroUpperHalf(RfftTable* t, const float* in, float* out)
{
    // Pairs (in[2j], in[2j+1]) that touch the lower half; with n/2 odd the
    // last pair's second value is one of the zeros, read as it stands.
    if (t->n % 2 == 0 && t->n > 2)
        forwardEven(t, in, out, (t->n / 2 + 1) / 2);
    else
        rfftForward(t, in, out);
}

// Inverse of rfftForward from the same packing, without scaling. Conjugating both the input and
// the output of a forward transform gives the inverse, so the forward twiddles serve here too; the
// minus signs on ai and on the odd outputs are these conjugations.
VOXTRI_WIDE
void rfftBackward(RfftTable* t, const float* in, float* out)
{
    const int n = t->n;
    if (n == 1) {
        out[0] = in[0];
        return;
    }
    cfloat* a = t->bufA.data();
    cfloat* z = t->bufB.data();
    if (n % 2 == 0) {
        const int h = n / 2;
        // Inverse via the forward transform of the conjugate; products
        // written out as (ac − bd, ad + bc).
        float* ar = t->splitA.data();
        float* ai = ar + h;
        // Bins 0..h as separate real and imaginary arrays (DC and Nyquist
        // have no imaginary part), so that the loop below reads bin h − k
        // from contiguous memory.
        float* br = t->splitB.data();
        float* bi = br + (h + 1);
        br[0] = in[0];
        bi[0] = 0.f;
        for (int k = 1; k < h; ++k) {
            br[k] = in[2 * k - 1];
            bi[k] = in[2 * k];
        }
        br[h] = in[n - 1];
        bi[h] = 0.f;
        const float* pr = t->postRe.data();
        const float* pi = t->postIm.data();
#pragma GCC ivdep
        // Undoes the joining step of forwardEven: e and o come from bins k and h - k, and the
        // conjugate of e + i·o is stored. k = 0 pairs DC with Nyquist, which is why br and bi
        // reach index h. No factor of 0.5 appears, because the forward scale is 1 / n while this
        // transform sums only n / 2 terms.
        for (int k = 0; k < h; ++k) {
            const float xr = br[k], xi = bi[k];
            const float cr = br[h - k], ci = -bi[h - k];
            const float er = xr + cr, ei = xi + ci;
            const float dr = xr - cr, di = xi - ci;
            const float wr = pr[k], wi = -pi[k];  // conj(post)
            const float orr = dr * wr - di * wi, oi = dr * wi + di * wr;
            const float jr = 0.f * orr - 1.f * oi, ji = 0.f * oi + 1.f * orr;  // i·o
            ar[k] = er + jr;
            ai[k] = -(ei + ji);
        }
        // splitB is reused for the result, which works only because ar and ai are complete and br
        // and bi are finished with.
        float* zr = t->splitB.data();
        float* zi = zr + h;
        t->core->forwardSplit(ar, ai, zr, zi);
        for (int j = 0; j < h; ++j) {
            out[2 * j] = zr[j];
            out[2 * j + 1] = -zi[j];
        }
    } else {
        // Rebuilds all n bins in conjugated form: bin k takes the conjugate of the stored value
        // and bin n - k the value itself. The result is real up to rounding, so only its real part
        // is kept.
        a[0] = cfloat(in[0], 0.f);
        for (int k = 1; 2 * k < n; ++k) {
            a[k] = cfloat(in[2 * k - 1], -in[2 * k]);
            a[n - k] = cfloat(in[2 * k - 1], in[2 * k]);
        }
        t->core->forward(a, z);
        for (int j = 0; j < n; ++j)
            out[j] = z[j].real();
    }
}

namespace {

// Built on the first call and then reused, so the tables for 960 are computed once for both
// functions below.
const ComplexFft& transform960()
{
    static const ComplexFft fft(960);
    return fft;
}

}  // namespace

// Divides the result by 960, while the split variant below returns the raw sums; a caller moving
// from one to the other has to account for that factor.
void complexTransform960(const cfloat* in, cfloat* out)
{
    const ComplexFft& fft = transform960();
    fft.forward(in, out);
    const float scale = 1.f / 960.f;
    for (int k = 0; k < 960; ++k)
        out[k] *= scale;
}

void complexTransform960Split(const float* inR, const float* inI, float* outR, float* outI)
{
    transform960().forwardSplit(inR, inI, outR, outI);
}

}  // namespace voxtri
