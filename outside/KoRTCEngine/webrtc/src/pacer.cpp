#include "KoRTCWebRtc/pacer.h"

#include <algorithm>

namespace kortc::webrtc {

void Pacer::SetRates(int paceBps, int targetBps)
{
    m_paceBps = paceBps;
    m_targetBps = targetBps;
}

int64_t Pacer::Slot(size_t bytes, int64_t nowUs)
{
    if (!Paced())
        return nowUs;
    const int64_t slot = std::max(m_nextUs, nowUs);
    const int64_t spanUs = int64_t(double(bytes) * 8e6 / double(m_paceBps));
    // Behind by more than the most a packet waits: the queue drains
    // faster rather than growing without bound.
    const int64_t leave = std::min(slot, nowUs + kMostDelayUs);
    m_nextUs = leave + spanUs;
    return leave;
}

} // namespace kortc::webrtc
