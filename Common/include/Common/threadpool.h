#pragma once

// The task pool of the whiteboard stack. Every thread that touches it becomes
// a task with an id, a name and an inbox; tasks talk only by posting 16-bit
// commands with shared payloads. Timers and idle callbacks run on the task's
// own thread. Managed tasks run on pool threads of named classes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ThreadPoolV4 {

// Base of every message payload; holds no data.
class task_data_base {
public:
    task_data_base();
    task_data_base(const task_data_base&);
    task_data_base& operator=(const task_data_base&);
    virtual ~task_data_base();
    // Dump hook for PrintMeta; the base writes nothing.
    virtual void Print(const wchar_t* prefix);
};

enum TaskErrorCode : int32_t {
    TaskErrorSuccess = 0,
    TaskErrorNotStarted = 1,   // timer or idle callback not started
    TaskErrorNameUsed = 3,
    TaskErrorNoContext = 4,    // calling thread has no task id; entry not created
    TaskErrorNotRegistered = 5,
    TaskErrorCleared = 6,      // the pool has been cleared
    TaskErrorNotFound = 7,
    TaskErrorInvalidName = 8,
    TaskErrorSelf = 9,         // may not be applied by a task to itself
    TaskErrorDepotClosed = 10,
};

// Receiver ids with a special meaning for PostMsg.
constexpr uint64_t kReceiverSelf = ~uint64_t(0);           // -1: the poster
constexpr uint64_t kReceiverAllButSelf = ~uint64_t(0) - 1; // -2: every other task
constexpr uint64_t kReceiverMyClass = ~uint64_t(0) - 2;    // -3: the poster's managed class

using task_data_ptr = std::shared_ptr<task_data_base>;

// (sender id, cmd, payload, sink data)
using msg_sink_fn = std::function<void(const uint64_t&, const uint16_t&, const task_data_ptr&,
                                       const task_data_ptr&)>;
// (poster id, cmd, payload, result)
using post_result_fn = std::function<void(const uint64_t&, const uint16_t&, const task_data_ptr&,
                                          const TaskErrorCode&)>;
using loop_callback_fn = std::function<int()>;
using timer_callback_fn = std::function<void(const uint64_t&)>;
using idle_callback_fn = std::function<void(const uint64_t&)>;
// (task id, payload)
using managed_routine_fn = std::function<void(const uint64_t&, const task_data_ptr&)>;

enum DelTaskMode : int32_t {
    DelTaskNoForceNoWait = 0,
    DelTaskForceAndWait = 1,
    DelTaskWaitOnly = 2,
    DelTaskForceOnly = 3,
};

enum TaskWorkState : int32_t {
    TaskWorkWaiting = 1,
    TaskWorkRunning = 2,
};

// Messages
TaskErrorCode PostMsg(const uint64_t& receiver, const uint16_t& cmd, task_data_ptr payload,
                      const uint32_t& option = 0, const post_result_fn& result = {});
TaskErrorCode PostMsg(const std::wstring& receiverName, const uint16_t& cmd, task_data_ptr payload,
                      const uint32_t& option = 0, const post_result_fn& result = {});
TaskErrorCode RegMsgSink(const uint16_t& cmd, const msg_sink_fn& sink, const task_data_ptr& data);
TaskErrorCode UnregMsgSink(const uint16_t& cmd);
TaskErrorCode RegDefaultMsgSink(const msg_sink_fn& sink, const task_data_ptr& data);
TaskErrorCode UnregDefaultMsgSink();

// Loops
TaskErrorCode DispatchInternal(int* busy);
TaskErrorCode RunBaseLoop(const loop_callback_fn& first, const loop_callback_fn& second,
                          const uint32_t& waitMs);
TaskErrorCode SetExitLoop(const int& value);
TaskErrorCode IsExitLoop(int& value);

// Identity
uint64_t GetCurrentTaskID();
TaskErrorCode SetCurrentName(const std::wstring& name);
TaskErrorCode SetCurrentAttri(const uint32_t& unhandledMsgTimeoutMs);
TaskErrorCode GetTaskByName(const std::wstring& name, uint64_t& id);

// Timers and idle callbacks of the calling task
TaskErrorCode AllocTimer(uint64_t& id);
TaskErrorCode StartTimer(const uint64_t& id, const uint32_t& intervalMs, const timer_callback_fn& cb,
                         int fireAtOnce, const int& delay);
TaskErrorCode StopTimer(const uint64_t& id);
TaskErrorCode ExistTimer(const uint64_t& id, int& exists);
TaskErrorCode AllocIdle(uint64_t& id);
TaskErrorCode StartIdle(const uint64_t& id, const idle_callback_fn& cb);
TaskErrorCode StopIdle(const uint64_t& id);
TaskErrorCode ExistIdle(const uint64_t& id, int& exists);

// Managed task classes
void SetManagedClsAttri(const std::wstring& clsName, const uint16_t& threadLimit,
                        const uint32_t& unhandledMsgTimeoutMs);
TaskErrorCode AddManagedTask(const std::wstring& clsName, const std::wstring& taskName,
                             const task_data_ptr& payload, const managed_routine_fn& routine,
                             uint64_t& id);
TaskErrorCode DelManagedTask(const uint64_t& id, const loop_callback_fn& waitCallback,
                             const DelTaskMode& mode);
TaskErrorCode ClearManagedTask(const loop_callback_fn& waitCallback);
TaskErrorCode GetTaskState(const uint64_t& id, TaskWorkState& state);

// Main-thread participation
void SetMainThreadOnceLoopCallBack(const loop_callback_fn& cb);
loop_callback_fn GetMainThreadOnceLoopCallBack();
TaskErrorCode DelManagedTaskCalledByMainThread(const uint64_t& id, const DelTaskMode& mode);
TaskErrorCode ClearManagedTaskCalledByMainThread();

// Writes the whole pool state to standard output.
TaskErrorCode PrintMeta();

// One repeating timer of the constructing task; used in place, never copied.
class CTaskTimerHelper {
public:
    CTaskTimerHelper();
    virtual ~CTaskTimerHelper();
    CTaskTimerHelper(const CTaskTimerHelper&) = delete;
    CTaskTimerHelper& operator=(const CTaskTimerHelper&) = delete;

    int Start(const unsigned int& intervalMs, const int& fireAtOnce, const int& delay);
    void Stop();
    int IsActive();
    void SetCallBack(const timer_callback_fn& cb);
    unsigned int GetInterval();

protected:
    void OnTimer(const uint64_t& timerId);

private:
    uint64_t m_timerId = 0;
    timer_callback_fn* m_callback = nullptr;
    uint64_t m_taskId = 0;
    uint32_t m_interval = 0;
};

// One idle callback of the constructing task; used in place, never copied.
class CTaskIdleHelper {
public:
    CTaskIdleHelper();
    virtual ~CTaskIdleHelper();
    CTaskIdleHelper(const CTaskIdleHelper&) = delete;
    CTaskIdleHelper& operator=(const CTaskIdleHelper&) = delete;

    int Start();
    void Stop();
    int IsActive();
    void SetCallBack(const idle_callback_fn& cb);

protected:
    void OnIdle(const uint64_t& order);

private:
    uint64_t m_idleId = 0;
    idle_callback_fn* m_callback = nullptr;
    uint64_t m_taskId = 0;
};

} // namespace ThreadPoolV4
