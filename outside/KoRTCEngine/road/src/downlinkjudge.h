#pragma once

// Whether this end's downlink is poor, from the camera lines' packets looked
// at once a second. Poor: four looks in a row with a tenth or more of the
// camera's packets missing before repair (a publisher's own short uplink
// loses packets before the SFU too, which this end cannot tell apart, but
// its sender answers that within seconds); clean again after a hold, with
// five clean looks in a row. The hold doubles each time the big streams,
// tried again, fail within their first seconds. Pure logic, times in ms.

#include <cstdint>

namespace kortc::road {

class DownlinkJudge final {
public:
    enum class Turn {
        None,  // as it was
        Poor,  // just turned poor
        Clean, // just turned clean again
    };
    // One look's camera packets since the last: received, missed before
    // repair, lost. Fewer than 20 in all tells nothing.
    Turn Look(uint64_t got, uint64_t missed, uint64_t lost, int64_t nowMs);
    bool Poor() const { return m_poor; }
    // The missed share of the last look that told something, in percent.
    double LossPct() const { return m_lossPct; }
    int64_t HoldMs() const { return m_holdMs; }

    static constexpr int64_t kFirstHoldMs = 15000, kMaxHoldMs = 120000, kProbeMs = 10000;
    static constexpr double kPoorLossPct = 10.0, kCleanLossPct = 2.0;
    static constexpr int kPoorPeriods = 4, kCleanPeriods = 5;

private:
    bool m_poor = false;
    int m_poorPeriods = 0, m_cleanPeriods = 0;
    int64_t m_poorSinceMs = 0, m_probeSinceMs = -1;
    int64_t m_holdMs = kFirstHoldMs;
    double m_lossPct = 0;
};

} // namespace kortc::road
