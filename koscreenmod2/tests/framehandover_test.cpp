// The latest-picture slot between render threads and the painter.

#include "framehandover.h"

#include "framemaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace koscreen;

namespace {

// Whether every byte of the picture's planes is the same; gives that byte.
bool uniform(const Picture& pic, uint8_t& value)
{
    const uint64_t n = pic.planes().size();
    const uint8_t* d = pic.data.get();
    value = d[0];
    return std::all_of(d, d + n, [&](uint8_t b) { return b == value; });
}

} // namespace

TEST(FrameSlot, ThePainterSeesWholePicturesOnlyAndGetsTheLastOne)
{
    struct Case {
        int writers;
        int framesEach;
    } cases[] = {{1, 3000}, {3, 1500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writers);
        FrameSlot slot;
        std::atomic<int> running{c.writers};
        std::atomic<bool> go{false};
        std::atomic<int> taken{0};
        std::vector<std::thread> writers;
        for (int w = 0; w < c.writers; ++w) {
            writers.emplace_back([&, w] {
                while (!go)
                    std::this_thread::yield();
                // Each frame one value throughout; writers use disjoint values,
                // and each writer's values only rise. A writer goes on with
                // its last value until the painter has taken a few pictures.
                for (int i = 0; i < c.framesEach || (taken < 50 && i < 50 * c.framesEach); ++i) {
                    const int step = std::min(i, c.framesEach - 1);
                    const uint8_t v = uint8_t(1 + w * 80 + (step * 79) / c.framesEach);
                    SolidFrame f(64, 36, v, v, v);
                    EXPECT_EQ(handOver(slot, f.rec), CopyResult::Copied);
                }
                --running;
            });
        }
        std::vector<int> lastOf(size_t(c.writers), 0);
        go = true;
        while (running > 0) {
            if (!slot.takeNewest())
                continue;
            ++taken;
            const Picture* pic = slot.current();
            ASSERT_NE(pic, nullptr);
            uint8_t v = 0;
            ASSERT_TRUE(uniform(*pic, v)) << "a half-written picture reached the painter";
            // The picture stays the painter's while writers go on.
            std::this_thread::yield();
            uint8_t again = 0;
            ASSERT_TRUE(uniform(*pic, again));
            ASSERT_EQ(again, v) << "a writer filled the painter's picture";
            const int w = (v - 1) / 80;
            EXPECT_GE(int(v), lastOf[size_t(w)]) << "an older picture came after a newer one";
            lastOf[size_t(w)] = v;
        }
        for (std::thread& t : writers)
            t.join();
        EXPECT_GT(taken.load(), 0);
        // Whatever the painter skipped, the newest picture is still there.
        SolidFrame last(64, 36, 250, 250, 250);
        ASSERT_EQ(handOver(slot, last.rec), CopyResult::Copied);
        uint32_t w = 0;
        uint32_t h = 0;
        slot.newestSize(w, h);
        EXPECT_EQ(w, 64u);
        EXPECT_EQ(h, 36u);
        ASSERT_TRUE(slot.takeNewest());
        uint8_t v = 0;
        ASSERT_TRUE(uniform(*slot.current(), v));
        EXPECT_EQ(v, 250);
        EXPECT_FALSE(slot.takeNewest()) << "nothing new: the painter keeps its picture";
        EXPECT_EQ(slot.current()->data[0], 250);
    }
}

TEST(FrameSlot, ARefusedFrameLeavesTheNewestPictureAlone)
{
    FrameSlot slot;
    SolidFrame good(32, 18, 77, 77, 77);
    ASSERT_EQ(handOver(slot, good.rec), CopyResult::Copied);
    SolidFrame shortOne(32, 18, 5, 5, 5);
    shortOne.rec.length -= 1;
    EXPECT_EQ(handOver(slot, shortOne.rec), CopyResult::ShortLength);
    SolidFrame larger(64, 36, 9, 9, 9);
    larger.rec.data = nullptr;
    EXPECT_EQ(handOver(slot, larger.rec), CopyResult::NoData);
    ASSERT_TRUE(slot.takeNewest());
    EXPECT_EQ(slot.current()->width, 32u);
    uint8_t v = 0;
    EXPECT_TRUE(uniform(*slot.current(), v));
    EXPECT_EQ(v, 77);
}
