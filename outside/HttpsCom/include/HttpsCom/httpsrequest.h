#pragma once

// HTTPS requests of the whiteboard stack: a request is queued and answered
// later, exactly once, on a thread of this library.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#define HTTPSCOM_API __attribute__((visibility("default")))

namespace Util::HttpsRequest {

struct ST_HttpsReqInfo {
    std::wstring URL;
    std::wstring body;
    int body_code = 7;      // 3: JSON body, 7: none
    int method_code = 1;    // 1: with a body (POST), 2: without (GET)
    uint8_t third_code = 3; // carried, not read
    std::map<std::string, std::string> headers; // values in UTF-8
};

class HTTPSCOM_API IHttpsRequestSink {
public:
    virtual ~IHttpsRequestSink();
    // reqText: the request's body; respText: the answer's body or null;
    // success: non-zero for a completed exchange (HTTP 2xx).
    virtual void OnHttpsReqResult(const unsigned int& key, const wchar_t* reqText, const wchar_t* respText,
                                  const int& success) = 0;
};

// Starts the library (the first Request starts it as well); 1 on success.
HTTPSCOM_API int DoInit();
// Ends it: queued requests are dropped without a result, running ones are cut
// short; no result is delivered afterwards until the next DoInit.
HTTPSCOM_API void DoExit();

// Non-zero when accepted: `key` is then written and exactly one result for it
// reaches `sink` (possibly before this call returns). Refused: a null sink, a
// URL that is not http(s), plain http to anything but loopback, a library
// ended by DoExit.
HTTPSCOM_API int Request(unsigned int& key, IHttpsRequestSink* sink, const ST_HttpsReqInfo& info);

// No result reaches `sink` after this returns; a result being delivered to it
// on another thread is waited for.
HTTPSCOM_API void RemoveSink(IHttpsRequestSink* sink, const int& flag);

// A sink that hands every result to one callback.
class HTTPSCOM_API CHttpRequestHelper : public IHttpsRequestSink {
public:
    using Callback = std::function<void(const wchar_t* reqText, const wchar_t* respText, const int& success)>;
    CHttpRequestHelper();
    ~CHttpRequestHelper() override;
    CHttpRequestHelper(const CHttpRequestHelper&) = delete;
    CHttpRequestHelper& operator=(const CHttpRequestHelper&) = delete;

    void SetCallBack(const Callback& callback);
    int Request(const ST_HttpsReqInfo& info);
    void OnHttpsReqResult(const unsigned int& key, const wchar_t* reqText, const wchar_t* respText,
                          const int& success) override;

private:
    std::mutex m_mutex;
    Callback m_callback;
};

} // namespace Util::HttpsRequest
