// The key-frame throttle driven by tables of requests over time.

#include "KoRTCWebRtc/keythrottle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kortc::webrtc::KeyThrottle;

namespace {

// One step: a request (Take) or a look for a kept one (Due), at a time, and
// what the throttle answers.
struct Step {
    bool take;
    int64_t atMs;
    bool goes;
};

struct Case {
    std::string name;
    std::vector<Step> steps;
};

TEST(KeyThrottle, OneRequestAnIntervalAndTheKeptOneAfterIt)
{
    const std::vector<Case> cases = {
        {"the first request goes at once, even at time 0", {{true, 0, true}}},
        {"a second within the interval is kept, not sent",
         {{true, 0, true}, {true, 300, false}, {false, 600, false}, {false, 1000, true}}},
        {"several kept requests go once", {{true, 0, true}, {true, 100, false}, {true, 200, false}, {false, 1000, true}, {false, 2500, false}}},
        {"nothing kept: nothing due", {{true, 0, true}, {false, 1500, false}, {false, 5000, false}}},
        {"a kept request that went opens a new interval",
         {{true, 0, true}, {true, 10, false}, {false, 1200, true}, {true, 1900, false}, {false, 2100, false}, {false, 2200, true}}},
        {"requests an interval apart all go", {{true, 5000, true}, {true, 6000, true}, {true, 7000, true}}},
    };
    for (const Case& c : cases) {
        KeyThrottle t;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            const bool goes = s.take ? t.Take(s.atMs * 1000) : t.Due(s.atMs * 1000);
            EXPECT_EQ(goes, s.goes) << c.name << ", step " << i << " at " << s.atMs << " ms";
        }
    }
}

// The far end asked again and again while it waited; the key frame came
// within the interval. The request kept from then is answered by it: sent
// a second later it made another key frame, and the throttle then held the
// request after the next real loss.
TEST(KeyThrottle, AKeyFrameThatCameAnswersTheKeptRequest)
{
    KeyThrottle t;
    EXPECT_TRUE(t.Take(0));
    EXPECT_FALSE(t.Take(200000));
    EXPECT_FALSE(t.Take(400000));
    t.Answered();
    EXPECT_FALSE(t.Pending());
    EXPECT_FALSE(t.Due(1000000));
    // The interval still holds for a new request, and one kept after the
    // key frame goes when it is over.
    EXPECT_FALSE(t.Take(600000));
    EXPECT_TRUE(t.Due(1000000));
}

TEST(KeyThrottle, TheIntervalIsTheOneGiven)
{
    KeyThrottle t(200000);
    EXPECT_TRUE(t.Take(0));
    EXPECT_FALSE(t.Take(150000));
    EXPECT_TRUE(t.Pending());
    EXPECT_TRUE(t.Due(200000));
    EXPECT_FALSE(t.Pending());
}

} // namespace
