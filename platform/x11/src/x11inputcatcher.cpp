/*
 * Keeps an invisible input-only X11 window stacked right below an owner window and passes the
 * pointer events that reach it to a callback. It works on its own xcb connection, opened in the
 * constructor; if that fails, the connection pointer stays null and the public methods do nothing
 * or report a neutral value. Show places, maps and stacks the window, while Poll delivers the
 * events and repeats the stacking when other top-level windows change. Nothing here runs by
 * itself, so the caller has to keep calling Poll, typically when fd() turns readable.
 */
#include "platform/x11inputcatcher.h"

#include "xcbutil.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace platform::x11 {

// A null `conn` marks a failed construction. `setup` points into memory owned by the connection
// and is valid only while that is open. `shown` follows the map and unmap requests sent here, not
// an answer from the server.
struct InputCatcher::State {
    xcb_connection_t* conn = nullptr;
    const xcb_setup_t* setup = nullptr;
    xcb_window_t root = 0;
    xcb_window_t window = 0;
    xcb_cursor_t cursor = 0;
    xcb_window_t owner = 0;
    bool shown = false;

    // The owner's top-level ancestor (its frame under a window manager).
    xcb_window_t OwnerTop() const
    {
        // Climbs parent by parent, with one blocking round trip per level. If window 5 sits in
        // frame 9 and 9 is a child of the root, the result is 9. The depth limit ends the walk
        // even if the tree is being changed meanwhile.
        xcb_window_t w = owner;
        for (int depth = 0; depth < 32 && w != 0; ++depth) {
            Reply<xcb_query_tree_reply_t> r(xcb_query_tree_reply(conn, xcb_query_tree(conn, w), nullptr));
            // No reply means the window is gone; 0 makes KeepBelowOwner leave the stacking as it
            // is.
            if (!r)
                return 0;
            if (r->parent == root || r->parent == XCB_WINDOW_NONE)
                return w;
            w = r->parent;
        }
        return 0;
    }

