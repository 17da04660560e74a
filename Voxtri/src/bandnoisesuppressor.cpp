/*
 * Turns the power spectrum of each frame into one gain per bin. Bins are pooled into 23 channels,
 * whose energy over the learned noise gives a voice metric; that metric steers both the gain floor
 * and the decision to learn more noise. Gains are formed before the noise estimates move, so after
 * start-up a frame is judged against noise learned from earlier frames. All state lives in
 * BandNoiseSuppressor, which must pass through the init function first because its bin pointers
 * start out null.
 */
#include "bandnoisesuppressor.h"

#include "fastlog.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace voxtri {

// EVRC voice-metric table, indexed by the channel SNR in 0.375 dB steps.
const int16_t kVoiceMetricTable[90] = {
    2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  3,  3,  3,  3,  3,  4,  4,  4,  5,  5,  5,  6,
    6,  7,  7,  7,  8,  8,  9,  9,  10, 10, 11, 12, 12, 13, 13, 14, 15, 15, 16, 17, 17, 18, 19,
    20, 20, 21, 22, 23, 24, 24, 25, 26, 27, 28, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 37, 38,
    39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50};

namespace {
// Upper channel edges in units of 10000/256 Hz.
constexpr int kChannelTop[kNsChannels] = {3,  7,  11, 15, 19,  23,  27,  33,  39,  45,  53, 61,
                                          71, 83, 97, 111, 127, 143, 161, 181, 203, 227, 255};
}  // namespace

void bandNoiseSuppressorInit(BandNoiseSuppressor* ns, int sampleRate, float noiseFloorDb, float noiseFloorOffsetDb)
{
    *ns = BandNoiseSuppressor();
    ns->sampleRate = sampleRate;
    ns->frameLength = 320;
    ns->noiseFloorDb = noiseFloorDb;
    ns->noiseFloorOffsetDb = noiseFloorOffsetDb;
    // The pointers refer to arrays inside this same struct, so a copy made by value would still
    // read and write the original's arrays.
    ns->binNoise = ns->binNoiseStore;
    ns->binGain = ns->binGainStore;
    for (int k = 0; k < 320; ++k)
        ns->binGain[k] = 1.f;
    int first = 0;
    for (int c = 0; c < kNsChannels; ++c) {
        // At 16 kHz the factor is 1.25: top 3 gives 4.25, so channel 0 covers bins 0 to 4; top 7
        // gives 9.25, so channel 1 covers 5 to 9; top 255 ends at bin 319.
        const float v = float(kChannelTop[c]) * 2560000.f / (float(sampleRate / 2) * 256.f) + 0.5f;
        int last = int(std::floor(v));
        last = std::min(last, ns->frameLength - 1);
        ns->channelBands[c][0] = first;
        ns->channelBands[c][1] = last;
        first = last + 1;
    }
}

