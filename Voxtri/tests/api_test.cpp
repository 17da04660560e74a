// The C interface: rates, setters, statistics record and refused calls.

#include "Voxtri/voxtri.h"
#include "pipeline.h"
#include "signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace voxtri {
namespace {

// Ties a set-up to a scope so that a test which stops early still releases it. The process has one
// instance, so creating a second of these while the first is alive makes the first one's handle
// stale.
struct Instance {
    EngineState* h = nullptr;
    explicit Instance(int rate = 16000) { EXPECT_EQ(aecQnToKvInit(&h, rate), 0); }
    // The handle is a token; the engine it names lives in the process objects.
    static EngineState* engine() { return processObjects().engine; }
    ~Instance()
    {
        // A failed set-up leaves the handle null, and then there is nothing to release.
        if (h)
            aecQnToKvRelease(h);
    }
};

// Captures what a call writes to standard output.
std::string captureStdout(const std::function<void()>& f)
{
    // Text already buffered must reach the real output first, or it would end up in the captured
    // file.
    std::fflush(stdout);
    char name[] = "/tmp/voxtri-stdout-XXXXXX";
    const int fd = mkstemp(name);
    // Descriptor 1 is swapped rather than the stdout stream, so the capture works for any code
    // that writes to it. The duplicate keeps the real output open for the way back.
    const int saved = dup(1);
    dup2(fd, 1);
    f();
    // Buffered output of the call has to be pushed into the file before descriptor 1 is switched
    // back.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::string text;
    // Descriptor 1 shared its file position with fd, which now stands at the end of the written
    // text, so reading has to start over from 0.
    lseek(fd, 0, SEEK_SET);
    char buf[256];
    ssize_t n;
    while ((n = read(fd, buf, sizeof(buf))) > 0)
        text.append(buf, size_t(n));
    close(fd);
    unlink(name);
    return text;
}

// Pins the record's binary layout, which callers depend on. The three band arrays take 18 * 4 = 72
// bytes each, which gives the steps 48, 120, 192 and 264. Moving or resizing a field shows up here
// as a changed offset.
TEST(Interface, AudioStatLayout)
{
    EXPECT_EQ(sizeof(AudioStat), 276u);
    struct Field {
        size_t offset, expected;
    };
    const Field fields[] = {
        {offsetof(AudioStat, version), 0},          {offsetof(AudioStat, echoCancelOn), 4},
        {offsetof(AudioStat, delayMs), 8},          {offsetof(AudioStat, echoLossDb), 12},
        {offsetof(AudioStat, echoStatValue), 24},   {offsetof(AudioStat, echoStatPeak), 28},
        {offsetof(AudioStat, ansOn), 32},           {offsetof(AudioStat, aiDenoiseOn), 36},
        {offsetof(AudioStat, noiseSuppressDb), 40}, {offsetof(AudioStat, nsWeight), 44},
        {offsetof(AudioStat, bandLevelDb), 48},     {offsetof(AudioStat, bandSnrDb), 120},
        {offsetof(AudioStat, bandEchoDb), 192},     {offsetof(AudioStat, agcEnabled), 264},
        {offsetof(AudioStat, maxGain), 268},        {offsetof(AudioStat, fixedGain), 272},
    };
    for (const auto& f : fields)
        EXPECT_EQ(f.offset, f.expected);
}

// Covers rates below, between and above the supported ones; 96000 is a multiple of 16000 and is
// still refused. The message is compared byte for byte, including its double space and line
// ending.
TEST(Interface, UnsupportedRatesAreRefusedWithTheMessage)
{
    for (int rate : {44100, 8000, 0, -16000, 96000}) {
        // A marker that is never dereferenced: a refused set-up must leave the caller's handle as
        // it was.
        EngineState* slot = reinterpret_cast<EngineState*>(0x1234);
        int result = 0;
        const std::string text = captureStdout([&] { result = aecQnToKvInit(&slot, rate); });
        EXPECT_EQ(result, -1) << rate;
        EXPECT_EQ(text, "sample rate  set error!\r\n") << rate;
        EXPECT_EQ(slot, reinterpret_cast<EngineState*>(0x1234)) << rate;
    }
    EXPECT_EQ(aecQnToKvInit(nullptr, 16000), -1);
    EXPECT_EQ(aecQnToKvGetVerion(), 162);
}

// Frames last 20 ms, so the length is rate / 50: 320, 960, 320 and 640 here. Going from 48000 back
// to 16000 checks that the converters of the earlier set-up are gone and not just unused.
TEST(Interface, FrameLengthFollowsEachSetUp)
{
    for (int rate : {16000, 48000, 16000, 32000}) {
        Instance inst(rate);
        EXPECT_EQ(processObjects().frameLength, rate / 50);
        // Which rate converters exist.
        EXPECT_EQ(processObjects().nearDecimator != nullptr, rate > 16000);
        EXPECT_EQ(processObjects().outputInterpolator != nullptr, rate > 16000);
        EXPECT_EQ(processObjects().vadInterpolator != nullptr, rate < 48000);
        // The output gets eight extra samples with a known pattern, so a write past the frame's
        // end is noticed.
        std::vector<int16_t> nearIn(size_t(rate / 50), 100), farIn(size_t(rate / 50), 0),
            out(size_t(rate / 50) + 8, 0x5555);
        EXPECT_EQ(aecQnToKvInitProc(inst.h, nearIn.data(), farIn.data(), out.data()), 0);
        // Exactly F samples are written.
        for (size_t i = size_t(rate / 50); i < out.size(); ++i)
            EXPECT_EQ(out[i], 0x5555);
    }
    // The last instance ended with the loop body, so the record must be empty again.
    EXPECT_EQ(processObjects().nearDecimator, nullptr);
    EXPECT_EQ(processObjects().engine, nullptr);
}

// Some expected values are set in setUp; others, such as echoCancelOn and the suppression grade,
// are already in the engine when it is created. A change to either place can break this test.
TEST(Interface, DefaultsReportedRightAfterSetUp)
{
    Instance inst(32000);
    AudioStat s;
    // Filled with a non-zero pattern so that a field the call fails to write cannot pass as a
    // zero.
    std::memset(&s, 0x7f, sizeof(s));
    ASSERT_EQ(aecQnToKvGetAudioStat(inst.h, &s), 0);
    EXPECT_EQ(s.version, 162);
    EXPECT_EQ(s.echoCancelOn, 1);
    EXPECT_EQ(s.delayMs, 0);
    EXPECT_EQ(s.ansOn, 1);
    EXPECT_EQ(s.aiDenoiseOn, 1);
    EXPECT_EQ(s.noiseSuppressDb, 38);
    EXPECT_EQ(s.nsWeight, 5);
    EXPECT_EQ(s.agcEnabled, 1);
    EXPECT_EQ(s.maxGain, 4.f);
    EXPECT_EQ(s.fixedGain, 1.f);
    EXPECT_EQ(s.echoStatValue, 0);
    EXPECT_EQ(s.echoStatPeak, 0);
    for (int b = 0; b < 18; ++b) {
        // The bands are still empty, so the level is 10 * log10(0.01) = -20. The other two are
        // clamped to 0, even though a suppression depth of 38 is active.
        EXPECT_FLOAT_EQ(s.bandLevelDb[b], -20.f);
        EXPECT_EQ(s.bandSnrDb[b], 0.f);
        EXPECT_EQ(s.bandEchoDb[b], 0.f);
    }
    for (float v : s.echoLossDb)
        EXPECT_EQ(v, 0.f);  // ratios start at 1
    EXPECT_EQ(inst.engine()->echoSuppressGrade, 5);
    EXPECT_FLOAT_EQ(inst.engine()->nsWeightGain, 2.f);
    EXPECT_FLOAT_EQ(inst.engine()->ns.noiseFloorDb, -38.f);
    EXPECT_FLOAT_EQ(inst.engine()->ns.noiseFloorOffsetDb, 6.f);
}

// One table drives the four setters that share a signature. Each field is set to 0 and then to its
// highest valid value, so the two refused calls that follow would be seen if they changed it.
TEST(Interface, SwitchSettersAcceptZeroAndOneOnly)
{
    Instance inst;
    struct Setter {
        const char* name;
        int (*set)(EngineState*, unsigned int);
        // A pointer to member lets the loop read back whichever field the setter is meant to
        // change.
        int32_t EngineCore::*field;
        unsigned int maxValid;
    };
    const Setter setters[] = {
        {"ai denoise", aecQnToKvSetAiDenoise, &EngineCore::aiDenoiseOn, 1},
        {"echo cancel", aecQnToKvSetEchoCancel, &EngineCore::echoCancelOn, 1},
        {"ans", aecQnToKvSetAns, &EngineCore::ansOn, 1},
        {"grade", setEchoSpressGrade, &EngineCore::echoSuppressGrade, 20},
    };
    for (const auto& s : setters) {
        EXPECT_EQ(s.set(inst.h, 0), 0) << s.name;
        EXPECT_EQ(inst.engine()->*s.field, 0) << s.name;
        EXPECT_EQ(s.set(inst.h, s.maxValid), 0) << s.name;
        EXPECT_EQ(inst.engine()->*s.field, int32_t(s.maxValid)) << s.name;
        EXPECT_EQ(s.set(inst.h, s.maxValid + 1), -1) << s.name;
        // This is what a caller passing -1 ends up sending.
        EXPECT_EQ(s.set(inst.h, 0xffffffffu), -1) << s.name;
        EXPECT_EQ(inst.engine()->*s.field, int32_t(s.maxValid)) << s.name;
    }
}

// Checks both copies of the gain, the engine's own and the one in its ns part, because the setter
// has to keep them equal.
TEST(Interface, NoiseWeightMapsToItsGain)
{
    Instance inst;
    struct Case {
        int weight, result;
        float gain;
    };
    // Weight 5 is where the two slopes meet: 3 gives 2.0 - 2 * 0.3 = 1.4, and 6 gives 2.0 + 0.39 =
    // 2.39.
    const Case cases[] = {{1, 0, 0.8f}, {3, 0, 1.4f}, {5, 0, 2.0f}, {6, 0, 2.39f}, {10, 0, 3.95f}};
    for (const auto& c : cases) {
        EXPECT_EQ(aecQnToKvSetNoiseSprssWght(inst.h, c.weight), c.result);
        EXPECT_EQ(inst.engine()->nsWeight, c.weight);
        EXPECT_FLOAT_EQ(inst.engine()->nsWeightGain, c.gain) << c.weight;
        EXPECT_FLOAT_EQ(inst.engine()->ns.nsWeightGain, c.gain) << c.weight;
    }
    // The last accepted weight was 10, so a refused one must leave 10 and 3.95 in place. A new
    // last row in the table above needs these two values changed as well.
    for (int bad : {0, 11, -5}) {
        EXPECT_EQ(aecQnToKvSetNoiseSprssWght(inst.h, bad), -1);
        EXPECT_EQ(inst.engine()->nsWeight, 10);
        EXPECT_FLOAT_EQ(inst.engine()->nsWeightGain, 3.95f);
    }
}

// Either sign gives the same stored level, and 0 stays 0. INT32_MIN has no positive counterpart in
// 32 bits, so the result is one step short of it, -INT32_MAX.
TEST(Interface, NoiseLevelTakesTheNegativeMagnitude)
{
    Instance inst;
    for (int level : {25, -25}) {
        EXPECT_EQ(aecQnToKvSetNoiseS(inst.h, level), 0);
        EXPECT_EQ(inst.engine()->noiseSuppressDb, -25);
        EXPECT_FLOAT_EQ(inst.engine()->ns.noiseFloorDb, -25.f);
    }
    EXPECT_EQ(aecQnToKvSetNoiseS(inst.h, 0), 0);
    EXPECT_EQ(inst.engine()->noiseSuppressDb, 0);
    EXPECT_EQ(aecQnToKvSetNoiseS(inst.h, INT32_MIN), 0);
    EXPECT_EQ(inst.engine()->noiseSuppressDb, -INT32_MAX);
}

// The rows run in order on one instance, so a refused value is expected to show what an earlier
// row left behind. In the first row the switch value 2 is refused and the default 1 stays, while
// both gains are stored. In the second row 31 is refused and maxGain remains 10. Reordering rows
// changes the expected values.
TEST(Interface, AgcStoresEachValidValueOnItsOwn)
{
    Instance inst;
    struct Case {
        unsigned on;
        float maxGain, fixedGain;
        int result;
        int32_t enabledAfter;
        float maxAfter, fixedAfter;
    };
    const Case cases[] = {
        {2, 10.f, 5.f, -1, 1, 10.f, 5.f},     {0, 31.f, 2.f, -1, 0, 10.f, 2.f},
        // 0.01f widened to double lies just below 0.01 and is refused.
        {1, 1.f, 0.01f, -1, 1, 1.f, 2.f},     {1, 1.f, 0.0100001f, 0, 1, 1.f, 0.0100001f},
        {1, 30.f, 100.f, 0, 1, 30.f, 100.f},
        {0, 0.99f, 100.5f, -1, 0, 30.f, 100.f}, {1, 4.f, 0.0099f, -1, 1, 4.f, 100.f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(aecQnToKvSetAgc(inst.h, c.on, c.maxGain, c.fixedGain), c.result);
        EXPECT_EQ(inst.engine()->agcEnabled, c.enabledAfter);
        EXPECT_EQ(inst.engine()->maxGain, c.maxAfter);
        EXPECT_EQ(inst.engine()->fixedGain, c.fixedAfter);
    }
    // The statistics must show what the last row left: 4 was accepted, and 0.0099 was refused,
    // which keeps 100.
    AudioStat s;
    aecQnToKvGetAudioStat(inst.h, &s);
    EXPECT_EQ(s.agcEnabled, 1);
    EXPECT_EQ(s.maxGain, 4.f);
    EXPECT_EQ(s.fixedGain, 100.f);
}

// A null handle and one whose instance has ended must get the same answer from every call that
// takes a handle.
TEST(Interface, CallsWithoutALiveInstanceAreRefused)
{
    int16_t buf[960] = {};
    AudioStat s;
    EngineState* stale = nullptr;
    {
        // The inner scope releases the instance, while the copied handle outlives it.
        Instance inst;
        stale = inst.h;
    }
    for (EngineState* h : {static_cast<EngineState*>(nullptr), stale}) {
        EXPECT_EQ(aecQnToKvInitProc(h, buf, buf, buf), -1);
        EXPECT_EQ(aecQnToKvSetAiDenoise(h, 1), -1);
        EXPECT_EQ(aecQnToKvSetNoiseSprssWght(h, 5), -1);
        EXPECT_EQ(aecQnToKvSetEchoCancel(h, 1), -1);
        EXPECT_EQ(aecQnToKvSetAgc(h, 1, 4.f, 1.f), -1);
        EXPECT_EQ(aecQnToKvSetNoiseS(h, 10), -1);
        EXPECT_EQ(aecQnToKvSetAns(h, 1), -1);
        EXPECT_EQ(aecQnToKvGetAudioStat(h, &s), -1);
        EXPECT_EQ(setEchoSpressGrade(h, 1), -1);
        EXPECT_EQ(aecQnToKvRelease(h), -1);
    }
    // With a live handle, only the null buffer or record can be the reason for the refusal.
    Instance inst;
    EXPECT_EQ(aecQnToKvInitProc(inst.h, nullptr, buf, buf), -1);
    EXPECT_EQ(aecQnToKvInitProc(inst.h, buf, nullptr, buf), -1);
    EXPECT_EQ(aecQnToKvInitProc(inst.h, buf, buf, nullptr), -1);
    EXPECT_EQ(aecQnToKvGetAudioStat(inst.h, nullptr), -1);
}

// The first handle is deliberately not released: the second set-up frees what it stood for. One
// buffer serves as both inputs and the output, which the frame call allows.
TEST(Interface, SecondSetUpReplacesTheFirstInstance)
{
    EngineState* first = nullptr;
    EngineState* second = nullptr;
    ASSERT_EQ(aecQnToKvInit(&first, 48000), 0);
    ASSERT_EQ(aecQnToKvInit(&second, 16000), 0);
    int16_t buf[320] = {};
    EXPECT_EQ(aecQnToKvInitProc(second, buf, buf, buf), 0);
    EXPECT_EQ(aecQnToKvRelease(second), 0);
    EXPECT_EQ(processObjects().engine, nullptr);
}

// Set-up, release, set-up: the engine may come back at the same address, but a
// handle of an earlier set-up is refused by every call.
TEST(Interface, HandleOfAnEarlierSetUpIsRefused)
{
    int16_t buf[960] = {};
    EngineState* first = nullptr;
    ASSERT_EQ(aecQnToKvInit(&first, 16000), 0);
    ASSERT_EQ(aecQnToKvRelease(first), 0);
    EngineState* second = nullptr;
    ASSERT_EQ(aecQnToKvInit(&second, 16000), 0);
    // Still live at this point; the third set-up makes it stale without any release call.
    EngineState* replaced = second;
    EngineState* third = nullptr;
    ASSERT_EQ(aecQnToKvInit(&third, 16000), 0);  // set-up without release
    for (EngineState* old : {first, replaced}) {
        EXPECT_NE(old, third);
        EXPECT_EQ(aecQnToKvInitProc(old, buf, buf, buf), -1);
        EXPECT_EQ(aecQnToKvSetAns(old, 0), -1);
        EXPECT_EQ(aecQnToKvRelease(old), -1);
    }
    // The loop tried to switch this off through stale handles, so 1 shows that those calls did not
    // reach the new engine.
    EXPECT_EQ(processObjects().engine->ansOn, 1);  // untouched by the refused calls
    EXPECT_EQ(aecQnToKvInitProc(third, buf, buf, buf), 0);
    EXPECT_EQ(aecQnToKvRelease(third), 0);
    EXPECT_EQ(aecQnToKvRelease(third), -1);
}

// The shipped library exports the twelve C functions and nothing else.
TEST(Interface, SharedLibraryExportsOnlyTheInterface)
{
    // Lists the dynamic symbols the library defines. In the posix format the name comes first on
    // each line, so the text up to the first space is the name. The test needs nm on the search
    // path.
    const std::string cmd = std::string("nm -D --defined-only --format=posix ") + VOXTRI_SHARED_LIBRARY;
    FILE* f = popen(cmd.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::vector<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof(line), f)) {
        std::string l(line);
        names.push_back(l.substr(0, l.find(' ')));
    }
    // A non-zero status means nm could not run or could not read the library; stopping here avoids
    // a misleading list comparison.
    ASSERT_EQ(pclose(f), 0) << cmd;
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected = {
        "aecQnToKvGetAudioStat", "aecQnToKvGetVerion",  "aecQnToKvInit",         "aecQnToKvInitProc",
        "aecQnToKvRelease",      "aecQnToKvSetAgc",     "aecQnToKvSetAiDenoise", "aecQnToKvSetAns",
        "aecQnToKvSetEchoCancel", "aecQnToKvSetNoiseS", "aecQnToKvSetNoiseSprssWght", "setEchoSpressGrade"};
    // Both lists are sorted, so the order in which the expected names are written does not matter.
    std::vector<std::string> sortedExpected = expected;
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(names, sortedExpected);
}

}  // namespace
}  // namespace voxtri

