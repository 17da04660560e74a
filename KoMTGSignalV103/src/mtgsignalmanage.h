#pragma once
// MTGSignalManage: the single adapter object. Split by concern:
//   mtgsignalmanage.cpp          instance, init, log, delayed tasks, workers
//   requesttable.cpp             request table, time-out marks, meeting state
//   mtgsignalmanage_meeting.cpp  meeting request, join, leave, privileges
//   mtgsignalmanage_later.cpp    operations not available in this build
//   mtgsignalcallback.cpp        connection, reconnection, heartbeat
//   mtgsignalcallback_meeting.cpp join answer and meeting broadcasts

#include "KoMTGSignalV103/IMTGSignal.h"
#include "KoMeetingApi/KoMeetingApi.h"
#include "KoSignaling/KoSignaling.h"

#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace mtgsignal {

constexpr const char* kVersionText = "MtgSignal V1.0.3.11 2021-02-24 17:20";
constexpr uint64_t kDuplicateWindowMs = 300;

// Meeting states.
enum MeetingState : int32_t {
    STATE_IDLE = 0,
    STATE_REQUESTING = 1,
    STATE_CONNECTED = 2,
    STATE_JOINING = 3,
    STATE_IN_MEETING = 4,
    STATE_LEAVING = 5,
    STATE_RECONNECTING = 6,
    STATE_RECONNECTING_IN_MEETING = 7,
};

// Request kinds of the request table.
enum RequestKind : int32_t {
    REQ_MODIFY_NICKNAME = 2,
    REQ_GET_USERINFO = 3,
    REQ_GET_CONTACTS = 4,
    REQ_ADD_APPOINTMENT = 5,
    REQ_GET_APPOINTMENTS = 6,
    REQ_UPDATE_APPOINTMENT = 7,
    REQ_DELETE_APPOINTMENT = 8,
    REQ_GET_HISTORY = 9,
    REQ_DOWNLOAD_NOTES = 10,
    REQ_GET_SHORT_URL = 11,
    REQ_REQUEST_MTG = 50,
    REQ_REQUEST_SHARED_MTG = 51,
    REQ_JOIN_MTG = 52,
    REQ_LEAVE_MTG = 53,
    REQ_MTG_PMANAGE = 54,
    REQ_CUST_PMANAGE = 55,
    REQ_CUST_PMANAGE_INVITE = 56,
    REQ_CUST_PMANAGE_CAMERA = 57,
    REQ_APPLY_RECORD = 58,
    REQ_PRIVILEGE_REPLY = 59,
    REQ_CUST_MESSAGE = 60,
    REQ_APPLY_SHARE = 61,
    REQ_APPLY_SPEECH = 62,
    REQ_APPLY_CAMERA = 64,
    REQ_CUST_UPDATE_SHARE = 102,
    REQ_CUST_UPDATE_CLOSE_SHARE = 103,
    REQ_CUST_UPDATE_HAND_UP = 104,
    REQ_CUST_UPDATE_HAND_DOWN = 105,
    REQ_SIGNAL_RECONNECT = 150,
    REQ_MESSAGE_RECONNECT = 151,
    REQ_RETRIEVE_USERINFO = 153,
    REQ_REJOIN_MTG = 154,
};

// Delayed task kinds (also the bits of a cancel mask).
enum TaskKind : int32_t {
    TASK_SIGNAL_RECONNECT = 1,
    TASK_MESSAGE_RECONNECT = 2,
    TASK_KIND_4 = 4,
    TASK_RETRIEVE_INFO = 8,
};

struct SignalItem {
    std::string request_id;
    int64_t time = 0; // monotonic ms
    std::string event_code;
    std::string event_params;
    CCustomerInfo target;
    std::string extra;
};

struct TimeoutMark {
    std::string event_code;
    std::string event_params;
};

struct RolePrivileges {
    char name[16];
    int32_t privileges[23];
};

// Threads the adapter starts; joined (or, for the calling thread itself,
// detached) before the libraries and locks they use go away.
class WorkerSet final {
public:
    bool start(std::function<void()> fn);
    // No new thread starts afterwards; waits for the running ones.
    void closeAndJoin();

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex m_mutex;
    std::list<Worker> m_workers;
    bool m_closed = false;
};

class MTGSignalCallback;

class MTGSignalManage final : public IMTGSignal {
public:
    MTGSignalManage();
    ~MTGSignalManage();

