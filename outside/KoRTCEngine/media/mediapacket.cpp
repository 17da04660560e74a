#include "mediapacket.h"

#include <algorithm>

namespace kortc {

namespace {

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t get16(const uint8_t* p) { return uint16_t(uint16_t(p[0]) << 8 | p[1]); }

// Sequence and frame numbers wrap: a is after b when a − b is less than half
// the number space.
bool after(uint32_t a, uint32_t b) { return a != b && uint32_t(a - b) < 0x80000000u; }

} // namespace

std::vector<uint8_t> MediaPacket::Serialize() const
{
    std::vector<uint8_t> b(kHeaderSize + payload.size());
    b[0] = 1;
    b[1] = uint8_t(kind);
    b[2] = keyFrame ? 1 : 0;
    b[3] = 0;
    put32(b, 4, streamId);
    put32(b, 8, sequence);
    put32(b, 12, uint32_t(uint64_t(captureUs) >> 32));
    put32(b, 16, uint32_t(uint64_t(captureUs)));
    put32(b, 20, frameNumber);
    put16(b, 24, fragmentIndex);
    put16(b, 26, fragmentCount);
    std::copy(payload.begin(), payload.end(), b.begin() + kHeaderSize);
    return b;
}

bool MediaPacket::Parse(const uint8_t* data, size_t size, MediaPacket& out)
{
    if (!data || size <= kHeaderSize || size > kHeaderSize + kMaxPayload)
        return false;
    if (data[0] != 1 || data[1] < uint8_t(MediaKind::Audio) || data[1] > uint8_t(MediaKind::Share) || (data[2] & ~1u) ||
        data[3] != 0)
        return false;
    const uint16_t index = get16(data + 24), count = get16(data + 26);
    if (count == 0 || count > kMaxFragments || index >= count)
        return false;
    MediaPacket p;
    p.kind = MediaKind(data[1]);
    p.keyFrame = data[2] & 1;
    p.streamId = get32(data + 4);
    p.sequence = get32(data + 8);
    p.captureUs = int64_t(uint64_t(get32(data + 12)) << 32 | get32(data + 16));
    p.frameNumber = get32(data + 20);
    p.fragmentIndex = index;
    p.fragmentCount = count;
    p.payload.assign(data + kHeaderSize, data + size);
    out = std::move(p);
    return true;
}

std::vector<MediaPacket> Packetizer::Cut(const std::vector<uint8_t>& frame, int64_t captureUs, bool keyFrame)
{
    std::vector<MediaPacket> packets;
    const size_t count = (frame.size() + MediaPacket::kMaxPayload - 1) / MediaPacket::kMaxPayload;
    if (count == 0 || count > MediaPacket::kMaxFragments)
        return packets;
    // Even shares: no tiny last packet.
    const size_t share = (frame.size() + count - 1) / count;
    for (size_t i = 0; i < count; ++i) {
        MediaPacket p;
        p.kind = m_kind;
        p.keyFrame = keyFrame;
        p.streamId = m_streamId;
        p.sequence = m_sequence++;
        p.captureUs = captureUs;
        p.frameNumber = m_frameNumber;
        p.fragmentIndex = uint16_t(i);
        p.fragmentCount = uint16_t(count);
        const size_t from = i * share, to = std::min(frame.size(), from + share);
        p.payload.assign(frame.begin() + long(from), frame.begin() + long(to));
        packets.push_back(std::move(p));
    }
    ++m_frameNumber;
    return packets;
}

void FrameAssembler::Add(const MediaPacket& packet, std::vector<Frame>& out)
{
    ++m_packets;
    if (m_haveSeq && after(packet.sequence, m_highestSeq + 1))
        m_lostPackets += packet.sequence - m_highestSeq - 1;
    if (!m_haveSeq || after(packet.sequence, m_highestSeq)) {
        m_highestSeq = packet.sequence;
        m_haveSeq = true;
    }
    if (!m_started) {
        m_started = true;
        m_next = packet.frameNumber;
    }
    // Late (its frame was delivered or given up), or exactly half the number
    // space away, which is neither ahead nor behind: only frames at or after
    // the next one are held, so every held frame stays ahead of m_next.
    if (packet.frameNumber != m_next && !after(packet.frameNumber, m_next))
        return;
    // Skips may add up to more than half the space; a frame that far from the
    // one after the last delivered would come out behind that.
    const uint32_t following = m_lastDelivered + 1;
    if (m_delivered && packet.frameNumber != following && !after(packet.frameNumber, following))
        return;
    Pending& f = m_pending[packet.frameNumber];
    if (f.count == 0) {
        f.count = packet.fragmentCount;
        f.captureUs = packet.captureUs;
        f.keyFrame = packet.keyFrame;
        f.parts.resize(f.count);
    }
    if (packet.fragmentCount != f.count || packet.fragmentIndex >= f.count || !f.parts[packet.fragmentIndex].empty())
        return; // inconsistent or repeated
    f.parts[packet.fragmentIndex] = packet.payload;
    ++f.have;
    deliverReady(out);
}

void FrameAssembler::deliverReady(std::vector<Frame>& out)
{
    for (;;) {
        auto it = m_pending.find(m_next);
        if (it != m_pending.end() && it->second.have == it->second.count) {
            Frame frame;
            frame.frameNumber = it->first;
            frame.captureUs = it->second.captureUs;
            frame.keyFrame = it->second.keyFrame;
            for (auto& part : it->second.parts)
                frame.bytes.insert(frame.bytes.end(), part.begin(), part.end());
            m_pending.erase(it);
            m_delivered = true;
            m_lastDelivered = frame.frameNumber;
            out.push_back(std::move(frame));
            ++m_next;
            continue;
        }
        // The next frame is missing or incomplete: give it up once a later
        // frame is complete, or when too many wait behind it.
        bool laterComplete = false;
        for (const auto& [number, pending] : m_pending)
            if (after(number, m_next) && pending.have == pending.count)
                laterComplete = true;
        if (m_pending.empty() || (!laterComplete && m_pending.size() <= kMaxPending))
            return;
        if (it != m_pending.end()) {
            m_pending.erase(it);
            ++m_losses;
            ++m_next;
        }
        // Frames that never came at all are skipped in one step, however far
        // the next one held is (a frame number may lie anywhere ahead), and
        // count as one loss.
        const uint32_t held = nextHeld();
        if (!m_pending.empty() && held != m_next) {
            m_next = held;
            ++m_losses;
        }
    }
}

uint32_t FrameAssembler::nextHeld() const
{
    // The held frame closest after m_next in wrapping order: the first key at
    // or above it, else the lowest key (the numbers wrapped).
    auto it = m_pending.lower_bound(m_next);
    if (it == m_pending.end())
        it = m_pending.begin();
    return it == m_pending.end() ? m_next : it->first;
}

uint32_t FrameAssembler::TakeLosses()
{
    const uint32_t n = m_losses;
    m_losses = 0;
    return n;
}

} // namespace kortc
