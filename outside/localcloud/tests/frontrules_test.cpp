// The front's rules on their own: a request's whole deadline, the
// connection shares, the budgets of bodies and the value budget of a parse.

#include "cloudnet.h"

#include "wire/jsonread.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <string>
#include <thread>

namespace {

using localcloud::BodyBudget;
using localcloud::ConnectionGate;
using localcloud::DeadlineRule;

TEST(DeadlineRule, TheWholeRequestHasTheHeadersTimeAndItsBodysAtTheFloorRate)
{
    const DeadlineRule rule; // 10 s, 64 KiB/s
    struct Row {
        long long bytes;
        long long dueMs;
    } rows[] = {
        {0, 10000},
        {-1, 10000},
        {100, 10001},
        {64 << 10, 11000},
        {(64 << 10) + (32 << 10), 11500},
        {64LL << 20, 10000 + 1024 * 1000},
        {LLONG_MAX, 24LL * 3600 * 1000}, // no announced length buys more than a day
    };
    for (const Row& r : rows)
        EXPECT_EQ(rule.dueMs(r.bytes), r.dueMs) << r.bytes;
    const DeadlineRule slow{500, 1000};
    EXPECT_EQ(slow.dueMs(2500), 3000);
}

// A connected pair: the gate watches one end, the test sees the other.
struct Pair {
    int fds[2] = {-1, -1};
    Pair() { ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds); }
    ~Pair()
    {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    // Whether the gate has shut the watched end (its peer then reads the end).
    bool shutWithin(int ms) const
    {
        pollfd p{fds[1], POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0)
            return false;
        char c;
        return ::recv(fds[1], &c, 1, MSG_DONTWAIT) == 0;
    }
};

TEST(DeadlineRule, AGateCutsARequestAtItsWholeDeadlineAndALoginOnlyUntilItIsMet)
{
    ConnectionGate gate(16, DeadlineRule{200, 1024});
    struct Row {
        const char* name;
        long long body;     // announced after the header (-1: none announced)
        bool login;         // a login deadline of 300 ms instead, met at once
        bool shutEarly;     // shut within the first 1.5 s
    } rows[] = {
        {"a header alone", -1, false, true},
        {"a body of 8 KiB: 200 ms and 8 s", 8192, false, false},
        {"a small body: 200 ms and 50 ms", 50, false, true},
        {"a login met in time", -1, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Pair pair;
        ASSERT_GE(pair.fds[0], 0);
        if (r.login) {
            const unsigned long long serial = gate.armFor(pair.fds[0], 300);
            gate.disarmSerial(pair.fds[0], serial + 1); // another connection's: lifts nothing
            gate.disarmSerial(pair.fds[0], serial);
        } else {
            gate.armHeader(pair.fds[0]);
            if (r.body >= 0)
                gate.expectBody(pair.fds[0], r.body);
        }
        EXPECT_EQ(pair.shutWithin(1500), r.shutEarly);
        gate.disarmHeader(pair.fds[0]);
    }
    // A login not met is cut.
    Pair pair;
    gate.armFor(pair.fds[0], 100);
    EXPECT_TRUE(pair.shutWithin(10000));
}

TEST(ConnectionGate, EveryAddressHasAShareLoopbackAndEachIpv6NetworkToo)
{
    struct Row {
        const char* name;
        std::vector<const char*> peers; // entered in turn, round and round
        bool loopback;
        int admitted;
    } rows[] = {
        {"an IPv4 address", {"10.1.0.2"}, false, ConnectionGate::kMaxPerPeer},
        {"loopback", {"127.0.0.1"}, true, ConnectionGate::kMaxPerLoopback},
        {"one IPv6 /64 from many addresses", {"2001:db8:1:2::1", "2001:db8:1:2::2", "2001:db8:1:2:ffff::9"}, false,
         ConnectionGate::kMaxPerPeer},
        {"a mapped IPv4 address alone", {"::ffff:10.1.0.9"}, false, ConnectionGate::kMaxPerPeer},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ConnectionGate gate(3000);
        int admitted = 0;
        std::string why;
        for (int i = 0; i < 2 * ConnectionGate::kMaxPerLoopback; ++i)
            admitted += gate.enter(r.peers[static_cast<size_t>(i) % r.peers.size()], r.loopback, &why) ? 1 : 0;
        EXPECT_EQ(admitted, r.admitted);
        EXPECT_EQ(why, "too many connections from this address");
        // Another /64 and another address are not counted with them.
        EXPECT_TRUE(gate.enter("2001:db8:1:3::1", false, nullptr));
        EXPECT_TRUE(gate.enter("10.1.0.77", false, nullptr));
    }
    // A small total: no peer holds more than a quarter (loopback a half).
    ConnectionGate small(40);
    EXPECT_EQ(small.perPeerCap(false), 10);
    EXPECT_EQ(small.perPeerCap(true), 20);
}

TEST(ConnectionGate, PastThreeQuartersOfTheTotalOnlyPeersHoldingFewGetIn)
{
    ConnectionGate gate(1000);
    // Heavy peers fill three quarters.
    int heavy = 0;
    for (int p = 0; heavy < 750; ++p)
        for (int i = 0; i < 150 && heavy < 750; ++i)
            heavy += gate.enter("10.2.0." + std::to_string(p), false, nullptr) ? 1 : 0;
    std::string why;
    EXPECT_FALSE(gate.enter("10.2.0.0", false, &why)) << "a peer holding 150 got one more";
    EXPECT_EQ(why, "too many connections from this address");
    // A newcomer still gets its few, and no more.
    int light = 0;
    for (int i = 0; i < 40; ++i)
        light += gate.enter("10.3.0.1", false, nullptr) ? 1 : 0;
    EXPECT_EQ(light, ConnectionGate::kLightPeer);
    // The total still bounds everybody.
    for (int p = 0; gate.total() < 1000 && p < 1000; ++p)
        gate.enter("10.4." + std::to_string(p / 250) + "." + std::to_string(p % 250), false, nullptr);
    EXPECT_EQ(gate.total(), 1000);
    EXPECT_FALSE(gate.enter("10.5.0.1", false, &why));
    EXPECT_EQ(why, "too many connections");
    // One that leaves makes room again.
    gate.leave("10.3.0.1");
    EXPECT_TRUE(gate.enter("10.3.0.1", false, nullptr));
}

TEST(BodyBudget, APeerTakesItsShareAndTheReserveStaysForPeersHoldingLittle)
{
    // 100 in all, 60 per peer, the last 20 for peers holding 10 at most.
    BodyBudget budget({100, 60, 20, 10}, std::chrono::milliseconds(0));
    struct Step {
        const char* peer;
        int bytes; // > 0 take, < 0 give
        bool ok;
    } steps[] = {
        {"a", 60, true},  {"a", 1, false}, // a's share is full
        {"b", 20, true},  {"b", 1, false}, // 81 would be inside the reserve for one holding 21
        {"c", 10, true},  {"c", 1, false}, // c holds little: into the reserve, up to 10
        {"d", 10, true},  {"e", 1, false}, // the whole budget is taken
        {"a", -60, true}, {"e", 1, true},  {"b", 30, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.peer) + " " + std::to_string(s.bytes));
        if (s.bytes < 0)
            budget.give(s.peer, static_cast<size_t>(-s.bytes));
        else
            EXPECT_EQ(budget.take(s.peer, static_cast<size_t>(s.bytes)), s.ok);
    }
    EXPECT_EQ(budget.used(), 20u + 30u + 10u + 10u + 1u);
}

TEST(BodyBudget, AWaitingShareIsTakenOnceAnotherGivesBack)
{
    BodyBudget budget({10, 10, 0, 0}, std::chrono::milliseconds(20000));
    ASSERT_TRUE(budget.take("a", 10));
    std::thread giver([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        budget.give("a", 10);
    });
    EXPECT_TRUE(budget.take("b", 5));
    giver.join();
}

TEST(BodyBudget, BodiesGrowingAtOnceNeverAllWaitOnlyTheOldestDoes)
{
    // Two bodies each holding part of a full budget: the younger yields at
    // once instead of both waiting out their time.
    BodyBudget budget({10, 10, 0, 0}, std::chrono::milliseconds(20000));
    const auto older = budget.ticket();
    const auto younger = budget.ticket();
    ASSERT_TRUE(budget.take("p", 6, older));
    ASSERT_TRUE(budget.take("p", 4, younger));
    std::atomic<bool> olderGot{false};
    std::thread oldest([&] { olderGot = budget.take("p", 3, older); });
    // Whichever asks first, the younger is refused once the older asks too,
    // long before its own 20 s wait would end.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(budget.take("p", 1, younger));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    budget.give("p", 4); // what the refused younger body held
    oldest.join();
    EXPECT_TRUE(olderGot);
    EXPECT_EQ(budget.used(), 9u);
}

TEST(JsonValueBudget, ValuesAreCountedOutsideStringsAndABudgetRefusesMore)
{
    namespace jr = localcloud::jsonread;
    struct Row {
        const char* text;
        size_t values;
    } rows[] = {
        {"0", 1},
        {"[0,0,0]", 4}, // the array and its three
        {"{\"a\":1,\"b\":[2]}", 5},
        {"[\"a,b:[c\",1]", 3},
        {"[\"\\\"\",1]", 3}, // an escaped quote does not end the string
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        const std::string text = r.text;
        EXPECT_EQ(jr::CountValues(text.data(), text.data() + text.size()), r.values);
        Json::Value out;
        EXPECT_TRUE(jr::Parse(text, out, 1 << 20, jr::kMaxDepth, r.values));
        EXPECT_FALSE(jr::Parse(text, out, 1 << 20, jr::kMaxDepth, r.values - 1) && r.values > 1);
    }
    // Counting stops soon after the budget, whatever the text's length.
    std::string zeros = "[0";
    for (int i = 0; i < 100000; ++i)
        zeros += ",0";
    zeros += "]";
    EXPECT_EQ(jr::CountValues(zeros.data(), zeros.data() + zeros.size(), 10), 11u);
}

} // namespace
