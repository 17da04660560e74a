#include "accountsink.h"

#include <Service/accountapi.h>

namespace AccountApi {

CAccountSink::~CAccountSink()
{
    Close();
}

unsigned int CAccountSink::Issue(const Util::HttpsRequest::ST_HttpsReqInfo& info, Handler handler)
{
    unsigned int key = 0;
    {
        // Held across Request: a result that beats its return waits here
        // until the key is in the table.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (Util::HttpsRequest::Request(key, this, info)) {
            m_pending[key] = std::move(handler);
            return key;
        }
    }
    const wchar_t* request = info.body.c_str();
    const wchar_t* response = nullptr;
    handler(0, kRequestNotIssued, request, response);
    return key;
}

void CAccountSink::OnHttpsReqResult(const unsigned int& key, const wchar_t* reqText, const wchar_t* respText,
                                    const int& success)
{
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_pending.find(key);
        if (it == m_pending.end())
            return;
        handler = std::move(it->second);
        m_pending.erase(it);
    }
    handler(success, key, reqText, respText);
}

void CAccountSink::Close()
{
    Util::HttpsRequest::RemoveSink(this, 1);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.clear();
}

size_t CAccountSink::PendingCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pending.size();
}

} // namespace AccountApi
