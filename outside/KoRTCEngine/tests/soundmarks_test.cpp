// The sound's capture stamps: chirps found again after what a call does to
// them, and the file-backed devices' frame times that date them.

#include "soundmarks.h"

#include "audiocodec.h"
#include "audiofile.h"
#include "devicetable.h"
#include "sounddevices.h"

#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <random>

namespace kortc::bench {
namespace {

constexpr int kRate = 48000;

void Mix(std::vector<int16_t>& into, const std::vector<int16_t>& add, long at)
{
    for (size_t k = 0; k < add.size() && size_t(at) + k < into.size(); ++k)
        into[size_t(at) + k] = int16_t(std::clamp(int(into[size_t(at) + k]) + int(add[k]), -32768, 32767));
}

void AddNoise(std::vector<int16_t>& s, double rms, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, rms);
    for (int16_t& v : s)
        v = int16_t(std::clamp(std::lround(v + noise(random)), -32768L, 32767L));
}

// A voice-like hum: 140 Hz and its harmonics up to 4 kHz.
void AddHum(std::vector<int16_t>& s, double peak)
{
    for (size_t i = 0; i < s.size(); ++i) {
        double v = 0;
        for (int h = 1; h * 140 < 4000; ++h)
            v += std::sin(2 * M_PI * 140 * h * double(i) / kRate) / h;
        s[i] = int16_t(std::clamp(std::lround(s[i] + peak * v / 3), -32768L, 32767L));
    }
}

// A steep low-pass (four one-pole stages at `hz`): a narrow codec's band.
void LowPass(std::vector<int16_t>& s, double hz)
{
    const double a = std::exp(-2 * M_PI * hz / kRate);
    std::vector<double> x(s.begin(), s.end());
    for (int stage = 0; stage < 4; ++stage) {
        double y = 0;
        for (double& v : x)
            v = y = (1 - a) * v + a * y;
    }
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = int16_t(std::clamp(std::lround(x[i]), -32768L, 32767L));
}

// Through the engine's Opus at the call's rate and back.
std::vector<int16_t> ThroughOpus(const std::vector<int16_t>& s)
{
    AudioEncoder encoder;
    AudioDecoder decoder;
    std::vector<int16_t> out;
    if (!encoder.Open(32000) || !decoder.Open())
        return out;
    std::vector<uint8_t> packet;
    std::vector<int16_t> pcm;
    for (size_t at = 0; at + kAudioFrame <= s.size(); at += kAudioFrame) {
        if (!encoder.Encode(s.data() + at, packet) || !decoder.Decode(packet.data(), packet.size(), pcm))
            return {};
        out.insert(out.end(), pcm.begin(), pcm.end());
    }
    return out;
}

struct FindCase {
    const char* name;
    std::function<void(std::vector<int16_t>&)> spoil;
    bool opus;
    size_t sought;     // which mark is sought (the one put in is mark 0)
    long late;         // where it should be found, from where it was put
    long slack;        // samples either side
    bool found;
};

TEST(SoundMarks, FoundWhereThePathLeftThem)
{
    const FindCase cases[] = {
        {"clean", [](std::vector<int16_t>&) {}, false, 0, 0, 0, true},
        {"noise at a third of the mark", [](std::vector<int16_t>& s) { AddNoise(s, 1000, 7); }, false, 0, 0, 2, true},
        {"narrow band", [](std::vector<int16_t>& s) { LowPass(s, 3500); }, false, 0, 0, 60, true},
        {"under a hum as loud", [](std::vector<int16_t>& s) { AddHum(s, 3000); }, false, 0, 0, 2, true},
        // Opus delays what it codes by its look-ahead (6.5 ms).
        {"through Opus", [](std::vector<int16_t>& s) { AddNoise(s, 100, 3); }, true, 0, 312, 24, true},
        {"through Opus in noise", [](std::vector<int16_t>& s) { AddNoise(s, 800, 5); }, true, 0, 312, 24, true},
        // The falling chirp where the rising one is sought: not it.
        {"the other mark", [](std::vector<int16_t>&) {}, false, 1, 0, 0, false},
        {"the other mark through Opus", [](std::vector<int16_t>&) {}, true, 1, 0, 0, false},
    };
    const long at = 30000;
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int16_t> s(size_t(kRate), 0);
        Mix(s, SoundMark(0, 3000), at);
        c.spoil(s);
        if (c.opus)
            s = ThroughOpus(s);
        ASSERT_FALSE(s.empty());
        const Found f = FindMark(s, c.sought, 0, long(s.size()));
        if (!c.found) {
            EXPECT_EQ(f.at, -1) << "score " << f.score;
            continue;
        }
        EXPECT_GE(f.score, 0.5);
        EXPECT_NEAR(double(f.at), double(at + c.late), double(c.slack)) << "score " << f.score;
    }
}

