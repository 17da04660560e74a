#pragma once
// The 16 kHz processing engine record and its stages.

#include "bandnoisesuppressor.h"
#include "echocanceller.h"
#include "filterbank.h"
#include "rfft.h"

#include <cstdint>
#include <vector>

namespace voxtri {

constexpr int kFrame = 320;        // samples per core frame (20 ms at 16 kHz)
constexpr int kBins = 320;         // power bins per frame (25 Hz apart)
constexpr int kBlock = 640;        // analysis block, 50 % overlap
constexpr int kBands = 20;         // filter-bank bands
constexpr int kPowerLen = kBins + kBands;
constexpr int kRing = 25;          // rows of the per-frame rings
constexpr int kDetBands = 18;      // filter-bank bands 1..18

// One spectral analysis: block, overlap, spectrum; the power array lives
// elsewhere for the far end (a ring row).
struct Analysis {
    float block[kBlock] = {};
    float overlap[kFrame] = {};
    float spectrum[kBlock] = {};
};

struct EngineCore {
    // Settings (C interface).
    int32_t ansOn = 1;
    int32_t noiseSuppressDb = -18;
    int32_t aiDenoiseOn = 1;
    int32_t echoCancelOn = 1;
    int32_t echoSuppressGrade = 5;
    int32_t nsWeight = 5;
    float nsWeightGain = 2.f;
    int32_t echoMode = 2;

    // Core.
    int32_t frameSize = kFrame;
    int32_t spectrumSize = kBins;
    int32_t sampleRate = 16000;
    int32_t bandCount = kBands;
    int32_t ringLength = kRing;
    int32_t ringIndex = 0;
    int32_t adaptCount = 0;
    int32_t minCount = 0;
    float window[kBlock] = {};
    RfftTable* fft = nullptr;
    FilterBank* bank = nullptr;
    EchoCanceller* canceller = nullptr;

    // Noise estimate.
    float noise[kPowerLen] = {};
    float smoothPower[kBins] = {};
    float minPower[kBins] = {};
    float tempMinPower[kBins] = {};
    int32_t speechPresent[kBins] = {};

    // Analyses.
    Analysis analyseError, analyseNear, analyseFar, analyseInputA, analyseInputB;
    float* errorSpectrum = analyseError.spectrum;
    float* nearSpectrum = analyseNear.spectrum;
    float* farSpectrum = analyseFar.spectrum;
    float* inputASpectrum = analyseInputA.spectrum;
    float* inputBSpectrum = analyseInputB.spectrum;
    float errorPower[kPowerLen] = {};
    float nearPower[kPowerLen] = {};
    float farPowerRing[kRing][kPowerLen] = {};
    float inputAPower[kPowerLen] = {};
    float inputBPower[kPowerLen] = {};
    float residualEcho[kPowerLen] = {};

    // Frame run.
    float timeBuffer[kBlock] = {};
    float workSpectrum[kBlock] = {};
    float overlapTail[kBlock - kFrame] = {};
    float bandNoiseLevel[kDetBands] = {};
    float bandNoiseDb[kDetBands] = {};
    float bandNoiseTotal = 0.f;
    float detectorGain = 0.f;
    float previousDetectorGain = 0.f;
    float outputScale = 0.f;
    float aiVoiceProb = 0.f;
    float aiGainMean = 0.f;
    float aiGainSmoothed = 0.f;

    // Near-talk hold (neartalk.cpp): the residual echo suppression relies on
    // the linear canceller while a near talker is present.
    int32_t nearTalk = 0;            // echo state 2 or 3 with voice in the microphone signal
    int32_t nearTalkHold = 0;        // nearTalk and the canceller measured as trustworthy
    float cancellerPowerSmooth[kBins] = {};  // the canceller's own output, before the tracker's bins replace it
    // What the canceller leaves of the echo (residual over echo power),
    // measured while no near talker is present: per bin, and the power ratio
    // of the mean dB over the measured bins of 10..139 (250..3475 Hz).
    float cancellerLeak[kBins];
    int32_t cancellerLeakFrames[kBins] = {};  // updates so far, saturating
    float cancellerLeakMean = 1.f;
    // Coherence of the canceller's output with its own echo estimate per bin
    // (smoothed over about 20 frames): a near talker is incoherent with it,
    // echo the canceller misses (a path that changed under the talker) is
    // not, and such bins are not held.
    float crossErrorEcho[2 * kBins] = {};
    float echoPowerSlow[kBins] = {};
    float errorPowerSlow[kBins] = {};
    float errorEchoCoherence[kBins] = {};

    // Comfort noise (comfortnoise.cpp).
    uint32_t comfortSeed = 0x2545f491u;
    float comfortPhasor[256][2] = {};

    // Band noise suppressor.
    BandNoiseSuppressor ns;

