#pragma once
// The whiteboard host's board window as the room sees it on the X server:
// found by the title the host gives it, read, asked whether it is in front
// and raised. The tries to bring it forward are counted once for the whole
// process, like the window itself.
#include <cstdint>
#include <string>

class BoardWindowFront {
public:
    // The window calls (the X server's, or a test's).
    struct Calls {
        uintptr_t (*FindTopLevelWindow)(const std::string& title);
        bool (*IsForegroundWindow)(uintptr_t window);
        bool (*BringWindowToTop)(uintptr_t window);
        bool (*GetWindowRect)(uintptr_t window, int& left, int& top, int& right, int& bottom);
    };
    // The host's board window, titled so by the host.
    static const char* const kTitle;
    static const Calls& X11Calls();

    // The shown window's left and bottom; false while it is not shown or
    // cannot be read.
    static bool LeftBottom(const Calls& calls, int& left, int& bottom);
    // One meeting-timer tick's try at bringing the window forward: false
    // once it is in front or the tries are used up (the count starts
    // again), true while the room should go on trying.
    static bool KeepInFront(const Calls& calls);
    // How many tries the meeting timers made since the window was last in
    // front or given up on.
    static int Attempts() { return s_attempts; }

private:
    static int s_attempts;
};
