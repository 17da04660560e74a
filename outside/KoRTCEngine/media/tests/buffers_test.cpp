// The receiver's buffers, on driven clocks.
#include "jitterbuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

using kortc::AudioJitterBuffer;

TEST(AudioJitterBuffer, SteadyArrivalPlaysEveryPacketAfterTheLeastDelay)
{
    AudioJitterBuffer jb;
    int64_t now = 1'000'000;
    const int64_t offset = 777; // the two clocks differ; only differences count
    int played = 0;
    int64_t firstPlayAt = -1;
    for (uint32_t i = 0; i < 100; ++i) {
        jb.Put(i, int64_t(i) * 20000 - offset, {uint8_t(i)}, now);
        const auto f = jb.Get(now);
        if (f.kind == AudioJitterBuffer::Out::Packet) {
            if (firstPlayAt < 0)
                firstPlayAt = now;
            EXPECT_EQ(f.payload, std::vector<uint8_t>{uint8_t(played)});
            EXPECT_EQ(jb.PlayoutCaptureUs(), int64_t(played) * 20000 - offset);
            ++played;
        } else {
            EXPECT_EQ(f.kind, AudioJitterBuffer::Out::Silence) << "nothing is concealed on a steady stream";
        }
        now += 20000;
    }
    EXPECT_EQ(jb.TargetDelayUs(), AudioJitterBuffer::kMinDelayUs);
    EXPECT_EQ(firstPlayAt - 1'000'000, 40000) << "held back 40 ms";
    EXPECT_GE(played, 97);
    EXPECT_EQ(jb.Concealed(), 0u);
    EXPECT_EQ(jb.JitterUs(), 0);
}

// The playback side late for a moment, then catching up (as the sound loop
// does on a busy machine): every packet plays and the delay holds, so the
// speech keeps one lag to what was sent. A held-back excess that lasts is
// still let go, a frame at a time.
TEST(AudioJitterBuffer, APlaybackSideLateForAMomentKeepsTheDelay)
{
    struct Case {
        const char* name;
        int lateGets;  // Gets that come this many frames late, then all at once
        int every;     // frames between such moments
        uint64_t maxLetGo;
    };
    for (const Case& c : {Case{"100 ms late now and then", 5, 150, 0}, Case{"60 ms late often", 3, 40, 0}}) {
        SCOPED_TRACE(c.name);
        AudioJitterBuffer jb;
        int64_t now = 0;
        int played = 0;
        int64_t firstOffset = -1;
        bool offsetHeld = true;
        for (uint32_t i = 0; i < 600; ++i, now += 20000) {
            jb.Put(i, int64_t(i) * 20000, {1}, now);
            if (i % uint32_t(c.every) == uint32_t(c.every - 1) && i > 50) {
                i++; // skip ahead: the loop is late by lateGets frames
                for (int k = 1; k < c.lateGets && i < 600; ++k, ++i) {
                    now += 20000;
                    jb.Put(i, int64_t(i) * 20000, {1}, now);
                }
                now += 20000;
                jb.Put(i, int64_t(i) * 20000, {1}, now);
                for (int k = 0; k <= c.lateGets; ++k) {
                    const auto f = jb.Get(now);
                    played += f.kind == AudioJitterBuffer::Out::Packet;
                }
                continue;
            }
            const auto f = jb.Get(now);
            if (f.kind == AudioJitterBuffer::Out::Packet) {
                ++played;
                // What plays now against when its packet was due here.
                const int64_t delay = now - jb.PlayoutCaptureUs();
                if (firstOffset < 0)
                    firstOffset = delay;
                offsetHeld = offsetHeld && delay == firstOffset;
            }
        }
        EXPECT_LE(jb.Dropped(), c.maxLetGo) << "frames let go";
        EXPECT_TRUE(offsetHeld) << "the sound's delay moved";
        EXPECT_GE(played, 595);
    }
    // A lasting excess (the jitter went away): let go within a few seconds.
    AudioJitterBuffer jb;
    int64_t now = 0;
    for (uint32_t i = 0; i < 10; ++i)
        jb.Put(i, int64_t(i) * 20000, {1}, now); // ten at once: 200 ms held
    for (uint32_t i = 10; i < 400; ++i) {
        now += 20000;
        jb.Put(i, int64_t(i) * 20000, {1}, now);
        jb.Get(now);
    }
    EXPECT_LE(jb.Buffered() * 20000, size_t(jb.TargetDelayUs() + 2 * 20000)) << "the excess was never let go";
    EXPECT_GE(jb.Dropped(), 1u);
}

