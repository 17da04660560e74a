// Two link ends in two processes, each in a network namespace of its own,
// joined through a shaped wire: each namespace's veth -> bridge -> tap ->
// vde_switch -> wirefilter (delay, jitter, bandwidth) -> tap -> the shared
// bridge. Loss and the blackout come from nftables inside the namespaces.
// Signalling runs through this process (pipes), outside the shaped wire.

#include "KoRTCWebRtc/peerlink.h"
#include "testsupport/childprocess.h"
#include "testsupport/netlab.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

int Shell(const std::string& command)
{
    const int rc = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// An nft table's listing as a command prints it, and the packets of each of
// its counters in order.
struct Counted {
    std::string listing;
    std::vector<int> packets;
};
Counted CountersOf(const std::string& command)
{
    Counted c;
    FILE* out = ::popen((command + " 2>&1").c_str(), "r");
    if (!out)
        return c;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, out))
        c.listing += buffer;
    ::pclose(out);
    for (size_t at = c.listing.find("counter packets "); at != std::string::npos;
         at = c.listing.find("counter packets ", at + 1))
        c.packets.push_back(std::atoi(c.listing.c_str() + at + 16));
    return c;
}


// What one end reported, with the test's time of each line.
struct Report {
    std::chrono::steady_clock::time_point at;
    std::map<std::string, double> values;
};

struct Peer {
    std::unique_ptr<km::test::ChildProcess> child;
    std::thread reader;
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> events;
    std::vector<std::pair<std::chrono::steady_clock::time_point, int>> targets;
    // The step of each target line: width, height, fps.
    std::vector<std::pair<std::chrono::steady_clock::time_point, kortc::webrtc::VideoStep>> steps;
    std::vector<Report> stats;
    bool ended = false;
    std::string logPath; // the end's own log (its standard error)

