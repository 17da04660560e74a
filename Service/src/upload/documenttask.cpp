#include "documenttask.h"

#include "materialregistry.h"
#include "net/taskhop.h"

#include <Common/log.h>
#include <Common/xdata/xdatautil.h>
#include <Service/accountapi.h>
#include <platform/text.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>

namespace MaterialUploadApi {

namespace {

constexpr wchar_t kModule[] = L"MaterialUploadApi::CDocumentUploadTask";
constexpr unsigned kPollMs = 5000;
constexpr int kConverted = 3;
constexpr int kConvertFailed = 4;
constexpr uint32_t kCategoryDocument = 1;
constexpr uint32_t kTypeDocument = 1;

uint32_t ImageCount(IXData* reply)
{
    IXDataArray* images = nullptr;
    if (!reply || !Util::XData::GetXDataArray(reply, L"images", &images) || !images)
        return 0;
    const uint32_t n = Util::XData::GetMemberCount(images);
    images->Release();
    return n;
}

} // namespace

CDocumentUploadTask::CDocumentUploadTask(uint64_t taskId, const wchar_t* token, uint64_t corpId,
                                         const wchar_t* roomCode)
    : m_taskId(taskId), m_token(token ? token : L""), m_corpId(corpId), m_roomCode(roomCode ? roomCode : L""),
      m_home(ServiceNet::HopHome())
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    m_poll.SetCallBack([this](const uint64_t&) {
        m_poll.Stop(); // one tick per start
        auto self = shared_from_this();
        QueryMaterialDetail();
    });
}

CDocumentUploadTask::~CDocumentUploadTask()
{
    StopTask(false);
    m_poll.Stop();
}

bool CDocumentUploadTask::SetMaterialFile(const wchar_t* path, int index)
{
    if (!path || !*path || !IsDone() || index != 0)
        return false;
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(platform::WideToUtf8(path), ec).lexically_normal();
    m_fullPath = ec ? std::wstring() : platform::Utf8ToWide(full.string());
    const std::wstring name = ec ? std::wstring() : platform::Utf8ToWide(full.filename().string());
    m_title = name;
    const size_t dot = name.rfind(L'.');
    m_extension = (dot == std::wstring::npos || name == L"." || name == L"..") ? std::wstring() : name.substr(dot + 1);
    struct stat st {};
    const bool regular = !m_fullPath.empty() && ::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    m_fileSize = regular ? static_cast<uint64_t>(st.st_size) : ~uint64_t(0);
    return true;
}

bool CDocumentUploadTask::AddMaterialFile(const wchar_t* path)
{
    return m_fullPath.empty() && SetMaterialFile(path, 0);
}

bool CDocumentUploadTask::Start()
{
    auto self = Self();
    if (!IsDone()) {
        Util::Log::Fatal(kModule, L"Start: current task not done! file=\"%s\"", m_fullPath.c_str());
        return false;
    }
    if (m_fullPath.empty()) {
        Util::Log::Fatal(kModule, L"Start: file is empty!");
        return false;
    }
    auto current = GetCurrentMaterialUploadTask();
    if (current && current != self) {
        Util::Log::Fatal(kModule, L"Start: another task not done! file=\"%s\"", m_fullPath.c_str());
        return false;
    }
    m_materialId = 0;
    m_addTime = 0;
    m_pageCount = 0;
    m_fileId = 0;
    m_error = 0;
    m_step = Uploading;
    if (OssUploadApi::AddUpLoadFile(m_fullPath, this) == 0) {
        m_progress = 1;
        m_state = Uploading;
        SetCurrentTask(self);
        NotifyTaskStateChanged(self);
        NotifyTaskProgressChanged(self);
        return true;
    }
    m_progress = 0;
    m_error = kErrorUpload;
    m_state = Failed;
    NotifyTaskStateChanged(self);
    NotifyTaskProgressChanged(self);
    return false;
}

void CDocumentUploadTask::OnUpLoadFileProgress(uint64_t file_id, std::wstring path, uint64_t sent, uint64_t total,
                                               uint64_t)
{
    auto self = Self();
    if (m_state != Uploading || _wcsicmp(path.c_str(), m_fullPath.c_str()) != 0 || total == 0)
        return;
    m_fileId = file_id;
    const double scale = HasRoomCode() ? 69.0 : 50.0;
    m_progress = 1 + static_cast<int>(scale * static_cast<double>(std::min(sent, total)) / static_cast<double>(total));
    NotifyTaskProgressChanged(self);
}

void CDocumentUploadTask::OnUpLoadFileResult(int result, uint64_t file_id, std::wstring path, std::wstring)
{
    auto self = Self();
    if (m_state != Uploading || _wcsicmp(path.c_str(), m_fullPath.c_str()) != 0)
        return;
    m_fileId = file_id;
    if (result != 0) {
        Fail(kErrorUpload);
        return;
    }
    RegisterMaterial();
}

