/*
 * Tells the server that a replay is being watched, by a start, heartbeats while it runs and a
 * stop. Commands queue in m_cmds, and HandleAwaitCmd sends one at a time; m_status names the reply
 * being awaited, and OnHttpResponse moves it on and looks at the queue again. Init must come
 * first, since Start and Stop return 0 without a room code and a version. One recursive lock
 * guards this state against callers, timer and replies.
 */
#include <Service/playerreport.h>

#include "core/cppjsonhelp.h"
#include "net/requestparts.h"
#include "net/taskhop.h"

#include <Common/log.h>
#include <Common/serverconfig.h>
#include <Common/threadpool.h>
#include <HttpsCom/httpsrequest.h>
#include <Service/usercache.h>
#include <platform/text.h>

#include <json/json.h>

namespace {

constexpr wchar_t kModule[] = L"CPlayerReport";
constexpr size_t kRoomCodeChars = 259;
constexpr unsigned kHeartbeatMs = 60000;
// A whole 64-bit id; a member of another type reads 0.
int64_t ReadInt(const Json::Value& root, const char* name)
{
    // The type is tested first because jsoncpp raises an error when asInt64 meets a value it
    // cannot convert. An unsigned id beyond the signed range keeps its bits and turns negative.
    const Json::Value& v = root[name];
    if (v.isInt64())
        return v.asInt64();
    if (v.isUInt64())
        return static_cast<int64_t>(v.asUInt64());
    return 0;
}

} // namespace

CPlayerReport::CPlayerReport()
    : m_task(ServiceNet::HopHome()),
      m_request(std::make_unique<Util::HttpsRequest::CHttpRequestHelper>()),
      m_timer(std::make_unique<ThreadPoolV4::CTaskTimerHelper>())
{
    m_timer->SetCallBack([this](const uint64_t& id) { OnTimer(id); });
    const uint64_t cookie = GetPrivCookie();
    const uint64_t task = m_task;
    // Replies hop to the report's task: its timer lives there.
    m_request->SetCallBack([this, cookie, task](const wchar_t* req, const wchar_t* resp, const int& success) {
        // Copied, since the hop runs after this callback may have returned. hasResponse keeps a
        // missing reply apart from an empty one.
        std::wstring request = req ? req : L"", response = resp ? resp : L"";
        const bool hasResponse = resp != nullptr;
        const int ok = success;
        ServiceNet::HopTo(task, [=] {
            // The report may be destroyed while the hop is queued; the cookie is checked before
            // any member is touched.
            if (CLifeValidBase::IsValid(cookie))
                OnHttpResponse(request.c_str(), hasResponse ? response.c_str() : nullptr, ok);
        });
    });
}

CPlayerReport::~CPlayerReport()
{
    m_request.reset(); // waits for a reply being delivered
    m_timer->Stop();
    // Replies already queued on the task find the cookie void from here on.
    InvalidCookie();
}

// Starts over for another room: queued commands are dropped, and the billing id stays 0 until a
// start is answered.
void CPlayerReport::Init(const wchar_t* room_code, const int64_t& version)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_roomCode = room_code ? std::wstring(room_code).substr(0, kRoomCodeChars) : std::wstring();
    m_version = version;
    m_billingId = 0;
    m_status = PRS_IDLE;
    m_cmds.clear();
}

// Returning 1 means the command was queued, not that it was sent. While a reply is awaited it
// stays in m_cmds.
int CPlayerReport::Start()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_roomCode.empty() || m_version == 0)
        return 0;
    m_cmds.push_back(PCT_START);
    HandleAwaitCmd();
    return 1;
}

int CPlayerReport::Stop()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_roomCode.empty() || m_version == 0)
        return 0;
    m_cmds.push_back(PCT_STOP);
    HandleAwaitCmd();
    return 1;
}

CPlayerReport::PlayerReportStatus CPlayerReport::Status() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_status;
}

int64_t CPlayerReport::BillingId() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_billingId;
}

// Takes commands from the front until one fits the mask; those passed over are lost. With a stop
// and then a start queued, asking for PCT_START discards the stop and returns the start. 0 means
// the queue ran empty.
CPlayerReport::PlayerCmdType CPlayerReport::FilterCmdType(const uint32_t& mask)
{
    while (!m_cmds.empty()) {
        const PlayerCmdType cmd = m_cmds.front();
        m_cmds.pop_front();
        if (cmd & mask)
            return cmd;
    }
    return static_cast<PlayerCmdType>(0);
}

