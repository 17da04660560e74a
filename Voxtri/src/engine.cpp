/*
 * Turns a 20 ms core frame into a noise- and echo-suppressed, gain-controlled and peak-limited
 * one, written back over the error input. engineCreate builds the EngineState record that the
 * stages share, and engineProcessFrame calls those stages in a fixed order, with results passed on
 * through the record's fields. analyseFrame reduces an input to bin and band powers over 50 %
 * overlapped blocks, and noiseUpdate tracks the noise floor from the error powers. Gains then act
 * on workSpectrum, which is transformed back, windowed again and overlap-added, so a call builds
 * on the overlaps, rings and counters the previous one left.
 */
#include "engine.h"
#include "peak.h"
#include "wide.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace voxtri {

// The squares of points half a window apart add up to 1: w[i]² + w[i + len/2]² = 1. Because the
// window is applied both before the forward transform and after the backward one, overlap-adding
// at half a block restores unit gain.
void makePowerComplementaryWindow(float* w, int len)
{
    // The four quarters fold onto one rising curve over 0..1; the middle two take its complement.
    // For len 640, i = 160 gives x = 1, t = 0.5 and w = 0.707.
    for (int i = 0; i < len; ++i) {
        float x = 4.f * float(i) / float(len);
        bool inverted = false;
        if (x < 1.f) {
        } else if (x < 2.f) {
            x = 2.f - x;
            inverted = true;
        } else if (x < 3.f) {
            x = x - 2.f;
            inverted = true;
        } else {
            x = 4.f - x;
        }
        // The constant brings c² to 1/2 at x = 1, so the plain and complemented quarters meet
        // there without a step.
        const float c = 0.5f - 0.5f * std::cos(1.271903f * x * float(M_PI) / 2.f);
        float t = c * c;
        if (inverted)
            t = 1.f - t;
        w[i] = std::sqrt(t);
    }
}

