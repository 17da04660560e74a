#include "framehandover.h"

namespace koscreen {

void FrameSlot::newestSize(uint32_t& width, uint32_t& height) const
{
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

CopyResult handOver(FrameSlot& slot, const KoCloudRTCVideoFrameQT& frame)
{
    const CopyResult check = checkFrame(frame);
    if (check != CopyResult::Copied)
        return check;
    std::unique_ptr<Picture> picture = slot.blank();
    const CopyResult result = copyFrame(*picture, frame);
    if (result == CopyResult::Copied)
        slot.publish(std::move(picture));
    return result;
}

} // namespace koscreen
