// Finding, testing and raising another process's top-level window over xcb.

#include "platform/x11windows.h"
#include "xcbutil.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::x11 {

namespace {

// Finds, tests, measures and raises windows of other programs, and makes picture windows inside
// them, over one shared xcb connection. Each public function takes the mutex, asks Connection::Get
// for a live connection and only then uses the other helpers, which take m_conn as it is and so
// depend on that call coming first. Where a window manager runs, its root properties answer the
// question; otherwise the root's own children and their stacking do. Failures of every kind come
// back as 0, false or an empty result.
class Connection {
public:
    ~Connection() { Close(); }

    // The open connection, opened again when the server dropped it; null
    // without an X server.
    xcb_connection_t* Get()
    {
        if (m_conn && xcb_connection_has_error(m_conn))
            Close();
        if (!m_conn) {
            int screenNumber = 0;
            xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
            // xcb_connect hands back an object even when it fails, so the error check decides, and
            // the failed object still has to be released.
            if (xcb_connection_has_error(c)) {
                xcb_disconnect(c);
                return nullptr;
            }
            xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
            // Steps to the screen the display name picked: number 1 takes one step from the first
            // root. Running out of screens counts as having no server.
            for (int i = 0; i < screenNumber && it.rem; ++i)
                xcb_screen_next(&it);
            if (!it.rem) {
                xcb_disconnect(c);
                return nullptr;
            }
            // The members are set only after every check has passed, so a failed attempt leaves no
            // half-open state and the next call tries again.
            m_conn = c;
            m_root = it.data->root;
            m_screenNumber = screenNumber;
        }
        return m_conn;
    }

    xcb_window_t Root() const { return m_root; }
    int ScreenNumber() const { return m_screenNumber; }

    xcb_atom_t Atom(const char* name)
    {
        // The 0 lets the server create a name it does not know yet, so XCB_ATOM_NONE here means
        // that the request failed. Every call waits for the server.
        Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
            m_conn, xcb_intern_atom(m_conn, 0, uint16_t(std::strlen(name)), name), nullptr));
        return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // The property's bytes and whether it is there at all.
    bool Property(xcb_window_t w, xcb_atom_t property, xcb_atom_t type, std::string& out)
    {
        out.clear();
        if (property == XCB_ATOM_NONE)
            return false;
        // Reads without deleting, at most 1 << 16 units of four bytes (256 KiB). When the type
        // differs, the server answers with the real type and no bytes, which the next check turns
        // into false.
        Reply<xcb_get_property_reply_t> r(
            xcb_get_property_reply(m_conn, xcb_get_property(m_conn, 0, w, property, type, 0, 1 << 16), nullptr));
        if (!r || r->type == XCB_ATOM_NONE || (type != XCB_GET_PROPERTY_TYPE_ANY && r->type != type))
            return false;
        const int bytes = std::max(xcb_get_property_value_length(r.get()), 0);
        out.assign(static_cast<const char*>(xcb_get_property_value(r.get())), size_t(bytes));
        return true;
    }

    std::vector<xcb_window_t> Windows(xcb_window_t w, xcb_atom_t property)
    {
        std::string bytes;
        Property(w, property, XCB_ATOM_WINDOW, bytes);
        // An absent property gives an empty list, since Property clears its output first. Division
        // drops a trailing part: 10 bytes make 2 windows.
        std::vector<xcb_window_t> out(bytes.size() / sizeof(xcb_window_t));
        if (!out.empty())
            std::memcpy(out.data(), bytes.data(), out.size() * sizeof(xcb_window_t));
        return out;
    }

    // A window manager that follows the EWMH names its check window on the root.
    bool HasWindowManager() { return !Windows(m_root, Atom("_NET_SUPPORTING_WM_CHECK")).empty(); }

    // The root's children, bottom first.
    std::vector<xcb_window_t> RootChildren()
    {
        Reply<xcb_query_tree_reply_t> r(xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, m_root), nullptr));
        if (!r)
            return {};
        const xcb_window_t* kids = xcb_query_tree_children(r.get());
        return std::vector<xcb_window_t>(kids, kids + xcb_query_tree_children_length(r.get()));
    }

    // The child of the root that holds the window (its frame under a
    // window manager); 0 for an unknown window.
    xcb_window_t TopAncestor(xcb_window_t w)
    {
        // Climbs one parent per round trip. For a client inside a frame the first round moves to
        // the frame, the second sees the root as its parent and returns the frame. The bound ends
        // the climb with 0 if the root is not reached in 32 steps.
        for (int depth = 0; depth < 32; ++depth) {
            Reply<xcb_query_tree_reply_t> r(xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, w), nullptr));
            if (!r)
                return 0;
            if (r->parent == m_root || r->parent == XCB_WINDOW_NONE)
                return w;
            w = r->parent;
        }
        return 0;
    }

    // The title as UTF-8; WM_NAME in Latin-1 is converted, and one in
    // another encoding (COMPOUND_TEXT) counts only when it is plain ASCII.
    std::string Title(xcb_window_t w)
    {
        const xcb_atom_t utf8 = Atom("UTF8_STRING");
        std::string title;
        // The order is the preference: the EWMH title first, then WM_NAME by type. A property that
        // exists but is empty still wins, and the later ones are not asked.
        if (Property(w, Atom("_NET_WM_NAME"), utf8, title))
            return title;
        if (Property(w, XCB_ATOM_WM_NAME, utf8, title))
            return title;
        if (Property(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, title))
            return Latin1ToUtf8(title);
        if (Property(w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, title) &&
            std::all_of(title.begin(), title.end(), [](char ch) { return (unsigned char)ch < 0x80; }))
            return title;
        return {};
    }

