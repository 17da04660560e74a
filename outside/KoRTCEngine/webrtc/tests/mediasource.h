#pragma once

// Encoded media for the link tests, made with the engine's own codecs: a
// moving VP8 picture whose top row of blocks carries the frame number
// (its low 16 bits), and an
// Opus tone.

#include "audiocodec.h"
#include "videocodec.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kortc::webrtc::test {

class VideoSource final {
public:
    bool Open(int width, int height, int fps, int kbps, std::string* error = nullptr);
    // Reopens the encoder at another size or rate (a key frame follows).
    bool Reconfigure(int width, int height, int fps, int kbps);
    // Another bitrate from the next picture on (no key frame).
    void SetKbps(int kbps)
    {
        m_kbps = kbps;
        m_encoder.SetBitrate(kbps);
    }
    // The next picture, encoded; false on a codec error.
    bool Next(std::vector<EncodedVideo>& out);
    void RequestKeyFrame() { m_encoder.RequestKeyFrame(); }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Fps() const { return m_fps; }
    int Kbps() const { return m_kbps; }
    uint32_t Count() const { return m_count; }

private:
    VideoEncoder m_encoder;
    int m_width = 0, m_height = 0, m_fps = 0, m_kbps = 0;
    uint32_t m_count = 0;
};

// The frame number (low 16 bits) the source wrote into a decoded picture.
uint32_t FrameNumber(const I420Picture& picture);
// Draws the source's picture number `n` at the picture's size.
void DrawPicture(I420Picture& picture, uint32_t n);
// PSNR (dB) of a decoded picture's 16x16 luma block means against what the
// source drew for the number it carries; -1 when it is too small to carry one.
double PsnrAgainstSource(const I420Picture& decoded);

class ToneSource final {
public:
    bool Open(std::string* error = nullptr);
    bool Next(std::vector<uint8_t>& packet);

private:
    AudioEncoder m_encoder;
    uint64_t m_sample = 0;
};

} // namespace kortc::webrtc::test
