#pragma once
// Fixture of the signalling controller's tests: a started middle layer, a
// scripted account library, an adapter stand-in that records every request
// and answers with a result the test chooses, and a listener that records
// (and then frees) every message and toast.
#include <gtest/gtest.h>

#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "accountfakelib.h"
#include "komeetingdll/ikomsglistener.h"
#include "komeetingdll/kosignalhelper.h"
#include "testenv.h"

// Another participant: customer id, device "dev-<id>", the device type.
inline CCustomerInfo Peer(int32_t id, int32_t deviceType = 2)
{
    CCustomerInfo c;
    c.customer_id = id;
    c.device_id = "dev-" + std::to_string(id);
    c.device_type = deviceType;
    return c;
}

// Records every adapter request; refuses (false / -1) unless told otherwise.
class RecordingAdapter final : public IMTGSignal {
public:
    struct EventCall {
        std::string op; // "meeting", "customer", "info", "apply", "discuss", "reply"
        std::string request_id;
        std::string code;
        std::string param;
        CCustomerInfo target;
        size_t board_users = 0;
    };
    bool boolResult = true;
    int32_t intResult = 0;
    std::vector<MTGPublicParams> publicParams;
    std::vector<MTGRequestParam> requests;
    std::vector<std::string> passwordJoins;
    std::vector<EventCall> events;
    int leaves = 0;
    std::vector<stNetStats> netStats;
    std::vector<MTGMessageReq> messages;
    std::set<int32_t> privileges; // indexes the local role may use

    int32_t Init(const char*) override { return 0; }
    void SetCallback(IMTGSignalCallback*) override {}
    bool SetPublicParametor(MTGPublicParams* p, int32_t) override
    {
        publicParams.push_back(*p);
        return boolResult;
    }
    bool RequestMeeting(MTGRequestParam* r) override
    {
        requests.push_back(*r);
        return boolResult;
    }
    std::vector<MTGSharedRequestParam> sharedRequests;
    bool RequestSharedMeeting(MTGSharedRequestParam* r) override
    {
        sharedRequests.push_back(*r);
        return boolResult;
    }
    bool JoinMeetingWithPassword(std::string pwd) override
    {
        passwordJoins.push_back(pwd);
        return boolResult;
    }
    struct GroupJoin {
        std::string meetingId, globalId, roomName;
        bool group;
        int32_t camera, microphone;
        std::string nickname;
    };
    std::vector<GroupJoin> groupJoins;
    bool JoinDiscussGroup(std::string meetingId, std::string globalMeetingId, std::string roomName, bool groupFlag,
                          int32_t camera, int32_t microphone, std::string nickname) override
    {
        groupJoins.push_back({meetingId, globalMeetingId, roomName, groupFlag, camera, microphone, nickname});
        return boolResult;
    }
    bool ModifyNickname(int32_t id, const char* name) override
    {
        nicknames.push_back({id, name ? name : ""});
        return boolResult && name && *name;
    }
    bool GetUserInfo(int32_t id, int32_t retry) override
    {
        userInfoFetches.push_back({id, retry});
        return boolResult;
    }
    std::vector<std::pair<int32_t, std::string>> nicknames;
    std::vector<std::pair<int32_t, int32_t>> userInfoFetches;
    bool GetMeetingHistoryInfo(int32_t, const char*, int32_t) override { return false; }
    int32_t LeaveMeetingReq() override
    {
        ++leaves;
        return intResult;
    }
    void ForceLeaveMeetingReq() override {}
    bool CheckPrivilege(int32_t index) override { return privileges.count(index) != 0; }
    int32_t MeetingPrivilegeManage(MTGEventReq* r, CCustomerInfo*) override { return event("meeting", *r, {}); }
    int32_t CustomerPrivilegeManage(MTGEventReq* r, CCustomerInfo* t) override
    {
        return event("customer", *r, t ? *t : CCustomerInfo{});
    }
    int32_t CustomerInfoUpdate(MTGInfoUpdateReq* r) override
    {
        MTGEventReq e{r->request_id, r->event_code, r->event_params};
        const int32_t ret = event("info", e, {});
        events.back().board_users = r->board_users.size();
        return ret;
    }
    int32_t CustomerPrivilegeApply(MTGEventReq* r) override { return event("apply", *r, {}); }
    int32_t DiscussPrivilegeApply(MTGEventReq* r) override { return event("discuss", *r, {}); }
    int32_t CustPrivilegeReply(RespParam* r, std::string id) override
    {
        return event("reply", MTGEventReq{id, r->result_code, r->result_detail}, {});
    }
    int32_t SendCustomerMessage(MTGMessageReq* r) override
    {
        messages.push_back(*r);
        return intResult;
    }
    bool GetContactsInfo(int32_t, uint64_t) override { return false; }
    bool AddMeetingAppointment(MTGAppointmentParam*) override { return false; }
    bool GetMeetingAppointments(int32_t, uint64_t) override { return false; }
    void ReleaseResult(int32_t) override {}
    bool UpdateMeetingAppointment(MTGAppointmentParam*) override { return false; }
    bool DeleteMeetingAppointment(int32_t) override { return false; }
    std::vector<std::pair<std::string, int32_t>> shortUrls; // (long link, option)
    bool GetShortURL(const char* url, int32_t option) override
    {
        shortUrls.push_back({url ? url : "", option});
        return boolResult;
    }
    void UpdateAppNetStats(stNetStats* s) override { netStats.push_back(*s); }

private:
    int32_t event(const char* op, const MTGEventReq& r, const CCustomerInfo& t)
    {
        events.push_back({op, r.request_id, r.event_code, r.event_params, t, 0});
        return intResult;
    }
};

// Keeps a copy of what each message carried, then frees the payload as the
// client would.
class SignalRecordingListener final : public IKoMsgListener {
public:
    struct Msg {
        int id = 0;
        std::shared_ptr<SignalEventRecord> record;
        std::string text1, text2; // 2148: meeting id, theme
        std::vector<int64_t> page;  // 2178: history ids; 2179: appointment ids
        uintptr_t wParam = 0, lParam = 0;
    };
    struct Toast {
        std::string text;
        int timeout;
        int image;
    };
    void PostMsg(int msg, uintptr_t wParam, uintptr_t lParam) override;
    void ToastMsg(QString text, int timeout, int imageId) override;
    std::vector<Msg> Msgs();
    std::vector<Toast> Toasts();
    bool WaitMsg(int id, int ms = 10000);

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<Msg> m_msgs;
    std::vector<Toast> m_toasts;
};

// Collects the lines written through the Qt message logger while alive.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::string Text();
    bool Contains(const std::string& part) { return Text().find(part) != std::string::npos; }
};

class SignalTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Gives the anonymous session the customer id (and makes it the one the
    // requests use); returns this device's identity.
    CCustomerInfo SetSelfCustomer(int32_t customerId);

    std::unique_ptr<MiddleLayerFixture> m_env;
    FakeAccountLibrary m_account;
    RecordingAdapter m_adapter;
    SignalRecordingListener m_listener;
    CKoSignalHelper* h = nullptr;

private:
    IMTGSignal* m_savedAdapter = nullptr;
};
