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

} // namespace kortc::webrtc
