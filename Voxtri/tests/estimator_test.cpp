// Neural band-gain estimator, its weights and its pitch analysis.

#include "neuralestimator.h"
#include "pitch.h"
#include "signals.h"
#include "sums.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <unistd.h>
#include <vector>

namespace voxtri {
namespace {

// Checks the band-gain estimator from its smallest parts up to whole frames. The arithmetic tests
// hold the eight-at-once sums and the layers' activation loops to the exact bits of plain scalar
// code, while the tanh accuracy, band and pitch tests compare with values known in advance. The
// model tests hash both the embedded weights and the model file against one digest. The last two
// tests run neuralEstimatorFrame over many frames on one state, so there the order of calls
// matters: each frame depends on what earlier frames left in that state.
std::string sha256Hex(const unsigned char* data, size_t n)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(data, n, digest);
    static const char* hex = "0123456789abcdef";
    std::string s;
    for (unsigned char c : digest) {
        s += hex[c >> 4];
        s += hex[c & 15];
    }
    return s;
}

// The pitch search's correlations and the canceller's partition energies:
// eight sums at once must be the very values of one loop per sum (same
// products, same order), whatever the lengths and lags, tails included.
TEST(OrderedSums, EightAtOnceEqualOneLoopPerSum)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-3000.f, 3000.f);
    std::vector<float> x(2000);
    for (float& v : x)
        v = d(rng);
    struct Case {
        int n;
        int lags[8];
    };
    // The lengths cover whole groups of eight (480), a group with a remainder (13 = 8 + 5), a
    // remainder alone (7) and nothing at all (0). The lags come in order, scattered and all equal,
    // so no relation between the rows may be assumed.
    const Case cases[] = {{480, {0, 1, 2, 3, 4, 5, 6, 7}},
                          {480, {17, 300, 5, 299, 120, 121, 488, 2}},
                          {13, {9, 8, 7, 6, 5, 4, 3, 2}},
                          {7, {1, 1, 1, 1, 1, 1, 1, 1}},
                          {0, {0, 1, 2, 3, 4, 5, 6, 7}}};
    for (const Case& c : cases) {
        // Starting 600 samples in leaves room for the lags: the largest, 488, reaches back to
        // x[112], and the longest read ends before x[1080].
        const float* a = x.data() + 600;
        const float* rows[8];
        for (int k = 0; k < 8; ++k)
            rows[k] = a - c.lags[k];
        float got[8], squares[8];
        innerProducts(a, rows, c.n, got);
        sumsOfSquares(rows, c.n, squares);
        for (int k = 0; k < 8; ++k) {
            // For n = 0 both references stay +0, so the library must write +0 to every sum; got
            // and squares start uninitialised.
            float want = 0.f, wantSquares = 0.f;
            for (int i = 0; i < c.n; ++i) {
                want += a[i] * rows[k][i];
                wantSquares += rows[k][i] * rows[k][i];
            }
            // Bit for bit: the output of the library is pinned.
            EXPECT_EQ(std::memcmp(&got[k], &want, sizeof(float)), 0) << "n " << c.n << " sum " << k << ": " << got[k]
                                                                       << " != " << want;
            EXPECT_EQ(std::memcmp(&squares[k], &wantSquares, sizeof(float)), 0)
                << "n " << c.n << " square sum " << k << ": " << squares[k] << " != " << wantSquares;
        }
    }
}

constexpr const char* kModelSha256 = "1b4e90c84ff0bdcb629faf09de787c4204b94026ea668318b8f02f81bc52eb91";

