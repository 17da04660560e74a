/*
 * Fetches the IM login credentials over HTTPS and keeps them for the Aux::TIMInfo getters. Update
 * has one request open at a time; its result either fills the four fields and emits TIMInfoGet, or
 * posts a message to the task that created the manager, whose timer asks again after 500 ms. A
 * refused token is remembered, and the timer then only compares it with the cached one until they
 * differ. One mutex guards the request state and the fields, and it is released before the signal
 * is emitted.
 */
#include <Service/timinfo.h>

#include "account/replyparse.h"
#include "core/cppjsonhelp.h"
#include "net/requestparts.h"

#include <Common/log.h>
#include <Common/serverconfig.h>
#include <Common/threadpool.h>
#include <HttpsCom/httpsrequest.h>
#include <Service/serviceevent.h>
#include <Service/usercache.h>
#include <platform/text.h>

#include <cwchar>
#include <memory>
#include <mutex>

namespace {

constexpr wchar_t kModule[] = L"获取IM登录信息";
constexpr wchar_t kPath[] = L"/v1/conference/tim/logininfo";
constexpr unsigned kRetryMs = 500;
// Hands a retry from the HTTPS thread to the owner's task, where the timer lives.
constexpr uint16_t kRetryCmd = 19;

class CTIMInfoMgr final : public Util::HttpsRequest::IHttpsRequestSink {
public:
    // The creating task becomes the home of the timer and the message sink, so the first call into
    // Aux::TIMInfo, even a getter, decides where posted retries run.
    CTIMInfoMgr() : m_task(ThreadPoolV4::GetCurrentTaskID())
    {
        m_retry.SetCallBack([this](const uint64_t&) {
            // Stopped before anything is decided, so the timer runs on only if a branch below or a
            // later failure starts it again.
            m_retry.Stop();
            if (TokenStillRefused()) {
                // Nothing is asked with a token the service refused; a new
                // token (a later login) is asked for at once.
                m_retry.Start(kRetryMs, 0, 0);
                return;
            }
            Update();
        });
        ThreadPoolV4::RegMsgSink(
            kRetryCmd,
            [this](const uint64_t&, const uint16_t&, const ThreadPoolV4::task_data_ptr&,
                   const ThreadPoolV4::task_data_ptr&) { m_retry.Start(kRetryMs, 0, 0); },
            nullptr);
    }
    ~CTIMInfoMgr() override
    {
        // The sink is removed first, ahead of the timer and the fields that a result would touch.
        Util::HttpsRequest::RemoveSink(this, 1);
        m_retry.Stop();
        m_retry.SetCallBack({});
        if (ThreadPoolV4::GetCurrentTaskID() == m_task)
            ThreadPoolV4::UnregMsgSink(kRetryCmd);
    }

    void Update()
    {
        std::unique_lock<std::recursive_mutex> lock(m_mutex);
        // Calls made while a request is open are dropped, not queued; its result serves them too.
        if (m_pending)
            return;
        Util::HttpsRequest::ST_HttpsReqInfo info;
        info.URL = AccountApi::JoinUrl(ServerConfig::Helper::GetHttpUrl().GetString(), kPath);
        info.body_code = 7;
        info.method_code = 2;
        info.headers["token"] = platform::WideToUtf8(Aux::UserCache::GetToken().GetString());
        // Kept so that a refusal is tied to the token that was sent, not to the one cached when
        // the reply arrives.
        m_requestToken = info.headers["token"];
        ServiceNet::AddDeploymentHost(info);
        unsigned key = 0;
        // The result may arrive before Request returns: it waits for the lock.
        if (Util::HttpsRequest::Request(key, this, info)) {
            m_pending = key;
            Util::Log::Info(kModule, L"request:%s, GET sent", info.URL.c_str());
            return;
        }
        m_pending = 0;
        Util::Log::Error(kModule, L"request:%s, GET Failed!, retry in %u ms", info.URL.c_str(), kRetryMs);
        lock.unlock();
        m_retry.Start(kRetryMs, 0, 0);
    }

