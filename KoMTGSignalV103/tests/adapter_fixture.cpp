#include "adapter_fixture.h"

#include <tuple>

#include <cstring>

namespace adaptertest {

void RecordingSink::add(SinkEvent e)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back(std::move(e));
    m_cond.notify_all();
}

std::vector<SinkEvent> RecordingSink::events()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

std::vector<std::string> RecordingSink::logs()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_logs;
}

bool RecordingSink::waitFor(const std::string& name, SinkEvent* out, int n, int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(ms), [&] {
        int seen = 0;
        for (const auto& e : m_events)
            if (e.name == name && ++seen == n) {
                if (out)
                    *out = e;
                return true;
            }
        return false;
    });
}

bool RecordingSink::waitForStatus(int status, int value, int funId, int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(ms), [&] {
        for (const auto& e : m_events)
            if (e.name == "status" && e.a == status && e.b == value && e.c == funId)
                return true;
        return false;
    });
}

bool RecordingSink::waitForLog(const std::string& part, int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, std::chrono::milliseconds(ms), [&] {
        for (const auto& l : m_logs)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    });
}

int RecordingSink::count(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (const auto& e : m_events)
        n += e.name == name;
    return n;
}

int RecordingSink::statusCount(int status, int value, int funId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (const auto& e : m_events)
        n += e.name == "status" && e.a == status && e.b == value && e.c == funId;
    return n;
}

bool RecordingSink::logged(const std::string& part)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& l : m_logs)
        if (l.find(part) != std::string::npos)
            return true;
    return false;
}

void RecordingSink::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.clear();
    m_logs.clear();
}

void RecordingSink::OnWriter(int32_t level, const char* text)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_logs.push_back(std::to_string(level) + " " + (text ? text : ""));
        m_cond.notify_all();
    }
    // Outside the lock: the other threads' lines still come meanwhile.
    if (m_pauseArmed.load(std::memory_order_acquire) && std::this_thread::get_id() == m_pauseThread && text
        && m_pauseLine == text && !m_paused.exchange(true))
        m_pause();
}

void RecordingSink::pauseAt(const std::string& line, std::function<void()> pause)
{
    m_pauseThread = std::this_thread::get_id();
    m_pauseLine = line;
    m_pause = std::move(pause);
    m_pauseArmed.store(true, std::memory_order_release);
}

void RecordingSink::OnRequestMeeting(MTGInfo* info)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        lastInfo = *info;
    }
    add({"request_meeting", info->enter_way, 0, 0, info->global_meeting_id, info->meeting_id});
    if (joinOnRequest)
        joinOnRequest->JoinMeetingWithPassword("");
}

void RecordingSink::OnJoinedMeeting(JoinedMTGResponse* resp)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        lastJoin = *resp;
    }
    add({"joined", static_cast<int>(resp->participants.size()), 0, 0, resp->result_code, resp->global_meeting_id});
}

void RecordingSink::OnStatus(int32_t status, int32_t value, int32_t funId)
{
    add({"status", status, value, funId});
}

void RecordingSink::OnMeetingOnGoing(const char* meetingId, const char* theme)
{
    add({"ongoing", 0, 0, 0, meetingId ? meetingId : "", theme ? theme : ""});
}

void RecordingSink::OnJoinedMTGBroadcast(JoinedMTGBroadcast* bc)
{
    add({"join_bc", bc->participant.role, bc->participant.customer.customer_id, 0, bc->participant.userName});
}

void RecordingSink::OnLeaveMTGResponse(RespParam* resp)
{
    add({"leave_resp", 0, 0, 0, resp->result_code});
}

void RecordingSink::OnLeftMTGBroadcast(LeftMTGBroadcast* bc)
{
    add({"left_bc", bc->customer_id, bc->leaveType, 0, bc->device_id});
}

void RecordingSink::OnMeetingPrivilegeManageResponse(PrivilegeResponse* resp)
{
    add({"meeting_event_resp", 0, 0, 0, resp->result_code, resp->event_code});
}

void RecordingSink::OnMeetingPrivilegeManageBroadcast(MeetingPrivilegeBroadcast* bc)
{
    // The meeting clock the cloud sends each joiner is not what these tests
    // follow (the cloud's own tests hold it).
    if (bc->event_code == "010303" && bc->event_param.find("meeting_create_time") != std::string::npos) {
        add({"meeting_clock", 0, 0, 0, bc->event_param});
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        lastMeetingBc = *bc;
    }
    add({"meeting_event_bc", bc->customer.customer_id, 0, 0, bc->event_code, bc->event_param});
}

