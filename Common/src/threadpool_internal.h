#pragma once

// Internal state of the task pool, shared by its source files.

#include "Common/threadpool.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include <pthread.h>
#include <time.h>

// Nothing here leaves the library: calls among its files go direct, not
// through the dynamic linker's tables (a post makes several).
#pragma GCC visibility push(hidden)

namespace ThreadPoolV4 {

// Two to a cache line: every entry crosses from the poster's core to the
// loop's. The receiver is the inbox's owner, so it is not kept; a
// millisecond stamp fits 48 bits (thousands of years) beside the command.
struct task_msg_t {
    task_msg_t() : stamp(0), cmd(0) {}
    // Made in place in its queue: each field written once.
    task_msg_t(uint64_t stampIn, uint64_t sender, uint16_t cmdIn, task_data_ptr&& payloadIn)
        : sender_id(sender), stamp(stampIn & kStampMask), cmd(cmdIn), payload(std::move(payloadIn))
    {
    }
    static constexpr uint64_t kStampMask = (uint64_t{1} << 48) - 1;
    uint64_t sender_id = 0;
    uint64_t stamp : 48;
    uint64_t cmd : 16;
    task_data_ptr payload;
};
static_assert(sizeof(task_msg_t) == 32, "two entries to a cache line");

// The inbox's lock: a plain mutex. A post or a take holds it for a few
// instructions; looking again before sleeping (an adaptive lock, or a spin
// for the next post) cost more processor than a plain queue on a busy
// machine and saved nothing measurable on an idle one.
class InboxLock {
public:
    InboxLock() { pthread_mutex_init(&m_mutex, nullptr); }
    ~InboxLock() { pthread_mutex_destroy(&m_mutex); }
    InboxLock(const InboxLock&) = delete;
    InboxLock& operator=(const InboxLock&) = delete;
    void lock() { pthread_mutex_lock(&m_mutex); }
    void unlock() { pthread_mutex_unlock(&m_mutex); }
    bool try_lock() { return pthread_mutex_trylock(&m_mutex) == 0; }
    pthread_mutex_t* native() { return &m_mutex; }

private:
    pthread_mutex_t m_mutex;
};

// The loop's wake-up, waited on with the inbox's lock held; timed waits run
// on the monotonic clock.
class InboxWake {
public:
    InboxWake()
    {
        pthread_condattr_t a;
        pthread_condattr_init(&a);
        pthread_condattr_setclock(&a, CLOCK_MONOTONIC);
        pthread_cond_init(&m_cond, &a);
        pthread_condattr_destroy(&a);
    }
    ~InboxWake() { pthread_cond_destroy(&m_cond); }
    InboxWake(const InboxWake&) = delete;
    InboxWake& operator=(const InboxWake&) = delete;
    void wait(InboxLock& lock) { pthread_cond_wait(&m_cond, lock.native()); }
    // False once the monotonic clock has passed due.
    bool waitUntil(InboxLock& lock, const timespec& due)
    {
        return pthread_cond_timedwait(&m_cond, lock.native(), &due) != ETIMEDOUT;
    }
    void notifyOne() { pthread_cond_signal(&m_cond); }

private:
    pthread_cond_t m_cond;
};

// A task's inbox and the wake-up of the loop that drains it, under one lock:
// a post takes that lock once and wakes the loop only when it waits and has
// not been woken yet. Made signalled, so a loop's first wait returns at once.
// One thread (the task's) waits on it.
class task_msgdepot_t {
public:
    virtual ~task_msgdepot_t() = default;
    TaskErrorCode Push(task_msg_t&& msg);
    // Wakes the loop without a message (an exit request).
    void Signal();
    // Waits up to timeoutMs (UINT32_MAX: forever) for a message or a
    // signal; false when the time ran out with neither. Takes what is queued
    // into batch (empty on entry: its storage becomes the queue's).
    bool Wait(uint32_t timeoutMs, uint64_t& lastSeen, std::vector<task_msg_t>& batch);
    // Appends what is queued to batch without waiting; false when nothing
    // came since lastSeen (no lock is taken then).
    bool Fetch(uint64_t& lastSeen, std::vector<task_msg_t>& batch);
    // Nothing pushed since the fetch that saw lastSeen: the queue is empty.
    bool NothingSince(uint64_t lastSeen) const
    {
        return m_counter.load(std::memory_order_acquire) == lastSeen;
    }
    void SetOpen(int open);
    int IsOpen();
    void SetTimeout(uint32_t ms);
    uint32_t Timeout();
    size_t Size();
    // Lists the queued messages, each to owner (the inbox's task).
    void Print(const wchar_t* prefix, uint64_t owner);

private:
    void TakeLocked(uint64_t& lastSeen, std::vector<task_msg_t>& batch);

