/*
 * Runs the one voice-processing instance of a process behind a C interface: set-up, one call per
 * 20 ms frame, setters, a statistics read and release. Set-up builds the rate converters, delay
 * tracker, canceller, estimator and engine into a single global record and hands out a token, and
 * the calls that use the instance check that token under one lock. A frame goes down to 16 kHz,
 * through delay tracking, far-end alignment, echo cancelling, the estimator and the engine, then
 * back to the caller's rate. Ring indices, carries and histories persist between frames, so frames
 * must arrive in stream order.
 */
#include "Voxtri/voxtri.h"

#include "fastlog.h"
#include "fpmode.h"
#include "pipeline.h"
#include "wide.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace voxtri {

namespace {

constexpr int kVersion = 162;

// The C calls use this record under g_lock; processObjects() hands out the same record without
// taking the lock.
ProcessObjects g_objects;
// One instance serves the process: a call from one thread may replace or
// release it while another thread's call is inside it (a room ending while
// the next one's sound starts), so every call holds the instance's lock.
std::mutex g_lock;

// Two straight lines that meet at weight 5 with gain 2.0. Weight 1 gives 2.0 - 4 * 0.3 = 0.8 and
// weight 10 gives 2.0 + 5 * 0.39 = 3.95. The range 1 to 10 is checked by the setter, not here.
float weightGain(int w)
{
    const double v = w <= 5 ? 2.0 - (5 - w) * 0.3 : 2.0 + (w - 5) * 0.39;
    return float(v);
}

// Each pointer is cleared once freed, so a replacement, a failed set-up or a release can run this
// again without freeing anything twice.
void freeProcessObjects(ProcessObjects& p)
{
    resamplerFree(p.nearDecimator);
    resamplerFree(p.farDecimator);
    resamplerFree(p.outputInterpolator);
    resamplerFree(p.vadInterpolator);
    p.nearDecimator = p.farDecimator = p.outputInterpolator = p.vadInterpolator = nullptr;
    delayTrackerFree(p.delayTracker);
    p.delayTracker = nullptr;
    neuralEstimatorFree(p.estimatorState);
    p.estimatorState = nullptr;
    if (p.engine) {
        // The canceller is reached through the engine, so it has to go before the engine's own
        // memory does.
        echoCancellerFree(p.engine->canceller);
        p.engine->canceller = nullptr;
        engineFree(p.engine);
        p.engine = nullptr;
    }
}

// Every streaming buffer starts from zero with a new instance.
void clearStreamingState(ProcessObjects& p)
{
    std::memset(p.trackerRingT1, 0, sizeof(p.trackerRingT1));
    std::memset(p.trackerRingT2, 0, sizeof(p.trackerRingT2));
    std::memset(p.nearCarry, 0, sizeof(p.nearCarry));
    std::memset(p.farCarry, 0, sizeof(p.farCarry));
    std::memset(p.farRing, 0, sizeof(p.farRing));
    // These restart together because the read slot must equal the write slot minus the applied
    // delay, modulo the ring.
    p.farWriteIndex = p.farReadIndex = p.appliedDelayFrames = p.trackerBlockIndex = 0;
    p.lastDelayMs = 0;
    std::memset(p.fullBandHistory, 0, sizeof(p.fullBandHistory));
    std::memset(p.vadBuffer48, 0, sizeof(p.vadBuffer48));
    std::memset(p.vadInputHistory, 0, sizeof(p.vadInputHistory));
    std::memset(p.outputHistory, 0, sizeof(p.outputHistory));
    delayTrackerResetProcessState();
}

// A handle is a token naming one set-up, never the engine's address: a new
// engine may be allocated where a released one lived, and the old handle must
// stay refused.
uint64_t g_generation = 0;
// Null while nothing is set up, which makes every handle refused.
EngineState* g_handle = nullptr;

EngineState* newHandle()
{
    ++g_generation;
    // The low four bits are 8, so a token is never null; the first set-up yields 0x18 and the
    // second 0x28. It must not be dereferenced, only compared.
    return reinterpret_cast<EngineState*>(uintptr_t(g_generation) << 4 | 0x8);
}

// The engine a live handle names, else null.
EngineState* liveEngine(EngineState* h)
{
    return h != nullptr && h == g_handle ? g_objects.engine : nullptr;
}

// The core's output at the caller's rate plus 0.8 of the delayed input,
// clipped and truncated toward zero. The bounds are whole numbers, so
// clipping first and letting the conversion truncate gives what truncating
// first gives; without the trunc call the loop runs across vector lanes.
VOXTRI_WIDE
void mixFullBand(const float* history, int16_t* out, int n)
{
    for (int k = 0; k < n; ++k) {
        const int32_t o = out[k];
        // Example: 30000 from the core and 10000 in the history give 38000, which clips to 32767.
        double v = 0.8 * double(history[k]) + double(o);
        v = std::min(32767.0, std::max(-32767.0, v));
        out[k] = int16_t(int32_t(v));
    }
}

}  // namespace

