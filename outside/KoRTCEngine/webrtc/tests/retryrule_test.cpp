// When a connection made after the path was lost is given up, by a table of
// attempts and times.

#include "KoRTCWebRtc/retryrule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kortc::webrtc::AttemptView;
using kortc::webrtc::GiveUpAttempt;

namespace {

// One moment in an attempt's life and whether GiveUpAttempt ends it there.
struct Case {
    std::string name;
    // In microseconds, unlike nowMs: the deadline, then the time the settling period is counted
    // from (-1 while the connection is still being made), then whether it failed.
    AttemptView attempt;
    int64_t nowMs;
    bool givenUp;
};

TEST(GiveUpAttempt, FailedAtOnceBeingMadeAtItsDeadlineUpWhenTheFarEndStaysSilent)
{
    constexpr int64_t kSettleUs = 2000000;
    // Rows come in pairs around a limit, which itself counts as reached. Once the second value is
    // set, the deadline no longer matters: 2500000 + 2000000 gives up at 4500 ms but not at 4499,
    // and 500000 + 2000000 gives up at 2500 ms, before the deadline of 3000.
    const std::vector<Case> cases = {
        {"being made, before its deadline", {3000000, -1, false}, 2999, false},
        {"being made, at its deadline", {3000000, -1, false}, 3000, true},
        {"failed, long before its deadline", {3000000, -1, true}, 100, true},
        {"up, past the deadline but only just up", {3000000, 2500000, false}, 3500, false},
        {"up, silent for less than the settling time", {3000000, 2500000, false}, 4499, false},
        {"up, silent for the settling time", {3000000, 2500000, false}, 4500, true},
        {"up before the deadline, gone silent past the settling time", {3000000, 500000, false}, 2500, true},
        {"up, then failed", {3000000, 2500000, true}, 2600, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GiveUpAttempt(c.attempt, c.nowMs * 1000, kSettleUs), c.givenUp) << c.name;
}

} // namespace

namespace {

using kortc::webrtc::AttemptAge;
using kortc::webrtc::AttemptStep;
using kortc::webrtc::NextAttemptStep;

// Unlike GiveUpAttempt, a failure or a missed deadline alone leads to Recheck here as long as no
// check came through.
TEST(NextAttemptStep, AnAttemptNoCheckCameThroughIsKeptUntilItsHoldThenGivenUp)
{
    constexpr int64_t kSettleUs = 2000000, kHoldUs = 30000000;
    struct Step {
        std::string name;
        AttemptView attempt;
        // Microseconds too: the start the hold is counted from, then when a check came through, -1
        // for none.
        AttemptAge age;
        int64_t nowMs;
        AttemptStep step;
    };
    // The hold runs from the start, not from the deadline or the failure: 1000000 + 30000000 ends
    // it at 31000 ms, so 30999 still rechecks.
    const std::vector<Step> cases = {
        {"being made, before its deadline", {3000000, -1, false}, {1000000, -1}, 2999, AttemptStep::Wait},
        {"at its deadline, no check through", {3000000, -1, false}, {1000000, -1}, 3000, AttemptStep::Recheck},
        {"failed, no check through", {3000000, -1, true}, {1000000, -1}, 1500, AttemptStep::Recheck},
        {"failed, just before its hold ends", {3000000, -1, true}, {1000000, -1}, 30999, AttemptStep::Recheck},
        {"failed, its hold over", {3000000, -1, true}, {1000000, -1}, 31000, AttemptStep::GiveUp},
        {"at its deadline, a check came through", {3000000, -1, false}, {1000000, 2000000}, 3000, AttemptStep::GiveUp},
        {"up, silent for the settling time", {3000000, 2500000, false}, {1000000, 2000000}, 4500, AttemptStep::GiveUp},
        {"up, silent a while", {3000000, 2500000, false}, {1000000, 2000000}, 4000, AttemptStep::Wait},
        {"up, then failed", {3000000, 2500000, true}, {1000000, 2000000}, 2600, AttemptStep::GiveUp},
    };
    // The casts let a mismatch print both steps as plain numbers.
    for (const Step& c : cases)
        EXPECT_EQ(int(NextAttemptStep(c.attempt, c.age, c.nowMs * 1000, kSettleUs, kHoldUs)), int(c.step)) << c.name;
}

} // namespace
