#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "soundreceivestream.h"

namespace {

using kortc::AudioJitterBuffer;
using kortc::SoundReceiveStream;

constexpr int64_t kFrame = AudioJitterBuffer::kFrameUs;

TEST(SoundReceiveStreamTest, PacketsThatNeverCameAreCountedOnceAcrossTheWrap)
{
    const struct {
        const char* name;
        std::vector<uint32_t> sequences;
        std::vector<uint64_t> lost; // told for each packet
    } cases[] = {
        {"in order", {7, 8, 9}, {0, 0, 0}},
        {"two missing", {7, 10, 11}, {0, 2, 0}},
        {"late after the gap: not counted back", {7, 9, 8, 10}, {0, 1, 0, 0}},
        {"a repeat", {7, 7, 8}, {0, 0, 0}},
        {"across the wrap", {0xfffffffeu, 0xffffffffu, 1u}, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        SoundReceiveStream stream;
        uint64_t total = 0;
        for (size_t i = 0; i < c.sequences.size(); ++i) {
            EXPECT_EQ(stream.Put(c.sequences[i], int64_t(i) * kFrame, {1, 2, 3}, 0, int64_t(i) * kFrame), c.lost[i])
                << c.name << " packet " << i;
            total += c.lost[i];
        }
        EXPECT_EQ(stream.Totals().lost, total) << c.name;
        EXPECT_EQ(stream.Totals().packets, c.sequences.size()) << c.name;
    }
}

TEST(SoundReceiveStreamTest, WhatPlaysIsTheClockOnTheSendersTimeWhileItPlays)
{
    SoundReceiveStream stream;
    constexpr int64_t kOffset = 5000000; // the sender's clock, 5 s ahead of the stream's
    constexpr int64_t kStart = 1000000;
    EXPECT_EQ(stream.Clock(kStart), -1) << "nothing played yet";
    // Packets every 20 ms, each taken out in its turn.
    int64_t now = kStart, played = -1;
    for (uint32_t n = 0; n < 20; ++n, now += kFrame) {
        stream.Put(n, int64_t(n) * kFrame, {uint8_t(n)}, kOffset, now);
        const AudioJitterBuffer::Frame f = stream.Take(now);
        if (f.kind == AudioJitterBuffer::Out::Packet)
            played = f.captureUs;
    }
    ASSERT_GE(played, 0) << "the buffer never played";
    const int64_t last = now - kFrame;
    EXPECT_EQ(stream.Clock(last), played + kOffset);
    // The frame plays on from its take: the clock goes through it, and no
    // further while the next frame is late.
    EXPECT_EQ(stream.Clock(last + 7000), played + kOffset + 7000);
    EXPECT_EQ(stream.Clock(last + SoundReceiveStream::kClockFreshUs - 1), played + kOffset + kFrame);
    // Not taken out for a while (the member muted here): no clock.
    EXPECT_EQ(stream.Clock(last + SoundReceiveStream::kClockFreshUs), -1);
    EXPECT_GE(stream.DelayMs(), int(AudioJitterBuffer::kMinDelayUs / 1000));
    EXPECT_LE(stream.DelayMs(), int(AudioJitterBuffer::kMaxDelayUs / 1000));
    EXPECT_EQ(stream.Totals().frames, 20u);
}

// A system speaker plays what it holds queued first: the sound heard is
// that much older than the frame just taken, and the pictures go by it.
TEST(SoundReceiveStreamTest, SoundASpeakerStillHoldsIsNotTheClockYet)
{
    constexpr int64_t kStart = 1000000, kAhead = 80000;
    SoundReceiveStream queued, direct;
    int64_t now = kStart, played = -1;
    for (uint32_t n = 0; n < 20; ++n, now += kFrame) {
        // A speaker that holds 80 ms, then (the last frame) one that holds nothing.
        const int64_t ahead = n < 19 ? kAhead : 0;
        queued.Put(n, int64_t(n) * kFrame, {uint8_t(n)}, 0, now);
        direct.Put(n, int64_t(n) * kFrame, {uint8_t(n)}, 0, now);
        const AudioJitterBuffer::Frame f = queued.Take(now, ahead);
        direct.Take(now);
        if (f.kind == AudioJitterBuffer::Out::Packet)
            played = f.captureUs;
        if (n == 18) {
            ASSERT_GE(played, 0) << "the buffer never played";
            EXPECT_EQ(queued.Clock(now), played - kAhead);
            EXPECT_EQ(queued.Clock(now + 7000), played - kAhead + 7000);
            EXPECT_EQ(direct.Clock(now + 7000), played + 7000);
        }
    }
    EXPECT_EQ(queued.Clock(now - kFrame), direct.Clock(now - kFrame)) << "nothing held ahead: the frame taken is heard";
}

} // namespace
