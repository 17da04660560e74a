#include "Common/wformat.h"

#include <gtest/gtest.h>

using Util::Format::FormatW;

TEST(WideFormat, WindowsRulesTable)
{
    const int x = 42;
    const void* p = reinterpret_cast<const void*>(uintptr_t(0xABCDEF));
    struct Case {
        std::wstring got;
        std::wstring want;
    } cases[] = {
        {FormatW(L"%s|%S", L"wide", "narrow"), L"wide|narrow"},
        {FormatW(L"%ls|%hs|%ws", L"a", "b", L"c"), L"a|b|c"},
        {FormatW(L"%I64d %I64u %I64x", -5LL, 18446744073709551615ULL, 255ULL), L"-5 18446744073709551615 ff"},
        {FormatW(L"%lld %llu", -9000000000LL, 9000000000ULL), L"-9000000000 9000000000"},
        {FormatW(L"%u %d %x %X %o", 4000000000u, -3, 0xbeefu, 0xbeefu, 8u), L"4000000000 -3 beef BEEF 10"},
        {FormatW(L"[%5d][%-5d][%05d][%+d]", x, x, x, x), L"[   42][42   ][00042][+42]"},
        {FormatW(L"[%*d][%-*s][%.*s]", 4, x, 4, L"ab", 2, L"abcdef"), L"[  42][ab  ][ab]"},
        {FormatW(L"[%8s][%-8S][%.3S]", L"right", "left", "truncate"), L"[   right][left    ][tru]"},
        {FormatW(L"%.2f %e %g", 1.005, 12345.678, 0.0001), L"1.00 1.234568e+04 0.0001"},
        {FormatW(L"%c%C%c", L'\x4E2D', 'x', L'!'), L"\x4E2Dx!"},
        {FormatW(L"%p", p), sizeof(void*) == 8 ? L"0000000000ABCDEF" : L"00ABCDEF"},
        {FormatW(L"100%% %s", L"done"), L"100% done"},
        {FormatW(L"%s %S", static_cast<const wchar_t*>(nullptr), static_cast<const char*>(nullptr)), L"(null) (null)"},
        {FormatW(L"%S", "\xE4\xB8\xAD\xE6\x96\x87"), L"\x4E2D\x6587"},
        {FormatW(L"%04d-%02d-%02d %02d:%02d:%02d.%03d", 2026, 1, 2, 3, 4, 5, 6), L"2026-01-02 03:04:05.006"},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        EXPECT_EQ(cases[i].want, cases[i].got) << "case " << i;
}

TEST(WideFormat, RefusedFormatsKeepTheirTextAndNeverWriteThroughPercentN)
{
    int target = 1234;
    EXPECT_EQ(L"a%nb", FormatW(L"a%nb", &target));
    EXPECT_EQ(1234, target);
    EXPECT_EQ(L"trailing %", FormatW(L"trailing %"));
    EXPECT_EQ(L"odd %k conversion", FormatW(L"odd %k conversion", 1));
}

TEST(WideFormat, LongResultsAreComplete)
{
    const std::wstring big(5000, L'x');
    EXPECT_EQ(big + L"|" + std::to_wstring(7), FormatW(L"%s|%d", big.c_str(), 7));
    EXPECT_EQ(std::wstring(300, L' ') + L"1", FormatW(L"%301d", 1));
}

TEST(TextConversion, Utf8WideUtf16Edges)
{
    using namespace Util::Format;
    struct Case {
        std::string utf8;
        std::wstring wide;
    } round[] = {
        {"", L""},
        {"abc", L"abc"},
        {"\xC3\xA9", L"\x00E9"},
        {"\xE4\xB8\xAD", L"\x4E2D"},
        {"\xF0\x9F\x98\x80", L"\x1F600"},
        {"\xEF\xBF\xBF", L"\xFFFF"},
    };
    for (const auto& c : round) {
        EXPECT_EQ(c.wide, Utf8ToWide(c.utf8));
        EXPECT_EQ(c.utf8, WideToUtf8(c.wide));
    }
    // Broken input becomes U+FFFD, never lost bytes of what follows.
    EXPECT_EQ(L"\xFFFD" L"a", Utf8ToWide("\xC3" "a"));
    EXPECT_EQ(L"\xFFFD\xFFFD", Utf8ToWide("\xC0\xAF")) << "overlong form: one mark per byte";
    EXPECT_EQ(L"\xFFFD\xFFFD\xFFFD", Utf8ToWide("\xED\xA0\x80")) << "encoded surrogate: one mark per byte";
    EXPECT_EQ(L"a\xFFFD", Utf8ToWide("a\xFF"));
    EXPECT_EQ(u"\xD83D\xDE00", WideToUtf16(L"\x1F600"));
    EXPECT_EQ(u"\xD800", WideToUtf16(std::wstring(1, static_cast<wchar_t>(0xD800)))) << "a lone surrogate stays";
    EXPECT_EQ(u"\xFFFD", WideToUtf16(std::wstring(1, static_cast<wchar_t>(0x110000))));
}
