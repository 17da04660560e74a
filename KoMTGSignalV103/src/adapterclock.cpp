#include "adapterclock.h"

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>

namespace mtgsignal {
namespace {

struct ClockState {
    std::mutex mutex;
    std::condition_variable cond;
    bool manual = false;
    uint64_t manualNow = 0;
    int waiting = 0;
};

ClockState& clock()
{
    static ClockState* s = new ClockState; // outlives threads still waiting at exit
    return *s;
}

uint64_t realMonotonic()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

uint64_t nowLocked(const ClockState& s)
{
    return s.manual ? s.manualNow : realMonotonic();
}

} // namespace

uint64_t MonotonicMs()
{
    ClockState& s = clock();
    std::lock_guard<std::mutex> lock(s.mutex);
    return nowLocked(s);
}

uint64_t WallNowMs()
{
    // Local calendar time back to seconds (DST decided by the system), as a
    // 32-bit count, times 1000, plus the current millisecond.
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    local.tm_isdst = -1;
    const auto seconds = static_cast<uint32_t>(std::mktime(&local));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return static_cast<uint64_t>(seconds) * 1000u + static_cast<uint64_t>(ms);
}

bool WaitUntil(uint64_t deadlineMs, const std::function<bool()>& abandon)
{
    ClockState& s = clock();
    std::unique_lock<std::mutex> lock(s.mutex);
    ++s.waiting;
    bool reached = false;
    for (;;) {
        if (abandon && abandon())
            break;
        const uint64_t now = nowLocked(s);
        if (now >= deadlineMs) {
            reached = true;
            break;
        }
        if (s.manual)
            s.cond.wait(lock);
        else
            s.cond.wait_for(lock, std::chrono::milliseconds(deadlineMs - now));
    }
    --s.waiting;
    return reached;
}

void WakeWaiters()
{
    ClockState& s = clock();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.cond.notify_all();
}

void UseManualClock(bool manual)
{
    ClockState& s = clock();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (manual && !s.manual)
        s.manualNow = realMonotonic();
    s.manual = manual;
    s.cond.notify_all();
}

void AdvanceClock(uint64_t ms)
{
    ClockState& s = clock();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.manual)
        s.manualNow += ms;
    s.cond.notify_all();
}

int WaitingCount()
{
    ClockState& s = clock();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.waiting;
}

} // namespace mtgsignal
