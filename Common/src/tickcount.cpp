#include "Common/tickcount.h"

#include <atomic>
#include <ctime>
#include <unistd.h>

namespace Util::Tick {

namespace {
std::atomic<TickSource> g_source{nullptr};
}

uint64_t GetTickCount64()
{
    if (TickSource s = g_source.load(std::memory_order_acquire))
        return s();
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

uint32_t GetCurrentThreadId()
{
    thread_local const uint32_t id = static_cast<uint32_t>(gettid());
    return id;
}

void SetTickSourceForTesting(TickSource source)
{
    g_source.store(source, std::memory_order_release);
}

} // namespace Util::Tick
