#pragma once
// The meeting request record crosses two boundaries inside the adapter; each
// crossing is one conversion.

#include "KoMTGSignalV103/IMTGSignal.h"
#include "KoMeetingApi/KoMeetingApi.h"

namespace mtgsignal {

// The caller's request as the adapter keeps it: every text field ends
// inside its array, whatever the caller left in it.
MTGRequestParam StoredRequest(const MTGRequestParam& request);

// The web API's meeting lookup for a kept request (title and product code
// only for chat-app devices).
MeetingInfoReqParams MeetingLookupRequest(const MTGRequestParam& request);

bool IsChatAppDevice(int32_t deviceType);

} // namespace mtgsignal
