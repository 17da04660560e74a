#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "linkstatistics.h"

namespace {

using kortc::LinkStatistics;
using Clock = LinkStatistics::Clock;
using std::chrono::milliseconds;

TEST(LinkStatisticsTest, AProbeCountsOnlyOnceTakenAndOnlyItsOwnAnswerEndsIt)
{
    LinkStatistics link(100);
    std::vector<uint32_t> posted;
    bool take = false;
    auto post = [&](uint32_t seq) {
        posted.push_back(seq);
        return take;
    };
    link.Probe(post); // no connection: nothing waits
    take = true;
    link.Probe(post);
    link.Probe(post); // one outstanding: not sent again
    EXPECT_EQ(posted, (std::vector<uint32_t>{1, 1}));
    EXPECT_FALSE(link.Read(Clock::now()).figures) << "no answer yet";

    link.Answered(7, 30, 40); // stale
    EXPECT_FALSE(link.Read(Clock::now()).figures);
    link.Answered(1, 3, 4);
    const LinkStatistics::Reading r = link.Read(Clock::now());
    EXPECT_TRUE(r.figures);
    EXPECT_FALSE(r.lost);
    EXPECT_GE(r.rttMs, 0);
    EXPECT_EQ(r.upLoss, 3);
    EXPECT_EQ(r.downLoss, 4);
    link.Probe(post);
    EXPECT_EQ(posted.back(), 2u) << "answered: the next probe goes";
}

TEST(LinkStatisticsTest, AProbeUnansweredForTenPeriodsIsLost)
{
    LinkStatistics link(100);
    link.Probe([](uint32_t) { return true; });
    const Clock::time_point now = Clock::now();
    EXPECT_FALSE(link.Read(now + milliseconds(900)).figures);
    const LinkStatistics::Reading r = link.Read(now + milliseconds(1100));
    EXPECT_TRUE(r.figures);
    EXPECT_TRUE(r.lost);
    EXPECT_GE(r.waitedMs, 1100);
    link.Reset();
    EXPECT_FALSE(link.Read(now + milliseconds(5000)).figures) << "out of the room no probe waits";
}

TEST(LinkStatisticsTest, APeriodIsTheTimeBetweenItsTakes)
{
    LinkStatistics link(100);
    const Clock::time_point t0 = Clock::now();
    link.RestartPeriod(t0);
    EXPECT_DOUBLE_EQ(link.TakePeriod(t0 + milliseconds(2000)), 2.0);
    EXPECT_DOUBLE_EQ(link.TakePeriod(t0 + milliseconds(2500)), 0.5);
    link.RestartPeriod(t0 + milliseconds(4000));
    EXPECT_DOUBLE_EQ(link.TakePeriod(t0 + milliseconds(4250)), 0.25);
    EXPECT_DOUBLE_EQ(link.TakePeriod(t0 + milliseconds(4250)), 0.001) << "never divided by nothing";
}

TEST(LinkStatisticsTest, TotalsAddUpUntilTheRoomIsLeft)
{
    LinkStatistics link(100);
    uint64_t sent = 0, received = 0;
    link.AddTraffic(100, 10, sent, received);
    link.AddTraffic(50, 5, sent, received);
    EXPECT_EQ(sent, 150u);
    EXPECT_EQ(received, 15u);
    link.SetNetLevel(KoNetQuality_Bad);
    EXPECT_EQ(link.NetLevel(), KoNetQuality_Bad);
    link.Reset();
    link.AddTraffic(1, 2, sent, received);
    EXPECT_EQ(sent, 1u);
    EXPECT_EQ(received, 2u);
    EXPECT_EQ(link.NetLevel(), KoNetQuality_Unknown);
}

TEST(LinkStatisticsTest, TheProcessorsShareIsSinceTheLastReading)
{
    LinkStatistics link(100);
    uint32_t app = 0, system = 0;
    link.CpuSince({10, 100, 1000}, app, system); // the first reading has nothing before it
    EXPECT_EQ(app, 0u);
    EXPECT_EQ(system, 0u);
    link.CpuSince({60, 300, 2000}, app, system);
    EXPECT_EQ(app, 5u);
    EXPECT_EQ(system, 20u);
    link.CpuSince({160, 400, 3000}, app, system);
    EXPECT_EQ(app, 10u);
    EXPECT_EQ(system, 10u);
}

} // namespace
