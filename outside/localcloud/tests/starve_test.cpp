// Starving the cloud, as an attacker with many addresses would try it: the
// real localcloud program behind its TLS listener in one network namespace,
// the callers in another that holds 50 addresses besides the victim's own.
// Slow bodies, slow logins, a flood of sockets and a body that parses into
// much more than its size must each cost the attacker, never the victim.

#include "cloudlab.h"

#include "wire/cloudhttp.h"
#include "wire/cloudtls.h"

#include <testsupport/childprocess.h>
#include <testsupport/netlab.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>
#include <json/json.h>

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using km::test::InNamespace;
using Clock = std::chrono::steady_clock;

constexpr int kAttackers = 50;
constexpr long long kMiB = 1 << 20;

int Shell(const std::string& command)
{
    const int rc = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string ShellOut(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        ::pclose(p);
    }
    return out;
}

long long ProcBytes(pid_t pid, const std::string& field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::atoll(line.c_str() + field.size() + 1) * 1024;
    return -1;
}

// A TCP connection to the cloud from one of the callers' addresses (the
// calling thread is in their namespace); -1 when it cannot be made.
int ConnectFrom(const std::string& from, const std::string& host, int port, bool blocking = true)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
    if (fd < 0)
        return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, host.c_str(), &remote.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        (::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0 && errno != EINPROGRESS)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A TLS connection from one address, the certificate checked by its pin.
