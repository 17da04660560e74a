#pragma once

// Shared pieces of the assistant client's sources.
#include <functional>

#include "komeetingdll/komeetingdll_global.h"

#include <string>

class IAssistInstance;

// Bytes outside A-Z a-z 0-9 - . _ ~ as %XX.
std::string AssistantPercentEncode(const std::string& text);
// A host of the assistant service from the deployment settings (may be empty).
std::string AssistantServiceHost(const char* key);
// What an audio retry does when its wait is over.
void AssistantRetryAudio(const std::string&);

#ifdef KOMEETINGDLL_TEST_HOOKS
namespace komeeting_test {
// Called in place of a retry's wait with its delay in seconds; the retry
// goes on only when it answers true. Empty restores the real wait.
KOMEETINGDLL_EXPORT void SetAssistantRetryWait(std::function<bool(int seconds)> wait);
} // namespace komeeting_test
#endif // KOMEETINGDLL_TEST_HOOKS
