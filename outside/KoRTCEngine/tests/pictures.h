#pragma once
// A member's pictures as the tests check them: kept from the render
// callback, compared with what the sender drew.

#include "KoRTCEngine/IKoCloudRTCEngine.h"
#include "cameraclip.h"
#include "engine.h"
#include "pattern.h"
#include "videocodec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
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
// The grid's nearest candidate alone (64: not a picture), cheap enough for
// every picture a stream shows.
inline uint32_t PatternNumber(const std::string& user, const kortc::I420Picture& got, int width, int height)
{
    if (got.width <= 0 || got.height <= 0 || got.data.size() != kortc::I420Picture::Size(got.width, got.height))
        return 64;
    const uint32_t key = kortc::PatternKey(user, 0);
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
    return uint32_t(std::min_element(distance.begin(), distance.end()) - distance.begin());
}
inline Identified Identify(const std::string& user, const kortc::I420Picture& got, int width, int height)
{
    Identified best;
    const uint32_t nearest = PatternNumber(user, got, width, height);
    if (nearest >= 64)
        return best;
    std::vector<char> drawn;
    for (uint32_t f = nearest + 64 - 3; f <= nearest + 64 + 3; ++f) {
        kortc::DrawPattern(user, 0, f % 64, width, height, drawn);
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

// PSNR over the whole picture but a corner (its luma rectangle; the chroma's
// is half of it).
inline double PsnrOutside(const kortc::I420Picture& a, const kortc::I420Picture& b, const kortc::ClipRect& corner)
{
    if (a.width != b.width || a.height != b.height || !a.Valid() || !b.Valid())
        return 0;
    double sum = 0;
    size_t count = 0;
    auto plane = [&](const uint8_t* pa, const uint8_t* pb, int w, int h, int cx0, int cy0, int cx1, int cy1) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (x >= cx0 && x < cx1 && y >= cy0 && y < cy1)
                    continue;
                const double d = double(pa[size_t(y) * size_t(w) + size_t(x)]) - double(pb[size_t(y) * size_t(w) + size_t(x)]);
                sum += d * d;
                ++count;
            }
    };
    const int x1 = corner.x + corner.width, y1 = corner.y + corner.height;
    plane(a.Y(), b.Y(), a.width, a.height, corner.x, corner.y, x1, y1);
    plane(a.U(), b.U(), a.width / 2, a.height / 2, corner.x / 2, corner.y / 2, (x1 + 1) / 2, (y1 + 1) / 2);
    plane(a.V(), b.V(), a.width / 2, a.height / 2, corner.x / 2, corner.y / 2, (x1 + 1) / 2, (y1 + 1) / 2);
    if (!count)
        return 0;
    const double mse = sum / double(count);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// A picture of the camera-like clip drawn at `width` x `height` as got
// (maybe scaled), against picture `number` drawn again, the stamp's corner
// left out.
inline double ClipPsnr(const kortc::I420Picture& got, uint32_t number, int width, int height)
{
    std::vector<char> drawn;
    kortc::DrawCameraClip(number, width, height, drawn);
    kortc::I420Picture want;
    want.width = width;
    want.height = height;
    want.data.assign(drawn.begin(), drawn.end());
    if (got.width != width || got.height != height) {
        if (!kortc::ScaleI420(kortc::I420Picture(want), got.width, got.height, want))
            return 0;
    }
    const kortc::ClipRect stamp = kortc::CameraClipStamp(width, height);
    // Scaled into the picture as got, with a rim the scaler smears.
    kortc::ClipRect corner;
    corner.width = int(int64_t(stamp.x + stamp.width) * got.width / width) + 2;
    corner.height = int(int64_t(stamp.y + stamp.height) * got.height / height) + 2;
    return PsnrOutside(got, want, corner);
}

// Which picture of the camera-like clip a decoded one is, by the number
// stamped in its corner (its low 16 bits, placed nearest `after`, the last
// one found, when there is one). Where the stamp cannot be read, the
// pictures after `after` are drawn and the closest taken; with no `after`
// the picture is not identified (psnr 0).
inline Identified IdentifyClip(const kortc::I420Picture& got, int width, int height, int64_t after = -1)
{
    Identified best;
    if (got.width <= 0 || got.height <= 0 || got.data.size() != kortc::I420Picture::Size(got.width, got.height))
        return best;
    const int stamped = kortc::ReadCameraClipStamp(got.data.data(), got.width, got.height, width, height);
    if (stamped >= 0) {
        uint32_t number = uint32_t(stamped);
        if (after >= 0) {
            // The number in full: the one with these low bits nearest the last.
            const int64_t base = (after & ~int64_t(0xffff)) + stamped;
            int64_t nearest = base;
            for (const int64_t c : {base - 0x10000, base + 0x10000})
                if (c >= 0 && std::llabs(c - after) < std::llabs(nearest - after))
                    nearest = c;
            number = uint32_t(nearest);
        }
        return {number, ClipPsnr(got, number, width, height)};
    }
    if (after < 0)
        return best;
    for (int64_t n = after + 1; n <= after + 8; ++n) {
        const double psnr = ClipPsnr(got, uint32_t(n), width, height);
        if (psnr > best.psnr)
            best = {uint32_t(n), psnr};
    }
    return best;
}

} // namespace kortc::test
