/*
 * Checks the X11 window functions against a live X server: finding by title, raising, rectangles,
 * compositing and picture windows. The fixture makes real windows, records their ids for clean-up
 * and syncs after its requests, so that the calls under test meet a settled server. Answers are
 * held against something independent of them: the stacking order read on a separate connection,
 * the geometry a window was made with, or pixels a Grabber reads from the desktop. The compositing
 * case starts a real manager as a child process, and the last case runs without a display in a
 * process of its own.
 */
#include "platform/x11windows.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/x11grab.h"
#include "testwindows.h"

using namespace platform::x11;

namespace {

// The topmost viewable child of the root, read on a connection of the test's own.
xcb_window_t TopmostViewable()
{
    // xcb_connect returns an object even when it fails, so the error is asked for separately and
    // the disconnect below runs on both paths.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_window_t top = 0;
    if (!xcb_connection_has_error(c)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
        if (tree) {
            const xcb_window_t* kids = xcb_query_tree_children(tree);
            // The server lists children from bottom to top, so the scan starts at the end. With A,
            // B, C and C unmapped, C is passed over and B is the answer; 0 means none is viewable.
            for (int i = xcb_query_tree_children_length(tree) - 1; i >= 0 && top == 0; --i) {
                xcb_get_window_attributes_reply_t* a =
                    xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, kids[i]), nullptr);
                // The reply is null if the window went away after the tree was read; such a child
                // is skipped, and freeing null does nothing.
                if (a && a->map_state == XCB_MAP_STATE_VIEWABLE)
                    top = kids[i];
                std::free(a);
            }
            std::free(tree);
        }
    }
    xcb_disconnect(c);
    return top;
}

// GoogleTest builds a new fixture for each test, so the list of windows starts empty each time.
class X11WindowsTest : public ::testing::Test {
protected:
    // A fatal failure here skips the test's body, but TearDown still runs.
    void SetUp() override { ASSERT_TRUE(windows.ok()) << "the tests run under Xvfb"; }
    void TearDown() override
    {
        // A test that destroys a window itself must also take it out of this list, or it is
        // destroyed a second time here.
        for (xcb_window_t w : made)
            windows.Destroy(w);
        windows.Sync();
    }
    // Each window gets the same place and size, so a later one covers an earlier one completely
    // and only the stacking tells them apart.
    xcb_window_t Make(const std::string& title, bool utf8 = true, bool map = true)
    {
        const xcb_window_t w = windows.Make(40, 40, 200, 150, 0x3366cc, title, utf8, map);
        made.push_back(w);
        windows.Sync();
        return w;
    }
    km::test::TestWindows windows;
    std::vector<xcb_window_t> made;
};

TEST_F(X11WindowsTest, FindsMappedWindowsByTheWholeTitleOnly)
{
    // This title is also the beginning of a later window's title, so a search by prefix could
    // return the wrong window.
    const xcb_window_t board = Make("共享白板");
    // WM_NAME of type STRING is Latin-1.
    const xcb_window_t legacy = Make("Caf\xe9 Tafel", false);
    const xcb_window_t plain = Make("Board 7", false);
    Make("隐藏的窗口", true, false);
    Make("共享白板 2");
    struct Case {
        const char* title;
        // 0 stands for no window found.
        uintptr_t expected;
    };
    const Case cases[] = {
        {"共享白板", board},     // _NET_WM_NAME, exact
        {"Café Tafel", legacy}, // WM_NAME when there is no _NET_WM_NAME
        {"Caf\xe9 Tafel", 0},   // its Latin-1 bytes are not UTF-8
        {"Board 7", plain},
        {"隐藏的窗口", 0},       // not mapped: not a top-level window shown
        {"共享", 0},             // a part of a title is no match
        {"共享白板 ", 0},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindTopLevelWindow(c.title), c.expected) << c.title;
}

TEST_F(X11WindowsTest, FrontIsTheTopmostWindowAndRaisingPutsItThere)
{
    // A new window goes on top of its siblings, so the order of these two calls puts the second in
    // front.
    const xcb_window_t board = Make("共享白板");
    const xcb_window_t over = Make("在上面的窗口");
    ASSERT_EQ(TopmostViewable(), over);
    EXPECT_FALSE(IsForegroundWindow(board));
    EXPECT_TRUE(IsForegroundWindow(over));

    // The order is then read on another connection, so the raise must have reached the server by
    // the time this returns, not just sit in an output buffer.
    ASSERT_TRUE(BringWindowToTop(board));
    EXPECT_EQ(TopmostViewable(), board);
    EXPECT_TRUE(IsForegroundWindow(board));
    EXPECT_FALSE(IsForegroundWindow(over));
}

TEST_F(X11WindowsTest, RectanglesAreWhereTheWindowsLieOnTheRoot)
{
    // Right and bottom are exclusive: the 1 x 1 window at 0,0 gives 0,0,1,1. The last case expects
    // 2000 and 1200 whatever the screen's size, so nothing may be clipped to the screen.
    const struct {
        int x, y, w, h;
    } cases[] = {{40, 40, 200, 150}, {0, 0, 1, 1}, {1700, 900, 300, 300}};
    for (const auto& c : cases) {
        const xcb_window_t w = windows.Make(c.x, c.y, c.w, c.h, 0x3366cc, "共享白板", true, true);
        made.push_back(w);
        windows.Sync();
        // No case expects -1, so an output left unwritten shows up.
        int left = -1, top = -1, right = -1, bottom = -1;
        ASSERT_TRUE(GetWindowRect(w, left, top, right, bottom)) << c.x << "," << c.y;
        EXPECT_EQ(left, c.x);
        EXPECT_EQ(top, c.y);
        EXPECT_EQ(right, c.x + c.w);
        EXPECT_EQ(bottom, c.y + c.h);
    }
}

