// Gain control: loudness tracking, the limited gain moves and the soft
// limiter, applied to the frame's spectrum.
#include "engine.h"

#include <algorithm>
#include <cmath>

namespace voxtri {

// Loudness l is measured on the spectrum before any gain. The gain used is also left in
// appliedGain, which highBandProcess multiplies into the upper band, so this must run first.
void agcProcess(EngineState* st, float p, float* spectrum)
{
    // 1. Loudness.
    float sum = 0.f;
    for (int k = 2; k <= kBins - 3; ++k)
        sum += spectrum[2 * k - 1] * spectrum[2 * k - 1] + spectrum[2 * k] * spectrum[2 * k];
    const float l = 6.f * std::sqrt(1.f + sum);
    // 2. Speech frames.
    if (p > 0.8f) {
        const float rate = 0.05f * p * p;
        st->loudness = (1.f - rate) * st->loudness + rate * l;
        if (st->initMax < st->maxGain && st->adaptCount > 20)
            st->initMax *= 1.f + 0.1f * p * p;
    }
    // 3.-4. Target and limited moves.
    const float t = st->agcLevel / (st->loudness + 0.1f);
    // Without speech the gain may still move if it is above the target, so it can come down at any
    // time but rises only on speech.
    if ((p > 0.85f && st->adaptCount > 20) || st->agcGain > t) {
        float g = std::min(st->agcGain * st->maxIncreaseStep, t);
        // A fall is limited to one decrease step per frame, unless loudness jumped to ten times
        // the previous frame's or more.
        if (st->agcGain * st->maxDecreaseStep > g && l < 10.f * st->prevLoudness)
            g = st->agcGain * st->maxDecreaseStep;
        g = std::min(g, st->maxGain);
        g = std::max(g, 1.f);
        st->agcGain = std::min(g, st->initMax);
    }
    // 5. Soft limiter.
    const float y = st->agcGain * l;
    if (y > 15000.f) {
        st->limiterReleaseCount = 0;
        // For y = 22500 the limited level is 15000 + 1875 = 16875, a gain of 0.75; the level never
        // reaches 18750.
        st->limiterGain = (15000.f + (y - 15000.f) * 3750.f / (y - 7500.f)) / y;
    } else {
        st->limiterReleaseCount += 1;
        // The step is fixed on the first frame below the threshold, giving a release over ten
        // equal steps.
        if (st->limiterReleaseCount == 1)
            st->limiterStep = (1.f - st->limiterGain) / 10.f;
        st->limiterGain = std::min(1.f, st->limiterGain + st->limiterStep);
    }
    // 6.
    const float applied = st->agcEnabled ? st->agcGain * st->fixedGain * st->limiterGain : st->fixedGain;
    st->appliedGain = applied;
    for (int i = 0; i < kBlock; ++i)
        spectrum[i] *= applied;
    // 7.
    st->prevLoudness = l;
}

}  // namespace voxtri
