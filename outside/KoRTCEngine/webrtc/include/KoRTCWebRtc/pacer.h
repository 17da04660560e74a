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
// the time on the link of the key frames queued meanwhile more (the
// camera's two streams each send one after a size change). A picture that
// has waited past kStaleUs since its capture by the time it leaves (the
// pace fell under pictures let go at the old one) is dropped then.

#include <climits>
#include <cstddef>
#include <cstdint>

namespace kortc::webrtc {

class Pacer final {
public:
    static constexpr int64_t kMostQueueUs = 100000;     // pictures waiting here, at most
    static constexpr int64_t kMostBaseQueueUs = 250000; // for a picture others build on
    // Since its capture, at most, for a picture leaving: the base bound,
    // the encoder's time and a small key frame's time on a narrow link.
    static constexpr int64_t kStaleUs = 500000;
    static constexpr int64_t kLongestKeyUs = 500000;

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
    // A key frame this long on the link at the pace (made for the rate
    // before the link narrowed) holds every picture behind it past its use.
    bool KeyTooLong(size_t bytes) const { return Paced() && spanUs(bytes, PaceBps()) > kLongestKeyUs; }
    // A picture let go that leaves at last, `waitedUs` after its capture:
    // whether it is too late to be worth the link.
    bool Stale(int64_t waitedUs) const;
    // A picture let go and then dropped before its packets took a slot.
    void Dropped(size_t bytes);
    // When a picture's packet of `bytes` handed over at `nowUs` may leave;
    // its slot is taken. `nowUs` when not paced.
    int64_t Slot(size_t bytes, int64_t nowUs);
    // A packet that leaves at once (sound, a repair): its time on the link
    // comes before the pictures' next slot.
    void Ahead(size_t bytes, int64_t nowUs);
    // A repair of a packet first sent `ageUs` ago (-1: not known): whether
    // it is worth going ahead of the pictures (then Ahead). One the far end
    // can no longer use (older than `farHoldUs`, what it holds a packet
    // for) is not, nor one that makes the pictures wait past what a base
    // picture may be let go into: after a stall the far end asks again for
    // all it missed, and those repairs held the fresh pictures until they
    // were too late to go.
    bool RepairWorth(size_t bytes, int64_t ageUs, int64_t farHoldUs, int64_t nowUs) const;
    // How long a picture handed over now waits before its first packet leaves.
    int64_t QueueUs(int64_t nowUs) const;
    // The pictures waiting already hold the link past what any picture may
    // wait: the next one is better not made at all (a picture left out
    // before its encoder costs nothing; one dropped after it may break its
    // stream's chain, and one queued goes stale behind the others).
    bool Backlogged(int64_t nowUs) const { return Paced() && QueueUs(nowUs) > kMostQueueUs; }

private:
    int64_t spanUs(size_t bytes, int bps) const { return int64_t(double(bytes) * 8e6 / double(bps)); }

    int m_paceBps = 0;
    int m_estimateBps = 0;
    int64_t m_nextUs = 0;      // the pictures' next free slot
    int64_t m_keyUs = 0;       // the key frames' time on the link, until the queue is short again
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

// One stream's pictures from the pacer's word to their packets: a chain as
// they are let go and one as they leave (a picture let go may wait so long
// that it is dropped as it leaves, and what builds on it with it), and the
// key frames let go that have not left yet. While one waits, a request for
// another is answered by it: at a narrow link each extra key frame held
// every picture behind it for its time (four in a row took seconds).
class StreamPictures final {
public:
    // A key frame let go that never left this long (its queue was let go
    // of) answers no request any more.
    static constexpr int64_t kKeyGoneUs = 2000000;

    // `tooLong`: a key frame the pacer finds too long for the link; it is
    // dropped and another asked for, once: the next one goes however long.
    FrameChain::Verdict Admit(bool keyFrame, int layer, bool fits, int64_t nowUs, bool tooLong = false);
    // A picture let go leaves; `late`: the pacer's word that it waited too
    // long. A key frame late with a newer one let go is dropped too: that
    // one mends the chain.
    FrameChain::Verdict Leave(bool keyFrame, int layer, bool late);
    // The far end asked for a key frame: its chain is broken, and what is
    // let go before the next key frame is of no use to it. Those pictures
    // still waiting when that key frame is let go are dropped as they
    // leave: after a stall the key frame waited behind them, and its last
    // packets came too late for the far end to take.
    void FarEndLost() { m_farLost = true; }
    // A request for a key frame needs one made. A key frame on its way
    // does not mend pictures dropped as they were let go after it.
    bool KeyFrameWanted(int64_t nowUs) const
    {
        return m_admitted.Broken() || m_keysWaiting == 0 || nowUs - m_lastKeyUs > kKeyGoneUs;
    }

private:
    FrameChain m_admitted, m_leaving;
    int m_keysWaiting = 0;
    int64_t m_lastKeyUs = 0; // the latest key frame let go
    bool m_keyDropped = false; // the latest key frame was dropped as too long
    bool m_farLost = false;    // the far end asked, no key frame let go since
    bool m_dropToKey = false;  // the key frame let go answers it: what leaves before it is dropped
};

} // namespace kortc::webrtc
