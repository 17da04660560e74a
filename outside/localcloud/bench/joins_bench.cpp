// Many attendees joining many meetings at the same moment, through the real
// cloud program over real sockets: how long each waits for its answer.
//
//   localcloud_joins_bench [--cloud PROGRAM] [--meetings N] [--each N] [--attack] [--guests N]
//
// The cloud is started in a private home (the program beside this one
// unless --cloud names another build). Every attendee signs in and opens its
// socket first; then all joins go out together and each one's time from its
// send to its answer is taken. Prints p50, p99 and the slowest.
//
// --attack (root): the cloud runs in a network namespace with a TLS
// listener beside its loopback one, and the joins run twice, quiet and then
// while callers in four other namespaces flood the public rows (guest
// accounts, short sign-in links, QR sign-ins, SMS codes, wrong passwords,
// short links nobody issued); both runs' figures are printed.
//
// --guests N: before the joins, N guest accounts are made and the time of
// 20 meeting starts with them in the store is printed beside that of 20
// starts before them.

#include "cloudlogin.h"
#include "wire/cloudhttp.h"
#include "wire/cloudlocator.h"
#include "testsupport/childprocess.h"
#include "testsupport/netlab.h"
#include "testsupport/temphome.h"

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/StreamCopier.h>

#include <json/json.h>

#include <algorithm>
#include <functional>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>
#include "wire/jsonread.h"

namespace jr = ::localcloud::jsonread;

namespace {

using Clock = std::chrono::steady_clock;

std::string ProgramBesideThis(const std::string& name)
{
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return name;
    exe[n] = 0;
    std::string path(exe);
    return path.substr(0, path.find_last_of('/')) + "/" + name;
}

// One attendee's socket: the moment its join's answer came, and its code.
class Joiner {
public:
    Joiner(long long label, std::string gid, std::string key)
        : m_login(SignInForReal(TestPhone(label), "听众" + std::to_string(label))), m_gid(std::move(gid)),
          m_key(std::move(key)), m_ws([this](const std::string& t) { take(t); }, [](bool) {})
    {
    }
    bool signedIn() const { return m_login.ok(); }
    // Opened only once everybody signed in: a socket must send its join
    // within the cloud's login window.
    bool connect(int port)
    {
        m_ok = m_login.ok() && m_ws.open("ws://127.0.0.1:" + std::to_string(port) + "/signal", 10000);
        return m_ok;
    }
    bool ready() const { return m_ok; }

    bool sendJoin()
    {
        Json::Value body;
        body["request_id"] = "join-" + std::to_string(m_login.customer);
        body["customer_id"] = static_cast<Json::Int64>(m_login.customer);
        body["token"] = m_login.token;
        body["meeting_key"] = m_key;
        body["global_meeting_id"] = m_gid;
        body["join_type"] = 0;
        body["nick_name"] = "听众";
        body["device_id"] = "bench-" + std::to_string(m_login.customer);
        body["device_type"] = 5;
        Json::Value m;
        m["type"] = "join";
        m["body"] = body;
        const std::string text = localcloud::ToJsonText(m);
        m_sent = Clock::now();
        return m_ws.send(text);
    }

    // The join's time, or a negative value when no answer came in time.
    double waitMs(std::chrono::seconds limit)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_cond.wait_for(lock, limit, [&] { return m_answered; }))
            return -1;
        return std::chrono::duration<double, std::milli>(m_answer - m_sent).count();
    }
    const std::string& code() const { return m_code; }

private:
    void take(const std::string& text)
    {
        const auto now = Clock::now();
        Json::Value m;
        if (!localcloud::ParseJsonText(text, m) || jr::ScalarText(m, "type") != "join_resp")
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_answered)
            return;
        m_answer = now;
        m_code = jr::ScalarText(jr::Member(m, "body"), "result_code");
        m_answered = true;
        m_cond.notify_all();
    }

    CloudLogin m_login;
    std::string m_gid;
    std::string m_key;
    bool m_ok = false;
    Clock::time_point m_sent;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_answered = false;
    Clock::time_point m_answer;
    std::string m_code;
    localcloud::WsConnection m_ws;
};

double Percentile(const std::vector<double>& sorted, double p)
{
    if (sorted.empty())
        return 0;
    const size_t at = std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5));
    return sorted[at];
}

