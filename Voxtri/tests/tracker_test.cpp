// Delay tracker, its band tracker and the far-end alignment of the pipeline.

#include "delaytracker.h"
#include "pipeline.h"
#include "signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace voxtri {
namespace {

DelayTrackerConfig libraryConfig()
{
    DelayTrackerConfig cfg{};
    cfg.subFilterCount = 6;
    cfg.sampleRate = 16000;
    const int32_t v[14] = {0, 1, 0, 1, 1, 1, 2, 0, 2, 15, 0, -3, 12, 6};
    for (auto& s : cfg.subFilters)
        std::copy(v, v + 14, s.values);
    return cfg;
}

struct TrackerDeleter {
    void operator()(DelayTracker* t) const { delayTrackerFree(t); }
};
using TrackerPtr = std::unique_ptr<DelayTracker, TrackerDeleter>;

TEST(DelayTracker, CreationFollowsTheConfiguration)
{
    delayTrackerResetProcessState();
    TrackerPtr t(delayTrackerCreate(libraryConfig()));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->subFilterCount, 6);
    EXPECT_EQ(t->delayMs, 0);
    EXPECT_EQ(t->preferredSubFilter, 0);
    EXPECT_EQ(t->secondSubFilter, 1);
    for (int s = 0; s < 6; ++s) {
        const SubFilter& sf = t->subFilters[s];
        EXPECT_EQ(sf.bulkDelay, 38 * s);
        EXPECT_EQ(sf.narrowBand, s >= 3 ? 1 : 0);
        EXPECT_EQ(sf.switchA, 1);
        EXPECT_EQ(sf.switchB, 0);
        EXPECT_FLOAT_EQ(sf.stateUncertainty.p[10], 9868.421f);
        EXPECT_FLOAT_EQ(sf.stateUncertainty.q[10], 10000.f);
        float sum = 0.f;
        for (int j = 0; j < kDtPartitions; ++j)
            sum += sf.partitionPrior[0][j];
        EXPECT_NEAR(sum, 0.8f, 1e-5);
        EXPECT_NEAR(sf.partitionPrior[0][1] / sf.partitionPrior[0][0], 0.96891446f, 1e-6);
        EXPECT_FLOAT_EQ(sf.timeConstant, 0.004f);
    }
    // Out-of-range requests fall back to one sub-filter at 16 kHz.
    DelayTrackerConfig odd = libraryConfig();
    odd.subFilterCount = 9;
    odd.sampleRate = 44100;
    TrackerPtr t2(delayTrackerCreate(odd));
    EXPECT_EQ(t2->subFilterCount, 1);
    EXPECT_EQ(t2->sampleRate, 16000);
}

TEST(DelayTracker, NotchRemovesDcAndScales)
{
    TrackerPtr t(delayTrackerCreate(libraryConfig()));
    int16_t block[64];
    std::fill(block, block + 64, 1000);
    float last = 0.f;
    for (int b = 0; b < 400; ++b) {
        delayTrackerNotch(block, 0.8f, t.get());
        last = t->notchOut[63];
    }
    EXPECT_LT(std::fabs(last), 1.f);
    // A fresh notch starts with ρ·a·x for the first sample.
    TrackerPtr t2(delayTrackerCreate(libraryConfig()));
    delayTrackerNotch(block, 0.8f, t2.get());
    EXPECT_FLOAT_EQ(t2->notchOut[0], 0.992f * 800.f);
}

// Runs blocks of a far signal and its echo through a tracker.
int trackDelay(int delaySamples, int blocks, float* farPowerOut = nullptr)
{
    delayTrackerResetProcessState();
    TrackerPtr t(delayTrackerCreate(libraryConfig()));
    const auto far = test::whiteNoise(size_t(64) * blocks, 3000.f, 21);
    const auto nearF = test::echoPath(far, delaySamples, 0.5f, 22);
    const auto nearPcm = test::toPcm(nearF);
    float t1[64], t2[64];
    for (int b = 0; b < blocks; ++b) {
        delayTrackerNotch(nearPcm.data() + 64 * b, 0.8f, t.get());
        delayTrackerProcessBlock(t.get(), t1, t2, far.data() + 64 * b);
    }
    if (farPowerOut)
        *farPowerOut = t->farEnergyHistory[kDtHistory];
    return t->delayMs;
}

TEST(DelayTracker, EstimatesAKnownEchoDelay)
{
    // The onset sits five partitions (20 ms) before a sharp peak.
    struct Case {
        int delayMs;
    };
    for (const Case c : {Case{60}, Case{300}, Case{700}}) {
        const int est = trackDelay(c.delayMs * 16, 3000);
        EXPECT_GE(est, c.delayMs - 32) << c.delayMs;
        EXPECT_LE(est, c.delayMs + 4) << c.delayMs;
    }
}

