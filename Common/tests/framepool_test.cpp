#include "Common/framepool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Writes n frames whose tick is 100 + position (pts = position).
void writeFrames(video_frame_pool_t& pool, int n)
{
    for (int i = 0; i < n; ++i) {
        uint8_t px[4] = {uint8_t(i), 0, 0, 0};
        ASSERT_EQ(1, FillVideoFrame(&pool, FrameFormatBGRA, 1, 1, px, i, 100 + i));
    }
}

} // namespace

TEST(VideoPool, RingRangeAndCursors)
{
    video_frame_pool_t pool(L"ring", 3);
    writeFrames(pool, 5);
    EXPECT_EQ(3u, pool.Filled());
    EXPECT_EQ(4, pool.WritePos());
    video_frame_pool_autolock lock(&pool, nullptr);
    const struct {
        LockAccessMode mode;
        int64_t cursorIn;
        int64_t pts;
        int64_t cursorOut;
    } table[] = {
        {LockReadOldest, 0, 2, 3}, {LockReadOldest, 9, 4, 5}, {LockReadOldest, 3, 3, 4},
        {LockReadNewest, 0, 2, 3}, {LockReadNewest, 9, 4, 5},
    };
    for (const auto& row : table) {
        int64_t cursor = row.cursorIn;
        video_frame_image_t* f = lock.GetFrame(row.mode, &cursor);
        ASSERT_NE(nullptr, f);
        EXPECT_EQ(row.pts, f->pts) << row.cursorIn;
        EXPECT_EQ(row.cursorOut, cursor);
    }
    EXPECT_EQ(2, lock.GetFrame(LockReadOldest, nullptr)->pts);
    EXPECT_EQ(4, lock.GetFrame(LockReadNewest, nullptr)->pts);
    EXPECT_EQ(nullptr, lock.GetFrame(LockCurrent, nullptr)) << "not a video mode";
    EXPECT_EQ(2, pool.SlotOf(2));
    EXPECT_EQ(0, pool.SlotOf(3));
    EXPECT_EQ(1, pool.SlotOf(4));
}

TEST(VideoPool, NearestTickAndSkippedFrames)
{
    video_frame_pool_t pool(L"near", 4);
    const int64_t ticks[] = {90, 110, 300};
    for (int i = 0; i < 3; ++i) {
        uint8_t px[4] = {};
        FillVideoFrame(&pool, FrameFormatBGRA, 1, 1, px, i == 2 ? -1 : i, ticks[i]);
    }
    video_frame_pool_autolock lock(&pool, nullptr);
    int64_t target = 100;
    video_frame_image_t* f = lock.GetFrame(LockReadNearest, &target);
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(110, f->tick) << "a tie goes to the newer frame";
    EXPECT_EQ(100, target);
    target = 1000;
    EXPECT_EQ(110, lock.GetFrame(LockReadNearest, &target)->tick) << "pts -1 is never chosen";
    EXPECT_EQ(nullptr, lock.GetFrame(LockReadNearest, nullptr));
}

TEST(VideoPool, CancelledWriteAndChangeSequence)
{
    video_frame_pool_t pool(L"cancel", 2);
    uint64_t seen = pool.GetChangeSeq();
    {
        int cancel = 7;
        video_frame_pool_autolock lock(&pool, &cancel);
        EXPECT_EQ(0, cancel);
        ASSERT_NE(nullptr, lock.GetFrame(LockWriteNext, nullptr));
        cancel = 1;
    }
    EXPECT_EQ(1, pool.IsEmpty());
    EXPECT_EQ(1, pool.IsChanged(seen));
    EXPECT_EQ(0, pool.IsChanged(seen));
    // A fill that fails withdraws its reservation.
    writeFrames(pool, 1);
    EXPECT_EQ(0, FillVideoFrame(&pool, static_cast<FrameDataFormat>(1), 2, 2, nullptr, 5, 5));
    {
        video_frame_pool_autolock lock(&pool, nullptr);
        EXPECT_EQ(0, lock.GetFrame(LockReadNewest, nullptr)->pts) << "the stale frame is not the newest";
    }
    pool.Reset();
    EXPECT_EQ(1, pool.IsEmpty());
    EXPECT_EQ(1, pool.IsChanged(seen));
}

