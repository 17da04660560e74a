// Meeting request, join, leave and privileges through the local cloud.

#include "wire/jsonread.h"
#include "adapter_fixture.h"

#include "mtgsignalmanage.h"

#include "KoMeetingApi/KoMeetingApi.h"
#include "testsupport/fakeclock.h"

#include <cstring>

namespace adaptertest {
namespace {

bool noLogContains(RecordingSink& sink, const std::string& secret)
{
    for (const auto& line : sink.logs())
        if (line.find(secret) != std::string::npos) {
            ADD_FAILURE() << "secret in log: " << line;
            return false;
        }
    return true;
}

TEST_F(AdapterTest, RequestConnectAndJoinAsHost)
{
    ASSERT_TRUE(startAsHost("888000111"));
    EXPECT_TRUE(m_sink.waitForStatus(102, 0, 0));
    EXPECT_TRUE(m_sink.waitForStatus(105, 0, 0));
    SinkEvent e;
    ASSERT_TRUE(m_sink.waitFor("request_meeting", &e));
    EXPECT_EQ(e.a, 0);           // entered by meeting id
    EXPECT_FALSE(e.text.empty()); // global meeting id
    EXPECT_TRUE(e.text2.empty()); // meeting id left empty on this path
    ASSERT_TRUE(m_sink.waitFor("main_gid", &e));
    EXPECT_EQ(e.text, currentGid());
    ASSERT_TRUE(m_sink.waitFor("room_name", &e));
    EXPECT_FALSE(e.text.empty());

    // The join went out with the request's fields and the meeting key.
    auto join = m_script->waitForRequest("signal:join", 0);
    ASSERT_TRUE(join);
    const Json::Value& body = (*join)["body"];
    EXPECT_EQ(body["join_type"].asInt(), 1);
    EXPECT_EQ(body["meeting_id"].asString(), "888000111");
    EXPECT_EQ(body["device_id"].asString(), "dev-host");
    EXPECT_EQ(body["join_flag"].asInt(), 1);
    EXPECT_NE(std::string(m_sink.lastInfo.meeting_key), "");
    EXPECT_EQ(body["meeting_key"].asString(), "***") << "the key went with the join and stays out of the log";
    EXPECT_TRUE(body["request_id"].asString().rfind(std::to_string(m_host) + "-", 0) == 0);

    // The host's role comes from the meeting's role table.
    EXPECT_TRUE(m_adapter->CheckPrivilege(11));
    EXPECT_TRUE(m_adapter->CheckPrivilege(19));
    EXPECT_FALSE(m_adapter->CheckPrivilege(23));
    EXPECT_EQ(mtgsignal::Instance()->RequestCount(mtgsignal::REQ_JOIN_MTG), 0);
    EXPECT_EQ(mtgsignal::Instance()->RequestCount(mtgsignal::REQ_REQUEST_MTG), 1);

    EXPECT_TRUE(noLogContains(m_sink, m_tokens[m_host]));
    EXPECT_TRUE(noLogContains(m_sink, m_sink.lastInfo.meeting_key));
}

// What the account client does when the meeting service refuses a token:
// refresh it at the cloud (which ends the old one) and hand the new one to
// the adapter's public parameters.
struct Renewal {
    static IMTGSignal* adapter;
    static std::string refreshToken;
    static int renewals;
    static bool renew(const char*, char* token, int size)
    {
        Json::Value body;
        body["refresh_token"] = refreshToken;
        Json::Value reply;
        if (localcloud::PostJson("/account/refreshToken", body, reply, 10000) != 200)
            return false;
        const std::string fresh = localcloud::jsonread::Text(localcloud::jsonread::Object(reply, "response"), "accessToken");
        if (fresh.empty() || static_cast<int>(fresh.size()) >= size)
            return false;
        refreshToken = localcloud::jsonread::Text(localcloud::jsonread::Object(reply, "response"), "refreshToken");
        ++renewals;
        MTGPublicParams p;
        std::memset(&p, 0, sizeof(p));
        p.device_type = 3;
        std::strcpy(p.device_id, "dev-host");
        std::snprintf(p.token, sizeof p.token, "%s", fresh.c_str());
        std::strcpy(p.product_code, "meeting");
        p.customer_id = customer;
        adapter->SetPublicParametor(&p, 1);
        std::memcpy(token, fresh.c_str(), fresh.size() + 1);
        return true;
    }
    static int32_t customer;
};
IMTGSignal* Renewal::adapter = nullptr;
std::string Renewal::refreshToken;
int Renewal::renewals = 0;
int32_t Renewal::customer = 0;

TEST_F(AdapterTest, AMeetingStartsAfterTheHostsTokenRanOut)
{
    // The host's session with its refresh token; then its access token runs out.
    const CloudLogin host = SignInForReal("13200000001", "主持人", "pw1234");
    ASSERT_EQ(host.customer, m_host);
    m_tokens[m_host] = host.token;
    m_publicCustomer = 0;
    callAs(m_host);
    auto doc = m_script->get("token", host.token);
    ASSERT_TRUE(doc && doc->isObject());
    (*doc)["expires"] = 1;
    ASSERT_TRUE(m_script->put("token", host.token, *doc));

    Renewal::adapter = m_adapter;
    Renewal::refreshToken = host.refreshToken;
    Renewal::renewals = 0;
    Renewal::customer = static_cast<int32_t>(m_host);
    ASSERT_EQ(MeetingApi_SetTokenRenewer(&Renewal::renew), 0);
    const bool started = startAsHost("888000333");
    MeetingApi_SetTokenRenewer(nullptr);
    EXPECT_TRUE(started);
    EXPECT_EQ(Renewal::renewals, 1);
}

TEST_F(AdapterTest, LookupErrorsAreReported)
{
    struct Case {
        int code;
        int reported;      // 0: no status
        bool ongoing;
        bool companyName;
    } cases[] = {
        {1000, 100001, false, false}, {10004, 10004, false, false}, {100047, 100047, false, false},
        {100054, 0, true, false},     {100002, 0, true, false},     {100045, 100045, false, true},
    };
    for (const auto& c : cases) {
        m_sink.clear();
        Json::Value inj;
        inj["path"] = "/meeting/getMeetingInfo";
        inj["code"] = c.code;
        inj["data"]["ongoing_meeting_id"] = "555";
        inj["data"]["ongoing_meeting_theme"] = "周会";
        inj["data"]["company_name"] = "某公司";
        ASSERT_TRUE(m_script->inject(inj));
        MTGRequestParam r = meetingRequest(m_guest, "dev-guest", "999000111", 0);
        ASSERT_TRUE(m_adapter->RequestMeeting(&r)) << c.code;
        SinkEvent e;
        if (c.ongoing) {
            ASSERT_TRUE(m_sink.waitFor("ongoing", &e)) << c.code;
            EXPECT_EQ(e.text, "555");
            EXPECT_EQ(e.text2, "周会");
        } else {
            ASSERT_TRUE(m_sink.waitForStatus(101, c.reported, 1)) << c.code;
        }
        if (c.companyName) {
            ASSERT_TRUE(m_sink.waitFor("company_name", &e));
            EXPECT_EQ(e.text, "某公司");
            // the name comes before the status
            const auto events = m_sink.events();
            EXPECT_EQ(events.front().name, "company_name");
        }
        EXPECT_EQ(m_sink.count("status"), c.reported ? 1 : 0) << c.code;
        EXPECT_TRUE(km::test::waitUntil([] { return MTGSignalTesting_MeetingState() == 0; }));
        EXPECT_EQ(mtgsignal::Instance()->RequestCount(mtgsignal::REQ_REQUEST_MTG), 0);
    }
}

TEST_F(AdapterTest, InvalidMeetingRequests)
{
    struct Case {
        const char* what;
        void (*spoil)(MTGRequestParam&);
        const char* log;
    } cases[] = {
        {"device type", [](MTGRequestParam& r) { r.device_type = -1; }, "deviceEmpty: 0"},
        {"device id", [](MTGRequestParam& r) { r.device_id.clear(); }, "deviceEmpty: 1"},
        {"meeting id", [](MTGRequestParam& r) { r.meeting_id[0] = 0; }, "meetingidlen: 0"},
        {"token", [](MTGRequestParam& r) { r.token[0] = 0; }, "tokenlen: 0"},
        {"device text", [](MTGRequestParam& r) { r.device_msg[0] = 0; }, "device_msglen: 0"},
    };
    for (const auto& c : cases) {
        m_sink.clear();
        MTGRequestParam r = meetingRequest(m_host, "dev-host", "888000111", 1);
        c.spoil(r);
        EXPECT_FALSE(m_adapter->RequestMeeting(&r)) << c.what;
        EXPECT_TRUE(m_sink.logged("3 Error MTGSignalManage RequestMeeting paramter error")) << c.what;
        EXPECT_TRUE(m_sink.logged(c.log)) << c.what;
        EXPECT_EQ(m_sink.statusCount(101, 100001, 1), 1) << c.what;
    }
    m_sink.clear();
    EXPECT_FALSE(m_adapter->RequestMeeting(nullptr));
    EXPECT_TRUE(m_sink.logged("Error MTGSignalManage RequestMeeting param is null"));
    EXPECT_EQ(m_sink.statusCount(101, 100001, 1), 1);

    // Share-code requests take device types 1 to 9 only.
    for (int type : {0, 10, -1}) {
        m_sink.clear();
        MTGSharedRequestParam s;
        s.device_id = "dev";
        s.device_type = type;
        std::strcpy(s.share_code, "ABC123");
        std::strcpy(s.app_version_code, "1");
        std::strcpy(s.app_version_name, "1");
        std::strcpy(s.device_msg, "pc");
        std::strcpy(s.token, "t");
        EXPECT_FALSE(m_adapter->RequestSharedMeeting(&s)) << type;
        EXPECT_EQ(m_sink.statusCount(101, 100001, 11), 1) << type;
    }
    m_sink.clear();
    EXPECT_FALSE(m_adapter->RequestSharedMeeting(nullptr));
    EXPECT_TRUE(m_sink.logged("Error MTGSignalManage RequestSharedMeeting paramter error"));
    EXPECT_EQ(MTGSignalTesting_MeetingState(), 0);
}

TEST_F(AdapterTest, ShareCodeLookupErrorIsReportedWithoutTheCode)
{
    for (int type : {1, 9}) {
        m_sink.clear();
        MTGSharedRequestParam s;
        callAs(m_guest);
        s.customer_id = static_cast<int32_t>(m_guest);
        s.device_id = "dev-guest";
        s.device_type = type;
        std::strcpy(s.share_code, "NOSUCHCODE77");
        std::strcpy(s.app_version_code, "3040105");
        std::strcpy(s.app_version_name, "3.4.1.5");
        std::strcpy(s.device_msg, "pc");
        std::strcpy(s.token, "t");
        ASSERT_TRUE(m_adapter->RequestSharedMeeting(&s)) << type;
        ASSERT_TRUE(m_sink.waitForStatus(101, 100031, 11)) << type;
        EXPECT_TRUE(noLogContains(m_sink, "NOSUCHCODE77"));
        EXPECT_TRUE(km::test::waitUntil([] { return MTGSignalTesting_MeetingState() == 0; }));
    }
}

TEST_F(AdapterTest, SecondRequestWhilePendingIsRefused)
{
    ASSERT_TRUE(m_script->injectCode("/meeting/getMeetingInfo", 10004, 500));
    MTGRequestParam r = meetingRequest(m_host, "dev-host", "888000111", 1);
    ASSERT_TRUE(m_adapter->RequestMeeting(&r));
    EXPECT_FALSE(m_adapter->RequestMeeting(&r));
    EXPECT_TRUE(m_sink.logged("MTGSignalManage RequestMeeting  is executing"));
    ASSERT_TRUE(m_sink.waitForStatus(101, 10004, 1));
    EXPECT_EQ(m_sink.count("status"), 1);
    // Once the first ended, a new request is accepted.
    EXPECT_TRUE(startAsHost("888000111"));
}

TEST_F(AdapterTest, LeaveWhileTheLookupRunsCancelsTheRequest)
{
    ASSERT_TRUE(m_script->injectCode("/meeting/getMeetingInfo", 0, 400));
    MTGRequestParam r = meetingRequest(m_host, "dev-host", "888000222", 1);
    ASSERT_TRUE(m_adapter->RequestMeeting(&r));
    EXPECT_EQ(m_adapter->LeaveMeetingReq(), -1); // nothing connected yet: Disconnect's answer
    EXPECT_TRUE(m_sink.waitForStatus(100, 0, 0));
    ASSERT_TRUE(m_sink.waitForLog("Error MTGSignalManage request meeting is canceled"));
    EXPECT_EQ(m_sink.count("request_meeting"), 0);
    EXPECT_EQ(MTGSignalTesting_MeetingState(), 0);
}

TEST_F(AdapterTest, PasswordMeetingRefusesAWrongPasswordAndNeverLogsIt)
{
    // The host starts a meeting with a password directly through the web API.
    MeetingInfoReqParams start{};
    start.customer_id = m_host;
    std::strcpy(start.device_id, "dev-other");
    std::strcpy(start.meeting_id, "666000111");
    std::strcpy(start.meeting_password, "pa55word");
    start.join_type = 1;
    MeetingInfo info{};
    ASSERT_EQ(MeetingApi_GetMeetingInfo(&start, &info, nullptr), 0);

    m_sink.joinOnRequest = m_adapter;
    MTGRequestParam wrong = meetingRequest(m_guest, "dev-guest", "666000111", 0);
    std::strcpy(wrong.meeting_password, "wrong-one");
    ASSERT_TRUE(m_adapter->RequestMeeting(&wrong));
    ASSERT_TRUE(m_sink.waitForStatus(101, 100024, 1));

    MTGRequestParam right = meetingRequest(m_guest, "dev-guest", "666000111", 0);
    std::strcpy(right.meeting_password, "pa55word");
    ASSERT_TRUE(m_adapter->RequestMeeting(&right));
    SinkEvent e;
    ASSERT_TRUE(m_sink.waitFor("joined", &e));
    EXPECT_EQ(e.text, "0");
    EXPECT_FALSE(m_adapter->CheckPrivilege(11)); // a viewer may not end the meeting
    EXPECT_TRUE(noLogContains(m_sink, "pa55word"));
    EXPECT_TRUE(noLogContains(m_sink, "wrong-one"));
}

TEST_F(AdapterTest, JoinOnlyWhenConnected)
{
    for (int state : {0, 1, 3, 4}) {
        m_sink.clear();
        mtgsignal::Instance()->SetState(state);
        EXPECT_FALSE(m_adapter->JoinMeetingWithPassword("")) << state;
        EXPECT_EQ(m_sink.statusCount(101, 100006, 2), 1) << state;
        EXPECT_TRUE(m_sink.logged("Error MTGSignalManage JoinMeetingWithPassword state invalid"));
    }
}

TEST_F(AdapterTest, LeaveAnsweredByTheServer)
{
    EXPECT_EQ(m_adapter->LeaveMeetingReq(), -1); // idle: nothing to leave
    EXPECT_EQ(m_sink.count("status"), 0);
    EXPECT_TRUE(m_sink.logged("MTGSignalManage LeaveMeetingReq, is idle"));

    ASSERT_TRUE(startAsHost());
    const long long since = m_script->lastSeq();
    EXPECT_EQ(m_adapter->LeaveMeetingReq(), 0);
    EXPECT_TRUE(m_sink.waitForStatus(100, 0, 0));
    SinkEvent e;
    ASSERT_TRUE(m_sink.waitFor("leave_resp", &e));
    EXPECT_EQ(e.text, "0");
    EXPECT_TRUE(km::test::waitUntil([] { return MTGSignalTesting_MeetingState() == 0; }));
    auto leave = m_script->waitForRequest("signal:leave", since);
    ASSERT_TRUE(leave);
    EXPECT_EQ((*leave)["body"]["global_meeting_id"].asString(), currentGid());
    EXPECT_EQ(m_adapter->LeaveMeetingReq(), -1);
}

TEST_F(AdapterTest, ForcedLeaveSendsLeaveAndDropsTheSocket)
{
    ASSERT_TRUE(startAsHost());
    const long long since = m_script->lastSeq();
    m_adapter->ForceLeaveMeetingReq();
    EXPECT_EQ(MTGSignalTesting_MeetingState(), 0);
    EXPECT_TRUE(m_script->waitForRequest("signal:leave", since));
    EXPECT_TRUE(m_sink.waitForLog("MTGSignalManage LeaveMeetingReq force to leave"));
    EXPECT_EQ(m_sink.statusCount(100, 0, 0), 0);
    EXPECT_EQ(m_sink.count("leave_resp"), 0);
    // The meeting is left for the cloud too.
    EXPECT_TRUE(km::test::waitUntil([&] { return m_script->members(currentGid()).size() == 0; }));
}

TEST_F(AdapterTest, JoinTimeoutLetsTheNextJoinThrough)
{
    Json::Value inj;
    inj["path"] = "signal:join";
    inj["code"] = 100034;
    ASSERT_TRUE(m_script->inject(inj));
    m_sink.joinOnRequest = m_adapter;
    MTGRequestParam r = meetingRequest(m_host, "dev-host", "888000333", 1);
    ASSERT_TRUE(m_adapter->RequestMeeting(&r));
    SinkEvent e;
    ASSERT_TRUE(m_sink.waitFor("joined", &e));
    EXPECT_EQ(e.text, "100034");
    EXPECT_EQ(MTGSignalTesting_MeetingState(), 3); // still joining
    // A discussion-group join is refused while a join is out, unless it timed out.
    auto* m = mtgsignal::Instance();
    EXPECT_EQ(m->RequestCount(mtgsignal::REQ_JOIN_MTG), 1);
    const std::string gid = e.text2;
    EXPECT_TRUE(m_adapter->JoinDiscussGroup("888000333", gid, "room", false, 2, 1, ""));
    ASSERT_TRUE(m_sink.waitFor("joined", &e, 2));
    EXPECT_EQ(e.text, "0");
    m->InsertSignalItem(mtgsignal::REQ_JOIN_MTG, nullptr, {}, {}, "pending");
    EXPECT_FALSE(m_adapter->JoinDiscussGroup("888000333", gid, "room", true, 2, 2, "x"));
    EXPECT_TRUE(m_sink.logged("MTGSignalManage JoinDiscussGroup IsReqExecuting REQ_JOIN_MTG"));
}

TEST_F(AdapterTest, AGroupJoinThatCannotGoOutLeavesNoJoinOutstanding)
{
    // No meeting socket yet: the group join fails at once, and the meeting's
    // own join is not refused afterwards as if that one were still out.
    EXPECT_FALSE(m_adapter->JoinDiscussGroup("g-1", "group-gid-1", "room", true, 1, 2, ""));
    EXPECT_EQ(mtgsignal::Instance()->RequestCount(mtgsignal::REQ_JOIN_MTG), 0);
    EXPECT_TRUE(startAsHost());
    EXPECT_FALSE(m_sink.logged("MTGSignalManage JoinMeetingWithPassword IsReqExecuting REQ_JOIN_MTG"));
}

TEST_F(AdapterTest, DiscussionGroupJoinCarriesCameraAndMicrophone)
{
    ASSERT_TRUE(startAsHost());
    const long long since = m_script->lastSeq();
    EXPECT_TRUE(m_adapter->JoinDiscussGroup("g-1", "group-gid-1", "room", true, 1, 2, ""));
    auto join = m_script->waitForRequest("signal:join", since);
    ASSERT_TRUE(join);
    const Json::Value& body = (*join)["body"];
    EXPECT_EQ(body["join_type"].asInt(), 8);
    EXPECT_EQ(body["camera_state"].asInt(), 1);
    EXPECT_EQ(body["mic_state"].asInt(), 2);
    EXPECT_EQ(body["meeting_id"].asString(), "g-1");
    EXPECT_EQ(body["global_meeting_id"].asString(), "group-gid-1");
    EXPECT_EQ(body["nick_name"].asString(), "主持人");
    EXPECT_EQ(mtgsignal::Instance()->CurrentGid(), "group-gid-1");
}

} // namespace
} // namespace adaptertest
