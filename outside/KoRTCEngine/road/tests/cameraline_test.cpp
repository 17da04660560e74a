// What a camera line lets through around a switch between a member's big
// and small streams, on real VP8 frames of both.

#include "KoRTCRoad/cameraline.h"
#include "mediasource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kortc::road::CameraLine;
using kortc::road::PictureSize;
using kortc::road::Vp8KeyFrameSize;

namespace {

// A key frame and the delta after it, of a stream at that size.
struct Frames {
    kortc::EncodedVideo key, delta;
};

Frames Encode(int width, int height)
{
    kortc::webrtc::test::VideoSource source;
    std::string error;
    EXPECT_TRUE(source.Open(width, height, 15, 300, &error)) << error;
    Frames f;
    std::vector<kortc::EncodedVideo> out;
    while (f.delta.bytes.empty() && source.Next(out))
        for (const kortc::EncodedVideo& v : out)
            (v.keyFrame && f.key.bytes.empty() ? f.key : f.delta) = v;
    EXPECT_TRUE(f.key.keyFrame);
    EXPECT_FALSE(f.delta.keyFrame);
    return f;
}

CameraLine::Taken Taken(CameraLine& line, const kortc::EncodedVideo& v, int64_t nowMs)
{
    return line.Take(v.keyFrame, v.bytes.data(), v.bytes.size(), nowMs);
}

bool Take(CameraLine& line, const kortc::EncodedVideo& v, int64_t nowMs)
{
    return Taken(line, v, nowMs) != CameraLine::Taken::No;
}

} // namespace

TEST(CameraLine, AKeyFrameGivesItsSize)
{
    const Frames big = Encode(640, 360);
    EXPECT_EQ(Vp8KeyFrameSize(big.key.bytes.data(), big.key.bytes.size()), (PictureSize{640, 360}));
    EXPECT_FALSE(Vp8KeyFrameSize(big.delta.bytes.data(), big.delta.bytes.size()).known());
    EXPECT_FALSE(Vp8KeyFrameSize(big.key.bytes.data(), 9).known()) << "cut short";
    EXPECT_FALSE(Vp8KeyFrameSize(nullptr, 0).known());
}

// Switched from the big stream to the small one: the big stream's frames
// still on their way, its key frame too, are left out; the small stream
// goes on from its own key frame. Taken as the small stream's, the big
// key frame was decoded as a small picture and the small stream's
// pictures after it onto the big one's.
TEST(CameraLine, AfterASwitchOnlyTheNewStreamsKeyFrameStartsIt)
{
    const Frames big = Encode(640, 360), small = Encode(320, 180);
    CameraLine line;
    EXPECT_TRUE(Take(line, big.key, 0));
    EXPECT_TRUE(Take(line, big.delta, 40));
    EXPECT_FALSE(line.Awaiting());

    line.SwitchAsked(100);
    EXPECT_TRUE(line.Awaiting());
    EXPECT_FALSE(Take(line, big.delta, 110)) << "the old stream's last pictures";
    EXPECT_FALSE(Take(line, small.delta, 120)) << "the new stream before its key frame";
    EXPECT_FALSE(Take(line, big.key, 130)) << "the old stream's key frame under the new name";
    EXPECT_FALSE(Take(line, big.key, 140)) << "its second copy";
    EXPECT_TRUE(line.Awaiting());
    EXPECT_EQ(Taken(line, small.key, 200), CameraLine::Taken::NewStream);
    EXPECT_FALSE(line.Awaiting());
    line.SwitchAnswered();
    EXPECT_EQ(Taken(line, small.delta, 240), CameraLine::Taken::Yes);
    EXPECT_EQ(Taken(line, small.key, 280), CameraLine::Taken::Yes) << "no switch asked";

    // And back: the small stream's key frame is now the old one.
    line.SwitchAsked(1000);
    EXPECT_FALSE(Take(line, small.key, 1010));
    EXPECT_EQ(Taken(line, big.key, 1050), CameraLine::Taken::NewStream);
    EXPECT_TRUE(Take(line, big.delta, 1090));
}

