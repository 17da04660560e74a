#pragma once

// A member's sound coming in: its packets held in a jitter buffer until the
// sound loop takes one frame every 20 ms. The sequence numbers tell the
// packets that never came; what plays is the clock the member's pictures
// follow. It has no thread of its own: the sound loop's clock pulls it, as
// a mixer pulls its inputs. Its own lock lets the road put and the loop take
// without a lock shared with other members' streams.
#include <cstdint>
#include <mutex>
#include <vector>

#include "jitterbuffer.h"

namespace kortc {

class SoundReceiveStream final {
public:
    // Sound that played no longer than this ago is a clock for the pictures (µs).
    static constexpr int64_t kClockFreshUs = 100000;

    struct Counts {
        uint64_t packets = 0; // put
        uint64_t lost = 0;    // numbers skipped over
        uint64_t frames = 0;  // taken
    };

    // A packet that arrived at `nowUs` (steady clock); `clockOffsetUs` is
    // what its capture time lacks of the sender's clock. Returns how many
    // packets before it never came (a late one is not counted back).
    uint64_t Put(uint32_t sequence, int64_t captureUs, std::vector<uint8_t> payload, int64_t clockOffsetUs,
                 int64_t nowUs);
    // The frame to play at `nowUs`, heard `heardAfterUs` later (a system
    // speaker plays the sound queued ahead of it first).
    AudioJitterBuffer::Frame Take(int64_t nowUs, int64_t heardAfterUs = 0);
    // The sender's capture time of the sound heard at `nowUs` (within the
    // frame taken last, up to its end, less what the speaker held ahead of
    // it); -1 when none plays (a muted member's buffer stands still).
    int64_t Clock(int64_t nowUs) const;
    // The delay the buffer holds back now (a hold for the pictures too), in ms.
    int DelayMs() const;
    // Held back this much more for the member's pictures to meet the sound.
    void SetHoldUs(int64_t holdUs);
    Counts Totals() const;

private:
    mutable std::mutex m_mu;
    AudioJitterBuffer m_buffer;
    int64_t m_clockOffsetUs = 0;
    bool m_started = false;
    uint32_t m_highest = 0; // the highest sequence number seen
    int64_t m_playedUs = -1; // when a frame was last taken
    int64_t m_heardAfterUs = 0; // and how much later it is heard
    Counts m_counts;
};

} // namespace kortc
