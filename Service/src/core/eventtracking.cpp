/*
 * Keeps the single sink that logs the outcome of tracking requests. Init creates it once, GetSink
 * lends it to callers, and DoExit takes it out of use and deletes it.
 */
#include <Service/eventtracking.h>

#include <Common/log.h>

#include <memory>
#include <mutex>

namespace Aux::EventTracking {

namespace {

class CEventTrackingMgr final : public Util::HttpsRequest::IHttpsRequestSink {
public:
    void OnHttpsReqResult(const unsigned int& key, const wchar_t* request, const wchar_t* response,
                          const int& success) override
    {
        Util::Log::Info(L"埋点日志上报", L"key:%u, request:%s, response:%s, success:%d. 上报结束!", key,
                        request ? request : L"", response ? response : L"", success);
    }
};

std::mutex g_mutex;
CEventTrackingMgr* g_reporter = nullptr;

} // namespace

void Init()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_reporter)
        g_reporter = new CEventTrackingMgr;
}

void DoExit()
{
    CEventTrackingMgr* reporter = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        reporter = g_reporter;
        g_reporter = nullptr;
    }
    if (!reporter)
        return;
    // The sink is withdrawn before it is deleted, and g_mutex is free by now, so GetSink already
    // answers null without waiting for this.
    Util::HttpsRequest::RemoveSink(reporter, 1);
    delete reporter;
}

// Null before Init and after DoExit; ownership stays here.
Util::HttpsRequest::IHttpsRequestSink* GetSink()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_reporter;
}

} // namespace Aux::EventTracking
