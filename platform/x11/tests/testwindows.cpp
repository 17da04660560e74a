/*
 * Puts windows, a root background and pointer positions on the X server for tests, and reads the
 * result back through a Grabber. All requests go through the connection opened by the constructor;
 * if that fails, m_conn stays null, so callers check ok() before anything else. The public methods
 * that change the display end in Sync, so that other connections see the change once the call
 * returns. The destructor undoes the root background and disconnects, which also removes the
 * windows still left.
 */
#include "testwindows.h"

#include <algorithm>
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
    // Points into the connection's own setup data, so it must not be used after the disconnect.
    m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
}

TestWindows::~TestWindows()
{
    if (!m_conn)
        return;
    if (m_rootPicture) {
        const uint32_t black = m_screen->black_pixel;
        xcb_change_window_attributes(m_conn, m_screen->root, XCB_CW_BACK_PIXEL, &black);
        // Zero width and height mean up to the far edges, so the whole root is repainted.
        xcb_clear_area(m_conn, 0, m_screen->root, 0, 0, 0, 0);
        xcb_delete_property(m_conn, m_screen->root, Atom("_XROOTPMAP_ID"));
        xcb_free_pixmap(m_conn, m_rootPicture);
        // Waits until the root is restored, so that whoever looks next does not meet the old
        // background.
        Sync();
    }
    xcb_disconnect(m_conn);
}

bool TestWindows::SetRootPicture(const std::vector<uint32_t>& rgb, int w, int h)
{
    // One picture per object: a second call is refused, because m_rootPicture remembers a single
    // pixmap to undo.
    if (w <= 0 || h <= 0 || rgb.size() != size_t(w) * size_t(h) || m_rootPicture)
        return false;
    const xcb_pixmap_t pixmap = xcb_generate_id(m_conn);
    xcb_create_pixmap(m_conn, m_screen->root_depth, pixmap, m_screen->root, uint16_t(w), uint16_t(h));
    const xcb_gcontext_t gc = xcb_generate_id(m_conn);
    xcb_create_gc(m_conn, gc, pixmap, 0, nullptr);
    // Strips that fit in one request; 32 bits a pixel, as Xvfb keeps depth 24.
    const size_t rowBytes = size_t(w) * 4;
    // The limit comes in units of four bytes, and 64 bytes are kept back for the request's header.
    // With a limit of 65535 units and a width of 1920, (262140 - 64) / 7680 gives 34 rows a strip;
    // a height of 1080 then ends with a strip of 26. At least one row is sent.
    const int rows = int(std::max<size_t>(1, (size_t(xcb_get_maximum_request_length(m_conn)) * 4 - 64) / rowBytes));
    bool ok = true;
    for (int top = 0; top < h && ok; top += rows) {
        const int n = std::min(rows, h - top);
        xcb_generic_error_t* error = xcb_request_check(
            m_conn, xcb_put_image_checked(m_conn, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(w), uint16_t(n), 0,
                                          int16_t(top), 0, m_screen->root_depth, uint32_t(rowBytes * size_t(n)),
                                          reinterpret_cast<const uint8_t*>(rgb.data() + size_t(top) * size_t(w))));
        ok = !error;
        std::free(error);
    }
    xcb_free_gc(m_conn, gc);
    // The root has not been touched at this point, so freeing the pixmap is all the undoing
    // needed.
    if (!ok) {
        xcb_free_pixmap(m_conn, pixmap);
        Sync();
        return false;
    }
    m_rootPicture = pixmap;
    xcb_change_window_attributes(m_conn, m_screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
    // A new background shows only where something is repainted; clearing the root forces that.
    xcb_clear_area(m_conn, 0, m_screen->root, 0, 0, 0, 0);
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, m_screen->root, Atom("_XROOTPMAP_ID"), XCB_ATOM_PIXMAP, 32, 1,
                        &pixmap);
    Sync();
    return true;
}

xcb_atom_t TestWindows::Atom(const char* name)
{
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(m_conn, xcb_intern_atom(m_conn, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

// The server handles a connection's requests in order, so a reply to this cheap question proves
// the earlier ones were handled. The answer itself is thrown away.
void TestWindows::Sync() { std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr)); }

void TestWindows::WarpPointer(int x, int y)
{
    xcb_warp_pointer(m_conn, XCB_NONE, m_screen->root, 0, 0, 0, 0, int16_t(x), int16_t(y));
    Sync();
}

xcb_window_t TestWindows::MakeTranslucent(int x, int y, int w, int h)
{
    xcb_visualid_t visual = 0;
    // Both loops also stop on a found visual, so the first one of depth 32 is taken.
    for (auto d = xcb_screen_allowed_depths_iterator(m_screen); d.rem && !visual; xcb_depth_next(&d))
        if (d.data->depth == 32)
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem && !visual; xcb_visualtype_next(&v))
                visual = v.data->visual_id;
    if (!visual)
        return 0;
    // A visual other than the root's needs a colormap of its own, and an explicit border pixel
    // below; inheriting either from the root would make the server refuse the window.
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
    // An empty title sets no property at all, which makes a window without a title rather than one
    // with an empty title.
    if (!title.empty())
        xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, win, utf8 ? Atom("_NET_WM_NAME") : xcb_atom_t(XCB_ATOM_WM_NAME),
                            utf8 ? Atom("UTF8_STRING") : xcb_atom_t(XCB_ATOM_STRING), 8, uint32_t(title.size()),
                            title.data());
    // WM_CLASS holds two strings, each with its ending zero. sizeof counts both: 8 + 8 = 16 bytes,
    // where strlen would stop after the first.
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
    // Bytes B, G, R, A read as a little-endian number give 0xAARRGGBB. In a picture 3 wide, pixel
    // (2, 1) starts at byte (1 * 3 + 2) * 4 = 20. The coordinates must lie inside the picture, as
    // nothing checks them here.
    std::memcpy(&v, image.bgra.data() + (size_t(y) * size_t(image.width) + size_t(x)) * 4, 4);
    return v;
}

bool DesktopShows(platform::x11::Grabber& grabber, int x, int y, uint32_t argb)
{
    for (int i = 0; i < 200; ++i) {
        platform::x11::Image px;
        // A failed grab counts as not yet shown and is tried again. The alpha byte is compared
        // too, so 0x00ff0000 does not match a pixel of 0xffff0000.
        if (grabber.GrabArea(x, y, 1, 1, px) && PixelAt(px, 0, 0) == argb)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace km::test
