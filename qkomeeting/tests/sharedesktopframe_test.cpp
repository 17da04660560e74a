// The corner brackets around a local share and how they follow a window.
#include "sharedesktopscreenframe.h"

#include "testenv.h"

#include <gtest/gtest.h>

#include <QWidget>

namespace {

// Checks the frame around a shared area in two ways. ShareFrameRect and ShareFrameMask are called
// directly with numbers: one turns a window's place into the frame's, the other gives the region
// the brackets cover. The other tests run a real ShareDesktopScreenFrame, and two of them join the
// regions of the windows it shows and compare them with ShareFrameMask moved to the expected spot.
// Following a window works off a timer, so those tests supply the window's place through
// SetWindowRectSource and wait with SpinUntil.
TEST(ShareFrameTest, FollowedWindowOnTheFirstScreenIsScaledDown)
{
    const QRect window(QPoint(300, 150), QPoint(1500, 900));
    const QRect place = ShareFrameRect(window, QRect(0, 0, 1920, 1080), 1920, 1.5, 1.0);
    EXPECT_EQ(place, QRect(QPoint(200, 100), QPoint(1000, 600)));
    // A QRect built from two points includes both corners, so 200 to 1000 is 801 wide. The corners
    // are divided by the first factor: 300 / 1.5 = 200 and 1500 / 1.5 = 1000.
    EXPECT_EQ(place.size(), QSize(801, 501));
}

TEST(ShareFrameTest, OnTheSecondScreenOnlyTheLeftKeepsThatScreensEdge)
{
    const QRect window(QPoint(2220, 300), QPoint(3419, 899));
    const QRect place = ShareFrameRect(window, QRect(0, 0, 1920, 1080), 1920, 1.0, 2.0);
    // Just the part beyond the screen's edge is scaled, here by the second factor: 2220 - 1920 =
    // 300, 300 / 2.0 = 150, and 1920 is added back to give 2070.
    EXPECT_EQ(place.left(), 1920 + 150);
    EXPECT_EQ(place.top(), 150) << "the top is not offset by the second screen's top";
    EXPECT_EQ(place.right(), 2070 + 600);
    EXPECT_EQ(place.bottom(), 150 + 300);
}

TEST(ShareFrameTest, TheMaskIsFourCornerBrackets)
{
    // Each arm is 120 px long: along the 400 px top, x 0 to 119 and 280 to 399 are covered, and on
    // the 300 px sides the lower arm starts at y 180. The point (5, 5) already lies past the
    // bracket's thickness.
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
    // 240 is exactly two arms of 120: one ends at x 119 and the next starts at 120.
    EXPECT_TRUE(narrow.contains(QPoint(120, 1)));
    EXPECT_TRUE(narrow.contains(QPoint(120, 298)));
}

// The frame's own window spans the share; what draws are four small
// windows at its corners, one bracket each, that follow the frame and go
// with it.
class ShareFrameMarksTest : public ::testing::Test {
protected:
    // The frame's shown windows of its own, and the brackets they draw on
    // the desktop.
    std::vector<QWidget*> Marks(const ShareDesktopScreenFrame& frame, QRegion* drawn = nullptr)
    {
        std::vector<QWidget*> shown;
        for (QWidget* w : frame.findChildren<QWidget*>())
            if (w->isWindow() && w->isVisible()) {
                shown.push_back(w);
                // A widget without a mask reports an empty region, which here means that its whole
                // rectangle draws. The result is added to *drawn, so callers must pass in an empty
                // region.
                if (drawn)
                    *drawn += (w->mask().isEmpty() ? QRegion(w->rect()) : w->mask()).translated(w->pos());
            }
        return shown;
    }
};

TEST_F(ShareFrameMarksTest, FourSmallCornerWindowsDrawTheBracketsWhereTheFrameLies)
{
    // The sizes run from a full 1920 x 1080 screen with one pixel around it down to 9 x 7, smaller
    // than one bracket. At 201 x 150 the arms would overlap in both directions.
    const QRect places[] = {
        {-1, -1, 1922, 1082}, {299, 199, 642, 402}, {40, 30, 240, 300}, {10, 10, 201, 150}, {5, 5, 9, 7},
    };
    ShareDesktopScreenFrame frame;
    for (const QRect& place : places) {
        SCOPED_TRACE(std::to_string(place.width()) + " x " + std::to_string(place.height()));
        frame.move(place.topLeft());
        frame.setFixedSize(place.size());
        frame.showNormal();
        QRegion drawn;
        const std::vector<QWidget*> marks = Marks(frame, &drawn);
        ASSERT_EQ(marks.size(), 4u);
        for (QWidget* mark : marks) {
            EXPECT_LE(mark->width(), 120);
            EXPECT_LE(mark->height(), 120);
            EXPECT_TRUE(place.contains(mark->geometry())) << "a mark off the frame";
        }
        // Regions compare by the pixels they cover, so overlapping brackets do no harm, while a
        // missing or extra pixel fails.
        EXPECT_EQ(drawn, ShareFrameMask(place.width(), place.height()).translated(place.topLeft()));
        frame.hide();
        EXPECT_TRUE(Marks(frame).empty()) << "marks stay after the frame hid";
    }
}

TEST_F(ShareFrameMarksTest, TheMarksFollowAFollowedWindow)
{
    ShareDesktopScreenFrame frame;
    frame.move(0, 0);
    frame.setFixedSize(800, 600);
    frame.showNormal();
    QRect window(QPoint(100, 50), QPoint(599, 449));
    // The source reads `window` by reference, so the later translate is seen without another call
    // to SetShareWindow.
    frame.SetWindowRectSource([&window](quintptr, QRect& rect) {
        rect = window;
        return true;
    });
    frame.SetShareWindow(0x42);
    QRegion drawn;
    // The region is emptied on each try; otherwise the marks' earlier places would stay in it and
    // the comparison could not succeed after a move.
    ASSERT_TRUE(SpinUntil([&] {
        drawn = QRegion();
        Marks(frame, &drawn);
        return drawn == ShareFrameMask(500, 400).translated(100, 50);
    }, 2000)) << "the marks do not lie round the window";
    window.translate(300, 200);
    EXPECT_TRUE(SpinUntil([&] {
        drawn = QRegion();
        Marks(frame, &drawn);
        return drawn == ShareFrameMask(500, 400).translated(400, 250);
    }, 2000)) << "the marks do not follow the window";
    // Stops following while `window` still exists: it is declared after the frame, so it is
    // destroyed first, and the source holds a reference to it.
    frame.SetShareWindow(0);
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
