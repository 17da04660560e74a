// Request table, time-out marks, meeting state and log redaction, on an
// adapter object of its own (no libraries needed).

#include "adapter_fixture.h"

#include "broadcastinput.h"
#include "mtgsignalmanage.h"

#include <algorithm>

namespace adaptertest {
namespace {

using mtgsignal::MTGSignalManage;

// Each test gets a fresh manager with an empty table, no marks and state 0, apart from the shared
// instance the other adapter tests use. The sink is declared before the manager and so destroyed
// after it, which keeps the callback pointer valid for the manager's whole life.
class RequestTableTest : public ::testing::Test {
protected:
    void SetUp() override { m.SetCallback(&sink); }
    RecordingSink sink;
    MTGSignalManage m;
};


// With code, parameters and id all empty, IsReqExecuting asks only whether anything of the kind is
// booked. On an empty table it must return before writing any further line.
TEST_F(RequestTableTest, PendingTestOnAnEmptyTableLogsOnlyTheBeginLine)
{
    EXPECT_FALSE(m.IsReqExecuting(107, {}, {}, {}, 0));
    const auto logs = sink.logs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0], "1 MTGSignalManage IsReqExecuting begin");
}

TEST_F(RequestTableTest, DuplicateWindowIsThreeHundredMilliseconds)
{
    // Times are unsigned, so t0 is large enough for t0 - 299 to stay positive. That row gives 9701
    // against an entry of 10000: the distance is 299 and counts as a duplicate, where a plain
    // unsigned subtraction would wrap to a huge age.
    const uint64_t t0 = 10000;
    m.InsertSignalItem(107, &t0, "030710", "{\"a\":1}", "r1");
    struct Case {
        const char* code;
        const char* params;
        const char* id;
        uint64_t now;
        bool pending;
    } cases[] = {
        {"030710", "{\"a\":1}", "", t0 + 299, true},  // duplicate within the window
        {"030710", "{\"a\":1}", "", t0 + 300, false}, // window passed
        {"030710", "{\"a\":1}", "", t0 - 299, true},  // absolute difference
        {"030710", "{\"a\":1}", "", 0, true},         // now 0: any age
        {"030710", "{\"a\":2}", "", 0, false},        // other parameters
        {"030711", "{\"a\":1}", "", 0, false},        // other code
        {"", "", "r1", t0 + 299, true},               // same id within the window
        {"", "", "r1", t0 + 300, false},
        {"", "", "r2", t0, false},
        {"", "", "", 0, true}, // pending test
    };
    // All rows run against the one entry booked above, so a check must not remove or refresh what
    // it finds.
    for (const auto& c : cases)
        EXPECT_EQ(m.IsReqExecuting(107, c.code, c.params, c.id, c.now), c.pending)
            << c.code << " " << c.params << " " << c.id << " " << c.now;
    // The entry belongs to kind 107; the same question about 108 finds nothing.
    EXPECT_FALSE(m.IsReqExecuting(108, {}, {}, {}, 0));
}

// An entry booked without an id is given its time as decimal text, so time 4242 is found and
// deleted as "4242". Callers that book this way need the time to delete their own entry.
TEST_F(RequestTableTest, EmptyRequestIdBecomesTheEntryTimeAndDeletesByIt)
{
    const uint64_t t = 4242;
    m.InsertSignalItem(9, &t, {}, {}, {});
    auto item = m.HasExecutedResp(9, "4242");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->time, 4242);
    EXPECT_TRUE(m.DeleteSignalItem(9, "4242"));
    EXPECT_EQ(m.RequestCount(9), 0);
    EXPECT_FALSE(m.EraseSignalKind(9)); // the emptied kind went with its last entry
}