    // IMTGSignal
    int32_t Init(const char* logDir) override;
    void SetCallback(IMTGSignalCallback* sink) override;
    bool SetPublicParametor(MTGPublicParams* params, int32_t flag) override;
    bool RequestMeeting(MTGRequestParam* request) override;
    bool RequestSharedMeeting(MTGSharedRequestParam* request) override;
    bool JoinMeetingWithPassword(std::string password) override;
    bool JoinDiscussGroup(std::string meetingId, std::string globalMeetingId, std::string roomName, bool groupFlag,
                          int32_t camera, int32_t microphone, std::string nickname) override;
    bool ModifyNickname(int32_t customerId, const char* nickname) override;
    bool GetUserInfo(int32_t customerId, int32_t retry) override;
    bool GetMeetingHistoryInfo(int32_t customerId, const char* startTime, int32_t type) override;
    int32_t LeaveMeetingReq() override;
    void ForceLeaveMeetingReq() override;
    bool CheckPrivilege(int32_t index) override;
    int32_t MeetingPrivilegeManage(MTGEventReq* req, CCustomerInfo* customer) override;
    int32_t CustomerPrivilegeManage(MTGEventReq* req, CCustomerInfo* target) override;
    int32_t CustomerInfoUpdate(MTGInfoUpdateReq* req) override;
    int32_t CustomerPrivilegeApply(MTGEventReq* req) override;
    int32_t DiscussPrivilegeApply(MTGEventReq* req) override;
    int32_t CustPrivilegeReply(RespParam* resp, std::string requestId) override;
    int32_t SendCustomerMessage(MTGMessageReq* req) override;
    bool GetContactsInfo(int32_t customerId, uint64_t lastVersion) override;
    bool AddMeetingAppointment(MTGAppointmentParam* param) override;
    bool GetMeetingAppointments(int32_t customerId, uint64_t startTime) override;
    void ReleaseResult(int32_t kind) override;
    bool UpdateMeetingAppointment(MTGAppointmentParam* param) override;
    bool DeleteMeetingAppointment(int32_t appointmentId) override;
    bool GetShortURL(const char* longUrl, int32_t option) override;
    void UpdateAppNetStats(stNetStats* stats) override;
    virtual void Stop(); // 28

    // ---- services shared by the adapter's parts
    void Log(int level, const std::string& text);
    IMTGSignalCallback* sink() const { return m_sink.load(); }
    bool running() const { return m_running.load(); }
    IKoSignaling* signaling() const { return m_signaling; }
    MTGSignalCallback* callbackObject() const { return m_callback.get(); }
    bool StartThread(std::function<void()> fn);
    void ScheduleTask(std::function<void(const std::string&)> fn, const std::string& text, int32_t kind,
                      int32_t delayMs);
    void CancelTasks(int32_t mask);
    // Bad arguments: logged and reported with status 101/100001/<detail>;
    // always false.
    bool RefuseArguments(const std::string& what, int32_t detail);
    // Closes the meeting's message channel (leaving, or closed by the server).
    void CloseMeetingChannel();
    // Web requests: one of a kind at a time, booked in the request table
    // unless a request of a busy kind is out; most run on a worker.
    bool BookWebRequest(int32_t kind, std::initializer_list<int32_t> busyKinds, const std::string& busyLog);
    bool StartWebRequest(const char* name, int32_t kind, std::initializer_list<int32_t> busyKinds,
                         const std::string& busyLog, const std::function<void()>& prepare,
                         std::function<void()> work);
    // Unbooks `kind` when the web API refused the call outright (its
    // completion never runs); true when the call was queued.
    bool KeepBookingIfQueued(int32_t kind, int webApiResult);
    // A web request that failed: its booking goes and, while running, the
    // caller hears status 101/<error>/<detail>.
    void FailWebRequest(int32_t kind, int error, int32_t detail, const std::string& log);

