// Engine stages on small hand-checked cases.

#include "Voxtri/voxtri.h"
#include "engine.h"
#include "peak.h"
#include "pipeline.h"
#include "signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace voxtri {
namespace {

struct EngineDeleter {
    void operator()(EngineState* st) const
    {
        if (st)
            echoCancellerFree(st->canceller);
        engineFree(st);
    }
};
using EnginePtr = std::unique_ptr<EngineState, EngineDeleter>;

EnginePtr makeEngine(int fullRate = 16000)
{
    EnginePtr st(engineCreate(16000, fullRate));
    static float history[3 * 234 + 960];
    st->fullBandHistory = history;
    return st;
}

// Whatever the bins' bands, each band gets exactly the sum of its bins'
// weighted powers, added in bin order (the direct per-bin loop).
TEST(FilterBank, BandSumsEqualTheDirectSumForAnyBinMapping)
{
    struct Case {
        const char* name;
        std::vector<int> left, right;
    };
    const Case cases[] = {
        {"neighbouring pairs", {0, 0, 1, 1, 2, 3, 3, 4}, {1, 1, 2, 2, 3, 4, 4, 5}},
        {"a bin counted twice in one band", {0, 1, 1, 2, 2, 0, 0, 0}, {1, 2, 1, 3, 3, 0, 0, 0}},
        {"bands going back and jumping", {3, 3, 0, 0, 4, 1, 1, 2}, {4, 4, 1, 1, 5, 5, 2, 3}},
        {"every bin in another pair", {0, 2, 4, 1, 3, 0, 2, 4}, {1, 3, 5, 2, 4, 1, 3, 5}},
    };
    const float power[8] = {1.5f, 2.25f, 0.125f, 3.f, 0.3f, 7.f, 1e-3f, 11.f};
    const float left[8] = {1.f, 0.7f, 0.35f, 0.9f, 0.1f, 0.55f, 0.2f, 0.6f};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FilterBank* b = filterBankCreate(6, 16000, 8);
        for (int i = 0; i < 8; ++i) {
            b->bankLeft[size_t(i)] = c.left[size_t(i)];
            b->bankRight[size_t(i)] = c.right[size_t(i)];
            b->filterLeft[size_t(i)] = left[i];
            b->filterRight[size_t(i)] = 1.f - left[i];
        }
        float expected[6] = {};
        for (int i = 0; i < 8; ++i) {
            expected[c.left[size_t(i)]] += left[i] * power[i];
            expected[c.right[size_t(i)]] += (1.f - left[i]) * power[i];
        }
        float bands[6];
        std::fill(std::begin(bands), std::end(bands), -1.f);
        filterBankApply(b, power, bands);
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(bands[k], expected[k]) << k;
        filterBankFree(b);
    }
}

TEST(FilterBank, WeightsOfEveryBinSumToOne)
{
    FilterBank* b = filterBankCreate(20, 16000, 320);
    EXPECT_EQ(b->bankLeft[0], 0);
    EXPECT_FLOAT_EQ(b->filterLeft[0], 1.f);
    EXPECT_EQ(b->filterRight[0], 0.f);
    for (int i = 0; i < 320; ++i) {
        EXPECT_NEAR(b->filterLeft[i] + b->filterRight[i], 1.f, 1e-6) << i;
        EXPECT_EQ(b->bankRight[i], b->bankLeft[i] + 1);
        EXPECT_GE(b->filterRight[i], 0.f);
        EXPECT_LE(b->filterRight[i], 1.f);
    }
    EXPECT_EQ(b->bankLeft[319], 18);
    EXPECT_EQ(b->bankRight[319], 19);
    // Bands are ordered along the bins.
    for (int i = 1; i < 320; ++i)
        EXPECT_GE(b->bankLeft[i], b->bankLeft[i - 1]);
    std::vector<float> ones(320, 1.f), bands(20);
    filterBankApply(b, ones.data(), bands.data());
    for (int k = 0; k < 20; ++k)
        EXPECT_NEAR(bands[k], 1.f / b->scaling[k], 1e-3) << k;
    // A single bin reaches only its two bands.
    std::vector<float> one(320, 0.f);
    one[100] = 2.f;
    filterBankApply(b, one.data(), bands.data());
    for (int k = 0; k < 20; ++k) {
        float expected = 0.f;
        if (k == b->bankLeft[100])
            expected += 2.f * b->filterLeft[100];
        if (k == b->bankRight[100])
            expected += 2.f * b->filterRight[100];
        EXPECT_FLOAT_EQ(bands[k], expected);
    }
    filterBankFree(b);
    EXPECT_NEAR(barkOf(8000.f), 13.1 * std::atan(0.00074 * 8000) + 2.24 * std::atan(1.85e-8 * 64e6) + 0.8, 1e-4);
}

TEST(Window, IsPowerComplementary)
{
    for (int len : {640, 1280, 1920}) {
        std::vector<float> w(len);
        makePowerComplementaryWindow(w.data(), len);
        for (int i = 0; i < len / 2; ++i)
            EXPECT_NEAR(w[i] * w[i] + w[i + len / 2] * w[i + len / 2], 1.f, 2e-6) << len << " " << i;
        EXPECT_EQ(w[0], 0.f);
    }
}

TEST(Analysis, OverlapKeepsHalfABlockOfTheLastFrame)
{
    auto st = makeEngine();
    std::vector<float> frame(320, 1000.f), zero(320, 0.f);
    float power[kPowerLen];
    analyseFrame(st.get(), st->analyseNear, frame.data(), power);
    analyseFrame(st.get(), st->analyseNear, zero.data(), power);
    double sum = 0.0;
    for (int k = 0; k < kBins; ++k)
        sum += power[k];
    EXPECT_GT(sum, 1.0);
    analyseFrame(st.get(), st->analyseNear, zero.data(), power);
    for (int k = 0; k < kPowerLen; ++k)
        EXPECT_EQ(power[k], 0.f);
}

TEST(NoiseEstimate, FollowsFirstFrameThenConvergesToAConstantPower)
{
    auto st = makeEngine();
    // In frame 1 the minima are cleared, so only bins below the start value
    // of 1 move, and they move all the way (beta 1).
    for (int k = 0; k < kBins; ++k)
        st->errorPower[k] = k % 2 ? 0.25f : 50.f;
    st->adaptCount = 1;
    st->minCount = 1;
    noiseUpdate(st.get());
    for (int k = 0; k < kBins; ++k)
        ASSERT_FLOAT_EQ(st->noise[k], k % 2 ? 0.25f : 1.f) << k;
    for (int k = 0; k < kBins; ++k)
        st->errorPower[k] = 400.f;
    for (int f = 2; f < 300; ++f) {
        st->adaptCount = f;
        st->minCount += 1;
        noiseUpdate(st.get());
    }
    for (int k = 0; k < kBins; ++k)
        EXPECT_NEAR(st->noise[k], 400.f, 1.f) << k;
}

TEST(NoiseEstimate, MinimaRestartAfterTheWindow)
{
    auto st = makeEngine();
    std::fill(std::begin(st->errorPower), std::end(st->errorPower), 10.f);
    for (int f = 1; f <= 16; ++f) {
        st->adaptCount = f;
        st->minCount += 1;
        noiseUpdate(st.get());
        EXPECT_EQ(st->minCount, f <= 15 ? f : 0) << f;
    }
}

TEST(BandNoiseSuppressor, ChannelEdgesAt16k)
{
    BandNoiseSuppressor ns;
    bandNoiseSuppressorInit(&ns, 16000, -18.f, 5.f);
    const int edges[23][2] = {{0, 4},     {5, 9},     {10, 14},   {15, 19},   {20, 24},   {25, 29},
                              {30, 34},   {35, 41},   {42, 49},   {50, 56},   {57, 66},   {67, 76},
                              {77, 89},   {90, 104},  {105, 121}, {122, 139}, {140, 159}, {160, 179},
                              {180, 201}, {202, 226}, {227, 254}, {255, 284}, {285, 319}};
    for (int c = 0; c < 23; ++c) {
        EXPECT_EQ(ns.channelBands[c][0], edges[c][0]) << c;
        EXPECT_EQ(ns.channelBands[c][1], edges[c][1]) << c;
    }
    EXPECT_EQ(ns.binGain[0], 1.f);
}

