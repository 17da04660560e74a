// Task pool throughput and timer lateness, beside a plain mutex +
// condition-variable queue (a pointer per entry, no stamp, no checks) and the
// same queue carrying what the pool must carry and check per message. They
// run in turn (their repetitions interleaved), and the medians' ratios are
// printed at the end. Every consumer lets each payload go right after its
// handler and frees its batch outside its lock, as the pool does: a peer
// holding them to the end of the batch and dropping them under its lock
// handled payloads otherwise than the pool and held the poster on that lock.

#include "Common/threadpool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

using namespace ThreadPoolV4;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint16_t kCount = 1;
constexpr uint16_t kStop = 2;
constexpr int kBatch = 10000;

// CPU time of the whole process (poster, loop and all), in ns.
double ProcessCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

struct Payload final : task_data_base {
    int value = 0;
};

// The consumer's count of what it got, read by the poster's wait, on a line
// of its own: beside the consumer's id or the queue's lock on the stack, its
// every increment would cost the poster a miss on what it reads per post.
struct alignas(64) Received {
    std::atomic<int64_t> n{0};
    int64_t load() const { return n.load(); }
    Received& operator++()
    {
        ++n;
        return *this;
    }
};

// A task thread running RunBaseLoop with the given setup.
class LoopThread {
public:
    explicit LoopThread(std::function<void()> setup, uint32_t waitMs = 1000)
    {
        m_thread = std::thread([this, setup, waitMs] {
            RegMsgSink(kStop, [](auto&, auto&, auto&, auto&) { SetExitLoop(1); }, nullptr);
            setup();
            m_id = GetCurrentTaskID();
            RunBaseLoop({}, {}, waitMs);
        });
        while (!m_id.load())
            std::this_thread::yield();
    }
    ~LoopThread()
    {
        PostMsg(m_id.load(), kStop, nullptr);
        m_thread.join();
    }
    uint64_t id() const { return m_id; }

private:
    std::atomic<uint64_t> m_id{0};
    std::thread m_thread;
};

// Baseline: one consumer thread on a std::mutex + std::condition_variable queue.
class CvQueue {
public:
    explicit CvQueue(std::function<void(const std::shared_ptr<task_data_base>&)> handle)
        : m_handle(std::move(handle)), m_thread([this] { run(); })
    {
    }
    ~CvQueue()
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_stop = true;
        }
        m_cv.notify_one();
        m_thread.join();
    }
    void push(std::shared_ptr<task_data_base> p)
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_queue.push_back(std::move(p));
        }
        m_cv.notify_one();
    }
    // Optional periodic deadline checked by the consumer.
    void setTimer(std::chrono::milliseconds period, std::function<void(Clock::time_point due)> fire)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_period = period;
        m_due = Clock::now() + period;
        m_fire = std::move(fire);
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lk(m_lock);
        for (;;) {
            if (m_fire)
                m_cv.wait_until(lk, m_due, [this] { return m_stop || !m_queue.empty() || Clock::now() >= m_due; });
            else
                m_cv.wait(lk, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop)
                return;
            {
                std::deque<std::shared_ptr<task_data_base>> batch;
                batch.swap(m_queue);
                lk.unlock();
                for (auto& p : batch) {
                    m_handle(p);
                    p.reset();
                }
            }
            lk.lock();
            if (m_fire && Clock::now() >= m_due) {
                const auto due = m_due;
                m_due = Clock::now() + m_period;
                auto fire = m_fire;
                lk.unlock();
                fire(due);
                lk.lock();
            }
        }
    }

    std::function<void(const std::shared_ptr<task_data_base>&)> m_handle;
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::deque<std::shared_ptr<task_data_base>> m_queue;
    bool m_stop = false;
    std::chrono::milliseconds m_period{0};
    Clock::time_point m_due{};
    std::function<void(Clock::time_point)> m_fire;
    std::thread m_thread;
};

