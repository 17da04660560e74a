#include "soundsendstream.h"

namespace kortc {

SoundSendStream::SoundSendStream(int bitsPerSecond, int errorCode, SoundError error, int nice, WireSize wireSize)
    : m_encoder(bitsPerSecond, errorCode)
    , m_error(std::move(error))
    , m_wireSize(std::move(wireSize))
{
    // Sound is due every 20 ms: the share of the processor its owner asks for.
    m_worker.Start("kortc-soundout", nice, [this](Frame& frame) { Encode(frame); });
}

SoundSendStream::~SoundSendStream() { Stop(); }

void SoundSendStream::Send(const int16_t* samples, int64_t captureUs, Sink sink)
{
    Frame frame;
    frame.samples.assign(samples, samples + kSoundFrame);
    frame.captureUs = captureUs;
    frame.sink = std::move(sink);
    // Held across the trim and the hand-over, so that two feeders never
    // leave more than kMaxWaiting between them.
    std::lock_guard<std::mutex> lock(m_mu);
    const size_t dropped = m_worker.DropOldest(kMaxWaiting - 1).size();
    m_counts.dropped += dropped;
    if (m_worker.Post(std::move(frame)))
        ++m_counts.frames;
}

void SoundSendStream::Drain() { m_worker.Drain(); }

void SoundSendStream::Stop() { m_worker.Stop(); }

SoundSendStream::Counts SoundSendStream::Totals() const
{
    std::lock_guard<std::mutex> lock(m_mu);
    return m_counts;
}

void SoundSendStream::Encode(Frame& frame)
{
    // The packet's time is its sound's, which the codec's look-ahead puts
    // behind the frame's.
    if (!m_encoder.Encode(frame.samples.data(), m_packet, m_error) || !frame.sink ||
        !frame.sink(m_packet, frame.captureUs - m_encoder.DelayUs()))
        return;
    std::lock_guard<std::mutex> lock(m_mu);
    ++m_counts.packets;
    m_counts.bytes += m_packet.size();
    m_counts.wireBytes += m_wireSize ? m_wireSize(m_packet.size()) : m_packet.size();
}

} // namespace kortc
