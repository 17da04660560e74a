#include "KoRTCWebRtc/lostpath.h"

namespace kortc::webrtc {

LostStep NextLostStep(const LostPathView& v, int64_t nowUs, const LostPathRule& rule)
{
    // Once a check is through, the checks are left alone: running them
    // again would drop the pair just found.
    if (v.checkedAtUs >= 0)
        return nowUs - v.checkedAtUs >= rule.mediaBoundUs ? LostStep::NewConnection : LostStep::Wait;
    if (v.addressGone || nowUs - v.lostAtUs >= rule.consentUs)
        return LostStep::NewConnection;
    if (v.heardAtUs >= v.lostAtUs && nowUs - v.heardAtUs >= rule.heardBoundUs)
        return LostStep::NewConnection;
    if (v.lastProbeUs < 0 || nowUs - v.lastProbeUs >= rule.probeEveryUs)
        return LostStep::Probe;
    return LostStep::Wait;
}

bool FirstConnectionGivenUp(int64_t failedSinceUs, int64_t nowUs, int64_t holdUs)
{
    return failedSinceUs >= 0 && nowUs - failedSinceUs >= holdUs;
}

} // namespace kortc::webrtc
