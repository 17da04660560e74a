/*
 * Provides the Win32 clock, tick and calendar calls on top of the POSIX and C++ clocks. FILETIME,
 * a count of 100-ns units since 1601, is the common form: calendar dates, local time and Unix
 * milliseconds are converted to and from it as one 64-bit number. Ticks come from the steady clock
 * unless OverrideTickSource has put a function in its place, while the performance counter and the
 * wall clock ignore that function.
 */
#include "platform/time.h"

#include "platform/errors.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>

namespace {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr uint64_t kEpochDelta100ns = 116444736000000000ULL;

// Never deleted, so no destructor runs at exit and late callers can still lock it.
std::mutex& sourceLock()
{
    static auto* m = new std::mutex;
    return *m;
}

// Touch the function only while holding sourceLock; like the mutex, it is never destroyed.
std::function<uint64_t()>& tickSource()
{
    static auto* f = new std::function<uint64_t()>;
    return *f;
}

// Whether a source is set: the clock is read on hot paths, which then take
// no lock.
std::atomic<bool> g_tickSourceSet{false};

uint64_t steadyNowMs()
{
    // The steady clock does not follow changes of the wall clock. Its start is unspecified, so
    // only differences mean anything.
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

uint64_t unixNow100ns()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 10000000ULL + static_cast<uint64_t>(ts.tv_nsec) / 100;
}

void fillRecord(const std::tm& tm, int ms, LPSYSTEMTIME out)
{
    // std::tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    out->wYear = static_cast<WORD>(tm.tm_year + 1900);
    out->wMonth = static_cast<WORD>(tm.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
    out->wDay = static_cast<WORD>(tm.tm_mday);
    out->wHour = static_cast<WORD>(tm.tm_hour);
    out->wMinute = static_cast<WORD>(tm.tm_min);
    out->wSecond = static_cast<WORD>(tm.tm_sec);
    out->wMilliseconds = static_cast<WORD>(ms);
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's method).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // January and February count as the end of the year before, which puts the leap day last.
    // 1970-01-01 becomes year 1969 with era 4, yoe 369, doy 306 and doe 135080, and 584388 +
    // 135080 - 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Widened before the shift, since the high half would be lost in 32 bits.
uint64_t toValue(const FILETIME& ft) { return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }
FILETIME fromValue(uint64_t v)
{
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(v & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
    return ft;
}

// Offset of local time from UTC in seconds at the given Unix time.
long localOffsetSeconds(time_t t)
{
    std::tm tm{};
    localtime_r(&t, &tm);
    // Seconds east of UTC with daylight saving included: 3600 for UTC+1.
    return tm.tm_gmtoff;
}

} // namespace

ULONGLONG GetTickCount64()
{
    // Pairs with the release store in OverrideTickSource.
    if (g_tickSourceSet.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lk(sourceLock());
        // Asked again under the lock, because the source may have been removed since the flag was
        // read. The source runs with the lock held, so it must not call GetTickCount64 or
        // OverrideTickSource itself; the mutex is not recursive.
        if (tickSource())
            return tickSource()();
    }
    return steadyNowMs();
}

// Wraps to 0 after 2^32 ms, about 49.7 days. Unsigned subtraction still gives the right interval
// across one wrap.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64() & 0xFFFFFFFFu); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* count)
{
    if (!count)
        return FALSE;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    // Counts in 100-ns units; this divisor and the value in QueryPerformanceFrequency must change
    // together.
    count->QuadPart = static_cast<LONGLONG>(ns.count() / 100);
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (!frequency)
        return FALSE;
    frequency->QuadPart = 10000000;
    return TRUE;
}

void GetLocalTime(LPSYSTEMTIME time)
{
    if (!time)
        return;
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    fillRecord(tm, static_cast<int>(ts.tv_nsec / 1000000), time);
}

void GetSystemTime(LPSYSTEMTIME time)
{
    if (!time)
        return;
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    FileTimeToSystemTime(&ft, time);
}

void GetSystemTimeAsFileTime(LPFILETIME fileTime)
{
    if (fileTime)
        *fileTime = fromValue(unixNow100ns() + kEpochDelta100ns);
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime)
{
    if (!fileTime || !systemTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const uint64_t v = toValue(*fileTime);
    // Values with the top bit set are refused, so the signed arithmetic below cannot go negative.
    if (v >= 0x8000000000000000ULL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Seconds since 1601, split into days and time of day without time_t
    // so dates before 1970 work as well.
    const int64_t totalMs = static_cast<int64_t>(v / 10000);
    // Whole days since 1601-01-01; units below a millisecond have already been dropped.
    const int64_t days1601 = totalMs / 86400000;
    const int64_t msOfDay = totalMs % 86400000;
    const int64_t z = days1601 - 134774 + 719468; // days since 1970 shifted to 0000-03-01
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Undoes daysFromCivil. For file time 0, z is 584694, era 4, doe 306, yoe 0 and doy 306; then
    // mp is 10, d is 1 and m is 1, which gives 1601-01-01.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // The inner year starts in March, so January and February belong to the next calendar year.
    systemTime->wYear = static_cast<WORD>(y + (m <= 2));
    systemTime->wMonth = static_cast<WORD>(m);
    systemTime->wDay = static_cast<WORD>(d);
    systemTime->wDayOfWeek = static_cast<WORD>((days1601 + 1) % 7); // 1601-01-01 was a Monday
    systemTime->wHour = static_cast<WORD>(msOfDay / 3600000);
    systemTime->wMinute = static_cast<WORD>(msOfDay / 60000 % 60);
    systemTime->wSecond = static_cast<WORD>(msOfDay / 1000 % 60);
    systemTime->wMilliseconds = static_cast<WORD>(msOfDay % 1000);
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME fileTime)
{
    // February allows 29 here; the leap year test below refuses it in common years.
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // wDayOfWeek is neither checked nor used. The year must be tested within these bounds before
    // the month is used as an index into kDays, and the month test has to come before that index
    // too.
    if (!st || !fileTime || st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 ||
        st->wDay < 1 || st->wDay > kDays[st->wMonth - 1] || st->wHour > 23 || st->wMinute > 59 ||
        st->wSecond > 59 || st->wMilliseconds > 999) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const bool leap = (st->wYear % 4 == 0 && st->wYear % 100 != 0) || st->wYear % 400 == 0;
    if (st->wMonth == 2 && st->wDay == 29 && !leap) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // 1970-01-01 gives 0 + 134774 days, which in 100-ns units is exactly kEpochDelta100ns.
    const int64_t days = daysFromCivil(st->wYear, st->wMonth, st->wDay) + 134774; // since 1601
    const int64_t ms = days * 86400000 + st->wHour * 3600000LL + st->wMinute * 60000LL + st->wSecond * 1000LL +
                       st->wMilliseconds;
    *fileTime = fromValue(static_cast<uint64_t>(ms) * 10000);
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime)
{
    if (!fileTime || !localFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const uint64_t v = toValue(*fileTime);
    // Signed, so times before 1970 give negative seconds. The offset is the one in force at that
    // moment, not today's.
    const auto unixSeconds = static_cast<time_t>((static_cast<int64_t>(v) - static_cast<int64_t>(kEpochDelta100ns)) / 10000000);
    *localFileTime = fromValue(static_cast<uint64_t>(static_cast<int64_t>(v) + localOffsetSeconds(unixSeconds) * 10000000LL));
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime)
{
    if (!fileTime || !localFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const uint64_t v = toValue(*localFileTime);
    const auto approx = static_cast<time_t>((static_cast<int64_t>(v) - static_cast<int64_t>(kEpochDelta100ns)) / 10000000);
    // The zone can only be looked up by UTC, so the local value is first read as if it were UTC,
    // and the offset found is used to get near the true moment for a second lookup. At UTC+1,
    // local 12:00 is looked up as 12:00 UTC, then as 11:00 UTC.
    const long offset = localOffsetSeconds(approx - localOffsetSeconds(approx));
    *fileTime = fromValue(static_cast<uint64_t>(static_cast<int64_t>(v) - offset * 10000000LL));
    return TRUE;
}

// Both pointers must be valid; they are read without a test.
LONG CompareFileTime(const FILETIME* a, const FILETIME* b)
{
    const uint64_t x = toValue(*a), y = toValue(*b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

namespace platform {

void OverrideTickSource(std::function<uint64_t()> source)
{
    std::lock_guard<std::mutex> lk(sourceLock());
    tickSource() = std::move(source);
    // Set after the function is in place and still under the lock. An empty function clears the
    // flag, which brings back the steady clock.
    g_tickSourceSet.store(static_cast<bool>(tickSource()), std::memory_order_release);
}

uint64_t FileTimeToUnixMs(const FILETIME& fileTime)
{
    const uint64_t v = toValue(fileTime);
    // Times up to 1970 give 0, because the unsigned subtraction would wrap.
    return v <= kEpochDelta100ns ? 0 : (v - kEpochDelta100ns) / 10000;
}

FILETIME UnixMsToFileTime(uint64_t unixMs) { return fromValue(unixMs * 10000 + kEpochDelta100ns); }

} // namespace platform
