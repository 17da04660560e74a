#pragma once

// At most one key frame a second per sent stream, whoever asks: the SFU's
// requests, the receivers' word through the cloud and a new subscription's
// all come here. On a link that gave way every loss asked for one, each key
// frame (several times a picture's size) overfilled the link's queue, the
// next losses asked again, and the stream went from key frame to key frame.

#include <cstdint>

namespace kortc {

class KeyFrameGate final {
public:
    static constexpr int64_t kIntervalUs = 1000000;

    // A key frame was asked for; it goes once the interval allows.
    void Ask() { m_asked = true; }
    // Before a picture is encoded: whether it is to be a key frame.
    bool Due(int64_t nowUs)
    {
        if (!m_asked || (m_lastUs >= 0 && nowUs - m_lastUs < kIntervalUs))
            return false;
        m_asked = false;
        return true;
    }
    // A key frame left the encoder (asked for or not: a new encoder starts with one).
    void Sent(int64_t nowUs)
    {
        m_lastUs = nowUs;
    }

private:
    bool m_asked = false;
    int64_t m_lastUs = -1;
};

} // namespace kortc
