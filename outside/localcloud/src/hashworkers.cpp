/*
 * Runs callers' work on a small fixed set of threads fed by one first-in, first-out queue. The
 * caller blocks on a future until its own task is done, so from outside the call looks
 * synchronous.
 */
#include "hashworkers.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace localcloud {

namespace {

class HashWorkers {
public:
    explicit HashWorkers(int threads)
    {
        for (int i = 0; i < threads; ++i)
            std::thread([this] { run(); }).detach();
    }

    bool run(const std::function<bool()>& work)
    {
        // Holding `work` by reference is sound because this call does not return before the task
        // has finished.
        std::packaged_task<bool()> task([&work] { return work(); });
        std::future<bool> done = task.get_future();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_ready.notify_one();
        try {
            return done.get();
        } catch (...) {
            return false;
        }
    }

private:
    void run()
    {
        for (;;) {
            std::packaged_task<bool()> task;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                // The condition also covers a task queued before this thread began to wait, and
                // spurious wake-ups.
                m_ready.wait(lock, [&] { return !m_tasks.empty(); });
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            // Runs without the lock, so other workers can take tasks meanwhile. An exception goes
            // into the future and does not end the thread.
            task();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::packaged_task<bool()>> m_tasks;
};

} // namespace

int HashWorkerCount()
{
    // 12 processors give 3, 64 give 4; an unknown count, reported as 0, gives 2.
    return static_cast<int>(std::clamp<unsigned>(std::thread::hardware_concurrency() / 4, 2, 4));
}

bool RunOnHashWorkers(const std::function<bool()>& work)
{
    // The threads live as long as the process (never joined at its exit).
    static HashWorkers* const workers = new HashWorkers(HashWorkerCount());
    return workers->run(work);
}

} // namespace localcloud