    InboxLock m_lock;
    InboxWake m_cv;
    std::atomic<int> m_open{1};
    uint32_t m_unhandleMsgTimeout = 20000;
    bool m_signalled = true;
    bool m_waiting = false;  // the loop sleeps in Wait
    bool m_notified = false; // and has been woken since it went to sleep
    std::vector<task_msg_t> m_queue;
    std::atomic<uint64_t> m_counter{0};
};

struct task_static_item_t {
    std::wstring name;
    std::shared_ptr<task_msgdepot_t> depot;
};

class ThreadCtrlBlock {
public:
    virtual ~ThreadCtrlBlock() = default;
    virtual int IsExitLoop() = 0;
    virtual void SetExitLoop(const int& value) = 0;
    virtual void Print(const wchar_t* prefix) = 0;
};

class UnmanagedThreadCtrlBlock final : public ThreadCtrlBlock {
public:
    UnmanagedThreadCtrlBlock();
    int IsExitLoop() override;
    void SetExitLoop(const int& value) override;
    void Print(const wchar_t* prefix) override;

private:
    int m_forceExit = 0;
    int m_printOnce = 0;
    uint32_t m_threadId;
};

class ManagedThreadCtrlBlock final : public ThreadCtrlBlock {
public:
    explicit ManagedThreadCtrlBlock(uint32_t threadId);
    int IsExitLoop() override;
    void SetExitLoop(const int& value) override;
    void Print(const wchar_t* prefix) override;

private:
    std::mutex m_lock;
    std::atomic<int> m_forceExit{0};
    int m_printOnce = 0;
    uint32_t m_threadId;
};

struct timer_item_t {
    int64_t due = 0;
    uint64_t order = 0;
    timer_callback_fn callback;
    uint32_t interval = 0;
    int delay = 0;
};

struct timer_key_t {
    int64_t due;
    uint64_t order;
    bool operator<(const timer_key_t& o) const
    {
        return due != o.due ? due < o.due : order < o.order;
    }
};

class CTimeWheelSheduler {
public:
    virtual ~CTimeWheelSheduler() = default;
    uint64_t Alloc() { return ++m_idCounter; }
    int Start(uint64_t id, uint32_t interval, const timer_callback_fn& cb, int fireAtOnce, int delay);
    void Stop(uint64_t id);
    bool Exists(uint64_t id) const { return m_byId.count(id) != 0; }
    int64_t TimeToNext() const;
    int RunDue(ThreadCtrlBlock* ctrl);

private:
    void Insert(uint64_t id, int64_t due, const timer_callback_fn& cb, uint32_t interval, int delay);

    uint64_t m_orderCounter = 0;
    uint64_t m_idCounter = 0;
    std::map<uint64_t, timer_item_t> m_byId;
    std::map<timer_key_t, uint64_t> m_byDue;
};

class CIdleSheduler {
public:
    virtual ~CIdleSheduler() = default;
    uint64_t Alloc() { return ++m_idCounter; }
    int Start(uint64_t id, const idle_callback_fn& cb);
    void Stop(uint64_t id);
    bool Exists(uint64_t id) const { return m_byId.count(id) != 0; }
    int Run(ThreadCtrlBlock* ctrl);
    bool Empty() const { return m_byOrder.empty(); }

private:
    uint64_t m_orderCounter = 0;
    uint64_t m_idCounter = 0;
    std::map<uint64_t, uint64_t> m_byId;
    std::map<uint64_t, idle_callback_fn> m_byOrder;
};

struct msg_sink_t {
    msg_sink_fn callback;
    task_data_ptr data;
};

class CThreadLocalProxy {
public:
    virtual ~CThreadLocalProxy();

