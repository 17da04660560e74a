// The retransmissions' budget driven by tables of requests over time.

#include "KoRTCWebRtc/rtxbudget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kortc::webrtc::RtxBudget;

namespace {

struct Case {
    std::string name;
    int targetBps;
    size_t bytes;     // each retransmission
    int everyUs;      // asked this often
    int64_t forUs;    // over this long
    double mostShare; // of the target they may take (0: no bound)
    double leastShare;
};

TEST(RtxBudget, RepairsTakeTheirShareOfTheTargetAndNoMore)
{
    const std::vector<Case> cases = {
        // Asked far beyond the share: held to about 30 % (the burst on top).
        {"flood at 1 Mbit/s", 1000000, 1200, 1000, 4000000, 0.3 + 30000.0 / 4e6 + 0.01, 0.28},
        {"flood at 300 kbit/s", 300000, 1200, 2000, 4000000, 0.3 + 30000.0 / 1.2e6 + 0.01, 0.28},
        // Asked within the share: every one goes.
        {"light repairs at 1 Mbit/s", 1000000, 1200, 100000, 4000000, 0.1, 0.09},
        // Not paced yet: no bound at all.
        {"no target", 0, 1200, 1000, 1000000, 0, 0},
    };
    for (const Case& c : cases) {
        RtxBudget b;
        double sentBits = 0, askedBits = 0;
        for (int64_t t = 1; t <= c.forUs; t += c.everyUs) {
            askedBits += 8.0 * c.bytes;
            if (b.Take(c.bytes, c.targetBps, t))
                sentBits += 8.0 * c.bytes;
        }
        if (c.targetBps == 0) {
            EXPECT_EQ(sentBits, askedBits) << c.name;
            EXPECT_EQ(b.Dropped(), 0u) << c.name;
            continue;
        }
        const double share = sentBits / (double(c.targetBps) * double(c.forUs) / 1e6);
        EXPECT_LE(share, c.mostShare) << c.name;
        EXPECT_GE(share, c.leastShare) << c.name;
        EXPECT_EQ(b.Dropped() > 0, sentBits < askedBits) << c.name;
    }
}

TEST(RtxBudget, TheRecentRateCountsTheLastSecondOnly)
{
    RtxBudget b;
    // 10 repairs of 1000 bytes at 0.1 s apart, no target: all counted.
    for (int i = 1; i <= 10; ++i)
        ASSERT_TRUE(b.Take(1000, 0, i * 100000));
    EXPECT_EQ(b.RecentBps(1000000), 80000);
    // Half a second on, the first five are past the second.
    EXPECT_EQ(b.RecentBps(1550000), 40000);
    EXPECT_EQ(b.RecentBps(3000000), 0);
}

} // namespace
