/*
 * Reads pixels from an X server over one xcb connection, lists monitors and windows, and offers
 * free functions that scale, paint and encode the pictures. Grabber's public calls lock Impl's
 * mutex and then use Impl's unlocked helpers, which share the connection, the atom cache, the
 * memory segment and the set of redirected windows. A window's own content needs two calls: the
 * first asks Composite to redirect the window and falls back to the desktop's picture, a later one
 * reads the window's pixmap. Grabbed pixels are B, G, R, A bytes without conversion, which holds
 * because Open refuses any other root format.
 */
#include "platform/x11grab.h"

#include "xcbutil.h"

#include <platform/colour.h>

#include <xcb/composite.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>
#include <xcb/xinerama.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace platform::x11 {

namespace {

// Three things must hold together before pixels can be copied as they come: 32 bits of storage per
// pixel, least significant byte first, and red, green and blue in the masks below. Then byte 0 is
// blue, byte 1 green and byte 2 red.
bool IsTrueColour32(const xcb_setup_t* setup, const xcb_screen_t* screen, uint8_t depth, xcb_visualid_t visual)
{
    bool bpp32 = false;
    // Depth and storage size are separate in X: a depth-24 pixel may be stored in 24 or 32 bits,
    // so the server's format list has to be asked.
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
        if (f.data->depth == depth)
            bpp32 = f.data->bits_per_pixel == 32;
    }
    if (!bpp32 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    // The masks belong to the visual, not to the depth, so the lists are searched for this exact
    // visual id.
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->visual_id == visual)
                return v.data->red_mask == 0xff0000 && v.data->green_mask == 0xff00 && v.data->blue_mask == 0xff;
        }
    }
    // The visual is not among this screen's visuals, so nothing is known of its masks.
    return false;
}

} // namespace

// A rectangle in root coordinates.
struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    bool Empty() const { return width <= 0 || height <= 0; }
    // The right and bottom edges are exclusive. {0, 0, 100, 100} with {80, 90, 50, 50} gives {80,
    // 90, 20, 10}. For boxes that do not meet, the size is held at 0 rather than going negative,
    // so Empty() tells.
    Box Intersected(const Box& o) const
    {
        const int l = std::max(x, o.x), t = std::max(y, o.y);
        const int r = std::min(x + width, o.x + o.width), b = std::min(y + height, o.y + o.height);
        return {l, t, std::max(0, r - l), std::max(0, b - t)};
    }
};

// The connection and all that is bound to it. The helpers take no lock: the caller holds `mu`,
// which is not recursive, so a helper must not call back into Grabber's public methods. Open works
// without the lock because no other thread can have the object yet.
struct Grabber::Impl {
    xcb_connection_t* conn = nullptr;
    xcb_screen_t* screen = nullptr;
    int screenNumber = 0;
    std::mutex mu;
    // What the server offers, set in Open. `shm` can also go false later, when EnsureSegment is
    // refused, and then stays false.
    bool shm = false;
    bool xfixes = false;
    bool composite = false;
    // Windows whose content the server keeps off screen for us.
    std::set<xcb_window_t> redirected;
    // One segment, kept between grabs. A non-null shmAddr is the mark that it is attached here and
    // at the server; the other three fields mean something only then.
    xcb_shm_seg_t seg = 0;
    int shmId = -1;
    uint8_t* shmAddr = nullptr;
    size_t shmSize = 0;
    std::map<std::string, xcb_atom_t> atoms;

    // The segment goes first, since detaching it sends a request over the connection. This also
    // cleans up after a failed Open: xcb_connect returns an object that must be disconnected even
    // when no server was reached.
    ~Impl()
    {
        DropSegment();
        if (conn)
            xcb_disconnect(conn);
    }

