#pragma once
// How a video stream's jitter buffer asks for repairs. Its own header so
// the setting can be checked on a buffer alone.

typedef struct _GstElement GstElement;

namespace kortc::webrtc {

// How often a gap is asked for again. The SFU resends a packet once, then
// ignores every request for it until 200 ms have passed since that resend.
// Spaced 45 ms apart, all later requests fell inside that hold-off: a repair
// lost on the way was never sent again, and the picture waited for a key
// frame. At this spacing the fourth repeat comes clear of the hold-off and
// its answer still comes within the wait (PeerLinkConfig::jitterLatencyMs);
// the earlier repeats still cover a request lost on its way.
constexpr int kRepairRetryMs = 56;
// The SFU's hold-off after each resend of a packet.
constexpr int kSfuResendHoldOffMs = 200;
// Left at the end of the wait for the last request's answer to come.
constexpr int kRepairRoundTripMs = 30;

void SetVideoRepairs(GstElement* jitterBuffer);

} // namespace kortc::webrtc
