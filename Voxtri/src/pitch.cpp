/*
 * Estimates the pitch period and gain of a 1728-sample history, working at half rate.
 * pitchAnalysis drives the steps: the history is low-passed, halved and whitened, the strongest
 * lag is searched, and removeDoubling then tests fractions of that period and refines the result.
 * The search yields an offset into the history rather than a period, so it is subtracted from
 * kPitchMaxPeriod before the last step. The previous period and gain come from the caller and only
 * lower the bar for candidates near that period; nothing is kept between calls.
 */
#include "pitch.h"

#include "sums.h"
#include "wide.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>

namespace voxtri {

namespace {

// Every lag sums its products in order; the loop runs across lags.
VOXTRI_WIDE
void crossCorrelation(const float* x, const float* y, float* __restrict xc, int len, int lags)
{
    // Blocks of 32 lags keep their sums in four vector registers over all
    // of x; every sum still adds its products in order of j.
    typedef float Lags8 __attribute__((vector_size(32)));
    // xc[i] is the sum of x[j] * y[j + i], so y must hold len + lags - 1 values. Of the 147 lags
    // of the coarse search, the blocks cover 0 to 127 and the loops after them the other 19.
    int i0 = 0;
    for (; i0 + 32 <= lags; i0 += 32) {
        Lags8 a0 = {}, a1 = {}, a2 = {}, a3 = {};
        for (int j = 0; j < len; ++j) {
            const float xj = x[j];
            Lags8 y0, y1, y2, y3;
            std::memcpy(&y0, y + j + i0, sizeof(y0));
            std::memcpy(&y1, y + j + i0 + 8, sizeof(y1));
            std::memcpy(&y2, y + j + i0 + 16, sizeof(y2));
            std::memcpy(&y3, y + j + i0 + 24, sizeof(y3));
            a0 += xj * y0;
            a1 += xj * y1;
            a2 += xj * y2;
            a3 += xj * y3;
        }
        std::memcpy(xc + i0, &a0, sizeof(a0));
        std::memcpy(xc + i0 + 8, &a1, sizeof(a1));
        std::memcpy(xc + i0 + 16, &a2, sizeof(a2));
        std::memcpy(xc + i0 + 24, &a3, sizeof(a3));
    }
    for (int i = i0; i < lags; ++i)
        xc[i] = 0.f;
    for (int j = 0; j < len; ++j) {
        const float xj = x[j];
        const float* yj = y + j;
        for (int i = i0; i < lags; ++i)
            xc[i] += xj * yj[i];
    }
}

// Keeps the two lags with the largest xc² / syy, where syy is one plus the energy of the len
// samples from y[i]. Only positive correlations count; with none, best stays {0, 1}.
void findBestPitch(const float* xc, const float* y, int len, int maxPitch, int* best)
{
    float syy = 1.f;
    float bestNum[2] = {-1.f, -1.f};
    float bestDen[2] = {0.f, 0.f};
    best[0] = 0;
    best[1] = 1;
    for (int j = 0; j < len; ++j)
        syy += y[j] * y[j];
    for (int i = 0; i < maxPitch; ++i) {
        if (xc[i] > 0.f) {
            // Scaling before squaring keeps large correlations finite: 1e20 squared would overflow
            // a float, 1e8 squared does not.
            float v = xc[i] * 1e-12f;
            const float num = v * v;
            // The ratios are compared by cross-multiplying. The starting values -1 and 0 turn the
            // test into 0 > -syy, so the first positive lag is taken whatever its size.
            if (num * bestDen[1] > bestNum[1] * syy) {
                if (num * bestDen[0] > bestNum[0] * syy) {
                    bestNum[1] = bestNum[0];
                    bestDen[1] = bestDen[0];
                    best[1] = best[0];
                    bestNum[0] = num;
                    bestDen[0] = syy;
                    best[0] = i;
                } else {
                    bestNum[1] = num;
                    bestDen[1] = syy;
                    best[1] = i;
                }
            }
        }
        // Slides the energy window by one sample; the floor after it keeps rounding from driving
        // the divisor to zero or below.
        syy += y[i + len] * y[i + len] - y[i] * y[i];
        syy = std::max(1.f, syy);
    }
}

float pitchGain(float xy, float xx, float yy)
{
    return xy / std::sqrt(1.f + xx * yy);
}

// Levinson recursion of order p; stops once the error is 30 dB down.
void lpcFromAutocorrelation(float* lpc, const float* ac, int p)
{
    float error = ac[0];
    for (int i = 0; i < p; ++i)
        lpc[i] = 0.f;
    if (ac[0] == 0.f)
        return;
    for (int i = 0; i < p; ++i) {
        float rr = 0.f;
        for (int j = 0; j < i; ++j)
            rr += lpc[j] * ac[i - j];
        rr += ac[i + 1];
        const float r = -rr / error;
        lpc[i] = r;
        // Updates the coefficients in pairs from both ends, reading a and b before either is
        // written. For odd i the middle one pairs with itself and gets the same value twice.
        for (int j = 0; j < (i + 1) >> 1; ++j) {
            const float a = lpc[j];
            const float b = lpc[i - 1 - j];
            lpc[j] = a + r * b;
            lpc[i - 1 - j] = b + r * a;
        }
        error = error - r * r * error;
        if (error < 0.001f * ac[0])
            break;
    }
}

}  // namespace

VOXTRI_WIDE
void pitchDownsample(const float* x, float* y)
{
    constexpr int len = kPitchBufSize / 2;
    for (int i = 1; i < len; ++i)
        y[i] = 0.5f * (0.5f * (x[2 * i - 1] + x[2 * i + 1]) + x[2 * i]);
    y[0] = 0.5f * (0.5f * x[1] + x[0]);
    // Autocorrelation at lags 0..4, each lag summed from i = lag upwards.
    float ac[5] = {};
    for (int i = 0; i < 4; ++i)
        for (int lag = 0; lag <= i; ++lag)
            ac[lag] += y[i] * y[i - lag];
    for (int i = 4; i < len; ++i)
        for (int lag = 0; lag <= 4; ++lag)
            ac[lag] += y[i] * y[i - lag];
    ac[0] *= 1.0001f;
    for (int i = 1; i <= 4; ++i)
        ac[i] -= ac[i] * (0.008f * float(i)) * (0.008f * float(i));
    float lpc[4];
    lpcFromAutocorrelation(lpc, ac, 4);
    float tmp = 1.f;
    // Scales coefficient i by 0.9 to the power i + 1, down to 0.6561 for the last, which softens
    // the whitening.
    for (int i = 0; i < 4; ++i) {
        tmp *= 0.9f;
        lpc[i] *= tmp;
    }
    const float c1 = 0.8f;
    // The product of the prediction filter and 1 + 0.8·z^-1, which leaves five taps after the
    // leading 1.
    const float c[5] = {lpc[0] + c1, lpc[1] + c1 * lpc[0], lpc[2] + c1 * lpc[1], lpc[3] + c1 * lpc[2], c1 * lpc[3]};
    // y[i] += Σ c[k]·y_old[i−1−k], history before the first sample zero; the
    // old values are kept in a copy so the loop runs across samples.
    float old[5 + kPitchBufSize / 2];
    for (int k = 0; k < 5; ++k)
        old[k] = 0.f;
    for (int i = 0; i < len; ++i)
        old[5 + i] = y[i];
    for (int i = 0; i < len; ++i) {
        float acc = old[5 + i];
        acc += c[0] * old[4 + i];
        acc += c[1] * old[3 + i];
        acc += c[2] * old[2 + i];
        acc += c[3] * old[1 + i];
        acc += c[4] * old[i];
        y[i] = acc;
    }
}

VOXTRI_WIDE
void pitchSearch(const float* xLp, const float* y, int len, int maxPitch, int* pitch)
{
    const int lag = len + maxPitch;
    // Sized for the estimator's use (len 960, maxPitch 588).
    float x4[kPitchFrame / 4] = {}, y4[(kPitchFrame + kPitchMaxPeriod) / 4] = {}, xc[kPitchMaxPeriod / 2] = {};
    if (len > kPitchFrame || maxPitch > kPitchMaxPeriod) {
        *pitch = 0;
        return;
    }
    // Takes every second sample of the already halved signal, so a coarse lag spans 4 input
    // samples and a fine lag 2.
    for (int j = 0; j < len >> 2; ++j)
        x4[j] = xLp[2 * j];
    for (int j = 0; j < lag >> 2; ++j)
        y4[j] = y[2 * j];
    int best[2];
    crossCorrelation(x4, y4, xc, len >> 2, maxPitch >> 2);
    findBestPitch(xc, y4, len >> 2, maxPitch >> 2, best);
    // Fine search only near the two coarse candidates; their lags' sums
    // run together.
    int lags[kPitchMaxPeriod / 2];
    int count = 0;
    // A coarse lag doubles on the finer grid, so at most five lags around each candidate are
    // summed. The others stay at 0 and cannot win, as findBestPitch wants positive values.
    for (int i = 0; i < maxPitch >> 1; ++i) {
        xc[i] = 0.f;
        if (std::abs(i - 2 * best[0]) <= 2 || std::abs(i - 2 * best[1]) <= 2)
            lags[count++] = i;
    }
    const float* ys[kPitchMaxPeriod / 2];
    float sums[kPitchMaxPeriod / 2];
    for (int c = 0; c < count; ++c)
        ys[c] = y + lags[c];
    innerProductsMany(xLp, ys, count, len >> 1, sums);
    for (int c = 0; c < count; ++c)
        xc[lags[c]] = std::max(-1.f, sums[c]);
    findBestPitch(xc, y, len >> 1, maxPitch >> 1, best);
    int offset = 0;
    if (best[0] > 0 && best[0] < (maxPitch >> 1) - 1) {
        const float a = xc[best[0] - 1], b = xc[best[0]], c = xc[best[0] + 1];
        if (c - a > 0.7f * (b - a))
            offset = 1;
        else if (a - c > 0.7f * (b - c))
            offset = -1;
    }
    *pitch = 2 * best[0] - offset;
}

VOXTRI_WIDE
float removeDoubling(float* x, int maxPeriod, int minPeriod, int n, int* t0Out, int prevPeriod, float prevGain)
{
    static const int secondCheck[16] = {0, 0, 3, 2, 3, 2, 5, 2, 3, 2, 3, 2, 5, 2, 3, 2};
    const int minPeriod0 = minPeriod;
    maxPeriod /= 2;
    minPeriod /= 2;
    *t0Out /= 2;
    prevPeriod /= 2;
    n /= 2;
    // x moves to the current block, all lengths now being in half-rate samples, so x - T reaches
    // back into the history and x - maxPeriod is the start of the buffer.
    x += maxPeriod;
    // Held below maxPeriod because the refinement at the end also reads lag T + 1.
    if (*t0Out >= maxPeriod)
        *t0Out = maxPeriod - 1;
    int T = *t0Out;
    const int T0 = *t0Out;
    float yyLookup[kPitchMaxPeriod / 2 + 1];
    if (maxPeriod > kPitchMaxPeriod / 2)
        return 0.f;
    float xx, xy;
    {
        const float* ys[2] = {x, x - T0};
        float sums[2];
        innerProducts(x, ys, n, sums);
        xx = sums[0];
        xy = sums[1];
    }
    yyLookup[0] = xx;
    float yy = xx;
    // yyLookup[i] is the energy of the n samples from x - i, got by adding the new first sample
    // and dropping the old last one. Only the stored value is clamped, not the running sum.
    for (int i = 1; i <= maxPeriod; ++i) {
        yy = yy + x[-i] * x[-i] - x[n - i] * x[n - i];
        yyLookup[i] = std::max(0.f, yy);
    }
    yy = yyLookup[T0];
    float bestXy = xy, bestYy = yy;
    const float g0 = pitchGain(xy, xx, yy);
    float g = g0;
    // The candidate periods T0/k and their second checks depend on T0
    // alone: all their correlations are summed together first.
    int periods[16][2];
    int kEnd = 2;
    for (int k = 2; k <= 15; ++k) {
        // T0 / k rounded to nearest: T0 = 200 gives 67 for k = 3. Periods shrink as k grows, so
        // the first one below minPeriod ends the list; with a minimum of 30 that is k = 7, giving
        // 29.
        const int T1 = (2 * T0 + k) / (2 * k);
        if (T1 < minPeriod)
            break;
        // A real period also correlates at its multiples, so each candidate is checked at a second
        // one: 3/2 of T0 for k = 2 (T0 itself if that is too long), otherwise secondCheck[k] / k
        // of T0. For T0 = 200 and k = 3 that is 133.
        int T1b;
        if (k == 2)
            T1b = T1 + T0 > maxPeriod ? T0 : T0 + T1;
        else
            T1b = (2 * secondCheck[k] * T0 + k) / (2 * k);
        periods[k][0] = T1;
        periods[k][1] = T1b;
        kEnd = k + 1;
    }
    const float* lagged[28];
    float xyPairs[28];
    for (int k = 2; k < kEnd; ++k) {
        lagged[2 * (k - 2)] = x - periods[k][0];
        lagged[2 * (k - 2) + 1] = x - periods[k][1];
    }
    innerProductsMany(x, lagged, 2 * (kEnd - 2), n, xyPairs);
    for (int k = 2; k < kEnd; ++k) {
        const int T1 = periods[k][0];
        const int T1b = periods[k][1];
        const float xy1 = 0.5f * (xyPairs[2 * (k - 2)] + xyPairs[2 * (k - 2) + 1]);
        const float yy1 = 0.5f * (yyLookup[T1] + yyLookup[T1b]);
        const float g1 = pitchGain(xy1, xx, yy1);
        float cont;
        if (std::abs(T1 - prevPeriod) <= 1)
            cont = prevGain;
        else if (std::abs(T1 - prevPeriod) <= 2 && 5 * k * k < T0)
            cont = 0.5f * prevGain;
        else
            cont = 0.f;
        float thresh = std::max(0.3f, 0.7f * g0 - cont);
        if (T1 < 3 * minPeriod)
            thresh = std::max(0.4f, 0.85f * g0 - cont);
        else if (T1 < 2 * minPeriod)
            thresh = std::max(0.5f, 0.9f * g0 - cont);
        // The test is against the threshold, not the best gain so far, so the last k that passes,
        // and with it the shortest period, wins.
        if (g1 > thresh) {
            bestXy = xy1;
            bestYy = yy1;
            T = T1;
            g = g1;
        }
    }
    bestXy = std::max(0.f, bestXy);
    float pg = bestYy <= bestXy ? 1.f : bestXy / (bestYy + 1.f);
    float xc[3];
    const float* ys[3] = {x - (T - 1), x - T, x - (T + 1)};
    innerProducts(x, ys, n, xc);
    // Moves the result by one full-rate sample towards the higher neighbour. Correlations of 5, 10
    // and 9 at T - 1, T and T + 1 give 4 > 3.5, so T = 67 becomes 135 instead of 134.
    int offset = 0;
    if (xc[2] - xc[0] > 0.7f * (xc[1] - xc[0]))
        offset = 1;
    else if (xc[0] - xc[2] > 0.7f * (xc[1] - xc[2]))
        offset = -1;
    if (pg > g)
        pg = g;
    *t0Out = 2 * T + offset;
    if (*t0Out < minPeriod0)
        *t0Out = minPeriod0;
    return pg;
}

float pitchAnalysis(const float* buffer, int lastPeriod, float lastGain, int* period)
{
    float lp[kPitchBufSize / 2];
    pitchDownsample(buffer, lp);
    int index = 0;
    // With the lag range ending at 588, the search covers periods from about 180 to 768. Shorter
    // ones are reached only through the T0 / k candidates of removeDoubling.
    pitchSearch(lp + kPitchMaxPeriod / 2, lp, kPitchFrame, kPitchMaxPeriod - 3 * kPitchMinPeriod, &index);
    index = kPitchMaxPeriod - index;
    const float gain = removeDoubling(lp, kPitchMaxPeriod, kPitchMinPeriod, kPitchFrame, &index, lastPeriod, lastGain);
    *period = index;
    return gain;
}

}  // namespace voxtri
