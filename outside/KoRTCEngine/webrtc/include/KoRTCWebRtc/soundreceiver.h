#pragma once

// The sound frames a link hands out, turned into 20 ms of 48 kHz mono PCM
// each with the engine's codec (Opus), no frame left out: a packet lost just
// before one that came is rebuilt from the in-band FEC that one carries
// (earlier ones of a longer loss are concealed), and a pause the sender left
// out (DTX) is concealed, which fades into the codec's comfort noise.

#include "KoRTCWebRtc/peerlink.h"

#include <cstdint>
#include <string>
#include <vector>

struct OpusDecoder;

namespace kortc::webrtc {

class SoundReceiver final {
public:
    static constexpr int kFrame = 960;     // 20 ms at 48 kHz
    static constexpr int kMaxFill = 50;    // frames made up at most before one packet (1 s)

    SoundReceiver() = default;
    ~SoundReceiver();
    SoundReceiver(const SoundReceiver&) = delete;
    SoundReceiver& operator=(const SoundReceiver&) = delete;

    bool Open(std::string* error = nullptr);
    // Appends the frames missing before this packet, then its own. False
    // when the packet does not decode (its frame is concealed instead).
    bool Take(const ReceivedFrame& frame, std::vector<int16_t>& pcm);

    uint64_t RecoveredByFec() const { return m_fec; }
    uint64_t Concealed() const { return m_concealed; }

private:
    void conceal(std::vector<int16_t>& pcm);

    OpusDecoder* m_dec = nullptr;
    bool m_started = false;
    uint32_t m_nextTs = 0;
    uint64_t m_fec = 0;
    uint64_t m_concealed = 0;
};

} // namespace kortc::webrtc
