// The board socket's message table, walked through the cloud program's real
// board WebSocket: every command of the table sent by a stranger, a removed
// member, the host of another meeting, a guest who looked the meeting up
// without attending it, an attendee and the host, each
// answer checked against the sender the row admits; commands the table has
// no row for are refused and passed on to nobody; a scripted answer comes
// only after the row admitted its sender.

#include "boardhub.h"
#include "boardpeers.h"
#include "signalattendee.h"

#include "localcloud/localcloudscript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace boardpeers;
using localcloud::BoardHub;

constexpr int kNotLoggedIn = 1001;
constexpr int kNoRight = 1004;

// Alice hosts meeting A, Carol and Dave attend it; Bob hosts meeting B.
class BoardTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GT(m_cloud.port(), 0) << "the cloud program did not start";
        alice = std::make_unique<SignalAttendee>(m_cloud.port(), 7401, "dev-alice", "甲");
        carol = std::make_unique<SignalAttendee>(m_cloud.port(), 7403, "dev-carol", "丙");
        dave = std::make_unique<SignalAttendee>(m_cloud.port(), 7404, "dev-dave", "丁");
        bob = std::make_unique<SignalAttendee>(m_cloud.port(), 7402, "dev-bob", "乙");
        const Lookup a = LookUp(alice->login, kMeetingA, 1, alice->device);
        const Lookup c = LookUp(carol->login, kMeetingA, 0, carol->device);
        const Lookup d = LookUp(dave->login, kMeetingA, 0, dave->device);
        const Lookup b = LookUp(bob->login, kMeetingB, 1, bob->device);
        for (const Lookup* l : {&a, &c, &d, &b})
            ASSERT_EQ(l->code, 0);
        alice->meetingKey = carol->meetingKey = dave->meetingKey = a.meetingKey;
        bob->meetingKey = b.meetingKey;
        for (SignalAttendee* s : {alice.get(), carol.get(), dave.get()})
            ASSERT_EQ(s->join(a.globalId), "0");
        ASSERT_EQ(bob->join(b.globalId), "0");
        room = "wb-" + a.globalId;
        aliceBoard = SignBoardIn(kMeetingA, a.boardKey, "guid-alice");
        carolBoard = SignBoardIn(kMeetingA, c.boardKey, "guid-carol");
        daveBoard = SignBoardIn(kMeetingA, d.boardKey, "guid-dave");
        bobBoard = SignBoardIn(kMeetingB, b.boardKey, "guid-bob");
        // A guest looks the meeting up (its lookup hands it a board key) and
        // never joins it.
        const CloudLogin guest = GuestSignIn("dev-guest");
        ASSERT_TRUE(guest.ok());
        const Lookup g = LookUp(guest, kMeetingA, 0, "dev-guest");
        ASSERT_EQ(g.code, 0);
        guestBoard = SignBoardIn(kMeetingA, g.boardKey, "guid-guest");
        for (const BoardLogin* l : {&aliceBoard, &carolBoard, &daveBoard, &bobBoard, &guestBoard})
            ASSERT_FALSE(l->token.empty());
    }

    void removeDave()
    {
        const size_t mark = alice->mark();
        Json::Value removal;
        removal["customer_event"] = "020500";
        removal["target_customer_id"] = static_cast<Json::Int64>(dave->customer);
        removal["target_device_id"] = dave->device;
        ASSERT_TRUE(alice->send("customer_event", removal));
        ASSERT_EQ(alice->waitType("customer_event_resp", mark)["result_code"].asString(), "0");
    }

    // The command of a row as the walk sends it: naming `roomCode`, with
    // the login's token for the login rows.
    static Json::Value commandOf(const BoardHub::Message& m, const std::string& roomCode, const std::string& token)
    {
        Json::Value d;
        d["CMDNO"] = m.cmd;
        d["RoomCode"] = roomCode;
        if (m.beforeLogin)
            d["Token"] = token;
        d["WBID"] = 1001;
        d["PageNO"] = 1;
        d["Type"] = "vector";
        d["Content"] = "[]";
        d["StartSeq"] = 0;
        d["EndSeq"] = 0;
        return d;
    }

    // The rows in walking order: a disconnect ends the socket, so it goes last.
    static std::vector<BoardHub::Message> rows()
    {
        std::vector<BoardHub::Message> all = BoardHub::Messages();
        std::stable_partition(all.begin(), all.end(), [](const BoardHub::Message& m) { return m.cmd != "disconnect"; });
        return all;
    }

    static constexpr const char* kMeetingA = "800740100";
    static constexpr const char* kMeetingB = "800740200";
    km::test::TempHome m_home;
    CloudProgram m_cloud;
    std::unique_ptr<SignalAttendee> alice, carol, dave, bob;
    std::string room;
    BoardLogin aliceBoard, carolBoard, daveBoard, bobBoard, guestBoard;
};