TEST(BandNoiseSuppressor, SilentFrameIsQuietAndUpdates)
{
    BandNoiseSuppressor ns;
    bandNoiseSuppressorInit(&ns, 16000, -38.f, 6.f);
    std::vector<float> zero(320, 0.f);
    for (int f = 0; f < 12; ++f)
        bandNoiseSuppress(zero.data(), &ns);
    for (int c = 0; c < 23; ++c)
        EXPECT_EQ(ns.channelEnergy[c], 0.5f);
    EXPECT_EQ(ns.quiet, 1);
    EXPECT_EQ(ns.updated, 1);
    EXPECT_EQ(ns.voiceMetric, 22 * 2);
    EXPECT_EQ(ns.firstFrame, 0);
    EXPECT_EQ(ns.frameCount, 12);
    // Quiet frames pull the floor towards −38 dB with the fall rate 0.89.
    EXPECT_NEAR(ns.minGainDb, -38.0 * (1.0 - std::pow(0.89, 12)), 1e-3);
}

TEST(BandNoiseSuppressor, SpeechOverLearntNoiseRaisesPresenceAndGains)
{
    BandNoiseSuppressor ns;
    bandNoiseSuppressorInit(&ns, 16000, -38.f, 6.f);
    std::vector<float> noise(320, 100.f), loud(320, 100.f * 1000.f);
    for (int f = 0; f < 20; ++f)
        bandNoiseSuppress(noise.data(), &ns);
    const float quietGain = ns.binGain[100];
    EXPECT_LT(ns.nsGain, 0.1f);
    for (int f = 0; f < 5; ++f)
        bandNoiseSuppress(loud.data(), &ns);
    EXPECT_GE(ns.voiceMetric, 67);
    EXPECT_EQ(ns.nsGain, 1.f);
    EXPECT_GT(ns.binGain[100], 0.9f);
    EXPECT_LT(quietGain, 0.1f);
    // Floor target in steady speech: min(−6, −38 + 6) = −32 dB.
    EXPECT_NEAR(ns.minGainDb, -32.f, 1.5f);
}

TEST(BandNoiseSuppressor, OverSubtractionLeavesOnlyTheFloor)
{
    // λ = 2: a channel at 1.5 times its tracked noise gets only g0.
    BandNoiseSuppressor ns;
    bandNoiseSuppressorInit(&ns, 16000, -38.f, 6.f);
    std::vector<float> p(320, 100.f);
    for (int f = 0; f < 10; ++f)
        bandNoiseSuppress(p.data(), &ns);
    std::fill(p.begin(), p.end(), 150.f);
    ns.noiseTrackRate = 0.f;
    bandNoiseSuppress(p.data(), &ns);
    const float g0 = std::pow(10.f, ns.minGainDb / 20.f);
    EXPECT_FLOAT_EQ(ns.binGain[200], g0);
    EXPECT_LE(ns.binGain[5], g0 + 1e-6f);  // bins 1..9 take the smaller one
}

TEST(Agc, LimiterCapsLoudFrames)
{
    auto st = makeEngine();
    st->agcEnabled = 1;
    st->maxGain = 4.f;
    // One bin with a level giving l = 6·sqrt(1 + a²) = 30000.
    std::vector<float> spectrum(640, 0.f);
    const float a = std::sqrt((30000.f / 6.f) * (30000.f / 6.f) - 1.f);
    spectrum[2 * 50 - 1] = a;
    agcProcess(st.get(), 0.f, spectrum.data());
    EXPECT_NEAR(st->limiterGain, 0.5833f, 1e-4);
    EXPECT_NEAR(st->appliedGain, 0.5833f, 1e-4);
    EXPECT_NEAR(spectrum[99], a * 0.5833f, a * 1e-4);
    // Ten quiet frames bring the limiter back to 1.
    std::vector<float> silent(640, 0.f);
    for (int f = 0; f < 10; ++f)
        agcProcess(st.get(), 0.f, silent.data());
    EXPECT_FLOAT_EQ(st->limiterGain, 1.f);
}

TEST(Agc, OffAppliesTheFixedGainOnly)
{
    auto st = makeEngine();
    st->agcEnabled = 0;
    st->fixedGain = 2.f;
    std::vector<float> spectrum(640);
    for (int i = 0; i < 640; ++i)
        spectrum[i] = float(i % 7) - 3.f;
    const auto before = spectrum;
    agcProcess(st.get(), 1.f, spectrum.data());
    EXPECT_EQ(st->appliedGain, 2.f);
    for (int i = 0; i < 640; ++i)
        EXPECT_EQ(spectrum[i], 2.f * before[i]);
}

TEST(Agc, GainStaysWithinItsLimitsAndRisesAtMostTwelveDbPerSecond)
{
    auto st = makeEngine();
    st->agcEnabled = 1;
    st->maxGain = 4.f;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> level(0.f, 3000.f), prob(0.f, 1.f);
    float previous = st->agcGain;
    for (int f = 0; f < 3000; ++f) {
        st->adaptCount = std::min(f + 1, 20000);
        std::vector<float> spectrum(640, 0.f);
        const float amp = f % 500 < 250 ? level(rng) : level(rng) * 0.01f;
        for (int k = 10; k < 200; ++k)
            spectrum[2 * k - 1] = amp / 20.f;
        agcProcess(st.get(), prob(rng), spectrum.data());
        EXPECT_GE(st->agcGain, 1.f);
        EXPECT_LE(st->agcGain, 4.f);
        EXPECT_LE(st->agcGain, previous * 1.02803f);
        EXPECT_LE(st->agcGain, st->initMax);
        previous = st->agcGain;
    }
}

TEST(Agc, QuietSpeechIsRaisedTowardsTheTarget)
{
    auto st = makeEngine();
    st->agcEnabled = 1;
    st->maxGain = 4.f;
    std::vector<float> spectrum(640, 0.f);
    for (int f = 0; f < 400; ++f) {
        st->adaptCount = std::min(f + 1, 20000);
        std::fill(spectrum.begin(), spectrum.end(), 0.f);
        for (int k = 10; k < 100; ++k)
            spectrum[2 * k - 1] = 20.f;  // l ≈ 6·sqrt(90·400) ≈ 1140, far below 7000
        agcProcess(st.get(), 1.f, spectrum.data());
    }
    EXPECT_FLOAT_EQ(st->agcGain, 4.f);
    EXPECT_FLOAT_EQ(st->appliedGain, 4.f);
}

TEST(EchoCanceller, SilentFarEndLeavesTheNotchedNearEnd)
{
    EchoCanceller* ec = echoCancellerCreate();
    ec->notchRadius = 0.982f;
    auto noise = test::whiteNoise(320 * 20, 1000.f, 5);
    std::vector<float> far(320, 0.f), out(320);
    float m0 = 0.f, m1 = 0.f;
    const float r = 0.982f, den2 = r * r + 0.7f * (1 - r) * (1 - r);
    for (int f = 0; f < 20; ++f) {
        echoCancellerProcess(ec, noise.data() + 320 * f, far.data(), out.data());
        for (int i = 0; i < 320; ++i) {
            const float v = noise[320 * f + i];
            const float t = m0 + v;
            m0 = m1 + 2.f * (r * t - v);
            m1 = v - den2 * t;
            EXPECT_FLOAT_EQ(out[i], r * t);
        }
    }
    for (float w : ec->W)
        ASSERT_EQ(w, 0.f);
    echoCancellerFree(ec);
}

// A canceller with the library set-up's 16 kHz settings.
EchoCanceller* cancellerAt16k()
{
    EchoCanceller* ec = echoCancellerCreate();
    ec->sampleRate = 16000;
    ec->notchRadius = 0.982f;
    ec->specAverage = 0.02f;
    ec->beta0 = 0.04f;
    ec->betaMax = 0.01f;
    return ec;
}