void RecordingSink::OnCustomerPrivilegeManageResponse(CustomerPrivilegeResponse* resp, CCustomerInfo* target)
{
    add({"customer_event_resp", target ? target->customer_id : -1, 0, 0, resp->result_code, resp->event_code});
}

void RecordingSink::OnCustomerPrivilegeManageBroadcast(CustomerPrivilegeBroadcast* bc, CCustomerInfo* target)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        lastCustomerBc = *bc;
    }
    add({"customer_event_bc", target ? target->customer_id : -1, bc->customer.customer_id, 0, bc->event_code,
         bc->event_param});
}

// ---------------------------------------------------------------------------

void AdapterTest::SetUp()
{
    ASSERT_TRUE(m_server.start());
    m_script = std::make_unique<localcloud::LocalCloudScript>();
    ASSERT_TRUE(m_script->ok());
    // Both sign in for real: every call carries a token the cloud issued.
    for (auto [phone, nick, id] : {std::tuple{"13200000001", "主持人", &m_host}, std::tuple{"13200000002", "来宾", &m_guest}}) {
        const CloudLogin login = SignInForReal(phone, nick, "pw1234");
        *id = login.customer;
        m_tokens[login.customer] = login.token;
    }
    ASSERT_GT(m_host, 0);
    ASSERT_GT(m_guest, 0);
    m_adapter = GetMTGSignalInstance();
    ASSERT_NE(m_adapter, nullptr);
    ASSERT_EQ(m_adapter->Init(m_home.path().c_str()), 0);
    m_adapter->SetCallback(&m_sink);
    MTGPublicParams p;
    std::memset(&p, 0, sizeof(p));
    p.customer_id = static_cast<int32_t>(m_host);
    std::strcpy(p.device_id, "dev-host");
    p.device_type = 3;
    std::snprintf(p.token, sizeof p.token, "%s", m_tokens[m_host].c_str());
    std::strcpy(p.product_code, "meeting");
    ASSERT_TRUE(m_adapter->SetPublicParametor(&p, 1));
    m_publicCustomer = m_host;
}

void AdapterTest::callAs(long long customer)
{
    if (customer == m_publicCustomer || !m_tokens.count(customer))
        return;
    MTGPublicParams p;
    std::memset(&p, 0, sizeof(p));
    p.customer_id = static_cast<int32_t>(customer);
    std::strcpy(p.device_id, customer == m_host ? "dev-host" : "dev-guest");
    p.device_type = 3;
    std::snprintf(p.token, sizeof p.token, "%s", m_tokens[customer].c_str());
    std::strcpy(p.product_code, "meeting");
    m_adapter->SetPublicParametor(&p, 1);
    m_publicCustomer = customer;
}

void AdapterTest::TearDown()
{
    DestroyMTGSignalInstance();
    MTGSignalTesting_UseManualClock(false);
}

MTGRequestParam AdapterTest::meetingRequest(long long customer, const char* device, const char* meetingId,
                                            int joinType)
{
    MTGRequestParam r;
    r.customer_id = static_cast<int32_t>(customer);
    r.device_id = device;
    r.device_type = 3;
    std::strcpy(r.meeting_id, meetingId);
    r.join_type = joinType;
    std::strcpy(r.nick_name, "主持人");
    std::strcpy(r.app_version_code, "3040105");
    std::strcpy(r.app_version_name, "3.4.1.5");
    std::strcpy(r.device_msg, "Linux PC");
    callAs(customer);
    std::snprintf(r.token, sizeof r.token, "%s", m_tokens.count(customer) ? m_tokens[customer].c_str() : "");
    r.request_mode = 2;
    r.request_flag = 1;
    return r;
}

bool AdapterTest::startAsHost(const char* meetingId)
{
    m_sink.joinOnRequest = m_adapter;
    MTGRequestParam r = meetingRequest(m_host, "dev-host", meetingId, 1);
    if (!m_adapter->RequestMeeting(&r))
        return false;
    SinkEvent e;
    if (!m_sink.waitFor("joined", &e))
        return false;
    return e.text == "0" && MTGSignalTesting_MeetingState() == 4;
}

std::string AdapterTest::currentGid()
{
    SinkEvent e;
    if (!m_sink.waitFor("joined", &e, 1, 0))
        return {};
    return e.text2;
}

} // namespace adaptertest
