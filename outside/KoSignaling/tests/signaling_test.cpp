// KoSignaling against its contract, over a private local cloud per test.

#include "KoMeetingApi/KoMeetingApi.h"
#include "wire/jsonread.h"
#include "KoSignaling/KoSignaling.h"

#include "wire/cloudhttp.h"
#include "localcloud/localcloudscript.h"
#include "localcloud/localcloudserver.h"
#include "testsupport/childprocess.h"
#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "cloudlogin.h"

#include <map>

namespace {

// One recorded callback: its name and the fields the tests look at.
struct Event {
    Event() = default;
    // The defaults let a callback with nothing to tell be written as add({"ping"}), which leaves
    // code and text empty and number 0. Recorder::add fills in thread and arrival.
    Event(std::string n, std::string c = {}, std::string t = {}, long long num = 0)
        : name(std::move(n)), code(std::move(c)), text(std::move(t)), number(num)
    {
    }
    std::string name;
    std::string code;   // result code, event code or flag
    std::string text;   // request id, message body, ...
    long long number = 0;
    std::thread::id thread;
    uint64_t arrival = 0; // the callbacks' order of coming in (they come on several threads)
};

// Turns each callback into an Event and stores it in a list that the test thread waits on or
// copies. Callbacks run on library threads, so m_mutex guards the list. Events are never removed,
// which is why later waits in a test have to ask for the second or third event of a name.
class Recorder final : public IKoSignalingCallback {
public:
    // Lets a test call back into the library from the callback thread. Set it before connecting,
    // so that no event passes without it.
    std::function<void(const Event&)> hook; // runs inside the callback

    // Returns a copy, so the caller can walk through it while further callbacks come in.
    std::vector<Event> events()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    // Waits for the n-th event of that name (1-based); returns it.
    bool waitFor(const std::string& name, Event* out = nullptr, int n = 1, int ms = 10000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Counts from the start of the list on every wake, so an event that came before the call
        // is found at once. With connected, disconnected, connected recorded, n = 2 for
        // "connected" gives the third entry. On a timeout, out is left unchanged.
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
    // Counts what has arrived so far and does not wait. To show that something did not happen, the
    // tests first sleep or wait for a later event.
    int count(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (const auto& e : m_events)
            n += e.name == name;
        return n;
    }

    void OnConnected() override { add({"connected"}); }
    void OnDisconnected(bool requested) override { add({"disconnected", requested ? "1" : "0"}); }
    void OnMessageChannelOpened() override { add({"channel_opened"}); }
    void OnMessageChannelClosed(bool requested) override { add({"channel_closed", requested ? "1" : "0"}); }
    void OnJoinMeetingResponse(SigJoinMeetingResponse* r) override
    {
        // Stored before add() makes the event visible, so messageUrl() is to be read only after
        // waitFor("join_resp") has returned.
        m_joinUrl = r->message_url;
        // number is the size of the participant list, the joiner included: 1 for a host alone, 2
        // once a guest has joined.
        add({"join_resp", r->result_code, r->request_id, static_cast<long long>(r->participants.size())});
    }
    void OnJoinMeetingBroadcast(SigJoinMeetingBroadcast* b) override
    {
        // For this event code holds the role, text the user name and number the customer id.
        add({"join_bc", b->participant.role, b->participant.userName, b->participant.customer.customer_id});
    }
    void OnServerNotice(SigNotice* n) override { add({"notice", "", n->text}); }
    void OnLeaveMeetingResponse(SigResponse* r) override { add({"leave_resp", r->result_code, r->request_id}); }
    void OnLeaveMeetingBroadcast(SigLeaveMeetingBroadcast* b) override
    {
        add({"leave_bc", std::to_string(b->leaveType), b->device_id, b->customer_id});
    }
    void OnMeetingPrivilegeManageResponse(SigResponse* r) override
    {
        add({"meeting_event_resp", r->result_code, r->request_id});
    }
    void OnMeetingPrivilegeManageBroadcast(SigMeetingPrivilegeBroadcast* b) override
    {
        // The meeting clock the cloud sends each joiner is not what these
        // tests follow (the cloud's own tests hold it).
        if (b->meeting_event == "010303" && b->meeting_event_param.find("meeting_create_time") != std::string::npos)
            return;
        add({"meeting_event_bc", b->meeting_event, b->meeting_event_param, b->customer_id});
    }
    void OnCustomerPrivilegeManageResponse(SigResponse* r) override
    {
        add({"customer_event_resp", r->result_code, r->request_id});
    }
    void OnCustomerPrivilegeManageBroadcast(SigCustomerPrivilegeBroadcast* b) override
    {
        add({"customer_event_bc", b->customer_event, b->target_device_id, b->target_customer_id});
    }
    void OnCustomerInfoUpdateResponse(SigCustomerInfoUpdateResponse* r) override
    {
        // text carries the share code here, not the request id; the share code test reads it from
        // there.
        add({"info_update_resp", r->result_code, r->share_code});
    }
    void OnCustomerInfoUpdateBroadcast(SigCustomerInfoUpdateBroadcast* b) override
    {
        add({"info_update_bc", b->customer_info_event, b->customer_info_event_param, b->customer_id});
    }
    void OnCustomerPrivilegeApply(SigCustomerPrivilegeApply* a) override
    {
        add({"apply", a->meeting_event, a->request_id, a->customer_id});
    }
    void OnCustomerPrivilegeApplyResponse(SigCustomerPrivilegeApplyResponse* r) override
    {
        // number is the customer who replied, while in apply_bc below it is the one who applied.
        add({"apply_resp", r->result_code, r->request_id, r->customer_id});
    }
    void OnCustomerPrivilegeApplyBroadcast(SigCustomerPrivilegeApplyBroadcast* b) override
    {
        add({"apply_bc", b->result_code, b->meeting_event, b->apply_customer_id});
    }
    void OnCustomerMessageResponse(SigCustomerMessageResponse* r) override
    {
        add({"message_resp", r->result_code, r->message_id});
    }
    void OnCustomerMessageBroadcast(SigCustomerMessageBroadcast* b) override
    {
        // Only the first item's body is kept, or an empty text when the message has no items.
        add({"message_bc", b->message_id, b->items.empty() ? "" : b->items[0].message_body, b->customer_id});
    }
    void OnDiscussPrivilegeApply(SigDiscussPrivilegeApply* a) override { add({"discuss_apply", a->discuss_event, a->req_uuid}); }
    void OnDiscussPrivilegeApplyResponse(SigResponse* r) override { add({"discuss_apply_resp", r->result_code}); }
    void OnDiscussPrivilegeApplyBroadcast(SigDiscussPrivilegeApplyBroadcast* b) override
    {
        add({"discuss_apply_bc", b->result_code, b->req_uuid});
    }
    void OnHeartbeatPingRequest() override { add({"ping"}); }
    void OnHeartbeatPong(SigResponse* r) override { add({"pong", r->result_code, r->request_id}); }
    void OnServerEvent(SigNotice* n, int32_t code) override { add({"event", std::to_string(code), n->text}); }

    std::string messageUrl() const { return m_joinUrl; }

private:
    // Kept once its hook has run; ordered by when it came in: an answer to
    // a call the hook made can come on another thread before the hook ends.
    void add(Event e)
    {
        // Taken here because add() runs on the thread that delivers the callback; a test compares
        // it with its own thread.
        e.thread = std::this_thread::get_id();
        std::function<void(const Event&)> h;
        {
            // The hook is copied and the arrival number drawn under one short lock, which is
            // released before the hook runs.
            std::lock_guard<std::mutex> lock(m_mutex);
            h = hook;
            e.arrival = m_arrivals++;
        }
        // Called without the lock, because a hook calls into the library and an answer may reach
        // add() on another thread before the hook returns; holding m_mutex here would block that
        // callback.
        if (h)
            h(e);
        std::lock_guard<std::mutex> lock(m_mutex);
        // Puts a late finisher back in its place: if event 1 is still in its hook while 0 and 2
        // are stored, upper_bound finds the position before 2 and the list becomes 0, 1, 2.
        const auto at = std::upper_bound(m_events.begin(), m_events.end(), e.arrival,
                                         [](uint64_t a, const Event& x) { return a < x.arrival; });
        m_events.insert(at, e);
        // Waiters learn of an event only now, so waitFor() returning also means that the event's
        // hook has finished.
        m_cond.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<Event> m_events;
    uint64_t m_arrivals = 0;
    std::string m_joinUrl;
};

// The tokens of the signed-in test accounts by customer, and the meeting keys
// by global meeting id: a raw join carries them as a client's would.
std::map<long long, std::string> g_tokens;
// Both maps outlive a single test, so SetUp clears them before it signs in against the new cloud.
std::map<std::string, std::string> g_meetingKeys;

// Signs in the test account for a label and notes its token under the customer id the cloud gave
// it. Labels and customer ids are different numbers: use the returned login for the id.
CloudLogin SignInAs(long long label, const char* nick)
{
    CloudLogin login = SignInForReal(TestPhone(label), nick, "pw1234");
    g_tokens[login.customer] = login.token;
    return login;
}

// Declared ahead because the fixture's joinViewer takes a reference to it; the body of joinViewer
// follows the full class.
class RawAttendee;

// Gives each test its own cloud, two signed-in accounts (host and guest), a looked-up meeting and
// an initialised but unconnected signalling instance. A test either calls connectAndJoin() to take
// part as host, or connects by itself to join as guest or to try refusals. m_script steers and
// inspects the cloud, and m_rec collects the callbacks.
class SignalingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The cloud comes first, as the sign-ins and the lookup below need it. A failed ASSERT in
        // SetUp makes gtest skip the test body.
        ASSERT_TRUE(m_server.start());
        m_script = std::make_unique<localcloud::LocalCloudScript>();
        MeetingApi_Init(nullptr);
        g_tokens.clear();
        g_meetingKeys.clear();
        hostLogin = SignInAs(1, "主持人");
        guestLogin = SignInAs(2, "来宾");
        host = hostLogin.customer;
        guest = guestLogin.customer;
        // The lookup below is the host's, so the web API has to carry the host's token by then.
        // Tests that look something up as the guest call callAs again.
        callAs(hostLogin);
        MeetingInfoReqParams req{};
        req.customer_id = host;
        std::strcpy(req.device_id, "dev-host");
        std::strcpy(req.meeting_id, "555000111");
        req.join_type = 1;
        // m_info is the source of the URL, global meeting id and meeting key that address() and
        // join() hand out.
        ASSERT_EQ(MeetingApi_GetMeetingInfo(&req, &m_info, nullptr), 0);
        g_meetingKeys[m_info.global_meeting_id] = m_info.meeting_key;
        m_signaling = GetSignalingInstance();
        ASSERT_NE(m_signaling, nullptr);
        ASSERT_EQ(m_signaling->Init(m_home.path().c_str()), 0);
    }
    void TearDown() override
    {
        // TearDown runs before the fixture's members are destroyed, so the instance is gone while
        // m_rec, its callback target, and the server still exist.
        DestroySignalingInstance();
        MeetingApi_Destroy();
    }

