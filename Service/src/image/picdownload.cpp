/*
 * Downloads head pictures and company logos, one task per owner key, and announces each outcome
 * through ServiceEvent::UpdatePicture. AppendTask queues a task, StartPendingTasks picks pending
 * ones and Download starts them; OnHttpDownResult then finishes, retries or fails the task and
 * starts the next batch when nothing is in flight. m_tasks holds the wanted pictures by owner and
 * m_downloads the running transfers by download id, both under m_mutex. Outcomes are collected
 * under the lock and announced after it is released. DoExit ends the service for good.
 */
#include <Service/picdownloadapi.h>

#include "user/headpicname.h"

#include <Common/log.h>
#include <Common/path.h>
#include <HttpDownload/httpdownload.h>
#include <Service/serviceevent.h>
#include <platform/text.h>

#include "boardhosts.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace PicDownloadApi {

namespace {

constexpr int kPending = 1;
constexpr int kRunning = 2;
constexpr int kMaxTries = 4;
constexpr int kFailed = 10000001;
constexpr wchar_t kModule[] = L"CPicDownloadMgr";

// retries counts failed attempts. The task stays in the map while its download runs, which is what
// blocks a second request for the same owner.
struct PicDownloadTask {
    int state = kPending;
    std::wstring url;
    int retries = 0;
};
// A copy of what the result handler needs, so it can log and announce even after the task has been
// erased.
struct PicDownloadItem {
    UniKey owner;
    std::wstring url;
    std::wstring path;
};
struct Announcement {
    int code;
    UniKey owner;
    std::wstring path;
};

class CPicDownloadMgr final : public Util::HttpDownload::CHttpDownloadEvent {
public:
    // Both maps are emptied first, so a result arriving now finds no entry and returns without
    // starting anything. Stop is called without the mutex because the result it waits for needs
    // that mutex.
    ~CPicDownloadMgr() override
    {
        std::vector<uint64_t> ids;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_tasks.clear();
            for (const auto& [id, item] : m_downloads)
                ids.push_back(id);
            m_downloads.clear();
        }
        // Stop waits for a result being delivered, so none outlives us.
        for (uint64_t id : ids)
            Util::HttpDownload::Stop(id);
    }

    // A second request for an owner still in m_tasks is ignored, even with a different address; it
    // is accepted again once the first has ended.
    void AppendTask(const UniKey& owner, const std::wstring& url)
    {
        std::vector<Announcement> out;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_tasks.count(owner))
                return;
            m_tasks[owner] = PicDownloadTask{kPending, url, 0};
            StartPendingTasks(out);
        }
        Announce(out);
    }

    // Called with the id that Download stored. Unknown ids are ignored, which covers results that
    // arrive while the manager is being destroyed.
    void OnHttpDownResult(const uint64_t& id, const int& code) override
    {
        std::vector<Announcement> out;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_downloads.find(id);
            if (it == m_downloads.end())
                return;
            const PicDownloadItem item = it->second;
            m_downloads.erase(it);
            Util::Log::Info(kModule, L"OnHttpDownResult:ID=%llu,Path=%s,code=%u",
                            static_cast<unsigned long long>(item.owner.uid), item.path.c_str(),
                            static_cast<unsigned>(code));
            auto task = m_tasks.find(item.owner);
            if (code == 0) {
                if (task != m_tasks.end())
                    m_tasks.erase(task);
                out.push_back({0, item.owner, item.path});
            } else if (task != m_tasks.end()) {
                // The fourth failure is final: failures 1, 2 and 3 start the download again at
                // once, so an address gets four attempts in all.
                if (++task->second.retries >= kMaxTries) {
                    m_tasks.erase(task);
                    out.push_back({kFailed, item.owner, item.path});
                } else {
                    Download(item.owner, task->second.url, out);
                }
            }
            // Waiting tasks are started from here only when the last transfer has ended, not as
            // each one finishes.
            if (m_downloads.empty())
                StartPendingTasks(out);
        }
        Announce(out);
    }

