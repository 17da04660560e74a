/*
 * Replays short timelines of requests and pictures against a key frame gate and checks its answer
 * for each picture. The loop plays the encoder's part: whenever Due says yes it reports the key
 * frame back through Sent, and later answers are measured from that time.
 */
#include "keyframegate.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Requests and pictures at given times (ms): which pictures are made key
// frames. A new encoder's own key frame counts as one sent.
TEST(KeyFrameGate, OneKeyFrameASecondWhoeverAsksAndNoneLost)
{
    // Events run in list order and nothing sorts them by atMs; key is not read for Ask and OwnKey.
    struct Event {
        int atMs;
        enum { Ask, Picture, OwnKey } what;
        bool key; // for a picture: expected to be made a key frame
    };
    struct Case {
        const char* what;
        std::vector<Event> events;
    } cases[] = {
        {"a first request goes at once", {{0, Event::Ask, false}, {10, Event::Picture, true}, {50, Event::Picture, false}}},
        {"requests within the second wait for it, and go then once",
         {{0, Event::Ask, false}, {10, Event::Picture, true}, {200, Event::Ask, false}, {210, Event::Picture, false},
          {400, Event::Ask, false}, {990, Event::Picture, false}, {1010, Event::Picture, true}, {1050, Event::Picture, false}}},
        {"a new encoder's key frame counts",
         {{0, Event::OwnKey, false}, {100, Event::Ask, false}, {130, Event::Picture, false}, {1000, Event::Picture, true}}},
        {"no request, no key frame", {{0, Event::Picture, false}, {2000, Event::Picture, false}}},
        {"a request long after the last goes at once",
         {{0, Event::Ask, false}, {0, Event::Picture, true}, {5000, Event::Ask, false}, {5001, Event::Picture, true}}},
    };
    for (const Case& c : cases) {
        // A fresh gate for each case, since the times start again near 0.
        kortc::KeyFrameGate gate;
        for (const Event& e : c.events) {
            const int64_t us = int64_t(e.atMs) * 1000;
            if (e.what == Event::Ask) {
                gate.Ask();
            } else if (e.what == Event::OwnKey) {
                // Sent without a Due before it: sent at 0, it makes the request of 100 ms wait
                // until 1000.
                gate.Sent(us);
            } else {
                // The second's end is inclusive: after a key frame at 10 ms, 990 is refused and
                // 1010 granted.
                const bool key = gate.Due(us);
                EXPECT_EQ(key, e.key) << c.what << ", picture at " << e.atMs << " ms";
                // Follows the gate's answer, not the expected one.
                if (key)
                    gate.Sent(us);
            }
        }
    }
}

} // namespace
