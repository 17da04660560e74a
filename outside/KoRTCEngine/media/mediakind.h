#pragma once

// The streams a member sends, as the engine names them.

#include <cstdint>

namespace kortc {

enum class MediaKind : uint8_t { Audio = 1, VideoBig = 2, VideoSmall = 3, Share = 4 };

} // namespace kortc
