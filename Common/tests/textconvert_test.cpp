/*
 * Checks conversions between bytes, Base64, UTF-8, wide text, GUIDs, file times and BSTRs, mostly
 * by running tables of input and expected output. Outputs often start with a leftover value, which
 * shows whether a call replaces, clears or keeps what was there. The time test sets the process's
 * zone to UTC before it uses calendar fields. BSTRs made here belong to the test, which frees them
 * after the last check that reads them.
 */
#include "Common/textconvert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

TEST(Base64, EncodeTable)
{
    // Lengths that leave 1, 2 or 0 bytes over a multiple of three give two, one or no "=" signs.
    // The row ending in a zero byte needs its explicit length, or the string would stop before it.
    const struct {
        std::string bytes;
        std::string text;
    } table[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xFF\xFE\x00", 3), "//4A"},
        {"\xE4\xB8\xAD", "5Lit"},
    };
    for (const auto& row : table) {
        EXPECT_EQ(row.text, Util::Base64::EncodeBytes(row.bytes));
        std::string back;
        EXPECT_TRUE(Util::Base64::DecodeBytes(row.text, back)) << row.text;
        EXPECT_EQ(row.bytes, back);
    }
    // Wide text goes through UTF-8, the ANSI code page here.
    EXPECT_EQ(CStringW(L"5Lit"), Util::Base64::Encode(CStringW(L"\x4E2D")));
    EXPECT_EQ("\xE4\xB8\xAD", Util::Base64::Decode(CStringW(L"5Lit")));
}

TEST(Base64, StrictDecode)
{
    // "Zm9v Zg=" has eight characters, so its length is right and the space alone is what gets it
    // refused.
    const struct {
        std::string text;
        bool ok;
        std::string bytes;
    } table[] = {
        {"Zm8=", true, "fo"},
        {"Zg==", true, "f"},
        {"Zg==Zm9v", true, "f"},  // padding ends the decoding
        {"Zm9v\nYmFy", false, ""}, // a line break is refused
        {"Zm9", false, ""},        // not a multiple of four
        {"Z===", false, ""},       // "=" after one character
        {"Zm9v Zg=", false, ""},
        {"Zm!v", false, ""},
        {"\xC3\xA9Zm9", false, ""},
    };
    for (const auto& row : table) {
        std::string out;
        EXPECT_EQ(row.ok, Util::Base64::DecodeBytes(row.text, out)) << row.text;
        // After a refusal the output is not looked at, so these rows set no rule for what
        // DecodeBytes leaves in it.
        if (row.ok) {
            EXPECT_EQ(row.bytes, out) << row.text;
        }
    }
    EXPECT_EQ("", Util::Base64::Decode(CStringW(L"Zm9v\nYmFy"))) << "a refused text decodes to nothing";
}

TEST(TextConversions, Utf8AndAnsiForms)
{
    // Null counts as empty text here: the call succeeds and clears the old content. A_2_W below
    // differs, as it fails on null and keeps its output.
    std::string s = "keep";
    EXPECT_EQ(1, Util::Convert::W_2_Utf8(L"\x00E9", s));
    EXPECT_EQ("\xC3\xA9", s);
    EXPECT_EQ(2u, s.size()) << "the terminator is not part of the text";
    EXPECT_EQ(1, Util::Convert::W_2_Utf8(nullptr, s));
    EXPECT_TRUE(s.empty());

    CStringW w(L"untouched");
    EXPECT_EQ(0, Util::String::A_2_W(nullptr, w));
    EXPECT_EQ(0, Util::String::Utf8_2_W("\xC3", w)) << "a broken sequence fails";
    EXPECT_EQ(0, Util::String::A_2_W("abc", w, 936)) << "no other code page here";
    EXPECT_EQ(CStringW(L"untouched"), w);
    EXPECT_EQ(1, Util::String::Utf8_2_W("a\xE4\xB8\xAD", w));
    EXPECT_EQ(CStringW(L"a\x4E2D"), w);
    CStringA a;
    // One wide character holds U+1F600, which needs a 32-bit wchar_t; in UTF-8 it takes four
    // bytes.
    EXPECT_EQ(1, Util::String::W_2_A(L"\x1F600", a));
    EXPECT_EQ(CStringA("\xF0\x9F\x98\x80"), a);
    EXPECT_EQ(1, Util::String::Utf8_2_A("x\xC3\xA9", a));
    EXPECT_EQ(CStringA("x\xC3\xA9"), a);

    // The result counts bytes with the terminator and must fit in size - 1. With size 5, "abc"
    // needs 4 and fits, while "abcd" needs 5 and gives 0. Two Chinese characters need 3 + 3 + 1 =
    // 7, which just fits size 8.
    char buf[8];
    EXPECT_EQ(0, Util::String::wstring2string(nullptr, buf, sizeof buf, 65001));
    EXPECT_EQ(4, Util::String::wstring2string(L"abc", buf, 5, 65001)) << "count with the terminator";
    EXPECT_STREQ("abc", buf);
    EXPECT_EQ(0, Util::String::wstring2string(L"abcd", buf, 5, 65001)) << "room is size - 1";
    EXPECT_EQ(7, Util::String::wstring2string(L"\x4E2D\x6587", buf, 8, 0));
}

