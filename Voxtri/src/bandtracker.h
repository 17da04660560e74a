#pragma once
// Near-end band levels, noise levels and a voice decision for the delay tracker.

#include <cstdint>

namespace voxtri {

constexpr int kTrackerBands = 22;
constexpr int kTrackerBins = 65;

struct BandTracker {
    int32_t resetPending = 1;
    int32_t updateCount = 0;
    float slowLevel[kTrackerBands] = {};
    float level[kTrackerBands] = {};
    float levelAverage[kTrackerBands] = {};
    float noiseLevel[kTrackerBands] = {};
    float levelDb[16] = {};
    int32_t quiet = 1;
    int32_t activityScore = 0;
    float binNoise[kTrackerBins] = {};
    int32_t quietCopy = 1;
};

// spectrum may be null.
void bandTrackerUpdate(const float* energies, BandTracker* t, const float* spectrum);

}  // namespace voxtri
