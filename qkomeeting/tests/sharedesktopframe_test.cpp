// The corner brackets around a local share and how they follow a window.
#include "sharedesktopscreenframe.h"

#include "testenv.h"

#include <gtest/gtest.h>

namespace {

TEST(ShareFrameTest, FollowedWindowOnTheFirstScreenIsScaledDown)
{
    const QRect window(QPoint(300, 150), QPoint(1500, 900));
    const QRect place = ShareFrameRect(window, QRect(0, 0, 1920, 1080), 1920, 1.5, 1.0);
    EXPECT_EQ(place, QRect(QPoint(200, 100), QPoint(1000, 600)));
    EXPECT_EQ(place.size(), QSize(801, 501));
}

TEST(ShareFrameTest, OnTheSecondScreenOnlyTheLeftKeepsThatScreensEdge)
{
    const QRect window(QPoint(2220, 300), QPoint(3419, 899));
    const QRect place = ShareFrameRect(window, QRect(0, 0, 1920, 1080), 1920, 1.0, 2.0);
    EXPECT_EQ(place.left(), 1920 + 150);
    EXPECT_EQ(place.top(), 150) << "the top is not offset by the second screen's top";
    EXPECT_EQ(place.right(), 2070 + 600);
    EXPECT_EQ(place.bottom(), 150 + 300);
}

TEST(ShareFrameTest, TheMaskIsFourCornerBrackets)
{
    const QRegion mask = ShareFrameMask(400, 300);
    const struct {
        QPoint point;
        bool inside;
    } cases[] = {
        {{0, 0}, true},     {{119, 2}, true},  {{120, 2}, false}, {{200, 2}, false}, {{280, 3}, true},
        {{399, 299}, true}, {{2, 119}, true},  {{2, 150}, false}, {{5, 5}, false},   {{200, 150}, false},
        {{397, 180}, true}, {{397, 150}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mask.contains(c.point), c.inside) << c.point.x() << "," << c.point.y();
    // Too narrow for a gap: the top and bottom stay whole.
    const QRegion narrow = ShareFrameMask(240, 300);
    EXPECT_TRUE(narrow.contains(QPoint(120, 1)));
    EXPECT_TRUE(narrow.contains(QPoint(120, 298)));
}

TEST(ShareFrameTest, OneTimerFollowsAndStopsWithoutAWindow)
{
    ShareDesktopScreenFrame frame;
    EXPECT_FALSE(frame.isVisible());
    frame.SetShareWindow(0x1234);
    const int timer = frame.TimerId();
    EXPECT_NE(timer, 0);
    frame.SetShareWindow(0x5678);
    EXPECT_EQ(frame.TimerId(), timer) << "a second window keeps the one timer";
    int asked = 0;
    frame.SetWindowRectSource([&asked](quintptr window, QRect& rect) {
        ++asked;
        EXPECT_EQ(window, quintptr(0x5678));
        rect = QRect(QPoint(10, 20), QPoint(409, 319));
        return true;
    });
    ASSERT_TRUE(SpinUntil([&] { return asked > 0; }, 2000));
    EXPECT_EQ(frame.size(), QSize(400, 300)) << "offscreen scale 1";
    EXPECT_EQ(frame.pos(), QPoint(10, 20));
    frame.SetShareWindow(0);
    EXPECT_FALSE(frame.IsFollowing());
}

} // namespace
