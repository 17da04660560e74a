#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace km::test {

// A monotonic millisecond clock that only moves when the test advances it.
// Code under test takes a clock function; tests hand it now().
class FakeClock final {
public:
    explicit FakeClock(uint64_t startMs = 1000) : m_nowMs(startMs) {}

    uint64_t now() const { return m_nowMs.load(); }
    void advance(uint64_t ms) { m_nowMs.fetch_add(ms); }
    void set(uint64_t ms) { m_nowMs.store(ms); }

private:
    std::atomic<uint64_t> m_nowMs;
};

// Polls pred() until it holds or the real-time limit passes; for waiting on
// other threads without sleeping for a whole time-out.
template <typename Pred>
bool waitUntil(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= end)
            return pred();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace km::test
