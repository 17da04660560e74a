#pragma once

// Stands between the road's threads and its owner's callbacks: once the road
// stops, none is called, and Stop waits for those under way on other
// threads (the SFU's socket outlives the road by its goodbye, and its owner
// may be gone by then).

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace kortc::road {

class CallbackGate {
public:
    bool Enter()
    {
        std::lock_guard<std::mutex> lock(m_mu);
        if (m_closed)
            return false;
        ++m_inside[std::this_thread::get_id()];
        return true;
    }
    void Leave()
    {
        std::lock_guard<std::mutex> lock(m_mu);
        auto it = m_inside.find(std::this_thread::get_id());
        if (it != m_inside.end() && --it->second == 0)
            m_inside.erase(it);
        m_cv.notify_all();
    }
    void Close()
    {
        std::unique_lock<std::mutex> lock(m_mu);
        m_closed = true;
        // A callback that stops the road itself is not waited for.
        m_cv.wait(lock, [this] {
            return m_inside.empty() || (m_inside.size() == 1 && m_inside.count(std::this_thread::get_id()) == 1);
        });
    }

private:
    std::mutex m_mu;
    std::condition_variable m_cv;
    bool m_closed = false;
    std::map<std::thread::id, int> m_inside;
};

template <typename... Args>
std::function<void(Args...)> Gated(const std::shared_ptr<CallbackGate>& gate, std::function<void(Args...)> call)
{
    if (!call)
        return {};
    return [gate, call = std::move(call)](Args... args) {
        if (!gate->Enter())
            return;
        struct Leave {
            CallbackGate& g;
            ~Leave() { g.Leave(); }
        } leave{*gate};
        call(std::forward<Args>(args)...);
    };
}

} // namespace kortc::road