TEST(VideoFrame, SizesFillAndSwap)
{
    const struct {
        FrameDataFormat f;
        unsigned w, h;
        uint64_t bytes;
    } table[] = {{FrameFormatNone, 5, 4, 0}, {FrameFormatBGRA, 5, 4, 80}, {FrameFormatYUV420, 5, 4, 36},
                 {FrameFormatYUV420, 4, 4, 24}, {FrameFormatYUV420, 4, 3, 20}, {FrameFormatYUV420, 5, 5, 48}};
    for (const auto& row : table)
        EXPECT_EQ(row.bytes, FrameBytes(row.f, row.w, row.h)) << row.f << " " << row.w << "x" << row.h;

    video_frame_image_t frame(L"f");
    std::vector<uint8_t> src(36);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(0, FillVideoFrame(&frame, static_cast<FrameDataFormat>(1), 5, 4, src.data(), 1, 1));
    EXPECT_EQ(nullptr, frame.buffer) << "left as it was";
    EXPECT_EQ(1, FillVideoFrame(&frame, FrameFormatYUV420, 5, 4, src.data(), 7, 0));
    EXPECT_EQ(64u, frame.capacity);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(frame.buffer) % 64);
    EXPECT_EQ(0, std::memcmp(frame.buffer, src.data(), 36));
    EXPECT_GT(frame.tick, 0) << "tick 0 takes the current tick";

    const uint64_t total = _total_video_size.load();
    video_frame_image_t other(L"o");
    frame.user_value = 5;
    other.Swap(&frame);
    EXPECT_EQ(nullptr, frame.buffer);
    EXPECT_EQ(64u, other.capacity);
    EXPECT_EQ(5, other.user_value);
    EXPECT_STREQ(L"o", other.GetName()) << "names stay";
    EXPECT_EQ(total, _total_video_size.load());
    other.Reset();
    EXPECT_EQ(total - 64, _total_video_size.load());

    const std::wstring longName(80, L'n');
    auto pool = MakeSharedVideoFramePool(2, L"%s", longName.c_str());
    EXPECT_EQ(63u, std::wcslen(pool->GetName()));
    EXPECT_EQ(64u, VideoBuffAlignSize(1));
    EXPECT_EQ(64u, VideoBuffAlignSize(64));
    EXPECT_EQ(128u, VideoBuffAlignSize(65));
}

