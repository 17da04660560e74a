#include "documenttask.h"

#include "materialregistry.h"

#include <Common/xdata/xdatautil.h>
#include <Service/accountapi.h>
#include <platform/text.h>

#include <algorithm>
#include <cstdlib>

namespace MaterialUploadApi {

namespace {

constexpr wchar_t kModule[] = L"MaterialUploadApi::CDocumentUploadTask";
constexpr unsigned kPollMs = 5000;
constexpr uint32_t kConverted = 3;
constexpr uint32_t kConvertFailed = 4;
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

CDocumentUploadTask::~CDocumentUploadTask()
{
    StopTask(false);
}

bool CDocumentUploadTask::Start()
{
    auto self = Self();
    if (!CheckStart(kModule))
        return false;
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
    // Upload threads report; the task's steps run at home.
    AtHome([=](CMaterialTaskBase& base) { static_cast<CDocumentUploadTask&>(base).UploadProgress(file_id, path, sent, total); });
}

void CDocumentUploadTask::UploadProgress(uint64_t file_id, const std::wstring& path, uint64_t sent, uint64_t total)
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
    AtHome([=](CMaterialTaskBase& base) { static_cast<CDocumentUploadTask&>(base).UploadResult(result, file_id, path); });
}

void CDocumentUploadTask::UploadResult(int result, uint64_t file_id, const std::wstring& path)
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
    AccountApi::AddMaterialRequest body = BeginRegistering(kTypeDocument, m_fileId);
    AccountApi::AddMaterial(m_token.c_str(), body, Weakly(&CDocumentUploadTask::OnRegisterReply));
}

void CDocumentUploadTask::OnRegisterReply(int code, IXData* reply)
{
    if (m_state != Registering || m_materialId != 0 || !TakeMaterialId(code, reply))
        return;
    EnterServerConverting(HasRoomCode() ? 75 : 56, kPollMs);
}

void CDocumentUploadTask::OnDetailReply(int, IXData* reply)
{
    auto self = Self();
    if (m_state != ServerConverting || m_materialId == 0 || !DetailMatches(reply, kPollMs))
        return;
    AccountApi::GetMaterialDetailResponse detail(reply);
    const uint32_t flag = detail.GetConvertFlag();
    if (m_addTime == 0)
        m_addTime = detail.GetAddTime();
    if (flag == kConverted) {
        Succeed();
        return;
    }
    if (flag == kConvertFailed) {
        Fail(kErrorLocal);
        return;
    }
    m_pageCount = std::max(m_pageCount, ImageCount(reply));
    m_progress = std::min(99, m_progress + std::rand() % 5);
    NotifyTaskProgressChanged(self);
    StartPollTimer(kPollMs);
}

void CDocumentUploadTask::StopTransfer()
{
    OssUploadApi::StopUploadFile(m_fullPath, this, ThreadPoolV4::DelTaskForceOnly);
}

std::shared_ptr<IMaterialUploadTask> CreateDocumentUploadTask(const wchar_t* token, uint64_t corpId,
                                                              const wchar_t* roomCode)
{
    return std::make_shared<CDocumentUploadTask>(NextTaskId(), token, corpId, roomCode);
}

} // namespace MaterialUploadApi
