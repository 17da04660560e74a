// Where a tip goes when its own place would cover a tile.
#include "tipplace.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* what;
    QRect wanted;
    QVector<QRect> keepOut;
    QRect expected;
};

// The tile at x 340 to 860 shows the choice: a tip at x 300 could go 160 px left to 340 - 200 =
// 140, 560 px right to 860, or 325 px up to 300 - 45 = 255, so left wins. Under the 640 px high
// tile y 640 would still fit the 700 px bounds, yet the tip stays where it was.
TEST(TipPlaceTest, TheNearestFreePlaceSidewaysOrUpNeverDown)
{
    const QRect bounds(0, 0, 1200, 700);
    const QRect tip(300, 580, 200, 45);
    const Case cases[] = {
        {"nothing in the way", tip, {QRect(0, 0, 1200, 300)}, tip},
        {"a tile that reaches the bar: the gap to its left", tip, {QRect(340, 300, 520, 330)},
         QRect(140, 580, 200, 45)},
        {"the gap to the right is nearer", QRect(700, 580, 200, 45), {QRect(340, 300, 520, 330)},
         QRect(860, 580, 200, 45)},
        {"a short tile: up over it is nearer than sideways", tip, {QRect(100, 600, 800, 40)},
         QRect(300, 555, 200, 45)},
        {"tiles everywhere: the tip keeps its place", tip, {QRect(0, 0, 1200, 640)}, tip},
        {"no room sideways inside the bounds: up", QRect(20, 580, 200, 45),
         {QRect(0, 300, 230, 330), QRect(230, 300, 970, 330)}, QRect(20, 255, 200, 45)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tipplace::ClearOf(c.wanted, c.keepOut, bounds), c.expected) << c.what;
}

TEST(TipPlaceTest, ThePointerFollowsItsButtonAsFarAsTheBodyReaches)
{
    EXPECT_EQ(tipplace::PointerOffset(0, 200, 0), 0);
    EXPECT_EQ(tipplace::PointerOffset(-40, 200, 0), -40);
    EXPECT_EQ(tipplace::PointerOffset(-161, 200, 0), -79);
    EXPECT_EQ(tipplace::PointerOffset(161, 200, 0), 79);
    // Half of 216 less 8 is the same 100 as half of 200, so both bodies stop the pointer at 79.
    EXPECT_EQ(tipplace::PointerOffset(161, 216, 8), 79);
}

} // namespace
