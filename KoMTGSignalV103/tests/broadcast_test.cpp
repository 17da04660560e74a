// Meeting (01xxxx) and participant (02xxxx) broadcasts, join and leave
// broadcasts, reduced and passed on; drop rules; role tracking.

#include "adapter_fixture.h"

#include "mtgsignalmanage.h"

#include "wire/cloudhttp.h"
#include "testsupport/fakeclock.h"

namespace adaptertest {
namespace {

// Starts each test as host in a running meeting of the local cloud and offers two senders for
// scripted broadcasts. Both return only after the adapter has dealt with the event, so a test can
// check state, counts and logs directly after the call.
class BroadcastTest : public AdapterTest {
protected:
    void SetUp() override
    {
        AdapterTest::SetUp();
        ASSERT_TRUE(startAsHost());
        // Kept for the broadcasts of the tests: the handlers drop an event whose meeting id
        // differs from the current one.
        gid = currentGid();
        ASSERT_FALSE(gid.empty());
        // The cloud's meeting clock follows every join; handled before the
        // test's own broadcasts, its last line is not taken for theirs.
        ASSERT_TRUE(m_sink.waitFor("meeting_clock"));
        ASSERT_TRUE(m_sink.waitForLog("OnMeetingPrivilegeManageBroadcast end"));
    }
    // A meeting event from `sender`; returns when the adapter has handled it.
    void meetingEvent(const std::string& code, const std::string& params, long long sender, const std::string& meeting)
    {
        Json::Value b;
        b["request_id"] = "bc";
        b["global_meeting_id"] = meeting;
        b["customer_id"] = static_cast<Json::Int64>(sender);
        // The device follows the sender, so an event from m_host looks like the local
        // participant's own and one from another id like somebody else's.
        b["device_id"] = sender == m_host ? "dev-host" : "dev-other";
        b["device_type"] = 3;
        b["meeting_event"] = code;
        // Sent as a plain string inside the body, not as nested JSON, which is why tests can pass
        // broken JSON or free text here.
        b["meeting_event_param"] = params;
        // Remembers where the log stood, so that the same closing line from an earlier event does
        // not end the wait: with 40 lines logged so far, the search starts at index 40. It has to
        // be read before the broadcast goes out.
        const size_t before = m_sink.logs().size();
        ASSERT_EQ(m_script->broadcast(gid, m_host, "meeting_event_bc", b), 1);
        // Only this handler's last line counts: the heartbeat's own "no need
        // to execute" can come between and says nothing of the broadcast.
        ASSERT_TRUE(km::test::waitUntil([&] {
            // One copy per poll, so the size and the lines looked at belong together while other
            // threads go on logging.
            const auto logs = m_sink.logs();
            for (size_t i = before; i < logs.size(); ++i)
                if (logs[i].find("OnMeetingPrivilegeManageBroadcast end") != std::string::npos ||
                    logs[i].find("OnMeetingPrivilegeManageBroadcast,  no need to execute") != std::string::npos ||
                    logs[i].find("OnMeetingPrivilegeManageBroadcast new theme is empty") != std::string::npos)
                    return true;
            return false;
        }));
    }
    // Sends a participant event and waits for the sink, not for a log line. It therefore suits
    // only events that are passed on; a dropped one would let the wait run out and fail the test.
    void customerEvent(const std::string& code, long long sender, long long target, const std::string& targetDevice)
    {
        Json::Value b;
        b["request_id"] = "lead";
        b["global_meeting_id"] = gid;
        b["customer_id"] = static_cast<Json::Int64>(sender);
        b["device_id"] = "dev-x";
        b["device_type"] = 3;
        b["customer_event"] = code;
        b["customer_event_param"] = "{}";
        b["target_customer_id"] = static_cast<Json::Int64>(target);
        b["target_device_id"] = targetDevice;
        b["target_device_type"] = 3;
        // The sink's counts grow over the whole test, so the wait asks for one more than were seen
        // before this event.
        const int seen = m_sink.count("customer_event_bc");
        ASSERT_EQ(m_script->broadcast(gid, m_host, "customer_event_bc", b), 1);
        ASSERT_TRUE(m_sink.waitFor("customer_event_bc", nullptr, seen + 1));
    }
    std::string gid;
};

// A parameter the adapter understands is reduced to the one value the sink needs; one it can't use
// arrives unchanged as text.
TEST_F(BroadcastTest, MeetingEventParametersAreReduced)
{
    // left_time is read on its own: 010302 without time_limit passes the raw text as event
    // parameter and still yields "12". The two out-of-range limits, 1e300 and -1e19, lie outside
    // the signed 64-bit range of about plus or minus 9.22e18, so the raw text is kept for them
    // too. 010700 has no reduction and passes through.
    struct Case {
        const char* code;
        const char* params;
        const char* eventParam;
        const char* leftTime;
    } cases[] = {
        {"010102", "{\"meeting_theme\":\"新的主题\"}", "新的主题", ""},
        {"010102", "{\"meeting_theme\":\"a\\\"b\"}", "a\"b", ""},
        {"010302", "{\"time_limit\":40,\"left_time\":12}", "40", "12"},
        {"010302", "{\"left_time\":12}", "{\"left_time\":12}", "12"},
        {"010303", "{\"time_limit\":30}", "30", ""},
        // Beyond any 64-bit integer: as if there were no number.
        {"010303", "{\"time_limit\":1e300}", "{\"time_limit\":1e300}", ""},
        {"010302", "{\"time_limit\":-1e19,\"left_time\":12}", "{\"time_limit\":-1e19,\"left_time\":12}", "12"},
        {"010303", "not json at all", "not json at all", ""},
        {"011100", "{\"language\":1}", "1", ""},
        {"010700", "{\"allow_cancel_mute\":1}", "{\"allow_cancel_mute\":1}", ""},
    };
    for (const auto& c : cases) {
        const int seen = m_sink.count("meeting_event_bc");
        meetingEvent(c.code, c.params, m_guest, gid);
        ASSERT_TRUE(m_sink.waitFor("meeting_event_bc", nullptr, seen + 1)) << c.code << c.params;
        // Refers to the sink's record of the last event, so it is read before the next case is
        // sent.
        const auto& bc = m_sink.lastMeetingBc;
        EXPECT_EQ(bc.event_code, c.code);
        EXPECT_EQ(bc.event_param, c.eventParam) << c.code << c.params;
        EXPECT_EQ(bc.left_time, c.leftTime) << c.code << c.params;
        // The id travels as a 64-bit number and reaches the sink as int32_t, hence the cast on the
        // expected side.
        EXPECT_EQ(bc.customer.customer_id, static_cast<int32_t>(m_guest));
    }
    // None of the codes in the table ends the meeting, so the state is still the 4 that joining
    // gave.
    EXPECT_EQ(MTGSignalTesting_MeetingState(), 4);
}

// Goes through four reasons to drop an event: foreign meeting id, empty theme, unreadable theme
// and the local participant's own meeting end. One count at the end is enough, since meetingEvent
// returns only after each has been handled.
TEST_F(BroadcastTest, DroppedBroadcasts)
{
    const int before = m_sink.count("meeting_event_bc");
    meetingEvent("010700", "{}", m_guest, "another-meeting");
    EXPECT_TRUE(m_sink.logged("MTGSignalManage OnMeetingPrivilegeManageBroadcast,  no need to execute"));
    meetingEvent("010102", "{\"meeting_theme\":\"\"}", m_guest, gid);
    EXPECT_TRUE(m_sink.logged("3 MTGSignalManage OnMeetingPrivilegeManageBroadcast new theme is empty"));
    meetingEvent("010102", "{broken", m_guest, gid);
    // The meeting end caused by the local participant reaches no sink.
    meetingEvent("010301", "{\"end_type\":2}", m_host, gid);
    EXPECT_EQ(m_sink.count("meeting_event_bc"), before);
    // The local participant's own end event also leaves the state alone; compare
    // MeetingEndedBySomebodyElse, where the same code and parameter from the guest bring it to 0.
    EXPECT_EQ(MTGSignalTesting_MeetingState(), 4);
}

// The sender decides: sent by the guest, 010301 is passed on with its end_type reduced to "2" and
// the meeting state falls to 0.
TEST_F(BroadcastTest, MeetingEndedBySomebodyElse)
{
    meetingEvent("010301", "{\"end_type\":2}", m_guest, gid);
    SinkEvent e;
    ASSERT_TRUE(m_sink.waitFor("meeting_event_bc", &e));
    EXPECT_EQ(e.text, "010301");
    EXPECT_EQ(e.text2, "2");
    EXPECT_EQ(MTGSignalTesting_MeetingState(), 0);
    // Exactly one report, so ending the meeting does not produce a second event for the sink.
    EXPECT_EQ(m_sink.count("meeting_event_bc"), 1);
}

// An address in a 011001 event is used only if it leads to the host the adapter already signals
// with. The refused ones go through the whole handler, the finer comparisons call the check
// directly, and the last step shows that a good address does open the channel.
TEST_F(BroadcastTest, MessageChannelAddressMustPointAtTheSignallingHost)
{
    // Covers a foreign host, a foreign host with a port, a scheme that is not a WebSocket one, and
    // an empty text. In the fourth address the part before the @ is user information and the real
    // host follows it, so a check that only compares the beginning would be misled.
    struct Case {
        const char* url;
        bool accepted;
    } cases[] = {
        {"wss://evil.example.com/channel", false},
        {"ws://evil.example.com:1/channel", false},
        {"http://127.0.0.1/channel", false},
        {"wss://127.0.0.1@evil.example.com/x", false},
        {"", false},
    };
    for (const auto& c : cases) {
        Json::Value p;
        p["message_url"] = c.url;
        meetingEvent("011001", p.toStyledString(), m_guest, gid);
        EXPECT_TRUE(m_sink.logged("refused message channel address")) << c.url;
        EXPECT_EQ(m_sink.count("channel_opened"), 0) << c.url;
    }
    auto* m = mtgsignal::Instance();
    const std::string own = m->ServiceUrl();
    const std::string host = own.substr(0, own.find('/', 6));
    EXPECT_TRUE(m->IsAcceptableChannelUrl(host + "/channel"));
    // substr(2) takes off the "ws", so this is the same host and port under the secure scheme. It
    // relies on the local service URL starting with "ws:".
    EXPECT_TRUE(m->IsAcceptableChannelUrl("wss" + host.substr(2) + "/channel"));
    EXPECT_FALSE(m->IsAcceptableChannelUrl("ws://other.host/channel"));
    // This host begins with the text of the loopback address and has one more digit, so a plain
    // prefix comparison with that address would accept it.
    EXPECT_FALSE(m->IsAcceptableChannelUrl("wss://127.0.0.10/channel"));

    // The server's own channel address opens the channel.
    Json::Value p;
    p["message_url"] = host + "/channel";
    meetingEvent("011001", localcloud::ToJsonText(p), m_guest, gid);
    // Waited for separately, because the handler's last log line does not say that the channel is
    // open yet.
    EXPECT_TRUE(m_sink.waitFor("channel_opened"));
}

// Follows the local role through host, viewer, administrator and removal. The privilege checks
// show that it matters: 11 is granted to the host but not to a viewer or administrator, while 19
// is granted to an administrator.
TEST_F(BroadcastTest, RoleFollowsParticipantEvents)
{
    EXPECT_TRUE(m_adapter->CheckPrivilege(11));
    // Somebody else became host: the local host is demoted.
    customerEvent("020100", m_guest, m_guest, "dev-guest");
    // The event is aimed at the guest, yet it changes the local role, so a 020100 must be examined
    // even when its target is someone else.
    EXPECT_EQ(mtgsignal::Instance()->RoleText(), "VIEWER");
    EXPECT_EQ(mtgsignal::Instance()->identity.load(), 1);
    EXPECT_FALSE(m_adapter->CheckPrivilege(11));
    // Made administrator: hand-raise entries go.
    mtgsignal::Instance()->InsertSignalItem(104, nullptr, {}, {}, "hand");
    customerEvent("020101", m_guest, m_host, "dev-host");
    EXPECT_EQ(mtgsignal::Instance()->RoleText(), "ADMIN");
    // The entry was put in by hand with no request behind it, so no answer from the cloud can have
    // removed it; the role change did.
    EXPECT_EQ(mtgsignal::Instance()->RequestCount(104), 0);
    EXPECT_TRUE(m_adapter->CheckPrivilege(19));
    EXPECT_FALSE(m_adapter->CheckPrivilege(11));
    // Another device of the same customer is not the local participant.
    customerEvent("020100", m_guest, m_host, "dev-elsewhere");
    // Customer id and device id must both match before an event counts as aimed at the local
    // participant. With the id alone, the role would have gone back to host here.
    EXPECT_EQ(mtgsignal::Instance()->RoleText(), "ADMIN");
    SinkEvent e;
    // Third participant event of this test. Although it left the local role alone, it is still
    // passed on to the sink.
    ASSERT_TRUE(m_sink.waitFor("customer_event_bc", &e, 3));
    EXPECT_EQ(e.a, static_cast<int>(m_host));
    EXPECT_EQ(e.text, "020100");
    EXPECT_EQ(m_sink.lastCustomerBc.request_id, "lead");
    // Removed from the meeting.
    customerEvent("020500", m_guest, m_host, "dev-host");
    // Being the target of 020500 ends the meeting locally, with the same state 0 as a meeting end.
    EXPECT_EQ(MTGSignalTesting_MeetingState(), 0);
}

// The flag and the request entry follow different rules: a stopped share clears the flag whoever
// the target is, but the entry of kind 102 goes only when the event is aimed at the local
// participant.
TEST_F(BroadcastTest, ShareStoppedClearsTheShareFlag)
{
    // Flag and entry are set directly, so the test needs no real share and no answer can change
    // them in between.
    mtgsignal::Instance()->shareFlag = true;
    mtgsignal::Instance()->InsertSignalItem(102, nullptr, {}, {}, "s");
    customerEvent("020401", m_guest, m_guest, "dev-guest");
    EXPECT_FALSE(mtgsignal::Instance()->shareFlag.load());
    EXPECT_EQ(mtgsignal::Instance()->RequestCount(102), 1); // not aimed at us
    customerEvent("020402", m_guest, m_host, "dev-host");
    // 020402 carries the local customer and device id, so this time the entry goes.
    EXPECT_EQ(mtgsignal::Instance()->RequestCount(102), 0);
}

// Checks both directions of participant traffic and that a leave from a foreign meeting stops at
// the adapter.
TEST_F(BroadcastTest, JoinAndLeaveBroadcastsArePassedOn)
{
    Json::Value join;
    join["global_meeting_id"] = gid;
    // A join nests the person's data under "participant", while the leave broadcast below has them
    // at the top level.
    join["participant"]["customer_id"] = static_cast<Json::Int64>(m_guest);
    join["participant"]["device_id"] = "dev-guest";
    join["participant"]["role"] = "ADMIN";
    join["participant"]["userName"] = "来宾";
    ASSERT_EQ(m_script->broadcast(gid, m_host, "join_bc", join), 1);
    SinkEvent e;
    ASSERT_TRUE(m_sink.waitFor("join_bc", &e));
    EXPECT_EQ(e.a, 2);
    EXPECT_EQ(e.b, static_cast<int>(m_guest));
    EXPECT_EQ(e.text, "来宾");

    Json::Value left;
    left["global_meeting_id"] = gid;
    left["customer_id"] = static_cast<Json::Int64>(m_guest);
    left["device_id"] = "dev-guest";
    left["leaveType"] = 1;
    ASSERT_EQ(m_script->broadcast(gid, m_host, "leave_bc", left), 1);
    ASSERT_TRUE(m_sink.waitFor("left_bc", &e));
    EXPECT_EQ(e.a, static_cast<int>(m_guest));
    EXPECT_EQ(e.b, 1);
    EXPECT_EQ(e.text, "dev-guest");

    // Only the meeting id of the accepted message is changed, so nothing else can be the reason
    // for the drop.
    left["global_meeting_id"] = "elsewhere";
    ASSERT_EQ(m_script->broadcast(gid, m_host, "leave_bc", left), 1);
    // Waits for the drop to be logged before counting. An immediate count would be 1 as well if
    // the handler had not run yet, and would prove nothing.
    ASSERT_TRUE(m_sink.waitForLog("MTGSignalManage OnLeaveMeetingBroadcast,  no need to execute"));
    EXPECT_EQ(m_sink.count("left_bc"), 1);
}

// Uses the broadcast script to deliver answers whose id was never issued. Each one claims success,
// yet without a matching entry it must reach neither the sink nor the meeting state.
TEST_F(BroadcastTest, AnswersWithoutARequestAreIgnored)
{
    Json::Value r;
    r["request_id"] = "never-sent";
    r["result_code"] = "0";
    r["global_meeting_id"] = gid;
    ASSERT_EQ(m_script->broadcast(gid, m_host, "join_resp", r), 1);
    ASSERT_TRUE(m_sink.waitForLog("no request for join meeting"));
    ASSERT_EQ(m_script->broadcast(gid, m_host, "meeting_event_resp", r), 1);
    ASSERT_TRUE(m_sink.waitForLog("MTGSignalManage OnMeetingPrivilegeManageResponse has responsed"));
    ASSERT_EQ(m_script->broadcast(gid, m_host, "customer_event_resp", r), 1);
    ASSERT_TRUE(m_sink.waitForLog("MTGSignalManage OnCustomerPrivilegeManageResponse not found:never-sent"));
    // The single "joined" comes from the join in SetUp; the stray join answer adds none.
    EXPECT_EQ(m_sink.count("joined"), 1);
    EXPECT_EQ(m_sink.count("meeting_event_resp"), 0);
    EXPECT_EQ(m_sink.count("customer_event_resp"), 0);
    EXPECT_EQ(MTGSignalTesting_MeetingState(), 4);
}

// Entries are inserted directly and answered by script, so the test alone decides which request an
// id belongs to and with which result it is answered.
TEST_F(BroadcastTest, AnswersMatchTheirRequests)
{
    auto* m = mtgsignal::Instance();
    // A meeting-event answer that times out keeps its entry; the end-meeting
    // answer disconnects whatever the result.
    m->InsertSignalItem(mtgsignal::REQ_MTG_PMANAGE, nullptr, "010700", "{}", "m1");
    Json::Value r;
    r["request_id"] = "m1";
    // 100034 is the time-out result; the entry m1 is still counted after it.
    r["result_code"] = "100034";
    r["global_meeting_id"] = gid;
    ASSERT_EQ(m_script->broadcast(gid, m_host, "meeting_event_resp", r), 1);
    SinkEvent e;
    ASSERT_TRUE(m_sink.waitFor("meeting_event_resp", &e));
    // The answer carries no event code, so this one can only come from the stored entry.
    EXPECT_EQ(e.text2, "010700");
    EXPECT_EQ(m->RequestCount(mtgsignal::REQ_MTG_PMANAGE), 1);

    CCustomerInfo target;
    target.customer_id = 4242;
    // Two entries of one kind: the answer names only c2, but success clears both c1 and c2.
    m->InsertSignalItem(mtgsignal::REQ_CUST_PMANAGE_INVITE, nullptr, "020600", {}, "c1", &target);
    m->InsertSignalItem(mtgsignal::REQ_CUST_PMANAGE_INVITE, nullptr, "020600", {}, "c2", &target);
    r["request_id"] = "c2";
    r["result_code"] = "0";
    ASSERT_EQ(m_script->broadcast(gid, m_host, "customer_event_resp", r), 1);
    ASSERT_TRUE(m_sink.waitFor("customer_event_resp", &e));
    // Taken from the entry's stored target, since the answer has no target field.
    EXPECT_EQ(e.a, 4242);
    EXPECT_EQ(m->RequestCount(mtgsignal::REQ_CUST_PMANAGE_INVITE), 0); // the whole kind goes

    m->InsertSignalItem(mtgsignal::REQ_MTG_PMANAGE, nullptr, "010300", {}, "end");
    r["request_id"] = "end";
    r["result_code"] = "100034";
    ASSERT_EQ(m_script->broadcast(gid, m_host, "meeting_event_resp", r), 1);
    // Asks for the second answer, as the one for m1 is already counted. With the same time-out
    // result, this one does disconnect, because the stored code is 010300.
    ASSERT_TRUE(m_sink.waitFor("meeting_event_resp", &e, 2));
    EXPECT_EQ(e.text2, "010300");
    EXPECT_EQ(MTGSignalTesting_MeetingState(), 0);
}

TEST_F(BroadcastTest, JoinErrorOfTheMainMeetingDisconnects)
{
    // A re-join that the server refuses: with no re-join pending the state resets.
    auto* m = mtgsignal::Instance();
    // State and entry are set by hand to look like a join in progress; the answer below finds the
    // entry through "j9".
    m->SetState(3);
    m->InsertSignalItem(mtgsignal::REQ_JOIN_MTG, nullptr, {}, {}, "j9");
    Json::Value r;
    r["request_id"] = "j9";
    r["result_code"] = "100047";
    r["global_meeting_id"] = gid;
    ASSERT_EQ(m_script->broadcast(gid, m_host, "join_resp", r), 1);
    // The result code goes out as text and comes back in the status report as a number.
    ASSERT_TRUE(m_sink.waitForStatus(101, 100047, 20));
    // The state resets right after the report, on the library's thread.
    EXPECT_TRUE(km::test::waitUntil([] { return MTGSignalTesting_MeetingState() == 0; }));
    EXPECT_EQ(m->RequestCount(mtgsignal::REQ_REQUEST_MTG), 0);
}

} // namespace
} // namespace adaptertest