    // Asks with only-if-exists set, so a name no client has interned gives XCB_ATOM_NONE instead
    // of creating an atom. The first answer for a name is kept, which saves a round trip on later
    // calls.
    xcb_atom_t Atom(const char* name)
    {
        auto it = atoms.find(name);
        if (it != atoms.end())
            return it->second;
        Reply<xcb_intern_atom_reply_t> r(
            xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 1, uint16_t(std::strlen(name)), name), nullptr));
        const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        atoms[name] = atom;
        return atom;
    }

    // The property's bytes; empty when absent or of another type.
    std::string Property(xcb_window_t w, xcb_atom_t property, xcb_atom_t type)
    {
        // An unknown atom means that the property cannot be there, so no request is needed.
        if (property == XCB_ATOM_NONE)
            return {};
        // The length is counted in 4-byte units: 1 << 16 of them allow 262144 bytes, and a longer
        // value is cut there.
        Reply<xcb_get_property_reply_t> r(
            xcb_get_property_reply(conn, xcb_get_property(conn, 0, w, property, type, 0, 1 << 16), nullptr));
        // When the property has another type, the server names the actual type and sends no value.
        // That is treated like an absent property, so callers need to tell apart only empty and
        // not empty.
        if (!r || r->type == XCB_ATOM_NONE || (type != XCB_GET_PROPERTY_TYPE_ANY && r->type != type))
            return {};
        const int bytes = xcb_get_property_value_length(r.get());
        // The value has no terminator and may hold NUL bytes, as WM_CLASS does, so the string is
        // built from its length.
        return std::string(static_cast<const char*>(xcb_get_property_value(r.get())), size_t(std::max(bytes, 0)));
    }

    // The property's value as window ids of 4 bytes each. The division drops an incomplete id at
    // the end, so 10 bytes give two ids; an absent property gives an empty list. The copy by
    // memcpy asks no alignment of the string's buffer.
    std::vector<xcb_window_t> WindowList(xcb_window_t w, xcb_atom_t property)
    {
        const std::string bytes = Property(w, property, XCB_ATOM_WINDOW);
        std::vector<xcb_window_t> out(bytes.size() / sizeof(xcb_window_t));
        if (!out.empty())
            std::memcpy(out.data(), bytes.data(), out.size() * sizeof(xcb_window_t));
        return out;
    }

    // Lets go of the segment on both ends. EnsureSegment has already marked it for removal, so the
    // system frees it after the last detach. The flush sends the server's part at once instead of
    // leaving it in the output buffer. Calling this with nothing attached is harmless, since
    // shmAddr is then null.
    void DropSegment()
    {
        if (shmAddr) {
            xcb_shm_detach(conn, seg);
            xcb_flush(conn);
            shmdt(shmAddr);
        }
        shmAddr = nullptr;
        shmSize = 0;
        shmId = -1;
    }

    // A shared segment of at least `size` bytes attached on both ends; on
    // any refusal the grabber goes on without shared memory.
    bool EnsureSegment(size_t size)
    {
        // A larger segment serves smaller grabs too. After a 1920x1080 grab of 8294400 bytes, one
        // of 640x480, which needs 1228800, keeps the same segment.
        if (shmAddr && shmSize >= size)
            return true;
        DropSegment();
        shmId = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (shmId < 0) {
            // Clearing the flag makes Grab go straight to the plain request from now on instead of
            // failing here at each grab.
            shm = false;
            return false;
        }
        void* addr = shmat(shmId, nullptr, 0);
        // shmat reports failure as -1, not as a null pointer.
        if (addr == reinterpret_cast<void*>(-1)) {
            // Nobody is attached yet, so the segment has to be removed by hand; System V segments
            // otherwise outlive the process.
            shmctl(shmId, IPC_RMID, nullptr);
            shm = false;
            return false;
        }
        seg = xcb_generate_id(conn);
        Reply<xcb_generic_error_t> error(xcb_request_check(conn, xcb_shm_attach_checked(conn, seg, uint32_t(shmId), 1)));
        shmctl(shmId, IPC_RMID, nullptr); // gone once both ends detach
        // The checked request waits for the server's verdict. A server on another machine, for
        // one, cannot reach a segment of this one, and that shows only here.
        if (error) {
            shmdt(addr);
            shm = false;
            return false;
        }
        shmAddr = static_cast<uint8_t*>(addr);
        shmSize = size;
        return true;
    }

    // Reads a rectangle of the root window, clipped to the screen, so `out` may be smaller than
    // asked: x = -50 with width 200 gives left 0, right 150 and a picture 150 wide. Callers must
    // take the size from `out`. On failure `out` is left as it was.
    bool Grab(int x, int y, int width, int height, Image& out)
    {
        const int left = std::max(x, 0), top = std::max(y, 0);
        const int right = std::min(x + width, int(screen->width_in_pixels));
        const int bottom = std::min(y + height, int(screen->height_in_pixels));
        if (right <= left || bottom <= top)
            return false;
        const int w = right - left, h = bottom - top;
        const size_t bytes = size_t(w) * size_t(h) * 4;
        const uint8_t* pixels = nullptr;
        // Declared out here because `pixels` may point into this reply, which has to live until
        // the copy into `out` is made.
        Reply<xcb_get_image_reply_t> plain;
        if (shm && EnsureSegment(bytes)) {
            Reply<xcb_shm_get_image_reply_t> r(xcb_shm_get_image_reply(
                conn,
                xcb_shm_get_image(conn, screen->root, int16_t(left), int16_t(top), uint16_t(w), uint16_t(h), ~0u,
                                  XCB_IMAGE_FORMAT_Z_PIXMAP, seg, 0),
                nullptr));
            // Without a reply the request was refused; `pixels` stays null and the plain request
            // below takes over.
            if (r)
                pixels = shmAddr;
        }
        if (!pixels) {
            plain.reset(xcb_get_image_reply(conn,
                                            xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(left),
                                                          int16_t(top), uint16_t(w), uint16_t(h), ~0u),
                                            nullptr));
            // The copy below reads `bytes` bytes, so a shorter answer must not get that far.
            if (!plain || size_t(xcb_get_image_data_length(plain.get())) < bytes)
                return false;
            pixels = xcb_get_image_data(plain.get());
        }
        out.width = w;
        out.height = h;
        out.bgra.assign(pixels, pixels + bytes);
        for (size_t i = 3; i < bytes; i += 4)
            out.bgra[i] = 0xff; // a depth-24 server leaves the top byte undefined
        return true;
    }

    // The window's own content, whatever lies over it: the server keeps it
    // in a pixmap of its own once the window is redirected (automatically:
    // the screen still shows it as before).
    bool GrabOwnContent(xcb_window_t w, int width, int height, Image& out)
    {
        // False means "use another source", not an error. GrabWindow answers it with the desktop's
        // picture.
        if (!composite || width <= 0 || height <= 0)
            return false;
        if (redirected.count(w) == 0) {
            Reply<xcb_generic_error_t> error(xcb_request_check(
                conn, xcb_composite_redirect_window_checked(conn, w, XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
            // A refused window is not entered in `redirected`, so the next call tries the
            // redirection again.
            if (error)
                return false;
            redirected.insert(w);
            // The new off-screen content starts undefined: the server paints
            // the background again and the window's program is asked to
            // draw; until then the desktop's picture stands in.
            xcb_clear_area(conn, 1, w, 0, 0, 0, 0);
            xcb_flush(conn);
            return false;
        }
        return NamedPixmapPart(w, 0, 0, width, height, false, out);
    }

    // Part of the pixmap Composite keeps of a redirected window; alpha kept
    // only when asked.
    bool NamedPixmapPart(xcb_window_t w, int sx, int sy, int width, int height, bool alpha, Image& out)
    {
        // The pixmap is named anew for each read, because the server gives the window a fresh one
        // when it is resized or mapped again, and an older name would go on showing the old
        // content.
        const xcb_pixmap_t pixmap = xcb_generate_id(conn);
        Reply<xcb_generic_error_t> named(
            xcb_request_check(conn, xcb_composite_name_window_pixmap_checked(conn, w, pixmap)));
        // `named` holds the error, so a set value means that the naming failed, as it does for a
        // window that is not viewable. No pixmap exists then and nothing has to be freed.
        if (named)
            return false;
        Reply<xcb_get_image_reply_t> r(xcb_get_image_reply(
            conn,
            xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, int16_t(sx), int16_t(sy), uint16_t(width),
                          uint16_t(height), ~0u),
            nullptr));
        // This frees only our name for the pixmap; the window keeps its content. It stands before
        // the checks so that their early return cannot leak it.
        xcb_free_pixmap(conn, pixmap);
        const size_t bytes = size_t(width) * size_t(height) * 4;
        // Four bytes per pixel are expected. A window of a depth stored in fewer bits answers with
        // less data and is turned down here.
        if (!r || size_t(xcb_get_image_data_length(r.get())) < bytes)
            return false;
        const uint8_t* pixels = xcb_get_image_data(r.get());
        out.width = width;
        out.height = height;
        out.bgra.assign(pixels, pixels + bytes);
        if (!alpha)
            for (size_t i = 3; i < bytes; i += 4)
                out.bgra[i] = 0xff;
        return true;
    }

    // The desktop's background over `area` (root coordinates) into `out`,
    // which has the area's size: the pixmap a desktop setter names, tiled
    // from the root's origin as the server paints it. A setter may name a
    // small tile rather than a picture of the whole screen, so the area is
    // read modulo the pixmap's size. False when none is named or readable.
    bool RootBackground(const Box& area, Image& out)
    {
        const std::string id = Property(screen->root, Atom("_XROOTPMAP_ID"), XCB_ATOM_PIXMAP);
        // The property must hold at least one 4-byte pixmap id, and the area must have pixels to
        // fill.
        if (id.size() < 4 || area.Empty())
            return false;
        xcb_pixmap_t pixmap;
        std::memcpy(&pixmap, id.data(), 4);
        Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(conn, xcb_get_geometry(conn, pixmap), nullptr));
        // The id may name a pixmap that has since been freed; the request then fails and gives no
        // reply. Another depth than the root's could mean another pixel layout, so it is refused
        // as well.
        if (!g || g->width == 0 || g->height == 0 || g->depth != screen->root_depth)
            return false;
        const int pw = g->width, ph = g->height;
        // The % operator keeps the sign of a negative number, so n is added and the remainder
        // taken again: wrap(-10, 64) is 54, not -10.
        const auto wrap = [](int v, int n) { return ((v % n) + n) % n; };
        // Only the part of the tile the area needs; all of it along a side
        // where the area runs past the tile's edge.
        const int sx = wrap(area.x, pw), sy = wrap(area.y, ph);
        // With a tile 64 wide, an area at x = 100 of width 50 starts at sx = 36 and would end at
        // 86, past the edge, so the full 64 columns are read. At x = 70 with width 20 it runs from
        // 6 to 26, and just those 20 are read.
        const bool acrossX = sx + area.width > pw, acrossY = sy + area.height > ph;
        const int fx = acrossX ? 0 : sx, fy = acrossY ? 0 : sy;
        const int fw = acrossX ? pw : area.width, fh = acrossY ? ph : area.height;
        Reply<xcb_get_image_reply_t> r(xcb_get_image_reply(
            conn,
            xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, int16_t(fx), int16_t(fy), uint16_t(fw),
                          uint16_t(fh), ~0u),
            nullptr));
        if (!r || size_t(xcb_get_image_data_length(r.get())) < size_t(fw) * size_t(fh) * 4)
            return false;
        const uint8_t* tile = xcb_get_image_data(r.get());
        for (int row = 0; row < area.height; ++row) {
            // `fy` is the first tile row fetched, so taking it off turns a row of the tile into a
            // row of the fetched data. Where only part of the height was fetched, the area does
            // not cross the tile's bottom edge and the index stays below `fh`.
            const uint8_t* from = tile + size_t(wrap(area.y + row, ph) - fy) * size_t(fw) * 4;
            uint8_t* to = &out.bgra[size_t(row) * size_t(area.width) * 4];
            // Runs up to the tile's right edge, then from its left again.
            int done = 0, col = wrap(area.x, pw) - fx;
            while (done < area.width) {
                const int run = std::min(area.width - done, fw - col);
                std::memcpy(to + size_t(done) * 4, from + size_t(col) * 4, size_t(run) * 4);
                done += run;
                col = 0;
            }
        }
        // The fourth byte of the root's pixmap need not hold anything meaningful, so the
        // background is made opaque.
        for (size_t i = 3; i < out.bgra.size(); i += 4)
            out.bgra[i] = 0xff;
        return true;
    }

    // Part of a window's own content (border included, as the server keeps
    // it), alpha kept for a depth-32 window; false until the window has
    // been redirected and drawn once (see GrabOwnContent).
    bool OwnContentPart(xcb_window_t w, int sx, int sy, int width, int height, bool alpha, Image& out)
    {
        if (!composite || width <= 0 || height <= 0)
            return false;
        if (redirected.count(w) == 0) {
            // The 1x1 size is only there to get past GrabOwnContent's size check; `first` is
            // thrown away, since a window not redirected so far yields no content on this call.
            Image first;
            GrabOwnContent(w, 1, 1, first); // starts the redirection
            return false;
        }
        return NamedPixmapPart(w, sx, sy, width, height, alpha, out);
    }

    // The root's child that holds `w` (w itself when it is one); 0 for the
    // root or an unknown window.
    xcb_window_t TopLevelOf(xcb_window_t w)
    {
        for (int depth = 0; depth < 32 && w != XCB_NONE; ++depth) {
            Reply<xcb_query_tree_reply_t> t(xcb_query_tree_reply(conn, xcb_query_tree(conn, w), nullptr));
            if (!t || w == screen->root)
                return XCB_NONE;
            if (t->parent == screen->root)
                return w;
            w = t->parent;
        }
        return XCB_NONE;
    }

    // The geometry's own x and y count from the parent, which may be a window manager's frame, so
    // the window's origin is translated to the root instead. The size leaves out the border. On
    // failure the outputs keep their values.
    bool Area(xcb_window_t w, int& x, int& y, int& width, int& height)
    {
        Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(conn, xcb_get_geometry(conn, w), nullptr));
        if (!g)
            return false;
        Reply<xcb_translate_coordinates_reply_t> t(
            xcb_translate_coordinates_reply(conn, xcb_translate_coordinates(conn, w, screen->root, 0, 0), nullptr));
        if (!t)
            return false;
        x = t->dst_x;
        y = t->dst_y;
        width = g->width;
        height = g->height;
        return true;
    }
};

