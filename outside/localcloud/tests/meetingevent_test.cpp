// Who hears of a host's meeting-wide command: every attendee of the meeting,
// the host who sent it included, once each.

#include "signalattendee.h"

#include "localcloud/localcloudscript.h"
#include "localcloud/localcloudserver.h"
#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

using localcloud::LocalCloudServer;

namespace {

class MeetingEventBroadcast : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start());
        m_host = std::make_unique<SignalAttendee>(m_server.port(), 6101, "dev-host", "主持人");
        m_guest = std::make_unique<SignalAttendee>(m_server.port(), 6102, "dev-guest", "参会者");
        const CloudMeeting m = StartMeetingForReal(m_host->login, "800000071");
        ASSERT_EQ(m.code, 0);
        m_host->meetingKey = m_guest->meetingKey = m.key;
        ASSERT_EQ(m_host->join(m.globalId), "0");
        ASSERT_EQ(m_guest->join(m.globalId), "0");
    }

    km::test::TempHome m_home;
    LocalCloudServer m_server;
    std::unique_ptr<SignalAttendee> m_host;
    std::unique_ptr<SignalAttendee> m_guest;
};

TEST_F(MeetingEventBroadcast, EveryAttendeeTheSenderIncludedHearsTheCommandOnce)
{
    struct Case {
        const char* code;
        const char* param; // JSON text, or empty
    };
    const Case cases[] = {
        {"010901", R"({"remove_audio_mute":1})"}, // mute all
        {"010900", ""},                           // lift it
        {"010600", ""},                           // sharing kept to the hosts
        {"010100", R"({"password":"2468"})"},     // a new password
        {"010300", ""},                           // the end, for everybody
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const size_t hostFrom = m_host->mark();
        const size_t guestFrom = m_guest->mark();
        Json::Value param;
        if (*c.param)
            ASSERT_TRUE(localcloud::ParseJsonText(c.param, param));
        ASSERT_EQ(m_host->event(c.code, param), "0");
        Json::Value toHost;
        Json::Value toGuest;
        m_host->waitEvent(c.code, hostFrom, &toHost);
        m_guest->waitEvent(c.code, guestFrom, &toGuest);
        for (const Json::Value* bc : {&toHost, &toGuest}) {
            EXPECT_EQ((*bc)["meeting_event"].asString(), c.code);
            EXPECT_EQ((*bc)["customer_id"].asInt64(), m_host->customer) << "names its sender";
            EXPECT_EQ((*bc)["device_id"].asString(), m_host->device);
        }
        EXPECT_EQ(m_host->count("meeting_event_bc", c.code, hostFrom), 1);
        EXPECT_EQ(m_guest->count("meeting_event_bc", c.code, guestFrom), 1);
    }
}

TEST_F(MeetingEventBroadcast, ARefusedCommandReachesNobody)
{
    const size_t hostFrom = m_host->mark();
    const size_t guestFrom = m_guest->mark();
    EXPECT_EQ(m_guest->event("010901"), "100051");
    // An answered command after it shows that nothing else was on its way.
    ASSERT_EQ(m_host->event("010600"), "0");
    m_guest->waitEvent("010600", guestFrom);
    m_host->waitEvent("010600", hostFrom);
    EXPECT_EQ(m_host->count("meeting_event_bc", "010901", hostFrom), 0);
    EXPECT_EQ(m_guest->count("meeting_event_bc", "010901", guestFrom), 0);
}

} // namespace

namespace {

// Each attendee learns, as it joins, the meeting's start and the cloud's
// time: a later joiner counts the meeting's time from the same start, not
// from its own join.
TEST(MeetingClock, EveryJoinerHearsTheMeetingsStartAndTheCloudsTime)
{
    km::test::TempHome home;
    LocalCloudServer server;
    ASSERT_TRUE(server.start());
    SignalAttendee host(server.port(), 6111, "dev-clock-host", "主持人");
    SignalAttendee late(server.port(), 6112, "dev-clock-late", "参会者");
    const CloudMeeting m = StartMeetingForReal(host.login, "800000072");
    ASSERT_EQ(m.code, 0);
    host.meetingKey = late.meetingKey = m.key;
    const size_t hostFrom = host.mark();
    ASSERT_EQ(host.join(m.globalId), "0");
    const Json::Value first = host.waitEvent("010303", hostFrom);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const size_t lateFrom = late.mark();
    ASSERT_EQ(late.join(m.globalId), "0");
    const Json::Value second = late.waitEvent("010303", lateFrom);
    ASSERT_TRUE(first.isMember("meeting_create_time")) << localcloud::ToJsonText(first);
    ASSERT_TRUE(second.isMember("meeting_create_time")) << localcloud::ToJsonText(second);
    EXPECT_EQ(second["meeting_create_time"].asInt64(), first["meeting_create_time"].asInt64());
    EXPECT_GE(second["current_time"].asInt64() - first["current_time"].asInt64(), 1200);
    EXPECT_GE(second["current_time"].asInt64() - second["meeting_create_time"].asInt64(), 1200)
        << "the late joiner's count starts where the meeting's did";
    // No time limit: the client's adapter hands the whole record on.
    EXPECT_FALSE(second.isMember("time_limit"));
}

} // namespace
