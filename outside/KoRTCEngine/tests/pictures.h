#pragma once
// A member's pictures as the tests check them: kept from the render
// callback, compared with what the sender drew.

#include "KoRTCEngine/IKoCloudRTCEngine.h"
#include "engine.h"
#include "videocodec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kortc::test {

inline double Psnr(const uint8_t* a, const uint8_t* b, size_t size)
{
    double sum = 0;
    for (size_t i = 0; i < size; ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    const double mse = size ? sum / double(size) : 0;
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

inline double Psnr(const kortc::I420Picture& a, const kortc::I420Picture& b)
{
    if (a.width != b.width || a.height != b.height || a.data.size() != b.data.size() || a.data.empty())
        return 0;
    return Psnr(a.data.data(), b.data.data(), a.data.size());
}

// A member's decoded pictures, kept for checking after the run.
class KeptFrames final : public IKoCloudRTCVideoRenderCallback {
public:
    struct Kept {
        kortc::I420Picture picture;
        uint64_t captureMs = 0;
    };
    void OnRenderVideoFrame(const char*, TagKoCloudRTCStreamType, KoCloudRTCVideoFrame* frame) override
    {
        Kept k;
        k.captureMs = frame->timestamp;
        if (frame->videoFormat == KoPixel_I420) {
            k.picture.width = int(frame->width);
            k.picture.height = int(frame->height);
            k.picture.data.assign(reinterpret_cast<const uint8_t*>(frame->data),
                                  reinterpret_cast<const uint8_t*>(frame->data) + frame->length);
        }
        std::lock_guard<std::mutex> lock(mu);
        kept.push_back(std::move(k));
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mu);
        return kept.size();
    }
    std::vector<Kept> Take()
    {
        std::lock_guard<std::mutex> lock(mu);
        return std::move(kept);
    }

private:
    std::mutex mu;
    std::vector<Kept> kept;
};

// Which of the sender's pictures (modulo the pattern's 64) a decoded one is,
// and how close: the sender draws at `width` x `height` and the picture may
// be the scaled small stream. The pattern is a diagonal ramp that moves four
// steps a picture and wraps every 256; a sparse grid of samples finds the
// nearest of the 64 candidates (one sample alone can sit on a wrap, where
// coding smears it), and it and its neighbours are drawn and compared whole
// (the grid's samples sit at one place in each coded block, so a coarse
// picture can lean a step or two).
struct Identified {
    uint32_t frame = 0;
    double psnr = 0;
};
inline Identified Identify(const std::string& user, const kortc::I420Picture& got, int width, int height)
{
    Identified best;
    if (got.width <= 0 || got.height <= 0 || got.data.size() != kortc::I420Picture::Size(got.width, got.height))
        return best;
    const uint32_t key = kortc::Engine::PatternKey(user, 0);
    std::array<uint64_t, 64> distance{};
    for (int gy = 3; gy < got.height; gy += 16) {
        for (int gx = 5; gx < got.width; gx += 16) {
            const int sample = got.data[size_t(gy) * size_t(got.width) + size_t(gx)];
            const uint32_t at = uint32_t(gx * width / got.width + gy * height / got.height) + key;
            for (uint32_t f = 0; f < 64; ++f) {
                const int d = std::abs(sample - int((at + f * 4) & 0xff));
                distance[f] += uint64_t(std::min(d, 256 - d));
            }
        }
    }
    const uint32_t nearest = uint32_t(std::min_element(distance.begin(), distance.end()) - distance.begin());
    std::vector<char> drawn;
    for (uint32_t f = nearest + 64 - 3; f <= nearest + 64 + 3; ++f) {
        kortc::Engine::DrawPattern(user, 0, f % 64, width, height, drawn);
        kortc::I420Picture want;
        want.width = width;
        want.height = height;
        want.data.assign(drawn.begin(), drawn.end());
        if (got.width != width && !kortc::ScaleI420(kortc::I420Picture(want), got.width, got.height, want))
            continue;
        const double psnr = Psnr(got, want);
        if (psnr > best.psnr)
            best = {f % 64, psnr};
    }
    return best;
}

} // namespace kortc::test