    // Request table and meeting state.
    bool IsReqExecuting(int32_t kind, const std::string& eventCode, const std::string& eventParams,
                        const std::string& requestId, uint64_t now);
    bool InsertSignalItem(int32_t kind, const uint64_t* time, const std::string& eventCode,
                          const std::string& eventParams, const std::string& requestId,
                          const CCustomerInfo* target = nullptr, const std::string& extra = {});
    std::optional<SignalItem> HasExecutedResp(int32_t kind, const std::string& requestId);
    // The entry of `requestId` in the first of `kinds` that has one, `kind`
    // set to that kind; none for an empty id.
    std::optional<SignalItem> FindExecutedResp(std::initializer_list<int32_t> kinds, const std::string& requestId,
                                               int32_t& kind);
    std::optional<SignalItem> FindSignalItem(int32_t firstKind, int32_t lastKind, const std::string& requestId);
    bool EraseSignalKind(int32_t kind);
    bool DeleteSignalItem(int32_t kind, const std::string& requestId);
    void InsertTimeoutSignalItem(int32_t kind, const std::string& eventCode, const std::string& eventParams);
    bool IsTimeoutRequest(int32_t kind, const std::string& eventCode, const std::string& eventParams);
    void ClearInMeetingRequests();
    void ResetRequests();
    int RequestCount(int32_t kind);
    int32_t State();
    void SetState(int32_t state);
    // Sets `to` when the state is one of `from`; returns the state before.
    int32_t ExchangeStateIf(std::initializer_list<int32_t> from, int32_t to);
    // Leaving ends: the requests are unbooked and the state goes idle in one
    // step, so a meeting asked for at once never finds the old request still
    // executing. False when a new request has already taken over.
    bool FinishLeaving();
    // A new meeting request books itself in one step under the state lock:
    // whether a leave was running, the old requests dropped (always, or only
    // when leaving), the state requesting and the request's entry. Read
    // apart, a leave's answer landing between the drop and the booking would
    // find the state idle and drop the new request with the old ones.
    bool TakeOverRequests(int32_t kind, uint64_t now, bool resetOnlyWhenLeaving);
    // The requests dropped when the state is idle, in one step.
    bool ResetIfIdle();
    // Set while a meeting request waits for the old meeting's socket to close.
    std::atomic<bool> launchOnDisconnect{false};
    bool IsIdle();
    bool IsStopped() const { return !running(); }
    bool IsLeaving();
    bool IsLeavingState();
    // A meeting request of this kind still runs and no leave is under way.
    bool IsRequestRunning(int32_t kind);
    bool IsRequesting();
    static void WebApiCompletion(int operation, int error);

    // Meeting context (written by the request workers, read by the callbacks).
    std::string CurrentGid();
    void SetCurrentGid(const std::string& gid);
    std::string MainGid();
    CCustomerInfo LocalCustomer();
    // Checks and books an application (kind 0: unknown code); false, logged,
    // when it may not go out.
    bool BookApply(const char* op, int32_t kind, const MTGEventReq& req, std::string& requestId);
    // Stamps an outgoing record with this device.
    template <class Param>
    void StampDevice(Param& p)
    {
        const CCustomerInfo me = LocalCustomer();
        p.customer_id = me.customer_id;
        p.device_id = me.device_id;
        p.device_type = me.device_type;
    }
    // Stamps an outgoing record with the request id, the meeting and the
    // session.
    template <class Param>
    void StampRequest(Param& p, const std::string& requestId)
    {
        p.request_id = requestId;
        p.global_meeting_id = CurrentGid();
        p.session_id = sessionId;
    }
    // The same, and this device.
    template <class Param>
    void StampSender(Param& p, const std::string& requestId)
    {
        StampRequest(p, requestId);
        StampDevice(p);
    }
    std::string NewRequestId(uint64_t wallNow);
    JoinMeetingParam BuildJoinParam(const std::string& requestId);
    wsocket_url_param BuildAddress(const std::string& url, int32_t connectType);
    std::string ServiceUrl();
    MTGInfo* info() { return &m_info; }
    void SelectRole(const std::string& role);
    std::string RoleText();
    void SetRoleText(const std::string& role);
    int32_t RoleIndex() const { return m_roleIdx.load(); }
    std::atomic<int32_t> identity{0};
    std::atomic<bool> shareFlag{false};
    std::atomic<int32_t> sessionId{0};
    std::string MessageUrl();
    void SetMessageUrl(const std::string& url);
    // Message-channel addresses from broadcasts must point at the signalling
    // host, with wss (or the scheme of the signalling address itself).
    bool IsAcceptableChannelUrl(const std::string& url);
    int32_t HeartbeatTime() const { return m_heartbeat.load(); }
    int32_t ReconnectTimeoutSec() const { return m_reconnectTimeout.load(); }
    stNetStats NetStats();

    // Workers (also restarted by the disconnect callback).
    void ThreadRequestMeeting();
    void ThreadRequestSharedMeeting();
    void ThreadGetUserInfo();
    // Delayed retry of the user information (task kind 8).
    void RetrieveInfo(const std::string& id);

private:
    // Meeting-context data copied in or out under its lock.
    template <class T>
    T LockedCopy(const T& field)
    {
        std::lock_guard<std::mutex> lock(m_dataLock);
        return field;
    }
    template <class T>
    void LockedSet(T& field, const T& value)
    {
        std::lock_guard<std::mutex> lock(m_dataLock);
        field = value;
    }

