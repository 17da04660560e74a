// Lip sync the other way: pictures that come later than their sound hold
// the sound back to meet them, up to a bound, and let it go as they catch up.
#include "jitterbuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using kortc::AudioJitterBuffer;
using kortc::PictureScheduler;

constexpr int64_t kFrame = AudioJitterBuffer::kFrameUs;

struct HoldRun {
    std::vector<int64_t> behindAt;    // when each picture was shown
    std::vector<int64_t> behind;      // and how far behind the sound
    std::vector<int64_t> soundDelay;  // now - capture of each sound packet played
    std::vector<int64_t> soundAt;
    int64_t hold = 0;                 // the buffer's hold at the end
};

// Sound: a packet every 20 ms, 5 ms on the way. Pictures: 15 a second,
// `pictureLate(t)` more on the way than the sound. Every 5 ms the pictures
// due are shown by the sound's clock, and the scheduler's word on the hold
// goes to the buffer.
template <typename Late>
HoldRun RunHold(int seconds, Late pictureLate)
{
    AudioJitterBuffer jb;
    PictureScheduler<int> ps;
    HoldRun run;
    const int64_t endUs = int64_t(seconds) * 1000000;
    uint32_t nextSound = 0;
    int64_t nextPicture = 0;
    std::vector<std::pair<int64_t, int64_t>> pictures; // arrival, capture
    for (int64_t now = 0; now < endUs; now += 5000) {
        while (int64_t(nextSound) * kFrame + 5000 <= now) {
            jb.Put(nextSound, int64_t(nextSound) * kFrame, {1}, int64_t(nextSound) * kFrame + 5000);
            ++nextSound;
        }
        for (; nextPicture <= now; nextPicture += 66667)
            pictures.push_back({nextPicture + 5000 + pictureLate(nextPicture), nextPicture});
        for (auto it = pictures.begin(); it != pictures.end();)
            if (it->first <= now) {
                ps.Push(0, it->second, it->first);
                it = pictures.erase(it);
            } else {
                ++it;
            }
        if (now % kFrame == 0 && jb.Get(now).kind == AudioJitterBuffer::Out::Packet) {
            run.soundAt.push_back(now);
            run.soundDelay.push_back(now - jb.PlayoutCaptureUs());
        }
        const int64_t clock = jb.PlayoutCaptureUs();
        int shown = 0;
        while (ps.TakeDue(now, clock, shown)) {
            run.behindAt.push_back(now);
            run.behind.push_back(clock - ps.LastShownUs());
        }
        jb.SetHoldUs(ps.SoundHoldUs());
    }
    run.hold = jb.HoldUs();
    return run;
}

int64_t WorstAfter(const std::vector<int64_t>& at, const std::vector<int64_t>& v, int64_t fromUs, int64_t toUs = INT64_MAX)
{
    int64_t worst = INT64_MIN;
    for (size_t i = 0; i < at.size(); ++i)
        if (at[i] >= fromUs && at[i] < toUs)
            worst = std::max(worst, v[i]);
    return worst;
}

TEST(SoundHold, PicturesLateByMoreThanTheBoundPullTheSoundUpToItsLimit)
{
    struct Case {
        const char* name;
        int64_t lateUs;          // the pictures, more on the way than their sound
        int64_t mostBehindUs;    // after 4 s, the most a picture shown lies behind the sound
        int64_t leastHold, mostHold;
    } cases[] = {
        {"on time: nothing held", 0, 25000, 0, 0},
        {"60 ms late: within the bound, nothing held", 60000, 80000, 0, 0},
        {"200 ms late: the sound meets them", 200000, 80000, 100000, 220000},
        {"250 ms late", 250000, 80000, 150000, 270000},
        {"500 ms late: held the most, no further", 500000, 500000 - AudioJitterBuffer::kMaxHoldUs + 20000,
         AudioJitterBuffer::kMaxHoldUs, AudioJitterBuffer::kMaxHoldUs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HoldRun r = RunHold(10, [&](int64_t) { return c.lateUs; });
        ASSERT_FALSE(r.behind.empty());
        EXPECT_LE(WorstAfter(r.behindAt, r.behind, 4000000), c.mostBehindUs);
        EXPECT_GE(r.hold, c.leastHold);
        EXPECT_LE(r.hold, c.mostHold);
    }
}

TEST(SoundHold, TheHoldGoesAsThePicturesCatchUp)
{
    // 200 ms late for 6 s, then on time.
    const HoldRun r = RunHold(16, [](int64_t t) { return t < 6000000 ? 200000 : 0; });
    const int64_t before = WorstAfter(r.soundAt, r.soundDelay, 0, 1000000);
    EXPECT_GE(WorstAfter(r.soundAt, r.soundDelay, 4000000, 6000000), before + 100000) << "the sound was not held";
    EXPECT_EQ(r.hold, 0);
    EXPECT_LE(WorstAfter(r.soundAt, r.soundDelay, 12000000), before + 20000) << "the hold stayed after the pictures caught up";
    EXPECT_LE(WorstAfter(r.behindAt, r.behind, 12000000), 80000);
}

} // namespace
