#include "delaytracker.h"

#include "fastlog.h"
#include "peak.h"
#include "wide.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace voxtri {

namespace {

// Analysis and synthesis windows: square-root Hann over the middle 128 taps,
// so the fold to 128 samples aliases nothing and their product overlap-adds
// to one at a hop of 64 (perfect reconstruction, 192 samples of delay).
struct Windows {
    float analysisWindow[256];
    float synthesisWindow[256];
    Windows()
    {
        for (int n = 0; n < 256; ++n) {
            float v = 0.f;
            if (n >= 64 && n < 192) {
                const int u = n - 64;
                v = float(std::sqrt(0.5 - 0.5 * std::cos(2.0 * M_PI * u / 128.0)));
            }
            analysisWindow[n] = v;
            synthesisWindow[n] = v;
        }
    }
};
const Windows& windows()
{
    static const Windows w;
    return w;
}

constexpr int kBandEdges[23] = {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 25, 28, 31, 34, 37, 40, 43, 46, 50, 54, 58, 63};
constexpr float kFilterEnergyScale = 1.2496858835220338e-5f;
constexpr float kPinit = 9868.421f;
constexpr float kPredInit = 10000.f;
constexpr float kQinit = 10000.f;
constexpr float kPhiInit = 2.f;

// Values that outlive one tracker instance.
struct ProcessState {
    float residualSmooth[kDtMaxSubFilters];
    float nearSmooth;
    int lastBest;
    int goodBlocks;
    int lastCandidateMs;
    int estimateMade;
    int chosenSubFilter;
    float overlap1[256];
    float overlap2[256];
};
ProcessState g;

void resetForeground(SubFilter& sf)
{
    for (int k = 0; k < kDtBins; ++k) {
        sf.stateUncertainty.p[k] = kPinit;
        sf.stateUncertainty.predicted[k] = kPredInit;
        sf.stateUncertainty.q[k] = kQinit;
        sf.stateUncertainty.phi[k] = kPhiInit;
    }
}

void analyse(RfftTable* fft, const float* time256, float* re, float* im)
{
    const Windows& w = windows();
    float folded[kDtFft];
    float spectrum[kDtFft];
    for (int n = 0; n < kDtFft; ++n)
        folded[n] = time256[n] * w.analysisWindow[n] + time256[n + kDtFft] * w.analysisWindow[n + kDtFft];
    rfftForward(fft, folded, spectrum);
    re[0] = spectrum[0];
    im[0] = 0.f;
    for (int k = 1; k < kDtBins - 1; ++k) {
        re[k] = spectrum[2 * k - 1];
        im[k] = spectrum[2 * k];
    }
    re[kDtBins - 1] = spectrum[kDtFft - 1];
    im[kDtBins - 1] = 0.f;
}

void synthesise(RfftTable* fft, const float* re, const float* im, float* overlap, float* out)
{
    const Windows& w = windows();
    float spectrum[kDtFft];
    float time[kDtFft];
    spectrum[0] = re[0];
    for (int k = 1; k < kDtBins - 1; ++k) {
        spectrum[2 * k - 1] = re[k];
        spectrum[2 * k] = im[k];
    }
    spectrum[kDtFft - 1] = re[kDtBins - 1];
    rfftBackward(fft, spectrum, time);
    // The window spans the transform twice; two loops so that each runs
    // across vector lanes (the modulo kept the one loop scalar).
    for (int n = 0; n < kDtFft; ++n)
        overlap[n] += time[n] * w.synthesisWindow[n];
    for (int n = 0; n < 256 - kDtFft; ++n)
        overlap[kDtFft + n] += time[n] * w.synthesisWindow[kDtFft + n];
    std::memcpy(out, overlap, sizeof(float) * kDtBlock);
    std::memmove(overlap, overlap + kDtBlock, sizeof(float) * (256 - kDtBlock));
    std::fill(overlap + 256 - kDtBlock, overlap + 256, 0.f);
    // Soft peak limiter towards 32760 over the first half of the block.
    const float e = peakMagnitude(out, kDtBlock);
    if (e > 32760.f) {
        const float s = (1.f - std::min(1.f, 32760.f / e)) / 32.f;
        for (int n = 0; n < 32; ++n)
            out[n] *= 1.f - float(n + 1) * s;
        for (int n = 32; n < kDtBlock; ++n)
            out[n] *= 1.f - 32.f * s;
    }
}

void bandEnergies(const float* P, float* bands)
{
    for (int b = 0; b < kTrackerBands; ++b)
        bands[b] = 0.f;
    for (int b = 0; b < kTrackerBands; ++b) {
        const int w = kBandEdges[b + 1] - kBandEdges[b];
        for (int j = 0; j < w; ++j) {
            const float f = float(j) / float(w);
            const float p = P[kBandEdges[b] + j];
            bands[b] += (1.f - f) * p;
            if (b + 1 < kTrackerBands)
                bands[b + 1] += f * p;
        }
    }
    bands[0] += 0.5f * P[1];
}

// The echo-path profile (mean |W_j|² over the band of the last adaptation),
// formed only when an estimate needs it.
const float* echoPathProfile(SubFilter& sf)
{
    if (!sf.profileValid) {
        const int kLo = sf.profileBand[0], kHi = sf.profileBand[1];
        for (int j = 0; j < kDtPartitions; ++j) {
            const float* wr = sf.fgRe.data() + size_t(j) * kDtStride;
            const float* wi = sf.fgIm.data() + size_t(j) * kDtStride;
            float s = 0.f;
            for (int k = kLo; k < kHi; ++k)
                s += wr[k] * wr[k] + wi[k] * wi[k];
            sf.profile[j] = kHi > kLo ? s / float(kHi - kLo) : 0.f;
        }
        sf.profileValid = true;
    }
    return sf.profile;
}

}  // namespace