ProcessObjects& processObjects()
{
    return g_objects;
}

// NaN fails the first comparison and becomes 0, since converting it to an integer would be
// undefined. Anything above 32767, infinity included, becomes 32767. The low end stops at -32767,
// so -32768 never comes out. The rest truncates toward zero: -1.9 gives -1.
int16_t coreToSample(float v)
{
    if (!(v <= 32767.f))
        v = v != v ? 0.f : 32767.f;
    if (v < -32767.f)
        v = -32767.f;
    return int16_t(v);
}

void alignFarEnd(ProcessObjects& p, int delayMs)
{
    if (delayMs < 0)
        return;  // no tracker: keep the applied delay
    // One far-ring slot holds one 20 ms frame, so D is the delay in whole frames.
    const unsigned D = unsigned(delayMs) / 20u;
    // Unsigned wrap folds two tests into one: a D below the applied delay becomes huge, so the
    // slot stays put only while D is 0 to 10 frames above it. With 0 applied, 240 ms gives D = 12
    // and a new delay of 9; the next 240 ms differs by 3 and changes nothing.
    if (D - unsigned(p.appliedDelayFrames) > 10u) {
        const int newDelay = std::min(std::max(int(D) - 3, 0), kFarRingSlots - 1);
        // Adding the old delay recovers the write slot, and subtracting the new one steps back
        // from it. One wrap is enough because both delays are below kFarRingSlots.
        int r = p.farReadIndex + p.appliedDelayFrames - newDelay;
        if (r < 0)
            r += kFarRingSlots;
        else if (r >= kFarRingSlots)
            r -= kFarRingSlots;
        p.farReadIndex = r;
        p.appliedDelayFrames = newDelay;
    }
}

// Each loss is the mean residual ratio of a band group in decibels: a mean of 1 gives 0 after
// clamping, 0.1 gives about 10 dB, and 0 stops at 60 dB because of the added 1e-6. Band 0 belongs
// to no group.
void fillEchoStatistics(const EngineState* st, AudioStat* s)
{
    s->echoCancelOn = st->echoCancelOn;
    s->echoStatValue = st->echoState;
    int peak = st->clipRing[0];
    for (int i = 1; i < kRing; ++i)
        peak = std::max(peak, st->clipRing[i]);
    s->echoStatPeak = peak;
    const float* R = st->bandResidualRatio;
    auto loss = [](double mean) {
        const double v = -10.0 * std::log10(mean + 1e-6);
        return float(v < 0.0 ? 0.0 : v);
    };
    s->echoLossDb[0] = loss((double(R[1]) + R[2] + R[3]) / 3.0);
    double mid = 0.0;
    for (int k = 4; k <= 13; ++k)
        mid += R[k];
    s->echoLossDb[1] = loss(mid / 10.0);
    double high = 0.0;
    for (int k = 14; k <= 17; ++k)
        high += R[k];
    s->echoLossDb[2] = loss(high / 4.0);
}

