// The size a tile's pictures are kept at once the tile has drawn one.

#include "framehandover.h"

#include "cplaywidget.h"
#include "framemaker.h"
#include "personinfo.h"
#include "screenfixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

using namespace koscreen;

namespace {

// A frame whose left half is one grey and right half another, colour even.
struct HalvesFrame {
    std::vector<uint8_t> bytes;
    // Points into bytes, so the record is usable only while this object lives, and a copied
    // HalvesFrame would still point at the first one's bytes.
    KoCloudRTCVideoFrameQT rec{};

    HalvesFrame(uint32_t w, uint32_t h, uint8_t left, uint8_t right)
    {
        const size_t ySize = size_t(w) * h;
        const size_t cSize = size_t((w + 1) / 2) * ((h + 1) / 2);
        bytes.assign(ySize + 2 * cSize, 128);
        for (uint32_t row = 0; row < h; ++row)
            for (uint32_t x = 0; x < w; ++x)
                bytes[size_t(row) * w + x] = x < w / 2 ? left : right;
        rec.data = bytes.data();
        rec.length = uint32_t(bytes.size());
        rec.width = w;
        rec.height = h;
    }
};

// Rows are lineLen bytes apart, which need not be the source frame's width; luma is the first
// plane, so no offset is added.
uint8_t lumaAt(const Picture& pic, uint32_t x, uint32_t y) { return pic.data[size_t(y) * pic.planes().lineLen + x]; }

} // namespace

TEST(FrameKeep, APictureIsKeptAtTheSizeItsTileDrawsIt)
{
    // Kept sizes follow the frame's shape, not the tile's. For 321 x 181 the width goes up to the
    // next multiple of 8, 328; 328 * 9 / 16 is 184.5, and the next even height is 186. Upright,
    // 180 becomes 184, and 184 * 16 / 9 = 327.1 becomes 328.
    struct Case {
        uint32_t drawnW, drawnH; // 0 x 0: never drawn
        uint32_t frameW, frameH;
        uint32_t keptW, keptH;
    } cases[] = {
        {0, 0, 1280, 720, 1280, 720},        // nothing drawn yet: whole
        {320, 180, 1280, 720, 320, 180},     // a quarter
        {640, 360, 1280, 720, 640, 360},     // a half
        {321, 181, 1280, 720, 328, 186},     // never below the drawn size, 8 wide, even high
        {1000, 563, 1280, 720, 1280, 720},   // near the frame's size: whole
        {1920, 1080, 1280, 720, 1280, 720},  // a larger tile: whole
        {320, 180, 320, 180, 320, 180},      // as drawn
        {180, 320, 720, 1280, 184, 328},     // upright
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "drawn " << c.drawnW << "x" << c.drawnH << ", frame " << c.frameW << "x"
                                        << c.frameH);
        FrameSlot slot;
        // The first case must skip this call, since a slot that was never told a drawn size is
        // what it tests.
        if (c.drawnW)
            slot.drawnAt(c.drawnW, c.drawnH);
        SolidFrame f(c.frameW, c.frameH, 60, 110, 150);
        ASSERT_EQ(handOver(slot, f.rec), CopyResult::Copied);
        ASSERT_TRUE(slot.takeNewest());
        const Picture* pic = slot.current();
        EXPECT_EQ(pic->width, c.keptW);
        EXPECT_EQ(pic->height, c.keptH);
        const I420Planes planes = pic->planes();
        // Every plane of the kept picture carries the frame's values.
        for (uint64_t i = 0; i < planes.size(); i += 997) {
            const uint8_t expected = i < planes.uOffset() ? 60 : i < planes.vOffset() ? 110 : 150;
            ASSERT_NEAR(pic->data[i], expected, 1) << "byte " << i;
        }
    }
}

TEST(FrameKeep, AScaledPictureKeepsWhatIsWhereAndATileDrawnLargerGetsThemWholeAgain)
{
    FrameSlot slot;
    // Set before the hand-over, so that the frame meets a slot which already knows its tile's
    // size.
    slot.drawnAt(320, 180);
    HalvesFrame f(1280, 720, 30, 220);
    ASSERT_EQ(handOver(slot, f.rec), CopyResult::Copied);
    ASSERT_TRUE(slot.takeNewest());
    const Picture* pic = slot.current();
    ASSERT_EQ(pic->width, 320u);
    ASSERT_EQ(pic->height, 180u);
    // Scaling by four moves the edge from column 640 to 160. Columns 150 and 170 lie close on
    // either side of it, far enough away for blending at the edge not to reach them; the rows are
    // the first, a middle one and the last.
    for (uint32_t y : {0u, 90u, 179u}) {
        EXPECT_NEAR(lumaAt(*pic, 20, y), 30, 2);
        EXPECT_NEAR(lumaAt(*pic, 150, y), 30, 2);
        EXPECT_NEAR(lumaAt(*pic, 170, y), 220, 2);
        EXPECT_NEAR(lumaAt(*pic, 300, y), 220, 2);
    }

    // The tile grew (a focus view): the next picture comes whole.
    slot.drawnAt(1280, 720);
    ASSERT_EQ(handOver(slot, f.rec), CopyResult::Copied);
    ASSERT_TRUE(slot.takeNewest());
    EXPECT_EQ(slot.current()->width, 1280u);
    EXPECT_EQ(slot.current()->height, 720u);
    // An unscaled copy has to match exactly: 639 is the last column of the left half and 640 the
    // first of the right.
    EXPECT_EQ(lumaAt(*slot.current(), 639, 360), 30);
    EXPECT_EQ(lumaAt(*slot.current(), 640, 360), 220);
}

