#pragma once
// Recurrent band-gain estimator: 42 features of a 10 ms half frame at 48 kHz
// in, 22 band gains and a voice probability out.

#include <cstddef>
#include <cstdint>

namespace voxtri {

constexpr int kNnFrame = 480;
constexpr int kNnWindow = 960;
constexpr int kNnBins = 481;
constexpr int kNnBands = 22;
constexpr int kNnFeatures = 42;
constexpr size_t kModelBytes = 87503;

struct NeuralEstimatorState {
    float analysisMemory[kNnFrame];
    float cepstralMemory[8][kNnBands];
    int32_t cepstralIndex;
    float pitchBuffer[1728];
    float lastPitchGain;
    int32_t lastPitchPeriod;
    float highPassMemory[2];
    float lastBandGain[kNnBands];
    float vadGruState[24];
    float noiseGruState[48];
    float denoiseGruState[96];
};

// The embedded model bytes (signed 8-bit values).
const unsigned char* estimatorModelData();
size_t estimatorModelSize();

NeuralEstimatorState* neuralEstimatorCreate();  // zero-filled
void neuralEstimatorFree(NeuralEstimatorState* st);
// Returns the voice probability; gains receives 22 values.
float neuralEstimatorFrame(NeuralEstimatorState* st, const float* in, float* gains);

// Exposed for tests.
float estimatorTanh(float x);
// The layers' tanh or sigmoid of sums[i] / 256 (the weights' scale), i < n.
void estimatorActivate(bool sigmoid, float* out, const float* sums, int n);
void computeBandEnergy(float* bands, const float* re, const float* im);

}  // namespace voxtri