    // X accepts a stacking sibling only if it has the same parent. The catcher is a child of the
    // root, so the owner's top-level ancestor has to be named, not the owner itself. The request
    // is only queued: callers flush.
    void KeepBelowOwner()
    {
        if (!shown)
            return;
        const xcb_window_t top = OwnerTop();
        if (top == 0 || top == window)
            return;
        const uint32_t values[] = {top, XCB_STACK_MODE_BELOW};
        xcb_configure_window(conn, window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    }

    // Takes over `made` and frees the cursor it replaces; the last one is freed by the destructor.
    void UseCursor(xcb_cursor_t made)
    {
        if (made == 0)
            return;
        xcb_change_window_attributes(conn, window, XCB_CW_CURSOR, &made);
        if (cursor)
            xcb_free_cursor(conn, cursor);
        cursor = made;
        xcb_flush(conn);
    }

    // A depth-1 pixmap of `bits` (one byte per pixel, 0 or 1).
    xcb_pixmap_t Bitmap(const std::vector<uint8_t>& bits, int width, int height)
    {
        // Rows are padded to the unit the server announces: width 10 with a pad of 32 gives (10 +
        // 31) / 32 = 1 unit, so 4 bytes. The bit order comes from the server too: pixel 10 is in
        // byte 1, as 0x04 with the lowest bit first or 0x20 with the highest first.
        const int pad = setup->bitmap_format_scanline_pad > 0 ? setup->bitmap_format_scanline_pad : 32;
        const int stride = ((width + pad - 1) / pad) * pad / 8;
        const bool lsbFirst = setup->bitmap_format_bit_order == XCB_IMAGE_ORDER_LSB_FIRST;
        std::vector<uint8_t> data(size_t(stride) * size_t(height), 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (bits[size_t(y) * size_t(width) + size_t(x)])
                    data[size_t(y) * size_t(stride) + size_t(x / 8)] |= uint8_t(lsbFirst ? 1u << (x % 8) : 0x80u >> (x % 8));
        // The graphics context serves only this upload and goes at once, while the pixmap belongs
        // to the caller, who must free it.
        const xcb_pixmap_t pixmap = xcb_generate_id(conn);
        xcb_create_pixmap(conn, 1, pixmap, root, uint16_t(width), uint16_t(height));
        const xcb_gcontext_t gc = xcb_generate_id(conn);
        xcb_create_gc(conn, gc, pixmap, 0, nullptr);
        xcb_put_image(conn, XCB_IMAGE_FORMAT_XY_PIXMAP, pixmap, gc, uint16_t(width), uint16_t(height), 0, 0, 0, 1,
                      uint32_t(data.size()), data.data());
        xcb_free_gc(conn, gc);
        return pixmap;
    }
};

InputCatcher::InputCatcher() : m(std::make_unique<State>())
{
    int screenNumber = 0;
    m->conn = xcb_connect(nullptr, &screenNumber);
    // xcb_connect reports failure through an object in an error state, and that object must still
    // be disconnected.
    if (!m->conn || xcb_connection_has_error(m->conn)) {
        if (m->conn)
            xcb_disconnect(m->conn);
        m->conn = nullptr;
        return;
    }
    m->setup = xcb_get_setup(m->conn);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(m->setup);
    // Steps to the screen the display name selects; running past the last one counts as a failed
    // construction.
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(m->conn);
        m->conn = nullptr;
        return;
    }
    m->root = it.data->root;
    m->window = xcb_generate_id(m->conn);
    // Unmanaged, so no window manager frames, moves or focuses it.
    const uint32_t values[] = {1, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                      XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
                                      XCB_EVENT_MASK_LEAVE_WINDOW};
    // An input-only window needs depth 0 and border 0 and is never drawn. X refuses a zero size,
    // so it starts unmapped at 1x1 until Show gives the real geometry.
    xcb_create_window(m->conn, 0, m->window, m->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    // Every restacking of the top-level windows, to keep below the owner.
    const uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m->conn, m->root, XCB_CW_EVENT_MASK, &rootMask);
    xcb_flush(m->conn);
}

InputCatcher::~InputCatcher()
{
    if (!m->conn)
        return;
    xcb_destroy_window(m->conn, m->window);
    if (m->cursor)
        xcb_free_cursor(m->conn, m->cursor);
    xcb_flush(m->conn);
    xcb_disconnect(m->conn);
}

bool InputCatcher::ok() const
{
    return m->conn != nullptr;
}

int InputCatcher::fd() const
{
    return m->conn ? xcb_get_file_descriptor(m->conn) : -1;
}

uintptr_t InputCatcher::window() const
{
    return m->conn ? m->window : 0;
}

// Coordinates are relative to the root. Calling it again while shown moves the window and may
// change the owner; rejected arguments leave the present state untouched rather than hiding it. X
// ids have 32 bits, so a larger owner value can't be one.
void InputCatcher::Show(uintptr_t owner, int x, int y, int width, int height)
{
    if (!m->conn || width <= 0 || height <= 0 || owner == 0 || owner > UINT32_MAX)
        return;
    m->owner = xcb_window_t(owner);
    // Negative positions survive the cast: -5 becomes 0xFFFFFFFB, whose low 16 bits the server
    // reads as -5 again.
    const uint32_t geometry[] = {uint32_t(x), uint32_t(y), uint32_t(width), uint32_t(height)};
    xcb_configure_window(m->conn, m->window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         geometry);
    if (!m->shown) {
        xcb_map_window(m->conn, m->window);
        // Must be set before KeepBelowOwner, which does nothing while this is false.
        m->shown = true;
    }
    m->KeepBelowOwner();
    xcb_flush(m->conn);
}

void InputCatcher::Hide()
{
    if (!m->conn || !m->shown)
        return;
    xcb_unmap_window(m->conn, m->window);
    m->shown = false;
    xcb_flush(m->conn);
}

bool InputCatcher::IsShown() const
{
    return m->shown;
}

// In the cursor font each shape is followed by its mask, hence `glyph` and `glyph + 1`. The
// colours give black on white. The font may be closed right away, since the finished cursor no
// longer needs it.
void InputCatcher::SetFontCursor(int glyph)
{
    if (!m->conn)
        return;
    const xcb_font_t font = xcb_generate_id(m->conn);
    const char name[] = "cursor";
    xcb_open_font(m->conn, font, uint16_t(std::strlen(name)), name);
    const xcb_cursor_t made = xcb_generate_id(m->conn);
    xcb_create_glyph_cursor(m->conn, made, font, font, uint16_t(glyph), uint16_t(glyph + 1), 0, 0, 0, 0xffff, 0xffff,
                            0xffff);
    xcb_close_font(m->conn, font);
    m->UseCursor(made);
}

// A pixel of 0 is transparent, 1 is black and any other value is white: {0, 1, 2} gives dark {0,
// 1, 0} and shown {0, 1, 1}. A size that doesn't match width times height leaves the current
// cursor in place.
void InputCatcher::SetPictureCursor(const std::vector<uint8_t>& pixels, int width, int height, int hotX, int hotY)
{
    if (!m->conn || width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height))
        return;
    std::vector<uint8_t> dark(pixels.size()), shown(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        dark[i] = pixels[i] == 1;
        shown[i] = pixels[i] != 0;
    }
    const xcb_pixmap_t source = m->Bitmap(dark, width, height);
    const xcb_pixmap_t mask = m->Bitmap(shown, width, height);
    const xcb_cursor_t made = xcb_generate_id(m->conn);
    xcb_create_cursor(m->conn, made, source, mask, 0, 0, 0, 0xffff, 0xffff, 0xffff, uint16_t(hotX), uint16_t(hotY));
    xcb_free_pixmap(m->conn, source);
    xcb_free_pixmap(m->conn, mask);
    m->UseCursor(made);
}

