#pragma once
// Two-path multidelay block frequency-domain echo canceller at 16 kHz.

#include "rfft.h"

#include <cstdint>
#include <vector>

namespace voxtri {

struct EchoCanceller {
    int32_t frameSize = 320;
    int32_t windowSize = 640;
    int32_t partitionCount = 25;
    int32_t adapted = 0;
    int32_t screwedUp = 0;
    int32_t sampleRate = 8000;
    float specAverage = 0.f;
    float beta0 = 0.f;
    float betaMax = 0.f;
    float sumAdapt = 0.f;
    float leakEstimate = 0.f;
    float pey = 1.f, pyy = 1.f;
    float davg1 = 0.f, davg2 = 0.f, dvar1 = 0.f, dvar2 = 0.f;
    int32_t noUpdateCount = 0;
    int32_t sinceResetCount = 0;
    int32_t backtrackBlocked = 0;
    float notchRadius = 0.9f;
    float notchMem[2] = {0.f, 0.f};
    // X holds the far-end spectra of the last M + 1 frames in a ring: the
    // newest in slot xHead, the one j frames older in slot (xHead + j) mod
    // (M + 1), so that a new frame moves no spectrum.
    LineAlignedFloats e, x, X, input, y, lastY, Y, E, phi, W, foreground;
    int32_t xHead = 0;
    std::vector<float> power, power1, wtmp, rf, yf, xf, eh, yh, window, prop, partitionEnergy;
    RfftTable* fft = nullptr;
    // 1 where far-end block j of X is all zeros (a silent far end): its
    // products add nothing and are skipped.
    uint8_t silentBlock[64] = {};
    // The constraint is spread over frames: the first
    // kEveryFrameConstrained partitions (where the echo path lies once the
    // far end is aligned) are projected in every frame they move; a later
    // partition j only in frames where (phase + j) % kConstraintStride == 0,
    // if it moved since its last projection. Between its turns such a
    // partition may hold taps beyond F; the next turn removes them.
    static constexpr int kEveryFrameConstrained = 8;
    static constexpr int kConstraintStride = 4;
    // 1 where partition j moved since its last projection (of W, and of the
    // foreground as last copied from W).
    uint8_t unconstrained[64] = {};
    uint8_t foregroundUnconstrained[64] = {};
    int32_t constraintPhase = 0;
};

// The far-end spectrum of the frame j frames back, 0 ≤ j ≤ partitionCount.
inline const float* echoCancellerFarSpectrum(const EchoCanceller* st, int j)
{
    int s = st->xHead + j;
    if (s > st->partitionCount)
        s -= st->partitionCount + 1;
    return st->X.data() + size_t(s) * size_t(st->windowSize);
}

EchoCanceller* echoCancellerCreate();
void echoCancellerFree(EchoCanceller* st);
void echoCancellerReset(EchoCanceller* st);
void echoCancellerProcess(EchoCanceller* st, const float* near, const float* far, float* out);
void echoCancellerResidual(EchoCanceller* st, float* residual);

}  // namespace voxtri
