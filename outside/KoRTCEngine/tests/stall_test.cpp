// A cloud that stops reading (its process stopped) holds up no engine call:
// what goes to the room waits in the outbox, never in a caller. And an SFU
// that answers but no longer takes a member's connections back has them
// made anew.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include <testsupport/childprocess.h>
#include <testsupport/temphome.h>

#include <wire/cloudhttp.h>

#include "cloudlogin.h"
#include "procfind.h"
#include "engine.h"
#include "testsettings.h"
#include "reportlines.h"
#include "roomoutbox.h"

namespace {

using namespace std::chrono_literals;

// ---------------------------------------------------------------------------
// The outbox on its own, over a socket stand-in the test can hold up.
class HeldSocket {
public:
    bool Write(const std::string& bytes)
    {
        std::unique_lock<std::mutex> lock(m_mu);
        m_inWrite = true;
        m_cv.notify_all();
        m_cv.wait(lock, [this] { return !m_held || m_broken; });
        m_inWrite = false;
        if (m_broken)
            return false;
        m_written.push_back(bytes);
        m_cv.notify_all();
        return true;
    }
    void Hold(bool held)
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_held = held;
        m_cv.notify_all();
    }
    void Break()
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_broken = true;
        m_cv.notify_all();
    }
    bool WaitInWrite()
    {
        std::unique_lock<std::mutex> lock(m_mu);
        return m_cv.wait_for(lock, 10s, [this] { return m_inWrite; });
    }
    bool WaitWritten(size_t n)
    {
        std::unique_lock<std::mutex> lock(m_mu);
        return m_cv.wait_for(lock, 10s, [&] { return m_written.size() >= n; });
    }
    std::vector<std::string> Written()
    {
        std::lock_guard<std::mutex> lock(m_mu);
        return m_written;
    }

private:
    std::mutex m_mu;
    std::condition_variable m_cv;
    bool m_held = false, m_broken = false, m_inWrite = false;
    std::vector<std::string> m_written;
};

TEST(RoomOutboxTest, AHeldSocketKeepsTheLatestState)
{
    HeldSocket socket;
    kortc::RoomOutbox::Limits limits;
    limits.coalesceFrom = 0; // backed up from the first message
    kortc::RoomOutbox outbox([&](const std::string& s) { return socket.Write(s); }, limits);
    socket.Hold(true);
    outbox.PostText("first");
    ASSERT_TRUE(socket.WaitInWrite()); // the writer is stuck in "first"

    // Posting never waits on the held write.
    const auto begin = std::chrono::steady_clock::now();
    struct Post {
        std::string bytes, key;
    };
    const std::vector<Post> posts = {
        {"stream1", "stream"}, {"sub-a1", "sub a"}, {"msg1", ""},
        {"stream2", "stream"}, {"sub-b1", "sub b"}, {"sub-a2", "sub a"},
    };
    for (const Post& p : posts)
        outbox.PostText(p.bytes, p.key);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 5s);

    socket.Hold(false);
    // Each state once in its first place and latest form.
    const std::vector<std::string> expected = {"first", "stream2", "sub-a2", "msg1", "sub-b1"};
    ASSERT_TRUE(socket.WaitWritten(expected.size()));
    outbox.Stop(1s, [] {});
    EXPECT_EQ(socket.Written(), expected);

    // Only a backed-up queue merges: a brief hold still carries every change.
    HeldSocket brief;
    kortc::RoomOutbox every([&](const std::string& s) { return brief.Write(s); });
    brief.Hold(true);
    every.PostText("first");
    ASSERT_TRUE(brief.WaitInWrite());
    every.PostText("sub-a1", "sub a");
    every.PostText("sub-a2", "sub a");
    brief.Hold(false);
    ASSERT_TRUE(brief.WaitWritten(3));
    every.Stop(1s, [] {});
    EXPECT_EQ(brief.Written(), (std::vector<std::string>{"first", "sub-a1", "sub-a2"}));
}

