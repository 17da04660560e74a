/*
 * Removes the far signal's echo from the near signal with a partitioned frequency-domain adaptive
 * filter. Two filters run side by side: the background W adapts, the foreground produces the
 * output, and each is copied over the other when the statistics clearly favour it. A frame filters
 * first, then judges the filters, and last computes the error spectrum and step sizes that the
 * next frame's update uses. echoCancellerResidual afterwards turns the stored echo history into a
 * power spectrum.
 */
#include "echocanceller.h"

#include "sums.h"
#include "wide.h"
#include <algorithm>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <cmath>
#include <cstring>

namespace voxtri {

namespace {

// Layout: s[0] is the real DC value, then real and imaginary pairs, and s[n-1] the real Nyquist
// value. Adds to p, so the caller clears p first; n / 2 + 1 entries are written.
void powerSpectrumAccum(const float* s, float* p, int n)
{
    p[0] += s[0] * s[0];
    for (int k = 1; k < n / 2; ++k)
        p[k] += s[2 * k - 1] * s[2 * k - 1] + s[2 * k] * s[2 * k];
    p[n / 2] += s[n - 1] * s[n - 1];
}

// acc += a·b bin-wise in the half-complex layout.
void spectralMulAccumPlain(const float* a, const float* b, float* acc, int n)
{
    acc[0] += a[0] * b[0];
    for (int i = 1; i < n - 1; i += 2) {
        acc[i] += a[i] * b[i] - a[i + 1] * b[i + 1];
        acc[i + 1] += a[i + 1] * b[i] + a[i] * b[i + 1];
    }
    acc[n - 1] += a[n - 1] * b[n - 1];
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// Four bins per step: addsub gives (ar·br − ai·bi, ai·br + ar·bi), the same
// products and sums as the plain loop.
__attribute__((target("avx"))) void spectralMulAccumAvx(const float* a, const float* b, float* acc, int n)
{
    acc[0] += a[0] * b[0];
    int i = 1;
    // Stops before n - 1, because the last element is the lone Nyquist value and must not be
    // multiplied as half of a pair. Pairs that do not fill a vector go to the scalar loop.
    for (; i + 8 <= n - 1; i += 8) {
        const __m256 va = _mm256_loadu_ps(a + i);
        const __m256 vb = _mm256_loadu_ps(b + i);
        const __m256 bre = _mm256_moveldup_ps(vb);                 // br br
        const __m256 bim = _mm256_movehdup_ps(vb);                 // bi bi
        const __m256 swapped = _mm256_permute_ps(va, 0xB1);        // ai ar
        const __m256 t1 = _mm256_mul_ps(va, bre);                  // ar·br, ai·br
        const __m256 t2 = _mm256_mul_ps(swapped, bim);             // ai·bi, ar·bi
        const __m256 prod = _mm256_addsub_ps(t1, t2);              // −, +
        _mm256_storeu_ps(acc + i, _mm256_add_ps(_mm256_loadu_ps(acc + i), prod));
    }
    for (; i < n - 1; i += 2) {
        acc[i] += a[i] * b[i] - a[i + 1] * b[i + 1];
        acc[i + 1] += a[i + 1] * b[i] + a[i] * b[i + 1];
    }
    acc[n - 1] += a[n - 1] * b[n - 1];
}

void spectralMulAccum(const float* a, const float* b, float* acc, int n)
{
    // The processor is asked once, at the first call, and the answer is kept.
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx)
        spectralMulAccumAvx(a, b, acc, n);
    else
        spectralMulAccumPlain(a, b, acc, n);
}
#else
void spectralMulAccum(const float* a, const float* b, float* acc, int n)
{
    spectralMulAccumPlain(a, b, acc, n);
}
#endif

float sumSquares(const float* v, int n)
{
    float s = 0.f;
    for (int i = 0; i < n; ++i)
        s += v[i] * v[i];
    return s;
}

// Σ W_j² of every partition j, eight partitions at a time.
VOXTRI_WIDE
void partitionSumsOfSquares(const float* W, int M, int N, float* out)
{
    int j = 0;
    for (; j + 8 <= M; j += 8) {
        const float* rows[8];
        for (int c = 0; c < 8; ++c)
            rows[c] = W + size_t(j + c) * N;
        float s[8];
        sumsOfSquares(rows, N, s);
        for (int c = 0; c < 8; ++c)
            out[j + c] = s[c];
    }
    for (; j < M; ++j)
        out[j] = sumSquares(W + size_t(j) * N, N);
}

}  // namespace

// The caller owns the result and releases it with echoCancellerFree, which also accepts null.
EchoCanceller* echoCancellerCreate()
{
    auto* st = new EchoCanceller;
    const int F = st->frameSize, N = st->windowSize, M = st->partitionCount;
    st->sampleRate = 8000;
    st->specAverage = float(F) / float(st->sampleRate);
    st->beta0 = 2.f * float(F) / float(st->sampleRate);
    st->betaMax = float(F) / (2.f * float(st->sampleRate));
    st->e.assign(N, 0.f);
    st->x.assign(N, 0.f);
    // One slot more than there are partitions: the update in step 5 pairs partition j with the far
    // block one frame older than the one used for filtering.
    st->X.assign(size_t(M + 1) * N, 0.f);
    st->input.assign(F, 0.f);
    st->y.assign(N, 0.f);
    st->lastY.assign(N, 0.f);
    st->Y.assign(N, 0.f);
    st->E.assign(N, 0.f);
    st->phi.assign(N, 0.f);
    st->W.assign(size_t(M) * N, 0.f);
    st->foreground.assign(size_t(M) * N, 0.f);
    st->power.assign(F + 1, 0.f);
    st->power1.assign(F + 1, 1.f);
    st->wtmp.assign(N, 0.f);
    st->rf.assign(F + 1, 0.f);
    st->yf.assign(F + 1, 0.f);
    st->xf.assign(F + 1, 0.f);
    st->eh.assign(F + 1, 0.f);
    st->yh.assign(F + 1, 0.f);
    st->window.resize(N);
    for (int i = 0; i < N; ++i)
        st->window[i] = float(0.5 - 0.5 * std::cos(2.0 * M_PI * i / N));
    st->prop.resize(M);
    st->prop[0] = 0.7f;
    float sum = st->prop[0];
    // Early partitions get larger steps, falling by exp(-2.4 / M) each. The weights are then
    // scaled to a sum of 0.8, so the starting 0.7 cancels out. Step 4 replaces them after
    // convergence.
    const float decay = float(std::exp(-2.4 / M));
    for (int j = 1; j < M; ++j) {
        st->prop[j] = st->prop[j - 1] * decay;
        sum += st->prop[j];
    }
    for (int j = 0; j < M; ++j)
        st->prop[j] = 0.8f * st->prop[j] / sum;
    st->partitionEnergy.assign(M, 0.f);
    st->fft = rfftTableCreate(N);
    // Matches the zeroed X: a slot without data counts as silent and is skipped.
    std::fill(st->silentBlock, st->silentBlock + M + 1, uint8_t(1));
    return st;
}

void echoCancellerFree(EchoCanceller* st)
{
    if (!st)
        return;
    rfftTableFree(st->fft);
    delete st;
}

// Forgets both filters, the signal history and the convergence state. The partition weights, the
// window, the transform tables and the counter behind the periodic reset stay as they are.
void echoCancellerReset(EchoCanceller* st)
{
    const int F = st->frameSize;
    std::fill(st->W.begin(), st->W.end(), 0.f);
    std::fill(st->foreground.begin(), st->foreground.end(), 0.f);
    std::fill(st->X.begin(), st->X.end(), 0.f);
    st->xHead = 0;
    // The flags describe the slots of X and must be reset together with them.
    std::fill(st->silentBlock, st->silentBlock + st->partitionCount + 1, uint8_t(1));
    // Zero filters already satisfy the constraint, so no projection is pending.
    std::fill(st->unconstrained, st->unconstrained + 64, uint8_t(0));
    std::fill(st->foregroundUnconstrained, st->foregroundUnconstrained + 64, uint8_t(0));
    st->constraintPhase = 0;
    std::fill(st->x.begin(), st->x.end(), 0.f);
    std::fill(st->E.begin(), st->E.end(), 0.f);
    st->notchMem[0] = st->notchMem[1] = 0.f;
    std::fill(st->power.begin(), st->power.end(), 0.f);
    std::fill(st->eh.begin(), st->eh.end(), 0.f);
    std::fill(st->yh.begin(), st->yh.end(), 0.f);
    std::fill(st->lastY.begin(), st->lastY.begin() + F, 0.f);
    std::fill(st->power1.begin(), st->power1.end(), 1.f);
    st->pey = st->pyy = 1.f;
    st->adapted = 0;
    st->screwedUp = 0;
    st->sumAdapt = 0.f;
    st->davg1 = st->davg2 = st->dvar1 = st->dvar2 = 0.f;
}

// near, far and out each hold F samples. near is read in full in step 1 and far in step 2, before
// out is written in step 13. The partition count may not exceed 64, the size of the local arrays.
VOXTRI_WIDE
void echoCancellerProcess(EchoCanceller* st, const float* near, const float* far, float* out)
{
    const int F = st->frameSize, N = st->windowSize, M = st->partitionCount;
    float* e = st->e.data();
    float* x = st->x.data();
    float* X = st->X.data();
    float* in = st->input.data();
    float* y = st->y.data();
    float* Yv = st->Y.data();
    float* W = st->W.data();
    float* fg = st->foreground.data();
    const float* win = st->window.data();
    auto farBlock = [st](int j) { return echoCancellerFarSpectrum(st, j); };

    // 1. DC notch of the near end.
    {
        const float r = st->notchRadius;
        const float den2 = r * r + 0.7f * (1.f - r) * (1.f - r);
        float m0 = st->notchMem[0], m1 = st->notchMem[1];
        for (int i = 0; i < F; ++i) {
            const float v = near[i];
            const float t = m0 + v;
            // The numerator is r times a double zero at frequency 0, so a constant offset dies out
            // completely. notchMem carries the filter across frames; without it each frame would
            // start with a transient.
            m0 = m1 + 2.f * (r * t - v);
            m1 = v - den2 * t;
            in[i] = r * t;
        }
        st->notchMem[0] = m0;
        st->notchMem[1] = m1;
    }
    const float Sdd = sumSquares(in, F);

    // 2. Far-end history and spectra.
    for (int i = 0; i < F; ++i) {
        x[i] = x[F + i];
        x[F + i] = far[i];
    }
    // The head runs backwards, so block j lies j slots after it, modulo M + 1. With M 4 and head 0
    // the new frame takes slot 4, the previous one stays in slot 0, and no spectrum is moved.
    st->xHead = st->xHead == 0 ? M : st->xHead - 1;  // the oldest slot takes the new frame
    float* X0 = X + size_t(st->xHead) * N;
    rfftForward(st->fft, x, X0);
    // The flags, unlike the spectra, are ordered by age and do shift, so silent[j] belongs to
    // block j.
    std::memmove(st->silentBlock + 1, st->silentBlock, size_t(M));
    st->silentBlock[0] = std::all_of(X0, X0 + N, [](float v) { return v == 0.f; }) ? 1 : 0;
    const uint8_t* silent = st->silentBlock;
    float Sxx = sumSquares(x + F, F);

    // 3. Foreground output.
    std::fill(Yv, Yv + N, 0.f);
    // Sums start at +0 and never become −0, so skipped zero products leave
    // them as they are.
    for (int j = 0; j < M; ++j)
        if (!silent[j])
            spectralMulAccum(farBlock(j), fg + size_t(j) * N, Yv, N);
    // Only the second half of the inverse transform is free of wrap-around. It stays in e[F..] as
    // the foreground echo until step 13, while the first half is reused for the error.
    rfftBackward(st->fft, Yv, e);
    for (int i = 0; i < F; ++i)
        e[i] = in[i] - e[F + i];
    const float Sff = sumSquares(e, F);

    // 4. Partition weights follow the filter once converged.
    if (st->adapted) {
        float pmax = 1.f;
        std::vector<float>& p = st->prop;
        float psum = 1.f;
        float pj[64];
        partitionSumsOfSquares(W, M, N, pj);
        for (int j = 0; j < M; ++j) {
            pj[j] = std::sqrt(1.f + pj[j]);
            pmax = std::max(pmax, pj[j]);
        }
        for (int j = 0; j < M; ++j) {
            // A tenth of the largest norm goes to each partition, so those with small coefficients
            // keep learning. The weights together stay below 0.99.
            pj[j] += 0.1f * pmax;
            psum += pj[j];
        }
        for (int j = 0; j < M; ++j)
            p[j] = 0.99f * pj[j] / psum;
    }

    // 5. Gradient of the background filter.
    float* phi = st->phi.data();
    const float* E = st->E.data();
    const float* p1 = st->power1.data();
    // Partitions whose gradient is zero (silent far-end block, zero step or
    // error) keep their filter, which is already constrained.
    bool moved[64];
    for (int j = M - 1; j >= 0; --j) {
        // A silent block gives a zero gradient whatever the step sizes.
        moved[j] = false;
        if (silent[j + 1])
            continue;
        // E and power1 were computed at the end of the previous call. The history has advanced by
        // one since, so the matching far block is j + 1; using j would correlate the error with
        // the wrong frame.
        const float* Xj = farBlock(j + 1);
        const float pr = st->prop[j];
        phi[0] = pr * p1[0] * Xj[0] * E[0];
        for (int k = 1; k < F; ++k) {
            const float w = pr * p1[k];
            const float xr = Xj[2 * k - 1], xi = Xj[2 * k];
            const float er = E[2 * k - 1], ei = E[2 * k];
            // Conjugate of the far spectrum times the error, scaled by the bin's step size and the
            // partition's weight.
            phi[2 * k - 1] = w * (xr * er + xi * ei);
            phi[2 * k] = w * (xr * ei - xi * er);
        }
        phi[N - 1] = pr * p1[F] * Xj[N - 1] * E[N - 1];
        float* Wj = W + size_t(j) * N;
        // The step's bits without the sign, ORed: only ±0 everywhere leaves
        // the filter as it was (a NaN counts as a change). Integer lanes, so
        // that the loop runs across vector registers.
        uint32_t changed = 0;
        for (int i = 0; i < N; ++i) {
            Wj[i] += phi[i];
            uint32_t bits;
            std::memcpy(&bits, &phi[i], sizeof(bits));
            changed |= bits & 0x7fffffffu;
        }
        moved[j] = changed != 0;
    }

    // 6. Energy of each partition in 750..1475 Hz.
    for (int j = 0; j < M; ++j) {
        const float* Wj = W + size_t(j) * N;
        float s = 0.f;
        for (int k = 30; k < 60; ++k)
            s += Wj[2 * k - 1] * Wj[2 * k - 1] + Wj[2 * k] * Wj[2 * k];
        // Mean over the 30 bins, which echoAnalysis multiplies with far band powers. It is taken
        // before steps 11 and 12, so a backtrack or reset in this frame shows only in the next
        // one.
        st->partitionEnergy[j] = s * (1.f / 30.f);
    }

    // 7. Constraint: each partition keeps F taps. Projecting a constrained
    // filter gives it back, so a partition not moved since its last
    // projection is skipped; the others are projected in their turn.
    float* wtmp = st->wtmp.data();
    const int stride = EchoCanceller::kConstraintStride;
    for (int j = 0; j < M; ++j) {
        if (moved[j])
            st->unconstrained[j] = 1;
        // The first partitions are projected whenever they have moved, the others in rotation: if
        // the stride were 4 and the phase 1, partition 7 would be due, as 8 divides by 4. Until
        // its turn the flag stays set, so the pending projection is not lost.
        if (!st->unconstrained[j]
            || (j >= EchoCanceller::kEveryFrameConstrained && (st->constraintPhase + j) % stride != 0))
            continue;
        float* Wj = W + size_t(j) * N;
        rfftBackward(st->fft, Wj, wtmp);
        // Clearing the second half of the impulse response keeps the product of spectra a linear
        // convolution in the output half. Left in place, those taps would wrap around into it.
        std::fill(wtmp + F, wtmp + N, 0.f);
        rfftForwardZeroUpperHalf(st->fft, wtmp, Wj);
        st->unconstrained[j] = 0;
    }
    st->constraintPhase = (st->constraintPhase + 1) % stride;

    // 8.
    std::fill(st->rf.begin(), st->rf.end(), 0.f);
    std::fill(st->yf.begin(), st->yf.end(), 0.f);
    std::fill(st->xf.begin(), st->xf.end(), 0.f);

    // 9. Background output.
    std::fill(Yv, Yv + N, 0.f);
    for (int j = 0; j < M; ++j)
        if (!silent[j])
            spectralMulAccum(farBlock(j), W + size_t(j) * N, Yv, N);
    rfftBackward(st->fft, Yv, y);
    for (int i = 0; i < F; ++i)
        e[i] = e[F + i] - y[F + i];
    // e briefly holds the foreground echo minus the background echo. Its energy, plus 10, scales
    // the tests below, so two nearly equal filters need only a small gain to be told apart.
    const float Dbf = 10.f + sumSquares(e, F);
    for (int i = 0; i < F; ++i)
        e[i] = in[i] - y[F + i];
    float See = sumSquares(e, F);

    // 10. Two-path statistics.
    const float D = Sff - See;
    st->davg1 = 0.6f * st->davg1 + 0.4f * D;
    st->davg2 = 0.85f * st->davg2 + 0.15f * D;
    // The factors are squares of those above, 0.36 from 0.6 and 0.16 from 0.4, so dvar can be
    // compared with davg squared.
    st->dvar1 = 0.36f * st->dvar1 + 0.16f * Sff * Dbf;
    st->dvar2 = 0.7225f * st->dvar2 + 0.0225f * Sff * Dbf;

    // 11. Foreground update or background backtrack.
    if (D * std::fabs(D) > Sff * Dbf || st->davg1 * std::fabs(st->davg1) > 0.5f * st->dvar1
        || st->davg2 * std::fabs(st->davg2) > 0.25f * st->dvar2) {
        st->davg1 = st->davg2 = st->dvar1 = st->dvar2 = 0.f;
        st->noUpdateCount = 0;
        st->backtrackBlocked = 0;
        std::copy(st->W.begin(), st->W.end(), st->foreground.begin());
        // The pending projections travel with the coefficients, or a later backtrack would restore
        // a filter with wrong flags.
        std::copy(st->unconstrained, st->unconstrained + 64, st->foregroundUnconstrained);
        // Fades from the old foreground echo to the background's. The two window halves add up to
        // 1 at each sample, so the filter change causes no step in the output.
        for (int i = 0; i < F; ++i)
            e[F + i] = win[F + i] * e[F + i] + win[i] * y[F + i];
    } else {
        st->noUpdateCount += 1;
        // Going back demands more than going forward: with Sff 1000 and Dbf 50, D must lie below
        // about -447 in a single frame.
        if (!st->backtrackBlocked
            && (-D * std::fabs(D) > 4.f * Sff * Dbf || -st->davg1 * std::fabs(st->davg1) > 4.f * st->dvar1
                || -st->davg2 * std::fabs(st->davg2) > 4.f * st->dvar2)) {
            std::copy(st->foreground.begin(), st->foreground.end(), st->W.begin());
            std::copy(st->foregroundUnconstrained, st->foregroundUnconstrained + 64, st->unconstrained);
            // y, the error and See must now describe the restored filter, because the gradient and
            // the leakage statistics are built from them.
            for (int i = 0; i < F; ++i)
                y[F + i] = e[F + i];
            for (int i = 0; i < F; ++i)
                e[i] = in[i] - y[F + i];
            See = Sff;
            st->davg1 = st->davg2 = st->dvar1 = st->dvar2 = 0.f;
        }
    }

    // 12. Periodic background reset.
    st->sinceResetCount += 1;
    // Restarts the background after a long time, and only while the foreground removes most of the
    // near energy and can carry the output.
    if (st->sinceResetCount > 360000 && st->noUpdateCount > 3 && Sdd > 6.f * Sff) {
        st->sinceResetCount = 0;
        // The emptied filter is worse at first and would be overwritten by the foreground at once.
        // The block lasts until the background is next promoted.
        st->backtrackBlocked = 1;
        std::fill(st->W.begin(), st->W.end(), 0.f);
        std::fill(st->unconstrained, st->unconstrained + 64, uint8_t(0));
    }

    // 13. Output and the whole-number echo history.
    float* lastY = st->lastY.data();
    for (int i = 0; i < F; ++i)
        lastY[i] = lastY[F + i];
    for (int i = 0; i < F; ++i) {
        const float v = e[F + i];
        out[i] = in[i] - v;
        float w;
        // The history is rounded and limited to the 16-bit range, for example 12.5 to 13 and 40000
        // to 32767. The output itself is computed from the unrounded value.
        if (v < -32767.5f)
            w = -32768.f;
        else if (v > 32766.5f)
            w = 32767.f;
        else
            w = std::floor(v + 0.5f);
        lastY[F + i] = w;
    }

    // 14. Error spectrum for the next gradient.
    float Sey = 0.f, Syy = 0.f;
    for (int i = 0; i < F; ++i) {
        // Moves the error to the second half and zeroes the first, the form the gradient needs.
        // This overwrites the echo in e[F..], so the output must already be written.
        e[F + i] = e[i];
        e[i] = 0.f;
    }
    for (int i = 0; i < F; ++i) {
        Sey += e[F + i] * y[F + i];
        Syy += y[F + i] * y[F + i];
    }
    rfftForward(st->fft, e, st->E.data());
    std::fill(y, y + F, 0.f);
    rfftForward(st->fft, y, Yv);
    powerSpectrumAccum(st->E.data(), st->rf.data(), N);
    powerSpectrumAccum(Yv, st->yf.data(), N);

    // 15. Sanity.
    if (!(Syy >= 0.f && Sxx >= 0.f && See >= 0.f)) {
        st->screwedUp += 50;
        std::fill(out, out + F, 0.f);
    } else if (Sff > Sdd + float(N) * 10000.f) {
        st->screwedUp += 1;
    } else {
        st->screwedUp = 0;
    }
    if (st->screwedUp >= 50) {
        echoCancellerReset(st);
        return;
    }

    // 16.
    See = std::max(See, float(N) * 100.f);
    Sxx += sumSquares(x + F, F);
    powerSpectrumAccum(X0, st->xf.data(), N);

    // 17. Far-end power.
    const float ss = 0.35f / float(M);
    for (int k = 0; k <= F; ++k)
        st->power[k] = (1.f - ss) * st->power[k] + 1.f + ss * st->xf[k];

    // 18. Leakage statistics.
    float pe = 1.f, py = 1.f;
    for (int k = F; k >= 0; --k) {
        // Deviations are taken from the old means, before those are updated. pe gathers how error
        // and echo power vary together, py how the echo power varies; their quotient measures how
        // much echo leaks through.
        const float a = st->rf[k] - st->eh[k];
        const float b = st->yf[k] - st->yh[k];
        pe += a * b;
        py += b * b;
        st->eh[k] = (1.f - st->specAverage) * st->eh[k] + st->specAverage * st->rf[k];
        st->yh[k] = (1.f - st->specAverage) * st->yh[k] + st->specAverage * st->yf[k];
    }

    // 19.
    py = std::sqrt(py);
    pe = pe / py;
    // The averages move faster the more echo there is relative to the error, and betaMax caps the
    // rate. In far silence Syy is near 0 and the estimate holds.
    const float alpha = std::min(st->beta0 * Syy, st->betaMax * See) / See;
    st->pey = (1.f - alpha) * st->pey + alpha * pe;
    st->pyy = (1.f - alpha) * st->pyy + alpha * py;
    st->pyy = std::max(st->pyy, 1.f);
    // These limits keep leakEstimate between 0.005 and 1: at pyy 200, pey is at least 1. The order
    // matters, since pyy has to be final first.
    st->pey = std::max(st->pey, 0.005f * st->pyy);
    st->pey = std::min(st->pey, st->pyy);
    st->leakEstimate = st->pey / st->pyy;

    // 20. Residual-to-error ratio.
    float RER = (0.0001f * Sxx + 3.f * st->leakEstimate * Syy) / See;
    // Error that correlates with the echo must be leftover echo, so the squared correlation serves
    // as a lower bound. The cap of 0.5 keeps loud near talk from being treated as mostly echo.
    RER = std::max(RER, Sey * Sey / (1.f + See * Syy));
    RER = std::min(RER, 0.5f);

    // 21. Convergence.
    if (!st->adapted) {
        // sumAdapt grows by at most 0.25 per frame, so with 12 partitions at least 49 frames with
        // a loud far end are needed.
        if (st->sumAdapt > float(M) && st->leakEstimate * Syy > 0.03f * Syy) {
            st->adapted = 1;
        } else {
            float rate = 0.f;
            // Until then all bins share one rate, which is 0 when the far end is weak, so the
            // filter does not learn from near sound alone.
            if (Sxx > float(N) * 1000.f)
                rate = std::min(0.25f * Sxx, 0.25f * See) / See;
            for (int k = 0; k <= F; ++k)
                st->power1[k] = rate / (st->power[k] + 10.f);
            st->sumAdapt += rate;
            return;
        }
    }

    // 22. Adapted step sizes.
    for (int k = 0; k <= F; ++k) {
        const float ek = st->rf[k] + 1.f;
        // Estimated residual echo in the bin, at most half of the error. With ek 1000, yf 2000,
        // leak 0.1, RER 0.2 and power 990, r is 200 before and after mixing, and the step is 200 /
        // (1000 * 1000) = 0.0002. Bins full of near talk thus adapt slowly.
        float r = std::min(st->leakEstimate * st->yf[k], 0.5f * ek);
        r = 0.7f * r + 0.3f * RER * ek;
        st->power1[k] = r / (ek * (st->power[k] + 10.f));
    }
}

// Call after echoCancellerProcess, so that lastY includes the current frame. The power of the
// windowed two-frame history fills F + 1 bins.
void echoCancellerResidual(EchoCanceller* st, float* residual)
{
    const int F = st->frameSize, N = st->windowSize;
    float* y = st->y.data();
    // y and Y serve as scratch, which the next process call rebuilds. Until then Y holds this
    // windowed spectrum, and echoAnalysis reads whatever was left there.
    for (int i = 0; i < N; ++i)
        y[i] = st->window[i] * st->lastY[i];
    rfftForward(st->fft, y, st->Y.data());
    std::fill(residual, residual + F + 1, 0.f);
    powerSpectrumAccum(st->Y.data(), residual, N);
}

}  // namespace voxtri
