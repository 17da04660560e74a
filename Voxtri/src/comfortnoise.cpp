// Comfort noise. The echo-state detector and the frame scale take noise-only
// and echo-only frames down to digital silence, which the far listener hears
// as a dead line and as a background that switches on with every word. The
// synthesised spectrum is filled up to the measured noise at the noise
// suppressor's depth (noiseFloorDb), at most 30 dB down: a low background
// kept through the pauses, shaped like the microphone's noise and never made
// from the signal itself, so no echo comes back.
#include "engine.h"

#include <algorithm>
#include <cmath>

namespace voxtri {

namespace {
// Never deeper than 30 dB below the measured noise: deeper, a room's usual
// noise falls under the last step of the 16-bit output and is silence again.
constexpr float kDeepestDb = -30.f;
// The noise estimate is the power of a windowed block; the synthesis window
// and overlap-add give back the input's power only for frames that continue
// each other, and half of it for frames of independent random phases.
constexpr float kIndependentFrames = 2.f;
}  // namespace

void comfortNoiseInit(EngineState* st)
{
    for (int i = 0; i < 256; ++i) {
        const double a = 2.0 * M_PI * double(i) / 256.0;
        st->comfortPhasor[i][0] = float(std::cos(a));
        st->comfortPhasor[i][1] = float(std::sin(a));
    }
}

// spectrum: 2N values in the half-complex order; DC and Nyquist stay as they are.
void comfortNoiseFill(EngineState* st, float* spectrum)
{
    const float depthDb = std::max(st->ns.noiseFloorDb, kDeepestDb);
    const float depth = float(std::pow(10.0, double(depthDb) / 10.0));  // power ratio
    uint32_t x = st->comfortSeed;
    for (int k = 1; k < kBins; ++k) {
        float& re = spectrum[2 * k - 1];
        float& im = spectrum[2 * k];
        const float floorPower = kIndependentFrames * depth * st->noise[k];
        const float have = re * re + im * im;
        // xorshift32: one random phase per bin and frame.
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        if (!(have < floorPower))  // also where either is not a number
            continue;
        // A random phase adds its power to what is there on average.
        const float a = std::sqrt(floorPower - have);
        const float* p = st->comfortPhasor[x >> 24];
        re += a * p[0];
        im += a * p[1];
    }
    st->comfortSeed = x;
}

}  // namespace voxtri
