#include "soundreceivestream.h"

#include <algorithm>

namespace kortc {

uint64_t SoundReceiveStream::Put(uint32_t sequence, int64_t captureUs, std::vector<uint8_t> payload,
                                 int64_t clockOffsetUs, int64_t nowUs)
{
    std::lock_guard<std::mutex> lock(m_mu);
    m_clockOffsetUs = clockOffsetUs;
    uint64_t lost = 0;
    // Ahead by less than half the number space: a newer packet (across a wrap too).
    const uint32_t ahead = sequence - m_highest;
    if (!m_started || (ahead != 0 && ahead < 0x80000000u)) {
        if (m_started)
            lost = ahead - 1;
        m_highest = sequence;
        m_started = true;
    }
    ++m_counts.packets;
    m_counts.lost += lost;
    m_buffer.Put(sequence, captureUs, std::move(payload), nowUs);
    return lost;
}

AudioJitterBuffer::Frame SoundReceiveStream::Take(int64_t nowUs, int64_t heardAfterUs)
{
    std::lock_guard<std::mutex> lock(m_mu);
    m_playedUs = nowUs;
    m_heardAfterUs = std::max<int64_t>(heardAfterUs, 0);
    ++m_counts.frames;
    return m_buffer.Get(nowUs);
}

int64_t SoundReceiveStream::Clock(int64_t nowUs) const
{
    std::lock_guard<std::mutex> lock(m_mu);
    const int64_t at = m_buffer.PlayoutCaptureUs();
    if (at < 0 || m_playedUs < 0 || nowUs - m_playedUs >= kClockFreshUs)
        return -1;
    // The frame taken last plays from its take on: the clock goes on
    // through it (standing still on its start, it put the pictures shown
    // by it up to a frame behind the sound heard).
    // Sound a speaker still holds is not heard yet: the pictures wait for it.
    return at + m_clockOffsetUs + std::clamp<int64_t>(nowUs - m_playedUs, 0, AudioJitterBuffer::kFrameUs) -
           m_heardAfterUs;
}

int SoundReceiveStream::DelayMs() const
{
    std::lock_guard<std::mutex> lock(m_mu);
    return int((m_buffer.TargetDelayUs() + m_buffer.HoldUs()) / 1000);
}

void SoundReceiveStream::SetHoldUs(int64_t holdUs)
{
    std::lock_guard<std::mutex> lock(m_mu);
    m_buffer.SetHoldUs(holdUs);
}

SoundReceiveStream::Counts SoundReceiveStream::Totals() const
{
    std::lock_guard<std::mutex> lock(m_mu);
    return m_counts;
}

} // namespace kortc
