#include "cosupload.h"

#include <Common/log.h>
#include <Common/wformat.h>
#include <Common/xdata/xdatatask.h>
#include <Common/xdata/xdatautil.h>
#include <CosSdk/cosapi.h>
#include <platform/text.h>

#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr wchar_t kModule[] = L"RecordUpload-COS";
constexpr wchar_t kTaskClass[] = L"cosupload";
constexpr uint16_t kWorkerThreads = 5;
constexpr uint64_t kRecvTimeoutMs = 60000;
constexpr int kSdkLogToProgramLog = 2;
constexpr int kSdkLogWarning = 2; // the SDK's logs may carry signed headers: warnings only

} // namespace

// The worker's own types: a task's payload carries the commands from the
// requesting side.
namespace CosUploadThread {

enum L2PCode : int32_t { L2P_Pause = 1, L2P_Resume = 2, L2P_Cancel = 3 };

struct L2P_Node {
    int32_t code;
};

class CL2PChannel {
public:
    virtual ~CL2PChannel() = default;
    int Put(const std::shared_ptr<L2P_Node>& node)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nodes.push_back(node);
        return 1;
    }

private:
    std::mutex m_mutex;
    std::vector<std::shared_ptr<L2P_Node>> m_nodes;
};

class CThreadParam final : public ThreadPoolV4::task_data_base {
public:
    CL2PChannel l2p;
};

namespace Detail {

// The running transfer of one worker task.
struct UploadTask {
    uint64_t taskId = 0;
    uint64_t owner = 0;
    Poco::SharedPtr<qcloud_cos::TransferHandler> handle;
};

} // namespace Detail

} // namespace CosUploadThread

namespace {

using CosUploadThread::CThreadParam;
using CosUploadThread::L2P_Cancel;
using CosUploadThread::L2P_Node;
using CosUploadThread::L2P_Pause;
using CosUploadThread::L2P_Resume;
using CosUploadThread::Detail::UploadTask;

std::mutex g_paramMutex;
std::map<uint64_t, std::shared_ptr<CThreadParam>> g_params;
std::mutex g_transferMutex;
std::map<uint64_t, std::shared_ptr<UploadTask>> g_transfers;

std::string Utf8(IXData* tree, const wchar_t* name)
{
    CString text;
    Util::XData::GetIXDataStr(tree, name, text);
    return platform::WideToUtf8(text.GetString());
}

void PostTree(uint64_t to, IXData* tree)
{
    Util::XData::PostMsg(to, kCosReport, tree, 0, {});
}

void OnProgress(const qcloud_cos::MultiUploadObjectReq&, Poco::SharedPtr<qcloud_cos::TransferHandler>& handle)
{
    const uint64_t total = handle->GetTotalSize();
    const uint64_t done = handle->GetProgress();
    uint64_t taskId = 0, owner = 0;
    {
        std::lock_guard<std::mutex> lock(g_transferMutex);
        for (const auto& [id, t] : g_transfers)
            if (t->handle.get() == handle.get()) {
                taskId = t->taskId;
                owner = t->owner;
            }
    }
    if (!taskId || !owner)
        return;
    IXData* tree = nullptr;
    if (!Util::XData::CreateIXData(&tree, 0))
        return;
    Util::XData::SetIXDataU64(tree, L"taskid", taskId);
    Util::XData::SetIXDataStr(tree, L"type", L"progress");
    Util::XData::SetIXDataU64(tree, L"current", done);
    Util::XData::SetIXDataU64(tree, L"total", total);
    PostTree(owner, tree);
    tree->Release();
}

void StartUpload(const uint64_t& sender, const ThreadPoolV4::task_data_ptr& payload)
{
    auto* data = dynamic_cast<Util::XData::task_data_ixdata*>(payload.get());
    IXData* msg = data ? static_cast<IXData*>(*data) : nullptr;
    if (!msg) {
        ThreadPoolV4::SetExitLoop(1);
        return;
    }
    uint64_t taskId = 0;
    Util::XData::GetIXDataU64(msg, L"taskid", taskId);
    const std::string object = Utf8(msg, L"ObjectName");
    int64_t start = 0, expired = 0;
    Util::XData::GetIXDataI64(msg, L"starttime", start);
    Util::XData::GetIXDataI64(msg, L"expiredtime", expired);

    qcloud_cos::CosConfig config(0, Utf8(msg, L"secretid"), Utf8(msg, L"secretkey"), Utf8(msg, L"region"));
    config.SetTmpToken(Utf8(msg, L"token"));
    if (expired > start)
        qcloud_cos::CosSysConfig::SetAuthExpiredTime(static_cast<uint64_t>(expired - start));
    qcloud_cos::CosSysConfig::SetLogOutType(kSdkLogToProgramLog);
    qcloud_cos::CosSysConfig::SetLogLevel(kSdkLogWarning);
    qcloud_cos::CosAPI api(config);
    qcloud_cos::MultiUploadObjectReq req(Utf8(msg, L"bucket"), object, Utf8(msg, L"localile"));
    req.SetRecvTimeoutInms(kRecvTimeoutMs);
    req.SetThreadPoolSize(1);
    req.SetTransferProgressCallback(OnProgress);
    req.SetTransferStatusCallback([](const qcloud_cos::MultiUploadObjectReq&,
                                     Poco::SharedPtr<qcloud_cos::TransferHandler>&) {});
    qcloud_cos::MultiUploadObjectResp resp;
    auto task = std::make_shared<UploadTask>();
    task->taskId = taskId;
    task->owner = sender;
    {
        // Entered before the transfer starts, so no progress report is lost;
        // a cancel that came first is applied at once.
        std::lock_guard<std::mutex> lock(g_transferMutex);
        task->handle = api.TransferUploadObject(req, &resp);
        g_transfers[taskId] = task;
    }
    {
        std::lock_guard<std::mutex> lock(g_paramMutex);
        if (!g_params.count(taskId))
            task->handle->Cancel();
    }
    task->handle->WaitUntilFinish();
    const qcloud_cos::CosResult r = task->handle->GetResult();
    const std::wstring text = Util::Format::FormatW(
        L"object_name=\"%S\"\n\tErrorInfo=\"%S\"\n\tHttpStatus=%d\n\tErrorCode=\"%S\"\n\tErrorMsg=\"%S\"\n"
        L"\tResourceAddr=\"%S\"\n\tXCosRequestId=\"%S\"\n\tXCosTraceId=\"%S\"\n",
        object.c_str(), r.errorInfo.c_str(), r.httpStatus, r.errorCode.c_str(), r.errorMsg.c_str(),
        r.resourceAddr.c_str(), r.requestId.c_str(), r.traceId.c_str());
    Util::Log::Info(kModule, L"PrintCosResult: %s", text.c_str());
    IXData* tree = nullptr;
    if (Util::XData::CreateIXData(&tree, 0)) {
        Util::XData::SetIXDataU64(tree, L"taskid", taskId);
        Util::XData::SetIXDataStr(tree, L"type", L"finish");
        Util::XData::SetIXDataStr(tree, L"ObjectName", platform::Utf8ToWide(object).c_str());
        Util::XData::SetBOOL(tree, L"successed", r.succeeded ? 1 : 0);
        Util::XData::SetIXDataStr(tree, L"message", platform::Utf8ToWide(r.errorMsg).c_str());
        PostTree(sender, tree);
        tree->Release();
    }
    {
        std::lock_guard<std::mutex> lock(g_transferMutex);
        g_transfers.erase(taskId);
    }
    ThreadPoolV4::SetExitLoop(1);
}

void WorkerRoutine(const uint64_t&, const ThreadPoolV4::task_data_ptr&)
{
    ThreadPoolV4::RegMsgSink(
        kCosStartUpload,
        [](const uint64_t& sender, const uint16_t&, const ThreadPoolV4::task_data_ptr& payload,
           const ThreadPoolV4::task_data_ptr&) { StartUpload(sender, payload); },
        nullptr);
    ThreadPoolV4::RunBaseLoop({}, {}, 20);
}

} // namespace