class Tls {
public:
    // `shared`: a context of the caller's (kept by it), else one of its own.
    Tls(const std::string& from, const std::string& host, int port, const std::string& pin, SSL_CTX* shared = nullptr)
        : m_own(shared == nullptr)
    {
        m_ctx = shared ? shared : SSL_CTX_new(TLS_client_method());
        m_fd = ConnectFrom(from, host, port);
        if (!m_ctx || m_fd < 0)
            return;
        timeval tv{15, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        m_ssl = SSL_new(m_ctx);
        SSL_set_fd(m_ssl, m_fd);
        if (SSL_connect(m_ssl) != 1)
            return;
        X509* cert = SSL_get1_peer_certificate(m_ssl);
        m_ok = cert && localcloud::CertificateFingerprint(cert) == pin;
        X509_free(cert);
    }
    ~Tls()
    {
        if (m_ssl)
            SSL_free(m_ssl);
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_ctx && m_own)
            SSL_CTX_free(m_ctx);
    }
    Tls(const Tls&) = delete;
    Tls& operator=(const Tls&) = delete;
    bool ok() const { return m_ok; }
    bool send(const std::string& bytes)
    {
        return m_ok && SSL_write(m_ssl, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
    }
    // What arrives until the peer closes or nothing comes for `waitMs`.
    std::string read(int waitMs)
    {
        std::string out;
        char buf[16384];
        while (m_ok) {
            if (SSL_pending(m_ssl) == 0) {
                pollfd p{m_fd, POLLIN, 0};
                if (::poll(&p, 1, waitMs) <= 0)
                    break;
            }
            const int n = SSL_read(m_ssl, buf, sizeof buf);
            if (n <= 0) {
                m_closed = true;
                break;
            }
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }
    // Whether the cloud has ended the connection (waits up to `waitMs`).
    bool closedWithin(int waitMs)
    {
        read(waitMs);
        return m_closed;
    }
    int fd() const { return m_fd; }

private:
    const bool m_own;
    SSL_CTX* m_ctx = nullptr;
    SSL* m_ssl = nullptr;
    int m_fd = -1;
    bool m_ok = false;
    bool m_closed = false;
};

struct Answer {
    int status = 0;
    Json::Value body;
};

// One whole request and its answer over a fresh connection.
Answer Request(const std::string& from, const std::string& host, int port, const std::string& pin,
               const std::string& method, const std::string& path, const std::string& body,
               const std::string& headers = {})
{
    Answer a;
    Tls tls(from, host, port, pin);
    if (!tls.ok())
        return a;
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n" + headers;
    if (method == "POST")
        request += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    request += "\r\n" + body;
    if (!tls.send(request))
        return a;
    std::string text;
    for (int i = 0; i < 30; ++i) {
        const std::string more = tls.read(1000);
        text += more;
        if (more.empty() && (text.find("\r\n\r\n") != std::string::npos || tls.closedWithin(0)))
            break;
    }
    if (text.rfind("HTTP/1.1 ", 0) != 0)
        return a;
    a.status = std::atoi(text.c_str() + 9);
    const auto split = text.find("\r\n\r\n");
    if (split != std::string::npos)
        localcloud::ParseJsonText(text.substr(split + 4), a.body);
    return a;
}

// The cloud "c", and the callers' namespace "x" with 50 addresses of its own.
class Lab {
public:
    static Lab& get()
    {
        static Lab lab;
        return lab;
    }
    bool ready() const { return m_ready; }
    const std::string& why() const { return m_lab.why(); }
    std::string callers() const { return m_lab.net().ns('x'); }
    std::string cloudNs() const { return m_lab.net().ns('c'); }
    const std::string& victim() const { return m_victim; }
    const std::string& attacker(int i) const { return m_attackers[static_cast<size_t>(i)]; }
    const std::string& host() const { return m_lab.host(); }
    int port() const { return m_lab.port(); }
    const std::string& pin() const { return m_lab.fingerprint(); }
    pid_t cloudPid() const { return m_lab.cloudPid(); }

    Answer call(const std::string& from, const std::string& method, const std::string& path,
                const std::string& body = {}, const std::string& headers = {})
    {
        InNamespace in(callers());
        if (!in.ok())
            return {};
        return Request(from, host(), port(), pin(), method, path, body, headers);
    }

    Json::Value script(const std::string& op, const Json::Value& body) { return m_lab.script(op, body); }

private:
    Lab()
    {
        if (::geteuid() != 0) {
            m_lab.fail("needs root: network namespaces");
            return;
        }
        // Thousands of sockets on both sides: the callers' and the cloud's
        // (which inherits the limit) open files.
        struct rlimit limit {};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 20000)
            limit.rlim_max = 20000;
        limit.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            m_lab.fail("cannot raise the open-file limit");
            return;
        }
        if (!m_lab.setUpNetwork())
            return;
        m_victim = m_lab.net().address('x');
        // The callers' link and its prefix, for the attackers' addresses.
        std::istringstream lines(ShellOut("ip -n " + callers() + " -o -4 addr show"));
        std::string line, dev, prefix;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string index, name, family, cidr;
            words >> index >> name >> family >> cidr;
            if (cidr.rfind(m_victim + "/", 0) == 0) {
                dev = name;
                prefix = cidr.substr(cidr.find('/'));
            }
        }
        if (dev.empty() || prefix != "/24") {
            m_lab.fail("the callers' namespace has no /24 link");
            return;
        }
        const std::string net = m_victim.substr(0, m_victim.rfind('.') + 1);
        for (int i = 0; i < kAttackers; ++i) {
            m_attackers.push_back(net + std::to_string(100 + i));
            if (Shell("ip -n " + callers() + " addr add " + m_attackers.back() + prefix + " dev " + dev)) {
                m_lab.fail("cannot add " + m_attackers.back());
                return;
            }
        }
        const std::string folder = m_lab.makeFolder("km-starve");
        if (folder.empty() || !m_lab.startCloud(folder + "/cloud"))
            return;
        m_ready = true;
    }

    km::test::CloudLab m_lab{"cx", "ks", 219};
    bool m_ready = false;
    std::string m_victim;
    std::vector<std::string> m_attackers;
};

class Starve : public km::test::CloudLabTest<Lab> {
protected:
    static std::string phone()
    {
        static int next = 0;
        return "1390019" + std::to_string(1000 + next++);
    }
    // An account made by script: its phone.
    static std::string account()
    {
        const std::string p = phone();
        Json::Value a;
        a["phone"] = p;
        a["password"] = "secret1";
        a["nickname"] = "v" + p.substr(7);
        lab().script("account", a);
        return p;
    }
    static std::string signInBody(const std::string& p)
    {
        Json::Value body;
        body["user"] = p;
        body["password"] = "secret1";
        return localcloud::ToJsonText(body);
    }
};

// A body whose header is in whole and whose bytes then come one a second.
struct Trickle {
    std::unique_ptr<Tls> tls;
    std::thread feeder;
    std::atomic<bool> stop{false};
};

