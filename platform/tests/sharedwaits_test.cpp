// Waits on objects of other processes, alone or beside local ones: they
// sleep until something changes (no polling), and every kind of change,
// from this process or another, ends them.

#include "platform/named.h"
#include "platform/sync.h"
#include "platform/text.h"

#include "testsupport/childprocess.h"
#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::string childPath() { return km::test::binDir() + "/km_platform_child"; }

std::wstring uniqueName(const std::string& base)
{
    return platform::Utf8ToWide(base + "-" + std::to_string(getpid()));
}

// The calling thread's voluntary context switches so far: each sleep that
// ended is one.
long VoluntarySwitches()
{
    std::ifstream status("/proc/self/task/" + std::to_string(syscall(SYS_gettid)) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "voluntary_ctxt_switches:") {
            long n = -1;
            status >> n;
            return n;
        }
    }
    return -1;
}

struct Idle {
    const char* name;
    // Makes the handles waited on; none of them is signalled.
    std::function<std::vector<HANDLE>(std::vector<std::unique_ptr<km::test::ChildProcess>>&)> make;
    long mostWakeUps; // in the one second waited
};

HANDLE LocalEvent() { return CreateEventW(nullptr, FALSE, FALSE, nullptr); }

const Idle kIdle[] = {
    {"a named event beside a local one",
     [](auto&) {
         return std::vector<HANDLE>{LocalEvent(), CreateEventW(nullptr, TRUE, FALSE, uniqueName("km-idle-e").c_str())};
     },
     10},
    {"a named semaphore beside a local event",
     [](auto&) {
         return std::vector<HANDLE>{LocalEvent(),
                                    CreateSemaphoreW(nullptr, 0, 4, uniqueName("km-idle-s").c_str())};
     },
     10},
    {"a named event alone",
     [](auto&) { return std::vector<HANDLE>{CreateEventW(nullptr, FALSE, FALSE, uniqueName("km-idle-a").c_str())}; },
     10},
    // A holder that dies says nothing: the wait looks again now and then.
    {"a named mutex another process holds",
     [](std::vector<std::unique_ptr<km::test::ChildProcess>>& children) {
         const std::wstring name = uniqueName("km-idle-m");
         children.push_back(std::make_unique<km::test::ChildProcess>(
             childPath(), std::vector<std::string>{"mutex", platform::WideToUtf8(name)}));
         std::string line;
         if (!children.back()->readLine(line) || line.rfind("owned", 0) != 0)
             return std::vector<HANDLE>{};
         return std::vector<HANDLE>{CreateMutexW(nullptr, FALSE, name.c_str())};
     },
     40},
    {"a named mutex another process holds, beside a local event",
     [](std::vector<std::unique_ptr<km::test::ChildProcess>>& children) {
         const std::wstring name = uniqueName("km-idle-m2");
         children.push_back(std::make_unique<km::test::ChildProcess>(
             childPath(), std::vector<std::string>{"mutex", platform::WideToUtf8(name)}));
         std::string line;
         if (!children.back()->readLine(line) || line.rfind("owned", 0) != 0)
             return std::vector<HANDLE>{};
         return std::vector<HANDLE>{LocalEvent(), CreateMutexW(nullptr, FALSE, name.c_str())};
     },
     40},
};

TEST(SharedWaits, AnIdleWaitSleeps)
{
    km::test::TempHome home;
    for (const Idle& row : kIdle) {
        SCOPED_TRACE(row.name);
        std::vector<std::unique_ptr<km::test::ChildProcess>> children;
        const std::vector<HANDLE> handles = row.make(children);
        ASSERT_FALSE(handles.empty());
        for (HANDLE h : handles)
            ASSERT_NE(h, nullptr);
        DWORD result = 0;
        long wakeUps = -1;
        std::thread waiter([&] {
            const long before = VoluntarySwitches();
            result = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, 1000);
            wakeUps = VoluntarySwitches() - before;
        });
        waiter.join();
        EXPECT_EQ(result, WAIT_TIMEOUT);
        EXPECT_GE(wakeUps, 0);
        std::printf("%s: %ld wake-ups\n", row.name, wakeUps);
        EXPECT_LE(wakeUps, row.mostWakeUps) << "the waiting thread woke " << wakeUps << " times in a second";
        for (HANDLE h : handles)
            CloseHandle(h);
        for (auto& child : children) {
            child->kill(SIGKILL);
            child->wait();
        }
    }
}

