#pragma once
// The hand-over of decoded pictures from a render thread to the painter.
// A render thread fills a picture of its own with no lock held and then
// publishes it; the painter takes the newest published picture and draws it
// with no lock held either. The slot's lock only moves pointers, so neither
// side ever waits for the other's copy or upload, and a picture is only ever
// seen whole: nobody writes a picture another side can reach.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class LatestFrameSlot {
public:
    struct Picture {
        std::vector<unsigned char> bytes;
        int width = 0;
        int height = 0;
        uint64_t number = 0; // publication order, from 1
    };

    // Render side: a picture to fill (a used one when there is one, its
    // storage kept); it belongs to the caller until Publish.
    std::unique_ptr<Picture> Blank();
    // Makes `picture` the newest; the one it replaces, if the painter never
    // took it, is reused.
    void Publish(std::unique_ptr<Picture> picture);

    // Painter side: `front` becomes the newest picture published since the
    // last take (the old front is reused); false, with `front` unchanged,
    // when none came. The painter keeps its front, so the last picture is
    // never lost.
    bool TakeNewest(std::unique_ptr<Picture>& front);

    uint64_t PublishedCount() const;

private:
    // Pictures kept for reuse: one render thread and the painter need at
    // most three in all; more only come from several render threads at once.
    static constexpr size_t kSpareMax = 2;
    void RecycleLocked(std::unique_ptr<Picture>& picture, std::unique_ptr<Picture>& toFree);

    mutable std::mutex m_mu;
    std::unique_ptr<Picture> m_ready;
    std::vector<std::unique_ptr<Picture>> m_spare;
    uint64_t m_published = 0;
};
