// What a connection whose path was lost does next, by a table of moments.

#include "KoRTCWebRtc/lostpath.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace kortc::webrtc {
// Named in a failure's message.
void PrintTo(LostStep step, std::ostream* out)
{
    *out << (step == LostStep::Wait ? "Wait" : step == LostStep::Probe ? "Probe" : "NewConnection");
}
} // namespace kortc::webrtc

using kortc::webrtc::FirstConnectionGivenUp;
using kortc::webrtc::LostPathRule;
using kortc::webrtc::LostPathView;
using kortc::webrtc::LostStep;
using kortc::webrtc::NextLostStep;

namespace {

// One moment after a path was lost: what had happened by then, the time it is asked about, and the
// step expected.
struct Case {
    std::string name;
    // Filled by position: path lost, last run of checks, check through, address gone, far end
    // heard. A time of -1 means it has not happened; rows that stop after three values leave the
    // other two at the view's defaults.
    LostPathView view; // in ms here, turned into us below
    int64_t nowMs;
    LostStep step;
};

TEST(NextLostStep, ProbesAtOnceAndOftenKeepsAPairFoundAndGivesUpOnlyPastItsBounds)
{
    // The rule's own defaults are under test, so changing one of them moves the bounds that the
    // rows below sit on.
    const LostPathRule rule; // 500 ms between runs, 1.5 s for media, 30 s of consent, 3 s from an answer
    // Many rows sit right at a bound, which belongs to the later step: a run at 10000 waits at
    // 10499 and probes again at 10500, and a check through at 12300 gives up at 12300 + 1500 =
    // 13800. An answer heard at 11000 gives up at 14000, but one heard at 9000, before the loss at
    // 10000, starts no such bound.
    const std::vector<Case> cases = {
        {"just lost: the checks run at once", {10000, -1, -1}, 10000, LostStep::Probe},
        {"run a moment ago", {10000, 10000, -1}, 10499, LostStep::Wait},
        {"run a while ago: again", {10000, 10000, -1}, 10500, LostStep::Probe},
        {"long dark, run a moment ago, within consent", {10000, 39900, -1}, 39950, LostStep::Wait},
        {"long dark, run due within consent", {10000, 39400, -1}, 39999, LostStep::Probe},
        {"dark for as long as consent lasts", {10000, 39900, -1}, 40000, LostStep::NewConnection},
        {"a check through: media awaited, no run to drop its pair", {10000, 12000, 12300}, 13000, LostStep::Wait},
        {"a check through, media still awaited at the bound", {10000, 12000, 12300}, 13799, LostStep::Wait},
        {"a check through, no media by the bound", {10000, 12000, 12300}, 13800, LostStep::NewConnection},
        {"a check through late in consent: the bound, not consent", {10000, 39000, 39900}, 40500, LostStep::Wait},
        {"just lost, on an address the machine no longer has", {10000, -1, -1, true}, 10000, LostStep::NewConnection},
        {"run a moment ago, then the address went", {10000, 10000, -1, true}, 10100, LostStep::NewConnection},
        {"a check through: the address that went was not the pair's", {10000, 12000, 12300, true}, 13000, LostStep::Wait},
        {"the far end answered, no check yet, within the bound", {10000, 13800, -1, false, 11000}, 13999, LostStep::Wait},
        {"the far end answered, no check within the bound", {10000, 13800, -1, false, 11000}, 14000, LostStep::NewConnection},
        {"the far end answered just as the path was found lost", {10000, 12900, -1, false, 10000}, 13000, LostStep::NewConnection},
        {"the far end answered only before the loss", {10000, 13800, -1, false, 9000}, 14000, LostStep::Wait},
        {"the far end answered late in the dark: checks again", {10000, 30000, -1, false, 29000}, 30500, LostStep::Probe},
        {"the far end answered, then a check through: the media bound decides", {10000, 12000, 12300, false, 10000}, 13500, LostStep::Wait},
    };
    for (const Case& c : cases) {
        // Keeps -1 as it is instead of scaling it to -1000, so "not yet" reaches the rule in one
        // form.
        const auto us = [](int64_t ms) { return ms < 0 ? -1 : ms * 1000; };
        // The times share one type, so two swapped here would still compile and only shift the
        // results.
        LostPathView v{us(c.view.lostAtUs), us(c.view.lastProbeUs), us(c.view.checkedAtUs), c.view.addressGone,
                       us(c.view.heardAtUs)};
        EXPECT_EQ(NextLostStep(v, c.nowMs * 1000, rule), c.step) << c.name;
    }
}

TEST(FirstConnectionGivenUp, OnlyAFailureThatStaysForTheHold)
{
    constexpr int64_t kHoldUs = 1000000;
    struct Row {
        int64_t failedSinceUs, nowUs;
        bool givenUp;
    };
    // With -1 nothing is failing, though 5000000 less -1 would exceed the hold. The other two rows
    // stand 999999 and 1000000 us after the failure: the hold is over at exactly its length.
    for (const Row& r : std::vector<Row>{{-1, 5000000, false}, {2000000, 2999999, false}, {2000000, 3000000, true}})
        EXPECT_EQ(FirstConnectionGivenUp(r.failedSinceUs, r.nowUs, kHoldUs), r.givenUp)
            << r.failedSinceUs << " " << r.nowUs;
}

} // namespace