TEST(RoomOutboxTest, AStuckStopUnblocksTheSocket)
{
    HeldSocket socket;
    kortc::RoomOutbox outbox([&](const std::string& s) { return socket.Write(s); });
    socket.Hold(true);
    outbox.PostText("held");
    ASSERT_TRUE(socket.WaitInWrite());
    outbox.PostText("exit");
    // The write never returns by itself: Stop gives up after its flush time
    // and asks for the socket to be broken, and then returns.
    bool unblocked = false;
    outbox.Stop(100ms, [&] {
        unblocked = true;
        socket.Break();
    });
    EXPECT_TRUE(unblocked);
    EXPECT_EQ(outbox.DroppedTexts(), 1u); // "exit" never got its turn
    EXPECT_TRUE(socket.Written().empty());
}

// ---------------------------------------------------------------------------
// A real engine in the room of a real local cloud, the cloud stopped.

class Reports final : public IKoCloudRTCEngineCallback, public kortc::test::ReportLines {
public:
    void OnEnterRoom(bool success, int64_t) override { Add("enter " + std::to_string(success)); }
    void OnExitRoom(int reason) override { Add("exit " + std::to_string(reason)); }
    void OnUserEnter(const char* id, const char* name) override { Add("user " + std::string(id) + " " + name); }
    void OnReceivedMessage(const char* message, const char* sender, const char*, bool) override
    {
        Add("message " + std::string(sender) + " " + message);
    }
    void OnConnectionLost() override { Add("lost"); }
    void OnTryToReconnect() override { Add("reconnecting"); }
    void OnConnectionRecovery() override { Add("recovered"); }
    size_t Count(const std::string& line)
    {
        const std::vector<std::string> lines = Lines();
        return size_t(std::count(lines.begin(), lines.end(), line));
    }
    bool WaitCount(const std::string& line, size_t n, std::chrono::seconds bound)
    {
        const auto end = std::chrono::steady_clock::now() + bound;
        while (Count(line) < n && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(20ms);
        return Count(line) >= n;
    }
    void OnRTCStatistics(const KoCloudRTCStatistics& s) override
    {
        int kbps = 0;
        for (uint32_t i = 0; i < s.localStatisticsArraySize; ++i)
            if (s.localStatisticsArray[i].streamType == KoStream_Main)
                kbps = s.localStatisticsArray[i].videoBitrate;
        std::lock_guard<std::mutex> lock(m_statsMu);
        m_lastStats = std::chrono::steady_clock::now();
        m_sent += kbps > 0 ? 1 : 0;
        m_statsCv.notify_all();
    }
    // The camera's media goes out: `reports` periods from now on sent some.
    // Not in a row: a slow encoder (a 1080p picture under the thread
    // checker) leaves periods between its pictures empty.
    bool WaitSending(std::chrono::seconds bound, int reports)
    {
        std::unique_lock<std::mutex> lock(m_statsMu);
        m_sent = 0;
        return m_statsCv.wait_for(lock, bound, [&] { return m_sent >= reports; });
    }

private:
    std::mutex m_statsMu;
    std::condition_variable m_statsCv;
    std::chrono::steady_clock::time_point m_lastStats = std::chrono::steady_clock::now();
    int m_sent = 0;
};

// The local cloud's process and its SFU (the cloud's child), stopped and
// continued together; never left stopped.
// On a failure the engine's log goes into the test's output: the road's
// lines tell which path stayed down, which the reports alone do not.
struct LogOnFailure {
    std::string folder;
    ~LogOnFailure()
    {
        if (!::testing::Test::HasFailure())
            return;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            std::ifstream in(entry.path());
            std::vector<std::string> lines;
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
            const size_t from = lines.size() > 400 ? lines.size() - 400 : 0;
            std::fprintf(stderr, "--- the engine's log %s, its last %zu lines\n", entry.path().filename().c_str(),
                         lines.size() - from);
            for (size_t i = from; i < lines.size(); ++i)
                std::fprintf(stderr, "%s\n", lines[i].c_str());
        }
    }
};

class CloudProcess {
public:
    CloudProcess()
    {
        Json::Value health;
        if (localcloud::GetJson("/_health", health, 5000) == 200 && health["pid"].isInt())
            m_pids[0] = health["pid"].asInt();
        if (m_pids[0] > 0)
            m_pids[1] = janustest::JanusChildOf(m_pids[0]);
    }
    ~CloudProcess() { Continue(); }
    pid_t pid() const { return m_pids[0]; }
    pid_t sfu() const { return m_pids[1]; }
    void Freeze()
    {
        for (int i = 0; i < 2; ++i)
            m_frozen[i] = m_pids[i] > 0 && ::kill(m_pids[i], SIGSTOP) == 0;
    }
    void Continue()
    {
        for (int i = 0; i < 2; ++i)
            if (m_frozen[i])
                ::kill(m_pids[i], SIGCONT);
        m_frozen[0] = m_frozen[1] = false;
    }

private:
    pid_t m_pids[2] = {-1, -1};
    bool m_frozen[2] = {false, false};
};