DelayTracker* delayTrackerSetUp(DelayTracker* t, const DelayTrackerConfig& config);

void delayTrackerResetProcessState()
{
    std::memset(&g, 0, sizeof(g));
}

DelayTracker* delayTrackerCreate(const DelayTrackerConfig& config)
{
    DelayTracker* t = nullptr;
    try {
        t = new DelayTracker;
        return delayTrackerSetUp(t, config);
    } catch (const std::bad_alloc&) {
        // The library goes on without a tracker (no delay estimate).
        delayTrackerFree(t);
        return nullptr;
    }
}

DelayTracker* delayTrackerSetUp(DelayTracker* t, const DelayTrackerConfig& config)
{
    int s = config.subFilterCount;
    t->subFilterCount = (s < 1 || s > kDtMaxSubFilters) ? 1 : s;
    const int r = config.sampleRate;
    t->sampleRate = (r == 16000 || r == 32000 || r == 48000) ? r : 16000;
    t->transform = rfftTableCreate(kDtFft);
    t->farSpectrumHistory.re.assign(size_t(kDtStride) * 2 * kDtHistory, 0.f);
    t->farSpectrumHistory.im.assign(size_t(kDtStride) * 2 * kDtHistory, 0.f);
    std::fill(t->farRowSilent, t->farRowSilent + 2 * kDtHistory, uint8_t(1));
    const int S = t->subFilterCount;
    for (int i = 0; i < S; ++i) {
        SubFilter& sf = t->subFilters[i];
        sf.config = config.subFilters[i];
        sf.switchA = sf.config.values[1] ? 1 : 0;
        sf.switchB = sf.config.values[2] ? 1 : 0;
        sf.bulkDelay = 38 * i;
        sf.firstBin = 4;
        sf.lastBin = 20;
        sf.narrowBand = (S > 3 ? i >= 3 : i >= 2) ? 1 : 0;
        for (int k = 0; k < kDtBins; ++k)
            sf.startValue[k] = 0.3f;
        for (int p = 0; p < 3; ++p) {
            float v = 0.7f, sum = 0.f;
            for (int j = 0; j < kDtPartitions; ++j) {
                sf.partitionPrior[p][j] = v;
                sum += v;
                v *= 0.96891446f;
            }
            for (int j = 0; j < kDtPartitions; ++j)
                sf.partitionPrior[p][j] *= 0.8f / sum;
        }
        sf.timeConstant = 64.f / float(t->sampleRate);
        resetForeground(sf);
        const size_t wn = size_t(kDtStride) * kDtPartitions;
        sf.fgRe.assign(wn, 0.f);
        sf.fgIm.assign(wn, 0.f);
        sf.bgRe.assign(wn, 0.f);
        sf.bgIm.assign(wn, 0.f);
    }
    for (int i = 0; i < S; ++i)
        t->subFilters[i].transform = rfftTableCreate(kDtFft);
    t->delayMs = 0;
    t->preferredSubFilter = 0;
    t->secondSubFilter = 1;
    return t;
}

void delayTrackerFree(DelayTracker* t)
{
    if (!t)
        return;
    rfftTableFree(t->transform);
    for (int i = 0; i < t->subFilterCount; ++i)
        rfftTableFree(t->subFilters[i].transform);
    delete t;
}

void delayTrackerNotch(const int16_t* x, float a, DelayTracker* t)
{
    constexpr float rho = 0.992f;
    const float den = rho * rho + 0.7f * (1.f - rho) * (1.f - rho);
    float m0 = t->notchMemory[0], m1 = t->notchMemory[1];
    for (int n = 0; n < kDtBlock; ++n) {
        const float v = a * float(x[n]);
        const float w = m0 + v;
        t->notchOut[n] = rho * w;
        m0 = m1 + 2.f * (rho * w - v);
        m1 = v - den * w;
    }
    t->notchMemory[0] = m0;
    t->notchMemory[1] = m1;
}

