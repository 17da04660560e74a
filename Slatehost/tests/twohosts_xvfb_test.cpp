// Two hosts as two meeting rooms start them, the presenter and the audience,
// each with its own home and bus, through the local cloud on one virtual X
// server, over either channel: a stroke drawn on the presenter's board in the
// default black pen shows on both boards along its path. Screenshots of both
// boards are kept as test artifacts.

#include "twohostsfixture.h"

#include <wire/cloudhttp.h>
#include <wire/jsonread.h>

#include <gtest/gtest.h>

#include <QDateTime>

#include <condition_variable>
#include <map>
#include <mutex>

using namespace hosttest;

namespace {

// Value 20 of the command line: "1" the board websocket, "0" the IM group.
class TwoHostsTest : public TwoHostsFixture, public ::testing::WithParamInterface<const char*> {
protected:
    TwoHostsTest() : TwoHostsFixture("slatehost_test_room") {}

    // What the room passes (value 21 "31"; value 25 "0" for the initiator,
    // an attendee's room names its window there).
    Run run(bool attendeeFirst)
    {
        Run r;
        r.values = roomLine();
        r.values[19] = GetParam();
        r.values[20] = "31";
        r.audienceWindowValue = 24;
        r.attendeeFirst = attendeeFirst;
        r.pen = IsBlackish;
        const std::string channel = std::string(GetParam()) == "1" ? "_ws" : "_im";
        r.pictureSuffix = channel + (attendeeFirst ? "_attendee_first" : "");
        return r;
    }
};

std::string ChannelName(const ::testing::TestParamInfo<const char*>& info)
{
    return std::string(info.param) == "1" ? "WebsocketChannel" : "ImGroup";
}

} // namespace

TEST_P(TwoHostsTest, StrokeOnThePresenterShowsOnBothBoards)
{
    DrawAndCheckBothBoards(run(false));
}

// The attendee's host up (and its IM group joined) before the board starts.
// On the IM group its board starts without a page request and has only the
// presenter's announcement of the page to go by; on the board websocket its
// start finds no page in the room, and the page the presenter switches to is
// its first.
class AttendeeFirstTest : public TwoHostsTest {};

TEST_P(AttendeeFirstTest, StrokeShowsOnBothBoards)
{
    DrawAndCheckBothBoards(run(true));
}

// A plain member of the room (on its own board socket, not the board's
// holder), with editing open, sends what would empty or move everyone's
// page: a clear-all, one naming the presenter as its operator, a page switch
// and a snapshot, each stamped a year ahead. The cloud refuses each, and
// neither board loses the stroke.
class PlainMemberTest : public TwoHostsTest {
protected:
    // One board socket of a board user the cloud knows by a token.
    class Member {
    public:
        Member(int port, localcloud::LocalCloudScript& script, const std::string& user)
            : m_ws([this](const std::string& t) { take(t); }, [](bool) {})
        {
            Json::Value session;
            session["user_id"] = user;
            const std::string token = "tok-plain-" + user;
            m_open = script.put("boardtoken", token, session) &&
                     m_ws.open("ws://127.0.0.1:" + std::to_string(port) + "/v2/ws", 5000);
            Json::Value connect;
            connect["CMDNO"] = "connect";
            connect["Token"] = token;
            m_open = m_open && localcloud::jsonread::Int(command(connect), "Result", -1) == 0;
        }
        bool ok() const { return m_open; }
        Json::Value command(const Json::Value& data)
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            const int id = ++m_id;
            Json::Value frame;
            frame["id"] = id;
            frame["data"] = data;
            lock.unlock();
            if (!m_ws.send(localcloud::ToJsonText(frame)))
                return Json::Value();
            lock.lock();
            m_cond.wait_for(lock, std::chrono::seconds(10), [&] { return m_replies.count(id) != 0; });
            return m_replies.count(id) ? m_replies[id] : Json::Value();
        }

