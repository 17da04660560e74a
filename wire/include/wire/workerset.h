#pragma once
// The threads a library starts for its requests. Closing waits for them: a
// request still running when its library is released, or when the process
// exits, would go on using state that is being torn down (the HTTP library's
// buffers among it). A close from inside one of them does not wait for itself.

#include <pthread.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace localcloud {

class WorkerSet final {
public:
    // `name` names the threads (at most 15 bytes), as /proc shows them.
    static std::shared_ptr<WorkerSet> create(std::string name)
    {
        std::shared_ptr<WorkerSet> w(new WorkerSet(std::move(name)));
        w->m_self = w;
        return w;
    }

    // false once closed, or when no thread could be started.
    bool start(std::function<void()> fn)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_closed)
                return false;
            ++m_running;
        }
        try {
            std::thread([self = m_self.lock(), fn = std::move(fn)]() mutable {
                inWorker() = self.get();
                pthread_setname_np(pthread_self(), self->m_name.c_str());
                {
                    // The work's captures end before the wait is released.
                    auto work = std::move(fn);
                    work();
                }
                pthread_setname_np(pthread_self(), "ending");
                self->finished();
            }).detach();
        } catch (const std::system_error&) {
            finished();
            return false;
        }
        return true;
    }

    // No thread starts afterwards; returns when the running ones have ended.
    void closeAndWait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_closed = true;
        const int own = inWorker() == this ? 1 : 0;
        m_cond.wait(lock, [&] { return m_running <= own; });
    }

    // Starts threads again after a close (a library initialised anew).
    void reopen()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = false;
    }

private:
    explicit WorkerSet(std::string name) : m_name(std::move(name)) {}
    void finished()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_running;
        m_cond.notify_all();
    }
    static const WorkerSet*& inWorker()
    {
        thread_local const WorkerSet* set = nullptr;
        return set;
    }
    const std::string m_name;
    std::weak_ptr<WorkerSet> m_self;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    int m_running = 0;
    bool m_closed = false;
};

} // namespace localcloud
