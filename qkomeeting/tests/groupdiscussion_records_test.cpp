// Discussion records read from the server's texts, the invitation rules,
// the clocks and the group-discussion entry.
#include "groupdiscussionrecords.h"

#include <KoMeetingApi/KoMeetingApi.h>
#include <testsupport/fakeclock.h>

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <string>
#include <vector>

using namespace groupdiscuss;

namespace {

GroupDiscussInfo Filled()
{
    GroupDiscussInfo info;
    info.allow_choose = 1;
    info.auto_join_discuss = 1;
    info.timed_end_discuss = 600;
    info.countdown = 30;
    info.discuss_status = 1;
    info.cur_time = 1700000000;
    info.allocate_grs = "g1";
    return info;
}

struct InfoCase {
    const char* name;
    const char* text;
    bool valid;
    bool statusGiven;
    int allowChoose, autoJoin, timedEnd, countdown, status;
    long long curTime;
    const char* allocate;
};

class DiscussInfoText : public ::testing::TestWithParam<InfoCase> {};

TEST_P(DiscussInfoText, TakesOnlyKeysOfTheRightType)
{
    const InfoCase& c = GetParam();
    GroupDiscussInfo info = Filled();
    const InfoUpdate u = ApplyInfoText(c.text, info);
    EXPECT_EQ(u.valid, c.valid);
    EXPECT_EQ(u.statusGiven, c.statusGiven);
    EXPECT_EQ(info.allow_choose, c.allowChoose);
    EXPECT_EQ(info.auto_join_discuss, c.autoJoin);
    EXPECT_EQ(info.timed_end_discuss, c.timedEnd);
    EXPECT_EQ(info.countdown, c.countdown);
    EXPECT_EQ(info.discuss_status, c.status);
    EXPECT_EQ(info.cur_time, c.curTime);
    EXPECT_EQ(info.allocate_grs, QString::fromUtf8(c.allocate));
}

INSTANTIATE_TEST_SUITE_P(
    Table, DiscussInfoText,
    ::testing::Values(
        InfoCase{"NotJson", "{oops", false, false, 1, 1, 600, 30, 1, 1700000000, "g1"},
        InfoCase{"TopLevelArray", "[1,2]", false, false, 1, 1, 600, 30, 1, 1700000000, "g1"},
        InfoCase{"Empty", "{}", true, false, 1, 1, 600, 30, 1, 1700000000, "g1"},
        InfoCase{"PartialStatus", R"({"discuss_status":2})", true, true, 1, 1, 600, 30, 2, 1700000000, "g1"},
        InfoCase{"AllGiven",
                 R"({"allow_choose":0,"auto_join_discuss":0,"timed_end_discuss":90,"countdown":10,)"
                 R"("discuss_status":2,"cur_time":1700000100,"allocate_grs":"default"})",
                 true, true, 0, 0, 90, 10, 2, 1700000100, "default"},
        InfoCase{"NumberAsText",
                 R"({"countdown":"15","discuss_status":"2","allocate_grs":7})", true, false, 1, 1,
                 600, 30, 1, 1700000000, "g1"},
        InfoCase{"NullsAndBooleans",
                 R"({"allow_choose":null,"auto_join_discuss":true,"allocate_grs":null})", true,
                 false, 1, 1, 600, 30, 1, 1700000000, "g1"},
        // Clock readings past 2038 and in milliseconds are kept whole.
        InfoCase{"ClockAfter2038", R"({"cur_time":2200000000})", true, false, 1, 1, 600, 30, 1, 2200000000LL, "g1"},
        InfoCase{"ClockInMilliseconds", R"({"cur_time":1734600000000})", true, false, 1, 1, 600, 30, 1,
                 1734600000000LL, "g1"},
        // Numbers no field can hold leave it alone.
        InfoCase{"BeyondEveryField",
                 R"({"countdown":1e30,"discuss_status":-3e9,"timed_end_discuss":2147483648,"cur_time":1e300})",
                 true, false, 1, 1, 600, 30, 1, 1700000000, "g1"},
        InfoCase{"EdgesOfAnInt", R"({"countdown":2147483647,"timed_end_discuss":-2147483647})", true, false, 1,
                 1, -2147483647, 2147483647, 1, 1700000000, "g1"}),
    [](const ::testing::TestParamInfo<InfoCase>& i) { return std::string(i.param.name); });

TEST(DiscussGroupList, StartsWithTheUnassignedGroupAndSkipsWhatIsNoObject)
{
    GroupDiscussInfo info;
    const InfoUpdate u = ApplyInfoText(
        R"({"grs_list":[{"gr_id":"g1","gr_n":"讨论组1"},5,{"gr_id":3,"gr_n":"无编号"},{"gr_id":"g2"}]})", info);
    ASSERT_TRUE(u.groupsGiven);
    ASSERT_EQ(u.groups.size(), 4);
    EXPECT_EQ(u.groups[0].gr_id, "default");
    EXPECT_EQ(u.groups[0].gr_n, QString::fromUtf8("未分配"));
    EXPECT_EQ(u.groups[1].gr_id, "g1");
    EXPECT_EQ(u.groups[1].gr_n, QString::fromUtf8("讨论组1"));
    EXPECT_TRUE(u.groups[2].gr_id.isEmpty());
    EXPECT_EQ(u.groups[2].gr_n, QString::fromUtf8("无编号"));
    EXPECT_EQ(u.groups[3].gr_id, "g2");
    EXPECT_TRUE(u.groups[3].gr_n.isEmpty());

    // A list that is no array leaves the cards' list alone.
    EXPECT_FALSE(ApplyInfoText(R"({"grs_list":{"gr_id":"g1"}})", info).groupsGiven);
}

TEST(DiscussAuthText, MaxGroupsOnlyWhenANumber)
{
    GroupDiscussAuth auth;
    bool maxGiven = true;
    ASSERT_TRUE(ApplyAuthText(R"({"auth":"HOST","discuss_status":1,"max_grs":"9"})", auth, &maxGiven));
    EXPECT_FALSE(maxGiven);
    EXPECT_EQ(auth.auth, "HOST");
    EXPECT_EQ(auth.discuss_status, 1);
    EXPECT_EQ(auth.max_grs, 5);
    ASSERT_TRUE(ApplyAuthText(R"({"max_grs":8,"auth":1})", auth, &maxGiven));
    EXPECT_TRUE(maxGiven);
    EXPECT_EQ(auth.max_grs, 8);
    EXPECT_EQ(auth.auth, "HOST");
    EXPECT_FALSE(ApplyAuthText("not json", auth, &maxGiven));
}

std::string Encipher(const std::string& plain)
{
    std::vector<char> out(4096, '\0');
    EXPECT_EQ(MeetingApi_EncryptMessage(plain.c_str(), out.data(), int(out.size()), 3), 0);
    return std::string(out.data());
}

TEST(DiscussMemberNames, EncipheredNamesAreShownDeciphered)
{
    const std::string sent = Encipher("李雷");
    ASSERT_NE(sent, "李雷");
    const QByteArray text = QByteArray(R"({"gr_id":"g2","uuid":"u7","u_s":2,"u_n":")") + sent.c_str() + "\"}";
    QString group;
    DiscussMemberItem member;
    ASSERT_TRUE(ParseMemberStatus(text, DecipherMemberName, group, member));
    EXPECT_EQ(group, "g2");
    EXPECT_EQ(member.uuid, "u7");
    EXPECT_EQ(member.u_s, 2);
    EXPECT_EQ(member.u_n, QString::fromUtf8("李雷"));
}

TEST(DiscussMemberNames, WhatCannotBeDecipheredIsShownAsReceived)
{
    const std::string tooLong = Encipher(std::string(200, 'x'));
    const std::vector<QString> received = {"plain name", "@@@", QString::fromStdString(tooLong)};
    for (const QString& name : received)
        EXPECT_EQ(DecipherMemberName(name), name) << name.toStdString();
}

TEST(DiscussMembers, ListReplacedByTheObjectsOfTheText)
{
    QString group = "old";
    QVector<DiscussMemberItem> members = {{"stale", "x", 1}};
    const auto upper = [](const QString& s) { return s.toUpper(); };
    ASSERT_TRUE(ParseGroupMembers(
        R"({"gr_id":"g1","u_list":[{"uuid":"a","u_n":"ann","u_s":1},"x",{"uuid":"b","u_s":"2"}]})", upper,
        group, members));
    EXPECT_EQ(group, "g1");
    ASSERT_EQ(members.size(), 2);
    EXPECT_EQ(members[0].uuid, "a");
    EXPECT_EQ(members[0].u_n, "ANN");
    EXPECT_EQ(members[0].u_s, 1);
    EXPECT_EQ(members[1].uuid, "b");
    EXPECT_TRUE(members[1].u_n.isEmpty());
    EXPECT_EQ(members[1].u_s, 0);
}

TEST(DiscussHelpApplies, EveryCompleteRequestIsKept)
{
    const QVector<DiscussHelpApply> applies = ParseHelpApplies(
        R"({"gr_id":"g3","apply_list":[{"apply_uuid":"u1","apply_id":"r1"},{"apply_uuid":"u2"},)"
        R"({"apply_uuid":"u3","apply_id":"r3"},{"apply_uuid":4,"apply_id":"r4"}]})",
        "me");
    ASSERT_EQ(applies.size(), 2);
    EXPECT_EQ(applies[0].gr_id, "g3");
    EXPECT_EQ(applies[0].apply_uuid, "u1");
    EXPECT_EQ(applies[0].apply_id, "r1");
    EXPECT_EQ(applies[0].own_user_id, "me");
    EXPECT_EQ(applies[1].apply_uuid, "u3");
    EXPECT_EQ(applies[1].apply_id, "r3");
    EXPECT_TRUE(ParseHelpApplies("[]", "me").isEmpty());
}

TEST(DiscussRoomText, RoomFieldsReplacedNameKept)
{
    DiscussRoomInfo room{"m", "gm", "main", QString::fromUtf8("主会场")};
    ASSERT_TRUE(ApplyRoomText(R"({"gr_id":"g1","global_discuss_id":"gd1","room_name":5})", room));
    EXPECT_EQ(room.gr_id, "g1");
    EXPECT_EQ(room.global_discuss_id, "gd1");
    EXPECT_EQ(room.room_name, "main");
    EXPECT_EQ(room.gr_n, QString::fromUtf8("主会场"));
    EXPECT_FALSE(ApplyRoomText("", room));
}

struct InviteCase {
    const char* name;
    const char* role;
    int status;
    bool ownReturn, inGroupRoom;
    const char* currentRoom;
    const char* allocate;
    int autoJoin, allowChoose, countStart;
    Invitation action;
    bool startCountdown;
};

class DiscussInvitation : public ::testing::TestWithParam<InviteCase> {};

TEST_P(DiscussInvitation, FollowsTheRecord)
{
    const InviteCase& c = GetParam();
    InvitationInput in;
    in.role = c.role;
    in.status = c.status;
    in.ownReturn = c.ownReturn;
    in.inGroupRoom = c.inGroupRoom;
    in.currentGroupRoomId = c.currentRoom;
    GroupDiscussInfo info;
    info.allocate_grs = c.allocate;
    info.auto_join_discuss = c.autoJoin;
    info.allow_choose = c.allowChoose;
    info.count_start_time = c.countStart;
    info.countdown = 30;
    const InvitationDecision d = DecideInvitation(in, info);
    EXPECT_EQ(int(d.action), int(c.action));
    EXPECT_EQ(d.startCountdown, c.startCountdown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DiscussInvitation,
    ::testing::Values(
        InviteCase{"OwnReturnInvitesNobody", "VIEWER", 2, true, false, "", "g1", 1, 1, 0, Invitation::OwnReturn, false},
        InviteCase{"HostIsNotInvited", "HOST", 2, false, false, "", "g1", 0, 0, 0, Invitation::None, false},
        InviteCase{"NotRunning", "VIEWER", 1, false, false, "", "g1", 0, 0, 0, Invitation::None, false},
        InviteCase{"AskedInTheMainMeeting", "VIEWER", 2, false, false, "", "g1", 0, 0, 0, Invitation::AskToJoin, false},
        InviteCase{"AutoJoin", "VIEWER", 2, false, false, "", "g1", 1, 0, 0, Invitation::JoinAtOnce, false},
        InviteCase{"FromAnotherGroupRoom", "VIEWER", 2, false, true, "g2", "g1", 0, 0, 0, Invitation::JoinAtOnce, false},
        InviteCase{"AlreadyInItsRoom", "VIEWER", 2, false, true, "g1", "g1", 0, 0, 0, Invitation::None, false},
        InviteCase{"DefaultMayChoose", "VIEWER", 2, false, false, "", "default", 0, 1, 0, Invitation::ChooseTip, false},
        InviteCase{"DefaultMayNotChoose", "VIEWER", 2, false, false, "", "default", 0, 0, 0, Invitation::None, false},
        InviteCase{"NoGroupMayChoose", "VIEWER", 2, false, false, "", "", 0, 1, 0, Invitation::ChooseTip, false},
        InviteCase{"CountdownOutsideARoom", "VIEWER", 2, false, false, "", "g1", 1, 1, 1700000000, Invitation::None, false},
        InviteCase{"CountdownInItsRoom", "VIEWER", 2, false, true, "g1", "g1", 0, 0, 1700000000, Invitation::None, true}),
    [](const ::testing::TestParamInfo<InviteCase>& i) { return std::string(i.param.name); });

TEST(DiscussClocks, NinetySecondsWalkDownToZero)
{
    int clock = 90;
    std::vector<QString> shown;
    for (;;) {
        const QString suffix = ClockSuffix(clock);
        if (!TickDown(clock))
            break;
        shown.push_back(suffix);
    }
    ASSERT_EQ(shown.size(), 90u);
    EXPECT_EQ(shown.front(), "(01:29)");
    EXPECT_EQ(shown[30], "(00:59)");
    EXPECT_EQ(shown.back(), "(00:00)");
    EXPECT_EQ(clock, 0);
}

TEST(DiscussClocks, CountdownBarText)
{
    EXPECT_EQ(EndCountdownText(10), QString::fromUtf8("讨论组将在09秒后结束"));
    EXPECT_EQ(EndCountdownText(1), QString::fromUtf8("讨论组将在00秒后结束"));
}

TEST(DiscussClocks, ReadAgainstTheServersTime)
{
    km::test::FakeClock local(1'000'000);  // milliseconds since an arbitrary start
    ServerClock server([&local] { return qint64(local.now() / 1000); });
    // The server is far ahead of this client's clock.
    server.Sync(1700000000);
    EXPECT_EQ(server.Now(), 1700000000);
    local.advance(7000);
    EXPECT_EQ(server.Now(), 1700000007);
    // A countdown of 30 s started 4 s before the record.
    EXPECT_EQ(CountdownLeft(30, 1699999996, server.Now()), 19);
    // A limit of 600 s that began 100 s ago.
    EXPECT_EQ(LateOpenLeft(600, 1699999907, server.Now()), 500);
    // Readings after 2038 count as well.
    server.Sync(2200000000);
    EXPECT_EQ(CountdownLeft(30, 2199999990, server.Now()), 20);
    // Readings from no real clock give a bound, never a wrapped count.
    EXPECT_EQ(CountdownLeft(30, 1734600000000LL, 1734600000), INT_MAX);
    EXPECT_EQ(LateOpenLeft(600, -(1LL << 62), 1700000000), INT_MIN);
    EXPECT_EQ(LateOpenLeft(600, 1LL << 62, 1700000000), INT_MAX);
    server.Sync(std::numeric_limits<qint64>::max());
    EXPECT_GT(server.Now(), 1LL << 39) << "far ahead, and no overflow";
}

struct EntryCase {
    const char* name;
    const char* role;
    int status, maxGroups;
    const char* allocate;
    int allowChoose;
    bool inGroupRoom, countdownRunning;
    int countStart;
    bool available;
};

class DiscussEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(DiscussEntry, Offered)
{
    const EntryCase& c = GetParam();
    GroupDiscussAuth auth{c.role, c.status, c.maxGroups};
    GroupDiscussInfo info;
    info.allocate_grs = c.allocate;
    info.allow_choose = c.allowChoose;
    info.count_start_time = c.countStart;
    EXPECT_EQ(IsDiscussEntryAvailable(auth, info, c.inGroupRoom, c.countdownRunning), c.available);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DiscussEntry,
    ::testing::Values(
        EntryCase{"HostAlways", "HOST", 0, 5, "", 0, false, false, 0, true},
        EntryCase{"NoGroupsAllowed", "HOST", 2, 0, "", 0, false, false, 0, false},
        EntryCase{"AdminBeforeGroups", "ADMIN", 0, 5, "", 0, false, false, 0, false},
        EntryCase{"AdminWithGroups", "ADMIN", 1, 5, "", 0, false, false, 0, true},
        EntryCase{"ViewerWithGroup", "VIEWER", 2, 5, "g1", 0, false, false, 0, true},
        EntryCase{"ViewerMayChoose", "VIEWER", 2, 5, "default", 1, false, false, 0, true},
        EntryCase{"ViewerUnassigned", "VIEWER", 2, 5, "default", 0, false, false, 0, false},
        EntryCase{"ViewerNotRunning", "VIEWER", 1, 5, "g1", 0, false, false, 0, false},
        EntryCase{"ViewerInGroupRoom", "VIEWER", 2, 5, "g1", 0, true, false, 0, false},
        EntryCase{"ViewerCountdownRunning", "VIEWER", 2, 5, "g1", 0, false, true, 0, false},
        EntryCase{"ViewerCountdownStarted", "VIEWER", 2, 5, "g1", 0, false, false, 1700000000, false},
        EntryCase{"NoRoleYet", "", 2, 5, "g1", 1, false, false, 0, false}),
    [](const ::testing::TestParamInfo<EntryCase>& i) { return std::string(i.param.name); });

TEST(DiscussCountdownText, PartialUpdate)
{
    DiscussCountdownInfo c{30, 100, 90};
    ASSERT_TRUE(ApplyCountdownText(R"({"countdown":10,"cur_time":"x"})", c));
    EXPECT_EQ(c.countdown, 10);
    EXPECT_EQ(c.cur_time, 100);
    EXPECT_EQ(c.count_start_time, 90);
    ASSERT_TRUE(ApplyCountdownText(R"({"countdown":1e10,"cur_time":2200000005,"count_start_time":2200000000})", c));
    EXPECT_EQ(c.countdown, 10) << "a countdown no int holds is left alone";
    EXPECT_EQ(c.cur_time, 2200000005);
    EXPECT_EQ(c.count_start_time, 2200000000);
}

}  // namespace
