#pragma once

// The tests' end of a session: nothing ends the test program. A test sets
// what an end does and how long the end waits.

#include <QString>

#include <functional>

namespace kowbtest {
// Called with the code instead of ending the process (nothing when empty).
std::function<void(int)>& EndProcessHook();
// The wait before the end, 3000 ms unless a test sets it.
int& ProcessEndDelayHook();
// Called with a box's text instead of showing it (a line on stderr when
// empty: a modal box would wait for a click nobody gives).
std::function<void(const QString&)>& CriticalBoxHook();
std::function<void(const QString&)>& InfoBoxHook();
} // namespace kowbtest
