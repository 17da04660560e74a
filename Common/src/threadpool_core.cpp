#include "threadpool_internal.h"

#include "Common/tickcount.h"

#include "platform/text.h"

#include <chrono>
#include <thread>

namespace ThreadPoolV4 {

// ---- payload base ---------------------------------------------------------

task_data_base::task_data_base() = default;
task_data_base::task_data_base(const task_data_base&) = default;
task_data_base& task_data_base::operator=(const task_data_base&) = default;
task_data_base::~task_data_base() = default;
void task_data_base::Print(const wchar_t*) {}

// ---- wake event -------------------------------------------------------------

int event_life_wrapper::Set()
{
    bool wake;
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_signalled)
            return 0; // already set: the waiter has not taken it yet
        m_signalled = true;
        wake = m_waiters > 0;
    }
    if (wake)
        m_cv.notify_one();
    return 0;
}

bool event_life_wrapper::Wait(uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> g(m_lock);
    ++m_waiters;
    bool got = true;
    if (timeoutMs == UINT32_MAX)
        m_cv.wait(g, [this] { return m_signalled; });
    else
        got = m_cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [this] { return m_signalled; });
    --m_waiters;
    if (!got)
        return false;
    m_signalled = false; // auto-reset
    return true;
}

// ---- depot ------------------------------------------------------------------

TaskErrorCode task_msgdepot_t::Push(task_msg_t&& msg)
{
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_open)
        return TaskErrorDepotClosed;
    m_queue.push_back(std::move(msg));
    m_counter.fetch_add(1, std::memory_order_release);
    return TaskErrorSuccess;
}

bool task_msgdepot_t::Fetch(uint64_t& lastSeen, std::vector<task_msg_t>& batch)
{
    const uint64_t counter = m_counter.load(std::memory_order_acquire);
    if (counter == lastSeen)
        return false;
    lastSeen = counter;
    std::lock_guard<std::mutex> g(m_lock);
    batch.swap(m_queue);
    return true;
}

void task_msgdepot_t::SetOpen(int open)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_open = open;
}

int task_msgdepot_t::IsOpen()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_open;
}

void task_msgdepot_t::SetTimeout(uint32_t ms)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_unhandleMsgTimeout = ms;
}

uint32_t task_msgdepot_t::Timeout()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_unhandleMsgTimeout;
}

size_t task_msgdepot_t::Size()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_queue.size();
}

// ---- control blocks -----------------------------------------------------------

UnmanagedThreadCtrlBlock::UnmanagedThreadCtrlBlock() : m_threadId(Util::Tick::GetCurrentThreadId()) {}
int UnmanagedThreadCtrlBlock::IsExitLoop() { return m_forceExit; }
void UnmanagedThreadCtrlBlock::SetExitLoop(const int& value) { m_forceExit = value; }

ManagedThreadCtrlBlock::ManagedThreadCtrlBlock(uint32_t threadId) : m_threadId(threadId) {}
int ManagedThreadCtrlBlock::IsExitLoop() { return m_forceExit.load(std::memory_order_acquire); }
void ManagedThreadCtrlBlock::SetExitLoop(const int& value)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_forceExit.store(value, std::memory_order_release);
}

// ---- helpers ----------------------------------------------------------------

Pool& pool()
{
    static Pool* p = new Pool;
    return *p;
}

CThreadLocalProxy& localProxy()
{
    thread_local CThreadLocalProxy proxy;
    return proxy;
}

CThreadLocalProxy::~CThreadLocalProxy()
{
    if (task_id) {
        Pool& p = pool();
        std::lock_guard<std::mutex> g(p.lock);
        unregisterLocked(task_id);
    }
}

std::wstring decimalId(uint64_t id)
{
    return std::to_wstring(id);
}


