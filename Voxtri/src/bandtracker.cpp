/*
 * Follows the level and background noise of 22 bands and decides whether a block is quiet. Each
 * call smooths the levels, scores bands 1 to 16 against their noise, and then lets the noise move
 * according to that decision. When a spectrum is given, the same decision drives a noise estimate
 * for each bin.
 */
#include "bandtracker.h"

#include "bandnoisesuppressor.h"
#include "fastlog.h"
#include "wide.h"

#include <algorithm>
#include <cmath>

namespace voxtri {

VOXTRI_WIDE
void bandTrackerUpdate(const float* E, BandTracker* t, const float* spectrum)
{
    t->updateCount += 1;
    const float a = t->resetPending == 1 ? 1.f : 0.55f;
    for (int b = 0; b < kTrackerBands; ++b) {
        t->level[b] = std::max(0.01f, a * E[b] + (1.f - a) * t->level[b]);
        t->levelAverage[b] = 0.7f * t->levelAverage[b] + 0.3f * t->level[b];
    }
    // The first 20 calls take the current level as noise, so their ratios are 1.
    if (t->updateCount < 21) {
        for (int b = 0; b < kTrackerBands; ++b)
            t->noiseLevel[b] = std::max(t->level[b], 0.01f);
        if (spectrum)
            for (int k = 0; k < kTrackerBins; ++k)
                t->binNoise[k] = std::max(spectrum[k], 1e-6f);
    }
    for (int b = 0; b < kTrackerBands; ++b)
        t->slowLevel[b] = std::max(0.01f, 0.9f * t->slowLevel[b] + 0.1f * t->level[b]);
    // The 32 logarithms of bands 1..16 in one block.
    float ratio[32], logs[32];
    // Slots 0 to 15 hold level over noise for the score, and slots 16 to 31 hold the plain levels
    // for levelDb.
    for (int b = 1; b <= 16; ++b) {
        ratio[b - 1] = t->level[b] / t->noiseLevel[b];
        ratio[15 + b] = t->level[b];
    }
    fastLog10Block(ratio, logs, 32);
    int score = 0;
    for (int b = 1; b <= 16; ++b) {
        const float s = std::max(0.f, 10.f * logs[b - 1]);
        const int q = int((s + 0.1875f) / 0.375f);
        score += kVoiceMetricTable[std::min(q, 89)];
    }
    t->activityScore = score;
    float sum = 0.f;
    for (int b = 1; b <= 16; ++b) {
        const float x = 10.f * logs[15 + b];
        if (t->resetPending == 1)
            t->levelDb[b - 1] = x;
        t->levelDb[b - 1] = 0.9f * x + 0.1f * t->levelDb[b - 1];
        sum += t->level[b];
    }
    // Sixteen bands at their noise level score 16 * 2 = 32, so only 32 or 33 passes the first
    // test.
    const int quiet = (score < 34 || sum < 5.f) ? 1 : 0;
    for (int b = 0; b < kTrackerBands; ++b) {
        // Noise follows a falling level at 3% per call at any time, but creeps up at 1.5% only in
        // quiet blocks, so speech does not raise it.
        float& n = t->noiseLevel[b];
        if (n > t->level[b])
            n = 0.97f * n + 0.03f * t->level[b];
        else if (quiet)
            n = 0.985f * n + 0.015f * t->level[b];
        n = std::max(n, 0.01f);
    }
    if (spectrum) {
        for (int k = 0; k < kTrackerBins; ++k) {
            float& n = t->binNoise[k];
            if (n > spectrum[k])
                n = 0.97f * n + 0.03f * spectrum[k];
            else if (quiet)
                n = 0.985f * n + 0.015f * spectrum[k];
            n = std::max(n, 1e-6f);
        }
    }
    t->quiet = quiet;
    t->quietCopy = quiet;
    // Cleared at the end, since levelDb seeding also reads it.
    t->resetPending = 0;
}

}  // namespace voxtri
