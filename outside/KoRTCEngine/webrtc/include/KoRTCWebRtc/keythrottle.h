#pragma once

// Key-frame requests of one stream, at most one an interval: one asked for
// sooner is kept and goes when the interval is over. A request for a chain
// the sender broke itself (it sends nothing of the stream until the key
// frame) goes at once unless another such one went within the interval:
// held, it froze the pictures for up to the interval after each stall.
// Pure logic, time in every call; the caller holds the lock.

#include <cstdint>

namespace kortc::webrtc {

class KeyThrottle final {
public:
    static constexpr int64_t kIntervalUs = 1000000; // one request a second per stream

    explicit KeyThrottle(int64_t intervalUs = kIntervalUs) : m_intervalUs(intervalUs), m_lastUs(-intervalUs), m_lastBrokenUs(-intervalUs) {}

    // True when a request may go now; otherwise one is kept for later.
    // `chainBroken`: asked for pictures the sender dropped.
    bool Take(int64_t nowUs, bool chainBroken = false);
    // True once when a kept request may go.
    bool Due(int64_t nowUs);
    bool Pending() const { return m_pending; }

private:
    int64_t m_intervalUs;
    int64_t m_lastUs;
    int64_t m_lastBrokenUs; // the last request for a broken chain that went
    bool m_pending = false;
};

} // namespace kortc::webrtc
