// Sound through three whole clients: each microphone plays speech of its
// own words (made by espeak-ng when the test starts), and each client's
// speaker, written to a file by the engine's test speaker, carries the
// others' speech: energy in the speech band that rises and falls as
// syllables do, and rises and falls as each other's words do, not as its
// own. Silence fails, and so does a steady tone (which a sender's noise
// suppression takes out anyway).
#include "meetingfixture.h"

#include <testsupport/childprocess.h>
#include <testsupport/wavfile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>

namespace e2e {
namespace {

constexpr uint32_t kRate = 48000;      // what the engine's speaker writes
constexpr size_t kWindow = 8 * kRate;  // the span that is judged
constexpr size_t kWhoseWindow = 20 * kRate; // the span whose voices are told apart

// What a stretch of a speaker's samples holds.
struct Heard {
    double voiced = 0; // share of 20 ms frames with speech-band energy
    double swing = 0;  // how much frame energy varies (its deviation over its mean)
};

// The speech band (roughly 300 Hz to 3.4 kHz) of each 20 ms frame of
// samples at `rate`: a first difference takes out the low hum, a short mean
// the hiss above.
std::vector<double> Envelope(const std::vector<int16_t>& samples, size_t from, uint32_t rate = kRate)
{
    const size_t frame = rate / 50;
    std::vector<double> energy;
    for (size_t at = from; at + frame <= samples.size(); at += frame) {
        double sum = 0, smooth = 0;
        for (size_t i = at + 1; i < at + frame; ++i) {
            const double diff = double(samples[i]) - double(samples[i - 1]);
            smooth += (diff - smooth) / 6.0;
            sum += smooth * smooth;
        }
        energy.push_back(std::sqrt(sum / double(frame)));
    }
    return energy;
}

Heard Judge(const std::vector<int16_t>& samples, size_t from)
{
    Heard h;
    const std::vector<double> energy = Envelope(samples, from);
    if (energy.empty())
        return h;
    double mean = 0;
    for (double e : energy)
        mean += e;
    mean /= double(energy.size());
    double var = 0;
    for (double e : energy)
        var += (e - mean) * (e - mean);
    var /= double(energy.size());
    // A frame counts when it stands clear of the converters' noise floor.
    constexpr double kVoicedLevel = 60;
    h.voiced = double(std::count_if(energy.begin(), energy.end(), [](double e) { return e > kVoicedLevel; })) /
               double(energy.size());
    h.swing = mean > 0 ? std::sqrt(var) / mean : 0;
    return h;
}

// How well the heard envelope follows a source's, at the best offset (the
// source plays over and over from a time of its own): the highest
// correlation of the heard frames' energy with the source's, in -1..1.
double Follows(const std::vector<double>& heard, const std::vector<double>& source)
{
    const size_t n = heard.size(), m = source.size();
    if (n < 2 || m < 2)
        return 0;
    // Compared as loudness, so a loud syllable does not rule.
    std::vector<double> h(n), s(m);
    std::transform(heard.begin(), heard.end(), h.begin(), [](double e) { return std::log1p(e); });
    std::transform(source.begin(), source.end(), s.begin(), [](double e) { return std::log1p(e); });
    double hm = 0, hv = 0;
    for (double v : h)
        hm += v;
    hm /= double(n);
    for (double& v : h) {
        v -= hm;
        hv += v * v;
    }
    double best = -1;
    for (size_t lag = 0; lag < m; ++lag) {
        double sm = 0, sv = 0, dot = 0;
        for (size_t i = 0; i < n; ++i)
            sm += s[(lag + i) % m];
        sm /= double(n);
        for (size_t i = 0; i < n; ++i) {
            const double v = s[(lag + i) % m] - sm;
            sv += v * v;
            dot += h[i] * v;
        }
        if (hv > 0 && sv > 0)
            best = std::max(best, dot / std::sqrt(hv * sv));
    }
    return best;
}

// The sample rate a WAV file names (0 when it names none).
uint32_t RateOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char header[36] = {};
    if (!in.read(header, sizeof header) || std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 12, "fmt ", 4) != 0)
        return 0;
    uint32_t rate = 0;
    std::memcpy(&rate, header + 24, 4);
    return rate;
}

// A speaker follows a voice it carries at least this well (0.44 to 0.64
// measured), and one it does not carry (its own) no better than this: over
// 20 s a voice nobody plays still matches a meeting's mix at its best offset
// by chance, 0.09 to 0.34 measured.
constexpr double kFollows = 0.36;
constexpr double kFollowsNot = 0.35;

bool IsSpeech(const Heard& h)
{
    return h.voiced > 0.25 && h.swing > 0.4;
}