TaskErrorCode ensureEntryLocked(uint64_t id, const std::wstring& name, uint32_t timeout)
{
    Pool& p = pool();
    auto it = p.static_table.find(id);
    if (it == p.static_table.end()) {
        task_static_item_t item;
        item.depot = std::make_shared<task_msgdepot_t>();
        it = p.static_table.emplace(id, std::move(item)).first;
    }
    if (!name.empty())
        it->second.name = name;
    else if (it->second.name.empty())
        it->second.name = decimalId(id);
    if (timeout)
        it->second.depot->SetTimeout(timeout);
    return TaskErrorSuccess;
}

TaskErrorCode setNameLocked(uint64_t id, const std::wstring& nameIn)
{
    Pool& p = pool();
    if (std::wcslen(nameIn.c_str()) != nameIn.size())
        return TaskErrorInvalidName;
    for (const auto& [otherId, item] : p.static_table) {
        if (otherId != id && platform::EqualNoCase(item.name, nameIn))
            return TaskErrorNameUsed;
    }
    std::wstring name = nameIn;
    bool allDigits = true;
    for (wchar_t c : name) {
        if (c < L'0' || c > L'9') {
            allDigits = false;
            break;
        }
    }
    if (allDigits) {
        if (name.empty())
            name = decimalId(id);
        else if (!platform::EqualNoCase(name, decimalId(id)))
            return TaskErrorInvalidName;
    }
    return ensureEntryLocked(id, name, 0);
}

void unregisterLocked(uint64_t id)
{
    Pool& p = pool();
    auto it = p.static_table.find(id);
    if (it == p.static_table.end())
        return;
    it->second.depot->SetOpen(0);
    p.static_table.erase(it);
}

uint64_t ensureContext()
{
    CThreadLocalProxy& ctx = localProxy();
    Pool& p = pool();
    if (!ctx.task_id) {
        std::lock_guard<std::mutex> g(p.lock);
        if (p.exit_flag)
            return 0;
        const uint64_t id = ++p.cursor;
        if (!id)
            return 0;
        ctx.task_id = id;
        setNameLocked(id, std::wstring());
    }
    if (!ctx.ctrl)
        ctx.ctrl = std::make_shared<UnmanagedThreadCtrlBlock>();
    if (!ctx.wake) {
        ctx.wake = std::make_shared<event_life_wrapper>();
        std::lock_guard<std::mutex> g(p.lock);
        auto it = p.static_table.find(ctx.task_id);
        if (it == p.static_table.end()) {
            ensureEntryLocked(ctx.task_id, std::wstring(), 0);
            it = p.static_table.find(ctx.task_id);
        }
        it->second.wake = ctx.wake;
    }
    if (!ctx.timers)
        ctx.timers = std::make_shared<CTimeWheelSheduler>();
    if (!ctx.idles)
        ctx.idles = std::make_shared<CIdleSheduler>();
    return ctx.task_id;
}

// ---- posting ----------------------------------------------------------------

