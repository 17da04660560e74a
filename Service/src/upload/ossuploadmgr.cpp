/*
 * Uploads local files to object storage, sharing one transfer among callers that name the same
 * path. AddUpLoadFile posts the file's description to the account server; the reply, matched to
 * its path through m_requests, supplies the bucket, the object path and temporary credentials for
 * Util::OssUpload::Start, and the transfer's events then go to the sinks in m_sinks. One
 * process-wide manager, built on first use and deleted by DoExit, keeps its maps under one
 * recursive lock. Sinks are raw pointers, so a sink must have had its result or be withdrawn
 * before it is destroyed.
 */
#include <Service/ossuploadapi.h>

#include "account/replyparse.h"
#include "core/cppjsonhelp.h"
#include "net/requestparts.h"

#include <Common/log.h>
#include <Common/path.h>
#include <Common/serverconfig.h>
#include <Common/xdata/xdatavalue.h>
#include <HttpsCom/httpsrequest.h>
#include <OssUpload/ossupload.h>
#include <Service/usercache.h>
#include <platform/text.h>

#include "boardhosts.h"
#include "wire/jsonread.h"

namespace jr = ::localcloud::jsonread;

#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <vector>

OssUploadApi::IUploadFileSink::IUploadFileSink() = default;

namespace OssUploadApi {

namespace {

constexpr wchar_t kModule[] = L"COssUploadMgr";
constexpr wchar_t kPath[] = L"/v1/account/ramupload";
// Completes a bare storage region name ("oss-cn-x") to its host.
constexpr wchar_t kDomainSuffix[] = L".aliyuncs.com";

// Orders paths without regard to case, so "C:\A.pdf" and "c:\a.PDF" share one entry in m_sinks and
// m_uploads.
struct NoCaseLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const { return _wcsicmp(a.c_str(), b.c_str()) < 0; }
};

struct Mime {
    const wchar_t* ext;
    const wchar_t* type;
};
// An extension without a row here is sent with an empty type; the request still goes out.
constexpr Mime kMimeTypes[] = {
    {L"pdf", L"application/pdf"},
    {L"ppt", L"application/vnd.ms-powerpoint"},
    {L"pptx", L"application/vnd.ms-powerpoint"},
    {L"doc", L"application/msword"},
    {L"docx", L"application/msword"},
    {L"jpg", L"image/jpeg"},
    {L"jpeg", L"image/jpeg"},
    {L"png", L"image/png"},
};

// A forward slash counts only in a path without backslashes. "C:\a\b.pdf" and "/tmp/b.pdf" both
// give "b.pdf"; a path with no separator is returned whole.
std::wstring FileName(const std::wstring& path)
{
    size_t cut = path.rfind(L'\\');
    if (cut == std::wstring::npos)
        cut = path.rfind(L'/');
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

// Searches the name, not the path, so a dot in a folder does not count: "C:\v1.2\readme" gives an
// empty text, "a.tar.gz" gives "gz".
std::wstring Extension(const std::wstring& path)
{
    const std::wstring name = FileName(path);
    const size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? std::wstring() : name.substr(dot + 1);
}

std::wstring Trim(const std::wstring& text)
{
    const size_t first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos)
        return {};
    // Once a first character is found, a last one exists too, so the length needs no check of its
    // own.
    return text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1);
}

// The storage endpoint from the reply's "end_point": https, or plain http only
// to loopback (the local cloud); secrets never travel in the clear elsewhere.
std::wstring EndpointUrl(const std::wstring& endPoint)
{
    // "localhost:9000" gives the host "localhost"; without a colon rfind returns npos and substr
    // keeps the whole text.
    const std::string host = platform::WideToUtf8(endPoint.substr(0, endPoint.rfind(L':')));
    if (httpscom::IsLoopbackHost(host))
        return L"http://" + endPoint;
    // A port or a dot marks the endpoint as complete: "oss-cn-x" has neither and gets the suffix,
    // "box:9000" only gets the scheme.
    const bool hasPort = endPoint.find(L':') != std::wstring::npos;
    const bool complete = hasPort || endPoint.find(L'.') != std::wstring::npos;
    return L"https://" + endPoint + (complete ? L"" : kDomainSuffix);
}

