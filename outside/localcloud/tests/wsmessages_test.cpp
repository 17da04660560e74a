// WebSocket messages as every reader of ours takes them: fragments joined up
// to the cap, pings answered, an empty text a message, a broken sequence
// closed with 1002 and an oversized message with 1009. The client's
// connection, the cloud's JSON sockets and both sides of the SFU gate are
// driven through real sockets by a peer that writes its frames by hand.

#include "cloudserver.h"
#include "janusgate.h"
#include "wire/cloudhttp.h"
#include "wire/jsonread.h"
#include "wire/wsmessages.h"
#include "testsupport/temphome.h"
#include "wsframes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

using localcloud::WsFrameJoiner;
using Step = WsFrameJoiner::Step;
using WS = Poco::Net::WebSocket;
namespace read = localcloud::jsonread;

// One row feeds `frames` to a fresh joiner in order and names the step each of them must give, so
// both lists need the same length.
struct JoinCase {
    const char* name;
    std::vector<wsframes::Frame> frames;
    std::vector<Step> steps; // one a frame
    std::string message;     // after the last step, when it is Text
};

// The cap is 8 bytes for every row and counts the joined payload of one message: "12345" and "678"
// make 8 and pass, "12345" and "6789" make 9 and give TooBig. Control frames that arrive between
// fragments leave the text collected so far as it was.
TEST(WsFrameJoinerTest, FramesBecomeMessagesAndBrokenSequencesAreRefused)
{
    using namespace wsframes;
    const int rsv1 = WS::FRAME_FLAG_RSV1;
    // The broken rows each break one rule of the websocket protocol: a control frame without FIN
    // or with more than 125 payload bytes, a reserved bit or opcode (0x3 for data, 0xb for
    // control), a close body of one byte where a status takes two, and status 1006, which is never
    // sent on the wire. The last row shows that an oversized message leaves the joiner usable for
    // the next one.
    const JoinCase cases[] = {
        {"whole", {Text("abc")}, {Step::Text}, "abc"},
        {"empty text is a message", {Text("")}, {Step::Text}, ""},
        {"three fragments", {Text("ab", false), Cont("cd", false), Cont("e", true)}, {Step::More, Step::More, Step::Text}, "abcde"},
        {"ping between fragments", {Text("ab", false), Ping("p"), Cont("cd", true)}, {Step::More, Step::Ping, Step::Text}, "abcd"},
        {"empty fragments", {Text("", false), Cont("", false), Cont("x", true)}, {Step::More, Step::More, Step::Text}, "x"},
        {"continuation without a start", {Cont("x", true)}, {Step::Broken}, ""},
        {"a new message inside another", {Text("a", false), Text("b", true)}, {Step::More, Step::Broken}, ""},
        {"fragmented ping", {{WS::FRAME_OP_PING, "p"}}, {Step::Broken}, ""},
        {"ping over 125 bytes", {Ping(std::string(126, 'p'))}, {Step::Broken}, ""},
        {"reserved bit", {{WS::FRAME_FLAG_FIN | rsv1 | WS::FRAME_OP_TEXT, "x"}}, {Step::Broken}, ""},
        {"reserved opcode", {{WS::FRAME_FLAG_FIN | 0x3, "x"}}, {Step::Broken}, ""},
        {"reserved control opcode", {{WS::FRAME_FLAG_FIN | 0xb, "x"}}, {Step::Broken}, ""},
        {"close with a one-byte status", {{WS::FRAME_FLAG_FIN | WS::FRAME_OP_CLOSE, "x"}}, {Step::Broken}, ""},
        {"close with a status no peer may send", {Close(1006)}, {Step::Broken}, ""},
        {"pong", {{WS::FRAME_FLAG_FIN | WS::FRAME_OP_PONG, "q"}}, {Step::Pong}, ""},
        {"cap reached exactly", {Text("12345", false), Cont("678", true)}, {Step::More, Step::Text}, "12345678"},
        {"cap passed across fragments", {Text("12345", false), Cont("6789", true)}, {Step::More, Step::TooBig}, ""},
        {"cap passed in one frame", {Text("123456789")}, {Step::TooBig}, ""},
        {"after an oversized message", {Text("123456789"), Text("ok")}, {Step::TooBig, Step::Text}, "ok"},
    };
    for (const JoinCase& c : cases) {
        SCOPED_TRACE(c.name);
        WsFrameJoiner joiner(8);
        // Checked fatally, because the loop indexes `steps` by the frame's number.
        ASSERT_EQ(c.frames.size(), c.steps.size());
        for (size_t i = 0; i < c.frames.size(); ++i)
            EXPECT_EQ(joiner.add(c.frames[i].flags, c.frames[i].payload.data(), c.frames[i].payload.size()), c.steps[i])
                << "frame " << i;
        // A message is there to take only after Text, so the empty `message` of the other rows is
        // a filler and not an expectation.
        if (c.steps.back() == Step::Text)
            EXPECT_EQ(joiner.takeMessage(), c.message);
    }
}

