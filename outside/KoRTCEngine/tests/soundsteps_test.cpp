#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <testsupport/temphome.h>

#include "soundsteps.h"

namespace {

using kortc::CaptureStep;
using kortc::kSoundFrame;
using kortc::SoundWish;

const kortc::SoundErrorCodes kCodes{1, 2, 3, 4, 5, 6};

struct Errors {
    std::vector<int> codes;
    kortc::SoundError Fn()
    {
        return [this](int code, const std::string&) { codes.push_back(code); };
    }
};

SoundWish WithMic(const std::string& id, int level)
{
    SoundWish w;
    w.capturing = true;
    w.haveMic = !id.empty();
    w.mic.id = id;
    w.mic.name = id;
    w.micLevel = level;
    if (!id.empty())
        w.micIds = {id};
    return w;
}

int Peak(const std::vector<int16_t>& v)
{
    int peak = 0;
    for (int16_t s : v)
        peak = std::max(peak, std::abs(int(s)));
    return peak;
}

// The capture step over a run of frames: each row's wishes one after
// another, the errors reported (once per change, not per frame) and what
// the microphone gave in the last frame.
TEST(SoundSteps, TheCaptureFollowsTheWishesAndReportsEachFaultOnce)
{
    struct Case {
        const char* name;
        std::vector<SoundWish> frames;
        std::vector<int> errors;
        bool captures; // the last frame has something to send
        int peakAtLeast, peakAtMost;
    };
    SoundWish off = WithMic("m", 50);
    off.capturing = false;
    SoundWish gone = WithMic("n", 50);
    gone.micIds = {"n"}; // "m" left the list
    const Case cases[] = {
        {"a table microphone plays its tone", {WithMic("m", 50), WithMic("m", 50)}, {}, true, 16000, 16500},
        {"no microphone, reported once", {WithMic("", 0), WithMic("", 0), WithMic("", 0)}, {kCodes.microphone}, true, 0,
         0},
        {"the one in use went away", {WithMic("m", 50), gone}, {kCodes.microphoneLost}, true, 16000, 16500},
        {"off: nothing to capture", {WithMic("m", 50), off}, {}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureStep capture(kCodes);
        Errors errors;
        std::vector<int16_t> played(kSoundFrame, 0), near(kSoundFrame, 1);
        bool captures = false;
        for (const SoundWish& w : c.frames) {
            capture.Heard(w, played.data());
            captures = capture.Follow(w, errors.Fn());
            if (captures)
                capture.ReadMicrophone(w.capturing, near.data());
        }
        EXPECT_EQ(errors.codes, c.errors);
        EXPECT_EQ(captures, c.captures);
        if (captures) {
            EXPECT_GE(Peak(near), c.peakAtLeast);
            EXPECT_LE(Peak(near), c.peakAtMost);
        }
    }
}

// The speaker plays the mix at the wished volume, silence without one; a
// file that went away from the table is reported once.
TEST(SoundSteps, TheSpeakerPlaysTheMixAtItsVolume)
{
    km::test::TempDir dir;
    kortc::SpeakerStep speaker(kCodes);
    Errors errors;
    SoundWish w;
    w.haveSpeaker = true;
    w.speaker.id = "s";
    w.speaker.file = dir.file("out.wav");
    w.speakerIds = {"s"};
    w.volume = 50;
    std::vector<int32_t> mix(kSoundFrame, 20000);
    std::vector<int16_t> played(kSoundFrame);
    speaker.Follow(w, errors.Fn());
    speaker.Play(w, mix.data(), played.data(), errors.Fn());
    EXPECT_EQ(Peak(played), 10000);
    SoundWish none;
    none.speakerIds = {};
    speaker.Follow(none, errors.Fn());
    speaker.Follow(none, errors.Fn());
    speaker.Play(none, mix.data(), played.data(), errors.Fn());
    EXPECT_EQ(Peak(played), 0) << "nothing is heard without a speaker";
    EXPECT_EQ(errors.codes, std::vector<int>{kCodes.speaker}) << "the speaker that left the list, once";
}

// The recording's copy only while it runs, at 16 kHz; the encoder gives a
// packet per frame.
TEST(SoundSteps, TheRecordingTakesTheSentSoundOnlyWhileItRuns)
{
    kortc::RecordStep record;
    std::vector<int16_t> send(kSoundFrame, 1000);
    std::vector<size_t> kept;
    const kortc::RecordStep::Keep keep = [&](int64_t, const int16_t*, size_t count) { kept.push_back(count); };
    record.Run(false, 0, send.data(), keep);
    record.Run(true, 20000, send.data(), keep);
    record.Run(true, 40000, send.data(), keep);
    EXPECT_EQ(kept, (std::vector<size_t>{kSoundFrame / 3, kSoundFrame / 3}));

    kortc::EncodeStep encoder(32000, kCodes.encoder);
    Errors errors;
    std::vector<uint8_t> packet;
    ASSERT_TRUE(encoder.Encode(send.data(), packet, errors.Fn()));
    EXPECT_FALSE(packet.empty());
    EXPECT_TRUE(errors.codes.empty());
}

} // namespace