    // The meeting web API's calls go out as this login (its token).
    static void callAs(const CloudLogin& login)
    {
        MeetingPublicParams params{};
        params.app_env = 1;
        params.customer_id = login.customer;
        std::snprintf(params.token, sizeof params.token, "%s", login.token.c_str());
        MeetingApi_SetPublicParameters(&params, 1);
    }

    // Built from the looked-up meeting. Tests that join as the guest pass 0 for the connect type;
    // the others keep 1.
    wsocket_url_param address(int connectType = 1) const
    {
        wsocket_url_param a{};
        std::strcpy(a.url, m_info.service_url);
        std::strcpy(a.global_meeting_id, m_info.global_meeting_id);
        std::strcpy(a.meeting_id, "555000111");
        a.connect_type = connectType;
        return a;
    }
    JoinMeetingParam join(long long customer, const char* device, const char* requestId) const
    {
        JoinMeetingParam j;
        j.request_id = requestId;
        j.global_meeting_id = m_info.global_meeting_id;
        j.customer_id = customer;
        j.device_id = device;
        j.device_type = 3;
        j.meeting_id = "555000111";
        j.meeting_key = m_info.meeting_key;
        j.nick_name = "主持人";
        // Follows from the customer: 1 for the host, 0 for everyone else. A rejoin overwrites it
        // afterwards.
        j.join_type = customer == host ? 1 : 0;
        // The customer must have signed in through SignInAs; for an unknown one, operator[] adds
        // an entry with an empty token and the join goes out with that.
        j.token = g_tokens[customer];
        return j;
    }
    // A raw viewer (the guest on "dev-viewer") joins; true once answered.
    bool joinViewer(RawAttendee& viewer, const char* nickname = nullptr);
    // Connects and joins as the host; returns the session id.
    void connectAndJoin()
    {
        const auto a = address();
        ASSERT_EQ(m_signaling->SetServerAddress(&a), 0);
        ASSERT_EQ(m_signaling->SetCallback(&m_rec), 0);
        ASSERT_EQ(m_signaling->Connect(), 0);
        // Connect only starts the attempt, and the join needs an open socket, so the helper waits
        // for the callback between the two.
        ASSERT_TRUE(m_rec.waitFor("connected"));
        const auto j = join(host, "dev-host", "host-1");
        ASSERT_EQ(m_signaling->JoinMeeting(&j), 0);
        Event e;
        ASSERT_TRUE(m_rec.waitFor("join_resp", &e));
        ASSERT_EQ(e.code, "0");
    }