// Blocks from an echo-path change (the delay jumps at the middle of the
// input) until the estimate reaches the new delay, or -1 when it never does.
int blocksToFollowADelayChange(int fromMs, int toMs, int blocks)
{
    delayTrackerResetProcessState();
    TrackerPtr t(delayTrackerCreate(libraryConfig()));
    const auto far = test::whiteNoise(size_t(64) * blocks, 3000.f, 31);
    const auto before = test::toPcm(test::echoPath(far, fromMs * 16, 0.5f, 32));
    const auto after = test::toPcm(test::echoPath(far, toMs * 16, 0.5f, 33));
    const int change = blocks / 2;
    float t1[64], t2[64];
    int followed = -1;
    for (int b = 0; b < blocks; ++b) {
        const int16_t* near = (b < change ? before : after).data() + 64 * b;
        delayTrackerNotch(near, 0.8f, t.get());
        delayTrackerProcessBlock(t.get(), t1, t2, far.data() + 64 * b);
        if (b == change - 1) {
            EXPECT_GE(t->delayMs, fromMs - 32) << fromMs << " -> " << toMs;
            EXPECT_LE(t->delayMs, fromMs + 4) << fromMs << " -> " << toMs;
        }
        if (b >= change && followed < 0 && t->delayMs >= toMs - 32 && t->delayMs <= toMs + 4)
            followed = b - change + 1;
    }
    return followed;
}

// A delay change is followed whether the new delay lies under the filter in
// use, its neighbour or one of the watching sub-filters, and no later than
// with every sub-filter adapting on every block (bounds: those times plus
// ten blocks).
TEST(DelayTracker, DelayChangeIsFollowedWithinTheBound)
{
    struct Case {
        int fromMs, toMs, maxBlocks;
    };
    for (const Case c : {Case{80, 400, 340}, Case{80, 700, 378}, Case{400, 100, 357}, Case{300, 900, 347}}) {
        const int followed = blocksToFollowADelayChange(c.fromMs, c.toMs, 6000);
        std::printf("follow %d -> %d ms: %d blocks\n", c.fromMs, c.toMs, followed);
        EXPECT_GT(followed, 0) << c.fromMs << " -> " << c.toMs;
        EXPECT_LE(followed, c.maxBlocks) << c.fromMs << " -> " << c.toMs;
    }
}

TEST(DelayTracker, SilentFarEndMovesNothing)
{
    delayTrackerResetProcessState();
    TrackerPtr t(delayTrackerCreate(libraryConfig()));
    const auto nearF = test::toPcm(test::whiteNoise(64 * 300, 2000.f, 3));
    float far[64] = {}, t1[64], t2[64];
    for (int b = 0; b < 300; ++b) {
        delayTrackerNotch(nearF.data() + 64 * b, 0.8f, t.get());
        delayTrackerProcessBlock(t.get(), t1, t2, far);
    }
    EXPECT_EQ(t->delayMs, 0);
    for (int s = 0; s < 6; ++s)
        for (float w : t->subFilters[s].fgRe)
            ASSERT_EQ(w, 0.f);
}

// The filtering pass skips history rows marked silent; a mark must match
// the row's contents after every block, whatever the far end does.
TEST(DelayTracker, SilenceMarksMatchTheHistoryRows)
{
    delayTrackerResetProcessState();
    TrackerPtr t(delayTrackerCreate(libraryConfig()));
    const int blocks = 700;
    auto far = test::whiteNoise(size_t(64) * blocks, 3000.f, 41);
    // Silent stretches of 1, 5, 80 and 300 blocks; a block with one click.
    for (const auto& gap : {std::pair<int, int>{10, 1}, {40, 5}, {100, 80}, {300, 300}})
        std::fill(far.begin() + 64 * gap.first, far.begin() + 64 * (gap.first + gap.second), 0.f);
    far[size_t(64) * 350 + 17] = 500.f;
    const auto nearPcm = test::toPcm(test::echoPath(far, 2000, 0.5f, 42));
    float t1[64], t2[64];
    for (int b = 0; b < blocks; ++b) {
        delayTrackerNotch(nearPcm.data() + 64 * b, 0.8f, t.get());
        delayTrackerProcessBlock(t.get(), t1, t2, far.data() + 64 * b);
        if (b % 7 != 0 && b != 350 && b != 351)
            continue;
        for (int row = 0; row < 2 * kDtHistory; ++row) {
            bool zero = true;
            for (int k = 0; k < kDtStride; ++k) {
                const size_t at = size_t(row) * kDtStride + size_t(k);
                zero = zero && t->farSpectrumHistory.re[at] == 0.f && t->farSpectrumHistory.im[at] == 0.f;
            }
            ASSERT_EQ(t->farRowSilent[row] != 0, zero) << "block " << b << " row " << row;
        }
    }
}

