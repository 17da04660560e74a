/*
 * Produces, stores and reshapes 16-bit mono sound. MicSource settles on one of three inputs when
 * it is opened, and PlaybackFile appends what is played while keeping the WAV sizes current.
 * EchoPath delays played samples on their way into the microphone, so Played comes before AddTo
 * for a frame. MixInto sums voices in 32 bits for ClipScaled to bring back to 16, and Decimator
 * makes the 16 kHz copy with history carried between calls.
 */
#include "sounddevices.h"

#include "audiofile.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstring>

namespace kortc {

bool FrameTimes::Open(const std::string& path)
{
    Close();
    m_file = std::fopen(path.c_str(), "w");
    return m_file != nullptr;
}

void FrameTimes::Note(uint64_t firstSample, size_t count)
{
    if (!m_file)
        return;
    const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    // Flushed each frame: the reader may come while the device is still open.
    std::fprintf(m_file, "%" PRIu64 " %zu %" PRId64 "\n", firstSample, count, us);
    std::fflush(m_file);
}

void FrameTimes::Close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

// m_open is set only at the end, so after a failed open the source stays closed and Read gives
// silence.
bool MicSource::Open(const DeviceEntry& device, int level, std::string* error)
{
    Close();
    if (device.system) {
        if (!m_system.Open(device.id, true, error))
            return false;
    } else if (!device.file.empty()) {
        if (!DecodeSoundFile(device.file, kSoundRate, m_file, error))
            return false;
        if (!device.times.empty() && !m_times.Open(device.times)) {
            if (error)
                *error = "cannot write " + device.times;
            m_file.clear();
            return false;
        }
    } else {
        m_tone = true; // the table's microphone without a file: its test tone
        // Level 50 gives a peak of 16383.5; levels outside 0 to 100 are held to that range.
        m_peak = 32767.0 * std::clamp(level, 0, 100) / 100.0;
    }
    m_id = device.id;
    m_open = true;
    return true;
}

void MicSource::Read(int16_t* out, size_t count)
{
    if (!m_open) {
        std::fill(out, out + count, int16_t(0));
        return;
    }
    if (m_system.IsOpen()) {
        m_system.Read(out, count);
        return;
    }
    if (m_tone) {
        // m_phase runs on across calls, so the sine has no jump between frames.
        for (size_t i = 0; i < count; ++i, ++m_phase)
            out[i] = int16_t(m_peak * std::sin(2.0 * M_PI * 440.0 * double(m_phase) / kSoundRate));
        return;
    }
    // m_at never passes the end of the file, so the difference cannot wrap. With 300 samples left
    // and 960 asked for, 300 are copied and 660 are silence.
    const size_t n = std::min(count, m_file.size() - m_at);
    if (n > 0)
        m_times.Note(m_at, n);
    std::copy(m_file.begin() + long(m_at), m_file.begin() + long(m_at + n), out);
    std::fill(out + n, out + count, int16_t(0));
    m_at += n;
}

void MicSource::Close()
{
    m_system.Close();
    m_open = m_tone = false;
    m_id.clear();
    m_file.clear();
    m_times.Close();
    m_at = 0;
    m_phase = 0;
}

namespace {
// Low byte first, as WAV wants, whatever the machine's own order.
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
} // namespace

// Close also ends the times file, so NoteTimes has to come after Open.
bool PlaybackFile::Open(const std::string& path, int sampleRate, std::string* error)
{
    Close();
    m_file = std::fopen(path.c_str(), "wb");
    if (!m_file) {
        if (error)
            *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 while there are no samples.
    Put32(h + 4, 36);
    Put32(h + 16, 16);
    Put16(h + 20, 1); // PCM
    Put16(h + 22, 1); // mono
    Put32(h + 24, uint32_t(sampleRate));
    Put32(h + 28, uint32_t(sampleRate) * 2);
    Put16(h + 32, 2);
    Put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    Put32(h + 40, 0);
    m_dataBytes = 0;
    if (std::fwrite(h, 1, sizeof(h), m_file) != sizeof(h) || std::fflush(m_file) != 0) {
        if (error)
            *error = "cannot write " + path;
        Close();
        return false;
    }
    return true;
}

bool PlaybackFile::Write(const int16_t* samples, size_t count)
{
    if (!m_file)
        return false;
    m_times.Note(m_dataBytes / 2, count);
    uint8_t bytes[2 * kSoundFrame];
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(count - done, kSoundFrame);
        for (size_t i = 0; i < n; ++i)
            Put16(bytes + 2 * i, uint16_t(samples[done + i]));
        // The header updates of the previous call left the position near the start, so each block
        // seeks back to the end.
        if (std::fseek(m_file, 0, SEEK_END) != 0 || std::fwrite(bytes, 2, n, m_file) != n)
            return false;
        m_dataBytes += uint32_t(2 * n);
        done += n;
    }
    uint8_t size[4];
    // The sizes follow the samples, so that the header does not promise sound not yet written.
    // After a first frame of 960 samples they are 1956 here and 1920 for the data.
    Put32(size, 36 + m_dataBytes);
    if (std::fseek(m_file, 4, SEEK_SET) != 0 || std::fwrite(size, 1, 4, m_file) != 4)
        return false;
    Put32(size, m_dataBytes);
    return std::fseek(m_file, 40, SEEK_SET) == 0 && std::fwrite(size, 1, 4, m_file) == 4 && std::fflush(m_file) == 0;
}

void PlaybackFile::Close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    m_times.Close();
}

