#pragma once
// Input and pixel checks of the tests on a virtual X server: a mouse drag
// through the X server's test extension, and the pen's default black.

#include <platform/x11grab.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

namespace hosttest {

// Button 1 down at the first point, through the points, up at the last.
inline bool FakeDrag(const std::vector<std::pair<int, int>>& points)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto move = [&](int x, int y) {
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(x), int16_t(y), 0);
        xcb_flush(c);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    };
    move(points.front().first, points.front().second);
    xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    for (const auto& p : points)
        move(p.first, p.second);
    xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // A round trip: the server has taken every request before we go on.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    const bool ok = !xcb_connection_has_error(c);
    xcb_disconnect(c);
    return ok;
}

inline bool IsBlackish(const platform::x11::Image& image, int x, int y)
{
    if (x < 0 || y < 0 || x >= image.width || y >= image.height)
        return false;
    const uint8_t* p = &image.bgra[(size_t(y) * image.width + x) * 4];
    return p[0] < 80 && p[1] < 80 && p[2] < 80;
}

// Places a top-level window and sets its size (no window manager runs: the
// server takes it as asked).
inline bool PlaceTopLevel(uintptr_t window, int x, int y, int width, int height)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const uint32_t values[] = {uint32_t(x), uint32_t(y), uint32_t(width), uint32_t(height), XCB_STACK_MODE_ABOVE};
    xcb_configure_window(c, xcb_window_t(window),
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
                             | XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_STACK_MODE,
                         values);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    const bool ok = !xcb_connection_has_error(c);
    xcb_disconnect(c);
    return ok;
}

} // namespace hosttest