// Runs `act` on a thread of its own while this thread waits on `handles`
// (at most `limitMs`); the wait's result.
DWORD WaitWhile(const std::vector<HANDLE>& handles, DWORD limitMs, const std::function<void(std::atomic<bool>&)>& act)
{
    std::atomic<bool> done{false};
    std::thread actor([&] { act(done); });
    const DWORD r = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, limitMs);
    done = true;
    actor.join();
    return r;
}

TEST(SharedWaits, AWaitOnSeveralEndsOnEachKindOfChange)
{
    km::test::TempHome home;
    const std::wstring eventName = uniqueName("km-mixed-e");
    HANDLE local = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE named = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 4, uniqueName("km-mixed-s").c_str());
    ASSERT_NE(local, nullptr);
    ASSERT_NE(named, nullptr);
    ASSERT_NE(semaphore, nullptr);
    const std::vector<HANDLE> both{local, named};

    // Another process sets the named event.
    EXPECT_EQ(WaitWhile(both, 20000,
                        [&](std::atomic<bool>&) {
                            km::test::ChildProcess setter(childPath(),
                                                          {"event-set", platform::WideToUtf8(eventName)});
                            setter.wait(20000);
                        }),
              WAIT_OBJECT_0 + 1);
    ResetEvent(named);

    // Another thread sets the local one.
    EXPECT_EQ(WaitWhile(both, 20000,
                        [&](std::atomic<bool>&) {
                            std::this_thread::sleep_for(std::chrono::milliseconds(100));
                            SetEvent(local);
                        }),
              WAIT_OBJECT_0);
    ResetEvent(local);

    // A pulse of the local one releases the threads waiting at that moment,
    // this one among them, though the event is reset again at once.
    EXPECT_EQ(WaitWhile(both, 5000,
                        [&](std::atomic<bool>& done) {
                            for (int i = 0; i < 100 && !done; ++i) {
                                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                PulseEvent(local);
                            }
                        }),
              WAIT_OBJECT_0);

    // A named semaphore released by another thread.
    const std::vector<HANDLE> counted{local, semaphore};
    EXPECT_EQ(WaitWhile(counted, 20000,
                        [&](std::atomic<bool>&) {
                            std::this_thread::sleep_for(std::chrono::milliseconds(100));
                            ReleaseSemaphore(semaphore, 1, nullptr);
                        }),
              WAIT_OBJECT_0 + 1);

    // A named mutex whose holding process dies: taken, and said abandoned.
    const std::wstring mutexName = uniqueName("km-mixed-m");
    km::test::ChildProcess holder(childPath(), {"mutex", platform::WideToUtf8(mutexName)});
    std::string line;
    ASSERT_TRUE(holder.readLine(line));
    HANDLE mutex = CreateMutexW(nullptr, FALSE, mutexName.c_str());
    ASSERT_NE(mutex, nullptr);
    const std::vector<HANDLE> held{local, mutex};
    EXPECT_EQ(WaitWhile(held, 10000,
                        [&](std::atomic<bool>&) {
                            std::this_thread::sleep_for(std::chrono::milliseconds(100));
                            holder.kill(SIGKILL);
                            holder.wait();
                        }),
              WAIT_ABANDONED_0 + 1);
    EXPECT_TRUE(ReleaseMutex(mutex));

    // Released by another thread of this process: the waiter takes it.
    std::atomic<bool> owned{false}, release{false};
    std::thread owner([&] {
        if (WaitForSingleObject(mutex, 5000) == WAIT_OBJECT_0) {
            owned = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ReleaseMutex(mutex);
        }
    });
    while (!owned)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    release = true;
    EXPECT_EQ(WaitForMultipleObjects(2, held.data(), FALSE, 10000), WAIT_OBJECT_0 + 1);
    owner.join();
    EXPECT_TRUE(ReleaseMutex(mutex));

    for (HANDLE h : {local, named, semaphore, mutex})
        CloseHandle(h);
}

} // namespace
