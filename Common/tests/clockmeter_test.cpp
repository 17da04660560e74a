#include "Common/clockmeter.h"
#include "Common/tickcount.h"
#include "Common/overrides.h"

#include <testsupport/fakeclock.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace UtilClockMeter;
using km::test::waitUntil;

namespace {

km::test::FakeClock g_clock(10000);
uint64_t fakeTick() { return g_clock.now(); }

// A fresh pair of clocks over the fake tick for every test.
class Clocks : public testing::Test {
protected:
    void SetUp() override
    {
        Util::Tick::OverrideTickSource(&fakeTick);
        UnInit();
        Init();
    }
    void TearDown() override
    {
        UnInit();
        Util::Tick::OverrideTickSource(nullptr);
    }
    // Moves the fake tick and waits until the sampling thread has seen it.
    void advance(uint64_t ms)
    {
        g_clock.advance(ms);
        const auto want = static_cast<int64_t>(g_clock.now());
        ASSERT_TRUE(waitUntil([&] { return LocalTimeMeter::GetCurrentClock() == want; }));
    }
};

} // namespace

TEST_F(Clocks, ResetStartStopArithmetic)
{
    ServerTimeMeter::Reset(1000);
    EXPECT_EQ(1000, ServerTimeMeter::GetCurrentClock());
    advance(30);
    EXPECT_EQ(1000, ServerTimeMeter::GetCurrentClock()) << "stopped: no time passes";
    EXPECT_EQ(1, ServerTimeMeter::Start());
    advance(50);
    EXPECT_EQ(1050, ServerTimeMeter::GetCurrentClock());
    EXPECT_EQ(1, ServerTimeMeter::Stop());
    advance(100);
    EXPECT_EQ(1050, ServerTimeMeter::GetCurrentClock());
    ServerTimeMeter::Start();
    advance(10);
    EXPECT_EQ(1060, ServerTimeMeter::GetCurrentClock());
}

TEST_F(Clocks, NeverGoesBackAndUniqueValuesIncrease)
{
    ServerTimeMeter::Start();
    ServerTimeMeter::Reset(2000);
    EXPECT_EQ(2000, ServerTimeMeter::GetCurrentClock());
    ServerTimeMeter::Reset(500);
    EXPECT_EQ(2000, ServerTimeMeter::GetCurrentClock()) << "holds at the highest value returned";
    EXPECT_EQ(2001, ServerTimeMeter::GetUniqueClock());
    EXPECT_EQ(2002, ServerTimeMeter::GetUniqueClock());
    EXPECT_GE(ServerTimeMeter::GetCurrentClock(), 2002);
    advance(1600);
    EXPECT_EQ(2100, ServerTimeMeter::GetCurrentClock()) << "the raw clock passed the held value";
    EXPECT_EQ(2101, ServerTimeMeter::GetUniqueClock());
}

TEST_F(Clocks, FirstResetAndRestartAfterUnInit)
{
    ServerTimeMeter::Reset(0);
    ServerTimeMeter::Reset(7);
    ServerTimeMeter::Reset(9);
    EXPECT_EQ(7, ServerTimeMeter::GetFirstResetClock());
    EXPECT_EQ(9, ServerTimeMeter::GetUniqueClock()) << "the raw value when above the last";
    EXPECT_EQ(10, ServerTimeMeter::GetUniqueClock());
    UnInit();
    EXPECT_EQ(1, ServerTimeMeter::GetUniqueClock()) << "a fresh, stopped clock after UnInit";
    EXPECT_EQ(2, ServerTimeMeter::GetUniqueClock());
    EXPECT_EQ(0, ServerTimeMeter::GetFirstResetClock());
}

TEST_F(Clocks, UniqueValuesAcrossThreadsAndUnInitDuringCalls)
{
    std::vector<std::vector<int64_t>> got(4);
    std::vector<std::thread> threads;
    for (auto& v : got)
        threads.emplace_back([&v] {
            for (int i = 0; i < 2000; ++i)
                v.push_back(ServerTimeMeter::GetUniqueClock());
        });
    for (auto& t : threads)
        t.join();
    std::vector<int64_t> all;
    for (const auto& v : got) {
        for (size_t i = 1; i < v.size(); ++i)
            EXPECT_LT(v[i - 1], v[i]);
        all.insert(all.end(), v.begin(), v.end());
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all.end(), std::adjacent_find(all.begin(), all.end())) << "no value handed out twice";

    // Calls racing with UnInit stay safe (each holds the meter it uses).
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop)
            ServerTimeMeter::GetCurrentClock();
    });
    for (int i = 0; i < 20; ++i)
        UnInit();
    stop = true;
    reader.join();
}
