/*
 * Checks the text layer with tables of inputs and exact expected results: conversion between
 * UTF-8, UTF-16 and wide strings, comparison without case, the Windows conversion calls, the
 * checked CRT string and number functions, and the cutting of long values for logs. A wide
 * character here holds a whole code point, so lengths differ between the three forms and the
 * expected counts depend on which one is measured. The failure rows matter as much as the others:
 * they fix whether bad input is replaced, clamped or refused, and what is left in the output
 * buffer. The locale is shared by the whole process, so the test that changes it puts it back.
 */
#include "platform/errors.h"
#include "platform/text.h"
#include "platform/logcut.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <clocale>

namespace {

using namespace platform;

TEST(TextConversion, Utf8WideTable)
{
    struct Case {
        const char* utf8;
        std::wstring wide;
    };
    // The last row is one wide character made from four UTF-8 bytes; it relies on wchar_t being 32
    // bits wide.
    const Case cases[] = {
        {"", L""},
        {"abc", L"abc"},
        {"caf\xC3\xA9", L"caf\u00E9"},
        {"\xE4\xB8\xAD\xE6\x96\x87", L"\u4E2D\u6587"},
        {"\xF0\x9F\x98\x80", std::wstring(1, static_cast<wchar_t>(0x1F600))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.utf8;
        EXPECT_EQ(WideToUtf8(c.wide), std::string(c.utf8)) << c.utf8;
    }
}

TEST(TextConversion, MalformedUtf8BecomesReplacementCharacters)
{
    struct Case {
        std::string bytes;
        std::wstring wide;
    };
    // A sequence that starts well but is cut gives one U+FFFD for all its bytes, and the character
    // after it is kept. Where a byte cannot continue what came before, it counts on its own: C0
    // never starts a valid sequence, so C0 AF gives two, and A0 may not follow ED, so the encoded
    // surrogate gives three. The first literal is split because the b would otherwise be read as a
    // further hex digit.
    const Case cases[] = {
        {"a\xFF" "b", L"a\uFFFDb"},
        {"\xC3", L"\uFFFD"},                  // cut sequence
        {"\xC0\xAF", L"\uFFFD\uFFFD"},        // overlong '/'
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"}, // encoded surrogate
        {"\xE4\xB8" "x", L"\uFFFDx"},       // cut three-byte sequence
        {"ok\xF0\x9F\x98", L"ok\uFFFD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8ToWide(c.bytes), c.wide);
}

TEST(TextConversion, Utf16UsesSurrogatePairsAndCountsUnits)
{
    const std::wstring text = L"a" + std::wstring(1, static_cast<wchar_t>(0x1F600)) + L"\u4E2D";
    const std::u16string u16 = WideToUtf16(text);
    // Three wide characters make four units. For 0x1F600, subtracting 0x10000 leaves 0xF600: its
    // upper ten bits, 0x3D, give 0xD83D and its lower ten, 0x200, give 0xDE00.
    ASSERT_EQ(u16.size(), 4u);
    EXPECT_EQ(u16[1], 0xD83D);
    EXPECT_EQ(u16[2], 0xDE00);
    EXPECT_EQ(Utf16ToWide(u16), text);
    EXPECT_EQ(Utf16Length(text), 4u);
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16("x\xC3\xA9")), "x\xC3\xA9");
}

// The edges of the codec, one row per wide character: its UTF-16 units, the
// count Utf16Length gives (always the units written) and its UTF-8 form.
TEST(TextConversion, EdgeCharactersAgreeBetweenMeasureAndConversion)
{
    struct Case {
        char32_t wide;
        std::u16string units;
        std::string utf8;
        char32_t back; // what UTF-16 -> wide gives again
    };
    // The rows sit on both sides of each limit: 0xFFFF is the last value to fit one unit and
    // 0x10FFFF the last code point. Anything above becomes U+FFFD, so the way back cannot restore
    // it and `back` differs from `wide`.
    const Case cases[] = {
        {0xFFFF, u"\xFFFF", "\xEF\xBF\xBF", 0xFFFF},
        {0x10000, {0xD800, 0xDC00}, "\xF0\x90\x80\x80", 0x10000},
        {0x10FFFF, {0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF", 0x10FFFF},
        {0x110000, u"\xFFFD", "\xEF\xBF\xBD", 0xFFFD},
        {0xFFFFFFFF, u"\xFFFD", "\xEF\xBF\xBD", 0xFFFD},
        // A lone surrogate stays one unit both ways, as in a Windows wide
        // string; UTF-8 cannot hold it.
        {0xD800, {0xD800}, "\xEF\xBF\xBD", 0xD800},
        {0xDFFF, {0xDFFF}, "\xEF\xBF\xBD", 0xDFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << static_cast<uint32_t>(c.wide));
        const std::wstring w(1, static_cast<wchar_t>(c.wide));
        EXPECT_EQ(WideToUtf16(w), c.units);
        EXPECT_EQ(Utf16Length(w), c.units.size());
        EXPECT_EQ(WideToUtf8(w), c.utf8);
        EXPECT_EQ(Utf16ToWide(c.units), std::wstring(1, static_cast<wchar_t>(c.back)));
    }
    // A high surrogate followed by a low one written apart still joins.
    EXPECT_EQ(Utf16ToWide(WideToUtf16(std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)})), std::wstring(1, wchar_t(0x1F600)));
}

// Case-insensitive equality must not depend on the process locale: under
// "C" the runtime's towlower leaves non-ASCII letters alone.
TEST(TextCase, CompareNoCaseIsTheSameInEveryLocale)
{
    // Copied into a string, because a later setlocale may overwrite the text the returned pointer
    // refers to.
    const std::string before = setlocale(LC_ALL, nullptr);
    for (const char* locale : {"C", "C.UTF-8"}) {
        // A locale the machine lacks is skipped; the failed call leaves the current one in force.
        if (!setlocale(LC_ALL, locale))
            continue;
        SCOPED_TRACE(locale);
        EXPECT_TRUE(EqualNoCase(L"\u00C4rger", L"\u00E4rger"));
        EXPECT_TRUE(EqualNoCase(L"\u0394\u0395\u039B\u03A4\u0391", L"\u03B4\u03B5\u03BB\u03C4\u03B1"));
        EXPECT_FALSE(EqualNoCase(L"abc", L"abcd"));
        EXPECT_FALSE(EqualNoCase(L"\u00E4", L"a"));
        // The result is exactly -1, 0 or 1, not just a sign. The third case shows that a text
        // sorts before a longer one it begins.
        EXPECT_EQ(CompareNoCase(L"ABC", L"abd"), -1);
        EXPECT_EQ(CompareNoCase(L"abd", L"ABC"), 1);
        EXPECT_EQ(CompareNoCase(L"ab", L"ABC"), -1);
        EXPECT_EQ(CompareNoCase(L"\u00C9t\u00C9", L"\u00E9t\u00E9"), 0);
        EXPECT_EQ(ToLowerText(L"\u00C4RGER"), L"\u00E4rger");
    }
    setlocale(LC_ALL, before.c_str());
}

TEST(TextConversion, MultiByteToWideCharFollowsWindowsSizing)
{
    const char* text = "h\xC3\xA9";
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0), 3); // with the null
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, 3, nullptr, 0), 2);
    wchar_t buf[3];
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, -1, buf, 3), 3);
    EXPECT_STREQ(buf, L"h\u00E9");
    // Cleared so that the code read below must come from the failing call.
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, -1, buf, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // With this flag a bad byte fails the call; Utf8ToWide would turn the same byte into U+FFFD.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xFF", 1, buf, 3), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    // The code page is refused although the text is plain ASCII that would convert the same way.
    EXPECT_EQ(MultiByteToWideChar(936, 0, "a", 1, buf, 3), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    char out[8];
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"h\u00E9", -1, nullptr, 0, nullptr, nullptr), 4);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"h\u00E9", -1, out, 8, nullptr, nullptr), 4);
    EXPECT_STREQ(out, "h\xC3\xA9");
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"h\u00E9", -1, out, 3, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(CrtStrings, CaseInsensitiveCompare)
{
    EXPECT_EQ(_wcsicmp(L"Hello", L"hELLO"), 0);
    EXPECT_LT(_wcsicmp(L"abc", L"ABD"), 0);
    EXPECT_GT(_wcsicmp(L"abcd", L"ABC"), 0);
    EXPECT_EQ(_wcsicmp(L"\u00C9t\u00E9", L"\u00E9T\u00C9"), 0);
    // The texts differ at the fourth character, which a limit of 3 never reaches.
    EXPECT_EQ(_wcsnicmp(L"abcX", L"ABCy", 3), 0);
    EXPECT_EQ(_stricmp("KoMeeting.EXE", "komeeting.exe"), 0);
    EXPECT_NE(_strnicmp("ab", "ac", 2), 0);
}

