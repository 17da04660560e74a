#pragma once

// A subscription's first key frame, and when the repair path starts to
// work. The SFU keeps no packet for resending until it has measured a
// stream's round trip, which takes its first sender report (one to two
// seconds after the handshake, and another second each time one is lost):
// a key frame sent before then comes whole only when none of its dozen or
// more packets is lost. The first repaired packet of a stream says the SFU
// now keeps them; a stream that has shown no key frame a little after it
// (the one under repair then may still come whole) asks for one, once,
// rather than at its next regular request. Any thread.

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace kortc::webrtc {

class FirstKeyAfterRepair final {
public:
    // How long after the first repair a key frame being repaired then has
    // to come out of the jitter buffer.
    static constexpr int64_t kSettleUs = 300000;

    // A key frame of `ssrc` was handed out.
    void KeyFrame(uint32_t ssrc);
    // A repaired packet of `ssrc` came at `nowUs`.
    void Repaired(uint32_t ssrc, int64_t nowUs);
    // The streams to ask a key frame of at `nowUs`, each once.
    std::vector<uint32_t> Due(int64_t nowUs);

private:
    struct Stream {
        bool keyed = false;
        bool asked = false;
        int64_t repairedUs = -1; // the first repair's arrival
    };
    std::mutex m_mutex;
    std::map<uint32_t, Stream> m_streams;
};

} // namespace kortc::webrtc
