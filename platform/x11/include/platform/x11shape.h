#pragma once

// A window's bounding shape on the X server of $DISPLAY, changed in place:
// a window cut to a few pixels that change now and then tells the server
// only the rectangles that came and went, not its whole shape again. Its
// own connection, so the window may belong to any connection of the same
// server (a toolkit's). No Qt.

#include <cstdint>
#include <memory>
#include <vector>

namespace platform::x11 {

struct ShapeRect {
    int x = 0, y = 0, width = 0, height = 0;
};

class WindowShape {
public:
    WindowShape();
    ~WindowShape();
    WindowShape(const WindowShape&) = delete;
    WindowShape& operator=(const WindowShape&) = delete;

    // Whether the X server and its shape extension could be reached.
    bool ok() const;

    // The window shows exactly these rectangles (none: nothing of it). Waits
    // for the server's answer: false when it refused (no such window yet).
    bool Set(uintptr_t window, const std::vector<ShapeRect>& rects);
    // No shape: the whole window shows again. Waits as Set does.
    bool Clear(uintptr_t window);
    // These rectangles join the shape or leave it. Sent without waiting.
    void Add(uintptr_t window, const std::vector<ShapeRect>& rects);
    void Remove(uintptr_t window, const std::vector<ShapeRect>& rects);
    // The server leaves what the shape newly uncovers to the window's own
    // painting (no background of its own): no flash of its fill colour
    // before the owner's pixels.
    void LeaveUncoveredToOwner(uintptr_t window);
    // How long the server took for the last changes sent, in milliseconds
    // from their sending to its answer; -1 while it is still at them.
    // (Its clipping and exposures are worked out again at each change, at
    // the cost of the whole shape: its owner tells it no faster.)
    int64_t LastCostMs();
    // Whether every change sent since the last call was taken: false after
    // the server refused one (the shape is then unknown and set again).
    bool AllTaken();

private:
    struct State;
    std::unique_ptr<State> m;
};

} // namespace platform::x11
