#include "KoRTCWebRtc/linkstats.h"

#include <algorithm>

namespace kortc::webrtc {

double KbpsBetween(uint64_t bytesBefore, uint64_t bytesNow, double seconds)
{
    if (seconds <= 0 || bytesNow < bytesBefore)
        return 0;
    return double(bytesNow - bytesBefore) * 8.0 / 1000.0 / seconds;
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
