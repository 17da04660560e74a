// Sound through three whole clients: each microphone plays speech (made
// by espeak-ng when the test starts), and each client's speaker, written to
// a file by the engine's test speaker, carries the others' speech: energy
// in the speech band that rises and falls as syllables do. Silence fails,
// and so does a steady tone (which a sender's noise suppression takes out
// anyway).
#include "meetingfixture.h"

#include <testsupport/childprocess.h>
#include <testsupport/wavfile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>

namespace e2e {
namespace {

constexpr uint32_t kRate = 48000;      // what the engine's speaker writes
constexpr size_t kFrame = kRate / 50;  // 20 ms
constexpr size_t kWindow = 8 * kRate;  // the span that is judged

// What a stretch of a speaker's samples holds.
struct Heard {
    double voiced = 0; // share of 20 ms frames with speech-band energy
    double swing = 0;  // how much frame energy varies (its deviation over its mean)
};

// The speech band (roughly 300 Hz to 3.4 kHz) of each 20 ms frame: a first
// difference takes out the low hum, a short mean the hiss above.
Heard Judge(const std::vector<int16_t>& samples, size_t from)
{
    Heard h;
    std::vector<double> energy;
    for (size_t at = from; at + kFrame <= samples.size(); at += kFrame) {
        double sum = 0, smooth = 0;
        for (size_t i = at + 1; i < at + kFrame; ++i) {
            const double diff = double(samples[i]) - double(samples[i - 1]);
            smooth += (diff - smooth) / 6.0;
            sum += smooth * smooth;
        }
        energy.push_back(std::sqrt(sum / double(kFrame)));
    }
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
    for (Seat& seat : m_seats) {
        const std::string label = seat.client->label();
        Heard heard;
        const bool speech = Eventually(
            [&] {
                const std::vector<int16_t> samples = km::test::ReadWav(SpeakerFile(label));
                if (samples.size() < from[label] + kWindow)
                    return false;
                heard = Judge(samples, samples.size() - kWindow);
                return IsSpeech(heard);
            },
            std::chrono::seconds(40));
        EXPECT_TRUE(speech) << label << "'s speaker carries no speech: " << heard.voiced
                            << " of its frames voiced, energy swing " << heard.swing;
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
