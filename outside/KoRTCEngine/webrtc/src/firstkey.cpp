/*
 * Reports a stream once, when kSettleUs has passed since its first repair and no key frame was
 * noted for it; the lock covers the stream table in each call.
 */
#include "KoRTCWebRtc/firstkey.h"

namespace kortc::webrtc {

void FirstKeyAfterRepair::KeyFrame(uint32_t ssrc)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_streams[ssrc].keyed = true;
}

void FirstKeyAfterRepair::Repaired(uint32_t ssrc, int64_t nowUs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Stream& s = m_streams[ssrc];
    // Later repairs leave the start alone, or steady loss would keep postponing the request.
    if (s.repairedUs < 0)
        s.repairedUs = nowUs;
}

std::vector<uint32_t> FirstKeyAfterRepair::Due(int64_t nowUs)
{
    std::vector<uint32_t> due;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& [ssrc, s] : m_streams)
        if (!s.keyed && !s.asked && s.repairedUs >= 0 && nowUs - s.repairedUs >= kSettleUs) {
            s.asked = true;
            due.push_back(ssrc);
        }
    return due;
}

} // namespace kortc::webrtc
