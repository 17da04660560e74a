#pragma once

// Retransmissions answer loss, and on a narrow link the loss is the queue's:
// sent without a limit they fill it further and loss feeds on itself. They
// may take a share of the target (a token bucket), no more; the rest of the
// asked packets are left to the receiver's key-frame request. Pure logic,
// time in every call; the caller holds the lock.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

namespace kortc::webrtc {

class RtxBudget final {
public:
    static constexpr double kShare = 0.3;
    static constexpr double kBurstBits = 30000; // a few packets at once

    // Whether a retransmission of `bytes` may go; counted when it does.
    // Without a target (not paced yet) every one goes.
    bool Take(size_t bytes, int targetBps, int64_t nowUs);
    // What retransmissions took over the last second, in bps.
    int RecentBps(int64_t nowUs);
    uint64_t Dropped() const { return m_dropped; }

private:
    double m_tokens = kBurstBits;
    int64_t m_lastUs = 0;
    uint64_t m_dropped = 0;
    std::deque<std::pair<int64_t, size_t>> m_sent; // the last second's
};

} // namespace kortc::webrtc
