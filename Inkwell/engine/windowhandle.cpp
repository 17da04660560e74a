/*
 * Finds the drawing layer's handle for an engine window, asking the registry first and Qt's
 * native-id lookup second.
 */
#include "engine/windowhandle.h"

#include <platform/draw/drawwindow.h>

#include <QWidget>

HWND EngineWindowHandle(HWND hwnd)
{
    if (!hwnd || kmdraw::IsLiveWindow(hwnd))
        return hwnd;
    if (QWidget* widget = QWidget::find(static_cast<WId>(reinterpret_cast<uintptr_t>(hwnd))))
        return kmdraw::WindowHandle(widget);
    return hwnd;
}