// The stream's first packets held back on the way and let go together (a
// buffer along the path that waits before it starts): the sound starts at
// the least delay behind the steady packets that follow, and that delay
// holds from the first frame on (before, the crowd played from its oldest,
// late by the crowd, until the excess went 2 s later and moved the speech).
TEST(AudioJitterBuffer, AStartThatComesInACrowdPlaysAtTheTargetFromTheFirstFrame)
{
    for (const int crowd : {1, 4, 16}) {
        SCOPED_TRACE(std::to_string(crowd) + " packets at once");
        AudioJitterBuffer jb;
        const int64_t heldUs = int64_t(crowd - 1) * 20000; // how long the first waited on the way
        int64_t now = 0;
        std::vector<int64_t> delays; // now - capture of each frame played
        for (uint32_t i = 0; i < 300; ++i) {
            const int64_t capture = int64_t(i) * 20000;
            if (int(i) < crowd) {
                jb.Put(i, capture, {1}, heldUs);
                continue;
            }
            now = capture;
            jb.Put(i, capture, {1}, now);
            const auto f = jb.Get(now);
            if (f.kind == AudioJitterBuffer::Out::Packet)
                delays.push_back(now - jb.PlayoutCaptureUs());
            else
                EXPECT_EQ(f.kind, AudioJitterBuffer::Out::Silence) << "at " << i;
        }
        ASSERT_GT(delays.size(), 250u);
        EXPECT_LE(delays.front(), AudioJitterBuffer::kMinDelayUs + 20000) << "started late by the crowd";
        EXPECT_EQ(*std::min_element(delays.begin(), delays.end()), *std::max_element(delays.begin(), delays.end()))
            << "the delay moved during the run";
        EXPECT_EQ(jb.Concealed(), 0u);
    }
}

TEST(AudioJitterBuffer, JitterRaisesTheDelayWithinItsBounds)
{
    for (const int64_t spread : {30000, 70000, 400000}) {
        AudioJitterBuffer jb;
        std::mt19937 rng(3);
        std::uniform_int_distribution<int64_t> late(0, spread);
        std::vector<std::pair<int64_t, uint32_t>> arrivals;
        for (uint32_t i = 0; i < 300; ++i)
            arrivals.push_back({int64_t(i) * 20000 + late(rng), i});
        std::sort(arrivals.begin(), arrivals.end());
        size_t next = 0;
        uint64_t packets = 0;
        for (int64_t now = 0; now < 300 * 20000; now += 20000) {
            while (next < arrivals.size() && arrivals[next].first <= now) {
                jb.Put(arrivals[next].second, int64_t(arrivals[next].second) * 20000, {1}, arrivals[next].first);
                ++next;
            }
            packets += jb.Get(now).kind == AudioJitterBuffer::Out::Packet;
        }
        EXPECT_GE(jb.TargetDelayUs(), std::min<int64_t>(spread * 9 / 10, AudioJitterBuffer::kMaxDelayUs)) << spread;
        EXPECT_LE(jb.TargetDelayUs(), AudioJitterBuffer::kMaxDelayUs) << spread;
        EXPECT_GT(jb.JitterUs(), 0);
        if (spread <= 70000) {
            EXPECT_LE(jb.Concealed() + jb.Late(), 15u) << "the delay covers the jitter: " << spread;
            EXPECT_GT(packets, 280u) << spread;
        } else {
            // Jitter beyond the largest delay: what comes later than that is
            // concealed instead of delaying everything.
            EXPECT_GT(jb.Concealed(), 0u);
            EXPECT_GT(packets, 100u);
        }
    }
}

