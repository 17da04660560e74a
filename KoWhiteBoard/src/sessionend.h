#pragma once

// How a session ends the process.

#include <functional>

namespace kowb {
// Ends the process with the code; tests put a recorder in its place.
std::function<void(int)>& EndProcess();
// How long a session's end waits for the room to hear the leave (3000 ms):
// before the process ends, or in the older build before the exit notice.
int& ProcessEndDelayMs();
} // namespace kowb
