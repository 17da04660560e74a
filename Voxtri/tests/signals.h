#pragma once
// Test signals: speech from espeak-ng (when installed), noise and echo paths.

#include <cmath>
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
// Energies of the linear canceller's input and output (16 kHz core), summed
// from a given frame on.
struct CancellerEnergy {
    size_t fromFrame = 0;
    double in = 0.0, out = 0.0;
    double erleDb() const;
};
// Runs whole frames through the library; returns the output.
std::vector<int16_t> runFrames(void* handle, const std::vector<int16_t>& nearEnd, const std::vector<int16_t>& farEnd,
                               int frameLength, CancellerEnergy* canceller = nullptr);
// How much of a clean signal the output keeps over [from, to): the best
// normalised correlation over lags 0..maxLag and the projection gain in dB
// there; the residual is what the output holds besides that projection.
struct Survival {
    double correlation = 0.0;
    double levelDb = -INFINITY;
    double residualEnergy = 0.0;
    int lag = 0;
};
Survival survival(const std::vector<int16_t>& out, const std::vector<float>& clean, size_t from, size_t to, int maxLag);

}  // namespace voxtri::test
