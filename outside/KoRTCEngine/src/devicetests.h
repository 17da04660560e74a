#pragma once
// The microphone and speaker tests: one thread of their own ticks each test
// that runs every 200 ms and hands on the level it read.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

namespace kortc {

class DeviceTests {
public:
    struct Events {
        std::function<uint32_t()> micLevel;                               // the microphone's loudness now
        std::function<uint32_t(const int16_t*, size_t)> playedLevel;      // a span's level as played
        std::function<void(uint32_t)> micVolume, speakerVolume;           // the reports
        // The speaker test's file could not be read (why); the devices are
        // read before its sound plays.
        std::function<void(const std::string& error)> speakerFileRefused;
        std::function<void()> readDevices;
    };
    // The speaker test's file is played at this rate, a tick's span at a time.
    static constexpr int kSpeakerRate = 16000;
    static constexpr std::chrono::milliseconds kTick{200};

    explicit DeviceTests(Events events);
    ~DeviceTests();
    DeviceTests(const DeviceTests&) = delete;
    DeviceTests& operator=(const DeviceTests&) = delete;

    // Each stop returns once no report of that test can follow; true when
    // that test ran.
    void StartMic();
    bool StopMic();
    // `sound` (at kSpeakerRate, not empty) is played over and over.
    void StartSpeaker(std::vector<int16_t> sound);
    // The same with the sound of a file; false (and refused told) when it
    // cannot be read, and nothing starts.
    bool StartSpeakerFile(const std::string& path);
    bool StopSpeaker();
    void Stop();

private:
    using Clock = std::chrono::steady_clock;
    void RunLocked(std::unique_lock<std::mutex>& lock);
    void EnsureThreadLocked(std::unique_lock<std::mutex>& lock);

    const Events m_events;
    std::mutex m_mu;
    // Held while a tick reads and reports, so that a stop waits for it.
    std::mutex m_tickMu;
    std::condition_variable m_cv;
    bool m_mic = false, m_speaker = false, m_running = false;
    Clock::time_point m_micDue, m_speakerDue;
    std::vector<int16_t> m_sound;
    size_t m_at = 0;
    std::thread m_thread;
};

} // namespace kortc
