/*
 * Pins the screen's tile geometry to exact pixels, mostly for a 1280 x 720 dialog. The layout
 * functions are called with plain numbers and return rectangles, so no widget is needed. The tests
 * go from fitting a single 16:9 rectangle to the grids, the focus layouts with their strips, and
 * last the paging that picks which persons fill the slots. The uneven one-pixel gaps and sizes are
 * part of what is expected, so a change in rounding shows up here.
 */
#include "screenlayout.h"

#include <gtest/gtest.h>

#include <vector>

using namespace koscreen::layout;

namespace {

struct R {
    int x, y, w, h;
};

void expectRects(const std::vector<QRect>& got, const std::vector<R>& want)
{
    // Stops before the loop could index past a shorter result. It leaves only this helper; the
    // calling test goes on to its next case.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i], QRect(want[i].x, want[i].y, want[i].w, want[i].h)) << "slot " << i << " got " << got[i].x()
                                                                             << "," << got[i].y() << " "
                                                                             << got[i].width() << "x"
                                                                             << got[i].height();
    }
}

} // namespace

TEST(MyMake169Rect, CutsTheWiderSideKeepingTheOrigin)
{
    // Division rounds down: 1000 * 9 / 16 = 562.5 gives 562. Cutting twice can therefore shrink a
    // rectangle again: 639 x 720 becomes 639 x 359, and that becomes 638 x 359, because 359 * 16 /
    // 9 is 638.2.
    struct Case {
        QRect in;
        QRect out;
    } cases[] = {
        {QRect(0, 0, 1280, 720), QRect(0, 0, 1280, 720)},
        {QRect(10, 20, 1600, 720), QRect(10, 20, 1280, 720)},
        {QRect(10, 20, 1000, 720), QRect(10, 20, 1000, 562)},
        {QRect(0, 0, 639, 720), QRect(0, 0, 639, 359)},
        {QRect(0, 0, 639, 359), QRect(0, 0, 638, 359)},
    };
    for (const Case& c : cases) {
        QRect rc = c.in;
        MyMake169Rect(rc);
        EXPECT_EQ(rc, c.out) << c.in.width() << "x" << c.in.height();
    }
}

