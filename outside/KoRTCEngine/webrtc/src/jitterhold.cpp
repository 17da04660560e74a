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

} // namespace kortc::webrtc
