#pragma once

// The encoder's word on a VP8 frame's temporal layer, handed to GStreamer's
// RTP payloader with the frame.

#include <gst/gst.h>

namespace kortc::webrtc {

// Tells VP8's RTP payloader the frame's temporal layer (0 the base), which
// it writes into each packet's descriptor (TID, Y, and TL0PICIDX, which it
// counts itself). False when GStreamer cannot carry it.
bool MarkTemporalLayer(GstBuffer* buf, int layer);

} // namespace kortc::webrtc