EngineState* engineCreate(int sampleRate, int fullSampleRate)
{
    // Members declared without an initialiser are indeterminate after this new, so the fills below
    // have to cover them. The record also holds pointers into itself (errorSpectrum and its
    // siblings), so a plain copy would still point at the source.
    auto* st = new EngineState;
    st->sampleRate = sampleRate;
    makePowerComplementaryWindow(st->window, kBlock);
    st->fft = rfftTableCreate(kBlock);
    st->bank = filterBankCreate(kBands, sampleRate, kBins);
    std::fill(std::begin(st->noise), std::end(st->noise), 1.f);
    std::fill(std::begin(st->speechPresent), std::end(st->speechPresent), 1);
    bandNoiseSuppressorInit(&st->ns, sampleRate, -18.f, 5.f);

    // Echo analysis.
    std::fill(std::begin(st->farPowerSmooth), std::end(st->farPowerSmooth), 1.f);
    std::fill(std::begin(st->echoRefPowerSmooth), std::end(st->echoRefPowerSmooth), 1.f);
    std::fill(std::begin(st->nearPowerSmooth), std::end(st->nearPowerSmooth), 1.f);
    std::fill(std::begin(st->errorPowerSmooth), std::end(st->errorPowerSmooth), 1.f);
    std::fill(std::begin(st->crossNearError), std::end(st->crossNearError), 0.1f);
    std::fill(std::begin(st->crossNearEcho), std::end(st->crossNearEcho), 0.1f);
    std::fill(std::begin(st->coherenceGain), std::end(st->coherenceGain), 1.f);
    std::fill(std::begin(st->errorBandExcess), std::end(st->errorBandExcess), 1.f);
    std::fill(std::begin(st->errorBandLevel), std::end(st->errorBandLevel), 1.f);
    std::fill(std::begin(st->nearBandExcess), std::end(st->nearBandExcess), 1.f);
    std::fill(std::begin(st->inputBBandExcess), std::end(st->inputBBandExcess), 1.f);
    std::fill(std::begin(st->inputBBandExcessFast), std::end(st->inputBBandExcessFast), 1.f);

    // Residual echo suppression.
    std::fill(std::begin(st->suppressGain1), std::end(st->suppressGain1), 1.f);
    std::fill(std::begin(st->suppressGain2), std::end(st->suppressGain2), 1.f);
    std::fill(std::begin(st->errorPowerSmooth2), std::end(st->errorPowerSmooth2), 1.f);
    std::fill(std::begin(st->suppressedBandExcess), std::end(st->suppressedBandExcess), 1.f);

    // Gain control: 12 dB/s up, 40 dB/s down.
    st->maxIncreaseStep = float(std::exp(0.11513 * 12.0 * kFrame / sampleRate));
    // 0.11513 is ln(10)/20, which turns dB into a natural exponent. At 16 kHz a frame lasts 0.02
    // s, so the fall is at most 0.8 dB, a factor of about 0.912.
    st->maxDecreaseStep = float(std::exp(-0.11513 * 40.0 * kFrame / sampleRate));

    // Detectors.
    std::fill(std::begin(st->bandResidualRatio), std::end(st->bandResidualRatio), 1.f);
    // Nothing is known of the canceller yet: it leaks all of the echo.
    std::fill(std::begin(st->cancellerLeak), std::end(st->cancellerLeak), 1.f);
    comfortNoiseInit(st);

    // Full-band path at the library rate.
    st->fullSampleRate = fullSampleRate;
    // 20 ms at the full rate: 48000 gives 960 samples and a block of 1920, whose bins are 25 Hz
    // apart like those of the 16 kHz core.
    st->fullFrameSize = fullSampleRate / 50;
    st->fullSpectrumSize = st->fullFrameSize;
    const int nf = st->fullSpectrumSize;
    st->fullBlock.assign(2 * nf, 0.f);
    st->fullSpectrum.assign(2 * nf, 0.f);
    st->fullHeldSpectrum.assign(2 * nf, 0.f);
    st->fullPower.assign(nf, 0.f);
    st->fullOverlapIn.assign(nf, 0.f);
    st->fullOverlapOut.assign(nf, 0.f);
    st->fullWindow.assign(2 * nf, 0.f);
    makePowerComplementaryWindow(st->fullWindow.data(), 2 * nf);
    st->fullFft = rfftTableCreate(2 * nf);
    return st;
}

// Accepts null. The canceller and fullBandHistory pointers are not released here, so their
// lifetime is up to whoever sets them.
void engineFree(EngineState* st)
{
    if (!st)
        return;
    rfftTableFree(st->fft);
    rfftTableFree(st->fullFft);
    filterBankFree(st->bank);
    delete st;
}

// Call once per frame for each Analysis, since every call advances its overlap; the first block
// starts with zeros. power needs kPowerLen entries: kBins bin powers followed by kBands band
// powers.
VOXTRI_WIDE
void analyseFrame(EngineState* st, Analysis& a, const float* frame, float* power)
{
    std::memcpy(a.block, a.overlap, sizeof(float) * kFrame);
    std::memcpy(a.block + kFrame, frame, sizeof(float) * kFrame);
    std::memcpy(a.overlap, frame, sizeof(float) * kFrame);
    for (int i = 0; i < kBlock; ++i)
        a.block[i] *= st->window[i];
    rfftForward(st->fft, a.block, a.spectrum);
    const float* s = a.spectrum;
    power[0] = s[0] * s[0];
    // The spectrum is packed as DC, then real and imaginary pairs, then the Nyquist term. The last
    // bin, 319, reads s[637] and s[638]; s[639] enters no power.
    for (int k = 1; k < kBins; ++k)
        power[k] = s[2 * k - 1] * s[2 * k - 1] + s[2 * k] * s[2 * k];
    filterBankApply(st->bank, power, power + kBins);
}

