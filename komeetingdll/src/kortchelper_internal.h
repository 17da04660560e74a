#pragma once

// Shared pieces of the RTC helper's sources.
#include <functional>
#include <string>

#include "komeetingdll/komeetingdll_global.h"

class IKoCloudRTCEngine;

namespace rtc {

// The engine's entry points; the tests put a recording engine in their place.
struct EngineSource {
    std::function<IKoCloudRTCEngine*()> get;
    std::function<void()> destroy;
};
EngineSource& Source();

// A user id that names one of the client's share tiles, not an engine user.
bool IsShareTileId(const char* userId);
// "1"/"0" for the engine log.
inline const char* Flag(bool b) { return b ? "1" : "0"; }
// Deleters of the helper's message records.
void RegisterRecordDeleters();

} // namespace rtc

#ifdef KOMEETINGDLL_TEST_HOOKS
namespace komeeting_test {
// Replaces the engine's entry points (both empty restore the real ones).
KOMEETINGDLL_EXPORT void SetRtcEngineSource(std::function<IKoCloudRTCEngine*()> get, std::function<void()> destroy);
} // namespace komeeting_test
#endif // KOMEETINGDLL_TEST_HOOKS
