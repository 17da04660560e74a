#pragma once

// The one HTTPS sink of all account requests: a table of pending reply
// handlers by request key.

#include <HttpsCom/httpsrequest.h>

#include <functional>
#include <mutex>
#include <unordered_map>

namespace AccountApi {

class CAccountSink final : public Util::HttpsRequest::IHttpsRequestSink {
public:
    using Handler = std::function<void(const int& success, const unsigned int& key, const wchar_t* const& request,
                                       const wchar_t* const& response)>;

    ~CAccountSink() override;

    // Issues the request; the handler is registered under its key before any
    // result can look for it. A refused request runs the handler at once
    // (success 0, key 10000001) and returns 0 or the key the library wrote.
    unsigned int Issue(const Util::HttpsRequest::ST_HttpsReqInfo& info, Handler handler);

    void OnHttpsReqResult(const unsigned int& key, const wchar_t* reqText, const wchar_t* respText,
                          const int& success) override;

    // Leaves the HTTPS library and forgets the pending handlers uncalled.
    void Close();
    size_t PendingCount();

private:
    std::mutex m_mutex;
    std::unordered_map<unsigned int, Handler> m_pending;
};

} // namespace AccountApi
