#pragma once

#include <cstdint>

// Millisecond tick and thread ids as the common library sees them.
namespace Util::Tick {

// Monotonic milliseconds: the test source when one is set, else the
// platform's GetTickCount64 (which has its own test source).
uint64_t GetTickCount64();
// The kernel's id of the calling thread, cut to 32 bits.
uint32_t GetCurrentThreadId();

using TickSource = uint64_t (*)();
// Replaces the tick for tests; null restores the real clock.
void SetTickSourceForTesting(TickSource source);
// Whether such a source is set (the platform's own is not seen here).
bool HasTickSourceForTesting();

} // namespace Util::Tick