Grabber::Grabber(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
// Defined here, where Impl is complete; the header only declares it, and unique_ptr cannot delete
// an incomplete type.
Grabber::~Grabber() = default;

std::unique_ptr<Grabber> Grabber::Open(const char* display, std::string* error)
{
    // Each early return goes through here. The `impl` of the calling scope is destroyed on the way
    // out and closes the connection.
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return std::unique_ptr<Grabber>();
    };
    const char* name = display ? display : std::getenv("DISPLAY");
    if (!name || !*name)
        return fail("no X display named");
    auto impl = std::make_unique<Impl>();
    int screenNumber = 0;
    impl->conn = xcb_connect(name, &screenNumber);
    // xcb_connect does not return null on failure; the connection has to be asked.
    if (xcb_connection_has_error(impl->conn))
        return fail(std::string("X display ") + name + " not reached");
    const xcb_setup_t* setup = xcb_get_setup(impl->conn);
    // The display name may choose a screen, as ":0.1" does. xcb_connect reports its number, and
    // the roots can only be reached by stepping through them.
    auto it = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem)
        return fail("X screen not found");
    impl->screen = it.data;
    impl->screenNumber = screenNumber;
    // Grab reads the root window and copies its bytes unconverted, so it is the root's depth and
    // visual that have to fit.
    if (!IsTrueColour32(setup, impl->screen, impl->screen->root_depth, impl->screen->root_visual))
        return fail("the X screen is not 32-bit true colour");
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(impl->conn, &xcb_shm_id);
    if (ext && ext->present) {
        Reply<xcb_shm_query_version_reply_t> v(
            xcb_shm_query_version_reply(impl->conn, xcb_shm_query_version(impl->conn), nullptr));
        // The extension may be listed and still not answer; only a version reply turns it on.
        impl->shm = bool(v);
    }
    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(impl->conn, &xcb_xfixes_id);
    if (fixes && fixes->present) {
        // The server answers cursor requests only after the version is agreed.
        Reply<xcb_xfixes_query_version_reply_t> v(xcb_xfixes_query_version_reply(
            impl->conn, xcb_xfixes_query_version(impl->conn, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
            nullptr));
        impl->xfixes = v && v->major_version >= 1;
    }
    const xcb_query_extension_reply_t* composite = xcb_get_extension_data(impl->conn, &xcb_composite_id);
    if (composite && composite->present) {
        // Naming a window's pixmap came with version 0.2.
        Reply<xcb_composite_query_version_reply_t> v(
            xcb_composite_query_version_reply(impl->conn, xcb_composite_query_version(impl->conn, 0, 4), nullptr));
        impl->composite = v && (v->major_version > 0 || v->minor_version >= 2);
    }
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<Grabber>(new Grabber(std::move(impl)));
}

