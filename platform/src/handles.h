#pragma once

// The process-wide handle table and the base of every waitable object.

#include "platform/sync.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <string>
#include <thread>
#include <vector>
#include <memory>
#include <mutex>

namespace platform::detail {

class KernelObject;

// A thread blocked in a wait on local objects; each object it waits on
// lists it, so a state change wakes only the threads that care.
struct Waiter {
    std::condition_variable cv;
    // A wait that also sleeps on objects of other processes sleeps on futex
    // words, this one among them: a local change bumps it.
    std::atomic<uint32_t> word{0};
    bool byWord = false;
    bool waitAll = false;
    // Events pulsed while this thread was waiting on them: a pulse releases
    // the threads waiting at that moment, whether or not they run before the
    // event is reset again.
    std::vector<const KernelObject*> pulsed;
    // With syncLock() held: something this thread waits on changed.
    void wake();
    bool pulsedBy(const KernelObject* o) const
    {
        for (const KernelObject* p : pulsed)
            if (p == o)
                return true;
        return false;
    }
};

class KernelObject {
public:
    virtual ~KernelObject() = default;

    // With syncLock() held, right after a state change.
    void wakeLocked()
    {
        for (Waiter* w : waiters)
            w->wake();
    }
    std::vector<Waiter*> waiters; // guarded by syncLock()

    // Objects living in this process keep their state under syncLock() and
    // announce changes on syncCond(). Objects shared with other processes
    // (named ones, processes we did not start) wait their own way.
    virtual bool isLocal() const { return true; }

    // Local objects, called with syncLock() held: whether a wait by the
    // calling thread would succeed now, and taking it (consume an auto-reset
    // event, own a mutex, take a semaphore count).
    virtual bool signaledLocked() const { return false; }
    virtual void acquireLocked() {}

    // Shared objects: take without blocking (abandoned set for a named mutex
    // whose owner died), and the full wait with a time-out in ms.
    virtual bool tryAcquireShared(bool& abandoned)
    {
        abandoned = false;
        return false;
    }
    virtual DWORD waitShared(DWORD timeoutMs);
    // Shared objects whose every change bumps a word in memory the other
    // processes map: waits sleep on it. `recheckMs` above 0 where a change
    // may also come unannounced (a holder that died), looked for at that pace.
    virtual std::atomic<uint32_t>* wakeWord() { return nullptr; }
    virtual int recheckMs() const { return 0; }
    // Adds one to `word` and wakes every thread sleeping on it (`shared`:
    // threads of other processes too).
    static void bumpWord(std::atomic<uint32_t>& word, bool shared);
};

inline void Waiter::wake()
{
    if (byWord)
        KernelObject::bumpWord(word, false);
    else
        cv.notify_one();
}

std::mutex& syncLock();
// For the thread start and resume gates only; waits use their own Waiter.
std::condition_variable& syncCond();

// Adds an object to the table and returns its new handle (never reused).
HANDLE addHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> lookupHandle(HANDLE handle);
template <typename T>
std::shared_ptr<T> lookupAs(HANDLE handle)
{
    return std::dynamic_pointer_cast<T>(lookupHandle(handle));
}
bool removeHandle(HANDLE handle);

// Named objects (named.cpp). Each sets the last error as CreateXxx does.
HANDLE createNamedEvent(const std::wstring& name, bool manualReset, bool initialState, bool openOnly);
HANDLE createNamedSemaphore(const std::wstring& name, LONG initial, LONG maximum, bool openOnly);
HANDLE createNamedMutex(const std::wstring& name, bool initialOwner, bool openOnly);
// SetEvent/ResetEvent/PulseEvent/ReleaseSemaphore/ReleaseMutex on shared
// objects; -1 when the handle is not of that kind.
int namedEventOp(HANDLE handle, int op); // 0 set, 1 reset, 2 pulse
int namedSemaphoreRelease(HANDLE handle, LONG count, LONG* previous);
int namedMutexRelease(HANDLE handle);

uint64_t steadyMs();

// Polls every 1..4 ms until pred() holds or timeoutMs passes; for objects
// that cannot be waited on together (a process without a pidfd beside
// others, a kernel without vector futex waits).
template <typename Pred>
bool pollUntil(Pred pred, DWORD timeoutMs)
{
    const uint64_t start = steadyMs();
    unsigned pause = 1;
    for (;;) {
        if (pred())
            return true;
        if (timeoutMs != INFINITE && steadyMs() - start >= timeoutMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        pause = pause < 4 ? pause + 1 : 4;
    }
}

} // namespace platform::detail