// Joins the two asynchronous halves of an upload, the request for credentials and the transfer
// itself. A path enters m_sinks when its request has gone out, but m_uploads only once its
// transfer has started, so a path with sinks and no upload key is still waiting for the server's
// reply.
class COssUploadMgr final : public Util::OssUpload::CUploadEvent, public Util::HttpsRequest::IHttpsRequestSink {
public:
    COssUploadMgr() : CUploadEvent(ThreadPoolV4::DelTaskForceAndWait) {}
    ~COssUploadMgr() override
    {
        // The request sink goes first, so that no late reply starts a new transfer after the
        // running ones have been stopped.
        Util::HttpsRequest::RemoveSink(this, 1);
        StopAllUploadFile(ThreadPoolV4::DelTaskForceAndWait);
    }

    // Only the first sink of a path sends a request; later ones join its entry and share the
    // outcome. The same sink added twice gets kAlreadyWaiting, and kBadArguments means that
    // nothing was sent and no result will follow.
    int AddUpLoadFile(const std::wstring& path, IUploadFileSink* sink)
    {
        Util::Log::Info(kModule, L"AddUpLoadFile, strFilePath: %s, pSink: 0x%x", path.c_str(),
                        static_cast<unsigned>(reinterpret_cast<uintptr_t>(sink)));
        // Held until both m_requests and m_sinks are filled: a reply delivered on another thread
        // waits here and then finds its path and its sink.
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        auto it = m_sinks.find(path);
        if (it != m_sinks.end())
            return it->second.insert(sink).second ? 0 : kAlreadyWaiting;
        const bool sent = GetUploadInfo(Aux::UserCache::GetUserIDStr().GetString(),
                                        Aux::UserCache::GetToken().GetString(), path);
        Util::Log::Info(kModule, L"AddUpLoadFile, GetUploadInfo bRet: %d", sent ? 1 : 0);
        if (!sent)
            return kBadArguments;
        // Stored only after the request went out. An entry left behind by a failed call would make
        // later callers join it and wait for a reply that never comes.
        m_sinks[path].insert(sink);
        return 0;
    }

    // Withdraws one sink, or the whole path when sink is null. The transfer stops only when its
    // last sink has left: with sinks A and B waiting, withdrawing A returns early and B goes on
    // receiving events.
    void StopUploadFile(const std::wstring& path, IUploadFileSink* sink, const ThreadPoolV4::DelTaskMode& mode)
    {
        Util::Log::Info(kModule, L"StopUpLoadFile, strFilePath: %s, pSink: 0x%x", path.c_str(),
                        static_cast<unsigned>(reinterpret_cast<uintptr_t>(sink)));
        uint64_t key = 0;
        {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            auto it = m_sinks.find(path);
            if (sink && it != m_sinks.end()) {
                if (!it->second.erase(sink)) {
                    Util::Log::Info(kModule, L"StopUpLoadFile, no sink");
                    return;
                }
                if (!it->second.empty()) {
                    Util::Log::Info(kModule, L"StopUpLoadFile, no empty sink");
                    return;
                }
            }
            auto up = m_uploads.find(path);
            if (up == m_uploads.end()) {
                Util::Log::Info(kModule, L"StopUpLoadFile, no index");
                return;
            }
            key = up->second;
            // Both entries go before the transfer is stopped, so an event that slips in between
            // finds no sinks to call.
            m_sinks.erase(path);
            m_uploads.erase(up);
        }
        // Outside the lock: Stop waits for an event being delivered, which
        // needs the lock to find out that the file is gone.
        Util::OssUpload::Stop(key, mode);
        Util::Log::Info(kModule, L"StopUpLoadFile, Stop");
    }

    void StopAllUploadFile(const ThreadPoolV4::DelTaskMode& mode)
    {
        Util::Log::Info(kModule, L"StopAllUploadFile start");
        std::map<std::wstring, uint64_t, NoCaseLess> uploads;
        {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            m_sinks.clear();
            // The keys move to a local map, so the loop below can stop each transfer without the
            // lock, for the same reason as in StopUploadFile.
            uploads.swap(m_uploads);
        }
        for (const auto& [path, key] : uploads)
            Util::OssUpload::Stop(key, mode);
        Util::Log::Info(kModule, L"StopAllUploadFile end");
    }

