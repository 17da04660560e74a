#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audiocodec.h"
#include "callsound.h"
#include "loopwatch.h"
#include "senttally.h"
#include "soundmeasure.h"
#include "soundsteps.h"
#include "testsupport/temphome.h"
#include "testsupport/wavfile.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

namespace {

using kortc::CallSound;
using namespace std::chrono_literals;

// The call's sound over neighbours of the test's own: a table microphone
// (its tone), the room's members, and a sink that keeps what it is given.
struct Neighbourhood {
    std::atomic<int> framesLeft{0}; // how many more times `wait` lets a frame run
    std::atomic<bool> inRoom{true};
    std::vector<std::string> members{"ann", "bob"};
    bool withRoad = true;
    // Calls back into the sound from every neighbour: none may find its lock held.
    CallSound* reenter = nullptr;
    // Called as the members' frames are taken: after the frame's wishes were
    // read, before the captured sound is handed over.
    std::function<void(int frame)> onFrames;

    std::mutex mu;
    std::vector<std::vector<std::string>> listened; // per frame taken
    int packets = 0;
    std::vector<int> errors;
    // A microphone of this sound file, its frame times written beside it
    // (the table's tone without one); each packet sent and its time.
    std::string micFile, micTimes;
    std::vector<std::pair<std::vector<uint8_t>, int64_t>> sent;