TEST(EchoCanceller, ConvergesOnASyntheticEchoPath)
{
    EchoCanceller* ec = cancellerAt16k();
    const int frames = 600;
    const auto far = test::whiteNoise(size_t(320) * frames, 2000.f, 1);
    const int delay = 1000;  // samples: partition 3
    const auto nearF = test::echoPath(far, delay, 0.6f, 2);
    std::vector<float> out(320);
    double in = 0.0, res = 0.0;
    for (int f = 0; f < frames; ++f) {
        echoCancellerProcess(ec, nearF.data() + 320 * f, far.data() + 320 * f, out.data());
        if (f >= frames - 100)
            for (int i = 0; i < 320; ++i) {
                in += double(nearF[320 * f + i]) * nearF[320 * f + i];
                res += double(out[i]) * out[i];
            }
    }
    EXPECT_GT(ec->sumAdapt, 25.f);
    EXPECT_GT(10.0 * std::log10(in / res), 20.0);
    int peak = 0;
    for (int j = 1; j < 25; ++j)
        if (ec->partitionEnergy[j] > ec->partitionEnergy[peak])
            peak = j;
    EXPECT_TRUE(peak == delay / 320 || peak == delay / 320 + 1) << peak;
    for (float v : ec->lastY) {
        EXPECT_GE(v, -32768.f);
        EXPECT_LE(v, 32767.f);
        EXPECT_EQ(v, std::floor(v));
    }
    echoCancellerFree(ec);
}

// Partition j's filter in time: the first F taps and the largest value
// beyond them, which the constraint keeps at zero.
struct Taps {
    float peak = 0.f, beyond = 0.f;
};
Taps partitionTaps(EchoCanceller* ec, int j)
{
    const int F = ec->frameSize, N = ec->windowSize;
    std::vector<float> spec(ec->W.begin() + size_t(j) * N, ec->W.begin() + size_t(j + 1) * N), w(N);
    rfftBackward(ec->fft, spec.data(), w.data());
    Taps t;
    for (int i = 0; i < N; ++i)
        (i < F ? t.peak : t.beyond) = std::max(i < F ? t.peak : t.beyond, std::fabs(w[i]));
    return t;
}

// Far end gated on and off (silent stretches longer than the 25 partitions)
// over near-end echo plus noise, so that the gradient is zero for some
// partitions and not for others, before and after convergence.
struct GatedEcho {
    static constexpr int kFrames = 500;
    std::vector<float> far, nearF;
    GatedEcho()
    {
        far = test::whiteNoise(size_t(320) * kFrames, 2000.f, 31);
        for (size_t i = 0; i < far.size(); ++i)
            if ((i / 320 / 60) % 2 == 1)
                far[i] = 0.f;
        nearF = test::echoPath(far, 1300, 0.5f, 32);
        const auto noise = test::whiteNoise(nearF.size(), 100.f, 33);
        for (size_t i = 0; i < nearF.size(); ++i)
            nearF[i] += noise[i];
    }
};

TEST(EchoCanceller, EveryPartitionIsConstrainedInItsTurnAndUnmovedOnesKeepTheirFilter)
{
    EchoCanceller* ec = cancellerAt16k();
    const GatedEcho sig;
    const int M = ec->partitionCount, N = ec->windowSize;
    std::vector<float> out(320);
    std::vector<int> framesUnconstrained(M, 0);
    int unmovedChecked = 0, pendingSeen = 0;
    for (int f = 0; f < GatedEcho::kFrames; ++f) {
        const LineAlignedFloats before = ec->W;
        const LineAlignedFloats fgBefore = ec->foreground;
        uint8_t pendingBefore[64];
        std::copy(ec->unconstrained, ec->unconstrained + 64, pendingBefore);
        echoCancellerProcess(ec, sig.nearF.data() + 320 * f, sig.far.data() + 320 * f, out.data());
        const bool swapped = ec->foreground != fgBefore;
        for (int j = 0; j < M; ++j) {
            const Taps t = partitionTaps(ec, j);
            const bool wraps = t.beyond > 1e-5f * t.peak + 1e-12f;
            // A partition not marked as pending holds no taps beyond F; the
            // first ones are never left pending.
            if (!ec->unconstrained[j]) {
                EXPECT_FALSE(wraps) << "frame " << f << " partition " << j;
            }
            if (j < EchoCanceller::kEveryFrameConstrained) {
                EXPECT_EQ(ec->unconstrained[j], 0) << "frame " << f << " partition " << j;
            }
            pendingSeen += ec->unconstrained[j];
            framesUnconstrained[j] = ec->unconstrained[j] ? framesUnconstrained[j] + 1 : 0;
            EXPECT_LT(framesUnconstrained[j], EchoCanceller::kConstraintStride) << "frame " << f << " partition " << j;
            // The far-end block partition j adapted with was silent and no
            // projection was due: its filter is left exactly as it was
            // (unless a backtrack replaced it).
            const float* Xj = echoCancellerFarSpectrum(ec, j + 1);
            const bool silent = std::all_of(Xj, Xj + N, [](float v) { return v == 0.f; });
            if (silent && !pendingBefore[j] && !swapped && ec->W != fgBefore) {
                ++unmovedChecked;
                EXPECT_TRUE(std::equal(before.begin() + size_t(j) * N, before.begin() + size_t(j + 1) * N,
                                       ec->W.begin() + size_t(j) * N))
                    << "frame " << f << " partition " << j;
            }
        }
    }
    EXPECT_EQ(ec->adapted, 1);
    EXPECT_GT(unmovedChecked, 1000);
    EXPECT_GT(pendingSeen, 1000);  // the spread constraint was exercised
    echoCancellerFree(ec);
}

// Products of silent far-end blocks are skipped; each block's mark must
// match its spectrum after every frame, and a reset marks them all silent.
TEST(EchoCanceller, SilenceMarksMatchTheFarEndSpectra)
{
    EchoCanceller* ec = cancellerAt16k();
    GatedEcho sig;
    sig.far[size_t(320) * 90 + 5] = 300.f;  // one click inside a silent stretch
    const int M = ec->partitionCount, N = ec->windowSize;
    std::vector<float> out(320);
    auto check = [&](int f) {
        for (int j = 0; j <= M; ++j) {
            const float* Xj = echoCancellerFarSpectrum(ec, j);
            const bool zero = std::all_of(Xj, Xj + N, [](float v) { return v == 0.f; });
            ASSERT_EQ(ec->silentBlock[j] != 0, zero) << "frame " << f << " block " << j;
        }
    };
    for (int f = 0; f < 200; ++f) {
        echoCancellerProcess(ec, sig.nearF.data() + 320 * f, sig.far.data() + 320 * f, out.data());
        check(f);
    }
    echoCancellerReset(ec);
    check(-1);
    echoCancellerFree(ec);
}

// The far-end spectra live in a ring; the one j frames back must be the
// transform of the window the far end held then (its frame and the one
// before), for every j and across many turns of the ring, a reset included.
TEST(EchoCanceller, FarSpectrumOfEachPastFrameIsThatFramesTransform)
{
    EchoCanceller* ec = cancellerAt16k();
    const int M = ec->partitionCount, N = ec->windowSize, F = ec->frameSize;
    std::mt19937 rng(11);
    std::normal_distribution<float> d(0.f, 3000.f);
    const int frames = 3 * (M + 1) + 7;
    std::vector<float> far(size_t(F) * frames), nearF(size_t(F) * frames, 0.f);
    for (float& v : far)
        v = std::round(d(rng));
    RfftTable* fft = rfftTableCreate(N);
    std::vector<float> window(static_cast<size_t>(N)), expect(static_cast<size_t>(N)), out(static_cast<size_t>(F));
    auto check = [&](int f) {
        for (int j = 0; j <= M; ++j) {
            const int g = f - j;  // the frame j back
            for (int i = 0; i < N; ++i) {
                const int at = (g - 1) * F + i;  // frame g − 1, then frame g
                window[size_t(i)] = g >= 0 && at >= 0 ? far[size_t(at)] : 0.f;
            }
            rfftForward(fft, window.data(), expect.data());
            const float* got = echoCancellerFarSpectrum(ec, j);
            ASSERT_TRUE(std::equal(expect.begin(), expect.end(), got)) << "frame " << f << ", " << j << " back";
        }
    };
    for (int f = 0; f < frames; ++f) {
        echoCancellerProcess(ec, nearF.data() + size_t(F) * f, far.data() + size_t(F) * f, out.data());
        check(f);
    }
    echoCancellerReset(ec);
    for (int j = 0; j <= M; ++j) {
        const float* got = echoCancellerFarSpectrum(ec, j);
        EXPECT_TRUE(std::all_of(got, got + N, [](float v) { return v == 0.f; })) << j << " back after a reset";
    }
    rfftTableFree(fft);
    echoCancellerFree(ec);
}

