// The attempt limiter under pressure: a sweep of new keys beside a slow
// attack on one must not make the limiter forget the attacked key.

#include "attemptlimit.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using localcloud::AttemptLimit;

struct Fixture {
    long long now = 1000000;
    // 3 free, then 1 s doubling up to a minute; forgotten after an hour.
    AttemptLimit limit{{3, 1000, 60000, 3600000}, [this] { return now; }, 100};
};

TEST(AttemptLimitUnderPressure, ASweepOfNewKeysNeverMakesItForgetAnAttackedKey)
{
    struct Row {
        const char* name;
        std::function<void(Fixture&)> act; // after the target's 6 failures
        bool targetWaits;
    };
    // A sweep within a moment: the target's wait (8 s) still runs after it.
    const auto sweep = [](Fixture& f, int keys) {
        for (int i = 0; i < keys; ++i)
            f.limit.failed("sweep-" + std::to_string(i));
    };
    const Row rows[] = {
        {"nothing else", [](Fixture&) {}, true},
        {"a sweep of 100 times the table", [&](Fixture& f) { sweep(f, 10000); }, true},
        {"a sweep of taken attempts", [](Fixture& f) {
             for (int i = 0; i < 10000; ++i)
                 f.limit.take("taker-" + std::to_string(i));
         }, true},
        {"a sweep, then the target's next try", [&](Fixture& f) {
             sweep(f, 5000);
             f.limit.failed("target");
             sweep(f, 5000);
         }, true},
        {"an hour without a try", [](Fixture& f) { f.now += 3600000; }, false},
        {"a sweep, then an hour", [&](Fixture& f) {
             sweep(f, 10000);
             f.now += 3600000;
         }, false},
        {"a success", [](Fixture& f) { f.limit.succeeded("target"); }, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Fixture f;
        for (int i = 0; i < 6; ++i)
            f.limit.failed("target");
        f.now += 1; // the target is the key counted longest ago
        r.act(f);
        EXPECT_EQ(f.limit.waitMs("target") > 0, r.targetWaits) << f.limit.waitMs("target");
        EXPECT_EQ(f.limit.take("target"), !r.targetWaits);
    }
}

TEST(AttemptLimitUnderPressure, KeysOfASweepStillHaveTheirFreeTries)
{
    Fixture f;
    for (int i = 0; i < 10000; ++i) {
        f.now += 1;
        f.limit.failed("sweep-" + std::to_string(i));
    }
    // A newcomer (and one of the sweep's own) still tries at once.
    EXPECT_EQ(f.limit.waitMs("newcomer"), 0);
    EXPECT_TRUE(f.limit.take("newcomer"));
    EXPECT_TRUE(f.limit.take("sweep-17"));
    // A refunded try is taken back, also after its key left the table.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(f.limit.take("refunded"));
    for (int i = 0; i < 200; ++i)
        f.limit.failed("later-" + std::to_string(i));
    f.limit.refund("refunded");
    EXPECT_TRUE(f.limit.take("refunded"));
}

} // namespace
