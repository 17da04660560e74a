#pragma once
// Where test programs replace the platform layer's tick source. It is
// defined in the library; only test programs declare it.

#include <cstdint>
#include <functional>

namespace platform {
// Replaces the source of GetTickCount/GetTickCount64 (ms); an empty
// function restores the steady clock.
void OverrideTickSource(std::function<uint64_t()> source);
} // namespace platform
