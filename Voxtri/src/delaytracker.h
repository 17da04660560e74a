#pragma once
// Sub-band echo-delay tracker on 64-sample blocks at 16 kHz: six adaptive
// filters of 76 partitions, each starting 38 partitions later, cover echo
// delays of 0 to about 1064 ms.

#include "aligned.h"
#include "bandtracker.h"
#include "rfft.h"

#include <cstdint>
#include <vector>

namespace voxtri {

constexpr int kDtBlock = 64;         // samples per block (4 ms)
constexpr int kDtFft = 128;
constexpr int kDtBins = 65;
constexpr int kDtPartitions = 76;
constexpr int kDtHistory = 286;      // far-end slots (1144 ms)
constexpr int kDtMaxSubFilters = 6;
constexpr int kDtWatchStride = 8;    // blocks per step of a watching sub-filter
constexpr int kDtStandbyStride = 2;  // blocks per step of the sub-filter standing by
constexpr float kDtFarActive = 1600.f;  // far-end block energy above bin 2 that excites the filters
constexpr int kDtStride = 64;         // bins per row of the weight and history tables (0..63)

// Rows of the weight and history tables start on cache lines, so a chunk of
// bins is read in whole lines.
using BinTable = LineAlignedFloats;

struct SubFilterConfig {
    int32_t values[14];
};

struct DelayTrackerConfig {
    int32_t subFilterCount;
    int32_t sampleRate;
    SubFilterConfig subFilters[kDtMaxSubFilters];
};

// A spectrum per bin, real and imaginary parts apart.
struct BinSpectrum {
    float re[kDtBins] = {};
    float im[kDtBins] = {};
};

struct SubFilter {
    int bulkDelay = 0;
    int firstBin = 4, lastBin = 20, narrowBand = 0;
    float nearRe[kDtBins] = {}, nearIm[kDtBins] = {};
    // Weights: [partition][bin], rows of kDtStride (bins 1..63 used).
    BinTable fgRe, fgIm, bgRe, bgIm;
    // Per-bin energy of the foreground weights summed over the partitions,
    // kept while the weights do not change; a column copy or reset
    // recomputes its bin.
    float fgEnergy[kDtStride] = {};
    // Far power under the filter per bin, summed in the filtering pass.
    float farPowerSum[kDtStride] = {};
    float weight(const BinTable& w, int k, int j) const { return w[size_t(j) * kDtStride + size_t(k)]; }
    // Echo estimates Y and errors E = near - Y of both paths.
    BinSpectrum foregroundEstimate, foregroundError, backgroundEstimate, backgroundError;
    // Kalman-type state of the foreground path per bin.
    struct {
        float p[kDtBins] = {}, predicted[kDtBins] = {}, q[kDtBins] = {}, phi[kDtBins] = {};
    } stateUncertainty;
    float partitionPrior[3][kDtPartitions] = {};
    // Smoothed powers of D, of both errors and of both estimates.
    struct {
        float d[kDtBins] = {}, ef[kDtBins] = {}, yf[kDtBins] = {}, eb[kDtBins] = {}, yb[kDtBins] = {};
        float efSlow[kDtBins] = {}, yfSlow[kDtBins] = {};
    } powerSmooth;
    float startValue[kDtBins] = {};
    float timeConstant = 0.f;
    // Divergence and swap counters per bin.
    struct {
        int fToB[kDtBins] = {}, bToF[kDtBins] = {}, resetF[kDtBins] = {}, resetB[kDtBins] = {};
    } adaptBlocks;
    float excitation = 0.f;
    int converged = 0;
    float nearSum = 0.f, errorSum = 0.f, leakage = 1.f;
    int switchA = 1, switchB = 0;
    SubFilterConfig config{};
    RfftTable* transform = nullptr;
    float profile[kDtPartitions] = {};
    int profileBand[2] = {1, 64};
    bool profileValid = true;
};

struct DelayTracker {
    int subFilterCount = 6;
    int sampleRate = 16000;
    int delayMs = 0;
    int farHistoryIndex = 0;
    // 2 × 286 rows of kDtStride bins, newest at the reversed write position,
    // so that X(·, t − j) is row (position + j).
    struct {
        BinTable re, im;
    } farSpectrumHistory;
    // 1 where the history row (same indexing) holds only zeros: a silent
    // far-end block, whose products the filtering pass skips.
    uint8_t farRowSilent[2 * kDtHistory] = {};
    float farEnergyHistory[kDtHistory + 1] = {};
    SubFilter subFilters[kDtMaxSubFilters];
    float notchOut[kDtBlock] = {};
    float notchMemory[2] = {};
    BandTracker bandTracker;
    int preferredSubFilter = 0, secondSubFilter = 1;
    int blockCount = 0;
    RfftTable* transform = nullptr;
    int cycle = 0;
    float farTime[256] = {};
    float nearTime[256] = {};
    // Rings of the sub-filter choice (15 entries, indexed by cycle).
    int ringBest[15] = {}, ringNeighbour[15] = {}, ringDb[15] = {};
    float ringDn[15] = {}, ringNn[15] = {};
    int blocksSinceBgReset = 0;
    // Blocks since the far end last held more than kDtFarActive.
    int blocksSinceFarActive = 0;
};

DelayTracker* delayTrackerCreate(const DelayTrackerConfig& config);
void delayTrackerFree(DelayTracker* t);
void delayTrackerNotch(const int16_t* block, float scale, DelayTracker* t);
void delayTrackerProcessBlock(DelayTracker* t, float* t1Block, float* t2Block, const float* farBlock);
// Clears the process-wide values that outlive one tracker; every set-up of
// the library starts from them cleared.
void delayTrackerResetProcessState();

}  // namespace voxtri