    private:
        void take(const std::string& text)
        {
            Json::Value m;
            if (!localcloud::ParseJsonText(text, m) || !m.isMember("reply"))
                return;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_replies[localcloud::jsonread::Int32(m, "reply", -1)] = localcloud::jsonread::Member(m, "data");
            m_cond.notify_all();
        }
        bool m_open = false;
        int m_id = 0;
        std::mutex m_mutex;
        std::condition_variable m_cond;
        std::map<int, Json::Value> m_replies;
        localcloud::WsConnection m_ws;
    };
};

TEST_P(PlainMemberTest, ItsClearAllSwitchAndSnapshotAreRefusedAndChangeNoBoard)
{
    Run r = run(false);
    r.pictureSuffix += "_plain_member";
    std::vector<int> results;
    r.attack = [&] {
        // Where the presenter draws: its room, board and page.
        Json::Value drawn;
        for (const auto& q : m_script->requests("board:room.board.operation"))
            if (localcloud::jsonread::Text(localcloud::jsonread::Object(q, "body"), "Type") == "switchpage" || localcloud::jsonread::Text(localcloud::jsonread::Object(q, "body"), "Type") == "vector")
                drawn = q["body"];
        std::string room;
        for (const auto& q : m_script->requests("board:room.join"))
            room = localcloud::jsonread::Text(localcloud::jsonread::Object(q, "body"), "RoomCode");
        ASSERT_FALSE(room.empty());
        ASSERT_TRUE(drawn.isObject());
        Member member(m_server.port(), *m_script, "100077");
        ASSERT_TRUE(member.ok());
        Json::Value join;
        join["CMDNO"] = "room.join";
        join["RoomCode"] = room;
        ASSERT_EQ(localcloud::jsonread::Int(member.command(join), "Result", -1), 0);
        const std::string presenter = localcloud::jsonread::Text(drawn, "sender");
        // Even with editing opened to everyone, which lets it draw its own:
        // the room's owner opens it (the member may not).
        Json::Value edit;
        edit["CMDNO"] = "room.board.edit.change";
        edit["RoomCode"] = room;
        edit["OpenEdit"] = true;
        EXPECT_EQ(localcloud::jsonread::Int(member.command(edit), "Result", -1), 1004);
        Member owner(m_server.port(), *m_script, presenter);
        ASSERT_TRUE(owner.ok());
        ASSERT_EQ(localcloud::jsonread::Int(owner.command(join), "Result", -1), 0);
        ASSERT_EQ(localcloud::jsonread::Int(owner.command(edit), "Result", -1), 0);
        const struct {
            const char* type;
            std::string content;
        } attacks[] = {
            {"vector", R"([{"type":"line","ts":1,"ID":"100077_2","end":true,"x":5,"y":5,"path":[[5,5,1],[9,5,2]]}])"},
            {"vector", R"([{"type":"clear","ts":1,"ID":"100077_1","clearPage":1,"clearType":0,"op_uid":100077}])"},
            {"vector", R"([{"type":"clear","ts":1,"ID":")" + presenter + R"(_900","clearPage":1,"clearType":0,"op_uid":)" +
                           presenter + "}]"},
            {"switchpage", R"({"ID":"100077_1","resource":0,"page":9})"},
            {"snapshot", "[]"},
        };
        for (const auto& attack : attacks) {
            Json::Value op;
            op["CMDNO"] = "room.board.operation";
            op["RoomCode"] = room;
            op["WBID"] = drawn["WBID"];
            op["PageNO"] = drawn["PageNO"];
            op["Type"] = attack.type;
            op["Content"] = attack.content;
            // A year ahead: were it kept, it would hide every later record.
            op["TimeStamp"] = static_cast<Json::Int64>(QDateTime::currentMSecsSinceEpoch() + 365LL * 24 * 3600 * 1000);
            results.push_back(localcloud::jsonread::Int(member.command(op), "Result", -1));
        }
    };
    DrawAndCheckBothBoards(r);
    // Its own line is taken; what it may not make is refused.
    EXPECT_EQ(results, (std::vector<int>{0, 1004, 1004, 1004, 1004}));
}

