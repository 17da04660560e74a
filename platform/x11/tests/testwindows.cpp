#include "testwindows.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace km::test {

TestWindows::TestWindows()
{
    m_conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_conn)) {
        xcb_disconnect(m_conn);
        m_conn = nullptr;
        return;
    }
    m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
}

TestWindows::~TestWindows()
{
    if (m_conn)
        xcb_disconnect(m_conn);
}

xcb_atom_t TestWindows::Atom(const char* name)
{
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(m_conn, xcb_intern_atom(m_conn, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

void TestWindows::Sync() { std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr)); }

void TestWindows::WarpPointer(int x, int y)
{
    xcb_warp_pointer(m_conn, XCB_NONE, m_screen->root, 0, 0, 0, 0, int16_t(x), int16_t(y));
    Sync();
}

xcb_window_t TestWindows::MakeTranslucent(int x, int y, int w, int h)
{
    xcb_visualid_t visual = 0;
    for (auto d = xcb_screen_allowed_depths_iterator(m_screen); d.rem && !visual; xcb_depth_next(&d))
        if (d.data->depth == 32)
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem && !visual; xcb_visualtype_next(&v))
                visual = v.data->visual_id;
    if (!visual)
        return 0;
    const xcb_colormap_t map = xcb_generate_id(m_conn);
    xcb_create_colormap(m_conn, XCB_COLORMAP_ALLOC_NONE, map, m_screen->root, visual);
    const xcb_window_t win = xcb_generate_id(m_conn);
    const uint32_t values[] = {0, 0, 1, map}; // clear background and border, override-redirect
    xcb_create_window(m_conn, 32, win, m_screen->root, int16_t(x), int16_t(y), uint16_t(w), uint16_t(h), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP, values);
    xcb_map_window(m_conn, win);
    Sync();
    return win;
}

xcb_window_t TestWindows::Make(int x, int y, int w, int h, uint32_t rgb, const std::string& title, bool utf8, bool map,
                               uint32_t pid)
{
    const xcb_window_t win = xcb_generate_id(m_conn);
    const uint32_t values[] = {rgb};
    xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, win, m_screen->root, int16_t(x), int16_t(y), uint16_t(w),
                      uint16_t(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, XCB_CW_BACK_PIXEL, values);
    if (!title.empty())
        xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, win, utf8 ? Atom("_NET_WM_NAME") : xcb_atom_t(XCB_ATOM_WM_NAME),
                            utf8 ? Atom("UTF8_STRING") : xcb_atom_t(XCB_ATOM_STRING), 8, uint32_t(title.size()),
                            title.data());
    const char cls[] = "deskapp\0DeskApp";
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, win, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof(cls), cls);
    if (pid)
        xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, win, Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    if (map)
        xcb_map_window(m_conn, win);
    Sync();
    return win;
}

void TestWindows::Map(xcb_window_t w)
{
    xcb_map_window(m_conn, w);
    Sync();
}

void TestWindows::Unmap(xcb_window_t w)
{
    xcb_unmap_window(m_conn, w);
    Sync();
}

void TestWindows::Destroy(xcb_window_t w)
{
    xcb_destroy_window(m_conn, w);
    Sync();
}

uint32_t PixelAt(const platform::x11::Image& image, int x, int y)
{
    uint32_t v;
    std::memcpy(&v, image.bgra.data() + (size_t(y) * size_t(image.width) + size_t(x)) * 4, 4);
    return v;
}

bool DesktopShows(platform::x11::Grabber& grabber, int x, int y, uint32_t argb)
{
    for (int i = 0; i < 200; ++i) {
        platform::x11::Image px;
        if (grabber.GrabArea(x, y, 1, 1, px) && PixelAt(px, 0, 0) == argb)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace km::test
