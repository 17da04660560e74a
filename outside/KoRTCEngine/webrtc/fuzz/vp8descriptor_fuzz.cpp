// libFuzzer entry for what a VP8 packet's descriptor says: any bytes as a
// run of packets (a length byte, then that many bytes, over and over), each
// read as the receiver reads one and fed to the base-layer chain. A packet
// read as valid never claims more descriptor than it has, and the fields
// stay in their ranges.
#include "../src/vp8layers.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kortc::webrtc::Vp8LayerChain chain;
    size_t at = 0;
    while (at < size) {
        const size_t n = std::min<size_t>(data[at], size - at - 1);
        const uint8_t* packet = data + at + 1;
        at += 1 + n;
        const kortc::webrtc::Vp8Descriptor d = kortc::webrtc::ReadVp8Descriptor(n ? packet : nullptr, n);
        if (!d.valid)
            continue;
        if (d.size < 1 || d.size > n || d.temporalLayer < -1 || d.temporalLayer > 3 || d.tl0PicIdx < -1
            || d.tl0PicIdx > 255)
            std::abort();
        // Lost or not by the packet's own first bit: any order of frames.
        chain.ReferenceLost((packet[0] & 0x40) != 0, d.temporalLayer, d.tl0PicIdx);
    }
    return 0;
}
