// A received stream's RTP time on its sender's clock: the SFU's reports
// taken, checked against each other and against the frames' arrivals.

#include "KoRTCWebRtc/senderclock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using kortc::webrtc::SenderClock;

namespace {

constexpr int64_t kT0 = 1700000000000000; // some wall-clock time, us
constexpr uint32_t kTicksPerMs = 90;       // video

struct Step {
    enum Kind { Report, Frame } kind;
    uint32_t rtp;
    int64_t atUs;      // the report's sender time, or the frame's arrival
    int64_t expectUs;  // a frame's expected sender time (exact); a report: -1
    bool anchored;     // a report's expected return
    bool contradicted; // after the step
};

struct Case {
    std::string name;
    uint32_t rtp0;
    std::vector<Step> steps;
};

// The stream's RTP time `ms` after rtp0.
uint32_t At(uint32_t rtp0, int64_t ms)
{
    return rtp0 + uint32_t(ms * kTicksPerMs);
}

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    {
        // RTP times crossing 2^32: a frame just past the wrap is 100 ms
        // after the report just before it, not 13 hours before.
        const uint32_t r0 = 0xFFFFFFFFu - 45 * kTicksPerMs;
        cases.push_back({"wraps around", r0,
                         {{Step::Report, r0, kT0, -1, true, false},
                          {Step::Frame, At(r0, 100), kT0 + 140000, kT0 + 100000, false, false},
                          {Step::Report, At(r0, 1000), kT0 + 1000000, -1, false, false},
                          {Step::Frame, At(r0, 1100), kT0 + 1150000, kT0 + 1100000, false, false}}});
    }
    {
        // The SFU anchors the stream afresh 200 ms later (a new
        // subscription): the first report of it is held, the second
        // confirms it and the frames follow the new anchoring.
        const uint32_t r0 = 1234567;
        cases.push_back({"follows a confirmed jump in the SFU's reports", r0,
                         {{Step::Report, r0, kT0, -1, true, false},
                          {Step::Frame, At(r0, 500), kT0 + 560000, kT0 + 500000, false, false},
                          {Step::Report, At(r0, 1000), kT0 + 1200000, -1, false, true},
                          {Step::Frame, At(r0, 1100), kT0 + 1400000, kT0 + 1100000, false, true},
                          {Step::Report, At(r0, 2000), kT0 + 2200000, -1, true, false},
                          {Step::Frame, At(r0, 2100), kT0 + 2400000, kT0 + 2300000, false, false}}});
    }
    {
        // One report 120 ms off and then reports that agree with the old
        // mapping again: the odd one moved nothing.
        const uint32_t r0 = 42;
        cases.push_back({"holds a lone report that contradicts the mapping", r0,
                         {{Step::Report, r0, kT0, -1, true, false},
                          {Step::Report, At(r0, 1000), kT0 + 1120000, -1, false, true},
                          {Step::Frame, At(r0, 1050), kT0 + 1100000, kT0 + 1050000, false, true},
                          {Step::Report, At(r0, 2000), kT0 + 2000000 + 3000, -1, false, false},
                          {Step::Frame, At(r0, 2100), kT0 + 2150000, kT0 + 2100000 + 3000, false, false}}});
    }
    {
        // Anchored 250 ms late (the SFU's first packet of the stream was
        // held back): a frame that arrives before its mapped time pulls the
        // mapping earlier for good, not for itself alone.
        const uint32_t r0 = 900000;
        cases.push_back({"pulls a mapping that runs late earlier by the arrivals", r0,
                         {{Step::Report, r0, kT0 + 250000, -1, true, false},
                          {Step::Frame, At(r0, 100), kT0 + 160000, kT0 + 160000, false, false},
                          {Step::Frame, At(r0, 200), kT0 + 290000, kT0 + 290000 - 30000, false, false},
                          {Step::Frame, At(r0, 300), kT0 + 420000, kT0 + 390000 - 30000, false, false},
                          // An agreeing report keeps what the arrivals taught.
                          {Step::Report, At(r0, 1000), kT0 + 1250000 + 2000, -1, false, false},
                          {Step::Frame, At(r0, 1100), kT0 + 1300000, kT0 + 1100000 + 2000 + 250000 - 190000, false, false}}});
    }
    return cases;
}

TEST(SenderClockTest, MapsReportsAndArrivalsAsTheTableSays)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        SenderClock clock(90000);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step& s = c.steps[i];
            if (s.kind == Step::Report) {
                EXPECT_EQ(clock.Report(s.rtp, s.atUs), s.anchored);
            } else {
                const int64_t got = clock.FrameTime(s.rtp, s.atUs);
                EXPECT_EQ(got, s.expectUs);
                EXPECT_LE(got, s.atUs); // never after its arrival
            }
            EXPECT_EQ(clock.Contradicted(), s.contradicted);
        }
    }
}

TEST(SenderClockTest, AFrameBeforeAnyReportHasNoSenderTime)
{
    SenderClock clock(48000);
    EXPECT_EQ(clock.FrameTime(960, kT0), 0);
    EXPECT_FALSE(clock.Mapped());
    EXPECT_EQ(clock.ShiftAgainst(clock, 0), 0);
}

// A member's pictures anchored late against its sound (both 60 ms on the
// way at best, the pictures perhaps longer for their encoding): the arrivals
// and the least transits together bring the pictures' times to within the
// slack and their real extra time of the truth, never later than it was.
TEST(SenderClockTest, PicturesAnchoredLateComeBackToTheSoundsClock)
{
    constexpr int64_t kSlackUs = 15000;
    struct Row {
        const char* name;
        int64_t pictureAnchorLateUs; // the SFU's anchoring error on the pictures
        int64_t pictureExtraUs;      // what the pictures really take beyond the sound
        int64_t expectErrorUs;       // mapped and shifted time less the true capture
    } rows[] = {
        {"anchored 200 ms late", 200000, 0, kSlackUs},
        {"anchored 200 ms late, encoding 20 ms", 200000, 20000, kSlackUs + 20000},
        {"anchored 40 ms late", 40000, 0, kSlackUs},
        {"anchored right, encoding 20 ms", 0, 20000, 0},
        {"anchored 10 ms late, within the slack", 10000, 0, 10000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SenderClock sound(48000), pictures(90000);
        sound.Report(0, kT0);
        pictures.Report(0, kT0 + row.pictureAnchorLateUs);
        constexpr int64_t kWayUs = 60000;
        for (int ms = 0; ms < 3000; ms += 20) {
            // Jitter on top of the least transit, the same pattern for both.
            const int64_t jitter = (ms * 7919) % 25000;
            EXPECT_EQ(sound.FrameTime(uint32_t(ms * 48), kT0 + ms * 1000 + kWayUs + jitter), kT0 + ms * 1000);
            if (ms % 40 == 0)
                pictures.FrameTime(uint32_t(ms * 90), kT0 + ms * 1000 + kWayUs + row.pictureExtraUs + jitter);
        }
        const int64_t mapped = pictures.FrameTime(3000 * 90, kT0 + 3000000 + kWayUs + row.pictureExtraUs + 24000);
        const int64_t shifted = mapped - pictures.ShiftAgainst(sound, kSlackUs);
        EXPECT_EQ(shifted - (kT0 + 3000000), row.expectErrorUs);
    }
}

} // namespace