    // Declared first, so it is built before the server and destroyed after it.
    km::test::TempHome m_home;
    localcloud::LocalCloudServer m_server;
    std::unique_ptr<localcloud::LocalCloudScript> m_script;
    CloudLogin hostLogin, guestLogin;
    MeetingInfo m_info{};
    IKoSignaling* m_signaling = nullptr;
    // Keeps its events for the whole test, over reconnects and several joins.
    Recorder m_rec;
    long long host = 0;
    long long guest = 0;
};

// A raw second attendee speaking the cloud's JSON protocol (one process can
// hold only one signalling instance).
class RawAttendee {
public:
    // The handler captures this and fills m_messages. The socket is opened in the constructor
    // body, when all members are built. A failed open is kept for ok(), so tests check that before
    // they send.
    explicit RawAttendee(const std::string& url)
        : m_conn([this](const std::string& t) { onText(t); }, [](bool) {})
    {
        m_ok = m_conn.open(url, 5000);
    }
    bool ok() const { return m_ok; }
    bool send(const std::string& type, const Json::Value& body)
    {
        Json::Value m;
        m["type"] = type;
        m["body"] = body;
        // Joins get the sender's token and the meeting key filled in, unless the body already has
        // them. A test can therefore leave them out or set values of its own.
        if (type == "join") {
            if (!body.isMember("token"))
                m["body"]["token"] = g_tokens[body.get("customer_id", Json::Int64(0)).asInt64()];
            if (!body.isMember("meeting_key"))
                m["body"]["meeting_key"] = g_meetingKeys[body.get("global_meeting_id", "").asString()];
        }
        return m_conn.send(localcloud::ToJsonText(m));
    }
    // Gives the first message of that type since the socket opened and does not consume it, so a
    // second call returns the same one. Use waitCount() or messages() when several are expected.
    bool waitFor(const std::string& type, Json::Value* body = nullptr, int ms = 10000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            for (const auto& m : m_messages)
                if (m["type"].asString() == type) {
                    if (body)
                        *body = m["body"];
                    return true;
                }
            return false;
        });
    }
    // Waits until `n` messages of that type came; returns how many did.
    int waitCount(const std::string& type, int n, int ms = 10000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        int seen = 0;
        m_cond.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            // Reset on each check, since the condition runs again on every wake: without it, 3
            // messages seen first and 4 on the next wake would add up to 7.
            seen = 0;
            for (const auto& m : m_messages)
                seen += m["type"].asString() == type;
            return seen >= n;
        });
        // Returns the number seen instead of a bool, so a comparison fails with the real count. It
        // may exceed n.
        return seen;
    }
    std::vector<Json::Value> messages(const std::string& type)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<Json::Value> out;
        for (const auto& m : m_messages)
            if (m["type"].asString() == type)
                out.push_back(m["body"]);
        return out;
    }

private:
    void onText(const std::string& t)
    {
        Json::Value m;
        // Text that is not JSON is dropped here, so waiting tests see only parsed messages and a
        // bad one shows up as a timeout.
        if (!localcloud::ParseJsonText(t, m))
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_back(m);
        m_cond.notify_all();
    }
    bool m_ok = false;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<Json::Value> m_messages;
    // Last: destroyed first, so its reader stops before the members it fills go.
    localcloud::WsConnection m_conn;
};

// Sends the guest's join with the token and key that send() adds. The chain stops at the first
// failure, so nothing is sent over a socket that did not open. The result code is not looked at,
// and without a nickname the field is left out.
bool SignalingTest::joinViewer(RawAttendee& viewer, const char* nickname)
{
    Json::Value vj;
    vj["request_id"] = "v-1";
    vj["global_meeting_id"] = m_info.global_meeting_id;
    vj["customer_id"] = static_cast<Json::Int64>(guest);
    vj["device_id"] = "dev-viewer";
    if (nickname)
        vj["nick_name"] = nickname;
    return viewer.ok() && viewer.send("join", vj) && viewer.waitFor("join_resp");
}

TEST_F(SignalingTest, ConnectJoinLeaveAndDisconnectReportInOrder)
{
    connectAndJoin();
    Event e;
    // The helper has already waited for this event; asking again returns the same one and fills e.
    ASSERT_TRUE(m_rec.waitFor("join_resp", &e));
    EXPECT_EQ(e.text, "host-1");
    EXPECT_EQ(e.number, 1);
    EXPECT_NE(e.thread, std::this_thread::get_id()) << "callbacks come on the library's threads";
    // 2 is the value expected while the signalling socket is open; the message channel test checks
    // it again after losing only the channel.
    EXPECT_EQ(m_signaling->GetConnectState(), 2);

    LeaveMeetingParam leave;
    leave.request_id = "host-2";
    leave.global_meeting_id = m_info.global_meeting_id;
    leave.customer_id = host;
    leave.device_id = "dev-host";
    ASSERT_EQ(m_signaling->LeaveMeeting(&leave), 0);
    ASSERT_TRUE(m_rec.waitFor("leave_resp", &e));
    EXPECT_EQ(e.code, "0");
    EXPECT_EQ(e.text, "host-2");

    // Leaving the meeting does not close the socket, so the disconnect is still accepted as a step
    // of its own.
    ASSERT_EQ(m_signaling->Disconnect(), 0);
    ASSERT_TRUE(m_rec.waitFor("disconnected", &e));
    EXPECT_EQ(e.code, "1") << "a close asked for by the client is a requested close";
    // Once the close has been reported there is nothing left to disconnect, so the second call is
    // refused by its return value.
    EXPECT_EQ(m_signaling->Disconnect(), KOSIGNALING_ERR_NOT_CONNECTED);
    // The cast allows taking the address of the temporary, which lives until the end of the full
    // expression and so through the call.
    EXPECT_EQ(m_signaling->JoinMeeting(&static_cast<const JoinMeetingParam&>(join(host, "d", "r"))),
              KOSIGNALING_ERR_NOT_CONNECTED);

    // The cloud saw the join with its fields.
    const auto seen = m_script->requests("signal:join");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["body"]["meeting_key"].asString(), "***") << "the key went with the join and stays out of the log";
}

