// When a given-up subscription is made afresh: kept while the publishing
// path is lost too (the path is cut), made afresh once that path is back
// without its media, when the SFU hangs it up or after its hold, one
// attempt at a time with a doubling wait.

#include "subscriptionretry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kortc::road::SubscriptionRetry;

namespace {

// One call on the retry under test or, for Due and NotDue, a question put to it with the answer
// expected. The steps run as listed, and their times never go back within a case.
struct Step {
    enum Kind { Lost, HungUp, Made, Done, Due, NotDue } kind;
    // HungUp and Done take no time, so on those steps this only informs the reader: an attempt
    // made at 3000 and hung up at 3200 is followed by the next at 4000, a second after its making
    // and not after the hang-up.
    int64_t atMs = 0;
};

// The publishing path's state stays the same through a whole case; only the clock and the calls
// move on.
struct Case {
    const char* name;
    SubscriptionRetry::Publishing publishing;
    std::vector<Step> steps;
};

constexpr SubscriptionRetry::Publishing kCut{true, true, 0};

TEST(SubscriptionRetry, MadeAfreshOnlyOnceThePathCanCarryItOneAttemptAtATime)
{
    // A NotDue one millisecond before a Due pins the exact moment. Attempts at 10000, 11000,
    // 13000, 17000 and 25000 are followed after 1, 2, 4, 8 and again 8 seconds, so the wait stops
    // growing at 8. With the publishing path back at 10000, the first attempt is due two seconds
    // later, at 12000.
    const Case cases[] = {
        {"the path cut with the publisher's: kept until its hold ends",
         kCut,
         {{Step::Lost, 0}, {Step::NotDue, 3000}, {Step::NotDue, 29999}, {Step::Due, 30000}}},
        {"the publishing path back: made afresh once its media stay away a while",
         {true, false, 10000},
         {{Step::Lost, 0}, {Step::NotDue, 11999}, {Step::Due, 12000}}},
        {"the subscription's path alone lost: made afresh at once",
         {true, false, 0},
         {{Step::Lost, 5000}, {Step::Due, 5000}}},
        {"the SFU hangs up the attempt while the path is cut: the next after the wait",
         kCut,
         {{Step::Lost, 0}, {Step::Made, 3000}, {Step::HungUp, 3200}, {Step::NotDue, 3999}, {Step::Due, 4000}}},
        {"an attempt in flight while the path is cut: kept for its hold from its making",
         kCut,
         {{Step::Lost, 0}, {Step::Made, 3000}, {Step::NotDue, 32999}, {Step::Due, 33000}}},
        {"attempts apart by a wait that doubles up to its bound",
         {true, false, 0},
         {{Step::Lost, 0},      {Step::Made, 10000},    {Step::NotDue, 10999}, {Step::Due, 11000},
          {Step::Made, 11000},  {Step::NotDue, 12999},  {Step::Due, 13000},    {Step::Made, 13000},
          {Step::NotDue, 16999}, {Step::Due, 17000},    {Step::Made, 17000},   {Step::NotDue, 24999},
          {Step::Due, 25000},   {Step::Made, 25000},    {Step::NotDue, 32999}, {Step::Due, 33000}}},
        {"no publishing link to tell: the first at once, then each after the doubling wait",
         {false, false, 0},
         {{Step::Lost, 0}, {Step::Due, 0}, {Step::Made, 0}, {Step::NotDue, 999}, {Step::Due, 1000},
          {Step::Made, 1000}, {Step::NotDue, 2999}, {Step::Due, 3000}}},
        {"up again: the next loss starts with the shortest wait and a hold of its own",
         kCut,
         {{Step::Lost, 0}, {Step::Made, 1000}, {Step::Made, 2000}, {Step::Made, 4000}, {Step::Done, 5000},
          {Step::Lost, 40000}, {Step::NotDue, 69999}, {Step::Due, 70000}, {Step::Made, 70000},
          {Step::HungUp, 70100}, {Step::NotDue, 70999}, {Step::Due, 71000}}},
    };
    for (const Case& c : cases) {
        // A new object for each case, so that no wait or hold carries over from the one before.
        SubscriptionRetry retry;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            switch (s.kind) {
            case Step::Lost:
                retry.Lost(s.atMs);
                break;
            case Step::HungUp:
                retry.HungUp();
                break;
            case Step::Made:
                retry.Made(s.atMs);
                break;
            case Step::Done:
                retry.Done();
                break;
            case Step::Due:
            case Step::NotDue:
                // EXPECT rather than ASSERT lets the steps after a mismatch run too.
                EXPECT_EQ(retry.Due(s.atMs, c.publishing), s.kind == Step::Due)
                    << c.name << ", step " << i << " at " << s.atMs << " ms";
                break;
            }
        }
    }
}

} // namespace
