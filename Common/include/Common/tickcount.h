#pragma once

#include <cstdint>

// Millisecond tick and thread ids as the common library sees them.
namespace Util::Tick {

// Monotonic milliseconds: the platform's GetTickCount64, unless the test
// programs' override (tests/seams) replaced it.
uint64_t GetTickCount64();
// The kernel's id of the calling thread, cut to 32 bits.
uint32_t GetCurrentThreadId();

using TickSource = uint64_t (*)();

} // namespace Util::Tick