TEST(EstimatorModel, EmbeddedWeightsAreThePublishedModel)
{
    EXPECT_EQ(estimatorModelSize(), kModelBytes);
    EXPECT_EQ(sha256Hex(estimatorModelData(), estimatorModelSize()), kModelSha256);
    std::ifstream f(VOXTRI_MODEL_FILE, std::ios::binary);
    ASSERT_TRUE(f.good());
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(sha256Hex(bytes.data(), bytes.size()), kModelSha256);
    // The layer blocks add up to the file size.
    const size_t blocks = 24 + 42 * 24 + 72 + 24 * 72 * 2 + 1 + 24 + 144 + 90 * 144 + 48 * 144 + 288 + 114 * 288
        + 96 * 288 + 22 + 96 * 22;
    // The terms sum to 87503, one byte per weight or bias, so a changed layer size shows up here
    // even when the digest still matches.
    EXPECT_EQ(blocks, kModelBytes);
}

TEST(EstimatorModel, LicenceShipsBesideTheLibrary)
{
    // The test program lives in the same bin folder as the library.
    char exe[4096] = {};
    // readlink adds no terminator; the zeroed array and the byte held back by sizeof(exe) - 1
    // supply it. A failure returns -1 and stops the test here.
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof(exe) - 1), 0);
    std::string dir(exe);
    dir = dir.substr(0, dir.rfind('/'));
    std::ifstream f(dir + "/voxtri-estimator-model.LICENSE");
    ASSERT_TRUE(f.good());
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Redistribution"), std::string::npos);
}

TEST(EstimatorTanh, TableApproximationAndLimits)
{
    // Exactly 1 is the function's own limit, not rounding: the true tanh(8) is about 2e-7 below 1,
    // which a float can still tell apart.
    EXPECT_EQ(estimatorTanh(8.f), 1.f);
    EXPECT_EQ(estimatorTanh(-8.f), -1.f);
    EXPECT_EQ(estimatorTanh(100.f), 1.f);
    EXPECT_EQ(estimatorTanh(0.f), 0.f);
    for (float x = -7.99f; x < 8.f; x += 0.0173f) {
        EXPECT_NEAR(estimatorTanh(x), std::tanh(x), 2e-5) << x;
        EXPECT_EQ(estimatorTanh(-x), -estimatorTanh(x));
    }
}

