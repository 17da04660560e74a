#include "framehandover.h"

namespace koscreen {

std::unique_ptr<Picture> FrameSlot::takeSpare()
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (std::unique_ptr<Picture>& spare : m_spares) {
        if (spare)
            return std::move(spare);
    }
    return nullptr;
}

void FrameSlot::keepSpare(std::unique_ptr<Picture>& picture)
{
    for (std::unique_ptr<Picture>& spare : m_spares) {
        if (!spare) {
            spare = std::move(picture);
            return;
        }
    }
    // More writers than spares: the caller frees this one after the lock.
}

void FrameSlot::publish(std::unique_ptr<Picture> picture)
{
    if (!picture)
        return;
    std::unique_ptr<Picture> older;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_newestWidth = picture->width;
        m_newestHeight = picture->height;
        older = std::move(m_newest);
        m_newest = std::move(picture);
        if (older)
            keepSpare(older);
    }
}

void FrameSlot::newestSize(uint32_t& width, uint32_t& height) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    width = m_newestWidth;
    height = m_newestHeight;
}

bool FrameSlot::takeNewest()
{
    std::unique_ptr<Picture> older;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_newest)
            return false;
        older = std::move(m_current);
        m_current = std::move(m_newest);
        if (older)
            keepSpare(older);
    }
    return true;
}

CopyResult handOver(FrameSlot& slot, const KoCloudRTCVideoFrameQT& frame)
{
    const CopyResult check = checkFrame(frame);
    if (check != CopyResult::Copied)
        return check;
    std::unique_ptr<Picture> picture = slot.takeSpare();
    if (!picture)
        picture.reset(new Picture);
    const CopyResult result = copyFrame(*picture, frame);
    if (result == CopyResult::Copied)
        slot.publish(std::move(picture));
    return result;
}

} // namespace koscreen
