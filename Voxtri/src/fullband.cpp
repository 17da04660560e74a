/*
 * Handles the band above the core bins at the full sample rate. fullBandAnalyse windows and
 * transforms the newest samples, highBandProcess clears the low bins and scales the rest from the
 * frame's noise, echo and gain results, and fullBandSynthesise returns to the time domain by
 * overlap-add. They work on the same EngineState buffers and must run in that order, since
 * fullBandHistory is both the input and the place the output is written.
 */
#include "engine.h"
#include "peak.h"
#include "wide.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace voxtri {

void fullBandAnalyse(EngineState* st)
{
    const int ff = st->fullFrameSize, nf = st->fullSpectrumSize;
    float* blk = st->fullBlock.data();
    // The block is the nf kept samples followed by ff new ones; it is filled exactly when ff
    // equals nf.
    std::memcpy(blk, st->fullOverlapIn.data(), sizeof(float) * nf);
    std::memcpy(blk + nf, st->fullBandHistory, sizeof(float) * ff);
    std::memcpy(st->fullOverlapIn.data(), st->fullBandHistory, sizeof(float) * ff);
    for (int i = 0; i < 2 * nf; ++i)
        blk[i] *= st->fullWindow[i];
    float* s = st->fullSpectrum.data();
    rfftForward(st->fullFft, blk, s);
    // Packed layout: s[0] is the real bin 0, bin k has its parts at 2k - 1 and 2k, and s[2 * nf -
    // 1] is the half-rate bin, which gets no power entry.
    st->fullPower[0] = s[0] * s[0];
    for (int k = 1; k < nf; ++k)
        st->fullPower[k] = s[2 * k - 1] * s[2 * k - 1] + s[2 * k] * s[2 * k];
}

void highBandProcess(EngineState* st)
{
    const int nf = st->fullSpectrumSize;
    int groups = 0, width = 0;
    // Any other rate leaves groups at 0, so no group gain, fade or crossover is applied.
    if (st->fullSampleRate == 48000) {
        groups = 20;
        width = (nf - kBins) / 20;
    } else if (st->fullSampleRate == 32000) {
        groups = 15;
        width = (nf - kBins) / 15;
    }
    const BandNoiseSuppressor& ns = st->ns;
    float gains[20];
    // 1.-3. Group energies, noise and gains.
    const float w = ns.nsWeightGain;
    const float f = std::pow(10.f, ns.minGainDb / 20.f);
    for (int j = 0; j < groups; ++j) {
        float e = 0.f;
        for (int k = kBins + j * width; k < kBins + (j + 1) * width; ++k)
            e += st->fullPower[k];
        float& E = st->highGroupEnergy[j];
        float& N = st->highGroupNoise[j];
        E = 0.7f * E + 0.3f * e;
        const int c = ns.frameCount;
        const float r = ns.noiseTrackRate;
        bool updated = true;
        if (c < 5)
            N = E + 0.001f;
        else if (c < 10)
            N = 0.8f * N + 0.2f * E;
        else if (r > 0.001f)
            N = (1.f - r) * N + r * E;
        else if (ns.updated == 1)
            N = 0.8f * N + 0.2f * E;
        else
            updated = false;
        if (updated)
            N = std::max(N, 0.001f);
        // With f = 0.1, w = 1, E = 4 and N = 1 the gain is 0.1 + 3 / 4 = 0.85.
        gains[j] = E < w * N ? f : f + (E - w * N) / E;
    }
    // 4. Fade from the echo state.
    switch (st->echoState) {
    case 0:
        // Closes gradually: from 1 the floor is reached on the 42nd frame, while state 2 reopens
        // in a single frame.
        st->highFade = std::max(st->highFade * 0.8f, 0.0001f);
        break;
    case 2:
        st->highFade = 1.f;
        break;
    default:
        st->highFade = 0.0001f;
        break;
    }
    // 5. Remove the low band.
    float* s = st->fullSpectrum.data();
    s[0] = 0.f;
    // Stops at kBins - 11 because the crossover ramp below takes over at kBins - 10.
    for (int k = 1; k <= kBins - 11; ++k)
        s[2 * k - 1] = s[2 * k] = 0.f;
    // 6. Group factors with a crossover ramp.
    if (groups > 0) {
        const float common = st->appliedGain * st->highFade * st->outputScale;
        static const float ramp[10] = {0.7f, 0.8f, 0.9f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f, 1.f};
        const float u0 = gains[0] * common;
        for (int i = 0; i < 10; ++i) {
            const int k = kBins - 10 + i;
            const float v = u0 * ramp[i];
            s[2 * k - 1] *= v;
            s[2 * k] *= v;
        }
        float u = u0;
        for (int j = 0; j < groups; ++j) {
            u = gains[j] * common;
            for (int k = kBins + j * width; k < kBins + (j + 1) * width; ++k) {
                s[2 * k - 1] *= u;
                s[2 * k] *= u;
            }
        }
        // Bins left over by the integer division for width reuse the last group's factor, still
        // held in u.
        for (int k = kBins + groups * width; k < nf; ++k) {
            s[2 * k - 1] *= u;
            s[2 * k] *= u;
        }
    }
    // The pauses keep a background above the core band too.
    comfortNoiseFillHigh(st, s, st->highGroupNoise, groups, width, nf);
    // 7. Top-band taper.
    s[2 * nf - 1] = 0.f;
    for (int k = nf - nf / 4; k < nf - nf / 8; ++k) {
        s[2 * k - 1] *= 0.9f;
        s[2 * k] *= 0.9f;
    }
    for (int k = nf - nf / 8; k < nf; ++k) {
        s[2 * k - 1] *= 0.8f;
        s[2 * k] *= 0.8f;
    }
}

VOXTRI_WIDE
void fullBandSynthesise(EngineState* st)
{
    const int ff = st->fullFrameSize, nf = st->fullSpectrumSize;
    float* blk = st->fullBlock.data();
    // Transforms the spectrum held from the previous call, then stores the present one, so the
    // output runs one frame behind the analysis.
    rfftBackward(st->fullFft, st->fullHeldSpectrum.data(), blk);
    std::copy(st->fullSpectrum.begin(), st->fullSpectrum.end(), st->fullHeldSpectrum.begin());
    const float peak = peakMagnitude(blk, 2 * nf);
    if (peak > 30000.f) {
        const float sc = 30000.f / peak;
        for (int i = 0; i < 2 * nf; ++i)
            blk[i] *= sc;
    }
    for (int i = 0; i < 2 * nf; ++i)
        blk[i] *= st->fullWindow[i];
    for (int i = 0; i < nf; ++i)
        st->fullBandHistory[i] = st->fullOverlapOut[i] + blk[i];
    std::memcpy(st->fullOverlapOut.data(), blk + ff, sizeof(float) * nf);
}

}  // namespace voxtri