bool Grabber::Cursor(CursorImage& out)
{
    std::lock_guard<std::mutex> lock(d->mu);
    if (!d->xfixes)
        return false;
    Reply<xcb_xfixes_get_cursor_image_reply_t> r(
        xcb_xfixes_get_cursor_image_reply(d->conn, xcb_xfixes_get_cursor_image(d->conn), nullptr));
    if (!r || r->width == 0 || r->height == 0)
        return false;
    // The copy below takes width * height pixels, so an answer that carries fewer is refused
    // before `out` is touched.
    const int count = xcb_xfixes_get_cursor_image_cursor_image_length(r.get());
    if (count < int(r->width) * int(r->height))
        return false;
    const uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(r.get());
    // The server reports where the hot spot is, while CursorImage wants the top-left corner: a
    // pointer at x = 100 with its hot spot 4 pixels in gives 96.
    out.x = int(r->x) - int(r->xhot);
    out.y = int(r->y) - int(r->yhot);
    out.width = r->width;
    out.height = r->height;
    out.argb.assign(pixels, pixels + size_t(r->width) * size_t(r->height));
    return true;
}

bool Grabber::UsesSharedMemory() const
{
    // The lock is needed even for this one flag, because a grab on another thread may clear it in
    // EnsureSegment.
    std::lock_guard<std::mutex> lock(d->mu);
    return d->shm;
}

// Tries three sources in turn: RandR's monitors, the Xinerama heads when RandR gave at most one,
// and the whole root window when the list is still empty. The result therefore has at least one
// entry, and its first is a primary.
std::vector<ScreenArea> Grabber::Screens()
{
    std::lock_guard<std::mutex> lock(d->mu);
    std::vector<ScreenArea> out;
    xcb_connection_t* c = d->conn;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_randr_id);
    Reply<xcb_randr_query_version_reply_t> version;
    if (ext && ext->present)
        version.reset(xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    // The monitor request came with RandR 1.5; an older server would answer it with an error.
    if (version && (version->major_version > 1 || version->minor_version >= 5)) {
        Reply<xcb_randr_get_monitors_reply_t> r(
            xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, d->screen->root, 1), nullptr));
        if (r)
        for (auto m = xcb_randr_get_monitors_monitors_iterator(r.get()); m.rem; xcb_randr_monitor_info_next(&m)) {
            ScreenArea a;
            // RandR names a monitor by an atom, which takes another round trip to turn into text.
            // If that fails the monitor is still listed, with an empty name.
            Reply<xcb_get_atom_name_reply_t> n(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, m.data->name), nullptr));
            if (n)
                a.name.assign(xcb_get_atom_name_name(n.get()), size_t(xcb_get_atom_name_name_length(n.get())));
            a.x = m.data->x;
            a.y = m.data->y;
            a.width = m.data->width;
            a.height = m.data->height;
            a.primary = m.data->primary != 0;
            if (a.width > 0 && a.height > 0)
                out.push_back(a);
        }
    }
    // Screens joined by Xinerama (RandR is off there, or sees one monitor
    // over all of them): its heads, the first the primary.
    if (out.size() <= 1) {
        const xcb_query_extension_reply_t* xin = xcb_get_extension_data(c, &xcb_xinerama_id);
        Reply<xcb_xinerama_is_active_reply_t> active;
        if (xin && xin->present)
            active.reset(xcb_xinerama_is_active_reply(c, xcb_xinerama_is_active(c), nullptr));
        Reply<xcb_xinerama_query_screens_reply_t> heads;
        if (active && active->state)
            heads.reset(xcb_xinerama_query_screens_reply(c, xcb_xinerama_query_screens(c), nullptr));
        // A single head says no more than RandR's one monitor or the root window does, so only two
        // or more replace what was found.
        if (heads && xcb_xinerama_query_screens_screen_info_length(heads.get()) > 1) {
            out.clear();
            const xcb_xinerama_screen_info_t* info = xcb_xinerama_query_screens_screen_info(heads.get());
            for (int i = 0; i < xcb_xinerama_query_screens_screen_info_length(heads.get()); ++i) {
                ScreenArea a;
                a.name = "Xinerama-" + std::to_string(i);
                a.x = info[i].x_org;
                a.y = info[i].y_org;
                a.width = info[i].width;
                a.height = info[i].height;
                a.primary = i == 0;
                if (a.width > 0 && a.height > 0)
                    out.push_back(a);
            }
        }
    }
    if (out.empty()) {
        ScreenArea a;
        a.name = "Screen";
        a.width = d->screen->width_in_pixels;
        a.height = d->screen->height_in_pixels;
        a.primary = true;
        out.push_back(a);
    }
    // A server need not mark a monitor as primary; the first one listed then takes the part, so
    // that callers find one.
    if (std::none_of(out.begin(), out.end(), [](const ScreenArea& a) { return a.primary; }))
        out.front().primary = true;
    // Stable, so the others keep the server's order: A, B (primary), C becomes B, A, C.
    std::stable_partition(out.begin(), out.end(), [](const ScreenArea& a) { return a.primary; });
    return out;
}

