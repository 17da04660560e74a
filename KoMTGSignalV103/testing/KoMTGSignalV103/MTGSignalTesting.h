#pragma once
// Test hooks of the signalling adapter: its monotonic clock can be switched to
// a manual one that only moves when a test advances it, so that reconnection
// schedules and duplicate windows are tested without real waits. Only the
// tests' static copy of the adapter has them.

#include "KoMTGSignalV103/IMTGSignal.h"

#include <cstdint>

extern "C" {
// true: the clock stands still from now on and moves only by
// MTGSignalTesting_AdvanceClock; false: back to the real monotonic clock.
void MTGSignalTesting_UseManualClock(bool manual);
void MTGSignalTesting_AdvanceClock(uint64_t ms);
uint64_t MTGSignalTesting_Now();
// Delayed tasks whose wait has not ended yet.
int MTGSignalTesting_WaitingTasks();
// Meeting state (0 idle ... 7 reconnecting in meeting).
int MTGSignalTesting_MeetingState();
// Number of request table entries of one kind.
int MTGSignalTesting_RequestCount(int kind);
}