// The same queue doing what the pool must do per message: each entry carries
// the pool's fields (a millisecond stamp from the same coarse clock beside
// the command, sender and payload: 32 bytes), a post checks that the poster
// is still registered and the receiver's inbox open, and delivery looks up
// the command's sink (once per run of equal commands) and calls it with the
// sink's four arguments.
// Between two threads its entries go in a deque swapped for a fresh one, as
// the plain queue's do: a vector whose storage goes back and forth between
// the threads took 2-4 times as long per message, a weaker peer. One thread
// alone is faster with the vector (below).
struct PeerMessage {
    PeerMessage() : stamp(0), cmd(0) {}
    uint64_t sender = 0;
    uint64_t stamp : 48;
    uint64_t cmd : 16;
    task_data_ptr payload;
};
static_assert(sizeof(PeerMessage) == 32, "the pool's entry size");

// Hands a taken batch to its sinks as the pool's worker does: the sink looked
// up again only when the command changes, each payload dropped right after
// its sink.
template <class Batch>
void RunBatch(Batch& batch, const std::map<uint16_t, msg_sink_fn>& sinks, task_data_ptr& data)
{
    uint16_t seen = 0;
    const msg_sink_fn* fn = nullptr;
    for (PeerMessage& m : batch) {
        if (!fn || m.cmd != seen) {
            auto it = sinks.find(m.cmd);
            fn = it != sinks.end() ? &it->second : nullptr;
            seen = m.cmd;
        }
        if (fn && *fn)
            (*fn)(m.sender, m.cmd, m.payload, data);
        m.payload.reset();
    }
}

uint64_t CoarseMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

class CvTaskQueue {
public:
    CvTaskQueue() : m_thread([this] { run(); }) {}
    ~CvTaskQueue()
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_stop = true;
        }
        m_cv.notify_one();
        m_thread.join();
    }
    // Before any post.
    void sink(uint16_t cmd, msg_sink_fn fn) { m_sinks[cmd] = std::move(fn); }
    void push(uint64_t sender, uint16_t cmd, task_data_ptr payload)
    {
        if (!m_posterRegistered.load(std::memory_order_acquire))
            return;
        PeerMessage m;
        m.stamp = CoarseMs();
        m.sender = sender;
        m.cmd = cmd;
        m.payload = std::move(payload);
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (!m_open)
                return;
            m_queue.push_back(std::move(m));
        }
        m_cv.notify_one();
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lk(m_lock);
        for (;;) {
            m_cv.wait(lk, [this] { return m_stop || !m_queue.empty(); });
            if (m_stop)
                return;
            {
                std::deque<PeerMessage> batch;
                batch.swap(m_queue);
                lk.unlock();
                RunBatch(batch, m_sinks, m_data);
            }
            lk.lock();
        }
    }

    std::map<uint16_t, msg_sink_fn> m_sinks;
    task_data_ptr m_data;
    std::atomic<bool> m_posterRegistered{true};
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_open = true;
    std::deque<PeerMessage> m_queue;
    bool m_stop = false;
    std::thread m_thread;
};

void BM_PoolMessages(benchmark::State& state)
{
    Received received;
    LoopThread consumer([&] { RegMsgSink(kCount, [&](auto&, auto&, auto&, auto&) { ++received; }, nullptr); });
    auto payload = std::make_shared<Payload>();
    const uint64_t to = consumer.id();
    int64_t sent = 0;
    const double cpu0 = ProcessCpuNs();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            PostMsg(to, kCount, payload);
        sent += kBatch;
        while (received.load() < sent)
            std::this_thread::yield();
    }
    state.counters["cpu_ns_per_msg"] = sent ? (ProcessCpuNs() - cpu0) / static_cast<double>(sent) : 0;
    state.SetItemsProcessed(sent);
}
BENCHMARK(BM_PoolMessages)->UseRealTime()->Repetitions(9)->Unit(benchmark::kMillisecond);

