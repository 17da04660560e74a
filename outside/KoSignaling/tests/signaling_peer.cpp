// A second attendee in its own process, for the test of two processes that
// share one local cloud. It enters the meeting given on the command line,
// prints what it sees (one line per event) and leaves when the meeting sends
// the custom host command "019999", or after 20 s.
//
//   kosignaling_peer <meeting id> <account label> <device id>
// The peer signs in for real as the test account of that label (password
// "pw1234") and calls as it.

#include "KoMeetingApi/KoMeetingApi.h"
#include "KoSignaling/KoSignaling.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include "cloudlogin.h"

namespace {

// Guards the flags and the session id below, and also standard output through say(). It is not
// recursive, so a callback has to call say() before it takes the lock itself; the other way round
// would block forever.
std::mutex g_mutex;
std::condition_variable g_cond;
bool g_connected = false;
bool g_joined = false;
// Ends every wait in this program. It is set by a disconnect as well as by the "019999" command,
// so a lost connection does not leave main waiting for its full timeout.
bool g_done = false;
// Stored under the same lock as g_joined, so it holds the answer's value once waitFor(g_joined)
// has succeeded.
int g_session = 0;

// The lock keeps lines from main and from the callbacks whole. The flush matters because output to
// a pipe is buffered in blocks, and the parent test waits for single lines while this process is
// still running.
void say(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

class Peer final : public IKoSignalingCallback {
public:
    void OnConnected() override
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_connected = true;
        g_cond.notify_all();
    }
    // Also runs when a connect fails. g_done then wakes waitFor(g_connected), which returns false
    // because its own flag was never set.
    void OnDisconnected(bool requested) override
    {
        say(std::string("disconnected ") + (requested ? "1" : "0"));
        std::lock_guard<std::mutex> lock(g_mutex);
        g_done = true;
        g_cond.notify_all();
    }
    void OnMessageChannelOpened() override {}
    void OnMessageChannelClosed(bool) override {}
    void OnJoinMeetingResponse(SigJoinMeetingResponse* r) override
    {
        // Prints the result code and the number of participants: an accepted join as second
        // attendee gives "joined 0 2", the line the parent test compares.
        say("joined " + r->result_code + " " + std::to_string(r->participants.size()));
        std::lock_guard<std::mutex> lock(g_mutex);
        // Means that the join was answered, whatever the result code; the code itself goes only
        // into the printed line.
        g_joined = true;
        g_session = r->session_id;
        g_cond.notify_all();
    }
    void OnJoinMeetingBroadcast(SigJoinMeetingBroadcast* b) override
    {
        say("join_bc " + std::to_string(b->participant.customer.customer_id));
    }
    void OnServerNotice(SigNotice*) override {}
    void OnLeaveMeetingResponse(SigResponse* r) override { say("left " + r->result_code); }
    void OnLeaveMeetingBroadcast(SigLeaveMeetingBroadcast* b) override
    {
        say("leave_bc " + std::to_string(b->customer_id));
    }
    void OnMeetingPrivilegeManageResponse(SigResponse*) override {}
    void OnMeetingPrivilegeManageBroadcast(SigMeetingPrivilegeBroadcast* b) override
    {
        // Left out because the parent reads lines in a fixed order: a clock line after "joined"
        // would be taken for the next expected event. Other "010303" events are still printed.
        if (b->meeting_event == "010303" && b->meeting_event_param.find("meeting_create_time") != std::string::npos)
            return; // the meeting clock every joiner gets
        say("meeting_event " + b->meeting_event + " " + b->meeting_event_param);
        if (b->meeting_event == "019999") {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_done = true;
            g_cond.notify_all();
        }
    }
    void OnCustomerPrivilegeManageResponse(SigResponse*) override {}
    void OnCustomerPrivilegeManageBroadcast(SigCustomerPrivilegeBroadcast* b) override
    {
        say("customer_event " + b->customer_event + " " + std::to_string(b->target_customer_id));
    }
    void OnCustomerInfoUpdateResponse(SigCustomerInfoUpdateResponse*) override {}
    void OnCustomerInfoUpdateBroadcast(SigCustomerInfoUpdateBroadcast*) override {}
    void OnCustomerPrivilegeApply(SigCustomerPrivilegeApply*) override {}
    void OnCustomerPrivilegeApplyResponse(SigCustomerPrivilegeApplyResponse*) override {}
    void OnCustomerPrivilegeApplyBroadcast(SigCustomerPrivilegeApplyBroadcast*) override {}
    void OnCustomerMessageResponse(SigCustomerMessageResponse*) override {}
    void OnCustomerMessageBroadcast(SigCustomerMessageBroadcast* b) override
    {
        // Only the first item's body is printed; a message without items gives "message " and
        // nothing after it.
        say("message " + (b->items.empty() ? std::string() : b->items[0].message_body));
    }
    void OnDiscussPrivilegeApply(SigDiscussPrivilegeApply*) override {}
    void OnDiscussPrivilegeApplyResponse(SigResponse*) override {}
    void OnDiscussPrivilegeApplyBroadcast(SigDiscussPrivilegeApplyBroadcast*) override {}
    void OnHeartbeatPingRequest() override {}
    void OnHeartbeatPong(SigResponse*) override {}
    void OnServerEvent(SigNotice*, int32_t) override {}
};

// Waits up to 10 s for the flag, taken by reference because a callback changes it meanwhile. The
// final check runs with the lock still held and separates success from an early end: with g_done
// true and the flag false, the wait ends at once and the result is false.
bool waitFor(bool& flag)
{
    std::unique_lock<std::mutex> lock(g_mutex);
    return g_cond.wait_for(lock, std::chrono::seconds(10), [&] { return flag || g_done; }) && flag;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: kosignaling_peer <meeting id> <account label> <device id>\n");
        return 2;
    }
    // The label picks the test account. The parent passes "2", the label it also uses for its
    // guest, so both processes mean the same customer.
    const CloudLogin login = SignInForReal(TestPhone(std::atoll(argv[2])), "peer", "pw1234");
    if (!login.ok()) {
        say("sign-in failed");
        return 1;
    }
    const long long customer = login.customer;
    MeetingApi_Init(nullptr);
    MeetingPublicParams params{};
    params.app_env = 1;
    params.customer_id = customer;
    std::snprintf(params.token, sizeof(params.token), "%s", login.token.c_str());
    // Set before the lookup, so that the request goes out with this customer's id and token.
    MeetingApi_SetPublicParameters(&params, 1);
    MeetingInfoReqParams req{};
    req.customer_id = customer;
    std::snprintf(req.device_id, sizeof(req.device_id), "%s", argv[3]);
    std::snprintf(req.meeting_id, sizeof(req.meeting_id), "%s", argv[1]);
    MeetingInfo info{};
    // Fills in the service URL, the global meeting id and the meeting key, which the connect and
    // the join below are built from.
    const int lookup = MeetingApi_GetMeetingInfo(&req, &info, nullptr);
    if (lookup != 0) {
        say("lookup " + std::to_string(lookup));
        return 1;
    }
    IKoSignaling* signaling = GetSignalingInstance();
    Peer peer;
    signaling->Init(nullptr);
    wsocket_url_param address{};
    std::snprintf(address.url, sizeof(address.url), "%s", info.service_url);
    std::snprintf(address.global_meeting_id, sizeof(address.global_meeting_id), "%s", info.global_meeting_id);
    signaling->SetServerAddress(&address);
    signaling->SetCallback(&peer);
    // A return of 0 means only that the attempt was accepted; whether the socket opened is told
    // through the callback, hence the wait. A refused call skips the wait.
    if (signaling->Connect() != 0 || !waitFor(g_connected)) {
        say("connect failed");
        return 1;
    }
    JoinMeetingParam join;
    // The join and the leave get different request ids: customer 42 would send "42-1" and then
    // "42-2".
    join.request_id = std::to_string(customer) + "-1";
    join.global_meeting_id = info.global_meeting_id;
    join.customer_id = customer;
    join.device_id = argv[3];
    join.device_type = 3;
    join.meeting_id = argv[1];
    join.meeting_key = info.meeting_key;
    join.token = login.token;
    join.nick_name = "peer";
    if (signaling->JoinMeeting(&join) != 0 || !waitFor(g_joined)) {
        say("join failed");
        return 1;
    }
    {
        // The block ends the lock before the leave, since callbacks and say() need the mutex. The
        // wait's result is not used: command, disconnect and timeout all go on to the leave.
        std::unique_lock<std::mutex> lock(g_mutex);
        g_cond.wait_for(lock, std::chrono::seconds(20), [] { return g_done; });
    }
    LeaveMeetingParam leave;
    leave.request_id = std::to_string(customer) + "-2";
    leave.global_meeting_id = info.global_meeting_id;
    leave.session_id = g_session;
    leave.customer_id = customer;
    leave.device_id = argv[3];
    leave.device_type = 3;
    // The answer to the leave is not waited for, so a "left" line is not something a reader of the
    // output can count on.
    signaling->LeaveMeeting(&leave);
    signaling->Disconnect();
    // Destroyed while peer, its callback target, is still in scope.
    DestroySignalingInstance();
    MeetingApi_Destroy();
    say("bye");
    return 0;
}