TEST(AudioJitterBuffer, LossIsConcealedLateAndDuplicatePacketsAreDropped)
{
    AudioJitterBuffer jb;
    int64_t now = 0;
    std::vector<AudioJitterBuffer::Frame> played;
    for (uint32_t i = 0; i < 20; ++i) {
        if (i != 8)
            jb.Put(i, int64_t(i) * 20000, {uint8_t(i)}, now);
        if (i == 9)
            jb.Put(9, 9 * 20000, {99}, now); // duplicate
        played.push_back(jb.Get(now));
        now += 20000;
    }
    jb.Put(8, 8 * 20000, {8}, now); // far too late now
    EXPECT_EQ(jb.Late(), 1u);
    std::vector<int> order;
    for (const auto& f : played) {
        if (f.kind == AudioJitterBuffer::Out::Packet)
            order.push_back(f.payload[0]);
        else if (f.kind == AudioJitterBuffer::Out::Conceal) {
            order.push_back(-1);
            EXPECT_EQ(f.captureUs, 8 * 20000);
        }
    }
    const std::vector<int> expected = {0, 1, 2, 3, 4, 5, 6, 7, -1, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(jb.Concealed(), 1u);
}

// After whatever broke the flow, the sound plays on within a second: this
// side not taking frames for 1.5 s while packets keep coming (the buffer
// overflows), a burst after 500 ms without packets, a sender whose numbers
// jump far ahead, and the numbers wrapping.
TEST(AudioJitterBuffer, AfterAStallABurstOrAFarJumpTheSoundPlaysOnWithinASecond)
{
    struct Case {
        const char* name;
        int stallGets;       // frames of playback this side misses
        int silentPackets;   // frames no packet comes, then all at once
        uint32_t jump;       // added to the sender's numbers halfway
        uint32_t start;      // the first number
    };
    for (const Case& c : {Case{"this side stalls", 75, 0, 0, 0}, Case{"a burst", 0, 25, 0, 0},
                          Case{"far-ahead numbers", 0, 0, 100000, 0}, Case{"numbers wrap", 0, 0, 0, 0xffffffe0u}}) {
        SCOPED_TRACE(c.name);
        AudioJitterBuffer jb;
        int64_t now = 0;
        uint32_t seq = c.start;
        std::vector<std::pair<uint32_t, int64_t>> late; // a burst's packets, held back
        int lastPlayed = -1;                            // the step whose frame last was a packet
        int firstAfter = -1;                            // the first packet played after the break
        const int breakAt = 100;
        for (int step = 0; step < 300; ++step, now += 20000, ++seq) {
            if (step == breakAt)
                seq += c.jump;
            const bool silent = step >= breakAt && step < breakAt + c.silentPackets;
            if (silent)
                late.push_back({seq, int64_t(step) * 20000});
            else {
                for (const auto& [s, at] : late)
                    jb.Put(s, at, {1}, now);
                late.clear();
                jb.Put(seq, int64_t(step) * 20000, {1}, now);
            }
            if (step >= breakAt && step < breakAt + c.stallGets)
                continue; // this side took no frame
            const AudioJitterBuffer::Frame f = jb.Get(now);
            if (f.kind == AudioJitterBuffer::Out::Packet) {
                lastPlayed = step;
                if (step >= breakAt + std::max(c.stallGets, c.silentPackets) && firstAfter < 0)
                    firstAfter = step;
            }
        }
        const int resumed = breakAt + std::max(c.stallGets, c.silentPackets);
        ASSERT_GE(firstAfter, 0) << "silent from the break on";
        EXPECT_LE(firstAfter - resumed, 50) << "more than a second to play again";
        EXPECT_EQ(lastPlayed, 299) << "the sound did not go on";
        EXPECT_LE(jb.Buffered() * 20000, size_t(AudioJitterBuffer::kMaxDelayUs + 2 * 20000)) << "held back too much";
    }
}

// One stream through the buffer: packet i captured at i * 20 ms arrives
// `transit(i)` later; the playback side steps at `step(n)` for its n-th
// frame. What played, and the delay of each packet played.
struct Played {
    std::vector<int64_t> at, delay; // when each packet played, and now - its capture
    std::vector<std::pair<int64_t, uint64_t>> droppedBy; // at each step, how many were let go so far
    int64_t lastCapture = -1;                            // of the last packet played
    uint64_t dropped = 0, concealed = 0;
};
template <typename Transit, typename Step>
Played RunBuffer(int frames, Transit transit, Step step)
{
    std::vector<std::pair<int64_t, uint32_t>> arrivals;
    for (int i = 0; i < frames; ++i)
        arrivals.push_back({int64_t(i) * 20000 + transit(i), uint32_t(i)});
    std::stable_sort(arrivals.begin(), arrivals.end());
    AudioJitterBuffer jb;
    Played p;
    size_t next = 0;
    for (int n = 0; n < frames + 100; ++n) {
        const int64_t now = step(n);
        for (; next < arrivals.size() && arrivals[next].first <= now; ++next)
            jb.Put(arrivals[next].second, int64_t(arrivals[next].second) * 20000, {1}, arrivals[next].first);
        if (jb.Get(now).kind == AudioJitterBuffer::Out::Packet) {
            p.at.push_back(now);
            p.delay.push_back(now - jb.PlayoutCaptureUs());
            p.lastCapture = jb.PlayoutCaptureUs();
        }
        p.droppedBy.push_back({now, jb.Dropped()});
    }
    p.dropped = jb.Dropped();
    p.concealed = jb.Concealed();
    return p;
}

// A queue along the way that filled and drained again (an uplink that met
// its cap until the sender slowed down; a path whose delay stepped up and
// down): once the packets come on time again, the delay the queue added
// comes off within a second, and only as many frames go as it added (before,
// it stayed for 2 s and more, and as long again for the raised target).
TEST(AudioJitterBuffer, TheDelayAQueueAddedComesOffWithinASecondOfItsEnd)
{
    struct Case {
        const char* name;
        int64_t peakUs;   // the queue's most
        int riseFrames;   // frames while it fills (0: at once)
        int holdFrames;   // then at its most
        int drainFrames;  // then draining (0: at once)
    };
    for (const Case& c : {Case{"filled in 1.1 s, drained in 1 s", 400000, 55, 0, 50},
                          Case{"filled in 0.6 s, drained in 0.6 s", 200000, 30, 0, 30},
                          Case{"a step up of 300 ms for 3 s, then down", 300000, 0, 150, 0}}) {
        SCOPED_TRACE(c.name);
        const int from = 150, peakAt = from + c.riseFrames, drainAt = peakAt + c.holdFrames,
                  end = drainAt + c.drainFrames;
        auto transit = [&](int i) -> int64_t {
            const int64_t base = 5000;
            if (i < from || i >= end)
                return base;
            if (i < peakAt)
                return base + c.peakUs * (i - from) / std::max(1, c.riseFrames);
            if (i < drainAt)
                return base + c.peakUs;
            return base + c.peakUs - c.peakUs * (i - drainAt) / std::max(1, c.drainFrames);
        };
        const Played p = RunBuffer(600, transit, [](int n) { return int64_t(n) * 20000; });
        ASSERT_FALSE(p.delay.empty());
        const int64_t steady = p.delay.front();
        const int64_t endUs = int64_t(end) * 20000 + 5000; // the first packet on time again arrives
        int64_t lastRaised = -1;
        for (size_t k = 0; k < p.at.size(); ++k)
            if (p.delay[k] > steady + 20000)
                lastRaised = p.at[k];
        EXPECT_LE(lastRaised - endUs, 1000000) << "the added delay stayed " << (lastRaised - endUs) / 1000
                                                << " ms after the queue's end";
        EXPECT_EQ(p.delay.back(), steady) << "not back at the delay of before";
        // A few more than the queue added: the start after its rise may find a crowd.
        EXPECT_LE(p.dropped, uint64_t(c.peakUs / 20000 + 5)) << "more let go than the queue added";
        EXPECT_EQ(p.lastCapture, int64_t(599) * 20000) << "the last packet did not play";
    }
}

// A member's sound as it came to a receiver while its sender's uplink met a
// 300 kbit/s cap (tests/data/cappedsound.txt): the queue filled 3 s in, the
// playback ran dry and started again behind it, and the queue drained
// about 4 s later, the sound sharing the link with pictures from then on
// (its transit jumping by up to 150 ms). Played every 20 ms, the delay the
// queue added is gone within 1.5 s of the drain, and no more is concealed
// than its rise and the link's jitter cost (before, the 180 ms stayed until
// the 10th second).
TEST(AudioJitterBuffer, ACappedUplinksQueueComesOffOnceItDrains)
{
    std::ifstream in(std::string(KM_RTC_MEDIA_TEST_DATA) + "/cappedsound.txt");
    ASSERT_TRUE(in.is_open());
    std::vector<std::pair<uint32_t, int64_t>> arrivals; // number, arrival
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        uint32_t seq = 0;
        int64_t at = 0;
        ASSERT_TRUE(fields >> seq >> at) << line;
        arrivals.push_back({seq, at});
    }
    ASSERT_GT(arrivals.size(), 1000u);
    AudioJitterBuffer jb;
    size_t next = 0;
    std::vector<int64_t> worst(21, -1); // each second's longest delay
    int64_t first = -1;
    for (int n = 0; n < 1050; ++n) {
        const int64_t now = 7000 + int64_t(n) * 20000;
        for (; next < arrivals.size() && arrivals[next].second <= now; ++next)
            jb.Put(arrivals[next].first, int64_t(arrivals[next].first) * 20000, {1}, arrivals[next].second);
        if (jb.Get(now).kind != AudioJitterBuffer::Out::Packet)
            continue;
        const int64_t delay = now - jb.PlayoutCaptureUs();
        if (first < 0)
            first = delay;
        worst[size_t(n / 50)] = std::max(worst[size_t(n / 50)], delay - first);
    }
    for (int s = 0; s < 3; ++s)
        EXPECT_LE(worst[size_t(s)], 20000) << "second " << s << ", before the cap";
    EXPECT_GE(worst[4], 150000) << "the queue's rise is in the recording";
    for (int s = 8; s < 13; ++s)
        EXPECT_LE(worst[size_t(s)], 60000) << "second " << s << ": the queue's delay still held, 1.5 s after it drained";
    EXPECT_LE(jb.Concealed(), 100u);
}