    // Turns the server's reply into a running transfer. A reply with a known key ends either with
    // an entry in m_uploads or with a result through Finish: kUploadFailed for unreadable JSON or
    // a refused start, kUploadRefused for an error code or a failed request.
    void OnHttpsReqResult(const unsigned& key, const wchar_t* reqText, const wchar_t* respText,
                          const int& success) override
    {
        const std::wstring reply = respText ? respText : L"";
        // The reply carries storage credentials, so it goes through MaskedReply on its way to the
        // log.
        Util::Log::Info(kModule, L"OnHttpsReqResult u32RequestKey: %u, szReqJson: %s, szReqJson: %s, bSuc: %d", key,
                        reqText ? reqText : L"",
                        AccountApi::MaskedReply(reply.c_str(), {"AccessKeySecret", "SecurityToken"}).c_str(),
                        success);
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        auto req = m_requests.find(key);
        if (req == m_requests.end()) {
            Util::Log::Info(kModule, L"OnHttpsReqResult no index");
            return;
        }
        // Copied, because the erase below destroys the string that req refers to.
        const std::wstring path = req->second;
        m_requests.erase(req);
        Json::Value root;
        if (!CppJsonHelp::JsonParse(reply, root)) {
            Util::Log::Info(kModule, L"OnHttpsReqResult: json parse failed, strFilePath=\"%s\"", path.c_str());
            Finish(path, kUploadFailed, 0, L"");
            return;
        }
        // An empty code is read as 0 and leaves the decision to the success flag. A code of "40"
        // refuses the file even when the request itself succeeded.
        std::wstring code = CppJsonHelp::ValueToString(root["code"]);
        if (code.empty())
            code = L"0";
        if (std::wcstoll(code.c_str(), nullptr, 10) != 0 || !success) {
            Util::Log::Info(kModule, L"OnHttpsReqResult: strFilePath=\"%s\", nCode=%s", path.c_str(), code.c_str());
            Finish(path, kUploadRefused, 0, L"");
            return;
        }
        // The credentials lie two objects deep in the reply, while the bucket, path, endpoint and
        // file id are read from its top level.
        const Json::Value& credentials = jr::Member(jr::Member(root, "assume_role_response"), "Credentials");
        Util::OssUpload::CFileObjExt file;
        file.file_id = static_cast<uint64_t>(std::wcstoll(CppJsonHelp::ValueToString(root["file_id"]).c_str(), nullptr, 10));
        file.local_path = path;
        file.bucket = CppJsonHelp::ValueToString(root["bucket"]);
        file.object_path = CppJsonHelp::ValueToString(root["path"]);
        // A stray blank or line end would become part of the key and spoil the signature of the
        // storage requests.
        file.access_key_id = Trim(CppJsonHelp::ValueToString(jr::Member(credentials, "AccessKeyId")));
        file.access_key_secret = Trim(CppJsonHelp::ValueToString(jr::Member(credentials, "AccessKeySecret")));
        file.security_token = Trim(CppJsonHelp::ValueToString(jr::Member(credentials, "SecurityToken")));
        file.endpoint = EndpointUrl(CppJsonHelp::ValueToString(root["end_point"]));
        file.user_folder = Util::Path::GetUserFolder(0).GetString();
        file.flag1 = 1;
        file.flag2 = 1;
        file.file_url = CppJsonHelp::ValueToString(root["file_url"]);
        Util::Log::Info(kModule, L"OnHttpsReqResult:FileID=%lld,FileUrl=%s", static_cast<long long>(file.file_id),
                        file.file_url.c_str());
        uint64_t uploadKey = 0;
        // Started with the lock held: a result delivered on another thread cannot reach the maps
        // before the key is stored below, so its erase cannot come ahead of the insert.
        const uint32_t started = Util::OssUpload::Start(file, uploadKey, this);
        Util::Log::Info(kModule, L"OnHttpsReqResult:OssUpload::Start FileID=%lld,Code=%u",
                        static_cast<long long>(file.file_id), started);
        // Codes 0 and 2 both count as a transfer under way, whose key StopUploadFile will need;
        // other codes end the file.
        if (started == 0 || started == 2) {
            m_uploads[path] = uploadKey;
            return;
        }
        // A refused start ends the file for its waiting callers with a report.
        Finish(path, kUploadFailed, 0, L"");
    }