    // Echo analysis.
    float farPowerSmooth[kBins];
    float echoRefPowerSmooth[kBins];
    float nearPowerSmooth[kBins];
    float errorPowerSmooth[kBins];
    float crossNearError[2 * kBins];
    float crossNearEcho[2 * kBins];
    float coherenceGain[kBins];
    float coherenceGainSmooth[kBins] = {};
    float farBandRing[kRing][kDetBands] = {};
    float farBandRingDb[kRing][kDetBands] = {};
    float echoBandEstimate[kDetBands] = {};
    float residualEchoBandSum = 1.f, inputBBandSum = 1.f, errorBandSum = 1.f, inputABandSum = 1.f;
    float errorBandExcess[kDetBands];
    float errorBandLevel[kDetBands];
    float errorBandDb[5][kDetBands] = {};        // row 0 newest
    float errorBandExcessDb[3][kDetBands] = {};  // row 0 newest
    float nearBandExcess[kDetBands];
    float nearBandExcessHist[3][kDetBands] = {};  // row 0 this frame, 1 and 2 older
    float inputBBandExcess[kDetBands];
    float inputBBandExcessFast[kDetBands];
    float inputBBandExcessHist[2][kDetBands] = {};  // row 0 previous frame, row 1 the one before

    // Residual echo suppression.
    float suppressGain1[kBins];
    float suppressGain2[kBins];
    float errorPowerSmooth2[kBins];
    float lowBandWeight = 0.f;
    float suppressedBandExcess[kDetBands];
    float suppressedBandExcessHist[2][kDetBands] = {};

    // Gain control.
    int32_t agcEnabled = 0;
    float agcLevel = 7000.f;
    float loudness = 1e-15f;
    float agcGain = 1.f;
    float maxGain = 6.f;
    float fixedGain = 1.f;
    float appliedGain = 0.f;
    float maxIncreaseStep = 0.f;
    float maxDecreaseStep = 0.f;
    float prevLoudness = 1.f;
    float initMax = 1.f;
    float limiterGain = 1.f;
    float limiterStep = 0.f;
    int32_t limiterReleaseCount = 0;

    // Detectors.
    float toneGate = 0.f;
    float bandResidualRatio[kDetBands];
    float bandRatioDrops[kDetBands] = {};
    int32_t lowRatioCount = 0;
    int32_t midRatioCount = 0;
    int32_t farOnsetCounts[kRing] = {};
    int32_t framesSinceNearBurst = 0;
    int32_t nearOnlyBands = 0;
    int32_t excessBelowFrames = 0;
    int32_t unclippedFrames = 0;
    int32_t farActiveCount = 0;
    int32_t echoState = 0;
    int32_t previousEchoState = 0;
    int32_t stateFrames = 0;
    float sumHist[2][4] = {};   // ΣA ΣB ΣC ΣD; row 0 previous frame, row 1 two frames back
    int32_t weakCountHist[3] = {};  // row 0 this frame
    float weakRatioHist[3] = {};
    int32_t lowBandHist[2] = {};
    int32_t faintPrev = 0;
    int32_t clipRing[kRing] = {};
    float nearExcessSum[kDetBands] = {};
    float nearExcessAverage[kDetBands] = {};
    float outputBandSum[kDetBands] = {};
    float outputBandAverage[kDetBands] = {};

    // Full-band path.
    int32_t fullFrameSize = 0;
    int32_t fullSpectrumSize = 0;
    int32_t fullSampleRate = 0;
    std::vector<float> fullBlock, fullSpectrum, fullHeldSpectrum, fullPower, fullOverlapIn, fullOverlapOut,
        fullWindow;
    RfftTable* fullFft = nullptr;
    float highGroupEnergy[20] = {};
    float highGroupNoise[20] = {};
    float highFade = 0.f;
    float* fullBandHistory = nullptr;  // the pipeline's full-rate near history
};

}  // namespace voxtri

// The record behind the C interface's opaque handle.
struct EngineState : voxtri::EngineCore {
};

namespace voxtri {

using EngineState = ::EngineState;

EngineState* engineCreate(int sampleRate, int fullSampleRate);
void engineFree(EngineState* st);
void makePowerComplementaryWindow(float* w, int len);

void analyseFrame(EngineState* st, Analysis& a, const float* frame, float* power);
void noiseUpdate(EngineState* st);
void echoAnalysis(EngineState* st);
void residualEchoSuppress(EngineState* st);
void applyNoiseGains(EngineState* st);
void agcProcess(EngineState* st, float speechProbability, float* spectrum);
void fullBandAnalyse(EngineState* st);
void highBandProcess(EngineState* st);
void fullBandSynthesise(EngineState* st);
void toneGateUpdate(EngineState* st);
void noiseTrackRateUpdate(EngineState* st);
void echoStateUpdate(EngineState* st, int clipCount);
void outputStatisticsUpdate(EngineState* st, int clipCount);
void nearTalkUpdate(EngineState* st);
bool nearTalkHeld(const EngineState* st, int bin);
void cancellerLeakUpdate(EngineState* st);
void comfortNoiseInit(EngineState* st);
void comfortNoiseFill(EngineState* st, float* spectrum);
// The bands above the core band (bins kBins..bins-1 of the full-rate
// spectrum), from each group's measured noise (`groups` of `width` bins).
void comfortNoiseFillHigh(EngineState* st, float* spectrum, const float* groupNoise, int groups, int width, int bins);
void engineProcessFrame(EngineState* st, float* errorFrame, const float* unused, const float* nearWindow,
                        const float* farFrame, const float* t1, const float* t2, int clipCount);

}  // namespace voxtri