void BM_CvQueueMessages(benchmark::State& state)
{
    Received received;
    CvQueue consumer([&](const std::shared_ptr<task_data_base>&) { ++received; });
    auto payload = std::make_shared<Payload>();
    int64_t sent = 0;
    const double cpu0 = ProcessCpuNs();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            consumer.push(payload);
        sent += kBatch;
        while (received.load() < sent)
            std::this_thread::yield();
    }
    state.counters["cpu_ns_per_msg"] = sent ? (ProcessCpuNs() - cpu0) / static_cast<double>(sent) : 0;
    state.SetItemsProcessed(sent);
}
BENCHMARK(BM_CvQueueMessages)->UseRealTime()->Repetitions(9)->Unit(benchmark::kMillisecond);

void BM_CvTaskQueueMessages(benchmark::State& state)
{
    Received received;
    CvTaskQueue consumer;
    consumer.sink(kCount, [&](auto&, auto&, auto&, auto&) { ++received; });
    auto payload = std::make_shared<Payload>();
    int64_t sent = 0;
    const double cpu0 = ProcessCpuNs();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            consumer.push(1, kCount, payload);
        sent += kBatch;
        while (received.load() < sent)
            std::this_thread::yield();
    }
    state.counters["cpu_ns_per_msg"] = sent ? (ProcessCpuNs() - cpu0) / static_cast<double>(sent) : 0;
    state.SetItemsProcessed(sent);
}
BENCHMARK(BM_CvTaskQueueMessages)->UseRealTime()->Repetitions(9)->Unit(benchmark::kMillisecond);

// The work per message without the scheduler: one thread posts a batch to
// itself and delivers it, against the same queue driven the same way. Steady
// on a loaded machine, where the two-thread figures above swing with it.
void BM_PoolMessagesOneThread(benchmark::State& state)
{
    int64_t received = 0;
    RegMsgSink(kCount, [&](auto&, auto&, auto&, auto&) { ++received; }, nullptr);
    const uint64_t self = GetCurrentTaskID();
    auto payload = std::make_shared<Payload>();
    int64_t sent = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            PostMsg(self, kCount, payload);
        sent += kBatch;
        int busy = 0;
        DispatchInternal(&busy);
    }
    UnregMsgSink(kCount);
    if (received != sent)
        state.SkipWithError("messages lost");
    state.SetItemsProcessed(sent);
}
BENCHMARK(BM_PoolMessagesOneThread)->Repetitions(9)->Unit(benchmark::kMillisecond);

void BM_CvQueueMessagesOneThread(benchmark::State& state)
{
    std::mutex lock;
    std::condition_variable cv;
    std::deque<std::shared_ptr<task_data_base>> queue;
    int64_t received = 0;
    const std::function<void(const std::shared_ptr<task_data_base>&)> handle =
        [&](const std::shared_ptr<task_data_base>&) { ++received; };
    auto payload = std::make_shared<Payload>();
    int64_t sent = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            {
                std::lock_guard<std::mutex> g(lock);
                queue.push_back(payload);
            }
            cv.notify_one();
        }
        sent += kBatch;
        std::deque<std::shared_ptr<task_data_base>> batch;
        {
            std::lock_guard<std::mutex> g(lock);
            batch.swap(queue);
        }
        for (auto& p : batch) {
            handle(p);
            p.reset();
        }
    }
    if (received != sent)
        state.SkipWithError("messages lost");
    state.SetItemsProcessed(sent);
}
BENCHMARK(BM_CvQueueMessagesOneThread)->Repetitions(9)->Unit(benchmark::kMillisecond);

