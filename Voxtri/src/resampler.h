#pragma once
// Integer-factor polyphase FIR resamplers on 16-bit samples (Blackman sinc).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace voxtri {

struct PolyphaseFilter {
    std::vector<float> prototype;  // h, filterLength taps
    std::vector<float> phases;     // phaseCount rows of tapsPerPhase
    int filterLength = 0;
    int phaseCount = 0;
    int tapsPerPhase = 0;
    float phaseGain = 1.f;
    const float* row(int j) const { return phases.data() + size_t(j) * tapsPerPhase; }
};

struct Resampler {
    int upFactor = 1;
    int downFactor = 1;
    float cutoff = 1.f;
    PolyphaseFilter design;
    float outputScale = 1.f;
    int sampleBytes = 2;
    int inputLength = 0;
    int outputLength = 0;
    int inputBytes = 0;
    int outputBytes = 0;
    std::vector<int16_t> work;  // decimators: filterLength history + input
};

void designPolyphaseFilter(PolyphaseFilter& filter, int factor, float cutoff, float gain);
// frameLength: samples per call at the caller's rate (the library's F).
Resampler* decimatorCreate(int factor, float scale, int frameLength);
Resampler* interpolatorCreate(int factor, float scale);
void resamplerFree(Resampler* r);
void decimate(Resampler* r, const int16_t* in, int16_t* out, int* outBytes = nullptr);
// in: tapsPerPhase − 1 history samples followed by 320 new ones.
void interpolate(const Resampler* r, const int16_t* in, int16_t* out, int* outBytes = nullptr);

}  // namespace voxtri