void CDocumentUploadTask::RegisterMaterial()
{
    m_step = Registering;
    m_state = Registering;
    AccountApi::AddMaterialRequest body = Util::XData::ValueBase::CreateObject(0);
    body.SetCategory(kCategoryDocument);
    body.SetCorpId(m_corpId);
    body.SetFileId(m_fileId);
    body.SetTitle(m_title.c_str());
    body.SetType(kTypeDocument);
    body.SetRoomCode(m_roomCode.c_str());
    std::weak_ptr<CDocumentUploadTask> weak = shared_from_this();
    AccountApi::AddMaterial(m_token.c_str(), body, [weak](int code, unsigned, unsigned, IXData* reply) {
        if (auto task = weak.lock())
            task->OnRegisterReply(code, reply);
    });
}

void CDocumentUploadTask::OnRegisterReply(int code, IXData* reply)
{
    auto self = Self();
    if (m_state != Registering || m_materialId != 0)
        return;
    if (code != 0) {
        Fail(code);
        return;
    }
    m_materialId = reply ? AccountApi::AddMaterialResponse(reply).GetMaterialId() : 0;
    if (m_materialId == 0) {
        // A material the server did not name can never be polled: a failure.
        Fail(kErrorLocal);
        return;
    }
    m_state = ServerConverting;
    m_progress = HasRoomCode() ? 75 : 56;
    AddActiveTask(self);
    NotifyTaskStateChanged(self);
    NotifyTaskProgressChanged(self);
    StartPollTimer();
}

void CDocumentUploadTask::StartPollTimer()
{
    // Replies arrive on HTTPS threads; the timer lives on the home task.
    std::weak_ptr<CDocumentUploadTask> weak = shared_from_this();
    ServiceNet::HopTo(m_home, [weak] {
        if (auto task = weak.lock())
            if (task->m_state == ServerConverting)
                task->m_poll.Start(kPollMs, 0, 0);
    });
}

void CDocumentUploadTask::QueryMaterialDetail()
{
    if (m_state != ServerConverting || m_materialId == 0)
        return;
    m_step = ServerConverting;
    std::weak_ptr<CDocumentUploadTask> weak = shared_from_this();
    AccountApi::GetMaterialDetail(m_token.c_str(), m_materialId, [weak](int code, unsigned, unsigned, IXData* reply) {
        if (auto task = weak.lock())
            task->OnDetailReply(code, reply);
    });
}

void CDocumentUploadTask::OnDetailReply(int, IXData* reply)
{
    auto self = Self();
    if (m_state != ServerConverting || m_materialId == 0)
        return;
    AccountApi::GetMaterialDetailResponse detail(reply);
    if (!reply || detail.GetRequestMaterialId() != m_materialId) {
        // A failed poll is tried again at the next tick.
        StartPollTimer();
        return;
    }
    const uint32_t flag = detail.GetConvertFlag();
    if (m_addTime == 0)
        m_addTime = detail.GetAddTime();
    if (flag == kConverted) {
        m_state = Succeeded;
        m_progress = 100;
        NotifyTaskStateChanged(self);
        NotifyTaskProgressChanged(self);
        return;
    }
    if (flag == kConvertFailed) {
        Fail(kErrorLocal);
        return;
    }
    m_pageCount = std::max(m_pageCount, ImageCount(reply));
    m_progress = std::min(99, m_progress + std::rand() % 5);
    NotifyTaskProgressChanged(self);
    StartPollTimer();
}

void CDocumentUploadTask::Fail(int error)
{
    m_error = error;
    m_state = Failed;
    NotifyTaskStateChanged(Self());
}

bool CDocumentUploadTask::Cancel()
{
    return StopTask(true);
}

bool CDocumentUploadTask::StopTask(bool notify)
{
    if (IsDone())
        return false;
    if (m_state == Uploading)
        OssUploadApi::StopUploadFile(m_fullPath, this, ThreadPoolV4::DelTaskForceOnly);
    if (m_materialId != 0)
        AccountApi::DeleteMaterial(m_token.c_str(), m_materialId, AccountApi::DefaultCallback);
    m_state = Cancelled;
    if (notify)
        NotifyTaskStateChanged(Self());
    return true;
}

std::shared_ptr<IMaterialUploadTask> CreateDocumentUploadTask(const wchar_t* token, uint64_t corpId,
                                                              const wchar_t* roomCode)
{
    return std::make_shared<CDocumentUploadTask>(NextTaskId(), token, corpId, roomCode);
}

} // namespace MaterialUploadApi