TEST(CrtStrings, CheckedCopiesNeverOverrun)
{
    // Room for three characters and the null.
    wchar_t small[4] = L"zzz";
    EXPECT_EQ(wcscpy_s(small, L"abc"), 0);
    EXPECT_STREQ(small, L"abc");
    // A copy that does not fit empties the buffer; it does not leave the old text or a shortened
    // one. The appends below behave the same, losing even what was there before.
    EXPECT_EQ(wcscpy_s(small, L"abcd"), ERANGE);
    EXPECT_STREQ(small, L"");
    EXPECT_EQ(wcscpy_s(small, L"ab"), 0);
    EXPECT_EQ(wcscat_s(small, L"c"), 0);
    EXPECT_STREQ(small, L"abc");
    EXPECT_EQ(wcscat_s(small, L"d"), ERANGE);
    EXPECT_STREQ(small, L"");
    // With _TRUNCATE the part that fits is kept and STRUNCATE reported. A plain count of 2 asks
    // for just two characters, so cutting there is success and returns 0.
    EXPECT_EQ(wcsncpy_s(small, 4, L"abcdef", _TRUNCATE), STRUNCATE);
    EXPECT_STREQ(small, L"abc");
    EXPECT_EQ(wcsncpy_s(small, 4, L"abcdef", 2), 0);
    EXPECT_STREQ(small, L"ab");
    EXPECT_EQ(wcscpy_s(small, 4, nullptr), EINVAL);

    char n[3];
    EXPECT_EQ(strcpy_s(n, "ab"), 0);
    EXPECT_EQ(strcat_s(n, "c"), ERANGE);
    EXPECT_STREQ(n, "");
}