// Reference: the same canceller with every partition projected again after
// every frame, as if the constraint were neither skipped nor spread. Once
// converged, the spread constraint cancels as much of the echo (within
// 0.1 dB).
TEST(EchoCanceller, SpreadingTheConstraintKeepsTheCancellation)
{
    EchoCanceller* ec = cancellerAt16k();
    EchoCanceller* ref = cancellerAt16k();
    const GatedEcho sig;
    const int F = ec->frameSize, M = ec->partitionCount, N = ec->windowSize;
    std::vector<float> out(320), outRef(320), w(N);
    double diff = 0.0, nearEnergy = 0.0, residual = 0.0, residualRef = 0.0;
    for (int f = 0; f < GatedEcho::kFrames; ++f) {
        const float* nearF = sig.nearF.data() + 320 * f;
        echoCancellerProcess(ec, nearF, sig.far.data() + 320 * f, out.data());
        echoCancellerProcess(ref, nearF, sig.far.data() + 320 * f, outRef.data());
        for (int j = 0; j < M; ++j) {
            float* Wj = ref->W.data() + size_t(j) * N;
            rfftBackward(ref->fft, Wj, w.data());
            std::fill(w.begin() + F, w.end(), 0.f);
            rfftForward(ref->fft, w.data(), Wj);
        }
        if (f < GatedEcho::kFrames / 2)
            continue;
        for (int i = 0; i < 320; ++i) {
            const double d = double(out[i]) - outRef[i];
            diff += d * d;
            nearEnergy += double(nearF[i]) * nearF[i];
            residual += double(out[i]) * out[i];
            residualRef += double(outRef[i]) * outRef[i];
        }
    }
    const double erle = 10.0 * std::log10(nearEnergy / residual);
    const double erleRef = 10.0 * std::log10(nearEnergy / residualRef);
    std::printf("canceller ERLE: spread constraint %.2f dB, every frame %.2f dB; output difference %.1f dB under the near end\n",
                erle, erleRef, 10.0 * std::log10(diff / nearEnergy));
    EXPECT_GT(erleRef, 15.0);  // the reference cancels
    EXPECT_GT(erle, erleRef - 0.1);
    echoCancellerFree(ec);
    echoCancellerFree(ref);
}

TEST(EchoCanceller, NanInputMutesTheFrameAndResets)
{
    EchoCanceller* ec = echoCancellerCreate();
    const auto far = test::whiteNoise(320 * 30, 2000.f, 1);
    std::vector<float> out(320);
    for (int f = 0; f < 29; ++f)
        echoCancellerProcess(ec, far.data() + 320 * f, far.data() + 320 * f, out.data());
    EXPECT_GT(ec->sumAdapt, 0.f);
    std::vector<float> bad(320, 100.f);
    bad[17] = std::nanf("");
    echoCancellerProcess(ec, bad.data(), far.data() + 320 * 29, out.data());
    for (float v : out)
        EXPECT_EQ(v, 0.f);
    EXPECT_EQ(ec->screwedUp, 0);
    EXPECT_EQ(ec->sumAdapt, 0.f);
    EXPECT_EQ(ec->adapted, 0);
    for (float w : ec->W)
        ASSERT_EQ(w, 0.f);
    for (float p : ec->power1)
        ASSERT_EQ(p, 1.f);
    // The next frames run normally again.
    echoCancellerProcess(ec, far.data(), far.data(), out.data());
    for (float v : out)
        EXPECT_TRUE(std::isfinite(v));
    echoCancellerFree(ec);
}

TEST(ResidualEcho, CoherenceGainCapsEveryStageButNotDc)
{
    auto st = makeEngine();
    for (int i = 0; i < 640; ++i)
        st->errorSpectrum[i] = 10.f;
    for (int k = 0; k < kBins; ++k) {
        st->coherenceGainSmooth[k] = 0.08f;
        st->echoRefPowerSmooth[k] = 0.f;  // no echo: stage gains 1
        st->farPowerSmooth[k] = 0.f;
        st->noise[k] = 1e9f;
    }
    st->lowBandWeight = 1.f;
    residualEchoSuppress(st.get());
    EXPECT_FLOAT_EQ(st->errorSpectrum[0], 10.f);
    EXPECT_FLOAT_EQ(st->errorSpectrum[639], 10.f);
    for (int k = 10; k < kBins; ++k)
        EXPECT_NEAR(st->errorSpectrum[2 * k - 1], 10.f * 0.08f * 0.08f, 1e-5) << k;
    // Too few low bins above the noise: the weight decays by 0.8.
    EXPECT_FLOAT_EQ(st->lowBandWeight, 0.8f);
    EXPECT_NEAR(st->errorSpectrum[1], 10.f * 0.08f * 0.08f * 0.8f, 1e-5);
}

TEST(ResidualEcho, StageGainsFollowTheEchoEstimate)
{
    auto st = makeEngine();
    st->lowRatioCount = 3;  // c = 0.16
    for (int k = 0; k < kBins; ++k) {
        st->coherenceGainSmooth[k] = 1.f;
        st->echoRefPowerSmooth[k] = 100.f;
        st->errorPowerSmooth[k] = 100.f;
    }
    residualEchoSuppress(st.get());
    // Stage 1: 1 − sqrt(16/100.0001) ≈ 0.6.
    EXPECT_NEAR(st->suppressGain1[50], 0.6f, 1e-4);
    // Grade 8 lets a loud far end raise the estimate only while lowRatioCount < 3.
    for (int k = 0; k < kBins; ++k)
        st->farPowerSmooth[k] = 1e6f;
    st->echoSuppressGrade = 8;
    residualEchoSuppress(st.get());
    EXPECT_NEAR(st->suppressGain1[50], 0.6f, 1e-4);
    st->lowRatioCount = 2;
    residualEchoSuppress(st.get());
    EXPECT_NEAR(st->suppressGain1[50], 0.1f, 1e-6);
    st->echoSuppressGrade = 6;
    residualEchoSuppress(st.get());
    EXPECT_GT(st->suppressGain1[50], 0.1f);
}

// While held for a near talker the stages take out only the residual the
// canceller was measured to leave, and the coherence gain no longer caps them;
// a bin whose output is coherent with the canceller's echo estimate is not held.
TEST(ResidualEcho, HeldStagesTakeOutOnlyTheMeasuredLeak)
{
    struct Case {
        int hold;
        float leak;
        float outputEchoCoherence;
        float lowest, highest;  // bounds of the bin's overall scale
    };
    // Unheld: the coherence cap 0.08 in each stage. Held with a leak of
    // 1e-3: stage 1 at 1 − sqrt(1e-3) = 0.968, stage 2 at least as high.
    // Held with an unmeasured bin (leak 1): the stage weight c as without the hold.
    const Case cases[] = {{0, 1e-3f, 0.f, 0.f, 0.08f * 0.08f + 1e-6f},
                          {1, 1e-3f, 0.f, 0.968f * 0.968f, 1.f},
                          {1, 1e-3f, 0.49f, 0.968f * 0.968f, 1.f},
                          {1, 1e-3f, 0.5f, 0.f, 0.08f * 0.08f + 1e-6f},
                          {1, 1.f, 0.f, 0.f, 0.5f}};
    for (const Case& c : cases) {
        auto st = makeEngine();
        st->lowRatioCount = 3;  // c = 0.16
        st->lowBandWeight = 1.f;
        st->nearTalkHold = c.hold;
        for (int i = 0; i < 640; ++i)
            st->errorSpectrum[i] = 10.f;
        for (int k = 0; k < kBins; ++k) {
            st->coherenceGainSmooth[k] = 0.08f;
            st->echoRefPowerSmooth[k] = 100.f;
            st->errorPowerSmooth[k] = 100.f;
            st->errorPowerSmooth2[k] = 100.f;
            st->cancellerLeak[k] = c.leak;
            st->errorEchoCoherence[k] = c.outputEchoCoherence;
            st->noise[k] = 1e9f;
        }
        residualEchoSuppress(st.get());
        for (int k = 10; k < kBins; k += 37) {
            const float scale = st->errorSpectrum[2 * k - 1] / 10.f;
            EXPECT_GE(scale, c.lowest) << "hold " << c.hold << " leak " << c.leak << " coherence "
                                       << c.outputEchoCoherence << " bin " << k;
            EXPECT_LE(scale, c.highest) << "hold " << c.hold << " leak " << c.leak << " coherence "
                                        << c.outputEchoCoherence << " bin " << k;
        }
    }
}

