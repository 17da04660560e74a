#pragma once

// What a probe cluster's own packets say of the link, from the far end's
// per-packet transport feedback: the rate they left at and the rate they
// arrived at. Packets that queue on a full link arrive at its rate however
// fast they left, so a short cluster tells that rate; a window's average
// (the feedback summary) mixes the cluster with the media around it and
// needed a cluster as long as the window, whose queue the sound then waited
// in. Pure logic: times are the sender's and the far end's clocks as the
// feedback gives them, each only compared with its own.

#include "KoRTCWebRtc/ratecontroller.h"

#include <cstdint>
#include <vector>

namespace kortc::webrtc {

// One packet as the feedback told of it.
struct FedBackPacket {
    uint16_t seq = 0;      // transport-wide number
    int64_t sentUs = -1;   // on this end's clock; < 0: unknown
    int64_t arrivedUs = -1; // on the far end's clock; < 0: lost
    int bytes = 0;
};

// The rate packets arrived at, from their arrival times: all but the first
// to arrive, over the time they took after it; 0 when too few came (fewer
// than `leastPackets`, or over less than `leastSpanUs`). While they queued
// on a full link, that is the link's own rate.
double ArrivedBps(const std::vector<FedBackPacket>& packets, int leastPackets, int64_t leastSpanUs);
// The rate they left at: all but the last to leave, over the time from the
// first to it; 0 when too few.
double LeftBps(const std::vector<FedBackPacket>& packets, int leastPackets, int64_t leastSpanUs);
// The rate of the link they queued on: what they arrived at, when that fell
// short of what they left at (the link ran full meanwhile); 0 otherwise.
double QueuedArrivalBps(const std::vector<FedBackPacket>& packets);

class ClusterReading final {
public:
    static constexpr int kLeastPackets = 5;      // fewer arrived: no reading
    static constexpr int64_t kLeastSpanUs = 5000; // nor over a shorter time

    // The cluster leaves from `fromUs` to `untilUs` (this end's clock).
    void Begin(int64_t fromUs, int64_t untilUs);
    bool Active() const { return m_active; }
    void End();
    void Add(const FedBackPacket& p);
    // Done once a packet sent after the cluster has been told of; `valid`
    // false when too little of it came to measure.
    bool Done() const { return m_active && m_pastEnd; }
    ProbeReading Read(int64_t atMs) const;

private:
    bool m_active = false;
    bool m_pastEnd = false;
    int64_t m_fromUs = 0, m_untilUs = 0;
    std::vector<FedBackPacket> m_packets;
};

} // namespace kortc::webrtc