// With `fed`, a thread of its own sends a byte a second (then nothing may
// read the connection: one TLS session takes no two threads at once).
std::unique_ptr<Trickle> StartTrickle(const std::string& from, const std::string& head, const std::string& first,
                                      bool fed = true)
{
    auto t = std::make_unique<Trickle>();
    {
        InNamespace in(Lab::get().callers());
        t->tls = std::make_unique<Tls>(from, Lab::get().host(), Lab::get().port(), Lab::get().pin());
    }
    if (!t->tls->ok() || !t->tls->send(head + first) || !fed)
        return t;
    t->feeder = std::thread([p = t.get()] {
        for (int i = 0; i < 120 && !p->stop; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            if (!p->tls->send("0"))
                break;
        }
    });
    return t;
}

void StopTrickle(Trickle& t)
{
    t.stop = true;
    if (t.feeder.joinable())
        t.feeder.join();
}

TEST_F(Starve, SlowBodiesOfStrangersLeaveSignInToTheVictim)
{
    const std::string p = account();
    // Two uploads announced as large as the budget of bodies takes, and 8
    // sign-ins from each attacker's address at their full size, all
    // trickled: their headers are in, their bodies come a byte a second.
    std::vector<std::unique_ptr<Trickle>> trickles;
    const auto upload = [&](long long length) {
        return "POST /v1/oss/put HTTP/1.1\r\nHost: c\r\nContent-Type: application/json\r\nContent-Length: " +
               std::to_string(length) + "\r\n\r\n";
    };
    trickles.push_back(StartTrickle(lab().attacker(0), upload(64 * kMiB), "{"));
    trickles.push_back(StartTrickle(lab().attacker(1), upload(22369621), "{"));
    const std::string signinHead =
        "POST /account/signin HTTP/1.1\r\nHost: c\r\nContent-Type: application/json\r\nContent-Length: 65536\r\n\r\n";
    for (int a = 2; a < kAttackers; ++a)
        for (int i = 0; i < 8; ++i)
            trickles.push_back(StartTrickle(lab().attacker(a), signinHead, "{\"pad\":\"" + std::string(65000, 'p')));
    std::this_thread::sleep_for(std::chrono::seconds(2));

    const auto start = Clock::now();
    const Answer signedIn = lab().call(lab().victim(), "POST", "/account/signin", signInBody(p));
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    std::printf("victim's sign-in beside %zu trickled bodies: HTTP %d in %lld ms\n", trickles.size(), signedIn.status,
                ms);
    RecordProperty("victim_signin_ms", static_cast<int>(ms));
    EXPECT_EQ(signedIn.status, 200) << localcloud::ToJsonText(signedIn.body);
    EXPECT_FALSE(signedIn.body["response"]["accessToken"].asString().empty()) << localcloud::ToJsonText(signedIn.body);
    for (auto& t : trickles)
        StopTrickle(*t);
}

TEST_F(Starve, ARequestOrALoginTrickledInIsCutByItsWholeDeadline)
{
    struct Row {
        const char* name;
        std::string head;
        std::string first;
    };
    // A WebSocket frame header announcing a 10 KiB text (a login's size),
    // masked with a zero key.
    const std::string frame("\x81\xfe\x28\x00\x00\x00\x00\x00", 8);
    const Row rows[] = {
        {"a sign-in's body", "POST /account/signin HTTP/1.1\r\nHost: c\r\nContent-Length: 1000\r\n\r\n", "{"},
        {"a board socket's login",
         "GET /v2/ws HTTP/1.1\r\nHost: c\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n",
         frame + "{"},
    };
    std::vector<std::unique_ptr<Trickle>> trickles;
    for (const Row& r : rows)
        trickles.push_back(StartTrickle(lab().attacker(2), r.head, r.first, false));
    // A byte a second: each read alone is well inside the 10 s of a read;
    // the request's whole deadline (10 s and its length's time at 64 KiB/s)
    // ends it, a login's a little after its 10 s.
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        ASSERT_TRUE(trickles[i]->tls->ok());
    }
    std::vector<bool> closed(std::size(rows), false);
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(30)) {
        bool all = true;
        for (size_t i = 0; i < std::size(rows); ++i) {
            // Only the cloud's ending of the socket counts, not its answer.
            if (!closed[i])
                closed[i] = trickles[i]->tls->closedWithin(500) || !trickles[i]->tls->send("0");
            all = all && closed[i];
        }
        if (all)
            break;
    }
    const long long s = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_TRUE(closed[i]) << rows[i].name << " still open after " << s << " s of a byte a second";
    std::printf("trickled requests ended after %lld s\n", s);
    for (auto& t : trickles)
        StopTrickle(*t);
}

