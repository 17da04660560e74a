#pragma once

// The tests' end of a session: nothing ends the test program. A test sets
// what an end does and how long the end waits.

#include <functional>

namespace kowbtest {
// Called with the code instead of ending the process (nothing when empty).
std::function<void(int)>& EndProcessHook();
// The wait before the end, 3000 ms unless a test sets it.
int& ProcessEndDelayHook();
} // namespace kowbtest
