// The near talker through double talk, and the background through noise-only
// and echo-only stretches, end to end through the C interface.

#include "Voxtri/voxtri.h"
#include "instance.h"
#include "signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace voxtri::test {
namespace {

const char* kFarText =
    "Good morning everyone. Today we look at the quarterly numbers and the plans for the next release. "
    "Please keep your questions until the end of the presentation.";
const char* kNearText = "Sorry to interrupt, could you go back to the previous slide please?";

std::vector<float> repeatTo(const std::vector<float>& x, size_t n)
{
    std::vector<float> y(n);
    for (size_t i = 0; i < n; ++i)
        y[i] = x[i % x.size()];
    return y;
}

std::vector<int16_t> run(int rate, const std::vector<float>& nearF, const std::vector<float>& farF)
{
    Instance inst(rate);
    return runFrames(inst.h, toPcm(nearF), toPcm(farF), rate / 50);
}

double rms(const std::vector<int16_t>& x, size_t from, size_t to)
{
    return std::sqrt(energy(x, from, to) / double(to - from));
}

// Mean squared first difference over mean square: how much of the signal
// lies high in the band (2 for white noise, near 0 for a low rumble).
double slope(const std::vector<int16_t>& x, size_t from, size_t to)
{
    double d = 0.0, e = 0.0;
    for (size_t i = from + 1; i < to; ++i) {
        const double v = x[i], u = x[i - 1];
        d += (v - u) * (v - u);
        e += v * v;
    }
    return e > 0.0 ? d / e : 0.0;
}

// The share of a signal's power above `hz` (a windowed-sinc high-pass of
// 127 taps).
double shareAbove(const std::vector<int16_t>& x, size_t from, size_t to, int rate, double hz)
{
    constexpr int kTaps = 127, kMid = kTaps / 2;
    std::vector<double> h(kTaps);
    const double fc = hz / rate;
    for (int i = 0; i < kTaps; ++i) {
        const int m = i - kMid;
        const double lowPass = m == 0 ? 2.0 * fc : std::sin(2.0 * M_PI * fc * m) / (M_PI * m);
        const double window = 0.54 - 0.46 * std::cos(2.0 * M_PI * i / (kTaps - 1));
        h[i] = (m == 0 ? 1.0 : 0.0) - lowPass * window;
    }
    double high = 0.0, all = 0.0;
    for (size_t i = from + kTaps; i < to; ++i) {
        double y = 0.0;
        for (int j = 0; j < kTaps; ++j)
            y += h[j] * x[i - j];
        high += y * y;
        all += double(x[i - kMid]) * x[i - kMid];
    }
    return all > 0.0 ? high / all : 0.0;
}

struct DoubleTalkCase {
    int rate;
    float echoGain;
    float noiseRms;
};

class DoubleTalk : public ::testing::TestWithParam<DoubleTalkCase> {};

// The far end talks alone for 8 s, then both talk. The near talker must come
// through the double talk within 1 dB of its level in a run with the same
// talker and noise and no far end at all (the gain control and the noise
// suppression act alike in both), with the echo under it still far below.
TEST_P(DoubleTalk, NearTalkerKeepsItsLevelWithoutEcho)
{
    const DoubleTalkCase c = GetParam();
    const int rate = c.rate;
    const auto farSpeech = espeakSpeech(kFarText, rate);
    const auto nearSpeech = espeakSpeech(kNearText, rate, "en+f3");
    if (farSpeech.empty() || nearSpeech.empty())
        GTEST_SKIP() << "espeak-ng not installed";
    const size_t n = size_t(rate) * 18, talkFrom = size_t(rate) * 8;
    const auto far = repeatTo(farSpeech, n);
    const auto echo = echoPath(far, rate / 1000 * 80, c.echoGain, 11);
    const auto noise = whiteNoise(n, c.noiseRms, 12);
    std::vector<float> nearTalk(n, 0.f);
    for (size_t i = talkFrom; i < n; ++i)
        nearTalk[i] = nearSpeech[(i - talkFrom) % nearSpeech.size()];
    std::vector<float> alone(n), both(n);
    for (size_t i = 0; i < n; ++i) {
        alone[i] = nearTalk[i] + noise[i];
        both[i] = alone[i] + echo[i];
    }
    const std::vector<float> silentFar(n, 0.f);
    const auto outAlone = run(rate, alone, silentFar);
    const auto outBoth = run(rate, both, far);

    const size_t from = talkFrom + size_t(rate), maxLag = size_t(rate) * 60 / 1000;
    const Survival ref = survival(outAlone, nearTalk, from, n, int(maxLag));
    const Survival kept = survival(outBoth, nearTalk, from, n, int(maxLag));
    ASSERT_GT(ref.correlation, 0.8) << "the talker alone must come through to compare with";
    EXPECT_NEAR(kept.levelDb, ref.levelDb, 1.0) << "alone " << ref.levelDb << " dB, with echo " << kept.levelDb << " dB";
    EXPECT_GT(kept.correlation, ref.correlation - 0.05);
    // Holding the suppression back must not bring the echo back: what the
    // output keeps of it stays 20 dB under the output (|correlation| < 0.1).
    const Survival echoLeft = survival(outBoth, echo, from, n, int(maxLag));
    EXPECT_LT(std::fabs(echoLeft.correlation), 0.1);
    EXPECT_LT(echoLeft.levelDb, -20.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, DoubleTalk,
                         ::testing::Values(DoubleTalkCase{16000, 0.5f, 300.f}, DoubleTalkCase{48000, 0.5f, 300.f},
                                           DoubleTalkCase{32000, 0.3f, 100.f}, DoubleTalkCase{48000, 0.8f, 30.f}),
                         [](const ::testing::TestParamInfo<DoubleTalkCase>& i) {
                             return std::to_string(i.param.rate) + "Hz_echo" + std::to_string(int(i.param.echoGain * 10))
                                 + "_noise" + std::to_string(int(i.param.noiseRms));
                         });

struct BackgroundCase {
    int rate;
    float noiseRms;
    bool lowRumble;  // noise low-passed (a one-pole at about 300 Hz) instead of white
    bool farTalks;   // echo of far-end speech over the noise
};

class Background : public ::testing::TestWithParam<BackgroundCase> {};

// Without a near talker the output is a low comfort noise: not digital
// silence however quiet the room, 18 to 24 dB below the microphone's noise,
// shaped like it across the whole band, and with nothing of the echo in it.
TEST_P(Background, IsALowComfortNoiseWithoutEcho)
{
    const BackgroundCase c = GetParam();
    const int rate = c.rate;
    const size_t n = size_t(rate) * 12, from = size_t(rate) * 6;
    auto noise = whiteNoise(n, c.noiseRms, 21);
    if (c.lowRumble) {
        const float a = float(std::exp(-2.0 * M_PI * 300.0 / rate));
        float y = 0.f;
        for (auto& v : noise) {
            y = a * y + (1.f - a) * v;
            v = y;
        }
        double e = 0.0;
        for (float v : noise)
            e += double(v) * v;
        const float scale = float(c.noiseRms / std::sqrt(e / double(n)));
        for (auto& v : noise)
            v *= scale;
    }
    std::vector<float> far(n, 0.f), echo(n, 0.f);
    if (c.farTalks) {
        const auto farSpeech = espeakSpeech(kFarText, rate);
        if (farSpeech.empty())
            GTEST_SKIP() << "espeak-ng not installed";
        far = repeatTo(farSpeech, n);
        echo = echoPath(far, rate / 1000 * 80, 0.5f, 22);
    }
    std::vector<float> nearF(n);
    for (size_t i = 0; i < n; ++i)
        nearF[i] = noise[i] + echo[i];
    const auto out = run(rate, nearF, far);
    const auto noisePcm = toPcm(noise);

    const double outRms = rms(out, from, n), noiseRms = rms(noisePcm, from, n);
    EXPECT_GT(outRms, 1.5) << "digital silence (under 1.5 steps RMS)";
    const double downDb = 20.0 * std::log10(noiseRms / outRms);
    std::printf("comfort noise %.1f dB below the room's noise (%.1f steps RMS)\n", downDb, outRms);
    EXPECT_GE(downDb, 18.0);
    EXPECT_LE(downDb, 24.0);
    if (rate > 16000 && !c.lowRumble) {
        // Above the core band too: the share above 9 kHz within a factor 3 of the noise's.
        const double out9 = shareAbove(out, from, n, rate, 9000.0), noise9 = shareAbove(noisePcm, from, n, rate, 9000.0);
        std::printf("share above 9 kHz: %.3f of the output, %.3f of the noise\n", out9, noise9);
        EXPECT_GT(out9, noise9 / 3.0) << "the band above the core band is silent";
    }
    if (rate == 16000) {
        // Same shape: the output's high-band share within a factor 2 of the noise's.
        const double s = slope(out, from, n) / slope(noisePcm, from, n);
        EXPECT_GT(s, 0.5) << downDb << " dB down";
        EXPECT_LT(s, 2.0) << downDb << " dB down";
    }
    if (c.farTalks) {
        const Survival echoLeft = survival(out, echo, from, n, rate * 60 / 1000);
        EXPECT_LT(std::fabs(echoLeft.correlation), 0.1);
        EXPECT_LT(echoLeft.levelDb, -30.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Background,
                         ::testing::Values(BackgroundCase{16000, 300.f, false, false},
                                           BackgroundCase{16000, 1000.f, true, false},
                                           BackgroundCase{48000, 300.f, false, false},
                                           BackgroundCase{32000, 1000.f, false, false},
                                           BackgroundCase{16000, 300.f, false, true},
                                           BackgroundCase{48000, 1000.f, false, true},
                                           // rooms at -50 and -60 dBFS
                                           BackgroundCase{16000, 104.f, false, false},
                                           BackgroundCase{16000, 33.f, false, false},
                                           BackgroundCase{48000, 33.f, false, false}),
                         [](const ::testing::TestParamInfo<BackgroundCase>& i) {
                             return std::to_string(i.param.rate) + "Hz_noise" + std::to_string(int(i.param.noiseRms))
                                 + (i.param.lowRumble ? "_rumble" : "_white") + (i.param.farTalks ? "_echo" : "");
                         });

}  // namespace
}  // namespace voxtri::test