// The layers' loops over units (eight at a time where the machine can)
// give exactly the one-value table tanh, and the sigmoid made of it, for
// every lane, in range, at the limits and for what is not a number.
TEST(EstimatorTanh, LayerLoopsGiveTheOneValueResults)
{
    // The limits first, so that each lies in a full eight as well as in the
    // short runs' remainders.
    const float inf = std::numeric_limits<float>::infinity();
    // These sixteen values fill two groups of eight. With n = 7 the first seven run as a
    // remainder, and with n = 15 the values from -0.02 to NaN do. The entries 16 and -16 are there
    // for the sigmoid, which halves its argument and so meets the tanh limit at 8.
    std::vector<float> x = {0.f, -0.f, 8.f, -8.f, 7.99999f, -7.99999f, 8.00001f, 0.02f, -0.02f, 0.06f, 16.f, -16.f,
                            inf, -inf, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::denorm_min()};
    for (float v = -9.f; v < 9.f; v += 0.00731f)
        x.push_back(v);
    // Sums as the layers hold them (the weights' scale of 1/256 is exact).
    std::vector<float> sums(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        sums[i] = 256.f * x[i];
    // Comparing bytes tells -0 from 0 and lets a NaN match itself, neither of which == does.
    auto sameBits = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (int n : {int(x.size()), 7, 15, 16, 96}) {
        SCOPED_TRACE(n);
        for (bool sigmoid : {false, true}) {
            // Neither function can yield 42, so a lane the loop fails to write is caught.
            std::vector<float> out(size_t(n), 42.f);
            estimatorActivate(sigmoid, out.data(), sums.data(), n);
            for (int i = 0; i < n; ++i) {
                const float v = x[size_t(i)];
                // Uses the identity sigmoid(v) = 0.5 + 0.5 tanh(v / 2); v = 16 gives tanh(8) = 1
                // and so exactly 1.
                const float want = sigmoid ? 0.5f + 0.5f * estimatorTanh(0.5f * v) : estimatorTanh(v);
                EXPECT_TRUE(sameBits(out[size_t(i)], want))
                    << (sigmoid ? "sigmoid(" : "tanh(") << v << ") = " << out[size_t(i)] << ", want " << want;
            }
        }
    }
}

TEST(EstimatorBands, TriangularWeightsDoubleTheEdgeBands)
{
    std::vector<float> re(kNnBins, 0.f), im(kNnBins, 0.f);
    float bands[kNnBands];
    // Bin 9 lies in band 2 (bins 8..11) a quarter of the way up:
    // 0.75 of its power to band 2, 0.25 to band 3.
    re[9] = 2.f;
    // The power 2² = 4 splits into 3 for band 2 and 1 for band 3. The array starts uninitialised,
    // so the zeros of the other bands must be written too.
    computeBandEnergy(bands, re.data(), im.data());
    for (int b = 0; b < kNnBands; ++b) {
        const float expected = b == 2 ? 0.75f * 4.f : b == 3 ? 0.25f * 4.f : 0.f;
        EXPECT_FLOAT_EQ(bands[b], expected) << b;
    }
    std::fill(re.begin(), re.end(), 0.f);
    im[0] = 1.f;  // bin 0 wholly in band 0, doubled
    computeBandEnergy(bands, re.data(), im.data());
    EXPECT_FLOAT_EQ(bands[0], 2.f);
}

// With no energy a normalised correlation would be 0/0; the search must still return a definite
// period and a gain of exactly zero.
TEST(Pitch, ZeroBufferGives766AndNoGain)
{
    std::vector<float> buf(kPitchBufSize, 0.f);
    int period = 0;
    const float gain = pitchAnalysis(buf.data(), 0, 0.f, &period);
    EXPECT_EQ(period, 766);
    EXPECT_EQ(gain, 0.f);
}

TEST(Pitch, FindsThePeriodOfAVoicedSignal)
{
    for (int T : {120, 200, 333, 480}) {
        std::vector<float> buf(kPitchBufSize);
        for (int i = 0; i < kPitchBufSize; ++i) {
            const double ph = 2.0 * M_PI * i / T;
            buf[i] = float(3000.0 * (std::sin(ph) + 0.5 * std::sin(2 * ph) + 0.3 * std::sin(3 * ph)));
        }
        int period = 0;
        // The true period and a high gain go in as the previous frame's result, so this covers a
        // steady voice being followed, not a first detection.
        const float gain = pitchAnalysis(buf.data(), T, 0.8f, &period);
        EXPECT_NEAR(period, T, 2) << T;
        EXPECT_GT(gain, 0.8f) << T;
        EXPECT_LE(gain, 1.f);
    }
}

TEST(Pitch, PeriodStaysWithinItsRange)
{
    const auto noise = test::whiteNoise(kPitchBufSize * 20, 1000.f, 9);
    int period = 0;
    float gain = 0.f;
    for (int f = 0; f < 20; ++f) {
        // Each call takes the previous period and gain as its history. Passing period by value and
        // by address is fine, as the value is copied before the call writes the new one.
        gain = pitchAnalysis(noise.data() + kPitchBufSize * f, period, gain, &period);
        EXPECT_GE(period, 60);
        EXPECT_LE(period, 768);
        EXPECT_GE(gain, 0.f);
        EXPECT_LE(gain, 1.f);
    }
}

struct StateDeleter {
    void operator()(NeuralEstimatorState* s) const { neuralEstimatorFree(s); }
};

TEST(Estimator, SilenceKeepsTheNetworkStateAndReportsNoVoice)
{
    std::unique_ptr<NeuralEstimatorState, StateDeleter> st(neuralEstimatorCreate());
    auto speech = test::espeakSpeech("hello there, this is a test", 48000);
    // Any loud input will do here, since it only has to move the network state away from zero.
    if (speech.empty())
        speech = test::whiteNoise(48000, 3000.f, 2);
    float gains[kNnBands];
    for (int f = 0; f < 40; ++f)
        neuralEstimatorFrame(st.get(), speech.data() + kNnFrame * f, gains);
    std::vector<float> zero(kNnFrame, 0.f);
    // Enough zeros for the high-pass output to die out.
    for (int f = 0; f < 400; ++f)
        neuralEstimatorFrame(st.get(), zero.data(), gains);
    NeuralEstimatorState before;
    // A raw byte copy, valid only while NeuralEstimatorState stays trivially copyable.
    std::memcpy(&before, st.get(), sizeof(before));
    float maxState = 0.f;
    for (float v : before.denoiseGruState)
        maxState = std::max(maxState, std::fabs(v));
    // Without this, the comparisons below could pass by matching zeros with zeros.
    EXPECT_GT(maxState, 0.f);
    float prob = 1.f;
    for (int f = 0; f < 10; ++f) {
        prob = neuralEstimatorFrame(st.get(), zero.data(), gains);
        EXPECT_EQ(prob, 0.f);
    }
    EXPECT_EQ(std::memcmp(before.vadGruState, st->vadGruState, sizeof(before.vadGruState)), 0);
    EXPECT_EQ(std::memcmp(before.denoiseGruState, st->denoiseGruState, sizeof(before.denoiseGruState)), 0);
    EXPECT_EQ(std::memcmp(before.lastBandGain, st->lastBandGain, sizeof(before.lastBandGain)), 0);
    EXPECT_EQ(before.cepstralIndex, st->cepstralIndex);
    EXPECT_EQ(std::memcmp(before.noiseGruState, st->noiseGruState, sizeof(before.noiseGruState)), 0);
}

TEST(Estimator, GainsFallAtMostByPointSixPerHalfAndVoiceIsDetected)
{
    std::unique_ptr<NeuralEstimatorState, StateDeleter> st(neuralEstimatorCreate());
    auto speech = test::espeakSpeech("The quick brown fox jumps over the lazy dog", 48000);
    if (speech.empty())
        GTEST_SKIP() << "espeak-ng not installed";
    const auto noise = test::whiteNoise(speech.size(), 30.f, 4);
    float gains[kNnBands], last[kNnBands] = {};
    float maxProb = 0.f;
    // Whole frames only; the division drops an incomplete last one.
    const size_t frames = speech.size() / kNnFrame;
    for (size_t f = 0; f < frames; ++f) {
        float in[kNnFrame];
        for (int i = 0; i < kNnFrame; ++i)
            in[i] = speech[f * kNnFrame + i] + noise[f * kNnFrame + i];
        const float p = neuralEstimatorFrame(st.get(), in, gains);
        EXPECT_GE(p, 0.f);
        EXPECT_LE(p, 1.f);
        maxProb = std::max(maxProb, p);
        for (int b = 0; b < kNnBands; ++b) {
            // Gains may rise freely up to 1 but fall by a limited factor per call: after 1.0 the
            // next is at least 0.6, then 0.36. The 1e-6 allows for rounding, and the zeroed last
            // leaves the first frame unbounded.
            EXPECT_GE(gains[b], 0.6f * last[b] - 1e-6f);
            EXPECT_LE(gains[b], 1.f);
            last[b] = gains[b];
        }
    }
    // The peak is tested because pauses between words may rightly score low.
    EXPECT_GT(maxProb, 0.9f);
    // Noise alone reads as no voice.
    std::unique_ptr<NeuralEstimatorState, StateDeleter> st2(neuralEstimatorCreate());
    const auto pureNoise = test::whiteNoise(48000, 300.f, 6);
    float p = 1.f;
    for (int f = 0; f < 100; ++f)
        p = neuralEstimatorFrame(st2.get(), pureNoise.data() + kNnFrame * f, gains);
    // Only the last of the 100 frames counts, which gives the fresh state time to settle.
    EXPECT_LT(p, 0.2f);
}

}  // namespace
}  // namespace voxtri