namespace voxtri {
namespace {

// A new instance starts from zeroed streaming state: nothing of the previous
// instance's far end, applied delay or delay estimate carries over.
TEST(Interface, NewInstanceStartsFromZeroedStreamingState)
{
    {
        // Thirty frames with a constant far end put non-zero samples into the far ring and carry,
        // so the zero checks below have something to detect.
        Instance inst(16000);
        ProcessObjects& p = processObjects();
        std::vector<int16_t> nearIn(320, 500), farIn(320, 3000), out(320);
        for (int f = 0; f < 30; ++f)
            aecQnToKvInitProc(inst.h, nearIn.data(), farIn.data(), out.data());
        // Written directly into the record, since this steady input is not sure to make the
        // tracker jump.
        p.appliedDelayFrames = 7;  // as if a jump had happened
        p.lastDelayMs = 240;
    }
    Instance inst(16000);
    const ProcessObjects& p = processObjects();
    EXPECT_EQ(p.appliedDelayFrames, 0);
    EXPECT_EQ(p.farReadIndex, 0);
    EXPECT_EQ(p.farWriteIndex, 0);
    EXPECT_EQ(p.lastDelayMs, 0);
    for (const auto& slot : p.farRing)
        for (float v : slot)
            ASSERT_EQ(v, 0.f);
    for (int16_t v : p.farCarry)
        ASSERT_EQ(v, 0);
    AudioStat s;
    aecQnToKvGetAudioStat(inst.h, &s);
    EXPECT_EQ(s.delayMs, 0);
}

}  // namespace
}  // namespace voxtri

