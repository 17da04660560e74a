#include "subscriptionretry.h"

#include "KoRTCWebRtc/retryrule.h"

#include <algorithm>

namespace kortc::road {

void SubscriptionRetry::Lost(int64_t nowMs)
{
    if (m_lostAtMs < 0)
        m_lostAtMs = nowMs;
}

void SubscriptionRetry::Made(int64_t nowMs)
{
    m_hungUp = false;
    m_attemptAtMs = nowMs;
    m_nextMs = nowMs + m_waitMs;
    m_waitMs = std::min(2 * m_waitMs, kMaxWaitMs);
}

void SubscriptionRetry::Done()
{
    m_hungUp = false;
    m_lostAtMs = -1;
    m_attemptAtMs = -1;
    m_nextMs = -1;
    m_waitMs = kFirstWaitMs;
}

bool SubscriptionRetry::Due(int64_t nowMs, const Publishing& publishing) const
{
    if (m_nextMs >= 0 && nowMs < m_nextMs)
        return false;
    if (m_hungUp)
        return true;
    if (publishing.publishes && !publishing.down)
        return nowMs - publishing.upSinceMs >= kBackWaitMs;
    // Nothing tells whether the path is back: an attempt its link gave up
    // (its checks all failed) cannot come back, the next one follows.
    if (!publishing.publishes)
        return true;
    // Given up with no media through it since the loss (or since the
    // attempt was made): kept for its hold while nothing reaches the SFU.
    const int64_t since = m_attemptAtMs >= 0 ? m_attemptAtMs : (m_lostAtMs >= 0 ? m_lostAtMs : nowMs);
    const webrtc::AttemptStep step = webrtc::NextAttemptStep(webrtc::AttemptView{0, -1, true},
                                                             webrtc::AttemptAge{since * 1000, -1}, nowMs * 1000, 0,
                                                             kHoldMs * 1000);
    return step == webrtc::AttemptStep::GiveUp;
}

} // namespace kortc::road
