// Uploads go to the local cloud's object store in parts ("/v1/oss/put",
// JSON with Base64 data, the security token as "token"), one thread per
// upload. A stopped upload reports nothing more.

#include <OssUpload/ossupload.h>

#include <Common/log.h>
#include <Common/textconvert.h>
#include <boardhosts.h>
#include <wire/cloudhttp.h>
#include <wire/jsonread.h>
#include <wire/cloudlocator.h>
#include <platform/text.h>

#include <atomic>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace Util::OssUpload {

namespace {

constexpr wchar_t kModule[] = L"OssUpload";
// A file of 600 KiB goes out as parts of 256, 256 and 88 KiB.
constexpr size_t kPartBytes = 256 * 1024;
constexpr uint32_t kRefused = 1;
constexpr uint32_t kFailed = 5;

// Held through shared_ptr by g_jobs, the upload thread and a running Stop, so it lasts until the
// last of them lets go.
struct Job {
    std::atomic<bool> stopped{false};
    std::recursive_mutex deliver; // held while an event is delivered (a handler may Stop)
    // Whoever takes the job out of g_jobs must join or detach this, since destroying a joinable
    // std::thread terminates the program.
    std::thread worker;
};

// Guards g_jobs and g_nextKey.
std::mutex g_mutex;
std::map<uint64_t, std::shared_ptr<Job>> g_jobs;
uint64_t g_nextKey = 1;

bool ReachableEndpoint(const std::wstring& endpoint)
{
    // Only the local cloud is reachable from this build: http to loopback.
    bool toCloud = false;
    const std::string url = platform::WideToUtf8(endpoint);
    const std::string resolved = httpscom::ResolveUrl(url, toCloud);
    if (!resolved.empty() && (toCloud || resolved.rfind("http://", 0) == 0))
        return true;
    // The end point the cloud itself named (the address it was reached by).
    localcloud::CloudTarget target;
    // Both spellings count: for host "h" and port 80, "h:80" matches as well as the full base URL.
    return localcloud::CurrentCloud(target) && (url == target.host + ":" + std::to_string(target.port) ||
                                                url == target.baseUrl());
}

// `file` is the thread's own copy, so progress never reaches the caller's record. `event` is a
// bare pointer that must stay valid until the result is delivered or Stop has returned.
void Run(uint64_t key, std::shared_ptr<Job> job, CFileObjExt file, CUploadEvent* event)
{
    auto emit = [&](int type, uint32_t code) {
        std::lock_guard<std::recursive_mutex> lock(job->deliver);
        // Tested under the lock: Stop sets the flag and then takes the same lock, so once it has
        // it, no later event can pass.
        if (!job->stopped)
            event->OnFileEvent(type, key, code, file);
    };
    std::ifstream in(platform::WideToUtf8(file.local_path), std::ios::binary);
    in.seekg(0, std::ios::end);
    // A file that cannot be opened gets total 0 and kFailed, which skips the loop and leaves just
    // the result event.
    file.total = in ? static_cast<uint64_t>(in.tellg()) : 0;
    in.seekg(0);
    uint32_t code = in ? 0 : kFailed;
    std::string part(kPartBytes, '\0');
    uint64_t number = 0;
    // An empty file still sends one part: 0 bytes read, "last" true as 0 + 0 >= 0, then the loop
    // ends.
    while (code == 0 && !job->stopped) {
        in.read(&part[0], static_cast<std::streamsize>(part.size()));
        // The final read usually comes up short, so the count decides how much of the buffer is
        // sent.
        const size_t got = static_cast<size_t>(in.gcount());
        Json::Value body;
        body["bucket"] = platform::WideToUtf8(file.bucket);
        body["object"] = platform::WideToUtf8(file.object_path);
        body["token"] = platform::WideToUtf8(file.security_token);
        body["offset"] = static_cast<Json::UInt64>(file.sent);
        body["data"] = Util::Base64::EncodeBytes(part.substr(0, got));
        body["last"] = file.sent + got >= file.total;
        Json::Value reply;
        if (localcloud::PostJson("/v1/oss/put", body, reply, 15000, localcloud::BearerHeader(platform::WideToUtf8(file.security_token))) != 200 || localcloud::jsonread::Int(reply, "code", -1) != 0) {
            code = kFailed;
            break;
        }
        // Advanced only after the store accepted the part, so the next offset and the progress
        // event count accepted bytes.
        file.sent += got;
        file.third = ++number;
        emit(kEventProgress, 0);
        if (file.sent >= file.total)
            break;
    }
    // A stopped upload also gets here, with code 0 if no part failed, but emit drops the event.
    emit(kEventResult, code);
    Util::Log::Info(kModule, L"upload %llu ended, code %u", static_cast<unsigned long long>(key), code);
    // A finished upload forgets itself; one being stopped is left to Stop.
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_jobs.find(key);
    if (it != g_jobs.end() && it->second == job) {
        job->worker.detach();
        g_jobs.erase(it);
    }
}

} // namespace

CUploadEvent::CUploadEvent(const ThreadPoolV4::DelTaskMode& mode) : m_mode(mode) {}
CUploadEvent::~CUploadEvent() = default;

int Init()
{
    return 1;
}

void UnInit()
{
    std::map<uint64_t, std::shared_ptr<Job>> jobs;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Taken out under the lock but joined outside it: a finishing Run locks g_mutex too, so
        // joining while holding it would deadlock.
        jobs.swap(g_jobs);
    }
    for (auto& [key, job] : jobs) {
        job->stopped = true;
        if (job->worker.joinable())
            job->worker.join();
    }
}

uint32_t Start(const CFileObjExt& file, uint64_t& key, CUploadEvent* event)
{
    if (!event || !ReachableEndpoint(file.endpoint)) {
        Util::Log::Warn(kModule, L"Start refused: no event or an endpoint this build cannot reach");
        return kRefused;
    }
    // Opened only to refuse a missing file at once; Run opens it again for reading.
    std::ifstream probe(platform::WideToUtf8(file.local_path), std::ios::binary);
    if (!probe)
        return kRefused;
    auto job = std::make_shared<Job>();
    // Held until the worker is assigned, so even a very short upload cannot reach Run's cleanup
    // before job->worker is set.
    std::lock_guard<std::mutex> lock(g_mutex);
    key = g_nextKey++;
    g_jobs[key] = job;
    job->worker = std::thread(Run, key, job, file, event);
    return 0;
}

void Stop(const uint64_t& key, const ThreadPoolV4::DelTaskMode& mode)
{
    std::shared_ptr<Job> job;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_jobs.find(key);
        if (it == g_jobs.end())
            return;
        job = it->second;
        // Removing the entry hands the thread to this call: Run no longer finds it and will not
        // detach, and a second Stop returns early.
        g_jobs.erase(it);
    }
    job->stopped = true;
    {
        // Waits for an event being delivered; none follows.
        std::lock_guard<std::recursive_mutex> wait(job->deliver);
    }
    const bool wait = mode == ThreadPoolV4::DelTaskForceAndWait || mode == ThreadPoolV4::DelTaskWaitOnly;
    if (job->worker.joinable()) {
        // A handler that calls Stop runs on the worker itself, which cannot join itself, so it is
        // detached even in a waiting mode.
        if (wait && job->worker.get_id() != std::this_thread::get_id())
            job->worker.join();
        else
            job->worker.detach();
    }
}

} // namespace Util::OssUpload