// The same-work queue driven the same way by one thread: what the pool does
// per message, without a scheduler in the figure.
void BM_CvTaskQueueMessagesOneThread(benchmark::State& state)
{
    std::mutex lock;
    std::condition_variable cv;
    std::vector<PeerMessage> queue;
    std::vector<PeerMessage> batch;
    std::atomic<bool> posterRegistered{true};
    bool open = true;
    int64_t received = 0;
    std::map<uint16_t, msg_sink_fn> sinks;
    sinks[kCount] = [&](auto&, auto&, auto&, auto&) { ++received; };
    task_data_ptr sinkData;
    auto payload = std::make_shared<Payload>();
    int64_t sent = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            if (!posterRegistered.load(std::memory_order_acquire))
                continue;
            PeerMessage m;
            m.stamp = CoarseMs();
            m.sender = 1;
            m.cmd = kCount;
            m.payload = payload;
            {
                std::lock_guard<std::mutex> g(lock);
                if (!open)
                    continue;
                queue.push_back(std::move(m));
            }
            cv.notify_one();
        }
        sent += kBatch;
        {
            std::lock_guard<std::mutex> g(lock);
            batch.swap(queue);
        }
        RunBatch(batch, sinks, sinkData);
        batch.clear();
    }
    if (received != sent)
        state.SkipWithError("messages lost");
    state.SetItemsProcessed(sent);
}
BENCHMARK(BM_CvTaskQueueMessagesOneThread)->Repetitions(9)->Unit(benchmark::kMillisecond);

struct Lateness {
    std::mutex lock;
    double sumMs = 0;
    double maxMs = 0;
    int64_t ticks = 0;
    void add(double ms)
    {
        std::lock_guard<std::mutex> g(lock);
        sumMs += ms;
        maxMs = std::max(maxMs, ms);
        ++ticks;
    }
};

