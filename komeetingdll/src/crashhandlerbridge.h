#pragma once

#include <functional>
#include <string>

// Starts the crash handler of the process (the Mishap library) with the
// application name, the dump folder and the dump kind.
bool StartCrashHandler(const std::wstring& appName, const std::wstring& dumpDir, int dumpType);

using CrashHandlerStarter = std::function<bool(const std::wstring&, const std::wstring&, int)>;