// Silent stretches longer than a sub-filter's span leave it nothing to
// filter; the delay is still found once the far end talks again.
TEST(DelayTracker, DelayIsFoundWithAGatedFarEnd)
{
    delayTrackerResetProcessState();
    TrackerPtr t(delayTrackerCreate(libraryConfig()));
    const int blocks = 3000, delayMs = 300;
    auto far = test::whiteNoise(size_t(64) * blocks, 3000.f, 43);
    for (size_t i = 0; i < far.size(); ++i)
        if ((i / 64 / 400) % 2 == 1)
            far[i] = 0.f;
    const auto nearPcm = test::toPcm(test::echoPath(far, delayMs * 16, 0.5f, 44));
    float t1[64], t2[64];
    for (int b = 0; b < blocks; ++b) {
        delayTrackerNotch(nearPcm.data() + 64 * b, 0.8f, t.get());
        delayTrackerProcessBlock(t.get(), t1, t2, far.data() + 64 * b);
    }
    EXPECT_GE(t->delayMs, delayMs - 32);
    EXPECT_LE(t->delayMs, delayMs + 4);
}

TEST(DelayTracker, OutputReconstructsTheNearEndWithoutFarSignal)
{
    // With no echo estimate, t1 is the notched near end 192 samples late.
    delayTrackerResetProcessState();
    TrackerPtr t(delayTrackerCreate(libraryConfig()));
    const auto nearPcm = test::toPcm(test::whiteNoise(64 * 40, 2000.f, 8));
    std::vector<float> notched, t1all;
    float far[64] = {}, t1[64], t2[64];
    for (int b = 0; b < 40; ++b) {
        delayTrackerNotch(nearPcm.data() + 64 * b, 0.8f, t.get());
        notched.insert(notched.end(), t->notchOut, t->notchOut + 64);
        delayTrackerProcessBlock(t.get(), t1, t2, far);
        t1all.insert(t1all.end(), t1, t1 + 64);
        for (float v : t2)
            ASSERT_EQ(v, 0.f);
    }
    for (size_t i = 400; i < t1all.size(); ++i)
        ASSERT_NEAR(t1all[i], notched[i - 192], 0.05f) << i;
}

TEST(BandTracker, StartUpIsQuietAndNoiseFollowsTheRules)
{
    BandTracker bt;
    float e[22];
    std::fill(e, e + 22, 100.f);
    float spectrum[65];
    std::fill(spectrum, spectrum + 65, 50.f);
    for (int i = 0; i < 20; ++i) {
        bandTrackerUpdate(e, &bt, spectrum);
        EXPECT_EQ(bt.quiet, 1);
        EXPECT_EQ(bt.activityScore, 32);
    }
    EXPECT_FLOAT_EQ(bt.noiseLevel[3], 100.f);
    EXPECT_FLOAT_EQ(bt.binNoise[3], 50.f);
    // Ten dB above the noise in all bands: q = 27, value 8, 16·8 = 128.
    std::fill(e, e + 22, 1000.f);
    BandTracker loud = bt;
    for (int b = 0; b < 22; ++b)
        loud.level[b] = 1000.f;
    loud.updateCount = 100;
    bandTrackerUpdate(e, &loud, nullptr);
    EXPECT_EQ(loud.activityScore, 128);
    EXPECT_EQ(loud.quiet, 0);
    EXPECT_FLOAT_EQ(loud.noiseLevel[3], 100.f);  // no rise outside quiet blocks
    EXPECT_FLOAT_EQ(loud.binNoise[3], 50.f);     // no spectrum, no change
    // Falls in any block at 3 %.
    std::fill(e, e + 22, 10.f);
    BandTracker low = bt;
    low.updateCount = 100;
    for (int b = 0; b < 22; ++b)
        low.level[b] = 10.f;
    bandTrackerUpdate(e, &low, nullptr);
    EXPECT_NEAR(low.noiseLevel[3], 0.97f * 100.f + 0.03f * 10.f, 1e-3);
}

TEST(FarAlignment, JumpTable)
{
    struct Step {
        int delayMs;
        int appliedAfter;
        int readMove;  // change of the read index, modulo 60
    };
    const Step steps[] = {{0, 0, 0},     {59, 0, 0},    {200, 0, 0}, {220, 8, -8},
                          {100, 2, 6},   {260, 10, -8}, {280, 10, 0}, {500, 22, -12},
                          {-1, 22, 0},   {1060, 50, -28}, {0, 0, 50}};
    ProcessObjects p;
    p.farReadIndex = 3;
    int read = 3;
    for (const auto& s : steps) {
        alignFarEnd(p, s.delayMs);
        read = ((read + s.readMove) % 60 + 60) % 60;
        EXPECT_EQ(p.appliedDelayFrames, s.appliedAfter) << s.delayMs;
        EXPECT_EQ(p.farReadIndex, read) << s.delayMs;
    }
}

TEST(CoreConversion, ClampsToSymmetricRangeAndTruncates)
{
    struct Case {
        float in;
        int16_t out;
    };
    for (const Case c : {Case{40000.f, 32767}, Case{-40000.f, -32767}, Case{1.9f, 1}, Case{-1.9f, -1},
                         Case{-32768.f, -32767}, Case{0.f, 0}, Case{std::nanf(""), 0}})
        EXPECT_EQ(coreToSample(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace voxtri
