/*
 * Copies a file on a thread-pool task and reports the outcome as a ServiceEvent::AsyncCopyFile
 * event. CopyFileW starts a task and posts it a request; the task copies, posts the result to the
 * sender and leaves its loop; the asker's result handler then emits the event. Request and result
 * use the same field names, so the file names and user data travel there and back.
 */
#include <Service/asyncapi.h>

#include "imgconvclass.h"

#include <Common/threadpool.h>
#include <Common/xdata/xdatatask.h>
#include <Common/xdata/xdatautil.h>
#include <Common/xdata/xdatavalue.h>
#include <Service/serviceevent.h>
#include <platform/folders.h>

namespace AsyncApi {

namespace {

constexpr uint16_t kCopyRequest = 15;
constexpr uint16_t kCopyResult = 16;

// Gives null for a payload of another kind, and for no payload, since dynamic_cast of a null
// pointer is null; both handlers test for it.
IXData* PayloadOf(const ThreadPoolV4::task_data_ptr& data)
{
    auto* wrapped = dynamic_cast<Util::XData::task_data_ixdata*>(data.get());
    return wrapped ? static_cast<IXData*>(*wrapped) : nullptr;
}

void OnCopyResult(const uint64_t&, const uint16_t&, const ThreadPoolV4::task_data_ptr& data,
                  const ThreadPoolV4::task_data_ptr&)
{
    IXData* result = PayloadOf(data);
    if (!result)
        return;
    const CString existing = Util::XData::GetCString(result, L"ExistingFileName", CString(), 0, nullptr);
    const CString target = Util::XData::GetCString(result, L"NewFileName", CString(), 0, nullptr);
    const CString user = Util::XData::GetCString(result, L"UserData", CString(), 0, nullptr);
    const int failIfExists = Util::XData::GetBOOL(result, L"FailIfExists", 0, 0, nullptr);
    const int ok = Util::XData::GetBOOL(result, L"Result", 0, 0, nullptr);
    ServiceEvent::AsyncCopyFile().emit(existing, target, user, failIfExists, ok);
}

void OnCopyRequest(const uint64_t& sender, const uint16_t&, const ThreadPoolV4::task_data_ptr& data,
                   const ThreadPoolV4::task_data_ptr&)
{
    IXData* request = PayloadOf(data);
    // The default of 1 makes a request without a Type fail the test, as only 0 means copy.
    if (request && Util::XData::GetUINT32(request, L"Type", 1, 0, nullptr) == 0) {
        const CString existing = Util::XData::GetCString(request, L"ExistingFileName", CString(), 0, nullptr);
        const CString target = Util::XData::GetCString(request, L"NewFileName", CString(), 0, nullptr);
        const int failIfExists = Util::XData::GetBOOL(request, L"FailIfExists", 0, 0, nullptr);
        // The leading :: selects the Windows call; unqualified, the name would mean the function
        // of this namespace.
        const BOOL copied = ::CopyFileW(existing.GetString(), target.GetString(), failIfExists);
        Util::XData::Value result = Util::XData::ValueBase::CreateObject(1);
        result.SetCString(L"ExistingFileName", existing);
        result.SetCString(L"NewFileName", target);
        result.SetCString(L"UserData", Util::XData::GetCString(request, L"UserData", CString(), 0, nullptr));
        result.SetBOOL(L"FailIfExists", failIfExists);
        result.SetBOOL(L"Result", copied ? 1 : 0);
        Util::XData::PostMsg(sender, kCopyResult, static_cast<IXData*>(result), 0, nullptr);
    }
    // One copy per task, whatever the request held.
    ThreadPoolV4::SetExitLoop(1);
}

} // namespace

void CopyFileW(const wchar_t* existingFileName, const wchar_t* newFileName, const wchar_t* userData,
               int failIfExists)
{
    Service::PrepareImgConvClass();
    // Each asking task gets its own result handler, so every result returns
    // to the thread that asked for it.
    thread_local bool handlerRegistered = false;
    // Set only when registration returns 0, so a failed one is tried again on the thread's next
    // call.
    if (!handlerRegistered)
        handlerRegistered = ThreadPoolV4::RegMsgSink(kCopyResult, OnCopyResult, nullptr) == 0;

    uint64_t taskId = 0;
    const auto routine = [](const uint64_t&, const ThreadPoolV4::task_data_ptr&) {
        // Registered before the loop starts, so the handler is in place when the loop dispatches
        // the request.
        ThreadPoolV4::RegMsgSink(kCopyRequest, OnCopyRequest, nullptr);
        ThreadPoolV4::RunBaseLoop({}, {}, 20);
    };
    // If no task could be added, the call ends here and no event follows.
    if (ThreadPoolV4::AddManagedTask(Service::kImgConvClass, L"", nullptr, routine, taskId) != 0)
        return;
    Util::XData::Value request = Util::XData::ValueBase::CreateObject(1);
    request.SetUINT32(L"Type", 0);
    // Null names and null user data are sent as empty text.
    request.SetCString(L"ExistingFileName", CString(existingFileName ? existingFileName : L""));
    request.SetCString(L"NewFileName", CString(newFileName ? newFileName : L""));
    request.SetCString(L"UserData", CString(userData ? userData : L""));
    request.SetBOOL(L"FailIfExists", failIfExists ? 1 : 0);
    Util::XData::PostMsg(taskId, kCopyRequest, static_cast<IXData*>(request), 0, nullptr);
}

} // namespace AsyncApi