    // The lock covers the calls to the sinks as well. Another thread that withdraws a sink
    // therefore waits until the current pass is over, and may destroy the sink once StopUploadFile
    // has returned.
    void OnFileEvent(const int& type, const uint64_t& key, const uint32_t& code,
                     const Util::OssUpload::CFileObjExt& file) override
    {
        Util::Log::Info(kModule, L"OnFileEvent eType: %d, uKey: %llu, uCode: %u", type,
                        static_cast<unsigned long long>(key), code);
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        const std::wstring& path = file.local_path;
        if (type == Util::OssUpload::kEventProgress) {
            Notify(path, [&](IUploadFileSink* sink) {
                Util::Log::Info(kModule, L"OnFileEvent OnUpLoadFileProgress pSink=0x%p", static_cast<void*>(sink));
                sink->OnUpLoadFileProgress(file.file_id, path, file.sent, file.total, file.third);
            });
        } else if (type == Util::OssUpload::kEventResult) {
            // Any code other than 0 is reported as kUploadFailed, with file id 0 and an empty
            // address.
            const int result = code == 0 ? kUploaded : kUploadFailed;
            const uint64_t fileId = code == 0 ? file.file_id : 0;
            Util::Log::Info(kModule, L"OnFileEvent:OssUploadResult FileID=%lld,Code=%u",
                            static_cast<long long>(fileId), code);
            // Without an entry the path was stopped or has already had its result, and the event
            // is dropped.
            if (m_sinks.count(path)) {
                Notify(path, [&](IUploadFileSink* sink) {
                    Util::Log::Info(kModule, L"OnFileEvent OnUpLoadFileResult pSink=0x%p", static_cast<void*>(sink));
                    sink->OnUpLoadFileResult(result, fileId, path, code == 0 ? file.file_url : std::wstring());
                });
                // Erased only after the pass, because Notify looks the path up again before each
                // call and would skip the remaining sinks. The name path refers to the event's
                // file, not to a map key, so it survives both erases.
                m_uploads.erase(path);
                m_sinks.erase(path);
            }
        }
        Util::Log::Info(kModule, L"OnFileEvent end");
    }

private:
    // Sends the description of the file; the answer comes later to OnHttpsReqResult. False means
    // no request is under way: the path is empty, the file does not exist or the request was not
    // taken.
    bool GetUploadInfo(const std::wstring& userId, const std::wstring& token, const std::wstring& path)
    {
        Util::Log::Info(kModule, L"GetUploadInfo:uUserID=%s,FilePath=%s", userId.c_str(), path.c_str());
        if (path.empty() || !Util::Path::IsFileExist(path))
            return false;
        struct stat st {};
        // A failed stat sends size 0 and does not stop the upload.
        const unsigned long long size =
            ::stat(platform::WideToUtf8(path).c_str(), &st) == 0 ? static_cast<unsigned long long>(st.st_size) : 0;
        const std::wstring ext = Extension(path);
        std::wstring type;
        for (const auto& m : kMimeTypes)
            if (ext == m.ext)
                type = m.type;
        Util::XData::Value body = Util::XData::ValueBase::CreateObject(0);
        body.SetCString(L"name", FileName(path).c_str());
        // The size travels as text, like the other members of the body.
        body.SetCString(L"size", std::to_wstring(size).c_str());
        body.SetCString(L"ext", ext.c_str());
        body.SetCString(L"type", type.c_str());
        body.SetCString(L"user_id", userId.c_str());
        Util::HttpsRequest::ST_HttpsReqInfo info;
        info.URL = AccountApi::JoinUrl(ServerConfig::Helper::GetHttpUrl().GetString(), kPath);
        info.body = body.Dump(nullptr).GetString();
        info.body_code = 3;
        info.method_code = 1;
        info.headers["Token"] = platform::WideToUtf8(token);
        ServiceNet::AddDeploymentHost(info);
        unsigned key = 0;
        if (!Util::HttpsRequest::Request(key, this, info))
            return false;
        if (key)
            m_requests[key] = path;
        return true;
    }

