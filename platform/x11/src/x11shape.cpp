/*
 * Changes the bounding shape of X11 windows by lists of rectangles on a private xcb connection,
 * and measures how long the server takes over it. Set and Clear block until the server has
 * accepted or refused, while Add and Remove only send, leaving refusals to AllTaken. Behind each
 * sent change goes a small query whose answer shows that the server has got that far, and
 * LastCostMs polls for that answer. Once it has come, the refusals of the changes before it have
 * come as well, so AllTaken is best asked then.
 */
#include "platform/x11shape.h"

#include "xcbutil.h"

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <limits>

namespace platform::x11 {

namespace {

// A request carries at most this many rectangles (well below the core
// protocol's request size): longer lists go in several.
constexpr size_t kRectsPerRequest = 16384;

// Drops rectangles without area and clamps each value on its own to the 16 bits of the protocol: x
// 40000 becomes 32767, width 70000 becomes 65535. The result can be shorter than `count`, even
// empty.
std::vector<xcb_rectangle_t> ToXcb(const ShapeRect* rects, size_t count)
{
    std::vector<xcb_rectangle_t> out;
    out.reserve(count);
    const auto fit16 = [](int v) {
        return int16_t(std::clamp(v, int(std::numeric_limits<int16_t>::min()), int(std::numeric_limits<int16_t>::max())));
    };
    for (size_t i = 0; i < count; ++i) {
        const ShapeRect& r = rects[i];
        if (r.width <= 0 || r.height <= 0)
            continue;
        out.push_back({fit16(r.x), fit16(r.y), uint16_t(std::min(r.width, 65535)), uint16_t(std::min(r.height, 65535))});
    }
    return out;
}

} // namespace

// From a steady clock, so changes of the system time don't disturb it; only differences between
// two values mean anything.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct WindowShape::State {
    xcb_connection_t* conn = nullptr;
    bool shape = false;
    bool refused = false;
    // The answer that follows the last changes, and when they went.
    bool asking = false;
    xcb_get_input_focus_cookie_t answer{};
    int64_t sent_ms = 0;
    int64_t cost_ms = 0;

    // The server handles one connection's requests in order, so this reply can't overtake the
    // shape changes sent before it. The focus itself is of no interest. With changes at 0 and 5 ms
    // and the answer seen at 12, the cost is 7, counted from the last change.
    void AskAfter()
    {
        if (asking) {
            // An earlier answer still due: taken (and dropped) when it comes.
            xcb_discard_reply(conn, answer.sequence);
        }
        answer = xcb_get_input_focus(conn);
        asking = true;
        sent_ms = NowMs();
    }

    // The error of a checked request waits for Wait to fetch it; that of an unchecked one lands in
    // the event queue, where AllTaken finds it.
    xcb_void_cookie_t Send(uint8_t op, xcb_window_t window, const std::vector<xcb_rectangle_t>& rects, bool checked)
    {
        const auto* data = rects.empty() ? nullptr : rects.data();
        const auto count = uint32_t(rects.size());
        return checked ? xcb_shape_rectangles_checked(conn, op, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED,
                                                      window, 0, 0, count, data)
                       : xcb_shape_rectangles(conn, op, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, window, 0,
                                              0, count, data);
    }

    bool Wait(xcb_void_cookie_t cookie)
    {
        xcb_generic_error_t* error = xcb_request_check(conn, cookie);
        std::free(error);
        // A broken connection yields no error object either, so it has to be tested separately.
        return error == nullptr && !xcb_connection_has_error(conn);
    }

    void Change(uint8_t op, uintptr_t window, const std::vector<ShapeRect>& rects)
    {
        if (!shape || rects.empty())
            return;
        // 40000 rectangles go as 16384, 16384 and 7232, with one query after the last part to
        // cover them all.
        for (size_t from = 0; from < rects.size(); from += kRectsPerRequest) {
            const size_t count = std::min(kRectsPerRequest, rects.size() - from);
            Send(op, xcb_window_t(window), ToXcb(rects.data() + from, count), false);
        }
        AskAfter();
        xcb_flush(conn);
    }
};