// The IM group's member of the room whose role gives it no rights over
// others' elements: it sends a clear-all straight to the group, where no
// cloud check stands between it and the boards. The receiving boards know
// the presenter and themselves from the conference model (their role table
// names both, the presenter as presenter), refuse the clear, and keep the
// presenter's stroke.
class RoomRolesTest : public PlainMemberTest {
protected:
    // One IM socket, logged in with the signature the board service handed out.
    class ImMember {
    public:
        ImMember(int port, const std::string& user, const std::string& sig, const std::string& group)
            : m_ws([this](const std::string& t) { take(t); }, [](bool) {})
        {
            // The upgrade shows the signature, as the tunnel does.
            m_open = m_ws.open("ws://127.0.0.1:" + std::to_string(port) + "/im/ws", 5000, nullptr, 0,
                               localcloud::BearerHeader(sig));
            Json::Value login;
            login["type"] = "login";
            login["userId"] = user;
            login["sig"] = sig;
            Json::Value join;
            join["type"] = "join";
            join["groupId"] = group;
            m_open = m_open && call(login) == 0 && call(join) == 0;
            m_group = group;
        }
        bool ok() const { return m_open; }
        // The group session's form: the board's record is the message text.
        int sendBoard(const std::string& board)
        {
            Json::Value send;
            send["type"] = "send";
            send["groupId"] = m_group;
            send["id"] = "plain-1";
            send["text"] = board;
            return call(send);
        }

    private:
        int call(Json::Value frame)
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            const int seq = ++m_seq;
            frame["seq"] = seq;
            lock.unlock();
            if (!m_ws.send(localcloud::ToJsonText(frame)))
                return -1;
            lock.lock();
            m_cond.wait_for(lock, std::chrono::seconds(10), [&] { return m_codes.count(seq) != 0; });
            return m_codes.count(seq) ? m_codes[seq] : -1;
        }
        void take(const std::string& text)
        {
            Json::Value m;
            if (!localcloud::ParseJsonText(text, m) || !m.isMember("code") || !m.isMember("seq"))
                return;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_codes[m["seq"].asInt()] = m["code"].asInt();
            m_cond.notify_all();
        }
        bool m_open = false;
        int m_seq = 0;
        std::string m_group;
        std::mutex m_mutex;
        std::condition_variable m_cond;
        std::map<int, int> m_codes;
        localcloud::WsConnection m_ws;
    };

    // The role table a board's handler logged last: member id -> value.
    static std::map<std::string, std::string> LastRoleTable(const std::string& log)
    {
        static const std::string kLine = "RefreshMemberRoles, members:";
        std::map<std::string, std::string> table;
        const size_t at = log.rfind(kLine);
        if (at == std::string::npos)
            return table;
        const size_t end = log.find('\n', at);
        std::string rest = log.substr(at + kLine.size(), end == std::string::npos ? std::string::npos
                                                                                   : end - at - kLine.size());
        size_t pos = 0;
        while ((pos = rest.find(' ', pos)) != std::string::npos) {
            const size_t eq = rest.find('=', pos);
            const size_t next = rest.find(' ', pos + 1);
            if (eq == std::string::npos || (next != std::string::npos && eq > next))
                break;
            table[rest.substr(pos + 1, eq - pos - 1)] =
                rest.substr(eq + 1, (next == std::string::npos ? rest.size() : next) - eq - 1);
            pos = eq;
        }
        for (auto& e : table)
            while (!e.second.empty() && (e.second.back() == '\r' || e.second.back() == '\n'))
                e.second.pop_back();
        return table;
    }
};

