#pragma once

// Key-frame requests of one stream, at most one an interval: one asked for
// sooner is kept and goes when the interval is over (a key frame that comes
// meanwhile answers it). Requests for a chain the sender broke itself are
// held like any other: after a stall that narrowed the link, each key frame
// made for one took the link long enough to break the chain again, three a
// second. Pure logic, time in every call; the caller holds the lock.

#include <cstdint>

namespace kortc::webrtc {

class KeyThrottle final {
public:
    static constexpr int64_t kIntervalUs = 1000000; // one request a second per stream

    explicit KeyThrottle(int64_t intervalUs = kIntervalUs) : m_intervalUs(intervalUs), m_lastUs(-intervalUs) {}

    // True when a request may go now; otherwise one is kept for later.
    bool Take(int64_t nowUs);
    // True once when a kept request may go.
    bool Due(int64_t nowUs);
    // A key frame came (or went): a request kept until then is answered.
    // Sent all the same, it made a key frame a second after each one, and
    // the throttle then held the request of the next real loss.
    void Answered() { m_pending = false; }
    bool Pending() const { return m_pending; }

private:
    int64_t m_intervalUs;
    int64_t m_lastUs;
    bool m_pending = false;
};

} // namespace kortc::webrtc
