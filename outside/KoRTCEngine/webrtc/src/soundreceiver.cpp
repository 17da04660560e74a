/*
 * Decodes Opus frames to 48 kHz mono PCM, appended to the caller's buffer after filling up to
 * kMaxFill missing frames. Open must succeed before Take decodes, and m_nextTs carries the
 * expected timestamp between calls.
 */
#include "KoRTCWebRtc/soundreceiver.h"

#include <opus/opus.h>

#include <algorithm>

namespace kortc::webrtc {

SoundReceiver::~SoundReceiver()
{
    if (m_dec)
        opus_decoder_destroy(m_dec);
}

bool SoundReceiver::Open(std::string* error)
{
    int rc = OPUS_OK;
    m_dec = opus_decoder_create(48000, 1, &rc);
    if (!m_dec || rc != OPUS_OK) {
        m_dec = nullptr;
        if (error)
            *error = std::string("Opus decoder did not open: ") + opus_strerror(rc);
        return false;
    }
    return true;
}

void SoundReceiver::conceal(std::vector<int16_t>& pcm)
{
    const size_t at = pcm.size();
    pcm.resize(at + kFrame);
    if (opus_decode(m_dec, nullptr, 0, pcm.data() + at, kFrame, 0) != kFrame)
        std::fill(pcm.begin() + long(at), pcm.end(), int16_t(0));
    m_concealed++;
}

bool SoundReceiver::Take(const ReceivedFrame& frame, std::vector<int16_t>& pcm)
{
    if (!m_dec || frame.data.empty())
        return false;
    // Frames the timestamps say are missing: lost packets, or a DTX pause.
    int missing = std::max(0, frame.lostBefore);
    if (m_started) {
        // Read as signed, the difference survives timestamp wrap, and a late or repeated frame
        // adds no fill.
        const int32_t gap = int32_t(frame.rtpTimestamp - m_nextTs) / kFrame;
        missing = std::max(missing, gap > 0 ? gap : 0);
    }
    missing = std::min(missing, kMaxFill);
    for (int i = 0; i < missing; ++i) {
        const bool last = i == missing - 1;
        // A packet's in-band FEC covers only the frame just before it, so only the last gap slot
        // tries it, and only when loss was reported.
        if (last && frame.lostBefore > 0) {
            const size_t at = pcm.size();
            pcm.resize(at + kFrame);
            if (opus_decode(m_dec, frame.data.data(), opus_int32(frame.data.size()), pcm.data() + at, kFrame, 1) == kFrame) {
                m_fec++;
                continue;
            }
            pcm.resize(at);
        }
        conceal(pcm);
    }
    m_started = true;
    m_nextTs = frame.rtpTimestamp + kFrame;
    const size_t at = pcm.size();
    pcm.resize(at + kFrame);
    if (opus_decode(m_dec, frame.data.data(), opus_int32(frame.data.size()), pcm.data() + at, kFrame, 0) != kFrame) {
        // The failed output gives way to one concealed frame, so pcm still grows by kFrame
        // although the result is false.
        pcm.resize(at);
        conceal(pcm);
        return false;
    }
    return true;
}

} // namespace kortc::webrtc
