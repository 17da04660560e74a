#pragma once

#include "boardwindowfront.h"

struct BoardWindowFrontTestAccess {
    // Tries made since the window was last in front or given up on.
    static int Attempts() { return BoardWindowFront::s_attempts; }
    static void ResetAttempts() { BoardWindowFront::s_attempts = 0; }
    // Null brings back the X server's calls.
    static void SetCalls(const BoardWindowFront::Calls* calls)
    {
        BoardWindowFront::s_calls = calls ? calls : BoardWindowFront::s_x11Calls;
    }
};
