#pragma once

// The engine's sound devices at 48 kHz mono, 20 ms at a time: the system's
// microphones (through SDL), the file-backed microphone (a sound file played
// once, then silence) and the table's test tone, the file-backed speaker (what it plays written into a
// WAV file that is readable while it grows), the echo path from speaker to
// microphone, and the 16 kHz copy the captured-audio callback gets.

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "devicetable.h"
#include "systemsound.h"

namespace kortc {

constexpr int kSoundRate = 48000;
constexpr size_t kSoundFrame = 960; // 20 ms

// A file-backed device's frame times (DeviceEntry::times): a line per frame,
// "first-sample count unix-microseconds", written as it goes.
class FrameTimes final {
public:
    FrameTimes() = default;
    ~FrameTimes() { Close(); }
    FrameTimes(const FrameTimes&) = delete;
    FrameTimes& operator=(const FrameTimes&) = delete;
    bool Open(const std::string& path);
    void Note(uint64_t firstSample, size_t count);
    void Close();

private:
    std::FILE* m_file = nullptr;
};

class MicSource final {
public:
    // False, with the reason, when the device cannot be opened: its file
    // cannot be read, or the system's device (through SDL) refuses.
    bool Open(const DeviceEntry& device, int level, std::string* error);
    // The next `count` samples (silence when nothing is open).
    void Read(int16_t* out, size_t count);
    // When the last sample Read gave was captured, for a system's device
    // (SystemSoundDevice::ReadEndUs); -1 for a file or the tone, whose
    // sound is taken as it is due.
    int64_t ReadEndUs() const { return m_system.IsOpen() ? m_system.ReadEndUs() : -1; }
    void Close();
    bool IsOpen() const { return m_open; }
    const std::string& Id() const { return m_id; }

private:
    bool m_open = false, m_tone = false;
    SystemSoundDevice m_system;
    std::string m_id;
    std::vector<int16_t> m_file;
    size_t m_at = 0;
    FrameTimes m_times;
    double m_peak = 0;
    uint64_t m_phase = 0;
};

// A WAV file of 16-bit mono samples; its header is brought up to date after
// every write, so a reader sees a whole file at any time.
class PlaybackFile final {
public:
    PlaybackFile() = default;
    ~PlaybackFile() { Close(); }
    PlaybackFile(const PlaybackFile&) = delete;
    PlaybackFile& operator=(const PlaybackFile&) = delete;

    bool Open(const std::string& path, int sampleRate, std::string* error);
    // Each write's time into `timesPath` from now on (FrameTimes).
    bool NoteTimes(const std::string& timesPath) { return m_times.Open(timesPath); }
    // False when the file cannot be written any more.
    bool Write(const int16_t* samples, size_t count);
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

private:
    std::FILE* m_file = nullptr;
    uint32_t m_dataBytes = 0;
    FrameTimes m_times;
};

// What the speaker played, heard again by the microphone `delayMs` later at
// `gain`; frames played while the microphone is not read are never heard.
class EchoPath final {
public:
    void Configure(int delayMs, double gain);
    // One frame played; then the echo of earlier frames is added to `mic`.
    void Played(const int16_t* played, size_t count);
    void AddTo(int16_t* mic, size_t count);

private:
    size_t m_delay = 0;
    double m_gain = 0;
    std::deque<int16_t> m_line;
};

// 48 kHz to 16 kHz: a windowed-sinc low-pass (cut at 7.2 kHz) and every third sample.
class Decimator final {
public:
    Decimator();
    void Run(const int16_t* in, size_t count, std::vector<int16_t>& out);

private:
    std::vector<float> m_taps;
    std::vector<float> m_history; // the last taps−1 inputs
    std::vector<float> m_window;  // the history and this frame, kept to spare an allocation per frame
};

// Sums `add` into `mix` with clipping.
void MixInto(int32_t* mix, const int16_t* add, size_t count);
void ClipScaled(const int32_t* mix, size_t count, int volumePercent, int16_t* out);

} // namespace kortc
