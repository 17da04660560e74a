/*
 * Exercises the Windows-style synchronisation calls on unnamed, in-process objects: critical
 * sections, events, mutexes, semaphores, thread handles and the Interlocked functions. Most checks
 * read an object's state through a wait with a zero or short timeout, and such a wait is not
 * neutral: success consumes an auto-reset event or a semaphore count and adds a level of mutex
 * ownership. The order of the lines within a test therefore matters. Ownership checks run on a
 * short-lived second thread, because the owning thread would simply be let in again.
 */
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs); // same thread again: no deadlock
    // Starts at -1, neither TRUE nor FALSE, so a probe that stored nothing cannot pass for an
    // answer.
    std::atomic<int> otherGot{-1};
    std::thread([&] { otherGot = TryEnterCriticalSection(&cs); }).join();
    EXPECT_EQ(otherGot, FALSE);
    LeaveCriticalSection(&cs);
    std::thread([&] { otherGot = TryEnterCriticalSection(&cs); }).join();
    EXPECT_EQ(otherGot, FALSE); // still held once
    LeaveCriticalSection(&cs);
    std::thread([&] {
        otherGot = TryEnterCriticalSection(&cs);
        // Ownership belongs to the thread that got it, so the probe must leave before it ends;
        // otherwise the contention loop below would block for good.
        if (otherGot)
            LeaveCriticalSection(&cs);
    }).join();
    EXPECT_EQ(otherGot, TRUE);

    // Counting under contention loses nothing.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                EnterCriticalSection(&cs);
                // A plain long, protected by nothing but the critical section. Overlapping
                // increments would lose updates and leave the total below 4 * 10000 = 40000.
                ++counter;
                LeaveCriticalSection(&cs);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 40000);
    DeleteCriticalSection(&cs);
}

// `n` threads, each waiting up to 30 s on `e` and counting in `released` a wait that succeeded.
std::vector<std::thread> Waiters(HANDLE e, int n, std::atomic<int>& released)
{
    std::vector<std::thread> waiters;
    for (int i = 0; i < n; ++i)
        waiters.emplace_back([e, &released] {
            if (WaitForSingleObject(e, 30000) == WAIT_OBJECT_0)
                ++released;
        });
    return waiters;
}

TEST(Event, AutoResetReleasesOneWaitManualResetStaysSet)
{
    HANDLE autoEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE manualEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(autoEvent, nullptr);
    ASSERT_NE(manualEvent, nullptr);

    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);
    // Zero polls the state; 20 ms takes the path that really blocks and then gives up.
    EXPECT_EQ(WaitForSingleObject(autoEvent, 20), WAIT_TIMEOUT);
    SetEvent(autoEvent);
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT); // consumed

    SetEvent(manualEvent);
    EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_OBJECT_0); // still set
    ResetEvent(manualEvent);
    EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_TIMEOUT);

    EXPECT_TRUE(CloseHandle(autoEvent));
    EXPECT_TRUE(CloseHandle(manualEvent));
    // The handle's old value is used after closing on purpose. No handle is created in between, so
    // that value cannot have come to name a new object.
    EXPECT_FALSE(CloseHandle(autoEvent));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(SetEvent(autoEvent));
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_FAILED);
}

TEST(Event, SetFromAnotherThreadWakesTimedWait)
{
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        SetEvent(e);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(e, 60000), WAIT_OBJECT_0);
    // The bound lies well under the 60 s limit, so a wait that notices the signal late fails here
    // even though its result is right.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    setter.join();

    // Many waiters on an auto-reset event: each SetEvent releases exactly one.
    std::atomic<int> released{0};
    // The timed wait above consumed the signal, so the three threads begin with the event reset.
    std::vector<std::thread> waiters = Waiters(e, 3, released);
    for (int i = 1; i <= 3; ++i) {
        SetEvent(e);
        // The next SetEvent must come after this release is counted. An auto-reset event holds a
        // single signal, so two sets with no wait between them would merge and leave one thread
        // waiting for its 30 s limit.
        ASSERT_TRUE([&] {
            for (int spin = 0; spin < 10000 && released < i; ++spin)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return released == i;
        }());
    }
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(released, 3);
    CloseHandle(e);
}

TEST(Event, PulseReleasesTheWaitersAndLeavesItReset)
{
    // Pulsed until both waiters, once they wait, have been let through: a
    // pulse lets through threads waiting at that moment (every one for a
    // manual-reset event), even one that only runs after the event is reset
    // again. A pulse with nobody waiting is lost.
    for (const BOOL manual : {TRUE, FALSE}) {
        SCOPED_TRACE(manual ? "manual reset" : "auto reset");
        HANDLE e = CreateEventW(nullptr, manual, FALSE, nullptr);
        std::atomic<int> woke{0};
        std::vector<std::thread> waiters = Waiters(e, 2, woke);
        // An auto-reset event needs at least two pulses here, one for each waiter. The loop gives
        // up after 3000 rounds of at least 2 ms, about 6 s, and the joins then last until the
        // waits themselves run out.
        for (int i = 0; i < 3000 && woke < 2; ++i) {
            PulseEvent(e);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (auto& t : waiters)
            t.join();
        EXPECT_EQ(woke, 2);
        // Neither the pulses that released threads nor the extra one below, sent with nobody
        // waiting, may leave a signal behind for a later wait.
        EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
        EXPECT_TRUE(PulseEvent(e));
        EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
        CloseHandle(e);
    }
}

TEST(WaitMultiple, AnyReturnsLowestSignalledAllTakesTogether)
{
    HANDLE a = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE b = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE c = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE all[] = {a, b, c};
    // The event with the higher index is set first, so the result 1 below comes from the position
    // in the array and not from the order of setting. That wait resets b, and the next one finds
    // c.
    SetEvent(c);
    SetEvent(b);
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 2);
    // Wait-all must not consume b while a is unset.
    SetEvent(b);
    EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 10), WAIT_TIMEOUT);
    // Proves that b kept its signal through the failed wait-all. This wait takes it, which is why
    // b is set again below.
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
    SetEvent(a);
    SetEvent(b);
    // A satisfied wait-all resets both auto-reset events in one step, while c, a manual-reset
    // event, stays set.
    EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForMultipleObjects(0, all, FALSE, 0), WAIT_FAILED);
    for (HANDLE h : all)
        CloseHandle(h);
}