// Runs `call` on a thread of its own and says whether it returned within
// `bound`; a call still running is joined later (by Join, after the cloud
// goes on).
class Calls {
public:
    ~Calls() { Join(); }
    bool ReturnsWithin(std::function<void()> call, std::chrono::milliseconds bound)
    {
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> returned = done->get_future();
        m_threads.emplace_back([call = std::move(call), done] {
            call();
            done->set_value();
        });
        return returned.wait_for(bound) == std::future_status::ready;
    }
    void Join()
    {
        for (std::thread& t : m_threads)
            t.join();
        m_threads.clear();
    }

private:
    std::vector<std::thread> m_threads;
};

constexpr auto kBound = 1000ms;
constexpr int kStatsMs = 50;

// Fills the engine's socket, and the stopped cloud's side of it, with custom
// messages, which go before the media: the socket is held up at once, at
// whatever rate the camera's encoder keeps. Twice the largest send buffer
// the kernel grows (the third figure of its setting) and a few MiB for the
// cloud's receive buffer, which does not grow while the cloud reads nothing.
void FillTheSocket(kortc::Engine& engine)
{
    std::ifstream in("/proc/sys/net/ipv4/tcp_wmem");
    size_t least = 0, initial = 0, most = 0;
    in >> least >> initial >> most;
    const size_t total = 2 * std::max<size_t>(most, 4 << 20) + (4 << 20);
    const std::string filler(32 << 10, 'x'); // well below the cloud's largest media frame
    for (size_t posted = 0; posted < total; posted += filler.size())
        engine.SendMessage(filler.c_str(), "", false);
}

// A stall test's member: its engine, with a camera table and a log in a
// folder of its own (the log shown if the test fails).
struct StallMember {
    explicit StallMember(const std::string& roomPrefix) : room(roomPrefix + std::to_string(::getpid()))
    {
        engine.SetCallback(&reports);
    }
    ~StallMember() { unsetenv("KORTC_DEVICE_TABLE"); }
    static bool UseDeviceTable(const std::string& table)
    {
        std::ofstream(table) << R"({"cameras":[{"name":"Cam","id":"c","caps":[[1920,1080,30]]}],
                                   "mics":[{"name":"M","id":"m"}],"speakers":[{"name":"S","id":"s"}]})";
        return setenv("KORTC_DEVICE_TABLE", table.c_str(), 1) == 0;
    }

    km::test::TempDir dir;
    const std::string log = dir.file("log");
    const LogOnFailure logOnFailure{log};
    const bool devices = UseDeviceTable(dir.file("devices.json")); // before the engine reads it
    const std::string room;
    Reports reports;
    kortc::Engine engine{kortc::test::TestSettings(kStatsMs)};
};

// The member enters `room`, publishes its camera and is seen through the SFU
// by another, who leaves again: its media path is up, its subscription to
// the other's streams made and dropped.
void EnterAndBeSeen(StallMember& member)
{
    kortc::Engine& engine = member.engine;
    Reports& reports = member.reports;
    const std::string& room = member.room;
    const std::string& log = member.log;
    // The room's meeting, started by its owner: its key is the member's.
    ASSERT_EQ(engine.Init("app", MediaRoomKey(room).c_str(), 3, log.c_str()), 0);
    KoCloudRTCVideoEncodeParam p{};
    p.resolution = 108; // 640x360
    p.fps = 30;
    engine.SetVideoEncoderParam(p);
    engine.EnterRoom(room.c_str(), "u1", 0, "u1");
    ASSERT_TRUE(reports.WaitForLine("enter 1"));
    engine.StartLocalAudio();
    ASSERT_TRUE(engine.StartLocalPreview(0)); // nothing leaves a camera not opened
    ASSERT_TRUE(engine.StartPublishVideoStream());
    ASSERT_TRUE(reports.WaitSending(10s, 3));
    {
        // The member's pictures reach another through the SFU: its media
        // path is up before the cloud and the SFU stop.
        // It leaves once it saw one, not after a fixed stay: on a busy
        // machine its media path can come up later than any stay allows.
        km::test::ChildProcess::Options options;
        options.environment.push_back({"KORTC_PEER_WATCH", "u1"});
        options.environment.push_back({"KORTC_PEER_SAY_SEEN", "1"});
        options.environment.push_back({"KORTC_PEER_LEAVE_ON_INPUT", "1"});
        options.pipeInput = true;
        km::test::ChildProcess watcher(km::test::binDir() + "/kortc_peer", {room, "u2", "0", "audio"}, options);
        ASSERT_TRUE(watcher.started());
        std::string line;
        ASSERT_TRUE(watcher.readLine(line, 20000));
        ASSERT_EQ(line, "ready");
        EXPECT_TRUE(watcher.readLine(line, 30000) && line == "seen 1") << "no picture of the member in 30 s: " << line;
        watcher.closeInput();
        EXPECT_EQ(watcher.wait(30000), 0);
        ASSERT_TRUE(watcher.readLine(line, 1000));
        int pictures = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "watched %d", &pictures), 1) << line;
        ASSERT_GT(pictures, 0) << "no picture of the member went through the SFU";
    }
}