TEST_P(RoomRolesTest, APlainMembersClearThroughTheGroupIsRefusedByTheBoardsThatKnowTheirRoles)
{
    Run r = run(false);
    r.pictureSuffix += "_room_roles";
    int sent = -1;
    std::string presenter, audience;
    r.attack = [&] {
        Json::Value drawn;
        for (const auto& q : m_script->requests("board:room.board.operation"))
            if (localcloud::jsonread::Text(localcloud::jsonread::Object(q, "body"), "Type") == "switchpage" || localcloud::jsonread::Text(localcloud::jsonread::Object(q, "body"), "Type") == "vector")
                drawn = q["body"];
        ASSERT_TRUE(drawn.isObject());
        presenter = drawn["sender"].asString();
        for (const auto& q : m_script->requests("board:room.board.page.get"))
            if (q["body"]["sender"].asString() != presenter)
                audience = q["body"]["sender"].asString();
        std::string room;
        for (const auto& q : m_script->requests("board:room.join"))
            room = localcloud::jsonread::Text(localcloud::jsonread::Object(q, "body"), "RoomCode");
        Member member(m_server.port(), *m_script, "100078");
        ASSERT_TRUE(member.ok());
        Json::Value join;
        join["CMDNO"] = "room.join";
        join["RoomCode"] = room;
        const Json::Value joined = member.command(join);
        ASSERT_EQ(joined.get("Result", -1).asInt(), 0);
        ImMember im(m_server.port(), "100078", joined["group_token"].asString(), joined["group_id"].asString());
        ASSERT_TRUE(im.ok());
        const std::string clear = R"({"type":"vector","data":{"page":)" + drawn["PageNO"].asString() +
                                  R"(,"wbid":)" + drawn["WBID"].asString() +
                                  R"(,"vectors":[{"type":"clear","ts":)" +
                                  std::to_string(QDateTime::currentMSecsSinceEpoch()) +
                                  R"(,"ID":"100078_1","clearPage":1,"clearType":0}],"senderNick":"x"}})";
        sent = im.sendBoard(clear);
    };
    DrawAndCheckBothBoards(r);
    EXPECT_EQ(sent, 0) << "the group took the message";
    // The audience's room goes, and its host with it; its log is whole then.
    ASSERT_GT(m_audienceHost, 0);
    ASSERT_TRUE(m_audienceRoom.valid());
    TerminateProcess(m_audienceRoom.handle(), 9);
    EXPECT_TRUE(pumpUntil([&] { return ::kill(pid_t(m_audienceHost), 0) != 0; }, 20000));
    // Both boards took the clear in and turned it away.
    EXPECT_NE(hostLog().find("refused record 100078_1"), std::string::npos) << hostLog();
    EXPECT_NE(audienceLog().find("refused record 100078_1"), std::string::npos) << audienceLog();
    ASSERT_FALSE(presenter.empty());
    ASSERT_FALSE(audience.empty());
    // The audience's board started with the presenter and itself in its role
    // table, both online.
    const auto table = LastRoleTable(audienceLog());
    ASSERT_TRUE(table.count(presenter)) << audienceLog();
    EXPECT_EQ(table.at(presenter), "0x20001");
    ASSERT_TRUE(table.count(audience));
    EXPECT_EQ(table.at(audience), "0x10001");
    EXPECT_EQ(table.count("100078"), 0u) << "a member seen after the start is not added";
}

INSTANTIATE_TEST_SUITE_P(Channels, RoomRolesTest, ::testing::Values("0"), ChannelName);

INSTANTIATE_TEST_SUITE_P(Channels, PlainMemberTest, ::testing::Values("1", "0"), ChannelName);

INSTANTIATE_TEST_SUITE_P(Channels, AttendeeFirstTest, ::testing::Values("1", "0"), ChannelName);

INSTANTIATE_TEST_SUITE_P(Channels, TwoHostsTest, ::testing::Values("1", "0"), ChannelName);
