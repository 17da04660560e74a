/*
 * Draws a deterministic I420 picture: the same user, stream type, frame number and size give the
 * same bytes, so nothing is kept between calls. The key shifts the luma ramp and fills the two
 * flat chroma planes.
 */
#include "pattern.h"
#include "i420frame.h"

#include <cstring>

namespace kortc {

uint32_t PatternKey(const std::string& userId, int streamType)
{
    // FNV-1a over the id's bytes, relying on unsigned wrap. Stream type 0 leaves the hash as it
    // is.
    uint32_t h = 2166136261u;
    for (unsigned char c : userId)
        h = (h ^ c) * 16777619u;
    return h ^ uint32_t(streamType * 0x9e3779b9u);
}

void DrawPattern(const std::string& userId, int streamType, uint32_t frame, int width, int height,
                 std::vector<char>& out)
{
    const uint32_t key = PatternKey(userId, streamType);
    const size_t ySize = size_t(width) * size_t(height);
    out.resize(ySize + ySize / 2);
    for (int y = 0; y < height; ++y) {
        char* row = out.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x)
            row[x] = char((uint32_t(x + y) + frame * 4 + key) & 0xff);
    }
    std::memset(out.data() + ySize, char((key >> 8) & 0xff), ySize / 4);
    std::memset(out.data() + ySize + ySize / 4, char((key >> 16) & 0xff), ySize / 4);
    // Comes last, or the ramp would overwrite it. The ramp moves 4 levels a frame and repeats
    // every 64, so this number tells frame 1 from frame 65.
    std::memcpy(out.data(), &frame, sizeof(frame));
}

KoCloudRTCVideoFrame PatternFrame(const std::string& userId, int streamType, uint32_t frame, int width, int height,
                                  std::vector<char>& buffer)
{
    DrawPattern(userId, streamType, frame, width, height, buffer);
    return I420Frame(buffer.data(), buffer.size(), width, height, uint64_t(frame));
}

} // namespace kortc
