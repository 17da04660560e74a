#pragma once
// The network check's reachability tests, one after another on a thread of
// their own. Only the cloud the client uses (its address and port, over TLS
// when it serves TLS, its certificate checked) and loopback addresses are
// ever contacted: any other host counts as not reached.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kortc {

class ReachProbe final {
public:
    // Each test's outcome, on the probe's thread.
    using Done = std::function<void(uint32_t id, const std::string& target, bool reached, int costMs)>;
    explicit ReachProbe(Done done);
    // As Stop.
    ~ReachProbe();
    ReachProbe(const ReachProbe&) = delete;
    ReachProbe& operator=(const ReachProbe&) = delete;

    // Queues a test of `target`, "host" or "host:port" (an IPv6 address in
    // brackets), within `timeoutMs` (none given: ten seconds); answers its
    // id, counted from 1. After Stop an id is still given, the test never runs.
    uint32_t Start(const std::string& target, int timeoutMs);
    // Tests not begun are dropped; returns once one under way has ended
    // (within its time-out) and the thread with it.
    void Stop();

    // One test, on the caller's thread.
    static bool Reach(const std::string& target, int timeoutMs);

private:
    struct Test {
        uint32_t id;
        std::string target;
        int timeoutMs;
    };
    void run();

    Done m_done;
    std::mutex m_mu;
    std::condition_variable m_cv;
    std::deque<Test> m_tests;
    bool m_stopping = false;
    uint32_t m_lastId = 0;
    std::mutex m_stopMu; // one Stop at a time joins the thread
    std::thread m_thread; // started with the first test, under m_mu
};

} // namespace kortc