    // Calls each sink of the path once; a sink withdrawn meanwhile is skipped.
    template <typename Call>
    void Notify(const std::wstring& path, Call call)
    {
        auto it = m_sinks.find(path);
        if (it == m_sinks.end())
            return;
        // A sink may add or withdraw sinks from inside its call, which would change the live set
        // during the loop. The copy keeps the iteration valid, and a sink added meanwhile is not
        // called in this pass.
        const std::set<IUploadFileSink*> copy = it->second;
        for (IUploadFileSink* sink : copy) {
            auto now = m_sinks.find(path);
            if (now != m_sinks.end() && now->second.count(sink))
                call(sink);
        }
    }

    // Ends a file whose transfer never started, which is why m_uploads needs no cleaning here. The
    // sinks are called before the entry goes, as Notify requires.
    void Finish(const std::wstring& path, int result, uint64_t fileId, const std::wstring& url)
    {
        Notify(path, [&](IUploadFileSink* sink) { sink->OnUpLoadFileResult(result, fileId, path, url); });
        m_sinks.erase(path);
    }

    // One lock for each whole operation, notification passes included; sinks
    // may call back in (same thread).
    std::recursive_mutex m_mutex;
    // Credential requests still awaiting a reply, by request key.
    std::map<unsigned, std::wstring> m_requests;
    // Waiting sinks by path. They are not owned, and the set keeps one sink from being called
    // twice for a file.
    std::map<std::wstring, std::set<IUploadFileSink*>, NoCaseLess> m_sinks;
    // Transfer keys by path, as Util::OssUpload::Stop needs them.
    std::map<std::wstring, uint64_t, NoCaseLess> m_uploads;
};

// Read and written under g_create only.
COssUploadMgr* g_manager = nullptr;
std::mutex g_create;

// The reference is used after g_create is released, so DoExit must not run while another call is
// in progress. A call made after DoExit builds a new manager.
COssUploadMgr& Manager()
{
    std::lock_guard<std::mutex> lock(g_create);
    if (!g_manager)
        g_manager = new COssUploadMgr();
    return *g_manager;
}

} // namespace

int AddUpLoadFile(std::wstring path, IUploadFileSink* sink)
{
    return Manager().AddUpLoadFile(path, sink);
}

void StopUploadFile(std::wstring path, IUploadFileSink* sink, const ThreadPoolV4::DelTaskMode& mode)
{
    Manager().StopUploadFile(path, sink, mode);
}

void StopAllUploadFile(const ThreadPoolV4::DelTaskMode& mode)
{
    Manager().StopAllUploadFile(mode);
}

// On entry width and height are the box to fill, on return the size the picture will have; it is
// never enlarged. A picture that fits keeps its address unchanged. For 2000 x 1000 in a box of 500
// x 500 the quotients are 0.5 and 0.25, the smaller one wins, and the result is 500 x 250 with
// "h_250,w_500" in the address.
std::wstring CalImageUrl(const std::wstring& url, uint32_t picture_width, uint32_t picture_height, uint32_t& width,
                         uint32_t& height)
{
    Manager();
    width = std::min(width, picture_width);
    height = std::min(height, picture_height);
    if (width == picture_width && height == picture_height)
        return url;
    // The quotients in single precision, as the storage service's callers
    // compute them: 1000 x 1000 into 700 x 700 gives 699 x 699.
    const double scale = std::min(static_cast<double>(static_cast<float>(height) / static_cast<float>(picture_height)),
                                  static_cast<double>(static_cast<float>(width) / static_cast<float>(picture_width)));
    // The casts cut the fraction off: 300 x 200 into 100 x 100 gives 100 x 66.
    width = static_cast<uint32_t>(static_cast<double>(picture_width) * scale);
    height = static_cast<uint32_t>(static_cast<double>(picture_height) * scale);
    // A handed-out address may already carry a query (a signed link).
    const wchar_t* joint = url.find(L'?') == std::wstring::npos ? L"?" : L"&";
    return url + joint + L"x-oss-process=image/resize,m_fixed,h_" + std::to_wstring(height) + L",w_" + std::to_wstring(width);
}

// The pointer is taken out under g_create but deleted outside it. The destructor waits for running
// events, and a sink called by such an event may itself need g_create through Manager, which would
// lock both up.
void DoExit()
{
    COssUploadMgr* manager;
    {
        std::lock_guard<std::mutex> lock(g_create);
        manager = g_manager;
        g_manager = nullptr;
    }
    delete manager;
}

} // namespace OssUploadApi
