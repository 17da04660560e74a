// The command and event queues between the facade and the player thread.

#include "player/mediaplayerqueue.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(PlayerQueues, CommandsKeepTheirCodesFieldsAndOrder)
{
    CMediaPlayerThreadParam param;
    // A made-up handle: it is only stored and compared, never used as a window.
    const HWND parent = reinterpret_cast<HWND>(0x77);
    const RECT rc{1, 2, 30, 40};
    ASSERT_EQ(param.l2p.PostInit(parent, rc), S_OK);
    ASSERT_EQ(param.l2p.PostMoveWnd(rc, 1), S_OK);
    ASSERT_EQ(param.l2p.PostStart(L"movie.mp4", 5), S_OK);
    ASSERT_EQ(param.l2p.PostStop(), S_OK);
    ASSERT_EQ(param.l2p.PostPause(), S_OK);
    ASSERT_EQ(param.l2p.PostResume(6), S_OK);
    ASSERT_EQ(param.l2p.PostVolumn(80), S_OK);
    ASSERT_EQ(param.l2p.PostSeek(12345, 7), S_OK);
    std::vector<std::shared_ptr<L2P_MediaPlayerNode>> got;
    got.push_back(nullptr); // the out vector is cleared first
    // The return value is 1 although eight records are taken, so the number of records has to come
    // from the vector.
    ASSERT_EQ(param.l2p.TakeAll(got), 1);
    // The codes are written as plain numbers, so renumbering the enum makes the test fail. They
    // jump from 2 to 11.
    const int32_t codes[] = {1, 2, 11, 12, 13, 14, 15, 16};
    ASSERT_EQ(got.size(), 8u);
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i]->type, codes[i]);
    EXPECT_EQ(got[0]->parent, parent);
    EXPECT_EQ(got[0]->rect.right, 30);
    EXPECT_EQ(got[1]->show, 1);
    EXPECT_EQ(got[2]->uri, L"movie.mp4");
    EXPECT_EQ(got[2]->seek_seq, 5u);
    EXPECT_EQ(got[3]->uri, L""); // fields a command does not name stay unset
    EXPECT_EQ(got[5]->seek_seq, 6u);
    EXPECT_EQ(got[6]->volume, 80);
    EXPECT_EQ(got[7]->position, 12345);
    EXPECT_EQ(got[7]->seek_seq, 7u);
    // The second call finds nothing queued but still empties the vector, so old commands cannot be
    // handled twice by a caller that reuses it.
    param.l2p.TakeAll(got);
    EXPECT_TRUE(got.empty());
}

TEST(PlayerQueues, EventsKeepTheirCodesFieldsAndOrder)
{
    CMediaPlayerThreadParam param;
    auto video = std::make_shared<video_frame_pool_t>(L"video", 3);
    auto audio = std::make_shared<audio_frame_pool_t>();
    ASSERT_EQ(param.p2l.PostProgress(L"u", 0, 3), S_OK);
    ASSERT_EQ(param.p2l.PostAttachVideo(L"u", video, nullptr, audio), S_OK);
    // The cast is needed because the value does not fit a positive HRESULT. Its top bit makes it
    // negative, the sign by which a failure is told from a note.
    ASSERT_EQ(param.p2l.PostError(static_cast<HRESULT>(0xE0660021u), L"why"), S_OK);
    ASSERT_EQ(param.p2l.PostDuration(L"u", 9000), S_OK);
    ASSERT_EQ(param.p2l.PostMetaCap(L"u", 4), S_OK);
    ASSERT_EQ(param.p2l.PostBitrate(L"u", 512), S_OK);
    ASSERT_EQ(param.p2l.PostProgress(L"u", -1, 3), S_OK);
    ASSERT_EQ(param.p2l.PostThreadEnd(), S_OK);
    std::vector<std::shared_ptr<P2L_MediaPlayerNode>> got;
    param.p2l.TakeAll(got);
    // The order is that of posting, not of the numbers: the second 102 stays behind 105 and is not
    // merged with the first.
    const int32_t codes[] = {102, 104, 100, 101, 103, 105, 102, 110};
    ASSERT_EQ(got.size(), 8u);
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i]->type, codes[i]);
    // Comparing the pointers shows that the very same pool comes out, not a copy. The missing
    // subtitle pool stays null.
    EXPECT_EQ(got[1]->video, video);
    EXPECT_EQ(got[1]->subtitle, nullptr);
    EXPECT_EQ(got[1]->audio, audio);
    EXPECT_EQ(got[2]->code, static_cast<HRESULT>(0xE0660021u));
    EXPECT_EQ(got[2]->reason, L"why");
    EXPECT_EQ(got[2]->uri, L"");
    EXPECT_EQ(got[3]->duration, 9000);
    EXPECT_EQ(got[4]->flags, 4);
    EXPECT_EQ(got[5]->bitrate, 512);
    EXPECT_EQ(got[6]->position, -1); // the end of the media
}

TEST(PlayerQueues, ClearDropsWhatIsQueuedAndLaterPostsStillArrive)
{
    CMediaPlayerP2LChannel q;
    q.PostProgress(L"old", 1, 1);
    // Clearing empties the queue but does not close it, so the thread end posted next is the one
    // record left.
    q.ClearAll();
    q.PostThreadEnd(); // a still-running old task
    std::vector<std::shared_ptr<P2L_MediaPlayerNode>> got;
    q.TakeAll(got);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]->type, MPE_THREAD_END);
}

TEST(PlayerQueues, AWriterThreadsRecordsAllArriveInOrder)
{
    CMediaPlayerL2PChannel q;
    constexpr int kCount = 5000;
    std::thread writer([&] {
        // Position and loop index are the same number, so a lost, repeated or swapped record shows
        // up as a mismatch at its place.
        for (int i = 0; i < kCount; ++i)
            q.PostSeek(i, static_cast<uint32_t>(i));
    });
    std::vector<int64_t> seen;
    std::vector<std::shared_ptr<L2P_MediaPlayerNode>> got;
    // Batches can have any size, including none, so the loop counts records, not calls. A lost
    // record would keep it running for ever instead of failing a check.
    while (static_cast<int>(seen.size()) < kCount) {
        q.TakeAll(got);
        for (auto& n : got)
            seen.push_back(n->position);
        std::this_thread::yield();
    }
    // Joining after the loop is enough, since by then every record has been taken and the writer
    // has nothing left to post.
    writer.join();
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(seen[static_cast<size_t>(i)], i);
}

} // namespace
