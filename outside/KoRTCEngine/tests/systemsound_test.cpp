// The times of the system's sound devices, on a private PulseAudio server:
// the speaker plays into a null sink whose monitor, remapped to a source of
// its own, is the microphone, so a click written to the speaker is captured
// as it is played. When the click will be heard (told at its write) and
// when it was captured (told at its read) then differ only by the server's
// own buffers. A program of its own, because SDL's driver is chosen once
// per process.
#include "audiocodec.h"
#include "callsound.h"
#include "senttally.h"
#include "sounddevices.h"
#include "soundsteps.h"
#include "systemsound.h"

#include <testsupport/soundserver.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

int64_t Median(std::vector<int64_t> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One server for the process: SDL's driver keeps the server it found first.
km::test::SoundServer* Server()
{
    static std::unique_ptr<km::test::SoundServer> server;
    if (!server) {
        server = std::make_unique<km::test::SoundServer>(std::vector<std::string>{
            "module-null-sink sink_name=room sink_properties=device.description=Room",
            "module-remap-source source_name=roommic master=room.monitor source_properties=device.description=RoomMic",
            "module-null-sink sink_name=talk sink_properties=device.description=Talk",
            "module-remap-source source_name=talkmic master=talk.monitor source_properties=device.description=TalkMic"});
        setenv("PULSE_SERVER", server->address().c_str(), 1);
        setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    }
    return server.get();
}

class SystemSoundTimes : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!km::test::SoundServer::Installed())
            GTEST_SKIP() << "PulseAudio is not installed (scripts/install-deps.sh installs it)";
        ASSERT_TRUE(Server()->ready()) << "the sound server answers";
    }
};

TEST_F(SystemSoundTimes, AClickIsCapturedWhenTheSpeakerSaidItWouldBeHeard)
{
    kortc::SystemSoundDevice speaker, mic;
    std::string error;
    ASSERT_TRUE(speaker.Open("Room", false, &error)) << error;
    ASSERT_TRUE(mic.Open("RoomMic", true, &error)) << error;

    // A 1 ms click every 600 ms, from a loop that writes and reads a frame
    // every 20 ms as the engine's sound loop does. A click the speaker
    // leaves out (its queue over its bound) goes in the next frame.
    constexpr int kFrames = 300, kEvery = 30, kFirst = 30;
    constexpr int64_t kFrameUs = 20000;
    std::vector<int16_t> out(kortc::kSoundFrame), in(kortc::kSoundFrame);
    std::vector<int64_t> heard, heardAtWrite, captured, capturedAtRead, lastAhead;
    int64_t quietUntil = 0; // samples read before this count are the last click's tail
    int64_t readSamples = 0;
    bool clickDue = false;
    auto next = Clock::now();
    for (int k = 0; k < kFrames; ++k) {
        next += std::chrono::microseconds(kFrameUs);
        std::this_thread::sleep_until(next);
        std::fill(out.begin(), out.end(), int16_t(0));
        clickDue = clickDue || (k >= kFirst && (k - kFirst) % kEvery == 0);
        if (clickDue)
            std::fill(out.begin(), out.begin() + 48, int16_t(20000));
        const int64_t writeUs = NowUs(), aheadUs = speaker.AheadUs();
        ASSERT_TRUE(speaker.Write(out.data(), out.size()));
        if (clickDue && speaker.AheadUs() > aheadUs) {
            heard.push_back(writeUs + aheadUs);
            heardAtWrite.push_back(writeUs);
            clickDue = false;
        }
        if (k >= kFrames - 50)
            lastAhead.push_back(aheadUs);

        const int64_t readUs = NowUs();
        mic.Read(in.data(), in.size());
        const int64_t endUs = mic.ReadEndUs();
        for (size_t i = 0; i < in.size(); ++i, ++readSamples) {
            if (readSamples < quietUntil || std::abs(int(in[i])) < 10000)
                continue;
            ASSERT_GE(endUs, 0) << "sound came with a read time";
            const int64_t beforeEndUs = int64_t(in.size() - i) * 1000000 / kortc::kSoundRate;
            captured.push_back(endUs - beforeEndUs);
            capturedAtRead.push_back(readUs - beforeEndUs);
            quietUntil = readSamples + kortc::kSoundRate / 4;
        }
    }
    ASSERT_EQ(captured.size(), heard.size()) << "every click came back once";
    ASSERT_GE(heard.size(), 5u);
    std::vector<int64_t> apart, apartBefore;
    for (size_t i = 0; i < heard.size(); ++i) {
        apart.push_back(captured[i] - heard[i]);
        apartBefore.push_back(capturedAtRead[i] - heardAtWrite[i]);
    }
    const int64_t gap = Median(apart), gapBefore = Median(apartBefore);
    // What stood in the queue is its least in that second: a loop held up
    // by a busy machine writes its late frames at once, which the queue
    // shows for a moment only.
    const int64_t mostAhead = *std::max_element(lastAhead.begin(), lastAhead.end());
    const int64_t standing = *std::min_element(lastAhead.begin(), lastAhead.end());
    std::printf("a click captured %.1f ms after it was to be heard (%.1f ms by the write's and read's own times); "
                "the speaker's queue in the last second at least %.1f ms, at most %.1f ms\n",
                gap / 1000.0, gapBefore / 1000.0, standing / 1000.0, mostAhead / 1000.0);
    // The server's own buffers (the sink's block, the streams' own) are all
    // that is left (20 ms here); the queues of SDL, some 100 ms ahead of a
    // speaker's sound and 40-60 ms behind a microphone's, are not.
    EXPECT_GE(gap, -10000);
    EXPECT_LE(gap, 60000);
    EXPECT_GE(gapBefore - gap, 100000) << "the queues were in the figure";
    // The server's device began playing late (some take a second or two):
    // what piled up meanwhile is gone, the queue back to its start level
    // (100 ms, a fragment, a frame of the loop's own); 240 ms had stood.
    EXPECT_LE(standing, 140000);
}

