#pragma once

// The thread behind a stream: items are handed over from any thread and
// handled one after another, in order, on the worker's own thread. The
// worker's lock guards only its queue and is never held while an item is
// handled, so an owner may hold its own lock around a hand-over while its
// handler takes that lock too.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kortc {

// Names the calling thread (at most 15 characters are kept) and asks for
// the nice value `nice` where it may (0 leaves the default).
void SetWorkerThread(const std::string& name, int nice);

template <class Item>
class StreamWorker final {
public:
    using Handler = std::function<void(Item& item)>;

    StreamWorker() = default;
    ~StreamWorker() { Stop(); }
    StreamWorker(const StreamWorker&) = delete;
    StreamWorker& operator=(const StreamWorker&) = delete;

    // Starts the thread, once: each item is handed to `handle`; `finish`
    // runs on the thread as it ends.
    void Start(std::string name, int nice, Handler handle, std::function<void()> finish = {})
    {
        m_handle = std::move(handle);
        m_finish = std::move(finish);
        m_thread = std::thread([this, name = std::move(name), nice] {
            SetWorkerThread(name, nice);
            Run();
        });
    }

    // As Start, and `tick` runs on the thread as well: once the items
    // waiting are handled, and whenever the wait it last asked for passes
    // without an item (`firstWait` before the first). Its answer is the
    // wait before the next.
    void StartTicking(std::string name, int nice, Handler handle, std::chrono::milliseconds firstWait,
                      std::function<std::chrono::milliseconds()> tick, std::function<void()> finish = {})
    {
        m_tick = std::move(tick);
        m_wait = firstWait;
        Start(std::move(name), nice, std::move(handle), std::move(finish));
    }

    // Queued at the end; false once stopped.
    bool Post(Item item) { return Queue(std::move(item), false, 0); }
    // Waits until fewer than `limit` items handed over this way wait (the
    // feeder keeps the worker's pace); false once stopped.
    bool PostPaced(Item item, size_t limit) { return Queue(std::move(item), true, limit); }

    // Takes the oldest waiting items out until at most `keep` wait, oldest
    // first; they count as done.
    std::vector<Item> DropOldest(size_t keep)
    {
        std::vector<Item> dropped;
        std::lock_guard<std::mutex> lock(m_mu);
        while (m_queue.size() > keep) {
            if (m_queue.front().paced)
                --m_paced;
            dropped.push_back(std::move(m_queue.front().item));
            m_queue.pop_front();
            ++m_done;
        }
        if (!dropped.empty())
            m_cv.notify_all();
        return dropped;
    }

    size_t Waiting() const
    {
        std::lock_guard<std::mutex> lock(m_mu);
        return m_queue.size();
    }

    // Returns once every item handed over so far is handled or dropped (at
    // once on the worker's own thread: what it would wait for is itself).
    // After a stop the item under way still ends first: a handler that
    // stopped its own worker has finished with it when this returns.
    void Drain()
    {
        std::unique_lock<std::mutex> lock(m_mu);
        if (OnWorker())
            return;
        const uint64_t until = m_posted;
        m_cv.wait(lock, [this, until] { return m_done >= until || (m_stop && !m_busy); });
    }

    // The item under way ends; those waiting are dropped, and no item is
    // handled once this returns (called from a handler, it does not wait
    // for itself).
    void Stop()
    {
        std::deque<Slot> dropped;
        {
            std::lock_guard<std::mutex> lock(m_mu);
            m_stop = true;
            dropped.swap(m_queue);
            m_paced = 0;
            m_cv.notify_all();
        }
        if (m_thread.joinable() && !OnWorker())
            m_thread.join();
    }

    bool Stopped() const
    {
        std::lock_guard<std::mutex> lock(m_mu);
        return m_stop;
    }

    bool OnWorker() const { return m_thread.get_id() == std::this_thread::get_id(); }

private:
    struct Slot {
        Item item;
        bool paced = false;
    };

    bool Queue(Item item, bool paced, size_t limit)
    {
        std::unique_lock<std::mutex> lock(m_mu);
        if (paced)
            m_cv.wait(lock, [this, limit] { return m_stop || m_paced < limit; });
        if (m_stop)
            return false;
        if (paced)
            ++m_paced;
        m_queue.push_back(Slot{std::move(item), paced});
        ++m_posted;
        m_cv.notify_all();
        return true;
    }

    void Run()
    {
        for (;;) {
            Slot slot;
            {
                std::unique_lock<std::mutex> lock(m_mu);
                const auto ready = [this] { return m_stop || !m_queue.empty(); };
                if (!m_tick)
                    m_cv.wait(lock, ready);
                else if (!m_cv.wait_for(lock, m_wait, ready)) {
                    lock.unlock();
                    m_wait = m_tick();
                    continue;
                }
                if (m_stop)
                    break;
                slot = std::move(m_queue.front());
                m_queue.pop_front();
                m_busy = true;
                if (slot.paced) {
                    --m_paced;
                    m_cv.notify_all(); // the feeder may hand the next one over meanwhile
                }
            }
            m_handle(slot.item);
            bool idle;
            {
                std::lock_guard<std::mutex> lock(m_mu);
                ++m_done;
                m_busy = false;
                m_cv.notify_all();
                idle = m_queue.empty() && !m_stop;
            }
            if (m_tick && idle)
                m_wait = m_tick();
        }
        if (m_finish)
            m_finish();
    }

    Handler m_handle;
    std::function<void()> m_finish;
    std::function<std::chrono::milliseconds()> m_tick;
    std::chrono::milliseconds m_wait{0}; // before the next tick (the worker's thread)
    mutable std::mutex m_mu;
    std::condition_variable m_cv;
    std::deque<Slot> m_queue;
    size_t m_paced = 0;               // paced items waiting
    uint64_t m_posted = 0, m_done = 0; // for Drain
    bool m_stop = false;
    bool m_busy = false; // an item is being handled
    std::thread m_thread;
};

} // namespace kortc
