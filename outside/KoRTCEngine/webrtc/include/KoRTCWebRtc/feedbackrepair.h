#pragma once

// Repairs the sender sends of itself for what the transport feedback
// reports lost. Through a forwarder each lost packet is asked for once: when
// that request or its repair is lost too (a lossy radio link loses both
// ways), nobody asks again and the far end waits for a key frame. The
// feedback tells of every packet, repairs included, a few times a second, so
// a packet whose every copy is reported lost (none still on its way, none
// arrived) is sent once more, up to a few copies in all and while the far
// end can still use it. The repairs' budget (rtxbudget.h) bounds what they
// take of the estimate. Pure logic, time in every call; the caller holds the
// lock.

#include "KoRTCWebRtc/clusterreading.h"

#include <cstdint>
#include <deque>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kortc::webrtc {

class FeedbackRepairs final {
public:
    // Copies of one packet on the wire at most: itself and two repairs.
    static constexpr int kMostCopies = 3;
    // How long packets are remembered, and how many at most.
    static constexpr int64_t kKeptUs = 2000000;
    static constexpr size_t kMostKept = 8192;

    struct Packet {
        uint32_t ssrc = 0; // the media stream's
        uint16_t seq = 0;  // its number in that stream
        bool operator==(const Packet& o) const { return ssrc == o.ssrc && seq == o.seq; }
    };

    // A copy of the media packet `p` (itself or a repair of it) left with
    // the transport-wide number `wireSeq`.
    void Sent(uint16_t wireSeq, Packet p, int64_t nowUs);
    // What the feedback told; the media packets to send again, each once
    // per loss told, none older than `mostAgeUs`.
    std::vector<Packet> Told(const std::vector<FedBackPacket>& told, int64_t nowUs, int64_t mostAgeUs);

private:
    struct Copy {
        Packet of;
        bool told = false;
    };
    struct Media {
        int64_t firstUs = 0;
        int copies = 0;
        int outstanding = 0; // copies sent and not yet told of
        bool arrived = false;
    };
    static uint64_t Key(Packet p) { return (uint64_t(p.ssrc) << 16) | p.seq; }
    void Forget(int64_t nowUs);

    std::unordered_map<uint16_t, Copy> m_copies; // by transport-wide number
    std::unordered_map<uint64_t, Media> m_media;
    std::deque<std::pair<int64_t, uint16_t>> m_order; // copies as sent
};

} // namespace kortc::webrtc
