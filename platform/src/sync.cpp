/*
 * Builds Windows-style handles, events, mutexes, semaphores, threads, waits and interlocked
 * operations on futexes, pthreads and the C++ library. A handle is a key in one table that holds
 * shared references, so each operation first turns the handle into a reference and then works on
 * the object. The state of local objects is guarded by the single mutex from syncLock(): a waiting
 * thread lists a Waiter on its objects, and code that changes a state wakes the listed waiters,
 * which test again for themselves. Named objects go through separate calls, tried when the handle
 * is not a local object of the expected type. WaitForMultipleObjects picks between a condition
 * variable, a futex sleep on several words, and polling.
 */
#include "platform/sync.h"

#include "handles.h"
#include "platform/text.h"

#include <functional>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include <climits>
#include <ctime>

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::detail {

// Uses the monotonic clock, so a change of the wall clock cannot stretch or cut a timeout. The
// value is only useful as a difference between two calls.
uint64_t steadyMs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// One mutex covers the state of all local objects, which is what lets a wait-all test and take
// several of them as a single step.
std::mutex& syncLock()
{
    static auto* m = new std::mutex; // never destroyed: detached threads may use it at exit
    return *m;
}

// Carries the thread start handshake: a new thread's tid being published and its suspend count
// reaching zero. Local object waits sleep on their own Waiter instead. Left undestroyed for the
// same reason as the mutex.
std::condition_variable& syncCond()
{
    static auto* c = new std::condition_variable;
    return *c;
}

namespace {

// Has its own lock, apart from syncLock(), which covers only the map and the counter and not the
// state of the objects.
struct Table {
    std::mutex lock;
    std::map<uintptr_t, std::shared_ptr<KernelObject>> objects;
    // Handles come out as 0x1000, 0x1004, 0x1008 and so on. A closed value is not put back into
    // use, so a stale handle fails the lookup instead of reaching a newer object.
    uintptr_t next = 0x1000;
};

Table& table()
{
    static auto* t = new Table;
    return *t;
}

} // namespace

HANDLE addHandle(std::shared_ptr<KernelObject> object)
{
    Table& t = table();
    std::lock_guard<std::mutex> lk(t.lock);
    const uintptr_t value = t.next;
    t.next += 4;
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

// Returns a counted reference, so the object outlives a CloseHandle by another thread while the
// caller still uses it. Unknown handles give null, as does a null handle, because values start at
// 0x1000.
std::shared_ptr<KernelObject> lookupHandle(HANDLE handle)
{
    Table& t = table();
    std::lock_guard<std::mutex> lk(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

bool removeHandle(HANDLE handle)
{
    // Must stay declared before the guard: locals die in reverse order, so the lock is released
    // first and the object's destructor can use the handle table without deadlocking.
    std::shared_ptr<KernelObject> dropped; // destroyed outside the table lock
    Table& t = table();
    std::lock_guard<std::mutex> lk(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.objects.end())
        return false;
    dropped = std::move(it->second);
    t.objects.erase(it);
    return true;
}

// Changes the word before waking. A thread that read the old value but is not yet asleep then
// finds a mismatch in the kernel and returns at once, so the wake is not lost. Only inequality
// matters, so wrapping past the 32-bit limit does no harm. Words in shared memory must omit the
// private flag, or sleepers in other processes would not be found.
void KernelObject::bumpWord(std::atomic<uint32_t>& word, bool shared)
{
    word.fetch_add(1, std::memory_order_release);
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE | (shared ? 0 : FUTEX_PRIVATE_FLAG), INT_MAX,
            nullptr, nullptr, 0);
}

namespace {

// Sleeps until one of `words` no longer holds its `seen` value, or until
// `deadline` (CLOCK_MONOTONIC; none when null). False when the kernel has no
// vector futex wait.
bool sleepOnWords(const std::vector<std::atomic<uint32_t>*>& words, const std::vector<uint32_t>& seen,
                  const std::vector<bool>& shared, const timespec* deadline)
{
    std::vector<futex_waitv> v(words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        v[i] = {};
        v[i].val = seen[i];
        v[i].uaddr = reinterpret_cast<uintptr_t>(words[i]);
        // The private flag has to agree with the one bumpWord() uses for the same word, or the
        // wake will not find this sleeper.
        v[i].flags = FUTEX_32 | (shared[i] ? 0 : FUTEX_PRIVATE_FLAG);
    }
    const long r = syscall(SYS_futex_waitv, v.data(), static_cast<unsigned>(v.size()), 0u, deadline,
                           static_cast<int>(CLOCK_MONOTONIC));
    // A wake, a timeout, a signal and a word that had already moved all return true. The caller
    // learns nothing from that about which object is ready and has to look at the states again.
    return !(r < 0 && errno == ENOSYS);
}

// Gives an absolute time, as the vector futex wait expects. For 2500 ms from 10.7 s, the seconds
// become 12 and the nanoseconds 1,200,000,000, which carries over to 13.2 s. One carry is enough,
// since both nanosecond parts are below a second.
timespec monotonicAfter(uint64_t ms)
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    t.tv_sec += static_cast<time_t>(ms / 1000);
    t.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_sec += 1;
        t.tv_nsec -= 1000000000L;
    }
    return t;
}

} // namespace

// Any of `objects`, local or of other processes, each shared one with a wake
// word: the thread sleeps on those words and on one of its own that the
// local objects bump. WAIT_FAILED with ERROR_NOT_SUPPORTED when the kernel
// cannot wait so (the caller polls instead).
DWORD waitAnyByWords(const std::vector<std::shared_ptr<KernelObject>>& objects, DWORD timeoutMs)
{
    std::unique_lock<std::mutex> lk(syncLock());
    Waiter self;
    // This thread will sleep on self.word in the kernel and not on self.cv, so wakes have to move
    // the word.
    self.byWord = true;
    // Ends up as the smallest positive recheckMs() among the shared objects: values 0, 50 and 20
    // give 20. Zero means that no object asks for a periodic look.
    int recheck = 0;
    for (const auto& o : objects) {
        if (o->isLocal())
            o->waiters.push_back(&self);
        else if (o->recheckMs() > 0)
            recheck = recheck == 0 ? o->recheckMs() : std::min(recheck, o->recheckMs());
    }
    // The lists hold raw pointers to a Waiter on this stack, so each way out has to remove them.
    // Being declared after `self` and `lk`, this is destroyed before both. An object passed twice
    // was listed twice, and each pass of the loop erases one entry.
    struct Unlist {
        const std::vector<std::shared_ptr<KernelObject>>& objects;
        Waiter* self;
        ~Unlist()
        {
            for (const auto& o : objects) {
                if (!o->isLocal())
                    continue;
                auto& w = o->waiters;
                w.erase(std::find(w.begin(), w.end(), self));
            }
        }
    } unlist{objects, &self}; // runs while the lock is still held
    const uint64_t start = steadyMs();
    // words, shared and seen run in parallel with each other but not with objects, because local
    // objects share the one entry for self.word at the end. The result index therefore comes from
    // scanning objects, not from the word that moved.
    std::vector<std::atomic<uint32_t>*> words;
    std::vector<bool> shared;
    for (const auto& o : objects) {
        if (!o->isLocal()) {
            words.push_back(o->wakeWord());
            shared.push_back(true);
        }
    }
    words.push_back(&self.word);
    shared.push_back(false);
    std::vector<uint32_t> seen(words.size());
    for (;;) {
        // The words first, the states after: a change in between shows as a
        // word that moved, and the sleep returns at once.
        for (size_t i = 0; i < words.size(); ++i)
            seen[i] = words[i]->load(std::memory_order_acquire);
        // Scans in the caller's order, so the lowest ready index wins. The scan comes before the
        // timeout check, so a timeout of 0 still gets one try.
        for (size_t i = 0; i < objects.size(); ++i) {
            KernelObject* o = objects[i].get();
            if (o->isLocal()) {
                if (o->signaledLocked() || self.pulsedBy(o)) {
                    // A thread let through by a pulse takes nothing, so if the event was set again
                    // in the meantime it stays signaled for another waiter.
                    if (!self.pulsedBy(o))
                        o->acquireLocked();
                    return WAIT_OBJECT_0 + static_cast<DWORD>(i);
                }
            } else {
                bool abandoned = false;
                if (o->tryAcquireShared(abandoned))
                    return (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + static_cast<DWORD>(i);
            }
        }
        const uint64_t spent = steadyMs() - start;
        if (timeoutMs != INFINITE && spent >= timeoutMs)
            return WAIT_TIMEOUT;
        // With a timeout of 1000 ms, 300 ms spent and a recheck of 50 ms, the sleep is 50 ms; the
        // loop then looks again and works out the rest anew. An infinite wait is also cut into
        // such slices when a recheck is asked for.
        uint64_t sleepMs = timeoutMs == INFINITE ? UINT64_MAX : timeoutMs - spent;
        if (recheck > 0)
            sleepMs = std::min<uint64_t>(sleepMs, static_cast<uint64_t>(recheck));
        // UINT64_MAX stands for no deadline. It is swapped for 0 here only to keep the arithmetic
        // in range, and the result is then not passed on.
        const timespec deadline = monotonicAfter(sleepMs == UINT64_MAX ? 0 : sleepMs);
        // Threads that signal local objects need this lock, so it cannot be held while asleep. A
        // wake that lands between the unlock and the sleep moves self.word away from its seen
        // value.
        lk.unlock();
        const bool slept = sleepOnWords(words, seen, shared, sleepMs == UINT64_MAX ? nullptr : &deadline);
        lk.lock();
        if (!slept) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return WAIT_FAILED;
        }
    }
}

// Tries the futex sleep first and falls back to polling when the object has no wake word or the
// kernel cannot do the sleep. A failed futex wait has taken nothing, so starting over is harmless,
// though the poll gets the full timeout again.
DWORD KernelObject::waitShared(DWORD timeoutMs)
{
    if (wakeWord()) {
        // The empty deleter makes a non-owning pointer just to fit the parameter type. The caller
        // must keep this object alive for the whole wait.
        std::vector<std::shared_ptr<KernelObject>> one{std::shared_ptr<KernelObject>(this, [](KernelObject*) {})};
        const DWORD r = waitAnyByWords(one, timeoutMs);
        if (r != WAIT_FAILED)
            return r == WAIT_ABANDONED_0 ? WAIT_ABANDONED : r;
    }
    bool abandoned = false;
    if (!pollUntil([&] { return tryAcquireShared(abandoned); }, timeoutMs))
        return WAIT_TIMEOUT;
    return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
}

} // namespace platform::detail

