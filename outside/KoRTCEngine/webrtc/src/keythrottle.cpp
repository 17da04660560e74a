/*
 * Keeps grants at least m_intervalUs apart: refusals by Take merge into one pending request, which
 * Due grants once the interval has passed.
 */
#include "KoRTCWebRtc/keythrottle.h"

namespace kortc::webrtc {

bool KeyThrottle::Take(int64_t nowUs)
{
    if (nowUs - m_lastUs >= m_intervalUs) {
        m_lastUs = nowUs;
        m_pending = false;
        return true;
    }
    m_pending = true;
    return false;
}

bool KeyThrottle::Due(int64_t nowUs)
{
    if (!m_pending || nowUs - m_lastUs < m_intervalUs)
        return false;
    m_lastUs = nowUs;
    m_pending = false;
    return true;
}

} // namespace kortc::webrtc
