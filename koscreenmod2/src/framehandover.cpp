/*
 * Brings an engine frame into a record's slot, whole or scaled down, and publishes it once it is
 * complete. The painter reports the size it drew at, and the render threads read that to choose
 * the size of later pictures, so the two sides meet in one atomic value and the slot.
 */
#include "framehandover.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libswscale/swscale.h>
}

namespace koscreen {

void FrameSlot::newestSize(uint32_t& width, uint32_t& height) const
{
    // A picture still waiting is newer than the one taken, so the taken one counts only when none
    // waits.
    const Picture* newest = m_current.get();
    const bool waiting = m_pictures.PeekReady([&](const Picture& ready) {
        width = ready.width;
        height = ready.height;
    });
    if (waiting)
        return;
    width = newest ? newest->width : 0;
    height = newest ? newest->height : 0;
}

void FrameSlot::drawnAt(uint32_t width, uint32_t height)
{
    // Both sizes share one atomic word, so a reader never pairs the width of one drawing with the
    // height of another.
    m_drawn.store(uint64_t(width) << 32 | height, std::memory_order_relaxed);
}

bool FrameSlot::keptSize(uint32_t width, uint32_t height, uint32_t& keptWidth, uint32_t& keptHeight) const
{
    const uint64_t drawn = m_drawn.load(std::memory_order_relaxed);
    const double drawnW = double(drawn >> 32);
    const double drawnH = double(drawn & 0xffffffffu);
    if (drawnW < 1 || drawnH < 1 || width < 16 || height < 16)
        return false;
    // The smaller ratio makes the whole picture fit. For 1920 x 1080 drawn at 500 x 300, k is
    // about 0.26: the width rounds up to 504, and the height follows from that width as 283.5,
    // giving 284.
    const double k = std::min(drawnW / width, drawnH / height);
    // Near the drawn size already: a scale would save little.
    if (k > 0.75)
        return false;
    keptWidth = std::max(16u, (uint32_t(std::ceil(width * k)) + 7) & ~7u);
    keptHeight = std::max(16u, (uint32_t(std::lround(double(keptWidth) * height / width)) + 1) & ~1u);
    // The floor of 16 can undo the saving: 16 x 16 drawn at 8 x 8 stays 16 x 16 and is kept whole.
    return keptWidth < width && keptHeight < height;
}

namespace {

// Scales one engine frame into the picture at `width` x `height` (a
// multiple of 8 wide, even high).
CopyResult scaleFrame(Picture& rec, const KoCloudRTCVideoFrameQT& frame, uint32_t width, uint32_t height)
{
    if (rec.width != width || rec.height != height)
        setVideoSize(rec, width, height);
    const I420Planes planes = planesFor(width, height);
    if (!rec.data || planes.size() > rec.capacity)
        return CopyResult::NoBuffer;
    // One scaler for each render thread, kept while the sizes stay.
    struct Scaler {
        SwsContext* ctx = nullptr;
        ~Scaler() { sws_freeContext(ctx); }
    };
    thread_local Scaler scaler;
    const int w = int(frame.width);
    const int h = int(frame.height);
    // The call may free the old context and return a new one, so its result must replace the
    // stored pointer.
    scaler.ctx = sws_getCachedContext(scaler.ctx, w, h, AV_PIX_FMT_YUV420P, int(width), int(height),
                                      AV_PIX_FMT_YUV420P, SWS_AREA, nullptr, nullptr, nullptr);
    if (!scaler.ctx)
        return CopyResult::NoBuffer;
    // Chroma sizes round up for odd frames: 5 x 3 has 15 luma bytes, then U at 15 and V at 21,
    // each 3 x 2.
    const int wc = (w + 1) / 2;
    const uint8_t* srcY = frame.data;
    const uint8_t* srcU = srcY + uint64_t(w) * uint64_t(h);
    const uint8_t* srcV = srcU + uint64_t(wc) * uint64_t((h + 1) / 2);
    const uint8_t* const src[3] = {srcY, srcU, srcV};
    const int srcStride[3] = {w, wc, wc};
    uint8_t* base = rec.data.get();
    uint8_t* const dst[3] = {base, base + planes.uOffset(), base + planes.vOffset()};
    const int dstStride[3] = {int(planes.lineLen), int(planes.chromaLen), int(planes.chromaLen)};
    if (sws_scale(scaler.ctx, src, srcStride, 0, h, dst, dstStride) != int(height))
        return CopyResult::NoBuffer;
    return CopyResult::Copied;
}

} // namespace

CopyResult handOver(FrameSlot& slot, const KoCloudRTCVideoFrameQT& frame)
{
    const CopyResult check = checkFrame(frame);
    if (check != CopyResult::Copied)
        return check;
    std::unique_ptr<Picture> picture = slot.blank();
    uint32_t keptW = 0, keptH = 0;
    // The size is read once and passed on, as the painter may change it meanwhile.
    const CopyResult result = slot.keptSize(frame.width, frame.height, keptW, keptH)
                                  ? scaleFrame(*picture, frame, keptW, keptH)
                                  : copyFrame(*picture, frame);
    // A picture that failed is dropped, and the painter keeps the one before.
    if (result == CopyResult::Copied)
        slot.publish(std::move(picture));
    return result;
}

} // namespace koscreen
