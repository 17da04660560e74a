/*
 * Keeps the machine awake by running a thread-pool task that holds a systemd-inhibit child
 * process. StartHoldBack creates the task and posts it a message; the handler for that message
 * starts the child, polls until the pool asks it to exit and then ends the child. StopHoldBack
 * deletes the task, and a task id of 0 means that nothing is held. Util::Standby forwards to a
 * single manager made on first use and deleted by its DoExit.
 */
#include "Common/standby.h"

#include "Common/clockmeter.h"
#include "Common/log.h"
#include "Common/threadpool.h"
#include "Common/wformat.h"
#include "Common/xdata/xdatatask.h"
#include "Common/xdata/xdatautil.h"

#include <platform/process.h>
#include <platform/sync.h>

#include <chrono>
#include <thread>

namespace {

const wchar_t kClass[] = L"Standbymgr";

// Holds an inhibitor lock while the task is not told to exit.
void holdHandler(const uint64_t&, const uint16_t&, const ThreadPoolV4::task_data_ptr&,
                 const ThreadPoolV4::task_data_ptr&)
{
    // systemd-inhibit holds its lock for as long as the command it runs, so a sleep of 2147483647
    // seconds, about 68 years, keeps the lock until the child is ended.
    platform::Process inhibitor = platform::StartProcess(
        L"systemd-inhibit", {L"--what=sleep:idle", L"--who=KoMeeting", L"--why=presentation", L"--mode=block",
                             L"sleep", L"2147483647"});
    if (!inhibitor.valid())
        Util::Log::Info(L"CStandbyMgr", L"keep-awake request not available: %u", static_cast<unsigned>(inhibitor.error()));
    for (;;) {
        int exitLoop = 0;
        ThreadPoolV4::IsExitLoop(exitLoop);
        if (exitLoop)
            break;
        // A zero timeout only tests whether the child has ended by itself. Dropping the process
        // then stops the test and the log line from repeating, while the task waits on for its
        // exit.
        if (inhibitor.valid() && WaitForSingleObject(inhibitor.handle(), 0) == WAIT_OBJECT_0) {
            Util::Log::Info(L"CStandbyMgr", L"keep-awake request refused");
            inhibitor = platform::Process();
        }
        // Sets how late an exit request can be noticed, and so adds up to about 10 ms to a stop.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (inhibitor.valid()) {
        TerminateProcess(inhibitor.handle(), 0);
        WaitForSingleObject(inhibitor.handle(), 5000);
    }
}

void workRoutine(const uint64_t& id, const ThreadPoolV4::task_data_ptr&)
{
    Util::Log::Info(L"CStandbyMgr", L"WorkThreadRoutinue, self_id: %llu", static_cast<unsigned long long>(id));
    // Registered before the loop runs, so that the message posted by StartHoldBack finds its
    // handler.
    ThreadPoolV4::RegMsgSink(CStandbyMgr::kHoldCmd, holdHandler, nullptr);
    ThreadPoolV4::RunBaseLoop({}, {}, 20);
    Util::Log::Info(L"CStandbyMgr", L"WorkThreadRoutinue, done");
}

CStandbyMgr*& instance()
{
    // Handed out by reference, so mgr() can fill the pointer and DoExit can reset it.
    static CStandbyMgr* mgr = nullptr;
    return mgr;
}

CStandbyMgr& mgr()
{
    if (!instance())
        instance() = new CStandbyMgr;
    return *instance();
}

} // namespace

CStandbyMgr::CStandbyMgr()
{
    ThreadPoolV4::SetManagedClsAttri(kClass, 2, 0);
}

CStandbyMgr::~CStandbyMgr()
{
    // Tested here to keep StopHoldBack from logging a stop that had no start.
    if (m_taskId)
        StopHoldBack();
}

void CStandbyMgr::StartHoldBack()
{
    // Starts are not counted: a second one is dropped, and one stop ends the hold however many
    // starts came before.
    if (m_taskId) {
        Util::Log::Info(L"Standby-start", L"%s", L"重复开启阻止，本次请求过滤");
        return;
    }
    Util::Log::Info(L"Standby-start", L"%s", L"开启阻止");
    if (ThreadPoolV4::AddManagedTask(kClass, L"", nullptr, workRoutine, m_taskId) != ThreadPoolV4::TaskErrorSuccess) {
        m_taskId = 0;
        Util::Log::Info(L"Standby-start", L"%s", L"创建线程失败，本次请求过滤");
        return;
    }
    IXData* empty = nullptr;
    Util::XData::CreateIXData(&empty, 0);
    const ThreadPoolV4::TaskErrorCode rc = Util::XData::PostMsg(m_taskId, kHoldCmd, empty, 0, {});
    // Gives up the local reference whether or not the post succeeded.
    if (empty)
        empty->Release();
    if (rc != ThreadPoolV4::TaskErrorSuccess) {
        // Without the message the task would run but hold nothing, so it is removed, and the zero
        // id lets a later start try again.
        ThreadPoolV4::DelManagedTask(m_taskId, {}, ThreadPoolV4::DelTaskForceAndWait);
        m_taskId = 0;
        Util::Log::Info(L"Standby-start", L"%s", L"投递线程消息失败，本次请求过滤");
    }
}

void CStandbyMgr::StopHoldBack()
{
    if (!m_taskId) {
        Util::Log::Info(L"Standb-stop", L"%s", L"未开启阻止，本次请求过滤");
        return;
    }
    Util::Log::Info(L"Standby-stop", L"%s", L"关闭阻止");
    ThreadPoolV4::DelManagedTask(m_taskId, {}, ThreadPoolV4::DelTaskForceAndWait);
    m_taskId = 0;
}

namespace Util::Standby {

void StartHoldBack() { mgr().StartHoldBack(); }
void StopHoldBack() { mgr().StopHoldBack(); }

void DoExit()
{
    delete instance();
    // A later start then makes a new manager instead of using the deleted one.
    instance() = nullptr;
}

uint64_t HoldingTask()
{
    // Asks without creating a manager.
    return instance() ? instance()->TaskId() : 0;
}

} // namespace Util::Standby

namespace Util::Core {

void DoExit()
{
    // The pool is cleared first. A manager that was still holding keeps its id, so its destructor
    // then runs StopHoldBack against the cleared pool.
    ThreadPoolV4::ClearManagedTaskCalledByMainThread();
    Util::Standby::DoExit();
    UtilClockMeter::UnInit();
}

} // namespace Util::Core

namespace Util::Except {

// Neither keeps nor calls the callbacks; these functions return fixed results.
int Init(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*, unsigned, unsigned, unsigned, VoidCallback,
         VoidCallback)
{
    return 0;
}
int UpdateAccountInfo(unsigned, const wchar_t*) { return 0; }
int UpdateUID(unsigned) { return 0; }
int InitThread() { return 1; }
void UnInit() {}

} // namespace Util::Except
