#pragma once

// The hand-over of pictures from the engine's render threads to the painter.

#include <KOScreenMod2/koscreentypes.h>

#include "i420frame.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

struct tagPersonInfo;

namespace koscreen {

// Latest-picture slot of one record. A render thread fills a picture that no
// one else holds, with no lock; the lock only moves pointers: a writer takes a
// spare and publishes its filled picture as the newest, the painter takes the
// newest as its own. So a picture is seen whole or not at all, the copy never
// waits for the painter's upload, and the newest published picture is the one
// the painter gets next (older unseen ones are dropped, never the last).
class FrameSlot {
public:
    // Any thread: a spare picture (or none: the caller makes one).
    std::unique_ptr<Picture> takeSpare();
    // Any thread: makes a filled picture the newest.
    void publish(std::unique_ptr<Picture> picture);
    // Size of the newest published picture; 0 x 0 before the first.
    void newestSize(uint32_t& width, uint32_t& height) const;

    // Painter only (one thread): makes the newest published picture the
    // painter's own; false when nothing came since the last call.
    bool takeNewest();
    // Painter only: the picture taken last, or none.
    const Picture* current() const { return m_current.get(); }

    // A double right click asks for the next painted picture in a file.
    std::atomic<bool> saveNext{false};

private:
    void keepSpare(std::unique_ptr<Picture>& picture);

    mutable std::mutex m_lock;
    std::unique_ptr<Picture> m_newest;
    std::unique_ptr<Picture> m_spares[2];
    uint32_t m_newestWidth = 0;
    uint32_t m_newestHeight = 0;
    std::unique_ptr<Picture> m_current;   // the painter's, outside the lock
};

// Copies one engine frame into a picture of the slot's with no lock held and
// publishes it when whole.
CopyResult handOver(FrameSlot& slot, const KoCloudRTCVideoFrameQT& frame);

// What a render thread reads of a person's record while the record is known
// to be alive; the delivery then touches neither the record nor its tile.
struct PersonFrameTarget {
    tagPersonInfo* person = nullptr;   // an identity for the GUI thread's notices only
    bool preview = false;
    bool hasTile = false;
    std::shared_ptr<FrameSlot> slot;   // set when the frame is to be copied
};
// Reads the target of a frame for a record; false when it was removed. Call
// where the record cannot be freed meanwhile.
bool capturePersonTarget(tagPersonInfo* person, const KoCloudRTCVideoFrameQT& frame, PersonFrameTarget& out);
// Render thread: writes the frame to the dump file when the slot asks for it
// or always is set (rare: takes the play mutex, under which the GUI thread
// writes the names).
void dumpIfAsked(FrameSlot* slot, tagPersonInfo* person, const KoCloudRTCVideoFrameQT& frame, bool always);
// Render thread: copies the frame into the person's slot with no lock held and
// tells the GUI thread. True when the frame went to a tile.
bool deliverPersonFrame(const PersonFrameTarget& target, const KoCloudRTCVideoFrameQT& frame);

} // namespace koscreen
