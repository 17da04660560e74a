#pragma once

// What a VP8 packet's payload descriptor (RFC 7741) says of its frame's
// temporal layer, and whether what a receiver missed before a frame is
// something the decoder builds on.

#include <cstddef>
#include <cstdint>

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

} // namespace kortc::webrtc
