#pragma once

// How long after their content was captured the sound's packets reach the
// link (the 3A's and the codec's delay, the trip through the sound's
// threads), and so how long a camera's picture waits before it leaves.
// The SFU tells its subscribers each stream's times as the moments it
// forwarded them, not as their capture: a picture that left sooner after
// its capture than the sound did was shown that much ahead of its sound,
// and the receiver's offset figure could not see it (pictures 57 ms ahead
// of the sound they were shown with, the receiver's figure 0-19 ms).
// Both leave the same time after their capture instead. Pure logic, time
// in every call; the caller holds the lock.

#include <cstddef>
#include <cstdint>
#include <deque>

namespace kortc::webrtc {

class SoundLag final {
public:
    static constexpr int64_t kSpanUs = 500000;  // the median of the sound's lags over this
    static constexpr int64_t kQuietUs = 1000000; // no sound this long: nothing to be in step with
    static constexpr int64_t kMostUs = 150000;   // a picture is held no longer than this

    // A sound packet handed over at `nowUs`, `lagUs` after its content was captured.
    void Note(int64_t lagUs, int64_t nowUs);
    // How long after its capture a picture leaves, at the earliest (0 while
    // no sound goes).
    int64_t PictureLagUs(int64_t nowUs) const;

private:
    struct Lag {
        int64_t atUs, lagUs;
    };
    std::deque<Lag> m_recent;
};

} // namespace kortc::webrtc
