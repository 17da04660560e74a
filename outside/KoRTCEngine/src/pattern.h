#pragma once

// The picture of a stream with no camera behind it: I420 of the encoder's
// size, a moving pattern keyed by user id and stream type, the frame number
// in the first four luma bytes (little endian). A receiver draws again the
// picture it got from its number and compares.

#include <cstdint>
#include <string>
#include <vector>

#include "KoRTCEngine/IKoCloudRTCEngine.h"

namespace kortc {

uint32_t PatternKey(const std::string& userId, int streamType);
void DrawPattern(const std::string& userId, int streamType, uint32_t frame, int width, int height,
                 std::vector<char>& out);
// DrawPattern into `buffer` and the frame record pointing at it.
KoCloudRTCVideoFrame PatternFrame(const std::string& userId, int streamType, uint32_t frame, int width, int height,
                                  std::vector<char>& buffer);

} // namespace kortc
