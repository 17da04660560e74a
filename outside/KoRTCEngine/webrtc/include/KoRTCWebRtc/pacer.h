#pragma once

// When the pictures' packets leave: spread over time at the pace the rate
// controller sets, so a key frame does not leave in one burst that a narrow
// link's queue drops or that reads as overuse. Pure logic, time in every
// call; the caller holds the lock and does the waiting.

#include <cstddef>
#include <cstdint>

namespace kortc::webrtc {

class Pacer final {
public:
    static constexpr int64_t kMostDelayUs = 250000; // a packet waits no longer

    // paceBps: how fast packets leave; targetBps 0: not paced yet.
    void SetRates(int paceBps, int targetBps);
    bool Paced() const { return m_targetBps > 0 && m_paceBps > 0; }
    // When a packet of `bytes` handed over at `nowUs` may leave; its slot is
    // taken. `nowUs` when not paced.
    int64_t Slot(size_t bytes, int64_t nowUs);

private:
    int m_paceBps = 0;
    int m_targetBps = 0;
    int64_t m_nextUs = 0;
};

} // namespace kortc::webrtc
