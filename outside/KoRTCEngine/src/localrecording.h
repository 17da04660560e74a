#pragma once

// The local recording: one screen's pictures and the microphone's sound as
// sent, written to a file on a thread of its own. Its state, its sound
// hand-over and its thread are its own; it calls out only through its
// events, with none of its locks held.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sources.h"

namespace kortc {

class RecordFile;

class LocalRecording final {
public:
    // What it reads of the engine and tells it (none called with its locks held).
    struct Events {
        std::function<GrabberPtr()> grabber; // the screens' grabber; null without an X server
        std::function<void(const std::string& line)> log;
        std::function<void(int code, const std::string& why)> refused; // a start that did not begin
        std::function<void(int screen, const std::wstring& path)> started;
        std::function<void(const std::string& error)> failed; // the file could not be written; it ended
        std::function<void()> stopped;                         // it ended as asked, the file complete
    };
    static constexpr int kErrFile = -1003;   // the file cannot be made or written
    static constexpr int kErrScreen = -1004; // no such screen, or no X server
    static constexpr int kErrBusy = -1005;   // a recording runs already

    LocalRecording(int fps, int sampleRate, Events events);
    ~LocalRecording(); // stops a running one
    LocalRecording(const LocalRecording&) = delete;
    LocalRecording& operator=(const LocalRecording&) = delete;

    // Records screen `screen` (of the grabber's screens) into the MP4 file
    // `path`; a start that cannot begin is refused (logged, then `refused`).
    void Record(int screen, const std::wstring& path);
    // True while one runs (one that ended by itself is done with here).
    bool Busy();
    // Records `area` into `out` (opened at the area's even size); `started`
    // runs once it counts as running, before its thread may end it. False
    // while one runs already.
    bool Start(GrabberPtr grabber, const platform::x11::ScreenArea& area, std::shared_ptr<RecordFile> out,
               const std::function<void()>& started);
    void Pause();
    void Resume();
    // Returns once the file is closed.
    void Stop();

    // Whether the sound loop should hand its sound over now.
    bool TakesSound();
    // One frame of the microphone as sent (steady-clock µs of its capture).
    void KeepSound(int64_t captureUs, const int16_t* samples, size_t count);

private:
    struct Piece {
        int64_t captureUs;
        std::vector<int16_t> samples;
    };
    void Loop(GrabberPtr grabber, platform::x11::ScreenArea area, std::shared_ptr<RecordFile> out);

    const int m_fps, m_sampleRate;
    const Events m_events;
    std::mutex m_threadMu; // one start or stop at a time
    std::thread m_thread;
    std::mutex m_mu;
    std::condition_variable m_cv;
    bool m_running = false, m_paused = false;
    // steady-clock µs: when it started, when its pause began, and the time
    // paused in all (the file's clock is the time not paused)
    int64_t m_startUs = 0, m_pauseUs = 0, m_pausedUs = 0;
    std::mutex m_soundMu; // the sound handed over, between the sound loop and the recording
    std::vector<Piece> m_sound;
};

} // namespace kortc
