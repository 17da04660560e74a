#pragma once

// What a peer link measured: from RTCP (the far end's receiver reports and
// the round trip), from the receive side (the jitter buffers and the packets
// that arrived) and from what the caller decoded.

#include "KoRTCWebRtc/streamkind.h"

#include <cstdint>
#include <vector>

namespace kortc::webrtc {

struct ReceiveStreamStats {
    StreamKind kind = StreamKind::Audio;
    unsigned mline = 0;             // the media line it arrives on
    uint64_t packetsReceived = 0;
    uint64_t packetsMissed = 0;     // missing when first due: repaired or not
    uint64_t packetsRepaired = 0;   // came back through retransmission
    uint64_t packetsLost = 0;       // never came in time (after repair)
    // Came, but after their wait had ended: counted lost, though the wire
    // lost nothing (a receiver held up, or a repair that came late).
    uint64_t packetsLate = 0;
    // The same since the previous reading: the percentages cover that span.
    uint64_t recentReceived = 0, recentMissed = 0, recentLost = 0;
    double lossBeforeRepairPct = 0;
    double lossAfterRepairPct = 0;
    double jitterMs = 0;            // interarrival jitter (RFC 3550)
    double jitterBufferDelayMs = 0; // how long packets wait in the buffer now
    double kbps = 0;
    uint64_t framesReceived = 0;    // handed to the caller
    uint64_t framesDecoded = 0;     // the caller's word
    uint64_t framesDropped = 0;     // never complete, or the caller could not decode them
};

struct SendStreamStats {
    StreamKind kind = StreamKind::Audio;
    uint64_t packetsSent = 0;
    double kbps = 0;
    double remoteLossPct = 0;       // the far end's last receiver report
    double remoteJitterMs = 0;
    uint64_t nackCount = 0;         // retransmission requests received
    uint64_t keyFrameRequests = 0;  // PLI and FIR received
};

struct LinkStats {
    double rttMs = 0;               // 0 until measured
    double sendKbps = 0;
    double receiveKbps = 0;
    double lossBeforeRepairPct = 0; // over the streams received, since the previous reading
    double lossAfterRepairPct = 0;
    double remoteLossPct = 0;       // of what this end sends, as the far end saw it
    double jitterMs = 0;            // worst of the streams received
    double jitterBufferDelayMs = 0; // of the sound when there is sound, else the worst
    int targetBps = 0;              // the rate controller's word for the video
    uint64_t framesReceived = 0;
    uint64_t framesDecoded = 0;
    uint64_t framesDropped = 0;
    std::vector<ReceiveStreamStats> received;
    std::vector<SendStreamStats> sent;
};

// The interarrival jitter of one received stream (RFC 3550 6.4.1) from each
// packet's arrival on this end's steady clock and its RTP timestamp, in ms.
// Only the differences from one packet to the next are taken. GStreamer's
// own figure compares arrival (its pipeline's running time) less timestamp
// as unsigned 32-bit numbers; the SFU numbers a subscriber's stream from 0
// about when the subscribing pipeline's clock starts, so that difference
// hovers about zero, and each time it crossed zero the figure jumped by
// some 2^28 ticks (10^4-10^6 ms, decaying).
class InterarrivalJitter final {
public:
    explicit InterarrivalJitter(int clockRate) : m_rate(clockRate) {}
    // One packet as it arrived (repairs are left out: they come a round trip late by design).
    void Add(int64_t arrivalUs, uint32_t rtpTimestamp);
    double Ms() const { return m_rate > 0 ? m_ticks * 1000.0 / m_rate : 0; }

private:
    // A step between packets this long is the stream started afresh, not jitter.
    static constexpr int64_t kRestartUs = 10000000;
    int m_rate;
    bool m_have = false;
    int64_t m_lastArrivalUs = 0;
    uint32_t m_lastTimestamp = 0;
    double m_ticks = 0;
};

// Totals over the streams: the link's figures from its streams'.
void SumUp(LinkStats& stats);

// Turns two readings of a byte counter into kbps; 0 for a reset counter.
double KbpsBetween(uint64_t bytesBefore, uint64_t bytesNow, double seconds);

} // namespace kortc::webrtc
