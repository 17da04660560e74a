// Values of the wrong type from outside: a signalling message or an HTTP
// body from a client, a stored record an earlier version wrote. The cloud
// reads each with its default and answers as it does for the member missing;
// none ends the handler (which would drop the join, or answer 500).

#include "cloudlogin.h"
#include "signalattendee.h"

#include "localcloud/localcloudscript.h"
#include "localcloud/localcloudserver.h"

#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using localcloud::LocalCloudScript;
using localcloud::LocalCloudServer;

namespace {

Json::Value Parsed(const std::string& text)
{
    Json::Value v;
    EXPECT_TRUE(localcloud::ParseJsonText(text, v)) << text;
    return v;
}

// Every kind of value, each the wrong one for some member.
const std::vector<std::string>& WrongValues()
{
    static const std::vector<std::string> values = {
        R"("x")",                  // text for a number or a flag
        R"({"k":1})",              // object for a text
        R"([1,2])",                // array for an object or a text
        R"(null)",                 // null
        R"(1e300)",                // a number no integer holds
        R"(18446744073709551615)", // beyond the 64-bit signed range
        R"(-9223372036854775808)", // beyond the 32-bit range
        R"(true)",                 // a flag for a text
        R"(2.5)",                  // a fraction for an integer
    };
    return values;
}

class WrongTypes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start());
        // Made after the start: it finds this cloud instead of starting one.
        m_scriptHolder = std::make_unique<LocalCloudScript>();
        ASSERT_TRUE(m_scriptHolder->ok());
    }
    km::test::TempHome m_home;
    LocalCloudServer m_server;
    std::unique_ptr<LocalCloudScript> m_scriptHolder;
    LocalCloudScript& script() { return *m_scriptHolder; }
};

// A meeting record with wrong-typed settings is still joined; the settings it
// cannot read go out as their defaults.
TEST_F(WrongTypes, AJoinReadsAStoredMeetingsWrongTypedSettingsAsTheirDefaults)
{
    int n = 0;
    for (const std::string& text : WrongValues()) {
        SCOPED_TRACE("stored value " + text);
        const Json::Value wrong = Parsed(text);
        const std::string number = "7004005" + std::to_string(10 + n);
        const std::string gid = "gm-wrong-" + std::to_string(n);
        SignalAttendee p(m_server.port(), 500 + n, "dev-wrong-" + std::to_string(n), "错值" + std::to_string(n));
        ++n;
        Json::Value meeting;
        meeting["meeting_id"] = number;
        meeting["global_meeting_id"] = gid;
        meeting["running"] = true;
        meeting["host_customer_id"] = static_cast<Json::Int64>(p.customer);
        for (const char* key : {"scope", "all_muted", "theme", "password", "use_speech_recognition",
                                "temp_enter_meeting_mode", "all_share_desktop", "summary_right"})
            meeting[key] = wrong;
        ASSERT_TRUE(script().put("meeting", number, meeting));
        ASSERT_TRUE(script().put("run", gid, Json::Value(number)));

        const size_t from = p.mark();
        Json::Value b;
        b["global_meeting_id"] = gid;
        b["join_type"] = 0;
        b["nick_name"] = p.nick;
        ASSERT_TRUE(p.send("join", b));
        const Json::Value answer = p.waitType("join_resp", from);
        ASSERT_EQ(answer["result_code"].asString(), "0") << localcloud::ToJsonText(answer);
        const Json::Value& settings = answer["settings"];
        EXPECT_EQ(settings["meeting_scope"], Json::Value(0));
        EXPECT_EQ(settings["use_speech_recognition"], Json::Value(0));
        EXPECT_EQ(settings["temp_enter_meeting_mode"], Json::Value(0));
        EXPECT_TRUE(settings["meeting_theme"].isString());
        if (wrong.isObject() || wrong.isArray() || wrong.isNull())
            EXPECT_EQ(settings["meeting_theme"], Json::Value(""));
    }
}

// The same record with the right types: its values go out as stored.
TEST_F(WrongTypes, AJoinPassesOnAStoredMeetingsWellTypedSettings)
{
    SignalAttendee p(m_server.port(), 590, "dev-right", "对值");
    Json::Value meeting;
    meeting["meeting_id"] = "700400590";
    meeting["global_meeting_id"] = "gm-right";
    meeting["running"] = true;
    meeting["host_customer_id"] = static_cast<Json::Int64>(p.customer);
    meeting["scope"] = 2;
    meeting["theme"] = "周会";
    meeting["use_speech_recognition"] = 1;
    meeting["all_muted"] = 1;
    ASSERT_TRUE(script().put("meeting", "700400590", meeting));
    ASSERT_TRUE(script().put("run", "gm-right", Json::Value("700400590")));
    ASSERT_EQ(p.join("gm-right"), "0");
    const size_t from = 0;
    const Json::Value answer = p.waitType("join_resp", from);
    EXPECT_EQ(answer["settings"]["meeting_scope"], Json::Value(2));
    EXPECT_EQ(answer["settings"]["meeting_theme"], Json::Value("周会"));
    EXPECT_EQ(answer["settings"]["use_speech_recognition"], Json::Value(1));
    EXPECT_EQ(answer["settings"]["temp_enter_meeting_mode"], Json::Value(1)); // all muted
}

