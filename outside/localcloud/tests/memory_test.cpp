// What the cloud program holds for callers it does not know yet: sockets
// before their login, bodies before their caller is admitted, and whether
// the memory of a burst goes back once it is over. Measured on the real
// program's /proc entry.

#include "cloudlogin.h"
#include "homecloud.h"
#include "rawsocket.h"

#include "wire/cloudhttp.h"
#include "wire/cloudlocator.h"
#include "localcloud/localcloudscript.h"
#include "testsupport/childprocess.h"
#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr long long kMiB = 1024 * 1024;

// How much the process holds beyond `start` once it is back under `bound`,
// or after the last connections' threads had a few seconds to finish (their
// answers are out before their buffers are freed).
long long SettledGrowth(const HomeCloud& cloud, long long start, long long bound)
{
    long long grown = cloud.vmBytes("VmRSS") - start;
    for (int i = 0; i < 60 && grown >= bound; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        grown = cloud.vmBytes("VmRSS") - start;
    }
    return grown;
}

// What arrives until `until` is seen or `atLeast` bytes came (the wait of
// `waitMs` starts again with every piece).
std::string ReadUntil(int fd, const std::string& until, int waitMs, size_t atLeast = SIZE_MAX)
{
    std::string out;
    char buf[4096];
    while (out.find(until) == std::string::npos && out.size() < atLeast) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0)
            break;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

