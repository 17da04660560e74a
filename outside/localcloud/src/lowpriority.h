#pragma once
// Costly work strangers can ask for (a password's hash) runs on a few
// threads of its own at a lower CPU priority: under a flood of it, the
// cloud's other requests (joins, signalling) still get the processors first.

#include <functional>

namespace localcloud {

// Runs `work` on one of the low-priority threads and waits for its result
// (false when it threw). The callers bound how many wait at once.
bool RunAtLowPriority(const std::function<bool()>& work);

} // namespace localcloud