    CallSound::Neighbours Make()
    {
        CallSound::Neighbours n;
        n.wait = [this](CallSound::Clock::time_point until) {
            if (framesLeft.fetch_sub(1) <= 0)
                return false;
            std::this_thread::sleep_until(until);
            return true;
        };
        n.devices = [this](kortc::SoundWish& wish) {
            if (reenter)
                reenter->SetVolume(reenter->Volume());
            wish.haveMic = true;
            wish.mic.id = wish.mic.name = "m";
            wish.mic.file = micFile;
            wish.mic.times = micTimes;
            wish.micIds = {"m"};
            wish.micLevel = 40;
            wish.haveSpeaker = false;
        };
        n.listening = [this](std::vector<std::string>& out) {
            if (reenter)
                reenter->SetAllMuted(reenter->AllMuted());
            out = members;
            return inRoom.load();
        };
        n.frames = [this](const std::vector<std::string>& listening, int64_t, int64_t, kortc::SoundFrames& frames) {
            frames.list.clear();
            int frame;
            {
                std::lock_guard<std::mutex> lock(mu);
                listened.push_back(listening);
                frame = int(listened.size());
            }
            if (onFrames)
                onFrames(frame);
        };
        n.sharing = [this] {
            if (reenter)
                reenter->SetShareAudio(reenter->ShareAudio());
            return false;
        };
        n.recording = [this] {
            if (reenter)
                reenter->SetCapturing(reenter->Capturing());
            return false;
        };
        n.keep = [](int64_t, const int16_t*, size_t) {};
        n.sink = [this]() -> CallSound::Sink {
            if (reenter)
                reenter->SetAec(true);
            if (!withRoad)
                return {};
            return [this](const std::vector<uint8_t>& packet, int64_t captureUs) {
                std::lock_guard<std::mutex> lock(mu);
                packets += packet.empty() ? 0 : 1;
                if (!micFile.empty())
                    sent.emplace_back(packet, captureUs);
                return true;
            };
        };
        n.error = [this](int code, const std::string&) {
            std::lock_guard<std::mutex> lock(mu);
            errors.push_back(code);
        };
        n.log = [](const std::string&) {};
        return n;
    }
};

CallSound::Setup TestSetup()
{
    CallSound::Setup s;
    s.codes = {1, 2, 3, 4, 5, 6};
    s.bitsPerSecond = 32000;
    s.wireSize = [](size_t bytes) { return bytes + 100; };
    return s;
}

// The captured sound as the callback got it.
struct Captured final : IKoCloudRTCAudioFrameCallback {
    std::atomic<int> calls{0}, silent{0}, wrongShape{0};
    CallSound* detachFrom = nullptr; // detaches itself in its first call
    void OnCapturedAudioFrame(const char*, TagKoCloudRTCStreamType, KoCloudRTCAudioFrame* frame) override
    {
        ++calls;
        if (frame->sampleRate != 16000 || frame->channel != 1 || frame->length != 320 * sizeof(int16_t))
            ++wrongShape;
        const int16_t* s = reinterpret_cast<const int16_t*>(frame->data);
        int peak = 0;
        for (uint32_t i = 0; i < frame->length / sizeof(int16_t); ++i)
            peak = std::max(peak, std::abs(int(s[i])));
        if (peak < 100)
            ++silent;
        if (detachFrom)
            detachFrom->SetCapturedCallback(nullptr);
    }
};

// Runs `frames` frames of the loop on a thread (RunOrAbort).
void RunFrames(CallSound& sound, Neighbourhood& n, int frames)
{
    n.framesLeft = frames;
    RunOrAbort("the sound's loop", 30s, [&] { sound.Run(); });
}

// Each row's wishes over 25 frames: what the members' buffers were asked
// for, whether the captured sound reached the callback and whether packets
// went out and were counted.
TEST(CallSoundTest, EachFrameFollowsTheWishesSetOnIt)
{
    struct Case {
        const char* name;
        bool inRoom, capturing, allMuted, withCallback, withRoad;
        bool framesTaken;      // the members' buffers were asked at all
        bool membersListened;  // ...for the members (not an empty list)
        bool callbackCalled, packetsSent;
    };
    const Case cases[] = {
        {"talking", true, true, false, true, true, true, true, true, true},
        {"microphone off", true, false, false, true, true, true, true, false, false},
        {"all members muted", true, true, true, true, true, true, false, true, true},
        {"no road", true, true, false, true, false, true, true, true, false},
        {"outside a room", false, true, false, true, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kortc::SentTally sent;
        Neighbourhood n;
        n.inRoom = c.inRoom;
        n.withRoad = c.withRoad;
        CallSound sound(TestSetup(), n.Make(), sent);
        Captured captured;
        sound.SetCapturing(c.capturing);
        sound.SetAllMuted(c.allMuted);
        if (c.withCallback)
            sound.SetCapturedCallback(&captured);
        RunFrames(sound, n, 25);

        std::lock_guard<std::mutex> lock(n.mu);
        EXPECT_EQ(!n.listened.empty(), c.framesTaken);
        bool anyMember = false;
        for (const auto& l : n.listened)
            anyMember = anyMember || !l.empty();
        EXPECT_EQ(anyMember, c.membersListened);
        if (c.membersListened) {
            EXPECT_EQ(n.listened.front(), n.members);
        }
        if (c.callbackCalled) {
            EXPECT_GE(captured.calls.load(), 20);
            EXPECT_EQ(captured.wrongShape.load(), 0);
            EXPECT_LT(captured.silent.load(), 3) << "the microphone's tone reached the callback";
        } else {
            EXPECT_EQ(captured.calls.load(), 0);
        }
        const uint64_t soundBytes = sent.TakePeriod().soundBytes;
        if (c.packetsSent) {
            EXPECT_GE(n.packets, 15);
            EXPECT_GE(soundBytes, uint64_t(n.packets) * 100) << "the packets were counted as the wire carries them";
        } else {
            EXPECT_EQ(n.packets, 0);
            EXPECT_EQ(soundBytes, 0u);
        }
        EXPECT_TRUE(n.errors.empty());
    }
}

// Every neighbour calls back into the sound's setters and readings, and
// the captured-sound callback detaches itself in its first call: the loop
// holds none of its locks while it calls out, and a detached callback is
// not called again while the frames go on.
TEST(CallSoundTest, NeighboursAndTheCallbackMayCallBackIntoTheSound)
{
    kortc::SentTally sent;
    Neighbourhood n;
    CallSound sound(TestSetup(), n.Make(), sent);
    n.reenter = &sound;
    Captured captured;
    captured.detachFrom = &sound;
    sound.SetCapturing(true);
    sound.SetCapturedCallback(&captured);
    RunFrames(sound, n, 20);
    EXPECT_EQ(captured.calls.load(), 1);
    std::lock_guard<std::mutex> lock(n.mu);
    EXPECT_GE(n.listened.size(), 18u);
    EXPECT_GE(n.packets, 10) << "the frames went on after the detach";
}

// A detach from another thread waits for a frame being handed to the
// callback: once it returns, the callback is never called again.
TEST(CallSoundTest, NoCapturedFrameReachesACallbackOnceItsDetachReturned)
{
    kortc::SentTally sent;
    Neighbourhood n;
    CallSound sound(TestSetup(), n.Make(), sent);
    struct Slow final : IKoCloudRTCAudioFrameCallback {
        std::atomic<bool> detached{false};
        std::atomic<int> calls{0}, afterDetach{0};
        void OnCapturedAudioFrame(const char*, TagKoCloudRTCStreamType, KoCloudRTCAudioFrame*) override
        {
            ++calls;
            std::this_thread::sleep_for(15ms);
            if (detached)
                ++afterDetach;
        }
    } slow;
    sound.SetCapturing(true);
    sound.SetCapturedCallback(&slow);
    n.framesLeft = 40;
    auto done = std::async(std::launch::async, [&] { sound.Run(); });
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (slow.calls < 3 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    ASSERT_GE(slow.calls.load(), 3);
    sound.SetCapturedCallback(nullptr);
    slow.detached = true;
    ASSERT_EQ(done.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(slow.afterDetach.load(), 0);
}

// A detach that lands after a frame's wishes were read and before its
// captured sound is handed over: that frame's sound is not handed over.
TEST(CallSoundTest, ACallbackDetachedWithinAFrameGetsNothingOfIt)
{
    kortc::SentTally sent;
    Neighbourhood n;
    CallSound sound(TestSetup(), n.Make(), sent);
    Captured captured;
    n.onFrames = [&](int frame) {
        if (frame == 3)
            sound.SetCapturedCallback(nullptr);
    };
    sound.SetCapturing(true);
    sound.SetCapturedCallback(&captured);
    RunFrames(sound, n, 10);
    EXPECT_EQ(captured.calls.load(), 2);
}

// What goes out carries the time its sound was captured, not the time the
// microphone frame it was made with was read: that frame's sound began a
// frame before, and the 3A's output and the codec's both lie behind their
// input (about 81 ms in all); the receiver puts the member's pictures of a
// moment with the sound stamped with it.
// A sound file's samples found again in the decoded packets, at the
// packets' times, against the times its frames were read at.
TEST(CallSoundTest, EachPacketCarriesTheTimeItsSoundWasCaptured)
{
    km::test::TempDir dir;
    constexpr int kRate = 48000;
    std::vector<int16_t> source(size_t(kRate) * 3);
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 1);
    for (size_t i = 0; i < source.size(); ++i) {
        // Bursts of a sweeping tone in noise, a quarter second on, a quarter off.
        const double t = double(i) / kRate, within = std::fmod(t, 0.5);
        const double on = within < 0.25 ? 1.0 : 0.0;
        source[i] = int16_t(on * (6000 * std::sin(2 * M_PI * (300 + 1600 * within) * t) + 300 * noise(random)));
    }
    kortc::SentTally tally;
    Neighbourhood n;
    n.members.clear();
    n.micFile = dir.file("mic.wav");
    n.micTimes = dir.file("mic.times");
    km::test::WriteWav(n.micFile, kRate, source);
    // The frame times are the wall clock's; the packets' the steady clock's.
    const int64_t wallLessSteady =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count() -
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    {
        CallSound sound(TestSetup(), n.Make(), tally);
        sound.SetCapturing(true);
        RunFrames(sound, n, 200);
    }

    std::lock_guard<std::mutex> lock(n.mu);
    ASSERT_GE(n.sent.size(), size_t(160));
    kortc::AudioDecoder decoder;
    ASSERT_TRUE(decoder.Open());
    std::vector<int16_t> heard, pcm;
    for (const auto& [packet, at] : n.sent) {
        ASSERT_TRUE(decoder.Decode(packet.data(), packet.size(), pcm));
        heard.insert(heard.end(), pcm.begin(), pcm.end());
    }
    const kortc::test::Match m = kortc::test::BestLag(source, heard);
    ASSERT_GT(m.correlation, 0.6) << "the microphone's sound was not found in what was sent";

    // Each frame of the file read: when, and where the packets' times put it.
    std::ifstream times(n.micTimes);
    std::vector<double> off;
    for (std::string line; std::getline(times, line);) {
        uint64_t first = 0, count = 0;
        int64_t wallUs = 0;
        if (!(std::istringstream(line) >> first >> count >> wallUs))
            continue;
        const uint64_t at = first + uint64_t(m.lag); // in what was sent
        const size_t packet = size_t(at / kortc::kSoundFrame);
        if (packet >= n.sent.size())
            continue;
        const int64_t claimedUs = n.sent[packet].second + int64_t(at % kortc::kSoundFrame) * 1000000 / kRate;
        // A microphone hands its frame over once full: the frame's first
        // sample was captured its length before it was read.
        const int64_t capturedUs = wallUs - wallLessSteady - int64_t(count) * 1000000 / kRate;
        off.push_back(double(claimedUs - capturedUs) / 1000.0);
    }
    ASSERT_GE(off.size(), size_t(100));
    std::sort(off.begin(), off.end());
    // A frame is read a little after it was due; a loaded machine's late
    // frames are not the median.
    EXPECT_NEAR(off[off.size() / 2], 0.0, 3.0) << "ms between the packets' times and the sound's capture";
}

} // namespace
