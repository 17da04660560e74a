#pragma once

// The tile's copy of an engine frame: planes back to back without padding,
// the luma line cut down to a multiple of 8 pixels.

#include <KOScreenMod2/koscreentypes.h>

#include <cstdint>
#include <memory>

namespace koscreen {

struct I420Planes {
    uint32_t lineLen = 0;     // L: luma line length, W cut to a multiple of 8
    uint32_t chromaLen = 0;   // Lc = (L + 1) / 2
    uint32_t chromaRows = 0;  // Hc = (H + 1) / 2
    uint32_t height = 0;
    uint64_t uOffset() const { return uint64_t(lineLen) * height; }
    uint64_t vOffset() const { return uOffset() + uint64_t(chromaLen) * chromaRows; }
    uint64_t size() const { return vOffset() + uint64_t(chromaLen) * chromaRows; }
};
I420Planes planesFor(uint32_t width, uint32_t height);

// Bytes an engine frame of this size must carry: W*H + 2*Wc*Hc.
uint64_t requiredSourceLength(uint32_t width, uint32_t height);

// Frame buffer allocation size: W*H*2 + 20480 (a spare for any rounding).
uint64_t bufferSizeFor(uint32_t width, uint32_t height);

// One whole copy of a frame, planes laid out as planesFor(width, height).
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::unique_ptr<uint8_t[]> data;
    uint32_t capacity = 0;
    I420Planes planes() const { return planesFor(width, height); }
};

// Sizes the picture's buffer for a W x H frame: a larger frame reallocates, a
// smaller one keeps the buffer. Returns false for a zero size or a failed
// allocation.
bool setVideoSize(Picture& pic, uint32_t width, uint32_t height);

enum class CopyResult { Copied, NoData, ShortLength, NoBuffer };
// Whether a frame can be copied: data, a size, and a length covering its planes.
CopyResult checkFrame(const KoCloudRTCVideoFrameQT& frame);
// Copies one engine frame into the picture (resizing it when the frame size
// changed). A frame whose length does not cover its planes is refused.
CopyResult copyFrame(Picture& pic, const KoCloudRTCVideoFrameQT& frame);

// Video area of a w x h frame centred in a tile of tileW x tileH, aspect kept.
struct VideoArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
VideoArea computeVideoArea(uint32_t w, uint32_t h, int tileW, int tileH);

} // namespace koscreen
