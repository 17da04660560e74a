// The jitter buffer's hold, from tables of arrivals and departures.

#include "KoRTCWebRtc/jitterhold.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kortc::webrtc::JitterHold;

namespace {

struct Event {
    enum Kind { Arrive, GiveUp, Leave } kind;
    uint16_t seq;
    int64_t atMs;
    bool arrived = true; // Leave: what the hold says of it
};

struct Case {
    std::string name;
    std::vector<Event> events;
    double delayMs; // the smoothed hold after them
};

TEST(JitterHold, TheWaitOfPacketsThatCameAndNotOfStandIns)
{
    const std::vector<Case> cases = {
        {"one packet held 50 ms", {{Event::Arrive, 7, 100}, {Event::Leave, 7, 150}}, 5.0},
        {"two held 50 ms", {{Event::Arrive, 7, 100}, {Event::Leave, 7, 150}, {Event::Arrive, 8, 200}, {Event::Leave, 8, 250}},
         0.9 * 5.0 + 5.0},
        // A given-up packet's stand-in leaves with the number of one that never came.
        {"a stand-in counts no wait", {{Event::GiveUp, 9, 100}, {Event::Leave, 9, 400, false}}, 0.0},
        // A stand-in's mark is used once: the real packet later is an arrival.
        {"the mark goes with the stand-in",
         {{Event::GiveUp, 9, 100}, {Event::Leave, 9, 100, false}, {Event::Arrive, 9, 200}, {Event::Leave, 9, 220}}, 2.0},
        // Numbers 1024 apart share a slot: the newer arrival counts.
        {"slots wrap", {{Event::Arrive, 5, 0}, {Event::Arrive, 1029, 90}, {Event::Leave, 1029, 100}}, 1.0},
        // A departure before its arrival or absurdly late is no wait.
        {"a slot from another time is ignored", {{Event::Arrive, 3, 100}, {Event::Leave, 3, 100 + 20000}}, 0.0},
        {"never arrived: no wait", {{Event::Leave, 11, 500}}, 0.0},
        {"sequence wrap",
         {{Event::Arrive, 65535, 1000}, {Event::Arrive, 0, 1010}, {Event::Leave, 65535, 1030}, {Event::Leave, 0, 1040}},
         0.9 * 3.0 + 3.0},
    };
    for (const Case& c : cases) {
        JitterHold h;
        for (const Event& e : c.events) {
            if (e.kind == Event::Arrive)
                h.Arrived(e.seq, e.atMs * 1000);
            else if (e.kind == Event::GiveUp)
                h.GivenUp(e.seq);
            else
                EXPECT_EQ(h.Left(e.seq, e.atMs * 1000), e.arrived) << c.name << ", seq " << e.seq;
        }
        EXPECT_NEAR(h.DelayMs(), c.delayMs, 1e-9) << c.name;
    }
}

} // namespace