private:
    void Close()
    {
        // Clearing the pointer makes a second call harmless, which matters because both Get and
        // the destructor come here.
        if (m_conn)
            xcb_disconnect(m_conn);
        m_conn = nullptr;
        m_root = 0;
    }

    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_root = 0;
    // Has a meaning only after Get succeeded; IsCompositing builds a selection name from it.
    int m_screenNumber = 0;
};

// Held for the whole of each public function, because Get may close and replace the connection
// that another thread would be using. It is not recursive, so these functions must not call one
// another.
std::mutex g_mutex;
Connection g_connection;

} // namespace

uintptr_t FindTopLevelWindow(const std::string& title)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Connection& x = g_connection;
    xcb_connection_t* c = x.Get();
    // An empty title is refused because Title also returns an empty string for untitled windows,
    // and the first of those would match.
    if (!c || title.empty())
        return 0;
    std::vector<xcb_window_t> candidates;
    if (x.HasWindowManager())
        candidates = x.Windows(x.Root(), x.Atom("_NET_CLIENT_LIST"));
    else {
        // Without a manager the root's children are the top-level windows themselves. Only those
        // on screen count, and as the list runs bottom first, the lowest of several equal titles
        // is found.
        for (xcb_window_t w : x.RootChildren()) {
            Reply<xcb_get_window_attributes_reply_t> a(
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
            if (a && a->map_state == XCB_MAP_STATE_VIEWABLE)
                candidates.push_back(w);
        }
    }
    for (xcb_window_t w : candidates) {
        if (x.Title(w) == title)
            return w;
    }
    return 0;
}

bool IsForegroundWindow(uintptr_t window)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Connection& x = g_connection;
    xcb_connection_t* c = x.Get();
    // Window ids have 32 bits. Without the upper check the cast would cut 0x100000005 down to
    // window 5 and test a stranger.
    if (!c || window == 0 || window > UINT32_MAX)
        return false;
    const auto w = xcb_window_t(window);
    if (x.HasWindowManager()) {
        const std::vector<xcb_window_t> active = x.Windows(x.Root(), x.Atom("_NET_ACTIVE_WINDOW"));
        // The manager's word is final when it gives one, even if it names no window (0). Only an
        // absent property falls through to the stacking order.
        if (!active.empty())
            return active.front() == w;
    }
    const xcb_window_t top = x.TopAncestor(w);
    if (top == 0)
        return false;
    // Menus and tips (override-redirect) float over the front window
    // without being it.
    const std::vector<xcb_window_t> stack = x.RootChildren();
    // Walks from the top down, and the first ordinary visible window decides. With the stack A, B,
    // tip, the tip is skipped and B is in front, so asking for A gives false. A window that
    // vanished since the list was read has no reply and is skipped too.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        Reply<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, *it), nullptr));
        if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE || a->override_redirect)
            continue;
        return *it == top;
    }
    return false;
}

bool GetWindowRect(uintptr_t window, int& left, int& top, int& right, int& bottom)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Connection& x = g_connection;
    xcb_connection_t* c = x.Get();
    if (!c || window == 0 || window > UINT32_MAX)
        return false;
    // Measures the frame when there is one, so title bar and edges are part of the rectangle. The
    // four outputs stay untouched on every false return.
    const xcb_window_t outer = x.TopAncestor(xcb_window_t(window));
    if (outer == 0)
        return false;
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, outer), nullptr));
    if (!g)
        return false;
    // The frame's place is relative to the root already; a window of its
    // own (no manager) too.
    Reply<xcb_translate_coordinates_reply_t> t(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, outer, x.Root(), 0, 0), nullptr));
    left = t ? t->dst_x : g->x;
    top = t ? t->dst_y : g->y;
    // Right and bottom lie just past the last pixel: a borderless window 200 wide at left 100 ends
    // at 300.
    right = left + g->width + 2 * g->border_width;
    bottom = top + g->height + 2 * g->border_width;
    return true;
}