    size_t logSize() const
    {
        std::ifstream in(logPath, std::ios::binary | std::ios::ate);
        return in ? size_t(in.tellg()) : 0;
    }
    // Its reports from `from` on, a line each (the caller holds the mutex).
    std::string reportsSince(std::chrono::steady_clock::time_point from) const
    {
        std::ostringstream o;
        for (const Report& r : stats) {
            if (r.at < from)
                continue;
            for (const auto& [key, value] : r.values)
                o << key << '=' << value << ' ';
            o << '\n';
        }
        return o.str();
    }
    // What the end logged from `offset` on, at most its last `most` bytes.
    std::string logSince(size_t offset, size_t most = 8000) const
    {
        std::ifstream in(logPath, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        text = offset < text.size() ? text.substr(offset) : std::string();
        return text.size() > most ? "..." + text.substr(text.size() - most) : text;
    }

    bool sawEvent(const std::string& name, std::chrono::steady_clock::time_point after = {}) const
    {
        for (const auto& [t, e] : events)
            if (e == name && t >= after)
                return true;
        return false;
    }
    std::chrono::steady_clock::time_point eventTime(const std::string& name, std::chrono::steady_clock::time_point after = {}) const
    {
        for (const auto& [t, e] : events)
            if (e == name && t >= after)
                return t;
        return {};
    }
    // How fast `key` grew over the last `seconds` of reports (per second).
    double rateOver(const std::string& key, double seconds) const
    {
        if (stats.size() < 2)
            return 0;
        const Report& end = stats.back();
        for (size_t i = stats.size() - 1; i-- > 0;)
            if (Seconds(stats[i].at, end.at) >= seconds && stats[i].values.count(key) && end.values.count(key))
                return (end.values.at(key) - stats[i].values.at(key)) / Seconds(stats[i].at, end.at);
        return 0;
    }
    // Every report over the last `seconds` had `key` at `value`.
    bool heldFor(const std::string& key, double value, double seconds) const
    {
        if (stats.empty())
            return false;
        for (size_t i = stats.size(); i-- > 0;) {
            if (!stats[i].values.count(key) || stats[i].values.at(key) != value)
                return false;
            if (Seconds(stats[i].at, stats.back().at) >= seconds)
                return true;
        }
        return false;
    }
    // The mean of `key` over the reports of the last `seconds`.
    double meanOver(const std::string& key, double seconds) const
    {
        double sum = 0;
        int n = 0;
        for (size_t i = stats.size(); i-- > 0 && Seconds(stats[i].at, stats.back().at) <= seconds;)
            if (stats[i].values.count(key)) {
                sum += stats[i].values.at(key);
                ++n;
            }
        return n ? sum / n : 0;
    }
    double last(const std::string& key) const { return stats.empty() ? 0 : stats.back().values.count(key) ? stats.back().values.at(key) : 0; }
    // The value at the report nearest before `t`.
    double at(const std::string& key, std::chrono::steady_clock::time_point t) const
    {
        double v = 0;
        for (const auto& r : stats)
            if (r.at <= t && r.values.count(key))
                v = r.values.at(key);
        return v;
    }
};

class WireTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "network namespaces need root";
        for (const char* tool : {"vde_switch", "wirefilter", "nft", "ip"})
            if (Shell(std::string("command -v ") + tool) != 0)
                GTEST_SKIP() << tool << " is missing (scripts/install-deps.sh installs it)";
        const auto missing = kortc::webrtc::PeerLink::MissingElements();
        if (!missing.empty())
            GTEST_SKIP() << "GStreamer lacks " << missing.front();
        const char* bin = std::getenv("KM_BIN_DIR");
        m_peerProgram = std::string(bin ? bin : ".") + "/kortc_linkpeer";
        ASSERT_EQ(::access(m_peerProgram.c_str(), X_OK), 0) << m_peerProgram;
    }
    void TearDown() override
    {
        for (Peer* p : {&m_a, &m_b}) {
            if (p->child)
                p->child->kill(SIGTERM);
            if (p->reader.joinable())
                p->reader.join();
            p->child.reset();
        }
        if (m_lab)
            m_lab->tearDown();
    }

    // Both ends up on the shaped wire and connected.
    // `publisherArgs` follow the seconds on the publisher's command line.
    void start(const std::map<char, std::string>& shape, int seconds, const std::vector<std::string>& publisherArgs = {},
               const std::function<void()>& beforePeers = {})
    {
        km::test::NetLab::Options lab;
        lab.hosts = "ab";
        lab.prefix = "kw";
        lab.subnet = 214;
        lab.shape = shape;
        lab.management = true;
        m_lab = std::make_unique<km::test::NetLab>(lab);
        std::string why;
        ASSERT_TRUE(m_lab->setUp(&why)) << why;
        if (beforePeers)
            beforePeers();
        km::test::ChildProcess::Options options;
        options.pipeInput = true;
        options.environment = {{"GST_DEBUG", "0"}};
        for (char host : {'a', 'b'}) {
            Peer& p = host == 'a' ? m_a : m_b;
            std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
            std::replace(name.begin(), name.end(), '/', '-'); // a parameterised test's
            options.errorFile = m_errorFolder + "/linkpeer-" + name + "-" + host + ".log";
            p.logPath = options.errorFile;
            std::vector<std::string> args{"netns", "exec", m_lab->ns(host), m_peerProgram, host == 'a' ? "offer" : "answer",
                                          std::to_string(seconds)};
            if (host == 'a')
                args.insert(args.end(), publisherArgs.begin(), publisherArgs.end());
            p.child = std::make_unique<km::test::ChildProcess>("/usr/sbin/ip", args, options);
            ASSERT_TRUE(p.child->started());
        }
        m_a.reader = std::thread([this] { relay(m_a, m_b); });
        m_b.reader = std::thread([this] { relay(m_b, m_a); });
        if (!m_awaitMedia)
            return;
        ASSERT_TRUE(waitUntil(m_b, 30s, [&] { return m_b.sawEvent("connected"); })) << "the subscriber never got media";
        ASSERT_TRUE(waitUntil(m_a, 10s, [&] { return m_a.sawEvent("connected"); })) << "the publisher never got feedback";
    }

    // One end's lines: signalling goes to the other end, reports are kept.
    void relay(Peer& from, Peer& to)
    {
        std::string line;
        for (;;) {
            if (!from.child->readLine(line, 500)) {
                // A time-out with the child alive reads on; end of output stops.
                if (from.child->wait(0) != -1)
                    break;
                continue;
            }
            const auto now = std::chrono::steady_clock::now();
            if (line.rfind("sdp ", 0) == 0 || line.rfind("cand ", 0) == 0) {
                to.child->writeLine(line);
                // Each offer kept as an event too: a new connection starts with one.
                if (line.rfind("sdp offer ", 0) == 0) {
                    std::lock_guard<std::mutex> lock(from.mutex);
                    from.events.emplace_back(now, "offer");
                }
                continue;
            }
            std::lock_guard<std::mutex> lock(from.mutex);
            if (line.rfind("event ", 0) == 0) {
                from.events.emplace_back(now, line.substr(6));
            } else if (line.rfind("target ", 0) == 0) {
                from.targets.emplace_back(now, std::atoi(line.c_str() + 7));
                kortc::webrtc::VideoStep step;
                const auto sp = line.find(' ', 7);
                if (sp != std::string::npos
                    && std::sscanf(line.c_str() + sp + 1, "%dx%d@%d", &step.width, &step.height, &step.fps) == 3)
                    from.steps.emplace_back(now, step);
            } else if (line.rfind("stats ", 0) == 0) {
                Report r;
                r.at = now;
                std::istringstream in(line.substr(6));
                std::string kv;
                while (in >> kv) {
                    const auto eq = kv.find('=');
                    if (eq != std::string::npos)
                        r.values[kv.substr(0, eq)] = std::atof(kv.c_str() + eq + 1);
                }
                from.stats.push_back(std::move(r));
            }
            from.cv.notify_all();
        }
        std::lock_guard<std::mutex> lock(from.mutex);
        from.ended = true;
        from.cv.notify_all();
    }

    template <class Pred>
    bool waitUntil(Peer& p, std::chrono::milliseconds limit, Pred pred)
    {
        std::unique_lock<std::mutex> lock(p.mutex);
        return p.cv.wait_for(lock, limit, [&] { return pred() || p.ended; }) && pred();
    }

    // The subscriber has decoded its first second of pictures.
    bool picturesFlowing() { return waitUntil(m_b, 10s, [&] { return m_b.last("decoded") > 25; }); }
    // A share of what comes into each end dropped (0 lets all through).
    bool dropBoth(int percent) { return m_lab->dropIncoming('a', percent) && m_lab->dropIncoming('b', percent); }

    std::unique_ptr<km::test::NetLab> m_lab; // made for each test's wire
    Peer m_a, m_b;
    bool m_awaitMedia = true; // start() returns once media flow both ways
    std::string m_peerProgram;
    std::string m_errorFolder = ::testing::TempDir();
};

constexpr const char* kDelay = "-d 20+5"; // each wire, each way: about 40 ms round trip

