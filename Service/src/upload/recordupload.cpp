/*
 * Uploads replay recordings to COS, at most five at a time. CRecordUploadMgr moves a file from
 * m_wait to m_upload and, at its end, to m_notice, from which a timer announces the result. In
 * between, a CRecordUploadImpl fetches credentials, hands the file to CCosUploadMgr, reports the
 * stored object to the server and calls Finish, which also lets the next file start. There is no
 * lock: replies and transfer events are brought to the home task, and the public functions must be
 * called on that task too.
 */
#include "upload/recordupload.h"

#include "core/cppjsonhelp.h"
#include "net/requestparts.h"
#include "net/taskhop.h"

#include <Common/log.h>
#include <Common/path.h>
#include <Common/serverconfig.h>
#include <Service/recorduploadapi.h>
#include <Service/serviceevent.h>
#include <Service/usercache.h>
#include <platform/text.h>

#include <json/json.h>

#include <cwchar>

namespace RecordUploadApi {

namespace {

constexpr wchar_t kModule[] = L"RecordUpload";
// Separates the parts of a key. The room must not contain it; the path could, since SplitKey takes
// everything after the second one.
constexpr wchar_t kSep = L'\x01';
constexpr size_t kMaxUploading = 5;
// The pause between two results, as OnTimer announces one per tick.
constexpr unsigned kNoticeMs = 10;

constexpr wchar_t kStartFailed[] = L"上传失败!";
constexpr wchar_t kNoBucket[] = L"网络异常，获取bucket失败!";
constexpr wchar_t kNoFile[] = L"本地文件损毁，无法上传";
constexpr wchar_t kNoTask[] = L"本地异步任务建立失败!";
constexpr wchar_t kReportFailed[] = L"上传文件成功,通知服务器失败";

// Owned here. StartWaiting compares it with this to learn whether a listener has destroyed the
// manager.
CRecordUploadMgr* g_mgr = nullptr;

// Text to a number as far as it reads as one: sign and digits, the rest ends it.
int64_t ToInt64(const std::wstring& text)
{
    // "12ab" gives 12. Text without a leading number gives 0, which the checks of "code" take as
    // success.
    return static_cast<int64_t>(std::wcstoll(text.c_str(), nullptr, 10));
}

std::wstring Endpoint(const std::wstring& room, int64_t replayId, const wchar_t* tail)
{
    // The room text is one path segment whatever it holds.
    return std::wstring(ServerConfig::Helper::GetHttpUrl().GetString()) + L"/v1/conference/room/" +
           ServiceNet::EncodePathSegment(room) + L"/" + std::to_wstring(static_cast<long long>(replayId)) + tail;
}

// The token is read anew for each request, so one renewed during a long transfer is already used
// for the report.
void AddHeaders(Util::HttpsRequest::ST_HttpsReqInfo& info)
{
    info.headers["token"] = platform::WideToUtf8(Aux::UserCache::GetToken().GetString());
    ServiceNet::AddDeploymentHost(info);
}

const wchar_t* Flag(int success)
{
    return success ? L"true" : L"false";
}

} // namespace

// The key names a file in all three containers of the manager: room "r1", id 7 and a path become
// "r1", "7" and the path with kSep between them.
std::wstring MakeKey(const std::wstring& room, int64_t replayId, const std::wstring& path)
{
    return room + kSep + std::to_wstring(static_cast<long long>(replayId)) + kSep + path;
}

// Undoes MakeKey. An empty room or a missing separator gives false, and the outputs are written
// only on success.
bool SplitKey(const std::wstring& key, std::wstring& room, int64_t& replayId, std::wstring& path)
{
    const size_t first = key.find(kSep);
    if (first == std::wstring::npos || first == 0)
        return false;
    const size_t second = key.find(kSep, first + 1);
    if (second == std::wstring::npos)
        return false;
    room = key.substr(0, first);
    replayId = ToInt64(key.substr(first + 1, second - first - 1));
    path = key.substr(second + 1);
    return true;
}

// Compares UTF-16 units, so the order does not depend on the width of wchar_t. U+1F600 starts with
// the unit D83D and sorts before U+FF01, although its code point is higher. Case counts.
bool KeyLess::operator()(const std::wstring& a, const std::wstring& b) const
{
    return platform::WideToUtf16(a) < platform::WideToUtf16(b);
}

// ---------------------------------------------------------------------------

CRecordUploadImpl::CRecordUploadImpl(uint64_t homeTask) : m_home(homeTask) {}

CRecordUploadImpl::~CRecordUploadImpl()
{
    // No reply reaches the object after this; the COS sink's own destructor
    // then cancels and awaits its transfer.
    Util::HttpsRequest::RemoveSink(this, 1);
}

// Runs fn on the home task if the upload still exists by then. The weak pointer lets a cancelled
// upload go, and its late steps are dropped; while fn runs, alive keeps the object. The object
// must be owned by a shared_ptr, as StartWaiting arranges, or weak_from_this would be empty and no
// step would run.
void CRecordUploadImpl::AtHome(std::function<void(CRecordUploadImpl&)> fn)
{
    std::weak_ptr<CRecordUploadImpl> self = weak_from_this();
    if (!ServiceNet::HopTo(m_home, [self, fn] {
            if (auto alive = self.lock())
                fn(*alive);
        }))
        Util::Log::Info(kModule, L"[%s:%lld] 无法回到上传任务线程", m_room.c_str(), static_cast<long long>(m_replayId));
}

// True means only that the request for credentials is out; the outcome comes later through Finish.
// An object with any stage under way refuses a second start.
bool CRecordUploadImpl::Start(const std::wstring& room, int64_t replayId, const std::wstring& filePath)
{
    if (m_credentialsKey || m_uploadTaskId || m_reportKey)
        return false;
    Util::HttpsRequest::ST_HttpsReqInfo info;
    info.URL = Endpoint(room, replayId, L"/replay/upload?api_version=1");
    info.body_code = 7;
    info.method_code = 2;
    AddHeaders(info);
    unsigned int key = 0;
    // Stored first: a reply may come back before Request returns.
    m_room = room;
    m_replayId = replayId;
    m_filePath = filePath;
    if (!Util::HttpsRequest::Request(key, this, info))
        return false;
    m_credentialsKey = key;
    return true;
}

void CRecordUploadImpl::OnHttpsReqResult(const unsigned int& key, const wchar_t*, const wchar_t* respText,
                                         const int& success)
{
    // Always handed over, even on the home task: the key may not be stored yet.
    const unsigned int k = key;
    const bool hasReply = respText != nullptr;
    std::wstring reply = hasReply ? respText : L"";
    const int ok = success;
    AtHome([k, hasReply, reply, ok](CRecordUploadImpl& self) { self.OnReply(k, hasReply, reply, ok); });
}

// Serves both requests of an upload and tells them apart by key. 0 is excluded because the key
// members hold 0 while nothing is awaited; a key that matches neither is ignored.
void CRecordUploadImpl::OnReply(unsigned int key, bool hasReply, const std::wstring& reply, int success)
{
    if (key != 0 && key == m_credentialsKey) {
        m_credentialsKey = 0;
        OnCredentials(hasReply, reply);
        return;
    }
    if (key == 0 || key != m_reportKey)
        return;
    m_reportKey = 0;
    // The board service's answer counts too: a refused report is no success.
    Json::Value root;
    const bool accepted = success == 1 && hasReply && CppJsonHelp::JsonParse(reply, root) &&
                          ToInt64(CppJsonHelp::ValueToString(root["code"])) == 0;
    // Listeners read 1 as success, so a request that went through but was refused by the server is
    // passed on as 0. Other failure values are kept.
    if (accepted)
        Finish(1, L"");
    else
        Finish(success == 1 ? 0 : success, kReportFailed);
}

// Second stage: reads the temporary credentials and starts the transfer. Here the reply text alone
// decides, and each failure ends the upload through Finish with its own message.
void CRecordUploadImpl::OnCredentials(bool hasReply, const std::wstring& reply)
{
    Json::Value root;
    if (!hasReply || !CppJsonHelp::JsonParse(reply, root) || !root.isObject() ||
        ToInt64(CppJsonHelp::ValueToString(root["code"])) != 0) {
        Finish(0, kNoBucket);
        return;
    }
    auto text = [&root](const char* name) { return CString(CppJsonHelp::ValueToString(root[name]).c_str()); };
    const CString object = text("key"), token = text("token"), bucket = text("bucket"), region = text("region"),
                  secretId = text("tmp_secret_id"), secretKey = text("tmp_secret_key");
    const int64_t start = ToInt64(text("start_time").GetString());
    const int64_t expired = ToInt64(text("expired_time").GetString());
    Util::Log::Info(kModule, L"OnHttpsReqResult: bucket %s", bucket.GetString());
    if (!Util::Path::IsFileExist(m_filePath)) {
        Finish(0, kNoFile);
        return;
    }
    m_duration = 0;
    // The upload registers itself as the sink. The id written to m_uploadTaskId is what later
    // progress and finish events are compared with.
    if (!CCosUploadMgr::GetInstance().Upload(CString(m_filePath.c_str()), region, object, token, bucket, secretId,
                                             secretKey, start, expired, this, m_uploadTaskId)) {
        // 0 tells Pause, Resume and Cancel that there is no COS task to address.
        m_uploadTaskId = 0;
        Finish(0, kNoTask);
        return;
    }
    // A pause requested while the credentials were on their way could only be noted in m_paused;
    // now there is a task to apply it to.
    if (m_paused) {
        Util::Log::Info(kModule, L"OnHttpsReqResult: pause");
        CCosUploadMgr::GetInstance().Pause(m_uploadTaskId);
    }
}

void CRecordUploadImpl::OnUploadProgress(uint64_t uKey, int64_t current, int64_t total)
{
    // On another task the call is repeated at home, so m_uploadTaskId and the other members are
    // read there only.
    if (ThreadPoolV4::GetCurrentTaskID() != m_home) {
        AtHome([=](CRecordUploadImpl& self) { self.OnUploadProgress(uKey, current, total); });
        return;
    }
    Util::Log::Info(kModule, L"OnUploadProgress: uKey=%llu, uUploadKey=%llu", static_cast<unsigned long long>(uKey),
                    static_cast<unsigned long long>(m_uploadTaskId));
    if (uKey != m_uploadTaskId)
        return;
    // An empty file has nothing to divide: it shows 0 until it finishes.
    const float percent =
        total > 0 ? static_cast<float>(current) / static_cast<float>(total) * 100.0f : 0.0f;
    Util::Log::Info(kModule, L"[%s:%lld] 上传进度:%.1f%%", m_room.c_str(), static_cast<long long>(m_replayId),
                    static_cast<double>(percent));
    ServiceEvent::RecordUploadProgress()(CString(m_room.c_str()), m_replayId, CString(m_filePath.c_str()), percent);
}

void CRecordUploadImpl::OnUploadFinish(uint64_t uKey, int successed, const CString& objectName,
                                       const CString& message)
{
    if (ThreadPoolV4::GetCurrentTaskID() != m_home) {
        // Capturing by value copies both strings themselves, not the references, so they outlast
        // this call.
        AtHome([=](CRecordUploadImpl& self) { self.OnUploadFinish(uKey, successed, objectName, message); });
        return;
    }
    Util::Log::Info(kModule, L"OnUploadFinish: uKey=%llu, uUploadKey=%llu", static_cast<unsigned long long>(uKey),
                    static_cast<unsigned long long>(m_uploadTaskId));
    if (uKey != m_uploadTaskId)
        return;
    // Any value but 1 is a failure and ends the upload with the transfer's own message.
    if (successed != 1) {
        Finish(successed, message.GetString());
        return;
    }
    // A stored object is not yet a finished upload: the server must learn its name, and success is
    // announced only after it has accepted this report.
    Json::Value body(Json::objectValue);
    body["duration"] = m_duration;
    body["key"] = platform::WideToUtf8(objectName.GetString());
    Util::HttpsRequest::ST_HttpsReqInfo info;
    info.URL = Endpoint(m_room, m_replayId, L"/replay/upload");
    info.body = platform::Utf8ToWide(Json::StyledWriter().write(body));
    info.body_code = 3;
    info.method_code = 1;
    AddHeaders(info);
    unsigned int key = 0;
    if (!Util::HttpsRequest::Request(key, this, info)) {
        Finish(0, kReportFailed);
        return;
    }
    m_reportKey = key;
}

// Get(false), so that a late step cannot bring a destroyed manager back to life.
void CRecordUploadImpl::Finish(int success, const std::wstring& text)
{
    if (CRecordUploadMgr* mgr = CRecordUploadMgr::Get(false))
        mgr->Finish(m_room, m_replayId, m_filePath, success, text);
}

// ---------------------------------------------------------------------------

CRecordUploadMgr* CRecordUploadMgr::Get(bool create)
{
    if (!g_mgr && create)
        g_mgr = new CRecordUploadMgr();
    return g_mgr;
}

// The global is cleared before the delete, so an upload that ends during the destruction finds no
// manager and its Finish does nothing.
void CRecordUploadMgr::Destroy()
{
    CRecordUploadMgr* mgr = g_mgr;
    g_mgr = nullptr;
    delete mgr;
}

CRecordUploadMgr::CRecordUploadMgr() : m_home(ServiceNet::HopHome())
{
    // Upload reports come to the task that made the COS manager: this one,
    // when it is the first.
    CCosUploadMgr::GetInstance();
    m_timer.SetCallBack([this](const uint64_t&) { OnTimer(); });
}

CRecordUploadMgr::~CRecordUploadMgr()
{
    // The timer goes first, so that no tick meets the containers while they are being emptied.
    // Results not yet announced are dropped with m_notice.
    m_timer.Stop();
    m_timer.SetCallBack(nullptr);
    m_notice.clear();
    m_upload.clear();
    m_wait.clear();
}

// A file counts as busy until its result has been announced, so a repeated request is ignored even
// while only the notice is pending. Free places are filled in either case.
void CRecordUploadMgr::Upload(const std::wstring& room, int64_t replayId, const std::wstring& filePath)
{
    const std::wstring key = MakeKey(room, replayId, filePath);
    const long long id = replayId;
    if (m_wait.count(key) || m_notice.count(key) || m_upload.count(key)) {
        Util::Log::Info(kModule, L"[%s:%lld] 在上传中,无需重复上传", room.c_str(), id);
    } else {
        Util::Log::Info(kModule, L"[%s:%lld] 加入等待队列", room.c_str(), id);
        m_wait.insert(key);
    }
    StartWaiting();
}

// Fills the free places until five uploads run or nothing waits. A file that cannot start takes no
// place, and the loop goes on with the next one.
void CRecordUploadMgr::StartWaiting()
{
    for (;;) {
        if (m_upload.size() >= kMaxUploading) {
            Util::Log::Info(kModule, L"上传队列已达最大值");
            return;
        }
        if (m_wait.empty()) {
            Util::Log::Info(kModule, L"等待队列为空");
            return;
        }
        // The set is ordered by key, so the lowest key goes next, not the file that has waited
        // longest.
        const std::wstring key = *m_wait.begin();
        m_wait.erase(m_wait.begin());
        std::wstring room, path;
        int64_t replayId = 0;
        SplitKey(key, room, replayId, path);
        auto item = std::make_shared<CRecordUploadImpl>(m_home);
        // Announced before Start, so listeners hear of the beginning ahead of any progress or
        // result, even for a file whose start then fails.
        ServiceEvent::RecordUploadStart()(CString(room.c_str()), replayId, CString(path.c_str()));
        if (g_mgr != this)
            return; // a listener ended the uploads
        const long long id = replayId;
        if (item->Start(room, replayId, path)) {
            Util::Log::Info(kModule, L"[%s:%lld] 启动上传成功,插入上传队列", room.c_str(), id);
            // Inserting after Start is early enough: replies are handled in a later step of this
            // same task, so Finish cannot look for the entry before it is there.
            m_upload[MakeKey(room, replayId, path)] = item;
        } else {
            Util::Log::Info(kModule, L"[%s:%lld] 启动上传失败,插入异步通知队列", room.c_str(), id);
            // The failure goes through the timer like any other result, so listeners do not
            // receive it inside the caller's Upload.
            AddNotice(MakeKey(room, replayId, path), 0, kStartFailed);
        }
    }
}

// Called by the upload itself. A file no longer in m_upload was cancelled, and its result is
// dropped.
void CRecordUploadMgr::Finish(const std::wstring& room, int64_t replayId, const std::wstring& filePath, int success,
                              const std::wstring& text)
{
    const auto it = m_upload.find(MakeKey(room, replayId, filePath));
    const long long id = replayId;
    if (it == m_upload.end()) {
        Util::Log::Info(kModule, L"[%s:%lld] 上传完成,Successed:%s, Error:%s, 未找到上传任务,丢弃此消息", room.c_str(),
                        id, Flag(success), text.c_str());
        return;
    }
    // room and filePath refer to members of this very object. Without the extra owner the erase
    // could destroy them while they are still needed below.
    const std::shared_ptr<CRecordUploadImpl> keep = it->second; // lives until this step ends
    m_upload.erase(it);
    Util::Log::Info(kModule, L"[%s:%lld] 上传完成, Successed:%s, Error:%s", room.c_str(), id, Flag(success),
                    text.c_str());
    AddNotice(MakeKey(room, replayId, filePath), success, text);
    StartWaiting();
}

void CRecordUploadMgr::AddNotice(const std::wstring& key, int success, const std::wstring& text)
{
    // One notice per key; a second for the same file would replace the first.
    m_notice[key] = Notice{text, success};
    std::wstring room, path;
    int64_t replayId = 0;
    SplitKey(key, room, replayId, path);
    Util::Log::Info(kModule, L"[%s:%lld] 增加异步通知", room.c_str(), static_cast<long long>(replayId));
    if (!m_timer.IsActive())
        m_timer.Start(kNoticeMs, 0, 0);
}

// Announces one result per tick and stops the timer on the first tick that finds none: three
// notices take three ticks, the fourth stops it.
void CRecordUploadMgr::OnTimer()
{
    if (m_notice.empty()) {
        m_timer.Stop();
        Util::Log::Info(kModule, L"异步通知队列为空,关闭定时器");
        return;
    }
    const auto first = m_notice.begin();
    // Both are copied because the erase ends the entry. It is erased before the event so that a
    // listener may queue the same file again from its handler, which Upload would refuse while the
    // key is in m_notice.
    const std::wstring key = first->first;
    const Notice notice = first->second;
    m_notice.erase(first);
    std::wstring room, path;
    int64_t replayId = 0;
    SplitKey(key, room, replayId, path);
    Util::Log::Info(kModule, L"[%s:%lld] 异步通知, Successed:%s, Error:%s", room.c_str(),
                    static_cast<long long>(replayId), Flag(notice.success), notice.text.c_str());
    // Last step on purpose of order: a listener may end the uploads here, so no member may be used
    // after it.
    ServiceEvent::RecordUploadResult()(CString(room.c_str()), replayId, CString(path.c_str()), notice.success,
                                       CString(notice.text.c_str()));
}

// Works only on files in m_upload; one that still waits for a place is not paused.
void CRecordUploadMgr::Pause(const std::wstring& room, int64_t replayId, const std::wstring& filePath)
{
    const auto it = m_upload.find(MakeKey(room, replayId, filePath));
    const long long id = replayId;
    if (it == m_upload.end()) {
        Util::Log::Info(kModule, L"[%s:%lld] 未找到上传任务,无法暂停上传", room.c_str(), id);
        return;
    }
    // The flag is set in both cases. Without a COS task yet, OnCredentials finds it and pauses the
    // transfer right after its start.
    it->second->SetPaused(true);
    if (it->second->UploadTaskId())
        CCosUploadMgr::GetInstance().Pause(it->second->UploadTaskId());
    Util::Log::Info(kModule, L"[%s:%lld] 暂停上传", room.c_str(), id);
}

void CRecordUploadMgr::Resume(const std::wstring& room, int64_t replayId, const std::wstring& filePath)
{
    const auto it = m_upload.find(MakeKey(room, replayId, filePath));
    const long long id = replayId;
    if (it == m_upload.end()) {
        Util::Log::Info(kModule, L"[%s:%lld] 未找到上传任务,无法恢复上传", room.c_str(), id);
        return;
    }
    // COS is addressed only if the upload was paused and has a task. Before that, clearing the
    // flag is enough, since OnCredentials then starts without pausing.
    if (it->second->Paused() && it->second->UploadTaskId())
        CCosUploadMgr::GetInstance().Resume(it->second->UploadTaskId());
    it->second->SetPaused(false);
    Util::Log::Info(kModule, L"[%s:%lld] 恢复上传", room.c_str(), id);
}

// A waiting file just leaves the queue; a running one is taken out and its transfer cancelled.
// Neither gets a RecordUploadResult. A file whose result is already in m_notice is not affected.
void CRecordUploadMgr::Cancel(const std::wstring& room, int64_t replayId, const std::wstring& filePath)
{
    const std::wstring key = MakeKey(room, replayId, filePath);
    const long long id = replayId;
    if (m_wait.erase(key)) {
        Util::Log::Info(kModule, L"[%s:%lld] 从等待队列删除", room.c_str(), id);
        return;
    }
    const auto it = m_upload.find(key);
    if (it == m_upload.end()) {
        Util::Log::Info(kModule, L"[%s:%lld] 不在上传中无法取消", room.c_str(), id);
        return;
    }
    // Keeps the upload usable after its entry is gone. The entry goes first, so a finish caused by
    // the cancelling finds nothing in m_upload and announces no result.
    std::shared_ptr<CRecordUploadImpl> item = it->second;
    m_upload.erase(it);
    if (item->UploadTaskId())
        CCosUploadMgr::GetInstance().Cancel(item->UploadTaskId());
    Util::Log::Info(kModule, L"[%s:%lld] 取消上传", room.c_str(), id);
    item.reset();
    // The freed place goes to the next waiting item at once.
    StartWaiting();
}

// ---------------------------------------------------------------------------

void Upload(const CString& room, int64_t replayId, const CString& filePath)
{
    // The first call to any of these functions creates the manager, whose constructor settles the
    // home task.
    CRecordUploadMgr::Get(true)->Upload(room.GetString(), replayId, filePath.GetString());
}

void Pause(const CString& room, int64_t replayId, const CString& filePath)
{
    CRecordUploadMgr::Get(true)->Pause(room.GetString(), replayId, filePath.GetString());
}

void Resume(const CString& room, int64_t replayId, const CString& filePath)
{
    CRecordUploadMgr::Get(true)->Resume(room.GetString(), replayId, filePath.GetString());
}

void Cancel(const CString& room, int64_t replayId, const CString& filePath)
{
    CRecordUploadMgr::Get(true)->Cancel(room.GetString(), replayId, filePath.GetString());
}

void DoExit()
{
    CRecordUploadMgr::Destroy();
}

int64_t GetMp4Duration(const wchar_t*)
{
    return 0;
}

} // namespace RecordUploadApi
