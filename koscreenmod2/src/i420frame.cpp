/*
 * Turns an engine frame, whose three planes follow one another, into the packed copy kept in a
 * Picture. copyFrame checks the frame, has setVideoSize adjust the buffer when the dimensions
 * differ, then copies luma, U and V row by row. Both the sizing and the copying take their layout
 * from planesFor, so a change there moves both together. No lock is taken here, so callers must
 * keep two threads from using one Picture at once. Placing the picture inside a tile is separate
 * arithmetic that touches no buffer.
 */
#include "i420frame.h"

#include <QtDebug>

#include <cstring>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace koscreen {

I420Planes planesFor(uint32_t width, uint32_t height)
{
    I420Planes p;
    // A width of 1366 gives a 1360-byte luma line and 680 chroma bytes; a width below 8 gives
    // empty lines.
    p.lineLen = width & ~7u;
    p.chromaLen = (p.lineLen + 1) / 2;
    p.chromaRows = (height + 1) / 2;
    p.height = height;
    return p;
}

uint64_t requiredSourceLength(uint32_t width, uint32_t height)
{
    // Chroma rounds up, so a 5x3 frame needs 15 + 2 * 3 * 2 = 27 bytes. Widening before the + 1
    // keeps the largest 32-bit width from wrapping to 0.
    const uint64_t wc = (uint64_t(width) + 1) / 2;
    const uint64_t hc = (uint64_t(height) + 1) / 2;
    return uint64_t(width) * height + 2 * wc * hc;
}

uint64_t bufferSizeFor(uint32_t width, uint32_t height)
{
    // Two bytes per pixel cover even a one-row picture, where chroma takes as much room as luma.
    return uint64_t(width) * height * 2 + 20480;
}

namespace {

// A smaller frame keeps the larger buffer; the whole pages past what it
// fills go back to the system (a tile that once had a 720p picture kept
// 1.8 MB resident for each of its three pictures). They read as zeros when
// a larger frame fills them again.
void releaseTail(uint8_t* buffer, uint64_t used, uint64_t capacity)
{
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    // The start rounds up and the end rounds down, so no page shared with live picture bytes or a
    // neighbouring allocation is dropped. With 4096-byte pages, a buffer at 65552, 5000 bytes used
    // and 20000 capacity, the range is 73728 to 81920: two pages.
    const uintptr_t from = (reinterpret_cast<uintptr_t>(buffer) + used + page - 1) & ~(page - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(buffer) + capacity) & ~(page - 1);
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

} // namespace

bool setVideoSize(Picture& rec, uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0)
        return false;
    const uint64_t needed = uint64_t(width) * height * 2;
    qInfo() << "SetVideoSize iWidth:" << rec.width << ", iHeight:" << rec.height
            << ", iBufLen:" << rec.capacity << ", iTmpLen:" << needed;
    rec.width = width;
    rec.height = height;
    // The spare is left out of this comparison: a 1280x720 buffer holds 1863680 bytes, exactly
    // what 1280x728 asks for, so it is kept.
    if (needed > rec.capacity && rec.data) {
        qInfo() << "xxxxx setVideoSize,iWidth,iHeight:" << width << height;
        // Freeing first avoids holding the old and new buffers together; the old picture is lost.
        rec.data.reset();
    }
    if (rec.data) {
        releaseTail(rec.data.get(), planesFor(width, height).size(), rec.capacity);
    } else {
        const uint64_t len = bufferSizeFor(width, height);
        // The capacity field has 32 bits, so a longer buffer counts as a failed allocation instead
        // of being recorded with a truncated length.
        uint8_t* buf = len <= UINT32_MAX ? new (std::nothrow) uint8_t[len] : nullptr;
        if (!buf) {
            qWarning() << "m_pBufYuv420p alloc failed! Maybe no frames shown in the widget\uFF0Calloc_size=" << len;
            rec.capacity = 0;
            return false;
        }
        rec.data.reset(buf);
        rec.capacity = static_cast<uint32_t>(len);
    }
    qInfo() << "2SetVideoSize iWidth:" << rec.width << ", iHeight:" << rec.height
            << ", iBufLen:" << rec.capacity << ", iTmpLen:" << needed;
    return true;
}

CopyResult checkFrame(const KoCloudRTCVideoFrameQT& frame)
{
    if (!frame.data || frame.width == 0 || frame.height == 0)
        return CopyResult::NoData;
    // The engine's length is the only bound on what its pointer covers.
    if (frame.length < requiredSourceLength(frame.width, frame.height))
        return CopyResult::ShortLength;
    return CopyResult::Copied;
}

CopyResult copyFrame(Picture& rec, const KoCloudRTCVideoFrameQT& frame)
{
    const CopyResult check = checkFrame(frame);
    if (check != CopyResult::Copied)
        return check;
    const uint32_t w = frame.width;
    const uint32_t h = frame.height;
    if (rec.width != w || rec.height != h)
        setVideoSize(rec, w, h);
    const I420Planes planes = planesFor(w, h);
    // This test also covers a failed resize, whose return value is not looked at above.
    if (!rec.data || planes.size() > rec.capacity)
        return CopyResult::NoBuffer;

    // Source offsets use the full width, the destination the cut one. At width 1366 each luma row
    // advances 1366 bytes but copies 1360, and each chroma row advances 683 but copies 680.
    const uint32_t wc = (w + 1) / 2;
    const uint8_t* srcY = frame.data;
    const uint8_t* srcU = srcY + uint64_t(w) * h;
    const uint8_t* srcV = srcU + uint64_t(wc) * planes.chromaRows;
    uint8_t* dst = rec.data.get();
    for (uint32_t row = 0; row < h; ++row) {
        std::memcpy(dst, srcY + uint64_t(row) * w, planes.lineLen);
        dst += planes.lineLen;
    }
    for (const uint8_t* src : {srcU, srcV}) {
        for (uint32_t row = 0; row < planes.chromaRows; ++row) {
            std::memcpy(dst, src + uint64_t(row) * wc, planes.chromaLen);
            dst += planes.chromaLen;
        }
    }
    return CopyResult::Copied;
}

// The frame's longer side is fitted first, and the other side takes over if the result overflows.
// A 1280x720 frame in a 400x200 tile first gets 400x225, then 355x200 with x = 22. A zero frame
// size returns an all-zero area.
VideoArea computeVideoArea(uint32_t w, uint32_t h, int tileW, int tileH)
{
    VideoArea a;
    if (w == 0 || h == 0)
        return a;
    const double wd = w;
    const double hd = h;
    if (h > w) {
        a.height = tileH;
        a.width = static_cast<int>(tileH * ((wd + 1) / hd));
        if (a.width > tileW) {
            a.width = tileW;
            a.height = static_cast<int>(tileW * ((hd + 1) / wd));
        }
    } else {
        a.width = tileW;
        a.height = static_cast<int>(tileW * ((hd + 1) / wd));
        if (a.height > tileH) {
            a.height = tileH;
            a.width = static_cast<int>(tileH * ((wd + 1) / hd));
        }
    }
    // Closes a one-pixel gap left by truncation and also caps an overshoot: a 1x1 frame in a
    // 100x100 tile reaches width 200 and is brought back to 100.
    if (tileH - a.height <= 1)
        a.height = tileH;
    if (tileW - a.width <= 1)
        a.width = tileW;
    a.x = (tileW - a.width) / 2;
    a.y = (tileH - a.height) / 2;
    return a;
}

} // namespace koscreen