TEST_F(SignalingTest, RefusedConnectsAndArguments)
{
    // No address yet.
    ASSERT_EQ(m_signaling->SetCallback(&m_rec), 0);
    EXPECT_EQ(m_signaling->Connect(), KOSIGNALING_ERR_NO_ADDRESS);
    wsocket_url_param empty{};
    // A zeroed address has no URL and is turned down at once; it never gets as far as a connection
    // attempt.
    EXPECT_EQ(m_signaling->SetServerAddress(&empty), KOSIGNALING_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(m_signaling->SetServerAddress(nullptr), KOSIGNALING_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(m_signaling->JoinMeeting(nullptr), KOSIGNALING_ERR_INVALID_ARGUMENT);

    // A server that is not there: exactly one close report, no connect.
    wsocket_url_param dead{};
    std::strcpy(dead.url, "ws://127.0.0.1:1/signal");
    ASSERT_EQ(m_signaling->SetServerAddress(&dead), 0);
    // Accepted, since the address is well formed. That nothing answers is found out later and
    // comes as "disconnected" with code "0".
    ASSERT_EQ(m_signaling->Connect(), 0);
    Event e;
    ASSERT_TRUE(m_rec.waitFor("disconnected", &e));
    EXPECT_EQ(e.code, "0");
    // Leaves time for a wrong second report to arrive before the counts are taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(m_rec.count("disconnected"), 1);
    EXPECT_EQ(m_rec.count("connected"), 0);

    // A second Connect while one is open is refused.
    const auto a = address();
    ASSERT_EQ(m_signaling->SetServerAddress(&a), 0);
    ASSERT_EQ(m_signaling->Connect(), 0);
    // Called without waiting for "connected", so the refusal already applies while the first
    // attempt is under way.
    const int second = m_signaling->Connect();
    EXPECT_EQ(second, KOSIGNALING_ERR_BUSY);
    ASSERT_TRUE(m_rec.waitFor("connected"));
}

// A meeting started right after a leave: the new connect waits for the
// close this end asked for to be told (its close handshake may still run),
// rather than being refused as busy, and the two come in that order.
TEST_F(SignalingTest, AConnectRightAfterADisconnectWaitsForTheClose)
{
    const auto a = address();
    ASSERT_EQ(m_signaling->SetServerAddress(&a), 0);
    ASSERT_EQ(m_signaling->SetCallback(&m_rec), 0);
    ASSERT_EQ(m_signaling->Connect(), 0);
    for (int round = 1; round <= 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Events add up over the rounds, so the round number is also the occurrence to wait for:
        // round 3 needs the third "connected".
        ASSERT_TRUE(m_rec.waitFor("connected", nullptr, round));
        ASSERT_EQ(m_signaling->Disconnect(), 0);
        // No wait for "disconnected" in between: the test is about the moment when the old socket
        // may still be closing.
        ASSERT_EQ(m_signaling->Connect(), 0) << "refused while the old socket closed";
        ASSERT_TRUE(m_rec.waitFor("disconnected", nullptr, round));
    }
    ASSERT_TRUE(m_rec.waitFor("connected", nullptr, 6));
    // Each close was told before the next socket opened.
    std::vector<std::string> order;
    for (const Event& e : m_rec.events())
        if (e.name == "connected" || e.name == "disconnected")
            order.push_back(e.name + (e.name == "disconnected" ? e.code : ""));
    // Six connects and five requested closes: each of the five rounds opens the socket that the
    // next one closes, and the sixth stays open. The list is in order of arrival, so it shows how
    // the callbacks came in.
    const std::vector<std::string> expected{"connected", "disconnected1", "connected", "disconnected1", "connected",
                                            "disconnected1", "connected", "disconnected1", "connected",
                                            "disconnected1", "connected"};
    EXPECT_EQ(order, expected);
    // A second connect while one is open is still refused at once.
    EXPECT_EQ(m_signaling->Connect(), KOSIGNALING_ERR_BUSY);
}

TEST_F(SignalingTest, ServerCloseAndLossAreToldApart)
{
    connectAndJoin();
    // The last argument chooses how the socket ends: false drops it, true sends a close frame
    // first. The client reports the two as code "0" and "1".
    ASSERT_EQ(m_script->disconnect(m_info.global_meeting_id, host, "signal", false), 1);
    Event e;
    ASSERT_TRUE(m_rec.waitFor("disconnected", &e));
    EXPECT_EQ(e.code, "0") << "a dropped socket is a loss";

    // Reconnect (as the adapter does) and re-join; now the server closes it.
    ASSERT_EQ(m_signaling->Connect(), 0);
    ASSERT_TRUE(m_rec.waitFor("connected", nullptr, 2));
    auto j = join(host, "dev-host", "host-rejoin");
    j.join_type = 4;
    ASSERT_EQ(m_signaling->JoinMeeting(&j), 0);
    // The first join's answer is still recorded, so the answer to the rejoin is the second one.
    ASSERT_TRUE(m_rec.waitFor("join_resp", &e, 2));
    EXPECT_EQ(e.code, "0") << "a lost socket does not end the meeting";
    ASSERT_EQ(m_script->disconnect(m_info.global_meeting_id, host, "signal", true), 1);
    ASSERT_TRUE(m_rec.waitFor("disconnected", &e, 2));
    EXPECT_EQ(e.code, "1") << "a close frame from the server is a requested close";
}

TEST_F(SignalingTest, ScriptedErrorCodesReachTheCallbacks)
{
    connectAndJoin();
    // One row per request kind: the path to script, the code to answer with and the callback that
    // must carry it. "signal:message" with 100027 must arrive as "message_resp" with code
    // "100027".
    struct Case {
        const char* path;
        int code;
        const char* callback;
    } cases[] = {{"signal:meeting_event", 100034, "meeting_event_resp"},
                 {"signal:customer_event", 100048, "customer_event_resp"},
                 {"signal:info_update", 100025, "info_update_resp"},
                 {"signal:message", 100027, "message_resp"}};
    MeetingEventParam me;
    me.request_id = "me-1";
    me.global_meeting_id = m_info.global_meeting_id;
    me.meeting_event = "010900";
    CustomerEventParam ce;
    ce.request_id = "ce-1";
    ce.global_meeting_id = m_info.global_meeting_id;
    ce.customer_event = "020100";
    CustomerInfoParam ci;
    ci.request_id = "ci-1";
    ci.global_meeting_id = m_info.global_meeting_id;
    ci.customer_info_event = "030501";
    CustomerMessageParam cm;
    cm.request_id = "cm-1";
    cm.global_meeting_id = m_info.global_meeting_id;
    cm.message_id = "m1";
    for (const auto& c : cases)
        ASSERT_TRUE(m_script->injectCode(c.path, c.code));
    // All codes are set before the first request, and all four requests go out before any answer
    // is read, so an answer that reaches the wrong callback shows up.
    ASSERT_EQ(m_signaling->MeetingPrivilegeManage(&me), 0);
    ASSERT_EQ(m_signaling->CustomerPrivilegeManage(&ce), 0);
    ASSERT_EQ(m_signaling->CustomerInfoUpdate(&ci), 0);
    ASSERT_EQ(m_signaling->SendCustomerMessage(&cm), 0);
    for (const auto& c : cases) {
        Event e;
        ASSERT_TRUE(m_rec.waitFor(c.callback, &e)) << c.callback;
        EXPECT_EQ(e.code, std::to_string(c.code)) << c.callback;
    }
    // A scripted join refusal.
    ASSERT_TRUE(m_script->injectCode("signal:join", 100022));
    const auto j = join(host, "dev-host", "host-again");
    ASSERT_EQ(m_signaling->JoinMeeting(&j), 0);
    Event e;
    // The second "join_resp": the first was the accepted join from connectAndJoin().
    ASSERT_TRUE(m_rec.waitFor("join_resp", &e, 2));
    EXPECT_EQ(e.code, "100022");
    EXPECT_EQ(e.text, "host-again");
}

TEST_F(SignalingTest, CallsFromInsideCallbacksAreAccepted)
{
    // Join from inside OnConnected (the adapter does so), leave and
    // disconnect from inside the join answer.
    m_rec.hook = [this](const Event& e) {
        if (e.name == "connected") {
            const auto j = join(host, "dev-host", "inside-1");
            m_signaling->JoinMeeting(&j);
        } else if (e.name == "join_resp") {
            LeaveMeetingParam leave;
            leave.request_id = "inside-2";
            leave.global_meeting_id = m_info.global_meeting_id;
            leave.customer_id = host;
            leave.device_id = "dev-host";
            m_signaling->LeaveMeeting(&leave);
        } else if (e.name == "leave_resp") {
            m_signaling->Disconnect();
        }
    };
    const auto a = address();
    ASSERT_EQ(m_signaling->SetServerAddress(&a), 0);
    // The hook is in place before Connect, since the whole sequence from the join to the
    // disconnect runs inside callbacks and the test thread only waits for its end.
    ASSERT_EQ(m_signaling->SetCallback(&m_rec), 0);
    ASSERT_EQ(m_signaling->Connect(), 0);
    Event e;
    ASSERT_TRUE(m_rec.waitFor("disconnected", &e));
    EXPECT_EQ(e.code, "1");
    // The answer to a call made in a hook can arrive before that hook ends, so this check depends
    // on the recorder sorting by arrival.
    const auto names = m_rec.events();
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(names[0].name, "connected");
    EXPECT_EQ(names[1].name, "join_resp");
    EXPECT_EQ(names[2].name, "leave_resp");
    EXPECT_EQ(names[3].name, "disconnected");
}

TEST_F(SignalingTest, NoCallbackAfterDestroyEvenWithAnAnswerInFlight)
{
    connectAndJoin();
    Json::Value delay;
    delay["path"] = "signal:meeting_event";
    // Holds the answer back long enough for the instance to be destroyed while it is still on its
    // way.
    delay["delayMs"] = 300;
    ASSERT_TRUE(m_script->inject(delay));
    // Read before the request is sent, so that the wait below finds this request and not an older
    // one.
    const auto since = m_script->lastSeq();
    MeetingEventParam me;
    me.request_id = "late";
    me.global_meeting_id = m_info.global_meeting_id;
    me.meeting_event = "010900";
    ASSERT_EQ(m_signaling->MeetingPrivilegeManage(&me), 0);
    // Proves that the cloud has the request. Without it, the destroy could come before the request
    // went out and no answer would be in flight.
    ASSERT_TRUE(m_script->waitForRequest("signal:meeting_event", since));
    const size_t before = m_rec.events().size();
    DestroySignalingInstance();
    // Longer than the 300 ms delay, so an answer that still got through would be counted on the
    // next line.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(m_rec.events().size(), before);
    // A new instance works again.
    m_signaling = GetSignalingInstance();
    ASSERT_NE(m_signaling, nullptr);
}

TEST_F(SignalingTest, DestroyFromInsideACallback)
{
    std::atomic<bool> destroyed{false};
    m_rec.hook = [&](const Event& e) {
        if (e.name == "join_resp") {
            // Runs on the library's own callback thread, so the destroy has to come back without
            // waiting for that same thread to end.
            DestroySignalingInstance();
            destroyed = true;
        }
    };
    connectAndJoin();
    // Holds because the recorder stores "join_resp" only after its hook has run, and
    // connectAndJoin() waits for that event.
    ASSERT_TRUE(destroyed.load());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(m_rec.count("disconnected"), 0) << "nothing is reported after the destroy";
    // The old pointer is dead after the destroy; the fixture gets a current one.
    m_signaling = GetSignalingInstance();
}

TEST_F(SignalingTest, ApplicationReachesTheHostAndTheReplyComesBack)
{
    // The host is a raw attendee; this instance applies as a viewer.
    RawAttendee hostSocket(m_info.service_url);
    ASSERT_TRUE(hostSocket.ok());
    Json::Value hj;
    hj["request_id"] = "raw-1";
    hj["global_meeting_id"] = m_info.global_meeting_id;
    hj["customer_id"] = static_cast<Json::Int64>(host);
    hj["device_id"] = "dev-raw";
    hj["join_type"] = 1;
    ASSERT_TRUE(hostSocket.send("join", hj));
    ASSERT_TRUE(hostSocket.waitFor("join_resp"));

    const auto a = address(0);
    ASSERT_EQ(m_signaling->SetServerAddress(&a), 0);
    ASSERT_EQ(m_signaling->SetCallback(&m_rec), 0);
    ASSERT_EQ(m_signaling->Connect(), 0);
    ASSERT_TRUE(m_rec.waitFor("connected"));
    auto j = join(guest, "dev-guest", "guest-1");
    ASSERT_EQ(m_signaling->JoinMeeting(&j), 0);
    Event e;
    ASSERT_TRUE(m_rec.waitFor("join_resp", &e));
    // The host joined first over the raw socket, so the guest's answer lists two participants.
    EXPECT_EQ(e.number, 2);
    ASSERT_TRUE(hostSocket.waitFor("join_bc"));

    MeetingEventParam apply;
    apply.request_id = "apply-1";
    apply.global_meeting_id = m_info.global_meeting_id;
    apply.customer_id = guest;
    apply.device_id = "dev-guest";
    apply.meeting_event = "040100";
    ASSERT_EQ(m_signaling->CustomerPrivilegeApply(&apply), 0);
    Json::Value got;
    // The raw host stands for the other client: it must see the application before there is
    // anything to reply to.
    ASSERT_TRUE(hostSocket.waitFor("apply", &got));
    EXPECT_EQ(got["meeting_event"].asString(), "040100");
    Json::Value reply;
    reply["result_code"] = "000000";
    // Taken from the application as received: the reply carries this id back, and the applicant's
    // answer shows it as "apply-1".
    reply["request_id"] = got["request_id"];
    reply["global_meeting_id"] = m_info.global_meeting_id;
    ASSERT_TRUE(hostSocket.send("reply", reply));
    ASSERT_TRUE(m_rec.waitFor("apply_resp", &e));
    EXPECT_EQ(e.code, "000000");
    EXPECT_EQ(e.text, "apply-1");
    EXPECT_EQ(e.number, host) << "the replier";
    // The applicant gets two messages: the answer to its own request, and a broadcast that names
    // the event and who applied.
    ASSERT_TRUE(m_rec.waitFor("apply_bc", &e));
    EXPECT_EQ(e.text, "040100");
    EXPECT_EQ(e.number, guest);

    // A host's request to this attendee waits for its own reply.
    Json::Value unmute;
    // The attendee's reply below repeats this id, which ties the two together.
    unmute["request_id"] = "unmute-1";
    unmute["global_meeting_id"] = m_info.global_meeting_id;
    unmute["customer_event"] = "020201";
    unmute["target_customer_id"] = static_cast<Json::Int64>(guest);
    unmute["target_device_id"] = "dev-guest";
    ASSERT_TRUE(hostSocket.send("customer_event", unmute));
    ASSERT_TRUE(m_rec.waitFor("customer_event_bc", &e));
    EXPECT_EQ(e.code, "020201");
    EXPECT_EQ(e.number, guest);
    PrivilegeReplyParam answer;
    // Differs from the "000000" used above, so the last check shows that the attendee's own answer
    // came through.
    answer.result_code = "000001";
    answer.request_id = "unmute-1";
    answer.global_meeting_id = m_info.global_meeting_id;
    ASSERT_EQ(m_signaling->CustPrivilegeReply(&answer), 0);
    // waitFor returns the first answer, so finding "000001" in it also shows that the cloud had
    // not answered the host earlier with another code.
    ASSERT_TRUE(hostSocket.waitFor("customer_event_resp", &got));
    EXPECT_EQ(got["result_code"].asString(), "000001");
}

TEST_F(SignalingTest, HeartbeatMessageChannelAndCustomMessages)
{
    connectAndJoin();
    // The return value of 1 is the one attendee in the meeting. The client reports the ping and
    // does not answer by itself: the test sends the heartbeat answer.
    ASSERT_EQ(m_script->broadcast(m_info.global_meeting_id, 0, "ping", Json::Value(Json::objectValue)), 1);
    ASSERT_TRUE(m_rec.waitFor("ping"));
    HeartbeatAnswer hb;
    hb.request_id = "hb-1";
    hb.global_meeting_id = m_info.global_meeting_id;
    ASSERT_EQ(m_signaling->SendHeartbeatAnswer(&hb), 0);
    Event e;
    ASSERT_TRUE(m_rec.waitFor("pong", &e));
    EXPECT_EQ(e.text, "hb-1");

    wsocket_url_param channel{};
    // The channel's URL comes from the join answer, so a channel can be opened only after a join.
    std::strcpy(channel.url, m_rec.messageUrl().c_str());
    std::strcpy(channel.global_meeting_id, m_info.global_meeting_id);
    channel.connect_type = 6;
    ASSERT_EQ(m_signaling->OpenMessageChannel(&channel), 0);
    ASSERT_TRUE(m_rec.waitFor("channel_opened"));
    CustomerMessageParam msg;
    msg.request_id = "msg-1";
    msg.global_meeting_id = m_info.global_meeting_id;
    msg.customer_id = host;
    msg.device_id = "dev-host";
    msg.message_id = "caption-1";
    msg.items.push_back({0, 1, "48656c6c6f"});
    ASSERT_EQ(m_signaling->SendCustomerMessage(&msg), 0);
    ASSERT_TRUE(m_rec.waitFor("message_resp", &e));
    // This answer is matched by message id ("caption-1"), not by the request id "msg-1".
    EXPECT_EQ(e.text, "caption-1");

    // A lost channel is reported as lost; the signalling socket stays.
    ASSERT_EQ(m_script->disconnect(m_info.global_meeting_id, host, "message", false), 1);
    ASSERT_TRUE(m_rec.waitFor("channel_closed", &e));
    EXPECT_EQ(e.code, "0");
    EXPECT_EQ(m_signaling->GetConnectState(), 2);
    // Losing the channel must not be reported as a loss of the signalling connection as well.
    EXPECT_EQ(m_rec.count("disconnected"), 0);
}

TEST_F(SignalingTest, ShareCodeEntersTheRunningMeeting)
{
    connectAndJoin();
    CustomerInfoParam share;
    share.request_id = "share-1";
    share.global_meeting_id = m_info.global_meeting_id;
    share.customer_id = host;
    share.device_id = "dev-host";
    share.customer_info_event = "030800";
    // The share code is made by the cloud and comes back in the answer to this update.
    ASSERT_EQ(m_signaling->CustomerInfoUpdate(&share), 0);
    Event e;
    ASSERT_TRUE(m_rec.waitFor("info_update_resp", &e));
    ASSERT_EQ(e.code, "0");
    ASSERT_EQ(e.text.size(), 10u) << "a ten-character share code";

    struct Case {
        std::string code;
        int expected;
    } cases[] = {{e.text, 0}, {"000000" == e.text ? "111111" : "000000", 100031}};
    // The lookup by share code is the guest's, so its token has to replace the host's first.
    callAs(guestLogin);
    for (const auto& c : cases) {
        SharedMeetingInfoReqParams req{};
        req.customer_id = guest;
        std::strcpy(req.device_id, "dev-guest");
        req.device_type = 3;
        std::strcpy(req.share_code, c.code.c_str());
        req.join_type = 5;
        MeetingInfo info{};
        // The real code leads to the host's running meeting; the other one must fail with 100031,
        // and then info is not looked at.
        EXPECT_EQ(MeetingApi_GetSharedMeetingInfo(&req, &info, nullptr), c.expected) << c.code;
        if (c.expected == 0) {
            EXPECT_STREQ(info.global_meeting_id, m_info.global_meeting_id);
            EXPECT_STREQ(info.meeting_id, "555000111");
        }
    }
}

// Finds the role in the cloud's member list. Someone who is not in it gives an empty text, so a
// check for "VIEWER" also proves that the attendee is still there.
std::string RoleOf(const Json::Value& members, long long customer)
{
    for (const auto& m : members)
        if (m["customer_id"].asInt64() == customer)
            return m["role"].asString();
    return {};
}

TEST_F(SignalingTest, AViewersHostRequestsAreRefusedAndAHostsPass)
{
    connectAndJoin();
    RawAttendee viewer(m_info.service_url);
    ASSERT_TRUE(joinViewer(viewer));
    ASSERT_TRUE(m_rec.waitFor("join_bc"));
    const std::string gid = m_info.global_meeting_id;
    EXPECT_EQ(RoleOf(m_script->members(gid), guest), "VIEWER");
    // Remembered so that the refused requests can be shown to have left it alone. value_or covers
    // a missing document with a null value, which reads as an empty text.
    const std::string password = m_script->get("meeting", "555000111").value_or(Json::Value())["password"].asString();

    // Removal, mute all, the meeting's end, muting and renaming the host,
    // and taking roles: none of them is a viewer's.
    const struct {
        const char* type;
        const char* code;
    } refused[] = {{"customer_event", "020500"}, {"meeting_event", "010901"}, {"meeting_event", "010300"},
                   {"customer_event", "020200"}, {"customer_event", "020600"}, {"customer_event", "020100"},
                   {"customer_event", "020101"}, {"meeting_event", "010100"}, {"customer_event", "020201"}};
    // Answers are counted per type, since the two kinds come back under different names: the table
    // gives 6 customer_event and 3 meeting_event requests.
    int customerAnswers = 0, meetingAnswers = 0;
    for (const auto& r : refused) {
        Json::Value body;
        body["request_id"] = std::string("x-") + r.code;
        body["global_meeting_id"] = gid;
        body[std::string(r.type) == "customer_event" ? "customer_event" : "meeting_event"] = r.code;
        // Sent with every request, so a password taken from a refused one would show in the
        // comparison further down.
        body["meeting_event_param"] = R"({"password":"1234"})";
        body["target_customer_id"] = static_cast<Json::Int64>(host);
        body["target_device_id"] = "dev-host";
        ASSERT_TRUE(viewer.send(r.type, body));
        (std::string(r.type) == "customer_event" ? customerAnswers : meetingAnswers)++;
    }
    // All answers have to be in before they are read; otherwise the loop below could pass on a
    // partial list.
    ASSERT_EQ(viewer.waitCount("customer_event_resp", customerAnswers), customerAnswers);
    ASSERT_EQ(viewer.waitCount("meeting_event_resp", meetingAnswers), meetingAnswers);
    for (const char* type : {"customer_event_resp", "meeting_event_resp"})
        for (const Json::Value& answer : viewer.messages(type))
            EXPECT_EQ(answer["result_code"].asString(), "100051") << answer["request_id"].asString();
    // A viewer's own hand still reaches the host; nothing refused came before it.
    Json::Value hand;
    hand["request_id"] = "hand-1";
    hand["global_meeting_id"] = gid;
    hand["customer_info_event"] = "030901";
    ASSERT_TRUE(viewer.send("info_update", hand));
    // Serves as a marker: the hand was sent after the refused requests, so once it has arrived the
    // two zero counts below mean something.
    ASSERT_TRUE(m_rec.waitFor("info_update_bc"));
    EXPECT_EQ(m_rec.count("meeting_event_bc"), 0);
    EXPECT_EQ(m_rec.count("customer_event_bc"), 0);
    EXPECT_EQ(m_script->members(gid).size(), 2u) << "the host was not removed";
    EXPECT_EQ(RoleOf(m_script->members(gid), guest), "VIEWER");
    EXPECT_EQ(m_script->get("meeting", "555000111").value_or(Json::Value())["password"].asString(), password)
        << "the password stayed";

    // The host's mute all passes and reaches the viewer.
    MeetingEventParam muteAll;
    muteAll.request_id = "mute-all";
    muteAll.global_meeting_id = gid;
    muteAll.customer_id = host;
    muteAll.device_id = "dev-host";
    muteAll.meeting_event = "010901";
    muteAll.meeting_event_param = "1";
    ASSERT_EQ(m_signaling->MeetingPrivilegeManage(&muteAll), 0);
    Event e;
    ASSERT_TRUE(m_rec.waitFor("meeting_event_resp", &e));
    EXPECT_EQ(e.code, "0");
    ASSERT_TRUE(viewer.waitFor("meeting_event_bc"));

    // The host hands its role on and is a viewer then; as the meeting's
    // creator it may still take the role back, and one host remains.
    CustomerEventParam hand_over;
    hand_over.request_id = "to-guest";
    hand_over.global_meeting_id = gid;
    hand_over.customer_id = host;
    hand_over.device_id = "dev-host";
    hand_over.customer_event = "020100";
    hand_over.target_customer_id = guest;
    hand_over.target_device_id = "dev-viewer";
    ASSERT_EQ(m_signaling->CustomerPrivilegeManage(&hand_over), 0);
    // The first such answer on this side: the viewer's refusals went to the viewer's own socket,
    // so the recorder's count starts here and goes on with 2 and 3.
    ASSERT_TRUE(m_rec.waitFor("customer_event_resp", &e));
    EXPECT_EQ(e.code, "0");
    EXPECT_EQ(RoleOf(m_script->members(gid), guest), "HOST");
    EXPECT_EQ(RoleOf(m_script->members(gid), host), "VIEWER");
    // A copy with the guest still as target; only the request id and the event change. The old
    // host asks for a removal it may no longer make.
    CustomerEventParam remove = hand_over;
    remove.request_id = "remove-now";
    remove.customer_event = "020500";
    ASSERT_EQ(m_signaling->CustomerPrivilegeManage(&remove), 0);
    ASSERT_TRUE(m_rec.waitFor("customer_event_resp", &e, 2));
    EXPECT_EQ(e.code, "100051") << "no longer the host";
    CustomerEventParam back = hand_over;
    back.request_id = "back";
    // The same "020100" event, now aimed at the sender itself, takes the role back.
    back.target_customer_id = host;
    back.target_device_id = "dev-host";
    ASSERT_EQ(m_signaling->CustomerPrivilegeManage(&back), 0);
    ASSERT_TRUE(m_rec.waitFor("customer_event_resp", &e, 3));
    EXPECT_EQ(e.code, "0");
    // Both roles are checked, since a take-over that left the guest as host would give the meeting
    // two.
    EXPECT_EQ(RoleOf(m_script->members(gid), host), "HOST");
    EXPECT_EQ(RoleOf(m_script->members(gid), guest), "VIEWER");
}

TEST_F(SignalingTest, AMeetingSeededWithoutCreatorIsHostedByItsFirstAttendee)
{
    Json::Value doc;
    doc["meeting_id"] = "555000222";
    doc["running"] = true;
    doc["global_meeting_id"] = "g-555000222";
    doc["host_customer_id"] = 0;
    doc["first_attendee_hosts"] = true;
    ASSERT_TRUE(m_script->put("meeting", "555000222", doc));
    // A second document leads from the global meeting id to the meeting id; the join below names
    // only the global one.
    ASSERT_TRUE(m_script->put("run", "g-555000222", Json::Value("555000222")));
    // Held by pointer, as an attendee owns a mutex and cannot be moved, and kept so that both are
    // still connected when the members are read.
    std::vector<std::unique_ptr<RawAttendee>> people;
    // The guest goes first on purpose: it must become host through its order of joining, although
    // the other account hosts the fixture's own meeting.
    for (long long customer : {guest, host}) {
        people.push_back(std::make_unique<RawAttendee>(m_info.service_url));
        ASSERT_TRUE(people.back()->ok());
        Json::Value j;
        j["request_id"] = "j-" + std::to_string(customer);
        j["global_meeting_id"] = "g-555000222";
        j["customer_id"] = static_cast<Json::Int64>(customer);
        j["device_id"] = "dev-" + std::to_string(customer);
        ASSERT_TRUE(people.back()->send("join", j));
        Json::Value answer;
        ASSERT_TRUE(people.back()->waitFor("join_resp", &answer));
        // Checked for both joiners: the second must also be told that the first one is the
        // creator.
        EXPECT_EQ(answer["settings"]["creater"]["customer_id"].asInt64(), guest);
    }
    const Json::Value members = m_script->members("g-555000222");
    EXPECT_EQ(RoleOf(members, guest), "HOST");
    EXPECT_EQ(RoleOf(members, host), "VIEWER");
}

TEST_F(SignalingTest, RemovalEndAndHistoryOfAMeeting)
{
    connectAndJoin();
    RawAttendee viewer(m_info.service_url);
    ASSERT_TRUE(joinViewer(viewer, "来宾"));
    ASSERT_TRUE(m_rec.waitFor("join_bc"));

    // The host removes the viewer: the viewer's socket is closed, the host
    // sees the broadcast.
    CustomerEventParam remove;
    remove.request_id = "rm-1";
    remove.global_meeting_id = m_info.global_meeting_id;
    remove.customer_id = host;
    remove.device_id = "dev-host";
    remove.customer_event = "020500";
    remove.target_customer_id = guest;
    remove.target_device_id = "dev-viewer";
    ASSERT_EQ(m_signaling->CustomerPrivilegeManage(&remove), 0);
    Event e;
    ASSERT_TRUE(m_rec.waitFor("customer_event_resp", &e));
    EXPECT_EQ(e.code, "0");
    // The removed viewer gets the broadcast too, so it learns of the removal before its socket
    // closes.
    ASSERT_TRUE(viewer.waitFor("customer_event_bc"));
    EXPECT_EQ(m_script->members(m_info.global_meeting_id).size(), 1u);

    // Leaving as the last attendee ends the meeting and records it.
    LeaveMeetingParam leave;
    leave.request_id = "host-bye";
    leave.global_meeting_id = m_info.global_meeting_id;
    leave.customer_id = host;
    leave.device_id = "dev-host";
    ASSERT_EQ(m_signaling->LeaveMeeting(&leave), 0);
    // The meeting ends with this leave, so the lookup below waits for the answer; asked earlier,
    // it might still find the meeting running.
    ASSERT_TRUE(m_rec.waitFor("leave_resp"));
    callAs(guestLogin);
    MeetingInfoReqParams enter{};
    enter.customer_id = guest;
    std::strcpy(enter.device_id, "dev-guest");
    std::strcpy(enter.meeting_id, "555000111");
    MeetingInfo info{};
    EXPECT_EQ(MeetingApi_GetMeetingInfo(&enter, &info, nullptr), 100007) << "the meeting no longer runs";
    MeetingHistoryInfo history{};
    // Asked for the guest, who was removed: having taken part is enough for the meeting to be in
    // its history.
    ASSERT_EQ(MeetingApi_GetMeetingHistoryInfo(guest, "0", 0, &history, nullptr), 0);
    ASSERT_EQ(history.count, 1);
    EXPECT_STREQ(history.items[0].meeting_id, "555000111");
    EXPECT_EQ(history.items[0].customer_id, host);
    // Counts everyone who took part, the removed viewer included, and not those present at the
    // end.
    EXPECT_EQ(history.items[0].num_members, 2);
    // Comes after the last read, as history.items belongs to the library's result.
    MeetingApi_ReleaseMeetingHistoryInfo(&history);
}

TEST_F(SignalingTest, DiscussionGroupApplicationReachesTheHost)
{
    RawAttendee hostSocket(m_info.service_url);
    ASSERT_TRUE(hostSocket.ok());
    Json::Value hj;
    hj["request_id"] = "raw-1";
    hj["global_meeting_id"] = m_info.global_meeting_id;
    hj["customer_id"] = static_cast<Json::Int64>(host);
    hj["device_id"] = "dev-raw";
    hj["join_type"] = 1;
    ASSERT_TRUE(hostSocket.send("join", hj));
    ASSERT_TRUE(hostSocket.waitFor("join_resp"));
    const auto a = address(0);
    ASSERT_EQ(m_signaling->SetServerAddress(&a), 0);
    ASSERT_EQ(m_signaling->SetCallback(&m_rec), 0);
    ASSERT_EQ(m_signaling->Connect(), 0);
    ASSERT_TRUE(m_rec.waitFor("connected"));
    auto j = join(guest, "dev-guest", "guest-1");
    ASSERT_EQ(m_signaling->JoinMeeting(&j), 0);
    ASSERT_TRUE(m_rec.waitFor("join_resp"));

    DiscussApplyParam help;
    help.request_id = "help-1";
    help.global_meeting_id = m_info.global_meeting_id;
    // A made-up id: the check below shows that the host receives the cloud's id for this socket in
    // its place.
    help.req_uuid = "uuid-guest";
    help.discuss_event = "050100";
    help.discuss_event_param = R"({"gr_id":"g1"})";
    ASSERT_EQ(m_signaling->DiscussPrivilegeApply(&help), 0);
    Json::Value got;
    ASSERT_TRUE(hostSocket.waitFor("discuss_apply", &got));
    // The asker is named by the cloud: the meeting user id of its socket
    // (MD5 of device id, device type and customer id), whatever it claimed.
    Poco::MD5Engine md5;
    // The 3 is the device type that join() sets, placed between device id and customer: a guest
    // with id 42 would give "dev-guest342".
    md5.update("dev-guest3" + std::to_string(guest));
    const std::string asker = Poco::DigestEngine::digestToHex(md5.digest());
    EXPECT_EQ(localcloud::jsonread::Text(got, "req_uuid"), asker);
    Json::Value reply;
    reply["result_code"] = "000000";
    // The same id the asker sent, so the cloud can pass the answer on to it.
    reply["request_id"] = "help-1";
    ASSERT_TRUE(hostSocket.send("reply", reply));
    Event e;
    ASSERT_TRUE(m_rec.waitFor("discuss_apply_resp", &e));
    EXPECT_EQ(e.code, "000000");
    ASSERT_TRUE(m_rec.waitFor("discuss_apply_bc", &e));
    // The broadcast names the asker by the derived id as well, not by "uuid-guest".
    EXPECT_EQ(e.text, asker);
}

TEST_F(SignalingTest, RequestsFromSeveralThreadsAtOnceAreAllAnswered)
{
    connectAndJoin();
    constexpr int kThreads = 8;
    constexpr int kEach = 25;
    std::vector<std::thread> threads;
    // Counted in the threads and checked once after they end, which keeps the assertions on the
    // test thread.
    std::atomic<int> refused{0};
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                MeetingEventParam me;
                // Unique for each request, such as "t3-17", so that a lost, doubled or mixed-up
                // answer can be told from the ids.
                me.request_id = "t" + std::to_string(t) + "-" + std::to_string(i);
                me.global_meeting_id = m_info.global_meeting_id;
                me.meeting_event = "010900";
                me.meeting_event_param = std::to_string(i);
                if (m_signaling->MeetingPrivilegeManage(&me) != 0)
                    ++refused;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(refused.load(), 0);
    // Waits for the 200th answer (8 threads with 25 requests each).
    ASSERT_TRUE(m_rec.waitFor("meeting_event_resp", nullptr, kThreads * kEach));
    // A set drops repeats, so 200 different ids are needed: an answer given twice in place of
    // another would make it smaller.
    std::set<std::string> ids;
    for (const auto& e : m_rec.events())
        if (e.name == "meeting_event_resp")
            ids.insert(e.text);
    EXPECT_EQ(ids.size(), static_cast<size_t>(kThreads * kEach)) << "every request answered once, none garbled";
}

TEST_F(SignalingTest, AMeetingOfManyAttendees)
{
    // More sockets than a small server thread pool would hold at once.
    connectAndJoin();
    std::vector<std::unique_ptr<RawAttendee>> crowd;
    for (int i = 0; i < 40; ++i) {
        // The vector keeps every socket open until the end of the test, so all 40 are connected
        // together with the host's own.
        crowd.push_back(std::make_unique<RawAttendee>(m_info.service_url));
        ASSERT_TRUE(crowd.back()->ok()) << i;
        Json::Value j;
        j["request_id"] = "c" + std::to_string(i);
        j["global_meeting_id"] = m_info.global_meeting_id;
        // Labels 1000 to 1039 are 40 separate accounts, clear of the host's 1 and the guest's 2.
        j["customer_id"] = static_cast<Json::Int64>(SignInAs(1000 + i, "众").customer);
        j["device_id"] = "dev-" + std::to_string(i);
        ASSERT_TRUE(crowd.back()->send("join", j));
        ASSERT_TRUE(crowd.back()->waitFor("join_resp")) << i;
    }
    ASSERT_TRUE(m_rec.waitFor("join_bc", nullptr, 40));
    // The 40 raw attendees and the host.
    EXPECT_EQ(m_script->members(m_info.global_meeting_id).size(), 41u);
}

TEST_F(SignalingTest, TwoProcessesShareOneCloud)
{
    connectAndJoin();
    km::test::ChildProcess peer(km::test::binDir() + "/kosignaling_peer",
                                {"555000111", "2", "dev-peer"}); // the guest's account
    ASSERT_TRUE(peer.started());
    std::string line;
    // The child prints one line per event, so each readLine here must meet its output in order; an
    // extra line from the child would shift all later checks.
    ASSERT_TRUE(peer.readLine(line));
    EXPECT_EQ(line, "joined 0 2");
    // Its join reaches this process as a broadcast.
    Event e;
    ASSERT_TRUE(m_rec.waitFor("join_bc", &e));
    EXPECT_EQ(e.number, guest);
    EXPECT_EQ(e.code, "VIEWER");

    // This process's meeting event and message reach the other one.
    MeetingEventParam theme;
    theme.request_id = "t-1";
    theme.global_meeting_id = m_info.global_meeting_id;
    theme.customer_id = host;
    theme.device_id = "dev-host";
    theme.meeting_event = "010102";
    theme.meeting_event_param = R"({"theme":"新主题"})";
    ASSERT_EQ(m_signaling->MeetingPrivilegeManage(&theme), 0);
    // The next line after "joined": the child leaves out the clock event that it gets on joining.
    ASSERT_TRUE(peer.readLine(line));
    EXPECT_EQ(line, R"(meeting_event 010102 {"theme":"新主题"})");
    CustomerMessageParam msg;
    msg.request_id = "m-1";
    msg.global_meeting_id = m_info.global_meeting_id;
    msg.customer_id = host;
    msg.device_id = "dev-host";
    msg.message_id = "x";
    msg.items.push_back({0, 0, "616263"});
    // The child prints only the body of the first item, which makes the line below "message
    // 616263".
    ASSERT_EQ(m_signaling->SendCustomerMessage(&msg), 0);
    ASSERT_TRUE(peer.readLine(line));
    EXPECT_EQ(line, "message 616263");

    // The peer leaves on request; its leave is broadcast here.
    MeetingEventParam bye = theme;
    bye.request_id = "t-2";
    bye.meeting_event = "019999"; // a host command nobody knows: only the peer acts on it
    bye.meeting_event_param.clear();
    ASSERT_EQ(m_signaling->MeetingPrivilegeManage(&bye), 0);
    // The child acts on "019999" by leaving by itself, so this broadcast shows that the command
    // reached it and that its leave reached the cloud.
    ASSERT_TRUE(m_rec.waitFor("leave_bc", &e));
    EXPECT_EQ(e.number, guest);
    EXPECT_EQ(e.code, "0");
    // The child returns 0 only after running through to its end; a failed sign-in, lookup, connect
    // or join gives 1.
    EXPECT_EQ(peer.wait(), 0);
}

} // namespace