using namespace platform::detail;

namespace {

// A manual-reset event stays signaled through any number of waits; an auto-reset one is cleared by
// the wait that takes it.
class EventObject final : public KernelObject {
public:
    EventObject(bool manual, bool state) : manualReset(manual), signaled(state) {}
    bool signaledLocked() const override { return signaled; }
    void acquireLocked() override
    {
        if (!manualReset)
            signaled = false;
    }
    bool manualReset;
    bool signaled;
};

// Counts as signaled when free or when the calling thread already owns it, so the test has to run
// on the thread that waits. Each further take by the owner raises count, and a mutex taken twice
// becomes free only at the second release.
class MutexObject final : public KernelObject {
public:
    bool signaledLocked() const override { return owner == 0 || owner == GetCurrentThreadId(); }
    void acquireLocked() override
    {
        owner = GetCurrentThreadId();
        ++count;
    }
    DWORD owner = 0;
    LONG count = 0;
};

// Each take uses up one unit. acquireLocked() does not check the count, so signaledLocked() must
// have been tested under the same hold of the lock.
class SemaphoreObject final : public KernelObject {
public:
    SemaphoreObject(LONG initial, LONG max) : count(initial), maximum(max) {}
    bool signaledLocked() const override { return count > 0; }
    void acquireLocked() override { --count; }
    LONG count;
    LONG maximum;
};

// finished is not cleared once set, so waits on an ended thread succeed from then on. A tid of 0
// means the new thread has not yet reported in, and suspendCount only holds back the start of the
// body.
class ThreadObject final : public KernelObject {
public:
    bool signaledLocked() const override { return finished; }
    bool finished = false;
    DWORD exitCode = STILL_ACTIVE;
    DWORD tid = 0;
    DWORD suspendCount = 0;
};

// Waits with the global lock for local objects.
DWORD waitLocal(const std::vector<std::shared_ptr<KernelObject>>& objects, bool waitAll, DWORD timeoutMs)
{
    // Held from here to the return except while asleep on self.cv, so no object can change between
    // being tested and being taken.
    std::unique_lock<std::mutex> lk(syncLock());
    Waiter self;
    // Read by PulseEvent, which prefers to give an auto-reset pulse to a thread that needs only
    // one object.
    self.waitAll = waitAll;
    for (const auto& o : objects)
        o->waiters.push_back(&self);
    struct Unlist {
        const std::vector<std::shared_ptr<KernelObject>>& objects;
        Waiter* self;
        ~Unlist()
        {
            for (const auto& o : objects) {
                auto& w = o->waiters;
                w.erase(std::find(w.begin(), w.end(), self));
            }
        }
    } unlist{objects, &self}; // runs while the lock is still held
    // A pulsed event is already reset, so there is nothing to take from it.
    const auto take = [&](KernelObject* o) {
        if (!self.pulsedBy(o))
            o->acquireLocked();
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Tests everything before taking anything, so a wait-all that is not yet satisfied leaves
        // the ready objects available to other threads.
        if (waitAll) {
            bool all = true;
            for (const auto& o : objects)
                all = all && (o->signaledLocked() || self.pulsedBy(o.get()));
            if (all) {
                for (const auto& o : objects)
                    take(o.get());
                return WAIT_OBJECT_0;
            }
            self.pulsed.clear(); // the pulse came while the others were unset: it passed
        } else {
            for (size_t i = 0; i < objects.size(); ++i) {
                if (objects[i]->signaledLocked() || self.pulsedBy(objects[i].get())) {
                    take(objects[i].get());
                    return WAIT_OBJECT_0 + static_cast<DWORD>(i);
                }
            }
        }
        // Zero comes either from a caller who only wants to poll or from the expiry below. In both
        // cases the objects have just been tested once, so a signal that arrived right at the
        // deadline still counts.
        if (timeoutMs == 0)
            return WAIT_TIMEOUT;
        if (timeoutMs == INFINITE)
            self.cv.wait(lk);
        else if (self.cv.wait_until(lk, deadline) == std::cv_status::timeout &&
                 std::chrono::steady_clock::now() >= deadline)
            timeoutMs = 0; // one last look, then time out
    }
}

} // namespace

