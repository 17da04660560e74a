#pragma once
// Guards callbacks into a caller: once closed, no new callback starts, and
// close() waits until the callbacks running on other threads have returned.
// A callback that closes the gate of its own library (a destroy from inside a
// callback) does not wait for itself.

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace localcloud {

class CallbackGate final {
public:
    // true: the caller may run its callback and must call leave() after it.
    bool enter()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed)
            return false;
        m_active.push_back(std::this_thread::get_id());
        return true;
    }
    void leave()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_active.begin(); it != m_active.end(); ++it) {
            if (*it == std::this_thread::get_id()) {
                m_active.erase(it);
                break;
            }
        }
        m_cond.notify_all();
    }
    void close()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_closed = true;
        const auto self = std::this_thread::get_id();
        m_cond.wait(lock, [&] {
            for (const auto& id : m_active)
                if (id != self)
                    return false;
            return true;
        });
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = false;
    }
    bool isClosed() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_closed;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<std::thread::id> m_active;
    bool m_closed = false;
};

// Runs `fn` inside the gate; false when the gate was closed.
template <typename Fn>
bool RunGuarded(CallbackGate& gate, Fn&& fn)
{
    if (!gate.enter())
        return false;
    struct Leave {
        CallbackGate& g;
        ~Leave() { g.leave(); }
    } leave{gate};
    fn();
    return true;
}

} // namespace localcloud