// Sends up to `total` bytes of filler (1 MiB at a time) while the peer takes them.
long long SendFiller(int fd, long long total)
{
    const std::string block(kMiB, 'x');
    long long sent = 0;
    while (sent < total) {
        const ssize_t n = ::send(fd, block.data(), static_cast<size_t>(std::min<long long>(kMiB, total - sent)),
                                 MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += n;
    }
    return sent;
}

// The close status of the first frame the cloud sends, -1 for none (or another frame).
int FirstCloseStatus(const std::string& bytes)
{
    if (bytes.size() < 4 || (static_cast<unsigned char>(bytes[0]) & 0x0f) != 0x8)
        return -1;
    return (static_cast<unsigned char>(bytes[2]) << 8) | static_cast<unsigned char>(bytes[3]);
}

class CloudMemory : public ::testing::Test {
protected:
    void SetUp() override { m_cloud.start(); }
    void TearDown() override { m_cloud.stop(); }

    // A real sign-in and a call with its token still work.
    void ExpectServed()
    {
        const CloudLogin login = SignInForReal(TestPhone(7001), "丙", "secret-mem1");
        ASSERT_TRUE(login.ok());
        Json::Value reply;
        ASSERT_EQ(MeetingCall(login, "getUserInfo", Json::Value(Json::objectValue), reply), 200);
        EXPECT_EQ(reply["code"].asInt(), 0) << localcloud::ToJsonText(reply);
    }

    km::test::TempHome m_home;
    HomeCloud m_cloud;
};

#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
constexpr bool kSizesMeasurable = true;
#else
// Under a sanitizer the process's size holds the shadow of every page the
// allocator touched and the freed blocks kept in quarantine.
constexpr bool kSizesMeasurable = false;
#endif

// A socket that upgrades, sends one masked text frame of `size` bytes and
// reads the close the cloud answers with (-1 for none).
int FirstFrameCloseStatus(int port, const std::string& path, long long size)
{
    const int fd = ConnectLoopback(port, 5);
    if (fd < 0)
        return -2;
    const std::string upgrade = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                                "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                "Sec-WebSocket-Version: 13\r\n\r\n";
    ::send(fd, upgrade.data(), upgrade.size(), MSG_NOSIGNAL);
    if (ReadUntil(fd, "\r\n\r\n", 5000).rfind("HTTP/1.1 101", 0) != 0) {
        ::close(fd);
        return -3;
    }
    // Masked with a zero key: the payload goes as it is.
    unsigned char head[14] = {0x81, 0x80 | 127};
    for (int b = 0; b < 8; ++b)
        head[2 + b] = static_cast<unsigned char>(static_cast<unsigned long long>(size) >> (8 * (7 - b)));
    ::send(fd, head, sizeof head, MSG_NOSIGNAL);
    SendFiller(fd, size);
    const int status = FirstCloseStatus(ReadUntil(fd, "\r\n\r\n", 12000, 4));
    ::close(fd);
    return status;
}

TEST_F(CloudMemory, BoardSocketsThatSendALargeFrameBeforeTheirLoginAreClosedWithoutTheCloudHoldingIt)
{
    constexpr int kSockets = 24;
    constexpr long long kFrame = 15 * kMiB;
    const long long start = m_cloud.vmBytes("VmRSS");
    ASSERT_GT(start, 0);
    ASSERT_TRUE(m_cloud.resetPeak());

    std::vector<int> statuses(kSockets, -2);
    std::vector<std::thread> senders;
    for (int i = 0; i < kSockets; ++i)
        senders.emplace_back([&, i] { statuses[i] = FirstFrameCloseStatus(m_cloud.port(), "/v2/ws", kFrame); });
    for (auto& t : senders)
        t.join();
    for (int i = 0; i < kSockets; ++i)
        EXPECT_EQ(statuses[i], 1009) << "socket " << i << " was not refused by its first frame's size";

    if (kSizesMeasurable) {
        const long long peak = m_cloud.vmBytes("VmHWM") - start;
        EXPECT_LT(peak, 48 * kMiB) << "the cloud grew by " << peak / kMiB << " MiB for sockets nobody knew";
        EXPECT_LT(SettledGrowth(m_cloud, start, 24 * kMiB), 24 * kMiB) << "the cloud kept its memory after the sockets";
    }
    ExpectServed();
}

TEST_F(CloudMemory, EveryKindOfSocketTakesNoMoreThanALoginBeforeItsLoginIsAccepted)
{
    // 20 KiB: more than any login carries, less than each kind's cap after
    // its login (media's 64 KiB the smallest).
    for (const char* path : {"/signal", "/channel", "/media", "/v1/ws", "/v2/ws", "/nmconn/v2/ws", "/speech/recognition"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(FirstFrameCloseStatus(m_cloud.port(), path, 20 << 10), 1009);
    }
    ExpectServed();
}

TEST_F(CloudMemory, LargeBodiesFromCallersNobodyKnowsAreRefusedBeforeTheyAreRead)
{
    constexpr long long kBody = 60 * 1000 * 1000;
    // Rows that need nobody, and rows whose caller the headers fail to name.
    struct Case {
        const char* path;
        const char* headers;
    };
    const Case cases[] = {
        {"/account/signin", ""},
        {"/account/anonymous", ""},
        {"/meeting/getSysConfiguration", ""},
        {"/translate", ""},
        {"/meeting/getUserInfo", ""},
        {"/meeting/getUserInfo", "Authorization: Bearer not-a-token\r\n"},
        {"/account/userInfo", "Authorization: Bearer not-a-token\r\n"},
        {"/v1/conference/room/join", "Token: not-a-board-session\r\n"},
    };
    const long long start = m_cloud.vmBytes("VmRSS");
    ASSERT_GT(start, 0);
    ASSERT_TRUE(m_cloud.resetPeak());
    std::vector<std::string> answers(std::size(cases));
    std::vector<long long> sent(std::size(cases), 0);
    std::vector<std::thread> senders;
    for (size_t i = 0; i < std::size(cases); ++i)
        senders.emplace_back([&, i] {
            const int fd = ConnectLoopback(m_cloud.port(), 5);
            if (fd < 0)
                return;
            const std::string head = std::string("POST ") + cases[i].path +
                                     " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
                                     cases[i].headers + "Content-Length: " + std::to_string(kBody) + "\r\n\r\n";
            ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
            sent[i] = SendFiller(fd, kBody);
            answers[i] = ReadUntil(fd, "}", 5000);
            ::close(fd);
        });
    for (auto& t : senders)
        t.join();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(std::string(cases[i].path) + " " + cases[i].headers);
        EXPECT_EQ(answers[i].rfind("HTTP/1.1 413 Request Entity Too Large", 0), 0u) << answers[i].substr(0, 200);
        EXPECT_NE(answers[i].find("\"code\":1003"), std::string::npos) << answers[i];
        EXPECT_LT(sent[i], kBody) << "the cloud took the whole body";
    }
    if (kSizesMeasurable) {
        const long long peak = m_cloud.vmBytes("VmHWM") - start;
        EXPECT_LT(peak, 32 * kMiB) << "the cloud grew by " << peak / kMiB << " MiB for bodies nobody sent as known";
        EXPECT_LT(SettledGrowth(m_cloud, start, 16 * kMiB), 16 * kMiB) << "the cloud kept its memory after the bodies";
    }
    ExpectServed();
}

TEST_F(CloudMemory, LargeBodiesOfASignedInCallerAtOnceStayWithinTheBudgetAndTheirMemoryGoesBack)
{
    const CloudLogin login = SignInForReal(TestPhone(7002), "丁", "secret-mem2");
    ASSERT_TRUE(login.ok());
    constexpr int kBodies = 8;
    constexpr long long kPad = 60 * 1000 * 1000;
    // The row that takes large bodies: a packed log's upload.
    const std::string prefix = "{\"name\":\"mem.zip\",\"content\":\"";
    const std::string suffix = "\"}";
    const long long start = m_cloud.vmBytes("VmRSS");
    ASSERT_GT(start, 0);
    ASSERT_TRUE(m_cloud.resetPeak());
    std::vector<std::string> answers(kBodies);
    std::vector<std::thread> senders;
    for (int i = 0; i < kBodies; ++i)
        senders.emplace_back([&, i] {
            const int fd = ConnectLoopback(m_cloud.port(), 5);
            if (fd < 0)
                return;
            const long long length = static_cast<long long>(prefix.size() + suffix.size()) + kPad;
            const std::string head = "POST /meeting/uploadLogFile HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                     "Content-Type: application/json\r\nAuthorization: Bearer " +
                                     login.token + "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n" + prefix;
            ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
            if (SendFiller(fd, kPad) == kPad)
                ::send(fd, suffix.data(), suffix.size(), MSG_NOSIGNAL);
            answers[i] = ReadUntil(fd, "}}", 20000);
            ::close(fd);
        });
    for (auto& t : senders)
        t.join();
    // Each is served, or (once the bodies being read at once fill their
    // budget and stay full for a while) refused as the cloud being busy.
    int served = 0;
    for (int i = 0; i < kBodies; ++i) {
        SCOPED_TRACE(i);
        // Served: stored, or refused by the day's allowance of logs.
        const bool ok = answers[i].rfind("HTTP/1.1 200 OK", 0) == 0 && answers[i].find("\"code\":") != std::string::npos;
        const bool busy = answers[i].rfind("HTTP/1.1 503 Service Unavailable", 0) == 0 &&
                          answers[i].find("\"code\":1001") != std::string::npos;
        EXPECT_TRUE(ok || busy) << answers[i].substr(0, 300);
        served += ok ? 1 : 0;
    }
    EXPECT_GT(served, 0);
    if (kSizesMeasurable) {
        // At most 256 MiB go to the bodies read and parsed at once.
        const long long peak = m_cloud.vmBytes("VmHWM") - start;
        EXPECT_LT(peak, 320 * kMiB) << "the cloud grew by " << peak / kMiB << " MiB";
        EXPECT_LT(SettledGrowth(m_cloud, start, 32 * kMiB), 32 * kMiB) << "the cloud kept its memory after the bodies";
    }
    ExpectServed();
}

} // namespace
