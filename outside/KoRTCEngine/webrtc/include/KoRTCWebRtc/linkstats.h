#pragma once

// What a peer link measured: from RTCP (the far end's receiver reports and
// the round trip), from the receive side (the jitter buffers and the packets
// that arrived) and from what the caller decoded.

#include "KoRTCWebRtc/streamkind.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

namespace kortc::webrtc {

struct ReceiveStreamStats {
    StreamKind kind = StreamKind::Audio;
    unsigned mline = 0;             // the media line it arrives on
    uint64_t packetsReceived = 0;
    uint64_t packetsMissed = 0;     // missing when first due: repaired or not
    uint64_t packetsRepaired = 0;   // came back through retransmission
    uint64_t packetsLost = 0;       // never came in time (after repair)
    // Lost packets that came after all, once their wait had ended (a receiver
    // held up, or a repair that came late): a part of packetsLost. Copies of
    // packets already handed on (a second repair of one packet) are not.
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

// Which lost packets of one stream came after all. The jitter buffer's own
// count of late packets takes in every packet behind the last it let go,
// copies of packets it had handed on among them (each further repair of one
// packet, asked again while the first was on its way): on a loaded machine
// that count passed the packets missed. Here a packet counts once, and only
// if it came, before or after the buffer gave up on it, too late to be
// handed on; and never beyond the buffer's own count of lost packets: that
// count grows before the buffer's lost-packet notice goes out, it lags the
// packets passed over without one, and one the buffer held and dropped (it
// drops what it holds once it holds more than its latency) is never in it.
class LateArrivals final {
public:
    // The buffer handed on this packet (a lost-packet notice: left it out);
    // any it skipped to get there went without a notice.
    void Passed(uint16_t seq, bool handedOn);
    // A packet as it reaches the buffer; true when its turn had gone without it.
    bool Arrived(uint16_t seq);

    // What was seen so far; read before the buffer's count of lost packets.
    struct Tally {
        uint64_t toldLate = 0;   // told lost, and came
        uint64_t told = 0;       // told lost
        uint64_t untoldCame = 0; // passed over without a notice, not held, and came
    };
    Tally Read() const;
    // The late packets as reported: the ones told lost, and of the others
    // no more than the buffer counted lost beyond its notices. Never falls.
    uint64_t Count(const Tally& seen, uint64_t bufferLost);

private:
    enum class Fate : uint8_t {
        None,
        Held,        // reached the buffer ahead of its turn
        HandedOn,    // or dropped having held it: it came in time
        Skipped,     // its turn went without it and without a notice
        SkippedCame, // the same, and it came since
        Lost,        // told lost, not come
        CameLate,    // told lost, and came
    };
    struct Slot {
        uint16_t seq = 0;
        Fate fate = Fate::None;
    };
    static constexpr int kWindow = 1024;
    Slot& slot(uint16_t seq);
    void told(uint16_t seq, bool handedOn);
    mutable std::mutex m_mutex; // arrivals and the buffer's output run on two threads
    std::array<Slot, kWindow> m_slots{};
    bool m_any = false;
    uint16_t m_newest = 0;
    Tally m_tally;
    uint64_t m_reported = 0;
};

// Totals over the streams: the link's figures from its streams'.
void SumUp(LinkStats& stats);

// Turns two readings of a byte counter into kbps; 0 for a reset counter.
double KbpsBetween(uint64_t bytesBefore, uint64_t bytesNow, double seconds);

} // namespace kortc::webrtc