namespace {

// Pages of [from, to) resident in memory.
size_t residentPages(const uint8_t* from, const uint8_t* to)
{
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    // The range is narrowed to whole pages, start up and end down, because a page shared with
    // bytes outside it may rightly be resident. With 4096-byte pages, 5000 to 20000 becomes 8192
    // to 16384, two pages.
    const uintptr_t a = (reinterpret_cast<uintptr_t>(from) + page - 1) & ~(page - 1);
    const uintptr_t b = reinterpret_cast<uintptr_t>(to) & ~(page - 1);
    if (b <= a)
        return 0;
    std::vector<unsigned char> in((b - a) / page);
    // On failure the result is the largest size_t, which cannot pass for "no pages resident".
    if (mincore(reinterpret_cast<void*>(a), b - a, in.data()) != 0)
        return size_t(-1);
    size_t n = 0;
    for (unsigned char c : in)
        n += c & 1;
    return n;
}

} // namespace

TEST(FrameKeep, ASmallerFrameKeepsTheBufferButNotItsPagesPastThePicture)
{
    Picture pic;
    SolidFrame large(1280, 720, 90, 100, 110);
    ASSERT_EQ(copyFrame(pic, large.rec), CopyResult::Copied);
    const uint8_t* buffer = pic.data.get();
    const uint32_t capacity = pic.capacity;
    // Shows that the large picture's pages really were in memory, so that the zero expected later
    // means something.
    ASSERT_GT(residentPages(buffer, buffer + planesFor(1280, 720).size()), 0u);

    SolidFrame small(320, 180, 20, 30, 40);
    ASSERT_EQ(copyFrame(pic, small.rec), CopyResult::Copied);
    EXPECT_EQ(pic.data.get(), buffer) << "the buffer is kept";
    EXPECT_EQ(pic.capacity, capacity);
    const uint64_t used = planesFor(320, 180).size();
    EXPECT_EQ(residentPages(buffer + used, buffer + capacity), 0u)
        << "pages past the smaller picture stay resident";
    EXPECT_EQ(pic.data[0], 20);
    // The last V byte may share its page with the unused tail; giving back that page as well would
    // lose it.
    EXPECT_EQ(pic.data[used - 1], 40);

    // A larger frame again fills the pages given back.
    ASSERT_EQ(copyFrame(pic, large.rec), CopyResult::Copied);
    const I420Planes planes = planesFor(1280, 720);
    // The last byte of each plane is checked, as these lie far beyond the small picture's 86400
    // bytes.
    EXPECT_EQ(pic.data[planes.uOffset() - 1], 90);
    EXPECT_EQ(pic.data[planes.vOffset() - 1], 100);
    EXPECT_EQ(pic.data[planes.size() - 1], 110);
}

TEST_F(ScreenTest, AMembersFirstPicturesAreKeptAtTheSizeOfTheirTile)
{
    KOScreen_JoinMeetingFinish(screen);
    for (int i = 0; i < 4; ++i)
        add(std::string(1, char('a' + i)).c_str(), 10 * (i + 1));
    KOScreen_SetCurMode(screen, 1);
    tagPersonInfo* person = persons()[1];
    CPlayWidget* tile = person->pWidget;
    ASSERT_NE(tile, nullptr);
    // The precondition for the checks below: a tile nearly as wide as the frame would get its
    // picture whole, as 1000 x 563 does in the table above.
    ASSERT_LT(tile->width(), 1280 * 3 / 4) << "four tiles of a 1280 x 720 screen";

    // Nothing drawn yet: the render thread hands over the first picture.
    SolidFrame f(1280, 720, 70, 80, 90);
    ASSERT_EQ(handOver(*person->frames, f.rec), CopyResult::Copied);
    ASSERT_TRUE(person->frames->takeNewest());
    const Picture* pic = person->frames->current();
    EXPECT_LT(pic->width, 1280u);
    EXPECT_LE(pic->width, uint32_t(tile->width()) + 8);
    // The lower bound is the width of a 16:9 picture fitted into the tile. A 639 x 360 tile gives
    // min(639, 640) = 639, and the 8 allowed above covers rounding the width up, here to 640.
    EXPECT_GE(pic->width, uint32_t(std::min(tile->width(), tile->height() * 16 / 9)));
}
