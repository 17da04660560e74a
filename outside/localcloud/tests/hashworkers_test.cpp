// Costly work on the hash threads: it runs there, never more of it at once
// than the threads, and hands its result back, a failure as false.

#include "hashworkers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(HashWorkers, WorkRunsOnTheirThreadsAFewAtOnceAndHandsItsResultBack)
{
    const std::thread::id callerThread = std::this_thread::get_id();
    struct Case {
        const char* what;
        bool result;
        bool throws;
    };
    const Case cases[] = {{"succeeds", true, false}, {"fails", false, false}, {"throws", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::thread::id ranOn;
        const bool got = localcloud::RunOnHashWorkers([&] {
            ranOn = std::this_thread::get_id();
            if (c.throws)
                throw std::runtime_error("refused");
            return c.result;
        });
        EXPECT_EQ(got, c.result && !c.throws);
        EXPECT_NE(ranOn, callerThread) << "the work ran on the caller's thread";
    }
    // Many callers at once: the work queues, never more at once than the threads.
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 16; ++i)
        callers.emplace_back([&] {
            localcloud::RunOnHashWorkers([&] {
                const int now = ++running;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                --running;
                return true;
            });
        });
    for (auto& t : callers)
        t.join();
    EXPECT_GE(most.load(), 1);
    EXPECT_LE(most.load(), localcloud::HashWorkerCount()) << "more hashes ran at once than the hash threads";
}

} // namespace
