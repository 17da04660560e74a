/*
 * Checks the conversions between wide text and UTF-16 in both directions, first on well-formed
 * text, then on characters with no valid form, then on null.
 */
#include "widetext.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    std::wstring wide;
    std::u16string utf16;
};

TEST(WideText, ConvertsBothWays)
{
    // U+1F600 is one wide character but two UTF-16 units, so copying unit by unit would fail here.
    const Case cases[] = {
        {"empty", L"", u""},
        {"ascii with quote", L"it's", u"it's"},
        {"chinese", L"\u4f1a\u8bae", u"\u4f1a\u8bae"},
        {"outside the basic plane", L"a\U0001F600b", u"a\U0001F600b"},
        {"last code point", L"\U0010FFFF", u"\U0010FFFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mysqlite::WideToUtf16(c.wide.c_str()), c.utf16);
        EXPECT_EQ(mysqlite::Utf16ToWide(c.utf16.c_str()), c.wide);
    }
}

TEST(WideText, BadCharactersBecomeReplacementWithoutCuttingTheText)
{
    // 0x110000 is one past the last code point; the letters after each bad value show that
    // conversion goes on.
    const wchar_t wide[] = {L'a', static_cast<wchar_t>(0xD800), L'b', static_cast<wchar_t>(0x110000), L'c', 0};
    EXPECT_EQ(mysqlite::WideToUtf16(wide), u"a\uFFFDb\uFFFDc");

    const char16_t lone[] = {u'x', 0xDC00, u'y', 0xD800, 0};
    EXPECT_EQ(mysqlite::Utf16ToWide(lone), L"x\uFFFDy\uFFFD");
}

TEST(WideText, NullIsEmpty)
{
    EXPECT_TRUE(mysqlite::WideToUtf16(nullptr).empty());
    EXPECT_TRUE(mysqlite::Utf16ToWide(nullptr).empty());
}

} // namespace
