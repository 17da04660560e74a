/*
 * Runs each download on its own detached thread. Start checks the arguments, lists a Transfer
 * under a new id and launches Run, which has Perform fetch into the partial file, then renames or
 * removes that file and delivers the result. One mutex guards the map, the closed flag and the
 * sink and delivering marks through which Stop and the transfer threads agree on who may still
 * call a sink. Sinks are called without that mutex held, so they may call back into the library.
 */
#include "HttpDownload/httpdownload.h"

#include "boardhosts.h"

#include <platform/text.h>

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Util::HttpDownload {

namespace {

// Owned jointly by the map and the running thread, so it outlives its removal from the map.
struct Transfer {
    uint64_t id = 0;
    CHttpDownloadEvent* sink = nullptr; // null once stopped
    std::string url;
    std::string path;
    bool toCloud = false;
    // Set anew for each attempt, since each one creates its own handle.
    std::atomic<bool> abort{false};
    // The thread now inside the sink; a default id means none. Written and read under the
    // library's mutex.
    std::thread::id delivering;
    CURL* curl = nullptr; // the transfer's handle, read by its progress callback
};

class Library {
public:
    static Library& Get()
    {
        static Library* library = new Library; // threads may outlive static destruction
        return *library;
    }

    int Init()
    {
        // Only reopens the library; transfers stopped by Exit stay stopped.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = false;
        return 1;
    }

    void Exit()
    {
        std::vector<uint64_t> ids;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Closing comes before the ids are collected, so no transfer can be listed behind the
            // sweep. The ids are copied because Stop takes the same mutex.
            m_closed = true;
            for (const auto& [id, t] : m_transfers)
                ids.push_back(id);
        }
        for (uint64_t id : ids)
            Stop(id);
    }

    unsigned Start(const wchar_t* url, const wchar_t* path, CHttpDownloadEvent* sink, uint64_t* id, int mode)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Checked ahead of the arguments, so after Exit even a null sink is answered with
            // 1011.
            if (m_closed)
                return kDownloadAfterExit;
        }
        if (!url || !path || !*path || !sink || !id)
            return kDownloadInvalidArgument;
        auto t = std::make_shared<Transfer>();
        t->url = httpscom::ResolveUrl(platform::WideToUtf8(url), t->toCloud);
        if (t->url.empty())
            return kDownloadInvalidArgument;
        t->path = platform::WideToUtf8(path);
        t->sink = sink;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Exit may have run while the URL was being resolved without the lock; a transfer
            // listed now would escape its sweep.
            if (m_closed)
                return kDownloadAfterExit;
            // Ids start at 1. The caller's copy is written before the thread starts, so it is in
            // place even if the result comes before Start returns.
            t->id = ++m_nextId;
            *id = t->id;
            m_transfers[t->id] = t;
        }
        std::thread([this, t, mode] { Run(t, mode); }).detach();
        return 0;
    }

    // Returns 1 for an id that is unknown or already finished. The entry is not erased here; Run
    // does that when the transfer ends.
    unsigned Stop(uint64_t id)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        auto it = m_transfers.find(id);
        if (it == m_transfers.end())
            return 1;
        std::shared_ptr<Transfer> t = it->second;
        // Clearing the sink bars new deliveries at once; the abort flag ends the transfer itself
        // at curl's next progress call.
        t->sink = nullptr;
        t->abort = true;
        const auto self = std::this_thread::get_id();
        // Waiting releases the mutex, which the delivering thread needs to clear its mark. A sink
        // that calls Stop from its own callback is let through, as it would otherwise wait for
        // itself.
        m_delivered.wait(lock, [&] { return t->delivering == std::thread::id() || t->delivering == self; });
        return 0;
    }

