#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "encodedpictures.h"
#include "videocodec.h"
#include "videoreceivestream.h"

namespace {

using kortc::EncodedVideo;
using kortc::I420Picture;
using kortc::VideoReceiveStream;
using Kind = VideoReceiveStream::Kind;

constexpr int64_t kSecond = 1000000;

// `count` pictures of `width` x 96 encoded in a row (the first a key frame),
// the n-th captured at `firstUs` + n * 40 ms.
std::vector<EncodedVideo> Encoded(int count, int width = 128, int64_t firstUs = kSecond)
{
    std::vector<EncodedVideo> out = kortc::test::EncodedPictures(count, width, firstUs);
    EXPECT_FALSE(out.empty()) << "pictures not encoded";
    return out;
}

// A stream over a clock the test sets, with what it told kept.
struct Fixture {
    std::atomic<int64_t> now{10 * kSecond};
    std::mutex mu;
    std::vector<std::string> asked, failures;
    VideoReceiveStream stream{Events(), [this] { return now.load(); }};

    VideoReceiveStream::Events Events()
    {
        VideoReceiveStream::Events e;
        e.askKeyFrame = [this](Kind kind) {
            std::lock_guard<std::mutex> lock(mu);
            asked.push_back(VideoReceiveStream::KindName(kind));
        };
        e.failed = [this](const std::string& error) {
            std::lock_guard<std::mutex> lock(mu);
            failures.push_back(error);
        };
        return e;
    }
    void Push(Kind kind, const EncodedVideo& e, bool referenceLost = false)
    {
        stream.Push(kind, e.bytes, e.keyFrame, e.captureUs, referenceLost);
    }
    size_t Asked()
    {
        stream.Drain();
        std::lock_guard<std::mutex> lock(mu);
        return asked.size();
    }
    size_t Failures()
    {
        stream.Drain();
        std::lock_guard<std::mutex> lock(mu);
        return failures.size();
    }
    // Every picture held, the camera's or the share's: the member's sound
    // played from 0.9 s to 6 s of their clock, 10 ms a step, so that none
    // is so late that it is passed over.
    std::vector<int> Widths(bool camera)
    {
        stream.Drain();
        std::vector<int> widths;
        I420Picture p;
        for (int64_t sound = 900000; sound <= 6 * kSecond; sound += 10000) {
            now += 20000; // more than the least spacing between two pictures
            if (stream.TakeDue(camera, now, sound, p))
                widths.push_back(p.width);
        }
        return widths;
    }
};

TEST(VideoReceiveStreamTest, PicturesWaitForTheMembersSoundAndEachKindKeepsItsOwn)
{
    Fixture f;
    const std::vector<EncodedVideo> camera = Encoded(3), share = Encoded(2, 160);
    for (const EncodedVideo& e : camera)
        f.Push(Kind::Big, e);
    for (const EncodedVideo& e : share)
        f.Push(Kind::Share, e);
    f.stream.Drain();
    I420Picture p;
    // The sound plays what was captured just before the first picture: none is due.
    EXPECT_FALSE(f.stream.TakeDue(true, f.now, kSecond - 1000, p));
    // Then each picture in turn as the sound reaches its capture time.
    for (int n = 0; n < 3; ++n) {
        f.now += 40000;
        ASSERT_TRUE(f.stream.TakeDue(true, f.now, kSecond + n * 40000, p)) << n;
        EXPECT_EQ(p.captureUs, kSecond + n * 40000);
        EXPECT_EQ(p.width, 128);
    }
    EXPECT_EQ(f.Widths(false), (std::vector<int>{160, 160}));
    const VideoReceiveStream::Counts counts = f.stream.Totals();
    EXPECT_EQ(counts.frames, 5u);
    EXPECT_EQ(counts.pictures, 5u);
    EXPECT_EQ(f.Asked(), 0u);
    EXPECT_EQ(f.Failures(), 0u);
}

TEST(VideoReceiveStreamTest, AStreamTakenUpMidwayAsksForAKeyFrameEverySecondUntilOneComes)
{
    Fixture f;
    const std::vector<EncodedVideo> frames = Encoded(6);
    f.Push(Kind::Small, frames[1]);
    f.Push(Kind::Small, frames[2]);
    EXPECT_EQ(f.Asked(), 1u) << "asked once within the second";
    f.now += VideoReceiveStream::kAskAgainUs;
    f.Push(Kind::Small, frames[3]);
    EXPECT_EQ(f.Asked(), 2u);
    {
        std::lock_guard<std::mutex> lock(f.mu);
        EXPECT_EQ(f.asked, (std::vector<std::string>{"small", "small"}));
    }
    EXPECT_TRUE(f.Widths(true).empty()) << "nothing shown before a key frame";
    // The key frame the sender made on request, and what follows it.
    const std::vector<EncodedVideo> again = Encoded(2, 128, 3 * kSecond);
    ASSERT_TRUE(again[0].keyFrame);
    f.Push(Kind::Small, again[0]);
    f.Push(Kind::Small, again[1]);
    EXPECT_EQ(f.Widths(true).size(), 2u);
    EXPECT_EQ(f.Asked(), 2u);
}

TEST(VideoReceiveStreamTest, ALostReferenceOrAnUndecodablePictureAsksAgainAndIsToldOncePerBreak)
{
    Fixture f;
    const std::vector<EncodedVideo> frames = Encoded(4);
    const std::vector<EncodedVideo> fresh = Encoded(1, 128, kSecond + 500000);
    ASSERT_TRUE(fresh[0].keyFrame);
    EncodedVideo garbage;
    garbage.bytes.assign(40, 0x5a);
    garbage.keyFrame = true;
    garbage.captureUs = 2 * kSecond;
    struct Step {
        const char* what;
        EncodedVideo frame;
        bool referenceLost;
        size_t asked, failures, shown; // in all, after the step
    };
    const Step steps[] = {
        {"a key frame", frames[0], false, 0, 0, 1},
        {"a reference lost", frames[2], true, 1, 0, 1},
        // Packets lost before a key frame: it decodes, and no other is asked for.
        {"a key frame after a loss", fresh[0], true, 1, 0, 2},
        {"a picture that cannot be decoded", garbage, false, 2, 1, 2},
        {"another", garbage, false, 3, 1, 2},
    };
    size_t shown = 0;
    for (const Step& s : steps) {
        f.Push(Kind::Big, s.frame, s.referenceLost);
        shown += f.Widths(true).size();
        EXPECT_EQ(f.Asked(), s.asked) << s.what;
        EXPECT_EQ(f.Failures(), s.failures) << s.what;
        EXPECT_EQ(shown, s.shown) << s.what;
    }
    // Decoding again from a key frame, a new break is told again.
    const std::vector<EncodedVideo> again = Encoded(1, 128, 4 * kSecond);
    f.Push(Kind::Big, again[0]);
    EXPECT_EQ(f.Widths(true).size(), 1u);
    f.Push(Kind::Big, garbage);
    EXPECT_EQ(f.Failures(), 2u);
}

// The SFU switches a camera line between the big and the small stream, and
// the road names each frame by the stream it takes it for; around a switch
// a frame can come under the name of the stream it left. Decoded by that
// stream's decoder, it was built onto the last picture from before the
// switch (a stale picture shown, its clip stamp an old one); it waits for
// that stream's key frame instead.
TEST(VideoReceiveStreamTest, AfterTheOtherCameraStreamADecoderStartsAgainFromAKeyFrame)
{
    Fixture f;
    const std::vector<EncodedVideo> before = Encoded(3), small = Encoded(3, 128, 2 * kSecond),
                                    after = Encoded(4, 128, 3 * kSecond);
    for (const EncodedVideo& e : before)
        f.Push(Kind::Big, e);
    EXPECT_EQ(f.Widths(true).size(), 3u);
    for (const EncodedVideo& e : small)
        f.Push(Kind::Small, e);
    EXPECT_EQ(f.Widths(true).size(), 3u) << "the small stream from its key frame";
    EXPECT_EQ(f.Asked(), 0u);
    // Back on the big stream midway: nothing shown, a key frame asked for.
    f.Push(Kind::Big, after[1]);
    f.Push(Kind::Big, after[2]);
    EXPECT_TRUE(f.Widths(true).empty()) << "decoded onto the picture from before the switch";
    ASSERT_EQ(f.Asked(), 1u);
    {
        std::lock_guard<std::mutex> lock(f.mu);
        EXPECT_EQ(f.asked.front(), "big");
    }
    // A switch that starts with the stream's key frame loses nothing.
    f.Push(Kind::Small, small[0]);
    f.Push(Kind::Big, after[0]);
    f.Push(Kind::Big, after[1]);
    EXPECT_EQ(f.Widths(true).size(), 2u);
    EXPECT_EQ(f.Failures(), 0u);
}

TEST(VideoReceiveStreamTest, AHeldStreamHoldsNeitherTheRoadNorAnotherMemberAndStartsAgainFromAKeyFrame)
{
    std::mutex mu;
    std::condition_variable cv;
    bool release = false, holding = false;
    std::atomic<int> asked{0};
    VideoReceiveStream::Events held;
    held.askKeyFrame = [&](Kind) {
        ++asked;
        std::unique_lock<std::mutex> lock(mu);
        holding = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    };
    VideoReceiveStream slow(held);
    const std::vector<EncodedVideo> frames = Encoded(3);
    // Taken up midway: the ask for a key frame holds the stream's thread.
    slow.Push(Kind::Big, frames[1].bytes, false, frames[1].captureUs, false);
    {
        std::unique_lock<std::mutex> lock(mu);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return holding; }));
    }
    // The road goes on handing frames over; past what may wait, they are left out.
    const size_t more = VideoReceiveStream::kMaxWaiting + 5;
    for (size_t i = 0; i < more; ++i)
        slow.Push(Kind::Big, frames[2].bytes, false, frames[2].captureUs, false);
    EXPECT_EQ(slow.Totals().dropped, VideoReceiveStream::kMaxWaiting);
    // Another member's stream decodes meanwhile.
    Fixture other;
    for (const EncodedVideo& e : frames)
        other.Push(Kind::Big, e);
    EXPECT_EQ(other.Widths(true).size(), 3u);
    {
        std::lock_guard<std::mutex> lock(mu);
        release = true;
        cv.notify_all();
    }
    slow.Drain();
    // What was left out broke the chain: the stream asks for a key frame again.
    EXPECT_GE(asked.load(), 2);
    EXPECT_EQ(slow.Totals().frames, more + 1);
}

} // namespace
