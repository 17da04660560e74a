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
    // Tests not begun are dropped; one under way ends within its time-out.
    ~ReachProbe();
    ReachProbe(const ReachProbe&) = delete;
    ReachProbe& operator=(const ReachProbe&) = delete;

    // `target` is "host" or "host:port" (an IPv6 address in brackets).
    void Start(uint32_t id, const std::string& target, int timeoutMs);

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
    std::thread m_thread; // started with the first test
};

} // namespace kortc
