#include "lowpriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace localcloud {

namespace {

constexpr int kNiceness = 10; // a tenth of a normal thread's share of a busy processor

class LowPriorityWorkers {
public:
    explicit LowPriorityWorkers(int threads)
    {
        for (int i = 0; i < threads; ++i)
            std::thread([this] { run(); }).detach();
    }

    bool run(const std::function<bool()>& work)
    {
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
        // Per thread on Linux: this one alone gives way.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), kNiceness);
        for (;;) {
            std::packaged_task<bool()> task;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_ready.wait(lock, [&] { return !m_tasks.empty(); });
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::packaged_task<bool()>> m_tasks;
};

} // namespace

bool RunAtLowPriority(const std::function<bool()>& work)
{
    // A quarter of the processors at most, whatever the callers let wait:
    // a flood of hashes queues here instead of taking half the machine. The
    // threads live as long as the process (never joined at its exit).
    static LowPriorityWorkers* const workers =
        new LowPriorityWorkers(static_cast<int>(std::clamp<unsigned>(std::thread::hardware_concurrency() / 4, 2, 4)));
    return workers->run(work);
}

} // namespace localcloud
