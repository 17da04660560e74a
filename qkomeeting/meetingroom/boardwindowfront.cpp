/*
 * Finds the whiteboard window by its title, reads its position and raises it through a table of
 * window calls. KeepInFront is meant to be called repeatedly and counts its tries in one static
 * counter shared by all callers.
 */
#include "boardwindowfront.h"

#include <platform/x11windows.h>

#include <QDebug>

namespace {

const BoardWindowFront::Calls kX11Calls = {
    platform::x11::FindTopLevelWindow,
    platform::x11::IsForegroundWindow,
    platform::x11::BringWindowToTop,
    platform::x11::GetWindowRect,
};
constexpr int kLastAttempt = 11;

} // namespace

const char* const BoardWindowFront::kTitle = "共享白板";
int BoardWindowFront::s_attempts = 0;

const BoardWindowFront::Calls& BoardWindowFront::X11Calls()
{
    return kX11Calls;
}

bool BoardWindowFront::LeftBottom(const Calls& calls, int& left, int& bottom)
{
    const uintptr_t shown = calls.FindTopLevelWindow(kTitle);
    int l = 0, t = 0, r = 0, b = 0;
    if (shown == 0 || !calls.GetWindowRect(shown, l, t, r, b))
        return false;
    left = l;
    bottom = b;
    return true;
}

bool BoardWindowFront::KeepInFront(const Calls& calls)
{
    const uintptr_t wnd = calls.FindTopLevelWindow(kTitle);
    // A missing window costs no try, so the wait for it to appear has no limit here.
    if (wnd == 0)
        return true;
    if (calls.IsForegroundWindow(wnd)) {
        s_attempts = 0;
        return false;
    }
    if (!calls.BringWindowToTop(wnd))
        qWarning() << "[APP]the whiteboard window could not be raised";
    // Eleven calls raise the window and return true; the twelfth raises it once more, resets the
    // count and returns false.
    if (s_attempts >= kLastAttempt) {
        s_attempts = 0;
        return false;
    }
    ++s_attempts;
    return true;
}
