#pragma once

// Crash dumps for a process: call InitCrashHandler once, early.

#include <cstdint>

#if defined(MISHAP_BUILDING)
#define MISHAP_EXPORT __attribute__((visibility("default")))
#else
#define MISHAP_EXPORT
#endif

// Picks the dump kind: 0, 1 or any other value (see the README).
typedef int32_t CrashDumpType;

extern "C" {

// Starts the crash service beside the executable and registers with it, or
// prepares to write dumps in-process when the service cannot be reached.
// Returns at once; the handler is in force once the set-up thread is done.
// Only the first call with a non-empty application name has any effect. A
// null or empty dump folder means "<executable folder>/log"; the folder is
// not created here.
MISHAP_EXPORT void InitCrashHandler(const wchar_t* appName, const wchar_t* dumpFolder, CrashDumpType type);

// Kept for callers that expect it; does nothing.
MISHAP_EXPORT void ConsumeInvalidHandleExceptions();

}
