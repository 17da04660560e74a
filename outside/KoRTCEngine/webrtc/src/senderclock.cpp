#include "KoRTCWebRtc/senderclock.h"

#include <algorithm>
#include <limits>

namespace kortc::webrtc {

SenderClock::SenderClock(int rate) : m_rate(rate > 0 ? rate : 90000) {}

int64_t SenderClock::Extend(uint32_t rtp)
{
    // Reports and frames of one stream lie within half the 32-bit range of
    // each other (hours at 90 kHz): the nearest extension is theirs.
    if (!m_seen) {
        m_seen = true;
        m_lastRtp = rtp;
        m_lastExt = int64_t(rtp);
        return m_lastExt;
    }
    const int64_t ext = m_lastExt + int64_t(int32_t(rtp - m_lastRtp));
    if (ext > m_lastExt) {
        m_lastExt = ext;
        m_lastRtp = rtp;
    }
    return ext;
}

int64_t SenderClock::MapAt(int64_t extRtp, int64_t anchorExt, int64_t anchorUs) const
{
    return anchorUs + (extRtp - anchorExt) * 1000000 / m_rate;
}

void SenderClock::Anchor(int64_t extRtp, int64_t unixUs)
{
    m_anchorExt = extRtp;
    m_anchorUs = unixUs;
    m_mapped = true;
}

bool SenderClock::Report(uint32_t rtp, int64_t unixUs)
{
    if (unixUs <= 0)
        return false;
    const int64_t ext = Extend(rtp);
    if (!m_mapped) {
        Anchor(ext, unixUs);
        return true;
    }
    const int64_t off = unixUs - MapAt(ext, m_anchorExt, m_anchorUs);
    if (off >= -kAgreeUs && off <= kAgreeUs) {
        // Agrees: the mapping follows it, so a clock's slow drift never
        // piles up into a contradiction.
        Anchor(ext, unixUs);
        m_pending = false;
        return false;
    }
    if (m_pending) {
        const int64_t fromPending = unixUs - MapAt(ext, m_pendingExt, m_pendingUs);
        if (fromPending >= -kAgreeUs && fromPending <= kAgreeUs) {
            // Two reports agree on a new anchoring: what arrivals taught of
            // the old one says nothing of it.
            Anchor(ext, unixUs);
            m_pending = false;
            m_correctionUs = 0;
            m_haveTransit = m_haveBefore = false;
            return true;
        }
    }
    m_pending = true;
    m_pendingExt = ext;
    m_pendingUs = unixUs;
    return false;
}

int64_t SenderClock::FrameTime(uint32_t rtp, int64_t arrivalUs)
{
    const int64_t ext = Extend(rtp);
    if (!m_mapped)
        return 0;
    int64_t at = MapAt(ext, m_anchorExt, m_anchorUs) - m_correctionUs;
    if (at > arrivalUs) {
        // Nothing is captured after it arrives: the mapping runs late by at least this.
        m_correctionUs += at - arrivalUs;
        at = arrivalUs;
    }
    const int64_t transit = arrivalUs - at;
    if (!m_haveTransit || arrivalUs - m_windowStartUs >= kTransitWindowUs) {
        if (m_haveTransit) {
            m_leastBefore = m_leastNow;
            m_haveBefore = true;
        }
        m_haveTransit = true;
        m_windowStartUs = arrivalUs;
        m_leastNow = transit;
    } else {
        m_leastNow = std::min(m_leastNow, transit);
    }
    return at;
}

int64_t SenderClock::LeastTransit() const
{
    if (!m_haveTransit)
        return std::numeric_limits<int64_t>::max() / 4;
    return m_haveBefore ? std::min(m_leastNow, m_leastBefore) : m_leastNow;
}

int64_t SenderClock::ShiftAgainst(const SenderClock& other, int64_t slackUs) const
{
    if (!m_haveTransit || !other.m_haveTransit)
        return 0;
    return std::max<int64_t>(0, other.LeastTransit() - LeastTransit() - slackUs);
}

} // namespace kortc::webrtc
