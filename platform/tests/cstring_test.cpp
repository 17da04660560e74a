/*
 * Checks the string class on literal inputs, covering slicing, searching, editing, formatting,
 * tokenizing, raw buffer access and conversion between wide text and UTF-8. The editing and buffer
 * tests carry one string through several steps, so each expected value depends on the steps before
 * it. The results also fix the edge behavior callers may lean on, such as out-of-range indexes
 * being clamped and a null pointer giving an empty string.
 */
#include "platform/cstring.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(CString, SlicingAndSearchingClampLikeAtl)
{
    CString s(L"Hello, World");
    EXPECT_EQ(s.GetLength(), 12);
    EXPECT_EQ(s.Left(5), L"Hello");
    EXPECT_EQ(s.Right(5), L"World");
    EXPECT_EQ(s.Mid(7), L"World");
    EXPECT_EQ(s.Mid(7, 3), L"Wor");
    EXPECT_EQ(s.Mid(50), L"");
    // A negative start is moved to 0 and the count of 2 is kept, giving "He".
    EXPECT_EQ(s.Mid(-3, 2), L"He");
    EXPECT_EQ(s.Left(99), s);
    EXPECT_EQ(s.Right(-1), L"");
    EXPECT_EQ(s.Find(L'o'), 4);
    // The start index moves the search but not the origin: the result 8 is still counted from the
    // first character.
    EXPECT_EQ(s.Find(L'o', 5), 8);
    EXPECT_EQ(s.Find(L"World"), 7);
    EXPECT_EQ(s.Find(L"xyz"), -1);
    EXPECT_EQ(s.Find(L"o", 99), -1);
    EXPECT_EQ(s.ReverseFind(L'o'), 8);
    // The earliest match in the string wins, so the comma at 5 comes before the W at 7.
    EXPECT_EQ(s.FindOneOf(L",W"), 5);
    EXPECT_EQ(s.GetAt(0), L'H');
    EXPECT_EQ(s.GetAt(99), 0);
    EXPECT_EQ(s[size_t(1)], L'e');
}

TEST(CString, EditingOperations)
{
    CString s(L"a-b-c");
    // Inserted text is not searched again; otherwise replacing "-" by "--" would find new matches
    // without end.
    EXPECT_EQ(s.Replace(L"-", L"--"), 2);
    EXPECT_EQ(s, L"a--b--c");
    EXPECT_EQ(s.Replace(L"", L"x"), 0);
    EXPECT_EQ(s.Replace(L'-', L'+'), 4);
    EXPECT_EQ(s.Remove(L'+'), 4);
    EXPECT_EQ(s, L"abc");
    s.Insert(1, L"XY");
    EXPECT_EQ(s, L"aXYbc");
    s.Delete(1, 2);
    EXPECT_EQ(s, L"abc");
    s.Delete(2, 10);
    EXPECT_EQ(s, L"ab");
    s.Delete(-5, 1); // a negative index counts from the start
    EXPECT_EQ(s, L"b");

    CString t(L"  \t padded \n");
    // Each trim works on a copy, so t still has its blanks for the next line.
    EXPECT_EQ(CString(t).Trim(), L"padded");
    EXPECT_EQ(CString(t).TrimLeft(), L"padded \n");
    EXPECT_EQ(CString(t).TrimRight(), L"  \t padded");
    EXPECT_EQ(CString(L"xxabcxx").Trim(L'x'), L"abc");
    EXPECT_EQ(CString(L"<[a]>").Trim(L"<>[]"), L"a");
    EXPECT_EQ(CString(L"MiXeD \u00C9").MakeLower(), L"mixed \u00E9");
    EXPECT_EQ(CString(L"MiXeD").MakeUpper(), L"MIXED");
    EXPECT_EQ(CString(L"abc").MakeReverse(), L"cba");
    EXPECT_EQ(CString(L"Abc").CompareNoCase(L"aBC"), 0);
    EXPECT_LT(CString(L"abc").CompareNoCase(L"ABD"), 0);
    EXPECT_GT(CString(L"b").Compare(L"a"), 0);
}

TEST(CString, FormatUsesTheWindowsRules)
{
    CString s;
    s.Format(L"%s has %d items (%S) %I64u", L"list", 3, "narrow", 5000000000ULL);
    EXPECT_EQ(s, L"list has 3 items (narrow) 5000000000");
    // The sum 1.006 rounds clearly to 1.01; 1.005 alone is stored slightly below its written value
    // and would round down.
    s.AppendFormat(L" %.2f", 1.005 + 0.001);
    EXPECT_EQ(s, L"list has 3 items (narrow) 5000000000 1.01");
    CStringA a;
    a.Format("%s=%S", "k", L"\u4E2D");
    EXPECT_EQ(a, "k=\xE4\xB8\xAD");
}

TEST(CString, TokenizeWalksTokensAndEndsWithMinusOne)
{
    CString s(L";;a;bb;;c;");
    int pos = 0;
    std::vector<std::wstring> tokens;
    // pos carries the place between calls and turns -1 when no token is left, so it is tested
    // before t is used. Runs of separators yield no empty tokens.
    for (CString t = s.Tokenize(L";", pos); pos != -1; t = s.Tokenize(L";", pos))
        tokens.push_back(t.GetString());
    EXPECT_EQ(tokens, (std::vector<std::wstring>{L"a", L"bb", L"c"}));
    EXPECT_EQ(CString(L"abc123").SpanIncluding(L"abc"), L"abc");
    EXPECT_EQ(CString(L"abc;def").SpanExcluding(L";"), L"abc");
}

TEST(CString, BufferAccessAndConversions)
{
    CString s;
    wchar_t* buf = s.GetBuffer(16);
    wcscpy(buf, L"written");
    // Without an argument the length is found from the terminator that wcscpy wrote; the later
    // call with 3 sets it directly and cuts "Written" to "Wri".
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), 7);
    EXPECT_EQ(s, L"written");
    buf = s.GetBuffer();
    buf[0] = L'W';
    s.ReleaseBuffer(3);
    EXPECT_EQ(s, L"Wri");

    CString fromUtf8("caf\xC3\xA9");
    EXPECT_EQ(fromUtf8, L"caf\u00E9");
    CStringA back(fromUtf8);
    EXPECT_EQ(back, "caf\xC3\xA9");
    const wchar_t* p = fromUtf8; // implicit LPCWSTR
    EXPECT_STREQ(p, L"caf\u00E9");
    CString joined = CString(L"a") + L"b" + L'c';
    EXPECT_EQ(joined, L"abc");
    joined += L"d";
    EXPECT_EQ(std::wstring(joined.GetString()), L"abcd");
    std::map<CString, int> ordered{{L"b", 2}, {L"a", 1}};
    EXPECT_EQ(ordered.begin()->second, 1);
    CString nullText(static_cast<const wchar_t*>(nullptr));
    EXPECT_TRUE(nullText.IsEmpty());
}

} // namespace