// Drains what has arrived without waiting for more. The callback runs inside the loop, so it must
// not destroy this object.
void InputCatcher::Poll(const std::function<void(const Event&)>& take)
{
    if (!m->conn)
        return;
    bool restack = false;
    while (xcb_generic_event_t* e = xcb_poll_for_event(m->conn)) {
        Reply<xcb_generic_event_t> hold(e);
        Event out;
        // The top bit only marks events sent by another client; masking it off lets both kinds
        // reach the same case.
        switch (e->response_type & 0x7f) {
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            // Press and release share one layout, as do enter and leave below, so one cast serves
            // both.
            auto* b = reinterpret_cast<xcb_button_press_event_t*>(e);
            if (b->event != m->window)
                break;
            out.kind = (e->response_type & 0x7f) == XCB_BUTTON_PRESS ? Event::Press : Event::Release;
            out.x = b->event_x;
            out.y = b->event_y;
            out.button = b->detail;
            out.state = b->state;
            take(out);
            break;
        }
        case XCB_MOTION_NOTIFY: {
            auto* mo = reinterpret_cast<xcb_motion_notify_event_t*>(e);
            if (mo->event != m->window)
                break;
            out.kind = Event::Motion;
            out.x = mo->event_x;
            out.y = mo->event_y;
            out.state = mo->state;
            take(out);
            break;
        }
        case XCB_ENTER_NOTIFY:
        case XCB_LEAVE_NOTIFY: {
            auto* en = reinterpret_cast<xcb_enter_notify_event_t*>(e);
            if (en->event != m->window)
                break;
            out.kind = (e->response_type & 0x7f) == XCB_ENTER_NOTIFY ? Event::Enter : Event::Leave;
            out.x = en->event_x;
            out.y = en->event_y;
            out.state = en->state;
            take(out);
            break;
        }
        case XCB_CONFIGURE_NOTIFY:
            // Our own restacking tells of the catcher itself: no answer to it.
            restack = restack || reinterpret_cast<xcb_configure_notify_event_t*>(e)->window != m->window;
            break;
        // A new window may have landed in between, or the owner may have got a new frame, so its
        // top-level ancestor is looked up afresh.
        case XCB_MAP_NOTIFY:
        case XCB_REPARENT_NOTIFY:
        case XCB_CIRCULATE_NOTIFY:
            restack = true;
            break;
        default: // errors of a restacking against a window that went: nothing to do
            break;
        }
    }
    // Once per batch, however many changes were read, because each restacking costs round trips.
    if (restack)
        m->KeepBelowOwner();
    xcb_flush(m->conn);
}

} // namespace platform::x11
