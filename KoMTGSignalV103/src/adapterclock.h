#pragma once
// Clocks of the adapter. Time-outs, the duplicate window and delayed tasks run
// on a monotonic millisecond clock (a step of the wall clock must not end a
// meeting); request ids use the wall clock.

#include <cstdint>
#include <functional>

namespace mtgsignal {

// Monotonic milliseconds; manual in tests.
uint64_t MonotonicMs();
// Local wall-clock time in milliseconds since 1970.
uint64_t WallNowMs();

// Waits until MonotonicMs() reaches `deadlineMs` or `abandon()` turns true
// (checked whenever WakeWaiters is called). true = the deadline was reached.
bool WaitUntil(uint64_t deadlineMs, const std::function<bool()>& abandon);
// Makes waiters re-check their abandon condition.
void WakeWaiters();

void UseManualClock(bool manual);
void AdvanceClock(uint64_t ms);
int WaitingCount();

} // namespace mtgsignal
