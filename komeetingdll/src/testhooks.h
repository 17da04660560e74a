#pragma once

// Hooks for the library's own tests: the program folder, which is otherwise
// the folder of the running executable, and a fresh start of the process-wide
// state between tests that run in one process.
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>

#include "komeetingdll/komeetingdll_global.h"

class CGlobal;

#ifdef KOMEETINGDLL_TEST_HOOKS
namespace komeeting_test {

KOMEETINGDLL_EXPORT void SetProgramPath(const QString& path);
// Forgets the CGlobal instance, the one-time flags of the start-up and the
// cached protection key; the next CGlobal::Instance() starts up afresh.
KOMEETINGDLL_EXPORT void ResetGlobal();
// Whether a CGlobal instance is there, without making one.
KOMEETINGDLL_EXPORT bool GlobalIsMade();
// The account client, once built, is built afresh on its next use (after
// its running work ended), as in a new process.
KOMEETINGDLL_EXPORT void ForgetAccountHelper();
// Constructs a CGlobal without running the start-up (and without publishing
// it as the instance), for tests of single operations.
KOMEETINGDLL_EXPORT CGlobal* NewBareGlobal(bool bKoChat);
// Replaces the machine-maker query (normally /sys/class/dmi); the count of
// queries shows whether the system name was recomputed.
KOMEETINGDLL_EXPORT void SetBiosMakerSource(std::function<std::string()> source);

// Replaces the clock that stamps meeting-id history entries.
KOMEETINGDLL_EXPORT void SetHistoryClock(std::function<QDateTime()> clock);

// Re-opens the log-report client against the current user data folder.
KOMEETINGDLL_EXPORT void ReopenLogReport();

// Bound of the anonymous-login wait of CGlobal::IsPrivateRoom in ms;
// 0 restores the real 5000 ms.
KOMEETINGDLL_EXPORT void SetAnonymousLoginWait(int ms);

// The clocks of the signalling requests' ids and of check-in entries (ms
// since the epoch); an empty function restores the real one.
KOMEETINGDLL_EXPORT void SetRequestIdClock(std::function<int64_t()> clock);
KOMEETINGDLL_EXPORT void SetCheckInClock(std::function<int64_t()> clock);
// Waits until the system configuration's stores of the last answers ended.
KOMEETINGDLL_EXPORT void WaitForSysConfigStore();
// Replaces the private room ranges' web request.
KOMEETINGDLL_EXPORT void SetPrivateRoomRangeSource(std::function<int(QString&)> source);
// Replaces the crash handler's start, so that test processes keep their own
// signal handling.
KOMEETINGDLL_EXPORT void SetCrashHandlerStarter(
    std::function<bool(const std::wstring&, const std::wstring&, int)> starter);

} // namespace komeeting_test
#endif // KOMEETINGDLL_TEST_HOOKS
