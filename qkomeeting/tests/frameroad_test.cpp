// The hand-over at the end of the frame road: the latest-picture slot between
// render threads and the painter (the client's and the tiles' own), and a
// control's listener, called with no lock held. Small enough to run under
// ThreadSanitizer.
#include "latestframeslot.h"
#include "videoframetarget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Picture = LatestFrameSlot::Picture;

constexpr int kW = 64;
constexpr int kH = 48;
constexpr size_t kBytes = size_t(kW) * kH * 3 / 2;

unsigned char PatternByte(int writer, int index, size_t at)
{
    return static_cast<unsigned char>(writer * 97 + index * 31 + at * 7 + at / 251);
}

// A render thread's picture: every byte tells which writer and which of its
// pictures it belongs to, so a torn or mixed picture shows.
void Fill(Picture& p, int writer, int index)
{
    p.bytes.resize(kBytes);
    for (size_t i = 0; i < kBytes; ++i)
        p.bytes[i] = PatternByte(writer, index, i);
    p.width = writer;
    p.height = index;
}

bool Whole(const Picture& p)
{
    if (p.bytes.size() != kBytes)
        return false;
    for (size_t i = 0; i < kBytes; ++i) {
        if (p.bytes[i] != PatternByte(p.width, p.height, i))
            return false;
    }
    return true;
}

TEST(LatestFrameSlot, ThePainterSeesWholePicturesInOrderAndAlwaysTheLast)
{
    for (const int writers : {1, 3}) {
        SCOPED_TRACE(testing::Message() << writers << " render threads");
        constexpr int kPerWriter = 1500;
        LatestFrameSlot slot;
        std::atomic<int> running{writers};
        long taken = 0, torn = 0, backwards = 0, writerBackwards = 0;
        std::unique_ptr<Picture> front;
        uint64_t lastNumber = 0;
        std::thread painter([&] {
            std::vector<int> lastIndex(writers, -1);
            const auto look = [&] {
                uint64_t number = 0;
                if (!slot.TakeNewest(front, &number))
                    return;
                ++taken;
                torn += Whole(*front) ? 0 : 1;
                backwards += number > lastNumber ? 0 : 1;
                lastNumber = number;
                const int w = front->width;
                if (w >= 0 && w < writers) {
                    writerBackwards += front->height > lastIndex[w] ? 0 : 1;
                    lastIndex[w] = front->height;
                }
            };
            while (running.load() > 0)
                look();
            look();
        });
        std::vector<std::thread> render;
        for (int w = 0; w < writers; ++w) {
            render.emplace_back([&, w] {
                for (int i = 0; i < kPerWriter; ++i) {
                    std::unique_ptr<Picture> p = slot.Blank();
                    Fill(*p, w, i);
                    slot.Publish(std::move(p));
                }
                --running;
            });
        }
        for (std::thread& t : render)
            t.join();
        painter.join();
        EXPECT_GT(taken, 0);
        EXPECT_EQ(torn, 0) << "a picture was seen while being written";
        EXPECT_EQ(backwards, 0) << "an older picture came after a newer one";
        EXPECT_EQ(writerBackwards, 0) << "a render thread's pictures came out of order";
        ASSERT_TRUE(front);
        EXPECT_EQ(lastNumber, uint64_t(writers) * kPerWriter) << "the last picture was lost";
        EXPECT_EQ(slot.PublishedCount(), uint64_t(writers) * kPerWriter);
        if (writers == 1) {
            EXPECT_EQ(front->height, kPerWriter - 1);
        }
        EXPECT_TRUE(Whole(*front));
    }
}

