/*
 * Checks the hub's class-wide defaults and stored settings, the ordering of page ids, the signs of
 * status codes and the stamping of axis widths.
 */
#include <Inkwell/meetinghub.h>

#include <gtest/gtest.h>

// Must run before the test that stores settings, since those are shared by the whole process and
// are not reset.
TEST(MeetingHub, ClassWideStateStartsEmpty)
{
    EXPECT_EQ(CMeetingHub::Instance(), nullptr);
    EXPECT_EQ(CMeetingHub::GetMeetingHandler(), nullptr);
    const _WhiteboardSettings_ s = CMeetingHub::GetWhiteboardSettings();
    EXPECT_FALSE(s.bIsLayer || s.bStartOption || s.bIs4KScreen || s.bIsInitiator || s.bThemeTint);
    EXPECT_TRUE(s.bShowNickname);
    EXPECT_EQ(s.hWndMeeting, nullptr);
    EXPECT_EQ(s.hWndCanvasHost, nullptr);
    EXPECT_EQ(s.hWndUnderlay, nullptr);
    EXPECT_EQ(s.hWndMenubar, nullptr);
    EXPECT_EQ(s.nToolbarPos, 0);
}

TEST(MeetingHub, SettingsAreStoredWhole)
{
    _WhiteboardSettings_ s;
    s.bIsInitiator = true;
    s.shareRect = RECT{1, 2, 3, 4};
    s.nToolbarPos = 3;
    CMeetingHub::SetWhiteboardSettings(s);
    const _WhiteboardSettings_ back = CMeetingHub::GetWhiteboardSettings();
    EXPECT_TRUE(back.bIsInitiator);
    EXPECT_EQ(back.shareRect.right, 3);
    EXPECT_EQ(back.nToolbarPos, 3);
}

TEST(MeetingHub, PageIdsOrderByBoardThenPage)
{
    const wid_t a{1, 9}, b{2, 0}, c{1, 10};
    // The first number decides, so {1, 9} precedes {2, 0}; the second only breaks ties, compared
    // as a number (9 before 10).
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(a < c);
    EXPECT_FALSE(b < c);
    EXPECT_TRUE(wid_t{}.IsZero());
    EXPECT_NE(a, c);
    // The cast keeps the top bit, so failures are negative and successes positive.
    EXPECT_EQ(WB_E_DRAW_LOCK, static_cast<int32_t>(0xE066000A));
    EXPECT_LT(WB_E_NOT_READY, 0);
    EXPECT_GT(WB_S_NOT_DRAWING, 0);
}

TEST(MeetingHub, AxisWidthValuesUseTheCurrentAxisWidth)
{
    // The width set here stays in force after this test.
    SetAxisWidth(1234);
    const AxisWidthValue v = MakeAxisWidthValue(18);
    EXPECT_FLOAT_EQ(v.value, 18.0f);
    EXPECT_EQ(v.ps, 1234u);
}
