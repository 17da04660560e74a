#pragma once
// Pictures for the receiving streams' tests: encoded in a row, as a
// member's camera sends them.

#include "videocodec.h"

#include <cstdint>
#include <vector>

namespace kortc::test {

// `count` pictures of `width` x 96 encoded in a row (the first a key frame),
// the n-th captured at `firstUs` + n * 40 ms.
inline std::vector<EncodedVideo> EncodedPictures(int count, int width, int64_t firstUs)
{
    VideoEncoder encoder;
    std::vector<EncodedVideo> out;
    if (!encoder.Open(width, 96, 25, 300))
        return out;
    for (int n = 0; n < count; ++n) {
        I420Picture p;
        p.Allocate(width, 96);
        for (size_t i = 0; i < p.data.size(); ++i)
            p.data[i] = uint8_t((i * 3 + size_t(n) * 11) & 0xff);
        p.captureUs = firstUs + n * 40000;
        std::vector<EncodedVideo> frames;
        if (!encoder.Encode(p, frames))
            return {};
        for (EncodedVideo& e : frames) {
            e.captureUs = p.captureUs;
            out.push_back(std::move(e));
        }
    }
    return out;
}

} // namespace kortc::test
