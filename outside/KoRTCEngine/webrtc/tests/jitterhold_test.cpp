// The jitter buffer's hold, from tables of arrivals and departures.

#include "KoRTCWebRtc/jitterhold.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kortc::webrtc::JitterHold;
using kortc::webrtc::KeyFrameWait;

namespace {

struct Event {
    enum Kind { Arrive, GiveUp, Leave } kind;
    uint16_t seq;
    int64_t atMs;
    bool arrived = true; // Leave: what the hold says of it
};

struct Case {
    std::string name;
    std::vector<Event> events;
    double delayMs; // the smoothed hold after them
};

TEST(JitterHold, TheWaitOfPacketsThatCameAndNotOfStandIns)
{
    const std::vector<Case> cases = {
        {"one packet held 50 ms", {{Event::Arrive, 7, 100}, {Event::Leave, 7, 150}}, 5.0},
        {"two held 50 ms", {{Event::Arrive, 7, 100}, {Event::Leave, 7, 150}, {Event::Arrive, 8, 200}, {Event::Leave, 8, 250}},
         0.9 * 5.0 + 5.0},
        // A given-up packet's stand-in leaves with the number of one that never came.
        {"a stand-in counts no wait", {{Event::GiveUp, 9, 100}, {Event::Leave, 9, 400, false}}, 0.0},
        // A stand-in's mark is used once: the real packet later is an arrival.
        {"the mark goes with the stand-in",
         {{Event::GiveUp, 9, 100}, {Event::Leave, 9, 100, false}, {Event::Arrive, 9, 200}, {Event::Leave, 9, 220}}, 2.0},
        // Numbers 1024 apart share a slot: the newer arrival counts.
        {"slots wrap", {{Event::Arrive, 5, 0}, {Event::Arrive, 1029, 90}, {Event::Leave, 1029, 100}}, 1.0},
        // A departure before its arrival or absurdly late is no wait.
        {"a slot from another time is ignored", {{Event::Arrive, 3, 100}, {Event::Leave, 3, 100 + 20000}}, 0.0},
        {"never arrived: no wait", {{Event::Leave, 11, 500}}, 0.0},
        {"sequence wrap",
         {{Event::Arrive, 65535, 1000}, {Event::Arrive, 0, 1010}, {Event::Leave, 65535, 1030}, {Event::Leave, 0, 1040}},
         0.9 * 3.0 + 3.0},
    };
    for (const Case& c : cases) {
        JitterHold h;
        for (const Event& e : c.events) {
            if (e.kind == Event::Arrive)
                h.Arrived(e.seq, e.atMs * 1000);
            else if (e.kind == Event::GiveUp)
                h.GivenUp(e.seq);
            else
                EXPECT_EQ(h.Left(e.seq, e.atMs * 1000), e.arrived) << c.name << ", seq " << e.seq;
        }
        EXPECT_NEAR(h.DelayMs(), c.delayMs, 1e-9) << c.name;
    }
}

// The buffer's wait for a missing packet as packets come in: the link's
// 300 ms, 600 ms while a key frame is not yet whole.
struct Packet {
    uint16_t seq;
    uint32_t timestamp;
    bool keyStart;
    bool marker;
    int64_t atMs;
    int64_t waitMs; // the wait from then on
};

TEST(KeyFrameWait, AKeyFrameIsWaitedForLongerUntilItIsWhole)
{
    const std::vector<std::pair<std::string, std::vector<Packet>>> cases = {
        {"pictures other than key frames: the link's wait",
         {{1, 100, false, false, 0, 300}, {2, 100, false, true, 5, 300}, {3, 200, false, true, 40, 300}}},
        {"a key frame in order: longer until its last packet",
         {{10, 900, true, false, 0, 600}, {11, 900, false, false, 10, 600}, {12, 900, false, true, 20, 300},
          {13, 1000, false, true, 40, 300}}},
        // Seen after a stall: the tail came 340 ms after the first packet,
        // past the link's wait, while a packet in it was still missing.
        {"a key frame's tail past the link's wait, a packet missing",
         {{20, 900, true, false, 0, 600}, {22, 900, false, false, 200, 600}, {23, 900, false, true, 340, 600},
          {21, 900, false, false, 420, 600}}},
        // The pictures behind it came as late: given up the moment the wait
        // went back, they broke the chain again. Within half the link's
        // wait of their pictures' time (90 ticks a millisecond), it goes back.
        {"the pictures behind a late key frame are waited for too, until they come in time",
         {{20, 900, true, false, 0, 600}, {21, 900, false, true, 450, 600}, {22, 900 + 90 * 33, false, true, 460, 600},
          {23, 900 + 90 * 66, false, true, 470, 600}, {24, 900 + 90 * 330, false, true, 490, 600}, {25, 900 + 90 * 400, false, true, 500, 300},
          {26, 900 + 90 * 433, false, true, 530, 300}}},
        {"not whole, in time or not: the longer wait",
         {{20, 900, true, false, 0, 600}, {22, 900, false, true, 10, 600}, {23, 900 + 90 * 33, false, true, 40, 600}}},
        {"its own wait over: the link's wait, a late repair changes nothing",
         {{30, 900, true, false, 0, 600}, {32, 900, false, true, 100, 600}, {33, 1000, false, true, 599, 600},
          {34, 1000, false, true, 600, 300}, {31, 900, false, false, 650, 300}}},
        {"whole but its pictures still late at its own wait's end: the link's wait",
         {{30, 900, true, false, 0, 600}, {31, 900, false, true, 400, 600}, {32, 900 + 90 * 33, false, true, 600, 300}}},
        // Repairs of packets that came (asked for too early) are no new packets.
        {"a packet twice does not fill a gap",
         {{40, 900, true, false, 0, 600}, {41, 900, false, false, 10, 600}, {41, 900, false, false, 60, 600},
          {43, 900, false, true, 70, 600}}},
        {"the first packet last (a repair): whole at once",
         {{51, 900, false, false, 0, 300}, {52, 900, false, true, 10, 300}, {50, 900, true, false, 80, 300}}},
        {"a newer key frame starts over",
         {{60, 900, true, false, 0, 600}, {62, 900, false, true, 20, 600}, {70, 1800, true, false, 200, 600},
          {71, 1800, false, true, 210, 300}}},
        {"sequence wrap", {{65535, 900, true, false, 0, 600}, {0, 900, false, false, 10, 600}, {1, 900, false, true, 20, 300}}},
        // A marker from another picture in the key frame's place is not its end.
        {"another picture's packet in its place",
         {{80, 900, true, false, 0, 600}, {81, 1000, false, true, 10, 600}}},
    };
    for (const auto& [name, packets] : cases) {
        KeyFrameWait w(300000, 600000);
        for (const Packet& p : packets)
            EXPECT_EQ(w.Arrived(p.seq, p.timestamp, p.keyStart, p.marker, p.atMs * 1000), p.waitMs * 1000)
                << name << ", seq " << p.seq << " at " << p.atMs << " ms";
    }
}

// Packets of one key frame beyond what the slots hold: only its own wait ends it.
TEST(KeyFrameWait, AKeyFrameLongerThanTheSlotsWaitsItsOwnWait)
{
    KeyFrameWait w(300000, 600000);
    const uint16_t count = uint16_t(KeyFrameWait::kSlots + 10);
    for (uint16_t i = 0; i < count; ++i)
        ASSERT_EQ(w.Arrived(uint16_t(100 + i), 900, i == 0, i + 1 == count, int64_t(i) * 100), 600000) << i;
    EXPECT_EQ(w.Arrived(uint16_t(100 + count), 1000, false, true, 600000), 300000);
}

// A link's wait longer than the key frame's: never shortened.
TEST(KeyFrameWait, NeverShorterThanTheLinksWait)
{
    KeyFrameWait w(800000, 600000);
    EXPECT_EQ(w.Arrived(1, 900, true, false, 0), 800000);
}

} // namespace
