#include "busqueue.h"

#include "platform/sync.h"
#include "platform/time.h"

#include <chrono>

#include <sys/eventfd.h>
#include <unistd.h>

namespace platform::detail {

BusQueue::BusQueue() : m_notifyFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

namespace {
// Set while the pumping thread reads the connections itself: what it queues
// then it pumps next, so the descriptor need not announce it.
thread_local bool t_collecting = false;
} // namespace

BusQueue::Collecting::Collecting() : m_saved(t_collecting) { t_collecting = true; }
BusQueue::Collecting::~Collecting() { t_collecting = m_saved; }

void BusQueue::announceLocked()
{
    // One write until the descriptor is read: it stays readable meanwhile.
    if (m_announced)
        return;
    const uint64_t one = 1;
    if (::write(m_notifyFd, &one, sizeof one) < 0) {
        // The counter is saturated: it is readable anyway.
    }
    m_announced = true;
}

void BusQueue::clearLocked()
{
    if (!m_announced)
        return;
    uint64_t counter;
    if (::read(m_notifyFd, &counter, sizeof counter) < 0) {
        // Nothing was signalled; the queue is what counts.
    }
    m_announced = false;
}

void BusQueue::signalLocked()
{
    if (!t_collecting)
        announceLocked();
    m_cv.notify_all();
}

void BusQueue::ClearNotifyIfEmpty()
{
    std::lock_guard<std::mutex> lk(m_lock);
    if (m_items.empty())
        clearLocked();
}

void BusQueue::countLocked(const BusItem& item, int sign)
{
    if (item.fromTimer)
        return;
    const size_t bytes = item.m.data.size();
    m_copyBytes = sign > 0 ? m_copyBytes + bytes : m_copyBytes - bytes;
    if (item.type == kFramePost) {
        size_t& n = m_postedPerWindow[item.m.hwnd];
        n = sign > 0 ? n + 1 : n - 1;
        if (n == 0)
            m_postedPerWindow.erase(item.m.hwnd);
    } else {
        m_sent = sign > 0 ? m_sent + 1 : m_sent - 1;
    }
}

uint32_t BusQueue::Enqueue(BusItem item, const std::function<void(uint32_t status)>& answer)
{
    std::lock_guard<std::mutex> lk(m_lock);
    if (!item.fromTimer) {
        bool full = item.m.data.size() > kMaxCopyBytes - m_copyBytes;
        if (item.type == kFramePost) {
            auto it = m_postedPerWindow.find(item.m.hwnd);
            full = full || (it != m_postedPerWindow.end() && it->second >= kMaxPostedPerWindow);
        } else {
            full = full || m_sent >= kMaxSent;
        }
        if (full) {
            if (answer)
                answer(kReplyQuota);
            return kReplyQuota;
        }
    }
    if (answer)
        answer(kReplyOk);
    if (m_items.empty())
        m_lastTakeMs = GetTickCount64(); // waiting starts now
    countLocked(item, +1);
    m_items.push_back(std::move(item));
    signalLocked();
    return kReplyOk;
}

std::deque<BusItem> BusQueue::RemoveWindow(uint64_t hwnd)
{
    std::deque<BusItem> dropped;
    std::lock_guard<std::mutex> lk(m_lock);
    for (auto it = m_items.begin(); it != m_items.end();) {
        if (it->m.hwnd == hwnd) {
            countLocked(*it, -1);
            dropped.push_back(std::move(*it));
            it = m_items.erase(it);
        } else {
            ++it;
        }
    }
    return dropped;
}

int BusQueue::Pump(DWORD timeoutMs, const Dispatcher& dispatch)
{
    m_pumpThread = GetCurrentThreadId();
    int dispatched = 0;
    std::unique_lock<std::mutex> lk(m_lock);
    clearLocked();
    m_lastTakeMs = GetTickCount64(); // a pumping thread is not hung
    if (m_items.empty() && timeoutMs != 0) {
        if (timeoutMs == INFINITE)
            m_cv.wait(lk, [&] { return !m_items.empty(); });
        else
            m_cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), [&] { return !m_items.empty(); });
    }
    // Only what is queued now: a handler that keeps posting to itself must
    // not starve the caller's own event loop.
    for (size_t n = m_items.size(); n > 0 && !m_items.empty(); --n) {
        BusItem item = std::move(m_items.front());
        m_items.pop_front();
        countLocked(item, -1);
        m_lastTakeMs = GetTickCount64();
        lk.unlock();
        dispatch(item);
        ++dispatched;
        lk.lock();
        m_lastTakeMs = GetTickCount64(); // back from the handler: not hung
    }
    if (!m_items.empty())
        announceLocked(); // keep the descriptor readable for the rest
    return dispatched;
}

bool BusQueue::WaitReply(const std::shared_ptr<BusPending>& p, DWORD timeoutMs, bool block, const Dispatcher& dispatch)
{
    const bool pumping = !block && m_pumpThread.load() == GetCurrentThreadId();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lk(m_lock);
    for (;;) {
        if (p->done)
            return true;
        if (pumping) {
            // Messages sent to us are handled while we wait, so two
            // processes sending to each other never deadlock.
            auto sent = m_items.begin();
            while (sent != m_items.end() && sent->type == kFramePost)
                ++sent;
            if (sent != m_items.end()) {
                BusItem incoming = std::move(*sent);
                m_items.erase(sent);
                countLocked(incoming, -1);
                m_lastTakeMs = GetTickCount64();
                lk.unlock();
                dispatch(incoming);
                lk.lock();
                m_lastTakeMs = GetTickCount64();
                continue;
            }
        }
        if (timeoutMs == INFINITE)
            m_cv.wait(lk);
        else if (m_cv.wait_until(lk, deadline) == std::cv_status::timeout && !p->done)
            return false;
    }
}

void BusQueue::Complete(const std::shared_ptr<BusPending>& p, uint32_t status, int64_t result)
{
    std::lock_guard<std::mutex> lk(m_lock);
    if (p->done)
        return;
    p->done = true;
    p->status = status;
    p->result = result;
    m_cv.notify_all();
}

bool BusQueue::Hung() const
{
    std::lock_guard<std::mutex> lk(m_lock);
    return !m_items.empty() && GetTickCount64() - m_lastTakeMs > kHungMs;
}

} // namespace platform::detail
