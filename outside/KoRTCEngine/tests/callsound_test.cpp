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

#include "callsound.h"
#include "loopwatch.h"
#include "senttally.h"
#include "soundsteps.h"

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
        n.frames = [this](const std::vector<std::string>& listening, int64_t, kortc::SoundFrames& frames) {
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
            return [this](const std::vector<uint8_t>& packet, int64_t) {
                std::lock_guard<std::mutex> lock(mu);
                packets += packet.empty() ? 0 : 1;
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

} // namespace
