#pragma once

// Runs a function on a given task of the task pool: for steps that arrive on
// a library's thread but must run where their timer lives.

#include <cstdint>
#include <functional>

namespace ServiceNet {

// Prepares the calling thread's task to receive hops; returns its id (0 when
// the thread has no task).
uint64_t HopHome();
// Posts `fn` to `task`; false when it could not be posted.
bool HopTo(uint64_t task, std::function<void()> fn);

} // namespace ServiceNet
