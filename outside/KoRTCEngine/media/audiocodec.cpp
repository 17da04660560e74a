/*
 * Wraps the Opus encoder and decoder so that callers deal in whole frames of kAudioFrame mono
 * samples. Open() has to succeed before Encode() or Decode() can. The decoder carries state from
 * frame to frame, so each frame of the stream takes one call, in order: Decode() for a packet that
 * came, Recover() or Conceal() for one that did not. Failures are returned as false, with a text
 * if the caller passed a string for it.
 */
#include "audiocodec.h"

#include <opus/opus.h>

namespace kortc {

namespace {

void setError(std::string* error, const char* what, int code)
{
    if (error)
        *error = std::string(what) + ": " + opus_strerror(code);
}

} // namespace

AudioEncoder::~AudioEncoder() { Close(); }

bool AudioEncoder::Open(int bitrate, std::string* error)
{
    Close();
    int rc = OPUS_OK;
    m_enc = opus_encoder_create(kAudioRate, 1, OPUS_APPLICATION_VOIP, &rc);
    if (!m_enc || rc != OPUS_OK) {
        m_enc = nullptr;
        setError(error, "Opus encoder did not open", rc);
        return false;
    }
    opus_encoder_ctl(m_enc, OPUS_SET_BITRATE(bitrate));
    // The receiver conceals lost packets; in-band recovery data helps it.
    opus_encoder_ctl(m_enc, OPUS_SET_INBAND_FEC(1));
    opus_encoder_ctl(m_enc, OPUS_SET_PACKET_LOSS_PERC(5));
    return true;
}

int64_t AudioEncoder::DelayUs() const
{
    opus_int32 samples = 0;
    if (!m_enc || opus_encoder_ctl(m_enc, OPUS_GET_LOOKAHEAD(&samples)) != OPUS_OK)
        return 0;
    // Widened to 64 bits before multiplying. A look-ahead of 312 samples gives 312 * 1000000 /
    // 48000 = 6500 microseconds.
    return int64_t(samples) * 1000000 / kAudioRate;
}

bool AudioEncoder::Encode(const int16_t* pcm, std::vector<uint8_t>& packet, std::string* error)
{
    if (!m_enc) {
        if (error)
            *error = "encoder not open";
        return false;
    }
    // Room for the largest packet accepted; it is cut to the encoded length below.
    packet.resize(1500);
    const opus_int32 n = opus_encode(m_enc, pcm, kAudioFrame, packet.data(), opus_int32(packet.size()));
    if (n < 0) {
        packet.clear();
        setError(error, "Opus encoding failed", n);
        return false;
    }
    packet.resize(size_t(n));
    return true;
}

void AudioEncoder::Close()
{
    if (m_enc)
        opus_encoder_destroy(m_enc);
    m_enc = nullptr;
}

AudioDecoder::~AudioDecoder() { Close(); }

bool AudioDecoder::Open(std::string* error)
{
    Close();
    int rc = OPUS_OK;
    m_dec = opus_decoder_create(kAudioRate, 1, &rc);
    if (!m_dec || rc != OPUS_OK) {
        m_dec = nullptr;
        setError(error, "Opus decoder did not open", rc);
        return false;
    }
    return true;
}

bool AudioDecoder::Decode(const uint8_t* data, size_t size, std::vector<int16_t>& pcm, std::string* error)
{
    if (!m_dec) {
        if (error)
            *error = "decoder not open";
        return false;
    }
    pcm.assign(kAudioFrame, 0);
    // Opus takes an empty packet for a lost one and would conceal it without an error, so it is
    // turned into a failure here.
    const int n = size == 0 ? OPUS_INVALID_PACKET
                            : opus_decode(m_dec, data, opus_int32(size), pcm.data(), kAudioFrame, 0);
    if (n == kAudioFrame)
        return true;
    // A packet of another frame length decodes without an error code, say to 480 samples, and is
    // reported as invalid.
    setError(error, "Opus decoding failed", n < 0 ? n : OPUS_INVALID_PACKET);
    Conceal(pcm);
    return false;
}

bool AudioDecoder::Conceal(std::vector<int16_t>& pcm)
{
    pcm.assign(kAudioFrame, 0);
    if (!m_dec)
        return false;
    return opus_decode(m_dec, nullptr, 0, pcm.data(), kAudioFrame, 0) == kAudioFrame;
}

// Call this before decoding `nextPacket` itself: the final argument 1 asks only for the lost
// frame's recovery data, and that packet's own frame still needs its Decode().
bool AudioDecoder::Recover(const uint8_t* nextPacket, size_t size, std::vector<int16_t>& pcm)
{
    if (!m_dec || !nextPacket || size == 0)
        return Conceal(pcm);
    pcm.assign(kAudioFrame, 0);
    // Without FEC data in the packet the decoder conceals by itself.
    if (opus_decode(m_dec, nextPacket, opus_int32(size), pcm.data(), kAudioFrame, 1) == kAudioFrame)
        return true;
    return Conceal(pcm);
}

void AudioDecoder::Close()
{
    if (m_dec)
        opus_decoder_destroy(m_dec);
    m_dec = nullptr;
}

} // namespace kortc