// A real compositing manager on the test's server: compositing while it
// runs, none before and after.
TEST_F(X11WindowsTest, CompositingFollowsTheCompositingManager)
{
    ASSERT_FALSE(IsCompositing()) << "the test's server has no compositor of its own";
    const pid_t manager = fork();
    ASSERT_GE(manager, 0);
    if (manager == 0) {
        // execlp returns only on failure. _exit then ends the child without running the exit
        // handlers or flushing the buffers it inherited from the test program.
        execlp("xcompmgr", "xcompmgr", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The manager takes and loses the selection in its own time, so the state is polled: 200 tries
    // 50 ms apart, about 10 seconds at most.
    const auto until = [](bool wanted) {
        for (int i = 0; i < 200; ++i) {
            if (IsCompositing() == wanted)
                return true;
            usleep(50000);
        }
        return false;
    };
    EXPECT_TRUE(until(true)) << "xcompmgr did not take the compositing selection";
    kill(manager, SIGTERM);
    int status = 0;
    waitpid(manager, &status, 0);
    EXPECT_TRUE(until(false)) << "the selection outlived its manager";
}

TEST_F(X11WindowsTest, UnknownWindowsAreNeitherFrontNorRaised)
{
    const xcb_window_t gone = Make("马上关闭");
    windows.Destroy(gone);
    made.clear();
    windows.Sync();
    // No window at all, an id whose window was just destroyed, and a value wider than the 32 bits
    // of an X id, which must not be cut down to one.
    for (uintptr_t w : {uintptr_t(0), uintptr_t(gone), uintptr_t(0x1ffffffffull)}) {
        EXPECT_FALSE(IsForegroundWindow(w)) << w;
        EXPECT_FALSE(BringWindowToTop(w)) << w;
        int l = 0, t = 0, r = 0, b = 0;
        EXPECT_FALSE(GetWindowRect(w, l, t, r, b)) << w;
    }
}

// A picture window inside another window: what another connection draws
// into it shows there, a window over the parent still covers it, and once
// destroyed the parent shows again; a parent that is no window gets none.
TEST_F(X11WindowsTest, PictureWindowsShowWhatIsDrawnIntoThem)
{
    const xcb_window_t parent = Make("画中画");
    std::string error;
    std::unique_ptr<Grabber> grabber = Grabber::Open(nullptr, &error);
    ASSERT_TRUE(grabber) << error;
    ASSERT_TRUE(km::test::DesktopShows(*grabber, 60, 60, 0xff3366ccu));
    // The parent lies at 40,40, so the picture covers 50,60 to 150,110 on the root. The probe at
    // 100,85 is its centre; 190,140 is in the parent but outside the picture.
    const uintptr_t picture = CreatePictureWindow(parent, 10, 20, 100, 50);
    ASSERT_NE(picture, 0u);
    Image red;
    red.width = 100;
    red.height = 50;
    red.bgra.resize(100 * 50 * 4);
    FillRect(red, 0, 0, 100, 50, 0xffff0000u);
    ASSERT_TRUE(grabber->DrawPicture(picture, 0, 0, red));
    EXPECT_TRUE(km::test::DesktopShows(*grabber, 40 + 10 + 50, 40 + 20 + 25, 0xffff0000u));
    EXPECT_TRUE(km::test::DesktopShows(*grabber, 40 + 150, 40 + 100, 0xff3366ccu)) << "the parent outside it";
    // Covers 90,70 to 130,110, so the probe at 100,80 lies in both it and the picture. It also
    // hides 100,85, so it has to go before the parent can show there again.
    const xcb_window_t over = windows.Make(90, 70, 40, 40, 0x00ff00, "over");
    made.push_back(over);
    EXPECT_TRUE(km::test::DesktopShows(*grabber, 100, 80, 0xff00ff00u));
    DestroyPictureWindow(picture);
    windows.Destroy(over);
    made.pop_back();
    EXPECT_TRUE(km::test::DesktopShows(*grabber, 40 + 10 + 50, 40 + 20 + 25, 0xff3366ccu));
    // Failure is 0 both for a parent that does not exist and for a width of 0, which X does not
    // allow.
    EXPECT_EQ(CreatePictureWindow(0x1ffffff0, 0, 0, 10, 10), 0u);
    EXPECT_EQ(CreatePictureWindow(parent, 0, 0, 0, 10), 0u);
}

// Without an X server (the offscreen platform) nothing is found or raised.
// Run in a fresh process: this one's connection is already open.
TEST(X11WindowsNoServerDeathTest, EveryCallFailsHonestly)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The variable is unset only in the child process. The chain stops at the first call that
    // unexpectedly succeeds, and the child then exits with 1.
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            int l = 0;
            int t = 0;
            int r = 0;
            int b = 0;
            const bool failed = FindTopLevelWindow("共享白板") == 0 && !IsForegroundWindow(1) && !BringWindowToTop(1)
                && !GetWindowRect(1, l, t, r, b) && !IsCompositing()
                && CreatePictureWindow(1, 0, 0, 10, 10) == 0;
            std::_Exit(failed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
