#pragma once

// The engine's audio codec: Opus at 48 kHz, mono, 20 ms frames, with the
// codec's loss concealment for packets that never arrive.

#include <cstdint>
#include <string>
#include <vector>

struct OpusEncoder;
struct OpusDecoder;

namespace kortc {

constexpr int kAudioRate = 48000;
constexpr int kAudioFrame = 960; // 20 ms

class AudioEncoder final {
public:
    AudioEncoder() = default;
    ~AudioEncoder();
    AudioEncoder(const AudioEncoder&) = delete;
    AudioEncoder& operator=(const AudioEncoder&) = delete;

    bool Open(int bitrate = 32000, std::string* error = nullptr);
    // One frame of kAudioFrame samples; false on a codec error.
    bool Encode(const int16_t* pcm, std::vector<uint8_t>& packet, std::string* error = nullptr);
    // How far the decoded sound lies behind what went in (the codec's
    // look-ahead); 0 while not open.
    int64_t DelayUs() const;
    void Close();

private:
    OpusEncoder* m_enc = nullptr;
};

class AudioDecoder final {
public:
    AudioDecoder() = default;
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    bool Open(std::string* error = nullptr);
    // Decodes one packet into kAudioFrame samples; false on a corrupt packet
    // (then `pcm` holds the concealment of the frame).
    bool Decode(const uint8_t* data, size_t size, std::vector<int16_t>& pcm, std::string* error = nullptr);
    // The frame of a packet that never arrived, from the codec's concealment.
    bool Conceal(std::vector<int16_t>& pcm);
    // The frame of a packet that never arrived, from the in-band FEC the
    // packet after it carries; concealed when that packet holds none.
    bool Recover(const uint8_t* nextPacket, size_t size, std::vector<int16_t>& pcm);
    void Close();

private:
    OpusDecoder* m_dec = nullptr;
};

} // namespace kortc