// The playback side behind its steps (held up on a busy machine) is no
// queue that drained: what came meanwhile is not let go at once, or every
// hold-up cost a piece of speech (the excess rule lets it go after 2 s).
TEST(AudioJitterBuffer, APlaybackSideBehindItsStepsLetsNothingGoSoon)
{
    struct Case {
        const char* name;
        int64_t heldUpUs; // once, at frame 200; it goes on from there
        int64_t lateUs;   // each step up to this late (the loop keeps its schedule)
    };
    for (const Case& c : {Case{"held up 300 ms once", 300000, 0}, Case{"held up 500 ms once", 500000, 0},
                          Case{"up to 15 ms late each step", 0, 15000},
                          Case{"held up 200 ms, then up to 10 ms late each step", 200000, 10000}}) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(7);
        std::uniform_int_distribution<int64_t> late(0, c.lateUs);
        const Played p = RunBuffer(
            400, [](int) { return int64_t(5000); },
            [&](int n) { return int64_t(n) * 20000 + (n >= 200 ? c.heldUpUs : 0) + late(rng); });
        ASSERT_FALSE(p.at.empty());
        // Nothing goes for at least 1.5 s after the hold-up.
        uint64_t droppedSoon = 0;
        for (const auto& [t, n] : p.droppedBy)
            if (t <= int64_t(200) * 20000 + c.heldUpUs + 1500000)
                droppedSoon = n;
        EXPECT_EQ(droppedSoon, 0u) << "frames let go soon after the hold-up";
        EXPECT_EQ(p.lastCapture, int64_t(399) * 20000) << "the last packet did not play";
        if (c.heldUpUs == 0) {
            EXPECT_EQ(p.dropped, 0u) << "a loop late now and then lost frames";
        }
    }
}

