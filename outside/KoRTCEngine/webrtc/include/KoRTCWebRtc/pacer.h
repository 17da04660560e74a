#pragma once

// When the link's packets leave, so that no queue stands on the link: the
// pictures' packets are spread at the pace the rate controller sets and
// never faster than its estimate of the whole; the sound, and repairs,
// take their share of the same clock without waiting (they go ahead of the
// pictures); a picture that would make the pictures wait longer than
// kMostQueueUs is dropped here instead of being queued when it is one of an
// upper temporal layer, which nothing builds on. A picture others build on
// is dropped only past kMostBaseQueueUs (dropped, its stream sends nothing
// more until its next key frame, which it asks for, and a key frame costs
// more of the link than the wait it saves). A key frame goes whatever it
// waits: until the queue is short again, the pictures behind it may wait
// its time on the link more.

#include <climits>
#include <cstddef>
#include <cstdint>

namespace kortc::webrtc {

class Pacer final {
public:
    static constexpr int64_t kMostQueueUs = 100000;     // pictures waiting here, at most
    static constexpr int64_t kMostBaseQueueUs = 250000; // for a picture others build on

    // paceBps: how fast the pictures' packets may leave; estimateBps: all
    // that may leave (0: not paced yet). The pace is held to the estimate.
    void SetRates(int paceBps, int estimateBps);
    bool Paced() const { return m_estimateBps > 0 && PaceBps() > 0; }
    int PaceBps() const;
    int EstimateBps() const { return m_estimateBps; }

    // A picture of `bytes` asks to go (before its packets do): whether the
    // queue has room for it.
    bool Fits(size_t bytes, bool upperLayer, int64_t nowUs);
    // A picture that goes: its bytes wait for their packets' slots.
    void Queued(size_t bytes, bool keyFrame);
    // When a picture's packet of `bytes` handed over at `nowUs` may leave;
    // its slot is taken. `nowUs` when not paced.
    int64_t Slot(size_t bytes, int64_t nowUs);
    // A packet that leaves at once (sound, a repair): its time on the link
    // comes before the pictures' next slot.
    void Ahead(size_t bytes, int64_t nowUs);
    // How long a picture handed over now waits before its first packet leaves.
    int64_t QueueUs(int64_t nowUs) const;

private:
    int64_t spanUs(size_t bytes, int bps) const { return int64_t(double(bytes) * 8e6 / double(bps)); }

    int m_paceBps = 0;
    int m_estimateBps = 0;
    int64_t m_nextUs = 0;      // the pictures' next free slot
    int64_t m_keyUs = 0;       // a key frame's time on the link, until the queue is short again
    size_t m_queuedBytes = 0;  // of pictures let go, not yet in a slot
};

// One stream's pictures at the pacer: which go and which are dropped. A
// dropped picture of an upper temporal layer costs nothing below it (that
// layer and those above it wait for a lower one); any other leaves the
// decoder's chain broken until a key frame.
class FrameChain final {
public:
    enum class Verdict { Send, Drop, DropAskKeyFrame };

    // `layer`: the picture's temporal layer, -1 without layers; `fits`: the
    // pacer's word on its size.
    Verdict Next(bool keyFrame, int layer, bool fits);
    bool Broken() const { return m_dropFrom == 0; }

private:
    int m_dropFrom = INT_MAX; // pictures of this layer and above are dropped
};

} // namespace kortc::webrtc