// The call's sound loop over such devices: the test talks into a sink
// whose monitor is the loop's microphone, at times it knows from its own
// write (the test above holds them to within the server's buffers); the
// loop processes the sound and sends it. The time it is sent with is the
// time it was to be heard. The loop's own speaker plays the member's
// (silent) sound: the loop is told what it holds ahead.
TEST_F(SystemSoundTimes, TheCallsSoundSendsATonesTimeAndKnowsItsSpeakersQueue)
{
    constexpr int kFrames = 420, kEvery = 30, kFirst = 60;
    // The member's sound, coded as it would come.
    kortc::AudioEncoder encoder;
    ASSERT_TRUE(encoder.Open());
    std::vector<int16_t> quiet(kortc::kSoundFrame, 0);
    // A frame of a 1 kHz tone: a click alone is taken for noise by the
    // processing (its switches off, it still is not a plain wire).
    std::vector<int16_t> tone(kortc::kSoundFrame, 0);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(12000 * std::sin(2 * M_PI * 1000.0 * double(i) / kortc::kSoundRate));

    // The talker, a frame every 20 ms as long as the loop runs.
    std::atomic<bool> talking{true};
    std::vector<int64_t> tonesHeard;
    std::string talkError;
    std::thread talker([&] {
        kortc::SystemSoundDevice talk;
        if (!talk.Open("Talk", false, &talkError))
            return;
        bool due = false;
        auto next = Clock::now();
        for (int k = 0; talking.load(); ++k) {
            next += std::chrono::milliseconds(20);
            std::this_thread::sleep_until(next);
            due = due || (k >= kFirst && (k - kFirst) % kEvery == 0);
            const int64_t writeUs = NowUs(), aheadUs = talk.AheadUs();
            talk.Write(due ? tone.data() : quiet.data(), tone.size());
            if (due && talk.AheadUs() > aheadUs) {
                tonesHeard.push_back(writeUs + aheadUs);
                due = false;
            }
        }
    });

    std::mutex mu;
    int frame = 0;
    std::vector<int64_t> aheads;
    std::vector<std::pair<std::vector<uint8_t>, int64_t>> sent;
    kortc::CallSound::Neighbours n;
    n.wait = [&](kortc::CallSound::Clock::time_point until) {
        std::this_thread::sleep_until(until);
        std::lock_guard<std::mutex> lock(mu);
        return frame < kFrames;
    };
    n.devices = [](kortc::SoundWish& wish) {
        wish.haveMic = wish.haveSpeaker = true;
        wish.mic.id = wish.mic.name = "TalkMic";
        wish.speaker.id = wish.speaker.name = "Room";
        wish.mic.system = wish.speaker.system = true;
        wish.micIds = {"TalkMic"};
        wish.speakerIds = {"Room"};
        wish.micLevel = 100;
        // A steady tone is what noise suppression takes out.
        wish.aec = wish.agc = wish.ns = wish.aiNs = false;
    };
    n.listening = [](std::vector<std::string>& out) {
        out = {"ann"};
        return true;
    };
    n.frames = [&](const std::vector<std::string>&, int64_t, int64_t heardAfterUs, kortc::SoundFrames& frames) {
        std::lock_guard<std::mutex> lock(mu);
        kortc::AudioJitterBuffer::Frame f;
        f.kind = kortc::AudioJitterBuffer::Out::Packet;
        std::vector<uint8_t> packet;
        if (encoder.Encode(quiet.data(), packet))
            f.payload = packet;
        frames.list.clear();
        frames.list.emplace_back("ann", f);
        aheads.push_back(heardAfterUs);
        ++frame;
    };
    n.sharing = [] { return false; };
    n.recording = [] { return false; };
    n.keep = [](int64_t, const int16_t*, size_t) {};
    n.sink = [&]() -> kortc::CallSound::Sink {
        return [&](const std::vector<uint8_t>& packet, int64_t captureUs) {
            std::lock_guard<std::mutex> lock(mu);
            sent.emplace_back(packet, captureUs);
            return true;
        };
    };
    std::vector<int> errors;
    n.error = [&](int code, const std::string&) {
        std::lock_guard<std::mutex> lock(mu);
        errors.push_back(code);
    };
    n.log = [](const std::string&) {};
    kortc::CallSound::Setup setup;
    setup.codes = {1, 2, 3, 4, 5, 6};
    setup.wireSize = [](size_t bytes) { return bytes + 100; };
    kortc::SentTally tally;
    {
        kortc::CallSound sound(setup, n, tally);
        sound.SetCapturing(true);
        sound.Run();
    }

    talking = false;
    talker.join();
    ASSERT_TRUE(talkError.empty()) << talkError;

    std::lock_guard<std::mutex> lock(mu);
    EXPECT_TRUE(errors.empty()) << "the devices opened";
    // The tones in what was sent, each with the time its packet gave it.
    kortc::AudioDecoder decoder;
    ASSERT_TRUE(decoder.Open());
    std::vector<int64_t> tonesSent;
    int64_t quietUntil = 0;
    std::vector<int16_t> pcm;
    for (const auto& [packet, at] : sent) {
        ASSERT_TRUE(decoder.Decode(packet.data(), packet.size(), pcm));
        for (size_t i = 0; i < pcm.size(); ++i) {
            const int64_t t = at + int64_t(i) * 1000000 / kortc::kSoundRate;
            if (t < quietUntil || std::abs(int(pcm[i])) < 1000)
                continue;
            tonesSent.push_back(t);
            quietUntil = t + 250000;
        }
    }
    // Each tone sent is matched with the nearest one written.
    ASSERT_GE(tonesHeard.size(), 8u);
    ASSERT_GE(tonesSent.size(), tonesHeard.size() / 2) << "the tones came through the loop";
    std::vector<int64_t> apart;
    for (int64_t t : tonesSent) {
        int64_t best = INT64_MAX;
        for (int64_t h : tonesHeard)
            if (std::llabs(t - h) < std::llabs(best))
                best = t - h;
        apart.push_back(best);
    }
    const int64_t gap = Median(apart), ahead = Median(aheads);
    std::printf("a tone sent with a time %.1f ms after it was to be heard (%zu of %zu tones); the loop's speaker held "
                "%.1f ms ahead of each frame\n",
                gap / 1000.0, tonesSent.size(), tonesHeard.size(), ahead / 1000.0);
    // The microphone's queue is out of the sent time (with it the sent time
    // lay 40-60 ms later), and the speaker's queue is told to the loop.
    EXPECT_GE(gap, -15000);
    EXPECT_LE(gap, 45000);
    EXPECT_GE(ahead, 100000);
}

} // namespace
