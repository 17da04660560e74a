#pragma once

// Stands between the road's threads and its owner's callbacks: once the road
// stops, none is called, and Stop waits for those under way on other
// threads (the SFU's socket outlives the road by its goodbye, and its owner
// may be gone by then).
//
// Every media event passes it, so a call takes no lock: an atomic count of
// the calls inside, and on each thread the gates of the calls it is inside,
// which tell Close the ones it must not wait for.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace kortc::road {

class CallbackGate {
public:
    // One call through a gate, for as long as it lives.
    class Pass {
    public:
        explicit Pass(CallbackGate& gate) : m_gate(gate), m_open(gate.Enter())
        {
            if (m_open)
                Within().push_back(&gate);
        }
        ~Pass()
        {
            if (!m_open)
                return;
            Within().pop_back();
            m_gate.Release();
        }
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        bool Open() const { return m_open; }

    private:
        CallbackGate& m_gate;
        const bool m_open;
    };

    void Close()
    {
        m_closed.store(true);
        // A callback that stops the road itself is not waited for.
        long own = 0;
        for (const CallbackGate* g : Within())
            own += g == this;
        std::unique_lock<std::mutex> lock(m_mu);
        m_cv.wait(lock, [&] { return m_inside.load() <= own; });
    }

private:
    bool Enter()
    {
        // Counted before the look at the flag, and Close sets the flag
        // before it counts: one of the two sees the other.
        m_inside.fetch_add(1);
        if (!m_closed.load())
            return true;
        Release();
        return false;
    }
    void Release()
    {
        m_inside.fetch_sub(1);
        // Only a closed gate has someone to wake; the lock keeps the wake
        // from falling between Close's look and its wait.
        if (m_closed.load()) {
            std::lock_guard<std::mutex> lock(m_mu);
            m_cv.notify_all();
        }
    }

    std::atomic<long> m_inside{0};
    std::atomic<bool> m_closed{false};
    std::mutex m_mu;
    std::condition_variable m_cv;
    // The gates of the calls this thread is inside, innermost last (its
    // room kept from call to call).
    static std::vector<const CallbackGate*>& Within()
    {
        static thread_local std::vector<const CallbackGate*> within;
        return within;
    }
};

template <typename... Args>
std::function<void(Args...)> Gated(const std::shared_ptr<CallbackGate>& gate, std::function<void(Args...)> call)
{
    if (!call)
        return {};
    return [gate, call = std::move(call)](Args... args) {
        const CallbackGate::Pass pass(*gate);
        if (pass.Open())
            call(std::forward<Args>(args)...);
    };
}

} // namespace kortc::road