// Collects window ids bottom first from the best source that answers, then walks them backwards
// and keeps those a user could pick. A window that vanishes on the way gives no attributes reply
// and is skipped.
std::vector<WindowInfo> Grabber::Windows()
{
    std::lock_guard<std::mutex> lock(d->mu);
    xcb_connection_t* c = d->conn;
    const xcb_window_t root = d->screen->root;
    // Stacking order, bottom first.
    std::vector<xcb_window_t> stack = d->WindowList(root, d->Atom("_NET_CLIENT_LIST_STACKING"));
    // This list is in the order in which windows were first mapped, not stacked, so with it the
    // newest come first in the result.
    if (stack.empty())
        stack = d->WindowList(root, d->Atom("_NET_CLIENT_LIST"));
    if (stack.empty()) {
        // Without a window manager's list the root's children are the top-level windows; the
        // server gives them bottom first as well, so the loop below needs no second case.
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            stack.assign(children, children + xcb_query_tree_children_length(tree.get()));
        }
    }
    std::vector<WindowInfo> out;
    const int64_t self = int64_t(getpid());
    const xcb_atom_t utf8 = d->Atom("UTF8_STRING");
    for (auto w = stack.rbegin(); w != stack.rend(); ++w) {
        Reply<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, *w), nullptr));
        // Minimised windows are not viewable, menus and tooltips set override_redirect, and
        // input-only windows have no pixels to show.
        if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE || a->override_redirect ||
            a->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        WindowInfo info;
        info.window = *w;
        // The UTF-8 title is asked first because the older WM_NAME of type STRING can hold only
        // Latin-1, which has to be converted. A window with neither is passed over.
        info.title = d->Property(*w, d->Atom("_NET_WM_NAME"), utf8);
        if (info.title.empty())
            info.title = Latin1ToUtf8(d->Property(*w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING));
        if (info.title.empty())
            continue;
        const std::string cls = d->Property(*w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
        const size_t nul = cls.find('\0');
        // WM_CLASS holds two texts, each ended by NUL. For "xterm\0XTerm\0" `nul` is 5 and the
        // next NUL is at 11, so 11 - 5 - 1 = 5 characters are taken from position 6: "XTerm". If
        // the last NUL is missing the count becomes huge and substr stops at the end of the
        // string.
        if (nul != std::string::npos)
            info.className = cls.substr(nul + 1, cls.find('\0', nul + 1) - nul - 1);
        const std::string pid = d->Property(*w, d->Atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
        if (pid.size() >= 4) {
            uint32_t value;
            std::memcpy(&value, pid.data(), 4);
            info.pid = value;
        }
        if (info.pid == self)
            continue; // the caller's own windows are not offered for sharing
        out.push_back(std::move(info));
    }
    return out;
}

bool Grabber::WindowArea(uintptr_t window, int& x, int& y, int& width, int& height)
{
    std::lock_guard<std::mutex> lock(d->mu);
    return d->Area(xcb_window_t(window), x, y, width, height);
}

bool Grabber::IsViewable(uintptr_t window)
{
    std::lock_guard<std::mutex> lock(d->mu);
    Reply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(d->conn, xcb_get_window_attributes(d->conn, xcb_window_t(window)), nullptr));
    // Viewable asks more than mapped: the window's ancestors must be mapped too. An unknown window
    // gives no reply and so counts as not viewable.
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool Grabber::IsTranslucent(uintptr_t window)
{
    std::lock_guard<std::mutex> lock(d->mu);
    Reply<xcb_get_geometry_reply_t> g(
        xcb_get_geometry_reply(d->conn, xcb_get_geometry(d->conn, xcb_window_t(window)), nullptr));
    return g && g->depth == 32;
}

bool Grabber::GrabArea(int x, int y, int width, int height, Image& out)
{
    std::lock_guard<std::mutex> lock(d->mu);
    return d->Grab(x, y, width, height, out);
}

namespace {

// Premultiplied `src` over `dst` (both BGRA, the same size), or copied when
// it is opaque.
void ComposeOver(Image& dst, int dx, int dy, const Image& src, bool alpha)
{
    for (int y = 0; y < src.height; ++y) {
        // Source pixels that fall outside `dst` are skipped one by one, so any offset will do, a
        // negative one too.
        const int ty = dy + y;
        if (ty < 0 || ty >= dst.height)
            continue;
        for (int x = 0; x < src.width; ++x) {
            const int tx = dx + x;
            if (tx < 0 || tx >= dst.width)
                continue;
            const uint8_t* s = &src.bgra[(size_t(y) * size_t(src.width) + size_t(x)) * 4];
            uint8_t* d = &dst.bgra[(size_t(ty) * size_t(dst.width) + size_t(tx)) * 4];
            if (!alpha || s[3] == 0xff) {
                d[0] = s[0], d[1] = s[1], d[2] = s[2];
                continue;
            }
            // The source colour is already multiplied by its alpha, so only the background is
            // scaled. With alpha 128, colour 100 and background 200, keep is 127 and 200 * 127 /
            // 255 rounds to 100, giving 200. The minimum catches sources whose colour exceeds
            // their alpha, which would wrap around in a byte.
            const unsigned keep = 255u - s[3];
            for (int c = 0; c < 3; ++c)
                d[c] = uint8_t(std::min(255u, s[c] + (d[c] * keep + 127u) / 255u));
        }
    }
    for (size_t i = 3; i < dst.bgra.size(); i += 4)
        dst.bgra[i] = 0xff;
}

} // namespace