TEST_F(RequestTableTest, DeleteRules)
{
    m.InsertSignalItem(55, nullptr, "020100", {}, "a");
    m.InsertSignalItem(55, nullptr, "020100", {}, "b");
    // The kind exists but the id does not: false without a warning. The warning further down is
    // for a kind with no entries at all.
    EXPECT_FALSE(m.DeleteSignalItem(55, "zz")); // unknown id: silent false
    EXPECT_TRUE(m.DeleteSignalItem(55, "a"));
    EXPECT_EQ(m.RequestCount(55), 1);
    // Cleared so that the warning looked for next can come only from the delete on kind 56.
    sink.clear();
    EXPECT_FALSE(m.DeleteSignalItem(56, "a"));
    EXPECT_TRUE(sink.logged("2 Warning MTGSignalManage DeleteSignalItem not found"));
    m.InsertSignalItem(55, nullptr, {}, {}, "c");
    // An empty id drops the whole kind. Both "b" and "c" are booked at this point, and the count
    // of 0 afterwards shows that neither is left.
    EXPECT_TRUE(m.DeleteSignalItem(55, {}));
    EXPECT_TRUE(sink.logged("3 MTGSignalManage DeleteSignalItem requestid.empty() signal_items_map.erase(type)"));
    EXPECT_EQ(m.RequestCount(55), 0);
}

// FindSignalItem searches a range of kinds, lowest kind first, whatever the order of booking: 105
// is booked before 102, yet 102 is found first. An id narrows the search to the entry that carries
// it.
TEST_F(RequestTableTest, LookupsReturnCopiesInKindOrder)
{
    CCustomerInfo target;
    target.customer_id = 77;
    target.device_id = "dev-77";
    target.device_type = 3;
    m.InsertSignalItem(105, nullptr, "030401", {}, "x", &target);
    m.InsertSignalItem(102, nullptr, "030500", {}, "y");
    auto first = m.FindSignalItem(100, 111, {});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->request_id, "y"); // kind 102 before 105
    auto byId = m.FindSignalItem(100, 111, "x");
    ASSERT_TRUE(byId);
    EXPECT_EQ(byId->target.customer_id, 77);
    EXPECT_EQ(byId->target.device_id, "dev-77");
    // Entry "x" is of kind 105, just below this range, so the id alone does not find it.
    EXPECT_FALSE(m.FindSignalItem(106, 111, "x"));
    EXPECT_TRUE(m.HasExecutedResp(105, {})); // empty id matches the first entry
}

// A time-out mark is kept apart from the entries. IsTimeoutRequest answers whether a mark fits
// and, when it does, uses it up together with the entry it stands for, so asking is not free of
// side effects.
TEST_F(RequestTableTest, TimeoutMarks)
{
    // Empty texts: every entry of the kind and its marks go.
    m.InsertSignalItem(102, nullptr, {}, {}, "a");
    m.InsertSignalItem(102, nullptr, {}, {}, "b");
    EXPECT_FALSE(m.IsTimeoutRequest(102, {}, {})); // no mark: nothing changes
    EXPECT_EQ(m.RequestCount(102), 2);
    m.InsertTimeoutSignalItem(102, {}, {});
    EXPECT_TRUE(m.IsTimeoutRequest(102, {}, {}));
    EXPECT_EQ(m.RequestCount(102), 0);
    // The mark was used up by the call before, so the same question now gets false.
    EXPECT_FALSE(m.IsTimeoutRequest(102, {}, {}));

    // With texts: the matching entry and mark go; a mark without an entry stays.
    m.InsertSignalItem(106, nullptr, "030800", "p", "c");
    m.InsertSignalItem(106, nullptr, "030800", "q", "d");
    m.InsertTimeoutSignalItem(106, "030800", "p");
    // Both entries share the code 030800 and differ in parameters only; the count of 1 afterwards
    // shows that "q" was left alone.
    EXPECT_TRUE(m.IsTimeoutRequest(106, "030800", "p"));
    EXPECT_EQ(m.RequestCount(106), 1);
    EXPECT_FALSE(m.IsTimeoutRequest(106, "030800", "p"));

    m.InsertTimeoutSignalItem(107, "030700", "z");
    EXPECT_TRUE(m.IsTimeoutRequest(107, "030700", "z"));
    EXPECT_TRUE(m.IsTimeoutRequest(107, "030700", "z")); // kept: no entry to drop
}