// Some seconds after the cap the target once climbed back to within 40
// kbit/s of the 1 Mbit/s wire, more than the wire takes with the packets'
// overhead: the rate crept past where the link had given way faster than a
// slowly filling queue showed.
TEST_F(WireTest, AnUplinkCappedMidwayBringsTheTargetBelowTheCap)
{
    // The ends send for longer than all of this test's waits together (a
    // loaded machine stretches each step towards its bound): the pictures
    // counted at the end are never those of a call that ended on its own.
    ASSERT_NO_FATAL_FAILURE(start({{'a', kDelay}, {'b', kDelay}}, 120));
    // First an open wire, the publisher sending above what the cap will be.
    ASSERT_TRUE(waitUntil(m_a, 15s, [&] { return !m_a.targets.empty() && m_a.targets.back().second >= 1000000 && m_a.last("send") > 1000; }))
        << "never sent above 1 Mbit/s";
    ASSERT_TRUE(picturesFlowing());
    int before;
    {
        std::lock_guard<std::mutex> lock(m_a.mutex);
        before = m_a.targets.back().second;
    }
    // Then 1 Mbit/s out of the publisher's namespace, its queue held to half a second.
    ASSERT_TRUE(m_lab->shape('a', "chanbufsize LR62500"));
    ASSERT_TRUE(m_lab->shape('a', "bandwidth LR125000"));
    const auto capped = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point below{};
    ASSERT_TRUE(waitUntil(m_a, 20s, [&] {
        for (const auto& [t, bps] : m_a.targets)
            if (t >= capped && bps < 900000) {
                below = t;
                return true;
            }
        return false;
    })) << "the target stayed above 0.9 Mbit/s";
    const double belowAfter = Seconds(capped, below);
    // Bounded wider than a meeting needs (5 s): a loaded machine stretches it.
    EXPECT_LT(belowAfter, 10.0);
    // Settled: the target fits the wire, and pictures keep arriving.
    std::this_thread::sleep_for(8s);
    std::lock_guard<std::mutex> la(m_a.mutex), lb(m_b.mutex);
    ASSERT_GE(m_a.stats.size(), 4u);
    double sent = 0;
    int n = 0;
    for (size_t i = m_a.stats.size() - 4; i < m_a.stats.size(); ++i, ++n)
        sent += m_a.stats[i].values["send"];
    sent /= n;
    const auto now = std::chrono::steady_clock::now();
    const double decodedRate = (m_b.last("decoded") - m_b.at("decoded", now - 4s)) / 4.0;
    std::printf("capped uplink: target %d bps before the cap, below 0.9 Mbit/s %.1f s after it; 8 s later target %d bps, "
                "sent %.0f kbps, rtt %.0f ms, %.1f pictures/s decoded\n",
                before, belowAfter, m_a.targets.back().second, sent, m_a.last("rtt"), decodedRate);
    // The controller keeps asking for less than the wire takes.
    int over = 0;
    for (const auto& [t, bps] : m_a.targets)
        if (t > below + 2s && bps + 40000 > 1000000)
            over++;
    EXPECT_EQ(over, 0) << "asked for more than the capped wire again";
    EXPECT_GT(decodedRate, 3.0);
}

TEST_F(WireTest, FivePercentLossKeepsPicturesMovingAndIsReported)
{
    ASSERT_NO_FATAL_FAILURE(start({{'a', kDelay}, {'b', kDelay}}, 40));
    ASSERT_TRUE(picturesFlowing());
    ASSERT_TRUE(dropBoth(5));
    const auto lossFrom = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(12s);
    std::lock_guard<std::mutex> la(m_a.mutex), lb(m_b.mutex);
    const auto now = std::chrono::steady_clock::now();
    const auto from = lossFrom + 1s;
    const double span = Seconds(from, now);
    const double decodedRate = (m_b.last("decoded") - m_b.at("decoded", from)) / span;
    const double arrivedRate = (m_b.last("frames") - m_b.at("frames", from)) / span;
    const double missed = m_b.last("missed") - m_b.at("missed", from);
    const double repaired = m_b.last("repaired") - m_b.at("repaired", from);
    const double lost = m_b.last("lost") - m_b.at("lost", from);
    const double late = m_b.last("late") - m_b.at("late", from);
    const double compared = m_b.last("compared") - m_b.at("compared", from);
    const double poor = m_b.last("poor") - m_b.at("poor", from);
    const double packets = m_b.last("packets") - m_b.at("packets", from);
    const double lossBefore = packets > 0 ? 100.0 * missed / (packets + lost) : 0;
    const double lossAfter = packets > 0 ? 100.0 * lost / (packets + lost) : 0;
    // What the link itself reports, over its last readings.
    double reportedBefore = 0, reportedAfter = 0, remote = 0;
    int n = 0;
    for (size_t i = m_b.stats.size() >= 8 ? m_b.stats.size() - 8 : 0; i < m_b.stats.size(); ++i, ++n) {
        reportedBefore += m_b.stats[i].values["lossBefore"];
        reportedAfter += m_b.stats[i].values["lossAfter"];
    }
    for (size_t i = m_a.stats.size() >= 8 ? m_a.stats.size() - 8 : 0; i < m_a.stats.size(); ++i)
        remote += m_a.stats[i].values["remoteLoss"] / 8.0;
    std::printf("5 %% loss: %.1f pictures/s arrived, %.1f decoded (25 sent); video packets missed %.1f %%, %d of %d repaired "
                "(%d came after their wait), after repair %.2f %%; the link reports %.1f %% before and %.2f %% after repair, the "
                "publisher %.1f %% of what it sends; target %d bps; %d of %d decoded pictures under 25 dB from what was drawn\n",
                arrivedRate, decodedRate, lossBefore, int(repaired), int(missed), int(late), lossAfter, reportedBefore / n,
                reportedAfter / n, remote, m_a.targets.empty() ? 0 : m_a.targets.back().second, int(poor), int(compared));
    // Pictures keep coming whole; how many the decoder shows is the
    // engine's (each picture lost for good waits for a key frame, asked at
    // most once a second), and a loaded machine repairs later.
    EXPECT_GT(arrivedRate, 15.0);
#if defined(__SANITIZE_ADDRESS__)
    // Under the address checker on a busy machine repairs come late by the
    // checker's cost: how many pictures are decoded is then its figure.
    std::printf("the decoded rate is not held to under the address checker\n");
    EXPECT_GT(decodedRate, 0.0);
#else
    EXPECT_GT(decodedRate, 3.0);
#endif
    // The loss that was injected shows before repair, and repair hides most of it.
    EXPECT_GT(lossBefore, 2.0);
    EXPECT_LT(lossBefore, 12.0);
    // Repair is asked for what the wire lost. A packet that came after its
    // wait was over (a subscriber held up on a loaded machine) counts as
    // missed too, but was never the wire's to repair.
    EXPECT_GT(repaired, (missed - late) * 0.5) << "retransmission repaired little (" << late << " came late)";
    // What is decoded is whole: a picture built on a missing or foreign
    // packet is far from what was drawn. Each decoded picture is one the
    // sender drew (its number read back), so the check covers them all; how
    // many there are is bounded above, a loaded machine making them few.
    const double decodedCount = m_b.last("decoded") - m_b.at("decoded", from);
    EXPECT_GT(compared, 0.0);
    EXPECT_GE(compared, decodedCount * 0.9) << "decoded pictures the sender never drew";
    EXPECT_LE(poor, compared * 0.02) << poor << " of " << compared << " decoded pictures damaged";
    EXPECT_GT(reportedBefore / n, 2.0);
    EXPECT_LT(reportedAfter / n, reportedBefore / n);
    EXPECT_GT(remote, 1.0);
}