    void ClearPreviousRequest();
    // Starts the meeting lookup `worker` booked by a meeting request.
    bool LaunchMeetingRequest(const char* name, bool leaving, void (MTGSignalManage::*worker)());
    void FinishMeetingLookup(const MeetingInfo& answer, bool sharePath);

    std::atomic<IMTGSignalCallback*> m_sink{nullptr};
    std::atomic<bool> m_running{false};
    IKoSignaling* m_signaling = nullptr;
    std::unique_ptr<MTGSignalCallback> m_callback;

    // Request table, time-out list and state.
    std::recursive_mutex m_tableLock;
    std::map<int32_t, std::vector<SignalItem>> m_table;
    std::map<int32_t, std::vector<TimeoutMark>> m_timeouts;
    std::recursive_mutex m_stateLock;
    int32_t m_state = STATE_IDLE;

    // Delayed tasks.
    struct TaskSlot {
        std::function<void(const std::string&)> function;
        int32_t delay_ms = 0;
        std::string text;
        int32_t kind = 0;
        uint64_t generation = 0; // bumped by every schedule
    };
    std::recursive_mutex m_timerLock;
    TaskSlot m_slots[4];
    std::atomic<bool> m_closing{false};
    WorkerSet m_workers;

    // Current request and meeting context.
    std::mutex m_dataLock; // texts read by several threads
    MTGRequestParam m_req;
    char m_shareCode[64] = {};
    MTGInfo m_info{};
    char m_serviceUrl[1024] = {};
    char m_signalExtra[64] = {};
    std::string m_mainGid;
    std::string m_curGid;
    std::string m_roleText;
    std::string m_messageUrl;
    RolePrivileges m_roles[4]{};
    std::atomic<int32_t> m_roleIdx{0};
    std::atomic<int32_t> m_heartbeat{5};
    std::atomic<int32_t> m_reconnectTimeout{60};
    stNetStats m_netStats{};

    // Web request blocks: one request of a kind at a time (request table).
    struct UserInfoBlock {
        int32_t customer_id = 0;
        MTGUserInfo info{};
        int32_t retry_count = 0;
        int32_t retry_enabled = 0;
    } m_userInfo;
    struct ContactsBlock {
        int32_t customer_id = 0;
        uint64_t last_version = 0;
        MTGContactsInfo info{};
    } m_contacts;
    struct AppointmentBlock {
        int mode = 0; // 1 add, 0 update
        MTGAppointmentParam param{};
        MeetingAttendee* attendees = nullptr;
    } m_appointment;
    struct AppointmentsBlock {
        int32_t customer_id = 0;
        uint64_t start_time = 0;
        MTGAppointmentsInfo info{};
        MTGAttendee** attendeeLists = nullptr;
    } m_appointments;
    struct HistoryBlock {
        int32_t customer_id = 0;
        char start_time[16] = {};
        int32_t type = 0;
        MTGHistoryInfo info{};
        MTGAttendee** attendeeLists = nullptr;
    } m_history;
    struct ShortUrlBlock {
        char long_url[2048] = {};
        int32_t url_option = 0;
        MTGShortUrl info{};
    } m_shortUrl;
    std::atomic<int32_t> m_lastDeletedId{0};
    std::mutex m_resultLock; // result lists: worker versus ReleaseResult

    void ThreadGetContactsInfo();
    void PrepareAppointment(const MTGAppointmentParam& param, int mode);
    void ThreadAddAppointment();
    void ThreadGetAppointmentsInfo();
    void ThreadGetHistoryNotes();
    void ThreadGetShortURL();
    void FreeContacts();
    void FreeAppointments();
    void FreeHistory();
};

// Copies at most size-1 bytes and terminates.
template <size_t N>
void CopyText(char (&dst)[N], const char* src)
{
    size_t i = 0;
    if (src)
        for (; i + 1 < N && src[i]; ++i)
            dst[i] = src[i];
    dst[i] = 0;
}
template <size_t N>
void CopyText(char (&dst)[N], const std::string& src)
{
    CopyText(dst, src.c_str());
}
template <size_t N>
std::string Text(const char (&src)[N])
{
    size_t n = 0;
    while (n < N && src[n])
        ++n;
    return std::string(src, n);
}

// A secret shown in a log line only by its length.
std::string Masked(const std::string& secret);
// Event parameters as logged: the members named like a password are masked.
std::string RedactedParams(const std::string& eventCode, const std::string& params);

MTGSignalManage* Instance();

} // namespace mtgsignal
