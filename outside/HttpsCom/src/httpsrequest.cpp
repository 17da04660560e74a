/*
 * Runs HTTP requests on four worker threads behind one process-wide Library and hands each outcome
 * to the sink that asked. Submit resolves the URL and queues a job; a worker moves it to
 * m_running, performs it with libcurl and lists it in m_delivering during the callback. One mutex
 * guards these lists, so Remove and Exit can reach a job that is queued or running and clear its
 * sink. The first request starts the library if DoInit has not, but after DoExit requests are
 * refused until DoInit runs again.
 */
#include <cctype>
#include "HttpsCom/httpsrequest.h"

#include "boardhosts.h"

#include <platform/text.h>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Util::HttpsRequest {

namespace {

constexpr int kWorkers = 4;
constexpr long kDefaultTimeoutMs = 30000;

struct Job {
    unsigned int key = 0;
    IHttpsRequestSink* sink = nullptr; // null once the sink was removed
    ST_HttpsReqInfo info;
    std::string url;      // as sent (board hosts already point at the local cloud)
    bool toCloud = false; // a refused connection looks the cloud up again
};

// Unset, non-numeric, zero and negative settings fall back to the default: "1000" gives 1000,
// "abc" and "-5" give 30000. Init reads it once, so a later change needs DoExit and DoInit.
long TimeoutMs()
{
    const char* text = std::getenv("KM_HTTPSCOM_TIMEOUT_MS");
    const long value = text ? std::atol(text) : 0;
    return value > 0 ? value : kDefaultTimeoutMs;
}

// libcurl may call this many times per answer, so it appends; returning anything but the full byte
// count would make libcurl abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

class Library {
public:
    static Library& Get()
    {
        static Library* instance = new Library; // threads may outlive static destruction
        return *instance;
    }

    int Init()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_open)
            return 1;
        m_open = true;
        m_everOpened = true;
        m_stopping = false;
        m_timeoutMs = TimeoutMs();
        for (int i = 0; i < kWorkers; ++i)
            m_workers.emplace_back([this] { Work(); });
        return 1;
    }

    // Drops queued jobs and clears the sinks of running ones, so neither reports a result. Running
    // transfers see m_stopping through Progress and abort. The threads are joined after unlocking,
    // because they need the mutex to finish.
    void Exit()
    {
        std::vector<std::thread> workers;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_open)
                return;
            m_open = false;
            m_stopping = true;
            m_queue.clear();
            for (auto& job : m_running)
                job->sink = nullptr;
            workers.swap(m_workers);
        }
        m_cond.notify_all();
        const auto self = std::this_thread::get_id();
        for (auto& t : workers) {
            if (t.get_id() == self)
                t.detach(); // DoExit from inside a result
            else
                t.join();
        }
    }

    // Returns 0 without touching key when the sink is null, the URL is refused or the library is
    // closed; otherwise 1, with the result delivered later on a worker thread.
    int Submit(unsigned int& key, IHttpsRequestSink* sink, const ST_HttpsReqInfo& info)
    {
        if (!sink)
            return 0;
        bool start = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            start = !m_everOpened; // the first request starts the library
        }
        if (start)
            Init();
        auto job = std::make_shared<Job>();
        job->url = httpscom::ResolveUrl(platform::WideToUtf8(info.URL), job->toCloud);
        if (job->url.empty())
            return 0;
        job->sink = sink;
        job->info = info;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_open)
                return 0;
            // Zero is skipped on wrap-around: after 4294967295 the next key is 1.
            job->key = ++m_nextKey;
            if (job->key == 0)
                job->key = ++m_nextKey;
            // Written before the job can run: the result may beat our return.
            key = job->key;
            m_queue.push_back(job);
        }
        m_cond.notify_one();
        return 1;
    }

    // Once this returns, no other thread is inside the sink or will enter it for earlier requests,
    // so its owner may free it. A queued job is never sent; a running transfer goes on but its
    // answer is discarded. The caller must not hold a lock the sink's callback needs, or the wait
    // never ends.
    void Remove(IHttpsRequestSink* sink)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (auto& job : m_queue)
            if (job->sink == sink)
                job->sink = nullptr;
        for (auto& job : m_running)
            if (job->sink == sink)
                job->sink = nullptr;
        const auto self = std::this_thread::get_id();
        // Deliveries on the calling thread are left out, so a sink can remove itself from inside
        // its own result without waiting for itself.
        m_delivered.wait(lock, [&] {
            return std::none_of(m_delivering.begin(), m_delivering.end(),
                                [&](const auto& d) { return d.first == sink && d.second != self; });
        });
    }

