#pragma once

namespace kortc::webrtc {

// GStreamer's DTLS elements share one self-signed certificate per process,
// made in the first element's constructor: up to seconds of a busy processor,
// spent inside the first link's offer unless it was made before. This starts
// making it on a thread of its own and returns at once; later calls do
// nothing. A link made meanwhile waits for that same certificate, as it
// would have waited for its own.
void PrepareDtlsCertificate();

// The name of the thread that makes it.
constexpr const char kDtlsKeyThreadName[] = "kortc-dtlskey";

} // namespace kortc::webrtc
