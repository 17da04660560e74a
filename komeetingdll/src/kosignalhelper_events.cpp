// The meeting-event frame: six-digit codes sent through the adapter's request
// operations and request ids.
#include <QDateTime>
#include <QDebug>

#include <mutex>

#include "komeetingdll/kosignalhelper.h"
#include "testhooks.h"

namespace {

std::mutex g_clockLock;
std::function<int64_t()> g_requestIdClock;

int64_t NowMs()
{
    std::lock_guard<std::mutex> lock(g_clockLock);
    if (g_requestIdClock)
        return g_requestIdClock();
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

#ifdef KOMEETINGDLL_TEST_HOOKS
void komeeting_test::SetRequestIdClock(std::function<int64_t()> clock)
{
    std::lock_guard<std::mutex> lock(g_clockLock);
    g_requestIdClock = std::move(clock);
}
#endif // KOMEETINGDLL_TEST_HOOKS

std::string CKoSignalHelper::MakeRequestId()
{
    return QStringLiteral("%1-%2").arg(m_selfInfo.customer.customer_id).arg(NowMs()).toStdString();
}

int CKoSignalHelper::SendMeetingEvent(const std::string& code, const std::string& param)
{
    if (!m_pSignal)
        return -1;
    MTGEventReq req;
    req.event_code = code;
    req.event_params = param;
    return m_pSignal->MeetingPrivilegeManage(&req, nullptr);
}

int CKoSignalHelper::SendCustomerEvent(const std::string& code, const std::string& param, CCustomerInfo target,
                                       const std::string& requestId)
{
    if (!m_pSignal)
        return -1;
    MTGEventReq req;
    req.request_id = requestId;
    req.event_code = code;
    req.event_params = param;
    return m_pSignal->CustomerPrivilegeManage(&req, &target);
}

int CKoSignalHelper::SendInfoUpdate(const std::string& code, const std::string& param,
                                    const std::vector<BoardUserInfo>& boardUsers)
{
    if (!m_pSignal)
        return -1;
    MTGInfoUpdateReq req;
    req.event_code = code;
    req.event_params = param;
    req.board_users = boardUsers;
    return m_pSignal->CustomerInfoUpdate(&req);
}

int CKoSignalHelper::SendApply(const std::string& code, const std::string& param)
{
    if (!m_pSignal)
        return -1;
    MTGEventReq req;
    req.event_code = code;
    req.event_params = param;
    return m_pSignal->CustomerPrivilegeApply(&req);
}

int CKoSignalHelper::SendDiscussApply(const std::string& code, const std::string& param, const std::string& requestId)
{
    if (!m_pSignal)
        return -1;
    MTGEventReq req;
    req.request_id = requestId;
    req.event_code = code;
    req.event_params = param;
    return m_pSignal->DiscussPrivilegeApply(&req);
}

int CKoSignalHelper::SendReply(const std::string& resultCode, const std::string& detail, const std::string& requestId)
{
    if (!m_pSignal)
        return 0; // a reply without an adapter is dropped, as the client expects
    RespParam resp;
    resp.result_code = resultCode;
    resp.result_detail = detail;
    return m_pSignal->CustPrivilegeReply(&resp, requestId);
}