namespace {

// Bins per vectorised chunk: one 512-bit or two 256-bit registers.
constexpr int kDtChunk = 16;

// Power of one far-end bin, formed the same way wherever it is needed.
inline float farPower(float re, float im)
{
    return re * re + im * im;
}

// Bins a sub-filter works on: [kLo, kHi) for its statistics and steps,
// [vLo, vHi) in whole chunks of kDtChunk for its vectorised loops.
struct BinRange {
    int kLo, kHi, vLo, vHi;
};

inline BinRange binRange(const SubFilter& sf)
{
    const int kLo = sf.narrowBand ? sf.firstBin : 1;
    const int kHi = sf.narrowBand ? sf.lastBin : 64;  // exclusive
    // Vector range: bins 0..63 at full band (bin 0 has zero weights and
    // zero steps, so it stays zero and its sums are never stored); the
    // row's padding beyond bin 63 is never touched.
    const int vLo = sf.narrowBand ? kLo : 0;
    const int vHi = sf.narrowBand ? kHi : 64;
    static_assert(64 % kDtChunk == 0 && (20 - 4) % kDtChunk == 0, "vector ranges are whole chunks of bins");
    return BinRange{kLo, kHi, vLo, vHi};
}

// 1. Far-end analysis into both copies of the history row; returns the
// block's far-end energy above bin 2 and updates its floor.
[[gnu::always_inline]] inline float analyseFarBlock(DelayTracker* t, int pos, const float* farBlock)
{
    const int H = kDtHistory;
    std::memmove(t->farTime, t->farTime + kDtBlock, sizeof(float) * 192);
    std::memcpy(t->farTime + 192, farBlock, sizeof(float) * kDtBlock);
    float xr[kDtBins], xi[kDtBins];
    analyse(t->transform, t->farTime, xr, xi);
    float farTotal = 0.f;
    bool silent = true;
    for (int k = 0; k < kDtBins; ++k) {
        const float p = farPower(xr[k], xi[k]);
        // The filters weight bins 0..63; the Nyquist bin only counts in the
        // block's energy.
        if (k < kDtStride) {
            const size_t a = size_t(pos) * kDtStride + size_t(k);
            const size_t b = size_t(pos + H) * kDtStride + size_t(k);
            t->farSpectrumHistory.re[a] = t->farSpectrumHistory.re[b] = xr[k];
            t->farSpectrumHistory.im[a] = t->farSpectrumHistory.im[b] = xi[k];
            silent = silent && xr[k] == 0.f && xi[k] == 0.f;
        }
        if (k >= 3)
            farTotal += p;
    }
    t->farRowSilent[pos] = t->farRowSilent[pos + H] = silent ? 1 : 0;
    t->farEnergyHistory[t->farHistoryIndex] = farTotal;
    float& floor = t->farEnergyHistory[H];
    if (t->blockCount < 20)
        floor = 0.8f * floor + 0.2f * farTotal;
    else if (farTotal < floor)
        floor = 0.9f * floor + 0.1f * farTotal;
    else if (farTotal < 4.f * floor)
        floor = 0.998f * floor + 0.002f * farTotal;
    else
        floor = 0.99999f * floor + 0.00001f * farTotal;
    return farTotal;
}

// 2b. Filtering: foreground and background outputs and errors of one
// sub-filter over its band.
[[gnu::always_inline]] inline void filterSubFilter(const DelayTracker* t, SubFilter& sf, int pos, bool on,
                                                   const BinRange& r)
{
    const int kLo = r.kLo, kHi = r.kHi, vLo = r.vLo, vHi = r.vHi;
    for (int k = 0; k < kDtBins; ++k) {
        sf.foregroundError.re[k] = sf.backgroundError.re[k] = sf.nearRe[k];
        sf.foregroundError.im[k] = sf.backgroundError.im[k] = sf.nearIm[k];
    }
    if (on) {
        // Vectorised over bins in chunks of 16 held in registers across
        // the partitions; each bin still sums its partitions in order.
        float yr[kDtStride] = {}, yi[kDtStride] = {}, br[kDtStride] = {}, bi[kDtStride] = {};
        const float* farR = t->farSpectrumHistory.re.data() + size_t(pos + sf.bulkDelay) * kDtStride;
        const float* farI = t->farSpectrumHistory.im.data() + size_t(pos + sf.bulkDelay) * kDtStride;
        // The far power under the filter, which the adaptation needs, is
        // summed in the same pass over the rows; each row's power is formed
        // again from its spectrum (cheaper than reading a stored copy).
        // Rows of a silent far end add zeros to sums that are never −0, so
        // they are skipped with the same results.
        const uint8_t* silent = t->farRowSilent + pos + sf.bulkDelay;
        for (int kc = vLo; kc < vHi; kc += kDtChunk) {
            float a[kDtChunk] = {}, b[kDtChunk] = {}, c[kDtChunk] = {}, d[kDtChunk] = {}, e[kDtChunk] = {};
            for (int j = 0; j < kDtPartitions; ++j) {
                if (silent[j])
                    continue;
                const size_t at = size_t(j) * kDtStride + size_t(kc);
                const float* Xr = farR + at;
                const float* Xi = farI + at;
                const float* wr = sf.fgRe.data() + at;
                const float* wi = sf.fgIm.data() + at;
                const float* vr = sf.bgRe.data() + at;
                const float* vi = sf.bgIm.data() + at;
                for (int l = 0; l < kDtChunk; ++l) {
                    a[l] += wr[l] * Xr[l] - wi[l] * Xi[l];
                    b[l] += wr[l] * Xi[l] + wi[l] * Xr[l];
                    c[l] += vr[l] * Xr[l] - vi[l] * Xi[l];
                    d[l] += vr[l] * Xi[l] + vi[l] * Xr[l];
                    e[l] += farPower(Xr[l], Xi[l]);
                }
            }
            for (int l = 0; l < kDtChunk; ++l) {
                yr[kc + l] = a[l];
                yi[kc + l] = b[l];
                br[kc + l] = c[l];
                bi[kc + l] = d[l];
                sf.farPowerSum[kc + l] = e[l];
            }
        }
        for (int k = kLo; k < kHi; ++k) {
            sf.foregroundEstimate.re[k] = yr[k];
            sf.foregroundEstimate.im[k] = yi[k];
            sf.backgroundEstimate.re[k] = br[k];
            sf.backgroundEstimate.im[k] = bi[k];
            sf.foregroundError.re[k] = sf.nearRe[k] - yr[k];
            sf.foregroundError.im[k] = sf.nearIm[k] - yi[k];
            sf.backgroundError.re[k] = sf.nearRe[k] - br[k];
            sf.backgroundError.im[k] = sf.nearIm[k] - bi[k];
        }
    }
}

// 2b'. A sub-filter that skips a block: its errors against the new near
// end from the echo estimates it made last.
[[gnu::always_inline]] inline void holdSubFilterEstimates(SubFilter& sf, const BinRange& r)
{
    for (int k = 0; k < kDtBins; ++k) {
        sf.foregroundError.re[k] = sf.backgroundError.re[k] = sf.nearRe[k];
        sf.foregroundError.im[k] = sf.backgroundError.im[k] = sf.nearIm[k];
    }
    for (int k = r.kLo; k < r.kHi; ++k) {
        sf.foregroundError.re[k] = sf.nearRe[k] - sf.foregroundEstimate.re[k];
        sf.foregroundError.im[k] = sf.nearIm[k] - sf.foregroundEstimate.im[k];
        sf.backgroundError.re[k] = sf.nearRe[k] - sf.backgroundEstimate.re[k];
        sf.backgroundError.im[k] = sf.nearIm[k] - sf.backgroundEstimate.im[k];
    }
}

// 2c. Smoothed powers, excitation count and leakage of one sub-filter.
[[gnu::always_inline]] inline void updateSubFilterStatistics(const DelayTracker* t, SubFilter& sf, float farTotal,
                                                             const BinRange& r)
{
    const int H = kDtHistory;
    const int kLo = r.kLo, kHi = r.kHi;
    // One loop per setting of switch A, so that each runs across bins in
    // vector registers.
    const float tc = sf.timeConstant;
    for (int k = 0; k < kDtBins; ++k) {
        const float d = sf.nearRe[k] * sf.nearRe[k] + sf.nearIm[k] * sf.nearIm[k];
        const float yf = sf.foregroundEstimate.re[k] * sf.foregroundEstimate.re[k] + sf.foregroundEstimate.im[k] * sf.foregroundEstimate.im[k];
        const float yb = sf.backgroundEstimate.re[k] * sf.backgroundEstimate.re[k] + sf.backgroundEstimate.im[k] * sf.backgroundEstimate.im[k];
        sf.powerSmooth.d[k] = 0.85f * sf.powerSmooth.d[k] + 0.15f * d;
        sf.powerSmooth.yf[k] = 0.85f * sf.powerSmooth.yf[k] + 0.15f * yf;
        sf.powerSmooth.yb[k] = 0.85f * sf.powerSmooth.yb[k] + 0.15f * yb;
    }
    if (sf.switchA) {
        for (int k = 0; k < kDtBins; ++k) {
            const float ef = sf.foregroundError.re[k] * sf.foregroundError.re[k] + sf.foregroundError.im[k] * sf.foregroundError.im[k];
            const float yf = sf.foregroundEstimate.re[k] * sf.foregroundEstimate.re[k] + sf.foregroundEstimate.im[k] * sf.foregroundEstimate.im[k];
            const float eb = sf.backgroundError.re[k] * sf.backgroundError.re[k] + sf.backgroundError.im[k] * sf.backgroundError.im[k];
            sf.powerSmooth.ef[k] = 0.85f * sf.powerSmooth.ef[k] + 0.15f * ef;
            sf.powerSmooth.eb[k] = 0.85f * sf.powerSmooth.eb[k] + 0.15f * eb;
            sf.powerSmooth.efSlow[k] += tc * (ef - sf.powerSmooth.efSlow[k]);
            sf.powerSmooth.yfSlow[k] += tc * (yf - sf.powerSmooth.yfSlow[k]);
        }
    } else {
        for (int k = 0; k < kDtBins; ++k) {
            const float ef = sf.foregroundError.re[k] * sf.foregroundError.re[k] + sf.foregroundError.im[k] * sf.foregroundError.im[k];
            const float eb = sf.backgroundError.re[k] * sf.backgroundError.re[k] + sf.backgroundError.im[k] * sf.backgroundError.im[k];
            sf.powerSmooth.ef[k] = 0.75f * sf.powerSmooth.ef[k] + 0.25f * ef;
            sf.powerSmooth.eb[k] = 0.75f * sf.powerSmooth.eb[k] + 0.25f * eb;
        }
    }
    if (sf.switchA) {
        if (farTotal > kDtFarActive) {
            float under = 0.f;
            int at = (t->farHistoryIndex - sf.bulkDelay + 2 * H) % H;
            for (int j = 0; j < kDtPartitions; ++j) {
                under += t->farEnergyHistory[at];
                at = at == 0 ? H - 1 : at - 1;
            }
            sf.excitation += std::min(0.25f, 0.25f * farTotal / (under + 0.1f));
            if (sf.excitation > 76.f)
                sf.converged = 1;
        }
        float dsum = 0.f, esum = 0.f;
        for (int k = kLo; k < kHi; ++k) {
            dsum += sf.powerSmooth.d[k];
            esum += sf.powerSmooth.ef[k];
        }
        sf.nearSum = 0.98f * sf.nearSum + 0.02f * dsum;
        sf.errorSum = 0.98f * sf.errorSum + 0.02f * esum;
        const float gl = std::max(1.f, sf.nearSum / (sf.errorSum + 1e-6f));
        sf.leakage = std::min(gl, std::max(0.005f * gl, sf.errorSum / (sf.nearSum + 1e-6f)));
    }
}

// 3a. The weight update over the partitions, chunk by chunk of bins: the
// chunk's steps and foreground energy stay in registers across the
// partitions. Every weight gets the same update as bin by bin, and each
// bin's energy is summed over the partitions in order.
template <bool Foreground, bool Background>
[[gnu::always_inline]] inline void adaptRows(const DelayTracker* t, SubFilter& sf, int pos, const BinRange& r,
                                             const float* fer, const float* fei, const float* ber, const float* bei)
{
    const float* farR = t->farSpectrumHistory.re.data() + size_t(pos + sf.bulkDelay) * kDtStride;
    const float* farI = t->farSpectrumHistory.im.data() + size_t(pos + sf.bulkDelay) * kDtStride;
    for (int kc = r.vLo; kc < r.vHi; kc += kDtChunk) {
        float fr[kDtChunk], fi[kDtChunk], gr[kDtChunk], gi[kDtChunk], en[kDtChunk] = {};
        for (int l = 0; l < kDtChunk; ++l) {
            fr[l] = fer[kc + l];
            fi[l] = fei[kc + l];
            gr[l] = ber[kc + l];
            gi[l] = bei[kc + l];
        }
        for (int j = 0; j < kDtPartitions; ++j) {
            const size_t at = size_t(j) * kDtStride + size_t(kc);
            const float* Xr = farR + at;
            const float* Xi = farI + at;
            float* wr = sf.fgRe.data() + at;
            float* wi = sf.fgIm.data() + at;
            float* vr = sf.bgRe.data() + at;
            float* vi = sf.bgIm.data() + at;
#pragma GCC ivdep
            for (int l = 0; l < kDtChunk; ++l) {
                const float xr = Xr[l], xi = Xi[l];
                if (Foreground) {
                    const float a = wr[l] + (fr[l] * xr + fi[l] * xi);
                    const float b = wi[l] + (fi[l] * xr - fr[l] * xi);
                    wr[l] = a;
                    wi[l] = b;
                    en[l] += a * a + b * b;
                }
                if (Background) {
                    vr[l] += gr[l] * xr + gi[l] * xi;
                    vi[l] += gi[l] * xr - gr[l] * xi;
                }
            }
        }
        if (Foreground)
            for (int l = 0; l < kDtChunk; ++l)
                sf.fgEnergy[kc + l] = en[l];
    }
}

// 3. Adaptation of one sub-filter's two paths, then the per-bin swap and
// reset tests.
[[gnu::always_inline]] inline void adaptSubFilter(DelayTracker* t, SubFilter& sf, int pos, const float* nN,
                                                  const BinRange& r)
{
    const int kLo = r.kLo, kHi = r.kHi;
    const float* px = sf.farPowerSum;  // summed while filtering
    auto noiseFactor = [](float errPow, float N) {
        if (errPow > 8.f * N)
            return 1.f;
        if (errPow > 4.f * N)
            return 0.5f;
        if (errPow > 2.f * N)
            return 0.2f;
        if (errPow > N)
            return 0.1f;
        return 0.01f;
    };
    // Per-bin step sizes; a zero step leaves the weights as they are.
    float fer[kDtStride] = {}, fei[kDtStride] = {}, ber[kDtStride] = {}, bei[kDtStride] = {};
    bool anyForeground = false, anyBackground = false;
    for (int k = kLo; k < kHi; ++k) {
        const float N = nN[k];
        // Foreground: per-bin Kalman-type step.
        const float phi = std::max(sf.powerSmooth.ef[k], 0.0001f);
        sf.stateUncertainty.p[k] += sf.stateUncertainty.q[k];
        sf.stateUncertainty.predicted[k] = sf.stateUncertainty.p[k];
        sf.stateUncertainty.phi[k] = phi;
        float mu = px[k] < 760.f ? 0.f : sf.stateUncertainty.p[k] / (sf.stateUncertainty.p[k] * px[k] + phi + 1e-30f);
        sf.stateUncertainty.p[k] = (1.f - px[k] * 0.0125f * mu) * sf.stateUncertainty.p[k];
        mu *= noiseFactor(sf.powerSmooth.ef[k], N);
        if (mu != 0.f) {
            fer[k] = mu * sf.foregroundError.re[k];
            fei[k] = mu * sf.foregroundError.im[k];
            anyForeground = true;
        }
        // Background: normalised LMS.
        float step = px[k] >= 760.f ? 0.38f : 0.f;
        step *= noiseFactor(sf.powerSmooth.eb[k], N);
        if (step != 0.f) {
            const float sc = step / (px[k] + 1.f);
            ber[k] = sc * sf.backgroundError.re[k];
            bei[k] = sc * sf.backgroundError.im[k];
            anyBackground = true;
        }
    }
    // Unchanged foreground weights keep their energy; with no step at all
    // the rows need not be read.
    float* energy = sf.fgEnergy;
    if (anyForeground)
        std::fill(energy, energy + kDtStride, 0.f);
    if (anyForeground && anyBackground)
        adaptRows<true, true>(t, sf, pos, r, fer, fei, ber, bei);
    else if (anyForeground)
        adaptRows<true, false>(t, sf, pos, r, fer, fei, ber, bei);
    else if (anyBackground)
        adaptRows<false, true>(t, sf, pos, r, fer, fei, ber, bei);
    auto copyColumn = [](BinTable& dr, BinTable& di, const BinTable& sr, const BinTable& si, int k) {
        for (int j = 0; j < kDtPartitions; ++j) {
            const size_t w = size_t(j) * kDtStride + size_t(k);
            dr[w] = sr[w];
            di[w] = si[w];
        }
    };
    auto clearColumn = [](BinTable& dr, BinTable& di, int k) {
        for (int j = 0; j < kDtPartitions; ++j) {
            const size_t w = size_t(j) * kDtStride + size_t(k);
            dr[w] = 0.f;
            di[w] = 0.f;
        }
    };
    // Energy of one foreground column after a copy or reset, summed in the
    // same order as the update pass.
    auto columnEnergy = [&sf](int k) {
        float e = 0.f;
        for (int j = 0; j < kDtPartitions; ++j) {
            const size_t w = size_t(j) * kDtStride + size_t(k);
            e += sf.fgRe[w] * sf.fgRe[w] + sf.fgIm[w] * sf.fgIm[w];
        }
        sf.fgEnergy[k] = e;
    };
    for (int k = kLo; k < kHi; ++k) {
        sf.stateUncertainty.q[k] = std::max(energy[k] * kFilterEnergyScale, 1e-11f);
        // Swap and reset tests.
        const float a = sf.powerSmooth.ef[k], b = sf.powerSmooth.eb[k], c = sf.powerSmooth.d[k];
        if (0.7f * b > a && a < 0.25f * c) {
            if (++sf.adaptBlocks.fToB[k] > 30) {
                copyColumn(sf.bgRe, sf.bgIm, sf.fgRe, sf.fgIm, k);
                sf.adaptBlocks.fToB[k] = 0;
            }
        } else {
            sf.adaptBlocks.fToB[k] = 0;
        }
        if (b < 0.5f * a && b < 0.25f * c) {
            if (++sf.adaptBlocks.bToF[k] > 30) {
                copyColumn(sf.fgRe, sf.fgIm, sf.bgRe, sf.bgIm, k);
                columnEnergy(k);
                sf.adaptBlocks.bToF[k] = 0;
            }
        } else {
            sf.adaptBlocks.bToF[k] = 0;
        }
        if (a > 3.f * c) {
            if (++sf.adaptBlocks.resetF[k] >= 31) {
                clearColumn(sf.fgRe, sf.fgIm, k);
                sf.fgEnergy[k] = 0.f;
                sf.stateUncertainty.p[k] = kPinit;
                sf.stateUncertainty.predicted[k] = kPredInit;
                sf.stateUncertainty.q[k] = kQinit;
                sf.stateUncertainty.phi[k] = kPhiInit;
                sf.adaptBlocks.resetF[k] = 0;
            }
        } else {
            sf.adaptBlocks.resetF[k] = 0;
        }
        if (b > 3.f * c) {
            if (++sf.adaptBlocks.resetB[k] > 30) {
                clearColumn(sf.bgRe, sf.bgIm, k);
                sf.adaptBlocks.resetB[k] = 0;
            }
        } else {
            sf.adaptBlocks.resetB[k] = 0;
        }
    }
    sf.profileBand[0] = kLo;
    sf.profileBand[1] = kHi;
    sf.profileValid = false;
}

// 5. Best sub-filter of this block (`blockBest`), the held best one
// (`best`) and the one whose outputs are used; `smallest` gets the block's
// smallest residual.
struct Choice {
    int blockBest = 0, best = 0, used = 0;
    float smallest = 0.f;
};

inline Choice chooseSubFilter(const DelayTracker* t)
{
    const int S = t->subFilterCount;
    int best = 0;
    float smallest = 0.f;
    for (int si = 0; si < S; ++si) {
        const SubFilter& sf = t->subFilters[si];
        float r = 0.f;
        for (int k = 4; k < 20; ++k)
            r += std::min(sf.powerSmooth.ef[k], sf.powerSmooth.eb[k]);
        g.residualSmooth[si] = 0.5f * g.residualSmooth[si] + 0.5f * r;
        if (si == 0) {
            smallest = r;
        } else {
            smallest = std::min(smallest, r);
            if (g.residualSmooth[si] < g.residualSmooth[best] - 0.001f)
                best = si;
        }
    }
    {
        float dn = 0.f;
        for (int k = 4; k < 20; ++k)
            dn += t->subFilters[best].powerSmooth.d[k];
        g.nearSmooth = 0.5f * g.nearSmooth + 0.5f * dn;
    }
    const int blockBest = best;
    int m;
    if (g.lastBest >= S)
        g.lastBest = 0;
    if (g.residualSmooth[g.lastBest] * 0.65f > g.residualSmooth[best] && g.residualSmooth[best] < 0.5f * g.nearSmooth) {
        g.lastBest = best;
        m = g.estimateMade ? g.chosenSubFilter : best;
        g.chosenSubFilter = m;
    } else {
        best = g.lastBest;
        m = g.chosenSubFilter;
    }
    if (m < 0 || m >= S)
        m = 0;
    return Choice{blockBest, best, m, smallest};
}

// 6. Delay estimate from the best sub-filter's echo-path profile; returns
// the sub-filter whose outputs are used.
inline int estimateDelay(DelayTracker* t, int best, int m)
{
    const int S = t->subFilterCount;
    if (g.residualSmooth[best] < 0.2f * g.nearSmooth)
        g.goodBlocks += 1;
    else
        g.goodBlocks = 0;
    if (g.goodBlocks > 50) {
        g.goodBlocks = 0;
        const float* prof = echoPathProfile(t->subFilters[best]);
        int o = 0;
        for (int j = 1; j < kDtPartitions; ++j)
            if (prof[j] > prof[o])
                o = j;
        const float u = 0.15f * prof[o];
        int v = -1;
        for (int j = o - 1; j >= 0; --j)
            if (!(prof[j] > u)) {
                v = j;
                break;
            }
        const int onset = (v < 0 || o - v < 5) ? o - 5 : v;
        const int candidate = std::max(0, 4 * (onset + 38 * best));
        if (!g.estimateMade) {
            g.estimateMade = 1;
            t->delayMs = candidate;
            for (int si = 0; si < S; ++si)
                t->subFilters[si].narrowBand = si == best ? 0 : 1;
            g.chosenSubFilter = best;
        } else if (std::abs(candidate - g.lastCandidateMs) <= 10) {
            t->delayMs = candidate;
        }
        g.lastCandidateMs = candidate;
    }
    if (g.estimateMade) {
        for (int si = 0; si < S; ++si)
            t->subFilters[si].narrowBand = 1;
        t->subFilters[t->preferredSubFilter].narrowBand = 0;
        if (S > 3)
            t->subFilters[t->secondSubFilter].narrowBand = 0;
        m = t->preferredSubFilter;
    }
    return m;
}

// 7. Preferred pair of sub-filters from the last five blocks, and the
// background reset on a near-end onset.
inline void updatePreferredPair(DelayTracker* t, int blockBest, float smallest, const float* nN)
{
    const int S = t->subFilterCount;
    const SubFilter& s0 = t->subFilters[0];
    {
        float dn = 0.f, nn = 0.f;
        for (int k = 4; k < 20; ++k) {
            dn += s0.powerSmooth.d[k];
            nn += nN[k];
        }
        const int db = int(10.f * fastLog10(dn + 0.01f) - 10.f * fastLog10(smallest + 0.01f));
        int neighbour;
        if (blockBest == 0)
            neighbour = S > 1 ? 1 : 0;
        else if (blockBest == S - 1)
            neighbour = blockBest - 1;
        else
            neighbour = g.residualSmooth[blockBest - 1] <= g.residualSmooth[blockBest + 1] ? blockBest - 1 : blockBest + 1;
        const int c = t->cycle;
        t->ringBest[c] = blockBest;
        t->ringNeighbour[c] = neighbour;
        t->ringDn[c] = dn;
        t->ringNn[c] = nn;
        t->ringDb[c] = db;
        if (t->blockCount % 5 == 4 && db >= 3 && dn > 6.f * nn) {
            int countBest[kDtMaxSubFilters] = {};
            int countAny[kDtMaxSubFilters] = {};
            int loudBlocks = 0;
            for (int i = 0; i < 5; ++i) {
                const int r = (c - i + 15) % 15;
                countBest[t->ringBest[r]] += 1;
                countAny[t->ringBest[r]] += 1;
                countAny[t->ringNeighbour[r]] += 1;
                if (t->ringDb[r] > 3)
                    ++loudBlocks;
            }
            int pref = 0;
            for (int si = 1; si < S; ++si)
                if (countBest[si] > countBest[pref])
                    pref = si;
            if (countBest[pref] > 2 && (pref <= 2 || loudBlocks > 2)) {
                t->preferredSubFilter = pref;
                int second = -1;
                for (int si = 0; si < S; ++si)
                    if (si != pref && (second < 0 || countAny[si] > countAny[second]))
                        second = si;
                if (second >= 0 && (second <= 2 || loudBlocks > 2))
                    t->secondSubFilter = second;
            }
        }
        t->blocksSinceBgReset += 1;
        const float dn5 = t->ringDn[(c - 5 + 15) % 15];
        if (dn > 2.f * dn5 && t->blocksSinceBgReset >= 100 && db < 3 && dn > 30.f * nn) {
            for (int si = 0; si < S; ++si) {
                SubFilter& sf = t->subFilters[si];
                const int kLo = sf.narrowBand ? sf.firstBin : 1;
                const int kHi = sf.narrowBand ? sf.lastBin : 64;
                for (int j = 0; j < kDtPartitions; ++j)
                    for (int k = kLo; k < kHi; ++k) {
                        sf.bgRe[size_t(j) * kDtStride + size_t(k)] = 0.f;
                        sf.bgIm[size_t(j) * kDtStride + size_t(k)] = 0.f;
                    }
                for (int k = kLo; k < kHi; ++k) {
                    sf.backgroundError.re[k] = sf.nearRe[k];
                    sf.backgroundError.im[k] = sf.nearIm[k];
                }
            }
            t->blocksSinceBgReset = 0;
        }
    }
}

// Whether a sub-filter's smoothed residual in bins 4..19 is under a fifth of
// the near-end power there (the same margin as a trusted delay estimate).
inline bool pathExplained(const SubFilter& sf)
{
    float r = 0.f, d = 0.f;
    for (int k = 4; k < 20; ++k) {
        r += std::min(sf.powerSmooth.ef[k], sf.powerSmooth.eb[k]);
        d += sf.powerSmooth.d[k];
    }
    return r < 0.2f * d;
}

// 8. The two output blocks from sub-filter m: error and echo estimate.
inline void synthesiseOutputs(DelayTracker* t, int m, float* t1Block, float* t2Block)
{
    {
        const SubFilter& sf = t->subFilters[m];
        float s1r[kDtBins], s1i[kDtBins], s2r[kDtBins], s2i[kDtBins];
        for (int k = 1; k < kDtBins - 1; ++k) {
            const bool fg = !(sf.powerSmooth.ef[k] > sf.powerSmooth.eb[k]);
            s1r[k] = fg ? sf.foregroundError.re[k] : sf.backgroundError.re[k];
            s1i[k] = fg ? sf.foregroundError.im[k] : sf.backgroundError.im[k];
            s2r[k] = fg ? sf.foregroundEstimate.re[k] : sf.backgroundEstimate.re[k];
            s2i[k] = fg ? sf.foregroundEstimate.im[k] : sf.backgroundEstimate.im[k];
        }
        s1r[0] = sf.foregroundError.re[0];
        s1i[0] = 0.f;
        s2r[0] = sf.foregroundEstimate.re[0];
        s2i[0] = 0.f;
        s1r[kDtBins - 1] = sf.foregroundError.re[kDtBins - 1];
        s1i[kDtBins - 1] = 0.f;
        s2r[kDtBins - 1] = 0.f;
        s2i[kDtBins - 1] = 0.f;
        synthesise(t->transform, s1r, s1i, g.overlap1, t1Block);
        synthesise(t->transform, s2r, s2i, g.overlap2, t2Block);
    }
}

}  // namespace

