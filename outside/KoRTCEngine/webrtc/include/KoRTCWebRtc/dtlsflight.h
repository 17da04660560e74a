#pragma once

#include <cstddef>
#include <cstdint>

namespace kortc::webrtc {

// Whether a datagram a link sends is a DTLS handshake record (a handshake
// message or the change of cipher spec). Those go twice, back to back: a
// flight lost on the wire waits out its sender's retransmission timer (a
// second, then twice as long each time), so at 10 % loss the handshake took
// 1-3 s, where the far end drops a copy as a record it has already seen.
// Media, alerts and anything not DTLS go once.
bool SentTwice(const uint8_t* data, size_t size);

} // namespace kortc::webrtc