bool IsCompositing()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Connection& x = g_connection;
    xcb_connection_t* c = x.Get();
    if (!c)
        return false;
    // A compositing manager owns a selection named after its screen, "_NET_WM_CM_S0" for screen 0,
    // so having an owner is the sign that one runs.
    const std::string name = "_NET_WM_CM_S" + std::to_string(x.ScreenNumber());
    const xcb_atom_t atom = x.Atom(name.c_str());
    if (atom == XCB_ATOM_NONE)
        return false;
    Reply<xcb_get_selection_owner_reply_t> r(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom), nullptr));
    return r && r->owner != XCB_WINDOW_NONE;
}

bool BringWindowToTop(uintptr_t window)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Connection& x = g_connection;
    xcb_connection_t* c = x.Get();
    if (!c || window == 0 || window > UINT32_MAX)
        return false;
    const auto w = xcb_window_t(window);
    const xcb_window_t top = x.TopAncestor(w);
    if (top == 0)
        return false;
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    // The checked request waits for the server's verdict; a null pointer means no error. The
    // outermost window is restacked, since a client inside a frame has only the frame's children
    // as siblings.
    Reply<xcb_generic_error_t> error(
        xcb_request_check(c, xcb_configure_window_checked(c, top, XCB_CONFIG_WINDOW_STACK_MODE, &above)));
    if (error)
        return false;
    if (x.HasWindowManager()) {
        // Source 2 (a pager): window managers honour it where they would
        // refuse an application taking the focus for itself.
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        // Names the client itself, not its frame: the manager knows windows by their client id.
        ev.window = w;
        ev.type = x.Atom("_NET_ACTIVE_WINDOW");
        ev.data.data32[0] = 2;
        ev.data.data32[1] = XCB_CURRENT_TIME;
        // Sent to the root with these masks, the message reaches the client that manages the
        // root's children. Nothing answers it, so the true below means asked, not activated.
        xcb_send_event(c, 0, x.Root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&ev));
        xcb_flush(c);
    }
    return true;
}

uintptr_t CreatePictureWindow(uintptr_t parent, int x, int y, int width, int height)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    xcb_connection_t* c = g_connection.Get();
    if (!c || parent == 0 || width <= 0 || height <= 0)
        return 0;
    const xcb_window_t p = xcb_window_t(parent);
    Reply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, p), nullptr));
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, p), nullptr));
    if (!a || !g)
        return 0;
    // The parent's depth, visual and colours: a translucent parent has its own.
    const xcb_window_t w = xcb_generate_id(c);
    // The server reads the values in the order of the mask bits, lowest first: background, border,
    // colormap. With no background pixmap the server paints nothing of its own under the picture.
    const uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 0, a->colormap};
    Reply<xcb_generic_error_t> error(xcb_request_check(
        c, xcb_create_window_checked(c, g->depth, w, p, int16_t(x), int16_t(y), uint16_t(width), uint16_t(height), 0,
                                     XCB_WINDOW_CLASS_INPUT_OUTPUT, a->visual,
                                     XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_COLORMAP, values)));
    if (error)
        return 0;
    // Presses go through it to what lies below (an empty input shape).
    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    // Asking an absent extension for anything would put the whole shared connection into its error
    // state, hence the test before the first XFixes request.
    if (fixes && fixes->present) {
        // XFixes wants the version agreed before its other requests, and regions exist from
        // version 2 on.
        Reply<xcb_xfixes_query_version_reply_t> v(
            xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 2, 0), nullptr));
        if (v && v->major_version >= 2) {
            const xcb_xfixes_region_t empty = xcb_generate_id(c);
            xcb_xfixes_create_region(c, empty, 0, nullptr);
            constexpr uint8_t kInputShape = 2; // ShapeInput
            // Only the input shape becomes empty; the visible shape is left alone, so the picture
            // still shows.
            xcb_xfixes_set_window_shape_region(c, w, kInputShape, 0, 0, empty);
            xcb_xfixes_destroy_region(c, empty);
        }
    }
    // Mapped last, so the window is not on screen before its input shape is set. The window
    // belongs to the shared connection and goes when that closes, or earlier through
    // DestroyPictureWindow.
    xcb_map_window(c, w);
    xcb_flush(c);
    return w;
}

void DestroyPictureWindow(uintptr_t window)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    xcb_connection_t* c = g_connection.Get();
    if (!c || window == 0)
        return;
    xcb_destroy_window(c, xcb_window_t(window));
    // Without the flush the request could sit in xcb's buffer until some later call.
    xcb_flush(c);
}

} // namespace platform::x11