    void OnHttpsReqResult(const unsigned& key, const wchar_t* reqText, const wchar_t* respText,
                          const int& success) override
    {
        std::unique_lock<std::recursive_mutex> lock(m_mutex);
        // Drops results that do not belong to the open request. While Request is still running
        // m_pending is 0, so a failure reported inside that call also ends here, and Update alone
        // starts the retry.
        if (key == 0 || key != m_pending)
            return;
        // Cleared before the outcome is examined, since a retry calls Update, which returns early
        // while a key is set.
        m_pending = 0;
        const std::wstring response = respText ? respText : L"";
        Util::Log::Info(kModule, L"request:%s, response:%s. GET %s!", reqText ? reqText : L"",
                        AccountApi::MaskedReply(response.c_str(), {"user_sig"}).c_str(),
                        success ? L"Successed" : L"Failed");
        Json::Value root;
        if (!success) {
            lock.unlock();
            Retry();
            return;
        }
        if (!CppJsonHelp::JsonParse(response, root)) {
            Util::Log::Error(kModule, L"json:%s, parse Failed!",
                             AccountApi::MaskedReply(response.c_str(), {"user_sig"}).c_str());
            lock.unlock();
            Retry();
            return;
        }
        // A reply that names a failure carries no usable credentials.
        if (root.isMember("code") && CppJsonHelp::ValueToString(root["code"]) != L"0") {
            const std::wstring code = CppJsonHelp::ValueToString(root["code"]);
            if (IsRefusal(code)) {
                // The token is refused: asking again with it cannot change
                // that. Reported once; the retry waits for another token
                // (or a later Update).
                m_refusal = std::wcstol(code.c_str(), nullptr, 10);
                m_refusedToken = m_requestToken;
                Util::Log::Error(kModule, L"code:%s, the token is refused, no retry with it", code.c_str());
                lock.unlock();
                // The timer still runs after a refusal, but only to notice a changed token every
                // 500 ms.
                Retry();
                return;
            }
            Util::Log::Error(kModule, L"code:%s, retry in %u ms", code.c_str(), kRetryMs);
            lock.unlock();
            Retry();
            return;
        }
        // Success is what clears a refusal; after other failures GetRefusal keeps reporting the
        // earlier code.
        m_refusal = 0;
        m_accountType = CppJsonHelp::ValueToString(root["account_type"]).c_str();
        m_appId = CppJsonHelp::ValueToString(root["sdk_app_id"]).c_str();
        m_userId = CppJsonHelp::ValueToString(root["user_id"]).c_str();
        m_userSig = CppJsonHelp::ValueToString(root["user_sig"]).c_str();
        // Handlers run without the mutex held, so they do not block other threads that read the
        // fields.
        lock.unlock();
        ServiceEvent::TIMInfoGet().emit();
    }

    int Refusal()
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        return m_refusal;
    }

    // The pointer to member lets one function serve the four getters; the value is copied while
    // the lock is held.
    CString Get(CString CTIMInfoMgr::*field)
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        return this->*field;
    }

    CString m_accountType;
    CString m_appId;
    CString m_userId;
    CString m_userSig;

private:
    void Retry() { ThreadPoolV4::PostMsg(m_task, kRetryCmd, nullptr); }
    // The service's answers for a token it does not accept (HTTP 401 and
    // its 401xx codes).
    static bool IsRefusal(const std::wstring& code)
    {
        // Text that is not a number reads as 0 and is no refusal; 40100 and 40199 are refusals,
        // 40200 is not.
        const long value = std::wcstol(code.c_str(), nullptr, 10);
        return value == 401 || (value >= 40100 && value <= 40199);
    }

    // With "a" refused and "b" now cached this gives false, and the timer goes on to Update.
    bool TokenStillRefused()
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        return m_refusal != 0 &&
               m_refusedToken == platform::WideToUtf8(Aux::UserCache::GetToken().GetString());
    }

    int m_refusal = 0;
    std::string m_requestToken;
    std::string m_refusedToken;

    // Results arrive on the HTTPS threads; a refused request may report
    // inside Request, on the calling thread.
    std::recursive_mutex m_mutex;
    // Key of the open request, 0 when there is none.
    unsigned m_pending = 0;
    const uint64_t m_task;
    ThreadPoolV4::CTaskTimerHelper m_retry;
};

CTIMInfoMgr* g_manager = nullptr;

CTIMInfoMgr& Manager()
{
    if (!g_manager)
        g_manager = new CTIMInfoMgr();
    return *g_manager;
}

} // namespace

namespace Aux::TIMInfo {

void Update() { Manager().Update(); }
CString GetAccountType() { return Manager().Get(&CTIMInfoMgr::m_accountType); }
CString GetAppID() { return Manager().Get(&CTIMInfoMgr::m_appId); }
CString GetUserID() { return Manager().Get(&CTIMInfoMgr::m_userId); }
CString GetUserSign() { return Manager().Get(&CTIMInfoMgr::m_userSig); }
int GetRefusal() { return Manager().Refusal(); }

void DoExit()
{
    CTIMInfoMgr* manager = g_manager;
    // With the pointer cleared, a later call builds a new manager instead of reaching the deleted
    // one.
    g_manager = nullptr;
    delete manager;
}

} // namespace Aux::TIMInfo
