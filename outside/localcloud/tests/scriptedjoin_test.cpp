// A scripted successful join is a real join: the attendee is in the meeting
// (the next joiner sees it), and the answer carries the script's members on
// top of its own, an object such as "settings" merged member by member. A
// joiner also learns the devices the attendees before it reported.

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

TEST_F(ScriptedJoinTest, ALaterJoinerLearnsTheDevicesEachAttendeeReported)
{
    SignalAttendee first(m_server.port(), 11, "dev-first", "甲");
    ASSERT_EQ(JoinAnswer(first)["result_code"].asString(), "0");
    SignalAttendee quiet(m_server.port(), 33, "dev-quiet", "丙");
    ASSERT_EQ(JoinAnswer(quiet)["result_code"].asString(), "0");
    EXPECT_EQ(first.info("031400"), "0"); // no camera
    EXPECT_EQ(first.info("031301"), "0"); // a microphone
    EXPECT_EQ(first.info("031300"), "0"); // and then none

    SignalAttendee later(m_server.port(), 22, "dev-later", "乙");
    const Json::Value r = JoinAnswer(later);
    ASSERT_EQ(r["result_code"].asString(), "0");
    struct Expect {
        long long customer;
        int camera, mic;
    };
    for (const Expect& e : {Expect{first.customer, 0, 0}, Expect{quiet.customer, 1, 1}, Expect{later.customer, 1, 1}}) {
        SCOPED_TRACE(e.customer);
        bool found = false;
        for (const Json::Value& p : r["participants"]) {
            if (p["customer_id"].asInt64() != e.customer)
                continue;
            found = true;
            EXPECT_EQ(p["has_camera"].asInt(), e.camera);
            EXPECT_EQ(p["has_mic"].asInt(), e.mic);
        }
        EXPECT_TRUE(found);
    }
}
