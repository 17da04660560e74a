#pragma once

// Symbols of KoMeetingDLL that the client and the other libraries use.
#if defined(KOMEETINGDLL_BUILD)
#define KOMEETINGDLL_EXPORT __attribute__((visibility("default")))
#else
#define KOMEETINGDLL_EXPORT __attribute__((visibility("default")))
#endif