TEST_F(RequestTableTest, ClearInMeetingRequestsKeepsRequestsAndMarkers)
{
    // The same id is booked under every kind without a clash, since ids are told apart per kind.
    // Kinds 52, 58, 64, 100, 111 and 150 must go; 50, 51, 151, 153 and 154 must outlive the
    // clearing.
    for (int k : {50, 51, 52, 58, 64, 100, 111, 150, 151, 153, 154})
        m.InsertSignalItem(k, nullptr, {}, {}, "id");
    m.ClearInMeetingRequests();
    for (int k : {50, 51, 151, 153, 154})
        EXPECT_EQ(m.RequestCount(k), 1) << k;
    for (int k : {52, 58, 64, 100, 111, 150})
        EXPECT_EQ(m.RequestCount(k), 0) << k;
}

// ResetRequests empties the table and returns the state to 0 but leaves the marks. The mark set
// before the reset therefore still applies to entry "k", which is booked after it.
TEST_F(RequestTableTest, ResetClearsTableAndStateButKeepsMarks)
{
    m.SetState(4);
    m.InsertSignalItem(52, nullptr, {}, {}, "j");
    m.InsertTimeoutSignalItem(52, {}, {});
    m.ResetRequests();
    EXPECT_EQ(m.State(), 0);
    EXPECT_EQ(m.RequestCount(52), 0);
    m.InsertSignalItem(52, nullptr, {}, {}, "k");
    EXPECT_TRUE(m.IsTimeoutRequest(52, {}, {}));
}

// IsLeaving is the wider test: it holds in state 0 as well as in state 5, while IsLeavingState
// holds in state 5 only. Code that must know whether a leave is really under way needs the second.
TEST_F(RequestTableTest, StateTests)
{
    struct Case {
        int state;
        bool idle, leaving, leavingState, requesting;
    } cases[] = {
        {0, true, true, false, false},  {1, false, false, false, true}, {4, false, false, false, false},
        {5, false, true, true, false},  {7, false, false, false, false},
    };
    for (const auto& c : cases) {
        m.SetState(c.state);
        EXPECT_EQ(m.IsIdle(), c.idle) << c.state;
        EXPECT_EQ(m.IsLeaving(), c.leaving) << c.state;
        EXPECT_EQ(m.IsLeavingState(), c.leavingState) << c.state;
        EXPECT_EQ(m.IsRequesting(), c.requesting) << c.state;
    }
    m.SetState(4);
    // Once stopped, the manager reads as idle and leaving although the state was 4 just before,
    // but not as being in the leaving state.
    m.Stop();
    EXPECT_TRUE(m.IsIdle());
    EXPECT_TRUE(m.IsLeaving());
    EXPECT_FALSE(m.IsLeavingState());
}

// ExchangeStateIf returns the state it found, whether or not it changed it, so a caller learns of
// success by looking for the result in its own list. The second call finds 5, which is not listed,
// and leaves it.
TEST_F(RequestTableTest, StateExchangeOnlyFromListedStates)
{
    m.SetState(4);
    EXPECT_EQ(m.ExchangeStateIf({4}, 5), 4);
    EXPECT_EQ(m.State(), 5);
    EXPECT_EQ(m.ExchangeStateIf({4}, 7), 5);
    EXPECT_EQ(m.State(), 5);
}

TEST_F(RequestTableTest, DuplicateLogMasksPasswords)
{
    // One password contains an escaped quote, the other sits in a nested object under a different
    // key.
    const std::string params = "{\"password\":\"s3cr\\\"et\",\"x\":{\"meeting_pwd\":\"abc\"}}";
    m.InsertSignalItem(54, nullptr, "010100", params, "r");
    // The duplicate found here is what gets the parameters logged; time 0 lets the entry match at
    // any age.
    EXPECT_TRUE(m.IsReqExecuting(54, "010100", params, {}, 0));
    for (const auto& line : sink.logs()) {
        EXPECT_EQ(line.find("s3cr"), std::string::npos) << line;
        EXPECT_EQ(line.find("abc"), std::string::npos) << line;
    }
    // Proves that the parameters were logged in masked form; without it the loop above would also
    // pass if no such line had been written.
    EXPECT_TRUE(sink.logged("\"password\":\"***\"")) << ::testing::PrintToString(sink.logs());
}

