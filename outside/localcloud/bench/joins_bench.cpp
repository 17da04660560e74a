// Many attendees joining many meetings at the same moment, through the real
// cloud program over real sockets: how long each waits for its answer.
//
//   localcloud_joins_bench [--cloud PROGRAM] [--meetings N] [--each N]
//
// The cloud is started in a private home (the program beside this one
// unless --cloud names another build). Every attendee signs in and opens its
// socket first; then all joins go out together and each one's time from its
// send to its answer is taken. Prints p50, p99 and the slowest.

#include "cloudlogin.h"
#include "localcloud/cloudhttp.h"
#include "localcloud/cloudlocator.h"
#include "testsupport/childprocess.h"
#include "testsupport/temphome.h"

#include <json/json.h>

#include <algorithm>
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
#include <unistd.h>
#include <vector>
#include "localcloud/jsonread.h"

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

} // namespace

int main(int argc, char** argv)
{
    std::string program = ProgramBesideThis("localcloud");
    int meetings = 60;
    int each = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--cloud")
            program = argv[i + 1];
        else if (arg == "--meetings")
            meetings = std::max(1, std::atoi(argv[i + 1]));
        else if (arg == "--each")
            each = std::max(1, std::atoi(argv[i + 1]));
    }
    km::test::TempHome home;
    km::test::ChildProcess cloud(program, {"--data", localcloud::DefaultDataFolder(), "--idle-exit", "600"});
    std::string line; // "localcloud <port> <folder>"
    if (!cloud.readLine(line, 20000) || line.rfind("localcloud ", 0) != 0) {
        std::fprintf(stderr, "the cloud (%s) did not start\n", program.c_str());
        return 1;
    }
    const int port = std::atoi(line.c_str() + 11);

    // The meetings, each started by an owner of its own.
    std::vector<CloudMeeting> started(static_cast<size_t>(meetings));
    InParallel(meetings, 8, [&](int m) {
        const CloudLogin owner = SignInForReal(TestPhone(70000000 + m), "主持");
        if (owner.ok())
            started[static_cast<size_t>(m)] = StartMeetingForReal(owner, std::to_string(810000000 + m));
    });
    for (int m = 0; m < meetings; ++m)
        if (started[static_cast<size_t>(m)].code != 0) {
            std::fprintf(stderr, "meeting %d did not start\n", m);
            return 1;
        }

    const int total = meetings * each;
    std::vector<std::unique_ptr<Joiner>> joiners(static_cast<size_t>(total));
    const auto signInStart = Clock::now();
    InParallel(total, 16, [&](int i) {
        const auto& m = started[static_cast<size_t>(i % meetings)];
        joiners[static_cast<size_t>(i)] = std::make_unique<Joiner>(71000000 + i, m.globalId, m.key);
    });
    const double signIns = std::chrono::duration<double>(Clock::now() - signInStart).count();
    for (const auto& j : joiners)
        if (!j->signedIn()) {
            std::fprintf(stderr, "an attendee could not sign in\n");
            return 1;
        }
    InParallel(total, 32, [&](int i) { joiners[static_cast<size_t>(i)]->connect(port); });
    for (const auto& j : joiners)
        if (!j->ready()) {
            std::fprintf(stderr, "an attendee could not connect\n");
            return 1;
        }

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

    std::vector<double> times;
    int failed = 0;
    for (auto& j : joiners) {
        const double ms = j->waitMs(std::chrono::seconds(20));
        if (ms < 0 || j->code() != "0")
            ++failed;
        else
            times.push_back(ms);
    }
    const double wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::sort(times.begin(), times.end());
    std::printf("%d joins in %d meetings (%d each), all at once: p50 %.0f ms, p99 %.0f ms, max %.0f ms;"
                " %d without a successful answer; all answered within %.0f ms (the sign-ins before: %.1f s)\n",
                total, meetings, each, Percentile(times, 0.5), Percentile(times, 0.99),
                times.empty() ? 0.0 : times.back(), failed, wall, signIns);
    std::fflush(stdout);
    joiners.clear();
    cloud.kill(SIGTERM);
    cloud.wait(20000);
    return failed == 0 ? 0 : 2;
}
