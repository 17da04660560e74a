#include "threadpool_internal.h"

#include "Common/tickcount.h"

#include <new>

namespace ThreadPoolV4 {

// ---- timer scheduler ------------------------------------------------------------

void CTimeWheelSheduler::Insert(uint64_t id, int64_t due, const timer_callback_fn& cb,
                                uint32_t interval, int delay)
{
    Stop(id);
    ++m_orderCounter;
    timer_item_t item{due, m_orderCounter, cb, interval, delay};
    m_byDue.emplace(timer_key_t{due, m_orderCounter}, id);
    m_byId.emplace(id, std::move(item));
}

int CTimeWheelSheduler::Start(uint64_t id, uint32_t interval, const timer_callback_fn& cb,
                              int fireAtOnce, int delay)
{
    if (!id || !interval)
        return TaskErrorNotStarted;
    int64_t due = static_cast<int64_t>(Util::Tick::GetTickCount64());
    if (!fireAtOnce)
        due += interval;
    Insert(id, due, cb, interval, delay);
    return TaskErrorSuccess;
}

void CTimeWheelSheduler::Stop(uint64_t id)
{
    auto it = m_byId.find(id);
    if (it == m_byId.end())
        return;
    m_byDue.erase(timer_key_t{it->second.due, it->second.order});
    m_byId.erase(it);
}

int64_t CTimeWheelSheduler::TimeToNext() const
{
    if (m_byDue.empty())
        return -1;
    const int64_t now = static_cast<int64_t>(Util::Tick::GetTickCount64());
    const int64_t due = m_byDue.begin()->first.due;
    return now > due ? 0 : due - now;
}

int CTimeWheelSheduler::RunDue(ThreadCtrlBlock* ctrl)
{
    if (m_byDue.empty())
        return 0; // no clock read for a task without timers
    const int64_t now = static_cast<int64_t>(Util::Tick::GetTickCount64());
    const uint64_t passMark = ++m_orderCounter;
    timer_key_t last{0, 0};
    bool first = true;
    int fired = 0;
    for (;;) {
        if (ctrl && ctrl->IsExitLoop())
            break;
        auto it = first ? m_byDue.begin() : m_byDue.upper_bound(last);
        first = false;
        if (it == m_byDue.end())
            break;
        last = it->first;
        if (it->first.order >= passMark)
            continue; // armed during this pass
        if (it->first.due > now)
            break;
        const uint64_t id = it->second;
        const timer_item_t item = m_byId[id];
        // Re-armed before the call: a late timer fires once, and its next
        // period counts from this pass (no catch-up of missed periods).
        Insert(id, now + item.interval, item.callback, item.interval, item.delay);
        ++fired;
        if (item.callback)
            item.callback(id);
        if (item.delay) {
            auto cur = m_byId.find(id);
            if (cur != m_byId.end()) {
                const timer_item_t again = cur->second;
                Insert(id, static_cast<int64_t>(Util::Tick::GetTickCount64()) + again.interval,
                       again.callback, again.interval, again.delay);
            }
        }
    }
    return fired;
}

// ---- idle scheduler -------------------------------------------------------------

int CIdleSheduler::Start(uint64_t id, const idle_callback_fn& cb)
{
    if (!id || !cb)
        return TaskErrorNotStarted;
    Stop(id);
    ++m_orderCounter;
    m_byId[id] = m_orderCounter;
    m_byOrder[m_orderCounter] = cb;
    return TaskErrorSuccess;
}

void CIdleSheduler::Stop(uint64_t id)
{
    auto it = m_byId.find(id);
    if (it == m_byId.end())
        return;
    m_byOrder.erase(it->second);
    m_byId.erase(it);
}

int CIdleSheduler::Run(ThreadCtrlBlock* ctrl)
{
    const uint64_t passMark = m_orderCounter;
    uint64_t last = 0;
    int count = 0;
    for (;;) {
        if (ctrl && ctrl->IsExitLoop())
            break;
        auto it = m_byOrder.upper_bound(last);
        if (it == m_byOrder.end() || it->first > passMark)
            break;
        last = it->first;
        ++count;
        const idle_callback_fn cb = it->second; // the callback may stop itself
        cb(last);
    }
    return count;
}

// ---- exported functions -----------------------------------------------------------

TaskErrorCode AllocTimer(uint64_t& id)
{
    if (!ensureContext())
        return TaskErrorNoContext;
    id = localProxy().timers->Alloc();
    return TaskErrorSuccess;
}

TaskErrorCode StartTimer(const uint64_t& id, const uint32_t& interval, const timer_callback_fn& cb,
                         int fireAtOnce, const int& delay)
{
    if (!ensureContext())
        return TaskErrorNoContext;
    return static_cast<TaskErrorCode>(localProxy().timers->Start(id, interval, cb, fireAtOnce, delay));
}

TaskErrorCode StopTimer(const uint64_t& id)
{
    if (!ensureContext())
        return TaskErrorNoContext;
    localProxy().timers->Stop(id);
    return TaskErrorSuccess;
}

TaskErrorCode ExistTimer(const uint64_t& id, int& exists)
{
    if (!ensureContext())
        return TaskErrorNoContext;
    exists = localProxy().timers->Exists(id) ? 1 : 0;
    return TaskErrorSuccess;
}

TaskErrorCode AllocIdle(uint64_t& id)
{
    if (!ensureContext())
        return TaskErrorNoContext;
    id = localProxy().idles->Alloc();
    return TaskErrorSuccess;
}

TaskErrorCode StartIdle(const uint64_t& id, const idle_callback_fn& cb)
{
    if (!ensureContext())
        return TaskErrorNoContext;
    return static_cast<TaskErrorCode>(localProxy().idles->Start(id, cb));
}

TaskErrorCode StopIdle(const uint64_t& id)
{
    if (!ensureContext())
        return TaskErrorNoContext;
    localProxy().idles->Stop(id);
    return TaskErrorSuccess;
}

TaskErrorCode ExistIdle(const uint64_t& id, int& exists)
{
    if (!ensureContext())
        return TaskErrorNoContext;
    exists = localProxy().idles->Exists(id) ? 1 : 0;
    return TaskErrorSuccess;
}

// ---- helper classes ---------------------------------------------------------------

CTaskTimerHelper::CTaskTimerHelper() : m_taskId(GetCurrentTaskID()) {}

CTaskTimerHelper::~CTaskTimerHelper()
{
    Stop();
    delete m_callback;
}

int CTaskTimerHelper::Start(const unsigned int& interval, const int& fireAtOnce, const int& delay)
{
    if (!m_timerId && AllocTimer(m_timerId) != TaskErrorSuccess)
        return 0;
    if (StartTimer(m_timerId, interval, [this](const uint64_t& id) { OnTimer(id); }, fireAtOnce, delay)
        != TaskErrorSuccess)
        return 0;
    m_interval = interval;
    return 1;
}

void CTaskTimerHelper::Stop()
{
    if (m_timerId) {
        const TaskErrorCode rc = StopTimer(m_timerId);
        m_timerId = 0;
        if (rc != TaskErrorSuccess)
            return;
    }
    m_interval = 0;
}

int CTaskTimerHelper::IsActive()
{
    if (!m_timerId)
        return 0;
    int exists = 0;
    if (ExistTimer(m_timerId, exists) != TaskErrorSuccess)
        return 0;
    return exists;
}

void CTaskTimerHelper::SetCallBack(const timer_callback_fn& cb)
{
    if (!m_callback)
        m_callback = new (std::nothrow) timer_callback_fn;
    if (m_callback)
        *m_callback = cb;
}

unsigned int CTaskTimerHelper::GetInterval()
{
    return m_interval;
}

void CTaskTimerHelper::OnTimer(const uint64_t& timerId)
{
    if (m_callback && *m_callback) {
        const timer_callback_fn cb = *m_callback; // the callback may replace itself
        cb(timerId);
    }
}

CTaskIdleHelper::CTaskIdleHelper() : m_taskId(GetCurrentTaskID()) {}

CTaskIdleHelper::~CTaskIdleHelper()
{
    Stop();
    delete m_callback;
}

int CTaskIdleHelper::Start()
{
    if (!m_idleId && AllocIdle(m_idleId) != TaskErrorSuccess)
        return 0;
    return StartIdle(m_idleId, [this](const uint64_t& order) { OnIdle(order); }) == TaskErrorSuccess ? 1 : 0;
}

void CTaskIdleHelper::Stop()
{
    if (m_idleId) {
        StopIdle(m_idleId);
        m_idleId = 0;
    }
}

int CTaskIdleHelper::IsActive()
{
    if (!m_idleId)
        return 0;
    int exists = 0;
    if (ExistIdle(m_idleId, exists) != TaskErrorSuccess)
        return 0;
    return exists;
}

void CTaskIdleHelper::SetCallBack(const idle_callback_fn& cb)
{
    if (!m_callback)
        m_callback = new (std::nothrow) idle_callback_fn;
    if (m_callback)
        *m_callback = cb;
}

void CTaskIdleHelper::OnIdle(const uint64_t& order)
{
    if (m_callback && *m_callback) {
        const idle_callback_fn cb = *m_callback;
        cb(order);
    }
}

} // namespace ThreadPoolV4
