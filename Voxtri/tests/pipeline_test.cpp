// End-to-end behaviour of the frame pipeline on generated signals.

#include "Voxtri/voxtri.h"
#include "pipeline.h"
#include "instance.h"
#include "signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include <dlfcn.h>

namespace voxtri::test {
namespace {

const char* kSentence =
    "The quick brown fox jumps over the lazy dog. She sells sea shells by the sea shore. "
    "How much wood would a woodchuck chuck if a woodchuck could chuck wood.";

std::vector<float> speechOrSkip(int rate, const char* voice = "en")
{
    auto s = espeakSpeech(kSentence, rate, voice);
    return s;
}

std::vector<float> repeatTo(const std::vector<float>& x, size_t n)
{
    std::vector<float> y(n);
    for (size_t i = 0; i < n; ++i)
        y[i] = x[i % x.size()];
    return y;
}

class PipelineAtRate : public ::testing::TestWithParam<int> {};

// Far-end speech through a known echo path: after convergence the echo
// in the output is strongly reduced.
TEST_P(PipelineAtRate, EchoOfFarEndSpeechIsStronglyReduced)
{
    const int rate = GetParam();
    auto speech = speechOrSkip(rate);
    if (speech.empty())
        GTEST_SKIP() << "espeak-ng not installed";
    const size_t n = size_t(rate) * 16;
    const auto far = repeatTo(speech, n);
    const int delay = rate / 1000 * 60;  // 60 ms
    const auto nearF = echoPath(far, delay, 0.5f, 7);
    const auto nearPcm = toPcm(nearF);
    const auto farPcm = toPcm(far);
    Instance inst(rate);
    CancellerEnergy linear;
    linear.fromFrame = 8 * 50;
    const auto out = runFrames(inst.h, nearPcm, farPcm, rate / 50, &linear);
    const size_t from = size_t(rate) * 8;
    const double in = energy(nearPcm, from, out.size());
    const double res = energy(out, from, out.size());
    const double erle = 10.0 * std::log10(in / (res + 1.0));
    EXPECT_GT(erle, 20.0);
    // The canceller itself removes the echo: a gate muting the output would
    // pass the figure above, not this one.
    EXPECT_GT(linear.erleDb(), 15.0);
}

// Both sides talk after the canceller has converged on the far end alone: the
// near talker comes through nearly whole, and the echo under it is reduced.
TEST_P(PipelineAtRate, DoubleTalkKeepsTheNearTalkerAndReducesTheEcho)
{
    const int rate = GetParam();
    const auto farSpeech = speechOrSkip(rate);
    const auto nearSpeech = espeakSpeech("Sorry to interrupt, could you go back to the previous slide please?", rate,
                                         "en+f3");
    if (farSpeech.empty() || nearSpeech.empty())
        GTEST_SKIP() << "espeak-ng not installed";
    const size_t n = size_t(rate) * 16, talkFrom = size_t(rate) * 8;
    const auto far = repeatTo(farSpeech, n);
    const auto echo = echoPath(far, rate / 1000 * 60, 0.5f, 7);
    std::vector<float> nearTalk(n, 0.f);
    for (size_t i = talkFrom; i < n; ++i)
        nearTalk[i] = nearSpeech[(i - talkFrom) % nearSpeech.size()];
    std::vector<float> nearF(n);
    for (size_t i = 0; i < n; ++i)
        nearF[i] = echo[i] + nearTalk[i];
    Instance inst(rate);
    const auto out = runFrames(inst.h, toPcm(nearF), toPcm(far), rate / 50);
    const size_t from = talkFrom + size_t(rate);  // a second into the double talk
    const Survival kept = survival(out, nearTalk, from, n, rate * 60 / 1000);
    EXPECT_GT(kept.correlation, 0.7);
    EXPECT_GT(kept.levelDb, -6.0);
    EXPECT_LT(kept.levelDb, 3.0);
    // The echo under the talker: what of it the output still carries, at its best lag.
    const Survival echoLeft = survival(out, echo, from, n, rate * 60 / 1000);
    EXPECT_LT(echoLeft.levelDb, -10.0) << "echo correlation " << echoLeft.correlation;
    EXPECT_LT(echoLeft.correlation, 0.2);
}

// Stationary noise is removed between the words while the words stay.
TEST_P(PipelineAtRate, StationaryNoiseIsReducedWhileSpeechRemains)
{
    const int rate = GetParam();
    auto speech = speechOrSkip(rate);
    if (speech.empty())
        GTEST_SKIP() << "espeak-ng not installed";
    const size_t n = size_t(rate) * 12;
    const size_t speechStart = size_t(rate) * 4;
    auto words = repeatTo(speech, n);
    const auto noise = whiteNoise(n, 300.f, 3);
    std::vector<float> nearF(n);
    for (size_t i = 0; i < n; ++i)
        nearF[i] = (i < speechStart ? 0.f : words[i]) + noise[i];
    const auto nearPcm = toPcm(nearF);
    const std::vector<int16_t> farPcm(n, 0);
    Instance inst(rate);
    const auto out = runFrames(inst.h, nearPcm, farPcm, rate / 50);
    const double noiseIn = energy(nearPcm, size_t(rate) * 2, speechStart);
    const double noiseOut = energy(out, size_t(rate) * 2, speechStart);
    const double speechIn = energy(nearPcm, speechStart + size_t(rate), n);
    const double speechOut = energy(out, speechStart + size_t(rate), n);
    EXPECT_GT(10.0 * std::log10(noiseIn / (noiseOut + 1.0)), 20.0);
    EXPECT_GT(10.0 * std::log10(speechOut / speechIn), -10.0);
    AudioStat st;
    ASSERT_EQ(aecQnToKvGetAudioStat(inst.h, &st), 0);
    EXPECT_EQ(st.echoStatValue, 2);  // near end only
    EXPECT_GT(st.bandLevelDb[5], -9.7f);  // the noise floor is measured
    float snr = 0.f;
    for (float v : st.bandSnrDb)
        snr = std::max(snr, v);
    EXPECT_GT(snr, 38.f);
}

TEST_P(PipelineAtRate, SilenceStaysSilent)
{
    const int rate = GetParam();
    const size_t n = size_t(rate) * 3;
    const std::vector<int16_t> zero(n, 0);
    Instance inst(rate);
    const auto out = runFrames(inst.h, zero, zero, rate / 50);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0) << i;
    AudioStat st;
    aecQnToKvGetAudioStat(inst.h, &st);
    EXPECT_EQ(st.echoStatValue, 0);
    EXPECT_EQ(st.delayMs, 0);
}

// A long echo path needs the delay tracker: the far end is aligned and
// the canceller removes what is left.
TEST_P(PipelineAtRate, LongEchoDelayIsTrackedAndCancelled)
{
    const int rate = GetParam();
    auto speech = speechOrSkip(rate);
    if (speech.empty())
        GTEST_SKIP() << "espeak-ng not installed";
    const size_t n = size_t(rate) * 20;
    const auto far = repeatTo(speech, n);
    const int delayMs = 400;
    const auto nearF = echoPath(far, rate / 1000 * delayMs, 0.5f, 9);
    const auto nearPcm = toPcm(nearF);
    const auto farPcm = toPcm(far);
    Instance inst(rate);
    CancellerEnergy linear;
    linear.fromFrame = 12 * 50;
    const auto out = runFrames(inst.h, nearPcm, farPcm, rate / 50, &linear);
    AudioStat st;
    ASSERT_EQ(aecQnToKvGetAudioStat(inst.h, &st), 0);
    EXPECT_GE(st.delayMs, delayMs - 40);
    EXPECT_LE(st.delayMs, delayMs + 20);
    EXPECT_GT(processObjects().appliedDelayFrames, 0);
    const size_t from = size_t(rate) * 12;
    const double erle = 10.0 * std::log10(energy(nearPcm, from, out.size()) / (energy(out, from, out.size()) + 1.0));
    EXPECT_GT(erle, 20.0);
    EXPECT_GT(linear.erleDb(), 15.0);  // the aligned canceller, not a gate
}

INSTANTIATE_TEST_SUITE_P(Rates, PipelineAtRate, ::testing::Values(16000, 32000, 48000));

TEST(Pipeline, ClippedSamplesAreCountedBeyond32000)
{
    struct Case {
        int16_t level;
        int samples;
        int expectedPeak;
    };
    for (const Case c : {Case{32000, 50, 0}, Case{-32000, 50, 0}, Case{32001, 50, 50}, Case{-32001, 7, 7},
                         Case{32767, 320, 320}}) {
        Instance inst(16000);
        std::vector<int16_t> nearIn(320, 0), farIn(320, 0), out(320);
        for (int i = 0; i < c.samples; ++i)
            nearIn[size_t(i)] = c.level;
        for (int f = 0; f < 3; ++f)
            aecQnToKvInitProc(inst.h, nearIn.data(), farIn.data(), out.data());
        AudioStat st;
        aecQnToKvGetAudioStat(inst.h, &st);
        EXPECT_EQ(st.echoStatPeak, c.expectedPeak) << c.level << " x" << c.samples;
    }
}

TEST(Pipeline, CoreRunsTwelveMillisecondsBehindTheInput)
{
    Instance inst(16000);
    std::vector<int16_t> nearIn(320, 0), farIn(320, 0), out(320);
    for (int i = 0; i < 320; ++i)
        nearIn[size_t(i)] = int16_t(i + 1);
    aecQnToKvInitProc(inst.h, nearIn.data(), farIn.data(), out.data());
    // The canceller's near window: 192 zero samples then the first 128 inputs.
    const EngineState* st = processObjects().engine;
    EXPECT_EQ(processObjects().nearCarry[0], 129);
    EXPECT_EQ(processObjects().nearCarry[191], 320);
    const float* win = st->analyseNear.overlap;  // the last analysed near window
    for (int i = 0; i < 192; ++i)
        EXPECT_EQ(win[i], 0.f) << i;
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(win[192 + i], float(i + 1)) << i;
}

TEST(Pipeline, FullBandHistoryHoldsTheDelayedNearInput)
{
    Instance inst(48000);
    std::vector<int16_t> nearIn(960), farIn(960, 0), out(960);
    for (int f = 0; f < 2; ++f) {
        for (int i = 0; i < 960; ++i)
            nearIn[size_t(i)] = int16_t(f * 1000 + i);
        // After frame f, entries 702.. of the history hold frame f.
        aecQnToKvInitProc(inst.h, nearIn.data(), farIn.data(), out.data());
    }
    // Entries 0..959 are the near input 702 samples (14.625 ms) back; the
    // engine overwrote them with the processed high band, so look at 960..
    const float* h = processObjects().fullBandHistory;
    for (int i = 960; i < 1662; ++i)
        EXPECT_EQ(h[i], float(1000 + (i - 702))) << i;
}

TEST(Pipeline, StatisticsReadingChangesNothing)
{
    const int rate = 32000;
    const auto noise = toPcm(whiteNoise(size_t(rate) * 2, 500.f, 12));
    const auto far = toPcm(whiteNoise(size_t(rate) * 2, 800.f, 13));
    std::vector<int16_t> outA, outB;
    for (int pass = 0; pass < 2; ++pass) {
        Instance inst(rate);
        std::vector<int16_t> out(noise.size());
        for (size_t f = 0; f < noise.size() / 640; ++f) {
            aecQnToKvInitProc(inst.h, noise.data() + f * 640, far.data() + f * 640, out.data() + f * 640);
            if (pass == 1) {
                AudioStat st;
                aecQnToKvGetAudioStat(inst.h, &st);
            }
        }
        (pass == 0 ? outA : outB) = out;
    }
    EXPECT_EQ(outA, outB);
}

// Pins the output of a fixed input. Recipe: 48 kHz, 300 frames; far end =
// white noise (RMS 2000, seed 101) gated on/off every 50 frames; near end =
// far through echoPath(delay 3000 samples, gain 0.4, seed 102) plus white noise
// (RMS 200, seed 103) plus a 440 Hz tone of amplitude 3000 in frames 150..299;
// checksum = FNV-1a 64 over the little-endian output bytes. The value was
// recorded from this implementation; any change to an output sample shows here.
// Far-end noise that pauses every second, its echo, noise, and a tone that
// starts half way: at 48 kHz, the whole path with the full-band stages.
struct PinnedInput {
    static constexpr int kRate = 48000;
    static constexpr size_t kFrames = 300, kFrame = 960, kSamples = kFrames * kFrame;
    std::vector<int16_t> nearEnd, farEnd;
    PinnedInput()
    {
        auto far = whiteNoise(kSamples, 2000.f, 101);
        for (size_t i = 0; i < kSamples; ++i)
            if ((i / kFrame / 50) % 2 == 1)
                far[i] = 0.f;
        auto nearF = echoPath(far, 3000, 0.4f, 102);
        const auto noise = whiteNoise(kSamples, 200.f, 103);
        for (size_t i = 0; i < kSamples; ++i) {
            nearF[i] += noise[i];
            if (i >= 150 * kFrame)
                nearF[i] += 3000.f * float(std::sin(2.0 * M_PI * 440.0 * double(i) / kRate));
        }
        nearEnd = toPcm(nearF);
        farEnd = toPcm(far);
    }
};

TEST(Pipeline, OutputOfAFixedInputIsPinned)
{
    const PinnedInput in;
    Instance inst(PinnedInput::kRate);
    const auto out = runFrames(inst.h, in.nearEnd, in.farEnd, int(PinnedInput::kFrame));
    uint64_t h = 1469598103934665603ull;
    for (int16_t v : out) {
        const uint16_t u = uint16_t(v);
        for (int b = 0; b < 2; ++b) {
            h ^= uint64_t((u >> (8 * b)) & 0xff);
            h *= 1099511628211ull;
        }
    }
    EXPECT_GT(energy(out, 200 * PinnedInput::kFrame, PinnedInput::kSamples), 1e9);  // the tone comes through
    EXPECT_EQ(h, 0x2cc49315d49a627dull) << std::hex << h;
}

// The library takes its level and SNR logarithms inline; a build with glibc's
// log10f, opened beside it, gives the output those figures were tuned with.
// The two differ by a step of the last float bit at most per logarithm, so
// the outputs may differ only where a dB figure sits on a threshold: the
// difference must stay below -100 dBFS overall and under 2 % of full scale
// at any sample.
TEST(Pipeline, InlineLogarithmKeepsTheOutputOfTheLibraryOne)
{
    void* lib = dlopen(VOXTRI_REFERENCE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    using InitFn = int (*)(EngineState**, int);
    using ProcFn = int (*)(EngineState*, const int16_t*, const int16_t*, int16_t*);
    using ReleaseFn = int (*)(EngineState*);
    const auto init = reinterpret_cast<InitFn>(dlsym(lib, "aecQnToKvInit"));
    const auto proc = reinterpret_cast<ProcFn>(dlsym(lib, "aecQnToKvInitProc"));
    const auto release = reinterpret_cast<ReleaseFn>(dlsym(lib, "aecQnToKvRelease"));
    ASSERT_TRUE(init && proc && release);
    ASSERT_NE(reinterpret_cast<void*>(init), reinterpret_cast<void*>(&aecQnToKvInit));

    const PinnedInput in;
    Instance inst(PinnedInput::kRate);
    const auto out = runFrames(inst.h, in.nearEnd, in.farEnd, int(PinnedInput::kFrame));
    EngineState* ref = nullptr;
    ASSERT_EQ(init(&ref, PinnedInput::kRate), 0);
    std::vector<int16_t> refOut(PinnedInput::kSamples);
    for (size_t at = 0; at < PinnedInput::kSamples; at += PinnedInput::kFrame)
        proc(ref, in.nearEnd.data() + at, in.farEnd.data() + at, refOut.data() + at);
    release(ref);
    dlclose(lib);

    double diff = 0.0;
    int worst = 0;
    for (size_t i = 0; i < PinnedInput::kSamples; ++i) {
        const int d = int(out[i]) - int(refOut[i]);
        diff += double(d) * d;
        worst = std::max(worst, std::abs(d));
    }
    EXPECT_GT(energy(refOut, 200 * PinnedInput::kFrame, PinnedInput::kSamples), 1e9);  // the reference is not silent
    const double dbfs = 10.0 * std::log10(diff / double(PinnedInput::kSamples) / (32768.0 * 32768.0) + 1e-30);
    EXPECT_LT(dbfs, -100.0) << "largest difference " << worst;
    EXPECT_LT(worst, 655) << dbfs << " dBFS";
    std::printf("inline against library logarithm: %.1f dBFS, largest difference %d\n", dbfs, worst);
}

}  // namespace
}  // namespace voxtri::test
