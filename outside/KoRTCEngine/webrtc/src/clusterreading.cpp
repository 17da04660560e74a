#include "KoRTCWebRtc/clusterreading.h"

#include <algorithm>

namespace kortc::webrtc {

void ClusterReading::Begin(int64_t fromUs, int64_t untilUs)
{
    m_active = true;
    m_pastEnd = false;
    m_fromUs = fromUs;
    m_untilUs = untilUs;
    m_packets.clear();
}

void ClusterReading::End()
{
    m_active = false;
    m_pastEnd = false;
    m_packets.clear();
}

void ClusterReading::Add(const FedBackPacket& p)
{
    if (!m_active || p.sentUs < 0)
        return;
    if (p.sentUs > m_untilUs) {
        m_pastEnd = true;
        return;
    }
    if (p.sentUs < m_fromUs)
        return;
    // A feedback may tell of a packet again (a later one repeats the lost).
    for (FedBackPacket& x : m_packets)
        if (x.seq == p.seq) {
            if (p.arrivedUs >= 0)
                x = p;
            return;
        }
    m_packets.push_back(p);
}

namespace {

// Bytes over the time from the first packet to the last by one of their
// clocks, leaving out the bytes at one end of it: the last to leave had not
// left by the span's end, the first to arrive had arrived by its start.
double SpanBps(const std::vector<FedBackPacket>& packets, int64_t FedBackPacket::*at, bool withoutLast, int leastPackets,
               int64_t leastSpanUs)
{
    int64_t first = -1, last = -1;
    double bytes = 0, firstBytes = 0, lastBytes = 0;
    int counted = 0;
    for (const FedBackPacket& p : packets) {
        const int64_t t = p.*at;
        if (t < 0)
            continue;
        ++counted;
        bytes += p.bytes;
        if (first < 0 || t < first) {
            first = t;
            firstBytes = p.bytes;
        }
        if (t >= last) {
            last = t;
            lastBytes = p.bytes;
        }
    }
    if (counted < leastPackets || last - first < leastSpanUs)
        return 0;
    return 8.0 * (bytes - (withoutLast ? lastBytes : firstBytes)) * 1e6 / double(last - first);
}

} // namespace

double ArrivedBps(const std::vector<FedBackPacket>& packets, int leastPackets, int64_t leastSpanUs)
{
    return SpanBps(packets, &FedBackPacket::arrivedUs, false, leastPackets, leastSpanUs);
}

double LeftBps(const std::vector<FedBackPacket>& packets, int leastPackets, int64_t leastSpanUs)
{
    return SpanBps(packets, &FedBackPacket::sentUs, true, leastPackets, leastSpanUs);
}

double QueuedArrivalBps(const std::vector<FedBackPacket>& packets)
{
    // Well short: the far end's clock and the sender's pacing bursts move
    // the two rates by a few per cent on an open link.
    constexpr double kQueuedShare = 0.9;
    const double left = LeftBps(packets, ClusterReading::kLeastPackets, ClusterReading::kLeastSpanUs);
    const double arrived = ArrivedBps(packets, ClusterReading::kLeastPackets, ClusterReading::kLeastSpanUs);
    return left > 0 && arrived > 0 && arrived < kQueuedShare * left ? arrived : 0.0;
}

ProbeReading ClusterReading::Read(int64_t atMs) const
{
    ProbeReading r;
    r.atMs = atMs;
    r.packets = int(m_packets.size());
    for (const FedBackPacket& p : m_packets)
        r.lost += p.arrivedUs < 0;
    const double left = LeftBps(m_packets, kLeastPackets, kLeastSpanUs);
    const double arrived = ArrivedBps(m_packets, kLeastPackets, kLeastSpanUs);
    if (left <= 0 || arrived <= 0)
        return r;
    r.valid = true;
    r.sentBps = left;
    r.receivedBps = arrived;
    return r;
}

} // namespace kortc::webrtc
