// Malformed signalling messages: the decoder calls nothing or a callback with
// empty fields, and never throws or crashes.

#include "sigdecoder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A sink that logs the name of each callback in call order and keeps copies of three records for
// the tests to check field by field. Every test hands one to DecodeServerMessage and then compares
// the return value, the log and the copied fields. The names checked here equal the "type" text of
// the message, so a ping message logs "ping".
class Capture final : public IKoSignalingCallback {
public:
    std::vector<std::string> calls;
    SigJoinMeetingResponse join;
    SigCustomerMessageBroadcast message;
    SigLeaveMeetingBroadcast leave;
    bool throwing = false;

    void OnConnected() override { add("connected"); }
    void OnDisconnected(bool) override { add("disconnected"); }
    void OnMessageChannelOpened() override { add("channel_opened"); }
    void OnMessageChannelClosed(bool) override { add("channel_closed"); }
    void OnJoinMeetingResponse(SigJoinMeetingResponse* r) override
    {
        // Copied by value, so the test reads the record after the decoder has returned and does
        // not depend on the pointer passed in.
        join = *r;
        add("join_resp");
    }
    void OnJoinMeetingBroadcast(SigJoinMeetingBroadcast*) override { add("join_bc"); }
    void OnServerNotice(SigNotice*) override { add("notice"); }
    void OnLeaveMeetingResponse(SigResponse*) override { add("leave_resp"); }
    void OnLeaveMeetingBroadcast(SigLeaveMeetingBroadcast* b) override
    {
        leave = *b;
        add("leave_bc");
    }
    void OnMeetingPrivilegeManageResponse(SigResponse*) override { add("meeting_event_resp"); }
    void OnMeetingPrivilegeManageBroadcast(SigMeetingPrivilegeBroadcast*) override { add("meeting_event_bc"); }
    void OnCustomerPrivilegeManageResponse(SigResponse*) override { add("customer_event_resp"); }
    void OnCustomerPrivilegeManageBroadcast(SigCustomerPrivilegeBroadcast*) override { add("customer_event_bc"); }
    void OnCustomerInfoUpdateResponse(SigCustomerInfoUpdateResponse*) override { add("info_update_resp"); }
    void OnCustomerInfoUpdateBroadcast(SigCustomerInfoUpdateBroadcast*) override { add("info_update_bc"); }
    void OnCustomerPrivilegeApply(SigCustomerPrivilegeApply*) override { add("apply"); }
    void OnCustomerPrivilegeApplyResponse(SigCustomerPrivilegeApplyResponse*) override { add("apply_resp"); }
    void OnCustomerPrivilegeApplyBroadcast(SigCustomerPrivilegeApplyBroadcast*) override { add("apply_bc"); }
    void OnCustomerMessageResponse(SigCustomerMessageResponse*) override { add("message_resp"); }
    void OnCustomerMessageBroadcast(SigCustomerMessageBroadcast* b) override
    {
        message = *b;
        add("message_bc");
    }
    void OnDiscussPrivilegeApply(SigDiscussPrivilegeApply*) override { add("discuss_apply"); }
    void OnDiscussPrivilegeApplyResponse(SigResponse*) override { add("discuss_apply_resp"); }
    void OnDiscussPrivilegeApplyBroadcast(SigDiscussPrivilegeApplyBroadcast*) override { add("discuss_apply_bc"); }
    void OnHeartbeatPingRequest() override { add("ping"); }
    void OnHeartbeatPong(SigResponse*) override { add("pong"); }
    void OnServerEvent(SigNotice*, int32_t) override { add("event"); }

private:
    // The name is stored before the throw, so a test with throwing set can still see that the
    // callback was reached.
    void add(const std::string& name)
    {
        calls.push_back(name);
        if (throwing)
            throw std::runtime_error("sink failure");
    }
};

TEST(SigDecoder, MalformedMessagesCallNothingOrAnEmptyRecord)
{
    struct Case {
        const char* name;
        std::string payload;
        // The expected return value. It turns on whether the text parses and the type is known,
        // not on the body: a "join_resp" whose body is the text "oops" still counts as understood
        // and calls its callback.
        bool understood;
        const char* callback; // nullptr: none
    } cases[] = {
        {"empty", "", false, nullptr},
        {"not JSON", "hello", false, nullptr},
        {"array", "[1,2]", false, nullptr},
        {"type not text", R"({"type":5})", false, nullptr},
        {"unknown type", R"({"type":"nope","body":{}})", false, nullptr},
        {"body not an object", R"({"type":"join_resp","body":"oops"})", true, "join_resp"},
        {"no body", R"({"type":"ping"})", true, "ping"},
        {"fields of other types", R"({"type":"leave_bc","body":{"customer_id":[1],"leaveType":{"a":1}}})", true,
         "leave_bc"},
        {"list not an array", R"({"type":"message_bc","body":{"items":{"a":1}}})", true, "message_bc"},
        {"truncated", R"({"type":"join_resp","body":{"participants":[{"role":)", false, nullptr},
        {"nested too deep", std::string(5000, '[') + std::string(5000, ']'), false, nullptr},
    };
    for (const auto& c : cases) {
        // A fresh sink per row, so a size of 1 below means exactly one call for this payload and
        // nothing carried over from the row before.
        Capture sink;
        EXPECT_EQ(kosignaling::DecodeServerMessage(c.payload, sink), c.understood) << c.name;
        if (c.callback) {
            // ASSERT rather than EXPECT, because calls[0] on the next line must exist.
            ASSERT_EQ(sink.calls.size(), 1u) << c.name;
            EXPECT_EQ(sink.calls[0], c.callback) << c.name;
        } else {
            EXPECT_TRUE(sink.calls.empty()) << c.name;
        }
    }
}

