/*
 * Holds the whole running state of one suppressor and declares its two calls:
 * bandNoiseSuppressorInit once, then bandNoiseSuppress for each frame, which leaves its result in
 * binGain. The voice-metric table is shared with the band tracker.
 */
#pragma once
// Channel-energy noise suppressor (EVRC style) with spectral subtraction and
// a Wiener term for the lowest bins; 16 kHz, 320 bins.

#include <cstdint>

namespace voxtri {

constexpr int kNsChannels = 23;

struct BandNoiseSuppressor {
    int32_t firstFrame = 1;
    int32_t updated = 0;
    float nsWeightGain = 2.f;
    int32_t voiceMetric = 0;
    int32_t quiet = 1;
    float nsGain = 0.f;
    // The channel arrays have 32 slots, of which the first kNsChannels are used.
    float channelEnergy[32] = {};
    float channelEnergySmooth[32] = {};
    float channelNoise[32] = {};
    float channelNoiseTrack[32] = {};
    float noiseTrackRate = 0.f;
    int32_t updateCount = 0;
    int32_t hysteresisCount = 0;
    int32_t lastUpdateCount = 0;
    float logSpectrumAvg[23] = {};
    int32_t frameCount = 0;
    float noiseFloorDb = -18.f;
    float noiseFloorOffsetDb = 5.f;
    int32_t sampleRate = 16000;
    int32_t frameLength = 320;
    int32_t channelBands[32][2] = {};
    // Null until init points them at the stores at the end of the struct.
    float* binNoise = nullptr;
    float* binGain = nullptr;
    float lowBinGain[100] = {};
    float lowBinPower[100] = {};
    float minGainDb = 0.f;
    float noiseRate = 0.1f;
    float energyRate = 0.55f;
    float smoothRate = 0.25f;
    float updateThreshold = 30.f;
    float hysteresisThreshold = 6.f;
    float binNoiseStore[320] = {};
    float binGainStore[320] = {};
};

// The extern declaration is needed because a const array at namespace scope is otherwise private
// to its source file.
extern const int16_t kVoiceMetricTable[90];

void bandNoiseSuppressorInit(BandNoiseSuppressor* ns, int sampleRate, float noiseFloorDb, float noiseFloorOffsetDb);
void bandNoiseSuppress(const float* power, BandNoiseSuppressor* ns);

}  // namespace voxtri
