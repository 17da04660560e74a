// The cloud's limits: what it refuses before reading it, sockets that do not
// authenticate, idle connections, a member that stops reading, failed store
// writes, and what a restart leaves behind.

#include "rawsocket.h"
#include "wire/jsonread.h"
#include "signalattendee.h"

#include "cloudnet.h"
#include "wire/cloudhttp.h"
#include "wire/cloudlocator.h"
#include "localcloud/localcloudscript.h"
#include "localcloud/localcloudserver.h"
#include "testsupport/childprocess.h"
#include "testsupport/temphome.h"

#include <Poco/Buffer.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/WebSocket.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using localcloud::LocalCloudScript;
using localcloud::LocalCloudServer;

namespace {

// The tests drive a cloud through real loopback sockets and HTTP calls and check what it refuses,
// drops, stores and answers. Tests built on the LimitsTest fixture run the server inside the test
// process, so the process's own memory size shows what the cloud holds. The crash and full-disk
// tests start the cloud program as a child instead, so that SIGKILL or a file-size limit strikes
// the cloud alone. Restart tests run two instances one after the other on the data folder of one
// temporary home, which has to be made before any server, script or folder lookup.
// LocalCloudScript plants and reads stored documents beside the running cloud, while
// SignalAttendee plays a client.
constexpr long long kMiB = 1024 * 1024;

// Measures the test process itself, so it covers the cloud only where the server runs in-process.
// The client's own buffers count too: a 1 MiB filler block allocated after the first reading is
// part of the growth a test then compares with its bound.
long long RssBytes()
{
    return VmBytes("self", "VmRSS");
}

// What has arrived on `fd` so far (waits up to `waitMs` for the first byte).
std::string Received(int fd, int waitMs)
{
    std::string out;
    char buf[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // Only the wait for the first byte is the caller's; once something has arrived, 50 ms of
        // silence ends the read. With waitMs 0 and nothing pending the function returns at once,
        // which lets a sender look for an answer between two sends.
        if (::poll(&p, 1, out.empty() ? waitMs : 50) <= 0)
            break;
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        // Zero means the peer closed and a negative value an error. Both end the read with
        // whatever came before, so an empty result does not tell a silent peer from a closed one.
        if (n <= 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

// Sends up to `total` bytes of filler, stopping as soon as an answer arrives
// or the peer stops taking them. Returns the answer (empty when none).
std::string PushUntilAnswered(int fd, long long total, long long* sent, bool chunked)
{
    // One block is reused for the whole body, so the sender's share of the process size stays
    // small however many bytes go out.
    std::string block(kMiB, 'x');
    if (chunked) {
        char head[32];
        // Each block becomes one complete chunk: 1 MiB prints as "100000" in hex, then come the
        // data and the closing line break. The zero-length chunk that would end the body is never
        // sent, so the cloud cannot take the request for complete.
        std::snprintf(head, sizeof head, "%llx\r\n", kMiB);
        block = head + block + "\r\n";
    }
    *sent = 0;
    while (*sent < total) {
        // Looked for before each send, so the count in `sent` stops growing soon after the cloud
        // has answered. That count is what shows the body was refused while still arriving.
        std::string answer = Received(fd, 0);
        if (!answer.empty())
            return answer;
        // MSG_NOSIGNAL turns a send to a closed connection into an error return; otherwise SIGPIPE
        // would end the whole test program. A failed send is no verdict yet, because the answer
        // may still be waiting to be read.
        const ssize_t n = ::send(fd, block.data(), block.size(), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        *sent += n;
    }
    // Reached when the peer stopped taking bytes or the total went out. The answer may lag behind
    // the last send, so it gets up to three seconds.
    return Received(fd, 3000);
}

// GoogleTest builds a new fixture object for each test, so each one gets its own home, data folder
// and server, and no test sees the meetings or connections of another.
class LimitsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        // An ASSERT in SetUp keeps the test body from running when the server does not start, so
        // the bodies can use m_port without checking it.
        ASSERT_TRUE(m_server.start(&error)) << error;
        m_port = m_server.port();
    }

    // Declared before the server on purpose: members are constructed in this order and destroyed
    // in reverse, so the home exists before the server is built and outlasts its shutdown.
    km::test::TempHome m_home;
    LocalCloudServer m_server;
    int m_port = 0;
};

struct BodyCase {
    const char* name;
    bool chunked;
    long long rssBound; // what the cloud may hold while refusing
};

// Joins the running server of LimitsTest with a parameter, so each framing of the body is a test
// of its own with a fresh cloud and a fresh memory baseline.
class BodyLimitTest : public LimitsTest, public ::testing::WithParamInterface<BodyCase> {};

// Sends only the request head first, then pushes filler until the cloud answers. Three things
// together show an early refusal: the 413 status, fewer bytes sent than the full body, and little
// growth of the process.
TEST_P(BodyLimitTest, A300MiBBodyIsRefusedWith413WhileItArrives)
{
    const BodyCase c = GetParam();
    const int fd = ConnectLoopback(m_port, 2);
    ASSERT_GE(fd, 0);
    std::string head = "POST /meeting/getUserInfo HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
    // The length case announces 300 * 1048576 = 314572800 bytes, so the head alone is enough to
    // refuse it. The chunked case announces no size, so the cloud can only find out by counting
    // what arrives.
    head += c.chunked ? "Transfer-Encoding: chunked\r\n\r\n" : "Content-Length: " + std::to_string(300 * kMiB) + "\r\n\r\n";
    ASSERT_EQ(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
    const long long before = RssBytes();
    long long sent = 0;
    const std::string answer = PushUntilAnswered(fd, 300 * kMiB, &sent, c.chunked);
    const long long grown = RssBytes() - before;
    ::close(fd);
    // Finding the text at position 0 means the answer starts with it. An empty answer gives npos
    // and fails, so a connection that is merely cut does not pass as a refusal.
    EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer.substr(0, 200);
    EXPECT_LT(sent, 300 * kMiB) << "the cloud read the whole body";
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    // Under a sanitizer the process's size also holds the shadow of every
    // page the allocator touched and the freed blocks the address checker
    // keeps in quarantine, whether the body is kept or not.
    EXPECT_LT(grown, c.rssBound) << "grown by " << grown / kMiB << " MiB";
#else
    // Uses the variable in sanitizer builds, where the check above is left out, so that it does
    // not raise an unused-variable warning.
    static_cast<void>(grown);
#endif

    // Everyone else is still served.
    Json::Value health;
    EXPECT_EQ(localcloud::GetJson("/_health", health), 200);
}

// The parameter names become the ends of the test names, so they may hold only letters, digits and
// underscores. The chunked bound is the 64 MiB that may be held plus the same 8 MiB of slack the
// length case gets.
INSTANTIATE_TEST_SUITE_P(Framings, BodyLimitTest,
                         ::testing::Values(BodyCase{"Length", false, 8 * kMiB},
                                           // a chunked body is counted: at most the 64 MiB limit is held
                                           BodyCase{"Chunked", true, 72 * kMiB}),
                         [](const auto& info) { return std::string(info.param.name); });

// Performs the upgrade and returns null when the handshake is refused or the connection fails, so
// callers must check the pointer before using it. The session stays the caller's, and the tests
// keep it alive as long as the socket.
std::unique_ptr<Poco::Net::WebSocket> OpenSocket(Poco::Net::HTTPClientSession& session, const std::string& path)
{
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, path, Poco::Net::HTTPMessage::HTTP_1_1);
    // The IM socket opens only for a signature the cloud issued; it must
    // still log in with it.
    if (path == "/im/ws")
        request.set("Authorization", "Bearer " + ImSignatureForReal("limits-user"));
    Poco::Net::HTTPResponse response;
    try {
        auto ws = std::make_unique<Poco::Net::WebSocket>(session, request, response);
        // Longer than the ten seconds a socket may stay unauthenticated. With a shorter time-out
        // CloseStatus would give up and return -1 before the cloud's close frame was due.
        ws->setReceiveTimeout(Poco::Timespan(15, 0));
        return ws;
    } catch (const Poco::Exception&) {
        return nullptr;
    }
}

// The status of the close frame that ends the socket, -1 when it ended
// without one (or not at all within its receive time-out).
int CloseStatus(Poco::Net::WebSocket& ws)
{
    // Loops because other frames, such as greetings or pings, may come before the close frame;
    // they are read and dropped.
    for (;;) {
        // A new buffer for each frame: receiveFrame appends to what the buffer holds, so reusing
        // it would put an earlier frame's bytes where the status is read.
        Poco::Buffer<char> buffer(0);
        int flags = 0;
        try {
            ws.receiveFrame(buffer, flags);
        } catch (...) {
            return -1;
        }
        if ((flags & Poco::Net::WebSocket::FRAME_OP_BITMASK) == Poco::Net::WebSocket::FRAME_OP_CLOSE) {
            // A close frame may carry no status at all. That gives 0, which stays distinct from
            // the -1 of a socket that ended without a close frame.
            if (buffer.size() < 2)
                return 0;
            // The status is two bytes, high byte first: 0x03 0xF1 gives 3 * 256 + 241 = 1009. The
            // casts matter where char is signed, as 0xF1 would otherwise become a negative number
            // and spoil the result.
            return (static_cast<unsigned char>(buffer[0]) << 8) | static_cast<unsigned char>(buffer[1]);
        }
        // Poco reports a connection closed by the peer as a read with no flags. Without this check
        // the loop would go on reading a dead socket and never end.
        if (flags == 0)
            return -1;
    }
}

// Both the frame-size test and the login deadline test walk this list, so a path added here is
// held to both limits. The deadline test also uses the index to name the socket that failed, which
// requires its sockets to be opened in this order.
const char* const kSocketPaths[] = {"/signal", "/channel", "/media", "/v2/ws", "/im/ws", "/nmconn/v2/ws",
                                    "/speech/recognition"};

// Writes a frame header by hand that promises far more than is sent, so a close with 1009 can only
// come from the announced length. The paths share one server, and a health check at the end shows
// that it outlived them.
TEST_F(LimitsTest, A300MiBFrameClosesEachKindOfSocketWith1009BeforeItIsRead)
{
    for (const char* path : kSocketPaths) {
        SCOPED_TRACE(path);
        Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(m_port));
        auto ws = OpenSocket(session, path);
        ASSERT_TRUE(ws);
        // A masked text frame announcing 300 MiB, then the first 16 MiB of it.
        unsigned char head[14] = {0x81, 0x80 | 127};
        // The second header byte's 127 says that an eight-byte length follows, high byte first.
        // 300 MiB is 0x12C00000, so bytes 2 to 9 become 00 00 00 00 12 C0 00 00; the last four of
        // the fourteen bytes are the place of the mask.
        const unsigned long long length = 300ULL * kMiB;
        for (int i = 0; i < 8; ++i)
            head[2 + i] = static_cast<unsigned char>(length >> (8 * (7 - i)));
        // The header goes out on the raw descriptor because the library's own send call would
        // write a header that matches the real payload size.
        const int fd = ws->impl()->sockfd();
        ASSERT_EQ(::send(fd, head, sizeof head, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof head));
        // Once the cloud stops reading, a blocking send could hang the test for good. After a
        // second without progress the send fails instead and the loop below ends.
        timeval tv{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        const long long before = RssBytes();
        const std::string block(kMiB, 'y');
        // 16 MiB is twice the growth allowed below, so a cloud that stored the payload as it came
        // in would exceed the bound. A failed send just ends the loop: by then the cloud may
        // already have closed.
        for (int i = 0; i < 16; ++i)
            if (::send(fd, block.data(), block.size(), MSG_NOSIGNAL) <= 0)
                break;
        EXPECT_EQ(CloseStatus(*ws), 1009);
        EXPECT_LT(RssBytes() - before, 8 * kMiB);
    }
    Json::Value health;
    EXPECT_EQ(localcloud::GetJson("/_health", health), 200);
}

// Opens one socket of each kind and leaves them silent, next to a media member that does
// authenticate. The silent ones must be closed with 1008, while the member must still be answered
// after the same deadline has passed.
TEST_F(LimitsTest, SocketsThatDoNotAuthenticateWithinTenSecondsAreClosedWith1008)
{
    // Held in a vector beside the sockets because OpenSocket works on a session it does not own.
    // Declared first, the sessions are also destroyed after the sockets made from them.
    std::vector<std::unique_ptr<Poco::Net::HTTPClientSession>> sessions;
    std::vector<std::unique_ptr<Poco::Net::WebSocket>> idle;
    for (const char* path : kSocketPaths) {
        sessions.push_back(std::make_unique<Poco::Net::HTTPClientSession>("127.0.0.1", static_cast<Poco::UInt16>(m_port)));
        idle.push_back(OpenSocket(*sessions.back(), path));
        ASSERT_TRUE(idle.back()) << path;
    }
    // Each socket's ten seconds run from its own opening: the last one's
    // is the latest end, whatever the member's entry below takes.
    const auto start = std::chrono::steady_clock::now();
    // A media member that entered its room has authenticated and stays.
    Json::Value entered;
    // Guards `frames` and `closed`, which the member's callbacks write while the test body reads
    // them.
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<Json::Value> frames;
    bool closed = false;
    // Declared after the mutex, the condition and the data its callbacks refer to, so it is
    // destroyed before them and no callback can touch a variable that is gone.
    localcloud::WsConnection member(
        [&](const std::string& text) {
            Json::Value v;
            localcloud::ParseJsonText(text, v);
            std::lock_guard<std::mutex> lock(mutex);
            frames.push_back(v);
            cond.notify_all();
        },
        [&](bool) {
            std::lock_guard<std::mutex> lock(mutex);
            closed = true;
            cond.notify_all();
        });
    // Entering a media room takes a key for that very room, so the name here must be the one in
    // the enter message below.
    const std::string roomKey = MediaRoomKey("room-limits");
    ASSERT_FALSE(roomKey.empty());
    ASSERT_TRUE(member.open("ws://127.0.0.1:" + std::to_string(m_port) + "/media", 5000, nullptr, 0,
                            localcloud::BearerHeader(roomKey)));
    Json::Value enter;
    enter["type"] = "enter";
    enter["room"] = "room-limits";
    enter["userId"] = "u1";
    ASSERT_TRUE(member.send(localcloud::ToJsonText(enter)));

    // Reading the sockets one by one loses nothing: a close frame that arrives early waits in its
    // socket's buffer until its turn comes.
    for (size_t i = 0; i < idle.size(); ++i)
        EXPECT_EQ(CloseStatus(*idle[i]), 1008) << kSocketPaths[i];
    // The clock started after the last socket was opened, so that socket cannot properly be closed
    // much before ten seconds. The one second of slack absorbs the time between its opening and
    // the start of the clock.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(9));

    Json::Value probe;
    // An open socket alone would not show that the member is still served, so it has to get an
    // answer to a message sent after the deadline.
    probe["type"] = "probe";
    probe["seq"] = 7;
    ASSERT_TRUE(member.send(localcloud::ToJsonText(probe)));
    // Declared after the member, so it is released before the member is destroyed; a callback that
    // runs while the connection closes can then still take the mutex.
    std::unique_lock<std::mutex> lock(mutex);
    EXPECT_TRUE(cond.wait_for(lock, std::chrono::seconds(5), [&] {
        return std::any_of(frames.begin(), frames.end(), [](const Json::Value& f) { return f["type"] == "probed"; });
    }));
    EXPECT_FALSE(closed);
}

TEST_F(LimitsTest, AThousandIdleConnectionsDoNotHoldUpAnotherCallersHealthCheck)
{
    // Client and cloud ends live in one process, so 1000 connections take about 2000 descriptors.
    // The soft limit is raised only where the hard limit allows it; elsewhere the assertion below
    // stops the test before it runs out halfway. The raised limit stays for the rest of the
    // process.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < 4096 && files.rlim_max >= 4096) {
        files.rlim_cur = 4096;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    ASSERT_GE(files.rlim_cur, 4096u) << "needs 4096 open files (client and cloud ends)";
    // Half plain connections that never send a request, half board sockets
    // that never log in.
    std::vector<int> plain;
    for (int i = 0; i < 500; ++i) {
        const int fd = ConnectLoopback(m_port, 2);
        ASSERT_GE(fd, 0);
        plain.push_back(fd);
    }
    std::vector<std::unique_ptr<Poco::Net::HTTPClientSession>> sessions;
    std::vector<std::unique_ptr<Poco::Net::WebSocket>> sockets;
    for (int i = 0; i < 500; ++i) {
        sessions.push_back(std::make_unique<Poco::Net::HTTPClientSession>("127.0.0.1", static_cast<Poco::UInt16>(m_port)));
        sockets.push_back(OpenSocket(*sessions.back(), "/v2/ws"));
        ASSERT_TRUE(sockets.back()) << i;
    }
    // Five samples, sorted so that ms[2] is the median: up to two slow ones, caused by a busy
    // machine, do not fail the test.
    std::vector<long long> ms;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        // A new connection for each sample, so the time includes being accepted beside the idle
        // thousand and not just an answer on a connection that is already served.
        Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(m_port));
        session.setTimeout(Poco::Timespan(5, 0));
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/_health", Poco::Net::HTTPMessage::HTTP_1_1);
        session.sendRequest(request);
        Poco::Net::HTTPResponse response;
        std::istream& in = session.receiveResponse(response);
        // The body is read to its end before the clock is stopped, so the sample covers the whole
        // answer.
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(response.getStatus(), Poco::Net::HTTPResponse::HTTP_OK);
        ms.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    EXPECT_LT(ms[2], 100) << "median health check with 1000 idle connections open";
    for (int fd : plain)
        ::close(fd);
}

// Exercises the gate's counting directly, without sockets. The steps build on each other: later
// expectations start from the connections admitted earlier, so their order has to stay.
TEST(ConnectionGate, LoopbackPeersShareALargerShareOthersHaveAShareEach)
{
    using localcloud::ConnectionGate;
    struct Case {
        const char* peer;
        bool loopback;
        int admitted; // of kMaxPerPeer + 5 attempts
    };
    // Two ordinary addresses each get the full share, which shows that the share belongs to an
    // address and not to all outsiders together. The loopback row makes the same number of
    // attempts and has all of them admitted.
    const Case cases[] = {
        {"10.1.0.2", false, ConnectionGate::kMaxPerPeer},
        {"10.1.0.3", false, ConnectionGate::kMaxPerPeer},
        {"127.0.0.1", true, ConnectionGate::kMaxPerPeer + 5},
    };
    ConnectionGate gate;
    for (const auto& c : cases) {
        int admitted = 0;
        std::string why;
        // Refused attempts add nothing, so the sum is the number admitted. After the loop `why`
        // holds the reason of the last refusal, which for an ordinary address must speak of that
        // address.
        for (int i = 0; i < ConnectionGate::kMaxPerPeer + 5; ++i)
            admitted += gate.enter(c.peer, c.loopback, &why) ? 1 : 0;
        EXPECT_EQ(admitted, c.admitted) << c.peer;
        if (!c.loopback)
            EXPECT_NE(why.find("this address"), std::string::npos) << why;
    }
    // A connection that ends makes room for its peer again.
    gate.leave("10.1.0.2");
    EXPECT_TRUE(gate.enter("10.1.0.2", false, nullptr));
    // Loopback has a share too, larger than another address's.
    int loopback = ConnectionGate::kMaxPerPeer + 5;
    // Counts on from what the table's loopback row already took and stops at the first refusal, so
    // the final number is the whole loopback share and not just the part added here.
    while (gate.enter("127.0.0.1", true, nullptr))
        ++loopback;
    EXPECT_EQ(loopback, ConnectionGate::kMaxPerLoopback);
    // The total bounds everybody.
    for (int p = 0; gate.total() < ConnectionGate::kMaxConnections && p < 100000; ++p)
        gate.enter("10.9." + std::to_string(p / 250) + "." + std::to_string(p % 250), false, nullptr);
    std::string why;
    // Loopback has used up its own share as well by now, yet the reason given is the total. The
    // text checked next therefore also fixes which of the two limits is reported first.
    EXPECT_FALSE(gate.enter("127.0.0.1", true, &why));
    EXPECT_EQ(why, "too many connections");
}

// --- signalling: a member that stops reading -------------------------------

const char* const kGid = "gm-limits";
const char* const kNumber = "700100900";

// One member stops reading while the sender goes on talking. The cloud has to drop that member
// rather than wait for it, and both the sender's answers and the reader's copies must stay
// complete.
TEST_F(LimitsTest, AMemberThatStopsReadingIsDroppedAndTheOthersGoOn)
{
    LocalCloudScript script;
    SignalAttendee sender(m_port, 21, "dev-sender", "发");
    SignalAttendee reader(m_port, 22, "dev-reader", "读");
    Json::Value meeting;
    meeting["meeting_id"] = kNumber;
    meeting["global_meeting_id"] = kGid;
    meeting["running"] = true;
    meeting["host_customer_id"] = static_cast<Json::Int64>(sender.customer);
    // Two records are needed: the meeting under its number, and the running entry that leads from
    // the global id to that number. The joins below name only the global id.
    ASSERT_TRUE(script.put("meeting", kNumber, meeting));
    ASSERT_TRUE(script.put("run", kGid, Json::Value(kNumber)));

    ASSERT_EQ(sender.join(kGid), "0");
    ASSERT_EQ(reader.join(kGid), "0");
    // The stalled member joins, then never reads again; its receive buffer
    // is small so the cloud's sends to it block soon.
    const CloudLogin stalledLogin = SignInForReal(TestPhone(23), "停");
    ASSERT_TRUE(stalledLogin.ok());
    Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(m_port));
    auto stalled = OpenSocket(session, "/signal");
    ASSERT_TRUE(stalled);
    // What the cloud sends piles up on its own side as soon as this buffer is full, so fewer lines
    // are needed before the member counts as stalled.
    stalled->setReceiveBufferSize(4096);
    Json::Value join;
    join["type"] = "join";
    join["body"]["request_id"] = "stalled-1";
    join["body"]["global_meeting_id"] = kGid;
    join["body"]["customer_id"] = static_cast<Json::Int64>(stalledLogin.customer);
    join["body"]["token"] = stalledLogin.token;
    join["body"]["device_id"] = "dev-stalled";
    join["body"]["device_type"] = 5;
    join["body"]["join_type"] = 0;
    const std::string joinText = localcloud::ToJsonText(join);
    stalled->sendFrame(joinText.data(), static_cast<int>(joinText.size()));
    // Asks the cloud's member list and not the stalled socket, since reading from that socket
    // would undo the stall.
    auto stalledIn = [&] {
        for (const auto& m : script.members(kGid))
            if (m["customer_id"].asInt64() == stalledLogin.customer)
                return true;
        return false;
    };
    // Up to 100 tries of 20 ms, so about two seconds. The join answer cannot be waited for because
    // nothing may be read from this socket.
    for (int i = 0; i < 100 && !stalledIn(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(stalledIn());

    // 60 kB lines, each answered to its sender and relayed to the others.
    Json::Value item;
    item["language"] = 0;
    item["message_type"] = 0;
    item["message_body"] = std::string(60000, 'z');
    int lines = 0;
    bool dropped = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Ends at the drop, after 2000 lines (about 120 MB) or after a minute, so a cloud that never
    // drops the member fails the expectation below instead of hanging the test.
    while (!dropped && lines < 2000 && std::chrono::steady_clock::now() < until) {
        const size_t from = sender.mark();
        Json::Value body;
        body["message_id"] = "m" + std::to_string(lines);
        body["items"].append(item);
        ASSERT_TRUE(sender.send("message", body));
        // Waiting for each line's answer shows that the sender is served throughout. It also keeps
        // one line in flight at a time, so the flood is no faster than the cloud handles it.
        const Json::Value answer = sender.waitType("message_resp", from);
        ASSERT_EQ(answer["message_id"].asString(), "m" + std::to_string(lines))
            << "the sender was no longer served after " << lines << " lines";
        ++lines;
        if (lines % 50 == 0)
            dropped = !stalledIn();
    }
    EXPECT_TRUE(dropped) << "the stalled member was still in the meeting after " << lines << " lines";
    // The reader got every line.
    int relayed = 0;
    // Relaying may still be under way when the sender has its last answer, so the reader gets up
    // to 250 * 20 ms, or five seconds, to catch up.
    for (int i = 0; i < 250 && relayed < lines; ++i) {
        relayed = reader.count("message_bc", "", 0);
        if (relayed < lines)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(relayed, lines);
}

// --- a previous instance's running meetings --------------------------------

TEST(LocalCloudRestart, MeetingsLeftRunningByAnEarlierInstanceDoNotBlockTheirHost)
{
    km::test::TempHome home;
    long long customer = 0;
    std::string room;
    CloudLogin login; // the session outlives the instance that issued it
    {
        LocalCloudServer server;
        ASSERT_TRUE(server.start());
        LocalCloudScript script;
        const Json::Value account = script.createAccount("13800000051", "secret51", "甲");
        room = account["roomid"].asString();
        login = SignInForReal("13800000051", "甲", "secret51");
        ASSERT_TRUE(login.ok());
        customer = login.customer;
        Json::Value body;
        body["meeting_id"] = room;
        body["customer_id"] = static_cast<Json::Int64>(customer);
        body["join_type"] = 1;
        Json::Value reply;
        ASSERT_EQ(MeetingCall(login, "getMeetingInfo", body, reply), 200);
        ASSERT_EQ(reply["code"].asInt(), 0);
        // The process ends with the meeting running (its attendees' sockets go with it).
    }
    LocalCloudServer server;
    ASSERT_TRUE(server.start());
    Json::Value body;
    // Another number than the host's own room: the request can succeed only if the meeting left
    // behind no longer occupies its host.
    body["meeting_id"] = "800000077";
    body["customer_id"] = static_cast<Json::Int64>(customer);
    body["join_type"] = 1;
    Json::Value reply;
    ASSERT_EQ(MeetingCall(login, "getMeetingInfo", body, reply), 200);
    EXPECT_EQ(reply["code"].asInt(), 0) << localcloud::ToJsonText(reply);
    // The old meeting ended, with a history entry.
    body["meeting_id"] = room;
    // The same body is reused with the old room, this time to look it up rather than start it.
    // 100007 is the answer for a meeting that has ended.
    body["join_type"] = 0;
    ASSERT_EQ(MeetingCall(login, "getMeetingInfo", body, reply), 200);
    EXPECT_EQ(reply["code"].asInt(), 100007);
}

namespace {

// Hands the host role to `to` and waits for the answer's result code.
std::string HandHostTo(SignalAttendee& from, const SignalAttendee& to)
{
    // Taken before the send, so the wait considers only what arrives afterwards. An answer to an
    // earlier event cannot be mistaken for this one, and a quick answer is not missed.
    const size_t mark = from.mark();
    Json::Value b;
    b["customer_event"] = "020100";
    b["target_customer_id"] = static_cast<Json::Int64>(to.customer);
    b["target_device_id"] = to.device;
    b["target_device_type"] = 5;
    from.send("customer_event", b);
    return from.waitType("customer_event_resp", mark)["result_code"].asString();
}

// Matches customer and device together, since one customer may sit in a meeting on several
// devices. An empty string means the attendee is not in the list, which differs from any role the
// tests expect.
std::string RoleIn(const Json::Value& members, const SignalAttendee& a)
{
    for (const auto& m : members)
        if (m["customer_id"].asInt64() == a.customer && m["device_id"].asString() == a.device)
            return m["role"].asString();
    return {};
}

// Finds a program by the place of the running test and not by the working directory: for a test at
// /b/limits and the name "localcloud" it gives /b/localcloud. It returns an empty string when the
// link cannot be read.
std::string ProgramBesideThisTest(const std::string& name)
{
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return {};
    // readlink writes no terminating zero. The buffer was offered less one byte, so there is room
    // for it here even when the path fills the rest.
    exe[n] = 0;
    std::string path(exe);
    return path.substr(0, path.find_last_of('/')) + "/" + name;
}

// The cloud program of the test's home, ended by SIGKILL (a crash: whatever
// it had not told anybody goes with it).
class CrashingCloud {
public:
    CrashingCloud()
        : m_child(ProgramBesideThisTest("localcloud"), {"--data", localcloud::DefaultDataFolder(), "--idle-exit", "120"})
    {
        std::string line; // "localcloud <port> <folder>"
        // The prefix is 11 characters long, and atoi stops at the blank after the number:
        // "localcloud 40123 /data" gives 40123. Without such a line within 15 seconds the port
        // stays 0, which the tests check first.
        if (m_child.readLine(line, 15000) && line.rfind("localcloud ", 0) == 0)
            m_port = std::atoi(line.c_str() + 11);
    }
    // A failed ASSERT leaves the test early; the destructor then still ends the child, so no cloud
    // is left running on the test's folder.
    ~CrashingCloud() { crash(); }
    int port() const { return m_port; }
    void crash()
    {
        if (m_crashed)
            return;
        // Set before the kill so that the destructor, coming after an explicit crash, does not
        // signal a process id that may no longer be the child's.
        m_crashed = true;
        m_child.kill(SIGKILL);
        // Waits for the process to be gone. Its file locks go with it, so the next instance does
        // not meet the old one on the same database.
        m_child.wait(5000);
    }

private:
    km::test::ChildProcess m_child;
    int m_port = 0;
    bool m_crashed = false;
};

// Reads the stored document rather than asking a service. A meeting that is not stored counts as
// not running.
bool Running(LocalCloudScript& script, const std::string& number)
{
    const auto doc = script.get("meeting", number);
    return doc && (*doc)["running"].asBool();
}

} // namespace

// The host role is handed over before the crash, so the stored roles differ from who started the
// meeting. A cloud that rebuilt them from the meeting's owner would give the role to the wrong
// attendee.
TEST(LocalCloudRestart, AMeetingLeftRunningTakesItsAttendeesBackWithTheirRoles)
{
    km::test::TempHome home;
    const std::string number = "800000061";
    // Kept outside the block because the key and the global id are needed again once the first
    // cloud is gone.
    CloudMeeting started;
    {
        CrashingCloud server;
        ASSERT_GT(server.port(), 0) << "the cloud did not start";
        SignalAttendee host(server.port(), 5301, "dev-host", "甲");
        SignalAttendee guest(server.port(), 5302, "dev-guest", "乙");
        started = StartMeetingForReal(host.login, number);
        ASSERT_EQ(started.code, 0);
        host.meetingKey = guest.meetingKey = started.key;
        ASSERT_EQ(host.join(started.globalId), "0");
        ASSERT_EQ(guest.join(started.globalId), "0");
        ASSERT_EQ(HandHostTo(host, guest), "0");
        LocalCloudScript script;
        // Confirms that the handover took effect before the crash; otherwise a failure after the
        // restart could not be told from a handover that never happened.
        ASSERT_EQ(RoleIn(script.members(started.globalId), guest), "HOST");
        server.crash(); // under its attendees
    }
    LocalCloudServer server;
    ASSERT_TRUE(server.start());
    LocalCloudScript script;
    ASSERT_TRUE(Running(script, number));
    SignalAttendee host(server.port(), 5301, "dev-host", "甲");
    SignalAttendee guest(server.port(), 5302, "dev-guest", "乙");
    host.meetingKey = guest.meetingKey = started.key;
    // Back in the same meeting (a re-join), each with the role it had.
    EXPECT_EQ(host.join(started.globalId, 4), "0");
    EXPECT_EQ(guest.join(started.globalId, 4), "0");
    const Json::Value members = script.members(started.globalId);
    // Exactly two: nobody is missing, and no attendee is listed a second time from before the
    // crash.
    EXPECT_EQ(members.size(), 2u) << localcloud::ToJsonText(members);
    EXPECT_EQ(RoleIn(members, guest), "HOST");
    EXPECT_EQ(RoleIn(members, host), "VIEWER");
    // The handed-over role holds: the old host has no right to host commands.
    EXPECT_EQ(host.event("010901"), "100051");
    EXPECT_EQ(guest.event("010901"), "0");
    // Its lookup still finds it running, with the same global id.
    Json::Value body;
    body["meeting_id"] = number;
    body["customer_id"] = static_cast<Json::Int64>(guest.customer);
    body["join_type"] = 0;
    Json::Value reply;
    ASSERT_EQ(MeetingCall(guest.login, "getMeetingInfo", body, reply), 200);
    EXPECT_EQ(reply["code"].asInt(), 0);
    EXPECT_EQ(reply["data"]["global_meeting_id"].asString(), started.globalId);
}

// Two meetings are left running and only one attendee returns. Comparing them shows that the end
// of the wait depends on somebody having come back and not on the restart alone.
TEST(LocalCloudRestart, AMeetingNobodyReturnsToEndsWhenTheReconnectTimeRunsOut)
{
    km::test::TempHome home;
    const std::string kept = "800000062";
    const std::string left = "800000063";
    CloudMeeting keptMeeting;
    CloudMeeting leftMeeting;
    {
        CrashingCloud server;
        ASSERT_GT(server.port(), 0) << "the cloud did not start";
        SignalAttendee a(server.port(), 5303, "dev-a", "甲");
        SignalAttendee b(server.port(), 5304, "dev-b", "乙");
        keptMeeting = StartMeetingForReal(a.login, kept);
        leftMeeting = StartMeetingForReal(b.login, left);
        ASSERT_EQ(keptMeeting.code, 0);
        ASSERT_EQ(leftMeeting.code, 0);
        a.meetingKey = keptMeeting.key;
        b.meetingKey = leftMeeting.key;
        ASSERT_EQ(a.join(keptMeeting.globalId), "0");
        ASSERT_EQ(b.join(leftMeeting.globalId), "0");
        server.crash();
    }
    localcloud::CloudListenOptions options;
    // Shortens the wait for returning attendees to four seconds. The sign-in, the re-join and the
    // check that the other meeting still runs all have to fit into that time.
    options.returnWaitMs = 4000;
    LocalCloudServer server({}, options);
    ASSERT_TRUE(server.start());
    LocalCloudScript script;
    SignalAttendee a(server.port(), 5303, "dev-a", "甲");
    a.meetingKey = keptMeeting.key;
    ASSERT_EQ(a.join(keptMeeting.globalId, 4), "0");
    EXPECT_TRUE(Running(script, left)) << "ended before its attendees had time to come back";
    // Both waits end together: the one nobody came back to ends, the other runs on.
    EXPECT_TRUE(km::test::waitUntil([&] { return !Running(script, left); }, std::chrono::seconds(20)));
    EXPECT_TRUE(Running(script, kept));
    EXPECT_EQ(script.members(keptMeeting.globalId).size(), 1u);
    SignalAttendee b(server.port(), 5304, "dev-b", "乙");
    b.meetingKey = leftMeeting.key;
    // Coming back after the wait has ended is answered with the code of an ended meeting, so a
    // late re-join does not revive it.
    EXPECT_EQ(b.join(leftMeeting.globalId, 4), "100007");
}

// A crash under a meeting with a running screen share and its annotation
// board, a check-in two have signed and discussion groups: the restarted
// cloud has them all again. A late joiner's answer names the sharer and it
// is told the check-in with both entries and the same groups; a second
// signing is "signed already"; an annotation request is told the same board.
TEST(LocalCloudRestart, SharesCheckInsAndDiscussionsOfAMeetingLeftRunningAreThereAgain)
{
    km::test::TempHome home;
    const std::string number = "800000064";
    CloudMeeting started;
    std::string board;
    std::vector<std::string> groups;
    // Outlives the first cloud and is sent again unchanged after the restart. As the sign code and
    // the entry are the same, the second cloud must recognise the repeated signing.
    Json::Value sign;
    sign["nick"] = "乙";
    sign["contact"] = "13800000002";
    sign["time"] = static_cast<Json::Int64>(1704412805000);
    {
        CrashingCloud server;
        ASSERT_GT(server.port(), 0) << "the cloud did not start";
        SignalAttendee host(server.port(), 5311, "dev-host", "甲");
        SignalAttendee guest(server.port(), 5312, "dev-guest", "乙");
        started = StartMeetingForReal(host.login, number);
        ASSERT_EQ(started.code, 0);
        host.meetingKey = guest.meetingKey = started.key;
        ASSERT_EQ(host.join(started.globalId), "0");
        ASSERT_EQ(guest.join(started.globalId), "0");
        ASSERT_EQ(guest.info("030501"), "0");
        size_t from = host.mark();
        ASSERT_EQ(host.info("030721"), "0");
        // The board's code is remembered here and compared after the restart, where a newly made
        // board would have another code.
        board = host.waitEvent("012801", from)["board_room_code"].asString();
        ASSERT_FALSE(board.empty());

        Json::Value own;
        own["nick"] = "甲";
        own["contact"] = "13800000001";
        own["time"] = static_cast<Json::Int64>(1704412800000);
        from = guest.mark();
        ASSERT_EQ(host.event("011901", own), "0");
        // The code is known only from the broadcast that opens the check-in, so the guest has to
        // wait for it before it can sign.
        sign["sign_code"] = guest.waitEvent("011902", from)["sign_code"].asString();
        ASSERT_EQ(guest.info("032000", sign), "0");

        Json::Value create;
        create["create_grs"] = 2;
        create["allocate_type"] = 1;
        from = guest.mark();
        ASSERT_EQ(host.event("013500", create), "0");
        const Json::Value made = guest.waitEvent("013610", from);
        // The ids are kept in the order they were announced; the comparison after the restart is
        // of whole lists, so the order must survive too.
        for (const auto& g : made["grs_list"])
            groups.push_back(g["gr_id"].asString());
        ASSERT_EQ(groups.size(), 2u);
        server.crash(); // under its attendees
    }
    LocalCloudServer server;
    ASSERT_TRUE(server.start());
    SignalAttendee host(server.port(), 5311, "dev-host", "甲");
    SignalAttendee guest(server.port(), 5312, "dev-guest", "乙");
    host.meetingKey = guest.meetingKey = started.key;
    ASSERT_EQ(host.join(started.globalId, 4), "0");
    ASSERT_EQ(guest.join(started.globalId, 4), "0");

    SignalAttendee late(server.port(), 5313, "dev-late", "丙");
    late.meetingKey = started.key;
    ASSERT_EQ(late.join(started.globalId), "0");
    // Searches from 0 because this attendee is new: what it was told during its join counts,
    // including messages that arrived before these lines run.
    const Json::Value settings = late.waitType("join_resp", 0)["settings"];
    EXPECT_EQ(settings["screen_share"]["customer_id"].asInt64(), guest.customer) << "the share is lost";
    const Json::Value list = late.waitEvent("011902", 0);
    EXPECT_EQ(list["sign_code"].asString(), sign["sign_code"].asString());
    EXPECT_EQ(list["sign_list"].size(), 2u) << "the check-in's entries are lost";
    std::vector<std::string> told;
    const Json::Value discussion = late.waitEvent("013610", 0);
    for (const auto& g : discussion["grs_list"])
        told.push_back(g["gr_id"].asString());
    EXPECT_EQ(told, groups) << "the discussion's groups are lost";
    EXPECT_EQ(guest.info("032000", sign), "100056") << "the signing is forgotten";
    // Only an event after this request counts here, so a board announced during the join would not
    // stand in for the answer to it.
    const size_t from = late.mark();
    EXPECT_EQ(late.info("030721"), "0");
    EXPECT_EQ(late.waitEvent("012801", from)["board_room_code"].asString(), board) << "another annotation board";
}

// Attendees of several meetings joining, leaving and joining again all at
// once: each meeting's member list holds exactly those still in, once each;
// every acknowledged join is in the store (in its write-ahead log) when the
// cloud is killed right after, and the restarted cloud reads them all.
TEST(LocalCloudRestart, ParallelJoinsAndLeavesOfManyMeetingsAreExactAndSurviveAKill)
{
    // 48 attendees start together, eight in each of six meetings, next to one owner per meeting.
    // The member lists are checked while the cloud runs; after the kill, the stored documents are
    // checked for the same outcome.
    km::test::TempHome home;
    enum class Does { Join, JoinLeave, JoinLeaveJoin, JoinTwice };
    const struct {
        Does does;
        const char* name;
        bool in; // still in at the end
    } rows[] = {
        {Does::Join, "joins", true},
        {Does::JoinLeave, "joins and leaves", false},
        {Does::JoinLeaveJoin, "joins, leaves and joins again", true},
        {Does::JoinTwice, "joins twice on one socket", true},
    };
    constexpr int kMeetings = 6;
    constexpr int kEach = 8; // each row twice in every meeting
    // Each thread works on its own seat only, and the main thread reads `failure` after joining
    // the threads, so the text needs no lock. The vector must not grow once the threads run, as
    // they hold references into it.
    struct Seat {
        int meeting;
        int row;
        std::unique_ptr<SignalAttendee> attendee;
        std::string failure;
    };
    std::vector<CloudMeeting> meetings(kMeetings);
    std::vector<std::unique_ptr<SignalAttendee>> owners; // each in its meeting throughout, so no leave ends it
    std::vector<Seat> seats;
    // i % 4 deals out the four rows in turn, so attendees 0 and 4 of each meeting join, 1 and 5
    // join and leave, and so on.
    for (int m = 0; m < kMeetings; ++m)
        for (int i = 0; i < kEach; ++i)
            seats.push_back(Seat{m, i % static_cast<int>(std::size(rows)), nullptr, {}});
    const std::string folder = localcloud::DefaultDataFolder();
    {
        CrashingCloud server;
        ASSERT_GT(server.port(), 0) << "the cloud did not start";
        for (int m = 0; m < kMeetings; ++m) {
            // Owners are numbered from 5500 and the other attendees from 5600, so the two ranges
            // do not meet: six owners end at 5505.
            owners.push_back(std::make_unique<SignalAttendee>(server.port(), 5500 + m, "dev-owner", "主持"));
            CloudMeeting& started = meetings[static_cast<size_t>(m)];
            started = StartMeetingForReal(owners.back()->login, std::to_string(800000070 + m));
            ASSERT_EQ(started.code, 0) << "meeting " << m;
            owners.back()->meetingKey = started.key;
            ASSERT_EQ(owners.back()->join(started.globalId), "0") << "meeting " << m;
        }
        // Everybody signed in and connected first, then all go at once.
        std::mutex gateMutex;
        std::condition_variable gate;
        size_t ready = 0;
        std::vector<std::thread> threads;
        for (size_t s = 0; s < seats.size(); ++s)
            threads.emplace_back([&, s] {
                Seat& seat = seats[s];
                seat.attendee = std::make_unique<SignalAttendee>(server.port(), 5600 + static_cast<long long>(s),
                                                                 "dev-" + std::to_string(s), "客");
                {
                    std::unique_lock<std::mutex> lock(gateMutex);
                    // The last to arrive wakes the rest. The count is changed and tested under the
                    // mutex, so a thread that arrives late or wakes without cause still sees the
                    // right state, and nobody joins before all are connected.
                    if (++ready == seats.size())
                        gate.notify_all();
                    gate.wait(lock, [&] { return ready == seats.size(); });
                }
                SignalAttendee& a = *seat.attendee;
                a.meetingKey = meetings[static_cast<size_t>(seat.meeting)].key;
                const std::string gid = meetings[static_cast<size_t>(seat.meeting)].globalId;
                auto join = [&] {
                    const std::string code = a.join(gid);
                    // Failures are collected as text, not asserted: an ASSERT in a thread would
                    // leave only that function. The main thread reports them later together with
                    // the attendee's row.
                    if (code != "0")
                        seat.failure += "join answered " + code + "; ";
                };
                auto leave = [&] {
                    const size_t from = a.mark();
                    a.send("leave", Json::Value(Json::objectValue));
                    if (a.waitType("leave_resp", from)["result_code"].asString() != "0")
                        seat.failure += "no leave answer; ";
                };
                join();
                switch (rows[seat.row].does) {
                case Does::Join:
                    break;
                case Does::JoinLeave:
                    leave();
                    break;
                case Does::JoinLeaveJoin:
                    leave();
                    join();
                    break;
                // The second join comes from an attendee who is already in. It has to be answered
                // as a success and still leave a single entry.
                case Does::JoinTwice:
                    join();
                    break;
                }
            });
        for (auto& t : threads)
            t.join();
        LocalCloudScript script;
        for (int m = 0; m < kMeetings; ++m) {
            // A multiset keeps repeated ids, so a member listed twice raises the count; a plain
            // set would hide it.
            std::multiset<long long> listed;
            for (const auto& member : script.members(meetings[static_cast<size_t>(m)].globalId))
                listed.insert(member["customer_id"].asInt64());
            EXPECT_EQ(listed.count(owners[static_cast<size_t>(m)]->customer), 1u) << "meeting " << m;
            // Starts at 1 for the owner and adds 1 for each seat of this meeting that ends inside:
            // two each from three of the four rows, so 7 are expected.
            size_t stillIn = 1;
            for (const Seat& seat : seats)
                stillIn += seat.meeting == m && rows[seat.row].in;
            EXPECT_EQ(listed.size(), stillIn) << "meeting " << m << ": members missing or doubled";
            for (const Seat& seat : seats) {
                if (seat.meeting != m)
                    continue;
                EXPECT_EQ(seat.failure, "") << rows[seat.row].name;
                EXPECT_EQ(listed.count(seat.attendee->customer), rows[seat.row].in ? 1u : 0u)
                    << "meeting " << m << ", the attendee that " << rows[seat.row].name;
            }
        }
        server.crash(); // right after the last answer
    }
    // Kept in a write-ahead log: the file's header says so (read and write
    // versions 2).
    const std::string header = km::test::readFile(folder + "/localcloud.db").substr(0, 20);
    ASSERT_EQ(header.size(), 20u);
    EXPECT_EQ(header[18], 2) << "the store keeps no write-ahead log";
    EXPECT_EQ(header[19], 2) << "the store keeps no write-ahead log";

    LocalCloudServer server;
    ASSERT_TRUE(server.start());
    LocalCloudScript script;
    for (int m = 0; m < kMeetings; ++m) {
        const auto doc = script.get("meeting", std::to_string(800000070 + m));
        ASSERT_TRUE(doc) << "meeting " << m;
        std::multiset<long long> seen;
        // members_seen names everybody who ever joined, so an attendee who left is expected here
        // as well, and one who joined twice still counts once. live_roles, read below, holds only
        // those still in.
        for (const auto& s : (*doc)["members_seen"])
            seen.insert(s["customer_id"].asInt64());
        const Json::Value& roles = (*doc)["live_roles"];
        for (const Seat& seat : seats) {
            if (seat.meeting != m)
                continue;
            const SignalAttendee& a = *seat.attendee;
            EXPECT_EQ(seen.count(a.customer), 1u) << "meeting " << m << ": an acknowledged join of the attendee that "
                                                 << rows[seat.row].name << " is lost or doubled";
            // Roles are stored under customer and device joined by a slash, as in
            // "<customer>/dev-3". For the attendee that joins and leaves, the key must be gone
            // even though members_seen still lists it.
            EXPECT_EQ(roles.isMember(std::to_string(a.customer) + "/" + a.device), rows[seat.row].in)
                << "meeting " << m << ": the stored roles miss or keep the attendee that " << rows[seat.row].name;
        }
    }
}

// --- the request log ---------------------------------------------------------

TEST_F(LimitsTest, TheRequestLogKeepsTheHeadOfALongTextAndItsLength)
{
    LocalCloudScript script;
    // A body this large is read only for a caller its headers name.
    const CloudLogin login = SignInForReal("13800000053", "丁", "secret53");
    ASSERT_TRUE(login.ok());
    Json::Value body;
    body["customer_id"] = static_cast<Json::Int64>(login.customer);
    body["filler"] = std::string(60000, 'q'); // within a JSON call's cap
    body["short"] = "kept";
    Json::Value reply;
    ASSERT_EQ(localcloud::PostJson("/meeting/getUserInfo", body, reply, 10000, localcloud::BearerHeader(login.token)), 200);
    const auto seen = script.requests("/meeting/getUserInfo");
    ASSERT_EQ(seen.size(), 1u);
    const std::string filler = seen[0]["body"]["filler"].asString();
    // 60000 characters were sent, so a size of at most 4200 shows that the log shortened the text.
    // The two checks that follow require its beginning and its full length to be kept.
    EXPECT_LE(filler.size(), 4200u);
    EXPECT_EQ(filler.rfind("qqqq", 0), 0u);
    EXPECT_NE(filler.find("(60000 bytes)"), std::string::npos);
    EXPECT_EQ(seen[0]["body"]["short"].asString(), "kept");
}

// --- failed store writes -----------------------------------------------------

std::string ProgramBesideTests(const std::string& name)
{
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return {};
    exe[n] = 0;
    std::string path(exe);
    return path.substr(0, path.find_last_of('/')) + "/" + name;
}

TEST(LocalCloudFullDisk, FailedWritesFailTheRequestInsteadOfAnsweringSuccess)
{
    km::test::TempHome home;
    const std::string folder = localcloud::DefaultDataFolder();
    // A separate process, because the file-size limit set below belongs to a process: the test
    // itself must go on writing its own files.
    km::test::ChildProcess cloud(ProgramBesideTests("localcloud"), {"--data", folder, "--idle-exit", "120"});
    std::string line;
    ASSERT_TRUE(cloud.readLine(line)) << "the cloud did not start";
    LocalCloudScript script;
    // The account and the session are made while the disk still has room, so the calls below fail
    // for their own writes and not for a missing login.
    const Json::Value account = script.createAccount("13800000052", "secret52", "乙");
    const CloudLogin login = SignInForReal("13800000052", "乙", "secret52");
    ASSERT_TRUE(login.ok());
    const long long customer = login.customer;

    // From now on every file the cloud writes is full.
    rlimit full{1, RLIM_INFINITY};
    rlimit old{};
    // The limit is put on the running child from outside, and the previous one is kept in `old`
    // for the second half. Only the soft limit goes down to one byte; the hard one stays open so
    // that it can be raised again.
    ASSERT_EQ(::prlimit(cloud.pid(), RLIMIT_FSIZE, &full, &old), 0);
    struct Case {
        const char* path;
        Json::Value body;
        localcloud::HttpHeaders headers; // a meeting call carries its caller's token
    };
    Json::Value start;
    start["meeting_id"] = account["roomid"];
    start["customer_id"] = static_cast<Json::Int64>(customer);
    start["join_type"] = 1;
    Json::Value anonymous;
    anonymous["device_id"] = "device-full-disk";
    Json::Value upload;
    upload["name"] = "full.zip";
    upload["content"] = "aGVsbG8gd29ybGQ="; // "hello world"
    const Case cases[] = {{"/meeting/getMeetingInfo", start, localcloud::BearerHeader(login.token)},
                          {"/account/anonymous", anonymous, {}},
                          {"/meeting/uploadLogFile", upload, {}}};
    for (const auto& c : cases) {
        Json::Value reply;
        const int status = localcloud::PostJson(c.path, c.body, reply, 15000, c.headers);
        // Services report failure in different forms: HTTP 500, code 1000 at the top level, or
        // errorCode 1000 inside "response". A default of 0 stands in for a missing field, so an
        // answer without a failure code counts as success and fails the test.
        const bool refused = status == 500 || (status == 200 && reply.get("code", 0).asInt() == 1000) ||
                             (status == 200 && reply["response"].get("errorCode", 0).asInt() == 1000);
        EXPECT_TRUE(refused) << c.path << " answered " << status << " " << localcloud::ToJsonText(reply);
    }
    std::ifstream empty(folder + "/uploads/local/full.zip");
    EXPECT_FALSE(empty.good()) << "a failed upload left a file";

    // With room again the same requests succeed.
    ASSERT_EQ(::prlimit(cloud.pid(), RLIMIT_FSIZE, &old, nullptr), 0);
    // The same bodies are sent again, which shows that the failures came from the full disk alone
    // and that the cloud recovers without a restart.
    for (const auto& c : cases) {
        Json::Value reply;
        ASSERT_EQ(localcloud::PostJson(c.path, c.body, reply, 15000, c.headers), 200) << c.path;
        const int code = reply.isMember("response") ? reply["response"]["errorCode"].asInt() : reply["code"].asInt();
        EXPECT_EQ(code, 0) << c.path << " " << localcloud::ToJsonText(reply);
    }
    cloud.kill(SIGTERM);
    // -1 means that the cloud was still running when the wait ended; the message then includes the
    // threads' stacks to show where it hangs.
    const int code = cloud.wait();
    EXPECT_EQ(code, 0) << (code == -1 ? "the cloud did not end on SIGTERM:\n" + cloud.threadStacks() : std::string());
}

// The failure code of an answer in any service's form.
int AnswerCode(const Json::Value& reply)
{
    // Tries the nested form first, then a top-level errorCode, then code.
    // {"response":{"errorCode":1000}} gives 1000, while an answer with none of them gives -1,
    // which matches neither the success nor the failure the tests expect.
    if (reply["response"].isObject())
        return localcloud::jsonread::Int32(localcloud::jsonread::Member(reply, "response"), "errorCode", -1);
    if (reply.isMember("errorCode"))
        return reply["errorCode"].asInt();
    return reply.get("code", -1).asInt();
}

// Each change is tried with a full disk, then checked for remains, then made with room. The failed
// answer must be 1000 in the service's own form, with HTTP status 200.
TEST(LocalCloudFullDisk, EachFailedChangeAnswersItsServiceFailureAndLeavesNoTrace)
{
    km::test::TempHome home;
    const std::string folder = localcloud::DefaultDataFolder();
    km::test::ChildProcess cloud(ProgramBesideTests("localcloud"), {"--data", folder, "--idle-exit", "120"});
    std::string line;
    ASSERT_TRUE(cloud.readLine(line)) << "the cloud did not start";
    LocalCloudScript script;
    const Json::Value account = script.createAccount("13800000054", "secret54", "乙");
    const CloudLogin login = SignInForReal("13800000054", "乙", "secret54");
    ASSERT_TRUE(login.ok());
    const auto customer = static_cast<Json::Int64>(login.customer);
    const localcloud::HttpHeaders bearer = localcloud::BearerHeader(login.token);
    const std::string freshPhone = "13800000055";

    // Serves two rows that try different new names: after either failure the stored nickname must
    // still be the one the account was created with.
    auto nicknameKept = [&](const Json::Value&) {
        const auto doc = script.get("account", std::to_string(customer));
        return doc && (*doc)["nickname"].asString() == "乙";
    };
    auto noAppointment = [&](const Json::Value&) {
        Json::Value body;
        body["customer_id"] = customer;
        Json::Value reply;
        // A list that cannot be fetched counts as a failed check, so an error here is not mistaken
        // for an empty list.
        if (MeetingCall(login, "getAppointments", body, reply) != 200 || reply["code"].asInt() != 0)
            return false;
        for (const auto& a : reply["data"]["appointments"])
            if (a["theme"].asString() == "满盘")
                return false;
        return true;
    };
    auto nothingHandedOut = [](const char* key) {
        // Looks where the services place their results: at the top level, under "data" and under
        // "response". An id or link handed out there would point to something that was never
        // stored.
        return [key](const Json::Value& reply) {
            return !reply.isMember(key) && !reply["data"].isMember(key) && !reply["response"].isMember(key);
        };
    };
    // Works because this phone number is used nowhere else in the test: a code found for it can
    // only come from the request under test.
    auto noCode = [&](const Json::Value&) { return script.smsCode(freshPhone).empty(); };

    struct Row {
        const char* path;
        Json::Value body;
        localcloud::HttpHeaders headers;
        std::function<bool(const Json::Value&)> noTrace; // asked once the disk has room again
    };
    Json::Value nickname;
    nickname["customer_id"] = customer;
    nickname["nickname"] = "丙";
    Json::Value appointment;
    appointment["customer_id"] = customer;
    appointment["theme"] = "满盘";
    appointment["start_time"] = static_cast<Json::Int64>(4102444800000LL);
    appointment["end_time"] = static_cast<Json::Int64>(4102448400000LL);
    Json::Value shortUrl;
    shortUrl["customer_id"] = customer;
    shortUrl["long_url"] = "https://example.invalid/long";
    Json::Value code;
    code["phone"] = freshPhone;
    code["kind"] = 1;
    Json::Value profile;
    profile["nick_name"] = "丁";
    const Row rows[] = {
        {"/meeting/modifyNickname", nickname, bearer, nicknameKept},
        {"/meeting/addAppointment", appointment, bearer, noAppointment},
        {"/meeting/getShortUrl", shortUrl, bearer, nothingHandedOut("short_url")},
        {"/account/qrCreate", Json::Value(Json::objectValue), {}, nothingHandedOut("qr_id")},
        {"/account/authCode", code, {}, noCode},
        {"/account/modUserInfo", profile, bearer, nicknameKept},
    };

    // Every file the cloud writes is full while the requests run.
    rlimit full{1, RLIM_INFINITY};
    rlimit old{};
    ASSERT_EQ(::prlimit(cloud.pid(), RLIMIT_FSIZE, &full, &old), 0);
    std::vector<Json::Value> replies;
    for (const auto& row : rows) {
        Json::Value reply;
        const int status = localcloud::PostJson(row.path, row.body, reply, 15000, row.headers);
        EXPECT_EQ(status, 200) << row.path;
        EXPECT_EQ(AnswerCode(reply), 1000) << row.path << " answered " << localcloud::ToJsonText(reply);
        // Kept in the order of the rows, so that each check below gets the answer of its own
        // request.
        replies.push_back(reply);
    }
    // The limit is lifted before the checks run, so the calls they make are not disturbed by the
    // full disk themselves.
    ASSERT_EQ(::prlimit(cloud.pid(), RLIMIT_FSIZE, &old, nullptr), 0);
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_TRUE(rows[i].noTrace(replies[i])) << rows[i].path << " left part of its change behind";

    // With room again the same changes are made.
    for (const auto& row : rows) {
        Json::Value reply;
        ASSERT_EQ(localcloud::PostJson(row.path, row.body, reply, 15000, row.headers), 200) << row.path;
        EXPECT_EQ(AnswerCode(reply), 0) << row.path << " " << localcloud::ToJsonText(reply);
    }
    // Runs two of the checks after a success, where they have to report a trace. This shows that
    // they do see the change and did not pass above for lack of looking.
    EXPECT_FALSE(noAppointment(Json::Value())) << "the appointment made with room is not listed";
    EXPECT_FALSE(noCode(Json::Value())) << "the code sent with room is not kept";
    cloud.kill(SIGTERM);
    const int ended = cloud.wait();
    EXPECT_EQ(ended, 0) << (ended == -1 ? "the cloud did not end on SIGTERM:\n" + cloud.threadStacks() : std::string());
}

// The log file is a device that is always full: no line is ever written,
// yet the cloud starts, answers the requests that log and stops on SIGTERM.
TEST(LocalCloudFullDisk, ALogThatCannotBeWrittenFailsNeitherRequestsNorTheShutdown)
{
    km::test::TempHome home;
    const std::string folder = localcloud::DefaultDataFolder();
    // The folder is made ahead of the cloud so that the link can already stand where the log file
    // will be opened.
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    // Writes to /dev/full fail with "no space left" while opening it works, so the cloud meets the
    // failure at each line it logs and not when it starts. Other files in the folder are
    // unaffected.
    std::filesystem::create_symlink("/dev/full", folder + "/localcloud.log");
    km::test::ChildProcess cloud(ProgramBesideTests("localcloud"),
                                 {"--data", folder, "--idle-exit", "120", "--log", "file"});
    std::string line;
    ASSERT_TRUE(cloud.readLine(line)) << "the cloud did not start";
    EXPECT_EQ(line.rfind("localcloud ", 0), 0u) << line;
    // No sms_command: the code goes to the log alone, and is kept all the same.
    LocalCloudScript script;
    const std::string phone = "13800000056";
    Json::Value ask;
    ask["phone"] = phone;
    ask["kind"] = 1;
    Json::Value reply;
    ASSERT_EQ(localcloud::PostJson("/account/authCode", ask, reply, 15000), 200);
    EXPECT_EQ(AnswerCode(reply), 0) << localcloud::ToJsonText(reply);
    // The code is read back from the cloud's store, which shows that the request did its work
    // although the log line that carries the code was lost.
    EXPECT_FALSE(script.smsCode(phone).empty());
    cloud.kill(SIGTERM);
    const int ended = cloud.wait();
    EXPECT_EQ(ended, 0) << (ended == -1 ? "the cloud did not end on SIGTERM:\n" + cloud.threadStacks() : std::string());
}

} // namespace
