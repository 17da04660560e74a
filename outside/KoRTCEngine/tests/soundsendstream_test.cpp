#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "audiocodec.h"
#include "soundsendstream.h"

namespace {

using kortc::SoundSendStream;

// 20 ms of a 440 Hz tone at a quarter of full scale, the n-th frame of it.
std::vector<int16_t> Tone(int n)
{
    std::vector<int16_t> frame(kortc::kSoundFrame);
    for (size_t i = 0; i < frame.size(); ++i) {
        const double t = double(size_t(n) * frame.size() + i) / 48000.0;
        frame[i] = int16_t(8192 * std::sin(2 * M_PI * 440 * t));
    }
    return frame;
}

struct Sent {
    std::mutex mu;
    std::vector<std::vector<uint8_t>> packets;
    std::vector<int64_t> times;
    SoundSendStream::Sink Sink()
    {
        return [this](const std::vector<uint8_t>& packet, int64_t captureUs) {
            std::lock_guard<std::mutex> lock(mu);
            packets.push_back(packet);
            times.push_back(captureUs);
            return true;
        };
    }
};

// The codec's own delay, which each packet's time leaves out: its sound
// lies that far behind the frame it was made of.
int64_t CodecDelayUs()
{
    kortc::AudioEncoder encoder;
    return encoder.Open() ? encoder.DelayUs() : -1;
}

TEST(SoundSendStreamTest, EachFrameGoesOutEncodedInOrderWithItsCaptureTime)
{
    const int64_t codecUs = CodecDelayUs();
    ASSERT_GT(codecUs, 0);
    std::vector<std::string> errors;
    SoundSendStream stream(32000, 3020, [&](int, const std::string& e) { errors.push_back(e); });
    Sent sent;
    constexpr int kFrames = 50;
    // Handed over no faster than the stream may fall behind (the sound
    // loop hands one every 20 ms).
    for (int n = 0; n < kFrames; ++n) {
        stream.Send(Tone(n).data(), 1000000 + n * 20000, sent.Sink());
        if ((n + 1) % int(SoundSendStream::kMaxWaiting) == 0)
            stream.Drain();
    }
    stream.Drain();
    ASSERT_EQ(sent.packets.size(), size_t(kFrames));
    uint64_t bytes = 0;
    kortc::AudioDecoder decoder;
    ASSERT_TRUE(decoder.Open());
    double energy = 0;
    for (int n = 0; n < kFrames; ++n) {
        EXPECT_EQ(sent.times[size_t(n)], 1000000 + n * 20000 - codecUs);
        bytes += sent.packets[size_t(n)].size();
        std::vector<int16_t> pcm;
        ASSERT_TRUE(decoder.Decode(sent.packets[size_t(n)].data(), sent.packets[size_t(n)].size(), pcm));
        for (int16_t s : pcm)
            energy += double(s) * s;
    }
    // What was encoded is the tone (not silence): its power, roughly.
    EXPECT_GT(energy / (kFrames * double(kortc::kSoundFrame)), 8192.0 * 8192.0 / 2 / 4);
    const SoundSendStream::Counts counts = stream.Totals();
    EXPECT_EQ(counts.frames, uint64_t(kFrames));
    EXPECT_EQ(counts.packets, uint64_t(kFrames));
    EXPECT_EQ(counts.bytes, bytes);
    EXPECT_EQ(counts.dropped, 0u);
    EXPECT_TRUE(errors.empty());
}

TEST(SoundSendStreamTest, ARoadSlowToTakeAPacketHoldsUpNoFrameAndTheOldestWaitingAreLeftOut)
{
    std::mutex mu;
    std::condition_variable cv;
    bool release = false, holding = false;
    SoundSendStream stream(32000, 3020, {});
    Sent sent;
    const auto held = [&](const std::vector<uint8_t>&, int64_t) {
        std::unique_lock<std::mutex> lock(mu);
        holding = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
        return true;
    };
    stream.Send(Tone(0).data(), 0, held);
    {
        std::unique_lock<std::mutex> lock(mu);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return holding; }));
    }
    // The sound loop goes on handing frames over while the road holds the first.
    constexpr size_t kMore = SoundSendStream::kMaxWaiting + 5;
    for (size_t n = 1; n <= kMore; ++n)
        stream.Send(Tone(int(n)).data(), int64_t(n) * 20000, sent.Sink());
    {
        std::lock_guard<std::mutex> lock(mu);
        EXPECT_FALSE(release) << "every frame was handed over while the road still held one";
        release = true;
        cv.notify_all();
    }
    stream.Drain();
    // The newest went out, in order; the oldest of those waiting were left out.
    ASSERT_EQ(sent.times.size(), SoundSendStream::kMaxWaiting);
    for (size_t i = 0; i < sent.times.size(); ++i)
        EXPECT_EQ(sent.times[i], int64_t(kMore - SoundSendStream::kMaxWaiting + 1 + i) * 20000 - CodecDelayUs());
    EXPECT_EQ(stream.Totals().dropped, kMore - SoundSendStream::kMaxWaiting);
    EXPECT_EQ(stream.Totals().packets, SoundSendStream::kMaxWaiting + 1);
}

} // namespace
