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

bool VideoSource::Next(std::vector<EncodedVideo>& out)
{
    I420Picture p;
    p.Allocate(m_width, m_height);
    const uint32_t n = m_count++;
    // Moving bars with texture, so the encoder has real work at any rate.
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x)
            p.Y()[y * m_width + x] = uint8_t(((x + int(n) * 4) / 16 % 2) * 120 + ((x * 7 + y * 13 + int(n)) % 64));
    const size_t chroma = size_t(m_width / 2) * size_t(m_height / 2);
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
                p.Y()[y * m_width + b * 16 + x] = v;
    }
    p.captureUs = 0;
    out.clear();
    return m_encoder.Encode(p, out);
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
