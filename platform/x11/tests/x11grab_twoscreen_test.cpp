// The grabber on a server with two screens side by side that Xinerama
// joins (RandR sees no monitors there): each is a screen of its own to
// share, and a grab of the second shows what lies on the second.
#include "testwindows.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(TwoScreenGrabTest, EachJoinedScreenIsOneToShare)
{
    if (const char* why = std::getenv("KM_TWO_SCREENS_UNAVAILABLE"))
        GTEST_SKIP() << why;
    km::test::TestWindows windows;
    ASSERT_TRUE(windows.ok());
    std::string why;
    const auto grabber = platform::x11::Grabber::Open(nullptr, &why);
    ASSERT_TRUE(grabber) << why;
    const std::vector<platform::x11::ScreenArea> screens = grabber->Screens();
    ASSERT_EQ(screens.size(), 2u) << "the root is " << windows.screenWidth() << " x " << windows.screenHeight();
    EXPECT_TRUE(screens[0].primary);
    EXPECT_FALSE(screens[1].primary);
    EXPECT_EQ(screens[0].x, 0);
    EXPECT_EQ(screens[1].x, screens[0].width) << "side by side";
    EXPECT_EQ(screens[0].width + screens[1].width, windows.screenWidth());
    for (const platform::x11::ScreenArea& s : screens)
        EXPECT_EQ(s.height, windows.screenHeight()) << s.name;

    // A window at the second screen's top left is its picture's top left.
    const platform::x11::ScreenArea& second = screens[1];
    const xcb_window_t w = windows.Make(second.x, second.y, 40, 30, 0x3060c0, "on the second");
    windows.Sync();
    ASSERT_TRUE(km::test::DesktopShows(*grabber, second.x + 5, second.y + 5, 0xff3060c0u));
    platform::x11::Image shot;
    ASSERT_TRUE(grabber->GrabArea(second.x, second.y, second.width, second.height, shot));
    EXPECT_EQ(km::test::PixelAt(shot, 5, 5), 0xff3060c0u);
    EXPECT_NE(km::test::PixelAt(shot, 60, 50), 0xff3060c0u);
    windows.Destroy(w);
}

} // namespace