WindowShape::WindowShape() : m(std::make_unique<State>())
{
    m->conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m->conn))
        return;
    // This data belongs to xcb and must not be freed.
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(m->conn, &xcb_shape_id);
    m->shape = ext && ext->present;
}

WindowShape::~WindowShape()
{
    if (m->conn)
        xcb_disconnect(m->conn);
}

bool WindowShape::ok() const
{
    return m->shape && !xcb_connection_has_error(m->conn);
}

// An empty list still runs the loop once and sets an empty shape, leaving nothing of the window
// visible; Clear is the way back to the unshaped window.
bool WindowShape::Set(uintptr_t window, const std::vector<ShapeRect>& rects)
{
    if (!ok() || window == 0)
        return false;
    const int64_t start = NowMs();
    // The first part sets, the rest joins it.
    bool taken = true;
    size_t from = 0;
    do {
        const size_t count = std::min(kRectsPerRequest, rects.size() - from);
        const uint8_t op = from == 0 ? XCB_SHAPE_SO_SET : XCB_SHAPE_SO_UNION;
        // Wait stands left of the `&&` so that it runs for every part, even after a refusal.
        taken = m->Wait(m->Send(op, xcb_window_t(window), ToXcb(rects.data() + from, count), true)) && taken;
        from += count;
    } while (from < rects.size());
    // While an Add or Remove is still being timed, LastCostMs will supply the cost, so this one
    // isn't stored.
    if (!m->asking)
        m->cost_ms = NowMs() - start;
    return taken;
}

bool WindowShape::Clear(uintptr_t window)
{
    if (!ok() || window == 0)
        return false;
    // Setting the mask to none removes the shape, giving the window its full rectangle again.
    return m->Wait(xcb_shape_mask_checked(m->conn, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, xcb_window_t(window), 0, 0,
                                          XCB_PIXMAP_NONE));
}

void WindowShape::Add(uintptr_t window, const std::vector<ShapeRect>& rects)
{
    m->Change(XCB_SHAPE_SO_UNION, window, rects);
}

void WindowShape::Remove(uintptr_t window, const std::vector<ShapeRect>& rects)
{
    m->Change(XCB_SHAPE_SO_SUBTRACT, window, rects);
}

void WindowShape::LeaveUncoveredToOwner(uintptr_t window)
{
    if (!ok() || window == 0)
        return;
    // Without a background the server paints nothing into newly exposed parts, so what was on the
    // screen stays there until something is drawn.
    const uint32_t none = XCB_BACK_PIXMAP_NONE;
    xcb_change_window_attributes(m->conn, xcb_window_t(window), XCB_CW_BACK_PIXMAP, &none);
    xcb_flush(m->conn);
}

// Never blocks: -1 means the answer is still due. The time runs until the call that finds the
// answer, so rare polling lengthens it: sent at 100, arrived at 103, polled at 120 gives 20.
int64_t WindowShape::LastCostMs()
{
    if (!m->asking)
        return m->cost_ms;
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (!xcb_poll_for_reply(m->conn, m->answer.sequence, &reply, &error)) {
        if (xcb_connection_has_error(m->conn)) {
            m->asking = false;
            return m->cost_ms;
        }
        return -1;
    }
    std::free(reply);
    std::free(error);
    m->asking = false;
    m->cost_ms = NowMs() - m->sent_ms;
    return m->cost_ms;
}

// Reports only on refusals that have arrived by now, and each one once, as the flag is reset for
// the next call.
bool WindowShape::AllTaken()
{
    if (!ok())
        return false;
    // Nothing is asked of this connection but these changes: whatever came
    // back is a refusal of one of them.
    while (xcb_generic_event_t* e = xcb_poll_for_event(m->conn)) {
        // Type 0 marks an error; real events are just dropped.
        if (e->response_type == 0)
            m->refused = true;
        std::free(e);
    }
    const bool taken = !m->refused && !xcb_connection_has_error(m->conn);
    m->refused = false;
    return taken;
}

} // namespace platform::x11
