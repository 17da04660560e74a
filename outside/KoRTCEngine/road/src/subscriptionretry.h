#pragma once

// When a subscription whose connection was given up (by its link, or hung
// up by the SFU) is made afresh. Not while the publishing path is lost too:
// the path is cut (UDP alone, the signalling up), every new connection would
// fail the same way and each is a new one at the SFU, while the SFU goes on
// sending on the one it holds once the path is back. Made afresh once the
// publishing path has been back for a while with no media on the
// subscription, when the SFU hangs it up, or after its hold (as the
// publisher keeps its attempt, retryrule.h); one attempt at a time, the
// next after a wait that doubles. Without a publishing path to tell, each
// attempt given up is followed by the next after that wait. Pure logic,
// times in milliseconds.

#include <cstdint>

namespace kortc::road {

class SubscriptionRetry final {
public:
    static constexpr int64_t kBackWaitMs = 2000;  // the publishing path back, this long without the subscription's media
    static constexpr int64_t kFirstWaitMs = 1000; // between attempts, doubling
    static constexpr int64_t kMaxWaitMs = 8000;
    static constexpr int64_t kHoldMs = 30000;     // as long as consent lasts

    // The subscription's path was found lost (the first time counts).
    void Lost(int64_t nowMs);
    // The SFU let the connection go.
    void HungUp() { m_hungUp = true; }
    // A new subscription was asked for: the attempt in flight.
    void Made(int64_t nowMs);
    // Up again, or a new session: nothing in flight, the shortest wait next.
    void Done();

    // What this end's publishing path tells of the path to the SFU.
    struct Publishing {
        bool publishes = false; // no publishing link: it tells nothing
        bool down = false;
        int64_t upSinceMs = 0;  // its last recovery
    };
    // Whether the given-up subscription is made afresh at `nowMs`.
    bool Due(int64_t nowMs, const Publishing& publishing) const;

private:
    bool m_hungUp = false;
    int64_t m_lostAtMs = -1;    // -1: up
    int64_t m_attemptAtMs = -1; // -1: none in flight
    int64_t m_nextMs = -1;      // no attempt before then (-1: any time)
    int64_t m_waitMs = kFirstWaitMs;
};

} // namespace kortc::road
