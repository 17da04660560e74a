/*
 * Checks how an engine frame is copied into a Picture and where a picture is placed in a tile.
 * TestFrame writes a pattern that depends on position, so a byte read back from the copy shows
 * which source row it came from. The copy tests look up those bytes through the offsets of
 * planesFor, and reuse one Picture across calls where the buffer's growth matters.
 */
#include "i420frame.h"

#include <gtest/gtest.h>

#include <vector>

using namespace koscreen;

namespace {

// An engine frame whose every byte tells its plane and position:
// Y = (x + y) & 0xff, U = 0x40 + row, V = 0x80 + row.
struct TestFrame {
    std::vector<uint8_t> bytes;
    KoCloudRTCVideoFrameQT rec{};

    TestFrame(uint32_t w, uint32_t h)
    {
        const uint32_t wc = (w + 1) / 2;
        const uint32_t hc = (h + 1) / 2;
        bytes.resize(size_t(w) * h + 2 * size_t(wc) * hc);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                bytes[size_t(y) * w + x] = uint8_t(x + y);
        uint8_t* u = bytes.data() + size_t(w) * h;
        uint8_t* v = u + size_t(wc) * hc;
        for (uint32_t r = 0; r < hc; ++r)
            for (uint32_t x = 0; x < wc; ++x) {
                // The values wrap at 256, so U row 64 looks like V row 0; expected values need the
                // same uint8_t cast, as with V row 359, which holds 231.
                u[size_t(r) * wc + x] = uint8_t(0x40 + r);
                v[size_t(r) * wc + x] = uint8_t(0x80 + r);
            }
        rec.data = bytes.data();
        rec.length = uint32_t(bytes.size());
        rec.width = w;
        rec.height = h;
    }
};

} // namespace

TEST(I420Copy, WidthCutToMultipleOfEightAndPlanesBackToBack)
{
    // 1282 is two more than a multiple of 8. The source rows are 1282 and 641 bytes long, the
    // copied ones 1280 and 640, so rows cannot be copied as one block.
    TestFrame f(1282, 720);
    Picture rec;
    ASSERT_EQ(copyFrame(rec, f.rec), CopyResult::Copied);
    EXPECT_EQ(rec.planes().lineLen, 1280u);
    const I420Planes p = planesFor(1282, 720);
    EXPECT_EQ(p.chromaLen, 640u);
    const uint8_t* buf = rec.data.get();
    // Row 5 of Y keeps its first 1280 pixels; the two rightmost are dropped.
    EXPECT_EQ(buf[5 * 1280 + 0], uint8_t(5));
    EXPECT_EQ(buf[5 * 1280 + 1279], uint8_t(1279 + 5));
    EXPECT_EQ(buf[6 * 1280 + 0], uint8_t(6));
    EXPECT_EQ(buf[p.uOffset() + 3 * 640 + 639], uint8_t(0x40 + 3));
    EXPECT_EQ(buf[p.vOffset() + 359 * 640], uint8_t(0x80 + 359));
}

TEST(I420Copy, OddHeightKeepsTheLastChromaRowAndVAfterIt)
{
    TestFrame f(64, 37);
    Picture rec;
    ASSERT_EQ(copyFrame(rec, f.rec), CopyResult::Copied);
    const I420Planes p = planesFor(64, 37);
    // 37 luma rows need (37 + 1) / 2 = 19 chroma rows of 32 bytes. U starts at 2368 and V at 2368
    // + 608 = 2976, while L*H*5/4 gives 2960, inside U row 18.
    EXPECT_EQ(p.chromaRows, 19u);
    const uint8_t* buf = rec.data.get();
    EXPECT_EQ(buf[p.uOffset() + 18 * 32], uint8_t(0x40 + 18));   // the last U row
    EXPECT_EQ(buf[p.vOffset()], uint8_t(0x80));                  // V starts after all U rows
    // Reading V at L*H*5/4 would land inside the U rows.
    EXPECT_EQ(buf[64 * 37 * 5 / 4], uint8_t(0x40 + 18));
}

TEST(I420Copy, ShortOrMissingDataIsRefused)
{
    TestFrame f(320, 180);
    Picture rec;
    KoCloudRTCVideoFrameQT shortFrame = f.rec;
    shortFrame.length = uint32_t(requiredSourceLength(320, 180) - 1);
    EXPECT_EQ(copyFrame(rec, shortFrame), CopyResult::ShortLength);
    // A refused first frame leaves the Picture without a buffer.
    EXPECT_FALSE(rec.data);
    KoCloudRTCVideoFrameQT noData = f.rec;
    noData.data = nullptr;
    EXPECT_EQ(copyFrame(rec, noData), CopyResult::NoData);
    KoCloudRTCVideoFrameQT zero = f.rec;
    // A zero side counts as no data even though the pointer is valid.
    zero.height = 0;
    EXPECT_EQ(copyFrame(rec, zero), CopyResult::NoData);
    // Nine luma bytes and two chroma planes of 2 x 2, 17 in all.
    EXPECT_EQ(requiredSourceLength(3, 3), 9u + 2u * 4u);
}

TEST(I420Copy, BufferGrowsForLargerFramesAndIsKeptForSmaller)
{
    Picture rec;
    TestFrame small(320, 180);
    TestFrame large(640, 360);
    ASSERT_EQ(copyFrame(rec, small.rec), CopyResult::Copied);
    // Capacity is two bytes per pixel plus 20480, more than the 1.5 that I420 needs: 135680 here
    // and 481280 for 640 x 360.
    EXPECT_EQ(rec.capacity, 320u * 180 * 2 + 20480);
    ASSERT_EQ(copyFrame(rec, large.rec), CopyResult::Copied);
    EXPECT_EQ(rec.capacity, 640u * 360 * 2 + 20480);
    const uint8_t* kept = rec.data.get();
    ASSERT_EQ(copyFrame(rec, small.rec), CopyResult::Copied);
    EXPECT_EQ(rec.capacity, 640u * 360 * 2 + 20480);
    EXPECT_EQ(rec.data.get(), kept);
    EXPECT_EQ(rec.width, 320u);
    EXPECT_EQ(rec.height, 180u);
}

TEST(VideoArea, CentredWithAspectKept)
{
    struct Case {
        uint32_t w, h;
        // For the portrait case 720 * 360 / 640 = 405 is widened to 406, and (1280 - 406) / 2
        // gives x = 437. A zero side gives an empty area.
        int tw, th;
        int x, y, aw, ah;
    } cases[] = {
        {640, 360, 1280, 720, 0, 0, 1280, 720},   // both snap to the tile
        {360, 640, 1280, 720, 437, 0, 406, 720},  // portrait
        {1280, 720, 640, 480, 0, 60, 640, 360},
        {0, 720, 640, 480, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const VideoArea a = computeVideoArea(c.w, c.h, c.tw, c.th);
        EXPECT_EQ(a.x, c.x) << c.w << "x" << c.h;
        EXPECT_EQ(a.y, c.y) << c.w << "x" << c.h;
        EXPECT_EQ(a.width, c.aw) << c.w << "x" << c.h;
        EXPECT_EQ(a.height, c.ah) << c.w << "x" << c.h;
    }
}
