#pragma once

// The hand-over of pictures from the engine's render threads to the painter.

#include <KOScreenMod2/koscreentypes.h>
#include <KOScreenMod2/latestslot.h>

#include "i420frame.h"

#include <atomic>
#include <cstdint>
#include <memory>

struct tagPersonInfo;

namespace koscreen {

// Latest-picture slot of one record: render threads publish whole pictures,
// the painter takes the newest as its own (see LatestSlot).
class FrameSlot {
public:
    // Any thread: a picture to fill, then to publish as the newest.
    std::unique_ptr<Picture> blank() { return m_pictures.Blank(); }
    void publish(std::unique_ptr<Picture> picture) { m_pictures.Publish(std::move(picture)); }

    // Painter only (one thread): size of the newest published picture, taken
    // or not; 0 x 0 before the first.
    void newestSize(uint32_t& width, uint32_t& height) const;
    // Painter only: makes the newest published picture the painter's own;
    // false when nothing came since the last call.
    bool takeNewest() { return m_pictures.TakeNewest(m_current); }
    // Painter only: the picture taken last, or none.
    const Picture* current() const { return m_current.get(); }

    // Painter only: the device pixels a camera's picture was last drawn at.
    // Later pictures are kept at about that size: a tile shows no more,
    // and a picture several times larger costs its size three times over
    // (see LatestSlot) for each person shown. 0 x 0 (the default, and a
    // share's): every picture whole.
    void drawnAt(uint32_t width, uint32_t height);
    // Any thread: the size a W x H picture is kept at, within a multiple of 8
    // wide and even high, its shape kept; false when it is kept whole.
    bool keptSize(uint32_t width, uint32_t height, uint32_t& keptWidth, uint32_t& keptHeight) const;

    // A double right click asks for the next painted picture in a file.
    std::atomic<bool> saveNext{false};

private:
    LatestSlot<Picture> m_pictures;
    std::atomic<uint64_t> m_drawn{0}; // width << 32 | height
    std::unique_ptr<Picture> m_current;   // the painter's, outside the lock
};

// Copies one engine frame into a picture of the slot's with no lock held and
// publishes it when whole; a frame larger than the slot keeps (keptSize) is
// scaled down to it by area averaging.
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
