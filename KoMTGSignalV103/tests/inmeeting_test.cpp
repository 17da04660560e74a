// In-meeting requests and the answers and broadcasts of attendee updates,
// applications and messages, through the local cloud.

#include "adapter_fixture.h"

#include "mtgsignalmanage.h"

#include "testsupport/fakeclock.h"

namespace adaptertest {
namespace {

using mtgsignal::Instance;

// Starts each test as host of a running meeting. Most tests take the script's sequence number
// before a call and then ask for the request sent after it, so that traffic from the join or an
// earlier case is not mistaken for the one under test.
class InMeetingTest : public AdapterTest {
protected:
    void SetUp() override
    {
        AdapterTest::SetUp();
        ASSERT_TRUE(startAsHost());
        gid = currentGid();
    }
    // The body of the next signalling request of `type` after `since`.
    Json::Value sent(const std::string& type, long long since)
    {
        auto r = m_script->waitForRequest("signal:" + type, since);
        // If no request arrives, the result is a null value; its fields read as empty or 0, so the
        // caller's comparisons fail and the test goes on.
        return r ? (*r)["body"] : Json::Value();
    }
    CCustomerInfo guestTarget()
    {
        CCustomerInfo t;
        t.customer_id = static_cast<int32_t>(m_guest);
        t.device_id = "dev-guest";
        t.device_type = 3;
        return t;
    }
    // Searches the whole log so far. The offending line is added to the failure, and the return
    // value lets the calling line report it too. An empty text would be found in any line, so
    // callers must pass a real one.
    bool noLogContains(const std::string& secret)
    {
        for (const auto& line : m_sink.logs())
            if (line.find(secret) != std::string::npos) {
                ADD_FAILURE() << "in log: " << line;
                return false;
            }
        return true;
    }
    std::string gid;
};

// Callers pass bare texts, and the adapter builds the JSON parameter that the server expects. The
// test compares what actually reached the local cloud.
TEST_F(InMeetingTest, ParameterTextsAreRewrittenAsJson)
{
    // The quote in pa"ss must be escaped, or the JSON would end early. "1" and "3" become numbers,
    // "0to1" is split at "to" into 0 and 1, 011801 drops its text altogether, and codes such as
    // 010700 and 020200 pass theirs unchanged.
    struct Case {
        int op; // 0 meeting event, 1 participant event, 2 attendee update
        const char* code;
        const char* params;
        const char* sentParam;
    } cases[] = {
        {0, "010100", "pa\"ss", "{\"password\":\"pa\\\"ss\"}"},
        {0, "010901", "1", "{\"remove_audio_mute\":1}"},
        {0, "011801", "anything", ""},
        {0, "011800", "", ""},
        {0, "010700", "{\"k\":1}", "{\"k\":1}"},
        {1, "020600", "新名字", "{\"meeting_nick_name\":\"新名字\"}"},
        {1, "020100", "3", "{\"retrieve\":3}"},
        {1, "020200", "x", "x"},
        {2, "030100", "我", "{\"meeting_nick_name\":\"我\"}"},
        {2, "030401", "0to1", "{\"source_language\":0,\"target_language\":1}"},
    };
    // Both tables are indexed by op, so their order must stay that of the numbers in Case.
    static const char* kTypes[] = {"meeting_event", "customer_event", "info_update"};
    static const char* kParamKeys[] = {"meeting_event_param", "customer_event_param", "customer_info_event_param"};
    for (const auto& c : cases) {
        // Has to be read before the request is made, otherwise sent() could miss it or wait for
        // another.
        const long long since = m_script->lastSeq();
        int32_t r = -1;
        if (c.op == 0) {
            MTGEventReq req{"", c.code, c.params};
            r = m_adapter->MeetingPrivilegeManage(&req, nullptr);
        } else if (c.op == 1) {
            MTGEventReq req{"", c.code, c.params};
            CCustomerInfo t = guestTarget();
            r = m_adapter->CustomerPrivilegeManage(&req, &t);
        } else {
            MTGInfoUpdateReq req{"", c.code, c.params, {}};
            r = m_adapter->CustomerInfoUpdate(&req);
        }
        EXPECT_EQ(r, 0) << c.code;
        const Json::Value body = sent(kTypes[c.op], since);
        EXPECT_EQ(body[kParamKeys[c.op]].asString(), c.sentParam) << c.code;
        EXPECT_EQ(body["session_id"].asInt(), Instance()->sessionId.load()) << c.code;
        EXPECT_EQ(body["customer_id"].asInt64(), m_host) << c.code;
        if (c.op == 1) {
            EXPECT_EQ(body["target_customer_id"].asInt64(), m_guest);
            EXPECT_EQ(body["target_device_id"].asString(), "dev-guest");
        }
    }
    // The password could show up as typed or in its escaped JSON form, so both spellings are
    // looked for.
    EXPECT_TRUE(noLogContains("pa\"ss"));
    EXPECT_TRUE(noLogContains("pa\\\"ss"));
}

TEST_F(InMeetingTest, NumbersThatAreNotNumbersAreRefused)
{
    // Nothing, no digits, a number with a trailing letter, and 99999999999, which is beyond the
    // 2147483647 of a 32-bit integer. Each has to be refused instead of being sent as 0 or a
    // cut-off value.
    for (const char* params : {"", "one", "1x", "99999999999"}) {
        MTGEventReq req{"", "010901", params};
        EXPECT_EQ(m_adapter->MeetingPrivilegeManage(&req, nullptr), -1) << params;
    }
    // The separator must be "to"; a dash gives no language pair.
    MTGInfoUpdateReq sub{"", "030401", "0-1", {}};
    EXPECT_EQ(m_adapter->CustomerInfoUpdate(&sub), -1);
    // A refused request leaves no entry, which could otherwise block a later correct one.
    EXPECT_EQ(Instance()->RequestCount(mtgsignal::REQ_MTG_PMANAGE), 0);
    EXPECT_EQ(Instance()->RequestCount(100), 0);
}

// The local side leaves without waiting for the server, so a second end request is refused
// straight away.
TEST_F(InMeetingTest, EndingTheMeetingLeavesAtOnce)
{
    MTGEventReq end{"", "010300", ""};
    EXPECT_EQ(m_adapter->MeetingPrivilegeManage(&end, nullptr), 0);
    const int state = MTGSignalTesting_MeetingState();
    // Both are right, depending on timing: 5 while the answer is still on its way, 0 if it has
    // already been handled.
    EXPECT_TRUE(state == 5 || state == 0) << state;
    EXPECT_EQ(m_adapter->MeetingPrivilegeManage(&end, nullptr), -1);
    SinkEvent e;
    ASSERT_TRUE(m_sink.waitFor("meeting_event_resp", &e));
    EXPECT_EQ(e.text2, "010300");
    EXPECT_TRUE(km::test::waitUntil([] { return MTGSignalTesting_MeetingState() == 0; }));
}

TEST_F(InMeetingTest, RequestsOutsideAMeetingAreRefused)
{
    // Only the local state is changed; the server still has the host in the meeting. The refusals
    // below therefore come from the adapter itself.
    Instance()->SetState(2);
    MTGEventReq ev{"id", "010700", ""};
    MTGEventReq apply{"", "040400", ""};
    MTGEventReq discuss{"", "050101", ""};
    MTGInfoUpdateReq upd{"", "030901", "", {}};
    RespParam reply{"000000", ""};
    MTGMessageReq msg{"m1", 1, {}};
    CCustomerInfo t = guestTarget();
    const long long since = m_script->lastSeq();
    EXPECT_EQ(m_adapter->MeetingPrivilegeManage(&ev, nullptr), -1);
    EXPECT_EQ(m_adapter->CustomerPrivilegeManage(&ev, &t), -1);
    EXPECT_EQ(m_adapter->CustomerInfoUpdate(&upd), -1);
    EXPECT_EQ(m_adapter->CustomerPrivilegeApply(&apply), -1);
    EXPECT_EQ(m_adapter->DiscussPrivilegeApply(&discuss), -1);
    EXPECT_EQ(m_adapter->CustPrivilegeReply(&reply, "rid"), -1);
    EXPECT_EQ(m_adapter->SendCustomerMessage(&msg), -1);
    // Null requests.
    EXPECT_EQ(m_adapter->MeetingPrivilegeManage(nullptr, nullptr), -1);
    EXPECT_EQ(m_adapter->CustomerPrivilegeManage(&ev, nullptr), -1);
    EXPECT_EQ(m_adapter->CustomerInfoUpdate(nullptr), -1);
    EXPECT_EQ(m_adapter->CustPrivilegeReply(nullptr, "x"), -1);
    EXPECT_EQ(m_adapter->SendCustomerMessage(nullptr), -1);
    // The discussion-group meeting data may be asked for in any state.
    MTGInfoUpdateReq groupData{"", "032800", "{}", {}};
    EXPECT_EQ(m_adapter->CustomerInfoUpdate(&groupData), 0);
    ASSERT_TRUE(m_sink.waitFor("info_update_resp"));
    // The one accepted request has been answered by now, so it is in the script's list, and any
    // refused request that had gone out would be listed beside it.
    const auto requests = m_script->requests("signal:", since);
    ASSERT_EQ(requests.size(), 1u); // nothing of the refused ones went out
    EXPECT_EQ(requests[0]["body"]["customer_info_event"].asString(), "032800");
}

// The raise keeps an entry of kind 104 for as long as the hand is up, and that entry blocks a
// second raise. A time-out is the exception: the entry stays but may be replaced.
TEST_F(InMeetingTest, HandRaiseIsExclusiveUntilItTimesOut)
{
    // Makes the first answer a time-out; the second raise is answered normally with 0.
    ASSERT_TRUE(m_script->injectCode("signal:info_update", 100034));
    MTGInfoUpdateReq up{"", "030901", "", {}};
    EXPECT_EQ(m_adapter->CustomerInfoUpdate(&up), 0);
    SinkEvent e;
    ASSERT_TRUE(m_sink.waitFor("info_update_resp", &e));
    // The sink joins result code, event code and parameter with bars; the parameter is empty here.
    EXPECT_EQ(e.text, "100034|030901|");
    EXPECT_EQ(Instance()->RequestCount(104), 1); // a time-out keeps the entry

    EXPECT_EQ(m_adapter->CustomerInfoUpdate(&up), 0); // the mark lets it through
    ASSERT_TRUE(m_sink.waitFor("info_update_resp", &e, 2));
    EXPECT_EQ(e.text, "0|030901|");
    // Still 1 and not 2: the repeated raise took the place of the timed-out one.
    EXPECT_EQ(Instance()->RequestCount(104), 1); // the hand stays up
    // After the successful answer the entry no longer counts as timed out, so a further raise is
    // refused.
    EXPECT_EQ(m_adapter->CustomerInfoUpdate(&up), -1);
    EXPECT_TRUE(m_sink.logged("MTGSignalManage CustomerInfoUpdate USER_INFO_UPDATE_HANDS_UP is executing"));

    // Lowering the hand clears the raise.
    MTGInfoUpdateReq down{"", "030900", "", {}};
    EXPECT_EQ(m_adapter->CustomerInfoUpdate(&down), 0);
    // Checked before the answer is awaited: the raise entry is expected to be gone once the call
    // returns. The lowering's own entry, kind 105, is checked after its answer.
    EXPECT_EQ(Instance()->RequestCount(104), 0);
    ASSERT_TRUE(m_sink.waitFor("info_update_resp", &e, 3));
    EXPECT_EQ(Instance()->RequestCount(105), 0);
}

TEST_F(InMeetingTest, MicrophoneUpdatesWithinThreeHundredMillisecondsAreRefused)
{
    // With the manual clock the limit can be tested to the millisecond: refused at 299, accepted
    // at 300.
    MTGSignalTesting_UseManualClock(true);
    // Time-out answers leave the entries in place. A successful answer could remove the first
    // entry before the second call, which would then not be held back at 299.
    ASSERT_TRUE(m_script->injectCode("signal:info_update", 100034, 0, 3)); // answers keep the entries
    MTGInfoUpdateReq mic{"", "031101", "{}", {}};
    EXPECT_EQ(m_adapter->CustomerInfoUpdate(&mic), 0);
    MTGSignalTesting_AdvanceClock(299);
    EXPECT_EQ(m_adapter->CustomerInfoUpdate(&mic), -1);
    MTGSignalTesting_AdvanceClock(1);
    EXPECT_EQ(m_adapter->CustomerInfoUpdate(&mic), 0);
}

// The share code reaches the application through the callback but must stay out of the log.
TEST_F(InMeetingTest, ShareCodeIsForwardedButNotLogged)
{
    MTGInfoUpdateReq code{"", "030800", "{}", {}};
    EXPECT_EQ(m_adapter->CustomerInfoUpdate(&code), 0);
    SinkEvent e;
    ASSERT_TRUE(m_sink.waitFor("info_update_resp", &e));
    EXPECT_EQ(e.text, "0|030800|{}");
    // Has to be fatal: with an empty code the log search below would match any line and say
    // nothing about the code.
    ASSERT_EQ(e.text2.size(), 10u); // the local cloud's share codes
    EXPECT_EQ(Instance()->RequestCount(106), 0);
    EXPECT_TRUE(noLogContains(e.text2));
}

// The flag follows the answers to the local share requests, 030501 setting it and 030500 clearing
// it, and it decides whether a focus event may be sent.
TEST_F(InMeetingTest, ShareAnswersSetTheShareFlag)
{
    MTGInfoUpdateReq open{"", "030501", "{}", {}};
    EXPECT_EQ(m_adapter->CustomerInfoUpdate(&open), 0);
    ASSERT_TRUE(m_sink.waitFor("info_update_resp"));
    EXPECT_TRUE(Instance()->shareFlag.load());
    // A focus event while sharing is not sent and leaves no entry.
    MTGEventReq focus{"", "020701", ""};
    CCustomerInfo t = guestTarget();
    EXPECT_EQ(m_adapter->CustomerPrivilegeManage(&focus, &t), -1);
    EXPECT_EQ(Instance()->RequestCount(mtgsignal::REQ_CUST_PMANAGE), 0);
    MTGInfoUpdateReq close{"", "030500", "{}", {}};
    EXPECT_EQ(m_adapter->CustomerInfoUpdate(&close), 0);
    ASSERT_TRUE(m_sink.waitFor("info_update_resp", nullptr, 2));
    EXPECT_FALSE(Instance()->shareFlag.load());
    // The very request that was refused above now goes through, so only the flag stood in its way.
    EXPECT_EQ(m_adapter->CustomerPrivilegeManage(&focus, &t), 0);
}

// Some participant events need an id from the caller, under which the entry is stored and later
// found. An empty id is refused and not replaced by a generated one.
TEST_F(InMeetingTest, TargetedRequestsUseTheCallersId)
{
    CCustomerInfo t = guestTarget();
    MTGEventReq noId{"", "020900", ""};
    EXPECT_EQ(m_adapter->CustomerPrivilegeManage(&noId, &t), -1);
    MTGEventReq noIdMic{"", "020201", ""};
    // Both a missing id and a wrong state would give -1. The logged text tells them apart and
    // shows that the id is tested first.
    Instance()->SetState(2);
    EXPECT_EQ(m_adapter->CustomerPrivilegeManage(&noIdMic, &t), -1); // refused before the state test
    EXPECT_TRUE(m_sink.logged("MTGSignalManage CustomerPrivilegeManage param is invalid"));
    Instance()->SetState(4);
    MTGEventReq invite{"caller-7", "020900", ""};
    EXPECT_EQ(m_adapter->CustomerPrivilegeManage(&invite, &t), 0);
    // Looks the entry up by kind and caller's id; it also has to carry the target, since that is
    // what a later answer is matched with.
    auto item = Instance()->HasExecutedResp(mtgsignal::REQ_CUST_PMANAGE_INVITE, "caller-7");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->target.customer_id, static_cast<int32_t>(m_guest));
    // The camera event goes under a kind of its own, so its entry is not found or cleared together
    // with the invitations.
    MTGEventReq camera{"caller-8", "020301", ""};
    EXPECT_EQ(m_adapter->CustomerPrivilegeManage(&camera, &t), 0);
    EXPECT_TRUE(Instance()->HasExecutedResp(mtgsignal::REQ_CUST_PMANAGE_CAMERA, "caller-8"));
}

// Unknown codes are refused even inside a meeting. Known applications go out, and replies accept
// just two result codes.
TEST_F(InMeetingTest, ApplicationsAndReplies)
{
    MTGEventReq unknown{"", "040100", ""};
    EXPECT_EQ(m_adapter->CustomerPrivilegeApply(&unknown), -1);
    EXPECT_TRUE(m_sink.logged("MTGSignalManage CustomerPrivilegeApply unknown event_code:040100"));
    MTGEventReq unknownGroup{"", "050200", ""};
    EXPECT_EQ(m_adapter->DiscussPrivilegeApply(&unknownGroup), -1);

    // Alone in the meeting as host, nobody can answer: the refusal comes back
    // and the entry goes whatever the result.
    MTGEventReq speak{"", "040400", "{}"};
    EXPECT_EQ(m_adapter->CustomerPrivilegeApply(&speak), 0);
    SinkEvent e;
    ASSERT_TRUE(m_sink.waitFor("apply_resp", &e));
    EXPECT_EQ(e.text, "100050");
    EXPECT_EQ(e.text2, "040400");
    EXPECT_EQ(Instance()->RequestCount(62), 0);
    EXPECT_TRUE(m_sink.logged("RESULT_REPLY_REFUSE"));

    MTGEventReq help{"group-req-1", "050101", "{}"};
    const long long since = m_script->lastSeq();
    EXPECT_EQ(m_adapter->DiscussPrivilegeApply(&help), 0);
    // The caller's id travels as req_uuid, which lets the outcome be matched to this application
    // later.
    EXPECT_EQ(sent("discuss_apply", since)["req_uuid"].asString(), "group-req-1");

    // Replies: only agree or refuse.
    RespParam bad{"000001", ""};
    // "000001" is neither of the two accepted codes, so the reply is refused, reported by status
    // 101 and leaves no entry.
    EXPECT_EQ(m_adapter->CustPrivilegeReply(&bad, "r-1"), -1);
    EXPECT_TRUE(m_sink.waitForStatus(101, 100001, 10));
    EXPECT_EQ(Instance()->RequestCount(mtgsignal::REQ_PRIVILEGE_REPLY), 0);
    RespParam agree{"000000", ""};
    const long long before = m_script->lastSeq();
    EXPECT_EQ(m_adapter->CustPrivilegeReply(&agree, "r-1"), 0);
    const Json::Value body = sent("reply", before);
    // The reply came with an empty detail; the adapter fills in "OK" for an agreement.
    EXPECT_EQ(body["result_detail"].asString(), "OK");
    EXPECT_EQ(body["request_id"].asString(), "r-1");
    EXPECT_EQ(m_adapter->CustPrivilegeReply(&agree, "r-1"), -1); // same id within 300 ms
}

// Message bodies are private: the log may say that an item was sent, but not what it contained.
TEST_F(InMeetingTest, MessagesCarryTheirIdAndNeverLogTheirBodies)
{
    MTGMessageReq msg;
    msg.message_id = "msg-42";
    msg.timestamp = 1700000000;
    msg.items = {{0, 0, "e4bda0e5a5bd"}, {1, 1, "68656c6c6f"}, {0, 1, "secretcaption"}};
    EXPECT_EQ(m_adapter->SendCustomerMessage(&msg), 0);
    SinkEvent e;
    ASSERT_TRUE(m_sink.waitFor("message_resp", &e));
    EXPECT_EQ(e.text, "0");
    EXPECT_EQ(e.text2, "msg-42");
    // The sink hears the answer before the entry goes.
    EXPECT_TRUE(km::test::waitUntil([] { return Instance()->RequestCount(mtgsignal::REQ_CUST_MESSAGE) == 0; }));
    // Counts the lines by adding each comparison as 0 or 1. Three items must give three lines,
    // which proves that the logging took place and that the body searches below are not passing on
    // an empty log.
    int bodyLines = 0;
    for (const auto& l : m_sink.logs())
        bodyLines += l.find("SendCustomerMessage msginfo.message_body:") != std::string::npos;
    EXPECT_EQ(bodyLines, 3);
    EXPECT_TRUE(noLogContains("secretcaption"));
    EXPECT_TRUE(noLogContains("68656c6c6f"));

    Json::Value bc;
    bc["global_meeting_id"] = gid;
    bc["customer_id"] = static_cast<Json::Int64>(m_guest);
    bc["message_id"] = "m-9";
    Json::Value item;
    // 7 differs from the message type 1, so the expected text "0:1:6869;" shows which number was
    // passed on.
    item["language"] = 7;
    item["message_type"] = 1;
    item["message_body"] = "6869";
    bc["items"].append(item);
    ASSERT_EQ(m_script->broadcast(gid, m_host, "message_bc", bc), 1);
    ASSERT_TRUE(m_sink.waitFor("message_bc", &e));
    EXPECT_EQ(e.a, 1);
    EXPECT_EQ(e.text, "m-9");
    EXPECT_EQ(e.text2, "0:1:6869;"); // first number 0, the second copied
}

// Shows which parts of an attendee update reach the sink for each code, and what the update does
// to the share flag.
TEST_F(InMeetingTest, AttendeeUpdateBroadcasts)
{
    // A master is reported only if its device is given too; the id 77 alone yields -1. The flag
    // carries over from row to row, so their order matters: 030501 sets it even with an unreadable
    // parameter, 030500 clears it, 030701 sets it again and 031101 finds it on.
    struct Case {
        const char* code;
        const char* params;
        int shareEntries;
        int master; // -1 none
        bool shareFlag;
    } cases[] = {
        {"030501", "{\"master_customer_id\":77,\"master_device_id\":\"d77\",\"master_device_type\":3}", 0, 77, true},
        {"030501", "{\"master_customer_id\":77}", 0, -1, true},
        {"030501", "not json", 0, -1, true},
        {"030500", "{}", 0, -1, false},
        {"030701", "{}", 2, -1, true},
        {"030721", "{}", 2, -1, true},
        {"031101", "{}", 0, -1, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        Json::Value bc;
        bc["global_meeting_id"] = gid;
        bc["customer_id"] = static_cast<Json::Int64>(m_guest);
        bc["customer_info_event"] = c.code;
        bc["customer_info_event_param"] = c.params;
        // Two share entries go out with each case, yet only 030701 and 030721 expect 2; for the
        // other codes the list is left out.
        for (int i = 0; i < 2; ++i) {
            Json::Value entry;
            entry["text"] = "t";
            entry["customer_id"] = 5 + i;
            bc["share_list"].append(entry);
        }
        ASSERT_EQ(m_script->broadcast(gid, m_host, "info_update_bc", bc), 1);
        SinkEvent e;
        // Counts up with the rows, so each wait is for this row's event and not an earlier one.
        ASSERT_TRUE(m_sink.waitFor("info_update_bc", &e, ++n)) << c.code;
        EXPECT_EQ(e.a, c.master) << c.code << c.params;
        EXPECT_EQ(e.b, c.shareEntries) << c.code;
        EXPECT_EQ(e.c, static_cast<int>(m_guest));
        EXPECT_EQ(Instance()->shareFlag.load(), c.shareFlag) << c.code;
    }
}

// Neither answer may reach the sink as an update response: one has no request behind it, the other
// names a foreign meeting and is reported through the status callback instead.
TEST_F(InMeetingTest, UpdateAnswersWithoutRequestOrForAnotherMeeting)
{
    Json::Value r;
    r["request_id"] = "nobody";
    r["result_code"] = "0";
    r["global_meeting_id"] = gid;
    ASSERT_EQ(m_script->broadcast(gid, m_host, "info_update_resp", r), 1);
    ASSERT_TRUE(m_sink.waitForLog("3 MTGSignalManage OnCustomerInfoUpdateResponse not request"));
    r["global_meeting_id"] = "other";
    r["result_code"] = "100047";
    ASSERT_EQ(m_script->broadcast(gid, m_host, "info_update_resp", r), 1);
    ASSERT_TRUE(m_sink.waitForStatus(101, 100047, 22));
    // Both earlier waits have shown that the answers were handled, so a count of 0 here means
    // dropped and not merely late.
    EXPECT_EQ(m_sink.count("info_update_resp"), 0);

    // A discussion-group outcome is forwarded whatever its meeting id.
    Json::Value g;
    // Differs from the current meeting id on purpose: a group has an id of its own, and the
    // outcome is matched through req_uuid.
    g["global_meeting_id"] = "some-group";
    g["req_uuid"] = "u-1";
    g["discuss_event"] = "050001";
    ASSERT_EQ(m_script->broadcast(gid, m_host, "discuss_apply_bc", g), 1);
    SinkEvent e;
    ASSERT_TRUE(m_sink.waitFor("apply_bc", &e));
    EXPECT_EQ(e.a, -1);
    EXPECT_EQ(e.text, "050001");
    EXPECT_EQ(e.text2, "u-1");
}

} // namespace
} // namespace adaptertest