// A frame missing when due comes with the packet after it, when that one is
// here already (its in-band FEC rebuilds the frame), and that packet still
// plays in its own turn; with the next one missing too there is none.
TEST(AudioJitterBuffer, AMissingFrameComesWithTheNextPacketForItsRepair)
{
    AudioJitterBuffer jb;
    int64_t now = 0;
    std::vector<AudioJitterBuffer::Frame> played;
    // 5 lost alone, 11 and 12 lost together.
    for (uint32_t i = 0; i < 20; ++i) {
        if (i != 5 && i != 11 && i != 12)
            jb.Put(i, int64_t(i) * 20000, {uint8_t(i)}, now);
        played.push_back(jb.Get(now));
        now += 20000;
    }
    std::vector<std::pair<int, int>> got; // payload (or -1) and the next packet's (or -1)
    for (const auto& f : played) {
        if (f.kind == AudioJitterBuffer::Out::Packet)
            got.push_back({f.payload[0], -1});
        else if (f.kind == AudioJitterBuffer::Out::Conceal)
            got.push_back({-1, f.next.empty() ? -1 : f.next[0]});
    }
    const std::vector<std::pair<int, int>> expected = {{0, -1},  {1, -1},  {2, -1},  {3, -1},  {4, -1},
                                                       {-1, 6},  {6, -1},  {7, -1},  {8, -1},  {9, -1},
                                                       {10, -1}, {-1, -1}, {-1, 13}, {13, -1}, {14, -1},
                                                       {15, -1}, {16, -1}, {17, -1}};
    EXPECT_EQ(got, expected);
}

