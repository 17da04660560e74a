// A roommate's hostile IM texts (a million open brackets, deep objects) sent
// to two real boards, a presenter and an audience, each its own process on
// the tunnel or the group session: the cloud refuses what the boards could
// not read, the boards refuse what the cloud relays, and both go on drawing.
#include "channelfixture.h"

#include <wire/jsonread.h>
#include <testsupport/childprocess.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const kPresenter = "200001";

std::string Repeat(const std::string& part, size_t n)
{
    std::string out;
    out.reserve(part.size() * n);
    for (size_t i = 0; i < n; ++i)
        out += part;
    return out;
}

// One board participant in its own process (tests/boardpeer.cpp).
class BoardProcess {
public:
    BoardProcess(const std::string& role, const std::string& user, const std::string& token, bool groupSession)
    {
        km::test::ChildProcess::Options options;
        options.pipeInput = true;
        const char* bin = std::getenv("KM_BIN_DIR");
        m_child = std::make_unique<km::test::ChildProcess>(
            std::string(bin ? bin : ".") + "/Inkwell_board_peer",
            std::vector<std::string>{role, user, token, kPresenter, groupSession ? "1" : "0", "5"}, options);
    }
    ~BoardProcess()
    {
        m_child->writeLine("quit");
        if (m_child->wait(5000) < 0)
            m_child->kill(9);
    }
    bool waitFor(const std::string& prefix, std::string* line = nullptr, int timeoutMs = 15000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string got;
        while (std::chrono::steady_clock::now() < end) {
            if (!m_child->readLine(got, 500))
                continue;
            if (got.rfind(prefix, 0) == 0) {
                if (line)
                    *line = got;
                return true;
            }
        }
        return false;
    }
    // Asks `command` until its answer is `expected`, for at most 15 s.
    bool answers(const std::string& command, const std::string& prefix, const std::string& expected)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        std::string line;
        while (std::chrono::steady_clock::now() < end) {
            m_child->writeLine(command);
            if (waitFor(prefix, &line, 2000) && line == expected)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    void draw(int seq, int dots)
    {
        for (int i = 0; i < dots; ++i) {
            m_child->writeLine("dot " + std::to_string(seq) + " " + std::to_string(i));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    void send(const std::string& line) { m_child->writeLine(line); }
    bool alive() { return m_child->wait(0) < 0; }

private:
    std::unique_ptr<km::test::ChildProcess> m_child;
};

// A member of the group on a raw IM socket who sends texts as they are (the
// group session's form), and the answers it got.
class RawMember {
public:
    RawMember(int port, const std::string& user, const std::string& sig)
        : m_conn([this](const std::string& t) { onText(t); }, [](bool) {})
    {
        m_ok = m_conn.open("ws://127.0.0.1:" + std::to_string(port) + "/im/ws", 5000, nullptr, 0,
                           localcloud::BearerHeader(sig));
        Json::Value login;
        login["type"] = "login";
        login["seq"] = 1;
        login["userId"] = user;
        login["sig"] = sig;
        Json::Value join;
        join["type"] = "join";
        join["seq"] = 2;
        join["groupId"] = "room-1";
        m_ok = m_ok && m_conn.send(localcloud::ToJsonText(login)) && m_conn.send(localcloud::ToJsonText(join)) &&
               code(2) == 0;
    }
    bool ok() const { return m_ok; }
    // The code the cloud answered the send with; -1 without an answer.
    int send(int seq, const std::string& text)
    {
        Json::Value frame;
        frame["type"] = "send";
        frame["seq"] = seq;
        frame["groupId"] = "room-1";
        frame["id"] = "raw-" + std::to_string(seq);
        frame["text"] = text;
        if (!m_conn.send(localcloud::ToJsonText(frame)))
            return -1;
        return code(seq);
    }

private:
    int code(int seq)
    {
        int got = -1;
        km::test::waitUntil([&] {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const auto& f : m_frames)
                if (localcloud::jsonread::Int(f, "seq", -1) == seq && f.isMember("code"))
                    got = localcloud::jsonread::Int32(f, "code", -1);
            return got != -1;
        });
        return got;
    }
    void onText(const std::string& text)
    {
        Json::Value f;
        if (localcloud::ParseJsonText(text, f)) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_frames.push_back(f);
        }
    }
    std::mutex m_mutex;
    std::vector<Json::Value> m_frames;
    localcloud::WsConnection m_conn;
    bool m_ok = false;
};

// true: the boards use the group session (texts as sent); false: the tunnel
// (texts inside the tunnel's message form).
class DeepTextTest : public channeltest::BoardCloudTest, public ::testing::WithParamInterface<bool> {
protected:
    std::string Token(const std::string& user)
    {
        const std::string token = "tok-deep-" + user;
        Json::Value session;
        session["user_id"] = user;
        // The board login of a signed-in account, as a guest login makes one.
        session["customer_id"] = m_script->createAccount("13700" + user, "board-pw1", "u" + user).get("customer_id", 0);
        EXPECT_TRUE(m_script->put("boardtoken", token, session));
        return token;
    }
    // Both boards show the same strokes of page 42 1.
    static bool SameDump(BoardProcess& a, BoardProcess& b, const std::string& expected)
    {
        return a.answers("dump 42 1", "DUMP", expected) && b.answers("dump 42 1", "DUMP", expected);
    }
};

TEST_P(DeepTextTest, HostileTextsEndNeitherBoard)
{
    const bool group = GetParam();
    BoardProcess presenter("presenter", kPresenter, Token(kPresenter), group);
    ASSERT_TRUE(presenter.waitFor("READY"));
    BoardProcess audience("audience", "200002", Token("200002"), group);
    ASSERT_TRUE(audience.waitFor("READY"));
    presenter.send("page 42 1");
    ASSERT_TRUE(presenter.waitFor("PAGE 0"));
    ASSERT_TRUE(presenter.answers("sid", "SID", "SID 42 1"));
    ASSERT_TRUE(audience.answers("sid", "SID", "SID 42 1"));
    ASSERT_TRUE(presenter.answers("board", "BOARD", "BOARD 42 1 1"));

    // The tunnel's form travels inside an outer text the cloud can read, so
    // the cloud relays it and each board must refuse the inner text itself.
    channeltest::ImPeer wrapped(m_server.port(), "200009", ImSignature("200009"), "room-1");
    ASSERT_TRUE(wrapped.ok());
    RawMember raw(m_server.port(), "200008", ImSignature("200008"));
    ASSERT_TRUE(raw.ok());

    struct Row {
        const char* what;
        std::string text;
    };
    const std::vector<Row> rows = {
        {"a million open arrays", Repeat("[", 1000000)},
        {"400,000 open objects", Repeat("{\"a\":", 400000)},
        {"100,000 closed arrays in a board message",
         "{\"type\":\"vector\",\"data\":{\"vectors\":" + Repeat("[", 100000) + Repeat("]", 100000) + "}}"},
    };
    int seq = 10;
    for (const Row& row : rows) {
        wrapped.sendBoardText(row.text);
        // Sent as it is, the cloud answers it refused and relays it to nobody.
        EXPECT_NE(raw.send(++seq, row.text), 0) << row.what;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(presenter.alive()) << row.what;
        EXPECT_TRUE(audience.alive()) << row.what;
    }
    for (const Json::Value& m : wrapped.messages())
        EXPECT_NE(localcloud::jsonread::Text(m, "id").rfind("raw-", 0), 0u)
            << "relayed: " << localcloud::jsonread::Text(m, "id");
    // Both boards still draw and follow: the presenter's stroke reaches the audience.
    ASSERT_TRUE(presenter.alive());
    ASSERT_TRUE(audience.alive());
    presenter.draw(1, 8);
    EXPECT_TRUE(SameDump(presenter, audience, "DUMP 200001_1:8"));
}

INSTANTIATE_TEST_SUITE_P(Channels, DeepTextTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "GroupSession" : "Tunnel";
                         });

} // namespace
