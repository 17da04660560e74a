/*
 * Limits retransmissions with a token bucket refilled by a share of the target rate, and logs what
 * was let through to report the last second's bitrate.
 */
#include "KoRTCWebRtc/rtxbudget.h"

#include <algorithm>

namespace kortc::webrtc {

int RtxBudget::RecentBps(int64_t nowUs)
{
    while (!m_sent.empty() && nowUs - m_sent.front().first > 1000000)
        m_sent.pop_front();
    size_t bytes = 0;
    for (const auto& [t, b] : m_sent)
        bytes += b;
    return int(bytes * 8);
}

bool RtxBudget::Take(size_t bytes, int targetBps, int64_t nowUs)
{
    if (targetBps <= 0) {
        m_sent.emplace_back(nowUs, bytes);
        return true;
    }
    if (m_lastUs > 0)
        m_tokens = std::min(kBurstBits, m_tokens + kShare * targetBps * double(nowUs - m_lastUs) / 1e6);
    m_lastUs = nowUs;
    const double bits = double(bytes) * 8;
    // A refusal spends no tokens and stays out of RecentBps, but the refill above is kept.
    if (m_tokens < bits) {
        ++m_dropped;
        return false;
    }
    m_tokens -= bits;
    m_sent.emplace_back(nowUs, bytes);
    return true;
}

} // namespace kortc::webrtc