    uint64_t task_id = 0;
    // Held by shared pointers: a running sink stays alive while it replaces
    // or removes itself, without copying its function object per message.
    std::map<uint16_t, std::shared_ptr<const msg_sink_t>> sinks;
    std::shared_ptr<const msg_sink_t> default_sink;
    // Changes of the sinks, so a delivery can keep its last look-up.
    uint64_t sinks_gen = 0;
    // While a batch is delivered, replaced or removed sinks wait here, so the
    // running one stays alive without each message holding a reference.
    int delivering = 0;
    std::vector<std::shared_ptr<const msg_sink_t>> retired;
    // Replaces a sink slot's value under those rules.
    void SetSink(std::shared_ptr<const msg_sink_t>& slot, std::shared_ptr<const msg_sink_t> value)
    {
        ++sinks_gen;
        if (delivering && slot)
            retired.push_back(std::move(slot));
        slot = std::move(value);
    }
    void ClearSinks()
    {
        ++sinks_gen;
        if (delivering) {
            for (auto& entry : sinks)
                retired.push_back(std::move(entry.second));
            if (default_sink)
                retired.push_back(std::move(default_sink));
        }
        sinks.clear();
        default_sink.reset();
    }
    std::shared_ptr<ThreadCtrlBlock> ctrl;
    std::shared_ptr<CTimeWheelSheduler> timers;
    std::shared_ptr<CIdleSheduler> idles;
    // This task's inbox, as the pool's table held it when the context was
    // made; while it is open the task is registered.
    std::shared_ptr<task_msgdepot_t> depot;
    bool attached = false; // the context has had its entry and inbox
    uint64_t last_seen = 0;
    std::vector<task_msg_t> batch; // kept between deliveries for its storage
    // Messages this task posted to itself while its inbox held nothing: no
    // lock and no wake-up, since only this thread reads or writes them. Each
    // came before anything now in the inbox (a post to oneself goes to the
    // inbox once another poster's message waits there), so a fetch hands
    // these over first and the order of pushes is kept.
    std::vector<task_msg_t> own;
    // Inboxes this thread posted to lately: a post to one of them takes no
    // pool lock. Task ids are never reused and an inbox closes when its task
    // goes, so a closed one sends the post the slow way.
    struct RecentReceiver {
        uint64_t id = 0;
        std::shared_ptr<task_msgdepot_t> depot;
    };
    RecentReceiver recent[4];
    unsigned recent_next = 0;
};

struct managed_thread_item_t {
    std::shared_ptr<ManagedThreadCtrlBlock> ctrl;
};

struct managed_task_item_t {
    std::wstring cls_name;
    task_data_ptr payload;
    managed_routine_fn routine;
    managed_thread_item_t* thread_item = nullptr;
};

struct managed_pool_t {
    uint16_t thread_limit_max_num = 2;
    uint32_t unhandle_msg_timeout = 0;
    std::map<uint32_t, std::unique_ptr<managed_thread_item_t>> threads;
    std::map<uint64_t, managed_task_item_t> active_tasks;
    std::map<uint64_t, managed_task_item_t> wait_tasks;
};

struct Pool {
    std::mutex lock;
    std::condition_variable cv;
    std::atomic<int> exit_flag{0}; // written under lock; read without it by posts
    uint64_t cursor = 0;
    std::map<uint64_t, task_static_item_t> static_table;
    std::map<std::wstring, std::shared_ptr<managed_pool_t>> managed_cls_table;
    std::map<uint64_t, std::wstring> managed_task_index;
    std::map<uint32_t, std::wstring> managed_thread_index;
};

// The one pool of the process; never destroyed, so threads ending during
// process exit still find it. Inline: every post reads its exit flag.
inline Pool& pool()
{
    static Pool* p = new Pool;
    return *p;
}
CThreadLocalProxy& localProxy();

// Context of the calling thread (step 1); 0 when it has none.
uint64_t ensureContext();
uint64_t ensureContextSlow(CThreadLocalProxy& ctx);
// The same for a context already looked up (the calling thread's own).
inline uint64_t ensureContext(CThreadLocalProxy& ctx)
{
    if (ctx.task_id && ctx.attached && ctx.ctrl && ctx.timers && ctx.idles)
        return ctx.task_id;
    return ensureContextSlow(ctx);
}
// Registry helpers; the pool lock must be held.
TaskErrorCode ensureEntryLocked(uint64_t id, const std::wstring& name, uint32_t timeout);
TaskErrorCode setNameLocked(uint64_t id, const std::wstring& name);
void unregisterLocked(uint64_t id);
// Delivers queued messages of the calling task; true when any was fetched.
TaskErrorCode deliverMessages(bool& fetched);
// The table's inbox of a task; null without an entry. The pool lock must be held.
std::shared_ptr<task_msgdepot_t> depotLocked(uint64_t id);

std::wstring decimalId(uint64_t id);
bool equalsNoCase(const std::wstring& a, const std::wstring& b);

} // namespace ThreadPoolV4

#pragma GCC visibility pop
