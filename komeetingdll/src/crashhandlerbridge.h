#pragma once

#include <functional>
#include <string>

// Starts the crash handler of the process (the Mishap library) with the
// application name, the dump folder and the dump kind.
bool StartCrashHandler(const std::wstring& appName, const std::wstring& dumpDir, int dumpType);

using CrashHandlerStarter = std::function<bool(const std::wstring&, const std::wstring&, int)>;
// Tests replace the start (so that test processes keep their own signal
// handling); an empty function restores the real one.
#ifdef KOMEETINGDLL_TEST_HOOKS
void SetCrashHandlerStarterForTesting(CrashHandlerStarter starter);
#endif // KOMEETINGDLL_TEST_HOOKS
