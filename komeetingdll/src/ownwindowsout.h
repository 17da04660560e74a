#pragma once
// While this process shares its screen, none of its own windows is part of
// the picture: every top-level window shown during a share joins the
// engine's left-out set as it is shown, whoever made it, and leaves the set
// when its native window goes.

class CKoRTCHelper;

namespace rtc {

// Puts every top-level window shown now into the left-out set and watches
// for those shown later. Called from any thread; the watch lives in the
// application's.
void KeepOwnWindowsOut(CKoRTCHelper* helper);
// The share ends or the helper goes: the watch ends. The left-out set stays
// (the engine keeps it from share to share).
void ForgetOwnWindows(CKoRTCHelper* helper);

} // namespace rtc
