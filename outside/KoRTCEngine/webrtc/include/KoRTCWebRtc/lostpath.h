#pragma once

// What a connection whose media path was lost does next. It is kept, and
// its agent's checks run again at once and then every few hundred
// milliseconds with the credentials both ends already hold: each run starts
// the checks' retransmission timer afresh, so one goes out soon after the
// path is back, and the DTLS session carries on (no handshake, no new
// connection to sign up at the SFU). A new connection is made only when
// - a check came through but media did not follow within the bound (the
//   far end let this connection go), or
// - no check came through for as long as consent lasts (RFC 7675: 30 s):
//   the far end is taken to be gone, or
// - the far end's signalling answered since the loss, yet no check came
//   through within a few seconds of that answer: the far end is there but
//   does not take this connection back (an SFU whose process was stopped
//   for a while sees nothing lost, runs no checks of its own and has
//   nothing to send to a subscriber that lost its path). A link cut whole
//   cuts the signalling too, and keeps waiting for its checks, or
// - an address the connection was made on left the machine (another
//   network): its candidates cannot be reached again.
// The first connection of a link has nothing to keep: one that failed and
// stays failed is given up after its hold.
// Pure logic, times in microseconds.

#include <cstdint>

namespace kortc::webrtc {

enum class LostStep {
    Wait,          // nothing to do now
    Probe,         // run the agent's checks again
    NewConnection, // give this connection up
};

struct LostPathRule {
    int64_t probeEveryUs = 500000;
    int64_t mediaBoundUs = 1500000; // from a check through to media back
    int64_t consentUs = 30000000;
    int64_t heardBoundUs = 3000000; // from the far end's first answer since the loss
};

struct LostPathView {
    int64_t lostAtUs = 0;        // when the path was found lost
    int64_t lastProbeUs = -1;    // when the checks last ran again (-1: not yet)
    int64_t checkedAtUs = -1;    // when a check came through since the loss (-1: none)
    bool addressGone = false;    // an address the connection was made on is no longer the machine's
    int64_t heardAtUs = -1;      // when the far end's signalling first answered since the loss (-1: not yet)
};

LostStep NextLostStep(const LostPathView& v, int64_t nowUs, const LostPathRule& rule);

// A link's first connection, failed since `failedSinceUs` (-1: not failed):
// true once it has stayed failed for `holdUs`.
bool FirstConnectionGivenUp(int64_t failedSinceUs, int64_t nowUs, int64_t holdUs);

} // namespace kortc::webrtc