TEST(LatestFrameSlot, TakesFollowThePublications)
{
    LatestFrameSlot slot;
    std::unique_ptr<Picture> front;
    EXPECT_FALSE(slot.TakeNewest(front)) << "nothing published yet";
    EXPECT_FALSE(front);
    struct Step {
        int publish; // pictures published before the take
        bool taken;
        int index; // the front's picture after the take
    };
    const Step steps[] = {{1, true, 0}, {0, false, 0}, {3, true, 3}, {0, false, 3}, {1, true, 4}};
    int next = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "publish " << s.publish);
        for (int i = 0; i < s.publish; ++i) {
            std::unique_ptr<Picture> p = slot.Blank();
            Fill(*p, 0, next++);
            slot.Publish(std::move(p));
        }
        // The picture waiting for the painter is the newest one.
        int waiting = -1;
        EXPECT_EQ(slot.PeekReady([&](const Picture& p) { waiting = p.height; }), s.taken);
        if (s.taken) {
            EXPECT_EQ(waiting, s.index);
        }
        EXPECT_EQ(slot.TakeNewest(front), s.taken);
        EXPECT_FALSE(slot.PeekReady([](const Picture&) {})) << "a taken picture still waits";
        ASSERT_TRUE(front) << "the painter keeps its last picture";
        EXPECT_EQ(front->height, s.index);
        EXPECT_TRUE(Whole(*front));
    }
}

TEST(LatestFrameSlot, APictureThePainterHoldsIsNeverWrittenAgain)
{
    LatestFrameSlot slot;
    std::unique_ptr<Picture> p = slot.Blank();
    Fill(*p, 0, 0);
    slot.Publish(std::move(p));
    std::unique_ptr<Picture> front;
    ASSERT_TRUE(slot.TakeNewest(front));
    const Picture* held = front.get();
    std::thread render([&] {
        for (int i = 1; i <= 50; ++i) {
            std::unique_ptr<Picture> q = slot.Blank();
            EXPECT_NE(q.get(), held) << "the painter's picture handed out to be filled";
            Fill(*q, 0, i);
            slot.Publish(std::move(q));
        }
    });
    render.join();
    EXPECT_EQ(front->height, 0);
    EXPECT_TRUE(Whole(*front));
    ASSERT_TRUE(slot.TakeNewest(front));
    EXPECT_EQ(front->height, 50);
    EXPECT_TRUE(Whole(*front));
}

// A picture that counts how many were ever made.
struct Counted {
    Counted() { ++made; }
    static int made;
};
int Counted::made = 0;

TEST(LatestFrameSlot, OneRenderThreadAndThePainterGetByWithThreePictures)
{
    // Whatever the order of publications and takes, one render thread and
    // the painter reuse three pictures (one being filled or spare, one
    // waiting, the painter's) and never make more.
    const char* orders[] = {"ptptptptpt", "ppptppptpt", "ptttpppppt", "pppppppppt", "tptptpppttpt"};
    for (const char* order : orders) {
        SCOPED_TRACE(order);
        Counted::made = 0;
        koscreen::LatestSlot<Counted> slot;
        std::unique_ptr<Counted> front;
        for (int round = 0; round < 20; ++round) {
            for (const char* c = order; *c; ++c) {
                if (*c == 'p')
                    slot.Publish(slot.Blank());
                else
                    slot.TakeNewest(front);
            }
        }
        EXPECT_LE(Counted::made, 3);
        EXPECT_GE(Counted::made, 2);
    }
}

