/*
 * Feeds made-up pictures to VideoSendStream and checks the VP8 frames that come out at the sink
 * passed along with each picture. Send only hands a picture over; encoding and the sink call
 * happen on the stream's own thread. The tests therefore call Drain before they read the collected
 * frames or failure messages, and compare those with the stream's own Totals. What is covered is
 * order and counting, when key frames come, scaling, how refusals are reported, and sinks that
 * block or stop a stream.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "videosendstream.h"

namespace {

using kortc::EncodedVideo;
using kortc::I420Picture;
using kortc::VideoSendStream;

// Ignores its arguments, so a change of size or frame rate in a test never changes the bitrate as
// well.
int FixedKbps(int, int, int) { return 300; }

// A picture whose content moves with `n`, its capture time n ms.
I420Picture Picture(int n, int width = 160, int height = 120)
{
    I420Picture p;
    p.Allocate(width, height);
    // Byte i is (i + 7n) mod 256: picture 0 starts 0, 1, 2 and picture 1 starts 7, 8, 9, so
    // neighbouring pictures always differ.
    for (size_t i = 0; i < p.data.size(); ++i)
        p.data[i] = uint8_t((i + size_t(n) * 7) & 0xff);
    p.captureUs = int64_t(n) * 1000;
    return p;
}

// The size a VP8 key frame carries (bytes 6..9, 14 bits each, little endian).
std::pair<int, int> KeyFrameSize(const EncodedVideo& e)
{
    // Anything but a key frame gives {0, 0}, which is why a case expecting no key frame can expect
    // width 0.
    if (!e.keyFrame || e.bytes.size() < 10)
        return {0, 0};
    // The mask drops the top two bits of each pair, which hold VP8's scaling hint. Bytes a0 00 78
    // 00 read as 160 by 120.
    return {(e.bytes[6] | (e.bytes[7] << 8)) & 0x3fff, (e.bytes[8] | (e.bytes[9] << 8)) & 0x3fff};
}

// What a stream's sink took, in order.
struct Taken {
    // Guards `frames`, which the stream's thread appends to while the test's thread may read.
    std::mutex mu;
    std::vector<EncodedVideo> frames;
    // The returned sink keeps a pointer to this object, so Drain has to come before it goes out of
    // scope.
    VideoSendStream::Sink Sink()
    {
        return [this](const EncodedVideo& e) {
            std::lock_guard<std::mutex> lock(mu);
            frames.push_back(e);
            return true;
        };
    }
    // Returns a copy, so the caller can index it without holding the lock.
    std::vector<EncodedVideo> All()
    {
        std::lock_guard<std::mutex> lock(mu);
        return frames;
    }
};

TEST(VideoSendStreamTest, EveryPictureHandedOverGoesOutInOrderAndIsCounted)
{
    // Declared before the stream, whose callback refers to it, so that it is destroyed after it.
    // It has no lock and is read only after Drain.
    std::vector<std::string> failures;
    VideoSendStream stream(2, FixedKbps, [&](const std::string& e) { failures.push_back(e); });
    Taken taken;
    constexpr int kPictures = 30;
    for (int n = 0; n < kPictures; ++n)
        ASSERT_TRUE(stream.Send(Picture(n), 0, 0, 15, 0, taken.Sink()));
    stream.Drain();
    const std::vector<EncodedVideo> frames = taken.All();
    ASSERT_EQ(frames.size(), size_t(kPictures));
    EXPECT_TRUE(frames.front().keyFrame);
    uint64_t bytes = 0, keys = 0;
    for (int n = 0; n < kPictures; ++n) {
        // The capture time identifies the picture: frame 5 must carry 5000 us, so a dropped or
        // swapped one shows here.
        EXPECT_EQ(frames[size_t(n)].captureUs, int64_t(n) * 1000);
        // Two layers: every other picture is one no other builds on.
        EXPECT_EQ(frames[size_t(n)].temporalLayer, n % 2) << n;
        bytes += frames[size_t(n)].bytes.size();
        // Counted from the frames rather than assumed to be one: the test requires only that the
        // first is a key frame and that Totals agrees.
        keys += frames[size_t(n)].keyFrame ? 1 : 0;
    }
    const VideoSendStream::Counts counts = stream.Totals();
    EXPECT_EQ(counts.pictures, uint64_t(kPictures));
    EXPECT_EQ(counts.frames, uint64_t(kPictures));
    EXPECT_EQ(counts.bytes, bytes);
    EXPECT_EQ(counts.keyFrames, keys);
    EXPECT_EQ(counts.failures, 0u);
    EXPECT_TRUE(failures.empty());
}

TEST(VideoSendStreamTest, TheNextFrameIsAKeyFrameExactlyWhenTheStreamStartsAgain)
{
    struct Case {
        const char* name;
        std::function<void(VideoSendStream&)> between;
        int width; // of the picture after
        bool key;
        int keyWidth; // the size its key frame carries
    };
    const Case cases[] = {
        {"nothing", [](VideoSendStream&) {}, 160, false, 0},
        {"key frame asked", [](VideoSendStream& s) { s.RequestKeyFrame(); }, 160, true, 160},
        {"idle", [](VideoSendStream& s) { s.Idle(); }, 160, true, 160},
        {"restart", [](VideoSendStream& s) { s.Restart(); }, 160, true, 160},
        {"another size", [](VideoSendStream&) {}, 96, true, 96},
    };
    for (const Case& c : cases) {
        // A new stream for each case, so that a key frame owed from one cannot show up in the
        // next.
        VideoSendStream stream(1, FixedKbps, {});
        Taken taken;
        for (int n = 0; n < 3; ++n)
            stream.Send(Picture(n), 0, 0, 15, 0, taken.Sink());
        stream.Drain(); // a key frame asked goes to the next picture encoded
        c.between(stream);
        // The height follows the width at 4:3: 160 gives 120, the size of the first three
        // pictures, while 96 gives 72 and so a new size.
        stream.Send(Picture(3, c.width, c.width * 3 / 4), 0, 0, 15, 0, taken.Sink());
        stream.Drain();
        const std::vector<EncodedVideo> frames = taken.All();
        ASSERT_EQ(frames.size(), 4u) << c.name;
        EXPECT_EQ(frames[3].keyFrame, c.key) << c.name;
        EXPECT_EQ(KeyFrameSize(frames[3]).first, c.keyWidth) << c.name;
    }
}

TEST(VideoSendStreamTest, APictureIsScaledToTheSizeAskedOnTheStreamsThread)
{
    VideoSendStream stream(1, FixedKbps, {});
    Taken taken;
    // The two numbers after the picture are the size asked; the 0, 0 used elsewhere keeps the
    // picture's own.
    stream.Send(Picture(0, 320, 240), 160, 120, 15, 0, taken.Sink());
    // An odd size asked is the even one below it.
    stream.Send(Picture(1, 320, 240), 97, 71, 15, 0, taken.Sink());
    stream.Drain();
    const std::vector<EncodedVideo> frames = taken.All();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(KeyFrameSize(frames[0]), std::make_pair(160, 120));
    // Also shows that the change of size made a second key frame, since a delta frame would read
    // as {0, 0}.
    EXPECT_EQ(KeyFrameSize(frames[1]), std::make_pair(96, 70));
}

TEST(VideoSendStreamTest, ARefusalIsToldOnceUntilTheSizeOrRateChanges)
{
    std::vector<std::string> failures;
    VideoSendStream stream(1, FixedKbps, [&](const std::string& e) { failures.push_back(e); });
    Taken taken;
    // A rate of 0 is one no encoder opens for.
    for (int n = 0; n < 3; ++n)
        stream.Send(Picture(n), 0, 0, 0, 0, taken.Sink());
    stream.Drain();
    // Three pictures were refused for the same reason, yet the callback ran once.
    EXPECT_EQ(failures.size(), 1u);
    EXPECT_TRUE(taken.All().empty());
    // Going from rate 0 to 15 makes the stream try again; the count of failures must stay at one.
    stream.Send(Picture(3), 0, 0, 15, 0, taken.Sink());
    stream.Drain();
    EXPECT_EQ(failures.size(), 1u);
    ASSERT_EQ(taken.All().size(), 1u);
    EXPECT_TRUE(taken.All()[0].keyFrame);
    EXPECT_EQ(stream.Totals().failures, 1u);
}

TEST(VideoSendStreamTest, ASinkThatHoldsItsStreamHoldsNoOtherAndMayStopItsOwn)
{
    std::mutex mu;
    std::condition_variable cv;
    bool release = false, held = false;
    VideoSendStream slow(1, FixedKbps, {}), quick(1, FixedKbps, {});
    const auto holding = [&](const EncodedVideo&) {
        std::unique_lock<std::mutex> lock(mu);
        held = true;
        cv.notify_all();
        // Waiting releases `mu`, which lets the test see `held` and later set `release`. Once that
        // is set, the next call passes straight through.
        cv.wait(lock, [&] { return release; });
        return true;
    };
    ASSERT_TRUE(slow.Send(Picture(0), 0, 0, 15, 0, holding));
    {
        std::unique_lock<std::mutex> lock(mu);
        // The predicate covers a sink that got there before this wait began; the time limit turns
        // a sink that is never called into a failure instead of a hang.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return held; }));
    }
    // One more may wait for the held stream without holding its feeder.
    ASSERT_TRUE(slow.Send(Picture(1), 0, 0, 15, 0, holding));
    Taken taken;
    for (int n = 0; n < 10; ++n)
        quick.Send(Picture(n), 0, 0, 15, 0, taken.Sink());
    quick.Drain();
    EXPECT_EQ(taken.All().size(), 10u);
    // The sink already has the first frame, but a frame counts only once its sink has returned.
    EXPECT_EQ(slow.Totals().frames, 0u);
    // The held sink stops its own stream when let go: the waiting picture
    // is dropped and nothing waits for itself.
    {
        std::lock_guard<std::mutex> lock(mu);
        release = true;
        cv.notify_all();
    }
    VideoSendStream stopping(1, FixedKbps, {});
    Taken after;
    // Stop is called here from the stream's own thread, so it must not wait for that thread to
    // finish. The frame in hand is still taken.
    stopping.Send(Picture(0), 0, 0, 15, 0, [&](const EncodedVideo& e) {
        stopping.Stop();
        return after.Sink()(e);
    });
    // The result is left unchecked because Stop may run before or after this call; refused or
    // dropped, the picture never reaches the sink, so the count is one either way.
    stopping.Send(Picture(1), 0, 0, 15, 0, after.Sink());
    stopping.Drain();
    EXPECT_EQ(after.All().size(), 1u);
    EXPECT_FALSE(stopping.Send(Picture(2), 0, 0, 15, 0, after.Sink()));
    slow.Drain();
    // Both the held picture and the one that waited behind it come through after the release.
    EXPECT_EQ(slow.Totals().frames, 2u);
}

} // namespace
