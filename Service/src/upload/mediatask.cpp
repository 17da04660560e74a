/*
 * Uploads one audio or video file and follows it until the server reports it ready. Start asks the
 * account service for upload credentials, the reply hands the file to the COS manager, and a
 * finished transfer leads to registration and then to detail polls. Each handler first tests the
 * state, and the transfer reports also test the key, so late answers after a cancel or from
 * another transfer are dropped. Progress runs from 1 to 71 while sending, jumps at registration
 * and reaches 100 only on success.
 */
#include "mediatask.h"

#include "materialregistry.h"

#include <Common/log.h>
#include <Service/accountapi.h>

#include <algorithm>
#include <cstdlib>

namespace MaterialUploadApi {

namespace {

constexpr wchar_t kModule[] = L"MaterialUploadApi::CMediaUploadTask";
constexpr wchar_t kInfoModule[] = L"CMediaUploadTask";
// The pause before each detail request, 3 seconds.
constexpr unsigned kPollMs = 3000;
constexpr uint32_t kReady = 3;
constexpr uint32_t kFailed = 4;
constexpr uint32_t kTypeMedia = 0;

} // namespace

CMediaUploadTask::CMediaUploadTask(uint64_t taskId, int kind, const wchar_t* token, uint64_t corpId,
                                   const wchar_t* roomCode)
    : CMaterialTaskBase(taskId, token, corpId, roomCode), m_kind(kind)
{
}

// Cancels a transfer still running, which reports to this object through a plain pointer. It
// passes false because a notification needs a shared pointer to the task.
CMediaUploadTask::~CMediaUploadTask()
{
    StopTask(false);
}

// A duration belongs to the file it was set for, so a newly accepted file resets it; a refused one
// leaves it alone.
bool CMediaUploadTask::SetMaterialFile(const wchar_t* path, int index)
{
    if (!CMaterialTaskBase::SetMaterialFile(path, index))
        return false;
    m_duration = 0;
    return true;
}

bool CMediaUploadTask::Start()
{
    auto self = Self();
    if (!CheckStart(kModule))
        return false;
    // Clears the results of an earlier run. The material id must be 0 again, or the reply handlers
    // below would ignore their replies.
    m_materialId = 0;
    m_addTime = 0;
    m_fileId = 0;
    m_error = 0;
    m_fileUrl.clear();
    m_step = Uploading;
    const file_type_t* row = GetFileType(m_fullPath.c_str());
    // An extension missing from the MIME table fails the task before any request is sent.
    // Callbacks are still told, although Start returns false and the task never took the current
    // slot.
    if (!row) {
        m_progress = 0;
        m_error = kErrorUpload;
        m_state = Failed;
        NotifyTaskStateChanged(self);
        NotifyTaskProgressChanged(self);
        return false;
    }
    // Set before the request goes out, because OnCosFileReply drops a reply in any other state.
    m_state = Uploading;
    AccountApi::GetCosFileRequest body = Util::XData::ValueBase::CreateObject(0);
    body.SetExt(row->ext);
    body.SetName(m_title.c_str());
    body.SetSize(std::to_wstring(m_fileSize).c_str());
    body.SetType(row->mime);
    AccountApi::GetCosFile(m_token.c_str(), body, Weakly(&CMediaUploadTask::OnCosFileReply));
    m_progress = 1;
    // Comes before the notifications, so that a callback asking for the current task gets this
    // one.
    SetCurrentTask(self);
    NotifyTaskStateChanged(self);
    NotifyTaskProgressChanged(self);
    return true;
}

void CMediaUploadTask::OnCosFileReply(int code, IXData* reply)
{
    auto self = Self();
    if (m_state != Uploading || m_materialId != 0)
        return;
    if (code != 0 || !reply) {
        // The service's own code is kept when there is one; a zero code without a reply becomes
        // kErrorUpload.
        Fail(code != 0 ? code : kErrorUpload);
        return;
    }
    // Replies run at home, where the COS worker reports.
    const AccountApi::GetCosFileResponse r(reply);
    uint64_t uploadKey = 0;
    if (!CCosUploadMgr::GetInstance().Upload(m_fullPath.c_str(), r.GetRegion(), r.GetKey(), r.GetToken(),
                                             r.GetBucket(), r.GetTmpSecretId(), r.GetTmpSecretKey(),
                                             static_cast<int64_t>(r.GetStartTime()),
                                             static_cast<int64_t>(r.GetExpiredTime()), this, uploadKey)) {
        Fail(kErrorUpload);
        return;
    }
    // Later progress and finish reports are matched against this key, and StopTransfer cancels by
    // it.
    m_uploadKey = uploadKey;
    m_fileId = r.GetFileId();
}

void CMediaUploadTask::OnUploadProgress(uint64_t uKey, int64_t current, int64_t total)
{
    auto self = Self();
    if (m_state != Uploading || uKey != m_uploadKey)
        return;
    Util::Log::Info(kInfoModule, L"OnUploadProgress: uKey=%llu, nCurrent=%lld, nTotal=%lld",
                    static_cast<unsigned long long>(uKey), static_cast<long long>(current),
                    static_cast<long long>(total));
    // Avoids a division by zero when the total is not known.
    if (total <= 0)
        return;
    // Maps the transfer to 1 through 71: 50 of 100 bytes gives 0.5 * 70 + 1 = 36, and all of them
    // 71.
    m_progress = static_cast<int>(static_cast<double>(current) / static_cast<double>(total) * 70.0 + 1.0);
    NotifyTaskProgressChanged(self);
}

void CMediaUploadTask::OnUploadFinish(uint64_t uKey, int successed, const CString& objectName, const CString& message)
{
    auto self = Self();
    Util::Log::Info(kInfoModule, L"OnUploadFinish: uKey=%llu, bSucceeded=%d, strKey=\"%s\", strError=\"%s\"",
                    static_cast<unsigned long long>(uKey), successed, objectName.GetString(), message.GetString());
    if (m_state != Uploading || uKey != m_uploadKey)
        return;
    // The message goes only to the log above; the task itself records kErrorLocal.
    if (!successed) {
        Fail(kErrorLocal);
        return;
    }
    RegisterMaterial();
}

// The file id from the credentials reply ties the new material to the uploaded file.
void CMediaUploadTask::RegisterMaterial()
{
    AccountApi::AddMaterialRequest body = BeginRegistering(kTypeMedia, m_fileId);
    body.SetDuration(m_duration);
    AccountApi::AddMaterial(m_token.c_str(), body, Weakly(&CMediaUploadTask::OnRegisterReply));
}

void CMediaUploadTask::OnRegisterReply(int code, IXData* reply)
{
    // TakeMaterialId must stay last in this test: it stores the id or fails the task, which a
    // stale reply must not do.
    if (m_state != Registering || m_materialId != 0 || !TakeMaterialId(code, reply))
        return;
    m_step = ServerConverting;
    // Both values lie above the 71 that a full transfer reaches, so progress does not step back
    // here.
    EnterServerConverting(HasRoomCode() ? 85 : 76, kPollMs);
}

// The code is not looked at: a failed request shows as a missing or unmatched reply, and
// DetailMatches then arms another tick.
void CMediaUploadTask::OnDetailReply(int, IXData* reply)
{
    auto self = Self();
    if (m_state != ServerConverting || m_materialId == 0 || !DetailMatches(reply, kPollMs))
        return;
    AccountApi::GetMaterialDetailResponse detail(reply);
    // The time and the address are each kept from the first reply that carries them.
    if (m_addTime == 0)
        m_addTime = detail.GetAddTime();
    if (m_fileUrl.empty())
        m_fileUrl = detail.GetFileUrl().GetString();
    const uint32_t flag = detail.GetConvertFlag();
    const uint64_t size = detail.GetFileSize();
    // A ready flag with size 0 is not taken as success; polling goes on.
    if (flag == kReady && size != 0) {
        Succeed();
        return;
    }
    if (flag == kFailed) {
        Fail(kErrorLocal);
        return;
    }
    // Adds 0 to 4 and stops at 99, leaving 100 to Succeed: 97 plus 4 gives 99. When nothing was
    // added, no notification is sent.
    const int next = std::min(99, m_progress + std::rand() % 5);
    if (next != m_progress) {
        m_progress = next;
        NotifyTaskProgressChanged(self);
    }
    // The timer gives one tick per start, so without this call the polling would end here.
    StartPollTimer(kPollMs);
}

void CMediaUploadTask::StopTransfer()
{
    // The transfer's worker reports to its home task; cancel it there.
    const uint64_t key = m_uploadKey;
    // A key of 0 means no transfer has begun yet. If the credentials reply comes after the cancel,
    // its state test drops it.
    if (key)
        CCosUploadMgr::GetInstance().Cancel(key);
}

// Audio and video share the class and differ here only in the kind, 3 or 4.
std::shared_ptr<IMaterialUploadTask> CreateAudioUploadTask(const wchar_t* token, uint64_t corpId,
                                                           const wchar_t* roomCode)
{
    return std::make_shared<CMediaUploadTask>(NextTaskId(), 3, token, corpId, roomCode);
}

std::shared_ptr<IMaterialUploadTask> CreateVideoUploadTask(const wchar_t* token, uint64_t corpId,
                                                           const wchar_t* roomCode)
{
    return std::make_shared<CMediaUploadTask>(NextTaskId(), 4, token, corpId, roomCode);
}

} // namespace MaterialUploadApi