// A control frame's payload stays readable after add() has returned its step, which is what a
// reader needs to answer a ping with the same bytes or to report the peer's close status.
TEST(WsFrameJoinerTest, ControlPayloadsAndCloseStatusesAreKept)
{
    WsFrameJoiner joiner(64);
    const wsframes::Frame ping = wsframes::Ping("are you there");
    EXPECT_EQ(joiner.add(ping.flags, ping.payload.data(), ping.payload.size()), Step::Ping);
    EXPECT_EQ(joiner.control(), "are you there");
    const wsframes::Frame close = wsframes::Close(4001);
    EXPECT_EQ(joiner.add(close.flags, close.payload.data(), close.payload.size()), Step::Close);
    EXPECT_EQ(joiner.closeCode(), 4001);
    EXPECT_EQ(joiner.add(WS::FRAME_FLAG_FIN | WS::FRAME_OP_CLOSE, "", 0), Step::Close);
    // A close without a body is valid and reads as 1005, the protocol's value for "no status
    // received". It must replace the 4001 kept from the close before.
    EXPECT_EQ(joiner.closeCode(), 1005);
}

TEST(WsFrameJoinerTest, ACapRaisedAfterALoginTakesLargerMessagesFromThenOn)
{
    // A login's cap of 8, then the socket's full cap of 64.
    WsFrameJoiner joiner(8);
    const wsframes::Frame large = wsframes::Text(std::string(20, 'b'));
    // 20 bytes against a cap of 8. The refusal must not stick: the same frame is taken once the
    // cap is 64.
    EXPECT_EQ(joiner.add(large.flags, large.payload.data(), large.payload.size()), Step::TooBig);
    joiner.setMaxMessageBytes(64);
    EXPECT_EQ(joiner.maxMessageBytes(), 64u);
    EXPECT_EQ(joiner.add(large.flags, large.payload.data(), large.payload.size()), Step::Text);
    EXPECT_EQ(joiner.takeMessage(), std::string(20, 'b'));
    // Lowered again, a message under way is held to the new cap.
    const wsframes::Frame head = wsframes::Text(std::string(6, 'c'), false);
    // 6 bytes are in hand when the cap drops to 8. The tail brings the sum to 12, which the old
    // cap of 64 would have let through.
    EXPECT_EQ(joiner.add(head.flags, head.payload.data(), head.payload.size()), Step::More);
    joiner.setMaxMessageBytes(8);
    const wsframes::Frame tail = wsframes::Cont(std::string(6, 'c'), true);
    EXPECT_EQ(joiner.add(tail.flags, tail.payload.data(), tail.payload.size()), Step::TooBig);
}

// A peer script's rows: what the peer sends, and what each reader must make
// of it: the messages it hands on, the pongs it answers, the close status.
struct ReaderCase {
    const char* name;
    std::vector<wsframes::Frame> frames;
    std::vector<std::string> messages;
    std::vector<std::string> pongs;
    int closeCode;
};

// Rows for a client whose cap is 8. In the last one the first fragment fills the cap exactly and
// one more byte passes it, so nothing is handed on. In the second, "first" was complete before the
// sequence broke and still has to arrive.
std::vector<ReaderCase> ClientCases()
{
    using namespace wsframes;
    return {
        {"fragments, a ping between them, an empty text, then a close",
         {Text("hel", false), Ping("p1"), Cont("lo", true), Text(""), Text("after"), Close(4001)},
         {"hello", "", "after"},
         {"p1"},
         4001},
        {"a continuation without a start", {Text("first"), Cont("x", true)}, {"first"}, {}, localcloud::kCloseProtocol},
        {"a message over the cap", {Text("12345678", false), Cont("9", true)}, {}, {}, localcloud::kCloseMessageTooBig},
    };
}

