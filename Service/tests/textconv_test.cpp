/*
 * Checks the conversions between wide, UTF-8 and ANSI text and the JSON helpers built on such
 * text. Texts go through several routes and must come out complete and equal, or empty where no
 * encoding exists. The JSON cases fix which texts count as an object and how single values turn
 * back into text without losing digits.
 */
#include "core/cppjsonhelp.h"
#include "core/textconv.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextConversion, NullEmptyAndLongTextsConvertCompletely)
{
    EXPECT_TRUE(CStringToUtf8(nullptr).IsEmpty());
    EXPECT_TRUE(CStringToUtf8(L"").IsEmpty());
    EXPECT_TRUE(Utf8ToCString(nullptr).IsEmpty());
    EXPECT_TRUE(WStringToUtf8(std::wstring()).empty());

    // Longer than the 1024-unit fast path: 600 CJK characters are 1800 bytes.
    std::wstring wide;
    for (int i = 0; i < 600; ++i)
        wide += L"白";
    const CStringA utf8 = CStringToUtf8(wide.c_str());
    EXPECT_EQ(utf8.GetLength(), 1800);
    EXPECT_EQ(std::wstring(Utf8ToCString(utf8.GetString()).GetString()), wide);
    // The different routes must agree byte for byte, including the one that passes through ANSI
    // text, so a buffer that cuts off in any of them shows up here.
    EXPECT_EQ(WStringToUtf8(wide), std::string(utf8.GetString()));
    EXPECT_EQ(AnsiToWString(CStringToAnsi(wide.c_str()).GetString()), wide);
    EXPECT_EQ(CStringToUtf8ViaAnsi(wide.c_str()), std::string(utf8.GetString()));
}

TEST(TextConversion, UnencodableWideTextGivesEmpty)
{
    // 0xD800 is the first half of a surrogate pair without its second half, which UTF-8 cannot
    // express. The whole result is empty; the valid 'a' and 'b' are not returned in part.
    const wchar_t lone[] = {L'a', static_cast<wchar_t>(0xD800), L'b', 0};
    EXPECT_TRUE(CStringToUtf8(lone).IsEmpty());
    EXPECT_TRUE(WStringToUtf8(lone).empty());
}

TEST(JsonParse, AcceptsOnlyTrimmedObjects)
{
    // Blanks and line breaks around the object are trimmed, but text after the closing brace is
    // refused, as in the last case.
    struct Case {
        const wchar_t* text;
        int ok;
    };
    const Case cases[] = {
        {L"  \r\n{\"code\": 0}\t\n ", 1},
        {L"{}", 1},
        {L"[1,2]", 0},          // arrays are refused
        {L"", 0},               // empty
        {L"   \n", 0},          // blanks only
        {L"{not json}", 0},     // braces but no JSON
        {L"ok", 0},
        {L"{\"a\":1} x", 0},
    };
    for (const auto& c : cases) {
        Json::Value root;
        // The length of the text is printed on failure to tell which case it was.
        EXPECT_EQ(CppJsonHelp::JsonParse(c.text, root), c.ok) << std::wstring(c.text).size();
        if (c.ok) {
            EXPECT_TRUE(root.isObject());
        }
    }
    Json::Value root;
    ASSERT_EQ(CppJsonHelp::JsonParse(L"{\"name\":\"黑板\",\"n\":5000000000}", root), 1);
    EXPECT_EQ(root["name"].asString(), "黑板");
    // 5000000000 does not fit into 32 bits, so a narrower number on the way would change it.
    EXPECT_EQ(root["n"].asInt64(), 5000000000LL);
}

TEST(JsonValueToString, EveryTypeAndFullWidthIntegers)
{
    Json::Value root;
    // 9007199254740993 is 2^53 + 1, which a double would round to ...992, and 18446744073709551615
    // is 2^64 - 1, beyond the signed range. Both must pass through parsing and printing as
    // integers.
    ASSERT_EQ(CppJsonHelp::JsonParse(L"{\"big\":9007199254740993,\"neg\":-3000000000,\"huge\":18446744073709551615}",
                                     root),
              1);
    struct Case {
        Json::Value value;
        const wchar_t* text;
    };
    // A real number is printed with six decimals, so 2.5 becomes 2.500000. Booleans become 1 and
    // 0, while null, arrays and objects give an empty text and not JSON.
    const Case cases[] = {
        {Json::Value(12), L"12"},
        {Json::Value(2.5), L"2.500000"},
        {Json::Value(true), L"1"},
        {Json::Value(false), L"0"},
        {Json::Value("字"), L"字"},
        {Json::Value(Json::nullValue), L""},
        {Json::Value(Json::arrayValue), L""},
        {Json::Value(Json::objectValue), L""},
        // 64-bit values keep every digit (file ids of storage credentials).
        {root["big"], L"9007199254740993"},
        {root["neg"], L"-3000000000"},
        {root["huge"], L"18446744073709551615"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CppJsonHelp::ValueToString(c.value), c.text);
}

} // namespace
