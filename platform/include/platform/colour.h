#pragma once

// The one colour matrix and range of the system's pictures: BT.709 with
// limited ("video") range, Y 16-235 and U, V 16-240 for 8 bits. Every
// converter between RGB and YUV (the screen and window grab, cameras, the
// video tiles' shaders, the players) takes its coefficients from here, so a
// picture keeps its colours from capture to tile. Header only, no Qt.

#include <cstdint>

namespace platform::colour {

// Luma weights of red and blue; green's is the rest.
inline constexpr double kKr = 0.2126;
inline constexpr double kKb = 0.0722;
inline constexpr double kKg = 1.0 - kKr - kKb;

// Limited range, 8 bits.
inline constexpr int kYBlack = 16;
inline constexpr int kYRange = 219; // 16..235
inline constexpr int kCZero = 128;
inline constexpr int kCRange = 224; // 16..240

// FFmpeg's and swscale's names of this matrix (AVCOL_SPC_BT709, SWS_CS_ITU709)
// and of limited range (AVCOL_RANGE_MPEG); the numbers are those headers'.
inline constexpr int kFfmpegColorspace = 1;
inline constexpr int kFfmpegLimitedRange = 1;

namespace detail {
constexpr int32_t Fixed(double v) { return int32_t(v * 65536.0 + (v < 0 ? -0.5 : 0.5)); }
constexpr uint8_t Clamp8(int32_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }
} // namespace detail

// RGB to YUV in 16.16 fixed point, for 8-bit samples.
inline constexpr int32_t kYR = detail::Fixed(kKr * kYRange / 255.0);
inline constexpr int32_t kYG = detail::Fixed(kKg * kYRange / 255.0);
inline constexpr int32_t kYB = detail::Fixed(kKb * kYRange / 255.0);
inline constexpr int32_t kUR = detail::Fixed(-kKr / (2.0 * (1.0 - kKb)) * kCRange / 255.0);
inline constexpr int32_t kUG = detail::Fixed(-kKg / (2.0 * (1.0 - kKb)) * kCRange / 255.0);
inline constexpr int32_t kUB = -kUR - kUG; // a grey has no colour
inline constexpr int32_t kVG = detail::Fixed(-kKg / (2.0 * (1.0 - kKr)) * kCRange / 255.0);
inline constexpr int32_t kVB = detail::Fixed(-kKb / (2.0 * (1.0 - kKr)) * kCRange / 255.0);
inline constexpr int32_t kVR = -kVG - kVB;

inline constexpr uint8_t RgbToY(int r, int g, int b)
{
    return detail::Clamp8(kYBlack + ((kYR * r + kYG * g + kYB * b + 32768) >> 16));
}
inline constexpr uint8_t RgbToU(int r, int g, int b)
{
    return detail::Clamp8(kCZero + ((kUR * r + kUG * g + kUB * b + 32768) >> 16));
}
inline constexpr uint8_t RgbToV(int r, int g, int b)
{
    return detail::Clamp8(kCZero + ((kVR * r + kVG * g + kVB * b + 32768) >> 16));
}

// YUV (0..1 samples of the limited range as a texture holds them) to RGB:
// R = a(Y - 16/255) + b(V - 0.5), and so on. The shaders' matrix.
inline constexpr double kYScale = 255.0 / kYRange;
inline constexpr double kRV = 2.0 * (1.0 - kKr) * 255.0 / kCRange;
inline constexpr double kGU = -2.0 * (1.0 - kKb) * kKb / kKg * 255.0 / kCRange;
inline constexpr double kGV = -2.0 * (1.0 - kKr) * kKr / kKg * 255.0 / kCRange;
inline constexpr double kBU = 2.0 * (1.0 - kKb) * 255.0 / kCRange;

// The same for 8-bit samples.
inline constexpr void YuvToRgb(int y, int u, int v, uint8_t& r, uint8_t& g, uint8_t& b)
{
    const double l = kYScale * (y - kYBlack);
    const double cu = u - kCZero, cv = v - kCZero;
    r = detail::Clamp8(int32_t(l + kRV * cv + 0.5 + 256) - 256);
    g = detail::Clamp8(int32_t(l + kGU * cu + kGV * cv + 0.5 + 256) - 256);
    b = detail::Clamp8(int32_t(l + kBU * cu + 0.5 + 256) - 256);
}

} // namespace platform::colour