void EchoPath::Configure(int delayMs, double gain)
{
    // A delay of 100 ms makes 4800 samples. The line starts with that many zeros; changed settings
    // drop the echo under way, equal ones leave it running.
    const size_t delay = size_t(std::max(delayMs, 0)) * kSoundRate / 1000;
    if (delay != m_delay || gain != m_gain)
        m_line.assign(delay, 0);
    m_delay = delay;
    m_gain = gain;
}

void EchoPath::Played(const int16_t* played, size_t count)
{
    if (m_gain <= 0)
        return;
    // What played while nothing was read (the microphone closed) is gone by
    // now: the room's echo keeps its delay however long the microphone was off.
    while (m_line.size() > m_delay)
        m_line.pop_front();
    m_line.insert(m_line.end(), played, played + count);
}

void EchoPath::AddTo(int16_t* mic, size_t count)
{
    if (m_gain <= 0)
        return;
    // The newest m_delay samples stay in the line, and that makes the delay: at 4800, a played
    // frame of 960 brings the line to 5760, and 960 are heard.
    for (size_t i = 0; i < count && m_line.size() > m_delay; ++i) {
        const double v = double(mic[i]) + m_gain * double(m_line.front());
        mic[i] = int16_t(std::clamp(std::lround(v), -32768L, 32767L));
        m_line.pop_front();
    }
}

Decimator::Decimator()
{
    // An odd count puts the middle tap at 23, where x is 0 and the sinc takes its limit, 2 * cut =
    // 0.3, instead of dividing by zero.
    constexpr int kTaps = 47;
    const double cut = 7200.0 / kSoundRate; // of the sample rate
    double sum = 0;
    for (int i = 0; i < kTaps; ++i) {
        const double x = i - (kTaps - 1) / 2.0;
        const double sinc = x == 0 ? 2 * cut : std::sin(2 * M_PI * cut * x) / (M_PI * x);
        const double window = 0.54 - 0.46 * std::cos(2 * M_PI * i / (kTaps - 1));
        m_taps.push_back(float(sinc * window));
        sum += sinc * window;
    }
    // Scaled to a sum of 1, so that a steady input comes out at its own level.
    for (float& t : m_taps)
        t = float(t / sum);
    m_history.assign(m_taps.size() - 1, 0.f);
}

void Decimator::Run(const int16_t* in, size_t count, std::vector<int16_t>& out)
{
    std::vector<float>& x = m_window;
    x.assign(m_history.begin(), m_history.end());
    for (size_t i = 0; i < count; ++i)
        x.push_back(float(in[i]));
    out.clear();
    // The 46 kept samples in front let the filter reach back from the frame's first sample. 960
    // inputs give 320 outputs, and a count that is a multiple of 3 keeps the spacing even from
    // call to call.
    for (size_t i = 0; i + 3 <= count; i += 3) {
        float acc = 0;
        for (size_t k = 0; k < m_taps.size(); ++k)
            acc += m_taps[k] * x[i + k];
        out.push_back(int16_t(std::clamp(std::lround(acc), -32768L, 32767L)));
    }
    std::copy(x.end() - long(m_history.size()), x.end(), m_history.begin());
}

// Plain 32-bit sums: two voices at 30000 make 60000, which int16_t could not hold.
void MixInto(int32_t* mix, const int16_t* add, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        mix[i] += add[i];
}

// Volume applies before the clip: 40000 at 50 percent gives 20000, while at 100 percent it is cut
// to 32767.
void ClipScaled(const int32_t* mix, size_t count, int volumePercent, int16_t* out)
{
    const int volume = std::clamp(volumePercent, 0, 100);
    for (size_t i = 0; i < count; ++i)
        out[i] = int16_t(std::clamp(mix[i] * volume / 100, -32768, 32767));
}

} // namespace kortc