void noiseUpdate(EngineState* st)
{
    const float* p = st->errorPower;
    float* sp = st->smoothPower;
    const int a = st->adaptCount;
    // The weights add up to 1. The end bins are handled apart because p[k - 1] would fall before
    // the array at 0, and p[k + 1] at the top bin would read the first band power.
    for (int k = 1; k < kBins - 1; ++k)
        sp[k] = 0.8f * sp[k] + 0.05f * p[k - 1] + 0.1f * p[k] + 0.05f * p[k + 1];
    sp[0] = 0.8f * sp[0] + 0.2f * p[0];
    sp[kBins - 1] = 0.8f * sp[kBins - 1] + 0.2f * p[kBins - 1];
    if (a == 1) {
        std::fill(std::begin(st->minPower), std::end(st->minPower), 0.f);
        std::fill(std::begin(st->tempMinPower), std::end(st->tempMinPower), 0.f);
    }
    // The minimum search window grows with adaptation, from 15 frames to 300 (6 s).
    const int len = a < 100 ? 15 : a < 1000 ? 50 : a < 10000 ? 150 : 300;
    if (st->minCount > len) {
        st->minCount = 0;
        // The new minimum covers the window just ended, while the temporary one restarts from the
        // present power. This lets the floor rise again after older, lower values drop out.
        for (int k = 0; k < kBins; ++k) {
            st->minPower[k] = std::min(st->tempMinPower[k], sp[k]);
            st->tempMinPower[k] = sp[k];
        }
    } else {
        for (int k = 0; k < kBins; ++k) {
            st->minPower[k] = std::min(st->minPower[k], sp[k]);
            st->tempMinPower[k] = std::min(st->tempMinPower[k], sp[k]);
        }
    }
    // A bin counts as speech when its smoothed power exceeds 2.5 times the minimum: with a minimum
    // of 100, 260 does (104 > 100) and 240 does not (96).
    for (int k = 0; k < kBins; ++k)
        st->speechPresent[k] = 0.4f * sp[k] > st->minPower[k] ? 1 : 0;
    // A plain running average at first (1 at count 1, 0.1 at count 10), then a fixed 0.03 from
    // count 34 on.
    const float beta = std::max(0.03f, 1.f / float(std::max(a, 1)));
    // A bin marked as speech may still lower its noise estimate, but never raise it.
    for (int k = 0; k < kBins; ++k)
        if (st->speechPresent[k] == 0 || st->noise[k] > p[k])
            st->noise[k] = std::max(0.f, (1.f - beta) * st->noise[k] + beta * p[k]);
    filterBankApply(st->bank, st->noise, st->noise + kBins);
}