TEST(SoundMarks, MissingMarkIsNotMadeUp)
{
    struct Case {
        const char* name;
        std::function<void(std::vector<int16_t>&)> fill;
        long from, to;
    } cases[] = {
        {"silence", [](std::vector<int16_t>&) {}, 0, kRate},
        {"noise", [](std::vector<int16_t>& s) { AddNoise(s, 2000, 11); }, 0, kRate},
        {"a hum", [](std::vector<int16_t>& s) { AddHum(s, 6000); }, 0, kRate},
        // There, but before the span sought.
        {"before the span", [](std::vector<int16_t>& s) { Mix(s, SoundMark(0, 3000), 1000); }, 4000, kRate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int16_t> s(size_t(kRate), 0);
        c.fill(s);
        EXPECT_EQ(FindMark(s, 0, c.from, c.to).at, -1);
    }
}

TEST(SoundMarks, PlacedInTheQuietAndSpacedAsSaid)
{
    // Loud bursts of 300 ms with 200 ms of silence between.
    std::vector<int16_t> s(size_t(kRate) * 10, 0);
    for (size_t i = 0; i < s.size(); ++i)
        if (i % (kRate / 2) < size_t(kRate) * 3 / 10)
            s[i] = int16_t(12000 * std::sin(2 * M_PI * 300 * double(i) / kRate));
    const std::vector<long> places = MarkPlaces(s, kRate / 4);
    ASSERT_GE(places.size(), 6u);
    for (size_t i = 0; i < places.size(); ++i) {
        for (long k = places[i]; k < places[i] + long(kMarkSamples); ++k)
            ASSERT_EQ(s[size_t(k)], 0) << "mark " << i << " over the sound at " << k;
        if (i > 0) {
            EXPECT_GE(places[i] - places[i - 1], kRate * 8 / 10);
            EXPECT_LE(places[i] - places[i - 1], kRate * 16 / 10);
        }
    }
}

// Frames of 20 ms, frame k stamped at start + k * 20 ms + `lateUs`.
std::vector<FrameStamp> Frames(size_t count, int64_t startUs, int64_t lateUs)
{
    std::vector<FrameStamp> f;
    for (size_t k = 0; k < count; ++k)
        f.push_back({(long long)(k * kSoundFrame), (long long)kSoundFrame, startUs + int64_t(k) * 20000 + lateUs});
    return f;
}

TEST(SoundMarks, MouthToEarFromTheDevicesTimes)
{
    // The microphone's frame k is read once full (20 ms after it began),
    // so sample p was heard at t0 + p / rate; the speaker plays what it is
    // given at once, so a mark written into its sample q plays at w0 + q / rate.
    const int64_t t0 = 1'700'000'000'000'000, w0 = t0 + 50'000;
    std::vector<int16_t> mic(size_t(kRate) * 8, 0);
    const std::vector<long> places = MarkPlaces(mic, kRate / 2);
    ASSERT_GE(places.size(), 5u);
    const std::vector<FrameStamp> read = Frames(mic.size() / kSoundFrame, t0, 20000);
    // Heard 3000 samples (62.5 ms) further on; mark 2 lost on the way.
    std::vector<int16_t> heard(mic.size() + size_t(kRate) * 2, 0);
    for (size_t i = 0; i < places.size(); ++i)
        if (i != 2)
            Mix(heard, SoundMark(i, 4000), places[i] + 3000);
    AddNoise(heard, 200, 13);
    const std::vector<FrameStamp> written = Frames(heard.size() / kSoundFrame, w0, 0);
    // A speaker that stopped early: the last marks' spans were not played whole.
    std::vector<int16_t> cut(heard.begin(), heard.begin() + places[3]);
    const Delays early = MouthToEar(places, read, cut, written, kRate);
    EXPECT_EQ(early.ms.size(), 2u);
    EXPECT_EQ(early.sought, 2u);

    EXPECT_DOUBLE_EQ(CapturedUs(read, 4800, kRate), double(t0 + 100'000));
    EXPECT_DOUBLE_EQ(CapturedUs(read, 5040, kRate), double(t0 + 105'000));
    EXPECT_DOUBLE_EQ(PlayedUs(written, 4800, kRate), double(w0 + 100'000));
    EXPECT_DOUBLE_EQ(PlayedUs(written, 5040, kRate), double(w0 + 105'000));
    EXPECT_EQ(PlayedSampleAt(written, double(w0 + 100'000), kRate), 4800);
    EXPECT_EQ(CapturedUs(read, (long long)mic.size() + 10, kRate), -1);

    const Delays delays = MouthToEar(places, read, heard, written, kRate);
    // Marks 0 and 1 heard, mark 2 lost, the rest heard; the speaker played
    // the last whole span.
    ASSERT_EQ(delays.ms.size(), places.size() - 1);
    EXPECT_EQ(delays.sought, places.size());
    for (double d : delays.ms)
        EXPECT_NEAR(d, 50 + 62.5, 0.1);
}

TEST(SoundMarks, TheFileDevicesWriteTheirFrameTimes)
{
    km::test::TempDir dir;
    const std::string sound = dir.file("mic.wav");
    {
        PlaybackFile f;
        std::vector<int16_t> s(kSoundFrame * 2 + 100, 500);
        ASSERT_TRUE(f.Open(sound, kSoundRate, nullptr));
        ASSERT_TRUE(f.Write(s.data(), s.size()));
    }
    DeviceEntry device;
    device.id = "m";
    device.file = sound;
    device.times = dir.file("mic.times");
    const auto before = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    MicSource mic;
    std::string error;
    ASSERT_TRUE(mic.Open(device, 0, &error)) << error;
    std::vector<int16_t> frame(kSoundFrame);
    for (int i = 0; i < 4; ++i) // the last after the file's end: nothing read
        mic.Read(frame.data(), frame.size());
    mic.Close();
    const std::vector<FrameStamp> read = ReadFrameStamps(device.times);
    ASSERT_EQ(read.size(), 3u);
    const long long firsts[] = {0, 960, 1920}, counts[] = {960, 960, 100};
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].first, firsts[i]);
        EXPECT_EQ(read[i].count, counts[i]);
        EXPECT_GE(read[i].unixUs, before);
        EXPECT_LT(read[i].unixUs, before + 60'000'000);
    }

    PlaybackFile speaker;
    ASSERT_TRUE(speaker.Open(dir.file("played.wav"), kSoundRate, nullptr));
    ASSERT_TRUE(speaker.NoteTimes(dir.file("played.times")));
    ASSERT_TRUE(speaker.Write(frame.data(), frame.size()));
    ASSERT_TRUE(speaker.Write(frame.data(), 480));
    speaker.Close();
    const std::vector<FrameStamp> written = ReadFrameStamps(dir.file("played.times"));
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[1].first, 960);
    EXPECT_EQ(written[1].count, 480);
    EXPECT_GE(written[1].unixUs, written[0].unixUs);

    // The table names the times file.
    bool ok = false;
    const DeviceTable t = ParseDeviceTable(R"({"mics":[{"id":"m","file":"a.wav","times":"a.times"}]})", &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(t.mics.size(), 1u);
    EXPECT_EQ(t.mics[0].times, "a.times");
}

} // namespace
} // namespace kortc::bench
