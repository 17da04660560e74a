// The share source dialog's measures: caption cleaning, picture sizes, the
// grid and the live thumbnails' places as the scroll moves the cells.
#include "sharesourcelayout.h"

#include <gtest/gtest.h>

namespace {

// Checks the pure arithmetic behind the share dialog through tables of input and expected output,
// with no window made. The functions build on each other: the scale gives the cell size, the cell
// size and the scroll fraction give an offset in pixels, and the offset moves the cells whose live
// thumbnails are then clipped to the visible rows. Fractions are cut off, not rounded, so a change
// of rounding shows up as one pixel.
TEST(ShareSourceLayoutTest, CaptionCleaning)
{
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Editor"), QStringLiteral("Editor")},
        {QString::fromUtf16(u"\u200BNotes\u200F"), QStringLiteral("Notes")},
        {QString::fromUtf16(u"a\u202Eb\u202Ac"), QStringLiteral("abc")},
        {QString::fromUtf16(u"\uFEFFx\u2061\u2064y"), QStringLiteral("xy")},
        {QString::fromUtf16(u"en\u2003space\u2014dash\u206F"), QStringLiteral("enspacedash")},
        {QString::fromUtf16(u"\u200B\u200C\u200D\u200E\u200F\uFEFF"), QString()},
        {QString::fromUtf16(u"  \u200B 终端 - bash \u200B "), QString::fromUtf16(u"终端 - bash")},
        {QString::fromUtf16(u"\u1FFFkeep\u2070"), QString::fromUtf16(u"\u1FFFkeep\u2070")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CleanShareSourceText(c.first), c.second) << c.first.toStdString();
}

TEST(ShareSourceLayoutTest, PictureKeepsItsProportionInside145By80)
{
    // The box is 145 / 80 = 1.8125 wide for its height. A narrower picture fills the height:
    // 1024x768 gives 80 * 1024 / 768 = 106.67, cut to 106. A wider one fills the width: 2560x1080
    // gives 145 * 1080 / 2560 = 61. A zero side gives an empty size.
    const std::pair<QSize, QSize> cases[] = {
        {QSize(1920, 1080), QSize(142, 80)}, // 16:9
        {QSize(2560, 1080), QSize(145, 61)}, // 64:27
        {QSize(1024, 768), QSize(106, 80)},  // 4:3
        {QSize(145, 80), QSize(145, 80)},    // where the limit changes side
        {QSize(500, 500), QSize(80, 80)},
        {QSize(0, 500), QSize()},
        {QSize(500, 0), QSize()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShareThumbnailLabelSize(c.first), c.second) << c.first.width() << "x" << c.first.height();
}

TEST(ShareSourceLayoutTest, GridByScale)
{
    struct Case {
        double scale;
        int w, h, gap;
    };
    const Case cases[] = {{1.0, 161, 123, 20}, {1.25, 201, 153, 25}, {1.5, 241, 184, 30}, {2.0, 322, 246, 40}};
    for (const Case& c : cases) {
        const ShareGridMetrics m = ShareGridMetricsForScale(c.scale, 20);
        EXPECT_EQ(m.itemWidth, c.w) << c.scale;
        EXPECT_EQ(m.itemHeight, c.h) << c.scale;
        EXPECT_EQ(m.gap, c.gap) << c.scale;
    }
}

// The cells standing before the windows count as well: 4 + 10 = 14 cells at four a row make four
// rows, one more than the three in view. A row step is 123 + 12 = 135 px, and half of it, 67.5, is
// cut to 67.
TEST(ShareSourceLayoutTest, WindowsScrollOffset)
{
    struct Case {
        int windows, before;
        double fraction;
        int offset;
    };
    const Case cases[] = {
        {2, 4, 0.5, 0},   // everything fits
        {10, 4, 0.0, 0},
        {10, 4, 0.5, 67}, // one row beyond view: 135 px
        {10, 4, 1.0, 135},
        {20, 4, 1.0, 405},
        {0, 0, 1.0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShareWindowsScrollOffset(c.windows, c.before, 123, c.fraction), c.offset)
            << c.windows << " " << c.fraction;
}

TEST(ShareSourceLayoutTest, WindowCellsAndTheirThumbnails)
{
    const ShareGridMetrics m = ShareGridMetricsForScale(1.0, 20);
    EXPECT_EQ(ShareWindowCell(4, m, 1.0, 0), QRect(0, 135, 161, 123));
    EXPECT_EQ(ShareWindowCell(5, m, 1.0, 0), QRect(173, 135, 161, 123));
    EXPECT_EQ(ShareWindowCell(5, m, 1.0, 67), QRect(173, 68, 161, 123));
    // Index 9 is row 2, column 1. At scale 1.5 the space between cells is 12 * 1.5 = 18, not the
    // gap field's 30, so x = 241 + 18 and y = 2 * (184 + 18).
    EXPECT_EQ(ShareWindowCell(9, ShareGridMetricsForScale(1.5, 20), 1.5, 0), QRect(259, 404, 241, 184));

    struct Case {
        int top;
        ThumbnailEdges edges;
    };
    // The edges read left, top, right, bottom. Unclipped, the top is the cell's top + 24 and the
    // bottom the cell's top + 105. The limits are 16 and 16 + 3 * 123 = 385; a thumbnail wholly
    // outside them gets default edges.
    const Case cases[] = {
        {135, {24, 159, 169, 240}},
        {300, {24, 324, 169, 385}}, // bottom held at three rows
        {-50, {24, 16, 169, 55}},   // top held at 0
        {-100, {}},                 // scrolled out above
        {-130, {}},
        {370, {}},                  // below the three visible rows
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShareWindowThumbnailEdges(QRect(0, c.top, 161, 123), 123, 1.0), c.edges) << c.top;
}

} // namespace