// errorFrame is both input and output, kFrame samples long. The output lags by one frame, as a
// block's first half covers the previous frame. Despite its name, nearWindow also supplies just
// kFrame new samples.
void engineProcessFrame(EngineState* st, float* errorFrame, const float* /*unused*/, const float* nearWindow,
                        const float* farFrame, const float* t1, const float* t2, int clipCount)
{
    // 1.
    st->adaptCount = std::min(st->adaptCount + 1, 20000);
    st->minCount += 1;
    // 2. Residual echo power of the canceller.
    if (st->canceller) {
        echoCancellerResidual(st->canceller, st->residualEcho);
        filterBankApply(st->bank, st->residualEcho, st->residualEcho + kBins);
    }
    // 3. Analyses.
    analyseFrame(st, st->analyseInputB, t2, st->inputBPower);
    analyseFrame(st, st->analyseError, errorFrame, st->errorPower);
    std::memcpy(st->timeBuffer, st->analyseError.block, sizeof(st->timeBuffer));
    analyseFrame(st, st->analyseInputA, t1, st->inputAPower);
    fullBandAnalyse(st);
    analyseFrame(st, st->analyseNear, nearWindow, st->nearPower);
    // The far powers go straight into the current ring row; ringIndex moves on only at the end of
    // the call, so until then it marks the newest row.
    analyseFrame(st, st->analyseFar, farFrame, st->farPowerRing[st->ringIndex]);
    // 4.
    nearTalkUpdate(st);
    echoAnalysis(st);
    toneGateUpdate(st);
    noiseTrackRateUpdate(st);
    noiseUpdate(st);
    bandNoiseSuppress(st->errorPower, &st->ns);
    residualEchoSuppress(st);
    echoStateUpdate(st, clipCount);
    cancellerLeakUpdate(st);
    // 5. Band noise levels.
    st->bandNoiseTotal = 0.f;
    // Skips filter-bank bands 0 and 19. The floor of 0.1 keeps the total at 1.8 or more.
    for (int j = 0; j < kDetBands; ++j) {
        const float x = std::max(st->noise[kBins + 1 + j], 0.1f);
        st->bandNoiseLevel[j] = x;
        st->bandNoiseDb[j] = float(10.0 * std::log10(double(x) + 0.01));
        st->bandNoiseTotal += x;
    }
    // 6.
    applyNoiseGains(st);
    // 7. Output scale.
    float g = 1.f;
    if (st->echoCancelOn) {
        // Taking the larger of two frames lets the gain rise at once but fall one frame late:
        // after 1.0, a drop to 0.2 still gives 1.0 in this frame.
        g = std::max(st->previousDetectorGain, st->detectorGain);
        if (st->echoSuppressGrade >= 7)
            g = std::min(g, st->toneGate);
    }
    if (st->ansOn)
        g = std::min(g, st->ns.nsGain);
    // The estimator's mean band gain scales the whole frame; with a talker
    // present it would take the talker down with the noise, which the
    // per-bin gains already take out between the harmonics.
    if (st->aiDenoiseOn && !st->nearTalk)
        g = std::min(g, st->aiGainSmoothed);
    st->previousDetectorGain = st->detectorGain;
    st->outputScale = g;
    // 8.
    float* ws = st->workSpectrum;
    for (int i = 1; i < kBlock - 1; ++i)
        ws[i] *= g;
    // The DC and Nyquist terms lie outside the scaling loop and are cleared.
    ws[0] = 0.f;
    ws[kBlock - 1] = 0.f;
    // 9.
    const float p = std::min(std::min(st->aiGainSmoothed, st->ns.nsGain), st->detectorGain);
    // The smallest of the three gains stands in as the speech probability, whether or not the
    // matching suppressors are switched on.
    agcProcess(st, p, ws);
    // 10.
    highBandProcess(st);
    fullBandSynthesise(st);
    // 11.
    outputStatisticsUpdate(st, clipCount);
    // 12. Synthesis.
    std::memcpy(st->timeBuffer, ws, sizeof(st->timeBuffer));
    // Comfort noise goes into the copy in timeBuffer, not into workSpectrum.
    comfortNoiseFill(st, st->timeBuffer);
    rfftBackward(st->fft, st->timeBuffer, st->timeBuffer);
    // From here the processed spectrum is gone, so a stage that needs it must run earlier. The
    // size comes from workSpectrum because errorSpectrum is a pointer.
    std::memcpy(ws, st->errorSpectrum, sizeof(st->workSpectrum));
    // 13. Peak limiter.
    const float peak = peakMagnitude(st->timeBuffer, kBlock);
    if (peak > 30000.f) {
        // One factor scales the whole block, so its shape is kept: a peak of 40000 gives 0.75.
        const float s = 30000.f / peak;
        for (int i = 0; i < kBlock; ++i)
            st->timeBuffer[i] *= s;
    }
    // 14.-15. Window and overlap-add.
    for (int i = 0; i < kBlock; ++i)
        st->timeBuffer[i] *= st->window[i];
    constexpr int V = kBlock - kFrame;
    // The old tail must be added before the next loop replaces it with this block's second half.
    for (int i = 0; i < V; ++i)
        errorFrame[i] = st->timeBuffer[i] + st->overlapTail[i];
    for (int i = 0; i < V; ++i)
        st->overlapTail[i] = st->timeBuffer[kFrame + i];
    // 16.
    st->ringIndex = (st->ringIndex + 1) % st->ringLength;
}

}  // namespace voxtri
