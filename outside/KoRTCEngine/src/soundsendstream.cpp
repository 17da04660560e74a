#include "soundsendstream.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kortc {

SoundSendStream::SoundSendStream(int bitsPerSecond, int errorCode, SoundError error, int nice)
    : m_encoder(bitsPerSecond, errorCode)
    , m_error(std::move(error))
    , m_nice(nice)
{
    m_thread = std::thread([this] { Run(); });
}

SoundSendStream::~SoundSendStream() { Stop(); }

void SoundSendStream::Send(const int16_t* samples, int64_t captureUs, Sink sink)
{
    std::lock_guard<std::mutex> lock(m_mu);
    if (m_stop)
        return;
    ++m_counts.frames;
    if (m_waiting.size() >= kMaxWaiting) {
        m_waiting.pop_front();
        ++m_counts.dropped;
        ++m_done;
    }
    Frame frame;
    frame.samples.assign(samples, samples + kSoundFrame);
    frame.captureUs = captureUs;
    frame.sink = std::move(sink);
    m_waiting.push_back(std::move(frame));
    ++m_handed;
    m_cv.notify_all();
}

void SoundSendStream::Drain()
{
    std::unique_lock<std::mutex> lock(m_mu);
    const uint64_t until = m_handed;
    m_cv.wait(lock, [this, until] { return m_stop || m_done >= until; });
}

void SoundSendStream::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_stop = true;
        m_waiting.clear();
        m_cv.notify_all();
    }
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

SoundSendStream::Counts SoundSendStream::Totals() const
{
    std::lock_guard<std::mutex> lock(m_mu);
    return m_counts;
}

void SoundSendStream::Run()
{
    // Sound is due every 20 ms: the share of the processor its owner asks
    // for (a failure leaves the default).
    pthread_setname_np(pthread_self(), "kortc-soundout");
    if (m_nice != 0)
        setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), m_nice);
    std::vector<uint8_t> packet;
    for (;;) {
        Frame frame;
        {
            std::unique_lock<std::mutex> lock(m_mu);
            m_cv.wait(lock, [this] { return m_stop || !m_waiting.empty(); });
            if (m_stop)
                return;
            frame = std::move(m_waiting.front());
            m_waiting.pop_front();
        }
        if (m_encoder.Encode(frame.samples.data(), packet, m_error) && frame.sink &&
            frame.sink(packet, frame.captureUs)) {
            std::lock_guard<std::mutex> lock(m_mu);
            ++m_counts.packets;
            m_counts.bytes += packet.size();
        }
        std::lock_guard<std::mutex> lock(m_mu);
        ++m_done;
        m_cv.notify_all();
    }
}

} // namespace kortc
