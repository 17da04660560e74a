// Wide and narrow printf formatting against the results the Windows runtime
// gives for the same format and arguments.

#include "platform/text.h"
#include "platform/errors.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>

namespace {

// One row of the wide table. The call is wrapped in a function because every row passes different
// argument types, which a plain data field could not hold; it runs when the loop reaches the row.
struct WideCase {
    // Printed as UTF-8 when the row fails, since the loop otherwise gives no hint which format was
    // wrong.
    const wchar_t* what;
    std::function<std::wstring()> format;
    const wchar_t* expected;
};

// Fixes the places where Windows formatting departs from the C library on Linux: the meaning of %s
// and %S in wide formats, the I64 and I32 prefixes, a 32-bit l prefix for integers, and the layout
// of pointers.
TEST(WideFormat, MatchesWindowsResults)
{
    using platform::FormatW;
    // In a wide format %s takes wide text and %S narrow UTF-8; h forces narrow, while l and w
    // force wide. Short integers are cut to their width: 70000 - 65536 = 4464 for %hd, and 255
    // becomes -1 for %hhd. A negative star width means left-aligned, so -3 with "x" gives "x  "; a
    // negative star precision counts as none given. Pointers print as 16 uppercase digits without
    // 0x, and null strings as "(null)".
    const WideCase cases[] = {
        {L"%s wide", [] { return FormatW(L"%s", L"abc"); }, L"abc"},
        {L"%S narrow", [] { return FormatW(L"%S", "abc"); }, L"abc"},
        {L"%ls wide", [] { return FormatW(L"%ls", L"\u4E2D\u6587"); }, L"\u4E2D\u6587"},
        {L"%hs narrow utf-8", [] { return FormatW(L"%hs", "\xE4\xB8\xAD\xE6\x96\x87"); }, L"\u4E2D\u6587"},
        {L"%S utf-8", [] { return FormatW(L"%S", "caf\xC3\xA9"); }, L"caf\u00E9"},
        {L"%ws", [] { return FormatW(L"%ws", L"w"); }, L"w"},
        {L"%hS narrow", [] { return FormatW(L"%hS", "n"); }, L"n"},
        {L"%lS wide", [] { return FormatW(L"%lS", L"w"); }, L"w"},
        {L"width", [] { return FormatW(L"%5s|", L"ab"); }, L"   ab|"},
        {L"left", [] { return FormatW(L"%-5s|", L"ab"); }, L"ab   |"},
        {L"precision", [] { return FormatW(L"%.2s", L"abcdef"); }, L"ab"},
        {L"narrow precision", [] { return FormatW(L"%.3S", "abcdef"); }, L"abc"},
        {L"star width", [] { return FormatW(L"%*s|", 4, L"x"); }, L"   x|"},
        {L"negative star width", [] { return FormatW(L"%*s|", -3, L"x"); }, L"x  |"},
        {L"star precision", [] { return FormatW(L"%.*s", 3, L"abcdef"); }, L"abc"},
        {L"negative star precision", [] { return FormatW(L"%.*s", -1, L"abc"); }, L"abc"},
        {L"null string", [] { return FormatW(L"%s", static_cast<const wchar_t*>(nullptr)); }, L"(null)"},
        {L"null narrow string", [] { return FormatW(L"%S", static_cast<const char*>(nullptr)); }, L"(null)"},
        {L"%d", [] { return FormatW(L"%d", -42); }, L"-42"},
        {L"%i", [] { return FormatW(L"%i", 7); }, L"7"},
        {L"%5d", [] { return FormatW(L"%5d|", 42); }, L"   42|"},
        {L"%-5d", [] { return FormatW(L"%-5d|", 42); }, L"42   |"},
        {L"%05d", [] { return FormatW(L"%05d", 42); }, L"00042"},
        {L"%05d negative", [] { return FormatW(L"%05d", -42); }, L"-0042"},
        {L"%+d", [] { return FormatW(L"%+d", 5); }, L"+5"},
        {L"% d", [] { return FormatW(L"% d", 5); }, L" 5"},
        {L"%.3d", [] { return FormatW(L"%.3d", 7); }, L"007"},
        {L"%u", [] { return FormatW(L"%u", 4294967295u); }, L"4294967295"},
        {L"%x", [] { return FormatW(L"%x", 255); }, L"ff"},
        {L"%X", [] { return FormatW(L"%X", 255); }, L"FF"},
        {L"%#x", [] { return FormatW(L"%#x", 255); }, L"0xff"},
        {L"%08X", [] { return FormatW(L"%08X", 0xBEEFu); }, L"0000BEEF"},
        {L"%o", [] { return FormatW(L"%o", 8); }, L"10"},
        {L"%I64d min", [] { return FormatW(L"%I64d", INT64_MIN); }, L"-9223372036854775808"},
        {L"%I64u max", [] { return FormatW(L"%I64u", UINT64_MAX); }, L"18446744073709551615"},
        {L"%I64x", [] { return FormatW(L"%I64x", 0x123456789ABCDEF0ULL); }, L"123456789abcdef0"},
        {L"%I64X", [] { return FormatW(L"%I64X", 0xABCULL); }, L"ABC"},
        {L"%I32d", [] { return FormatW(L"%I32d", -5); }, L"-5"},
        {L"%Id", [] { return FormatW(L"%Id", static_cast<intptr_t>(-5)); }, L"-5"},
        {L"%Iu", [] { return FormatW(L"%Iu", static_cast<size_t>(1) << 40); }, L"1099511627776"},
        {L"%zu", [] { return FormatW(L"%zu", static_cast<size_t>(12)); }, L"12"},
        {L"%lld", [] { return FormatW(L"%lld", -1LL); }, L"-1"},
        {L"%llu", [] { return FormatW(L"%llu", 1ULL << 63); }, L"9223372036854775808"},
        {L"%ld is 32-bit", [] { return FormatW(L"%ld", static_cast<LONG>(-7)); }, L"-7"},
        {L"%lu is 32-bit", [] { return FormatW(L"%lu", static_cast<DWORD>(4000000000u)); }, L"4000000000"},
        {L"%hd truncates", [] { return FormatW(L"%hd", 70000); }, L"4464"},
        {L"%hu truncates", [] { return FormatW(L"%hu", 65537); }, L"1"},
        {L"%hhd", [] { return FormatW(L"%hhd", 255); }, L"-1"},
        {L"%.3f", [] { return FormatW(L"%.3f", 3.14159); }, L"3.142"},
        {L"%10.2f", [] { return FormatW(L"%10.2f|", 2.5); }, L"      2.50|"},
        {L"%f", [] { return FormatW(L"%f", 1.5); }, L"1.500000"},
        {L"%e", [] { return FormatW(L"%e", 12345.678); }, L"1.234568e+04"},
        {L"%g", [] { return FormatW(L"%g", 0.0001); }, L"0.0001"},
        {L"%G", [] { return FormatW(L"%G", 1e-10); }, L"1E-10"},
        {L"%c wide", [] { return FormatW(L"%c", L'\u4E2D'); }, L"\u4E2D"},
        {L"%C narrow", [] { return FormatW(L"%C", 'A'); }, L"A"},
        {L"%hc narrow", [] { return FormatW(L"%hc", 'b'); }, L"b"},
        {L"%lc wide", [] { return FormatW(L"%lc", L'c'); }, L"c"},
        {L"%3c", [] { return FormatW(L"%3c|", L'x'); }, L"  x|"},
        {L"%%", [] { return FormatW(L"100%%"); }, L"100%"},
        {L"%p", [] { return FormatW(L"%p", reinterpret_cast<void*>(0x1234)); }, L"0000000000001234"},
        {L"%p upper", [] { return FormatW(L"%p", reinterpret_cast<void*>(0xABCDEF)); }, L"0000000000ABCDEF"},
        {L"mixed", [] { return FormatW(L"%s=%d (%S) %I64u%%", L"k", 3, "v", 10ULL); }, L"k=3 (v) 10%"},
        {L"no conversions", [] { return FormatW(L"plain text"); }, L"plain text"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.format(), std::wstring(c.expected)) << platform::WideToUtf8(c.what);
}

// The narrow counterpart, kept separate because results and labels are char strings and can be
// streamed without conversion.
struct NarrowCase {
    const char* what;
    std::function<std::string()> format;
    const char* expected;
};

// The roles of %s and %S swap in a narrow format: %s takes narrow text, and %S takes wide text
// that comes out as UTF-8.
TEST(NarrowFormat, MatchesWindowsResults)
{
    using platform::FormatA;
    // One wide character may give several bytes, as U+00E9 does for %C. The sign counts toward a
    // zero-padded width, so -1.5 in %08.3f is "-001.500", eight characters. In "%%d" the pair is
    // used up first and the d is plain text.
    const NarrowCase cases[] = {
        {"%s narrow", [] { return FormatA("%s", "abc"); }, "abc"},
        {"%S wide", [] { return FormatA("%S", L"\u4E2D"); }, "\xE4\xB8\xAD"},
        {"%ls wide", [] { return FormatA("%ls", L"caf\u00E9"); }, "caf\xC3\xA9"},
        {"%hs narrow", [] { return FormatA("%hs", "x"); }, "x"},
        {"%c narrow", [] { return FormatA("%c", 'x'); }, "x"},
        {"%C wide", [] { return FormatA("%C", L'\u00E9'); }, "\xC3\xA9"},
        {"%I64d", [] { return FormatA("%I64d", -5LL); }, "-5"},
        {"%-4d|", [] { return FormatA("%-4d|", 9); }, "9   |"},
        {"%5.1f", [] { return FormatA("%5.1f", 2.26); }, "  2.3"},
        {"%08.3f", [] { return FormatA("%08.3f", -1.5); }, "-001.500"},
        {"%%", [] { return FormatA("%%d"); }, "%d"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.format(), std::string(c.expected)) << c.what;
}

// A bad conversion rejects the whole format: "abc %k" gives an empty string, not the "abc " before
// the error.
TEST(WideFormat, RefusesUnsafeAndUnknownConversions)
{
    // %n is refused because it writes through a pointer instead of printing, and the l prefix does
    // not let it through. The others are an unknown letter and a format that ends inside a
    // conversion.
    const wchar_t* refused[] = {L"%n", L"abc %k", L"abc%", L"%ln"};
    for (const wchar_t* f : refused) {
        // An empty result alone could also come from an empty format, so the error code is the
        // real signal and must start from zero each round.
        SetLastError(0);
        // Gives the conversions a real address to receive, so even one that was acted on would
        // have a valid target.
        int dummy = 0;
        EXPECT_EQ(platform::FormatW(f, &dummy), L"") << platform::WideToUtf8(f);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << platform::WideToUtf8(f);
        EXPECT_EQ(dummy, 0);
    }
}

TEST(WideFormat, LongOutputIsComplete)
{
    // Long enough that a fixed working buffer of ordinary size would cut it.
    const std::wstring big(5000, L'z');
    EXPECT_EQ(platform::FormatW(L"<%s>", big.c_str()), L"<" + big + L">");
    EXPECT_EQ(platform::FormatW(L"%300d", 1).size(), 300u);
    // The length is 1 digit, 1 point and 400 decimals, so 402. Padding and precision can make
    // output long even from a tiny argument.
    EXPECT_EQ(platform::FormatW(L"%.400f", 1.0).size(), 402u);
}

// These forms give all or nothing: on overflow they return -1 and leave an empty string, so a
// caller can't mistake a cut text for a full one.
TEST(BufferFormat, SecureFormsFailWholeOnOverflow)
{
    wchar_t buf[8];
    EXPECT_EQ(swprintf_s(buf, L"%d-%s", 12, L"ab"), 5);
    EXPECT_STREQ(buf, L"12-ab");
    // Eight characters need nine places with the terminator, one more than the buffer has.
    EXPECT_EQ(swprintf_s(buf, _countof(buf), L"%s", L"12345678"), -1);
    EXPECT_STREQ(buf, L"");

    char nbuf[4];
    // Three digits and the terminator fill the four bytes exactly; the fourth digit below is what
    // tips it over.
    EXPECT_EQ(sprintf_s(nbuf, "%d", 123), 3);
    EXPECT_STREQ(nbuf, "123");
    EXPECT_EQ(sprintf_s(nbuf, "%d", 1234), -1);
    EXPECT_STREQ(nbuf, "");
}

TEST(BufferFormat, CountedFormsTruncate)
{
    // size is the room claimed for the buffer, terminator included, and count is the most
    // characters to keep; result and kept are the expected return value and text.
    struct Case {
        size_t size;
        size_t count;
        const wchar_t* text;
        int result;
        const wchar_t* kept;
    };
    // _TRUNCATE keeps what fits, so size 8 holds 7 of ten characters and returns -1. A count of 3
    // also cuts and returns -1, but a count of 6 with six characters is no cut and returns 6. When
    // the count is larger than the room, as with size 4 and count 10, six characters fail whole
    // and leave an empty string, while "ab" fits.
    const Case cases[] = {
        {8, _TRUNCATE, L"abc", 3, L"abc"},
        {8, _TRUNCATE, L"abcdefghij", -1, L"abcdefg"},
        {8, 3, L"abcdef", -1, L"abc"},
        {8, 6, L"abcdef", 6, L"abcdef"},
        {4, 10, L"abcdef", -1, L""},
        {4, 10, L"ab", 2, L"ab"},
    };
    for (const auto& c : cases) {
        // Larger than any size in the table, so the limit that acts is the one passed in.
        wchar_t buf[16];
        // Filling with # leaves no chance zero behind, so the comparison below fails if the call
        // omits its terminator.
        wmemset(buf, L'#', 16);
        EXPECT_EQ(_snwprintf_s(buf, c.size, c.count, L"%s", c.text), c.result) << platform::WideToUtf8(c.text);
        EXPECT_STREQ(buf, c.kept) << platform::WideToUtf8(c.text);
    }
    char nbuf[5];
    // Five bytes hold four characters and the terminator, and the -1 reports the cut.
    EXPECT_EQ(_snprintf_s(nbuf, sizeof nbuf, _TRUNCATE, "%s", "abcdef"), -1);
    EXPECT_STREQ(nbuf, "abcd");
}

TEST(BufferFormat, WsprintfStopsAt1024Characters)
{
    // The buffer has room for all 1500 characters, so the cut must come from the function's own
    // limit of 1024 with the terminator.
    std::vector<wchar_t> buf(2048, L'#');
    const std::wstring big(1500, L'y');
    EXPECT_EQ(wsprintfW(buf.data(), L"%s", big.c_str()), 1023);
    EXPECT_EQ(std::wstring(buf.data()), big.substr(0, 1023));
    // A short result reuses the buffer and must end after two characters, ahead of the long text
    // still lying there.
    EXPECT_EQ(wsprintfW(buf.data(), L"%d%s", 5, L"x"), 2);
    EXPECT_STREQ(buf.data(), L"5x");
}

} // namespace