// The hold needs the detector's word that a near talker is there (state 2 or
// 3 of the previous frame), voice in the microphone, and, for the echo
// stages, a canceller measured to leave under 10 % of the echo.
TEST(NearTalk, HoldNeedsATalkerAndATrustedCanceller)
{
    struct Case {
        int echoState;
        float voiceProb;
        float leakMean;
        int nearTalk, hold;
    };
    const Case cases[] = {
        {3, 0.9f, 0.01f, 1, 1},  {2, 0.9f, 0.01f, 1, 1},  {3, 0.9f, 0.099f, 1, 1},
        {3, 0.9f, 0.1f, 1, 0},   {3, 0.9f, 1.f, 1, 0},    {3, 0.5f, 0.01f, 0, 0},
        {3, 0.2f, 0.01f, 0, 0},  {1, 0.9f, 0.01f, 0, 0},  {0, 0.9f, 0.01f, 0, 0},
    };
    for (const Case& c : cases) {
        auto st = makeEngine();
        st->echoState = c.echoState;
        st->aiVoiceProb = c.voiceProb;
        st->cancellerLeakMean = c.leakMean;
        nearTalkUpdate(st.get());
        EXPECT_EQ(st->nearTalk, c.nearTalk) << c.echoState << " " << c.voiceProb << " " << c.leakMean;
        EXPECT_EQ(st->nearTalkHold, c.hold) << c.echoState << " " << c.voiceProb << " " << c.leakMean;
    }
}

// The echo analysis measures how coherent the canceller's output is with its
// own echo estimate: echo the canceller misses follows the estimate, a near
// talker does not.
TEST(NearTalk, OutputCoherentWithTheEchoEstimateIsFound)
{
    auto st = makeEngine();
    st->canceller = echoCancellerCreate();  // freed with the engine
    // The tracker's frame louder everywhere: the output is never replaced by it.
    std::fill(std::begin(st->inputAPower), std::end(st->inputAPower), 1e12f);
    std::mt19937 rng(8);
    std::normal_distribution<float> d(0.f, 100.f);
    for (int f = 0; f < 60; ++f) {
        float* y = st->canceller->Y.data();
        for (int i = 0; i < kBlock; ++i)
            y[i] = d(rng);
        for (int k = 1; k < kBins; ++k) {
            const bool missed = k < 160;  // the lower half leaks a copy of the echo estimate
            st->errorSpectrum[2 * k - 1] = missed ? 0.3f * y[2 * k - 1] + 0.1f * d(rng) : d(rng);
            st->errorSpectrum[2 * k] = missed ? 0.3f * y[2 * k] + 0.1f * d(rng) : d(rng);
        }
        echoAnalysis(st.get());
    }
    for (int k = 10; k < 160; k += 15)
        EXPECT_GT(st->errorEchoCoherence[k], 0.8f) << k;
    for (int k = 170; k < kBins; k += 15)
        EXPECT_LT(st->errorEchoCoherence[k], 0.2f) << k;
}

// The leak follows frames without a near talker 1 dB at a time, only in bins
// the echo explains; the figure for trust waits for enough measured bins.
TEST(NearTalk, LeakIsMeasuredOneDbAtATimeWhereTheEchoExplainsTheMicrophone)
{
    auto st = makeEngine();
    EXPECT_FLOAT_EQ(st->cancellerLeak[50], 1.f);
    st->ns.frameCount = 20;
    st->echoState = 1;
    for (int k = 0; k < kBins; ++k) {
        st->noise[k] = 1.f;
        st->echoRefPowerSmooth[k] = 1000.f;
        st->nearPowerSmooth[k] = 1000.f;
        st->cancellerPowerSmooth[k] = 1.f + 1.f;  // the noise and a residual 30 dB under the echo
    }
    st->echoRefPowerSmooth[60] = 50.f;   // echo only 17 dB over the noise: not measured
    st->nearPowerSmooth[70] = 5000.f;    // more in the microphone than the echo explains
    cancellerLeakUpdate(st.get());
    EXPECT_NEAR(st->cancellerLeak[50], 0.794328f, 1e-5);
    EXPECT_EQ(st->cancellerLeak[60], 1.f);
    EXPECT_EQ(st->cancellerLeak[70], 1.f);
    EXPECT_EQ(st->cancellerLeakMean, 1.f);  // not yet measured 10 times
    for (int i = 1; i < 9; ++i)
        cancellerLeakUpdate(st.get());
    EXPECT_EQ(st->cancellerLeakMean, 1.f);
    cancellerLeakUpdate(st.get());
    EXPECT_NEAR(st->cancellerLeak[50], 0.1f, 1e-5);
    // Bins 10..139 measured 10 times but two: their mean, -10 dB.
    EXPECT_NEAR(st->cancellerLeakMean, 0.1f, 1e-5);
    for (int i = 0; i < 40; ++i)
        cancellerLeakUpdate(st.get());
    EXPECT_FLOAT_EQ(st->cancellerLeak[50], 1e-3f);  // stops at the frames' figure
    // A near talker (states 2 and 3) or the start-up moves nothing.
    for (int state : {2, 3}) {
        st->echoState = state;
        st->cancellerPowerSmooth[50] = 1000.f;
        cancellerLeakUpdate(st.get());
        EXPECT_FLOAT_EQ(st->cancellerLeak[50], 1e-3f) << state;
    }
    st->echoState = 0;
    st->ns.frameCount = 10;
    cancellerLeakUpdate(st.get());
    EXPECT_FLOAT_EQ(st->cancellerLeak[50], 1e-3f);
    // State 0 counts: a path that changed raises the leak 1 dB per frame.
    st->ns.frameCount = 20;
    cancellerLeakUpdate(st.get());
    EXPECT_NEAR(st->cancellerLeak[50], 1.258925e-3f, 1e-8);
}

// The comfort noise fills a bin up to the noise at the suppressor's depth
// (at most 18 dB down), twice that in the spectrum for independent frames,
// and leaves louder bins, DC and Nyquist alone.
TEST(ComfortNoise, FillsUpToTheNoiseAtTheDepth)
{
    struct Case {
        float noiseFloorDb;
        float expectDb;
    };
    for (const Case c : {Case{-38.f, -18.f}, Case{-30.f, -18.f}, Case{-12.f, -12.f}, Case{-18.f, -18.f}}) {
        auto st = makeEngine();
        st->ns.noiseFloorDb = c.noiseFloorDb;
        for (int k = 0; k < kBins; ++k)
            st->noise[k] = 100.f;
        st->noise[200] = 0.f;
        const float floorPower = 2.f * 100.f * std::pow(10.f, c.expectDb / 10.f);
        double filled = 0.0;
        const int frames = 400;
        for (int f = 0; f < frames; ++f) {
            float s[kBlock] = {};
            s[0] = 3.f;
            s[kBlock - 1] = 4.f;
            s[2 * 50 - 1] = 30.f;  // louder than the floor
            s[2 * 60 - 1] = 0.5f * std::sqrt(floorPower);  // a quarter of it
            comfortNoiseFill(st.get(), s);
            EXPECT_EQ(s[0], 3.f);
            EXPECT_EQ(s[kBlock - 1], 4.f);
            EXPECT_EQ(s[2 * 50 - 1], 30.f);
            EXPECT_EQ(s[2 * 50], 0.f);
            EXPECT_EQ(s[2 * 200 - 1], 0.f);  // no noise, nothing added
            EXPECT_EQ(s[2 * 200], 0.f);
            // What is added has the power that was missing.
            const float re = s[2 * 60 - 1] - 0.5f * std::sqrt(floorPower), im = s[2 * 60];
            EXPECT_NEAR(re * re + im * im, 0.75f * floorPower, 1e-3f * floorPower);
            filled += double(s[2 * 120 - 1]) * s[2 * 120 - 1] + double(s[2 * 120]) * s[2 * 120];
        }
        EXPECT_NEAR(filled / frames, floorPower, 1e-4 * floorPower) << c.noiseFloorDb;
    }
}