private:
    // Runs once, while Get creates the library, and so before any transfer thread exists.
    Library() { curl_global_init(CURL_GLOBAL_DEFAULT); }

    // A short write returns fewer bytes than curl passed in, which ends the transfer with
    // CURLE_WRITE_ERROR.
    static size_t Write(char* data, size_t size, size_t count, void* user)
    {
        return std::fwrite(data, size, count, static_cast<std::FILE*>(user)) * size;
    }
    static int Progress(void* user, curl_off_t total, curl_off_t done, curl_off_t, curl_off_t)
    {
        auto* t = static_cast<Transfer*>(user);
        // Tested before the total, so a transfer still waiting for its first byte can be stopped
        // too. A non-zero return makes curl give up.
        if (t->abort)
            return 1;
        // The length is not known yet, or the server gave none, so there is no progress to report.
        if (total <= 0)
            return 0;
        // A progress call is a delivery like the result: a Stop meanwhile
        // waits for it, so the sink is never called once Stop returned.
        Library& library = Get();
        CHttpDownloadEvent* sink = nullptr;
        {
            std::lock_guard<std::mutex> lock(library.m_mutex);
            sink = t->sink;
            if (!sink)
                return 0;
            t->delivering = std::this_thread::get_id();
        }
        curl_off_t speed = 0;
        curl_easy_getinfo(t->curl, CURLINFO_SPEED_DOWNLOAD_T, &speed);
        sink->OnHttpDownProgress(t->id, static_cast<uint64_t>(done), static_cast<uint64_t>(total),
                                 static_cast<uint64_t>(speed));
        {
            std::lock_guard<std::mutex> lock(library.m_mutex);
            t->delivering = std::thread::id();
        }
        library.m_delivered.notify_all();
        return 0;
    }

    int Perform(Transfer& t, const std::string& part)
    {
        // Only a failed connection to the cloud leads to the second attempt, which reopens the
        // partial file empty; every other outcome returns in the first.
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::FILE* out = std::fopen(part.c_str(), "wb");
            if (!out)
                return static_cast<int>(kDownloadTransportFailure);
            std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
            CURL* c = curl.get();
            t.curl = c;
            curl_easy_setopt(c, CURLOPT_URL, t.url.c_str());
            curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
            curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
            // Has to follow the two verify options above, because it may replace the host check
            // for a pinned certificate.
            if (t.toCloud)
                httpscom::ApplyCloudTls(c);
            // Keeps curl from using signals for its timeouts, which does not suit a process with
            // many threads.
            curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 15000L);
            // There is no limit on the total time: a large file may take as long as it needs, but
            // less than 1 byte per second for 30 seconds ends it.
            curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 30L);
            curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Write);
            curl_easy_setopt(c, CURLOPT_WRITEDATA, out);
            curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
            curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
            const CURLcode rc = curl_easy_perform(c);
            // Closing writes out buffered bytes, so a full disk may show only here. The file must
            // also be closed before Run renames it.
            const bool flushed = std::fclose(out) == 0;
            if (rc == CURLE_COULDNT_CONNECT && t.toCloud && attempt == 0) {
                bool toCloud = false;
                const std::string again = httpscom::ResolveUrl(t.url, toCloud);
                if (!again.empty()) {
                    t.url = again;
                    continue;
                }
            }
            long status = 0;
            curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
            if (rc == CURLE_WRITE_ERROR || !flushed)
                return static_cast<int>(kDownloadTransportFailure);
            if (rc != CURLE_OK)
                return static_cast<int>(kDownloadTransportFailure);
            // Redirects are not followed, so a 302 is reported as 302, just as a 404 is. A status
            // below 200 becomes 1000.
            if (status < 200 || status >= 300)
                return static_cast<int>(status >= 300 ? status : kDownloadTransportFailure);
            return 0;
        }
        return static_cast<int>(kDownloadTransportFailure);
    }

    void Run(std::shared_ptr<Transfer> t, int mode)
    {
        const std::string part = t->path + ".part";
        int code = Perform(*t, part);
        if (code == 0) {
            // Opening for reading tests whether the file exists; in any mode but FileSaveReplace,
            // a file found there makes the result 1000.
            std::FILE* existing = mode != FileSaveReplace ? std::fopen(t->path.c_str(), "rb") : nullptr;
            if (existing) {
                std::fclose(existing);
                code = static_cast<int>(kDownloadTransportFailure); // keep the existing file
            } else if (std::rename(part.c_str(), t->path.c_str()) != 0) {
                code = static_cast<int>(kDownloadTransportFailure);
            }
        }
        // A stopped transfer comes through here as well, since curl's abort counts as a transport
        // failure.
        if (code != 0)
            std::remove(part.c_str());
        CHttpDownloadEvent* sink = nullptr;
        {
            // The entry stays listed until delivered, so a Stop meanwhile waits.
            std::lock_guard<std::mutex> lock(m_mutex);
            sink = t->sink;
            if (sink)
                t->delivering = std::this_thread::get_id();
        }
        if (sink)
            sink->OnHttpDownResult(t->id, code);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The mark and the entry go in one locked step, so a Stop that was waiting wakes to a
            // finished transfer and a later one gets 1.
            t->delivering = std::thread::id();
            m_transfers.erase(t->id);
        }
        m_delivered.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_delivered;
    std::map<uint64_t, std::shared_ptr<Transfer>> m_transfers;
    uint64_t m_nextId = 0;
    bool m_closed = false;
};

} // namespace

CHttpDownloadEvent::CHttpDownloadEvent() = default;
CHttpDownloadEvent::~CHttpDownloadEvent() = default;
int CHttpDownloadEvent::OnHttpDownProgress(const uint64_t&, const uint64_t&, const uint64_t&, const uint64_t&)
{
    return 1;
}

int DoInit()
{
    return Library::Get().Init();
}

void DoExit()
{
    Library::Get().Exit();
}

unsigned Download(const DownFileType&, const wchar_t* url, const wchar_t* path, CHttpDownloadEvent* sink,
                  uint64_t* id, EFileSaveMode mode, int, int, IXDataArray*)
{
    return Library::Get().Start(url, path, sink, id, mode);
}

unsigned Stop(const uint64_t& id)
{
    return Library::Get().Stop(id);
}

} // namespace Util::HttpDownload
