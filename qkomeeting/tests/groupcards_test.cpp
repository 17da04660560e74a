// The group cards' model: groups and members as the broadcasts change them,
// folds across rebuilds, content heights and help requests.
#include "groupcardsmodel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

QVector<DiscussGroupItem> ThreeGroups()
{
    return {{"default", QString::fromUtf8("未分配")}, {"g1", "A"}, {"g2", "B"}};
}

std::vector<std::string> Uuids(const QVector<DiscussMemberItem>& members)
{
    std::vector<std::string> out;
    for (const DiscussMemberItem& m : members)
        out.push_back(m.uuid.toStdString());
    return out;
}

class GroupCardsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cards.onGroupCount = [this](int n) { counts.push_back(n); };
        cards.onClearStoredGroupInfo = [this] { ++storedCleared; };
        cards.SetGroups(ThreeGroups());
        cards.SetGroupMembers("default", {{"u1", "Ann", 1}});
        cards.SetGroupMembers("g1", {{"u2", "Bob", 1}, {"u3", "Cy", 0}});
    }
    GroupCardsModel cards;
    std::vector<int> counts;
    int storedCleared = 0;
};

TEST_F(GroupCardsTest, EveryRebuildReportsTheGroupCount)
{
    EXPECT_EQ(counts, (std::vector<int>{3, 3, 3}));
    cards.AddOrUpdateGroup({"g3", "C"});
    EXPECT_EQ(counts.back(), 4);
    cards.RemoveGroup("g3");
    EXPECT_EQ(counts.back(), 3);
}

TEST_F(GroupCardsTest, NewGroupsStartFoldedAndFoldsSurviveRebuilds)
{
    int shownMembers = 0;
    for (const DiscussionPersonData& row : cards.Rows())
        shownMembers += (!row.isGroup && row.isShow) ? 1 : 0;
    EXPECT_EQ(shownMembers, 0);
    EXPECT_EQ(cards.ContentHeight(), 3 * 40);

    cards.UpdateShownRows("g1", false);
    // Header 40, then two members: 48 + 12 for the first after the header, 48.
    EXPECT_EQ(cards.ContentHeight(), 3 * 40 + 48 + 12 + 48);

    cards.AddOrUpdateGroup({"g3", "C"});
    cards.SetGroupMembers("g3", {{"u9", "Zed", 1}});
    EXPECT_EQ(cards.ContentHeight(), 4 * 40 + 48 + 12 + 48);
    for (const DiscussionPersonData& row : cards.Rows()) {
        if (row.strGroupId == "g1") {
            EXPECT_TRUE(row.isShow) << row.strName.toStdString();
        }
        if (row.strGroupId == "g3" && !row.isGroup) {
            EXPECT_FALSE(row.isShow);
        }
    }

    cards.UpdateShownRows("g1", true);
    cards.RebuildRows();
    EXPECT_EQ(cards.ContentHeight(), 4 * 40);
}

TEST_F(GroupCardsTest, MemberMovesOutOfItsOldGroup)
{
    cards.SetMemberGroup("g2", {"u2", "Bobby", 2});
    EXPECT_EQ(Uuids(cards.Members("g1")), (std::vector<std::string>{"u3"}));
    ASSERT_EQ(Uuids(cards.Members("g2")), (std::vector<std::string>{"u2"}));
    EXPECT_EQ(cards.Members("g2")[0].u_n, "Bobby");
    EXPECT_EQ(cards.GetMemberStatus("u2"), 2);

    // Moved into the group it is in: updated in place, not doubled.
    cards.SetMemberGroup("g2", {"u2", "Bob", 1});
    ASSERT_EQ(cards.Members("g2").size(), 1);
    EXPECT_EQ(cards.Members("g2")[0].u_n, "Bob");

    // A new member is appended.
    cards.SetMemberGroup("default", {"u7", "New", 0});
    EXPECT_EQ(Uuids(cards.Members("default")), (std::vector<std::string>{"u1", "u7"}));
    EXPECT_EQ(cards.GetMemberStatus("nobody"), 0);
}