TEST(AudioJitterBuffer, ASilentSenderEndsPlaybackAndTheNextPacketStartsAgain)
{
    AudioJitterBuffer jb;
    int64_t now = 0;
    for (uint32_t i = 0; i < 5; ++i) {
        jb.Put(i, int64_t(i) * 20000, {1}, now);
        jb.Get(now);
        now += 20000;
    }
    int conceal = 0;
    for (int i = 0; i < 20; ++i) {
        const auto f = jb.Get(now);
        conceal += f.kind == AudioJitterBuffer::Out::Conceal;
        now += 20000;
    }
    EXPECT_LE(conceal, 11);
    EXPECT_EQ(jb.PlayoutCaptureUs(), -1);
    // The sender talks again (its sequence goes on): held back 40 ms again.
    jb.Put(30, now, {7}, now);
    EXPECT_EQ(jb.Get(now).kind, AudioJitterBuffer::Out::Silence);
    now += 20000;
    jb.Put(31, now, {8}, now);
    EXPECT_EQ(jb.Get(now).kind, AudioJitterBuffer::Out::Silence);
    now += 20000;
    const auto f = jb.Get(now);
    ASSERT_EQ(f.kind, AudioJitterBuffer::Out::Packet);
    EXPECT_EQ(f.payload, std::vector<uint8_t>{7});
}