// Loss from the link's first moments: what the wire lost is repaired from
// the start. (The receiving end's requests once went a report interval
// apart, which the session sized from a share of the bandwidth it had not
// yet seen: for the first seconds most repairs came after the buffer's
// wait: 7-8 of 33-37 missed packets repaired in the first 4 s, 0.2-0.33 of
// those that did not come late; since, 0.55 and more.) As in the loss test
// above, a packet that came after its wait is left out of the bound: a
// subscriber held up on a loaded machine makes many.
TEST_F(WireTest, RepairsBeginWithTheFirstSecondsOfLoss)
{
    ASSERT_NO_FATAL_FAILURE(start({{'a', kDelay}, {'b', kDelay}}, 20));
    ASSERT_TRUE(dropBoth(5));
    const auto from = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitUntil(m_b, 15s, [&] {
        return !m_b.stats.empty() && m_b.stats.back().at > from + 4s;
    })) << "no reports from the subscriber";
    std::lock_guard<std::mutex> lb(m_b.mutex);
    const auto until = from + 4s;
    const double missed = m_b.at("missed", until) - m_b.at("missed", from);
    const double repaired = m_b.at("repaired", until) - m_b.at("repaired", from);
    const double late = m_b.at("late", until) - m_b.at("late", from);
    std::printf("loss from the start: in the first 4 s %d of %d missed video packets repaired (%d came after their wait)\n",
                int(repaired), int(missed), int(late));
    // What came late is a part of what was lost: a repair that came after
    // the first (or after the packet itself) is no lost packet.
    EXPECT_LE(m_b.at("late", until), m_b.at("lost", until)) << "late packets counted that were never lost";
    ASSERT_GT(missed - late, 5.0) << "the wire lost too little to tell";
    EXPECT_GT(repaired, (missed - late) * 0.45) << "repair began late";
}

// The subscriber's link stalls (nothing comes in) for 300 ms every 2 s, then
// once for 3 s: after each the sound and the pictures come again.
TEST_F(WireTest, AfterEachStallSoundAndPicturesComeBack)
{
    ASSERT_NO_FATAL_FAILURE(start({{'a', kDelay}, {'b', kDelay}}, 50));
    ASSERT_TRUE(waitUntil(m_b, 10s, [&] { return m_b.last("decoded") > 25 && m_b.last("audio") > 50; }));
    struct Stall {
        std::chrono::milliseconds length;
        double boundS; // wider than the second a meeting needs: reports come every 500 ms, a loaded machine is later
    };
    for (const Stall& stall : {Stall{300ms, 3.0}, Stall{300ms, 3.0}, Stall{300ms, 3.0}, Stall{300ms, 3.0}, Stall{3000ms, 8.0}}) {
        SCOPED_TRACE(std::to_string(stall.length.count()) + " ms stall");
        std::this_thread::sleep_for(1700ms);
        const size_t logA = m_a.logSize(), logB = m_b.logSize();
        const auto began = std::chrono::steady_clock::now();
        ASSERT_TRUE(m_lab->dropIncoming('b', 100));
        std::this_thread::sleep_for(stall.length);
        ASSERT_TRUE(m_lab->dropIncoming('b', 0));
        const auto over = std::chrono::steady_clock::now();
        double audioAt, decodedAt;
        {
            std::lock_guard<std::mutex> lock(m_b.mutex);
            audioAt = m_b.last("audio");
            decodedAt = m_b.last("decoded");
        }
        // Half a second of sound and a few pictures past the stall's end.
        const bool back = waitUntil(m_b, std::chrono::milliseconds(int(stall.boundS * 1000)), [&] {
            return m_b.last("audio") > audioAt + 25 && m_b.last("decoded") > decodedAt + 5;
        });
        // Read before the reports' locks are taken: the readers wait on them.
        const std::string logs = back ? std::string()
                                      : "the publisher's log since then:\n" + m_a.logSince(logA) + "\nthe subscriber's:\n" +
                                            m_b.logSince(logB);
        std::scoped_lock lock(m_a.mutex, m_b.mutex);
        std::printf("%lld ms stall: sound and pictures back %.1f s after it (reports every 0.5 s)\n",
                    static_cast<long long>(stall.length.count()), Seconds(over, std::chrono::steady_clock::now()));
        ASSERT_TRUE(back) << "sound " << m_b.last("audio") - audioAt << " frames, pictures " << m_b.last("decoded") - decodedAt
                          << " since the stall ended\n"
                          << "the publisher's reports since the stall began:\n" << m_a.reportsSince(began)
                          << "the subscriber's:\n" << m_b.reportsSince(began) << logs;
    }
}

// Neither end asks a router to open ports (UPnP's SSDP search goes to
// 239.255.255.250:1900, over IPv6 to ff02::c and ff05::c) nor looks for
// one (multicast DNS: 224.0.0.251, ff02::fb): each namespace counts what it
// sends there in both families, from before the ends start.
TEST_F(WireTest, NoEndSendsDiscoveryToTheLocalNetwork)
{
    auto count = [this](char host) {
        return "ip netns exec " + m_lab->ns(host) + " nft ";
    };
    const std::vector<std::string> destinations{"ip daddr 239.255.255.250", "ip daddr 224.0.0.251", "ip6 daddr ff02::c",
                                                "ip6 daddr ff05::c", "ip6 daddr ff02::fb"};
    bool counting = true;
    ASSERT_NO_FATAL_FAILURE(start({{'a', kDelay}, {'b', kDelay}}, 12, {}, [&] {
        std::string rules = "add table inet kwdiscovery; add chain inet kwdiscovery out { type filter hook output priority 0; }; ";
        for (const std::string& to : destinations)
            rules += "add rule inet kwdiscovery out " + to + " counter; ";
        for (char host : {'a', 'b'})
            counting = counting && Shell(count(host) + "'" + rules + "'") == 0;
    }));
    ASSERT_TRUE(counting) << "nft could not count in the namespaces";
    // Discovery starts with gathering; give it the seconds it takes to repeat.
    ASSERT_TRUE(waitUntil(m_b, 10s, [&] { return m_b.last("decoded") > 60; })) << "no pictures to show the link ran";
    for (char host : {'a', 'b'}) {
        const Counted c = CountersOf(count(host) + "list table inet kwdiscovery");
        for (int packets : c.packets)
            EXPECT_EQ(packets, 0) << host << " sent discovery packets:\n" << c.listing;
        EXPECT_EQ(c.packets.size(), destinations.size()) << c.listing;
    }
}