VOXTRI_WIDE
void delayTrackerProcessBlock(DelayTracker* t, float* t1Block, float* t2Block, const float* farBlock)
{
    const int S = t->subFilterCount;
    const int pos = kDtHistory - 1 - t->farHistoryIndex;  // reversed write position

    const float farTotal = analyseFarBlock(t, pos, farBlock);

    // 2a. Near-end analysis.
    std::memmove(t->nearTime, t->nearTime + kDtBlock, sizeof(float) * 192);
    std::memcpy(t->nearTime + 192, t->notchOut, sizeof(float) * kDtBlock);
    SubFilter& s0 = t->subFilters[0];
    analyse(s0.transform, t->nearTime, s0.nearRe, s0.nearIm);
    const float* nN = t->bandTracker.binNoise;

    // Once the delay is known and the filter in use explains the echo (or
    // the far end has been quiet for the whole history), the sub-filters
    // that do not give the outputs filter and adapt only on every
    // kDtWatchStride-th block (watching for a path under another delay),
    // the one standing by on every kDtStandbyStride-th. As soon as the
    // filter in use stops explaining an excited path (a path change,
    // double talk) all run every block again.
    t->blocksSinceFarActive = farTotal > kDtFarActive ? 0 : std::min(t->blocksSinceFarActive + 1, 2 * kDtHistory);
    const bool farHistoryQuiet = t->blocksSinceFarActive > kDtHistory;
    const bool watchSlowly = g.estimateMade && (farHistoryQuiet || pathExplained(t->subFilters[t->preferredSubFilter]));
    for (int si = 0; si < S; ++si) {
        SubFilter& sf = t->subFilters[si];
        if (si > 0) {
            std::memcpy(sf.nearRe, s0.nearRe, sizeof(sf.nearRe));
            std::memcpy(sf.nearIm, s0.nearIm, sizeof(sf.nearIm));
        }
        const bool on = sf.switchA || sf.switchB;
        const BinRange range = binRange(sf);
        const bool standby = S > 3 && si == t->secondSubFilter && si != t->preferredSubFilter;
        const bool watcher = si != t->preferredSubFilter && !standby;
        const int stride = watcher ? kDtWatchStride : standby ? kDtStandbyStride : 1;
        if (watchSlowly && (t->blockCount + si) % stride != 0) {
            // Its last echo estimates stand for this block's; the errors
            // are taken against this block's near end.
            holdSubFilterEstimates(sf, range);
            updateSubFilterStatistics(t, sf, farTotal, range);
            continue;
        }
        filterSubFilter(t, sf, pos, on, range);
        updateSubFilterStatistics(t, sf, farTotal, range);
        if (on)
            adaptSubFilter(t, sf, pos, nN, range);
    }

    // 4. Band tracker on sub-filter 0's smoothed near power.
    float bands[kTrackerBands];
    bandEnergies(s0.powerSmooth.d, bands);
    bandTrackerUpdate(bands, &t->bandTracker, s0.powerSmooth.d);

    const Choice choice = chooseSubFilter(t);
    const int m = estimateDelay(t, choice.best, choice.used);
    updatePreferredPair(t, choice.blockBest, choice.smallest, nN);
    synthesiseOutputs(t, m, t1Block, t2Block);

    // 9. Next history row and cycle.
    t->farHistoryIndex = (t->farHistoryIndex + 1) % kDtHistory;
    t->cycle = (t->cycle + 1) % 15;
    t->blockCount += 1;
}

}  // namespace voxtri