// Starts from the plain desktop picture and pastes a patch over each left-out window's place,
// built from the other windows' own content. Once the plain grab has worked the answer is true; a
// place that cannot be composed keeps the desktop's pixels and is reported through `kept`.
bool Grabber::GrabAreaLeavingOut(int x, int y, int width, int height, const std::vector<uintptr_t>& leftOut, Image& out,
                                 std::vector<uintptr_t>* kept)
{
    std::lock_guard<std::mutex> lock(d->mu);
    if (kept)
        kept->clear();
    if (!d->Grab(x, y, width, height, out))
        return false;
    if (leftOut.empty())
        return true;
    if (!d->composite) {
        if (kept)
            *kept = leftOut;
        return true;
    }
    xcb_connection_t* c = d->conn;
    const xcb_window_t root = d->screen->root;
    // The same clipping as in Grab, so that pixel (0, 0) of `out` is the root's (left, top).
    const int left = std::max(x, 0), top = std::max(y, 0);
    // Each top-level window that holds left-out ones, with those.
    std::map<xcb_window_t, std::vector<uintptr_t>> tops;
    // A window inside a top-level one takes that whole top-level window out, since the composition
    // below works on the root's children. The root itself and unknown windows have no top-level
    // window and drop out here.
    for (uintptr_t w : leftOut)
        if (const xcb_window_t t = d->TopLevelOf(xcb_window_t(w)))
            tops[t].push_back(w);
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree) {
        if (kept)
            *kept = leftOut;
        return true;
    }
    if (tops.empty())
        return true;
    // Reports the windows the caller named, not the top-level window that holds them.
    const auto stays = [&](xcb_window_t t) {
        if (kept)
            kept->insert(kept->end(), tops[t].begin(), tops[t].end());
    };
    // The root's children, bottom first, with their places (borders
    // included: the own content holds them).
    struct Child {
        xcb_window_t window;
        int x, y, width, height;
        // `alpha` is set for a depth-32 window, `out` for a top-level window that is to be left
        // out.
        bool alpha, out;
    };
    std::vector<Child> stack;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // Menus and tooltips (override_redirect) are kept here, unlike in Windows(), because they are
    // part of what the desktop shows. Unmapped and input-only windows add no pixels.
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        Reply<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr));
        if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr));
        if (!g)
            continue;
        // For a child of the root, the geometry's x and y are the outer corner of its border in
        // root coordinates; with the border added to both sides of the size this matches the
        // pixmap Composite keeps.
        stack.push_back({children[i], g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width,
                         g->depth == 32, tops.count(children[i]) != 0});
    }
    // Without a compositing manager the screen shows a translucent window's
    // clear parts black: all of it is composed again.
    const std::string manager = "_NET_WM_CM_S" + std::to_string(d->screenNumber);
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, d->Atom(manager.c_str())), nullptr));
    // If nobody ever interned the selection's name, the atom is None, the request fails and the
    // desktop counts as not composited.
    const bool composited = owner && owner->owner != XCB_WINDOW_NONE;
    const Box whole{left, top, out.width, out.height};
    // Each patch omits every left-out window, not just the one at hand, so where two of them
    // overlap both patches hold the same picture and their order does not matter.
    for (const Child& gone : stack) {
        if (!gone.out)
            continue;
        Box area = whole.Intersected({gone.x, gone.y, gone.width, gone.height});
        if (area.Empty())
            continue;
        if (gone.alpha && composited) {
            // Only where the window draws anything: mostly clear, a layer
            // of ink need not have the whole desktop composed again.
            Image own;
            if (!d->OwnContentPart(gone.window, area.x - gone.x, area.y - gone.y, area.width, area.height, true, own)) {
                stays(gone.window);
                continue;
            }
            // Starts as an inside-out rectangle that the first drawn pixel sets right; r stays -1
            // when there is none. Pixels in columns 10 to 14 and rows 3 to 4 give a box of 5 by 2,
            // moved by the area's own corner below.
            int l = own.width, t = own.height, r = -1, b = -1;
            for (int row = 0; row < own.height; ++row)
                for (int col = 0; col < own.width; ++col)
                    if (own.bgra[(size_t(row) * size_t(own.width) + size_t(col)) * 4 + 3] != 0) {
                        l = std::min(l, col), r = std::max(r, col), t = std::min(t, row), b = std::max(b, row);
                    }
            if (r < 0)
                continue; // nothing drawn: the screen shows what lies beneath
            area = Box{area.x + l, area.y + t, r - l + 1, b - t + 1};
        }
        // Every window there but the ones left out, composed again over the
        // background, bottom first.
        Image patch;
        patch.width = area.width;
        patch.height = area.height;
        // The buffer must have its full size before RootBackground, which writes into it by index.
        // When that fails it has written nothing, so the zeros remain as black and need only their
        // alpha.
        patch.bgra.assign(size_t(area.width) * size_t(area.height) * 4, 0);
        // Where no background can be read it is black, as a bare server shows it.
        if (!d->RootBackground(area, patch))
            for (size_t i = 3; i < patch.bgra.size(); i += 4)
                patch.bgra[i] = 0xff;
        bool whole_known = true;
        for (const Child& w : stack) {
            if (w.out)
                continue;
            const Box part = area.Intersected({w.x, w.y, w.width, w.height});
            if (part.Empty())
                continue;
            Image own;
            // The loop goes on after a failure on purpose: each window's first read starts its
            // redirection, so one pass starts it for all the windows in this place and a later
            // call can compose them together.
            if (d->OwnContentPart(w.window, part.x - w.x, part.y - w.y, part.width, part.height, w.alpha, own))
                ComposeOver(patch, part.x - area.x, part.y - area.y, own, w.alpha);
            else
                whole_known = false;
        }
        if (!whole_known) {
            stays(gone.window);
            continue; // the screen's picture stays until every window there has been read once
        }
        // Pastes the patch row by row. The area is in root coordinates, so `left` and `top` are
        // taken off: with left = 100 and area.x = 130 the patch begins at column 30 of `out`.
        for (int row = 0; row < area.height; ++row)
            std::memcpy(&out.bgra[(size_t(area.y - top + row) * size_t(out.width) + size_t(area.x - left)) * 4],
                        &patch.bgra[size_t(row) * size_t(area.width) * 4], size_t(area.width) * 4);
    }
    return true;
}