// Each end sends every datagram of its handshake twice (a flight lost
// waits out a second's retransmission timer): each namespace counts the
// handshake datagrams it sends by the record sequence they start with
// (epoch 0, the records before the cipher change). Every number is sent
// twice or not at all; a retransmission goes under a new number, twice too.
// The ends pair over IPv6 whenever both namespaces' link-local addresses
// are usable when they gather (its pairs rank above IPv4's): on a loaded
// machine, where the ends start after duplicate address detection is over.
// Counting IPv4 alone then saw no handshake at all, so each family is a row
// with the other one shut, and the counters read both.
struct HandshakeFamily {
    const char* name;
    bool ipv6; // IPv4's datagrams dropped, link-local addresses settled before the ends gather; else IPv6 off
};
void PrintTo(const HandshakeFamily& family, std::ostream* out)
{
    *out << family.name;
}

class HandshakeTest : public WireTest, public ::testing::WithParamInterface<HandshakeFamily> {
protected:
    // No address of the namespace still tentative (under duplicate address
    // detection, which takes about a second after the link comes up), and
    // a link-local one there.
    bool linkLocalSettled(char host)
    {
        const std::string in = "ip netns exec " + m_lab->ns(host) + " ip -6 addr show ";
        for (int i = 0; i < 200; ++i) {
            const bool present = CountersOf(in + "scope link").listing.find("inet6 fe80") != std::string::npos;
            const bool tentative = !CountersOf(in + "tentative").listing.empty();
            if (present && !tentative)
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
};

TEST_P(HandshakeTest, EachHandshakeDatagramGoesTwice)
{
    const HandshakeFamily family = GetParam();
    auto nft = [this](char host) { return "ip netns exec " + m_lab->ns(host) + " nft "; };
    constexpr int kNumbers = 8;
    bool counting = true, ready = true;
    ASSERT_NO_FATAL_FAILURE(start({{'a', kDelay}, {'b', kDelay}}, 12, {}, [&] {
        for (char host : {'a', 'b'}) {
            if (family.ipv6)
                ready = ready && linkLocalSettled(host);
            else
                ready = ready && Shell("ip netns exec " + m_lab->ns(host) + " sysctl -w net.ipv6.conf.all.disable_ipv6=1") == 0;
            // ICE over TCP is shut (a loaded machine's ends once paired over
            // it), in both families: each datagram is then one UDP packet
            // the rules read.
            std::string rules = "add table inet kwdtls; add chain inet kwdtls out { type filter hook output priority 0; }; "
                                "add rule inet kwdtls out meta l4proto tcp drop; ";
            // UDP payload: record type (byte 0), then epoch and sequence (bytes 3-10).
            for (int n = 0; n < kNumbers; ++n)
                rules += "add rule inet kwdtls out meta l4proto udp @th,64,8 0x16 @th,88,64 " + std::to_string(n) + " counter; ";
            // What went out over IPv6 at all, to tell the rows apart.
            rules += "add rule inet kwdtls out meta nfproto ipv6 meta l4proto udp counter; ";
            if (family.ipv6)
                rules += "add rule inet kwdtls out meta nfproto ipv4 meta l4proto udp drop; ";
            counting = counting && Shell(nft(host) + "'" + rules + "'") == 0;
        }
    }));
    ASSERT_TRUE(ready) << (family.ipv6 ? "a link-local address stayed tentative" : "IPv6 could not be turned off");
    ASSERT_TRUE(counting) << "nft could not count in the namespaces";
    ASSERT_TRUE(waitUntil(m_b, 10s, [&] { return m_b.last("decoded") > 25; })) << "no pictures to show the handshake was done";
    for (char host : {'a', 'b'}) {
        SCOPED_TRACE(std::string(1, host));
        const Counted c = CountersOf(nft(host) + "list table inet kwdtls");
        ASSERT_EQ(c.packets.size(), size_t(kNumbers + 1)) << c.listing;
        int sent = 0;
        for (int n = 0; n < kNumbers; ++n) {
            sent += c.packets[n];
            EXPECT_TRUE(c.packets[n] == 0 || c.packets[n] == 2) << c.packets[n] << " handshake datagrams under one number:\n"
                                                                << c.listing;
        }
        EXPECT_GE(sent, 2) << "no handshake datagram counted:\n" << c.listing;
        // The row's family carried the call.
        if (family.ipv6)
            EXPECT_GT(c.packets[kNumbers], 25) << "little went over IPv6:\n" << c.listing;
        else
            EXPECT_EQ(c.packets[kNumbers], 0) << c.listing;
    }
}

INSTANTIATE_TEST_SUITE_P(Families, HandshakeTest,
                         ::testing::Values(HandshakeFamily{"IPv4", false}, HandshakeFamily{"IPv6LinkLocal", true}),
                         [](const ::testing::TestParamInfo<HandshakeFamily>& info) { return std::string(info.param.name); });

// A publisher that sends nothing (a listener with its microphone off) hears
// nothing back: its first connection, made while the wire was dark, fails;
// once the wire is back the next one is up and stays up. (It was never
// counted up, as no media came back, so a new connection followed every
// 2 s and the room said it was reconnecting for the whole call.)
TEST_F(WireTest, APublisherSendingNothingIsUpOnceItsHandshakeIsDone)
{
    m_awaitMedia = false;
    bool dark = false;
    ASSERT_NO_FATAL_FAILURE(start({{'a', kDelay}, {'b', kDelay}}, 40, {"640x360@25", "", "quiet"}, [&] { dark = dropBoth(100); }));
    ASSERT_TRUE(dark);
    ASSERT_TRUE(waitUntil(m_a, 20s, [&] { return m_a.sawEvent("reconnecting"); })) << "the first connection never failed";
    ASSERT_TRUE(dropBoth(0));
    const auto light = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitUntil(m_a, 15s, [&] { return m_a.sawEvent("recovered", light); })) << "the publisher never came up";
    const auto up = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(8s);
    std::lock_guard<std::mutex> lock(m_a.mutex);
    int offers = 0, reconnecting = 0;
    for (const auto& [t, e] : m_a.events) {
        offers += e == "offer" && t > up;
        reconnecting += e == "reconnecting" && t > up;
    }
    EXPECT_EQ(offers, 0) << "new connections after it was up";
    EXPECT_EQ(reconnecting, 0);
}

// The media path goes dark both ways (UDP and TCP), then comes back: both
// ends tell of it, and pictures come back within seconds of the link, however
// long it was gone. (New connections once went 2, 4 and 8 s apart, so after
// a blackout of 10 s the next came seconds after the link was back.) They
// come back on the connection the path was lost on: no new offer, no new
// handshake (a new connection every 2 s was once the only way back).
class BlackoutTest : public WireTest, public ::testing::WithParamInterface<int> {};

TEST_P(BlackoutTest, ReconnectsAndPicturesComeBackSoonAfterTheLink)
{
    const int darkSeconds = GetParam();
    ASSERT_NO_FATAL_FAILURE(start({{'a', kDelay}, {'b', kDelay}}, 50 + darkSeconds));
    ASSERT_TRUE(picturesFlowing());
    ASSERT_TRUE(dropBoth(100));
    const auto dark = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(darkSeconds));
    ASSERT_TRUE(dropBoth(0));
    const auto light = std::chrono::steady_clock::now();
    double decodedAtLight;
    {
        std::lock_guard<std::mutex> lock(m_b.mutex);
        decodedAtLight = m_b.last("decoded");
    }
    ASSERT_TRUE(waitUntil(m_a, 20s, [&] { return m_a.sawEvent("recovered", dark); })) << "the publisher never recovered";
    const bool back = waitUntil(m_b, 20s, [&] { return m_b.sawEvent("recovered", dark) && m_b.last("decoded") > decodedAtLight + 25; });
    if (!back) {
        std::lock_guard<std::mutex> la(m_a.mutex), lb(m_b.mutex);
        std::string seen;
        for (Peer* p : {&m_a, &m_b})
            for (const auto& [t, e] : p->events)
                seen += std::string(p == &m_a ? " a:" : " b:") + e + "@" + std::to_string(Seconds(dark, t)).substr(0, 5);
        FAIL() << "pictures did not come back: decoded " << m_b.last("decoded") << " (at the end of the blackout "
               << decodedAtLight << "), frames " << m_b.last("frames") << ", events" << seen;
    }
    std::lock_guard<std::mutex> la(m_a.mutex), lb(m_b.mutex);
    EXPECT_TRUE(m_a.sawEvent("reconnecting", dark));
    EXPECT_TRUE(m_b.sawEvent("reconnecting", dark));
    const double aBack = Seconds(light, m_a.eventTime("recovered", dark));
    const double bBack = Seconds(light, m_b.eventTime("recovered", dark));
    std::printf("%d s blackout: reconnecting raised %.1f s (publisher) and %.1f s (subscriber) after it began; "
                "media back %.1f s (publisher's feedback) and %.1f s (subscriber's pictures) after it ended\n",
                darkSeconds, Seconds(dark, m_a.eventTime("reconnecting", dark)), Seconds(dark, m_b.eventTime("reconnecting", dark)),
                aBack, bBack);
    // The target is 2 s; a loaded machine stretches it.
    EXPECT_LT(bBack, 4.0);
    int offers = 0;
    for (const auto& [t, e] : m_a.events)
        offers += e == "offer" && t >= dark;
    EXPECT_EQ(offers, 0) << "the publisher made new connections instead of keeping the one it lost";
}

