#pragma once
// Process-wide objects of the library and the per-frame pipeline (internal;
// the tests include it too).

#include "delaytracker.h"
#include "engine.h"
#include "neuralestimator.h"
#include "resampler.h"

#include <cstdint>

namespace voxtri {

constexpr int kFarRingSlots = 60;
constexpr int kTrackerRingBlocks = 50;
constexpr int kHistoryPad = 234;  // × R samples of full-band history

struct ProcessObjects {
    int sampleRate = 48000;
    int frameLength = 320;  // the library starts with 320 until set-up
    Resampler* nearDecimator = nullptr;
    Resampler* farDecimator = nullptr;
    Resampler* outputInterpolator = nullptr;
    Resampler* vadInterpolator = nullptr;
    DelayTracker* delayTracker = nullptr;
    NeuralEstimatorState* estimatorState = nullptr;
    float trackerRingT1[kTrackerRingBlocks][64] = {};
    float trackerRingT2[kTrackerRingBlocks][64] = {};
    int16_t nearCarry[320] = {};
    int16_t farCarry[320] = {};
    float farRing[kFarRingSlots][320] = {};
    int farWriteIndex = 0;
    int farReadIndex = 0;
    int appliedDelayFrames = 0;
    int trackerBlockIndex = 0;
    int lastDelayMs = 0;
    float fullBandHistory[kHistoryPad * 3 + 960] = {};
    float vadBuffer48[960] = {};
    int16_t vadInputHistory[362] = {};
    int16_t outputHistory[362] = {};
    EngineState* engine = nullptr;
    // The last frame's core near window and linear canceller output (before the
    // detector and suppressor gains), kept for measuring the canceller alone.
    float lastNearWindow[320] = {};
    float lastCancellerOut[320] = {};
};

ProcessObjects& processObjects();

// Far-end alignment (step 8 of the frame): moves the read index when the
// estimate leaves the window of the applied delay.
void alignFarEnd(ProcessObjects& p, int delayMs);
// Core float sample to int16: clamp to ±32767, truncate.
int16_t coreToSample(float v);

}  // namespace voxtri
