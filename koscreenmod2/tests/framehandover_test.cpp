// The tiles' hand-over of engine frames into a record's latest-picture slot.

#include "framehandover.h"

#include "framemaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace koscreen;

namespace {

// Whether every byte of the picture's planes is the same; gives that byte.
bool uniform(const Picture& pic, uint8_t& value)
{
    // size() spans the luma and both chroma planes, so this can hold only for a frame built with
    // Y, U and V alike, such as 77, 77, 77.
    const uint64_t n = pic.planes().size();
    const uint8_t* d = pic.data.get();
    value = d[0];
    return std::all_of(d, d + n, [&](uint8_t b) { return b == value; });
}

} // namespace

TEST(FrameSlot, TheNewestSizeIsThePublishedPicturesTakenOrNot)
{
    FrameSlot slot;
    // The steps run on one slot and build on each other: 32 x 18 is reported both before and after
    // its take, and 64 x 36 stays through a step that neither publishes nor takes.
    struct Step {
        uint32_t publishW, publishH; // 0: nothing published
        bool take;
        uint32_t w, h; // newestSize afterwards
    } steps[] = {{0, 0, false, 0, 0},    {32, 18, false, 32, 18}, {0, 0, true, 32, 18},
                 {64, 36, false, 64, 36}, {0, 0, false, 64, 36}, {0, 0, true, 64, 36},
                 {16, 8, true, 16, 8}};
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.publishW << "x" << s.publishH << (s.take ? " take" : ""));
        if (s.publishW) {
            SolidFrame f(s.publishW, s.publishH, 40, 40, 40);
            ASSERT_EQ(handOver(slot, f.rec), CopyResult::Copied);
        }
        if (s.take) {
            slot.takeNewest();
        }
        // Starting from 1 x 1 shows that newestSize writes 0 x 0 while nothing has been published.
        uint32_t w = 1, h = 1;
        slot.newestSize(w, h);
        EXPECT_EQ(w, s.w);
        EXPECT_EQ(h, s.h);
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
    // This frame is refused for its null data although its size is valid; the checks of width 32
    // and value 77 below would show a slot it had changed.
    SolidFrame larger(64, 36, 9, 9, 9);
    larger.rec.data = nullptr;
    EXPECT_EQ(handOver(slot, larger.rec), CopyResult::NoData);
    ASSERT_TRUE(slot.takeNewest());
    EXPECT_EQ(slot.current()->width, 32u);
    uint8_t v = 0;
    EXPECT_TRUE(uniform(*slot.current(), v));
    EXPECT_EQ(v, 77);
}