TEST(Mutex, RecursiveOwnershipAndNotOwnerRelease)
{
    // Created already owned by this thread, so the count starts at 1.
    HANDLE m = CreateMutexW(nullptr, TRUE, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0); // count 2
    // Both results start as the opposite of what is expected, so a thread that failed to store
    // them would be noticed.
    DWORD otherWait = 0;
    BOOL otherRelease = TRUE;
    std::thread([&] {
        otherWait = WaitForSingleObject(m, 10);
        otherRelease = ReleaseMutex(m);
    }).join();
    EXPECT_EQ(otherWait, WAIT_TIMEOUT);
    EXPECT_FALSE(otherRelease);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(ReleaseMutex(m));
    // Two acquisitions allow two releases; the third finds the mutex unowned and is refused.
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    std::thread([&] {
        otherWait = WaitForSingleObject(m, 1000);
        // Released before the thread ends, since a thread that ends as owner abandons the mutex.
        ReleaseMutex(m);
    }).join();
    EXPECT_EQ(otherWait, WAIT_OBJECT_0);
    CloseHandle(m);
}

TEST(Semaphore, CountsAndRefusesOverRelease)
{
    HANDLE s = CreateSemaphoreW(nullptr, 1, 2, nullptr);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
    LONG previous = -1;
    EXPECT_TRUE(ReleaseSemaphore(s, 2, &previous));
    EXPECT_EQ(previous, 0);
    // The count is already at its maximum of 2, so one more is refused and nothing is added: the
    // two waits below succeed and the third times out.
    EXPECT_FALSE(ReleaseSemaphore(s, 1, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
    EXPECT_EQ(CreateSemaphoreW(nullptr, 3, 2, nullptr), nullptr);
    CloseHandle(s);
}

DWORD WINAPI addOne(LPVOID p)
{
    auto* v = static_cast<std::atomic<int>*>(p);
    // The exit code carries the new value plus 100: starting from 0, a single run gives 101, so a
    // second run or a lost argument would show.
    return static_cast<DWORD>(++*v + 100);
}

unsigned __stdcall returnSeven(void*) { return 7; }

TEST(Thread, HandleIsWaitableAndKeepsExitCode)
{
    std::atomic<int> value{0};
    DWORD tid = 0;
    HANDLE t = CreateThread(nullptr, 0, addOne, &value, CREATE_SUSPENDED, &tid);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(tid, 0u);
    EXPECT_NE(tid, GetCurrentThreadId());
    // The handle stays unsignalled while the thread has not ended, and a suspended thread has not
    // even begun.
    EXPECT_EQ(WaitForSingleObject(t, 20), WAIT_TIMEOUT);
    EXPECT_EQ(value, 0); // still suspended
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    // Returns the suspend count before the call: 1 means that this call let the thread start.
    EXPECT_EQ(ResumeThread(t), 1u);
    EXPECT_EQ(WaitForSingleObject(t, 30000), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 101u);
    CloseHandle(t);

    unsigned crtTid = 0;
    // The CRT form gives its handle as an integer, with 0 for failure, hence the casts below.
    const uintptr_t h = _beginthreadex(nullptr, 0, returnSeven, nullptr, 0, &crtTid);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(h), 30000), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(reinterpret_cast<HANDLE>(h), &code));
    EXPECT_EQ(code, 7u);
    CloseHandle(reinterpret_cast<HANDLE>(h));
}

TEST(Interlocked, ReturnValuesFollowWindows)
{
    // Increment and decrement return the new value; the exchange calls return the old one. The
    // value runs 5, 6, 5, 9, 11, and the compare with 0 fails and leaves 11.
    volatile LONG v = 5;
    EXPECT_EQ(InterlockedIncrement(&v), 6);
    EXPECT_EQ(InterlockedDecrement(&v), 5);
    EXPECT_EQ(InterlockedExchange(&v, 9), 5);
    EXPECT_EQ(InterlockedExchangeAdd(&v, 2), 9);
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 0), 11); // no swap
    EXPECT_EQ(v, 11);
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 11), 11);
    EXPECT_EQ(v, 1);
    // Beyond 32 bits, so an operation that cut the value down would be seen.
    volatile LONGLONG w = 1LL << 40;
    EXPECT_EQ(InterlockedIncrement64(&w), (1LL << 40) + 1);
    int a = 0, b = 0;
    PVOID volatile p = &a;
    EXPECT_EQ(InterlockedCompareExchangePointer(&p, &b, &a), &a);
    EXPECT_EQ(p, &b);
}

} // namespace