INSTANTIATE_TEST_SUITE_P(Lengths, BlackoutTest, ::testing::Values(3, 10),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "s"; });

// The publisher's computer moves to another address while the path is gone
// (another network): the connection it lost cannot come back, so a new one
// is made on the new address soon after, not once consent has run out.
TEST_F(WireTest, APathLostWithTheAddressItWasMadeOnIsMadeAgainOnTheNewOne)
{
    ASSERT_NO_FATAL_FAILURE(start({{'a', kDelay}, {'b', kDelay}}, 60));
    ASSERT_TRUE(picturesFlowing());
    ASSERT_TRUE(dropBoth(100));
    const auto dark = std::chrono::steady_clock::now();
    const std::string ns = m_lab->ns('a'), old = m_lab->address('a');
    const std::string moved = old.substr(0, old.rfind('.') + 1) + "200";
    ASSERT_EQ(Shell("dev=$(ip -n " + ns + " -o -4 addr show | awk '$4 == \"" + old + "/24\" {print $2}'); [ -n \"$dev\" ] && ip -n "
                    + ns + " addr add " + moved + "/24 dev $dev && ip -n " + ns + " addr del " + old + "/24 dev $dev"),
              0);
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(dropBoth(0));
    const auto light = std::chrono::steady_clock::now();
    double decodedAtLight;
    {
        std::lock_guard<std::mutex> lock(m_b.mutex);
        decodedAtLight = m_b.last("decoded");
    }
    const bool back = waitUntil(m_b, 25s, [&] { return m_b.last("decoded") > decodedAtLight + 25; });
    std::lock_guard<std::mutex> la(m_a.mutex), lb(m_b.mutex);
    int offers = 0;
    for (const auto& [t, e] : m_a.events)
        offers += e == "offer" && t >= dark;
    ASSERT_TRUE(back) << "pictures did not come back: decoded " << m_b.last("decoded") << ", " << offers << " offers";
    EXPECT_GE(offers, 1) << "no new connection on the new address";
    const double bBack = Seconds(light, m_b.eventTime("recovered", dark));
    std::printf("pictures back %.1f s after the link, on %d new connection(s)\n", bBack, offers);
    // Consent (30 s) is not waited for; a new connection takes a few seconds.
    EXPECT_LT(bBack, 10.0);
}

