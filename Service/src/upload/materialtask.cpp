/*
 * Implements the part of an upload that does not depend on the kind of material: taking a file,
 * checking a start, registering, polling and ending. A derived task moves its bytes, calls
 * BeginRegistering, passes the reply to TakeMaterialId and then calls EnterServerConverting. From
 * there each poll tick sends one detail request, and its reply either ends the task or arms the
 * next tick. State changes come before the matching notification, since the registry reads the
 * state.
 */
#include "materialtask.h"

#include "materialregistry.h"
#include "net/taskhop.h"

#include <Common/log.h>
#include <Service/accountapi.h>
#include <platform/text.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>

namespace MaterialUploadApi {

// Null strings become empty ones. The home is wherever the constructor runs, so create the task
// where its later steps should run.
CMaterialTaskBase::CMaterialTaskBase(uint64_t taskId, const wchar_t* token, uint64_t corpId, const wchar_t* roomCode)
    : m_taskId(taskId), m_token(token ? token : L""), m_corpId(corpId), m_roomCode(roomCode ? roomCode : L""),
      m_home(ServiceNet::HopHome())
{
    // Seeds std::rand, which the media task uses for its progress steps.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    m_poll.SetCallBack([this](const uint64_t&) {
        m_poll.Stop(); // one tick per start
        // Keeps the task alive until the query has been sent.
        auto self = shared_from_this();
        QueryMaterialDetail();
    });
}

CMaterialTaskBase::~CMaterialTaskBase()
{
    m_poll.Stop();
}

// Takes only index 0, and only while the task is done. "/a/../b/Talk.PDF" is stored as
// "/b/Talk.PDF", with title "Talk.PDF" and extension "PDF".
bool CMaterialTaskBase::SetMaterialFile(const wchar_t* path, int index)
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
    // All bits set marks a path that is not a readable regular file; the call still returns true.
    m_fileSize = regular ? static_cast<uint64_t>(st.st_size) : ~uint64_t(0);
    return true;
}

// A single-file task accepts a file this way only while it has none.
bool CMaterialTaskBase::AddMaterialFile(const wchar_t* path)
{
    return m_fullPath.empty() && SetMaterialFile(path, 0);
}

bool CMaterialTaskBase::CheckStart(const wchar_t* module)
{
    if (!IsDone()) {
        Util::Log::Fatal(module, L"Start: current task not done! file=\"%s\"", m_fullPath.c_str());
        return false;
    }
    if (m_fullPath.empty()) {
        Util::Log::Fatal(module, L"Start: file is empty!");
        return false;
    }
    // The slot may already hold this same task; only a different one blocks the start.
    auto current = GetCurrentMaterialUploadTask();
    if (current && current.get() != static_cast<IMaterialUploadTask*>(this)) {
        Util::Log::Fatal(module, L"Start: another task not done! file=\"%s\"", m_fullPath.c_str());
        return false;
    }
    return true;
}

bool CMaterialTaskBase::HopHomeTo(uint64_t home, std::function<void()> fn)
{
    return ServiceNet::HopTo(home, std::move(fn));
}

void CMaterialTaskBase::AtHome(std::function<void(CMaterialTaskBase&)> fn)
{
    std::weak_ptr<CMaterialTaskBase> weak = shared_from_this();
    ServiceNet::HopTo(m_home, [weak, fn] {
        if (auto task = weak.lock())
            fn(*task);
    });
}

void CMaterialTaskBase::StartPollTimer(unsigned intervalMs)
{
    // Steps run at home, where the timer lives; a step elsewhere hops there.
    if (ThreadPoolV4::GetCurrentTaskID() == m_home) {
        m_poll.Start(intervalMs, 0, 0);
        return;
    }
    AtHome([intervalMs](CMaterialTaskBase& task) {
        // The state is tested again because the task may have been cancelled before the hop ran.
        if (task.m_state == ServerConverting)
            task.m_poll.Start(intervalMs, 0, 0);
    });
}

// A tick that arrives after a cancel ends here, and with no request there is no reply to arm
// another.
void CMaterialTaskBase::QueryMaterialDetail()
{
    if (m_state != ServerConverting || m_materialId == 0)
        return;
    m_step = ServerConverting;
    AccountApi::GetMaterialDetail(m_token.c_str(), m_materialId, Weakly(&CMaterialTaskBase::OnDetailReply));
}

// Comparing ids also rejects a late reply about a material from an earlier run of the same task.
// On false the next tick is already armed, so the caller just returns.
bool CMaterialTaskBase::DetailMatches(IXData* reply, unsigned intervalMs)
{
    if (reply && AccountApi::GetMaterialDetailResponse(reply).GetRequestMaterialId() == m_materialId)
        return true;
    // A failed poll is tried again at the next tick.
    StartPollTimer(intervalMs);
    return false;
}

void CMaterialTaskBase::Fail(int error)
{
    m_error = error;
    m_state = Failed;
    NotifyTaskStateChanged(Self());
}

AccountApi::AddMaterialRequest CMaterialTaskBase::BeginRegistering(uint32_t type, uint64_t fileId)
{
    m_step = Registering;
    m_state = Registering;
    AccountApi::AddMaterialRequest body = Util::XData::ValueBase::CreateObject(0);
    body.SetCategory(GetMaterialCategory());
    body.SetCorpId(m_corpId);
    body.SetFileId(fileId);
    body.SetTitle(m_title.c_str());
    body.SetType(type);
    body.SetRoomCode(m_roomCode.c_str());
    return body;
}

// A nonzero code becomes the task's error; code 0 with no reply or with id 0 becomes kErrorLocal.
bool CMaterialTaskBase::TakeMaterialId(int code, IXData* reply)
{
    if (code != 0) {
        Fail(code);
        return false;
    }
    m_materialId = reply ? AccountApi::AddMaterialResponse(reply).GetMaterialId() : 0;
    if (m_materialId == 0) {
        Fail(kErrorLocal);
        return false;
    }
    return true;
}

// The task joins the active set before the callbacks run, so they find the current slot free. If
// one of them cancels the task, the tick armed last stops in QueryMaterialDetail.
void CMaterialTaskBase::EnterServerConverting(int progress, unsigned pollMs)
{
    auto self = Self();
    m_state = ServerConverting;
    m_progress = progress;
    AddActiveTask(self);
    NotifyTaskStateChanged(self);
    NotifyTaskProgressChanged(self);
    StartPollTimer(pollMs);
}

void CMaterialTaskBase::Succeed()
{
    // The notification drops the registry's reference, so this one must last to the end.
    auto self = Self();
    m_state = Succeeded;
    m_progress = 100;
    NotifyTaskStateChanged(self);
    NotifyTaskProgressChanged(self);
}

// The destructor path passes false, because shared_from_this throws once the last owner is gone.
// StopTransfer is pure here, so a derived destructor has to make this call, not the base one.
bool CMaterialTaskBase::StopTask(bool notify)
{
    if (IsDone())
        return false;
    if (m_state == ConvertingPictures || m_state == Uploading)
        StopTransfer();
    // Once the server has given an id, cancelling also deletes the material there.
    if (m_materialId != 0)
        AccountApi::DeleteMaterial(m_token.c_str(), m_materialId, AccountApi::DefaultCallback);
    m_state = Cancelled;
    if (notify)
        NotifyTaskStateChanged(Self());
    return true;
}

} // namespace MaterialUploadApi
