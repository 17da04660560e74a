// Costs of the platform calls that sit on hot paths: formatting, text
// conversion, event hand-over between threads and message round trips
// (in-process and to another process).

#include "platform/win32.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void BM_FormatW(benchmark::State& state)
{
    for (auto _ : state) {
        std::wstring s = platform::FormatW(L"%s=%d (%S) %I64u %.3f", L"key", 42, "narrow", 1234567890123ULL, 2.5);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_FormatW);

void BM_Utf8ToWide(benchmark::State& state)
{
    const std::string text(static_cast<size_t>(state.range(0)), 'a');
    for (auto _ : state) {
        std::wstring w = platform::Utf8ToWide(text);
        benchmark::DoNotOptimize(w);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Utf8ToWide)->Arg(64)->Arg(4096);

// One SetEvent/wait hand-over to another thread and back.
void BM_EventPingPong(benchmark::State& state)
{
    HANDLE ping = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE pong = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<bool> stop{false};
    std::thread other([&] {
        while (WaitForSingleObject(ping, INFINITE) == WAIT_OBJECT_0 && !stop)
            SetEvent(pong);
    });
    for (auto _ : state) {
        SetEvent(ping);
        WaitForSingleObject(pong, INFINITE);
    }
    stop = true;
    SetEvent(ping);
    other.join();
    CloseHandle(ping);
    CloseHandle(pong);
}
BENCHMARK(BM_EventPingPong)->UseRealTime();

// SendMessageW from a worker to a window pumped by another thread.
void BM_SendMessageInProcess(benchmark::State& state)
{
    std::atomic<HWND> hwnd{nullptr};
    std::atomic<bool> stop{false};
    std::thread pump([&] {
        hwnd = platform::RegisterMessageWindow(L"KmBench", L"bench",
                                               [](HWND, UINT, WPARAM wp, LPARAM) -> LRESULT { return wp + 1; });
        platform::SetMessagePumpThread();
        while (!stop)
            platform::PumpMessages(50);
    });
    while (!hwnd)
        std::this_thread::yield();
    if (!hwnd.load()) {
        state.SkipWithError("no window");
    } else {
        for (auto _ : state)
            benchmark::DoNotOptimize(SendMessageW(hwnd, WM_USER, 1, 0));
    }
    stop = true;
    pump.join();
    DestroyWindow(hwnd);
}
BENCHMARK(BM_SendMessageInProcess)->UseRealTime();

// Runs body(hwnd) against a window of another process (the test helper).
template <class Body>
void againstChildWindow(benchmark::State& state, Body body)
{
    const char* bin = std::getenv("KM_BIN_DIR");
    const std::string child = std::string(bin ? bin : ".") + "/km_platform_child";
    const std::string title = "bench-" + std::to_string(getpid());
    platform::ProcessOptions quiet;
    quiet.captureOutput = true; // its "hwnd" line stays out of the report
    platform::Process p = platform::StartProcess(platform::Utf8ToWide(child),
                                                 {L"window", L"KmBenchChild", platform::Utf8ToWide(title)}, quiet);
    HWND theirs = nullptr;
    for (int i = 0; i < 2000 && !theirs; ++i) {
        theirs = FindWindowW(L"KmBenchChild", platform::Utf8ToWide(title).c_str());
        if (!theirs)
            Sleep(5);
    }
    if (!theirs) {
        state.SkipWithError("child window not found (set KM_BIN_DIR)");
    } else {
        body(theirs);
        PostMessageW(theirs, WM_CLOSE, 0, 0);
    }
    if (p.valid())
        WaitForSingleObject(p.handle(), 5000);
}

// The four below give each call's cost alone; the ratios come from the two
// comparisons further down, which run the bus call and its peer in turn.

// SendMessageW round trip to a window of another process, whose handler
// answers wParam * 2.
void BM_SendMessageToOtherProcess(benchmark::State& state)
{
    againstChildWindow(state, [&](HWND theirs) {
        WPARAM n = 0;
        for (auto _ : state) {
            ++n;
            if (SendMessageW(theirs, WM_USER + 3, n, 0) != static_cast<LRESULT>(n * 2)) {
                state.SkipWithError("wrong answer");
                break;
            }
        }
    });
}
BENCHMARK(BM_SendMessageToOtherProcess)->UseRealTime();

// PostMessageW to another process: one way, ordered. The child records
// each post, so every 5,000 a send drains its queue.
void BM_PostMessageToOtherProcess(benchmark::State& state)
{
    againstChildWindow(state, [&](HWND theirs) {
        WPARAM n = 0;
        for (auto _ : state) {
            if (!PostMessageW(theirs, WM_USER + 1, n, 0)) {
                state.SkipWithError("post refused");
                break;
            }
            if (++n % 5000 == 0) {
                state.PauseTiming();
                SendMessageW(theirs, WM_USER + 3, 0, 0);
                state.ResumeTiming();
            }
        }
    });
}
BENCHMARK(BM_PostMessageToOtherProcess)->UseRealTime();

// The honest peers of the two above: frames of the bus's sizes over a Unix
// stream socket to another process that reads them (one way), or that
// answers each with a reply frame carrying wParam * 2 (round trip).
constexpr size_t kMessageFrameBytes = 54; // a message frame without copy data
constexpr size_t kReplyFrameBytes = 25;
constexpr size_t kMsgAt = 4 + 1 + 8 + 8;           // length, type, id, hwnd
constexpr size_t kWParamAt = kMsgAt + 4;
constexpr uint32_t kSyncMsg = 1; // the one-way reader answers this one, as a drain
constexpr size_t kResultAt = 4 + 1 + 8 + 4;      // length, type, id, status

bool readAll(int fd, char* p, size_t n)
{
    while (n) {
        const ssize_t got = ::read(fd, p, n);
        if (got <= 0)
            return false;
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

template <class Body>
void againstSocketChild(benchmark::State& state, bool answer, Body body)
{
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        state.SkipWithError("socketpair");
        return;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(sv[0]);
        char frame[kMessageFrameBytes];
        char reply[kReplyFrameBytes] = {};
        while (readAll(sv[1], frame, sizeof frame)) {
            uint32_t msg;
            std::memcpy(&msg, frame + kMsgAt, sizeof msg);
            if (!answer && msg != kSyncMsg)
                continue;
            uint64_t wParam;
            std::memcpy(&wParam, frame + kWParamAt, sizeof wParam);
            const int64_t result = static_cast<int64_t>(wParam * 2);
            std::memcpy(reply + kResultAt, &result, sizeof result);
            if (::write(sv[1], reply, sizeof reply) != static_cast<ssize_t>(sizeof reply))
                break;
        }
        _exit(0);
    }
    close(sv[1]);
    body(sv[0]);
    close(sv[0]);
    waitpid(child, nullptr, 0);
}

void BM_SocketSendToOtherProcess(benchmark::State& state)
{
    againstSocketChild(state, false, [&](int fd) {
        char frame[kMessageFrameBytes] = {};
        uint64_t n = 0;
        for (auto _ : state) {
            ++n;
            std::memcpy(frame + kWParamAt, &n, sizeof n);
            if (::send(fd, frame, sizeof frame, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof frame)) {
                state.SkipWithError("send");
                break;
            }
        }
    });
}
BENCHMARK(BM_SocketSendToOtherProcess)->UseRealTime();

void BM_SocketRoundTripToOtherProcess(benchmark::State& state)
{
    againstSocketChild(state, true, [&](int fd) {
        char frame[kMessageFrameBytes] = {};
        char reply[kReplyFrameBytes];
        uint64_t n = 0;
        for (auto _ : state) {
            ++n;
            std::memcpy(frame + kWParamAt, &n, sizeof n);
            int64_t result = 0;
            if (::send(fd, frame, sizeof frame, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof frame) ||
                !readAll(fd, reply, sizeof reply) ||
                (std::memcpy(&result, reply + kResultAt, sizeof result), result != static_cast<int64_t>(n * 2))) {
                state.SkipWithError("round trip");
                break;
            }
        }
    });
}
BENCHMARK(BM_SocketRoundTripToOtherProcess)->UseRealTime();

// The comparisons: blocks of the bus call and of its socket peer in turn,
// each a few milliseconds, which of the two goes first alternating, so both
// meet the shared machine's load of the same moment and a descheduling
// spoils one block's ratio rather than one side of the comparison; the
// ratio is the median of the blocks' ratios. Within a block the calls run
// back to back as in the benchmarks above (alternating call by call would
// let each side's process go cold between its calls, slowing both). A
// one-way block ends with a drain (a send, or a frame the socket reader
// answers) outside its time, so the next starts with nothing queued.
using Clock = std::chrono::steady_clock;

// Both children of a comparison run on one CPU, this process on another:
// where the scheduler happens to put each child would otherwise favour one
// side for a whole run. (They take turns, so they never compete.)
class Placement {
public:
    Placement()
    {
        if (sched_getaffinity(0, sizeof m_saved, &m_saved) != 0)
            return;
        const int here = sched_getcpu();
        for (int cpu = 0; cpu < CPU_SETSIZE && (m_ours < 0 || m_theirs < 0); ++cpu) {
            if (!CPU_ISSET(cpu, &m_saved))
                continue;
            if (cpu == here && m_ours < 0)
                m_ours = cpu;
            else if (cpu != here && m_theirs < 0)
                m_theirs = cpu;
        }
        if (m_ours >= 0 && m_theirs >= 0)
            pin(m_theirs); // the children started now inherit it
    }
    // After the children started.
    void Settle() const
    {
        if (m_ours >= 0 && m_theirs >= 0)
            pin(m_ours);
    }
    ~Placement() { sched_setaffinity(0, sizeof m_saved, &m_saved); }
    Placement(const Placement&) = delete;
    Placement& operator=(const Placement&) = delete;

private:
    static void pin(int cpu)
    {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    cpu_set_t m_saved{};
    int m_ours = -1, m_theirs = -1;
};

double medianOf(std::vector<double>& v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class Bus, class Peer>
void compareInBlocks(benchmark::State& state, int perBlock, Bus bus, Peer peer)
{
    // One block each first: connection, route and pages are made outside the figures.
    if (bus(perBlock) < 0 || peer(perBlock) < 0) {
        state.SkipWithError("warm-up failed");
        return;
    }
    std::vector<double> ratios;
    double busSeconds = 0, peerSeconds = 0;
    bool busFirst = true;
    for (auto _ : state) {
        double t[2] = {0, 0}; // bus, peer
        for (int k = 0; k < 2; ++k) {
            const bool isBus = (k == 0) == busFirst;
            t[isBus ? 0 : 1] = isBus ? bus(perBlock) : peer(perBlock);
        }
        busFirst = !busFirst;
        if (t[0] < 0 || t[1] < 0) {
            state.SkipWithError("call failed");
            return;
        }
        busSeconds += t[0];
        peerSeconds += t[1];
        if (t[1] > 0)
            ratios.push_back(t[0] / t[1]);
    }
    if (ratios.empty())
        return;
    const double messages = static_cast<double>(state.iterations()) * perBlock;
    state.counters["bus_ns"] = busSeconds / messages * 1e9;
    state.counters["peer_ns"] = peerSeconds / messages * 1e9;
    state.counters["ratio"] = medianOf(ratios);
    state.counters["ratio_of_means"] = busSeconds / peerSeconds;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_CompareSendWithSocketRoundTrip(benchmark::State& state)
{
    Placement placement;
    againstChildWindow(state, [&](HWND theirs) {
        againstSocketChild(state, true, [&](int fd) {
            placement.Settle();
            WPARAM n = 0;
            uint64_t m = 0;
            auto bus = [&](int count) {
                const auto start = Clock::now();
                for (int i = 0; i < count; ++i) {
                    ++n;
                    if (SendMessageW(theirs, WM_USER + 3, n, 0) != static_cast<LRESULT>(n * 2))
                        return -1.0;
                }
                return secondsSince(start);
            };
            auto peer = [&](int count) {
                char frame[kMessageFrameBytes] = {};
                char reply[kReplyFrameBytes];
                const auto start = Clock::now();
                for (int i = 0; i < count; ++i) {
                    ++m;
                    std::memcpy(frame + kWParamAt, &m, sizeof m);
                    int64_t result = 0;
                    if (::send(fd, frame, sizeof frame, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof frame) ||
                        !readAll(fd, reply, sizeof reply))
                        return -1.0;
                    std::memcpy(&result, reply + kResultAt, sizeof result);
                    if (result != static_cast<int64_t>(m * 2))
                        return -1.0;
                }
                return secondsSince(start);
            };
            compareInBlocks(state, 100, bus, peer);
        });
    });
}
BENCHMARK(BM_CompareSendWithSocketRoundTrip)->Iterations(300)->UseRealTime();

void BM_ComparePostWithSocketSend(benchmark::State& state)
{
    Placement placement;
    againstChildWindow(state, [&](HWND theirs) {
        againstSocketChild(state, false, [&](int fd) {
            placement.Settle();
            WPARAM n = 0;
            uint64_t m = 0;
            auto bus = [&](int count) {
                const auto start = Clock::now();
                for (int i = 0; i < count; ++i)
                    if (!PostMessageW(theirs, WM_USER + 1, n++, 0))
                        return -1.0;
                const double seconds = secondsSince(start);
                return SendMessageW(theirs, WM_USER + 3, 1, 0) == 2 ? seconds : -1.0; // drain
            };
            auto peer = [&](int count) {
                char frame[kMessageFrameBytes] = {};
                const auto start = Clock::now();
                for (int i = 0; i < count; ++i) {
                    ++m;
                    std::memcpy(frame + kWParamAt, &m, sizeof m);
                    if (::send(fd, frame, sizeof frame, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof frame))
                        return -1.0;
                }
                const double seconds = secondsSince(start);
                std::memcpy(frame + kMsgAt, &kSyncMsg, sizeof kSyncMsg); // drain
                char reply[kReplyFrameBytes];
                const bool drained = ::send(fd, frame, sizeof frame, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof frame) &&
                                     readAll(fd, reply, sizeof reply);
                return drained ? seconds : -1.0;
            };
            compareInBlocks(state, 2000, bus, peer);
        });
    });
}
BENCHMARK(BM_ComparePostWithSocketSend)->Iterations(300)->UseRealTime();

// Prints, after the table, each bus call's time over its socket peer's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Iteration && r.counters.count("ratio"))
                m_lines.push_back(line(r));
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& l : m_lines)
            std::printf("%s\n", l.c_str());
    }

private:
    static std::string line(const Run& r)
    {
        const bool post = r.run_name.function_name == "BM_ComparePostWithSocketSend";
        auto at = [&](const char* k) { return static_cast<double>(r.counters.at(k)); };
        char text[256];
        std::snprintf(text, sizeof text,
                      "ratio %s: %.2f (median of %lld blocks' ratios; %.4g / %.4g ns a message; of the sums %.2f)",
                      post ? "post to another process / one-way socket send" : "send to another process / socket round trip",
                      at("ratio"), static_cast<long long>(r.iterations), at("bus_ns"), at("peer_ns"),
                      at("ratio_of_means"));
        return text;
    }
    std::vector<std::string> m_lines;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