TEST(TextConversions, GuidSplitCompare)
{
    // The two 16-bit fields hold the same value on purpose: the text shows the first in upper case
    // and the second in lower case.
    GUID g{0x01234567, 0xABCD, 0xABCD, {0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5, 0x06, 0x17}};
    CStringW text;
    Util::String::Guid2WString(g, text);
    EXPECT_EQ(CStringW(L"{01234567-ABCD-abcd-A0B1-C2D3E4F50617}"), text);

    // Form "{XXXXXXXX-XXXX-4xxx-YXXX-XXXXXXXXXXXX}": upper-case hex except the
    // third group; version 4, variant bits 10.
    auto guidForm = [](const std::wstring& s) {
        // With the braces the text has 38 characters. The hyphens stand at 9, 14, 19 and 24, so
        // the third group covers 15 to 18 and starts with the version digit.
        if (s.size() != 38 || s[0] != L'{' || s[37] != L'}' || s[15] != L'4')
            return false;
        for (size_t i = 1; i < 37; ++i) {
            const wchar_t c = s[i];
            if (i == 9 || i == 14 || i == 19 || i == 24) {
                if (c != L'-')
                    return false;
            } else if (i >= 15 && i <= 18) {
                if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f')))
                    return false;
            } else if (!((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F'))) {
                return false;
            }
        }
        // Variant bits 10 leave two free bits in this digit: binary 1000 to 1011, which is 8, 9, A
        // or B.
        return s[20] == L'8' || s[20] == L'9' || s[20] == L'A' || s[20] == L'B';
    };
    // A repeated id would not enlarge the set, so a size of 20 means that no two were equal.
    std::set<std::wstring> seen;
    for (int i = 0; i < 20; ++i) {
        const CStringW id = Util::String::GenerateGuid();
        EXPECT_TRUE(guidForm(id.str())) << std::string(id.str().begin(), id.str().end());
        seen.insert(id.str());
    }
    EXPECT_EQ(20u, seen.size());

    // An empty part before or between separators is kept, but one after the last separator is
    // dropped: "a,,b," gives a, empty, b. An empty separator returns the text whole.
    const struct {
        const wchar_t* text;
        const wchar_t* sep;
        std::vector<std::wstring> parts;
    } splits[] = {
        {L"a,,b,", L",", {L"a", L"", L"b"}},
        {L",a", L",", {L"", L"a"}},
        {L"a::b::c", L"::", {L"a", L"b", L"c"}},
        {L"abc", L"", {L"abc"}},
        {L"", L",", {}},
        {L",", L",", {L""}},
    };
    for (const auto& row : splits) {
        // The stale entry must be gone afterwards: StringSplit replaces the list and does not
        // append to it.
        std::vector<CStringW> out{CStringW(L"stale")};
        Util::String::StringSplit(row.text, row.sep, out);
        std::vector<std::wstring> got;
        for (const auto& p : out)
            got.push_back(p.str());
        EXPECT_EQ(row.parts, got) << row.text;
    }

    // A null pointer ranks after text, and two nulls are equal.
    wchar_t a[] = L"a";
    wchar_t b[] = L"b";
    EXPECT_EQ(1, Util::String::StrCmpW(nullptr, a));
    EXPECT_EQ(-1, Util::String::StrCmpW(a, nullptr));
    EXPECT_EQ(0, Util::String::StrCmpW(nullptr, nullptr));
    EXPECT_LT(Util::String::StrCmpW(a, b), 0);
}

TEST(TimeConversions, FileAndCalendarTimes)
{
    // A FILETIME counts 100-nanosecond steps from 1601, and 116444736000000000 of them lead to
    // 1970. Ten million steps make a second and a part of one is cut off, so 9999999 steps give 0.
    const struct {
        uint64_t filetime;
        uint64_t seconds;
    } table[] = {{116444736000000000ULL, 0}, {116444736000000000ULL + 10000000ULL, 1},
                 {116444736000000000ULL + 9999999ULL, 0}, {133000000000000000ULL, 1655526400}};
    for (const auto& row : table) {
        // The 64-bit count is split into its low and high 32-bit halves.
        FILETIME ft{static_cast<DWORD>(row.filetime & 0xFFFFFFFF), static_cast<DWORD>(row.filetime >> 32)};
        EXPECT_EQ(row.seconds, Util::TimeConvert::FileTimeToTime(ft)) << row.filetime;
    }
    setenv("TZ", "UTC", 1);
    tzset();
    const SYSTEMTIME st = Util::TimeConvert::Time_tToLocalSystemTime(1700000000);
    EXPECT_EQ(2023, st.wYear);
    EXPECT_EQ(11, st.wMonth);
    EXPECT_EQ(14, st.wDay);
    EXPECT_EQ(22, st.wHour);
    EXPECT_EQ(13, st.wMinute);
    EXPECT_EQ(20, st.wSecond);
    // Days count from Sunday as 0, so 2 is Tuesday.
    EXPECT_EQ(2, st.wDayOfWeek);
    SYSTEMTIME withMs = st;
    // The milliseconds are cut off, not rounded up to the next second.
    withMs.wMilliseconds = 999;
    EXPECT_EQ(1700000000u, Util::TimeConvert::SystemTimeToTime(withMs));
    const double now = Util::TimeConvert::GetNowTimeStamp();
    // The two clock reads happen at different moments, hence the tolerance of two seconds.
    EXPECT_NEAR(static_cast<double>(time(nullptr)), now, 2.0);
}

TEST(BstrConversions, Forms)
{
    // A null BSTR stands for an empty string by convention.
    EXPECT_EQ(L"", Util::BstrConv::bstr2wstr(nullptr));
    EXPECT_EQ("", Util::BstrConv::bstr2utf8(nullptr));
    BSTR b = Util::BstrConv::wstr2bstr(std::wstring(L"ab\0cd", 5));
    EXPECT_EQ(2u, SysStringLen(b)) << "up to the first NUL";
    EXPECT_EQ(L"ab", Util::BstrConv::bstr2wstr(b));
    SysFreeString(b);

    // The length is given because the text holds a NUL. bstr2utf8 goes by that length and yields 1
    // + 1 + 2 = 4 bytes, while bstr2str stops at the NUL.
    BSTR withNul = SysAllocStringLen(L"x\0\x00E9", 3);
    EXPECT_EQ(std::string("x\0\xC3\xA9", 4), Util::BstrConv::bstr2utf8(withNul))
        << "embedded NULs kept, no terminator in the length";
    EXPECT_EQ("x", Util::BstrConv::bstr2str(withNul));
    SysFreeString(withNul);

    BSTR fromUtf8 = Util::BstrConv::str2bstr("\xE4\xB8\xAD");
    EXPECT_EQ(L"\x4E2D", Util::BstrConv::bstr2wstr(fromUtf8));
    SysFreeString(fromUtf8);
}
