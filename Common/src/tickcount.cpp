#include "Common/tickcount.h"
#include "tickcount_internal.h"

#include <platform/time.h>

#include <atomic>
#include <unistd.h>

namespace Util::Tick {

std::atomic<TickSource> g_source{nullptr};

uint64_t GetTickCount64()
{
    if (TickSource s = g_source.load(std::memory_order_acquire))
        return s();
    // The platform's tick, so a test clock set there reaches the pool too.
    return ::GetTickCount64();
}

uint32_t GetCurrentThreadId()
{
    thread_local const uint32_t id = static_cast<uint32_t>(gettid());
    return id;
}

void OverrideTickSource(TickSource source)
{
    g_source.store(source, std::memory_order_release);
}

} // namespace Util::Tick