TEST(NoiseGains, RawNearWindowPassesWhenCancellationIsOff)
{
    auto st = makeEngine();
    for (int i = 0; i < 640; ++i) {
        st->nearSpectrum[i] = float(i);
        st->errorSpectrum[i] = -1.f;
    }
    st->echoCancelOn = 0;
    st->ansOn = 0;
    applyNoiseGains(st.get());
    for (int i = 0; i < 640; ++i)
        EXPECT_EQ(st->errorSpectrum[i], float(i));
    // The taper still changed the gains.
    EXPECT_FLOAT_EQ(st->ns.binGain[0], 0.1f);
    EXPECT_FLOAT_EQ(st->ns.binGain[1], 0.5f);
    EXPECT_FLOAT_EQ(st->ns.binGain[2], 0.9f);
    st->ansOn = 1;
    applyNoiseGains(st.get());
    EXPECT_FLOAT_EQ(st->errorSpectrum[0], 0.f);
    // The taper applies again: bin 1 now has 0.5·0.5.
    EXPECT_FLOAT_EQ(st->errorSpectrum[1], 1.f * 0.25f);
    EXPECT_FLOAT_EQ(st->errorSpectrum[639], 639.f);
}

TEST(Detectors, ToneGateHysteresis)
{
    auto st = makeEngine();
    struct Case {
        float farDb, nearExcess;
        float gateBefore, gateAfter;
    };
    // d = far dB − 10·log10(near excess + 0.01).
    const Case cases[] = {{20.f, 1.f - 0.01f, 1.f, 1.f}, {20.f, 1.f - 0.01f, 0.f, 0.f},
                          {31.f, 1.f - 0.01f, 1.f, 0.f}, {14.f, 1.f - 0.01f, 0.f, 1.f}};
    for (const auto& c : cases) {
        for (auto& row : st->farBandRingDb)
            row[0] = -100.f;
        st->farBandRingDb[st->ringIndex][0] = c.farDb;
        st->nearBandExcessHist[1][0] = c.nearExcess;
        st->toneGate = c.gateBefore;
        toneGateUpdate(st.get());
        EXPECT_EQ(st->toneGate, c.gateAfter) << c.farDb;
    }
}

TEST(Detectors, NoiseTrackRateFromTheLevelSpread)
{
    auto st = makeEngine();
    struct Case {
        float spreadDb, rate;
    };
    const Case cases[] = {{0.f, 0.5f}, {2.9f, 0.5f}, {4.f, 0.5f - 0.5f / 3.f}, {4.99f, 0.5f - 1.99f * 0.5f / 3.f},
                          {5.f, 0.f}};
    for (const auto& c : cases) {
        std::memset(st->errorBandDb, 0, sizeof(st->errorBandDb));
        st->errorBandDb[0][3] = c.spreadDb;
        st->aiGainMean = 0.f;
        st->aiVoiceProb = 0.f;
        noiseTrackRateUpdate(st.get());
        EXPECT_NEAR(st->ns.noiseTrackRate, c.rate, 1e-5) << c.spreadDb;
    }
    st->aiVoiceProb = 0.5f;  // voice: no tracking
    noiseTrackRateUpdate(st.get());
    EXPECT_EQ(st->ns.noiseTrackRate, 0.f);
}

TEST(Detectors, GainIsForcedDownDuringStartUp)
{
    auto st = makeEngine();
    st->detectorGain = 1.f;
    st->ns.frameCount = 5;
    for (int i = 0; i < 3; ++i)
        echoStateUpdate(st.get(), 0);
    EXPECT_EQ(st->echoState, 0);
    EXPECT_NEAR(st->detectorGain, 0.512f, 1e-6);
}

TEST(Detectors, LoudNearEndWithoutEchoGoesToNearOnlyState)
{
    auto st = makeEngine();
    st->ns.frameCount = 20;
    for (int k = 0; k < kDetBands; ++k) {
        st->bandNoiseLevel[k] = 1.f;
        st->errorBandExcess[k] = 1000.f;
        st->nearBandExcess[k] = 1000.f;
        st->inputBBandExcess[k] = 0.001f;
        st->echoBandEstimate[k] = 0.001f;
    }
    echoStateUpdate(st.get(), 0);
    EXPECT_EQ(st->echoState, 2);
    EXPECT_EQ(st->detectorGain, 1.f);
    // Echo-like bands move state 2 to 3 (both).
    for (int k = 0; k < kDetBands; ++k)
        st->inputBBandExcess[k] = 100.f;
    echoStateUpdate(st.get(), 0);
    EXPECT_EQ(st->echoState, 3);
    EXPECT_EQ(st->previousEchoState, 2);
    // Silence returns to 0 and the gain decays without floor.
    for (int k = 0; k < kDetBands; ++k)
        st->errorBandExcess[k] = 0.f;
    echoStateUpdate(st.get(), 0);
    EXPECT_EQ(st->echoState, 0);
    EXPECT_FLOAT_EQ(st->detectorGain, 0.8f);
}

// A frame in echo state 1 where every band is loud but none of rules a–e to
// leave it holds: nothing echo-like, ratios at 1, far-end activity exactly 300.
struct StateOneFrame {
    float ratio = 1.f;       // R[k] for k = 0..11
    float suppressed = 1.f;  // D[k]
    float farOnlyB = 100.f;  // B[17]
    float echoEstimate = 1.f;
    int grade = 10;
    int unclippedFrames = 0;
    int clipCount = 0;
    int farActiveCount = 300;
    int framesSinceNearBurst = 100;
    int nearOnlyBands = 0;
    float sums2[4] = {0.f, 0.f, 0.f, 0.f};  // ΣA ΣB ΣC ΣD two frames back
    int lowBandHist[2] = {0, 0};
    int weakCountHist[2] = {0, 0};
    float inputB2 = 0.f;  // C two frames older
};

EnginePtr stateOneEngine(const StateOneFrame& f)
{
    auto st = makeEngine();
    st->ns.frameCount = 20;
    st->echoState = 1;
    st->previousEchoState = 0;
    st->stateFrames = 5;
    st->detectorGain = 0.01f;
    for (int k = 0; k < kDetBands; ++k) {
        st->bandNoiseLevel[k] = 1.f;
        st->errorBandExcess[k] = 100.f;
        st->nearBandExcess[k] = 100.f;
        st->inputBBandExcess[k] = 1.f;  // C/B small: the ratio tracker leaves R alone
        st->suppressedBandExcess[k] = f.suppressed;
        st->echoBandEstimate[k] = f.echoEstimate;
        st->bandResidualRatio[k] = k <= 11 ? f.ratio : 1.f;
        st->inputBBandExcessHist[1][k] = f.inputB2;
    }
    st->nearBandExcess[17] = f.farOnlyB;
    st->echoSuppressGrade = f.grade;
    st->unclippedFrames = f.unclippedFrames;
    st->farActiveCount = f.farActiveCount;
    st->framesSinceNearBurst = f.framesSinceNearBurst;
    st->nearOnlyBands = f.nearOnlyBands;
    std::memcpy(st->sumHist[1], f.sums2, sizeof(f.sums2));
    st->lowBandHist[0] = f.lowBandHist[0];
    st->lowBandHist[1] = f.lowBandHist[1];
    st->weakCountHist[0] = f.weakCountHist[0];
    st->weakCountHist[1] = f.weakCountHist[1];
    return st;
}

