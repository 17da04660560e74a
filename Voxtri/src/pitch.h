#pragma once
// Pitch period and gain of the neural estimator's 48 kHz history.

namespace voxtri {

constexpr int kPitchBufSize = 1728;
constexpr int kPitchMaxPeriod = 768;
constexpr int kPitchMinPeriod = 60;
constexpr int kPitchFrame = 960;

// buffer: kPitchBufSize samples, oldest first. Returns the gain; period in samples.
float pitchAnalysis(const float* buffer, int lastPeriod, float lastGain, int* period);

// Parts exposed for tests.
void pitchDownsample(const float* x, float* y);  // 1728 -> 864, whitened
void pitchSearch(const float* xLp, const float* y, int len, int maxPitch, int* pitch);
float removeDoubling(float* x, int maxPeriod, int minPeriod, int n, int* t0, int prevPeriod, float prevGain);

}  // namespace voxtri