ICosUploadSink::ICosUploadSink() = default;

ICosUploadSink::~ICosUploadSink()
{
    CCosUploadMgr::GetInstance().Withdraw(this);
}

CCosUploadMgr& CCosUploadMgr::GetInstance()
{
    static CCosUploadMgr* manager = new CCosUploadMgr(); // lives to process exit
    return *manager;
}

CCosUploadMgr::CCosUploadMgr()
{
    ThreadPoolV4::SetManagedClsAttri(kTaskClass, kWorkerThreads, 0);
    ThreadPoolV4::RegMsgSink(
        kCosReport,
        [this](const uint64_t&, const uint16_t&, const ThreadPoolV4::task_data_ptr& payload,
               const ThreadPoolV4::task_data_ptr&) { OnReport(payload); },
        nullptr);
}

bool CCosUploadMgr::Upload(const CString& filePath, const CString& region, const CString& objectName,
                           const CString& token, const CString& bucket, const CString& secretId,
                           const CString& secretKey, int64_t startTime, int64_t expiredTime, ICosUploadSink* sink,
                           uint64_t& taskId)
{
    auto param = std::make_shared<CThreadParam>();
    uint64_t id = 0;
    if (ThreadPoolV4::AddManagedTask(kTaskClass, L"", param, WorkerRoutine, id) != ThreadPoolV4::TaskErrorSuccess)
        return false;
    {
        std::lock_guard<std::mutex> lock(g_paramMutex);
        g_params[id] = param;
    }
    Util::Log::Info(kModule, L"Post Work Thread, Task:%llu, File:%s", static_cast<unsigned long long>(id),
                    filePath.GetString());
    IXData* tree = nullptr;
    if (!Util::XData::CreateIXData(&tree, 0))
        return false;
    Util::XData::SetIXDataU64(tree, L"taskid", id);
    Util::XData::SetIXDataStr(tree, L"ObjectName", objectName);
    Util::XData::SetIXDataStr(tree, L"token", token);
    Util::XData::SetIXDataStr(tree, L"bucket", bucket);
    Util::XData::SetIXDataStr(tree, L"secretid", secretId);
    Util::XData::SetIXDataStr(tree, L"secretkey", secretKey);
    Util::XData::SetIXDataI64(tree, L"starttime", startTime);
    Util::XData::SetIXDataI64(tree, L"expiredtime", expiredTime);
    Util::XData::SetIXDataStr(tree, L"localile", filePath);
    Util::XData::SetIXDataStr(tree, L"region", region);
    const auto posted = Util::XData::PostMsg(id, kCosStartUpload, tree, 0, {});
    tree->Release();
    if (posted != ThreadPoolV4::TaskErrorSuccess) {
        // The worker would wait for a start that never comes.
        {
            std::lock_guard<std::mutex> lock(g_paramMutex);
            g_params.erase(id);
        }
        ThreadPoolV4::DelManagedTask(id, {}, ThreadPoolV4::DelTaskForceOnly);
        return false;
    }
    taskId = id;
    m_sinks[id] = sink;
    return true;
}

