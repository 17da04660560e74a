#pragma once

// The hand-over of the newest picture from render threads to a painter.
// A render thread fills a picture of its own with no lock held and then
// publishes it; the painter takes the newest published picture as its own and
// draws it with no lock held either. The lock only moves pointers, so neither
// side waits for the other's copy or upload, and a picture is only ever seen
// whole: nobody writes a picture another side can reach. Older unseen
// pictures are dropped, never the newest; the painter keeps its picture until
// a newer one comes, so the last one is never lost.
//
// P is any default-constructible picture; its storage is kept across reuse.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

namespace koscreen {

template <class P>
class LatestSlot {
public:
    using Picture = P;

    // Render side: a picture to fill (a used one when there is one, its
    // storage kept); it belongs to the caller until Publish.
    std::unique_ptr<P> Blank()
    {
        {
            std::lock_guard<std::mutex> lock(m_mu);
            for (std::unique_ptr<P>& spare : m_spare) {
                if (spare)
                    return std::move(spare);
            }
        }
        return std::make_unique<P>();
    }

    // Makes `picture` the newest and returns its number in publication order
    // (from 1); the picture it replaces, if the painter never took it, is
    // reused.
    uint64_t Publish(std::unique_ptr<P> picture)
    {
        if (!picture)
            return 0;
        std::unique_ptr<P> toFree; // freed after the lock: a large free may unmap
        std::lock_guard<std::mutex> lock(m_mu);
        std::swap(m_ready, picture);
        m_readyNumber = ++m_published;
        Recycle(picture, toFree);
        return m_readyNumber;
    }

    // Painter side: `front` becomes the newest picture published since the
    // last take (the old front is reused) and `number`, when given, its
    // number; false, with both unchanged, when none came.
    bool TakeNewest(std::unique_ptr<P>& front, uint64_t* number = nullptr)
    {
        std::unique_ptr<P> toFree;
        std::lock_guard<std::mutex> lock(m_mu);
        if (!m_ready)
            return false;
        std::swap(front, m_ready);
        if (number)
            *number = m_readyNumber;
        Recycle(m_ready, toFree);
        return true;
    }

    // Calls look(const P&) under the lock with the picture published and not
    // yet taken; false when there is none. `look` must be short.
    template <class F>
    bool PeekReady(F&& look) const
    {
        std::lock_guard<std::mutex> lock(m_mu);
        if (!m_ready)
            return false;
        look(static_cast<const P&>(*m_ready));
        return true;
    }

    uint64_t PublishedCount() const
    {
        std::lock_guard<std::mutex> lock(m_mu);
        return m_published;
    }

private:
    // One render thread and the painter need three pictures in all (one
    // filling or spare, one ready, the painter's), two of them spare at once
    // after a take; more come only from several render threads at once and
    // are freed.
    static constexpr size_t kSpareMax = 2;

    void Recycle(std::unique_ptr<P>& picture, std::unique_ptr<P>& toFree)
    {
        if (!picture)
            return;
        for (std::unique_ptr<P>& spare : m_spare) {
            if (!spare) {
                spare = std::move(picture);
                return;
            }
        }
        toFree = std::move(picture);
    }

    mutable std::mutex m_mu;
    std::unique_ptr<P> m_ready;
    uint64_t m_readyNumber = 0;
    std::unique_ptr<P> m_spare[kSpareMax];
    uint64_t m_published = 0;
};

} // namespace koscreen