TEST(SigDecoder, WrongTypedFieldsAndNumbersOutOfRangeReadAsEmpty)
{
    Capture sink;
    // The adjacent raw literals join into one JSON text. It mixes good fields with wrong-typed
    // ones, to show that a bad field empties only itself and does not discard the message.
    ASSERT_TRUE(kosignaling::DecodeServerMessage(
        R"({"type":"join_resp","body":{"session_id":"12","result_code":0,)"
        R"("participants":[1,"a",{"customer_id":"77","role":"HOST","identity":1e300}],)"
        R"("settings":{"subtitle_languages":[0,"x",1],"creater":"nobody"}}})",
        sink));
    EXPECT_EQ(sink.join.session_id, 12);
    // The number 0 arrives as the text "0": a text field takes a number in its written form.
    EXPECT_EQ(sink.join.result_code, "0");
    // The elements 1 and "a" are not objects, yet each still yields an empty participant, so the
    // third element keeps index 2.
    ASSERT_EQ(sink.join.participants.size(), 3u);
    EXPECT_EQ(sink.join.participants[0].customer.customer_id, 0);
    EXPECT_EQ(sink.join.participants[2].customer.customer_id, 77);
    EXPECT_EQ(sink.join.participants[2].role, "HOST");
    EXPECT_EQ(sink.join.participants[2].identity, 0);
    // A list of numbers behaves differently from the participants: the unusable "x" is dropped, so
    // three elements become two.
    EXPECT_EQ(sink.join.settings.subtitle_languages, (std::vector<int32_t>{0, 1}));
    // "creater" should be an object; given a text it reads as an empty customer with id 0.
    EXPECT_EQ(sink.join.settings.creater.customer_id, 0);

    Capture big;
    ASSERT_TRUE(kosignaling::DecodeServerMessage(
        R"({"type":"message_bc","body":{"timestamp":-1e40,"items":[{"message_body":5,"language":1e30},7]}})", big));
    // -1e40 is whole but far below the 64-bit range, so the result is 0 and not the smallest
    // 64-bit value.
    EXPECT_EQ(big.message.timestamp, 0);
    // The bare 7 still counts as an item, with an empty message_body, as the non-object
    // participants do above.
    ASSERT_EQ(big.message.items.size(), 2u);
    EXPECT_EQ(big.message.items[0].message_body, "5");
    EXPECT_EQ(big.message.items[0].language, 0);
    EXPECT_TRUE(big.message.items[1].message_body.empty());
}

TEST(SigDecoder, ASinkThatThrowsDoesNotEscape)
{
    Capture sink;
    sink.throwing = true;
    // "ping" is a known type, so the false comes from the exception: the decoder catches it and
    // reports the message as not handled.
    EXPECT_FALSE(kosignaling::DecodeServerMessage(R"({"type":"ping"})", sink));
    // One entry shows that the callback was called once and not tried again after the throw.
    EXPECT_EQ(sink.calls.size(), 1u);
}

// Each field reads as the typed reader reads it: whole numbers that fit, ids
// also from decimal texts; anything else is empty, never cut into range.
TEST(SigDecoder, NumbersAreTakenOnlyWhenWholeAndInRange)
{
    // Each row puts one JSON value into three fields of different types. 2147483648 is one above
    // the 32-bit maximum, so customer keeps it, leave becomes 0 and device holds its digits.
    struct Case {
        const char* value;
        int64_t customer; // 64-bit field
        int32_t leave;    // 32-bit field
        const char* device;
    } cases[] = {
        {"7", 7, 7, "7"},
        {"-7", -7, -7, "-7"},
        {"7.0", 7, 7, "7.0"},
        {R"("42")", 42, 42, "42"},
        {"7.5", 0, 0, "7.5"},
        {"1e300", 0, 0, "1.0000000000000001e+300"},
        {"-1e40", 0, 0, "-1e+40"},
        {"2147483648", 2147483648, 0, "2147483648"},
        {"-2147483649", -2147483649, 0, "-2147483649"},
        {"9223372036854775807", INT64_MAX, 0, "9223372036854775807"},
        {"18446744073709551615", 0, 0, "18446744073709551615"},
        {R"("12abc")", 0, 0, "12abc"},
        {R"("99999999999999999999")", 0, 0, "99999999999999999999"},
        {R"("")", 0, 0, ""},
        {"true", 0, 0, ""},
        {"null", 0, 0, ""},
        {"[1]", 0, 0, ""},
        {R"({"a":1})", 0, 0, ""},
    };
    for (const Case& c : cases) {
        Capture sink;
        const std::string v = c.value;
        // The value is pasted in as raw JSON, so the row "42" with its quotes is sent as a text
        // and the row 7 as a number. The message is understood in every row, whatever the value.
        ASSERT_TRUE(kosignaling::DecodeServerMessage(
            R"({"type":"leave_bc","body":{"customer_id":)" + v + R"(,"leaveType":)" + v + R"(,"device_id":)" + v +
                "}}",
            sink))
            << c.value;
        EXPECT_EQ(sink.leave.customer_id, c.customer) << c.value;
        EXPECT_EQ(sink.leave.leaveType, c.leave) << c.value;
        // Texts and numbers reach a text field, even those the number fields turn down, such as
        // 7.5; true, null, arrays and objects leave it empty.
        EXPECT_EQ(sink.leave.device_id, c.device) << c.value;
    }
}

} // namespace
