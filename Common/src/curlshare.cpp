/*
 * Initialises libcurl once and lets easy handles share one DNS cache. Init comes first, then
 * SetShareDNS for a handle before its transfer; handles using the share have to be cleaned up
 * before UnInit, since libcurl refuses to free a share in use. Our own entry points serialise on
 * one mutex, and libcurl's callbacks use another.
 */
#include "Common/curlshare.h"

#include "Common/log.h"
#include "Common/wformat.h"

#include <curl/curl.h>

#include <mutex>

namespace Util::Curl {

namespace {

// Guards g_inited and g_share. It is separate from g_dns, which libcurl takes through the
// callbacks during transfers that do not hold g_api.
std::mutex g_api;
std::mutex g_dns;
bool g_inited = false;
CURLSH* g_share = nullptr;

std::wstring wide(const char* text)
{
    return text ? Util::Format::Utf8ToWide(text) : std::wstring();
}

void lockDns(CURL*, curl_lock_data data, curl_lock_access access, void*)
{
    // Shared access takes the same exclusive mutex, so concurrent readers of the cache also wait
    // for one another.
    if (data == CURL_LOCK_DATA_DNS && (access == CURL_LOCK_ACCESS_SHARED || access == CURL_LOCK_ACCESS_SINGLE))
        g_dns.lock();
}

void unlockDns(CURL*, curl_lock_data data, void*)
{
    if (data == CURL_LOCK_DATA_DNS)
        g_dns.unlock();
}

// The caller holds g_api. An existing share is reused, so repeated calls are cheap.
bool createShare()
{
    if (g_share)
        return true;
    CURLSH* share = curl_share_init();
    if (!share) {
        Util::Log::Error(L"CURL", L"curl_share_init failed!");
        return false;
    }
    CURLSHcode rc = curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    // The message is set along with each step, so the single error branch below reports the step
    // that failed.
    const wchar_t* failed = L"dns CURL_LOCK_DATA_DNS failed!errno:%d, errmsg:%s";
    if (rc == CURLSHE_OK) {
        rc = curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lockDns);
        failed = L"dns CURLSHOPT_LOCKFUNC failed!errno:%d, errmsg:%s";
    }
    if (rc == CURLSHE_OK) {
        rc = curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlockDns);
        failed = L"dns CURLSHOPT_UNLOCKFUNC failed!errno:%d, errmsg:%s";
    }
    if (rc != CURLSHE_OK) {
        Util::Log::Error(L"CURL", failed, static_cast<int>(rc), wide(curl_share_strerror(rc)).c_str());
        curl_share_cleanup(share);
        return false;
    }
    g_share = share;
    return true;
}

} // namespace

int Init()
{
    std::lock_guard<std::mutex> g(g_api);
    if (g_inited)
        return 1;
    const CURLcode rc = curl_global_init(CURL_GLOBAL_ALL);
    if (rc != CURLE_OK) {
        Util::Log::Error(L"CURL", L"global init failed!errno:%d, errmsg:%s", static_cast<int>(rc),
                         wide(curl_easy_strerror(rc)).c_str());
        return 0;
    }
    g_inited = true;
    // A failure here does not fail Init; SetShareDNS tries again.
    createShare();
    return 1;
}

int SetShareDNS(void* easyHandle, unsigned int timeoutS)
{
    std::lock_guard<std::mutex> g(g_api);
    if (!g_inited || !easyHandle)
        return 0;
    if (!createShare())
        return 0;
    curl_easy_setopt(static_cast<CURL*>(easyHandle), CURLOPT_SHARE, g_share);
    // libcurl reads this variadic argument as a long, hence the cast.
    curl_easy_setopt(static_cast<CURL*>(easyHandle), CURLOPT_DNS_CACHE_TIMEOUT, static_cast<long>(timeoutS));
    return 1;
}

void UnInit()
{
    std::lock_guard<std::mutex> g(g_api);
    if (!g_inited)
        return;
    if (g_share) {
        curl_share_setopt(g_share, CURLSHOPT_LOCKFUNC, nullptr);
        curl_share_setopt(g_share, CURLSHOPT_UNLOCKFUNC, nullptr);
        curl_share_cleanup(g_share);
        g_share = nullptr;
    }
    g_inited = false;
    curl_global_cleanup();
}

// Null before Init, after UnInit or when no share could be made. The handle stays owned here.
void* ShareHandle()
{
    std::lock_guard<std::mutex> g(g_api);
    return g_share;
}

} // namespace Util::Curl