TEST(AudioPool, CursorsAppendAndMath)
{
    audio_frame_pool_t pool(3);
    for (int i = 0; i < 5; ++i) {
        uint8_t pcm[4] = {};
        ASSERT_EQ(1, FillAudioFrame(&pool, static_cast<FrameDataFormat>(1), 48000, 2, 1, 2, pcm, i, i));
    }
    {
        audio_frame_pool_autolock lock(&pool, nullptr);
        int64_t cursor = 9;
        EXPECT_EQ(nullptr, lock.GetFrame(LockReadOldest, &cursor));
        EXPECT_EQ(9, cursor);
        cursor = 0;
        EXPECT_EQ(2, lock.GetFrame(LockReadOldest, &cursor)->pts);
        EXPECT_EQ(3, cursor);
        EXPECT_EQ(4, lock.GetFrame(LockCurrent, nullptr)->pts);
        EXPECT_EQ(2, lock.AlignPos(LockReadOldest));
        EXPECT_EQ(4, lock.AlignPos(LockReadNewest));
        EXPECT_EQ(-1, lock.AlignPos(LockCurrent));
        EXPECT_EQ(nullptr, lock.GetFrame(LockReadNearest, &cursor));
    }
    pool.SetMarsk(7);
    EXPECT_EQ(7, pool.GetMarsk());
    EXPECT_EQ(3u, pool.GetAllocSize());

    audio_frame_image_t a, b;
    EXPECT_EQ(0, a.AppendSilence(5)) << "format not set";
    std::vector<uint8_t> pcmA(20 * 4, 1), pcmB(10 * 4, 2);
    ASSERT_EQ(1, FillAudioFrame(&a, static_cast<FrameDataFormat>(1), 48000, 2, 2, 20, pcmA.data(), 0, 0));
    ASSERT_EQ(1, FillAudioFrame(&b, static_cast<FrameDataFormat>(1), 48000, 2, 2, 10, pcmB.data(), 0, 0));
    EXPECT_EQ(0, a.AppendFrame(&a));
    EXPECT_EQ(1, a.AppendFrame(&b));
    EXPECT_EQ(30, a.samples);
    EXPECT_EQ(120u, a.data_size);
    EXPECT_EQ(1, a.buffer[79]);
    EXPECT_EQ(2, a.buffer[80]);
    EXPECT_EQ(1, a.AppendSilence(2));
    EXPECT_EQ(0, a.buffer[127]);
    EXPECT_EQ(32, a.samples);
    audio_frame_image_t c;
    FillAudioFrame(&c, static_cast<FrameDataFormat>(1), 44100, 2, 2, 1, pcmB.data(), 0, 0);
    EXPECT_EQ(0, a.AppendFrame(&c)) << "rates differ";

    EXPECT_EQ(960, Tick2Samples(20, 48000));
    EXPECT_EQ(21, Samples2Tick(960, 44100));
    EXPECT_EQ(-960, Tick2Samples(-20, 48000));
}

TEST(AudioPool, CancelledAndFailedWritesAreWithdrawn)
{
    audio_frame_pool_t pool(2);
    uint8_t pcm[4] = {};
    ASSERT_EQ(1, FillAudioFrame(&pool, static_cast<FrameDataFormat>(1), 48000, 2, 1, 2, pcm, 0, 0));
    {
        int cancel = 7;
        audio_frame_pool_autolock lock(&pool, &cancel);
        EXPECT_EQ(0, cancel);
        ASSERT_NE(nullptr, lock.GetFrame(LockWriteNext, nullptr));
        EXPECT_EQ(1, pool.GetwPos());
        cancel = 1;
    }
    EXPECT_EQ(0, pool.GetwPos()) << "a cancelled reservation goes back";
    EXPECT_EQ(0, FillAudioFrame(&pool, static_cast<FrameDataFormat>(1), 48000, 2, 1, -1, pcm, 5, 5));
    EXPECT_EQ(0, pool.GetwPos()) << "a failed fill goes back";
    audio_frame_pool_autolock lock(&pool, nullptr);
    EXPECT_EQ(0, lock.GetFrame(LockReadNewest, nullptr)->pts);
}

TEST(FramePools, NoSlotsNoWrites)
{
    video_frame_pool_t video(L"none", 0);
    audio_frame_pool_t audio(0);
    uint8_t px[4] = {};
    EXPECT_EQ(0, FillVideoFrame(&video, FrameFormatBGRA, 1, 1, px, 0, 1));
    EXPECT_EQ(0, FillAudioFrame(&audio, static_cast<FrameDataFormat>(1), 48000, 2, 1, 2, px, 0, 0));
    EXPECT_EQ(1, video.IsEmpty());
    EXPECT_EQ(-1, audio.GetwPos());
    EXPECT_EQ(0, FillVideoFrame(static_cast<video_frame_pool_t*>(nullptr), FrameFormatBGRA, 1, 1, px, 0, 1));
    EXPECT_EQ(0, FillAudioFrame(static_cast<audio_frame_pool_t*>(nullptr), static_cast<FrameDataFormat>(1), 48000, 2,
                                1, 2, px, 0, 0));
}
