#include "sharesound.h"

#include "sounddevices.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <vector>

namespace kortc {

namespace {
constexpr size_t kMaxQueued = kSoundRate / 5; // 200 ms of samples
} // namespace

bool ShareSound::Open(std::string* error)
{
    Close();
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = kSoundRate;
    spec.channels = 1;
    // Small fragments: the sound goes out with the 20 ms frames of the loop.
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.fragsize = uint32_t(kSoundFrame * sizeof(int16_t));
    int code = 0;
    m_stream = pa_simple_new(nullptr, "KoRTCEngine", PA_STREAM_RECORD, "@DEFAULT_MONITOR@", "shared computer sound",
                             &spec, nullptr, &attr, &code);
    if (!m_stream) {
        if (error)
            *error = std::string("the computer's sound cannot be captured: ") + pa_strerror(code);
        return false;
    }
    m_stop = false;
    m_reader = std::thread([this] { ReadLoop(); });
    return true;
}

void ShareSound::ReadLoop()
{
    std::vector<int16_t> chunk(kSoundFrame);
    while (!m_stop) {
        int code = 0;
        if (pa_simple_read(m_stream, chunk.data(), chunk.size() * sizeof(int16_t), &code) < 0)
            return; // the server went away: silence from here on
        std::lock_guard<std::mutex> lock(m_mu);
        m_queue.insert(m_queue.end(), chunk.begin(), chunk.end());
        while (m_queue.size() > kMaxQueued)
            m_queue.pop_front(); // a loop that fell behind loses old sound, not adds delay
    }
}

void ShareSound::Read(int16_t* out, size_t count)
{
    std::lock_guard<std::mutex> lock(m_mu);
    const size_t n = std::min(count, m_queue.size());
    std::copy(m_queue.begin(), m_queue.begin() + std::ptrdiff_t(n), out);
    m_queue.erase(m_queue.begin(), m_queue.begin() + std::ptrdiff_t(n));
    std::fill(out + n, out + count, int16_t(0));
}

void ShareSound::Close()
{
    if (!m_stream)
        return;
    m_stop = true;
    // A read in progress returns within one fragment (20 ms).
    if (m_reader.joinable())
        m_reader.join();
    pa_simple_free(m_stream);
    m_stream = nullptr;
    std::lock_guard<std::mutex> lock(m_mu);
    m_queue.clear();
}

} // namespace kortc
