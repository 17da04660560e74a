#pragma once
// Fixture of the adapter tests: a private local cloud, two accounts, a
// recording sink and the adapter initialised as its caller does it.

#include "KoMTGSignalV103/IMTGSignal.h"
#include "KoMTGSignalV103/MTGSignalTesting.h"

#include "cloudlogin.h"
#include "localcloud/localcloudscript.h"
#include "localcloud/localcloudserver.h"
#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace adaptertest {

struct SinkEvent {
    SinkEvent() = default;
    SinkEvent(std::string n, int a_ = 0, int b_ = 0, int c_ = 0, std::string t = {}, std::string t2 = {})
        : name(std::move(n)), a(a_), b(b_), c(c_), text(std::move(t)), text2(std::move(t2))
    {
    }
    std::string name;
    int a = 0, b = 0, c = 0;
    std::string text;
    std::string text2;
};

// Records every sink call; waits for them from the test thread.
class RecordingSink final : public IMTGSignalCallback {
public:
    std::vector<SinkEvent> events();
    std::vector<std::string> logs();
    bool waitFor(const std::string& name, SinkEvent* out = nullptr, int n = 1, int ms = 10000);
    bool waitForStatus(int status, int value, int funId, int ms = 10000);
    bool waitForLog(const std::string& part, int ms = 10000);
    int count(const std::string& name);
    int statusCount(int status, int value, int funId);
    bool logged(const std::string& part);
    void clear();

    // Joins from inside OnRequestMeeting, as the caller does.
    IMTGSignal* joinOnRequest = nullptr;
    // Runs `pause` once, on the thread that armed it, when that thread logs
    // `line`: the adapter is held there while its other threads go on.
    void pauseAt(const std::string& line, std::function<void()> pause);
    bool paused() const { return m_paused.load(); }
    int netLevel = -1;
    JoinedMTGResponse lastJoin;
    MeetingPrivilegeBroadcast lastMeetingBc;
    CustomerPrivilegeBroadcast lastCustomerBc;
    MTGInfo lastInfo{};