// A listener that holds the first frame it gets until released.
class HoldingListener final : public IKoCloudRTCVideoRenderCallback {
public:
    void OnRenderVideoFrame(const char*, TagKoCloudRTCStreamType, KoCloudRTCVideoFrame*) override
    {
        std::unique_lock<std::mutex> lock(m_mu);
        if (!m_heldOne) {
            m_heldOne = true;
            m_inside = true;
            m_cv.notify_all();
            m_cv.wait(lock, [this] { return m_released; });
            m_inside = false;
        }
        ++frames;
    }
    bool WaitInside()
    {
        std::unique_lock<std::mutex> lock(m_mu);
        return m_cv.wait_for(lock, std::chrono::seconds(10), [this] { return m_inside; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_released = true;
        m_cv.notify_all();
    }
    std::atomic<int> frames{0};

private:
    std::mutex m_mu;
    std::condition_variable m_cv;
    bool m_heldOne = false;
    bool m_inside = false;
    bool m_released = false;
};

// A control's target with a holding listener, and a render thread whose
// delivery is held inside it.
class VideoFrameTargetListener : public testing::Test {
protected:
    void HoldOneDelivery()
    {
        target.SetListener(&listener);
        m_slow = std::thread([this] { target.CallListener("u1", &frame); });
        ASSERT_TRUE(listener.WaitInside());
    }
    void LetTheHeldOneFinish()
    {
        listener.Release();
        if (m_slow.joinable())
            m_slow.join();
    }
    void TearDown() override { LetTheHeldOneFinish(); }

    VideoFrameTarget target;
    HoldingListener listener;
    KoCloudRTCVideoFrame frame{};

private:
    std::thread m_slow;
};

TEST_F(VideoFrameTargetListener, ADeliveryNeverWaitsForAnotherOnesHandOver)
{
    HoldOneDelivery();
    // A second render thread (the share stream's, the second screen's) gets
    // through while the first is still inside the listener.
    auto second = std::async(std::launch::async, [&] { return target.CallListener("u1", &frame); });
    const bool through = second.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    LetTheHeldOneFinish();
    EXPECT_TRUE(through) << "the second delivery waited for the first";
    EXPECT_TRUE(second.get());
    EXPECT_EQ(listener.frames, 2);
}

TEST_F(VideoFrameTargetListener, AClearReturnsOnlyAfterTheDeliveryInFlightAndNothingFollows)
{
    HoldOneDelivery();
    std::atomic<bool> cleared{false};
    std::thread clear([&] {
        target.SetListener(nullptr);
        cleared = true;
    });
    // While the delivery is inside the old listener the clear has not returned.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(cleared.load());
    EXPECT_FALSE(target.HasListener()) << "the new value shows at once";
    LetTheHeldOneFinish();
    clear.join();
    EXPECT_TRUE(cleared.load());
    EXPECT_EQ(listener.frames, 1);
    EXPECT_FALSE(target.CallListener("u1", &frame));
    EXPECT_EQ(listener.frames, 1);
}

TEST_F(VideoFrameTargetListener, ListenersChangedWhileFramesFlow)
{
    // Two render threads deliver while the listener is swapped: once a swap
    // returned, the old listener gets nothing more.
    struct Counting final : IKoCloudRTCVideoRenderCallback {
        void OnRenderVideoFrame(const char*, TagKoCloudRTCStreamType, KoCloudRTCVideoFrame*) override { ++frames; }
        std::atomic<long> frames{0};
    } a, b;
    std::atomic<bool> stop{false};
    std::atomic<long> calls{0};
    std::vector<std::thread> render;
    for (int t = 0; t < 2; ++t) {
        render.emplace_back([&] {
            while (!stop) {
                target.CallListener("u1", &frame);
                ++calls;
            }
        });
    }
    // Swaps only once frames really flow (a loaded machine starts the render
    // threads late).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (calls.load() < 100 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    // At least 200 swaps, and on until either listener was really reached:
    // a descheduled render thread can sleep through all of the first ones.
    long late = 0;
    const auto swapsUntil = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int round = 0;
         round < 200 || (a.frames.load() + b.frames.load() == 0 && std::chrono::steady_clock::now() < swapsUntil);
         ++round) {
        target.SetListener(round % 2 ? &b : &a);
        Counting& old = round % 2 ? a : b;
        const long seen = old.frames.load();
        std::this_thread::yield();
        late += old.frames.load() - seen;
    }
    target.SetListener(nullptr);
    const long aSeen = a.frames, bSeen = b.frames;
    const long before = calls.load();
    while (calls.load() < before + 1000)
        std::this_thread::yield();
    stop = true;
    for (std::thread& t : render)
        t.join();
    EXPECT_EQ(late, 0) << "a replaced listener got frames after the swap returned";
    EXPECT_EQ(a.frames, aSeen);
    EXPECT_EQ(b.frames, bSeen);
    EXPECT_GT(aSeen + bSeen, 0);
}

} // namespace
