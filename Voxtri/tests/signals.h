#pragma once
// Test signals: speech from espeak-ng (when installed), noise and echo paths.

#include <cstdint>
#include <string>
#include <vector>

namespace voxtri::test {

// Speech at the given rate, or an empty vector when espeak-ng is missing.
std::vector<float> espeakSpeech(const std::string& text, int rate, const std::string& voice = "en");
// Deterministic white noise of the given RMS.
std::vector<float> whiteNoise(size_t n, float rms, uint32_t seed);
// y = x delayed by delaySamples through a decaying path, scaled.
std::vector<float> echoPath(const std::vector<float>& x, int delaySamples, float gain, uint32_t seed);
std::vector<int16_t> toPcm(const std::vector<float>& x);
double energy(const int16_t* x, size_t n);
double energy(const std::vector<int16_t>& x, size_t from, size_t to);
// Runs whole frames through the library; returns the output.
std::vector<int16_t> runFrames(void* handle, const std::vector<int16_t>& nearEnd, const std::vector<int16_t>& farEnd,
                               int frameLength);

}  // namespace voxtri::test
