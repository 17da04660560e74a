// The gate before the road's owner: closed, it lets no call through; its
// closing waits for calls under way on other threads, never for the one
// closing it from inside a call.

#include "callbackgate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <future>
#include <thread>

using namespace kortc::road;
using namespace std::chrono_literals;

namespace {

// Waits (polling) until `done` holds, at most ten seconds.
template <typename F>
bool Eventually(F done)
{
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Runs `body` on a thread of its own and tells whether it ended in time; a
// deadlock ends the program (its thread would outlive what it refers to).
bool EndsOnItsOwnThread(std::function<void()> body)
{
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> f = ended->get_future();
    std::thread([body = std::move(body), ended] {
        body();
        ended->set_value();
    }).detach();
    if (f.wait_for(10s) == std::future_status::ready)
        return true;
    std::fprintf(stderr, "deadlocked\n");
    std::abort();
}

// A lambda through the gate, as the road wraps its owner's callbacks.
template <typename F>
auto Through(const std::shared_ptr<CallbackGate>& gate, F f)
{
    return Gated(gate, std::function(std::move(f)));
}

TEST(CallbackGate, PassesCallsUntilClosedAndNoneAfter)
{
    auto gate = std::make_shared<CallbackGate>();
    int calls = 0, sum = 0;
    auto add = Through(gate, [&](int v) {
        ++calls;
        sum += v;
    });
    add(2);
    add(3);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(sum, 5);
    gate->Close();
    add(7);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(sum, 5);
    EXPECT_FALSE(Gated(gate, std::function<void(int)>())) << "an empty callback stays empty";
}

TEST(CallbackGate, CloseWaitsForACallUnderWayOnAnotherThread)
{
    auto gate = std::make_shared<CallbackGate>();
    std::atomic<bool> inside{false}, release{false}, closeReturned{false}, sawCloseReturn{false};
    auto slow = Through(gate, [&] {
        inside = true;
        while (!release)
            std::this_thread::sleep_for(1ms);
        sawCloseReturn = closeReturned.load();
    });
    std::thread caller([&] { slow(); });
    ASSERT_TRUE(Eventually([&] { return inside.load(); }));
    std::thread closer([&] {
        gate->Close();
        closeReturned = true;
    });
    // Once closed, a new call is refused; the one inside still runs.
    int probes = 0;
    auto probe = Through(gate, [&] { ++probes; });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(closeReturned.load()) << "Close returned while a call was under way";
    release = true;
    caller.join();
    closer.join();
    EXPECT_FALSE(sawCloseReturn.load());
    EXPECT_TRUE(closeReturned.load());
    probe();
    EXPECT_EQ(probes, 0);
}

TEST(CallbackGate, ACallThatClosesTheGateIsNotWaitedFor)
{
    auto gate = std::make_shared<CallbackGate>();
    std::atomic<int> calls{0};
    std::function<void(int)> nested;
    // Nested twice on one thread, the innermost closes.
    nested = Through(gate, [&](int depth) {
        ++calls;
        if (depth < 2)
            nested(depth + 1);
        else
            gate->Close();
    });
    EXPECT_TRUE(EndsOnItsOwnThread([&] { nested(0); })) << "Close waited for its own thread's calls";
    EXPECT_EQ(calls.load(), 3);
    nested(0);
    EXPECT_EQ(calls.load(), 3);
}

TEST(CallbackGate, ClosingFromInsideStillWaitsForOtherThreads)
{
    auto gate = std::make_shared<CallbackGate>();
    std::atomic<bool> otherInside{false}, release{false}, closeReturned{false};
    auto other = Through(gate, [&] {
        otherInside = true;
        while (!release)
            std::this_thread::sleep_for(1ms);
    });
    auto stopper = Through(gate, [&] {
        gate->Close();
        closeReturned = true;
    });
    std::thread a([&] { other(); });
    ASSERT_TRUE(Eventually([&] { return otherInside.load(); }));
    std::thread b([&] { stopper(); });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(closeReturned.load()) << "Close did not wait for the other thread's call";
    release = true;
    a.join();
    b.join();
    EXPECT_TRUE(closeReturned.load());
}

// A thread inside one road's callback that stops another road waits for
// that other road's calls: only calls through the gate being closed count
// as its own.
TEST(CallbackGate, ACallThroughAnotherGateDoesNotCountAsOwn)
{
    auto first = std::make_shared<CallbackGate>();
    auto second = std::make_shared<CallbackGate>();
    std::atomic<bool> inside{false}, release{false}, closeReturned{false};
    auto busy = Through(second, [&] {
        inside = true;
        while (!release)
            std::this_thread::sleep_for(1ms);
    });
    auto closesSecond = Through(first, [&] {
        second->Close();
        closeReturned = true;
    });
    std::thread a([&] { busy(); });
    ASSERT_TRUE(Eventually([&] { return inside.load(); }));
    std::thread b([&] { closesSecond(); });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(closeReturned.load()) << "a call through the first gate was taken for one through the second";
    release = true;
    a.join();
    b.join();
    EXPECT_TRUE(closeReturned.load());
}

} // namespace