void bandNoiseSuppress(const float* P, BandNoiseSuppressor* ns)
{
    float* E = ns->channelEnergy;
    float* Es = ns->channelEnergySmooth;
    float* Nc = ns->channelNoise;
    float* Nt = ns->channelNoiseTrack;
    const int bins = ns->frameLength;

    // Counted before use, so the first frame is number 1 and frames 1 to 10 take the start-up
    // path.
    ns->frameCount += 1;
    // 2. Channel energies.
    const float a = ns->firstFrame ? 1.f : ns->energyRate;
    for (int c = 0; c < kNsChannels; ++c) {
        const int lo = ns->channelBands[c][0], hi = ns->channelBands[c][1];
        float s = 0.f;
        for (int k = lo; k <= hi; ++k)
            s += P[k];
        const float m = s / float(hi - lo + 1);
        // The first frame has a weight of 1 and so ignores the zero history. The floor of 0.5
        // keeps the logarithms and divisions below defined.
        E[c] = std::max(a * m + (1.f - a) * E[c], 0.5f);
        Es[c] = (1.f - ns->smoothRate) * E[c] + ns->smoothRate * Es[c];
    }
    // 3. Start-up learns the noise.
    if (ns->frameCount <= 10) {
        // With noise set equal to energy, each SNR is 0 dB and scores 2, so V is 22 * 2 = 44,
        // which counts as quiet.
        for (int c = 0; c < kNsChannels; ++c)
            Nc[c] = Nt[c] = std::max(E[c], 0.5f);
        for (int k = 0; k < bins; ++k)
            ns->binNoise[k] = std::max(P[k], 0.125f);
    }
    // 4.-5. Channel SNR and voice metric.
    int V = 0;
    for (int c = 1; c < kNsChannels; ++c) {
        const double snr = std::max(10.0 * std::log10(double(E[c]) / double(Nc[c])), 0.0);
        // Adding half a step rounds to the nearest one: 10 dB gives 27.17, so index 27, which
        // scores 8. From about 33.2 dB upward the index stays at 89.
        const int q = int(std::floor((float(snr) + 0.1875f) / 0.375f));
        V += kVoiceMetricTable[std::min(q, 89)];
    }
    ns->voiceMetric = V;
    // 6. Speech presence.
    float& g = ns->nsGain;
    if (V <= 46) {
        g = 0.8f * g;
    } else if (V >= 67) {
        g = 1.f;
    } else {
        // x runs from 1 to 20 here. At V = 50, x is 4: a gain above 0.5 decays by 0.8, while a
        // lower one moves by f = 0.34 towards v = 0.2.
        const float x = float(V - 46);
        if (g > 0.5f) {
            g = x > 5.f ? 0.35f * g + 0.65f : 0.8f * g;
        } else {
            const float v = x / 20.f;
            const float f = 0.7f * v + 0.2f;
            g = (1.f - f) * g + f * v;
        }
    }
    // 7. Spectral deviation.
    float T = 0.f;
    // L[0] is never set; the loops that read L start at channel 1 as well.
    float L[kNsChannels];
    for (int c = 1; c < kNsChannels; ++c) {
        T += E[c];
        L[c] = 10.f * fastLog10(E[c]);
    }
    if (ns->firstFrame)
        for (int c = 1; c < kNsChannels; ++c)
            ns->logSpectrumAvg[c] = L[c];
    float D = 0.f;
    // The deviation has to be taken before the average absorbs this frame, or a sudden change
    // would look smaller than it is.
    for (int c = 1; c < kNsChannels; ++c)
        D += std::fabs(ns->logSpectrumAvg[c] - L[c]);
    // Louder frames give the average a longer memory: a total of 50 dB or more gives 0.99, 40 dB
    // gives 0.745, and 30 dB or less gives 0.5.
    float r = 0.99f - (50.f - 10.f * fastLog10(T)) * 0.0245f;
    r = std::min(0.99f, std::max(0.5f, r));
    for (int c = 1; c < kNsChannels; ++c)
        ns->logSpectrumAvg[c] = r * ns->logSpectrumAvg[c] + (1.f - r) * L[c];
    // 8. Update decision.
    ns->quiet = 0;
    int update = 0;
    if (V <= 45 || T < 100.f) {
        update = 1;
        ns->updateCount = 0;
        ns->quiet = 1;
    } else if (T > 100.f && D < 28.f) {
        // A loud but steady spectrum is accepted as noise only once this count reaches
        // updateThreshold, 30 by default.
        ns->updateCount += 1;
        if (float(ns->updateCount) >= ns->updateThreshold)
            update = 1;
    }
    // An unchanged count means the steady run was interrupted. By default six such frames are
    // tolerated and the seventh clears the count.
    if (ns->updateCount == ns->lastUpdateCount)
        ns->hysteresisCount += 1;
    else
        ns->hysteresisCount = 0;
    ns->lastUpdateCount = ns->updateCount;
    if (float(ns->hysteresisCount) > ns->hysteresisThreshold)
        ns->updateCount = 0;
    // 9. Gain floor.
    const float f0 = ns->noiseFloorDb, o = ns->noiseFloorOffsetDb;
    // With the defaults the floor is -18 dB in noise and -13 dB in speech; V = 50 lies a third of
    // the way, at about -16.3 dB.
    const float a1 = std::min(-6.f, f0 + o);
    float t;
    if (V <= 45)
        t = f0;
    else if (V >= 60)
        t = a1;
    else
        t = f0 + (a1 - f0) * float(V - 45) / 15.f;
    float rise = 0.5f, fall;
    if (o >= 12.f) {
        rise = 0.55f;
        fall = 0.93f;
    } else if (o >= 7.f) {
        fall = 0.91f;
    } else if (o >= 4.5f) {
        fall = 0.89f;
    } else if (o >= 3.5f) {
        fall = 0.87f;
    } else if (o >= 2.5f) {
        fall = 0.85f;
    } else {
        fall = 0.83f;
    }
    // b weights the old value, so the floor rises quickly and sinks slowly. With an offset of 5,
    // going from -13 towards -18 gives -13.55 after one frame.
    const float b = ns->minGainDb < t ? rise : fall;
    ns->minGainDb = (1.f - b) * t + b * ns->minGainDb;
    // 10. Channel gains.
    const float g0 = std::pow(10.f, ns->minGainDb / 20.f);
    const float lambda = ns->nsWeightGain;
    for (int c = 0; c < kNsChannels; ++c) {
        const float u = lambda * Nt[c];
        // g0 is added to the subtraction gain, which joins the two cases smoothly at u = Es. For
        // Es = 100, Nt = 10 and lambda = 2 the gain is g0 + 0.8.
        const float gain = u <= Es[c] ? g0 + (Es[c] - u) / Es[c] : g0;
        for (int k = ns->channelBands[c][0]; k <= ns->channelBands[c][1]; ++k)
            ns->binGain[k] = gain;
    }
    // 11. Wiener term for bins 1..9.
    const float oneMinus = 1.f - 0.95f;
    for (int k = 1; k <= 9; ++k) {
        const float d = std::max(P[k] - ns->binNoise[k], 0.f) + 0.0001f;
        // Mixes what the previous frame kept after its gain with 5% of the present excess over
        // noise, which steadies the gain from frame to frame. Both stored values must be read here
        // before they are overwritten below.
        const float xi = 0.95f * ns->lowBinGain[k] * ns->lowBinGain[k] * ns->lowBinPower[k] + oneMinus * d;
        const float lk = k == 9 ? std::max(lambda - 0.5f, 0.5f) : std::max(lambda, 0.5f);
        const float G = float(double(xi) / double(lk * ns->binNoise[k] + xi + 0.001f));
        ns->lowBinGain[k] = G;
        ns->lowBinPower[k] = P[k];
        // Taking the minimum means this term can only lower the channel gain.
        ns->binGain[k] = std::min(ns->binGain[k], G);
    }
    // 12. Noise update.
    if (update) {
        // At the default rate of 0.1, noise of 100 against energy of 200 moves to 110.
        const float eps = ns->noiseRate;
        for (int c = 0; c < kNsChannels; ++c)
            Nc[c] = std::max((1.f - eps) * Nc[c] + eps * E[c], 0.5f);
        for (int k = 0; k < bins; ++k)
            ns->binNoise[k] = std::max((1.f - eps) * ns->binNoise[k] + eps * P[k], 0.125f);
    }
    // 13. Tracking noise.
    const float rho = ns->noiseTrackRate;
    // A rate near zero, the default, ties this estimate to the update decision, with a fixed step
    // of 0.2; a larger rate follows the energy in every frame, speech included.
    if (rho <= 0.001f) {
        if (update)
            for (int c = 0; c < kNsChannels; ++c)
                Nt[c] = std::max(0.2f * E[c] + 0.8f * Nt[c], 0.5f);
    } else {
        for (int c = 0; c < kNsChannels; ++c)
            Nt[c] = std::max((1.f - rho) * Nt[c] + rho * E[c], 0.5f);
    }
    ns->updated = update;
    // Cleared last because both the energy smoothing and the spectral average test it.
    ns->firstFrame = 0;
}

}  // namespace voxtri
