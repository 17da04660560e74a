// Uploads into the local cloud's object store ("/v1/oss/put", the temporary
// token as "token"). Only the region the local cloud hands out ("local") is
// reachable from this build; any other region fails honestly.

#include <CosSdk/cosapi.h>

#include <Common/log.h>
#include <Common/textconvert.h>
#include <wire/cloudhttp.h>
#include <wire/jsonread.h>
#include <platform/text.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

namespace qcloud_cos {

namespace {

// Counted in file bytes before encoding; Base64 turns a full part of 262144 bytes into 349528
// characters.
constexpr size_t kPartBytes = 256 * 1024;
constexpr char kLocalRegion[] = "local";
// These settings are shared by the whole process and are atomic because detached upload threads
// read some of them while a caller may be setting them.
std::atomic<uint64_t> g_authExpired{900};
std::atomic<int> g_logOut{2};
std::atomic<int> g_logLevel{2};
std::atomic<uint64_t> g_requests{1};

// Warnings pass at level 2, the default, and above; level 1 silences them. Output type 1 goes to
// standard output and every other value to the program's log.
void LogWarning(const std::string& text)
{
    if (g_logLevel < 2)
        return;
    if (g_logOut == 1)
        std::fprintf(stdout, "[cos] %s\n", text.c_str());
    else
        Util::Log::Warn(L"CosSdk", L"%s", platform::Utf8ToWide(text).c_str());
}

} // namespace

CosConfig::CosConfig(uint64_t appId, const std::string& accessKey, const std::string& secretKey,
                     const std::string& region)
    : m_appId(appId), m_accessKey(accessKey), m_secretKey(secretKey), m_region(region)
{
}

void CosSysConfig::SetAuthExpiredTime(uint64_t seconds) { g_authExpired = seconds; }
uint64_t CosSysConfig::GetAuthExpiredTime() { return g_authExpired; }
void CosSysConfig::SetLogOutType(int type) { g_logOut = type; }
int CosSysConfig::GetLogOutType() { return g_logOut; }
void CosSysConfig::SetLogLevel(int level) { g_logLevel = level; }
int CosSysConfig::GetLogLevel() { return g_logLevel; }

MultiUploadObjectReq::MultiUploadObjectReq(const std::string& bucket, const std::string& object,
                                           const std::string& localFile)
    : m_bucket(bucket), m_object(object), m_localFile(localFile)
{
}

TransferHandler::TransferHandler(const std::string& bucket, const std::string& object, uint64_t total)
    : m_bucket(bucket), m_object(object), m_total(total)
{
}

uint64_t TransferHandler::GetProgress() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_progress;
}

uint64_t TransferHandler::GetTotalSize() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_total;
}

TransferStatus TransferHandler::GetStatus() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_status;
}

// Only raises a flag. The status stays as it is until the upload loop looks at the flag before its
// next part, so a part already being posted runs to its end first.
void TransferHandler::Cancel()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cancel = true;
}

bool TransferHandler::ShouldContinue() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_cancel;
}

void TransferHandler::WaitUntilFinish()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The condition is tested before sleeping and after each wake-up, so a transfer that has
    // already ended returns at once and a spurious wake-up does no harm. The lock is released
    // while asleep, which lets Finish get in.
    m_done.wait(lock, [this] {
        return m_status == TransferStatus::Canceled || m_status == TransferStatus::Failed ||
               m_status == TransferStatus::Completed || m_status == TransferStatus::Aborted;
    });
}

// Returns a copy. Before Finish has run it is the default result, with succeeded false, so wait
// for a final state first.
CosResult TransferHandler::GetResult() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_result;
}

void TransferHandler::UpdateProgress(uint64_t done)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_progress = done;
}

// Wakes nobody. A final state must go through Finish, or threads in WaitUntilFinish may sleep on.
void TransferHandler::SetStatus(TransferStatus status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_status = status;
}

// Status and result change under one lock, so whoever sees a final status also finds its result.
// Waiters are woken after the lock is released, so they need not queue for it.
void TransferHandler::Finish(TransferStatus status, const CosResult& result)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_status = status;
        m_result = result;
    }
    m_done.notify_all();
}

CosAPI::CosAPI(const CosConfig& config) : m_config(config) {}

