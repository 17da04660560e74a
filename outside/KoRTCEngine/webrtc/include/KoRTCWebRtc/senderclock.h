#pragma once

// One received stream's RTP time on its sender's clock.
//
// Through the SFU the sender reports a receiver gets are the SFU's own: it
// ties the stream's rewritten RTP clock to its wall clock at the first
// packet it forwarded and extrapolates from there. Whatever held that first
// packet back (a key frame's encoding, the pacer, the uplink's queue) stays
// in the mapping for the whole call, so one stream of a member can run
// hundreds of milliseconds late against the other while each looks sound.
//
// The mapping here is taken from the reports and checked as they come: a
// report that agrees keeps it; one that contradicts it is held until the
// next one confirms a new anchoring (the SFU switched the stream or made the
// subscription afresh), so a lone odd report moves nothing. Arrivals check it
// too: a frame mapped after its own arrival shows the mapping runs late, and
// it is pulled earlier for good. The least transit (arrival less mapped time)
// of each stream over the last seconds lets a member's streams be aligned:
// both travel the same path from the same sender, so a stream whose least
// transit lies below the other's was anchored late by the difference.
//
// Pure: time in every input (microseconds, the receiver's wall clock in the
// same epoch as the reports'), no lock (the caller holds its own).

#include <cstdint>

namespace kortc::webrtc {

class SenderClock final {
public:
    // Reports that map an RTP time this near the mapping agree with it.
    static constexpr int64_t kAgreeUs = 15000;
    // The least transit is kept over two windows of this length.
    static constexpr int64_t kTransitWindowUs = 5000000;

    explicit SenderClock(int rate);

    // A sender report: RTP time `rtp` was `unixUs` on the sender's clock.
    // Returns true when it anchored the mapping afresh (first, or a jump
    // confirmed by a second report).
    bool Report(uint32_t rtp, int64_t unixUs);

    // A frame of RTP time `rtp` that arrived at `arrivalUs`: its time on the
    // sender's clock, never after its arrival; 0 while no report came.
    int64_t FrameTime(uint32_t rtp, int64_t arrivalUs);

    bool Mapped() const { return m_mapped; }
    // How far arrivals pulled the mapping earlier than the reports put it (us, >= 0).
    int64_t Correction() const { return m_correctionUs; }
    // The least transit of the two windows, or a large value before any frame.
    int64_t LeastTransit() const;
    // A held report waits for confirmation.
    bool Contradicted() const { return m_pending; }

    // How much earlier this stream's times go (us, >= 0) for its least
    // transit not to lie more than `slackUs` below `other`'s.
    int64_t ShiftAgainst(const SenderClock& other, int64_t slackUs) const;

private:
    int64_t Extend(uint32_t rtp);
    int64_t MapAt(int64_t extRtp, int64_t anchorExt, int64_t anchorUs) const;
    void Anchor(int64_t extRtp, int64_t unixUs);

    int m_rate;
    bool m_seen = false;
    uint32_t m_lastRtp = 0;
    int64_t m_lastExt = 0;

    bool m_mapped = false;
    int64_t m_anchorExt = 0, m_anchorUs = 0;
    int64_t m_correctionUs = 0;

    bool m_pending = false;
    int64_t m_pendingExt = 0, m_pendingUs = 0;

    // Least transit: the current window's and the one before.
    bool m_haveTransit = false;
    int64_t m_windowStartUs = 0;
    int64_t m_leastNow = 0, m_leastBefore = 0;
    bool m_haveBefore = false;
};

} // namespace kortc::webrtc
