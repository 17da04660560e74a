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
    // Each key frame let go while the queue is long adds its time: the
    // second stream's one after a size change waits behind the first's.
    if (keyFrame)
        m_keyUs += spanUs(bytes, PaceBps());
    m_queuedBytes += bytes;
}

bool Pacer::Stale(int64_t waitedUs) const
{
    // Not stretched by the key frames' time: behind a key frame the link
    // took long over, a fresh one at the new rate mends it sooner than the
    // old pictures would get through.
    return Paced() && waitedUs > kStaleUs;
}

void Pacer::Dropped(size_t bytes)
{
    m_queuedBytes -= std::min(m_queuedBytes, bytes);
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

bool Pacer::RepairWorth(size_t bytes, int64_t ageUs, int64_t farHoldUs, int64_t nowUs) const
{
    if (ageUs > farHoldUs)
        return false;
    if (!Paced())
        return true;
    // The longest a picture let go now may wait (Fits' bound for a base picture).
    return QueueUs(nowUs) + spanUs(bytes, m_estimateBps) <= kMostBaseQueueUs + m_keyUs;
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

FrameChain::Verdict StreamPictures::Admit(bool keyFrame, int layer, bool fits, int64_t nowUs, bool tooLong)
{
    // A key frame that never left mends nothing: what waits before it goes again.
    if (m_dropToKey && nowUs - m_lastKeyUs > kKeyGoneUs)
        m_dropToKey = false;
    if (keyFrame && tooLong && !m_keyDropped) {
        m_keyDropped = true;
        m_admitted.Next(false, 0, false); // broken until the next key frame
        return FrameChain::Verdict::DropAskKeyFrame;
    }
    if (keyFrame)
        m_keyDropped = false;
    const FrameChain::Verdict v = m_admitted.Next(keyFrame, layer, fits);
    if (keyFrame && v == FrameChain::Verdict::Send) {
        if (nowUs - m_lastKeyUs > kKeyGoneUs)
            m_keysWaiting = 0;
        ++m_keysWaiting;
        m_lastKeyUs = nowUs;
        m_dropToKey = m_farLost;
        m_farLost = false;
    }
    return v;
}

FrameChain::Verdict StreamPictures::Leave(bool keyFrame, int layer, bool late)
{
    if (!keyFrame && m_dropToKey && m_keysWaiting > 0) {
        // The far end cannot use it; the key frame behind it mends the chain.
        m_leaving.Next(false, 0, false);
        return FrameChain::Verdict::Drop;
    }
    if (keyFrame) {
        m_dropToKey = false;
        if (m_keysWaiting > 0)
            --m_keysWaiting;
    }
    if (keyFrame && late && m_keysWaiting > 0) {
        // What follows it builds on it, up to the newer one.
        m_leaving.Next(false, 0, false);
        return FrameChain::Verdict::Drop;
    }
    const FrameChain::Verdict v = m_leaving.Next(keyFrame, layer, !late);
    // A key frame on its way mends the chain: no other is asked for.
    if (v == FrameChain::Verdict::DropAskKeyFrame && m_keysWaiting > 0)
        return FrameChain::Verdict::Drop;
    return v;
}

} // namespace kortc::webrtc
