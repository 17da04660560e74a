#include "KoRTCWebRtc/pacer.h"

#include <algorithm>

namespace kortc::webrtc {

void Pacer::SetRates(int paceBps, int estimateBps)
{
    m_paceBps = paceBps;
    m_estimateBps = estimateBps;
}

int Pacer::PaceBps() const
{
    return std::min(m_paceBps, m_estimateBps);
}

int64_t Pacer::QueueUs(int64_t nowUs) const
{
    if (!Paced())
        return 0;
    return std::max<int64_t>(0, m_nextUs - nowUs) + spanUs(m_queuedBytes, PaceBps());
}

bool Pacer::Fits(size_t bytes, bool upperLayer, int64_t nowUs)
{
    if (!Paced())
        return true;
    const int64_t queue = QueueUs(nowUs) + spanUs(bytes, PaceBps());
    // The key frame's time is paid off once the queue is short again.
    if (queue <= kMostQueueUs)
        m_keyUs = 0;
    return queue <= (upperLayer ? kMostQueueUs : kMostBaseQueueUs + m_keyUs);
}

void Pacer::Queued(size_t bytes, bool keyFrame)
{
    // Unpaced, the packets pass without a slot: nothing waits for them.
    if (!Paced())
        return;
    if (keyFrame)
        m_keyUs = spanUs(bytes, PaceBps());
    m_queuedBytes += bytes;
}

int64_t Pacer::Slot(size_t bytes, int64_t nowUs)
{
    // The packets carry a little more than the picture (their headers).
    m_queuedBytes -= std::min(m_queuedBytes, bytes);
    if (!Paced())
        return nowUs;
    const int64_t leave = std::max(m_nextUs, nowUs);
    m_nextUs = leave + spanUs(bytes, PaceBps());
    return leave;
}

void Pacer::Ahead(size_t bytes, int64_t nowUs)
{
    if (!Paced())
        return;
    // The link is busy with it for its time at the estimate.
    m_nextUs = std::max(m_nextUs, nowUs) + spanUs(bytes, m_estimateBps);
}

FrameChain::Verdict FrameChain::Next(bool keyFrame, int layer, bool fits)
{
    if (keyFrame) {
        // A key frame mends the chain; it goes whatever it waits.
        m_dropFrom = INT_MAX;
        return Verdict::Send;
    }
    if (m_dropFrom == 0)
        return Verdict::Drop;
    const int at = std::max(layer, 0);
    if (at >= m_dropFrom)
        return Verdict::Drop;
    m_dropFrom = INT_MAX; // a lower layer's picture: what builds on it is whole again
    if (fits)
        return Verdict::Send;
    if (at > 0) {
        m_dropFrom = at;
        return Verdict::Drop;
    }
    m_dropFrom = 0;
    return Verdict::DropAskKeyFrame;
}

} // namespace kortc::webrtc
