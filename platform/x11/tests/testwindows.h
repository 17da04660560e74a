#pragma once

// Windows of plain colour on the test's X server, made by a connection of
// the test's own (a grabber must see other clients' windows).

#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/x11grab.h"

namespace km::test {

class TestWindows {
public:
    TestWindows();
    ~TestWindows();
    TestWindows(const TestWindows&) = delete;
    TestWindows& operator=(const TestWindows&) = delete;

    bool ok() const { return m_conn && m_screen; }
    int screenWidth() const { return m_screen->width_in_pixels; }
    int screenHeight() const { return m_screen->height_in_pixels; }

    // A window of one colour (0xRRGGBB); `title` goes to _NET_WM_NAME when
    // `utf8`, else to WM_NAME; class "deskapp"/"DeskApp".
    xcb_window_t Make(int x, int y, int w, int h, uint32_t rgb, const std::string& title, bool utf8 = true,
                      bool map = true, uint32_t pid = 0);
    // A translucent window (depth 32, override-redirect), clear until drawn
    // into; 0 when the server has no such visual.
    xcb_window_t MakeTranslucent(int x, int y, int w, int h);
    void Map(xcb_window_t w);
    void Unmap(xcb_window_t w);
    void Destroy(xcb_window_t w);
    // A round trip: every request before it is done.
    void Sync();
    // Moves the pointer to (x, y) on the root window, then syncs.
    void WarpPointer(int x, int y);
    // The desktop's background as a desktop setter leaves it: a pixmap of
    // `w`×`h` pixels (0xRRGGBB, rows top first) the root tiles, named in
    // _XROOTPMAP_ID. Taken back (plain black, no name) when this goes.
    bool SetRootPicture(const std::vector<uint32_t>& rgb, int w, int h);

private:
    xcb_atom_t Atom(const char* name);
    xcb_connection_t* m_conn = nullptr;
    xcb_screen_t* m_screen = nullptr;
    xcb_pixmap_t m_rootPicture = 0;
};

// The pixel at (x, y) of a picture, as 0xAARRGGBB.
uint32_t PixelAt(const platform::x11::Image& image, int x, int y);
// Polls the desktop until the pixel at (x, y) shows `argb` (at most 2 s).
bool DesktopShows(platform::x11::Grabber& grabber, int x, int y, uint32_t argb);

} // namespace km::test