TEST(Detectors, StateOneLeavesForBothTalkingOnlyByRulesAToE)
{
    struct Case {
        const char* name;
        StateOneFrame f;
        int expectedState;
    };
    auto with = [](auto change) {
        StateOneFrame f;
        change(f);
        return f;
    };
    const Case cases[] = {
        {"no rule", StateOneFrame{}, 1},
        // a: T·ΣD > ΣB (T = 3.8: 3.8·360 > 1200) with ΣA < 1.1·ΣB.
        {"a holds", with([](StateOneFrame& f) { f.ratio = 0.1f; f.suppressed = 30.f; }), 3},
        {"a: T·ΣD below ΣB", with([](StateOneFrame& f) { f.ratio = 0.1f; f.suppressed = 20.f; }), 1},
        // b, first form: a jump of the suppressed sum after near-only frames.
        {"b holds", with([](StateOneFrame& f) { f.ratio = 0.1f; f.suppressed = 2.f; f.unclippedFrames = 20;
                                               f.sums2[1] = 1.f; }), 3},
        {"b: recently clipped", with([](StateOneFrame& f) { f.ratio = 0.1f; f.suppressed = 2.f; f.unclippedFrames = 5;
                                                           f.sums2[1] = 1.f; }), 1},
        {"b: clipping now", with([](StateOneFrame& f) { f.ratio = 0.1f; f.suppressed = 2.f; f.unclippedFrames = 20;
                                                       f.sums2[1] = 1.f; f.clipCount = 5; }), 1},
        // c: ΣD jumped a thousandfold while the input B stayed high two frames back.
        {"c holds", with([](StateOneFrame& f) { f.ratio = 0.1f; f.suppressed = 20.f; f.sums2[1] = 1.f;
                                               f.sums2[2] = 1.f; }), 3},
        {"c: C two frames back too low", with([](StateOneFrame& f) { f.ratio = 0.1f; f.suppressed = 20.f;
                                                                    f.sums2[1] = 1.f; f.sums2[2] = 0.9f; }), 1},
        // d, first form: six faint bands, long unclipped, three low ratios.
        {"d faint", with([](StateOneFrame& f) { f.ratio = 0.1f; f.grade = 5; f.unclippedFrames = 20; }), 3},
        {"d faint, grade 9", with([](StateOneFrame& f) { f.ratio = 0.1f; f.grade = 9; f.unclippedFrames = 20; }), 1},
        // d, second form: a low band in this and each of the two previous frames.
        {"d low band", with([](StateOneFrame& f) { f.ratio = 0.1f; f.grade = 5; f.inputB2 = 1.f;
                                                  f.lowBandHist[0] = 1; f.lowBandHist[1] = 1; }), 3},
        {"d low band, gap", with([](StateOneFrame& f) { f.ratio = 0.1f; f.grade = 5; f.inputB2 = 1.f;
                                                       f.lowBandHist[0] = 1; f.lowBandHist[1] = 0; }), 1},
        // d, third form: weak bands under a near-only top band in three frames (not faint: P = 0.22·B).
        {"d weak", with([](StateOneFrame& f) { f.ratio = 0.1f; f.grade = 5; f.farOnlyB = 1000.f;
                                              f.echoEstimate = 22.f; f.unclippedFrames = 60;
                                              f.weakCountHist[0] = 2; f.weakCountHist[1] = 2; }), 3},
        {"d weak, not long unclipped", with([](StateOneFrame& f) { f.ratio = 0.1f; f.grade = 5; f.farOnlyB = 1000.f;
                                                                  f.echoEstimate = 22.f; f.unclippedFrames = 40;
                                                                  f.weakCountHist[0] = 2; f.weakCountHist[1] = 2; }),
         1},
        // e: few low ratios and far-end activity past 300, or below it with a near burst / near-only bands.
        {"e: 301 far-active frames", with([](StateOneFrame& f) { f.farActiveCount = 301; }), 3},
        {"e: exactly 300 with a near burst", with([](StateOneFrame& f) { f.framesSinceNearBurst = 0; }), 1},
        {"e: 299 with a near burst", with([](StateOneFrame& f) { f.farActiveCount = 299; f.framesSinceNearBurst = 14; }),
         3},
        {"e: 299, burst 15 frames ago", with([](StateOneFrame& f) { f.farActiveCount = 299;
                                                                   f.framesSinceNearBurst = 15; }), 1},
        {"e: 299 with six near-only bands", with([](StateOneFrame& f) { f.farActiveCount = 299; f.nearOnlyBands = 6; }),
         3},
        {"e: 301 but three low ratios", with([](StateOneFrame& f) { f.farActiveCount = 301; f.ratio = 0.1f; }), 1},
    };
    for (const auto& c : cases) {
        auto st = stateOneEngine(c.f);
        echoStateUpdate(st.get(), c.f.clipCount);
        EXPECT_EQ(st->echoState, c.expectedState) << c.name;
        if (c.expectedState == 3) {
            EXPECT_EQ(st->previousEchoState, 1) << c.name;
            EXPECT_EQ(st->detectorGain, 1.f) << c.name;
        } else {
            EXPECT_EQ(st->stateFrames, 6) << c.name;
            EXPECT_FLOAT_EQ(st->detectorGain, 0.01f) << c.name;
        }
    }
}

// Entered from state 0 the echo gain drops to 0.01 at once; entered from a
// state with near-end speech it decays by 0.8 per frame and is set to 0.01
// once the state has lasted 20 frames.
TEST(Detectors, StateOneGainDependsOnTheStateItCameFrom)
{
    for (int from : {0, 2, 3}) {
        auto st = stateOneEngine(StateOneFrame{});
        st->previousEchoState = from;
        st->stateFrames = 1;
        st->detectorGain = 1.f;
        double expected = 1.0;
        for (int frame = 2; frame <= 22; ++frame) {
            echoStateUpdate(st.get(), 0);
            ASSERT_EQ(st->echoState, 1);
            ASSERT_EQ(st->stateFrames, frame);
            expected = (from == 0 || frame > 19) ? 0.01 : expected * 0.8;
            EXPECT_NEAR(st->detectorGain, expected, 1e-6) << "from " << from << " frame " << frame;
        }
    }
    // The machine's own way in from state 3: echo dominates the low bands.
    auto st = stateOneEngine(StateOneFrame{});
    st->echoState = 3;
    st->detectorGain = 1.f;
    echoStateUpdate(st.get(), 0);
    EXPECT_EQ(st->echoState, 1);
    EXPECT_EQ(st->previousEchoState, 3);
    EXPECT_EQ(st->stateFrames, 1);
    EXPECT_FLOAT_EQ(st->detectorGain, 0.8f);
}

TEST(Detectors, OutputAveragesFormEveryTwentyFifthFrame)
{
    auto st = makeEngine();
    std::fill(std::begin(st->nearBandExcess), std::end(st->nearBandExcess), 2.f);
    for (int n = 1; n <= 25; ++n) {
        st->ns.frameCount = n;
        outputStatisticsUpdate(st.get(), n == 7 ? 40 : 0);
    }
    for (int k = 0; k < kDetBands; ++k)
        EXPECT_FLOAT_EQ(st->nearExcessAverage[k], 2.f * 24.f / 25.f);
    EXPECT_EQ(st->clipRing[7], 40);
}

TEST(EngineRun, AllSwitchesOffPassesTheSpectrumWithoutDcAndNyquist)
{
    auto st = makeEngine();
    st->echoCancelOn = 0;
    st->ansOn = 0;
    st->aiDenoiseOn = 0;
    st->agcEnabled = 0;
    std::vector<float> e(320), nearW(320), far(320, 0.f), t(320, 0.f);
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> d(-3000.f, 3000.f);
    for (int f = 0; f < 3; ++f) {
        for (auto& v : e)
            v = d(rng);
        nearW = e;
        engineProcessFrame(st.get(), e.data(), nullptr, nearW.data(), far.data(), t.data(), t.data(), 0);
        EXPECT_EQ(st->outputScale, 1.f);
        EXPECT_EQ(st->workSpectrum[0], st->errorSpectrum[0]);
    }
    EXPECT_EQ(st->ringIndex, 3);
    EXPECT_EQ(st->adaptCount, 3);
}

TEST(Statistics, EchoLossAndBandFieldsFollowTheEngine)
{
    EngineState* h = nullptr;
    ASSERT_EQ(aecQnToKvInit(&h, 16000), 0);
    EngineState* st = processObjects().engine;  // the handle is only a token
    std::fill(std::begin(st->bandResidualRatio), std::end(st->bandResidualRatio), 0.01f);
    for (int k = 14; k <= 17; ++k)
        st->bandResidualRatio[k] = 2.f;
    st->clipRing[3] = 9;
    st->echoState = 3;
    std::fill(std::begin(st->bandNoiseLevel), std::end(st->bandNoiseLevel), 99.99f);      // 20 dB
    std::fill(std::begin(st->outputBandAverage), std::end(st->outputBandAverage), 9.99f);  // 10 dB
    std::fill(std::begin(st->nearExcessAverage), std::end(st->nearExcessAverage), 9999.99f);  // 40 dB
    AudioStat s;
    aecQnToKvGetAudioStat(h, &s);
    EXPECT_NEAR(s.echoLossDb[0], 20.f, 1e-3);
    EXPECT_NEAR(s.echoLossDb[1], 20.f, 1e-3);
    EXPECT_EQ(s.echoLossDb[2], 0.f);  // mean above 1
    EXPECT_EQ(s.echoStatPeak, 9);
    EXPECT_EQ(s.echoStatValue, 3);
    EXPECT_NEAR(s.bandLevelDb[0], 20.f, 1e-3);
    EXPECT_NEAR(s.bandSnrDb[0], 10.f - 20.f + 38.f, 1e-3);
    EXPECT_NEAR(s.bandEchoDb[0], 20.f, 1e-3);
    aecQnToKvSetAns(h, 0);
    aecQnToKvGetAudioStat(h, &s);
    EXPECT_EQ(s.bandSnrDb[0], 0.f);  // −10 without the depth
    EXPECT_EQ(s.ansOn, 0);
    aecQnToKvRelease(h);
}

}  // namespace
}  // namespace voxtri

