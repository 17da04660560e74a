// When a receiving stream asks for its first key frame once the repair path
// works, driven by tables of what came on which stream and when.

#include "KoRTCWebRtc/firstkey.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kortc::webrtc::FirstKeyAfterRepair;

namespace {

enum class Event { KeyFrame, Repaired, Due };

// One event at a time; for a look (Due), the streams asked then.
struct Step {
    // KeyFrame and Repaired steps use ssrc and leave asked unchecked; Due steps use asked and
    // ignore ssrc, which the rows set to 0.
    Event event;
    int64_t atMs;
    uint32_t ssrc;
    std::vector<uint32_t> asked;
};

struct Case {
    std::string name;
    std::vector<Step> steps;
};

// The rows put the settling time at 300 ms: a repair at 1000 is not yet due at 1299 and is due at
// 1300. A second repair at 1200 does not move that to 1500.
TEST(FirstKeyAfterRepair, AsksOnceSoonAfterTheFirstRepairOfAStreamThatShowedNoKeyFrame)
{
    using E = Event;
    // Times never go back within a row. A key frame silences only its own stream, whether it comes
    // before the first repair or between that and the look.
    const std::vector<Case> cases = {
        {"nothing repaired: nothing asked", {{E::Due, 5000, 0, {}}}},
        {"asked once the settling time after the first repair",
         {{E::Repaired, 1000, 7, {}}, {E::Due, 1299, 0, {}}, {E::Due, 1300, 0, {7}}}},
        {"asked once only", {{E::Repaired, 1000, 7, {}}, {E::Due, 1300, 0, {7}}, {E::Repaired, 1400, 7, {}}, {E::Due, 3000, 0, {}}}},
        {"counted from the first repair, not a later one",
         {{E::Repaired, 1000, 7, {}}, {E::Repaired, 1200, 7, {}}, {E::Due, 1300, 0, {7}}}},
        {"a key frame before the repair path worked: nothing asked",
         {{E::KeyFrame, 500, 7, {}}, {E::Repaired, 1000, 7, {}}, {E::Due, 2000, 0, {}}}},
        {"the key frame under repair came whole meanwhile: nothing asked",
         {{E::Repaired, 1000, 7, {}}, {E::KeyFrame, 1150, 7, {}}, {E::Due, 1300, 0, {}}}},
        {"each stream on its own",
         {{E::KeyFrame, 500, 7, {}}, {E::Repaired, 1000, 7, {}}, {E::Repaired, 1100, 9, {}}, {E::Due, 1300, 0, {}},
          {E::Due, 1400, 0, {9}}}},
        {"two streams due together both asked",
         {{E::Repaired, 1000, 7, {}}, {E::Repaired, 1000, 9, {}}, {E::Due, 1300, 0, {7, 9}}}},
    };
    for (const Case& c : cases) {
        // A new object for each row, since it remembers which streams showed a key frame or were
        // already asked.
        FirstKeyAfterRepair f;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            // The table is in milliseconds, the calls take microseconds: 1300 becomes 1300000.
            // KeyFrame takes no time, so only its place among the steps counts.
            const int64_t atUs = s.atMs * 1000;
            // Due is part of the sequence, not a mere look: once it has returned stream 7, a later
            // Due leaves it out, even after another repair. The lists are compared in order, so
            // {7, 9} would not match {9, 7}.
            if (s.event == E::KeyFrame)
                f.KeyFrame(s.ssrc);
            else if (s.event == E::Repaired)
                f.Repaired(s.ssrc, atUs);
            else
                EXPECT_EQ(f.Due(atUs), s.asked) << c.name << ", step " << i;
        }
    }
}

} // namespace
