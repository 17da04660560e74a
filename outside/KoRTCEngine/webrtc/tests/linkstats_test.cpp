// The interarrival jitter a link reports for each stream it receives.

#include "KoRTCWebRtc/linkstats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <algorithm>
#include <sstream>
#include <string>

using kortc::webrtc::InterarrivalJitter;

namespace {

struct Stream {
    const char* name;
    int rate;                    // RTP clock
    int64_t spacingUs;           // between packets as sent
    uint32_t firstTimestamp;
    int64_t firstArrivalUs;
    std::function<int64_t(int)> lateUs; // packet n's delay beyond the first's
    double expectMs;
};

double Measure(const Stream& s, int packets)
{
    InterarrivalJitter meter(s.rate);
    for (int n = 0; n < packets; ++n) {
        const int64_t sentUs = n * s.spacingUs;
        const uint32_t ts = s.firstTimestamp + uint32_t(sentUs * s.rate / 1000000);
        meter.Add(s.firstArrivalUs + sentUs + s.lateUs(n), ts);
    }
    return meter.Ms();
}

} // namespace

// Each step's delay change, smoothed: a stream whose packets come alternately
// on time and `x` ms late reads about x ms, whatever its clock, wherever its
// timestamps and this end's clock start, and across the timestamps' wrap.
TEST(InterarrivalJitter, ReadsTheDelayChangesInMilliseconds)
{
    const auto alternate = [](int64_t us) { return [us](int n) { return n % 2 ? us : 0; }; };
    const Stream cases[] = {
        {"pictures on time", 90000, 33333, 3650, 5'000'000'000, [](int) { return 0; }, 0.0},
        {"pictures alternately 8 ms late", 90000, 33333, 3650, 5'000'000'000, alternate(8000), 8.0},
        {"sound alternately 4 ms late", 48000, 20000, 0, 5'000'000'000, alternate(4000), 4.0},
        {"a constant delay is no jitter", 48000, 20000, 0, 5'000'000'000, [](int) { return 150000; }, 0.0},
        // The SFU numbers a subscriber's stream from 0 as this end's clock starts:
        // arrival less timestamp sits about zero and crosses it both ways.
        {"pictures' arrival and timestamps side by side", 90000, 33333, 90, 0, alternate(2000), 2.0},
        {"pictures' first arrival just behind its timestamp", 90000, 33333, 3650, 40000, alternate(2000), 2.0},
        {"sound's arrival and timestamps side by side", 48000, 20000, 48, 0, alternate(2000), 2.0},
        {"timestamps wrapping", 90000, 33333, 0xffff0000u, 5'000'000'000, alternate(2000), 2.0},
    };
    for (const Stream& s : cases) {
        const double ms = Measure(s, 400);
        EXPECT_NEAR(ms, s.expectMs, 0.25) << s.name;
    }
}

// A stream started afresh (its timestamps jump by far more than the time
// that passed, or a long silence) starts the measure again: no spike.
TEST(InterarrivalJitter, AStreamStartedAfreshIsNoJitter)
{
    InterarrivalJitter meter(90000);
    int64_t at = 1'000'000;
    uint32_t ts = 1000;
    for (int n = 0; n < 100; ++n, at += 33333, ts += 3000)
        meter.Add(at + (n % 2) * 1000, ts);
    const double before = meter.Ms();
    EXPECT_NEAR(before, 1.0, 0.25);
    ts += 90000u * 3600; // an hour of timestamps in a frame's time
    for (int n = 0; n < 3; ++n, at += 33333, ts += 3000)
        meter.Add(at + (n % 2) * 1000, ts);
    EXPECT_NEAR(meter.Ms(), before, 0.25);
    at += 30'000'000; // half a minute without packets, the timestamps going on
    ts += 90000u * 30;
    meter.Add(at, ts);
    EXPECT_NEAR(meter.Ms(), before, 0.25);
    EXPECT_EQ(InterarrivalJitter(90000).Ms(), 0.0) << "nothing measured yet";
}

// What the buffer did and what arrived, in order: "P5" handed packet 5 on,
// "N5" a lost-packet notice for 5, "A5" packet 5 reached the buffer, "C3"
// the buffer's count of lost packets read as 3 (and the late ones reported).
TEST(LateArrivals, CountsOnlyLostPacketsThatCameAfterAll)
{
    struct Case {
        const char* what;
        const char* script;
        uint64_t late;
    };
    const Case cases[] = {
        {"a second repair of a packet handed on", "P1 P2 P3 A2 A3 A3 C0", 0},
        {"a lost packet that came late, repaired twice", "P1 P2 N3 P4 A3 A3 C1", 1},
        {"packets ahead of the buffer are in time", "P1 A2 A3 P2 P3 C0", 0},
        {"a lost-packet notice before the next packet", "P1 N2 A2 C1", 1},
        {"several told lost at once", "P10 N11 N12 N13 N14 P15 A11 A12 A13 A14 A10 C4", 4},
        {"across the sequence number's wrap", "P65534 N65535 N0 P1 A65535 A0 A1 C2", 2},
        {"nothing handed on yet", "A1 A2 C0", 0},
        {"a window behind the newest is not told", "P1 N2 P3 P1026 A2 C1", 0},
        // The buffer drops what it holds once it holds more than its
        // latency, and never counts such a packet lost.
        {"a copy of a packet held, then dropped", "P1 A2 A3 P3 A2 C3", 0},
        // It passes over a packet before it counts it lost.
        {"passed over and came, not yet counted lost", "P1 P3 A2 C0", 0},
        {"passed over and came, counted lost since", "P1 P3 A2 C0 C1", 1},
        {"more came than were counted lost", "P1 P5 A2 A3 A4 C2", 2},
        {"the count is the notices' only", "P1 N2 P4 A3 C1", 0},
        {"the count beyond the notices", "P1 N2 P4 A3 C2", 1},
        {"came, then told lost", "P1 P3 A2 N2 C1", 1},
        {"told lost, then came", "P1 P3 N2 A2 C1", 1},
        // A packet that reached the buffer as it gave up on it came too late.
        {"came as the buffer gave up on it", "P1 A2 N2 P3 C1", 1},
        {"a notice for one handed on", "P1 P2 N2 A2 C0", 0},
        {"what was reported stays", "P1 P3 A2 C1 N4 C1", 1},
    };
    for (const Case& c : cases) {
        kortc::webrtc::LateArrivals late;
        std::istringstream in(c.script);
        std::string step;
        uint64_t reported = 0;
        while (in >> step) {
            const auto n = std::stoul(step.substr(1));
            if (step[0] == 'C')
                reported = late.Count(late.Read(), n);
            else if (step[0] == 'A')
                late.Arrived(uint16_t(n));
            else
                late.Passed(uint16_t(n), step[0] == 'P');
        }
        EXPECT_EQ(reported, c.late) << c.what << ": " << c.script;
    }
}

// The link reports late packets as a part of the lost ones. Whatever the
// buffer does, over a long run of shuffled output and arrivals, with its
// count read at any time (it holds every notice sent by then, and may hold
// more), the late ones never pass it and never fall.
TEST(LateArrivals, NeverMoreThanTheBufferCountedLost)
{
    for (unsigned seed = 1; seed <= 20; ++seed) {
        kortc::webrtc::LateArrivals late;
        std::mt19937 random(seed);
        uint64_t lost = 0, reported = 0;
        uint16_t next = uint16_t(65000 + seed * 7); // across the wrap
        for (int step = 0; step < 4000; ++step) {
            const uint16_t near = uint16_t(next - 40 + int(random() % 60));
            switch (random() % 5) {
            case 0:
                late.Arrived(near);
                break;
            case 1:
                next = uint16_t(next + 1 + random() % 4); // the ones between passed over
                late.Passed(next, true);
                break;
            case 2:
                late.Passed(near, false);
                break;
            case 3:
                late.Arrived(uint16_t(next - random() % 8));
                break;
            default: {
                const kortc::webrtc::LateArrivals::Tally seen = late.Read();
                lost = std::max(lost, seen.told + random() % 4);
                const uint64_t now = late.Count(seen, lost);
                ASSERT_LE(now, lost) << "seed " << seed << ", step " << step;
                ASSERT_GE(now, reported) << "seed " << seed << ", step " << step;
                ASSERT_GE(now, seen.toldLate) << "seed " << seed << ", step " << step;
                ASSERT_LE(seen.untoldCame, 1024u) << "more waiting than the window holds: seed " << seed;
                reported = now;
                break;
            }
            }
        }
        EXPECT_GT(reported, 0u) << "seed " << seed << ": the run made no late packet to bound";
    }
}