bool Grabber::GrabWindow(uintptr_t window, Image& out)
{
    std::lock_guard<std::mutex> lock(d->mu);
    int x, y, w, h;
    Reply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(d->conn, xcb_get_window_attributes(d->conn, xcb_window_t(window)), nullptr));
    // A window that is not viewable has nothing of its own on the desktop; grabbing its place
    // would return what other windows show there.
    if (!a || a->map_state != XCB_MAP_STATE_VIEWABLE || !d->Area(xcb_window_t(window), x, y, w, h))
        return false;
    if (d->GrabOwnContent(xcb_window_t(window), w, h, out))
        return true;
    return d->Grab(x, y, w, h, out);
}

bool Grabber::HasOwnWindowContent() const
{
    std::lock_guard<std::mutex> lock(d->mu);
    return d->composite;
}

bool Grabber::DrawPicture(uintptr_t target, int x, int y, const Image& picture)
{
    // Makes sure that the buffer holds all the rows the requests below will read. It needs no
    // shared state and so comes before the lock.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.bgra.size() < size_t(picture.width) * size_t(picture.height) * 4)
        return false;
    std::lock_guard<std::mutex> lock(d->mu);
    xcb_connection_t* c = d->conn;
    const xcb_window_t w = xcb_window_t(target);
    // The target's depth is needed because the server refuses an image whose depth differs from
    // the drawable's, and that depth must be one stored in 32 bits for the rows to fit.
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
    if (!g)
        return false;
    bool bpp32 = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(xcb_get_setup(c)); f.rem; xcb_format_next(&f)) {
        if (f.data->depth == g->depth)
            bpp32 = f.data->bits_per_pixel == 32;
    }
    if (!bpp32)
        return false;
    const xcb_gcontext_t gc = xcb_generate_id(c);
    Reply<xcb_generic_error_t> error(xcb_request_check(c, xcb_create_gc_checked(c, gc, w, 0, nullptr)));
    if (error)
        return false;
    // Strips that fit in one request.
    const size_t rowBytes = size_t(picture.width) * 4;
    // The maximum is given in 4-byte units and covers the request's header as well, for which 64
    // bytes are set aside. At 65535 units that leaves 262076 bytes, or 34 rows of a picture 1920
    // wide (7680 bytes each).
    const size_t maxBytes = size_t(xcb_get_maximum_request_length(c)) * 4 - 64;
    // At least one row, since a step of 0 would keep the loop below from ending.
    const int rows = int(std::max<size_t>(1, maxBytes / rowBytes));
    bool ok = true;
    for (int top = 0; top < picture.height && ok; top += rows) {
        const int n = std::min(rows, picture.height - top);
        // Each strip waits for the server's answer, and the first refusal ends the loop; strips
        // already sent stay drawn.
        error.reset(xcb_request_check(
            c, xcb_put_image_checked(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, gc, uint16_t(picture.width), uint16_t(n),
                                     int16_t(x), int16_t(y + top), 0, g->depth, uint32_t(rowBytes * size_t(n)),
                                     picture.bgra.data() + rowBytes * size_t(top))));
        ok = !error;
    }
    xcb_free_gc(c, gc);
    xcb_flush(c);
    return ok;
}

void FitSize(int width, int height, int maxWidth, int maxHeight, int& outWidth, int& outHeight)
{
    if (width <= 0 || height <= 0 || maxWidth <= 0 || maxHeight <= 0) {
        outWidth = outHeight = 0;
        return;
    }
    // Compares the proportions by cross-multiplying in 64 bits, which avoids both rounding and
    // overflow. For 1920x1080 within 320x240, 460800 >= 345600, so the width is the limit: 320 by
    // 1080 * 320 / 1920 = 180. A picture smaller than the limits is enlarged to them.
    if (int64_t(width) * maxHeight >= int64_t(height) * maxWidth) {
        outWidth = maxWidth;
        // A very flat picture would round down to 0: 10000x1 within 100x100 becomes 100x1.
        outHeight = std::max(1, int(int64_t(height) * maxWidth / width));
    } else {
        outHeight = maxHeight;
        outWidth = std::max(1, int(int64_t(width) * maxHeight / height));
    }
}

// Each target pixel is the mean of the block of source pixels it covers. `in` and `out` must be
// different pictures, since `out` is cleared before `in` is read.
void ScaleImage(const Image& in, int width, int height, Image& out)
{
    out.width = std::max(width, 0);
    out.height = std::max(height, 0);
    out.bgra.assign(size_t(out.width) * size_t(out.height) * 4, 0);
    if (in.width <= 0 || in.height <= 0 || out.bgra.empty())
        return;
    for (int dy = 0; dy < out.height; ++dy) {
        const int y0 = int(int64_t(dy) * in.height / out.height);
        // Blocks follow one another without gaps when shrinking: 10 rows to 4 gives 0-2, 2-5, 5-7
        // and 7-10, ends exclusive. When enlarging, a block could come out empty, so it takes at
        // least one row, which also keeps `n` from being 0. Columns work the same way below.
        const int y1 = std::max(y0 + 1, int(int64_t(dy + 1) * in.height / out.height));
        for (int dx = 0; dx < out.width; ++dx) {
            const int x0 = int(int64_t(dx) * in.width / out.width);
            const int x1 = std::max(x0 + 1, int(int64_t(dx + 1) * in.width / out.width));
            // 32 bits hold the sum of about 16.8 million pixels at 255, which bounds the block one
            // target pixel may cover.
            uint32_t sum[4] = {0, 0, 0, 0};
            for (int y = y0; y < y1; ++y) {
                const uint8_t* p = in.bgra.data() + (size_t(y) * size_t(in.width) + size_t(x0)) * 4;
                for (int x = x0; x < x1; ++x, p += 4) {
                    for (int k = 0; k < 4; ++k)
                        sum[k] += p[k];
                }
            }
            const uint32_t n = uint32_t((y1 - y0) * (x1 - x0));
            uint8_t* q = out.bgra.data() + (size_t(dy) * size_t(out.width) + size_t(dx)) * 4;
            // Adding half of `n` rounds to the nearest value instead of down.
            for (int k = 0; k < 4; ++k)
                q[k] = uint8_t((sum[k] + n / 2) / n);
        }
    }
}

