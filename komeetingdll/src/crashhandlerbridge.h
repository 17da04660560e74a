#pragma once

#include <string>

// Starts the crash handler of the process (the Mishap library). Returns false
// when no crash handler could be started.
bool StartCrashHandler(const std::wstring& appName, const std::wstring& dumpDir, int dumpType);
