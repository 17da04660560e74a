#pragma once

// Shared pieces of the account client's sources.
#include <json/json.h>

#include <QString>

#include <atomic>
#include <functional>
#include <string>

#include "komeetingdll/komeetingdll_global.h"

class KoasAppHelper;
class KoAccountCallback;

namespace account {

// Parses a reply text; false when it is not JSON.
bool ParseReply(const std::string& text, Json::Value& out);
// The result object of a reply: "response" when present (null when that is
// null), else the whole reply.
Json::Value ResultObject(const Json::Value& reply);
// The answer object carrying `key` (not null), at the top level or inside
// "response"; false when the reply has none.
bool AnswerWith(const std::string& reply, const char* key, Json::Value& out);
// "resultCode" as an integer; `absent` when missing, `nullValue` when null.
int ResultCode(const Json::Value& r, int absent, int nullValue);
// "errorCode" when present and not null, else 0.
int ErrorCode(const Json::Value& r);
// The reply text with every secret member replaced by "***": tokens,
// passwords, codes and confirmation texts. A text that is not JSON is
// reduced to its length.
std::string RedactedJson(const std::string& text);
// Text of a JSON member, empty when absent or null.
std::string Text(const Json::Value& v, const char* key);
// An installer file name taken from a download URL reduced to a safe plain
// name; empty when nothing safe is left.
QString SafeFileName(const QString& name);
// True for an https URL with a host (plain http is refused unless the tests
// allow it for loopback hosts).
bool IsAllowedDownloadUrl(const std::string& url);
// SHA-256 of a file as lowercase hex; empty when it cannot be read.
std::string FileSha256(const std::string& path);

// Runs a refused request's completion as an unreachable service, so that
// every request reports exactly once.
void RunRefused(KoAccountCallback* holder);
// A chat-app device (device types 30 and 50).
bool IsChatDevice();

// Seconds since 1970 used by the code-request limit (test-replaceable).
double NowSeconds();

struct Hooks {
    std::function<double()> clock;
    std::atomic<int> joinDelayMs{1000};
    std::atomic<bool> loopbackHttp{false};
    std::atomic<int> refreshRetryMs{5000};
};
Hooks& Overrides();

} // namespace account

// Hooks for the library's own tests of the account client.
#ifdef KOMEETINGDLL_TEST_HOOKS
namespace komeeting_test {
// Replaces the account library object of the account client (null restores
// the acquired one); returns the object used before.
KOMEETINGDLL_EXPORT KoasAppHelper* ReplaceAccountLibrary(KoasAppHelper* library);
// Releases the account library object (waiting for its running completions)
// and acquires a new one, so a test ends with nothing of its own in flight.
KOMEETINGDLL_EXPORT void RestartAccountLibrary();
// Replaces the clock of the code-request limit (seconds since 1970).
KOMEETINGDLL_EXPORT void SetAccountClock(std::function<double()> clock);
// Delay (ms) of the join step after an SMS-code login for joining.
KOMEETINGDLL_EXPORT void SetAccountJoinDelay(int ms);
// Accepts plain http upgrade downloads from loopback hosts (the local cloud).
KOMEETINGDLL_EXPORT void AllowLoopbackHttpUpgrade(bool allow);
// Pause (ms) before a stored login waiting for the network tries the
// refresh again; 0 restores the real 5000 ms.
KOMEETINGDLL_EXPORT void SetRefreshRetryDelay(int ms);
} // namespace komeeting_test
#endif // KOMEETINGDLL_TEST_HOOKS
