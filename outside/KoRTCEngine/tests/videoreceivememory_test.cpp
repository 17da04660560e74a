// What a member's incoming pictures keep in memory once the SFU moves their
// camera line from one stream to the other.
#include <gtest/gtest.h>


#include <atomic>
#include <cstdint>
#include <vector>

#include "videocodec.h"
#include "mallocfigures.h"
#include "videoreceivestream.h"

namespace {

using kortc::EncodedVideo;
using kortc::I420Picture;
using kortc::VideoReceiveStream;
using Kind = VideoReceiveStream::Kind;

constexpr int64_t kSecond = 1000000;

// `count` pictures of width x height in a row, the first a key frame.
std::vector<EncodedVideo> Encoded(int count, int width, int height, int64_t firstUs)
{
    kortc::VideoEncoder encoder;
    std::vector<EncodedVideo> out;
    if (!encoder.Open(width, height, 25, 1500))
        return out;
    for (int n = 0; n < count; ++n) {
        I420Picture p;
        p.Allocate(width, height);
        for (size_t i = 0; i < p.data.size(); ++i)
            p.data[i] = uint8_t((i * 7 + size_t(n) * 13) & 0xff);
        std::vector<EncodedVideo> frames;
        if (!encoder.Encode(p, frames))
            return {};
        for (EncodedVideo& e : frames) {
            e.captureUs = firstUs + n * 40000;
            out.push_back(std::move(e));
        }
    }
    return out;
}

using kortc::test::InUse;

struct Stream {
    std::atomic<int64_t> now{10 * kSecond};
    VideoReceiveStream stream{{}, [this] { return now.load(); }};

    // Pushes the pictures and takes every one decoded; their widths.
    std::vector<int> Show(Kind kind, const std::vector<EncodedVideo>& frames, int64_t soundFromUs)
    {
        for (const EncodedVideo& e : frames)
            stream.Push(kind, e.bytes, e.keyFrame, e.captureUs, false);
        stream.Drain();
        std::vector<int> widths;
        I420Picture p;
        for (int64_t sound = soundFromUs; sound <= soundFromUs + 2 * kSecond; sound += 10000) {
            now += 20000;
            if (stream.TakeDue(true, now, sound, p))
                widths.push_back(p.width);
        }
        return widths;
    }
};

TEST(VideoReceiveMemoryTest, TheCameraStreamLeftKeepsNoDecodedPictures)
{
    if (*kortc::test::WhyNoMallocFigures())
        GTEST_SKIP() << kortc::test::WhyNoMallocFigures();
    const std::vector<EncodedVideo> big = Encoded(6, 1280, 720, kSecond);
    const std::vector<EncodedVideo> small = Encoded(6, 320, 180, 2 * kSecond);
    const std::vector<EncodedVideo> bigAgain = Encoded(3, 1280, 720, 3 * kSecond);
    ASSERT_FALSE(big.empty() || small.empty() || bigAgain.empty()) << "pictures not encoded";

    Stream s;
    const size_t before = InUse();
    EXPECT_EQ(s.Show(Kind::Big, big, 900000), std::vector<int>(6, 1280));
    const size_t withBig = InUse();
    // A 720p picture is 1.4 MB: its decoder holds several.
    ASSERT_GT(withBig, before + 3 * I420Picture::Size(1280, 720))
        << "the big stream's decoder holds less than this test reads";

    EXPECT_EQ(s.Show(Kind::Small, small, 1900000), std::vector<int>(6, 320));
    const size_t withSmall = InUse();
    EXPECT_LT(withSmall, before + (withBig - before) / 3)
        << "after the move to the small stream " << (withSmall - before) / 1024 << " KiB are still held, "
        << (withBig - before) / 1024 << " KiB with the big one";

    // Back on the big stream, its pictures come again from its key frame.
    EXPECT_EQ(s.Show(Kind::Big, bigAgain, 2900000), std::vector<int>(3, 1280));
    s.stream.Stop();
}

} // namespace