// A 10 ms timer on a task that also receives a steady stream of messages.
void BM_PoolTimerLatenessUnderLoad(benchmark::State& state)
{
    constexpr uint32_t kIntervalMs = 10;
    Lateness late;
    std::atomic<Clock::time_point> due{Clock::now()};
    CTaskTimerHelper* timer = nullptr;
    LoopThread consumer([&] {
        RegMsgSink(kCount, [](auto&, auto&, auto&, auto&) {}, nullptr);
        timer = new CTaskTimerHelper;
        // Lateness: how much longer than the interval a period took.
        timer->SetCallBack([&](const uint64_t&) {
            const auto now = Clock::now();
            late.add(std::chrono::duration<double, std::milli>(now - due.load()).count() - kIntervalMs);
            due = now;
        });
        due = Clock::now();
        timer->Start(kIntervalMs, 0, 0);
        RegMsgSink(kStop + 1, [&](auto&, auto&, auto&, auto&) { delete timer; }, nullptr);
    });
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        auto payload = std::make_shared<Payload>();
        while (!stop) {
            PostMsg(consumer.id(), kCount, payload);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    for (auto _ : state)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop = true;
    flood.join();
    PostMsg(consumer.id(), kStop + 1, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::lock_guard<std::mutex> g(late.lock);
    state.counters["ticks"] = static_cast<double>(late.ticks);
    state.counters["late_ms_avg"] = late.ticks ? late.sumMs / static_cast<double>(late.ticks) : -1;
    state.counters["late_ms_max"] = late.maxMs;
}
BENCHMARK(BM_PoolTimerLatenessUnderLoad)->UseRealTime()->Iterations(10)->Repetitions(5)->Unit(benchmark::kMillisecond);

void BM_CvQueueTimerLatenessUnderLoad(benchmark::State& state)
{
    Lateness late;
    Clock::time_point last = Clock::now();
    CvQueue consumer([](const std::shared_ptr<task_data_base>&) {});
    consumer.setTimer(std::chrono::milliseconds(10), [&](Clock::time_point) {
        const auto now = Clock::now();
        late.add(std::chrono::duration<double, std::milli>(now - last).count() - 10.0);
        last = now;
    });
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        auto payload = std::make_shared<Payload>();
        while (!stop) {
            consumer.push(payload);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    for (auto _ : state)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop = true;
    flood.join();
    std::lock_guard<std::mutex> g(late.lock);
    state.counters["ticks"] = static_cast<double>(late.ticks);
    state.counters["late_ms_avg"] = late.ticks ? late.sumMs / static_cast<double>(late.ticks) : -1;
    state.counters["late_ms_max"] = late.maxMs;
}
BENCHMARK(BM_CvQueueTimerLatenessUnderLoad)->UseRealTime()->Iterations(10)->Repetitions(5)->Unit(benchmark::kMillisecond);

// Prints, after the table, the pool's figures over the queue's: the median of
// each one's repetitions.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration)
                continue;
            const std::string name = r.run_name.function_name;
            m_values[name + " time"].push_back(r.GetAdjustedRealTime());
            const auto late = r.counters.find("late_ms_avg");
            if (late != r.counters.end())
                m_values[name + " late"].push_back(late->second.value);
            const auto cpu = r.counters.find("cpu_ns_per_msg");
            if (cpu != r.counters.end())
                m_values[name + " cpu"].push_back(cpu->second.value);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        ratio("pool / queue, time per message", "BM_PoolMessages time", "BM_CvQueueMessages time");
        ratio("pool / queue, process CPU per message", "BM_PoolMessages cpu", "BM_CvQueueMessages cpu");
        ratio("pool / queue carrying the pool's message, time per message", "BM_PoolMessages time",
              "BM_CvTaskQueueMessages time");
        ratio("pool / queue carrying the pool's message, process CPU per message", "BM_PoolMessages cpu",
              "BM_CvTaskQueueMessages cpu");
        // The bound the pool is held to: its CPU over the cheaper of the
        // two queues beside it in this run.
        strongest("pool / strongest simple peer, process CPU per message", "BM_PoolMessages cpu",
                  {"BM_CvQueueMessages cpu", "BM_CvTaskQueueMessages cpu"});
        ratio("pool / queue, one thread, time per message", "BM_PoolMessagesOneThread time",
              "BM_CvQueueMessagesOneThread time");
        ratio("pool / queue carrying the pool's message, one thread, time per message",
              "BM_PoolMessagesOneThread time", "BM_CvTaskQueueMessagesOneThread time");
        ratio("pool / queue, mean timer lateness", "BM_PoolTimerLatenessUnderLoad late",
              "BM_CvQueueTimerLatenessUnderLoad late");
    }

private:
    double median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    void ratio(const char* what, const std::string& ours, const std::string& peer)
    {
        auto a = m_values.find(ours), b = m_values.find(peer);
        if (a == m_values.end() || b == m_values.end())
            return;
        const double x = median(a->second), y = median(b->second);
        std::printf("ratio %s: %.2f (%.4g / %.4g, medians of %zu and %zu runs)\n", what, y > 0 ? x / y : 0.0, x, y,
                    a->second.size(), b->second.size());
    }
    void strongest(const char* what, const std::string& ours, const std::vector<std::string>& peers)
    {
        auto a = m_values.find(ours);
        if (a == m_values.end())
            return;
        std::string best;
        double y = 0;
        for (const std::string& peer : peers) {
            auto b = m_values.find(peer);
            if (b == m_values.end())
                continue;
            const double m = median(b->second);
            if (best.empty() || m < y) {
                best = peer;
                y = m;
            }
        }
        if (best.empty())
            return;
        const double x = median(a->second);
        std::printf("ratio %s: %.2f (%.4g / %.4g, %s)\n", what, y > 0 ? x / y : 0.0, x, y,
                    best.substr(0, best.find(' ')).c_str());
    }
    std::map<std::string, std::vector<double>> m_values;
};

} // namespace

int main(int argc, char** argv)
{
    // Repetitions interleaved unless told otherwise: a shared machine's load
    // then falls on both alike.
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