private:
    // More than five in flight: wait. Else start up to five pending, in key order.
    void StartPendingTasks(std::vector<Announcement>& out)
    {
        // Exactly five in flight still lets a batch begin, so at most ten can run together: five
        // old and five new.
        if (m_downloads.size() > 5)
            return;
        // Collected first and started afterwards, because Download erases a refused task from
        // m_tasks and would disturb the loop over it.
        std::vector<std::pair<UniKey, std::wstring>> starts;
        for (auto& [owner, task] : m_tasks) {
            if (task.state != kPending)
                continue;
            task.state = kRunning;
            starts.emplace_back(owner, task.url);
            if (starts.size() == 5)
                break;
        }
        for (const auto& [owner, url] : starts)
            Download(owner, url, out);
    }

    // The caller holds m_mutex, and that matters: a result coming in on another thread waits for
    // it and so finds the id already in m_downloads. owner must not refer to a key inside m_tasks,
    // since it is used after the erase; url may refer to the task, as it is not read after that.
    void Download(const UniKey& owner, const std::wstring& url, std::vector<Announcement>& out)
    {
        std::wstring path;
        // Other key types pass an empty path to the downloader and are announced with an empty one
        // as well.
        if (owner.key_type == E_KEY_USERHEAD || owner.key_type == E_KEY_CORPLOGO) {
            const CString folder =
                owner.key_type == E_KEY_USERHEAD ? Util::Path::GetUserPicFolder() : Util::Path::GetCorpPicFolder();
            path = std::wstring(folder.GetString()) + L"/" +
                   Service::HeadPicFileName(owner.uid, CString(url.c_str())).GetString();
        }
        Util::Log::Info(kModule, L"Download:ID=%llu,HeadURL=%s", static_cast<unsigned long long>(owner.uid),
                        url.c_str());
        uint64_t id = 0;
        // Starts as an error, so an address whose host is not accepted takes the same refusal path
        // as a failed start, with no retry.
        unsigned started = Util::HttpDownload::kDownloadInvalidArgument;
        if (httpscom::IsConfiguredOrLocal(platform::WideToUtf8(url)))
            started = Util::HttpDownload::Download(Util::HttpDownload::DownFileTypePicture, url.c_str(), path.c_str(),
                                                   this, &id, Util::HttpDownload::FileSaveReplace, 0, 0, nullptr);
        if (started == 0) {
            m_downloads[id] = PicDownloadItem{owner, url, path};
            return;
        }
        // A refused start ends the task, so the owner can be asked for again.
        m_tasks.erase(owner);
        out.push_back({kFailed, owner, path});
    }

    // Runs without m_mutex, which is not recursive: a handler that calls AppendTask on this thread
    // would otherwise block for ever.
    static void Announce(const std::vector<Announcement>& out)
    {
        for (const auto& a : out)
            ServiceEvent::UpdatePicture().emit(a.code, a.owner, a.path.c_str());
    }

    std::mutex m_mutex;
    std::map<UniKey, PicDownloadTask> m_tasks;
    std::map<uint64_t, PicDownloadItem> m_downloads;
};

std::mutex& ManagerMutex()
{
    static std::mutex mutex;
    return mutex;
}
// The pointer object is never destroyed, so the end of the process does not run the manager's
// destructor; only DoExit does. Access it under ManagerMutex.
std::shared_ptr<CPicDownloadMgr>& Manager()
{
    static auto* manager = new std::shared_ptr<CPicDownloadMgr>();
    return *manager;
}
std::atomic<bool> g_exiting{false};

} // namespace

void AppendTask(UniKey owner, const wchar_t* url)
{
    if (g_exiting)
        return;
    std::shared_ptr<CPicDownloadMgr> manager;
    {
        std::lock_guard<std::mutex> lock(ManagerMutex());
        // Tested again under the lock, because DoExit may have run since the first test and a new
        // manager would then never be stopped.
        if (g_exiting)
            return;
        if (!Manager())
            Manager() = std::make_shared<CPicDownloadMgr>();
        // This copy keeps the manager alive until the call below returns, even when DoExit drops
        // the shared one meanwhile.
        manager = Manager();
    }
    manager->AppendTask(owner, url ? url : L"");
}

void DoExit()
{
    std::shared_ptr<CPicDownloadMgr> manager;
    {
        std::lock_guard<std::mutex> lock(ManagerMutex());
        g_exiting = true;
        manager.swap(Manager());
    }
    // Released outside the lock, as the destructor may wait for running results. The exit flag is
    // never cleared, so later requests are ignored.
    manager.reset();
}

} // namespace PicDownloadApi