CPlayerReport::PlayerReportStatus CPlayerReport::GetStatusByType(const PlayerCmdType& cmd)
{
    switch (cmd) {
    case PCT_START: return PRS_START_SENT;
    case PCT_STOP: return PRS_STOP_SENT;
    case PCT_HEARTBEAT: return PRS_HEARTBEAT_SENT;
    default: return PRS_IDLE;
    }
}

// While a reply is awaited neither branch applies, so the queue is left alone. The timer runs only
// in PRS_REPORTING: sending a heartbeat stops it and the reply starts it again, so the 60000 ms
// count from the reply.
void CPlayerReport::HandleAwaitCmd()
{
    if (m_status == PRS_IDLE) {
        const PlayerCmdType cmd = FilterCmdType(PCT_START);
        if (cmd == PCT_START && DoInnerSend(cmd))
            m_status = GetStatusByType(cmd);
    } else if (m_status == PRS_REPORTING) {
        const PlayerCmdType cmd = FilterCmdType(PCT_STOP | PCT_HEARTBEAT);
        if ((cmd == PCT_STOP || cmd == PCT_HEARTBEAT) && DoInnerSend(cmd))
            m_status = GetStatusByType(cmd);
    }
    if (m_status == PRS_REPORTING) {
        if (!m_timer->IsActive())
            m_timer->Start(kHeartbeatMs, 0, 0);
    } else if (m_timer->IsActive()) {
        m_timer->Stop();
    }
}

int CPlayerReport::DoInnerSend(const PlayerCmdType& cmd)
{
    Util::Log::Info(kModule, L"DoInnerSend pct: %d", static_cast<int>(cmd));
    // The room code is one path segment whatever it holds.
    const std::wstring url = std::wstring(ServerConfig::Helper::GetHttpUrl().GetString()) + L"/v1/conference/room/" +
                             ServiceNet::EncodePathSegment(m_roomCode) + L"/" +
                             std::to_wstring(static_cast<unsigned long long>(m_version)) + L"/replay/audience";
    // Start, heartbeat and stop share one address and body; no member names the command.
    Json::Value body;
    body["billing_id"] = static_cast<Json::Int64>(m_billingId);
    body["device_type"] = "PC";
    body["endtype"] = "windows pc";
    Util::HttpsRequest::ST_HttpsReqInfo info;
    info.URL = url;
    info.body = platform::Utf8ToWide(Json::StyledWriter().write(body));
    info.body_code = 3;
    info.method_code = 1;
    info.headers["token"] = platform::WideToUtf8(Aux::UserCache::GetToken().GetString());
    ServiceNet::AddDeploymentHost(info);
    return m_request->Request(info);
}

void CPlayerReport::OnTimer(const uint64_t&)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_status != PRS_REPORTING)
        return;
    // A command already waiting takes the place of the heartbeat.
    if (m_cmds.empty())
        m_cmds.push_back(PCT_HEARTBEAT);
    HandleAwaitCmd();
}

void CPlayerReport::OnHttpResponse(const wchar_t*, const wchar_t* response, const int& success)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    int64_t code = 0;
    int64_t billing = 0;
    Json::Value root;
    if (success && response && CppJsonHelp::JsonParse(response, root)) {
        code = ReadInt(root, "code");
        if (code == 0)
            billing = ReadInt(root, "billing_id");
    }
    Util::Log::Info(kModule, L"OnHttpResponse _status: %d, code: %d, billing_id: %lld", static_cast<int>(m_status),
                    static_cast<int>(code), static_cast<long long>(billing));
    if (m_status == PRS_START_SENT) {
        // A start counts only with a billing id. A failed request, unreadable text or a code other
        // than 0 leaves it 0, and the report falls back to idle.
        if (billing != 0) {
            m_billingId = billing;
            m_status = PRS_REPORTING;
        } else {
            m_status = PRS_IDLE;
        }
    } else if (m_status == PRS_HEARTBEAT_SENT) {
        // The outcome of a heartbeat is not examined: a failed one does not end the reporting.
        m_status = PRS_REPORTING;
    } else if (m_status == PRS_STOP_SENT) {
        m_status = PRS_IDLE;
    }
    // Sends what was queued during the wait, such as a stop requested before the start was
    // answered.
    HandleAwaitCmd();
}