// A join whose own members are of the wrong type is answered, and the
// attendee's record carries the defaults.
TEST_F(WrongTypes, AJoinWithWrongTypedMembersIsAnsweredWithTheirDefaults)
{
    int n = 0;
    for (const std::string& text : WrongValues()) {
        SCOPED_TRACE("join member value " + text);
        const Json::Value wrong = Parsed(text);
        const std::string number = "7004006" + std::to_string(10 + n);
        const std::string gid = "gm-wrong-join-" + std::to_string(n);
        SignalAttendee p(m_server.port(), 600 + n, "dev-wj-" + std::to_string(n), "错入" + std::to_string(n));
        ++n;
        Json::Value meeting;
        meeting["meeting_id"] = number;
        meeting["global_meeting_id"] = gid;
        meeting["running"] = true;
        meeting["host_customer_id"] = static_cast<Json::Int64>(p.customer);
        ASSERT_TRUE(script().put("meeting", number, meeting));
        ASSERT_TRUE(script().put("run", gid, Json::Value(number)));

        const size_t from = p.mark();
        Json::Value b;
        b["global_meeting_id"] = gid;
        b["join_type"] = wrong;
        for (const char* key : {"mic_state", "camera_state", "call_type", "nick_name", "avatar_url", "open_id"})
            b[key] = wrong;
        ASSERT_TRUE(p.send("join", b));
        const Json::Value answer = p.waitType("join_resp", from);
        ASSERT_EQ(answer["result_code"].asString(), "0") << localcloud::ToJsonText(answer);
        const Json::Value* self = nullptr;
        for (const Json::Value& m : answer["participants"])
            if (m["customer_id"].asInt64() == p.customer)
                self = &m;
        ASSERT_NE(self, nullptr) << localcloud::ToJsonText(answer);
        EXPECT_EQ((*self)["mic_state"], Json::Value(0));
        EXPECT_EQ((*self)["camera_state"], Json::Value(0));
        EXPECT_TRUE((*self)["userName"].isString());
    }
}

struct HttpCase {
    const char* op;
    const char* body; // with WRONG standing for each wrong value in turn
};

std::string WithWrong(std::string body, const std::string& wrong)
{
    for (size_t at = body.find("WRONG"); at != std::string::npos; at = body.find("WRONG", at + wrong.size()))
        body.replace(at, 5, wrong);
    return body;
}

// Meeting calls whose body members are of the wrong type get the cloud's own
// answer (200 and a code), not the 500 of a reader that threw.
TEST_F(WrongTypes, MeetingCallsWithWrongTypedMembersAreAnswered)
{
    const CloudLogin login = SignInForReal(TestPhone(650), "错体");
    ASSERT_TRUE(login.ok());
    const HttpCase cases[] = {
        {"addAppointment", R"({"theme":WRONG,"meeting_password":WRONG,"is_mute":WRONG,"start_time":1900000000000,
                              "end_time":1900003600000,"recurrence":WRONG,"extra_text":WRONG})"},
        {"modifyNickname", R"({"nickname":WRONG})"},
        {"getAppointInfoByUnicode", R"({"code":WRONG})"},
        {"relateAttendList", R"({"relate_id":WRONG})"},
        {"getHistory", R"({"start":WRONG})"},
        {"downloadNotes", R"({"id":WRONG})"},
        {"getShortUrl", R"({"long_url":WRONG})"},
        {"getMeetingInfo", R"({"meeting_id":WRONG,"join_type":WRONG,"meeting_password":WRONG})"},
    };
    for (const HttpCase& c : cases)
        for (const std::string& wrong : WrongValues()) {
            const std::string text = WithWrong(c.body, wrong);
            SCOPED_TRACE(std::string(c.op) + " " + text);
            Json::Value reply;
            EXPECT_EQ(MeetingCall(login, c.op, Parsed(text), reply), 200) << localcloud::ToJsonText(reply);
            EXPECT_TRUE(reply["code"].isInt()) << localcloud::ToJsonText(reply);
        }
}

// A stored meeting whose scope and company are of the wrong type is looked
// up as one open to all; its starter gets in.
TEST_F(WrongTypes, AMeetingLookupReadsAStoredRecordsWrongTypedScopeAsOpen)
{
    int n = 0;
    for (const std::string& text : WrongValues()) {
        SCOPED_TRACE("stored value " + text);
        // A starter of its own each time: one account runs one meeting.
        const CloudLogin login = SignInForReal(TestPhone(660 + n), "错存" + std::to_string(n));
        ASSERT_TRUE(login.ok());
        const std::string number = "7004007" + std::to_string(10 + n++);
        const CloudMeeting started = StartMeetingForReal(login, number);
        ASSERT_EQ(started.code, 0);
        std::optional<Json::Value> doc = script().get("meeting", number);
        ASSERT_TRUE(doc && doc->isObject());
        (*doc)["scope"] = Parsed(text);
        (*doc)["company_id"] = Parsed(text);
        ASSERT_TRUE(script().put("meeting", number, *doc));
        Json::Value body;
        body["meeting_id"] = number;
        body["join_type"] = 0;
        Json::Value reply;
        ASSERT_EQ(MeetingCall(login, "getMeetingInfo", body, reply), 200) << localcloud::ToJsonText(reply);
        EXPECT_EQ(reply["code"], Json::Value(0)) << localcloud::ToJsonText(reply);
    }
}

} // namespace
