// The assignment pop-up's painted member list: who is offered, the name
// filter, the thumb, checking by press and scrolling.
#include "assignmywidget.h"

#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

QVector<DiscussMemberItem> Members(int count)
{
    QVector<DiscussMemberItem> members;
    for (int i = 0; i < count; ++i)
        members.append({QString("u%1").arg(i), QString("Member%1").arg(i), 1});
    return members;
}

std::vector<std::string> Names(const QList<DiscussionPersonData*>& rows)
{
    std::vector<std::string> names;
    for (const DiscussionPersonData* row : rows)
        names.push_back(row->strName.toStdString());
    return names;
}

using Names_t = std::vector<std::string>;

class AssignListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        list.show();
        list.SetMembers({{"u1", "Anna", 1}, {"u2", "Ben", 2}, {"u3", "hANNah", 0}, {"u4", "Joe", 1}});
    }
    void Paint() { list.grab(); }
    AssignMyWidget list;
};

TEST_F(AssignListTest, MembersWhoseClientCannotJoinAreNotOffered)
{
    EXPECT_EQ(Names(list.AllRows()), (Names_t{"Anna", "hANNah", "Joe"}));
}

struct SearchCase {
    const char* name;
    const char* text;
    bool searching;
    Names_t shown;
};

class AssignSearch : public AssignListTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(AssignSearch, CaseInsensitiveSubstring)
{
    const SearchCase& c = GetParam();
    list.SetSearchText(c.text);
    EXPECT_EQ(list.Searching(), c.searching);
    EXPECT_EQ(Names(list.ShownRows()), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Table, AssignSearch,
                         ::testing::Values(SearchCase{"Empty", "", false, {"Anna", "hANNah", "Joe"}},
                                           SearchCase{"AnyCase", "ann", true, {"Anna", "hANNah"}},
                                           SearchCase{"Upper", "JOE", true, {"Joe"}},
                                           SearchCase{"NoMatch", "zed", true, {}},
                                           SearchCase{"HiddenMemberNotFound", "ben", true, {}},
                                           SearchCase{"BlanksAreSearched", " ", true, {}}),
                         [](const ::testing::TestParamInfo<SearchCase>& i) { return std::string(i.param.name); });

TEST_F(AssignListTest, SearchSurvivesNewMembers)
{
    list.SetSearchText("jo");
    list.SetMembers({{"u5", "Jonas", 1}, {"u6", "Kim", 1}});
    EXPECT_EQ(Names(list.ShownRows()), (Names_t{"Jonas"}));
    list.SetSearchText("");
    EXPECT_EQ(Names(list.ShownRows()), (Names_t{"Jonas", "Kim"}));
}

TEST(AssignListThumb, ShownOnlyOnceTheRowsFillTheView)
{
    AssignMyWidget list;
    list.show();
    list.SetMembers(Members(6));
    list.grab();
    EXPECT_TRUE(list.ThumbRect().isNull());
    list.SetMembers(Members(7));
    list.grab();
    EXPECT_EQ(list.ContentHeight(), 7 * 32);
    EXPECT_FALSE(list.ThumbRect().isNull());
    EXPECT_EQ(list.ThumbRect().x(), 136 - 6);
    EXPECT_EQ(list.ThumbHeight(), int(223.0 / 224.0 * 223.0));
}

TEST_F(AssignListTest, PressChecksARowAndReleaseTellsTheSelection)
{
    Paint();
    QSignalSpy selected(&list, &AssignMyWidget::SelectMember);
    QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(40, 32 + 16));
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(Names(list.GetSelectedMembers()), (Names_t{"hANNah"}));
    QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(40, 32 + 16));
    EXPECT_TRUE(list.GetSelectedMembers().isEmpty());
}

TEST(AssignListScroll, WheelAndClamp)
{
    AssignMyWidget list;
    list.show();
    list.SetMembers(Members(20));
    list.grab();
    const int content = 20 * 32;
    // One notch down: 15 pixels.
    QWheelEvent down(QPointF(10, 10), list.mapToGlobal(QPoint(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&list, &down);
    EXPECT_EQ(list.ScrollPos(), 15);
    list.SetScrollPos(100000);
    EXPECT_EQ(list.ScrollPos(), content - list.height());
    list.ScrollBy(100000);
    EXPECT_EQ(list.ScrollPos(), 0);
}

TEST(AssignListScroll, RowsScrolledAwayTakeNoPress)
{
    AssignMyWidget list;
    list.show();
    list.SetMembers(Members(20));
    list.grab();
    list.SetScrollPos(32 * 10);
    list.grab();
    QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(40, 16));
    EXPECT_EQ(Names(list.GetSelectedMembers()), (Names_t{"Member10"}));
}

}  // namespace
