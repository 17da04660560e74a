#include "threadpool_internal.h"

#include "Common/log.h"
#include "Common/tickcount.h"
#include "Common/wformat.h"

#include <chrono>
#include <future>
#include <thread>

namespace ThreadPoolV4 {

namespace {

const wchar_t kRoutineTag[] = L"ManagedThreadRoutine";
const wchar_t kDelTag[] = L"tixDelManagedTask";
const wchar_t kClearTag[] = L"tixClearManagedTask";

std::wstring className(const std::wstring& name)
{
    return name.empty() ? std::wstring(L"default") : name;
}

// The pool thread's own part of the managed-task state.
void setupManagedContext(uint64_t taskId, const std::shared_ptr<ManagedThreadCtrlBlock>& ctrl)
{
    CThreadLocalProxy& ctx = localProxy();
    ctx.task_id = taskId;
    ctx.ClearSinks();
    // force_exit was cleared when the task became active, under the pool
    // lock; clearing it here could lose a delete that came in between.
    ctx.ctrl = ctrl;
    ctx.timers = std::make_shared<CTimeWheelSheduler>();
    ctx.idles = std::make_shared<CIdleSheduler>();
    ctx.last_seen = 0;
    ctx.own.clear();
    ctx.attached = true;
    Pool& p = pool();
    std::lock_guard<std::mutex> g(p.lock);
    ensureEntryLocked(taskId, std::wstring(), 0);
    ctx.depot = depotLocked(taskId);
}

// Releases what the finished routine left in the thread's context (sinks and
// timers may hold the routine's objects) before the thread idles.
void releaseManagedContext()
{
    CThreadLocalProxy& ctx = localProxy();
    ctx.ClearSinks();
    ctx.timers = std::make_shared<CTimeWheelSheduler>();
    ctx.idles = std::make_shared<CIdleSheduler>();
    ctx.own.clear();
    ctx.depot.reset();
}

void ManagedThreadRoutine(uint32_t tid);

// Step 1: start threads for a class; the lock is released while they start.
void provideThreads(std::unique_lock<std::mutex>& lk, const std::wstring& cls, size_t tasks,
                    uint16_t limit, uint32_t timeout)
{
    Pool& p = pool();
    const size_t want = std::min<size_t>(tasks, limit);
    size_t have = 0;
    auto it = p.managed_cls_table.find(cls);
    if (it != p.managed_cls_table.end())
        have = it->second->threads.size();
    std::vector<uint32_t> started;
    if (want > have) {
        lk.unlock();
        for (size_t i = have; i < want; ++i) {
            std::promise<uint32_t> idPromise;
            std::future<uint32_t> idFuture = idPromise.get_future();
            try {
                std::thread t([pr = std::move(idPromise)]() mutable {
                    const uint32_t tid = Util::Tick::GetCurrentThreadId();
                    pr.set_value(tid);
                    ManagedThreadRoutine(tid);
                });
                t.detach();
                started.push_back(idFuture.get());
            } catch (const std::system_error&) {
                break; // no more threads; the tasks wait for the ones there are
            }
        }
        lk.lock();
    }
    auto& clsPtr = p.managed_cls_table[cls];
    if (!clsPtr)
        clsPtr = std::make_shared<managed_pool_t>();
    // After a clear the new threads leave on their own; registering them
    // would keep the clear waiting for threads that are gone.
    if (!p.exit_flag) {
        for (uint32_t tid : started) {
            auto item = std::make_unique<managed_thread_item_t>();
            item->ctrl = std::make_shared<ManagedThreadCtrlBlock>(tid);
            clsPtr->threads[tid] = std::move(item);
            p.managed_thread_index[tid] = cls;
        }
    }
    clsPtr->thread_limit_max_num = limit;
    clsPtr->unhandle_msg_timeout = timeout;
    p.cv.notify_all();
}

void leaveNormally(uint32_t tid)
{
    Pool& p = pool();
    const void* itemPtr = nullptr;
    {
        std::lock_guard<std::mutex> g(p.lock);
        auto idx = p.managed_thread_index.find(tid);
        if (idx != p.managed_thread_index.end()) {
            auto cls = p.managed_cls_table.find(idx->second);
            if (cls != p.managed_cls_table.end()) {
                auto th = cls->second->threads.find(tid);
                if (th != cls->second->threads.end()) {
                    itemPtr = th->second.get();
                    cls->second->threads.erase(th);
                }
            }
            p.managed_thread_index.erase(idx);
        }
    }
    Util::Log::Info(kRoutineTag, L"Leave_normal dwThreadID: %u, thread_item_ptr: 0x%p", tid, itemPtr);
}

void ManagedThreadRoutine(uint32_t tid)
{
    Util::Log::Info(kRoutineTag, L"Enter dwThreadID: %u", tid);
    Pool& p = pool();
    std::unique_lock<std::mutex> lk(p.lock);
    std::wstring cls;
    std::shared_ptr<managed_pool_t> clsPool;
    managed_thread_item_t* item = nullptr;
    for (;;) {
        if (p.exit_flag) {
            lk.unlock();
            leaveNormally(tid);
            return;
        }
        auto idx = p.managed_thread_index.find(tid);
        if (idx != p.managed_thread_index.end()) {
            auto c = p.managed_cls_table.find(idx->second);
            if (c != p.managed_cls_table.end()) {
                auto th = c->second->threads.find(tid);
                if (th != c->second->threads.end()) {
                    cls = idx->second;
                    clsPool = c->second;
                    item = th->second.get();
                    break;
                }
            }
        }
        p.cv.wait(lk);
    }
    Util::Log::Info(kRoutineTag, L"Assembly dwThreadID: %u, thread_item_ptr: 0x%p", tid,
                    static_cast<const void*>(item));
    for (;;) {
        if (p.exit_flag) {
            lk.unlock();
            leaveNormally(tid);
            return;
        }
        const size_t count = clsPool->wait_tasks.size() + clsPool->active_tasks.size();
        const size_t cap = std::min<size_t>(count, clsPool->thread_limit_max_num);
        if (!clsPool->wait_tasks.empty()) {
            auto w = clsPool->wait_tasks.begin();
            const uint64_t taskId = w->first;
            managed_task_item_t task = std::move(w->second);
            clsPool->wait_tasks.erase(w);
            task.thread_item = item;
            const managed_routine_fn routine = task.routine;
            const task_data_ptr payload = task.payload;
            clsPool->active_tasks.emplace(taskId, std::move(task));
            ensureEntryLocked(taskId, std::wstring(), clsPool->unhandle_msg_timeout);
            const std::shared_ptr<ManagedThreadCtrlBlock> ctrl = item->ctrl;
            ctrl->SetExitLoop(0);
            lk.unlock();
            Util::Log::Info(kRoutineTag, L"Task dwThreadID: %u, first: %llu", tid,
                            static_cast<unsigned long long>(taskId));
            setupManagedContext(taskId, ctrl);
            if (routine)
                routine(taskId, payload);
            releaseManagedContext();
            Util::Log::Info(kRoutineTag, L"routinue_end dwThreadID: %u, first: %llu", tid,
                            static_cast<unsigned long long>(taskId));
            lk.lock();
            clsPool->active_tasks.erase(taskId);
            p.managed_task_index.erase(taskId);
            unregisterLocked(taskId);
            continue;
        }
        if (cap < clsPool->threads.size()) {
            clsPool->threads.erase(tid);
            p.managed_thread_index.erase(tid);
            const size_t real = clsPool->threads.size();
            const uint16_t limit = clsPool->thread_limit_max_num;
            lk.unlock();
            Util::Log::Info(kRoutineTag,
                            L"Leave_overlimit dwThreadID: %u, thread_item_ptr: 0x%p, task_num: %u, "
                            L"thread_limit_num: %u, thread_real_num: %u",
                            tid, static_cast<const void*>(item), static_cast<unsigned>(count),
                            static_cast<unsigned>(limit), static_cast<unsigned>(real));
            return;
        }
        p.cv.wait(lk);
    }
}

// The wait of steps 5.2 and 6.2: polls every millisecond, keeps the caller
// responsive through the callback, reports at 1, 2, 4, ... seconds.
template <typename Done, typename Report>
void waitLoop(const loop_callback_fn& cb, Done done, Report report, int64_t& cost)
{
    const uint64_t start = Util::Tick::GetTickCount64();
    uint64_t reportInterval = 1000;
    bool exitSet = false;
    for (;;) {
        if (cb && cb() == 0 && !exitSet) {
            exitSet = true;
            SetExitLoop(1);
        }
        {
            std::lock_guard<std::mutex> g(pool().lock);
            if (done())
                break;
        }
        const uint64_t elapsed = Util::Tick::GetTickCount64() - start;
        if (elapsed > reportInterval) {
            report(static_cast<int64_t>(elapsed));
            reportInterval *= 2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    cost = static_cast<int64_t>(Util::Tick::GetTickCount64() - start);
}

} // namespace

void SetManagedClsAttri(const std::wstring& clsNameIn, const uint16_t& threadLimit,
                        const uint32_t& timeout)
{
    Pool& p = pool();
    std::unique_lock<std::mutex> lk(p.lock);
    if (p.exit_flag)
        return;
    provideThreads(lk, className(clsNameIn), 0, threadLimit, timeout);
}

TaskErrorCode AddManagedTask(const std::wstring& clsNameIn, const std::wstring& taskName,
                             const task_data_ptr& payload, const managed_routine_fn& routine,
                             uint64_t& id)
{
    const std::wstring cls = className(clsNameIn);
    Pool& p = pool();
    std::unique_lock<std::mutex> lk(p.lock);
    id = 0;
    if (p.exit_flag)
        return TaskErrorCleared;
    id = ++p.cursor;
    if (!id)
        return TaskErrorNoContext;
    const TaskErrorCode rc = setNameLocked(id, taskName);
    if (rc != TaskErrorSuccess) {
        unregisterLocked(id);
        return rc;
    }
    size_t tasks = 1;
    uint16_t limit = 2;
    uint32_t timeout = 20000;
    auto it = p.managed_cls_table.find(cls);
    if (it != p.managed_cls_table.end()) {
        tasks += it->second->active_tasks.size() + it->second->wait_tasks.size();
        limit = it->second->thread_limit_max_num;
        timeout = it->second->unhandle_msg_timeout;
    } else {
        it = p.managed_cls_table.emplace(cls, std::make_shared<managed_pool_t>()).first;
        it->second->unhandle_msg_timeout = timeout;
    }
    it->second->wait_tasks.emplace(id, managed_task_item_t{cls, payload, routine, nullptr});
    p.managed_task_index[id] = cls;
    provideThreads(lk, cls, tasks, limit, timeout);
    p.cv.notify_all();
    return TaskErrorSuccess;
}

TaskErrorCode DelManagedTask(const uint64_t& id, const loop_callback_fn& waitCallback,
                             const DelTaskMode& mode)
{
    const uint64_t caller = ensureContext();
    if (!caller)
        return TaskErrorNoContext;
    const bool force = mode == DelTaskForceAndWait || mode == DelTaskForceOnly;
    const bool wait = mode == DelTaskForceAndWait || mode == DelTaskWaitOnly;
    Pool& p = pool();
    {
        std::lock_guard<std::mutex> g(p.lock);
        if (!p.static_table.count(id))
            return TaskErrorNotRegistered;
        auto idx = p.managed_task_index.find(id);
        if (idx == p.managed_task_index.end())
            return TaskErrorNotFound;
        auto cls = p.managed_cls_table.find(idx->second);
        if (cls == p.managed_cls_table.end())
            return TaskErrorNotFound;
        if (cls->second->wait_tasks.count(id)) {
            cls->second->wait_tasks.erase(id);
            p.managed_task_index.erase(idx);
            unregisterLocked(id);
        } else {
            auto act = cls->second->active_tasks.find(id);
            if (act == cls->second->active_tasks.end())
                return TaskErrorNotFound;
            if (id == caller)
                return TaskErrorSelf;
            if (force && act->second.thread_item) {
                act->second.thread_item->ctrl->SetExitLoop(1);
                // Wake its loop so the request is seen now, not after the
                // loop's wait runs out.
                if (auto depot = depotLocked(id))
                    depot->Signal();
            }
        }
    }
    int64_t cost = 0;
    if (wait) {
        waitLoop(
            waitCallback, [&] { return p.managed_task_index.count(id) == 0; },
            [&](int64_t elapsed) {
                std::wstring now;
                {
                    std::lock_guard<std::mutex> g(p.lock);
                    auto idx = p.managed_task_index.find(id);
                    if (idx != p.managed_task_index.end())
                        now = Util::Format::FormatW(L"task: %llu - %s, ",
                                                    static_cast<unsigned long long>(id), idx->second.c_str());
                }
                Util::Log::Info(kDelTag, L"Wait call_id: %llu, target_id: %llu, Total_Cost: %lld, Now_Task: %s",
                                static_cast<unsigned long long>(caller), static_cast<unsigned long long>(id),
                                static_cast<long long>(elapsed), now.c_str());
            },
            cost);
    }
    Util::Log::Info(kDelTag, L"Finish dtm: %d, call_id: %llu, target_id: %llu, Total_Cost: %lld",
                    static_cast<int>(mode), static_cast<unsigned long long>(caller),
                    static_cast<unsigned long long>(id), static_cast<long long>(cost));
    if (wait) {
        std::lock_guard<std::mutex> g(p.lock);
        unregisterLocked(id);
    }
    return TaskErrorSuccess;
}

TaskErrorCode ClearManagedTask(const loop_callback_fn& waitCallback)
{
    const uint64_t caller = ensureContext();
    if (!caller)
        return TaskErrorNoContext;
    Pool& p = pool();
    {
        std::lock_guard<std::mutex> g(p.lock);
        if (p.exit_flag)
            return TaskErrorCleared;
        for (const auto& cls : p.managed_cls_table) {
            if (cls.second->active_tasks.count(caller))
                return TaskErrorSelf;
        }
        p.exit_flag = 1;
        for (const auto& cls : p.managed_cls_table) {
            for (const auto& th : cls.second->threads)
                th.second->ctrl->SetExitLoop(1);
            for (const auto& task : cls.second->active_tasks) {
                if (auto depot = depotLocked(task.first))
                    depot->Signal();
            }
        }
        p.cv.notify_all();
    }
    int64_t cost = 0;
    waitLoop(
        waitCallback, [&] { return p.managed_thread_index.empty(); },
        [&](int64_t elapsed) {
            std::wstring list;
            {
                std::lock_guard<std::mutex> g(p.lock);
                for (const auto& t : p.managed_task_index)
                    list += Util::Format::FormatW(L"task: %llu - %s, ",
                                                  static_cast<unsigned long long>(t.first), t.second.c_str());
            }
            Util::Log::Info(kClearTag, L"Wait call_id: %llu, Total_Cost: %lld, Now_Task_List: %s",
                            static_cast<unsigned long long>(caller), static_cast<long long>(elapsed),
                            list.c_str());
        },
        cost);
    Util::Log::Info(kClearTag, L"Finish call_id: %llu, Total_Cost: %lld",
                    static_cast<unsigned long long>(caller), static_cast<long long>(cost));
    std::lock_guard<std::mutex> g(p.lock);
    p.managed_task_index.clear();
    p.managed_cls_table.clear();
    return TaskErrorSuccess;
}

TaskErrorCode GetTaskState(const uint64_t& id, TaskWorkState& state)
{
    Pool& p = pool();
    std::lock_guard<std::mutex> g(p.lock);
    if (p.exit_flag)
        return TaskErrorCleared;
    if (!p.static_table.count(id))
        return TaskErrorNotRegistered;
    state = TaskWorkRunning;
    auto idx = p.managed_task_index.find(id);
    if (idx != p.managed_task_index.end()) {
        auto cls = p.managed_cls_table.find(idx->second);
        if (cls != p.managed_cls_table.end()) {
            if (cls->second->wait_tasks.count(id))
                state = TaskWorkWaiting;
            else if (cls->second->active_tasks.count(id))
                state = TaskWorkRunning;
        }
    }
    return TaskErrorSuccess;
}

} // namespace ThreadPoolV4
