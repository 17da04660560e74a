/*
 * Wraps a one-value I420 buffer and the engine frame that points into it, so the frame is valid
 * only while the picture lives.
 */
#pragma once
// One solid I420 picture in the engine's frame record.
#include <KoRTCEngine/IKoCloudRTCEngine.h>

#include <cstdint>
#include <vector>

struct I420Picture {
    // Odd sizes round the chroma planes up: 32x18 needs 576 + 2 * 144 = 864 bytes, 3x3 needs 9 + 2
    // * 4 = 17.
    explicit I420Picture(uint32_t w = 32, uint32_t h = 18, char fill = char(0x50))
        : bytes(w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2), fill)
    {
        frame.videoFormat = KoPixel_I420;
        frame.data = bytes.data();
        frame.length = static_cast<uint32_t>(bytes.size());
        frame.width = w;
        frame.height = h;
    }
    // A copied frame would still point into the source's buffer.
    I420Picture(const I420Picture&) = delete;
    I420Picture& operator=(const I420Picture&) = delete;

    std::vector<char> bytes;
    KoCloudRTCVideoFrame frame{};
};
