#pragma once
// Turns one signalling message of the local cloud ({"type", "body"}) into the
// matching callback. Unknown types and malformed messages call nothing.

#include "KoSignaling/KoSignaling.h"

#include <string>

namespace kosignaling {

// true when the message was understood and its callback called.
bool DecodeServerMessage(const std::string& payload, IKoSignalingCallback& sink);

} // namespace kosignaling