TEST(SpeechJudgement, SpeechPassesSilenceAndASteadyToneFail)
{
    std::vector<int16_t> silence(kWindow, 0);
    std::vector<int16_t> tone(kWindow);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(12000 * std::sin(2 * M_PI * 440.0 * double(i) / kRate));
    // Bursts of a voiced sound, four a second, as syllables come.
    std::vector<int16_t> syllables(kWindow, 0);
    for (size_t i = 0; i < syllables.size(); ++i) {
        const double t = double(i) / kRate;
        const double envelope = std::max(0.0, std::sin(2 * M_PI * 4.0 * t));
        syllables[i] = int16_t(9000 * envelope *
                               (std::sin(2 * M_PI * 180.0 * t) + 0.6 * std::sin(2 * M_PI * 900.0 * t) +
                                0.4 * std::sin(2 * M_PI * 2300.0 * t)) /
                               2.0);
    }
    EXPECT_FALSE(IsSpeech(Judge(silence, 0)));
    EXPECT_FALSE(IsSpeech(Judge(tone, 0)));
    EXPECT_TRUE(IsSpeech(Judge(syllables, 0)));
}

// Bursts of voiced sound at the syllable times a seed picks, as one
// speaker's words come.
std::vector<int16_t> Voice(unsigned seed, double pitch)
{
    std::vector<int16_t> out(kWhoseWindow, 0);
    uint32_t state = seed;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1u << 24);
    };
    size_t at = 0;
    while (at < out.size()) {
        const size_t length = size_t((0.08 + 0.2 * next()) * kRate);
        const size_t gap = size_t((0.05 + 0.3 * next()) * kRate);
        for (size_t i = 0; i < length && at + i < out.size(); ++i) {
            const double t = double(at + i) / kRate;
            const double envelope = std::sin(M_PI * double(i) / double(length));
            out[at + i] = int16_t(7000 * envelope *
                                  (std::sin(2 * M_PI * pitch * t) + 0.5 * std::sin(2 * M_PI * 4.7 * pitch * t)) / 1.5);
        }
        at += length + gap;
    }
    return out;
}

TEST(SpeechJudgement, AMixFollowsEachOfItsVoicesAndNotAnother)
{
    const std::vector<int16_t> a = Voice(1, 140), b = Voice(2, 210), c = Voice(3, 120);
    std::vector<int16_t> mix(kWhoseWindow);
    for (size_t i = 0; i < mix.size(); ++i)
        mix[i] = int16_t((int(a[i]) + int(b[i])) / 2);
    // Heard late, as a meeting's sound is: a second of the window on.
    const std::vector<double> heard = Envelope(mix, kRate);
    const double fa = Follows(heard, Envelope(a, 0)), fb = Follows(heard, Envelope(b, 0)),
                 fc = Follows(heard, Envelope(c, 0));
    EXPECT_GT(fa, kFollows) << fa << " " << fb << " " << fc;
    EXPECT_GT(fb, kFollows) << fa << " " << fb << " " << fc;
    EXPECT_LT(fc, kFollowsNot) << fa << " " << fb << " " << fc;
}

class SoundTest : public MeetingFixture {
protected:
    std::vector<std::string> Labels() const override { return {"A", "B", "C"}; }
    std::vector<Account> Accounts() const override
    {
        return {{"13800000061", "Ab123456", "钱明"}, {"13800000062", "Cd654321", "孙丽"}, {"13800000063", "Ef112233", "周强"}};
    }
    std::string EvidencePrefix() const override { return "sound"; }
    void SetUp() override
    {
        // Each voice its own words, long enough for the whole meeting.
        const std::map<std::string, std::string> words = {
            {"A", "The morning train leaves at seven and reaches the coast before noon. "},
            {"B", "Please bring the blue folder and the notes from our last meeting. "},
            {"C", "We counted twelve boxes in the hall and four more by the door. "},
        };
        for (const auto& [label, sentence] : words) {
            std::string text;
            for (int i = 0; i < 12; ++i)
                text += sentence;
            const std::string path = m_run.file("speech-" + label + ".wav");
            km::test::ChildProcess espeak("/usr/bin/espeak-ng", {"-v", "en", "-s", "150", "-w", path, text});
            ASSERT_EQ(espeak.wait(60000), 0) << "espeak-ng did not make " << path;
            ASSERT_GT(km::test::ReadWav(path).size(), 22050u * 30) << "the speech of " << label << " is short";
        }
        MeetingFixture::SetUp();
    }
    std::string MicrophoneFile(const std::string& label) const override
    {
        return m_run.file("speech-" + label + ".wav");
    }
    std::string SpeakerFile(const std::string& label) const override
    {
        return m_run.file("speaker-" + label + ".wav");
    }
    // The host ticks its microphone on the start page, as a user would.
    void StartWithMicrophone(Seat& host)
    {
        ASSERT_TRUE(Press(host, RoleAndName("label", "发起会议")));
        ASSERT_TRUE(Eventually([&] {
            auto label = host.find(NameContains("（会议号："));
            m_number = label ? Digits(label->name()) : std::string();
            return !m_number.empty();
        }));
        ASSERT_TRUE(Tick(host, RoleAndName("check box", "摄像头"), false));
        ASSERT_TRUE(Tick(host, RoleAndName("check box", "麦克风"), true));
        ASSERT_TRUE(PressButton(host, "发起会议"));
    }
};