TEST(StalledCloudTest, NoEngineCallWaitsOnAStoppedCloudAndTheMemberStaysIn)
{
    StallMember member("stall-");
    ASSERT_NO_FATAL_FAILURE(EnterAndBeSeen(member));
    kortc::Engine& engine = member.engine;
    Reports& reports = member.reports;
    const std::string& room = member.room;

    CloudProcess cloud;
    ASSERT_GT(cloud.pid(), 0);
    ASSERT_NE(cloud.pid(), ::getpid());
    ASSERT_GT(cloud.sfu(), 0) << "the cloud runs no SFU";
    cloud.Freeze();
    FillTheSocket(engine);
    // The engine found its media path gone: the calls below meet a frozen
    // SFU as well as a socket the cloud no longer reads.
    ASSERT_TRUE(reports.WaitCount("reconnecting", 1, 40s));

    struct Row {
        const char* what;
        std::function<void()> call;
    };
    const std::vector<Row> rows = {
        {"GetNetLevelStatus", [&] { engine.GetNetLevelStatus(); }},
        {"StopLocalAudio", [&] { engine.StopLocalAudio(); }},
        {"StartLocalAudio", [&] { engine.StartLocalAudio(); }},
        {"StopPublishVideoStream", [&] { engine.StopPublishVideoStream(); }},
        {"StartPublishVideoStream", [&] { engine.StartPublishVideoStream(); }},
        {"GetMicDevices", [&] { engine.GetMicDevices()->GetCount(); }},
        {"SendMessage", [&] { engine.SendMessage("still here", "", false); }},
        {"GetNetLevelStatus again", [&] { engine.GetNetLevelStatus(); }},
    };
    Calls calls;
    for (const Row& row : rows)
        EXPECT_TRUE(calls.ReturnsWithin(row.call, kBound)) << row.what << " waited on the stopped cloud";

    // The cloud goes on: the member is still in the room, hears a newcomer
    // and sends again.
    cloud.Continue();
    calls.Join();
    km::test::ChildProcess peer(km::test::binDir() + "/kortc_peer", {room, "u3", "8000"});
    ASSERT_TRUE(peer.started());
    std::string line;
    ASSERT_TRUE(peer.readLine(line, 20000));
    ASSERT_EQ(line, "ready");
    EXPECT_TRUE(reports.WaitForLine("user u3 u3"));
    EXPECT_TRUE(reports.WaitForLine("message u3 hello from u3"));
    EXPECT_TRUE(reports.WaitSending(10s, 3));
    EXPECT_TRUE(reports.WaitCount("recovered", 1, 20s)) << "the media path came back";
    // The room's connection was never lost: each loss told is the media
    // path's, which the engine tells together with its reconnection.
    const std::vector<std::string> seen = reports.Lines();
    for (size_t i = 0; i < seen.size(); ++i) {
        if (seen[i] == "lost") {
            EXPECT_TRUE(i + 1 < seen.size() && seen[i + 1] == "reconnecting") << "the room's connection was lost (line " << i << ")";
        }
    }

    // Leaving while the cloud is stopped again does not wait on it either.
    cloud.Freeze();
    FillTheSocket(engine);
    ASSERT_TRUE(reports.WaitCount("reconnecting", 2, 40s));
    EXPECT_TRUE(calls.ReturnsWithin([&] { engine.ExitRoom(0); }, kBound)) << "ExitRoom waited on the stopped cloud";
    cloud.Continue();
    calls.Join();
    EXPECT_TRUE(reports.WaitForLine("exit 0"));

    // An entry the stopped cloud does not answer: leaving does not wait for
    // it, and it never counts as entered; the next entry does.
    cloud.Freeze();
    EXPECT_TRUE(calls.ReturnsWithin([&] { engine.EnterRoom(room.c_str(), "u1", 0, "u1"); }, kBound));
    EXPECT_TRUE(calls.ReturnsWithin([&] { engine.ExitRoom(0); }, kBound)) << "ExitRoom waited for the connection";
    cloud.Continue();
    calls.Join();
    engine.EnterRoom(room.c_str(), "u1", 0, "u1");
    auto entries = [&reports] {
        const std::vector<std::string> lines = reports.Lines();
        return std::count(lines.begin(), lines.end(), "enter 1");
    };
    for (int i = 0; i < 2000 && entries() < 2; ++i)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(entries(), 2);
    engine.Shutdown(); // ends the entry that was left too
    EXPECT_EQ(entries(), 2);
}

