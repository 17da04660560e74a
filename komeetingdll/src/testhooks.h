#pragma once

// Hooks for the library's own tests: the program folder, which is otherwise
// the folder of the running executable, and a fresh start of the process-wide
// state between tests that run in one process.
#include <QDateTime>
#include <QString>

#include <functional>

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

} // namespace komeeting_test
#endif // KOMEETINGDLL_TEST_HOOKS
