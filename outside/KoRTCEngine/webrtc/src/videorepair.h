#pragma once
// How a video stream's jitter buffer asks for repairs. Its own header so
// the setting can be checked on a buffer alone.

#include <cstdint>

typedef struct _GstElement GstElement;
typedef struct _GstBuffer GstBuffer;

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
// How long a packet of an upper-layer picture is waited for: past the
// first request's answer and its first repeat's, short of the SFU's next
// resend (a lost resend's repair came some 240 ms late, and 3 to 5 pictures
// behind it more than 80 ms behind their sound).
constexpr int64_t kUpperLayerWaitUs = 100000;

// How long after a key frame's first packet its packets and the pictures
// behind it are waited for at most (see KeyFrameWait): its last packet came
// 340 ms after its first on a link narrowed by a stall.
constexpr int64_t kKeyFrameWaitUs = 600000;

// `waitMs`: how long the buffer waits for a packet now; by default its latency.
void SetVideoRepairs(GstElement* jitterBuffer, int waitMs = -1);

// What goes into the jitter buffer in place of a packet given up on: no
// payload, its number and its picture's timestamp, the stream and arrival
// time of `like` (the packet that came as it was given up). The buffer
// stops waiting for the packet, and VP8's depayloader drops the picture it
// belonged to (too short to be one). Null if `like` is no RTP packet.
GstBuffer* GivenUpStandIn(uint16_t seq, uint32_t timestamp, GstBuffer* like);

} // namespace kortc::webrtc
