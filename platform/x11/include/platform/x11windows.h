#pragma once

// Another process's top-level window on the X server of $DISPLAY: found by
// its title, asked whether it is in front, and raised. One process-wide
// connection, opened on first use and again after the server dropped it;
// the calls take turns. Without an X server each call fails (0 / false).

#include <cstdint>
#include <string>

namespace platform::x11 {

// The first top-level window whose title is exactly `title` (UTF-8 in
// _NET_WM_NAME, else WM_NAME); 0 when there is none or no X server.
// Top-level means a client of the window manager (_NET_CLIENT_LIST) when
// one runs, else a mapped child of the root window.
uintptr_t FindTopLevelWindow(const std::string& title);

// Whether the window is the one in front: the window manager's active
// window (_NET_ACTIVE_WINDOW) when it keeps one; else the topmost viewable
// child of the root. False without an X server.
bool IsForegroundWindow(uintptr_t window);

// The window's rectangle on the root window (its frame's, under a window
// manager), right and bottom exclusive; false when the window is unknown or
// there is no X server.
bool GetWindowRect(uintptr_t window, int& left, int& top, int& right, int& bottom);

// Whether a compositing manager runs for the default screen (it owns the
// selection _NET_WM_CM_S<n>): without one, what a window leaves transparent
// shows as black. False without an X server.
bool IsCompositing();

// Raises the window (its frame, under a window manager) to the top of the
// stacking order and asks the window manager to activate it, as a pager
// would, when one runs. False when the window is unknown or no X server.
bool BringWindowToTop(uintptr_t window);

// A plain window inside `parent` (a window of this process's X server) at
// (x, y) of the parent, which Qt and every other toolkit of the parent leave
// alone: pictures drawn into it by another connection stay until drawn
// again. It takes no input (presses reach what lies below) and lives until
// DestroyPictureWindow or the process's end. 0 without an X server or when
// the parent is not a window there.
uintptr_t CreatePictureWindow(uintptr_t parent, int x, int y, int width, int height);
void DestroyPictureWindow(uintptr_t window);

} // namespace platform::x11
