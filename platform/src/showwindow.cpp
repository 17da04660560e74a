// ShowWindow for bus windows, over the bus's public calls only.

#include "platform/msgbus.h"

BOOL ShowWindow(HWND hwnd, int cmdShow)
{
    const WPARAM show = cmdShow == SW_HIDE ? FALSE : TRUE;
    return PostMessageW(hwnd, WM_SHOWWINDOW, show, static_cast<LPARAM>(cmdShow));
}
