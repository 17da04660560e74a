// Comfort noise. The echo-state detector and the frame scale take noise-only
// and echo-only frames down to digital silence, which the far listener hears
// as a dead line and as a background that switches on with every word. The
// synthesised spectrum is filled up to the measured noise at the noise
// suppressor's depth (noiseFloorDb), at most 18 dB down, in the core band and
// in the bands above it alike: a low background kept through the pauses,
// shaped like the microphone's noise and never made from the signal itself,
// so no echo comes back.
#include "engine.h"

#include <algorithm>
#include <cmath>

namespace voxtri {

namespace {
// Never deeper than 18 dB below the measured noise: deeper, a quiet room's
// noise (-50 to -60 dBFS) falls under the last steps of the 16-bit output and
// is silence again; shallower, the suppressor no longer takes a stationary
// noise 20 dB down.
constexpr float kDeepestDb = -18.f;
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

namespace {

float depthPower(const EngineState* st)
{
    const float depthDb = std::max(st->ns.noiseFloorDb, kDeepestDb);
    return float(std::pow(10.0, double(depthDb) / 10.0));
}

// One bin filled up to `floorPower` with a random phase.
void fillBin(const EngineState* st, uint32_t& x, float& re, float& im, float floorPower)
{
    const float have = re * re + im * im;
    // xorshift32: one random phase per bin and frame.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    if (!(have < floorPower))  // also where either is not a number
        return;
    // A random phase adds its power to what is there on average.
    const float a = std::sqrt(floorPower - have);
    const float* p = st->comfortPhasor[x >> 24];
    re += a * p[0];
    im += a * p[1];
}

}  // namespace

// spectrum: 2N values in the half-complex order; DC and Nyquist stay as they are.
void comfortNoiseFill(EngineState* st, float* spectrum)
{
    const float depth = depthPower(st);
    uint32_t x = st->comfortSeed;
    for (int k = 1; k < kBins; ++k)
        fillBin(st, x, spectrum[2 * k - 1], spectrum[2 * k], kIndependentFrames * depth * st->noise[k]);
    st->comfortSeed = x;
}

void comfortNoiseFillHigh(EngineState* st, float* spectrum, const float* groupNoise, int groups, int width,
                          int bins)
{
    if (groups <= 0 || width <= 0)
        return;
    const float depth = depthPower(st);
    uint32_t x = st->comfortSeed;
    for (int k = kBins; k < bins; ++k) {
        const int j = std::min((k - kBins) / width, groups - 1);
        // The group's noise is the sum over its bins.
        const float perBin = groupNoise[j] / float(width);
        fillBin(st, x, spectrum[2 * k - 1], spectrum[2 * k], kIndependentFrames * depth * perBin);
    }
    st->comfortSeed = x;
}

}  // namespace voxtri
