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
const BoardWindowFront::Calls* g_calls = &kX11Calls;

// How many tries the meeting timer made on the board window.
int g_attempts = 0;
constexpr int kLastAttempt = 11;

} // namespace

const char* const BoardWindowFront::kTitle = "共享白板";

bool BoardWindowFront::LeftBottom(int& left, int& bottom)
{
    const uintptr_t shown = g_calls->FindTopLevelWindow(kTitle);
    int l = 0, t = 0, r = 0, b = 0;
    if (shown == 0 || !g_calls->GetWindowRect(shown, l, t, r, b))
        return false;
    left = l;
    bottom = b;
    return true;
}

bool BoardWindowFront::KeepInFront()
{
    const uintptr_t wnd = g_calls->FindTopLevelWindow(kTitle);
    if (wnd == 0)
        return true;
    if (g_calls->IsForegroundWindow(wnd)) {
        g_attempts = 0;
        return false;
    }
    if (!g_calls->BringWindowToTop(wnd))
        qWarning() << "[APP]the whiteboard window could not be raised";
    if (g_attempts >= kLastAttempt) {
        g_attempts = 0;
        return false;
    }
    ++g_attempts;
    return true;
}

#ifdef KOMEETING_TEST_HOOKS
int BoardWindowFront::Attempts()
{
    return g_attempts;
}

void BoardWindowFront::SetCallsForTesting(const Calls* calls)
{
    g_calls = calls ? calls : &kX11Calls;
}

void BoardWindowFront::ResetAttemptsForTesting()
{
    g_attempts = 0;
}
#endif
