#pragma once

// SetTimer's timers: a thread that queues WM_TIMER when a timer is due, at
// most one waiting per timer.

#include "busqueue.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace platform::detail {

class BusTimers final {
public:
    explicit BusTimers(BusQueue& queue) : m_queue(queue) {}
    BusTimers(const BusTimers&) = delete;
    BusTimers& operator=(const BusTimers&) = delete;

    // Starts or replaces a timer (hwnd 0: a new id is chosen); returns the id.
    UINT_PTR Set(uint64_t hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
    bool Kill(uint64_t hwnd, UINT_PTR id);
    void KillWindow(uint64_t hwnd);
    // On dispatch of a WM_TIMER: false when the timer was killed meanwhile;
    // otherwise the next one may be queued again.
    bool TakeQueued(uint64_t hwnd, UINT_PTR id);

private:
    struct Timer {
        UINT elapse = 10;
        TIMERPROC proc = nullptr;
        std::chrono::steady_clock::time_point due;
        bool queued = false;
    };
    void run();

    BusQueue& m_queue;
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::map<std::pair<uint64_t, UINT_PTR>, Timer> m_timers;
    UINT_PTR m_nextId = 0x7F000000;
    bool m_started = false;
};

} // namespace platform::detail