void CCosUploadMgr::Cancel(uint64_t taskId)
{
    {
        std::lock_guard<std::mutex> lock(g_transferMutex);
        auto it = g_transfers.find(taskId);
        if (it != g_transfers.end() && it->second->handle)
            it->second->handle->Cancel();
    }
    std::lock_guard<std::mutex> lock(g_paramMutex);
    auto it = g_params.find(taskId);
    if (it == g_params.end())
        return;
    m_sinks.erase(taskId);
    it->second->l2p.Put(std::make_shared<L2P_Node>(L2P_Node{L2P_Cancel}));
    // Not yet started: the worker cancels at once when it starts.
    g_params.erase(it);
    Util::Log::Info(kModule, L"Cancel Upload, Task:%llu", static_cast<unsigned long long>(taskId));
}

void CCosUploadMgr::Pause(uint64_t taskId)
{
    std::lock_guard<std::mutex> lock(g_paramMutex);
    auto it = g_params.find(taskId);
    if (it == g_params.end())
        return;
    it->second->l2p.Put(std::make_shared<L2P_Node>(L2P_Node{L2P_Pause}));
    Util::Log::Info(kModule, L"Pause Upload, Task:%llu", static_cast<unsigned long long>(taskId));
}

void CCosUploadMgr::Resume(uint64_t taskId)
{
    std::lock_guard<std::mutex> lock(g_paramMutex);
    auto it = g_params.find(taskId);
    if (it == g_params.end())
        return;
    it->second->l2p.Put(std::make_shared<L2P_Node>(L2P_Node{L2P_Resume}));
    Util::Log::Info(kModule, L"Resume Upload, Task:%llu", static_cast<unsigned long long>(taskId));
}

void CCosUploadMgr::OnReport(const ThreadPoolV4::task_data_ptr& payload)
{
    auto* data = dynamic_cast<Util::XData::task_data_ixdata*>(payload.get());
    IXData* msg = data ? static_cast<IXData*>(*data) : nullptr;
    if (!msg)
        return;
    uint64_t taskId = 0;
    Util::XData::GetIXDataU64(msg, L"taskid", taskId);
    CString type;
    Util::XData::GetIXDataStr(msg, L"type", type);
    if (type == L"progress") {
        auto it = m_sinks.find(taskId);
        if (it == m_sinks.end())
            return;
        uint64_t current = 0, total = 0;
        Util::XData::GetIXDataU64(msg, L"current", current);
        Util::XData::GetIXDataU64(msg, L"total", total);
        it->second->OnUploadProgress(taskId, static_cast<int64_t>(current), static_cast<int64_t>(total));
    } else if (type == L"finish") {
        {
            std::lock_guard<std::mutex> lock(g_paramMutex);
            g_params.erase(taskId);
        }
        auto it = m_sinks.find(taskId);
        if (it == m_sinks.end())
            return;
        ICosUploadSink* sink = it->second;
        m_sinks.erase(it);
        CString name, message;
        Util::XData::GetIXDataStr(msg, L"ObjectName", name);
        Util::XData::GetIXDataStr(msg, L"message", message);
        const int ok = Util::XData::GetBOOL(msg, L"successed", 0, 1, nullptr);
        sink->OnUploadFinish(taskId, ok, name, message);
    }
}

void CCosUploadMgr::Withdraw(ICosUploadSink* sink)
{
    std::vector<uint64_t> ids;
    for (const auto& [id, s] : std::map<uint64_t, ICosUploadSink*>(m_sinks))
        if (s == sink)
            ids.push_back(id);
    for (uint64_t id : ids) {
        m_sinks.erase(id);
        // Cancel first: awaiting a running transfer would block for its whole length.
        Cancel(id);
        ThreadPoolV4::DelManagedTask(id, {}, ThreadPoolV4::DelTaskForceAndWait);
    }
}