namespace voxtri {
namespace {

TEST(FullBand, FadeFollowsTheEchoState)
{
    auto st = makeEngine(48000);
    struct Step {
        int state;
        float fadeAfter;
    };
    st->highFade = 0.f;
    const Step steps[] = {{0, 0.0001f}, {2, 1.f}, {0, 0.8f}, {0, 0.64f}, {1, 0.0001f}, {2, 1.f}, {3, 0.0001f}};
    for (const auto& s : steps) {
        st->echoState = s.state;
        highBandProcess(st.get());
        EXPECT_FLOAT_EQ(st->highFade, s.fadeAfter) << s.state;
    }
}

TEST(FullBand, LowBandIsRemovedAndQuietGroupsGetTheFloor)
{
    for (int rate : {16000, 32000, 48000}) {
        auto st = makeEngine(rate);
        const int nf = st->fullSpectrumSize;
        // Loud enough that no bin falls under the comfort noise's floor.
        std::fill(st->fullSpectrum.begin(), st->fullSpectrum.end(), 100.f);
        std::fill(st->fullPower.begin(), st->fullPower.end(), 0.f);
        st->ns.frameCount = 20;
        st->ns.minGainDb = -38.f;
        st->ns.noiseTrackRate = 0.f;
        st->ns.updated = 0;
        std::fill(std::begin(st->highGroupNoise), std::end(st->highGroupNoise), 1.f);  // energy 0 < w·noise
        st->echoState = 2;
        st->appliedGain = 1.f;
        st->outputScale = 1.f;
        highBandProcess(st.get());
        EXPECT_EQ(st->fullSpectrum[0], 0.f);
        for (int k = 1; k <= 309; ++k)
            ASSERT_EQ(st->fullSpectrum[2 * k - 1], 0.f) << rate << " bin " << k;
        EXPECT_EQ(st->fullSpectrum[2 * nf - 1], 0.f);
        if (rate == 16000)
            continue;
        const float floorGain = std::pow(10.f, -38.f / 20.f);
        // Crossover: bin 310 gets 0.7 of group 0's factor, bin 313 all of it.
        EXPECT_NEAR(st->fullSpectrum[2 * 310 - 1], 100.f * 0.7f * floorGain, 1e-5);
        EXPECT_NEAR(st->fullSpectrum[2 * 313 - 1], 100.f * floorGain, 1e-5);
        EXPECT_NEAR(st->fullSpectrum[2 * 400 - 1], 100.f * floorGain, 1e-5);
        // The top eighth is tapered by 0.8 on top of the group factor.
        EXPECT_NEAR(st->fullSpectrum[2 * (nf - 2) - 1], 100.f * 0.8f * floorGain, 1e-5);
    }
}

// A band taken to silence above the core band keeps the comfort noise: each
// bin's power, over many frames, twice its group's noise per bin at the
// depth (18 dB down), tapered at the top like the rest.
TEST(FullBand, QuietGroupsKeepTheComfortNoise)
{
    for (int rate : {32000, 48000}) {
        auto st = makeEngine(rate);
        const int nf = st->fullSpectrumSize;
        const int groups = rate == 48000 ? 20 : 15, width = (nf - kBins) / groups;
        st->ns.frameCount = 20;
        st->ns.noiseFloorDb = -38.f;
        st->ns.noiseTrackRate = 0.f;
        st->ns.updated = 0;
        st->echoState = 0;
        st->appliedGain = 1.f;
        st->outputScale = 1.f;
        const float noise = 64.f * float(width);  // 64 per bin
        const float expected = 2.f * 64.f * std::pow(10.f, -18.f / 10.f);
        double mid = 0.0, top = 0.0;
        const int frames = 2000;
        for (int f = 0; f < frames; ++f) {
            std::fill(st->fullSpectrum.begin(), st->fullSpectrum.end(), 0.f);
            std::fill(st->fullPower.begin(), st->fullPower.end(), 0.f);
            std::fill(std::begin(st->highGroupNoise), std::end(st->highGroupNoise), noise);
            highBandProcess(st.get());
            const float* s = st->fullSpectrum.data();
            const int k = kBins + width / 2, t = nf - 2;
            mid += double(s[2 * k - 1]) * s[2 * k - 1] + double(s[2 * k]) * s[2 * k];
            top += double(s[2 * t - 1]) * s[2 * t - 1] + double(s[2 * t]) * s[2 * t];
        }
        EXPECT_NEAR(mid / frames, expected, 0.1 * expected) << rate;
        EXPECT_NEAR(top / frames, 0.64 * expected, 0.1 * expected) << rate;
    }
}

TEST(FullBand, SynthesisPeakIsHeldAt30000)
{
    auto st = makeEngine(48000);
    float history[3 * 234 + 960] = {};
    st->fullBandHistory = history;
    // A held spectrum whose inverse transform peaks far above 30000.
    std::fill(st->fullHeldSpectrum.begin(), st->fullHeldSpectrum.end(), 0.f);
    st->fullHeldSpectrum[0] = 100.f;  // DC: 100 in every one of the 1920 samples after the inverse
    fullBandSynthesise(st.get());
    // The block was scaled to 100 → min(100, 30000): unchanged; now a big one.
    std::fill(st->fullSpectrum.begin(), st->fullSpectrum.end(), 0.f);
    st->fullHeldSpectrum[0] = 1e6f;
    std::fill(st->fullOverlapOut.begin(), st->fullOverlapOut.end(), 0.f);
    fullBandSynthesise(st.get());
    for (int i = 0; i < 960; ++i) {
        EXPECT_LE(std::fabs(history[i]), 30000.f * st->fullWindow[i] + 1e-2f) << i;
        EXPECT_NEAR(history[i], 30000.f * st->fullWindow[i], 0.05f) << i;
    }
}

// The limiters' peak is taken on the magnitudes' bit patterns; it must be
// the value of the float loop it replaced, NaN, infinities, negative zero
// and tiny values included, at any length and at any place in the block.
TEST(PeakMagnitude, IsTheFloatLoopsValueOnEveryKindOfInput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float big = std::numeric_limits<float>::max();
    std::mt19937 rng(7);
    std::normal_distribution<float> d(0.f, 20000.f);
    std::vector<float> noise(1920);
    for (float& v : noise)
        v = d(rng);
    struct Case {
        const char* name;
        std::vector<float> x;
    };
    std::vector<Case> cases = {
        {"one negative", {-3.5f}},
        {"negative zero only", {-0.f, -0.f, -0.f}},
        {"tiny values", {tiny, -tiny, 2.f * tiny, -0.f, 1e-38f}},
        {"NaN alone", {nan}},
        {"NaN beside the largest", {1.f, -40000.f, nan, 39999.f, -nan}},
        {"infinity", {5.f, -inf, 7.f}},
        {"largest float and NaN", {-big, nan, big, 1.f}},
        {"seven values (no whole vector)", {1.f, -2.f, 3.f, -4.f, 5.f, -6.f, 7.5f}},
        {"noise, 64", std::vector<float>(noise.begin(), noise.begin() + 64)},
        {"noise, 640", std::vector<float>(noise.begin(), noise.begin() + 640)},
        {"noise, 1920", noise},
    };
    std::vector<float> late = noise;
    late[1919] = -123456.f;  // the peak in the very last lane
    cases.push_back({"peak last", late});
    std::vector<float> nans = noise;
    for (size_t i = 0; i < nans.size(); i += 5)
        nans[i] = nan;
    cases.push_back({"NaN every fifth", nans});
    for (const Case& c : cases) {
        float loop = 0.f;
        for (float v : c.x)
            loop = std::max(loop, std::fabs(v));
        const float got = peakMagnitude(c.x.data(), int(c.x.size()));
        uint32_t a, b;
        std::memcpy(&a, &loop, sizeof(a));
        std::memcpy(&b, &got, sizeof(b));
        EXPECT_EQ(a, b) << c.name << ": " << loop << " against " << got;
    }
    EXPECT_EQ(peakMagnitude(noise.data(), 0), 0.f);
}

}  // namespace
}  // namespace voxtri
