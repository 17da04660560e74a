#pragma once

// Internal state of the task pool, shared by its source files.

#include "Common/threadpool.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

namespace ThreadPoolV4 {

// Auto-reset event, created signalled: one wake covers any number of posts.
class event_life_wrapper {
public:
    event_life_wrapper() = default;
    virtual ~event_life_wrapper() = default;
    int Set();
    // Waits up to timeoutMs (UINT32_MAX: forever); true when signalled.
    bool Wait(uint32_t timeoutMs);

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_signalled = true;
    int m_waiters = 0; // a set only wakes someone when a waiter exists
};

struct task_msg_t {
    uint64_t stamp = 0;
    uint64_t sender_id = 0;
    uint64_t receiver_id = 0;
    uint16_t cmd = 0;
    task_data_ptr payload;
};

class task_msgdepot_t {
public:
    virtual ~task_msgdepot_t() = default;
    TaskErrorCode Push(task_msg_t&& msg);
    // Moves the whole queue into batch; false when the counter is unchanged.
    bool Fetch(uint64_t& lastSeen, std::vector<task_msg_t>& batch);
    void SetOpen(int open);
    int IsOpen();
    void SetTimeout(uint32_t ms);
    uint32_t Timeout();
    size_t Size();
    void Print(const wchar_t* prefix);

private:
    std::mutex m_lock;
    int m_open = 1;
    uint32_t m_unhandleMsgTimeout = 20000;
    std::vector<task_msg_t> m_queue;
    std::atomic<uint64_t> m_counter{0};
};

struct task_static_item_t {
    std::wstring name;
    std::shared_ptr<task_msgdepot_t> depot;
    std::shared_ptr<event_life_wrapper> wake;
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
    std::shared_ptr<ThreadCtrlBlock> ctrl;
    std::shared_ptr<CTimeWheelSheduler> timers;
    std::shared_ptr<CIdleSheduler> idles;
    std::shared_ptr<event_life_wrapper> wake;
    std::shared_ptr<task_msgdepot_t> depot;
    uint64_t last_seen = 0;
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
    int exit_flag = 0;
    uint64_t cursor = 0;
    std::map<uint64_t, task_static_item_t> static_table;
    std::map<std::wstring, std::shared_ptr<managed_pool_t>> managed_cls_table;
    std::map<uint64_t, std::wstring> managed_task_index;
    std::map<uint32_t, std::wstring> managed_thread_index;
};

// The one pool of the process; never destroyed, so threads ending during
// process exit still find it.
Pool& pool();
CThreadLocalProxy& localProxy();

// Context of the calling thread (step 1); 0 when it has none.
uint64_t ensureContext();
// Registry helpers; the pool lock must be held.
TaskErrorCode ensureEntryLocked(uint64_t id, const std::wstring& name, uint32_t timeout);
TaskErrorCode setNameLocked(uint64_t id, const std::wstring& name);
void unregisterLocked(uint64_t id);
// Delivers queued messages of the calling task; true when any was fetched.
TaskErrorCode deliverMessages(bool& fetched);

std::wstring decimalId(uint64_t id);
bool equalsNoCase(const std::wstring& a, const std::wstring& b);

} // namespace ThreadPoolV4