// The UDP ports the process's sockets hold now, from /proc.
std::set<int> UdpPortsOf(pid_t pid)
{
    std::set<int> ports;
    for (const janustest::SocketRow& row : janustest::OwnSocketRows(pid, {"udp", "udp6"}))
        ports.insert(std::stoi(row.local.substr(row.local.rfind(':') + 1), nullptr, 16));
    return ports;
}

// Drops what goes to or from the given UDP ports on this machine (nftables),
// for as long as the object lives.
class CutPorts {
public:
    explicit CutPorts(const std::set<int>& ports) : m_table("kmstall" + std::to_string(::getpid()))
    {
        std::string rules = "nft add table inet " + m_table + " && nft add chain inet " + m_table
            + " in '{ type filter hook input priority 0 ; }' && nft add chain inet " + m_table
            + " out '{ type filter hook output priority 0 ; }'";
        for (int port : ports)
            rules += " && nft add rule inet " + m_table + " in udp dport " + std::to_string(port)
                + " drop && nft add rule inet " + m_table + " out udp sport " + std::to_string(port) + " drop";
        m_made = !ports.empty() && std::system(rules.c_str()) == 0;
    }
    ~CutPorts()
    {
        if (std::system(("nft delete table inet " + m_table + " 2>/dev/null").c_str()) != 0)
            std::fprintf(stderr, "the table %s was not removed\n", m_table.c_str());
    }
    bool made() const { return m_made; }

private:
    std::string m_table;
    bool m_made = false;
};

// The SFU, stopped and gone on, answers the member's signalling but no longer
// its connection's checks (its agents' ports cut, as an SFU that dropped
// their sessions would): the member makes a new one well before consent
// runs out, and it carries the member's media again.
TEST(StalledCloudTest, ConnectionsTheSfuNoLongerAnswersAreMadeAnewWhileItsSignallingLives)
{
    if (::geteuid() != 0 || std::system("nft list tables >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "nft is missing or this is not root: the SFU's ports cannot be cut";
    }
    StallMember member("cut-");
    ASSERT_NO_FATAL_FAILURE(EnterAndBeSeen(member));
    Reports& reports = member.reports;

    CloudProcess cloud;
    ASSERT_GT(cloud.sfu(), 0) << "the cloud runs no SFU";
    {
        cloud.Freeze();
        const CutPorts cut(UdpPortsOf(cloud.sfu()));
        ASSERT_TRUE(cut.made()) << "the SFU's ports were not cut";
        ASSERT_TRUE(reports.WaitCount("reconnecting", 1, 40s));
        cloud.Continue();
        // Consent (30 s) would be the first to give the connection up.
        EXPECT_TRUE(reports.WaitCount("recovered", 1, 15s)) << "the lost connection was waited on";
        EXPECT_TRUE(reports.WaitSending(10s, 3));
    }
    member.engine.ExitRoom(0);
    EXPECT_TRUE(reports.WaitForLine("exit 0"));
    member.engine.Shutdown();
}

} // namespace
