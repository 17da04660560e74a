#include "KoRTCWebRtc/linkstats.h"

#include <algorithm>
#include <cmath>

namespace kortc::webrtc {

double KbpsBetween(uint64_t bytesBefore, uint64_t bytesNow, double seconds)
{
    if (seconds <= 0 || bytesNow < bytesBefore)
        return 0;
    return double(bytesNow - bytesBefore) * 8.0 / 1000.0 / seconds;
}

void InterarrivalJitter::Add(int64_t arrivalUs, uint32_t rtpTimestamp)
{
    if (m_rate <= 0)
        return;
    const int32_t sentTicks = int32_t(rtpTimestamp - m_lastTimestamp);
    const int64_t sentUs = int64_t(sentTicks) * 1000000 / m_rate;
    const int64_t arrivedUs = arrivalUs - m_lastArrivalUs;
    const bool restart = !m_have || sentUs > kRestartUs || sentUs < -kRestartUs || arrivedUs > kRestartUs
        || arrivedUs < -kRestartUs;
    m_have = true;
    m_lastArrivalUs = arrivalUs;
    m_lastTimestamp = rtpTimestamp;
    if (restart)
        return;
    const double d = std::abs(double(arrivedUs) * m_rate / 1e6 - double(sentTicks));
    m_ticks += (d - m_ticks) / 16.0;
}

void LateArrivals::set(uint16_t seq, Fate fate)
{
    m_slots[seq % kWindow] = Slot{seq, fate};
}

void LateArrivals::Passed(uint16_t seq, bool handedOn)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_any) {
        const int16_t ahead = int16_t(uint16_t(seq - m_newest));
        if (ahead <= 0) {
            // A notice for a packet behind the newest: the buffer has let it go.
            if (m_slots[seq % kWindow].seq != seq || m_slots[seq % kWindow].fate == Fate::None)
                set(seq, handedOn ? Fate::HandedOn : Fate::Lost);
            return;
        }
        // Only the last window's worth is kept; a longer jump is a restart.
        if (ahead < kWindow)
            for (uint16_t s = uint16_t(m_newest + 1); s != seq; ++s)
                set(s, Fate::Lost);
    }
    set(seq, handedOn ? Fate::HandedOn : Fate::Lost);
    m_newest = seq;
    m_any = true;
}

bool LateArrivals::Arrived(uint16_t seq)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_any || int16_t(uint16_t(seq - m_newest)) > 0)
        return false; // still in time
    Slot& slot = m_slots[seq % kWindow];
    if (slot.seq != seq || slot.fate != Fate::Lost)
        return false; // a copy of one handed on, counted already, or too old to tell
    slot.fate = Fate::CameLate;
    m_late++;
    return true;
}

uint64_t LateArrivals::Count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_late;
}

void SumUp(LinkStats& s)
{
    uint64_t expected = 0, missed = 0, lost = 0;
    s.receiveKbps = 0;
    s.jitterMs = 0;
    s.framesReceived = s.framesDecoded = s.framesDropped = 0;
    double audioDelay = -1, worstDelay = 0;
    for (auto& r : s.received) {
        const uint64_t due = r.recentReceived + r.recentLost;
        r.lossBeforeRepairPct = due ? 100.0 * double(r.recentMissed) / double(due) : 0;
        r.lossAfterRepairPct = due ? 100.0 * double(r.recentLost) / double(due) : 0;
        expected += due;
        missed += r.recentMissed;
        lost += r.recentLost;
        s.receiveKbps += r.kbps;
        s.jitterMs = std::max(s.jitterMs, r.jitterMs);
        s.framesReceived += r.framesReceived;
        s.framesDecoded += r.framesDecoded;
        s.framesDropped += r.framesDropped;
        worstDelay = std::max(worstDelay, r.jitterBufferDelayMs);
        if (r.kind == StreamKind::Audio)
            audioDelay = r.jitterBufferDelayMs;
    }
    s.lossBeforeRepairPct = expected ? 100.0 * double(missed) / double(expected) : 0;
    s.lossAfterRepairPct = expected ? 100.0 * double(lost) / double(expected) : 0;
    s.jitterBufferDelayMs = audioDelay >= 0 ? audioDelay : worstDelay;
    s.sendKbps = 0;
    s.remoteLossPct = 0;
    for (const auto& t : s.sent) {
        s.sendKbps += t.kbps;
        s.remoteLossPct = std::max(s.remoteLossPct, t.remoteLossPct);
    }
}

} // namespace kortc::webrtc
