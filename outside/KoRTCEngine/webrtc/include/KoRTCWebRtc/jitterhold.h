#pragma once

// How long the receiver's jitter buffer holds packets back: each packet's
// arrival by its sequence number, and the wait it had when it left (a
// smoothed figure). A packet given up on (a stand-in leaves in its place)
// never came in time, so it has no wait. Pure logic, time in every call;
// arrivals and departures come on two threads, so the slots are atomic.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace kortc::webrtc {

class JitterHold final {
public:
    static constexpr size_t kSlots = 1024;         // sequence numbers remembered
    static constexpr double kMostWaitMs = 10000;   // longer: another stream's slot, not a wait

    // The buffer's input thread.
    void Arrived(uint16_t seq, int64_t nowUs);
    void GivenUp(uint16_t seq);
    // The buffer's output thread: whether the packet was one that arrived
    // (false for a stand-in of a given-up one).
    bool Left(uint16_t seq, int64_t nowUs);
    double DelayMs() const { return m_delayMs.load(std::memory_order_relaxed); }

private:
    std::array<std::atomic<int64_t>, kSlots> m_arrivalUs{};
    std::array<std::atomic<int32_t>, kSlots> m_givenUp{}; // seq + 1 of a given-up packet
    std::atomic<double> m_delayMs{0};
};

} // namespace kortc::webrtc
