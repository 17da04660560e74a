#pragma once

// Tick counts, performance counters and calendar time records.

#include "platform/types.h"

#include <cstdint>
#include <functional>

// Milliseconds since an arbitrary start (steady clock); wraps after ~49.7 days.
DWORD GetTickCount();
// The same count in 64 bits (no wrap).
ULONGLONG GetTickCount64();
// Counter in units of QueryPerformanceFrequency (10,000,000 per second, 100 ns).
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
// Now as a calendar record in the local time zone / in UTC.
void GetLocalTime(LPSYSTEMTIME time);
void GetSystemTime(LPSYSTEMTIME time);
// Now as 100-ns intervals since 1601-01-01 UTC.
void GetSystemTimeAsFileTime(LPFILETIME fileTime);
// Conversions between the two forms (both UTC); FALSE with
// ERROR_INVALID_PARAMETER for an out-of-range record.
BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime);
// UTC <-> local time zone, by the C library's zone rules.
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime);
// -1, 0, +1.
LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

namespace platform {
// FILETIME <-> Unix time in ms.
uint64_t FileTimeToUnixMs(const FILETIME& fileTime);
FILETIME UnixMsToFileTime(uint64_t unixMs);
} // namespace platform