void FillRect(Image& image, int x, int y, int width, int height, uint32_t bgra)
{
    // A rectangle wholly off the picture leaves right <= left or bottom <= top, and the loops then
    // write nothing.
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min(x + width, image.width), bottom = std::min(y + height, image.height);
    for (int row = top; row < bottom; ++row) {
        uint8_t* p = image.bgra.data() + (size_t(row) * size_t(image.width) + size_t(left)) * 4;
        for (int col = left; col < right; ++col, p += 4)
            std::memcpy(p, &bgra, 4);
    }
}

void DrawCursor(Image& image, int left, int top, const CursorImage& cursor)
{
    // The overlap in picture coordinates. For a pointer at x = 95 over a picture that starts at
    // 100, the offset is -5: x0 is 0, and the source index col - (-5) starts at 5, past the
    // columns that are cut off.
    const int x0 = std::max(cursor.x - left, 0), y0 = std::max(cursor.y - top, 0);
    const int x1 = std::min(cursor.x - left + cursor.width, image.width);
    const int y1 = std::min(cursor.y - top + cursor.height, image.height);
    for (int row = y0; row < y1; ++row) {
        const uint32_t* src = cursor.argb.data() + size_t(row - (cursor.y - top)) * size_t(cursor.width);
        uint8_t* p = image.bgra.data() + (size_t(row) * size_t(image.width) + size_t(x0)) * 4;
        for (int col = x0; col < x1; ++col, p += 4) {
            const uint32_t c = src[col - (cursor.x - left)];
            const uint32_t a = c >> 24;
            if (a == 0)
                continue;
            // Premultiplied "over": colour + background * (1 - alpha).
            const uint32_t keep = 255 - a;
            // The low byte of an ARGB value is blue, which is byte 0 of the picture; green and red
            // follow. The 127 rounds the division, and the minimum keeps a colour larger than its
            // alpha from wrapping.
            p[0] = uint8_t(std::min<uint32_t>(255, (c & 0xff) + (p[0] * keep + 127) / 255));
            p[1] = uint8_t(std::min<uint32_t>(255, ((c >> 8) & 0xff) + (p[1] * keep + 127) / 255));
            p[2] = uint8_t(std::min<uint32_t>(255, ((c >> 16) & 0xff) + (p[2] * keep + 127) / 255));
            p[3] = 0xff;
        }
    }
}

void ImageToI420(const Image& in, std::vector<char>& out, int& width, int& height)
{
    // Clearing the lowest bit makes both sizes even, 1365 becoming 1364, so that the chroma loop
    // finds a full 2x2 block everywhere.
    width = in.width & ~1;
    height = in.height & ~1;
    const size_t ySize = size_t(width) * size_t(height);
    // The full-size Y plane is followed by U and V at a quarter of its size each: a 4x2 picture
    // takes 8 + 2 + 2 = 12 bytes.
    out.resize(ySize + ySize / 2);
    uint8_t* yPlane = reinterpret_cast<uint8_t*>(out.data());
    uint8_t* uPlane = yPlane + ySize;
    uint8_t* vPlane = uPlane + ySize / 4;
    // Steps by the source's own width, not the trimmed one, or each row of an odd-width picture
    // would start one pixel further off.
    auto at = [&in](int x, int y) { return in.bgra.data() + (size_t(y) * size_t(in.width) + size_t(x)) * 4; };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = at(x, y);
            yPlane[size_t(y) * size_t(width) + size_t(x)] = platform::colour::RgbToY(p[2], p[1], p[0]);
        }
    }
    for (int y = 0; y < height; y += 2) {
        for (int x = 0; x < width; x += 2) {
            int b = 0, g = 0, r = 0;
            for (int k = 0; k < 4; ++k) {
                // k counts through the block: its low bit is the column and its high bit the row,
                // giving (0,0), (1,0), (0,1) and (1,1).
                const uint8_t* p = at(x + (k & 1), y + (k >> 1));
                b += p[0];
                g += p[1];
                r += p[2];
            }
            // The colours are averaged before the conversion, so each block needs a single
            // conversion; the 2 rounds to the nearest value.
            b = (b + 2) / 4;
            g = (g + 2) / 4;
            r = (r + 2) / 4;
            const size_t i = size_t(y / 2) * size_t(width / 2) + size_t(x / 2);
            uPlane[i] = platform::colour::RgbToU(r, g, b);
            vPlane[i] = platform::colour::RgbToV(r, g, b);
        }
    }
}

std::vector<uint8_t> EncodeBmp(const Image& in)
{
    const int w = std::max(in.width, 0), h = std::max(in.height, 0);
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and a stride of 16. The
    // padding stays at the zero the buffer is filled with.
    const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
    const size_t dataSize = stride * size_t(h);
    // 54 bytes are the 14-byte file header and the 40-byte info header. Fields not written below
    // stay zero, among them the compression, where zero means plain pixels.
    std::vector<uint8_t> out(54 + dataSize, 0);
    // Bytes are put one at a time, lowest first, as the format wants them whatever the machine's
    // own byte order.
    auto put16 = [&out](size_t at, uint16_t v) { out[at] = uint8_t(v); out[at + 1] = uint8_t(v >> 8); };
    auto put32 = [&out](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            out[at + size_t(k)] = uint8_t(v >> (8 * k));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, uint32_t(out.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h)); // positive: bottom-up rows
    put16(26, 1);
    put16(28, 24);
    put32(34, uint32_t(dataSize));
    put32(38, 2835); // 72 dpi
    put32(42, 2835);
    for (int y = 0; y < h; ++y) {
        // The picture's first row goes to the end of the file: with h = 3, row 0 is written to
        // slot 2 and row 2 to slot 0.
        uint8_t* row = out.data() + 54 + stride * size_t(h - 1 - y);
        const uint8_t* p = in.bgra.data() + size_t(y) * size_t(w) * 4;
        for (int x = 0; x < w; ++x, p += 4, row += 3) {
            // BMP stores blue, green, red as well, so the bytes keep their order and only the
            // alpha is dropped.
            row[0] = p[0];
            row[1] = p[1];
            row[2] = p[2];
        }
    }
    return out;
}

} // namespace platform::x11