// The peer is the server here: it writes a row's frames, then records what the client sends back.
// Where the row ends in a close, the client must return the same status; in the other rows the
// client itself has to close with the status of its error.
TEST(WsReadersTest, TheClientConnectionJoinsFragmentsAnswersPingsAndKeepsEmptyMessages)
{
    for (const ReaderCase& c : ClientCases()) {
        SCOPED_TRACE(c.name);
        wsframes::Heard heard;
        // Guards everything the peer's handler and the client's two handlers write, since they run
        // on other threads than the test.
        std::mutex mu;
        std::condition_variable cv;
        bool serverDone = false;
        wsframes::Server server([&](WS& ws) {
            wsframes::Send(ws, c.frames);
            // Listened into a local without the lock: the client's message handler needs `mu` to
            // finish, and its answers are what this call waits for.
            wsframes::Heard h = wsframes::Listen(ws, 10);
            std::lock_guard<std::mutex> lock(mu);
            heard = h;
            serverDone = true;
            cv.notify_all();
        });
        std::vector<std::string> messages;
        bool closed = false;
        localcloud::WsConnection conn(
            [&](const std::string& text) {
                std::lock_guard<std::mutex> lock(mu);
                messages.push_back(text);
            },
            [&](bool) {
                std::lock_guard<std::mutex> lock(mu);
                closed = true;
                cv.notify_all();
            });
        // Set before open(), because the peer sends its frames as soon as the connection stands.
        conn.setMaxMessageBytes(8);
        std::string error;
        ASSERT_TRUE(conn.open(server.url(), 5000, &error)) << error;
        {
            std::unique_lock<std::mutex> lock(mu);
            // Either side can finish first, so both flags are awaited. Each is set under `mu`
            // after the data it stands for, which lets the checks below read that data without the
            // lock.
            ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return serverDone && closed; }));
        }
        conn.join();
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(heard.pongs, c.pongs);
        EXPECT_EQ(heard.closeCode, c.closeCode);
    }
}

// Gives each test a cloud of its own in a temporary home, reached over a real socket on the
// loopback address.
class CloudReadersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_cloud = std::make_unique<localcloud::CloudServer>(m_home.path() + "/cloud");
        std::string error;
        // A fatal failure in SetUp keeps the test body from running against a cloud that did not
        // start. The port is asked for only after this.
        ASSERT_TRUE(m_cloud->start(&error)) << error;
        m_session = std::make_unique<Poco::Net::HTTPClientSession>("127.0.0.1", m_cloud->port());
    }

    // Declared first so that it is destroyed last: the cloud keeps its files under this directory
    // and has to be gone before it.
    km::test::TempDir m_home;
    std::unique_ptr<localcloud::CloudServer> m_cloud;
    std::unique_ptr<Poco::Net::HTTPClientSession> m_session;
};

// The speech socket answers a start with a wrong key at once: each row's
// messages are starts, and the answers count them.
TEST_F(CloudReadersTest, TheCloudsJsonSocketsJoinFragmentsAnswersPingsAndKeepEmptyMessages)
{
    using namespace wsframes;
    const std::string start = R"({"type":"start","language":"zh-CN","region":"wsreaders","key":"wrong"})";
    std::vector<Frame> fragmented = Fragments(start, 3);
    // Lands between the first and the second fragment, where the ping must be answered without
    // disturbing the text being joined.
    fragmented.insert(fragmented.begin() + 1, Ping("p2"));
    struct Row {
        const char* name;
        std::vector<Frame> frames;
        size_t answers; // canceled events
        std::vector<std::string> pongs;
        int closeCode;
    };
    std::vector<Frame> emptyThenStart = {Text(""), Text(start), Close(1000)};
    fragmented.push_back(Close(1000));
    // An empty text is no valid start, yet it must neither end the socket nor draw a canceled
    // event, so the start after it gives the one answer counted. In the last two rows a complete
    // start follows or forms the breaking frame; zero answers show that nothing is handled from
    // the break on.
    const Row rows[] = {
        {"fragments with a ping between them", fragmented, 1, {"p2"}, 1000},
        {"an empty text, then a start", emptyThenStart, 1, {}, 1000},
        {"a continuation without a start", {Cont("x", true), Text(start)}, 0, {}, localcloud::kCloseProtocol},
        {"a new message inside another", {Text("{", false), Text(start)}, 0, {}, localcloud::kCloseProtocol},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto ws = Connect(*m_session, "/speech/recognition");
        Send(*ws, r.frames);
        const Heard h = Listen(*ws, 10);
        size_t answers = 0;
        for (const std::string& t : h.texts) {
            Json::Value m;
            // Other events the socket may send are passed over, so the count depends on canceled
            // events alone.
            if (read::Parse(t, m) && read::Text(m, "type") == "canceled")
                ++answers;
        }
        EXPECT_EQ(answers, r.answers);
        EXPECT_EQ(h.pongs, r.pongs);
        EXPECT_EQ(h.closeCode, r.closeCode);
    }
}