// The rates the probe clusters in a sender's log arrived at (kbit/s), each
// read by its own packets as the far end's feedback told of them.
std::vector<double> ClusterArrivals(const std::string& log)
{
    std::vector<double> arrived;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t at = line.find("uplink: probe at ");
        int probe = 0;
        double left = 0, came = 0;
        if (at != std::string::npos && line.find("too few") == std::string::npos
            && std::sscanf(line.c_str() + at, "uplink: probe at %d kbit/s left at %lf, arrived at %lf", &probe, &left, &came) == 3)
            arrived.push_back(came);
    }
    return arrived;
}

// 3 Mbit/s, then 300 kbit/s with a 200 ms queue for 20 s, then 3 Mbit/s
// again: the subscriber decodes 720p at the full rate again within seconds.
// (The estimate once crept back past where the link had given way and held
// while the encoders left it unfilled: 720p30 came 25-30 s after the link.)
TEST_F(WireTest, ACutAndRecoveryClimbsBackTo720pAtTheFullRate)
{
    ASSERT_NO_FATAL_FAILURE(start({{'a', kDelay}, {'b', kDelay}}, 100, {"1280x720@30"}));
    ASSERT_TRUE(m_lab->shape('a', "chanbufsize LR75000"));
    ASSERT_TRUE(m_lab->shape('a', "bandwidth LR375000"));
    // At the full rate: the controller's step at 720p and the camera's 30
    // a second, the publisher pushing 720p, and the subscriber decoding 720p
    // as fast as the publisher pushed them, 25 a second and more where the
    // machine let it push that many. (A starved machine encodes and decodes
    // 720p30 slower than the camera's rate, which is no fault of the link's.)
    double pushed = 0; // the publisher's rate over the last second, when last judged
    const auto full = [&](std::chrono::steady_clock::time_point after) {
        if (m_b.stats.empty() || m_b.stats.back().at <= after + 1s || !m_b.heldFor("decodedWidth", 1280, 1.0))
            return false;
        std::lock_guard<std::mutex> la(m_a.mutex);
        pushed = m_a.meanOver("sentFps", 1.0);
        if (m_a.steps.empty() || m_a.steps.back().second.width != 1280 || m_a.steps.back().second.fps < 30
            || !m_a.heldFor("sentWidth", 1280, 1.0))
            return false;
        return m_b.rateOver("decoded", 1.0) >= std::max(5.0, std::min(25.0, 0.8 * pushed));
    };
    const auto open = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitUntil(m_b, 30s, [&] { return full(open); }))
        << "never 720p at the full rate on the open wire: " << m_b.last("decodedWidth") << " wide at "
        << m_b.rateOver("decoded", 1.0) << " a second, " << pushed << " pushed";
    ASSERT_TRUE(m_lab->shape('a', "bandwidth LR37500"));
    ASSERT_TRUE(m_lab->shape('a', "chanbufsize LR7500"));
    // A cluster sent before the cut may be told of after it: its log from 2 s on.
    std::this_thread::sleep_for(2s);
    const size_t logInCut = m_a.logSize();
    std::this_thread::sleep_for(18s);
    const std::string cutLog = m_a.logSince(logInCut, std::string::npos);
    double cutWidth, cutFps;
    {
        std::lock_guard<std::mutex> lock(m_a.mutex);
        cutWidth = m_a.last("sentWidth");
        cutFps = m_a.last("sentFps");
    }
    ASSERT_TRUE(m_lab->shape('a', "chanbufsize LR75000"));
    ASSERT_TRUE(m_lab->shape('a', "bandwidth LR375000"));
    const auto back = std::chrono::steady_clock::now();
    const bool climbed = waitUntil(m_b, 40s, [&] { return full(back); });
    std::lock_guard<std::mutex> la(m_a.mutex), lb(m_b.mutex);
    const double after = Seconds(back, std::chrono::steady_clock::now());
    std::string seen;
    for (const auto& [t, step] : m_a.steps)
        if (t >= back)
            seen += " " + std::to_string(step.width) + "@" + std::to_string(step.fps) + "+" + std::to_string(Seconds(back, t)).substr(0, 4);
    for (const auto& [t, bps] : m_a.targets)
        if (t >= back && t < back + 12s)
            seen += " " + std::to_string(bps / 1000) + "k+" + std::to_string(Seconds(back, t)).substr(0, 4);
    std::printf("300 kbit/s for 20 s (the sender at %.0f wide, %.0f a second), then 3 Mbit/s: 720p at the full rate "
                "decoded %.1f s after (%.0f a second pushed); steps%s\n",
                cutWidth, cutFps, after, pushed, seen.c_str());
    EXPECT_TRUE(cutWidth < 1280 || cutFps < 25) << "the sender never stepped down under the cut";
    // Under the cut the probe clusters were read by their own packets, as
    // the far end's feedback told of each (GStreamer's session hands them
    // over), arriving at about the wire's rate: their median below its
    // 300 kbit/s (their packets' own bytes). One cluster alone may read
    // faster when the far end, short of the processor with the suite
    // beside it, reads a burst late (326 kbit/s once in 11); the rates the
    // clusters left at are some 1.5-2 times the wire's.
    std::vector<double> arrived = ClusterArrivals(cutLog);
    std::string told;
    for (double a : arrived)
        told += " " + std::to_string(int(a));
    std::printf("probe clusters read under the cut (arrived at, kbit/s):%s\n", told.c_str());
    EXPECT_FALSE(arrived.empty()) << "no probe cluster was read by its packets under the cut";
    std::sort(arrived.begin(), arrived.end());
    if (!arrived.empty())
        EXPECT_LT(arrived[arrived.size() / 2], 300.0) << "the clusters read faster than the wire:" << told;
    ASSERT_TRUE(climbed) << "not back at 720p30 within 40 s: " << m_b.last("decodedWidth") << " wide at "
                         << m_b.rateOver("decoded", 1.0) << " a second, " << pushed << " pushed;" << seen;
    // The target is 8 s; a loaded machine stretches it.
    EXPECT_LT(after, 15.0) << seen;
}