private:
    Library() { curl_global_init(CURL_GLOBAL_DEFAULT); }

    void Work()
    {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_cond.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
                if (m_stopping)
                    return;
                // Leaving the queue and entering m_running happen under one lock, so Remove and
                // Exit cannot miss the job in between.
                job = m_queue.front();
                m_queue.pop_front();
                if (!job->sink)
                    continue;
                m_running.push_back(job);
            }
            std::string answer;
            const int success = Perform(*job, answer);
            Deliver(job, answer, success);
        }
    }

    // libcurl polls this during a transfer; a nonzero return aborts it, so Exit need not wait for
    // the full timeout. It runs without the mutex, hence the atomic flag.
    static int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<Library*>(user)->m_stopping ? 1 : 0;
    }

    // Returns 1 only for a completed transfer with a 2xx status. A body that arrived stays in
    // answer even on failure: a 503 with JSON gives 0 plus its text. Redirects are not followed,
    // so a 302 also gives 0.
    int Perform(Job& job, std::string& answer)
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            answer.clear();
            std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
            if (!curl)
                return 0;
            CURL* c = curl.get();
            curl_slist* headers = nullptr;
            bool bearer = false;
            std::string token;
            for (const auto& [name, value] : job.info.headers) {
                headers = curl_slist_append(headers, (name + ": " + value).c_str());
                std::string lower = name;
                for (auto& ch : lower)
                    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                bearer = bearer || lower == "authorization";
                if (lower == "token")
                    token = value;
            }
            // The cloud takes the caller from the bearer; the board token goes
            // to the cloud only, never to another host.
            if (job.toCloud && !bearer && !token.empty())
                headers = curl_slist_append(headers, ("Authorization: Bearer " + token).c_str());
            if (job.info.body_code == 3)
                headers = curl_slist_append(headers, "Content-Type: application/json;charset=utf-8");
            std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers, curl_slist_free_all);
            // libcurl keeps only a pointer to the POST body and to the header list, so both must
            // live until curl_easy_perform returns.
            const std::string body = platform::WideToUtf8(job.info.body);
            curl_easy_setopt(c, CURLOPT_URL, job.url.c_str());
            curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
            curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
            if (job.toCloud)
                httpscom::ApplyCloudTls(c);
            curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, m_timeoutMs);
            curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
            curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
            curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
            curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, Progress);
            curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
            if (job.info.method_code == 2) {
                curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
            } else {
                curl_easy_setopt(c, CURLOPT_POST, 1L);
                curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
                curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
            }
            const CURLcode rc = curl_easy_perform(c);
            // A refused connection means nothing was sent, so repeating even a POST cannot run it
            // twice. There is one retry: a second refusal falls through and returns 0.
            if (rc == CURLE_COULDNT_CONNECT && job.toCloud && attempt == 0) {
                // The cloud may have been restarted on another port.
                bool toCloud = false;
                const std::string again = httpscom::ResolveUrl(platform::WideToUtf8(job.info.URL), toCloud);
                if (again.empty())
                    return 0;
                job.url = again;
                continue;
            }
            long status = 0;
            curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
            return rc == CURLE_OK && status >= 200 && status < 300 ? 1 : 0;
        }
        return 0;
    }

    // Calls the sink without holding the mutex, so the callback may submit, remove or exit. The
    // m_delivering entry makes Remove on other threads wait meanwhile. Afterwards the sink is used
    // only as a pointer value, since the callback may have freed it.
    void Deliver(const std::shared_ptr<Job>& job, const std::string& answer, int success)
    {
        IHttpsRequestSink* sink = nullptr;
        const auto self = std::this_thread::get_id();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_running.erase(std::find(m_running.begin(), m_running.end(), job));
            sink = job->sink;
            if (!sink)
                return;
            m_delivering.emplace_back(sink, self);
        }
        const std::wstring request = job->info.body;
        const std::wstring response = platform::Utf8ToWide(answer);
        const unsigned int key = job->key;
        // A null response means no body arrived, which a successful 204 also gives; success alone
        // tells the outcome.
        sink->OnHttpsReqResult(key, request.c_str(), answer.empty() ? nullptr : response.c_str(), success);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = std::find(m_delivering.begin(), m_delivering.end(), std::make_pair(sink, self));
            if (it != m_delivering.end())
                m_delivering.erase(it);
        }
        m_delivered.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::condition_variable m_delivered;
    std::deque<std::shared_ptr<Job>> m_queue;
    std::vector<std::shared_ptr<Job>> m_running;
    std::vector<std::pair<IHttpsRequestSink*, std::thread::id>> m_delivering;
    std::vector<std::thread> m_workers;
    std::atomic<bool> m_stopping{false};
    bool m_open = false;
    bool m_everOpened = false;
    unsigned int m_nextKey = 0;
    long m_timeoutMs = kDefaultTimeoutMs;
};

} // namespace

// Does not remove the sink: derived classes must call RemoveSink in their own destructor, while
// their override still exists.
IHttpsRequestSink::~IHttpsRequestSink() = default;

int DoInit()
{
    return Library::Get().Init();
}

void DoExit()
{
    Library::Get().Exit();
}

int Request(unsigned int& key, IHttpsRequestSink* sink, const ST_HttpsReqInfo& info)
{
    return Library::Get().Submit(key, sink, info);
}

void RemoveSink(IHttpsRequestSink* sink, const int&)
{
    if (sink)
        Library::Get().Remove(sink);
}

CHttpRequestHelper::CHttpRequestHelper() = default;

// Waits for a callback running on another thread before m_callback and m_mutex are destroyed.
CHttpRequestHelper::~CHttpRequestHelper()
{
    RemoveSink(this, 1);
}

void CHttpRequestHelper::SetCallBack(const Callback& callback)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_callback = callback;
}

int CHttpRequestHelper::Request(const ST_HttpsReqInfo& info)
{
    unsigned int key = 0;
    return Util::HttpsRequest::Request(key, this, info);
}

void CHttpRequestHelper::OnHttpsReqResult(const unsigned int&, const wchar_t* reqText, const wchar_t* respText,
                                          const int& success)
{
    // Copied and called unlocked, so the callback may call SetCallBack on this helper without
    // deadlock.
    Callback callback;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        callback = m_callback;
    }
    if (callback)
        callback(reqText, respText, success);
}

} // namespace Util::HttpsRequest
