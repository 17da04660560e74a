#pragma once

// What a VP8 packet's payload descriptor (RFC 7741) says of its frame's
// temporal layer, and whether what a receiver missed before a frame is
// something the decoder builds on.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kortc::webrtc {


struct Vp8Descriptor {
    bool valid = false;      // long enough for the fields it announces
    bool frameStart = false; // the frame's first packet (S set, partition 0)
    int temporalLayer = -1;  // TID; -1 when the packet carries none
    int tl0PicIdx = -1;      // TL0PICIDX; -1 when the packet carries none
    size_t size = 0;         // the descriptor's bytes before the VP8 data
};

inline Vp8Descriptor ReadVp8Descriptor(const uint8_t* p, size_t n)
{
    Vp8Descriptor d;
    if (!p || n < 1)
        return d;
    size_t at = 1;
    const bool extended = (p[0] & 0x80) != 0;
    d.frameStart = (p[0] & 0x10) != 0 && (p[0] & 0x07) == 0;
    if (extended) {
        if (n < 2)
            return d;
        const uint8_t x = p[1];
        at = 2;
        if (x & 0x80) { // I: picture id, 7 or 15 bits
            if (at >= n)
                return d;
            at += (p[at] & 0x80) ? 2 : 1;
        }
        if (x & 0x40) { // L: TL0PICIDX
            if (at >= n)
                return d;
            d.tl0PicIdx = p[at++];
        }
        if (x & 0x30) { // T and/or K: one byte for TID|Y|KEYIDX
            if (at >= n)
                return d;
            if (x & 0x20)
                d.temporalLayer = p[at] >> 6;
            ++at;
        }
        if (at > n)
            return d;
    }
    d.size = at;
    d.valid = true;
    return d;
}

// The base layer as a receiver has it, fed each whole frame in order.
class Vp8LayerChain {
public:
    // `lost`: packets of the stream never came since the previous frame.
    // True when what went missing may be a frame later ones build on: a base
    // frame (the base index moved by more than this frame accounts for) or
    // any frame of a stream whose layers are not told.
    bool ReferenceLost(bool lost, int temporalLayer, int tl0PicIdx)
    {
        bool referenceLost = lost;
        const bool layered = temporalLayer >= 0 && tl0PicIdx >= 0;
        if (lost && layered && base_ >= 0) {
            // A base frame takes the next index; an upper one names the base it follows.
            const int expected = temporalLayer == 0 ? (base_ + 1) & 0xff : base_;
            referenceLost = tl0PicIdx != expected;
        }
        if (!layered)
            base_ = -1;
        else if (temporalLayer == 0)
            base_ = tl0PicIdx;
        return referenceLost;
    }

private:
    int base_ = -1; // TL0PICIDX of the newest base frame handed out
};

// The packets of one layered VP8 stream as they reach the jitter buffer,
// and which missing ones no base picture needs. The buffer hands packets on
// in order only, so one lost packet of an upper-layer picture held every
// picture behind it for as long as its repair took; when a repair is lost
// too, the SFU sends the next one only 200 ms after the first, and the
// pictures behind it came too late to be shown. An upper-layer picture
// leaves nothing the decoder builds on: once its repair is this late, the
// picture is given up and the rest go on.
class Vp8GapWatch {
public:
    struct Packet {
        uint16_t seq = 0;
        uint32_t timestamp = 0;
        bool marker = false;
        Vp8Descriptor d;
    };

