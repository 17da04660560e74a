#pragma once

// How a session ends the process.

#include <functional>

namespace kowb {
// Ends the process with the code; tests put a recorder in its place.
std::function<void(int)>& EndProcess();
// How long after the exit notice the process ends (3000 ms).
int& ProcessEndDelayMs();
} // namespace kowb
