// The rules that hold back guessers and not owners, and the cap on password
// hashes at once, on a clock of the test's own.

#include "accountguards.h"

#include "testsupport/fakeclock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using localcloud::AttemptLimit;
using localcloud::GuessLimit;
using localcloud::HashGate;

namespace {

// A pair: 3 free tries, then 1 s doubling; the subject as a whole: 4 free
// failures, then 10 s doubling.
GuessLimit Limit(km::test::FakeClock& clock)
{
    return GuessLimit({3, 1000, 60000, 3600000}, {4, 10000, 60000, 3600000},
                      [&clock] { return static_cast<long long>(clock.now()); });
}

// Wrong tries from the address until it is held back; how many were made.
int GuessUntilRefused(GuessLimit& limit, const std::string& subject, const std::string& address)
{
    int made = 0;
    for (int i = 0; i < 20 && limit.take(subject, address); ++i) {
        limit.wrong(subject, address);
        ++made;
    }
    return made;
}

TEST(GuessLimit, AGuesserIsHeldBackAndAnAddressWithoutFailuresIsNot)
{
    km::test::FakeClock clock(0);
    GuessLimit limit = Limit(clock);
    // Two guessing addresses: a makes its 3 free tries; b's first failure
    // is the account's 4th, and from then on the account waits.
    EXPECT_EQ(GuessUntilRefused(limit, "account:1", "addr:a"), 3);
    EXPECT_EQ(GuessUntilRefused(limit, "account:1", "addr:b"), 1);
    clock.advance(1000);
    EXPECT_FALSE(limit.take("account:1", "addr:a")) << "a's own wait is over, the account's is not";
    // The owner's address never failed: its right tries pass, one after another.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(limit.take("account:1", "addr:owner")) << i;
        limit.right("account:1", "addr:owner");
    }
    // Another account is untouched by the guesser of the first.
    EXPECT_TRUE(limit.take("account:2", "addr:a"));
}

TEST(GuessLimit, WhileTheSubjectWaitsAnAddressThatFailedOnItWaitsAndANewOneHasOneTry)
{
    struct Row {
        const char* what;
        long long afterMs; // from the last failure
        bool failedBefore; // the address failed on the subject once
        bool mayTry;
    };
    const Row rows[] = {
        {"a new address at once", 0, false, true},
        {"an address that failed, at once", 0, true, false},
        {"an address that failed, after the subject's wait", 10001, true, true},
    };
    for (const Row& r : rows) {
        km::test::FakeClock clock(0);
        GuessLimit limit = Limit(clock);
        // Four addresses fail once each: the subject waits 10 s from the last.
        for (const char* a : {"addr:1", "addr:2", "addr:3", "addr:4"}) {
            ASSERT_TRUE(limit.take("meeting:9", a)) << r.what;
            limit.wrong("meeting:9", a);
        }
        clock.advance(static_cast<uint64_t>(r.afterMs));
        EXPECT_EQ(limit.take("meeting:9", r.failedBefore ? "addr:4" : "addr:5"), r.mayTry) << r.what;
    }
    // A new address that used its one try wrongly waits like the others.
    km::test::FakeClock clock(0);
    GuessLimit limit = Limit(clock);
    for (const char* a : {"addr:1", "addr:2", "addr:3", "addr:4"}) {
        ASSERT_TRUE(limit.take("meeting:9", a));
        limit.wrong("meeting:9", a);
    }
    ASSERT_TRUE(limit.take("meeting:9", "addr:5"));
    limit.wrong("meeting:9", "addr:5");
    EXPECT_FALSE(limit.take("meeting:9", "addr:5"));
}

TEST(HashGate, HashesBeyondTheCapWaitInABoundedLineAndBeyondItAreRefused)
{
    HashGate gate(2, 1);
    auto first = std::make_unique<HashGate::Slot>(gate, 0);
    HashGate::Slot second(gate, 0);
    ASSERT_TRUE(first->ok() && second.ok());
    EXPECT_FALSE(HashGate::Slot(gate, 0).ok()) << "no slot and no wait: refused";
    // Two more at once with room for one in line: one is refused while the
    // other still waits, and the one in line takes the slot that comes free.
    std::atomic<int> refused{0};
    std::atomic<int> served{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 2; ++i)
        callers.emplace_back([&] {
            HashGate::Slot slot(gate, 30000);
            ++(slot.ok() ? served : refused);
        });
    EXPECT_TRUE(km::test::waitUntil([&] { return refused.load() == 1; }, std::chrono::seconds(20)))
        << "both were let into the line";
    EXPECT_EQ(served.load(), 0) << "nothing came free yet";
    first.reset();
    for (auto& t : callers)
        t.join();
    EXPECT_EQ(served.load(), 1);
    EXPECT_EQ(refused.load(), 1);
}

} // namespace