TEST_F(BoardTable, EveryCommandOfTheTableAnswersEachSenderAsItsRowSays)
{
    ASSERT_FALSE(rows().empty());
    // Dave's board login is made before his removal; its token ends with it.
    removeDave();
    BoardSocket stranger(m_cloud.port(), BoardLogin{}, false);
    BoardSocket removed(m_cloud.port(), daveBoard, false);
    BoardSocket other(m_cloud.port(), bobBoard);
    BoardSocket guest(m_cloud.port(), guestBoard);
    BoardSocket member(m_cloud.port(), carolBoard);
    BoardSocket host(m_cloud.port(), aliceBoard);
    ASSERT_TRUE(stranger.open());
    ASSERT_TRUE(removed.open());
    ASSERT_TRUE(other.ready());
    ASSERT_TRUE(guest.ready());
    ASSERT_TRUE(member.ready());
    ASSERT_TRUE(host.ready());
    for (BoardSocket* s : {&guest, &member, &host})
        ASSERT_EQ(s->in(room, "room.join"), 0);

    for (const BoardHub::Message& m : rows()) {
        SCOPED_TRACE(m.cmd);
        // Nobody's socket and a removed member's: refused, whatever the row.
        const int byStranger = stranger.command(commandOf(m, room, "")).get("Result", -1).asInt();
        const int byRemoved = removed.command(commandOf(m, room, daveBoard.token)).get("Result", -1).asInt();
        EXPECT_NE(byStranger, 0);
        EXPECT_NE(byRemoved, 0);
        if (!m.beforeLogin) {
            EXPECT_EQ(byStranger, kNotLoggedIn);
            EXPECT_EQ(byRemoved, kNotLoggedIn);
        }
        // Another meeting's host names this meeting's room: no right there
        // (a login names no room).
        if (m.cmd != "connect") {
            EXPECT_EQ(other.command(commandOf(m, room, bobBoard.token)).get("Result", -1).asInt(), kNoRight);
        }
        // In the meeting's room: only the host leads it; a login of the
        // meeting is admitted to the rest, attending or not.
        const int byGuest = guest.command(commandOf(m, room, guestBoard.token)).get("Result", -1).asInt();
        const int byMember = member.command(commandOf(m, room, carolBoard.token)).get("Result", -1).asInt();
        const int byHost = host.command(commandOf(m, room, aliceBoard.token)).get("Result", -1).asInt();
        if (m.leads) {
            EXPECT_EQ(byGuest, kNoRight);
            EXPECT_EQ(byMember, kNoRight);
            EXPECT_NE(byHost, kNoRight);
        }
        if (!m.beforeLogin) {
            EXPECT_NE(byGuest, kNotLoggedIn);
            EXPECT_NE(byMember, kNotLoggedIn);
            EXPECT_NE(byHost, kNotLoggedIn);
        }
    }
}

// A socket's login holds while its board session does: once its
// meeting's run ends, a socket still open is refused as one nobody logged in.
TEST_F(BoardTable, ALoginEndsWithItsMeetingsRunThoughItsSocketStaysOpen)
{
    BoardSocket member(m_cloud.port(), carolBoard);
    ASSERT_TRUE(member.ready());
    ASSERT_EQ(member.in(room, "room.join"), 0);
    ASSERT_EQ(member.in(room, "room.board.status"), 0);
    ASSERT_EQ(alice->event("010300"), "0"); // the host ends the meeting
    for (const char* cmd : {"room.board.status", "room.join", "room.board.page.get", "ping", "pull.msg"})
        EXPECT_EQ(member.in(room, cmd), kNotLoggedIn) << cmd;
}

// A command the table has no row for is refused and reaches nobody, in any
// case of its letters.
TEST_F(BoardTable, ACommandWithoutARowIsRefusedAndPassedOnToNobody)
{
    BoardSocket member(m_cloud.port(), carolBoard);
    BoardSocket host(m_cloud.port(), aliceBoard);
    ASSERT_TRUE(member.ready());
    ASSERT_TRUE(host.ready());
    for (BoardSocket* s : {&member, &host})
        ASSERT_EQ(s->in(room, "room.join"), 0);
    for (const char* cmd : {"board.draw", "room.close", "ROOM.BOARD.START", "room.board.started", "room.board.scribble"}) {
        Json::Value d;
        d["CMDNO"] = cmd;
        d["RoomCode"] = room;
        d["SenderID"] = host.user; // a claim of another's name
        const Json::Value reply = member.command(d);
        EXPECT_NE(reply.get("Result", 0).asInt(), 0) << cmd << ": " << localcloud::ToJsonText(reply);
        EXPECT_FALSE(reply.isMember("MsgSeq")) << cmd << " took a place in the room's sequence";
    }
    // The host's socket got none of them (a ping's answer comes after any
    // notification sent before it).
    ASSERT_EQ(host.in(room, "ping"), 0);
    const std::string got = host.notices();
    for (const char* cmd : {"board.draw", "room.close", "ROOM.BOARD.START", "room.board.started", "room.board.scribble"})
        EXPECT_EQ(got.find(std::string("\"") + cmd + "\""), std::string::npos) << cmd << " was relayed: " << got;
}

// A script's answer stands in for the handler only after the row admitted
// the sender: a socket nobody logged in gets the refusal, and the script
// waits for the next admitted sender.
TEST_F(BoardTable, AScriptedAnswerComesOnlyAfterTheRowAdmits)
{
    localcloud::LocalCloudScript script;
    Json::Value injection;
    injection["path"] = "board:room.board.status";
    injection["code"] = 0;
    injection["data"]["scripted"] = true;
    ASSERT_TRUE(script.inject(injection));
    BoardSocket stranger(m_cloud.port(), BoardLogin{}, false);
    BoardSocket member(m_cloud.port(), carolBoard);
    ASSERT_TRUE(stranger.open());
    ASSERT_TRUE(member.ready());
    const BoardHub::Message status{"room.board.status", false, false};
    const Json::Value refused = stranger.command(commandOf(status, room, ""));
    EXPECT_EQ(refused.get("Result", -1).asInt(), kNotLoggedIn) << localcloud::ToJsonText(refused);
    EXPECT_FALSE(refused.isMember("scripted")) << localcloud::ToJsonText(refused);
    const Json::Value answered = member.command(commandOf(status, room, ""));
    EXPECT_EQ(answered.get("Result", -1).asInt(), 0) << localcloud::ToJsonText(answered);
    EXPECT_TRUE(answered.get("scripted", false).asBool()) << localcloud::ToJsonText(answered);
}

} // namespace
