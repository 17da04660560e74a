// libFuzzer entry for what the forwarder hands a receiver: a run of media
// packets (each one byte of length, in 8-byte units, then the bytes; or the
// rest of the input). Every sound packet reads back to the same bytes, and
// the assembler delivers each frame once, in order, whatever the numbers.
#include "mediapacket.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using kortc::FrameAssembler;
using kortc::MediaPacket;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FrameAssembler assembler;
    std::vector<FrameAssembler::Frame> out;
    bool delivered = false;
    uint32_t last = 0;
    size_t packets = 0;
    while (size > 0) {
        size_t n = size_t(data[0]) * 8;
        ++data;
        --size;
        if (n == 0 || n > size)
            n = size;
        MediaPacket p;
        if (MediaPacket::Parse(data, n, p)) {
            const std::vector<uint8_t> again = p.Serialize();
            if (again.size() != n || !std::equal(again.begin(), again.end(), data))
                std::abort();
            const size_t before = out.size();
            assembler.Add(p, out);
            ++packets;
            for (size_t i = before; i < out.size(); ++i) {
                // Frame numbers only go forward (in wrapping order).
                if (delivered && uint32_t(out[i].frameNumber - last - 1) >= 0x80000000u)
                    std::abort();
                delivered = true;
                last = out[i].frameNumber;
                if (out[i].bytes.empty())
                    std::abort();
            }
        }
        data += n;
        size -= n;
    }
    if (assembler.PacketsReceived() != packets)
        std::abort();
    // At most one loss per packet given up plus one per skipped run.
    if (assembler.TakeLosses() > 2 * packets)
        std::abort();
    return 0;
}
