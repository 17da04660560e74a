#pragma once
// Window handles the engine is given. Inside the engine a handle stands for
// a widget of the drawing layer's registry; a program or library over the
// shared engine has no way into that registry and hands over its widgets'
// native ids (winId) instead. Call on the GUI thread.

#include <platform/types.h>

// The drawing layer's handle of the widget a native id names; a handle the
// registry already knows, or an id no widget of this process has, unchanged.
HWND EngineWindowHandle(HWND hwnd);