// The gate between a member and the SFU: the member's side joins fragments
// and answers pings; the SFU's side does too, and hands the member only JSON
// objects, each in one frame.
TEST_F(CloudReadersTest, TheSfuGateJoinsFragmentsAnswersPingsOnBothSidesAndPassesOnlyJson)
{
    using namespace wsframes;
    std::mutex mu;
    std::condition_variable cv;
    Heard sfuHeard;
    bool sfuDone = false;
    std::string sfuGot;
    Server sfu(
        [&](WS& ws) {
            // Poco appends a received frame to the buffer, so it starts empty. A single
            // receiveFrame is enough only because the gate sends on in one frame what the member
            // sent in pieces.
            Poco::Buffer<char> buffer(0);
            int flags = 0;
            ws.setReceiveTimeout(Poco::Timespan(10, 0));
            ws.receiveFrame(buffer, flags);
            Json::Value request;
            read::Parse(std::string(buffer.begin(), buffer.size()), request);
            {
                std::lock_guard<std::mutex> lock(mu);
                sfuGot = read::Text(request, "token");
            }
            // The request's transaction is returned, so the member can be checked for the "t-1" it
            // sent.
            const std::string answer = R"({"janus":"success","transaction":")" + read::Text(request, "transaction") +
                                       R"(","data":{"id":77}})";
            // Both texts go out ahead of the real answer. The array is valid JSON but not an
            // object, so a gate that merely tested for parsable text would let it through.
            std::vector<Frame> frames = {Text("not json at all"), Text(R"(["janus"])"), Ping("from-sfu")};
            for (const Frame& f : Fragments(answer, 4))
                frames.push_back(f);
            Send(ws, frames);
            Heard h = Listen(ws, 10, [](const Heard& got) { return !got.pongs.empty(); });
            std::lock_guard<std::mutex> lock(mu);
            sfuHeard = h;
            sfuDone = true;
            cv.notify_all();
        },
        "janus-protocol");
    localcloud::JanusSeat seat;
    seat.apiUrl = sfu.url();
    seat.janusToken = "sfu-side-token";
    seat.room = "1234";
    seat.feedId = "42";
    const std::string key = "wsreaders-gate-key";
    // The member knows only `key` and gives it as its token; the gate finds the seat by it and
    // puts the seat's own token in its place.
    localcloud::AddJanusSeat(key, seat);

    auto member = Connect(*m_session, "/janus", "janus-protocol");
    std::vector<Frame> frames = Fragments(R"({"janus":"create","transaction":"t-1","token":")" + key + R"("})", 3);
    frames.insert(frames.begin() + 2, Ping("from-member"));
    Send(*member, frames);
    // The pong and the answer may come in either order, so listening ends only when both are
    // there.
    const Heard memberHeard = Listen(*member, 10, [](const Heard& h) { return !h.texts.empty() && !h.pongs.empty(); });
    {
        std::unique_lock<std::mutex> lock(mu);
        // Not fatal, so that the seat is removed below even when the wait fails.
        EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return sfuDone; }));
    }
    localcloud::RemoveJanusSeat(key);

    EXPECT_EQ(sfuGot, "sfu-side-token"); // the member's key never reaches the SFU
    EXPECT_EQ(sfuHeard.pongs, std::vector<std::string>{"from-sfu"});
    EXPECT_EQ(memberHeard.pongs, std::vector<std::string>{"from-member"});
    // Fatal, because the first text is read next.
    ASSERT_EQ(memberHeard.texts.size(), 1u); // neither the text nor the array came through
    Json::Value answer;
    ASSERT_TRUE(read::Parse(memberHeard.texts[0], answer));
    EXPECT_EQ(read::Text(answer, "janus"), "success");
    EXPECT_EQ(read::Text(answer, "transaction"), "t-1");
    EXPECT_EQ(read::Int(read::Object(answer, "data"), "id"), 77);
}

// No seat is needed, since the socket breaks before any request is complete. The payload "{}" is
// itself a valid object, which leaves the missing start as the only reason to close.
TEST_F(CloudReadersTest, TheSfuGateClosesABrokenMemberSocketWithAProtocolError)
{
    using namespace wsframes;
    auto member = Connect(*m_session, "/janus", "janus-protocol");
    Send(*member, {Cont("{}", true)});
    EXPECT_EQ(Listen(*member, 10).closeCode, localcloud::kCloseProtocol);
}

} // namespace
