#include "KoRTCWebRtc/soundlag.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kortc::webrtc::SoundLag;

// The sound's packets, 20 ms apart, each with its lag; then how long a
// picture waits, asked `askedAfterUs` after the last packet.
TEST(SoundLag, PicturesWaitTheSoundsUsualLagWhileItGoes)
{
    struct Case {
        const char* name;
        std::vector<int64_t> lagsMs;
        int64_t askedAfterUs;
        int64_t waitMs;
    };
    const std::vector<int64_t> steady(40, 62);
    std::vector<int64_t> lateOnes = steady;
    lateOnes[30] = lateOnes[33] = 240; // the sound's loop held up twice
    std::vector<int64_t> changed(40, 20);
    for (size_t i = 25; i < changed.size(); ++i)
        changed[i] = 60; // the processing came on 0.3 s ago
    const Case cases[] = {
        {"no sound yet", {}, 0, 0},
        {"the sound's lag", steady, 0, 62},
        {"a frame or two late are the sound's jitter", lateOnes, 0, 62},
        {"the lag of the last half second", changed, 0, 60},
        {"the sound stopped a second ago", steady, SoundLag::kQuietUs + 1, 0},
        {"a short pause of the sound", steady, 300000, 62},
        {"a lag past what a picture waits", std::vector<int64_t>(40, 400), 0, SoundLag::kMostUs / 1000},
        {"a clock that puts the sound ahead", std::vector<int64_t>(40, -30), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundLag lag;
        int64_t now = 5000000;
        for (int64_t ms : c.lagsMs) {
            lag.Note(ms * 1000, now);
            now += 20000;
        }
        EXPECT_EQ(lag.PictureLagUs(now - 20000 + c.askedAfterUs), c.waitMs * 1000);
    }
}

} // namespace
