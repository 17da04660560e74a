/*
 * Turns one look's packet counts into a loss percentage, keeps runs of poor and clean looks, and
 * reports a turn on the look that changes the state. A look with too few packets leaves the runs
 * and the state as they were.
 */
#include "downlinkjudge.h"

#include <algorithm>

namespace kortc::road {

DownlinkJudge::Turn DownlinkJudge::Look(uint64_t got, uint64_t missed, uint64_t lost, int64_t nowMs)
{
    if (got + lost < 20) // no reading came since the last look
        return Turn::None;
    m_lossPct = 100.0 * double(missed) / double(got + lost);
    if (m_lossPct >= kPoorLossPct) {
        m_poorPeriods++;
        m_cleanPeriods = 0;
    } else {
        m_poorPeriods = 0;
        // A look from 2 up to 10 percent ends both runs: 30 missed of 600 is 5 %, neither poor nor
        // clean.
        m_cleanPeriods = m_lossPct < kCleanLossPct ? m_cleanPeriods + 1 : 0;
    }
    if (!m_poor && m_poorPeriods >= kPoorPeriods) {
        // The big streams just tried again failed at once: wait longer next time.
        if (m_probeSinceMs >= 0 && nowMs - m_probeSinceMs < kProbeMs)
            m_holdMs = std::min(2 * m_holdMs, kMaxHoldMs);
        m_poor = true;
        m_probeSinceMs = -1;
        m_poorSinceMs = nowMs;
        m_cleanPeriods = 0;
        return Turn::Poor;
    }
    if (m_poor && nowMs - m_poorSinceMs >= m_holdMs && m_cleanPeriods >= kCleanPeriods) {
        m_poor = false;
        m_probeSinceMs = nowMs;
        m_poorPeriods = 0;
        return Turn::Clean;
    }
    if (!m_poor && m_probeSinceMs >= 0 && nowMs - m_probeSinceMs >= kProbeMs) {
        m_holdMs = kFirstHoldMs; // they held
        m_probeSinceMs = -1;
    }
    return Turn::None;
}

} // namespace kortc::road
