#pragma once
// Costly work strangers can ask for (a password's hash) runs on a few
// threads of its own: under a flood of it, the hashes queue there instead
// of taking half the machine, and the cloud's other requests (joins,
// signalling) keep the other processors.

#include <functional>

namespace localcloud {

// The hashes that run at once: a quarter of the processors (2 to 4).
int HashWorkerCount();
// Runs `work` on one of the hash threads and waits for its result (false
// when it threw). The callers bound how many wait at once.
bool RunOnHashWorkers(const std::function<bool()>& work);

} // namespace localcloud