#if defined(__SSE2__)
namespace voxtri {
namespace {

// Echo, noise and a near talker (a tone), then a far end and near end at
// digital silence: the filters' outputs and smoothed powers decay through
// the tiny-value range.
struct FadingCall {
    // At 48 kHz a frame of 960 samples lasts 20 ms, so the call has 300 loud frames, or 6 s,
    // followed by 100 silent ones, or 2 s.
    static constexpr int kRate = 48000;
    static constexpr size_t kFrame = 960, kLoud = 300, kFrames = 400;
    std::vector<int16_t> nearIn, farIn;
    FadingCall()
    {
        const size_t n = kFrame * kFrames;
        auto far = test::whiteNoise(n, 2000.f, 7);
        // The far end alternates between one second of noise and one second of silence: frames 0
        // to 49 sound, 50 to 99 do not. The echo is derived afterwards, so it follows the same
        // pattern.
        for (size_t i = 0; i < n; ++i)
            if ((i / kFrame / 50) % 2 == 1)
                far[i] = 0.f;
        auto nearF = test::echoPath(far, 3000, 0.4f, 8);
        const auto noise = test::whiteNoise(n, 200.f, 9);
        for (size_t i = 0; i < kLoud * kFrame; ++i) {
            nearF[i] += noise[i];
            // The near tone starts at frame 150, three seconds in, after a stretch with only echo
            // and noise.
            if (i >= 150 * kFrame)
                nearF[i] += 3000.f * float(std::sin(2.0 * M_PI * 440.0 * double(i) / kRate));
        }
        // The near end is cleared too, so that no echo tail or noise keeps the filters busy during
        // the fade.
        for (size_t i = kLoud * kFrame; i < n; ++i)
            far[i] = nearF[i] = 0.f;
        nearIn = test::toPcm(nearF);
        farIn = test::toPcm(far);
    }
    // Every run makes its own set-up, so two runs start from the same state and differ only in the
    // caller's mode.
    std::vector<int16_t> run() const
    {
        EngineState* h = nullptr;
        EXPECT_EQ(aecQnToKvInit(&h, kRate), 0);
        auto out = test::runFrames(h, nearIn, farIn, int(kFrame));
        aecQnToKvRelease(h);
        return out;
    }
};

// The caller's floating-point mode, whatever it is, is the same after the
// calls.
TEST(Interface, CallerFloatingPointModeIsKept)
{
    // Built before any mode is set, so each mode gets the same input signals.
    const FadingCall call;
    const unsigned original = _mm_getcsr();
    // Each value is the usual power-on setting 0x1f80, with all exceptions masked, plus the bits
    // under test: 0x8040 for the two tiny-value switches, 0x6000 for rounding and 0x0020 for the
    // inexact flag.
    const struct {
        const char* name;
        unsigned csr;
    } modes[] = {
        {"default", 0x1f80u},
        {"flush-to-zero and denormals-are-zero", 0x1f80u | 0x8040u},
        {"round toward zero", 0x1f80u | 0x6000u},
        {"inexact flag raised", 0x1f80u | 0x0020u},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.name);
        _mm_setcsr(m.csr);
        const auto out = call.run();
        // Read straight after the run and put back at once, so that the checks below do not run in
        // the mode under test.
        const unsigned after = _mm_getcsr();
        _mm_setcsr(original);
        // Control bits as set; the caller's raised flags stay raised (set-up
        // and the test's own arithmetic may raise more).
        constexpr unsigned kFlags = 0x3fu;
        EXPECT_EQ(after & ~kFlags, m.csr & ~kFlags) << std::hex << after;
        EXPECT_EQ(after & m.csr & kFlags, m.csr & kFlags) << std::hex << after;
        EXPECT_EQ(out.size(), call.nearIn.size());
    }
}

// The output does not depend on whether the caller flushes tiny values.
TEST(Interface, OutputDoesNotDependOnTheCallersTinyValueMode)
{
    const FadingCall call;
    const unsigned original = _mm_getcsr();
    std::vector<int16_t> outs[2];
    // The two modes differ only in the flush-to-zero and denormals-are-zero bits, so a difference
    // in output can come from nothing else in the mode.
    const unsigned modes[2] = {original & ~0x8040u, original | 0x8040u};
    for (int i = 0; i < 2; ++i) {
        _mm_setcsr(modes[i]);
        outs[i] = call.run();
        _mm_setcsr(original);
    }
    // Stops on unequal lengths, because the loop below indexes both outputs by the first one's
    // size.
    ASSERT_EQ(outs[0].size(), outs[1].size());
    size_t differing = 0;
    for (size_t i = 0; i < outs[0].size(); ++i)
        differing += outs[0][i] != outs[1][i];
    // Differences are counted first, so a mismatch gives one message and not one per sample.
    EXPECT_EQ(differing, 0u);
    // The tone comes through, so the comparison covers real output.
    EXPECT_GT(test::energy(outs[0], 200 * FadingCall::kFrame, FadingCall::kLoud * FadingCall::kFrame), 1e9);
}

}  // namespace
}  // namespace voxtri
#endif