TEST(CrtNumbers, ParseAndPrintTable)
{
    struct Parse {
        const wchar_t* text;
        int64_t asInt;
        int64_t as64;
    };
    // Leading blanks and a sign are accepted, reading stops at the first character that is no
    // digit, and text without a number gives 0. Values out of range stop at the nearest limit of
    // the result type: 99999999999 gives INT_MAX as an int but is kept whole in 64 bits.
    const Parse parses[] = {
        {L"42", 42, 42},
        {L"  -17xyz", -17, -17},
        {L"+5", 5, 5},
        {L"abc", 0, 0},
        {L"", 0, 0},
        {L"99999999999", INT_MAX, 99999999999LL},
        {L"-99999999999", INT_MIN, -99999999999LL},
        {L"-9223372036854775808", INT_MIN, INT64_MIN},
        {L"99999999999999999999", INT_MAX, INT64_MAX},
    };
    for (const auto& p : parses) {
        EXPECT_EQ(_wtoi(p.text), p.asInt) << WideToUtf8(p.text);
        EXPECT_EQ(_wtoi64(p.text), p.as64) << WideToUtf8(p.text);
    }
    EXPECT_EQ(_atoi64("123456789012"), 123456789012LL);
    EXPECT_DOUBLE_EQ(_wtof(L"2.5"), 2.5);

    struct Print {
        int value;
        int radix;
        const wchar_t* text;
    };
    // A minus sign is written in radix 10. In radix 16 a negative value shows its 32-bit pattern:
    // -255 is 0x100000000 - 0xFF, or ffffff01.
    const Print prints[] = {
        {0, 10, L"0"}, {-5, 10, L"-5"}, {255, 16, L"ff"}, {-255, 16, L"ffffff01"}, {5, 2, L"101"}, {35, 36, L"z"},
    };
    for (const auto& p : prints) {
        wchar_t buf[40];
        EXPECT_EQ(_itow_s(p.value, buf, p.radix), 0);
        EXPECT_STREQ(buf, p.text);
    }
    wchar_t tiny[2];
    // Three digits and a null need four places. The next call has room enough but is refused for
    // its radix, as 2 is the smallest.
    EXPECT_EQ(_itow_s(123, tiny, 10), ERANGE);
    EXPECT_EQ(_itow_s(1, tiny, 1), EINVAL);
    wchar_t big[32];
    EXPECT_EQ(_i64tow_s(INT64_MIN, big, 32, 10), 0);
    EXPECT_STREQ(big, L"-9223372036854775808");
    EXPECT_EQ(_ui64tow_s(UINT64_MAX, big, 32, 16), 0);
    EXPECT_STREQ(big, L"ffffffffffffffff");
    char nb[8];
    EXPECT_EQ(_itoa_s(-12, nb, 10), 0);
    EXPECT_STREQ(nb, "-12");
}

} // namespace

TEST(LogCut, LongValuesKeepTheirStartAndTellTheirLength)
{
    // A text exactly `keep` long stays whole; one character more and it is cut. The number in the
    // note is the full length, not the count removed, so a barely cut text can come out longer
    // than it went in.
    const struct {
        std::wstring text;
        size_t keep;
        std::wstring shown;
    } cases[] = {
        {L"", 4, L""},
        {L"abcd", 4, L"abcd"},
        {L"abcde", 4, L"abcd...(cut, 5 chars)"},
        {std::wstring(1024, L'n'), 1024, std::wstring(1024, L'n')},
        {std::wstring(8 * 1024 * 1024, L'n'), 1024, std::wstring(1024, L'n') + L"...(cut, 8388608 chars)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::CutForLog(c.text, c.keep), c.shown) << c.text.size();
    // Uses the default limit: at 1025 characters the text is one over 1024, the shortest that gets
    // cut.
    EXPECT_EQ(platform::CutForLog(std::wstring(1025, L'x')).size(), 1024u + std::wstring(L"...(cut, 1025 chars)").size());
}