// Runs `work(i)` for i in [0, n) on `threads` threads.
template <typename Work>
void InParallel(int n, int threads, Work work)
{
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (int i = next++; i < n; i = next++)
                work(i);
        });
    for (auto& t : pool)
        t.join();
}

struct Figures {
    std::vector<double> times; // sorted
    int failed = 0;
    double wallMs = 0;
    double signInsS = 0;
};

// Signs in meetings × each attendees of the started meetings, opens their
// sockets, then sends every join at once. `during` runs from just before
// the joins go out until every answer came (or timed out).
bool RunJoins(int port, const std::vector<CloudMeeting>& started, int each, long long firstLabel, Figures& out,
              const std::function<void()>& startAttack = {})
{
    const int meetings = static_cast<int>(started.size());
    const int total = meetings * each;
    std::vector<std::unique_ptr<Joiner>> joiners(static_cast<size_t>(total));
    const auto signInStart = Clock::now();
    InParallel(total, 16, [&](int i) {
        const auto& m = started[static_cast<size_t>(i % meetings)];
        joiners[static_cast<size_t>(i)] = std::make_unique<Joiner>(firstLabel + i, m.globalId, m.key);
    });
    out.signInsS = std::chrono::duration<double>(Clock::now() - signInStart).count();
    for (const auto& j : joiners)
        if (!j->signedIn()) {
            std::fprintf(stderr, "an attendee could not sign in\n");
            return false;
        }
    InParallel(total, 32, [&](int i) { joiners[static_cast<size_t>(i)]->connect(port); });
    for (const auto& j : joiners)
        if (!j->ready()) {
            std::fprintf(stderr, "an attendee could not connect\n");
            return false;
        }
    if (startAttack)
        startAttack();

    // Every join at once: each sender waits at the gate until all are there.
    std::mutex gateMutex;
    std::condition_variable gate;
    bool open = false;
    std::vector<std::thread> senders;
    for (auto& j : joiners)
        senders.emplace_back([&, joiner = j.get()] {
            {
                std::unique_lock<std::mutex> lock(gateMutex);
                gate.wait(lock, [&] { return open; });
            }
            joiner->sendJoin();
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // every sender at the gate
    const auto start = Clock::now();
    {
        std::lock_guard<std::mutex> lock(gateMutex);
        open = true;
    }
    gate.notify_all();
    for (auto& t : senders)
        t.join();
    for (auto& j : joiners) {
        const double ms = j->waitMs(std::chrono::seconds(20));
        if (ms < 0 || j->code() != "0")
            ++out.failed;
        else
            out.times.push_back(ms);
    }
    out.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::sort(out.times.begin(), out.times.end());
    return true;
}

void Print(const char* what, int meetings, int each, const Figures& f)
{
    std::printf("%s%d joins in %d meetings (%d each), all at once: p50 %.0f ms, p99 %.0f ms, max %.0f ms;"
                " %d without a successful answer; all answered within %.0f ms (the sign-ins before: %.1f s)\n",
                what, meetings * each, meetings, each, Percentile(f.times, 0.5), Percentile(f.times, 0.99),
                f.times.empty() ? 0.0 : f.times.back(), f.failed, f.wallMs, f.signInsS);
    std::fflush(stdout);
}

// Callers in namespaces of their own that flood the cloud's public rows
// over its TLS listener until stopped; each request's answer is counted.
class Flood {
public:
    Flood(km::test::NetLab& lab, const std::string& hosts, std::string cloudHost, int cloudPort)
        : m_lab(lab), m_hosts(hosts), m_host(std::move(cloudHost)), m_port(cloudPort)
    {
    }
    ~Flood() { stop(); }
    void start(int threadsEach)
    {
        for (char h : m_hosts)
            for (int t = 0; t < threadsEach; ++t)
                m_threads.emplace_back([this, h, t] { run(h, t); });
    }
    void stop()
    {
        m_stop = true;
        for (auto& t : m_threads)
            t.join();
        m_threads.clear();
    }
    long long sent() const { return m_sent; }
    long long refused() const { return m_refused; }

private:
    void run(char host, int n)
    {
        // The attackers would be other hosts: on this one their own work
        // (the clients' side of every handshake) gives way to the cloud's
        // and the attendees', so what is measured is the cloud under attack.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
        km::test::InNamespace in(m_lab.ns(host));
        if (!in.ok())
            return;
        Poco::Net::Context::Ptr context =
            new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, "", Poco::Net::Context::VERIFY_NONE);
        const std::string longUrl = "https://example.invalid/?x=" + std::string(1900, 'a');
        for (long long i = 0; !m_stop; ++i) {
            std::string path;
            Json::Value body(Json::objectValue);
            switch ((i + n) % 6) {
            case 0: path = "/account/anonymous"; break;
            case 1: path = "/account/shortSigninUrl"; body["long_url"] = longUrl; break;
            case 2: path = "/account/qrCreate"; break;
            case 3: {
                char phone[16];
                std::snprintf(phone, sizeof phone, "138%08lld", (i * 7919 + n * 104729) % 100000000);
                path = "/account/authCode";
                body["phone"] = phone;
                break;
            }
            case 4:
                path = "/account/signin";
                body["user"] = TestPhone(71000000 + (i % 600));
                body["password"] = "wrong-" + std::to_string(i);
                break;
            default: path = "/s/" + std::to_string(i * 31 + n); break;
            }
            try {
                Poco::Net::HTTPSClientSession session(m_host, static_cast<Poco::UInt16>(m_port), context);
                session.setTimeout(Poco::Timespan(10, 0));
                const bool get = path.rfind("/s/", 0) == 0;
                Poco::Net::HTTPRequest request(get ? "GET" : "POST", path, Poco::Net::HTTPMessage::HTTP_1_1);
                const std::string text = get ? std::string() : localcloud::ToJsonText(body);
                if (!get) {
                    request.setContentType("application/json");
                    request.setContentLength(static_cast<std::streamsize>(text.size()));
                }
                session.sendRequest(request) << text;
                Poco::Net::HTTPResponse response;
                std::string answer;
                Poco::StreamCopier::copyToString(session.receiveResponse(response), answer);
                ++m_sent;
                if (response.getStatus() != Poco::Net::HTTPResponse::HTTP_OK ||
                    answer.find("\"resultCode\":0") == std::string::npos)
                    ++m_refused;
            } catch (const Poco::Exception&) {
                ++m_sent;
                ++m_refused;
            }
        }
    }

    km::test::NetLab& m_lab;
    std::string m_hosts;
    std::string m_host;
    int m_port;
    std::atomic<bool> m_stop{false};
    std::atomic<long long> m_sent{0};
    std::atomic<long long> m_refused{0};
    std::vector<std::thread> m_threads;
};

} // namespace

