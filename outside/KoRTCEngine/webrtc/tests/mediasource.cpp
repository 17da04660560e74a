#include "mediasource.h"

#include <cmath>

namespace kortc::webrtc::test {

bool VideoSource::Open(int width, int height, int fps, int kbps, std::string* error)
{
    m_width = width;
    m_height = height;
    m_fps = fps;
    m_kbps = kbps;
    return m_encoder.Open(width, height, fps, kbps, error);
}

bool VideoSource::Reconfigure(int width, int height, int fps, int kbps)
{
    return Open(width, height, fps, kbps);
}

void DrawPicture(I420Picture& p, uint32_t n)
{
    const int w = p.width, h = p.height;
    // Moving bars with texture, so the encoder has real work at any rate.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.Y()[y * w + x] = uint8_t(((x + int(n) * 4) / 16 % 2) * 120 + ((x * 7 + y * 13 + int(n)) % 64));
    const size_t chroma = size_t(w / 2) * size_t(h / 2);
    for (size_t i = 0; i < chroma; ++i) {
        p.U()[i] = uint8_t(128 + (i + n) % 32);
        p.V()[i] = uint8_t(128 - (i + 2 * n) % 32);
    }
    // The low 16 bits of the number, one flat 16x16 block each (dark or
    // bright), which survive the codec at any rate.
    for (int b = 0; b < 16; ++b) {
        const uint8_t v = ((n >> b) & 1) ? 235 : 16;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                p.Y()[y * w + b * 16 + x] = v;
    }
}

bool VideoSource::Next(std::vector<EncodedVideo>& out)
{
    I420Picture p;
    p.Allocate(m_width, m_height);
    DrawPicture(p, m_count++);
    p.captureUs = 0;
    out.clear();
    return m_encoder.Encode(p, out);
}

double PsnrAgainstSource(const I420Picture& decoded)
{
    if (decoded.width < 256 || decoded.height < 32 || !decoded.Valid())
        return -1;
    // The pattern repeats every 64 pictures: the low bits name it whole.
    I420Picture want;
    want.Allocate(decoded.width, decoded.height);
    DrawPicture(want, FrameNumber(decoded));
    // Luma means of 16x16 blocks: a low rate blurs the texture but keeps
    // them, while a picture decoded on a missing or foreign packet moves
    // whole regions.
    const int bw = decoded.width / 16, bh = decoded.height / 16;
    double sum = 0;
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx) {
            double got = 0, drawn = 0;
            for (int y = by * 16; y < by * 16 + 16; ++y)
                for (int x = bx * 16; x < bx * 16 + 16; ++x) {
                    got += decoded.Y()[y * decoded.width + x];
                    drawn += want.Y()[y * want.width + x];
                }
            const double d = (got - drawn) / 256.0;
            sum += d * d;
        }
    const double mse = sum / double(bw * bh);
    return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

uint32_t FrameNumber(const I420Picture& p)
{
    uint32_t n = 0;
    for (int b = 0; b < 16; ++b)
        if (p.Y()[8 * p.width + b * 16 + 8] > 128)
            n |= 1u << b;
    return n;
}

bool ToneSource::Open(std::string* error)
{
    return m_encoder.Open(32000, error);
}

bool ToneSource::Next(std::vector<uint8_t>& packet)
{
    std::vector<int16_t> pcm(kAudioFrame);
    for (int i = 0; i < kAudioFrame; ++i, ++m_sample)
        pcm[size_t(i)] = int16_t(8000.0 * std::sin(2.0 * M_PI * 440.0 * double(m_sample) / kAudioRate));
    return m_encoder.Encode(pcm.data(), packet);
}

} // namespace kortc::webrtc::test
