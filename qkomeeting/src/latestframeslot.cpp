/*
 * Hands the newest picture from one thread to another through a single ready slot and reuses the
 * spent buffers. A picture goes from Blank to Publish and out through TakeNewest, which takes the
 * caller's old front in exchange and puts it among the spares.
 */
#include "latestframeslot.h"

#include <utility>

void LatestFrameSlot::RecycleLocked(std::unique_ptr<Picture>& picture, std::unique_ptr<Picture>& toFree)
{
    if (!picture)
        return;
    if (m_spare.size() < kSpareMax)
        m_spare.push_back(std::move(picture));
    else
        toFree = std::move(picture); // freed after the lock: a large free may unmap
}

std::unique_ptr<LatestFrameSlot::Picture> LatestFrameSlot::Blank()
{
    {
        std::lock_guard<std::mutex> lock(m_mu);
        if (!m_spare.empty()) {
            std::unique_ptr<Picture> picture = std::move(m_spare.back());
            m_spare.pop_back();
            return picture;
        }
    }
    return std::make_unique<Picture>();
}

void LatestFrameSlot::Publish(std::unique_ptr<Picture> picture)
{
    if (!picture)
        return;
    // Declared before the lock and so destroyed after it: a surplus picture is freed with the
    // mutex released.
    std::unique_ptr<Picture> toFree;
    std::lock_guard<std::mutex> lock(m_mu);
    picture->number = ++m_published;
    // After the swap, picture holds the one nobody took, so an unseen picture is replaced, not
    // queued.
    std::swap(m_ready, picture);
    RecycleLocked(picture, toFree);
}

bool LatestFrameSlot::TakeNewest(std::unique_ptr<Picture>& front)
{
    std::unique_ptr<Picture> toFree;
    std::lock_guard<std::mutex> lock(m_mu);
    if (!m_ready)
        return false;
    std::swap(front, m_ready);
    RecycleLocked(m_ready, toFree);
    return true;
}

uint64_t LatestFrameSlot::PublishedCount() const
{
    std::lock_guard<std::mutex> lock(m_mu);
    return m_published;
}