// Pictures held up together (a repaired packet holds the pictures after
// it) come due at once: each is shown in turn, at least 15 ms after the one
// before, while it is no more than 80 ms behind the sound; the others are
// passed over. The sound clock runs on as the present loop looks every 5 ms.
TEST(PictureScheduler, PicturesThatComeDueTogetherAreShownInTurnWithinTheSyncBound)
{
    struct Case {
        const char* name;
        int together;          // pictures (33 ms apart) let go at once
        int64_t lateUs;        // how far behind the sound the first one is then
        std::vector<int> shown; // in order
    };
    const Case cases[] = {
        {"one late picture", 1, 30000, {0}},
        {"two after a repair", 2, 50000, {0, 1}},
        {"three after a longer wait", 3, 70000, {0, 1, 2}},
        {"a wait past the bound", 4, 140000, {2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kortc::PictureScheduler<int> s;
        const int64_t first = 1'000'000;
        int64_t clock = first + c.lateUs; // the sound's capture time now
        for (int i = 0; i < c.together; ++i)
            s.Push(i, first + int64_t(i) * 33000, clock + 20000);
        std::vector<int> got;
        std::vector<int64_t> behind; // how far behind the sound each was when shown
        std::vector<int64_t> at;
        // The present loop's clock, well past what the sound's hold bounds.
        for (int64_t now = 10'000'000; now < 10'200'000; now += 5000, clock += 5000) {
            int p = -1;
            if (s.TakeDue(now, clock, p)) {
                got.push_back(p);
                behind.push_back(clock - (first + int64_t(p) * 33000));
                at.push_back(now);
            }
        }
        EXPECT_EQ(got, c.shown);
        for (size_t i = 0; i < got.size(); ++i) {
            if (got.size() > 1 || c.together > 1)
                EXPECT_LE(behind[i], kortc::PictureScheduler<int>::kMaxLateUs) << "picture " << got[i];
            if (i > 0)
                EXPECT_GE(at[i] - at[i - 1], kortc::PictureScheduler<int>::kMinSpacingUs);
        }
        EXPECT_EQ(s.Skipped(), uint64_t(c.together) - c.shown.size());
    }
}

TEST(PictureScheduler, PicturesFollowTheAudioClock)
{
    kortc::PictureScheduler<int> s;
    auto capture = [](int i) { return 100000 + int64_t(i) * 66000; };
    for (int i : {0, 1, 2, 4, 3}) // 4 arrives before 3
        s.Push(i, capture(i), 1000000 + capture(i));
    int shown = -1;
    int64_t now = 10'000'000; // the sound's hold bound plays no part here
    EXPECT_FALSE(s.TakeDue(now, 50000, shown)) << "the sound is before the first picture";
    EXPECT_TRUE(s.TakeDue(now += 66000, capture(1) + 20000, shown));
    EXPECT_EQ(shown, 1) << "picture 0, 86 ms behind the sound, is passed over for 1";
    EXPECT_EQ(s.Skipped(), 1u);
    EXPECT_FALSE(s.TakeDue(now += 66000, capture(1) + 20000, shown)) << "nothing new";
    s.Push(0, capture(0), 3000000);
    EXPECT_EQ(s.Held(), 3u) << "older than what is shown: not kept";
    EXPECT_TRUE(s.TakeDue(now += 66000, capture(3), shown));
    EXPECT_EQ(shown, 2) << "in capture order";
    EXPECT_TRUE(s.TakeDue(now += 66000, capture(4), shown));
    EXPECT_EQ(shown, 3) << "66 ms behind the sound, within the bound: shown though 4 is due";
    EXPECT_FALSE(s.TakeDue(now + 5000, capture(4), shown)) << "too soon after the one before";
    EXPECT_TRUE(s.TakeDue(now += 15000, capture(4), shown));
    EXPECT_EQ(shown, 4);

    // Without sound: shown 40 ms after the quickest arrival would allow.
    kortc::PictureScheduler<int> silent;
    silent.Push(7, 500000, 520000);
    EXPECT_FALSE(silent.TakeDue(520000 + 39000, -1, shown));
    EXPECT_TRUE(silent.TakeDue(520000 + 40000, -1, shown));
    EXPECT_EQ(shown, 7);
}

// The sound that plays was held at least 40 ms: a sound clock that reads
// younger than that (a sender's report a few ms off, or the stream's first
// packet late) does not bring a picture before its sound; one that reads
// older is followed as it is.
TEST(PictureScheduler, ASoundClockReadingUnderTheLeastHoldDoesNotBringPicturesForward)
{
    const int64_t hold = kortc::AudioJitterBuffer::kMinDelayUs;
    const struct {
        const char* name;
        int64_t clockAgeUs; // now less the sound clock's reading
        int64_t shownAfterUs; // from the picture's capture
    } cases[] = {
        {"a clock 28 ms behind now", 28000, hold},
        {"a clock at now", 0, hold},
        {"a clock 60 ms behind now", 60000, 60000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kortc::PictureScheduler<int> s;
        const int64_t capture = 5'000'000;
        s.Push(1, capture, capture + 5000);
        int shown = -1;
        int64_t at = -1;
        for (int64_t now = capture + 5000; now < capture + 200000 && at < 0; now += 1000)
            if (s.TakeDue(now, now - c.clockAgeUs, shown))
                at = now;
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(at - capture, c.shownAfterUs);
    }
}

} // namespace
