#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "audiocodec.h"
#include "senttally.h"
#include "soundsendstream.h"
#include "videosendstream.h"

namespace {

using kortc::SentTally;
using kortc::SoundSendStream;
using kortc::VideoSendStream;

constexpr size_t kHeaders = 60; // what the tests' wire adds to each packet or frame

std::vector<int16_t> Tone(int n)
{
    std::vector<int16_t> frame(kortc::kSoundFrame);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = int16_t(6000 * std::sin(2 * M_PI * 300 * double(size_t(n) * frame.size() + i) / 48000.0));
    return frame;
}

// A sink that takes what `take` says and adds up what it took as the wire carries it.
struct Wire {
    std::mutex mu;
    bool take = true;
    uint64_t bytes = 0, frames = 0;
    void Took(size_t size)
    {
        bytes += size + kHeaders;
        ++frames;
    }
    SoundSendStream::Sink Sound()
    {
        return [this](const std::vector<uint8_t>& packet, int64_t) {
            std::lock_guard<std::mutex> lock(mu);
            if (take)
                Took(packet.size());
            return take;
        };
    }
    VideoSendStream::Sink Video()
    {
        return [this](const kortc::EncodedVideo& e) {
            std::lock_guard<std::mutex> lock(mu);
            if (take)
                Took(e.bytes.size());
            return take;
        };
    }
    // What it took since the last call.
    uint64_t TakeBytes()
    {
        std::lock_guard<std::mutex> lock(mu);
        const uint64_t b = bytes;
        bytes = 0;
        return b;
    }
    uint64_t TakeFrames()
    {
        std::lock_guard<std::mutex> lock(mu);
        const uint64_t f = frames;
        frames = 0;
        return f;
    }
};

size_t WithHeaders(size_t bytes) { return bytes + kHeaders; }

void SendSound(SoundSendStream& stream, Wire& wire, int frames, int& n)
{
    for (int i = 0; i < frames; ++i, ++n)
        stream.Send(Tone(n).data(), int64_t(n) * 20000, wire.Sound());
    stream.Drain();
}

TEST(SentTallyTest, APeriodHoldsWhatTheSinksTookSinceTheLastAndALeaverHandsItsRestOn)
{
    SentTally tally;
    Wire wire;
    int n = 0;
    SoundSendStream early(32000, 3020, {}, 0, WithHeaders);
    SendSound(early, wire, 5, n);
    wire.TakeBytes();
    {
        SentTally::Membership counted(tally, early);
        EXPECT_EQ(tally.TakePeriod().soundBytes, 0u) << "what it sent before it joined belongs to no period";

        SendSound(early, wire, 8, n);
        const uint64_t first = wire.TakeBytes();
        ASSERT_GT(first, 8 * kHeaders);
        EXPECT_EQ(tally.TakePeriod().soundBytes, first);
        EXPECT_EQ(tally.TakePeriod().soundBytes, 0u) << "a period is counted once";

        // Refused packets are not sent.
        {
            std::lock_guard<std::mutex> lock(wire.mu);
            wire.take = false;
        }
        SendSound(early, wire, 4, n);
        EXPECT_EQ(tally.TakePeriod().soundBytes, 0u);
        std::lock_guard<std::mutex> lock(wire.mu);
        wire.take = true;
    }
    // It left after sending: the next period still has that.
    {
        SentTally::Membership counted(tally, early);
        SendSound(early, wire, 3, n);
    }
    const uint64_t rest = wire.TakeBytes();
    SendSound(early, wire, 3, n); // after it left: no period's
    wire.TakeBytes();
    const SentTally::Period p = tally.TakePeriod();
    EXPECT_EQ(p.soundBytes, rest);
    EXPECT_EQ(p.videoBytes + p.shareBytes + p.pictures, 0u);
}

TEST(SentTallyTest, EachStreamCountsToItsPartAndOnlyTheBigStreamsFramesArePictures)
{
    SentTally tally;
    Wire big, small, share;
    VideoSendStream bigStream(2, [](int, int, int) { return 300; }, {}, 50, WithHeaders);
    VideoSendStream smallStream(2, [](int, int, int) { return 100; }, {}, 50, WithHeaders);
    VideoSendStream shareStream(1, [](int, int, int) { return 200; }, {}, 50, WithHeaders);
    SentTally::Membership a(tally, SentTally::Part::CameraBig, bigStream);
    SentTally::Membership b(tally, SentTally::Part::CameraSmall, smallStream);
    SentTally::Membership c(tally, SentTally::Part::Share, shareStream);
    for (int i = 0; i < 6; ++i) {
        kortc::I420Picture picture;
        picture.width = 160;
        picture.height = 96;
        picture.data.assign(size_t(160 * 96 * 3 / 2), uint8_t(16 + 10 * i));
        bigStream.Send(picture, 160, 96, 25, 0, big.Video());
        smallStream.Send(picture, 80, 48, 25, 0, small.Video());
        shareStream.Send(picture, 0, 0, 25, 0, share.Video());
    }
    bigStream.Drain();
    smallStream.Drain();
    shareStream.Drain();
    const SentTally::Period p = tally.TakePeriod();
    const uint64_t bigBytes = big.TakeBytes(), smallBytes = small.TakeBytes(), shareBytes = share.TakeBytes();
    ASSERT_GT(bigBytes, 0u);
    ASSERT_GT(smallBytes, 0u);
    ASSERT_GT(shareBytes, 0u);
    EXPECT_EQ(p.videoBytes, bigBytes + smallBytes);
    EXPECT_EQ(p.shareBytes, shareBytes);
    EXPECT_EQ(p.soundBytes, 0u);
    EXPECT_EQ(p.pictures, big.TakeFrames());
    EXPECT_EQ(p.pictures, 6u);
}

} // namespace