// The SFU's answer to a switch comes over the signalling, the new stream
// over the media: on a loaded machine its pictures come first. Each frame
// of the new stream goes under its name until the answer names it (under
// the old stream's, its delta frames were decoded onto the old stream's
// last picture); once the answer is in, the line's own name is right.
TEST(CameraLine, TheNewStreamsFramesGoUnderItsNameUntilTheAnswer)
{
    const Frames big = Encode(640, 360), small = Encode(320, 180);
    struct Step {
        const char* what;
        const kortc::EncodedVideo* frame; // null: the SFU's answer
        CameraLine::Taken want;
    };
    const struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"the answer after the new stream's key frame",
         {{"its key frame", &small.key, CameraLine::Taken::NewStream},
          {"a delta before the answer", &small.delta, CameraLine::Taken::NewStream},
          {"another", &small.delta, CameraLine::Taken::NewStream},
          {"its next key frame", &small.key, CameraLine::Taken::NewStream},
          {"the answer", nullptr, CameraLine::Taken::Yes},
          {"a delta after it", &small.delta, CameraLine::Taken::Yes},
          {"a key frame after it", &small.key, CameraLine::Taken::Yes}}},
        {"the answer before it",
         {{"the old stream's last", &big.delta, CameraLine::Taken::No},
          {"the answer", nullptr, CameraLine::Taken::Yes},
          {"its key frame", &small.key, CameraLine::Taken::NewStream},
          {"a delta", &small.delta, CameraLine::Taken::Yes}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraLine line;
        ASSERT_TRUE(Take(line, big.key, 0));
        line.SwitchAsked(100);
        int64_t now = 110;
        for (const Step& s : c.steps) {
            if (!s.frame) {
                line.SwitchAnswered();
                continue;
            }
            EXPECT_EQ(Taken(line, *s.frame, now += 40), s.want) << s.what;
        }
    }
    // Refused after the new stream's key frame: none of it is named the new stream's.
    CameraLine refused;
    ASSERT_TRUE(Take(refused, big.key, 0));
    refused.SwitchAsked(100);
    EXPECT_EQ(Taken(refused, small.key, 150), CameraLine::Taken::NewStream);
    refused.SwitchRefused();
    EXPECT_EQ(Taken(refused, small.delta, 190), CameraLine::Taken::Yes);
}

// Asked before the line had a key frame, its old stream's size is unknown:
// the first key frame ends the wait, not known to be the new stream's.
TEST(CameraLine, ASwitchBeforeAnyKeyFrameTakesTheFirst)
{
    const Frames big = Encode(640, 360);
    CameraLine line;
    line.SwitchAsked(100);
    EXPECT_FALSE(Take(line, big.delta, 120));
    EXPECT_EQ(Taken(line, big.key, 150), CameraLine::Taken::Yes);
    EXPECT_FALSE(line.Awaiting());
}

TEST(CameraLine, ARefusedSwitchGoesOnWithTheOldStreamsNextKeyFrame)
{
    const Frames big = Encode(640, 360);
    CameraLine line;
    ASSERT_TRUE(Take(line, big.key, 0));
    line.SwitchAsked(100);
    EXPECT_FALSE(Take(line, big.delta, 110)) << "what came while the answer was awaited";
    line.SwitchRefused();
    EXPECT_FALSE(Take(line, big.delta, 150)) << "a picture after missed ones";
    EXPECT_TRUE(Take(line, big.key, 200));
    EXPECT_TRUE(Take(line, big.delta, 240));
}

// Two streams of one size cannot be told apart by it: the wait for a key
// frame of another size ends after a while; a switch asked again before
// its key frame came (back to the stream the line carries) takes any.
TEST(CameraLine, WhereTheSizeTellsNothingTheWaitEnds)
{
    const Frames big = Encode(640, 360), same = Encode(640, 360);
    CameraLine line;
    ASSERT_TRUE(Take(line, big.key, 0));
    line.SwitchAsked(100);
    EXPECT_FALSE(Take(line, same.key, 100 + CameraLine::kSameSizeMs - 1));
    EXPECT_TRUE(Take(line, same.key, 100 + CameraLine::kSameSizeMs));

    CameraLine back;
    ASSERT_TRUE(Take(back, big.key, 0));
    back.SwitchAsked(100);
    back.SwitchAsked(200);
    EXPECT_TRUE(Take(back, big.key, 210));
}
