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

LateArrivals::Slot& LateArrivals::slot(uint16_t seq)
{
    Slot& s = m_slots[seq % kWindow];
    if (s.seq != seq) {
        if (s.fate == Fate::SkippedCame)
            m_tally.untoldCame--; // a window behind: no notice will come for it now
        s = Slot{seq, Fate::None};
    }
    return s;
}

// The buffer let this packet's turn end: handed on, or told lost.
void LateArrivals::told(uint16_t seq, bool handedOn)
{
    Slot& s = slot(seq);
    if (handedOn) {
        if (s.fate == Fate::SkippedCame)
            m_tally.untoldCame--;
        if (s.fate != Fate::CameLate && s.fate != Fate::Lost)
            s.fate = Fate::HandedOn;
        return;
    }
    switch (s.fate) {
    case Fate::None:
    case Fate::Skipped:
        s.fate = Fate::Lost;
        m_tally.told++;
        break;
    case Fate::SkippedCame:
        m_tally.untoldCame--;
        [[fallthrough]];
    case Fate::Held: // came while the buffer was giving up on it
        s.fate = Fate::CameLate;
        m_tally.told++;
        m_tally.toldLate++;
        break;
    default:
        break; // handed on, or told already
    }
}

void LateArrivals::Passed(uint16_t seq, bool handedOn)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_any) {
        const int16_t ahead = int16_t(uint16_t(seq - m_newest));
        if (ahead <= 0) {
            // Behind the newest: a notice the buffer sends late.
            told(seq, handedOn);
            return;
        }
        // Only the last window's worth is kept; a longer jump is a restart.
        if (ahead < kWindow)
            for (uint16_t s = uint16_t(m_newest + 1); s != seq; ++s) {
                Slot& skipped = slot(s);
                if (skipped.fate == Fate::None)
                    skipped.fate = Fate::Skipped;
                else if (skipped.fate == Fate::Held)
                    skipped.fate = Fate::HandedOn;
            }
    }
    told(seq, handedOn);
    m_newest = seq;
    m_any = true;
}

bool LateArrivals::Arrived(uint16_t seq)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_any || int16_t(uint16_t(seq - m_newest)) > 0) {
        Slot& s = slot(seq);
        if (s.fate == Fate::None)
            s.fate = Fate::Held; // still in time
        return false;
    }
    Slot& s = m_slots[seq % kWindow];
    if (s.seq != seq)
        return false; // too old to tell
    if (s.fate == Fate::Skipped) {
        s.fate = Fate::SkippedCame;
        m_tally.untoldCame++;
        return true;
    }
    if (s.fate != Fate::Lost)
        return false; // a copy of one handed on or dropped, or counted already
    s.fate = Fate::CameLate;
    m_tally.toldLate++;
    return true;
}

LateArrivals::Tally LateArrivals::Read() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tally;
}

uint64_t LateArrivals::Count(const Tally& seen, uint64_t bufferLost)
{
    // Each notice seen was counted before it went out, so the buffer's count
    // holds them all; what it holds beyond them may be the ones passed over.
    const uint64_t beyond = bufferLost > seen.told ? bufferLost - seen.told : 0;
    const uint64_t late = std::min(seen.toldLate, bufferLost) + std::min(seen.untoldCame, beyond);
    std::lock_guard<std::mutex> lock(m_mutex);
    // The buffer's count only grows, so what was reported stays within it.
    m_reported = std::max(m_reported, std::min(late, bufferLost));
    return m_reported;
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
