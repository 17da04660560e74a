#pragma once
// What a subscription's camera line lets through while the SFU switches it
// between a member's big and small streams. The SFU sends either under the
// line's one SSRC and payload type, renumbered, so nothing in the packets
// names the stream: a key frame's size does. Once a switch is asked, frames
// wait for a key frame of the stream switched to; one of the size the line
// carried before is the old stream's (still on its way, or its key frame's
// second copy) and waits too. Taken under the new stream's name, it went to
// that stream's decoder, and the new stream's pictures after it were
// decoded onto the old stream's picture.

#include <cstddef>
#include <cstdint>

namespace kortc::road {

struct PictureSize {
    int width = 0, height = 0;
    bool known() const { return width > 0 && height > 0; }
    bool operator==(const PictureSize& o) const { return width == o.width && height == o.height; }
};

// The size a VP8 key frame gives; unknown for any other frame.
PictureSize Vp8KeyFrameSize(const uint8_t* data, size_t size);

class CameraLine final {
public:
    // Two streams of one size cannot be told apart: after this long a key
    // frame of the old size is taken as the new stream's.
    static constexpr int64_t kSameSizeMs = 4000;

    // A switch to another stream was asked.
    void SwitchAsked(int64_t nowMs);
    // The SFU refused it: the old stream goes on, from its next key frame.
    void SwitchRefused();
    // The SFU's answer came: the line goes by the stream it names.
    void SwitchAnswered();
    bool Awaiting() const { return m_awaiting; }
    enum class Taken {
        No,        // left out
        Yes,       // goes on to be decoded
        // Goes on as the stream switched to: a key frame ending the wait, of
        // another size than the old stream's, and each frame after it until
        // the SFU's answer comes. On a loaded machine the answer comes well
        // after the media; under the old stream's name those frames went to
        // its decoder, onto its last picture.
        NewStream,
    };
    Taken Take(bool keyFrame, const uint8_t* data, size_t size, int64_t nowMs);

private:
    bool m_awaiting = false;
    bool m_new = false; // the new stream's key frame came before the SFU's answer
    bool m_answered = false; // since the switch was asked
    PictureSize m_carried, m_old;
    int64_t m_askedMs = 0;
};

} // namespace kortc::road
