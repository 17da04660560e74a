// Costs of the platform calls that sit on hot paths: formatting, text
// conversion, event hand-over between threads and message round trips
// (in-process and to another process).

#include "platform/win32.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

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

// The four below run in turn, their repetitions interleaved, so a shared
// machine's load falls on a bus call and its peer alike; the ratios are of
// medians.
constexpr int kRepetitions = 5;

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
BENCHMARK(BM_SendMessageToOtherProcess)->UseRealTime()->Repetitions(kRepetitions);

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
BENCHMARK(BM_PostMessageToOtherProcess)->UseRealTime()->Repetitions(kRepetitions);

// The honest peers of the two above: frames of the bus's sizes over a Unix
// stream socket to another process that reads them (one way), or that
// answers each with a reply frame carrying wParam * 2 (round trip).
constexpr size_t kMessageFrameBytes = 54; // a message frame without copy data
constexpr size_t kReplyFrameBytes = 25;
constexpr size_t kWParamAt = 4 + 1 + 8 + 8 + 4; // length, type, id, hwnd, msg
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
            if (!answer)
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
BENCHMARK(BM_SocketSendToOtherProcess)->UseRealTime()->Repetitions(kRepetitions);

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
BENCHMARK(BM_SocketRoundTripToOtherProcess)->UseRealTime()->Repetitions(kRepetitions);

// Prints, after the table, each bus call's time over its socket peer's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Iteration)
                m_times[r.run_name.function_name].push_back(r.GetAdjustedRealTime());
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        ratio("post to another process / one-way socket send", "BM_PostMessageToOtherProcess",
              "BM_SocketSendToOtherProcess");
        ratio("send to another process / socket round trip", "BM_SendMessageToOtherProcess",
              "BM_SocketRoundTripToOtherProcess");
    }

private:
    static double median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    void ratio(const char* what, const std::string& ours, const std::string& peer)
    {
        auto a = m_times.find(ours), b = m_times.find(peer);
        if (a == m_times.end() || b == m_times.end())
            return;
        const double x = median(a->second), y = median(b->second);
        if (y > 0)
            std::printf("ratio %s: %.2f (%.4g / %.4g ns, medians of %zu and %zu runs)\n", what, x / y, x, y,
                        a->second.size(), b->second.size());
    }
    std::map<std::string, std::vector<double>> m_times;
};

} // namespace

int main(int argc, char** argv)
{
    // Repetitions interleaved unless told otherwise.
    std::vector<char*> args(argv, argv + argc);
    bool told = false;
    for (char* a : args)
        told = told || std::strncmp(a, "--benchmark_enable_random_interleaving", 38) == 0;
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (!told)
        args.push_back(interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