TEST_F(GroupCardsTest, RemovedGroupHandsItsMembersToTheUnassigned)
{
    cards.RemoveGroup("g1");
    EXPECT_EQ(Uuids(cards.Members("default")), (std::vector<std::string>{"u1", "u2", "u3"}));
    EXPECT_TRUE(cards.Members("g1").isEmpty());
    EXPECT_TRUE(cards.GetGroupName("g1").isEmpty());
    ASSERT_EQ(cards.Groups().size(), 2);
    EXPECT_EQ(cards.Groups()[1].gr_id, "g2");
}

TEST_F(GroupCardsTest, RenameAndRemoveMember)
{
    cards.RenameGroup({"g2", "Beta"});
    EXPECT_EQ(cards.GetGroupName("g2"), "Beta");
    cards.AddOrUpdateGroup({"g2", "Gamma"});
    EXPECT_EQ(cards.GetGroupName("g2"), "Gamma");
    EXPECT_EQ(cards.Groups().size(), 3);

    cards.RemoveMember("whatever", "u3");
    EXPECT_EQ(Uuids(cards.Members("g1")), (std::vector<std::string>{"u2"}));
}

TEST_F(GroupCardsTest, HelpRequestsUntilTheDiscussionStops)
{
    cards.SetDiscussStatus(2);
    cards.AddHelpRequest({"g1", "r1", "u2", "me"});
    cards.AddHelpRequest({"g2", "r2", "u5", "me"});
    EXPECT_TRUE(cards.HasHelpRequest("g1"));
    EXPECT_FALSE(cards.RemoveHelpRequest({"g1", "r1", "other", "me"}));
    EXPECT_TRUE(cards.RemoveHelpRequest({"g1", "r1", "u2", "me"}));
    EXPECT_FALSE(cards.HasHelpRequest("g1"));
    EXPECT_TRUE(cards.HasHelpRequest("g2"));

    cards.SetJoinedGroup(true, "g2");
    EXPECT_TRUE(cards.Joined());
    cards.SetDiscussStatus(1);
    EXPECT_FALSE(cards.HasHelpRequest("g2"));
    EXPECT_FALSE(cards.Joined());
    EXPECT_EQ(storedCleared, 1);
}

TEST_F(GroupCardsTest, JoinedMarkOnOneHeader)
{
    cards.SetJoinedGroup(true, "g1");
    EXPECT_EQ(cards.CurrentGroupId(), "g1");
    for (const DiscussionPersonData& row : cards.Rows()) {
        if (row.isGroup) {
            EXPECT_EQ(row.isJoined, row.strGroupId == "g1") << row.strGroupId.toStdString();
        }
    }
    // The mark survives a rebuild.
    cards.RebuildRows();
    for (const DiscussionPersonData& row : cards.Rows()) {
        if (row.isGroup) {
            EXPECT_EQ(row.isJoined, row.strGroupId == "g1");
        }
    }
    // An id no header has changes nothing.
    cards.SetJoinedGroup(false, "gx");
    EXPECT_EQ(cards.CurrentGroupId(), "g1");
    EXPECT_TRUE(cards.Joined());
}

TEST_F(GroupCardsTest, ClearAllForgetsEverything)
{
    cards.AddHelpRequest({"g1", "r1", "u2", "me"});
    cards.ClearAll();
    EXPECT_TRUE(cards.Groups().isEmpty());
    EXPECT_TRUE(cards.Rows().isEmpty());
    EXPECT_TRUE(cards.Members("g1").isEmpty());
    EXPECT_FALSE(cards.HasHelpRequest("g1"));
    EXPECT_EQ(storedCleared, 1);
}

TEST(GroupCardsThumb, HeightByViewAndContent)
{
    EXPECT_EQ(GroupCardsModel::ThumbHeight(424, 848), 212);
    EXPECT_EQ(GroupCardsModel::ThumbHeight(424, 1000), 179);
    EXPECT_EQ(GroupCardsModel::ThumbHeight(424, 424), 424);
}

}  // namespace
