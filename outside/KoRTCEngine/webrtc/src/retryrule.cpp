/*
 * Judges a connection attempt purely from the state and times passed in, keeping nothing between
 * calls.
 */
#include "KoRTCWebRtc/retryrule.h"

namespace kortc::webrtc {

bool GiveUpAttempt(const AttemptView& a, int64_t nowUs, int64_t settleUs)
{
    if (a.failed)
        return true;
    if (a.connectedAtUs >= 0)
        return nowUs - a.connectedAtUs >= settleUs;
    return nowUs >= a.deadlineUs;
}

AttemptStep NextAttemptStep(const AttemptView& a, const AttemptAge& age, int64_t nowUs, int64_t settleUs,
                            int64_t holdUs)
{
    if (!GiveUpAttempt(a, nowUs, settleUs))
        return AttemptStep::Wait;
    // Even a failed attempt gets a recheck while it is unconnected, unchecked and younger than
    // holdUs.
    if (a.connectedAtUs < 0 && age.checkedAtUs < 0 && nowUs - age.startedUs < holdUs)
        return AttemptStep::Recheck;
    return AttemptStep::GiveUp;
}

} // namespace kortc::webrtc