int main(int argc, char** argv)
{
    std::string program = ProgramBesideThis("localcloud");
    int meetings = 60;
    int each = 10;
    bool attack = false;
    int guests = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--attack") {
            attack = true;
            continue;
        }
        if (i + 1 >= argc)
            break;
        if (arg == "--cloud")
            program = argv[++i];
        else if (arg == "--meetings")
            meetings = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--each")
            each = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--guests")
            guests = std::max(0, std::atoi(argv[++i]));
    }
    km::test::TempHome home;
    // Under attack the cloud and the attendees live in a namespace of their
    // own, the flooders each in another.
    std::unique_ptr<km::test::NetLab> lab;
    std::unique_ptr<km::test::InNamespace> inCloud;
    std::vector<std::string> cloudArgs{"--data", localcloud::DefaultDataFolder(), "--idle-exit", "600"};
    std::string runner = program;
    if (attack) {
        km::test::NetLab::Options o;
        o.hosts = "cwxyz";
        o.prefix = "kj";
        o.subnet = 225;
        o.firstAddress = 1;
        lab = std::make_unique<km::test::NetLab>(o);
        std::string why;
        if (::geteuid() != 0 || !lab->setUp(&why)) {
            std::fprintf(stderr, "--attack needs root and network namespaces: %s\n", why.c_str());
            return 1;
        }
        cloudArgs.insert(cloudArgs.begin(), {"netns", "exec", lab->ns('c'), program});
        cloudArgs.push_back("--listen");
        cloudArgs.push_back(lab->address('c') + ":0");
        runner = "/usr/sbin/ip";
        inCloud = std::make_unique<km::test::InNamespace>(lab->ns('c'));
        Poco::Net::initializeSSL();
    }
    km::test::ChildProcess cloud(runner, cloudArgs);
    std::string line; // "localcloud <port> <folder>"
    if (!cloud.readLine(line, 20000) || line.rfind("localcloud ", 0) != 0) {
        std::fprintf(stderr, "the cloud (%s) did not start\n", program.c_str());
        return 1;
    }
    const int port = std::atoi(line.c_str() + 11);
    std::string tlsHost;
    int tlsPort = 0;
    for (int i = 0; attack && i < 5 && tlsPort == 0 && cloud.readLine(line, 15000); ++i)
        if (line.rfind("listening https://", 0) == 0) {
            const std::string url = line.substr(18);
            tlsHost = url.substr(0, url.rfind(':'));
            tlsPort = std::atoi(url.substr(url.rfind(':') + 1).c_str());
        }
    if (attack && tlsPort == 0) {
        std::fprintf(stderr, "the cloud named no TLS listener\n");
        return 1;
    }

    // The meetings, each started by an owner of its own (twice as many
    // under attack: one set for the quiet run, one for the flooded one).
    const int runs = attack ? 2 : 1;
    std::vector<CloudMeeting> started(static_cast<size_t>(meetings * runs));
    InParallel(meetings * runs, 8, [&](int m) {
        const CloudLogin owner = SignInForReal(TestPhone(70000000 + m), "主持");
        if (owner.ok())
            started[static_cast<size_t>(m)] = StartMeetingForReal(owner, std::to_string(810000000 + m));
    });
    for (int m = 0; m < meetings * runs; ++m)
        if (started[static_cast<size_t>(m)].code != 0) {
            std::fprintf(stderr, "meeting %d did not start\n", m);
            return 1;
        }

    if (guests > 0) {
        // Starts (join type 1) of meetings of their own by hosts of their
        // own, one after another: the median and slowest.
        auto starts = [&](long long firstLabel) {
            std::vector<double> ms;
            for (int i = 0; i < 20; ++i) {
                const CloudLogin host = SignInForReal(TestPhone(firstLabel + i), "主持");
                const auto t0 = Clock::now();
                const CloudMeeting m = StartMeetingForReal(host, std::to_string(820000000 + firstLabel % 1000 + i));
                if (m.code == 0)
                    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            }
            std::sort(ms.begin(), ms.end());
            return ms;
        };
        const std::vector<double> before = starts(73000000);
        std::atomic<int> made{0};
        InParallel(guests, 16, [&](int) {
            Json::Value reply;
            if (localcloud::PostJson("/account/anonymous", Json::Value(Json::objectValue), reply, 10000) == 200 &&
                localcloud::jsonread::Int32(localcloud::jsonread::Member(reply, "response"), "resultCode", -1) == 0)
                ++made;
        });
        const std::vector<double> after = starts(73000100);
        std::printf("meeting starts: median %.1f ms (slowest %.1f) with no guests, %.1f ms (slowest %.1f) with %d"
                    " guests made\n",
                    Percentile(before, 0.5), before.empty() ? 0.0 : before.back(), Percentile(after, 0.5),
                    after.empty() ? 0.0 : after.back(), made.load());
        std::fflush(stdout);
    }

    bool ok = true;
    int failed = 0;
    const std::vector<CloudMeeting> quietSet(started.begin(), started.begin() + meetings);
    Figures quiet;
    ok = RunJoins(port, quietSet, each, 71000000, quiet);
    failed += quiet.failed;
    if (ok)
        Print(attack ? "quiet: " : "", meetings, each, quiet);
    if (ok && attack) {
        const std::vector<CloudMeeting> floodSet(started.begin() + meetings, started.end());
        Flood flood(*lab, "wxyz", tlsHost, tlsPort);
        Figures flooded;
        // The flood is under way before the joins go, as an attack that
        // goes on would be (its first few free tries spent).
        ok = RunJoins(port, floodSet, each, 72000000, flooded, [&] {
            std::fprintf(stderr, "the flood starts\n"); // a mark for a profiler
            flood.start(4);
            std::this_thread::sleep_for(std::chrono::seconds(3));
        });
        flood.stop();
        failed += flooded.failed;
        if (ok) {
            Print("under attack: ", meetings, each, flooded);
            const double q = Percentile(quiet.times, 0.99);
            std::printf("flood: %lld requests from 4 addresses (from 3 s before the joins), %lld refused;"
                        " p99 under attack %.2fx the quiet one\n",
                        flood.sent(), flood.refused(), q > 0 ? Percentile(flooded.times, 0.99) / q : 0.0);
            std::fflush(stdout);
        }
    }
    cloud.kill(SIGTERM);
    cloud.wait(20000);
    if (!ok)
        return 1;
    return failed == 0 ? 0 : 2;
}