Poco::SharedPtr<TransferHandler> CosAPI::TransferUploadObject(const MultiUploadObjectReq& req,
                                                              MultiUploadObjectResp* resp)
{
    // Opened at the end, so the read position is the file's size. A file that cannot be opened
    // counts as 0 bytes here and is reported later by the thread, through the handle.
    std::ifstream probe(req.GetLocalFile(), std::ios::binary | std::ios::ate);
    const uint64_t total = probe ? static_cast<uint64_t>(probe.tellg()) : 0;
    Poco::SharedPtr<TransferHandler> handler(new TransferHandler(req.GetBucket(), req.GetObject(), total));
    // Filled in before the upload starts, whatever its outcome. The thread never touches resp, so
    // the caller need not keep it alive.
    if (resp)
        resp->SetLocation(req.GetBucket() + "/" + req.GetObject());
    // Copies, because the detached thread may outlive both this object and the caller's request.
    const CosConfig config = m_config;
    const MultiUploadObjectReq request = req;
    // The captured handle is a shared reference, so it lives on even if the caller drops its own.
    // The lambda is mutable because the callbacks take the handle by non-const reference.
    std::thread([handler, config, request, readable = bool(probe)]() mutable {
        CosResult result;
        result.resourceAddr = request.GetBucket() + "/" + request.GetObject();
        result.requestId = "local-" + std::to_string(g_requests++);
        result.traceId = result.requestId;
        // Finish comes before the callback, so the callback can already read the final state and
        // result. A thread in WaitUntilFinish may therefore go on before the callback has run.
        auto fail = [&](const std::string& code, const std::string& message, int status) {
            result.errorCode = code;
            result.errorMsg = message;
            result.errorInfo = message;
            result.httpStatus = status;
            LogWarning("upload of " + request.GetObject() + " failed: " + message);
            handler->Finish(TransferStatus::Failed, result);
            if (request.StatusCallback())
                request.StatusCallback()(request, handler);
        };
        // Both early checks fail with status 0, as no request was sent, and the handle goes from
        // NotStart straight to Failed.
        if (config.GetRegion() != kLocalRegion)
            return fail("RegionUnreachable", "region " + config.GetRegion() + " is not reachable from this build", 0);
        if (!readable)
            return fail("LocalFileError", "cannot read " + request.GetLocalFile(), 0);
        handler->SetStatus(TransferStatus::InProgress);
        std::ifstream in(request.GetLocalFile(), std::ios::binary);
        std::string part(kPartBytes, '\0');
        uint64_t sent = 0;
        const uint64_t total = handler->GetTotalSize();
        // The test is at the bottom so that an empty file still sends one part, with offset 0, no
        // data and last set.
        do {
            if (!handler->ShouldContinue()) {
                result.errorCode = "Canceled";
                result.errorMsg = "the transfer was cancelled";
                handler->Finish(TransferStatus::Canceled, result);
                return;
            }
            // The final read usually comes up short, so gcount gives the true length, and the
            // substr below drops bytes left over from the part before.
            in.read(&part[0], static_cast<std::streamsize>(part.size()));
            const size_t got = static_cast<size_t>(in.gcount());
            Json::Value body;
            body["bucket"] = request.GetBucket();
            body["object"] = request.GetObject();
            body["token"] = config.GetTmpToken();
            body["offset"] = static_cast<Json::UInt64>(sent);
            body["data"] = Util::Base64::EncodeBytes(part.substr(0, got));
            // For a file of 614400 bytes the offsets are 0, 262144 and 524288; the third part
            // holds 90112 bytes, reaches the total and is marked last.
            body["last"] = sent + got >= total;
            // A receive timeout of 0, the request's default, becomes 15000 ms in the call below.
            Json::Value reply;
            // The grant in the header too: the cloud checks it before the part.
            const int status = localcloud::PostJson("/v1/oss/put", body, reply,
                                                    static_cast<int>(request.GetRecvTimeoutInms() ? request.GetRecvTimeoutInms() : 15000),
                                                    localcloud::BearerHeader(config.GetTmpToken()));
            // The HTTP status and the code in the reply must both be good. A refusal inside a 200
            // reply also fails the transfer, and its result then carries httpStatus 200. Parts are
            // not retried.
            if (status != 200 || localcloud::jsonread::Int(reply, "code", -1) != 0)
                return fail("PartFailed", "part at " + std::to_string(sent) + " refused", status);
            // Progress counts file bytes and moves on only once a part is accepted. It is stored
            // before the callback, which runs on this thread and so holds up the next part until
            // it returns.
            sent += got;
            handler->UpdateProgress(sent);
            if (request.ProgressCallback())
                request.ProgressCallback()(request, handler);
        } while (sent < total);
        result.succeeded = true;
        result.httpStatus = 200;
        handler->Finish(TransferStatus::Completed, result);
    }).detach();
    return handler;
}

} // namespace qcloud_cos