TaskErrorCode PostMsg(const uint64_t& receiver, const uint16_t& cmd, task_data_ptr payload,
                      const uint32_t& /*option*/, const post_result_fn& result)
{
    const uint64_t poster = ensureContext();
    if (!poster)
        return TaskErrorNoContext;
    TaskErrorCode rc = TaskErrorSuccess;
    {
        Pool& p = pool();
        std::lock_guard<std::mutex> g(p.lock);
        if (p.exit_flag) {
            rc = TaskErrorCleared;
        } else if (!p.static_table.count(poster)) {
            rc = TaskErrorNotRegistered;
        } else {
            std::vector<uint64_t> receivers;
            receivers.reserve(1);
            if (receiver == 0) {
            } else if (receiver == kReceiverSelf) {
                receivers.push_back(poster);
            } else if (receiver == kReceiverAllButSelf) {
                for (const auto& entry : p.static_table) {
                    if (entry.first != poster)
                        receivers.push_back(entry.first);
                }
            } else if (receiver == kReceiverMyClass) {
                auto idx = p.managed_task_index.find(poster);
                if (idx != p.managed_task_index.end()) {
                    auto cls = p.managed_cls_table.find(idx->second);
                    if (cls != p.managed_cls_table.end()) {
                        for (const auto& t : cls->second->active_tasks)
                            if (t.first != poster)
                                receivers.push_back(t.first);
                        for (const auto& t : cls->second->wait_tasks)
                            if (t.first != poster)
                                receivers.push_back(t.first);
                    }
                }
            } else {
                receivers.push_back(receiver);
            }
            const uint64_t stamp = Util::Tick::GetTickCount64();
            for (uint64_t r : receivers) {
                auto it = p.static_table.find(r);
                if (it == p.static_table.end()) {
                    // No registered task: an id handed out earlier belongs to
                    // a task that has ended (ids are never reused), and an id
                    // above the cursor to no task yet. An inbox made for
                    // either would stay for good and be fed by every
                    // broadcast. Drop the message as a closed inbox would.
                    continue;
                }
                task_msg_t msg;
                msg.stamp = stamp;
                msg.sender_id = poster;
                msg.receiver_id = r;
                msg.cmd = cmd;
                msg.payload = payload;
                it->second.depot->Push(std::move(msg));
                if (it->second.wake)
                    it->second.wake->Set();
            }
        }
    }
    if (result)
        result(poster, cmd, payload, rc);
    return rc;
}

TaskErrorCode PostMsg(const std::wstring& receiverName, const uint16_t& cmd, task_data_ptr payload,
                      const uint32_t& option, const post_result_fn& result)
{
    uint64_t id = 0;
    const TaskErrorCode rc = GetTaskByName(receiverName, id);
    if (rc != TaskErrorSuccess)
        return rc;
    return PostMsg(id, cmd, std::move(payload), option, result);
}

// ---- sinks --------------------------------------------------------------------

TaskErrorCode RegMsgSink(const uint16_t& cmd, const msg_sink_fn& sink, const task_data_ptr& data)
{
    if (!ensureContext())
        return TaskErrorNoContext;
    localProxy().sinks[cmd] = std::make_shared<const msg_sink_t>(msg_sink_t{sink, data});
    return TaskErrorSuccess;
}

TaskErrorCode UnregMsgSink(const uint16_t& cmd)
{
    localProxy().sinks.erase(cmd);
    return TaskErrorSuccess;
}

TaskErrorCode RegDefaultMsgSink(const msg_sink_fn& sink, const task_data_ptr& data)
{
    if (!ensureContext())
        return TaskErrorNoContext;
    localProxy().default_sink = std::make_shared<const msg_sink_t>(msg_sink_t{sink, data});
    return TaskErrorSuccess;
}

TaskErrorCode UnregDefaultMsgSink()
{
    localProxy().default_sink.reset();
    return TaskErrorSuccess;
}

// ---- delivery -----------------------------------------------------------------

TaskErrorCode deliverMessages(bool& fetched)
{
    fetched = false;
    if (!ensureContext())
        return TaskErrorNoContext;
    CThreadLocalProxy& ctx = localProxy();
    if (!ctx.depot) {
        Pool& p = pool();
        std::lock_guard<std::mutex> g(p.lock);
        if (p.exit_flag)
            return TaskErrorCleared;
        auto it = p.static_table.find(ctx.task_id);
        if (it == p.static_table.end())
            return TaskErrorNotFound;
        ctx.depot = it->second.depot;
    }
    std::vector<task_msg_t> batch;
    if (!ctx.depot->Fetch(ctx.last_seen, batch))
        return TaskErrorSuccess;
    fetched = !batch.empty();
    for (const task_msg_t& msg : batch) {
        // Looked up per message: a sink may register or remove sinks.
        auto it = ctx.sinks.find(msg.cmd);
        std::shared_ptr<const msg_sink_t> sink;
        if (it != ctx.sinks.end())
            sink = it->second;
        else
            sink = ctx.default_sink;
        if (sink && sink->callback)
            sink->callback(msg.sender_id, msg.cmd, msg.payload, sink->data);
    }
    return TaskErrorSuccess;
}

