#pragma once

// The tick's override, read by the library's own hot paths without a call
// through the dynamic linker's tables.

#include "Common/tickcount.h"

#include <atomic>

#pragma GCC visibility push(hidden)

namespace Util::Tick {

extern std::atomic<TickSource> g_source;

inline bool HasTickSourceHere()
{
    return g_source.load(std::memory_order_acquire) != nullptr;
}

} // namespace Util::Tick

#pragma GCC visibility pop
