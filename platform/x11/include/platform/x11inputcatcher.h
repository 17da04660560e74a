#pragma once

// A see-through window that takes pointer input for a shaped window.
//
// Without a compositing manager, a window shows only its bounding shape,
// and the X server takes pointer input only there too. A window that draws
// a few strokes over what lies below and must still take the pointer
// everywhere in its rectangle cuts itself to its strokes and puts one of
// these directly below itself: an input-only window of the same rectangle,
// which shows nothing and hands the presses and motions it gets to its
// owner. It keeps its place below its owner's window (frame, under a window
// manager) as other windows are stacked. It speaks to the X server of
// $DISPLAY over a connection of its own, read when its descriptor is
// readable. No Qt.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform::x11 {

class InputCatcher {
public:
    struct Event {
        enum Kind { Press, Release, Motion, Enter, Leave } kind = Motion;
        int x = 0; // in the catcher (which is the owner's rectangle)
        int y = 0;
        int button = 0;     // 1 left, 2 middle, 3 right (presses, releases)
        unsigned state = 0; // X key and button mask
    };

    InputCatcher();
    ~InputCatcher();
    InputCatcher(const InputCatcher&) = delete;
    InputCatcher& operator=(const InputCatcher&) = delete;

    // Whether the X server could be reached and the window made.
    bool ok() const;
    // The connection's descriptor, for a read notifier; -1 when not ok.
    int fd() const;
    // The catcher's window id (0 when not ok).
    uintptr_t window() const;

    // Shown at the root rectangle, directly below `owner` (a window of this
    // server, of any connection) or its frame.
    void Show(uintptr_t owner, int x, int y, int width, int height);
    void Hide();
    bool IsShown() const;

    // The pointer's shape over the catcher: a glyph of the X cursor font
    // (68 an arrow, 34 a cross), or a two-colour picture: `pixels` holds
    // width*height values, 0 see-through, 1 dark, 2 light.
    void SetFontCursor(int glyph);
    void SetPictureCursor(const std::vector<uint8_t>& pixels, int width, int height, int hotX, int hotY);

    // Reads what arrived: the catcher's pointer events go to `take`, in
    // order; the others keep the catcher below its owner.
    void Poll(const std::function<void(const Event&)>& take);

private:
    struct State;
    std::unique_ptr<State> m;
};

} // namespace platform::x11
