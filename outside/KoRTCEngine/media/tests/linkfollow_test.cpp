// The sound buffer's delay on a link whose queue now and then spikes (a
// probe into a capped uplink) and then goes calm again, with the pauses of
// speech between talk spurts (a pause frame every 400 ms).
#include "jitterbuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

using kortc::AudioJitterBuffer;

constexpr int64_t kFrame = AudioJitterBuffer::kFrameUs;

struct Spikes {
    const char* name;
    int64_t peakUs;      // the queue's most in a spike
    int everyFrames;     // from one spike to the next
    int drainFrames;     // a spike's fall
    int talkFrames;      // a talk spurt (0: talk all along)
    int pauseFrames;     // then a pause, one frame sent in 20
    int64_t lateUs;      // the most a packet plays later than before the spikes while they come
};

// Frame i is captured at i * 20 ms; whether it is sent, and its transit.
struct Series {
    std::vector<std::pair<int64_t, uint32_t>> arrivals; // arrival, number; in arrival order
};

Series MakeSeries(const Spikes& c, int frames, int spikesFrom, int spikesTo)
{
    Series s;
    for (int i = 0; i < frames; ++i) {
        if (c.talkFrames > 0) {
            const int k = i % (c.talkFrames + c.pauseFrames);
            if (k >= c.talkFrames && (k - c.talkFrames) % 20 != 0)
                continue; // silent in the pause
        }
        int64_t transit = 5000 + (i * 7919 % 3000); // the link's own few ms
        if (i >= spikesFrom && i < spikesTo) {
            const int k = (i - spikesFrom) % c.everyFrames;
            if (k < 3)
                transit += c.peakUs * (k + 1) / 3;
            else if (k < 3 + c.drainFrames)
                transit += c.peakUs - c.peakUs * (k - 2) / c.drainFrames;
        }
        s.arrivals.push_back({int64_t(i) * kFrame + transit, uint32_t(i)});
    }
    std::stable_sort(s.arrivals.begin(), s.arrivals.end());
    return s;
}

// Spikes for 20 s, then 10 s calm: within 3 s of the calm the target is the
// least again, and every talk spurt that starts later plays at the delay of
// before the spikes; while they came, no packet played more than 150 ms
// later than before them (more only what a spike itself held). (The delay was learnt over the last hundred
// packets: with speech's pauses those spanned ten seconds and more, and
// each spurt after a spike started up to 80 ms late for as long.)
TEST(AudioJitterBufferSpikes, TheTargetRisesOnASpikeAndFallsBackSoonAfterTheSpikesStop)
{
    const int frames = 1750, spikesFrom = 250, spikesTo = 1250;
    // A packet the spike held 200 ms plays at least that late if it plays at all.
    for (const Spikes& c : {Spikes{"100 ms spikes every 2.5 s, speech with pauses", 100000, 125, 10, 60, 40, 150000},
                            Spikes{"80 ms spikes every 3 s, speech with long pauses", 80000, 150, 8, 30, 200, 150000},
                            Spikes{"100 ms spikes every 1.2 s, talk all along", 100000, 60, 10, 0, 0, 150000},
                            Spikes{"200 ms spikes every 4 s, speech with pauses", 200000, 200, 20, 80, 60, 280000}}) {
        SCOPED_TRACE(c.name);
        const Series s = MakeSeries(c, frames, spikesFrom, spikesTo);
        AudioJitterBuffer jb;
        size_t next = 0;
        int64_t before = -1;          // the delay a packet played at before the spikes (least)
        int64_t worstDuring = 0;      // after the first spike's own 2 s
        int64_t worstAfter = 0;       // from 3 s into the calm
        int64_t targetAfter = 0;      // from 3 s into the calm
        bool risen = false;
        const int64_t calmAt = int64_t(spikesTo) * kFrame;
        for (int n = 0; n < frames + 50; ++n) {
            const int64_t now = 3000 + int64_t(n) * kFrame;
            for (; next < s.arrivals.size() && s.arrivals[next].first <= now; ++next)
                jb.Put(s.arrivals[next].second, int64_t(s.arrivals[next].second) * kFrame, {1}, s.arrivals[next].first);
            const auto f = jb.Get(now);
            if (now > int64_t(spikesFrom) * kFrame && now < calmAt && jb.TargetDelayUs() > AudioJitterBuffer::kMinDelayUs + 20000)
                risen = true;
            if (now >= calmAt + 3000000)
                targetAfter = std::max(targetAfter, jb.TargetDelayUs());
            if (f.kind != AudioJitterBuffer::Out::Packet)
                continue;
            const int64_t delay = now - jb.PlayoutCaptureUs();
            if (now < int64_t(spikesFrom) * kFrame)
                before = before < 0 ? delay : std::min(before, delay);
            else if (now < calmAt && now > int64_t(spikesFrom) * kFrame + 2000000)
                worstDuring = std::max(worstDuring, delay);
            else if (now >= calmAt + 3000000)
                worstAfter = std::max(worstAfter, delay);
        }
        ASSERT_GT(before, 0);
        EXPECT_TRUE(risen) << "a spike did not raise the target";
        EXPECT_EQ(targetAfter, AudioJitterBuffer::kMinDelayUs) << "the target stayed up 3 s into the calm";
        EXPECT_LE(worstAfter - before, 20000) << "the sound stayed " << (worstAfter - before) / 1000
                                              << " ms later than before the spikes";
        EXPECT_LE(worstDuring - before, c.lateUs) << "while the spikes came the sound was "
                                                << (worstDuring - before) / 1000 << " ms late";
    }
}

} // namespace
