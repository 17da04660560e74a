#include "threadpool_internal.h"

#include "Common/tickcount.h"
#include "tickcount_internal.h"

#include "platform/text.h"

#include <chrono>
#include <ctime>
#include <iterator>
#include <thread>

namespace ThreadPoolV4 {

// ---- payload base ---------------------------------------------------------

task_data_base::task_data_base() = default;
task_data_base::task_data_base(const task_data_base&) = default;
task_data_base& task_data_base::operator=(const task_data_base&) = default;
task_data_base::~task_data_base() = default;
void task_data_base::Print(const wchar_t*) {}

// ---- inbox ------------------------------------------------------------------

TaskErrorCode task_msgdepot_t::Push(task_msg_t&& msg)
{
    bool wake = false;
    {
        // One acquisition, no tries of our own first: the poster and the
        // loop hold it for a few instructions each; a loop of tries here
        // only pulled the line away from the holder.
        const std::lock_guard<InboxLock> g(m_lock);
        if (!m_open.load(std::memory_order_relaxed))
            return TaskErrorDepotClosed;
        m_queue.push_back(std::move(msg));
        // The line a few posts on, asked for ahead: it was last the loop's.
        if (m_queue.size() + 8 <= m_queue.capacity())
            __builtin_prefetch(m_queue.data() + m_queue.size() + 8, 1, 3);
        // Written under the lock only: no read-modify-write needed.
        m_counter.store(m_counter.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        if (m_waiting && !m_notified) {
            m_notified = true;
            wake = true;
        }
    }
    if (wake)
        m_cv.notifyOne();
    return TaskErrorSuccess;
}

void task_msgdepot_t::Signal()
{
    bool wake = false;
    {
        std::lock_guard<InboxLock> g(m_lock);
        m_signalled = true;
        if (m_waiting && !m_notified) {
            m_notified = true;
            wake = true;
        }
    }
    if (wake)
        m_cv.notifyOne();
}

void task_msgdepot_t::TakeLocked(uint64_t& lastSeen, std::vector<task_msg_t>& batch)
{
    lastSeen = m_counter.load(std::memory_order_relaxed);
    if (batch.empty()) {
        batch.swap(m_queue);
    } else {
        batch.insert(batch.end(), std::make_move_iterator(m_queue.begin()), std::make_move_iterator(m_queue.end()));
        m_queue.clear();
    }
}

bool task_msgdepot_t::Wait(uint32_t timeoutMs, uint64_t& lastSeen, std::vector<task_msg_t>& batch)
{
    const std::lock_guard<InboxLock> g(m_lock);
    // The queue itself is the condition: a post made while the loop was busy
    // is found here without any wake-up.
    const auto ready = [this] { return m_signalled || !m_queue.empty(); };
    if (!ready()) {
        m_waiting = true;
        m_notified = false;
        if (timeoutMs == UINT32_MAX) {
            while (!ready())
                m_cv.wait(m_lock);
        } else {
            timespec due{};
            clock_gettime(CLOCK_MONOTONIC, &due);
            due.tv_sec += static_cast<time_t>(timeoutMs / 1000u);
            due.tv_nsec += static_cast<long>(timeoutMs % 1000u) * 1000000L;
            if (due.tv_nsec >= 1000000000L) {
                due.tv_nsec -= 1000000000L;
                ++due.tv_sec;
            }
            while (!ready() && m_cv.waitUntil(m_lock, due)) {
            }
        }
        m_waiting = false;
        if (!ready())
            return false;
    }
    m_signalled = false;
    TakeLocked(lastSeen, batch);
    return true;
}

bool task_msgdepot_t::Fetch(uint64_t& lastSeen, std::vector<task_msg_t>& batch)
{
    if (m_counter.load(std::memory_order_acquire) == lastSeen)
        return false;
    const std::lock_guard<InboxLock> g(m_lock);
    TakeLocked(lastSeen, batch);
    return true;
}

void task_msgdepot_t::SetOpen(int open)
{
    std::vector<task_msg_t> dropped;
    std::lock_guard<InboxLock> g(m_lock);
    m_open.store(open, std::memory_order_release);
    // A closed inbox is never read again, though a poster may still hold
    // it: what waits in it goes now, not with the last holder.
    if (!open)
        dropped.swap(m_queue);
}

int task_msgdepot_t::IsOpen()
{
    return m_open.load(std::memory_order_acquire);
}

void task_msgdepot_t::SetTimeout(uint32_t ms)
{
    std::lock_guard<InboxLock> g(m_lock);
    m_unhandleMsgTimeout = ms;
}

uint32_t task_msgdepot_t::Timeout()
{
    std::lock_guard<InboxLock> g(m_lock);
    return m_unhandleMsgTimeout;
}

size_t task_msgdepot_t::Size()
{
    std::lock_guard<InboxLock> g(m_lock);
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

namespace {
// The context's address in the thread's static block: read without the
// TLS resolver that every post would otherwise call.
thread_local CThreadLocalProxy* t_proxy __attribute__((tls_model("initial-exec"))) = nullptr;
} // namespace

CThreadLocalProxy& localProxy()
{
    if (CThreadLocalProxy* p = t_proxy)
        return *p;
    thread_local CThreadLocalProxy proxy;
    t_proxy = &proxy;
    return proxy;
}

CThreadLocalProxy::~CThreadLocalProxy()
{
    t_proxy = nullptr;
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

std::shared_ptr<task_msgdepot_t> depotLocked(uint64_t id)
{
    Pool& p = pool();
    auto it = p.static_table.find(id);
    return it == p.static_table.end() ? nullptr : it->second.depot;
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

uint64_t ensureContextSlow(CThreadLocalProxy& ctx)
{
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
    if (!ctx.attached) {
        std::lock_guard<std::mutex> g(p.lock);
        if (!p.static_table.count(ctx.task_id))
            ensureEntryLocked(ctx.task_id, std::wstring(), 0);
        ctx.depot = depotLocked(ctx.task_id);
        ctx.attached = true;
    }
    if (!ctx.timers)
        ctx.timers = std::make_shared<CTimeWheelSheduler>();
    if (!ctx.idles)
        ctx.idles = std::make_shared<CIdleSheduler>();
    return ctx.task_id;
}

uint64_t ensureContext()
{
    return ensureContext(localProxy());
}

// ---- posting ----------------------------------------------------------------

namespace {

bool isOneReceiver(uint64_t receiver)
{
    return receiver != 0 && receiver != kReceiverSelf && receiver != kReceiverAllButSelf &&
           receiver != kReceiverMyClass;
}

// A message's stamp, shown by the dump only: the coarse monotonic clock (the
// tick's own base, a few milliseconds coarser, at a fraction of a steady
// read's cost), or the test clock when one is set.
inline __attribute__((always_inline)) uint64_t stampNow()
{
    if (Util::Tick::HasTickSourceHere())
        return Util::Tick::GetTickCount64();
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// A post to the poster's own task while its inbox holds nothing: kept in
// the context, with no lock and no wake-up. False when it has to go through
// the inbox (another poster's message waits there, the inbox closed, the
// pool was cleared).
bool postToOwn(CThreadLocalProxy& ctx, uint64_t poster, uint16_t cmd, task_data_ptr& payload)
{
    if (pool().exit_flag.load(std::memory_order_acquire) || !ctx.depot || !ctx.depot->IsOpen() ||
        !ctx.depot->NothingSince(ctx.last_seen))
        return false;
    ctx.own.emplace_back(stampNow(), poster, cmd, std::move(payload));
    return true;
}

// A post to one receiver this thread posted to before: no pool lock. False
// when it has to go the slow way (the receiver is not known here, its inbox
// closed, this task is no longer registered or the pool was cleared).
inline __attribute__((always_inline)) bool postToRecent(CThreadLocalProxy& ctx, uint64_t poster, uint64_t receiver, uint16_t cmd,
                  task_data_ptr& payload)
{
    if (pool().exit_flag.load(std::memory_order_acquire) || !ctx.depot || !ctx.depot->IsOpen())
        return false;
    for (auto& r : ctx.recent) {
        if (r.id != receiver || !r.depot)
            continue;
        task_msg_t msg(stampNow(), poster, cmd, std::move(payload));
        if (r.depot->Push(std::move(msg)) == TaskErrorSuccess)
            return true;
        payload = std::move(msg.payload);
        r = CThreadLocalProxy::RecentReceiver{};
        return false;
    }
    return false;
}

void rememberReceiver(CThreadLocalProxy& ctx, uint64_t receiver, const std::shared_ptr<task_msgdepot_t>& depot)
{
    CThreadLocalProxy::RecentReceiver& slot = ctx.recent[ctx.recent_next++ % std::size(ctx.recent)];
    slot.id = receiver;
    slot.depot = depot;
}

// Every post but one a task makes to itself with nothing in its inbox; out
// of line, so that one keeps a small frame.
__attribute__((noinline)) TaskErrorCode postOther(CThreadLocalProxy& ctx, uint64_t poster, uint64_t receiver,
                                                  uint16_t cmd, task_data_ptr& payload, const post_result_fn& result)
{
    const bool one = isOneReceiver(receiver);
    TaskErrorCode rc = TaskErrorSuccess;
    {
        Pool& p = pool();
        std::lock_guard<std::mutex> g(p.lock);
        if (p.exit_flag) {
            rc = TaskErrorCleared;
        } else if (!p.static_table.count(poster)) {
            rc = TaskErrorNotRegistered;
        } else if (one) {
            // No registered task: an id handed out earlier belongs to a task
            // that has ended (ids are never reused), and an id above the
            // cursor to no task yet. An inbox made for either would stay for
            // good and be fed by every broadcast. Drop the message as a
            // closed inbox would.
            auto it = p.static_table.find(receiver);
            if (it != p.static_table.end()) {
                task_msg_t msg(stampNow(), poster, cmd, result ? task_data_ptr(payload) : std::move(payload));
                if (it->second.depot->Push(std::move(msg)) == TaskErrorSuccess)
                    rememberReceiver(ctx, receiver, it->second.depot);
            }
        } else {
            std::vector<uint64_t> receivers;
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
            }
            const uint64_t stamp = stampNow();
            for (uint64_t r : receivers) {
                auto it = p.static_table.find(r);
                if (it == p.static_table.end())
                    continue; // an ended task's id: dropped, as above
                task_msg_t msg(stamp, poster, cmd, task_data_ptr(payload));
                it->second.depot->Push(std::move(msg));
            }
        }
    }
    if (result)
        result(poster, cmd, payload, rc);
    return rc;
}

} // namespace

TaskErrorCode PostMsg(const uint64_t& receiver, const uint16_t& cmd, task_data_ptr payload,
                      const uint32_t& /*option*/, const post_result_fn& result)
{
    // The thread's context is looked up once per post.
    CThreadLocalProxy& ctx = localProxy();
    const uint64_t poster = ensureContext(ctx);
    if (!poster)
        return TaskErrorNoContext;
    if (!result) {
        if ((receiver == poster || receiver == kReceiverSelf) && postToOwn(ctx, poster, cmd, payload))
            return TaskErrorSuccess;
        // The common post, to a task this thread posted to lately: no call
        // out of line, no pool lock.
        if (isOneReceiver(receiver) && postToRecent(ctx, poster, receiver, cmd, payload))
            return TaskErrorSuccess;
    }
    return postOther(ctx, poster, receiver, cmd, payload, result);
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
    CThreadLocalProxy& ctx = localProxy();
    ctx.SetSink(ctx.sinks[cmd], std::make_shared<const msg_sink_t>(msg_sink_t{sink, data}));
    return TaskErrorSuccess;
}

TaskErrorCode UnregMsgSink(const uint16_t& cmd)
{
    CThreadLocalProxy& ctx = localProxy();
    auto it = ctx.sinks.find(cmd);
    if (it != ctx.sinks.end()) {
        ctx.SetSink(it->second, nullptr);
        ctx.sinks.erase(it);
    }
    return TaskErrorSuccess;
}

TaskErrorCode RegDefaultMsgSink(const msg_sink_fn& sink, const task_data_ptr& data)
{
    if (!ensureContext())
        return TaskErrorNoContext;
    CThreadLocalProxy& ctx = localProxy();
    ctx.SetSink(ctx.default_sink, std::make_shared<const msg_sink_t>(msg_sink_t{sink, data}));
    return TaskErrorSuccess;
}

TaskErrorCode UnregDefaultMsgSink()
{
    CThreadLocalProxy& ctx = localProxy();
    ctx.SetSink(ctx.default_sink, nullptr);
    return TaskErrorSuccess;
}

// ---- delivery -----------------------------------------------------------------

namespace {

// Hands a batch to the sinks; the batch's storage is kept for the next one.
void deliverBatch(CThreadLocalProxy& ctx, std::vector<task_msg_t>& batch)
{
    struct Delivering {
        std::vector<task_msg_t>& from;
        CThreadLocalProxy& ctx;
        ~Delivering()
        {
            from.clear();
            // A sink that pumped this task meanwhile may have left storage.
            if (ctx.batch.capacity() < from.capacity())
                ctx.batch.swap(from);
            if (--ctx.delivering == 0)
                ctx.retired.clear();
        }
    } guard{batch, ctx};
    ++ctx.delivering;
    uint64_t seenGen = ctx.sinks_gen - 1;
    uint16_t seenCmd = 0;
    const msg_sink_t* sink = nullptr;
    for (task_msg_t& msg : batch) {
        // Looked up again after any change: a sink may register or remove
        // sinks, the rest of the batch follows that.
        if (seenGen != ctx.sinks_gen || seenCmd != msg.cmd) {
            auto it = ctx.sinks.find(msg.cmd);
            sink = it != ctx.sinks.end() ? it->second.get() : ctx.default_sink.get();
            seenGen = ctx.sinks_gen;
            seenCmd = msg.cmd;
        }
        if (sink && sink->callback)
            sink->callback(msg.sender_id, msg.cmd, msg.payload, sink->data);
        // Our reference goes while the entry is still in cache, not in a
        // second pass over the batch.
        msg.payload.reset();
    }
}

// An empty vector carrying the storage of earlier batches.
std::vector<task_msg_t> takeStorage(CThreadLocalProxy& ctx)
{
    std::vector<task_msg_t> batch;
    batch.swap(ctx.batch);
    batch.clear();
    return batch;
}

void returnStorage(CThreadLocalProxy& ctx, std::vector<task_msg_t>& batch)
{
    if (ctx.batch.capacity() < batch.capacity())
        ctx.batch.swap(batch);
}

// Puts what the task posted to itself into an empty batch, ahead of the
// inbox's messages; a closed inbox's are dropped, as its queue is.
void takeOwn(CThreadLocalProxy& ctx, task_msgdepot_t& depot, std::vector<task_msg_t>& batch)
{
    if (ctx.own.empty())
        return;
    if (depot.IsOpen())
        batch.swap(ctx.own);
    else
        ctx.own.clear();
}

// The calling task's inbox; null when its entry is gone.
std::shared_ptr<task_msgdepot_t> ownDepot(CThreadLocalProxy& ctx)
{
    if (!ctx.depot) {
        Pool& p = pool();
        std::lock_guard<std::mutex> g(p.lock);
        if (p.exit_flag)
            return nullptr;
        ctx.depot = depotLocked(ctx.task_id);
    }
    return ctx.depot;
}

} // namespace

TaskErrorCode deliverMessages(bool& fetched)
{
    fetched = false;
    if (!ensureContext())
        return TaskErrorNoContext;
    CThreadLocalProxy& ctx = localProxy();
    const std::shared_ptr<task_msgdepot_t> depot = ownDepot(ctx);
    if (!depot)
        return pool().exit_flag ? TaskErrorCleared : TaskErrorNotFound;
    std::vector<task_msg_t> batch = takeStorage(ctx);
    takeOwn(ctx, *depot, batch);
    if (!depot->Fetch(ctx.last_seen, batch) && batch.empty()) {
        returnStorage(ctx, batch);
        return TaskErrorSuccess;
    }
    fetched = !batch.empty();
    deliverBatch(ctx, batch);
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
    const std::shared_ptr<task_msgdepot_t> depot = ownDepot(ctx);
    if (!depot)
        return pool().exit_flag ? TaskErrorCleared : TaskErrorNotFound;
    // Idle callbacks and the loop's own callback run when a wait runs out,
    // and at least once a wait period under steady traffic, which would
    // otherwise never let a wait run out.
    uint64_t idleDue = waitMs == UINT32_MAX ? UINT64_MAX : Util::Tick::GetTickCount64() + waitMs;
    const auto idleStep = [&] {
        idles->Run(ctrl.get());
        if (second && second() == 0)
            ctrl->SetExitLoop(1);
        if (waitMs != UINT32_MAX)
            idleDue = Util::Tick::GetTickCount64() + waitMs;
    };
    for (;;) {
        if (ctrl->IsExitLoop())
            return TaskErrorSuccess;
        uint32_t timeout = waitMs;
        const int64_t next = timers->TimeToNext();
        if (next >= 0 && next < static_cast<int64_t>(waitMs))
            timeout = static_cast<uint32_t>(next);
        std::vector<task_msg_t> batch = takeStorage(ctx);
        // What the task posted to itself is there already: no waiting.
        bool got = !ctx.own.empty();
        if (got) {
            takeOwn(ctx, *depot, batch);
            depot->Fetch(ctx.last_seen, batch);
        } else {
            got = depot->Wait(timeout, ctx.last_seen, batch);
        }
        if (got) {
            deliverBatch(ctx, batch);
            // Due timers run after every batch too, so a task that receives
            // messages more often than its timer interval still gets its ticks.
            if (!ctrl->IsExitLoop())
                timers->RunDue(ctrl.get());
            // No clock read per batch when the idle step has nothing to run.
            if (!ctrl->IsExitLoop() && idleDue != UINT64_MAX && (second || !idles->Empty()) &&
                Util::Tick::GetTickCount64() >= idleDue)
                idleStep();
        } else {
            returnStorage(ctx, batch);
            timers->RunDue(ctrl.get());
            idleStep();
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
