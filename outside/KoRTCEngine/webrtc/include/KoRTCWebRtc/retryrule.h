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

// An attempt that GiveUpAttempt gives up while no check of it ever came
// through, younger than `holdUs`, is kept and its checks run again instead:
// while the media's path is cut (UDP alone, the signalling up) every new
// connection fails the same way, and each one is a new connection at the
// SFU. One attempt stays in flight until the path is back or the hold ends.
enum class AttemptStep {
    Wait,    // leave it be
    Recheck, // run its checks again, keep it
    GiveUp,  // a newer connection
};

struct AttemptAge {
    int64_t startedUs = 0;  // when the attempt was made
    int64_t checkedAtUs = -1; // when a check of it came through (-1: never)
};

AttemptStep NextAttemptStep(const AttemptView& a, const AttemptAge& age, int64_t nowUs, int64_t settleUs,
                            int64_t holdUs);

} // namespace kortc::webrtc