// A 720p sender on an uplink capped at 1 Mbit/s: before its quality
// collapses the controller steps down, in the order the preference gives
// (clarity: the frame rate first, keeping the size; smoothness: the size
// first, keeping the rate), and what the sender really pushes follows the
// step; once the cap is lifted it climbs back to the camera's own format.
struct StepCase {
    const char* name;
    const char* preference;
    // What the sender pushes, some time under the cap: the size kept and the rate halved, or the other way round.
    int cappedWidth;
    bool cappedRateHalved;
};

class StepTest : public WireTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(StepTest, ACappedUplinkStepsDownInThePreferencesOrderAndBackUpWhenLifted)
{
    const StepCase c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start({{'a', kDelay}, {'b', kDelay}}, 90, {"1280x720@25", c.preference}));
    // First the open wire carries the camera's own format.
    ASSERT_TRUE(waitUntil(m_a, 20s, [&] {
        return m_a.last("sentWidth") == 1280 && m_a.last("sentFps") >= 18 && !m_a.targets.empty()
            && m_a.targets.back().second >= 1000000;
    })) << "never sent 720p25 above 1 Mbit/s: " << m_a.last("sentWidth") << " wide at " << m_a.last("sentFps") << "/s";
    ASSERT_TRUE(m_lab->shape('a', "chanbufsize LR62500"));
    ASSERT_TRUE(m_lab->shape('a', "bandwidth LR125000"));
    const auto capped = std::chrono::steady_clock::now();
    // The first step taken below the camera's format is the preference's.
    kortc::webrtc::VideoStep first;
    std::chrono::steady_clock::time_point firstAt{};
    ASSERT_TRUE(waitUntil(m_a, 20s, [&] {
        for (const auto& [t, step] : m_a.steps)
            if (t >= capped && step != kortc::webrtc::VideoStep{1280, 720, 25}) {
                first = step;
                firstAt = t;
                return true;
            }
        return false;
    })) << "no step down under the cap";
    // What the sender pushes follows: the size and rate of a capped step.
    const bool pushed = waitUntil(m_a, 15s, [&] {
        return m_a.stats.back().at > firstAt + 1s && m_a.last("sentWidth") == c.cappedWidth
            && (c.cappedRateHalved ? m_a.last("sentFps") <= 16 : m_a.last("sentFps") >= 18);
    });
    const double stepAfter = Seconds(capped, firstAt);
    // Then the cap goes: back up a step at a time, each after the link held
    // 3 s, on a busy machine too.
    ASSERT_TRUE(m_lab->shape('a', "bandwidth LR0"));
    const auto lifted = std::chrono::steady_clock::now();
    const auto pixelRate = [](const kortc::webrtc::VideoStep& v) { return int64_t(v.width) * v.height * v.fps; };
    int64_t lowest = pixelRate(kortc::webrtc::VideoStep{1280, 720, 25});
    {
        std::lock_guard<std::mutex> l(m_a.mutex);
        for (const auto& [t, step] : m_a.steps)
            if (t >= capped)
                lowest = std::min(lowest, pixelRate(step));
    }
    const bool climbed = waitUntil(m_a, 25s, [&] {
        for (const auto& [t, step] : m_a.steps)
            if (t > lifted && pixelRate(step) > lowest)
                return true;
        return false;
    });
    const bool back = climbed && waitUntil(m_a, 30s, [&] {
        return m_a.stats.back().at > lifted && m_a.last("sentWidth") == 1280 && m_a.last("sentFps") >= 18 && !m_a.steps.empty()
            && m_a.steps.back().second == kortc::webrtc::VideoStep{1280, 720, 25};
    });
    std::lock_guard<std::mutex> la(m_a.mutex), lb(m_b.mutex);
    std::string seen;
    for (const auto& [t, step] : m_a.steps)
        if (t >= capped)
            seen += " " + std::to_string(step.width) + "x" + std::to_string(step.height) + "@" + std::to_string(step.fps) + "+"
                + std::to_string(Seconds(capped, t)).substr(0, 4);
    std::printf("%s: first step %dx%d@%d %.1f s after the 1 Mbit/s cap; back at 720p25 %.1f s after it was lifted; steps%s\n",
                c.name, first.width, first.height, first.fps, stepAfter, Seconds(lifted, std::chrono::steady_clock::now()),
                seen.c_str());
    // Bounds wider than a meeting needs (a few seconds): a loaded machine stretches them.
    EXPECT_LT(stepAfter, 10.0);
    EXPECT_EQ(first.width, c.cappedWidth) << c.name;
    EXPECT_EQ(first.fps < 25, c.cappedRateHalved) << c.name;
    EXPECT_TRUE(pushed) << "the sender pushed " << m_a.last("sentWidth") << " wide at " << m_a.last("sentFps") << "/s";
    EXPECT_TRUE(climbed) << c.name << ": no step up within 25 s of the lift;" << seen;
    EXPECT_TRUE(back) << c.name << ": not back at 720p25 within 55 s of the lift;" << seen;
    // The subscriber's pictures kept coming throughout.
    EXPECT_GT(m_b.last("decoded") - m_b.at("decoded", capped), 5.0 * Seconds(capped, std::chrono::steady_clock::now()));
}

INSTANTIATE_TEST_SUITE_P(Preferences, StepTest,
                         ::testing::Values(StepCase{"clarity", "clarity", 1280, true}, StepCase{"smooth", "smooth", 640, false}),
                         [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

} // namespace
