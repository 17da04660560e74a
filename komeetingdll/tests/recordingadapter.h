/*
 * Takes the place of the signalling library behind its interface. A recorded request is copied
 * into a vector and answered at once with boolResult or intResult. The requests that carry an
 * event code share the private event(), which tags each with a short name and appends it to one
 * list, so a test can check their order across kinds. Other requests return fixed values and leave
 * no trace. The lists have no lock, so a test should read them when no other thread is making
 * requests.
 */
#pragma once
// A signalling adapter stand-in for tests: records every request the
// signalling controller makes and answers with a result the test chooses.
// Set it as CKoSignalHelper::m_pSignal. Shared by the middle layer's tests
// and the client's.

#include <KoMTGSignalV103/IMTGSignal.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

// Records every adapter request; refuses (false / -1) unless told otherwise.
class RecordingAdapter final : public IMTGSignal {
public:
    struct EventCall {
        std::string op; // "meeting", "customer", "info", "apply", "discuss", "reply"
        std::string request_id;
        std::string code;
        std::string param;
        // Keeps its default value for events that have no target customer.
        CCustomerInfo target;
        // Holds a count for "info" events only and stays 0 for the others.
        size_t board_users = 0;
    };
    // Requests are accepted at first: true here and 0 below. A test changes these before the call
    // whose refusal it wants to see, and the request is recorded either way.
    bool boolResult = true;
    int32_t intResult = 0;
    std::vector<MTGPublicParams> publicParams;
    std::vector<MTGRequestParam> requests;
    std::vector<std::string> passwordJoins;
    std::vector<EventCall> events;
    // Counts LeaveMeetingReq only; a forced leave is not counted.
    int leaves = 0;
    std::vector<stNetStats> netStats;
    std::vector<MTGMessageReq> messages;
    // Empty at first, so CheckPrivilege refuses every index until a test adds some.
    std::set<int32_t> privileges; // indexes the local role may use

    int32_t Init(const char*) override { return 0; }
    // The callback is not kept, so no answer comes back through this adapter; a test that needs
    // one must deliver it in another way.
    void SetCallback(IMTGSignalCallback*) override {}
    bool SetPublicParametor(MTGPublicParams* p, int32_t) override
    {
        // Copies what the pointer refers to, so the record stays valid after the caller's
        // structure is gone. The other requests do the same.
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
        // An empty or null name is refused even while boolResult is true, but it is still
        // recorded, with null stored as an empty string.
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
        // A null target is recorded as a default customer, so a test cannot tell the two apart.
        return event("customer", *r, t ? *t : CCustomerInfo{});
    }
    int32_t CustomerInfoUpdate(MTGInfoUpdateReq* r) override
    {
        // The update is reshaped into an event request so that it lands in the same list as the
        // others.
        MTGEventReq e{r->request_id, r->event_code, r->event_params};
        const int32_t ret = event("info", e, {});
        // event() has just appended the entry with a count of 0, so back() is this update and its
        // real count is filled in afterwards.
        events.back().board_users = r->board_users.size();
        return ret;
    }
    int32_t CustomerPrivilegeApply(MTGEventReq* r) override { return event("apply", *r, {}); }
    int32_t DiscussPrivilegeApply(MTGEventReq* r) override { return event("discuss", *r, {}); }
    int32_t CustPrivilegeReply(RespParam* r, std::string id) override
    {
        // The reply's fields are mapped onto an event: the id becomes request_id, the result code
        // becomes code and the detail becomes param.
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
    int32_t event(const char* op, const MTGEventReq& r, const CCustomerInfo& t);
};
