#pragma once

// Reports replay watching to the board service: a start when playback
// starts, a heartbeat every minute while it plays, a stop when it stops. One
// request is in flight at a time; the billing id of the first reply goes
// with every later request.

#include <Common/lifevalid.h>
#include <Service/serviceexport.h>

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace Util::HttpsRequest {
class CHttpRequestHelper;
}
namespace ThreadPoolV4 {
class CTaskTimerHelper;
}

class SERVICE_API CPlayerReport : public CLifeValidBase {
public:
    enum PlayerCmdType : uint32_t { PCT_START = 1, PCT_STOP = 2, PCT_HEARTBEAT = 4 };
    enum PlayerReportStatus : int {
        PRS_IDLE = 0,
        PRS_START_SENT = 1,
        PRS_HEARTBEAT_SENT = 2,
        PRS_REPORTING = 3,
        PRS_STOP_SENT = 4,
    };

    // The timer and the replies belong to the constructing thread's task,
    // which must run a task loop.
    CPlayerReport();
    ~CPlayerReport() override;
    CPlayerReport(const CPlayerReport&) = delete;
    CPlayerReport& operator=(const CPlayerReport&) = delete;

    void Init(const wchar_t* room_code, const int64_t& version);
    int Start();
    int Stop();

    PlayerReportStatus Status() const;
    int64_t BillingId() const;

private:
    void OnTimer(const uint64_t& timer_id);
    void HandleAwaitCmd();
    int DoInnerSend(const PlayerCmdType& cmd);
    PlayerCmdType FilterCmdType(const uint32_t& mask);
    void OnHttpResponse(const wchar_t* request, const wchar_t* response, const int& success);
    static PlayerReportStatus GetStatusByType(const PlayerCmdType& cmd);

    mutable std::recursive_mutex m_mutex;
    std::wstring m_roomCode;
    int64_t m_version = 0;
    int64_t m_billingId = 0;
    PlayerReportStatus m_status = PRS_IDLE;
    std::list<PlayerCmdType> m_cmds;
    uint64_t m_task = 0;
    std::unique_ptr<Util::HttpsRequest::CHttpRequestHelper> m_request;
    std::unique_ptr<ThreadPoolV4::CTaskTimerHelper> m_timer;
};
