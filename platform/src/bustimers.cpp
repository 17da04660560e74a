/*
 * Keeps a table of timers and turns due ones into WM_TIMER items on the bus queue. The first Set
 * starts the one thread that waits for the nearest due time. The dispatching side calls TakeQueued
 * for an item, which lets that timer queue its next one. One mutex guards the table, the id
 * counter and the queued flags.
 */
#include "bustimers.h"

#include <algorithm>
#include <thread>

namespace platform::detail {

UINT_PTR BusTimers::Set(uint64_t hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc)
{
    std::lock_guard<std::mutex> lk(m_lock);
    // Without a window the caller's id is ignored and a fresh one is used, so no timer is
    // replaced.
    if (!hwnd)
        id = m_nextId++;
    Timer t;
    // Shorter periods are raised, so 0 or 5 becomes 10 ms.
    t.elapse = std::max<UINT>(elapseMs, 10);
    t.proc = proc;
    t.due = std::chrono::steady_clock::now() + std::chrono::milliseconds(t.elapse);
    const auto key = std::make_pair(hwnd, id);
    auto existing = m_timers.find(key);
    if (existing != m_timers.end())
        t.queued = existing->second.queued; // replacing keeps the one waiting WM_TIMER
    m_timers[key] = t;
    if (!m_started) {
        m_started = true;
        std::thread([this] { run(); }).detach(); // runs until exit, as the bus lives
    }
    // Wakes the thread so that a timer due before its current wait ends is not served late.
    m_cv.notify_all();
    return id;
}

bool BusTimers::Kill(uint64_t hwnd, UINT_PTR id)
{
    std::lock_guard<std::mutex> lk(m_lock);
    return m_timers.erase({hwnd, id}) != 0;
}

void BusTimers::KillWindow(uint64_t hwnd)
{
    std::lock_guard<std::mutex> lk(m_lock);
    for (auto it = m_timers.begin(); it != m_timers.end();)
        it = it->first.first == hwnd ? m_timers.erase(it) : std::next(it);
}

bool BusTimers::TakeQueued(uint64_t hwnd, UINT_PTR id)
{
    std::lock_guard<std::mutex> lk(m_lock);
    auto t = m_timers.find({hwnd, id});
    if (t == m_timers.end())
        return false;
    t->second.queued = false;
    return true;
}

void BusTimers::run()
{
    std::unique_lock<std::mutex> lk(m_lock);
    for (;;) {
        auto next = std::chrono::steady_clock::now() + std::chrono::hours(1);
        const auto now = std::chrono::steady_clock::now();
        for (auto& [key, t] : m_timers) {
            if (t.due <= now) {
                // Counted from now, not from the old due time, so lateness causes no burst: with
                // elapse 50, due at 100 and seen at 130, the next is 180.
                t.due = now + std::chrono::milliseconds(t.elapse);
                if (!t.queued) {
                    t.queued = true; // at most one WM_TIMER per timer waits
                    BusItem item;
                    item.type = kFramePost;
                    item.m.hwnd = key.first;
                    item.m.msg = WM_TIMER;
                    item.m.wParam = key.second;
                    item.m.lParam = static_cast<int64_t>(reinterpret_cast<uintptr_t>(t.proc));
                    item.fromTimer = true;
                    item.timerProc = t.proc;
                    m_queue.Enqueue(std::move(item)); // timers are not counted against the bounds
                }
            }
            next = std::min(next, t.due);
        }
        m_cv.wait_until(lk, next);
    }
}

} // namespace platform::detail