// ---- critical sections ----

void InitializeCriticalSection(LPCRITICAL_SECTION cs)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Recursive, because the owning thread may enter a critical section again without blocking.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&cs->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    cs->ownerThread = 0;
    cs->recursion = 0;
}

// The spin count is ignored; the result is always TRUE.
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD)
{
    InitializeCriticalSection(cs);
    return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION cs)
{
    pthread_mutex_lock(&cs->mutex);
    // Both bookkeeping fields are written only while the mutex is held, so they need no atomics.
    cs->ownerThread = GetCurrentThreadId();
    ++cs->recursion;
}

// Never blocks. It also succeeds for the thread already inside, which then owes one more
// LeaveCriticalSection.
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs)
{
    if (pthread_mutex_trylock(&cs->mutex) != 0)
        return FALSE;
    cs->ownerThread = GetCurrentThreadId();
    ++cs->recursion;
    return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs)
{
    // The fields must be updated before the unlock, since the next owner may write them right
    // after it. After two enters, the first leave brings recursion to 1 and keeps the owner; the
    // second clears it.
    if (--cs->recursion == 0)
        cs->ownerThread = 0;
    pthread_mutex_unlock(&cs->mutex);
}

// No thread may be inside at this point: destroying a locked pthread mutex is undefined.
void DeleteCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_destroy(&cs->mutex); }

