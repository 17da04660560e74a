#include "KoRTCWebRtc/jitterhold.h"

namespace kortc::webrtc {

void JitterHold::Arrived(uint16_t seq, int64_t nowUs)
{
    m_arrivalUs[seq % kSlots].store(nowUs, std::memory_order_relaxed);
}

void JitterHold::GivenUp(uint16_t seq)
{
    m_givenUp[seq % kSlots].store(int32_t(seq) + 1, std::memory_order_relaxed);
}

bool JitterHold::Left(uint16_t seq, int64_t nowUs)
{
    const bool givenUp = m_givenUp[seq % kSlots].exchange(0, std::memory_order_relaxed) == int32_t(seq) + 1;
    if (givenUp)
        return false;
    const int64_t arrived = m_arrivalUs[seq % kSlots].load(std::memory_order_relaxed);
    if (arrived > 0) {
        const double waited = double(nowUs - arrived) / 1000.0;
        if (waited >= 0 && waited < kMostWaitMs)
            m_delayMs.store(0.9 * m_delayMs.load(std::memory_order_relaxed) + 0.1 * waited, std::memory_order_relaxed);
    }
    return true;
}

int64_t KeyFrameWait::Arrived(uint16_t seq, uint32_t timestamp, bool keyStart, bool marker, int64_t nowUs)
{
    m_seen[seq % kSlots] = Seen{int32_t(seq) + 1, timestamp, marker};
    if (keyStart) {
        m_key = true;
        m_whole = false;
        m_keyTimestamp = timestamp;
        m_first = seq;
        m_sinceUs = nowUs;
    }
    if (!m_key)
        return m_waitUs;
    m_whole = m_whole || whole();
    // How much later than the key frame's first packet this one came than
    // their pictures' times are apart (video's 90 kHz clock).
    const int64_t lateUs = nowUs - m_sinceUs - int64_t(int32_t(timestamp - m_keyTimestamp)) * 1000000 / 90000;
    if (nowUs - m_sinceUs >= m_keyWaitUs || (m_whole && lateUs < m_waitUs / 2))
        m_key = false;
    return m_key ? m_keyWaitUs : m_waitUs;
}

// Every packet from the key frame's first to its last (the marker) came,
// in whatever order. Longer than the slots hold: only its own wait ends it.
bool KeyFrameWait::whole() const
{
    for (size_t i = 0; i < kSlots; ++i) {
        const uint16_t seq = uint16_t(m_first + i);
        const Seen& s = m_seen[seq % kSlots];
        if (s.seq != int32_t(seq) + 1 || s.timestamp != m_keyTimestamp)
            return false;
        if (s.marker)
            return true;
    }
    return false;
}

} // namespace kortc::webrtc
