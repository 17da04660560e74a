#pragma once

// When a connection made again after the media path was lost is given up
// for a newer one. One whose checks all failed goes at once. One still
// being made goes at its deadline: a fresh one restarts the handshake's
// retransmission timer (a second), where waiting on this one's doubles.
// One whose handshake is done waits for the far end's first sign instead
// (an SFU reports about once a second, some of them lost): under loss the
// handshake alone took a second or more, and a deadline counted from the
// connection's start tore down every one that came up, one after another.
// Pure logic, times in microseconds.

#include <cstdint>

namespace kortc::webrtc {

struct AttemptView {
    int64_t deadlineUs = 0;      // the attempt's deadline while it is being made
    int64_t connectedAtUs = -1;  // when its handshake was done (-1: not yet)
    bool failed = false;         // its checks all failed, or it failed once up
};

// True when the attempt is to be given up at `nowUs`; `settleUs`: how long
// an attempt that is up waits for the far end.
bool GiveUpAttempt(const AttemptView& a, int64_t nowUs, int64_t settleUs);

} // namespace kortc::webrtc
