// Caption line breaking, the kept lines, shortened names and escaping.
#include "captiontext.h"

#include <QFont>
#include <QFontMetrics>

#include <gtest/gtest.h>

#include <string>

using namespace captiontext;

namespace {

// Latin letters 10 px, a space 5 px, everything else 20 px.
int FixedWidth(const QString& s)
{
    // Fixed widths make the breaks in the tables independent of installed fonts. "good day" is 40
    // + 5 + 30 = 75 px.
    int w = 0;
    for (const QChar c : s)
        w += c == QLatin1Char(' ') ? 5 : (c.unicode() < 0x80 ? 10 : 20);
    return w;
}

// Texts are UTF-8 and width is the widest line allowed in pixels. The name becomes part of the
// test's name, so it must be unique within its table and hold only letters, digits or underscores.
struct WrapCase {
    const char* name;
    const char* text;
    int width;
    const char* wrapped;
};

// One table per rule; the suite's name says which rule breaks the text.
class CaptionWrapByChar : public ::testing::TestWithParam<WrapCase> {
protected:
    static QString Wrap(const WrapCase& c, bool byWord)
    {
        const QString text = QString::fromUtf8(c.text);
        return byWord ? WrapByWord(text, c.width, FixedWidth) : WrapByChar(text, c.width, FixedWidth);
    }
};

TEST_P(CaptionWrapByChar, Breaks)
{
    const WrapCase& c = GetParam();
    EXPECT_EQ(Wrap(c, false), QString::fromUtf8(c.wrapped));
}

// At 80 px four characters fit exactly, since only going over the width breaks. A fifth that is
// one of 。、？： stays on the line and takes it to 100 px, while ， starts the next line. A character
// wider than the whole line still gets a line of its own, with no empty line before it.
INSTANTIATE_TEST_SUITE_P(
    Table, CaptionWrapByChar,
    ::testing::Values(WrapCase{"Fits", "今天开会", 80, "今天开会"},
                      WrapCase{"TwoLines", "今天下午开会讨论", 80, "今天下午\n开会讨论"},
                      WrapCase{"FullStopStays", "今天下午。开会", 80, "今天下午。\n开会"},
                      WrapCase{"CommaStays", "今天下午、开会", 80, "今天下午、\n开会"},
                      WrapCase{"QuestionStays", "今天下午？开会", 80, "今天下午？\n开会"},
                      WrapCase{"ColonStays", "今天下午：开会", 80, "今天下午：\n开会"},
                      WrapCase{"OtherMarkMoves", "今天下午，开会", 80, "今天下午\n，开会"},
                      WrapCase{"ThreeLines", "一二三四五六七", 40, "一二\n三四\n五六\n七"},
                      WrapCase{"WiderThanTheLine", "一二", 10, "一\n二"},
                      WrapCase{"Empty", "", 40, ""}),
    [](const ::testing::TestParamInfo<WrapCase>& i) { return std::string(i.param.name); });

// A class of its own keeps the tables apart: a second TEST_P on the base would also run against
// the rows meant for breaking by character.
class CaptionWrapByWord : public CaptionWrapByChar {};

TEST_P(CaptionWrapByWord, Breaks)
{
    EXPECT_EQ(Wrap(GetParam(), true), QString::fromUtf8(GetParam().wrapped));
}

// At 70 px "day to" takes 55 and adding " you" would make 90, so "you" moves down. A word too wide
// for any line, such as the 150 px one at width 50, is left whole.
INSTANTIATE_TEST_SUITE_P(
    Table, CaptionWrapByWord,
    ::testing::Values(WrapCase{"Fits", "good day", 100, "good day"},
                      // "good " is 45 px, "day" takes it to 75.
                      WrapCase{"BreaksBeforeTheWord", "good day to you", 70, "good\nday to\nyou"},
                      WrapCase{"SpacesCollapse", "  good   day  ", 100, "good day"},
                      WrapCase{"LongWordAlone", "a extraordinarily b", 50, "a\nextraordinarily\nb"},
                      WrapCase{"Empty", "   ", 50, ""}),
    [](const ::testing::TestParamInfo<WrapCase>& i) { return std::string(i.param.name); });

TEST(CaptionText, KeepLastLines)
{
    EXPECT_EQ(KeepLastLines("a\nb\nc", 2), "b\nc");
    // Empty lines are dropped before counting; otherwise the blank ones would use up the two kept
    // places.
    EXPECT_EQ(KeepLastLines("a\n\nb\n\nc\n", 2), "b\nc");
    EXPECT_EQ(KeepLastLines("a\nb", 2), "a\nb");
    EXPECT_EQ(KeepLastLines(" only ", 2), "only");
    EXPECT_EQ(KeepLastLines("a\nb\nc", 1), "c");
}

TEST(CaptionText, ShortenName)
{
    // Seven characters are shortened to the first three, dots and the last one; six stay whole.
    // The count is in characters, not bytes, as the Chinese name shows.
    EXPECT_EQ(ShortenName("abcdefg"), "abc...g");
    EXPECT_EQ(ShortenName("abcdef"), "abcdef");
    EXPECT_EQ(ShortenName(QString::fromUtf8("欧阳明月清风来")), QString::fromUtf8("欧阳明...来"));
    EXPECT_EQ(ShortenName(""), "");
}

TEST(CaptionText, NamesAndTextsAreEscaped)
{
    // The ampersand of a new entity must not be escaped again, or "&lt;" would turn into
    // "&amp;lt;".
    EXPECT_EQ(Escaped("<b>Tom</b> & \"Jerry\""), "&lt;b&gt;Tom&lt;/b&gt; &amp; &quot;Jerry&quot;");
}

TEST(CaptionText, FontMeasureFollowsTheFont)
{
    QFont font;
    font.setPixelSize(16);
    const QFontMetrics metrics(font);
    const Measure measure = FontMeasure(metrics);
    EXPECT_EQ(measure("abc"), metrics.horizontalAdvance("abc"));
    // The limit is the exact width of "one two", so those words just fit together. Each single
    // word has to be narrower than that, because a wider one would stand alone and exceed the
    // limit.
    const QString wrapped = WrapByWord("one two three four five six", metrics.horizontalAdvance("one two"), measure);
    for (const QString& line : wrapped.split('\n'))
        EXPECT_LE(metrics.horizontalAdvance(line), metrics.horizontalAdvance("one two")) << line.toStdString();
    // An empty result would pass the width check above, so at least one break is required too.
    EXPECT_GT(wrapped.count('\n'), 0);
}

}  // namespace
