#include "KoRTCRoad/cameraline.h"

namespace kortc::road {

PictureSize Vp8KeyFrameSize(const uint8_t* data, size_t size)
{
    // The frame tag (bit 0 clear on a key frame), then the start code and
    // the 14-bit width and height, little-endian.
    if (!data || size < 10 || (data[0] & 1) != 0 || data[3] != 0x9d || data[4] != 0x01 || data[5] != 0x2a)
        return {};
    PictureSize s;
    s.width = (data[6] | data[7] << 8) & 0x3fff;
    s.height = (data[8] | data[9] << 8) & 0x3fff;
    return s;
}

void CameraLine::SwitchAsked(int64_t nowMs)
{
    // Asked again before the last one's key frame came: this one may go back
    // to the stream the line carried, whose size then tells nothing.
    m_old = m_awaiting ? PictureSize{} : m_carried;
    m_awaiting = true;
    m_new = m_answered = false;
    m_askedMs = nowMs;
}

void CameraLine::SwitchRefused()
{
    m_old = {};
    m_new = false;
}

void CameraLine::SwitchAnswered()
{
    m_new = false;
    m_answered = true;
}

CameraLine::Taken CameraLine::Take(bool keyFrame, const uint8_t* data, size_t size, int64_t nowMs)
{
    if (!keyFrame)
        return m_awaiting ? Taken::No : m_new ? Taken::NewStream : Taken::Yes;
    const PictureSize got = Vp8KeyFrameSize(data, size);
    Taken taken = m_new && !m_awaiting ? Taken::NewStream : Taken::Yes;
    if (m_awaiting) {
        if (m_old.known() && got == m_old && nowMs - m_askedMs < kSameSizeMs)
            return Taken::No;
        if (m_old.known() && got.known() && !(got == m_old)) {
            taken = Taken::NewStream;
            m_new = !m_answered;
        }
        m_awaiting = false;
    }
    if (got.known())
        m_carried = got;
    return taken;
}

} // namespace kortc::road
