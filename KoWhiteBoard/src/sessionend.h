#pragma once

// How a session ends the process, and the fold state the host asked for
// before the controller existed (2 fold, 1 unfold, 0 none).

#include <functional>

namespace kowb {
// Ends the process with the code; tests put a recorder in its place.
std::function<void(int)>& EndProcess();
// How long after the exit notice the process ends (3000 ms).
int& ProcessEndDelayMs();
int InitialFoldState();
} // namespace kowb