TaskErrorCode DispatchInternal(int* busy)
{
    if (!ensureContext())
        return TaskErrorNoContext;
    bool fetched = false;
    deliverMessages(fetched);
    CThreadLocalProxy& ctx = localProxy();
    // Hold references: a callback may end the context's schedulers.
    std::shared_ptr<ThreadCtrlBlock> ctrl = ctx.ctrl;
    std::shared_ptr<CTimeWheelSheduler> timers = ctx.timers;
    std::shared_ptr<CIdleSheduler> idles = ctx.idles;
    int ran = timers->RunDue(ctrl.get());
    ran += idles->Run(ctrl.get());
    if (busy)
        *busy = (fetched || ran > 0) ? 1 : 0;
    return TaskErrorSuccess;
}

TaskErrorCode RunBaseLoop(const loop_callback_fn& /*first*/, const loop_callback_fn& second,
                          const uint32_t& waitMs)
{
    if (!ensureContext())
        return TaskErrorNoContext;
    CThreadLocalProxy& ctx = localProxy();
    std::shared_ptr<ThreadCtrlBlock> ctrl = ctx.ctrl;
    std::shared_ptr<CTimeWheelSheduler> timers = ctx.timers;
    std::shared_ptr<CIdleSheduler> idles = ctx.idles;
    std::shared_ptr<event_life_wrapper> wake = ctx.wake;
    for (;;) {
        if (ctrl->IsExitLoop())
            return TaskErrorSuccess;
        uint32_t timeout = waitMs;
        const int64_t next = timers->TimeToNext();
        if (next >= 0 && next < static_cast<int64_t>(waitMs))
            timeout = static_cast<uint32_t>(next);
        if (wake->Wait(timeout)) {
            bool fetched = false;
            deliverMessages(fetched);
            // Due timers run after every batch too, so a task that receives
            // messages more often than its timer interval still gets its ticks.
            if (!ctrl->IsExitLoop())
                timers->RunDue(ctrl.get());
        } else {
            timers->RunDue(ctrl.get());
            idles->Run(ctrl.get());
            if (second && second() == 0)
                ctrl->SetExitLoop(1);
        }
    }
}

TaskErrorCode SetExitLoop(const int& value)
{
    if (!ensureContext())
        return TaskErrorNoContext;
    localProxy().ctrl->SetExitLoop(value);
    return TaskErrorSuccess;
}

TaskErrorCode IsExitLoop(int& value)
{
    if (!ensureContext())
        return TaskErrorNoContext;
    value = localProxy().ctrl->IsExitLoop();
    return TaskErrorSuccess;
}

// ---- identity -----------------------------------------------------------------

uint64_t GetCurrentTaskID()
{
    return ensureContext();
}

TaskErrorCode SetCurrentName(const std::wstring& name)
{
    const uint64_t id = ensureContext();
    if (!id)
        return TaskErrorNoContext;
    std::lock_guard<std::mutex> g(pool().lock);
    return setNameLocked(id, name);
}

TaskErrorCode SetCurrentAttri(const uint32_t& timeout)
{
    const uint64_t id = ensureContext();
    if (!id)
        return TaskErrorNoContext;
    std::lock_guard<std::mutex> g(pool().lock);
    return ensureEntryLocked(id, std::wstring(), timeout);
}

TaskErrorCode GetTaskByName(const std::wstring& name, uint64_t& id)
{
    Pool& p = pool();
    std::lock_guard<std::mutex> g(p.lock);
    for (const auto& [tid, item] : p.static_table) {
        if (platform::EqualNoCase(item.name, name)) {
            id = tid;
            return TaskErrorSuccess;
        }
    }
    return TaskErrorNotFound;
}

} // namespace ThreadPoolV4
