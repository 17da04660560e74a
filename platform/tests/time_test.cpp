/*
 * Checks tick counts, the performance counter and conversions between SYSTEMTIME, FILETIME, Unix
 * milliseconds and local time. Fixed tables cover the arithmetic, while readings of the real clock
 * are compared with the C library within a tolerance. Two tests change state shared by the whole
 * process, the tick source and the TZ variable, and restore it at their end so that later tests
 * see the usual clock and zone.
 */
#include "platform/time.h"
#include <platform/overrides.h>

#include "testsupport/fakeclock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

TEST(TickCount, FollowsTheInjectedSourceAndWraps)
{
    // Sixteen ticks below 2^32. Advancing by 0x20 gives 0x100000010, whose low 32 bits are 0x10.
    km::test::FakeClock clock(0xFFFFFFF0ULL);
    platform::OverrideTickSource([&] { return clock.now(); });
    EXPECT_EQ(GetTickCount64(), 0xFFFFFFF0ULL);
    EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
    clock.advance(0x20);
    EXPECT_EQ(GetTickCount64(), 0x100000010ULL);
    EXPECT_EQ(GetTickCount(), 0x10u); // the 32-bit count wrapped
    // The source refers to the local clock, so it must be dropped before this test returns; a
    // later tick reading would otherwise call into a dead object.
    platform::OverrideTickSource({});
    const ULONGLONG a = GetTickCount64();
    const ULONGLONG b = GetTickCount64();
    EXPECT_LE(a, b);
}

TEST(PerformanceCounter, MovesForwardAt100ns)
{
    LARGE_INTEGER f, a, b;
    ASSERT_TRUE(QueryPerformanceFrequency(&f));
    EXPECT_EQ(f.QuadPart, 10000000);
    QueryPerformanceCounter(&a);
    QueryPerformanceCounter(&b);
    EXPECT_LE(a.QuadPart, b.QuadPart);
}

TEST(CalendarTime, FileTimeAndSystemTimeTable)
{
    // SYSTEMTIME puts the day of the week before the day: {2000, 2, 2, 29, ...} is Tuesday, 29
    // February.
    struct Case {
        SYSTEMTIME st;
        uint64_t fileTime;
    };
    // FILETIME values: (days since 1601 * 86400 + seconds) * 10^7.
    const Case cases[] = {
        {{1601, 1, 1, 1, 0, 0, 0, 0}, 0ULL},
        {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ULL},
        {{2000, 2, 2, 29, 12, 30, 15, 250}, 125963010152500000ULL},
        {{2026, 12, 4, 17, 23, 59, 59, 999}, 134420255999990000ULL},
    };
    for (const auto& c : cases) {
        FILETIME ft;
        ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
        // Widened before the shift, since shifting a 32-bit value by 32 is undefined.
        EXPECT_EQ((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime, c.fileTime) << c.st.wYear;
        SYSTEMTIME back{};
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
        EXPECT_EQ(back.wYear, c.st.wYear);
        EXPECT_EQ(back.wMonth, c.st.wMonth);
        EXPECT_EQ(back.wDay, c.st.wDay);
        EXPECT_EQ(back.wDayOfWeek, c.st.wDayOfWeek) << c.st.wYear;
        EXPECT_EQ(back.wHour, c.st.wHour);
        EXPECT_EQ(back.wMinute, c.st.wMinute);
        EXPECT_EQ(back.wSecond, c.st.wSecond);
        EXPECT_EQ(back.wMilliseconds, c.st.wMilliseconds);
    }
    // In turn: 29 February in a common year, month 13, a year before FILETIME begins, and hour 24.
    const SYSTEMTIME bad[] = {{2023, 2, 0, 29, 0, 0, 0, 0}, {2024, 13, 0, 1, 0, 0, 0, 0}, {1600, 1, 0, 1, 0, 0, 0, 0},
                              {2024, 1, 0, 1, 24, 0, 0, 0}};
    for (const auto& st : bad) {
        FILETIME ft;
        EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << st.wYear << "-" << st.wMonth;
    }
}

TEST(CalendarTime, LocalAndSystemTimeAgreeWithTheCLibrary)
{
    SYSTEMTIME utc{}, local{};
    GetSystemTime(&utc);
    GetLocalTime(&local);
    const time_t now = time(nullptr);
    std::tm tmUtc{}, tmLocal{};
    gmtime_r(&now, &tmUtc);
    localtime_r(&now, &tmLocal);
    // Within a minute of the C library's view (the calls are not atomic).
    EXPECT_EQ(utc.wYear, tmUtc.tm_year + 1900);
    EXPECT_NEAR(utc.wHour * 60 + utc.wMinute, tmUtc.tm_hour * 60 + tmUtc.tm_min, 1);
    EXPECT_NEAR(local.wHour * 60 + local.wMinute, tmLocal.tm_hour * 60 + tmLocal.tm_min, 1);
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    EXPECT_NEAR(static_cast<double>(platform::FileTimeToUnixMs(ft)) / 1000.0, static_cast<double>(now), 60.0);
    // A millisecond is 10000 FILETIME units, so this round trip loses nothing and must be exact.
    EXPECT_EQ(platform::FileTimeToUnixMs(platform::UnixMsToFileTime(1234567890123ULL)), 1234567890123ULL);
}

TEST(CalendarTime, LocalFileTimeFollowsTheTimeZone)
{
    const char* old = std::getenv("TZ");
    // Copied because setenv below may invalidate the text getenv returned; afterwards `old` just
    // tells whether TZ was set.
    const std::string saved = old ? old : "";
    struct Zone {
        const char* tz;
        int offsetHours;
    };
    // POSIX zone strings count hours west of UTC, so CST-8 is 8 hours ahead and EST5 is 5 behind.
    // Noon becomes 12, 20 and 7 o'clock, within the same day, so comparing the hour is enough.
    const Zone zones[] = {{"UTC0", 0}, {"CST-8", 8}, {"EST5", -5}};
    for (const auto& z : zones) {
        setenv("TZ", z.tz, 1);
        // Makes the C library read the changed TZ.
        tzset();
        const SYSTEMTIME noon{2024, 6, 0, 15, 12, 0, 0, 0};
        FILETIME utc, local, back;
        ASSERT_TRUE(SystemTimeToFileTime(&noon, &utc));
        ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
        SYSTEMTIME st{};
        FileTimeToSystemTime(&local, &st);
        EXPECT_EQ(st.wHour, 12 + z.offsetHours) << z.tz;
        ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
        EXPECT_EQ(CompareFileTime(&back, &utc), 0) << z.tz;
    }
    // A variable that was absent is removed again, not left behind with an empty value.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

} // namespace
