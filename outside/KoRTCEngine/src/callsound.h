#pragma once
// The call's sound: every 20 ms while in a room, the listened members'
// frames out of their buffers, decoded and mixed to the speaker, and the
// microphone through 3A, encoded and sent (the steps of soundsteps.h in
// turn). Its wishes (the 3A switches, the playout volume, the mute of all
// members, the microphone's run, the share's sound and the captured-sound
// callback) sit under its own lock, set from any thread and read once per
// frame; no neighbour is called with that lock held.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KoRTCEngine/IKoCloudRTCEngine.h"
#include "sounderror.h"

namespace kortc {

class SentTally;
struct SoundWish;
struct SoundFrames;

class CallSound {
public:
    using Clock = std::chrono::steady_clock;
    // As the sound's sending stream takes them (soundsendstream.h).
    using Sink = std::function<bool(const std::vector<uint8_t>& packet, int64_t captureUs)>;
    using WireSize = std::function<size_t(size_t bytes)>;
    using Keep = std::function<void(int64_t captureUs, const int16_t* samples, size_t count)>;
    // What the loop reads and hands on, each called without this lock.
    struct Neighbours {
        // Waits until `until`; false once the loop is to end.
        std::function<bool(Clock::time_point until)> wait;
        // The chosen microphone and speaker, the devices listed and the
        // microphone's level, into `wish`.
        std::function<void(SoundWish& wish)> devices;
        // The members whose sound is taken, into `out` (those muted one by
        // one left out); false outside a room.
        std::function<bool(std::vector<std::string>& out)> listening;
        // Each listened member's frame for `nowUs`, heard `heardAfterUs`
        // later (what the speaker holds ahead of it).
        std::function<void(const std::vector<std::string>& listening, int64_t nowUs, int64_t heardAfterUs,
                           SoundFrames& frames)>
            frames;
        // A share runs now (its sound goes out only with the switch on).
        std::function<bool()> sharing;
        // The recording takes the sent sound now, and its copy.
        std::function<bool()> recording;
        Keep keep;
        // Where this frame's packet goes; empty without a road.
        std::function<Sink()> sink;
        SoundError error;
        std::function<void(const std::string& line)> log;
    };
    struct Setup {
        SoundErrorCodes codes;
        int bitsPerSecond = 32000;
        int nice = 0; // asked for by the loop's and the encoder's threads
        WireSize wireSize;
    };

    CallSound(Setup setup, Neighbours neighbours, SentTally& sent);
    CallSound(const CallSound&) = delete;
    CallSound& operator=(const CallSound&) = delete;

    // The loop, on the caller's thread, until `wait` says to end.
    void Run();

    // The wishes; taken up by the next frame.
    void SetAec(bool on);
    void SetAgc(bool on);
    void SetNs(bool on);
    void SetAiNs(bool on);
    void SetEnhancement(int level);
    void SetVolume(int volume); // 0..100
    void SetAllMuted(bool mute);
    void SetCapturing(bool on);
    void SetShareAudio(bool on);
    // Waits for a frame being handed to the old callback, unless called
    // from that callback itself (on the loop's thread).
    void SetCapturedCallback(IKoCloudRTCAudioFrameCallback* callback);

    bool Capturing() const;
    bool ShareAudio() const;
    bool AllMuted() const;
    int Volume() const;

private:
    struct Wishes {
        bool aec = true, agc = true, ns = true, aiNs = true;
        int enhancement = 2, volume = 100;
        bool allMuted = false, capturing = false, shareAudio = false;
        IKoCloudRTCAudioFrameCallback* callback = nullptr;
    };
    // One wish written or read under the lock.
    template <typename T>
    void Wish(T Wishes::*field, T value)
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_wishes.*field = value;
    }
    template <typename T>
    T Wished(T Wishes::*field) const
    {
        std::lock_guard<std::mutex> lock(m_mu);
        return m_wishes.*field;
    }
    // The frame's wish; false outside a room.
    bool ReadWish(SoundWish& wish, IKoCloudRTCAudioFrameCallback*& callback);
    void HandCaptured(IKoCloudRTCAudioFrameCallback* callback, const std::vector<int16_t>& narrow, int64_t captureUs);

    const Setup m_setup;
    const Neighbours m_n;
    SentTally& m_sent;
    mutable std::mutex m_mu;
    Wishes m_wishes;
    // Held while the captured-sound callback runs, so that a detach waits
    // for it; the callback itself may detach (taken before m_mu).
    std::mutex m_callingMu;
    std::atomic<std::thread::id> m_loopThread{};
};

} // namespace kortc