// Everybody speaks with the microphone on: each speaker carries speech.
TEST_F(SoundTest, EachSpeakerCarriesTheOthersSpeech)
{
    StartAndSignIn();
    if (HasFatalFailure())
        return;
    StartWithMicrophone(m_seats[0]);
    if (HasFatalFailure())
        return;
    for (size_t i = 1; i < m_seats.size(); ++i) {
        Join(m_seats[i], false, true);
        if (HasFatalFailure())
            return;
    }
    for (Seat& seat : m_seats) {
        FindRoom(seat, Everybody());
        if (HasFatalFailure())
            return;
    }
    // From here on everybody hears everybody: what each speaker wrote
    // before is left out.
    std::map<std::string, size_t> from;
    for (Seat& seat : m_seats)
        from[seat.client->label()] = km::test::ReadWav(SpeakerFile(seat.client->label())).size();
    // Where each speaker's speech was first heard: the others' sound may
    // come a few seconds after their tiles, and a silent stretch in the
    // window judged for whose words it carries would line up with a pause
    // in any voice, its own too.
    std::map<std::string, size_t> heardFrom;
    for (Seat& seat : m_seats) {
        const std::string label = seat.client->label();
        Heard heard;
        const bool speech = Eventually(
            [&] {
                const std::vector<int16_t> samples = km::test::ReadWav(SpeakerFile(label));
                if (samples.size() < from[label] + kWindow)
                    return false;
                heard = Judge(samples, samples.size() - kWindow);
                heardFrom[label] = samples.size();
                return IsSpeech(heard);
            },
            std::chrono::seconds(40));
        EXPECT_TRUE(speech) << label << "'s speaker carries no speech: " << heard.voiced
                            << " of its frames voiced, energy swing " << heard.swing;
    }
    // Whose: each speaker follows another's words best (a meeting's mix
    // may drown the softer of two), well, and its own hardly.
    std::map<std::string, std::vector<double>> sources;
    for (Seat& seat : m_seats) {
        const std::string path = MicrophoneFile(seat.client->label());
        const uint32_t rate = RateOf(path);
        ASSERT_GT(rate, 0u) << path;
        sources[seat.client->label()] = Envelope(km::test::ReadWav(path), 0, rate);
    }
    for (Seat& seat : m_seats) {
        const std::string label = seat.client->label();
        // A longer stretch: a chance likeness fades with its length.
        std::vector<int16_t> samples;
        ASSERT_TRUE(Eventually(
            [&] {
                samples = km::test::ReadWav(SpeakerFile(label));
                return samples.size() >= heardFrom[label] + kWhoseWindow;
            },
            std::chrono::seconds(60)))
            << label << "'s speaker wrote too little";
        const std::vector<double> heard = Envelope(samples, samples.size() - kWhoseWindow);
        double own = 0, best = -1;
        std::string bestOf;
        for (const auto& [speaker, source] : sources) {
            const double follows = Follows(heard, source);
            std::cout << label << "'s speaker follows " << speaker << "'s words: " << follows << std::endl;
            if (speaker == label) {
                own = follows;
            } else if (follows > best) {
                best = follows;
                bestOf = speaker;
            }
        }
        EXPECT_GT(best, kFollows) << label << "'s speaker follows nobody else's words (best " << bestOf << ")";
        EXPECT_LT(own, kFollowsNot) << label << "'s speaker carries its own words";
        EXPECT_LT(own, best) << label << "'s speaker follows its own words better than " << bestOf << "'s";
    }
    if (HasFailure()) {
        std::error_code ec;
        for (Seat& seat : m_seats)
            std::filesystem::copy_file(SpeakerFile(seat.client->label()),
                                       ArtifactFolder() + "/sound-speaker-" + seat.client->label() + ".wav",
                                       std::filesystem::copy_options::overwrite_existing, ec);
    }
}

} // namespace
} // namespace e2e
