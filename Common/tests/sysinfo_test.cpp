/*
 * Holds the number, size, phone, version, image, machine and time helpers to literal results. The
 * two format tests feed fixed text and numbers through them. The machine test writes small files
 * into a temporary folder and, where an answer depends on the computer, checks a bound instead of
 * a value.
 */
#include "Common/sysinfo.h"

#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace Util::Tools;

TEST(SysFormat, NumbersSizesPhones)
{
    const struct {
        int64_t n;
        const wchar_t* text;
    } digits[] = {{0, L"0"}, {999, L"999"}, {1000, L"1,000"}, {1234567, L"1,234,567"}, {1000001, L"1,000,001"},
                  {-1234, L"-1,234"}};
    for (auto row : digits)
        EXPECT_EQ(CStringW(row.text), ThroundsDigit(row.n));

    // Below 1024 the count stays whole; from there it is divided and shown with two decimals, so
    // 1610612736 / 1073741824 gives "1.50 GB".
    const struct {
        uint64_t n;
        const wchar_t* text;
    } sizes[] = {{0, L"0 B"}, {1023, L"1023 B"}, {1024, L"1.00 KB"}, {1048576, L"1.00 MB"},
                 {1610612736, L"1.50 GB"}};
    for (auto row : sizes)
        EXPECT_EQ(CStringW(row.text), DataUnitToStr(row.n));

    // Three digits stay and up to four after them are masked, so a five-digit number shows 123 and
    // two stars.
    EXPECT_EQ(CStringW(L"138****5678"), GetHidePhoneNumber(L"13812345678"));
    EXPECT_EQ(CStringW(L"123"), GetHidePhoneNumber(L"123"));
    EXPECT_EQ(CStringW(L"123**"), GetHidePhoneNumber(L"12345"));
    // The value equals (97 * 131 + 98) * 131 + 99, taken over the character codes of a, b and c.
    EXPECT_EQ(1677554u, Util::Hash::Hash(L"abc"));
    EXPECT_EQ(0u, Util::Hash::Hash(L""));
}

TEST(SysFormat, Versions)
{
    // Runs of digits become the parts and a minus sign is just a separator. Absent parts are 0, a
    // fifth run is dropped, and a run too large for int32_t stops at 2147483647.
    const struct {
        const wchar_t* text;
        int32_t parts[4];
    } table[] = {{L"2.10", {2, 10, 0, 0}},        {L"v1-2 b3.4.5", {1, 2, 3, 4}},
                 {L"no digits", {0, 0, 0, 0}},    {L"99999999999.1", {2147483647, 1, 0, 0}},
                 {L"-3.2", {3, 2, 0, 0}}};
    for (const auto& row : table) {
        VersionStruct v;
        ParseVersionString(row.text, v);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(row.parts[i], v.part[i]) << i;
    }
    // Parts compare as numbers: 10 beats 9, though "2.10" sorts before "2.9" as text.
    VersionStruct a, b;
    ParseVersionString(L"2.10", a);
    ParseVersionString(L"2.9", b);
    EXPECT_EQ(1, CompareVersion(a, b));
    EXPECT_EQ(-1, CompareVersion(b, a));
    EXPECT_EQ(0, CompareVersion(a, a));
}

TEST(SysInfo, MachineAndImageFacts)
{
    km::test::TempDir dir;
    const std::string png = dir.file("a.png");
    // A PNG header with IHDR 300 x 150.
    km::test::writeFile(png, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\x2c\0\0\0\x96\x08\x06\0\0\0", 29));
    const std::string gif = dir.file("b.gif");
    // GIF sizes are little-endian, 10 00 being 16; PNG sizes are big-endian, 00 00 01 2c being
    // 300. The explicit lengths keep the zero bytes in the strings.
    km::test::writeFile(gif, std::string("GIF89a\x10\0\x20\0", 10));
    uint32_t w = 1, h = 1;
    EXPECT_EQ(1, GetImageWidthHeight(CStringW(std::wstring(png.begin(), png.end())), w, h));
    EXPECT_EQ(300u, w);
    EXPECT_EQ(150u, h);
    EXPECT_EQ(1, GetImageWidthHeight(CStringW(std::wstring(gif.begin(), gif.end())), w, h));
    EXPECT_EQ(16u, w);
    EXPECT_EQ(32u, h);
    km::test::writeFile(dir.file("c.txt"), "not an image");
    const std::string txt = dir.file("c.txt");
    EXPECT_EQ(0, GetImageWidthHeight(CStringW(std::wstring(txt.begin(), txt.end())), w, h));
    EXPECT_EQ(0, GetImageWidthHeight(L"", w, h));

    const CStringW tmp(std::wstring(dir.path().begin(), dir.path().end()));
    EXPECT_GT(GetDiskSpaceTotalSize(tmp), 0u);
    EXPECT_LE(GetDiskSpaceFreeSize(tmp), GetDiskSpaceTotalSize(tmp));
    EXPECT_EQ(0u, GetDiskSpaceTotalSize(L"/no/such/folder"));
    EXPECT_FALSE(GetSystemMemory().IsEmpty());
    EXPECT_GT(GetProcessUsedMemory(), 0u);
    EXPECT_EQ(0u, GetProcessCpuUsagePercent()) << "the first call";
    EXPECT_EQ(CStringW(L"Failed"), GetGraphicsName());
    EXPECT_EQ(-1, GetSystemBits());
    EXPECT_EQ(0, Util::System::Reboot(1)) << "never restarts the machine";
    char mac[18] = {};
    if (GetMAC(mac) == 0) {
        EXPECT_EQ(17u, std::strlen(mac));
    }

    // The third field is the day of the week, so the day is 5. One-digit fields are padded with a
    // space.
    SYSTEMTIME st{2024, 3, 0, 5, 7, 8, 9, 0};
    CStringW text;
    SystemTimeToStringTime(st, text);
    EXPECT_EQ(CStringW(L"2024年- 3月- 5日  7: 8: 9"), text);
    // The texts are read as local time, so the zone is fixed first. A bare date means midnight:
    // 22:13:20 is 80000 seconds, and 1700000000 - 80000 = 1699920000.
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(1700000000, StringToDatetime(L"2023-11-14 22:13:20"));
    EXPECT_EQ(1699920000, StringToDatetime(L"2023-11-14"));
    EXPECT_EQ(0, StringToDatetime(nullptr));
}
