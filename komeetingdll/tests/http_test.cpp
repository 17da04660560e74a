// The translator HTTP helper against a small local server.
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/kohttphelper2.h"
#include "testenv.h"

namespace {

// Answers each request with a fixed status and body, or never answers.
class LocalHttpServer {
public:
    LocalHttpServer(int status, std::string body, bool silent = false)
        : m_status(status), m_body(std::move(body)), m_silent(silent)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0; // the system picks a free port
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_fd, 8);
        socklen_t len = sizeof addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~LocalHttpServer()
    {
        m_stop = true;
        m_thread.join();
        for (int c : m_open)
            ::close(c);
        ::close(m_fd);
    }
    QString Url(const char* path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_requests;
    }

private:
    void Run()
    {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                continue;
            std::string request;
            char buf[4096];
            size_t need = std::string::npos;
            while (!m_stop) {
                pollfd q{c, POLLIN, 0};
                if (::poll(&q, 1, 20) <= 0)
                    continue;
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                request.append(buf, size_t(n));
                const size_t end = request.find("\r\n\r\n");
                if (end != std::string::npos && need == std::string::npos) {
                    size_t length = 0;
                    const size_t cl = request.find("Content-Length: ");
                    if (cl != std::string::npos)
                        length = std::stoul(request.substr(cl + 16));
                    need = end + 4 + length;
                }
                if (request.size() >= need)
                    break;
            }
            {
                std::lock_guard<std::mutex> g(m_lock);
                m_requests.push_back(request);
            }
            if (m_silent) {
                m_open.push_back(c);
                continue;
            }
            const std::string reply = "HTTP/1.1 " + std::to_string(m_status) + " X\r\nContent-Type: application/json\r\n"
                                      "Content-Length: " + std::to_string(m_body.size()) +
                                      "\r\nConnection: close\r\n\r\n" + m_body;
            ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(c);
        }
    }

    int m_status;
    std::string m_body;
    bool m_silent;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_lock;
    std::vector<std::string> m_requests;
    std::vector<int> m_open;
};

class HttpTest : public ::testing::Test, public MiddleLayerFixture {
protected:
    void SetUp() override
    {
        CGlobal& g = Start();
        // Keys arrive encoded; the controller hands the decoded "sub-key-1" out.
        g.SetSignalSysCfgMSTranslatorKey(QStringLiteral("c3ViLWtleS0x"));
        g.SetSignalSysCfgMSTranslatorRegion(QStringLiteral("eastasia"));
        helper = KoHttpHelper2::GetInstance();
        helper->SetTimeoutMs(10000);
    }
    void TearDown() override { helper->SetTimeoutMs(KoHttpHelper2::kDefaultTimeoutMs); }
    KoHttpHelper2* helper = nullptr;
};

TEST_F(HttpTest, PostsWithTheServiceHeadersAndDecodesTheReply)
{
    LocalHttpServer server(200, R"([{"translations":[{"to":"zh-Hans","text":"你好"}]}])");
    const QString reply = helper->sendPostRequest(server.Url("/translate?api-version=3.0&to=zh-Hans"),
                                                  QStringLiteral(R"([{"Text":"hello"}])"));
    EXPECT_EQ(reply, QStringLiteral(R"([{"translations":[{"to":"zh-Hans","text":"你好"}]}])"));
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& r = requests[0];
    EXPECT_EQ(r.rfind("POST /translate?api-version=3.0&to=zh-Hans ", 0), 0u) << r;
    EXPECT_NE(r.find("Ocp-Apim-Subscription-Key: sub-key-1\r\n"), std::string::npos) << r;
    EXPECT_NE(r.find("Ocp-Apim-Subscription-Region: eastasia\r\n"), std::string::npos) << r;
    EXPECT_NE(r.find("Content-Type: application/json;charset=utf-8\r\n"), std::string::npos) << r;
    EXPECT_NE(r.find(R"([{"Text":"hello"}])"), std::string::npos) << r;
}

TEST_F(HttpTest, EmptyBodySendsNothing)
{
    LocalHttpServer server(200, "{}");
    EXPECT_TRUE(helper->sendPostRequest(server.Url("/translate"), QString()).isEmpty());
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(HttpTest, ErrorStatusGivesAnEmptyText)
{
    LocalHttpServer server(401, R"({"error":"denied"})");
    EXPECT_TRUE(helper->sendPostRequest(server.Url("/translate"), QStringLiteral("[]")).isEmpty());
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(HttpTest, SilentServerIsGivenUpAfterTheTimeOut)
{
    LocalHttpServer server(200, "{}", true);
    helper->SetTimeoutMs(300); // stands for the real time-out
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_TRUE(helper->sendPostRequest(server.Url("/translate"), QStringLiteral("[]")).isEmpty());
    const auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_GE(took, std::chrono::milliseconds(290)) << "the call waited for the answer first";
    EXPECT_LT(took, std::chrono::seconds(30)) << "and then gave up";
}

TEST_F(HttpTest, WorksFromAnyThread)
{
    LocalHttpServer server(200, "ok");
    QString first;
    QString second;
    std::thread a([&] { first = helper->sendPostRequest(server.Url("/a"), QStringLiteral("[1]")); });
    a.join();
    std::thread b([&] { second = helper->sendPostRequest(server.Url("/b"), QStringLiteral("[2]")); });
    b.join();
    EXPECT_EQ(first, QStringLiteral("ok"));
    EXPECT_EQ(second, QStringLiteral("ok"));
    EXPECT_EQ(helper->sendPostRequest(server.Url("/c"), QStringLiteral("[3]")), QStringLiteral("ok"));
}

TEST_F(HttpTest, TheKeyTravelsOnlyOverHttpsOrToThisMachine)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://api.translator.example/translate", true},
        {"http://127.0.0.1:8080/translate", true},
        {"http://localhost/translate", true},
        {"http://[::1]:9/translate", true},
        {"http://api.translator.example/translate", false},
        {"http://10.0.0.5/translate", false},
        {"ftp://api.translator.example/", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KoHttpHelper2::IsAllowedUrl(QString::fromLatin1(c.first)), c.second) << c.first;
    EXPECT_TRUE(helper->sendPostRequest(QStringLiteral("http://198.51.100.7/translate"), QStringLiteral("[]")).isEmpty());
}

} // namespace
