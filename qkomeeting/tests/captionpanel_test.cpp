// The caption panel: lines per key, the bounded key map, following the
// newest line, role suffixes and names kept as plain text.
#include "captionrightwgt.h"
#include "contactwgt.h"

#include <QFontMetrics>
#include <QLabel>

#include <gtest/gtest.h>

#include <string>

namespace {

// Head colour is fixed, and self and role default to a plain attendee's line, so a test names only
// what it is about.
CaptionSentence Sentence(const QString& name, const QString& text, bool self = false, int role = 0)
{
    CaptionSentence s;
    s.strName = name;
    s.strText = text;
    s.bSelf = self;
    s.iRole = role;
    s.iHeadColor = 1;
    return s;
}

// Gives null when the row's widget is not a caption_block_wgt, so tests check the line count or
// the pointer before relying on it.
caption_block_wgt* Line(Caption_Right_Wgt& panel, int row)
{
    return qobject_cast<caption_block_wgt*>(panel.List()->itemWidget(panel.List()->item(row)));
}

// One row of the suffix table. The name becomes the last part of the generated test name, so it
// must be unique and hold only letters, digits or underscores.
struct SuffixCase {
    const char* name;
    bool self;
    int role;
    const char* suffix;
};

class CaptionRoleSuffix : public ::testing::TestWithParam<SuffixCase> {};

TEST_P(CaptionRoleSuffix, ByOwnSentenceAndRole)
{
    const SuffixCase& c = GetParam();
    EXPECT_EQ(caption_block_wgt::RoleSuffix(c.self, c.role), QString::fromUtf8(c.suffix));
}

// The own mark is not simply added to the role: an own host line gets both words, an own admin
// line only the admin word, an own attendee line only the own mark. Role 5 stands for a value
// outside the table's 0 to 2 and gives an empty suffix.
INSTANTIATE_TEST_SUITE_P(
    Table, CaptionRoleSuffix,
    ::testing::Values(SuffixCase{"OwnHost", true, 1, "  (主持人,  我)"}, SuffixCase{"OwnAdmin", true, 2, "  (管理员)"},
                      SuffixCase{"OwnAttendee", true, 0, "  (我)"}, SuffixCase{"Host", false, 1, "  (主持人)"},
                      SuffixCase{"Admin", false, 2, "  (管理员)"}, SuffixCase{"Attendee", false, 5, ""}),
    [](const ::testing::TestParamInfo<SuffixCase>& i) { return std::string(i.param.name); });

TEST(CaptionPanel, SameKeyUpdatesItsLineInPlace)
{
    Caption_Right_Wgt panel;
    panel.AddSentence(Sentence("Ann", "hel"), 1);
    panel.AddSentence(Sentence("Bob", "hi"), 2);
    // Key 1 comes back after key 2 was added, so its text must change in row 0 and not in the last
    // line.
    panel.AddSentence(Sentence("Ann", "hello there"), 1);
    ASSERT_EQ(panel.List()->count(), 2);
    EXPECT_EQ(Line(panel, 0)->CaptionLabel()->text(), "hello there");
    EXPECT_EQ(Line(panel, 1)->CaptionLabel()->text(), "hi");
}

TEST(CaptionPanel, TheSeventeenthKeyDropsTheOldest)
{
    Caption_Right_Wgt panel;
    for (int key = 1; key <= 17; ++key)
        panel.AddSentence(Sentence("Ann", QString::number(key)), key);
    const std::vector<int> keys = panel.Keys();
    // Of the 17 keys added, key 1 has gone and 2 to 17 remain, which makes 16.
    ASSERT_EQ(keys.size(), 16u);
    EXPECT_EQ(keys.front(), 2);
    EXPECT_EQ(keys.back(), 17);
    // The dropped key's line stays, but an update makes a new line.
    panel.AddSentence(Sentence("Ann", "again"), 1);
    // 17 lines from the loop plus the new one: the bound applies to the keys, while the list keeps
    // growing.
    ASSERT_EQ(panel.List()->count(), 18);
    EXPECT_EQ(Line(panel, 0)->CaptionLabel()->text(), "1");
    EXPECT_EQ(Line(panel, 17)->CaptionLabel()->text(), "again");
    EXPECT_EQ(panel.Keys().size(), 16u);
}

TEST(CaptionPanel, NegativeKeysAlwaysAddALine)
{
    Caption_Right_Wgt panel;
    // The same key is used twice on purpose: a repeated key of 0 or more would be a candidate for
    // updating, but -1 must not match the earlier line.
    panel.AddSentence(Sentence("Ann", "a"), -1);
    panel.AddSentence(Sentence("Ann", "b"), -1);
    ASSERT_EQ(panel.List()->count(), 2);
    EXPECT_EQ(Line(panel, 0)->CaptionLabel()->text(), "a");
    EXPECT_EQ(Line(panel, 1)->CaptionLabel()->text(), "b");
}

TEST(CaptionPanel, FollowsOnlyWhileTheLastLineIsCurrent)
{
    Caption_Right_Wgt panel;
    panel.AddSentence(Sentence("Ann", "a"), 1);
    panel.AddSentence(Sentence("Ann", "b"), 2);
    EXPECT_EQ(panel.List()->currentRow(), 1);
    panel.List()->setCurrentRow(0);  // the user clicked an earlier line
    panel.AddSentence(Sentence("Ann", "c"), 3);
    EXPECT_EQ(panel.List()->currentRow(), 0);
    // Row 2 is the last of three lines, so following resumes and the fourth line becomes current
    // as row 3.
    panel.List()->setCurrentRow(2);
    panel.AddSentence(Sentence("Ann", "d"), 4);
    EXPECT_EQ(panel.List()->currentRow(), 3);
}

TEST(CaptionPanel, NamesAndTextsStayPlainText)
{
    Caption_Right_Wgt panel;
    panel.AddSentence(Sentence("<b>Eve</b>", "<img src=x>", true, 1), 1);
    caption_block_wgt* line = Line(panel, 0);
    ASSERT_NE(line, nullptr);
    // The format is what matters here: text() returns the raw string in either case, but a QLabel
    // left on its automatic format could render the tags.
    EXPECT_EQ(line->NameLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(line->CaptionLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(line->CaptionLabel()->text(), "<img src=x>");
    EXPECT_EQ(line->NameLabel()->text(), QString::fromUtf8("<b>Eve</b>  (主持人,  我)"));
}

TEST(CaptionPanel, LongNameIsCutButNotItsSuffix)
{
    Caption_Right_Wgt panel;
    const QString longName(80, QChar('W'));
    panel.AddSentence(Sentence(longName, "x", true, 0), 1);
    caption_block_wgt* line = Line(panel, 0);
    const QString shown = line->NameLabel()->text();
    EXPECT_TRUE(shown.endsWith(QString::fromUtf8("  (我)"))) << shown.toStdString();
    // The shown text includes the 5 characters of the suffix, so at most 74 of the 80 name
    // characters can be left.
    EXPECT_LT(shown.size(), longName.size());
    // Widths depend on the font, so the label's own is measured; the limit below works out at 275
    // px.
    const QFontMetrics metrics(line->NameLabel()->font());
    EXPECT_LE(metrics.horizontalAdvance(shown), 301 - 28 + 2);
}

TEST(CaptionPanel, OneAvatarPerLine)
{
    Caption_Right_Wgt panel;
    panel.AddSentence(Sentence("Ann", "a"), 1);
    panel.AddSentence(Sentence("Ann", "ab"), 1);
    caption_block_wgt* line = Line(panel, 0);
    ASSERT_NE(line->Avatar(), nullptr);
    // findChildren searches all levels, so an avatar added again by the second sentence would be
    // counted wherever it sat in the line.
    EXPECT_EQ(line->findChildren<ContactWgt*>().size(), 1);
    EXPECT_EQ(line->Avatar()->pos(), QPoint(11, 9));
}

}  // namespace
