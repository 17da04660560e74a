#pragma once
// The render callbacks' record of an I420 picture lying in `data`.

#include "KoRTCEngine/IKoCloudRTCEngine.h"

#include <cstddef>
#include <cstdint>

namespace kortc {

inline KoCloudRTCVideoFrame I420Frame(char* data, size_t length, int width, int height, uint64_t timestamp)
{
    KoCloudRTCVideoFrame f{};
    f.videoFormat = KoPixel_I420;
    f.data = data;
    f.length = uint32_t(length);
    f.width = uint32_t(width);
    f.height = uint32_t(height);
    f.timestamp = timestamp;
    return f;
}

} // namespace kortc