void fillBandStatistics(const EngineState* st, AudioStat* s)
{
    s->ansOn = st->ansOn;
    s->aiDenoiseOn = st->aiDenoiseOn;
    s->noiseSuppressDb = std::abs(st->noiseSuppressDb);
    s->nsWeight = st->nsWeight;
    // The depth is added to the distance between output and noise: output at 30 dB, noise at 20 dB
    // and depth 38 report 48. Output below 0 dB reports 0 whatever the depth.
    const float depth = st->ansOn ? float(std::abs(st->noiseSuppressDb)) : 0.f;
    for (int b = 0; b < kDetBands; ++b) {
        // The added 0.01 keeps the logarithm finite and puts an empty band at -20 dB.
        const float n = 10.f * fastLog10(st->bandNoiseLevel[b] + 0.01f);
        s->bandLevelDb[b] = n;
        const float o = 10.f * fastLog10(st->outputBandAverage[b] + 0.01f);
        float snr = o - n + depth;
        if (snr < 0.f || o < 0.f)
            snr = 0.f;
        s->bandSnrDb[b] = snr;
        const float e = 10.f * fastLog10(st->nearExcessAverage[b] + 0.01f) - n;
        s->bandEchoDb[b] = e < 0.f ? 0.f : e;
    }
}

}  // namespace voxtri

using namespace voxtri;

namespace voxtri {
// Declared ahead because the init call uses it before its definition, which lies outside the C
// linkage block.
int setUp(ProcessObjects& p, EngineState** handle, int sampleRate);
}

extern "C" {

// An unsupported rate or a null handle returns before anything is torn down, so a running instance
// and its token survive. Past those checks the old token is dead even if building the new instance
// fails. The caller's handle is written only on success.
int aecQnToKvInit(EngineState** handle, int sampleRate)
{
    const std::lock_guard<std::mutex> lock(g_lock);
    if (sampleRate != 16000 && sampleRate != 32000 && sampleRate != 48000) {
        std::fputs("sample rate  set error!\r\n", stdout);
        std::fflush(stdout);
        return -1;
    }
    if (!handle)
        return -1;
    ProcessObjects& p = g_objects;
    freeProcessObjects(p);  // a second set-up replaces the first instance
    g_handle = nullptr;
    clearStreamingState(p);
    try {
        const int rc = setUp(p, handle, sampleRate);
        g_handle = *handle;
        return rc;
    } catch (const std::bad_alloc&) {
        // Out of memory: nothing half-built is left behind for later frames.
        freeProcessObjects(p);
        return -1;
    }
}

}  // extern "C"

namespace voxtri {

int setUp(ProcessObjects& p, EngineState** handle, int sampleRate)
{
    const int R = sampleRate / 16000;
    p.sampleRate = sampleRate;
    p.frameLength = 320 * R;
    if (R > 1) {
        p.nearDecimator = decimatorCreate(R, 1.f, p.frameLength);
        p.farDecimator = decimatorCreate(R, 1.f, p.frameLength);
        p.outputInterpolator = interpolatorCreate(R, 1.f);
    }
    // At 48 kHz the caller's own samples feed the estimator, so the tripling interpolator exists
    // only for the lower rates.
    if (R < 3)
        p.vadInterpolator = interpolatorCreate(3, 1.f);
    EngineState* st = engineCreate(16000, sampleRate);
    p.engine = st;  // owned from here on, freed on failure
    st->fullBandHistory = p.fullBandHistory;
    st->ansOn = 1;
    st->noiseSuppressDb = -38;
    st->ns.noiseFloorDb = -38.f;
    st->ns.noiseFloorOffsetDb = 6.f;
    EchoCanceller* ec = echoCancellerCreate();
    ec->sampleRate = 16000;
    ec->notchRadius = 0.982f;
    // For a 320-sample frame at 16 kHz these three work out to 0.02, 0.04 and 0.01.
    ec->specAverage = 320.f / 16000.f;
    ec->beta0 = 2.f * 320.f / 16000.f;
    ec->betaMax = 0.5f * 320.f / 16000.f;
    // From here on cleanup can reach the canceller, so nothing that may throw belongs between its
    // creation and this line.
    st->canceller = ec;
    st->echoMode = 2;
    st->agcEnabled = 1;
    st->maxGain = 4.f;
    st->fixedGain = 1.f;
    st->aiDenoiseOn = 1;
    st->nsWeight = 5;
    st->nsWeightGain = 2.f;
    st->ns.nsWeightGain = 2.f;
    DelayTrackerConfig cfg{};
    cfg.subFilterCount = 6;
    cfg.sampleRate = 16000;
    static const int32_t kSubFilterValues[14] = {0, 1, 0, 1, 1, 1, 2, 0, 2, 15, 0, -3, 12, 6};
    for (auto& sf : cfg.subFilters)
        std::memcpy(sf.values, kSubFilterValues, sizeof(kSubFilterValues));
    p.delayTracker = delayTrackerCreate(cfg);
    p.estimatorState = neuralEstimatorCreate();
    p.engine = st;
    // Failed creations become bad_alloc so that the one catch in the init call does the cleanup. A
    // null delay tracker is let through: frames then keep the applied delay and the statistics
    // report -1.
    if (!p.estimatorState || (R > 1 && (!p.nearDecimator || !p.farDecimator || !p.outputInterpolator))
        || (R < 3 && !p.vadInterpolator))
        throw std::bad_alloc();
    *handle = newHandle();
    return 0;
}

}  // namespace voxtri

