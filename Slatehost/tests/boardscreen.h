#pragma once
// What a test sees of whiteboard hosts on an X server: their board windows,
// and the pen's pixels along a row of a board's picture. Shared by the tests
// that start hosts through rooms of their own (also in other network
// namespaces).

#include "xtestdrag.h"

#include <platform/x11grab.h>

#include <cstdint>
#include <functional>
#include <set>

namespace hosttest {

constexpr char kBoardTitle[] = "共享白板";

struct Area {
    int x = 0, y = 0, w = 0, h = 0;
};

// Whether a pixel of a screenshot is the pen's.
using PenPixel = std::function<bool(const platform::x11::Image&, int x, int y)>;

// The board window (top level, the board's title) of a process other than
// the ones given; 0 when none shows yet.
inline uintptr_t BoardWindowOf(platform::x11::Grabber& g, int64_t pid, const std::set<int64_t>& notThese = {})
{
    for (const auto& w : g.Windows()) {
        if (w.title != kBoardTitle || w.pid == 0)
            continue;
        if (pid != 0 ? w.pid == pid : !notThese.count(w.pid))
            return w.window;
    }
    return 0;
}

inline int64_t PidOf(platform::x11::Grabber& g, uintptr_t window)
{
    for (const auto& w : g.Windows())
        if (w.window == window)
            return w.pid;
    return 0;
}

// Drawn samples along a row of an area's picture, each within dy of the row.
inline int DarkAlong(const platform::x11::Image& shot, const PenPixel& pen, int fromX, int toX, int row, int& samples)
{
    int dark = 0;
    samples = 0;
    for (int x = fromX; x <= toX; x += 10, ++samples)
        for (int dy = -6; dy <= 6; ++dy)
            if (pen(shot, x, row + dy)) {
                ++dark;
                break;
            }
    return dark;
}

inline bool NotBlank(const platform::x11::Image& shot)
{
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 3 < shot.bgra.size() && colours.size() < 3; i += 4 * 97)
        colours.insert(uint32_t(shot.bgra[i]) | uint32_t(shot.bgra[i + 1]) << 8 | uint32_t(shot.bgra[i + 2]) << 16);
    return colours.size() >= 2;
}

// One look at a stroke drawn along a row on the presenter's board and shown
// on the audience's: the pen's samples along it on each, and on the
// audience's board 90 px below it (where nothing was drawn).
struct StrokeOnBoards {
    platform::x11::Image presenterShot, audienceShot;
    int presenterDark = 0, audienceDark = 0, samples = 0, awayDark = 0;
    bool shown() const
    {
        return presenterDark >= samples * 9 / 10 && audienceDark >= samples * 9 / 10 && awayDark == 0;
    }
};

// False when either area could not be grabbed.
inline bool LookAtStroke(platform::x11::Grabber& g, const Area& presenter, const Area& audience, const PenPixel& pen,
                         int fromX, int toX, int row, StrokeOnBoards& seen)
{
    if (!g.GrabArea(presenter.x, presenter.y, presenter.w, presenter.h, seen.presenterShot) ||
        !g.GrabArea(audience.x, audience.y, audience.w, audience.h, seen.audienceShot))
        return false;
    seen.presenterDark = DarkAlong(seen.presenterShot, pen, fromX, toX, row, seen.samples);
    seen.audienceDark = DarkAlong(seen.audienceShot, pen, fromX, toX, row, seen.samples);
    int away = 0;
    seen.awayDark = DarkAlong(seen.audienceShot, pen, fromX, toX, row + 90, away);
    return true;
}

} // namespace hosttest
