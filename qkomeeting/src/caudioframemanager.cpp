// Captured audio grouped into blocks, measured and sent to the assistant.
#include "caudioframemanager.h"

#include <komeetingdll/ckoassistanthelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QDebug>

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace {

// Forwards to the process-wide helpers. Behind QueuedAudioSink, SendAudioData arrives on the
// queue's thread and the other three calls on the capture thread.
class AssistantSink final : public CAudioFrameManager::Sink {
public:
    bool IsAudioConnected() override { return CKoAssistantHelper::GetInstance().IsAudioConnected(); }
    bool IsInGroupDiscussion() override { return CKoSignalHelper::GetInstance().IsInGroupDiscussion(); }
    int SendAudioData(std::vector<unsigned char> data) override
    {
        return CKoAssistantHelper::GetInstance().SendAudioData(std::move(data));
    }
    void SetIsAudioDataCapturedAgain(bool again) override
    {
        CKoAssistantHelper::GetInstance().SetIsAudioDataCapturedAgain(again);
    }
};

} // namespace

CAudioFrameManager* CAudioFrameManager::GetInstance()
{
    // The assistant's socket write runs on the queue's thread, never on the
    // engine's sound thread.
    static auto* sink = new QueuedAudioSink(new AssistantSink);
    // Neither static object is ever deleted, so the callback and the sending thread stay usable
    // until the process ends.
    static auto* manager = new CAudioFrameManager(sink);
    return manager;
}

CAudioFrameManager::CAudioFrameManager(Sink* sink) : m_pSink(sink) {}

int CAudioFrameManager::GetVolumeDb(const std::vector<unsigned char>& bytes)
{
    if (bytes.size() % 2 != 0)
        return 0;
    // Starting at 1 makes silence 0 dB and keeps log10 away from zero. A peak of 100 gives 40, and
    // 32768 gives 90.3, cut to 90.
    double peak = 1.0;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // The engine's PCM is little-endian: low byte first.
        const auto sample = static_cast<int16_t>(static_cast<uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
        // Widened to int first, because the magnitude of -32768 does not fit 16 bits.
        const double magnitude = std::abs(static_cast<int>(sample));
        if (magnitude > peak)
            peak = magnitude;
    }
    return static_cast<int>(20.0 * std::log10(peak));
}

void CAudioFrameManager::OnCapturedAudioFrame(const char*, TagKoCloudRTCStreamType, KoCloudRTCAudioFrame* frame)
{
    if (!frame || !frame->data || frame->length == 0)
        return;
    const auto* bytes = reinterpret_cast<const unsigned char*>(frame->data);
    m_buffer.insert(m_buffer.end(), bytes, bytes + frame->length);
    // Whole frames are kept together: with 640-byte frames the first one waits and the second
    // makes a block of 1280 bytes, with no rest carried over.
    if (m_buffer.size() < kBlockBytes)
        return;
    const int level = GetVolumeDb(m_buffer);
    if (!m_pSink->IsAudioConnected() || m_pSink->IsInGroupDiscussion()) {
        // Uses the block's own level; the smoothed one is neither read nor changed here.
        if (level > kLoudDb)
            m_pSink->SetIsAudioDataCapturedAgain(true);
        m_buffer.clear();
        return;
    }
    // Rises at once and falls slowly, so quiet word endings are still sent. The cast cuts the
    // fraction, so each quieter block costs 1 dB: after a 60, nineteen quiet blocks still pass the
    // limit of 40.
    if (m_iSmoothed < level)
        m_iSmoothed = level;
    else
        m_iSmoothed = static_cast<int>(0.99 * m_iSmoothed + 0.01 * level);
    if (m_iSmoothed > kLoudDb && m_pSink->SendAudioData(m_buffer) != 0)
        qWarning() << "SendAudioData failed";
    m_buffer.clear();
}

// A depth of 0 would throw out every block as it arrives, so it becomes 1. m_thread is declared
// last because Run uses the other members as soon as it starts.
QueuedAudioSink::QueuedAudioSink(CAudioFrameManager::Sink* inner, size_t depth)
    : m_inner(inner), m_depth(depth < 1 ? 1 : depth), m_thread([this] { Run(); })
{
}

QueuedAudioSink::~QueuedAudioSink()
{
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_stop = true;
        m_blocks.clear();
        m_cv.notify_all();
    }
    // Joined outside the lock, since Run needs the mutex to see m_stop.
    m_thread.join();
}

int QueuedAudioSink::SendAudioData(std::vector<unsigned char> data)
{
    std::lock_guard<std::mutex> lock(m_mu);
    m_blocks.push_back(std::move(data));
    while (m_blocks.size() > m_depth) {
        m_blocks.pop_front();
        ++m_dropped;
    }
    // Run and WaitIdle share the condition variable; waking just one waiter could miss Run.
    m_cv.notify_all();
    return 0;
}

void QueuedAudioSink::Run()
{
    std::unique_lock<std::mutex> lock(m_mu);
    for (;;) {
        m_cv.wait(lock, [this] { return m_stop || !m_blocks.empty(); });
        if (m_stop)
            return;
        std::vector<unsigned char> block = std::move(m_blocks.front());
        m_blocks.pop_front();
        // Set under the same lock as the pop, so WaitIdle cannot take an empty queue for idle
        // before the send has begun. The lock is then released so that new blocks can queue during
        // a slow send.
        m_sending = true;
        lock.unlock();
        const int result = m_inner->SendAudioData(std::move(block));
        if (result != 0)
            qWarning() << "SendAudioData failed";
        lock.lock();
        m_sending = false;
        if (result == 0)
            ++m_sent;
        m_cv.notify_all();
    }
}

uint64_t QueuedAudioSink::Dropped() const
{
    std::lock_guard<std::mutex> lock(m_mu);
    return m_dropped;
}

uint64_t QueuedAudioSink::Sent() const
{
    std::lock_guard<std::mutex> lock(m_mu);
    return m_sent;
}

bool QueuedAudioSink::WaitIdle(int ms) const
{
    std::unique_lock<std::mutex> lock(m_mu);
    // Blocks queued during the wait prolong it.
    return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_blocks.empty() && !m_sending; });
}
