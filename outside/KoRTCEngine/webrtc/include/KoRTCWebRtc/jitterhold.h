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

// How long the buffer waits for a missing packet: the link's wait, or a
// longer one after a key frame. The wait counts from the picture's time,
// and all its packets share it; after a stall a key frame of 25-55 KB took
// 130-450 ms on the narrowed link, its tail came past the wait and was
// given up, and the pictures waited a second more for the next one. Until
// a key frame is whole no newer picture can be shown, so waiting longer for
// it holds nothing back; the pictures behind it came as late (given up the
// moment the wait went back, the chain broke again), so the longer wait
// lasts until packets come within half the link's wait of their pictures'
// time as the key frame's first packet set it. Pure logic, time in every
// call; the buffer's input thread alone.
class KeyFrameWait final {
public:
    static constexpr size_t kSlots = 512; // packets of one key frame checked for being whole

    KeyFrameWait(int64_t waitUs, int64_t keyWaitUs) : m_waitUs(waitUs), m_keyWaitUs(keyWaitUs > waitUs ? keyWaitUs : waitUs) {}

    // A packet reached the buffer at `nowUs` (a repair too); `keyStart`: the
    // first packet of a key frame. Returns the wait from now on: the longer
    // one from a key frame's first packet until it is whole and packets
    // come in time again, at most `keyWaitUs` after that first packet.
    int64_t Arrived(uint16_t seq, uint32_t timestamp, bool keyStart, bool marker, int64_t nowUs);

private:
    bool whole() const;

    struct Seen {
        int32_t seq = 0; // seq + 1 of the packet last in the slot
        uint32_t timestamp = 0;
        bool marker = false;
    };
    int64_t m_waitUs;
    int64_t m_keyWaitUs;
    std::array<Seen, kSlots> m_seen{};
    bool m_key = false;   // waiting longer since a key frame
    bool m_whole = false; // ...which came whole
    uint32_t m_keyTimestamp = 0;
    uint16_t m_first = 0;
    int64_t m_sinceUs = 0;
};

} // namespace kortc::webrtc
