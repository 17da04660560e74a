#pragma once

// The computer's own sound for a share: what the default output plays, as
// PulseAudio's monitor of it ("@DEFAULT_MONITOR@") gives it, 48 kHz mono
// 16 bit. A reader thread keeps at most 200 ms of it; the sound loop takes
// 20 ms at a time. Where no PulseAudio server (or PipeWire's) answers, Open
// fails with the server's reason.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

struct pa_simple;

namespace kortc {

class ShareSound final {
public:
    ShareSound() = default;
    ~ShareSound() { Close(); }
    ShareSound(const ShareSound&) = delete;
    ShareSound& operator=(const ShareSound&) = delete;

    bool Open(std::string* error);
    // The next `count` samples; silence for what has not come yet.
    void Read(int16_t* out, size_t count);
    void Close();
    bool IsOpen() const { return m_stream != nullptr; }

private:
    void ReadLoop();

    pa_simple* m_stream = nullptr;
    std::thread m_reader;
    std::atomic<bool> m_stop{false};
    std::mutex m_mu;
    std::deque<int16_t> m_queue; // under m_mu
};

} // namespace kortc
