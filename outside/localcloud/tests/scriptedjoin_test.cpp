// A scripted successful join is a real join: the attendee is in the meeting
// (the next joiner sees it), and the answer carries the script's members on
// top of its own, an object such as "settings" merged member by member.

#include "signalattendee.h"

#include "localcloud/localcloudscript.h"
#include "localcloud/localcloudserver.h"
#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

const char* const kGid = "gm-scripted";
const char* const kNumber = "700100300";

class ScriptedJoinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start());
        m_script = std::make_unique<localcloud::LocalCloudScript>();
        Json::Value meeting;
        meeting["meeting_id"] = kNumber;
        meeting["global_meeting_id"] = kGid;
        meeting["running"] = true;
        meeting["theme"] = "周会";
        meeting["host_customer_id"] = 11;
        ASSERT_TRUE(m_script->put("meeting", kNumber, meeting));
        ASSERT_TRUE(m_script->put("run", kGid, Json::Value(kNumber)));
    }

    km::test::TempHome m_home;
    localcloud::LocalCloudServer m_server;
    std::unique_ptr<localcloud::LocalCloudScript> m_script;
};

Json::Value JoinAnswer(SignalAttendee& a)
{
    const size_t from = a.mark();
    Json::Value b;
    b["global_meeting_id"] = kGid;
    b["join_type"] = 0;
    b["nick_name"] = a.nick;
    EXPECT_TRUE(a.send("join", b));
    return a.waitType("join_resp", from);
}

} // namespace

TEST_F(ScriptedJoinTest, SuccessWithDataJoinsAndCarriesTheMembers)
{
    Json::Value inj;
    inj["path"] = "signal:join";
    inj["code"] = 0;
    inj["data"]["settings"]["board_version"] = "v1";
    inj["data"]["scripted"] = "yes";
    ASSERT_TRUE(m_script->inject(inj));

    SignalAttendee first(m_server.port(), 11, "dev-first", "甲");
    const Json::Value r = JoinAnswer(first);
    EXPECT_EQ(r["result_code"].asString(), "0");
    EXPECT_EQ(r["settings"]["board_version"].asString(), "v1");
    EXPECT_EQ(r["settings"]["meeting_theme"].asString(), "周会") << "the real settings stay";
    EXPECT_EQ(r["scripted"].asString(), "yes");
    EXPECT_TRUE(r.isMember("session_id"));
    ASSERT_TRUE(r["participants"].isArray());
    EXPECT_GE(r["participants"].size(), 1u);

    // The injection is used up; the next joiner finds the first one in.
    SignalAttendee second(m_server.port(), 22, "dev-second", "乙");
    const Json::Value r2 = JoinAnswer(second);
    EXPECT_EQ(r2["result_code"].asString(), "0");
    EXPECT_EQ(r2["settings"]["board_version"].asString(), "v2");
    EXPECT_EQ(r2["participants"].size(), r["participants"].size() + 1);
}

TEST_F(ScriptedJoinTest, ARefusalStillAnswersWithoutJoining)
{
    ASSERT_TRUE(m_script->injectCode("signal:join", 100023));
    SignalAttendee first(m_server.port(), 11, "dev-first", "甲");
    const Json::Value r = JoinAnswer(first);
    EXPECT_EQ(r["result_code"].asString(), "100023");
    EXPECT_FALSE(r.isMember("session_id"));
    SignalAttendee second(m_server.port(), 22, "dev-second", "乙");
    const Json::Value r2 = JoinAnswer(second);
    EXPECT_EQ(r2["result_code"].asString(), "0");
    EXPECT_EQ(r2["participants"].size(), 1u) << "the refused one never joined";
}