TEST(EqualCut, SlotsAt1280x720ForEachCount)
{
    struct Case {
        // n is the number of persons in total and page counts from 0. Above six persons a page
        // keeps the slots of the six grid: 17 persons leave five on page 2, whose second row
        // starts at x = 0, whereas five persons in total have theirs centred at 214.
        int n;
        int page;
        std::vector<R> rects;
    } cases[] = {
        {1, 0, {{0, 0, 1281, 721}}},
        {2, 0, {{0, 180, 639, 360}, {641, 180, 639, 360}}},
        {3, 0, {{1, 0, 639, 360}, {641, 0, 639, 360}, {321, 361, 639, 360}}},
        {4, 0, {{1, 0, 639, 360}, {641, 0, 639, 360}, {1, 361, 639, 360}, {641, 361, 639, 360}}},
        {5, 0, {{0, 120, 426, 240}, {427, 120, 426, 240}, {854, 120, 426, 240}, {214, 361, 426, 240},
                {641, 361, 426, 240}}},
        {6, 0, {{0, 120, 426, 240}, {427, 120, 426, 240}, {854, 120, 426, 240}, {0, 361, 426, 240},
                {427, 361, 426, 240}, {854, 361, 426, 240}}},
        {7, 1, {{0, 120, 426, 240}}},
        {17, 2, {{0, 120, 426, 240}, {427, 120, 426, 240}, {854, 120, 426, 240}, {0, 361, 426, 240},
                 {427, 361, 426, 240}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "n=" << c.n << " page=" << c.page);
        expectRects(equalCutRects(1280, 720, c.n, c.page), c.rects);
    }
    // A full page is capped at six slots however many persons there are, and no persons give no
    // slots.
    EXPECT_EQ(equalCutRects(1280, 720, 7, 0).size(), 6u);
    EXPECT_TRUE(equalCutRects(1280, 720, 0, 0).empty());
}

TEST(SplitLayouts, SixAndEightSplitAt1280x720)
{
    expectRects(sixCutRects(1280, 720, 6), {{0, 0, 852, 480},
                                            {853, 0, 427, 240},
                                            {853, 241, 427, 239},
                                            {0, 481, 426, 241},
                                            {427, 481, 426, 241},
                                            {854, 481, 426, 241}});
    // Nine persons still give only eight slots.
    expectRects(eightCutRects(1280, 720, 9), {{0, 0, 959, 540},
                                              {960, 0, 319, 179},
                                              {960, 180, 319, 179},
                                              {960, 360, 319, 180},
                                              {0, 541, 319, 180},
                                              {320, 541, 319, 180},
                                              {640, 541, 319, 180},
                                              {960, 541, 319, 180}});
    // One person is centred alone in a wider dialog, in both split modes.
    expectRects(sixCutRects(1600, 720, 1), {{160, 0, 1281, 721}});
    expectRects(eightCutRects(1600, 720, 1), {{160, 0, 1281, 721}});
}

TEST(SpeakerLayouts, FocusAndStripAt1280x720)
{
    struct Case {
        // Mode 5 puts the strip in a column right of the focus, mode 6 in a row below it and mode
        // 7 in a row above it.
        int mode;
        int n;
        bool hide;
        // The number of strip tiles, centred as a group with gaps of 2. Three in a column take 3 *
        // 118 + 2 * 2 = 358 pixels, so the first is at (720 - 358) / 2 = 181.
        int strip;
        R focus;
        std::vector<R> rects;
    } cases[] = {
        {5, 4, false, 3, {-1, 59, 1072, 603}, {{1072, 181, 209, 118}, {1072, 301, 209, 118}, {1072, 421, 209, 118}}},
        {6, 4, false, 3, {108, 1, 1064, 599}, {{324, 601, 209, 118}, {535, 601, 209, 118}, {746, 601, 209, 118}}},
        {7, 4, false, 3, {108, 121, 1064, 599}, {{324, 1, 209, 118}, {535, 1, 209, 118}, {746, 1, 209, 118}}},
        {5, 2, true, 1, {0, 0, 1281, 721}, {{1282, 360, -2, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " n " << c.n);
        const SpeakerGeometry g = speakerLayout(c.mode, 1280, 720, c.n, c.hide, c.strip);
        EXPECT_EQ(g.focus, QRect(c.focus.x, c.focus.y, c.focus.w, c.focus.h));
        if (!c.hide)
            expectRects(g.strip, c.rects);
    }
    // A full strip of six: column y and row x positions.
    const SpeakerGeometry left = speakerLayout(5, 1280, 720, 8, false, 6);
    const SpeakerGeometry top = speakerLayout(6, 1280, 720, 8, false, 6);
    // Six tiles nearly fill the side: 6 * 118 + 5 * 2 = 718 leaves 1 pixel above, and 6 * 209 + 5
    // * 2 = 1264 leaves 8 on the left.
    const int ys[] = {1, 121, 241, 361, 481, 601};
    const int xs[] = {8, 219, 430, 641, 852, 1063};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(left.strip[k].y(), ys[k]);
        EXPECT_EQ(top.strip[k].x(), xs[k]);
    }
    // With the column hidden its tiles take no visible area.
    const SpeakerGeometry hidden = speakerLayout(5, 1280, 720, 4, true, 3);
    // QRect counts a width or height of zero or less as empty, so negative sizes pass as well.
    for (const QRect& rc : hidden.strip)
        EXPECT_TRUE(rc.isEmpty());
}

TEST(SpeakerLayouts, DualFocusForTwoThreeAndMany)
{
    // The last two arguments are the number of persons in the strip, those besides the two in
    // focus, and the strip's page.
    const Speaker4Geometry two = speaker4Layout(1280, 720, 2, 0, 0);
    EXPECT_EQ(two.focus, QRect(0, 180, 639, 359));
    EXPECT_EQ(two.second, QRect(640, 180, 639, 359));
    EXPECT_TRUE(two.strip.empty());

    const Speaker4Geometry three = speaker4Layout(1280, 720, 3, 1, 0);
    // With a strip below, both large tiles move up from y = 180 to 92 and keep their size.
    EXPECT_EQ(three.focus, QRect(0, 92, 639, 359));
    EXPECT_EQ(three.second, QRect(640, 92, 639, 359));
    ASSERT_EQ(three.strip.size(), 1u);
    EXPECT_EQ(three.strip[0], QRect(533, 509, 211, 118));

    const Speaker4Geometry many = speaker4Layout(1280, 720, 10, 8, 0);
    ASSERT_EQ(many.strip.size(), 6u);
    // Tiles are 213 apart, a width of 211 and a gap of 2.
    const int xs[] = {1, 214, 427, 640, 853, 1066};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(many.strip[i].x(), xs[i]);
        EXPECT_EQ(many.strip[i].y(), 509);
    }
    // The second page starts at the left edge.
    const Speaker4Geometry page2 = speaker4Layout(1280, 720, 10, 8, 1);
    // Eight persons in pages of six leave two for the second page.
    ASSERT_EQ(page2.strip.size(), 2u);
    EXPECT_EQ(page2.strip[0].x(), 0);
}

TEST(SingleFull, CentreLineFitting)
{
    struct Case {
        int W, H;
        R r;
    } cases[] = {
        {1280, 720, {0, 0, 1280, 720}},
        {1600, 720, {160, 0, 1281, 720}},
        {1000, 720, {0, 79, 1000, 563}},
        {2000, 400, {288, 0, 712, 400}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(singleFullRect(c.W, c.H), QRect(c.r.x, c.r.y, c.r.w, c.r.h)) << c.W << "x" << c.H;
}

TEST(StripRanges, FocusAndPictureInPicturePages)
{
    struct Case {
        int page, focus, n;
        // end is one past the last index and is not cut to n: page 1 of eight persons gives 7 to
        // 13 although only index 7 exists. With the focus inside the page, 0 to 7 holds seven
        // persons, six of them for the strip.
        int start, end, pageOut;
    } cases[] = {
        {0, 0, 8, 1, 7, 0},     // focus first: strip skips it
        {0, 3, 8, 0, 7, 0},     // focus inside the page: one more
        {0, -1, 8, 0, 6, 0},
        {1, 0, 8, 7, 13, 1},
        {2, 0, 8, 7, 13, 1},    // past the end: pulled back a page
    };
    for (const Case& c : cases) {
        const StripRange r = focusStartPos(c.page, c.focus, c.n);
        EXPECT_EQ(r.start, c.start) << c.page << "/" << c.focus;
        EXPECT_EQ(r.end, c.end) << c.page << "/" << c.focus;
        EXPECT_EQ(r.pageIdx, c.pageOut);
    }
    // The last picture-in-picture page is filled back to four persons.
    EXPECT_EQ(picInPicStartPos(1, 4, -1, 6).start, 2);
    EXPECT_EQ(picInPicStartPos(1, 4, 0, 6).start, 2);
    EXPECT_EQ(picInPicStartPos(1, 4, 3, 6).start, 1);
    EXPECT_EQ(picInPicStartPos(0, 4, -1, 2).start, 0);
}

TEST(Paging, PageCountsAndModeParameter)
{
    EXPECT_EQ(pageCount(1, 6), 1);
    EXPECT_EQ(pageCount(1, 7), 2);
    EXPECT_EQ(pageCount(1, 17), 3);
    EXPECT_EQ(pageCount(8, 16), 3);   // 14 in the strip: 6, 6, 2
    // Both persons are in focus, so the strip has no page at all.
    EXPECT_EQ(pageCount(8, 2), 0);
    // Indexed by mode. Mode 0 has its own value, 7, unlike mode 1, although normalisedMode turns 0
    // into 1.
    const int params[10] = {7, 5, 5, 5, 6, 6, 6, 6, 6, 7};
    for (int mode = 0; mode <= 9; ++mode)
        EXPECT_EQ(modeChangedParam(mode), params[mode]) << mode;
    EXPECT_EQ(normalisedMode(0), 1);
    EXPECT_EQ(normalisedMode(12), 1);
    EXPECT_EQ(normalisedMode(7), 7);
}