TEST_F(Starve, SixThousandSocketsFromFiftyAddressesLeaveTheVictimsHealthCheckAnswered)
{
    constexpr int kPerAttacker = 120;
    std::atomic<bool> stop{false};
    std::atomic<long long> opened{0};
    std::atomic<int> ready{0}; // attackers that opened all their sockets once
    // Each attacker's address keeps its sockets open, each with its TLS
    // done and a header begun: one the cloud ends (refused, or cut by its
    // header's deadline) is opened again, a round a second.
    std::vector<std::thread> attackers;
    for (int a = 0; a < kAttackers; ++a)
        attackers.emplace_back([&, a] {
            InNamespace in(lab().callers());
            if (!in.ok())
                return;
            std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
            auto open = [&] {
                auto t = std::make_unique<Tls>(lab().attacker(a), lab().host(), lab().port(), lab().pin(), ctx.get());
                if (t->ok())
                    t->send("GET /_health HTTP/1.1\r\n");
                ++opened;
                return t;
            };
            std::vector<std::unique_ptr<Tls>> held;
            for (int i = 0; i < kPerAttacker && !stop; ++i)
                held.push_back(open());
            ++ready;
            const auto until = Clock::now() + std::chrono::seconds(120);
            while (!stop && Clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                for (auto& t : held) {
                    if (stop)
                        break;
                    pollfd p{t->fd(), POLLIN, 0};
                    if (t->ok() && (t->fd() < 0 || ::poll(&p, 1, 0) == 0))
                        continue; // still held
                    t = open();
                }
            }
        });
    // Until every attacker opened its sockets and holds what the cloud lets it.
    const auto opening = Clock::now();
    while (ready < kAttackers && Clock::now() - opening < std::chrono::seconds(120))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ready.load(), kAttackers) << "the attackers could not open their sockets";
    std::this_thread::sleep_for(std::chrono::seconds(2));
    constexpr int kChecks = 20;
    int answered = 0;
    int held = 0;
    for (int i = 0; i < kChecks; ++i) {
        held = std::max(held, lab().script("connections", Json::Value(Json::objectValue))["connections"].asInt());
        const Answer a = lab().call(lab().victim(), "GET", "/_health");
        answered += a.status == 200 && a.body["code"].asInt() == 0 ? 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    stop = true;
    for (auto& t : attackers)
        t.join();
    std::printf("victim's health checks answered: %d of %d (attackers opened %lld sockets, the cloud held %d)\n",
                answered, kChecks, opened.load(), held);
    EXPECT_GE(opened.load(), kAttackers * kPerAttacker);
    EXPECT_EQ(answered, kChecks);
}

TEST_F(Starve, ABodyOfManyValuesCostsTheCloudLittleMoreThanItsSize)
{
    const std::string p = account();
    const Answer signedIn = lab().call(lab().victim(), "POST", "/account/signin", signInBody(p));
    const std::string token = signedIn.body["response"]["accessToken"].asString();
    ASSERT_FALSE(token.empty());
    const pid_t pid = lab().cloudPid();
    const auto zeros = [](size_t values) {
        std::string text = "[0";
        text.reserve(values * 2 + 1);
        for (size_t i = 1; i < values; ++i)
            text += ",0";
        return text + "]";
    };
    const long long start = ProcBytes(pid, "VmRSS");
    ASSERT_GT(start, 0);
    std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
    // A signed-in caller's (a free guest's) bodies to a JSON call.
    struct Row {
        const char* name;
        size_t values;
        bool served;
    };
    const Row rows[] = {
        {"16 MiB of values", 8u << 20, false},
        {"32 KiB of values (below the row's size)", 16u << 10, false},
        {"a few values", 100, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Answer a = lab().call(lab().victim(), "POST", "/meeting/getUserInfo", zeros(r.values),
                                    "Authorization: Bearer " + token + "\r\n");
        EXPECT_EQ(a.status == 200, r.served) << a.status << " " << localcloud::ToJsonText(a.body);
    }
    const long long peak = ProcBytes(pid, "VmHWM") - start;
    std::printf("the cloud's peak grew by %lld MiB for a 16 MiB body of values\n", peak / kMiB);
    RecordProperty("peak_growth_mib", static_cast<int>(peak / kMiB));
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(peak, 64 * kMiB) << "grown by " << peak / kMiB << " MiB";
#endif
    EXPECT_EQ(lab().call(lab().victim(), "GET", "/_health").status, 200);
}

} // namespace