TEST(Redaction, Table)
{
    struct Case {
        const char* code;
        const char* params;
        const char* secret; // must not survive; null = output equals input
    } cases[] = {
        {"010100", "{\"password\":\"123456\"}", "123456"},
        {"010100", "not json 123456", "123456"},
        {"030800", "{\"share_code\":\"K9Q\"}", "K9Q"},
        // A key given twice: both values go, and the masking ends.
        {"030501", "{\"share_code\":\"K1\",\"share_code\":\"K2\"}", "K1"},
        {"030501", "{\"share_code\":\"K1\",\"share_code\":\"K2\"}", "K2"},
        {"030501", "{\"x\":{\"pwd\":1234,\"a\":0,\"pwd\":5678}}", "5678"},
        {"030501", "{\"Password\":\"P1\",\"password\":\"P2\",\"password\":\"P3\"}", "P3"},
        {"010700", "{\"allow_cancel_mute\":1}", nullptr},
        {"010700", "plain", nullptr},
        {"010102", "", nullptr},
    };
    // For text that is not JSON the event code decides: under 010100 the digits must vanish, under
    // 010700 the text stays as it is. Values given as numbers are masked like strings, and other
    // keys leave the output equal to the input.
    for (const auto& c : cases) {
        const std::string out = mtgsignal::RedactedParams(c.code, c.params);
        if (c.secret)
            EXPECT_EQ(out.find(c.secret), std::string::npos) << out;
        else
            EXPECT_EQ(out, c.params);
    }
}

// The table has 23 entries, so 0 to 22 are valid. Both loops expect false, the first because the
// index is refused, the second because no meeting has supplied any rights.
TEST_F(RequestTableTest, PrivilegeIndexOutsideTheTableIsRefused)
{
    for (int index : {-1, 23, 1000, -100000})
        EXPECT_FALSE(m.CheckPrivilege(index)) << index;
    for (int index = 0; index < 23; ++index)
        EXPECT_FALSE(m.CheckPrivilege(index)) << index; // no meeting data yet
}

// Broadcast parameters that are not what their event expects change nothing
// they should not and crash nothing.
TEST_F(RequestTableTest, MalformedBroadcastParameters)
{
    // The length 9 is given by hand because the text contains a zero byte, at which the plain
    // constructor would stop. The 4096 braces test deep nesting, and 1e308 is a valid number far
    // beyond any integer type.
    const std::string bodies[] = {
        "", "{", "}", ":", "{\"", "[]", "null", "{\"end_type\":\"x\"}", "{\"time_limit\":1e308}",
        "{\"message_url\":5}", "{\"message_url\":\"wss://\"}", "{\"master_customer_id\":[]}",
        std::string(4096, '{'), std::string("{\"a\":\"\0\"}", 9), "\xff\xfe{}",
    };
    // The first byte of an input is the selector and the rest is the body, which makes 80 times
    // 15, or 1200 inputs. The loop has no expectation of its own: it passes by coming to its end.
    for (uint8_t selector = 0; selector < 80; ++selector)
        for (const auto& body : bodies) {
            std::string input(1, static_cast<char>(selector));
            input += body;
            adaptertest::FeedBroadcast(m, reinterpret_cast<const uint8_t*>(input.data()), input.size());
        }
    // A meeting end from somebody else resets; nothing else may.
    m.SetState(4);
    // The state is set again above because the loop may have reset it. An empty theme must be
    // logged and ignored, with the state still 4.
    const std::string themeOnly = std::string(1, static_cast<char>(7 * 4)) + "{\"meeting_theme\":\"\"}";
    adaptertest::FeedBroadcast(m, reinterpret_cast<const uint8_t*>(themeOnly.data()), themeOnly.size());
    EXPECT_EQ(m.State(), 4);
    EXPECT_TRUE(sink.logged("new theme is empty"));
}

} // namespace
} // namespace adaptertest