// ---- events, mutexes, semaphores ----

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name)
{
    if (name && *name)
        return createNamedEvent(name, manualReset != FALSE, initialState != FALSE, false);
    // Callers look at the last error after a successful create to learn whether the object already
    // existed, so an older code must not linger. An empty name is treated like no name.
    SetLastError(ERROR_SUCCESS);
    return addHandle(std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE));
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCSTR name)
{
    const std::wstring wide = name ? platform::Utf8ToWide(name) : std::wstring();
    // A null name stays null instead of becoming an empty string. The converted text lives until
    // the call returns.
    return CreateEventW(sa, manualReset, initialState, name ? wide.c_str() : nullptr);
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name)
{
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return createNamedEvent(name, false, false, true);
}

namespace {
// op 0 sets, 1 resets and 2 pulses. A handle that is not a local event goes on to namedEventOp(),
// where a negative result is reported as an invalid handle, zero as failure and a positive value
// as success.
BOOL eventOp(HANDLE event, int op)
{
    if (auto e = lookupAs<EventObject>(event)) {
        std::lock_guard<std::mutex> lk(syncLock());
        if (op == 2) {
            // Pulse: release the threads waiting now (one of them for an
            // auto-reset event, preferring one that waits for any object)
            // and leave the event reset.
            e->signaled = false;
            // Not one a pulse before already let through.
            const auto free = [&](const Waiter* w) { return !w->pulsedBy(e.get()); };
            const auto release = [&](Waiter* w) {
                w->pulsed.push_back(e.get());
                w->wake();
            };
            if (e->manualReset) {
                for (Waiter* w : e->waiters)
                    if (free(w))
                        release(w);
                return TRUE;
            }
            // With a wait-all thread A listed before a wait-any thread B, the first pulse goes to
            // B. A second pulse before B has run skips B, as it already holds one, and the second
            // search then picks A. With no free waiter the pulse has no lasting effect.
            auto it = std::find_if(e->waiters.begin(), e->waiters.end(),
                                   [&](const Waiter* w) { return free(w) && !w->waitAll; });
            if (it == e->waiters.end())
                it = std::find_if(e->waiters.begin(), e->waiters.end(), free);
            if (it != e->waiters.end())
                release(*it);
            return TRUE;
        }
        e->signaled = op == 0;
        // Waking hands nothing over. A woken thread tests the event again under the lock, so an
        // auto-reset event goes to the first one to take it and the others go back to sleep.
        if (op == 0)
            e->wakeLocked();
        return TRUE;
    }
    const int r = namedEventOp(event, op);
    if (r < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return r ? TRUE : FALSE;
}
} // namespace

BOOL SetEvent(HANDLE event) { return eventOp(event, 0); }
BOOL ResetEvent(HANDLE event) { return eventOp(event, 1); }
BOOL PulseEvent(HANDLE event) { return eventOp(event, 2); }

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name)
{
    if (name && *name)
        return createNamedMutex(name, initialOwner != FALSE, false);
    auto m = std::make_shared<MutexObject>();
    // No lock is needed here, because no other thread can reach the mutex until addHandle()
    // publishes it.
    if (initialOwner) {
        m->owner = GetCurrentThreadId();
        m->count = 1;
    }
    SetLastError(ERROR_SUCCESS);
    return addHandle(m);
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, LPCSTR name)
{
    const std::wstring wide = name ? platform::Utf8ToWide(name) : std::wstring();
    return CreateMutexW(sa, initialOwner, name ? wide.c_str() : nullptr);
}

HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR name)
{
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return createNamedMutex(name, false, true);
}

BOOL ReleaseMutex(HANDLE mutex)
{
    if (auto m = lookupAs<MutexObject>(mutex)) {
        {
            std::lock_guard<std::mutex> lk(syncLock());
            // Only the owner may release. A failed call changes nothing, and waiters are woken
            // only when the last recursion level is given up.
            if (m->owner != GetCurrentThreadId() || m->count == 0) {
                SetLastError(ERROR_NOT_OWNER);
                return FALSE;
            }
            if (--m->count == 0) {
                m->owner = 0;
                m->wakeLocked();
            }
        }
        return TRUE;
    }
    const int r = namedMutexRelease(mutex);
    if (r < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return r ? TRUE : FALSE;
}

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCWSTR name)
{
    // Checked before the name is looked at, so named and unnamed semaphores obey the same limits:
    // an initial count of 3 with a maximum of 2 is refused.
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (name && *name)
        return createNamedSemaphore(name, initialCount, maximumCount, false);
    SetLastError(ERROR_SUCCESS);
    return addHandle(std::make_shared<SemaphoreObject>(initialCount, maximumCount));
}

HANDLE OpenSemaphoreW(DWORD, BOOL, LPCWSTR name)
{
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return createNamedSemaphore(name, 0, 1, true);
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount)
{
    if (releaseCount <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (auto s = lookupAs<SemaphoreObject>(semaphore)) {
        {
            std::lock_guard<std::mutex> lk(syncLock());
            // Written as a subtraction so that a large releaseCount cannot overflow a sum. With
            // count 2 and maximum 5, releasing 4 exceeds the 3 free places and is refused whole,
            // with previousCount left untouched.
            if (releaseCount > s->maximum - s->count) {
                SetLastError(ERROR_TOO_MANY_POSTS);
                return FALSE;
            }
            if (previousCount)
                *previousCount = s->count;
            s->count += releaseCount;
            s->wakeLocked();
        }
        return TRUE;
    }
    const int r = namedSemaphoreRelease(semaphore, releaseCount, previousCount);
    if (r < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return r ? TRUE : FALSE;
}

// ---- waits ----

DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs)
{
    return WaitForMultipleObjects(1, &handle, FALSE, timeoutMs);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs)
{
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // Holding references for the whole wait keeps the objects alive even if their handles are
    // closed meanwhile. One bad handle fails the call before anything has been taken.
    std::vector<std::shared_ptr<KernelObject>> objects;
    bool allLocal = true;
    for (DWORD i = 0; i < count; ++i) {
        auto o = lookupHandle(handles[i]);
        if (!o) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        allLocal = allLocal && o->isLocal();
        objects.push_back(std::move(o));
    }
    if (allLocal)
        return waitLocal(objects, waitAll != FALSE, timeoutMs);
    if (count == 1)
        return objects[0]->waitShared(timeoutMs);
    if (waitAll) {
        // Taking several objects of other processes at once cannot be made
        // atomic here; refuse rather than take some and not others.
        SetLastError(ERROR_NOT_SUPPORTED);
        return WAIT_FAILED;
    }
    // A single shared object without a wake word is enough to rule out the futex sleep, since its
    // changes would go unnoticed.
    bool byWords = true;
    for (const auto& o : objects)
        byWords = byWords && (o->isLocal() || o->wakeWord());
    if (byWords) {
        const DWORD r = waitAnyByWords(objects, timeoutMs);
        // Only the missing kernel support leads on to polling; other outcomes are final.
        if (r != WAIT_FAILED || GetLastError() != ERROR_NOT_SUPPORTED)
            return r;
    }
    // Stays in place if pollUntil() gives up before the lambda finds an object.
    DWORD result = WAIT_TIMEOUT;
    pollUntil(
        [&] {
            for (size_t i = 0; i < objects.size(); ++i) {
                bool abandoned = false;
                bool got;
                if (objects[i]->isLocal()) {
                    // Test and take must happen under one hold of the lock, or another thread
                    // could take the object in between.
                    std::lock_guard<std::mutex> lk(syncLock());
                    got = objects[i]->signaledLocked();
                    if (got)
                        objects[i]->acquireLocked();
                } else {
                    got = objects[i]->tryAcquireShared(abandoned);
                }
                if (got) {
                    result = (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + static_cast<DWORD>(i);
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return result;
}

// Drops only the table's reference. A thread keeps running after its handle is closed, because its
// closure holds the ThreadObject too.
BOOL CloseHandle(HANDLE handle)
{
    if (!removeHandle(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// ---- threads ----

namespace {

// The new thread publishes its tid, passes the suspend gate, runs the body and then records the
// result. The creator waits for the tid before it returns, so the id is known even for a thread
// created suspended. The shared ThreadObject lets either side finish first.
HANDLE startThread(std::function<DWORD()> body, DWORD flags, DWORD* tidOut)
{
    auto t = std::make_shared<ThreadObject>();
    t->suspendCount = (flags & CREATE_SUSPENDED) ? 1 : 0;
    try {
        std::thread([t, body = std::move(body)] {
            {
                std::unique_lock<std::mutex> lk(syncLock());
                // Has to come before the gate: the creator waits for this value, and a suspended
                // thread would otherwise block it until a resume that needs the handle not yet
                // returned.
                t->tid = GetCurrentThreadId();
                syncCond().notify_all();
                syncCond().wait(lk, [&] { return t->suspendCount == 0; });
            }
            // Runs without the lock, so the body can itself wait, signal or start threads.
            const DWORD code = body();
            std::lock_guard<std::mutex> lk(syncLock());
            // Set together with the exit code under one hold of the lock, so a waiter that sees
            // the thread finished also reads its final code.
            t->finished = true;
            t->exitCode = code;
            t->wakeLocked();
        }).detach();
    } catch (const std::system_error&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    {
        std::unique_lock<std::mutex> lk(syncLock());
        syncCond().wait(lk, [&] { return t->tid != 0; });
        if (tidOut)
            *tidOut = t->tid;
    }
    return addHandle(t);
}

} // namespace

// The security attributes and the stack size are ignored. Of the creation flags, only
// CREATE_SUSPENDED has an effect.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId)
{
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return startThread([start, parameter] { return start(parameter); }, creationFlags, threadId);
}

uintptr_t _beginthreadex(void*, unsigned, unsigned(__stdcall* start)(void*), void* arg, unsigned initFlag,
                         unsigned* threadId)
{
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    DWORD tid = 0;
    HANDLE h = startThread([start, arg] { return static_cast<DWORD>(start(arg)); }, initFlag, &tid);
    // Receives 0 when the start failed, as tid is then never written; the returned handle is 0 as
    // well.
    if (threadId)
        *threadId = tid;
    return reinterpret_cast<uintptr_t>(h);
}

// Returns the count from before the call: 1 means this call opened the gate, 0 that nothing was
// suspended. Failure is the all-ones DWORD.
DWORD ResumeThread(HANDLE thread)
{
    auto t = lookupAs<ThreadObject>(thread);
    if (!t) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    DWORD previous;
    {
        std::lock_guard<std::mutex> lk(syncLock());
        previous = t->suspendCount;
        if (t->suspendCount > 0)
            --t->suspendCount;
    }
    // Has to wake all: creators and suspended threads sleep on the same condition, and waking just
    // one might pick a thread whose own predicate is still false.
    syncCond().notify_all(); // the start gate
    return previous;
}

// Gives STILL_ACTIVE until the body has returned, so a body that returns that same value looks
// like a running thread.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode)
{
    auto t = lookupAs<ThreadObject>(thread);
    if (!t || !exitCode) {
        SetLastError(t ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> lk(syncLock());
    *exitCode = t->exitCode;
    return TRUE;
}

DWORD GetCurrentThreadId()
{
    // Cached per thread, so the system call is made once. Linux thread ids are never 0, which
    // leaves 0 free to mean no owner or not started.
    thread_local const DWORD tid = static_cast<DWORD>(syscall(SYS_gettid));
    return tid;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

void Sleep(DWORD ms)
{
    if (ms == INFINITE) {
        // pause() returns after a signal handler has run, so sleeping forever takes a loop.
        for (;;)
            pause();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

BOOL SwitchToThread() { return sched_yield() == 0 ? TRUE : FALSE; }

// ---- interlocked ----

LONG InterlockedIncrement(volatile LONG* t) { return __atomic_add_fetch(t, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(volatile LONG* t) { return __atomic_sub_fetch(t, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedExchange(volatile LONG* t, LONG v) { return __atomic_exchange_n(t, v, __ATOMIC_SEQ_CST); }
// Returns the value from before the addition, unlike the increment and decrement calls, which
// return the new one. With 5 stored and 3 added, it returns 5 and leaves 8.
LONG InterlockedExchangeAdd(volatile LONG* t, LONG v) { return __atomic_fetch_add(t, v, __ATOMIC_SEQ_CST); }
LONG InterlockedCompareExchange(volatile LONG* t, LONG exchange, LONG comparand)
{
    // On a mismatch the builtin writes the value it found into comparand; on a match comparand
    // already equals it, so the old value is returned either way. With 7 stored, comparand 7 and
    // exchange 9 store 9 and return 7; comparand 4 stores nothing and also returns 7. The `false`
    // asks for the strong form, as a spurious failure would look like success to the caller.
    __atomic_compare_exchange_n(t, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
LONGLONG InterlockedIncrement64(volatile LONGLONG* t) { return __atomic_add_fetch(t, 1, __ATOMIC_SEQ_CST); }
LONGLONG InterlockedDecrement64(volatile LONGLONG* t) { return __atomic_sub_fetch(t, 1, __ATOMIC_SEQ_CST); }
LONGLONG InterlockedExchange64(volatile LONGLONG* t, LONGLONG v) { return __atomic_exchange_n(t, v, __ATOMIC_SEQ_CST); }
LONGLONG InterlockedCompareExchange64(volatile LONGLONG* t, LONGLONG exchange, LONGLONG comparand)
{
    __atomic_compare_exchange_n(t, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
PVOID InterlockedExchangePointer(PVOID volatile* t, PVOID v) { return __atomic_exchange_n(t, v, __ATOMIC_SEQ_CST); }
// As with the integer forms, the caller detects success by comparing the returned pointer with the
// comparand it passed.
PVOID InterlockedCompareExchangePointer(PVOID volatile* t, PVOID exchange, PVOID comparand)
{
    __atomic_compare_exchange_n(t, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