    // A packet reached the buffer at `nowUs` (a repair included).
    void Arrived(const Packet& p, int64_t nowUs)
    {
        if (!m_have) {
            m_have = true;
            m_newest = 0;
            m_newestSeq = p.seq;
            slot(0) = Known{true, 0, p};
            return;
        }
        const int ahead = int16_t(uint16_t(p.seq - m_newestSeq));
        const int64_t at = m_newest + ahead;
        if (ahead > 0) {
            if (ahead > kMostMissing)
                m_missing.clear(); // a new start of the stream
            else
                for (int64_t n = m_newest + 1; n < at; ++n)
                    m_missing.push_back({n, nowUs});
            m_newest = at;
            m_newestSeq = p.seq;
        } else {
            for (auto it = m_missing.begin(); it != m_missing.end(); ++it)
                if (it->at == at) {
                    m_missing.erase(it);
                    break;
                }
        }
        slot(at) = Known{true, at, p};
        // Missing for this long, the buffer has given up on them itself.
        while (!m_missing.empty() && nowUs - m_missing.front().sinceUs > kForgetUs)
            m_missing.erase(m_missing.begin());
    }

    // The packets missing for `waitUs` or longer whose picture, as far as
    // the packets on each side tell, is an upper-layer one; each once, with
    // the RTP timestamp of its picture.
    struct GivenUp {
        uint16_t seq;
        uint32_t timestamp;
    };
    std::vector<GivenUp> GiveUp(int64_t nowUs, int64_t waitUs)
    {
        std::vector<GivenUp> out;
        for (auto it = m_missing.begin(); it != m_missing.end();) {
            uint32_t timestamp = 0;
            if (nowUs - it->sinceUs >= waitUs && UpperLayerOnly(it->at, &timestamp)) {
                out.push_back({uint16_t(m_newestSeq + (it->at - m_newest)), timestamp});
                it = m_missing.erase(it);
            } else {
                ++it;
            }
        }
        return out;
    }

private:
    static constexpr int kWindow = 1024;
    static constexpr int kMostMissing = 200;
    static constexpr int64_t kForgetUs = 2000000;
    struct Known {
        bool valid = false;
        int64_t at = 0; // counted on from the first packet, past each wrap
        Packet p;
    };
    struct Missing {
        int64_t at;
        int64_t sinceUs;
    };
    Known& slot(int64_t at) { return m_known[size_t(at & (kWindow - 1))]; }
    const Packet* known(int64_t at)
    {
        const Known& k = slot(at);
        return k.valid && k.at == at ? &k.p : nullptr;
    }
    static bool Layered(const Packet& p) { return p.d.valid && p.d.temporalLayer >= 0 && p.d.tl0PicIdx >= 0; }

    // True when the packets nearest `at` on each side show that whatever
    // went missing between them belongs to upper-layer pictures alone.
    bool UpperLayerOnly(int64_t at, uint32_t* timestamp)
    {
        const Packet* before = nullptr;
        const Packet* after = nullptr;
        for (int k = 1; k <= kMostMissing && !before; ++k)
            before = known(at - k);
        for (int k = 1; k <= kMostMissing && !after && at + k <= m_newest; ++k)
            after = known(at + k);
        if (!before || !after || !Layered(*before) || !Layered(*after))
            return false;
        if (before->timestamp == after->timestamp) {
            // Inside one picture.
            *timestamp = before->timestamp;
            return before->d.temporalLayer > 0 && after->d.temporalLayer > 0;
        }
        // The missing packets may end the picture before, begin the one
        // after, and make up whole pictures between: no base picture may be
        // between (the base index moved by no more than the picture after
        // accounts for), nor may either side's picture be a base one that
        // lost a packet.
        const int moved = (after->d.tl0PicIdx - before->d.tl0PicIdx) & 0xff;
        if (moved != (after->d.temporalLayer == 0 ? 1 : 0))
            return false;
        if (!before->marker && before->d.temporalLayer == 0)
            return false;
        if (!after->d.frameStart && after->d.temporalLayer == 0)
            return false;
        *timestamp = before->marker ? after->timestamp : before->timestamp;
        return true;
    }

    bool m_have = false;
    int64_t m_newest = 0;      // the newest packet's place
    uint16_t m_newestSeq = 0;  // ...and its number
    std::array<Known, kWindow> m_known{};
    std::vector<Missing> m_missing; // oldest first
};

} // namespace kortc::webrtc
