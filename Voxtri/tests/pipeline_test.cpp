// End-to-end behaviour of the frame pipeline on generated signals.

#include "Voxtri/voxtri.h"
#include "pipeline.h"
#include "signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace voxtri::test {
namespace {

const char* kSentence =
    "The quick brown fox jumps over the lazy dog. She sells sea shells by the sea shore. "
    "How much wood would a woodchuck chuck if a woodchuck could chuck wood.";

struct Instance {
    EngineState* h = nullptr;
    explicit Instance(int rate) { EXPECT_EQ(aecQnToKvInit(&h, rate), 0); }
    ~Instance()
    {
        if (h)
            aecQnToKvRelease(h);
    }
};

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
    const auto out = runFrames(inst.h, nearPcm, farPcm, rate / 50);
    const size_t from = size_t(rate) * 8;
    const double in = energy(nearPcm, from, out.size());
    const double res = energy(out, from, out.size());
    const double erle = 10.0 * std::log10(in / (res + 1.0));
    std::printf("rate %d: ERLE %.1f dB\n", rate, erle);
    EXPECT_GT(erle, 20.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, PipelineAtRate, ::testing::Values(16000, 32000, 48000));

}  // namespace
}  // namespace voxtri::test

namespace voxtri::test {
namespace {

TEST_P(PipelineAtRate, ProbeNearSpeech)
{
    const int rate = GetParam();
    auto speech = speechOrSkip(rate);
    if (speech.empty())
        GTEST_SKIP();
    const size_t n = size_t(rate) * 12;
    auto nearF = repeatTo(speech, n);
    auto noise = whiteNoise(n, 300.f, 3);
    // first 3 s noise only
    for (size_t i = 0; i < n; ++i)
        nearF[i] = (i < size_t(rate) * 3 ? 0.f : nearF[i]) + noise[i];
    const auto nearPcm = toPcm(nearF);
    std::vector<int16_t> farPcm(n, 0);
    Instance inst(rate);
    const auto out = runFrames(inst.h, nearPcm, farPcm, rate / 50);
    const double nin = energy(nearPcm, size_t(rate) * 1, size_t(rate) * 3);
    const double nout = energy(out, size_t(rate) * 1, size_t(rate) * 3);
    const double sin = energy(nearPcm, size_t(rate) * 4, n);
    const double sout = energy(out, size_t(rate) * 4, n);
    std::printf("noise red %.1f dB, speech change %.1f dB\n", 10 * std::log10(nin / (nout + 1)),
                10 * std::log10(sout / sin));
    AudioStat st;
    aecQnToKvGetAudioStat(inst.h, &st);
    std::printf("state %d delay %d\n", st.echoStatValue, st.delayMs);
}

}  // namespace
}  // namespace voxtri::test