    void OnRequestMeeting(MTGInfo* info) override;
    void OnJoinedMeeting(JoinedMTGResponse* resp) override;
    void OnStatus(int32_t status, int32_t value, int32_t funId) override;
    void OnMeetingOnGoing(const char* meetingId, const char* theme) override;
    void OnJoinedMTGBroadcast(JoinedMTGBroadcast* bc) override;
    void OnLeaveMTGResponse(RespParam* resp) override;
    void OnLeftMTGBroadcast(LeftMTGBroadcast* bc) override;
    void OnMeetingPrivilegeManageResponse(PrivilegeResponse* resp) override;
    void OnMeetingPrivilegeManageBroadcast(MeetingPrivilegeBroadcast* bc) override;
    void OnCustomerPrivilegeManageResponse(CustomerPrivilegeResponse* resp, CCustomerInfo* target) override;
    void OnCustomerPrivilegeManageBroadcast(CustomerPrivilegeBroadcast* bc, CCustomerInfo* target) override;
    void OnCustomerInfoUpdateResponse(CustomerInfoUpdateResponse* r) override
    {
        add({"info_update_resp", 0, 0, 0, r->result_code + "|" + r->event_code + "|" + r->event_params, r->share_code});
    }
    void OnCustomerInfoUpdateBroadcast(CustomerInfoUpdateBroadcast* bc, CCustomerInfo* master) override
    {
        add({"info_update_bc", master ? master->customer_id : -1, static_cast<int>(bc->share_entries.size()),
             bc->customer.customer_id, bc->event_code, master ? master->device_id : ""});
    }
    void OnCustomerPrivilegeApply(CustPrivilegeApply* a) override
    {
        add({"apply", a->customer.customer_id, 0, 0, a->event_code, a->request_id});
    }
    void OnCustomerPrivilegeApplyResponse(PrivilegeResponse* r, CCustomerInfo* replier) override
    {
        add({"apply_resp", replier ? replier->customer_id : -1, 0, 0, r->result_code, r->event_code});
    }
    void OnCustomerPrivilegeApplyBroadcast(PrivilegeBroadcast* bc, CCustomerInfo* replier) override
    {
        add({"apply_bc", replier ? replier->customer_id : -1, bc->customer.customer_id, 0, bc->event_code, bc->req_uuid});
    }
    void OnCustomerMessageResponse(MessageResponse* r) override
    {
        add({"message_resp", 0, 0, 0, r->result_code, r->message_id});
    }
    void OnCustomerMessageBroadcast(MTGCustomerMessageBroadcast* bc) override
    {
        std::string bodies;
        for (const auto& i : bc->items)
            bodies += std::to_string(i.language) + ":" + std::to_string(i.message_type) + ":" + i.message_body + ";";
        add({"message_bc", static_cast<int>(bc->items.size()), bc->customer.customer_id, 0, bc->message_id, bodies});
    }
    void OnGetSysConfig(MTGSysConfig*) override { add({"sys_config"}); }
    void OnSignalGetUserInfo(MTGUserInfo* u) override { add({"user_info", u->status, u->company_id, 0, u->nickname}); }
    void OnModifyNickname(bool ok) override { add({"nickname", ok}); }
    void OnWriter(int32_t level, const char* text) override;
    int32_t OnGetNetLevelStatus(int& level) override
    {
        level = netLevel;
        add({"net_level"});
        return 0;
    }
    void OnGetContactsInfo(MTGContactsInfo* c) override
    {
        if (!c) {
            add({"contacts", -1});
            return;
        }
        std::string names;
        for (int i = 0; i < c->num_members; ++i)
            names += std::string(c->members[i].nickname) + "/" + c->members[i].second_text + "/" +
                     std::to_string(c->members[i].customer_id) + ";";
        add({"contacts", c->num_members, c->sid, 0, names, c->text});
    }
    void OnMessageChannelOpened() override { add({"channel_opened"}); }
    void OnMessageChannelClosed(bool requested) override { add({"channel_closed", requested}); }
    void OnAddMeetingAppointment(int32_t e) override { add({"add_appointment", e}); }
    void OnGetMeetingAppointment(MTGAppointmentsInfo* a) override
    {
        if (!a) {
            add({"appointments", -1});
            return;
        }
        std::string text;
        for (int i = 0; i < a->count; ++i) {
            const MTGAppointment& x = a->appointments[i];
            text += std::to_string(x.appointment_id) + "|" + x.theme + "|" + std::to_string(x.num_attendees);
            for (int k = 0; k < x.num_attendees; ++k)
                text += "|" + std::string(x.attendees[k].nickname);
            text += ";";
        }
        add({"appointments", a->count, 0, 0, text});
    }
    void OnUpdateMeetingAppointment(int32_t id, int32_t e) override { add({"update_appointment", id, e}); }
    void OnDeleteMeetingAppointment(int32_t id, bool ok) override { add({"delete_appointment", id, ok}); }
    void OnGetMeetingHistoryInfo(MTGHistoryInfo* h) override
    {
        if (!h) {
            add({"history", -1});
            return;
        }
        std::string text;
        for (int i = 0; i < h->count; ++i) {
            const MTGHistoryItem& x = h->items[i];
            text += std::to_string(x.meeting_no) + "|" + x.theme + "|" + x.detail_text + "|" +
                    std::to_string(x.num_attendees);
            for (int k = 0; k < x.num_attendees; ++k)
                text += "|" + std::string(x.attendees[k].nickname) + ":" + std::to_string(x.attendees[k].value_2);
            text += ";";
        }
        add({"history", h->count, 0, 0, text, h->next_start_time});
    }
    void OnDownloadMeetingNotes(bool ok) override { add({"notes", ok}); }
    void OnGetShortUrl(MTGShortUrl* u) override { add({"short_url", 0, 0, 0, u->short_url}); }
    void OnSetMeetingCompanyName(char* name) override { add({"company_name", 0, 0, 0, name ? name : ""}); }
    void OnSetMeetingRoomName(char* name) override { add({"room_name", 0, 0, 0, name ? name : ""}); }
    void OnSetMaingGlobalMeetingId(char* id) override { add({"main_gid", 0, 0, 0, id ? id : ""}); }
    void OnSetMainMeetingId(char* id) override { add({"main_meeting_id", 0, 0, 0, id ? id : ""}); }

    void add(SinkEvent e);

private:
    std::atomic<bool> m_pauseArmed{false}, m_paused{false};
    std::thread::id m_pauseThread;
    std::string m_pauseLine;
    std::function<void()> m_pause;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<SinkEvent> m_events;
    std::vector<std::string> m_logs;
};

class AdapterTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    MTGRequestParam meetingRequest(long long customer, const char* device, const char* meetingId, int joinType);
    // Starts a meeting as the host through the adapter and waits for the
    // join answer; false on any failure.
    bool startAsHost(const char* meetingId = "888000111");
    std::string currentGid();

    km::test::TempHome m_home;
    localcloud::LocalCloudServer m_server;
    std::unique_ptr<localcloud::LocalCloudScript> m_script;
    RecordingSink m_sink;
    IMTGSignal* m_adapter = nullptr;
    long long m_host = 0;
    long long m_guest = 0;
    std::map<long long, std::string> m_tokens; // the signed-in accounts' tokens
    long long m_publicCustomer = 0;            // whom the public parameters name now
    // Names `customer` (a signed-in account) in the public parameters.
    void callAs(long long customer);
};

} // namespace adaptertest