extern "C" {

// Each buffer holds frameLength samples. Both inputs are read before the first write to out, so
// one buffer may serve for all three. A refused call returns before any stream state changes.
int aecQnToKvInitProc(EngineState* handle, const int16_t* nearIn, const int16_t* farIn, int16_t* out)
{
    const std::lock_guard<std::mutex> lock(g_lock);
    if (!liveEngine(handle) || !nearIn || !farIn || !out)
        return -1;
    // Must be a named object: it then lasts until the function returns and spans every filter
    // below, while a temporary would end on this line.
    const TinyValuesAsZero tinyAsZero;
    ProcessObjects& p = g_objects;
    EngineState* st = p.engine;
    const int R = p.sampleRate / 16000;
    const int F = p.frameLength;

    // 1. To 16 kHz.
    int16_t near16[320], far16[320];
    if (R > 1) {
        decimate(p.nearDecimator, nearIn, near16);
        decimate(p.farDecimator, farIn, far16);
    } else {
        std::memcpy(near16, nearIn, sizeof(near16));
        std::memcpy(far16, farIn, sizeof(far16));
    }
    // 2. Core windows, 192 samples behind the input.
    float nearWindow[320];
    float* farWindow = p.farRing[p.farWriteIndex];
    // The window is the 192 samples left from the last frame plus the first 128 of this one. Near
    // and far shift alike, so their relative timing holds. The far window goes straight into its
    // ring slot.
    for (int i = 0; i < 192; ++i) {
        nearWindow[i] = float(p.nearCarry[i]);
        farWindow[i] = float(p.farCarry[i]);
    }
    for (int i = 0; i < 128; ++i) {
        nearWindow[192 + i] = float(near16[i]);
        farWindow[192 + i] = float(far16[i]);
    }
    // Only now may the carries be overwritten, as the windows above needed the old ones.
    std::memcpy(p.nearCarry, near16 + 128, sizeof(int16_t) * 192);
    std::memcpy(p.farCarry, far16 + 128, sizeof(int16_t) * 192);
    // 3. Clip count.
    int clipCount = 0;
    for (int i = 0; i < 320; ++i)
        if (near16[i] > 32000 || near16[i] < -32000)
            ++clipCount;
    // 4. Full-band history.
    if (R > 1) {
        // The newest pad samples move to the front and the new frame follows, so reading from
        // index 0 yields the input pad samples late.
        const int pad = kHistoryPad * R;
        std::memmove(p.fullBandHistory, p.fullBandHistory + F, sizeof(float) * pad);
        for (int i = 0; i < F; ++i)
            p.fullBandHistory[pad + i] = float(nearIn[i]);
    }
    // 5. 48 kHz copy for the estimator.
    if (R < 3 && p.vadInterpolator) {
        int16_t up[960];
        // The interpolator gets 42 earlier samples in front of the 320 new ones, and the last 42
        // of these 362 are kept for the next frame. outputHistory works the same way.
        std::memcpy(p.vadInputHistory + 42, near16, sizeof(near16));
        interpolate(p.vadInterpolator, p.vadInputHistory, up);
        for (int i = 0; i < 960; ++i)
            p.vadBuffer48[i] = float(up[i]);
        std::memmove(p.vadInputHistory, p.vadInputHistory + 320, sizeof(int16_t) * 42);
    }
    // 6.-7. Delay tracker, five blocks.
    const int firstSlot = p.trackerBlockIndex;
    // Five blocks of 64 samples cover the frame. The notch gets near16 as a writable buffer, so
    // the carry, clip count and 48 kHz copy are taken beforehand.
    for (int b = 0; b < 5; ++b) {
        float farBlock[64];
        for (int i = 0; i < 64; ++i)
            farBlock[i] = float(far16[64 * b + i]);
        if (p.delayTracker) {
            delayTrackerNotch(near16 + 64 * b, 0.8f, p.delayTracker);
            delayTrackerProcessBlock(p.delayTracker, p.trackerRingT1[p.trackerBlockIndex],
                                     p.trackerRingT2[p.trackerBlockIndex], farBlock);
            p.lastDelayMs = p.delayTracker->delayMs;
        } else {
            p.lastDelayMs = -1;
        }
        p.trackerBlockIndex = (p.trackerBlockIndex + 1) % kTrackerRingBlocks;
    }
    // Both pointers name the first block written this frame, as trackerBlockIndex has already
    // moved on.
    const float* t1 = p.trackerRingT1[firstSlot];
    const float* t2 = p.trackerRingT2[firstSlot];
    // 8. Far-end alignment.
    alignFarEnd(p, p.lastDelayMs);
    // Read after aligning, so a new delay takes effect in this frame; with no delay this is the
    // slot filled above.
    const float* farAligned = p.farRing[p.farReadIndex];
    // 9. Echo canceller.
    float e[320];
    echoCancellerProcess(st->canceller, nearWindow, farAligned, e);
    std::memcpy(p.lastNearWindow, nearWindow, sizeof(nearWindow));
    std::memcpy(p.lastCancellerOut, e, sizeof(e));
    // 10. Neural estimator on two 10 ms halves at 48 kHz.
    if (p.estimatorState) {
        const float* in48 = R == 3 ? p.fullBandHistory : p.vadBuffer48;
        float gains[kNnBands];
        float prob[2], sums[2];
        for (int h = 0; h < 2; ++h) {
            prob[h] = neuralEstimatorFrame(p.estimatorState, in48 + 480 * h, gains);
            float s = 0.f;
            // Only the first 16 gains count; 0.0625 below is 1/16.
            for (int b = 0; b < 16; ++b)
                s += gains[b];
            sums[h] = s;
        }
        st->aiVoiceProb = (prob[0] + prob[1]) * 0.5f;
        st->aiGainMean = (sums[0] * 0.0625f + sums[1] * 0.0625f) * 0.5f;
        // Rises are taken at once, falls gradually: from 1.0 with a steady mean of 0.5 the value
        // goes to 0.9, then 0.82.
        if (st->aiGainMean > st->aiGainSmoothed)
            st->aiGainSmoothed = st->aiGainMean;
        else
            st->aiGainSmoothed = float(0.8 * double(st->aiGainSmoothed) + 0.2 * double(st->aiGainMean));
    }
    // 11. Engine frame run.
    engineProcessFrame(st, e, nullptr, nearWindow, farAligned, t1, t2, clipCount);
    // 12.-13. Back to int16 and to the caller's rate.
    if (R == 1) {
        for (int i = 0; i < 320; ++i)
            out[i] = coreToSample(e[i]);
    } else {
        for (int i = 0; i < 320; ++i)
            p.outputHistory[42 + i] = coreToSample(e[i]);
        interpolate(p.outputInterpolator, p.outputHistory, out);
        std::memmove(p.outputHistory, p.outputHistory + 320, sizeof(int16_t) * 42);
        mixFullBand(p.fullBandHistory, out, F);
    }
    // 14.
    p.farReadIndex = (p.farReadIndex + 1) % kFarRingSlots;
    // Both far indices advance once per frame, so their distance stays at appliedDelayFrames.
    p.farWriteIndex = (p.farWriteIndex + 1) % kFarRingSlots;
    return 0;
}

int aecQnToKvRelease(EngineState* handle)
{
    const std::lock_guard<std::mutex> lock(g_lock);
    if (!liveEngine(handle))
        return -1;
    freeProcessObjects(g_objects);
    g_handle = nullptr;
    return 0;
}

// Needs neither handle nor lock, since it reads only a constant.
int aecQnToKvGetVerion(void)
{
    return kVersion;
}

// The switch is unsigned, so a caller's -1 arrives as a huge value and is refused like 2.
int aecQnToKvSetAiDenoise(EngineState* handle, unsigned int on)
{
    const std::lock_guard<std::mutex> lock(g_lock);
    EngineState* const st = liveEngine(handle);
    if (!st || on > 1)
        return -1;
    st->aiDenoiseOn = int32_t(on);
    return 0;
}

int aecQnToKvSetNoiseSprssWght(EngineState* handle, int weight)
{
    const std::lock_guard<std::mutex> lock(g_lock);
    EngineState* const st = liveEngine(handle);
    if (!st || weight < 1 || weight > 10)
        return -1;
    st->nsWeight = weight;
    st->nsWeightGain = weightGain(weight);
    // The gain is held twice, and both copies must change together.
    st->ns.nsWeightGain = st->nsWeightGain;
    return 0;
}

int aecQnToKvSetEchoCancel(EngineState* handle, unsigned int on)
{
    const std::lock_guard<std::mutex> lock(g_lock);
    EngineState* const st = liveEngine(handle);
    if (!st || on > 1)
        return -1;
    st->echoCancelOn = int32_t(on);
    return 0;
}

// The three values are judged one by one: -1 means at least one was refused, while the valid ones
// are stored all the same. A NaN gain fails its comparisons and is refused.
int aecQnToKvSetAgc(EngineState* handle, unsigned int on, float maxGain, float fixedGain)
{
    const std::lock_guard<std::mutex> lock(g_lock);
    EngineState* const st = liveEngine(handle);
    if (!st)
        return -1;
    int result = 0;
    if (on <= 1)
        st->agcEnabled = int32_t(on);
    else
        result = -1;
    if (maxGain >= 1.f && maxGain <= 30.f)
        st->maxGain = maxGain;
    else
        result = -1;
    // Compared as double, so 0.01f, which widens to slightly less than 0.01, is refused.
    if (double(fixedGain) >= 0.01 && fixedGain <= 100.f)
        st->fixedGain = fixedGain;
    else
        result = -1;
    return result;
}

// The sign of the level does not matter: 25 and -25 both store -25.
int aecQnToKvSetNoiseS(EngineState* handle, int level)
{
    const std::lock_guard<std::mutex> lock(g_lock);
    EngineState* const st = liveEngine(handle);
    if (!st)
        return -1;
    // abs of INT_MIN is out of range; take the most negative level that fits.
    const int magnitude = level == INT32_MIN ? INT32_MAX : std::abs(level);
    st->noiseSuppressDb = -magnitude;
    st->ns.noiseFloorDb = float(-magnitude);
    return 0;
}

int aecQnToKvSetAns(EngineState* handle, unsigned int on)
{
    const std::lock_guard<std::mutex> lock(g_lock);
    EngineState* const st = liveEngine(handle);
    if (!st || on > 1)
        return -1;
    st->ansOn = int32_t(on);
    return 0;
}

int aecQnToKvGetAudioStat(EngineState* handle, AudioStat* stat)
{
    const std::lock_guard<std::mutex> lock(g_lock);
    EngineState* const st = liveEngine(handle);
    if (!st || !stat)
        return -1;
    std::memset(stat, 0, sizeof(*stat));
    stat->version = kVersion;
    stat->delayMs = g_objects.delayTracker ? g_objects.lastDelayMs : -1;
    fillEchoStatistics(st, stat);
    fillBandStatistics(st, stat);
    stat->agcEnabled = st->agcEnabled;
    stat->maxGain = st->maxGain;
    stat->fixedGain = st->fixedGain;
    return 0;
}

int setEchoSpressGrade(EngineState* handle, unsigned int grade)
{
    const std::lock_guard<std::mutex> lock(g_lock);
    EngineState* const st = liveEngine(handle);
    if (!st || grade > 20)
        return -1;
    st->echoSuppressGrade = int32_t(grade);
    return 0;
}

}  // extern "C"

// Twelve single fields, three losses and three arrays of eighteen bands make 12 + 3 + 54 = 69. The
// statistics call clears this many bytes in the caller's record, so both sides must agree on the
// size.
static_assert(sizeof(AudioStat) == 276, "AudioStat is 69 32-bit fields");
