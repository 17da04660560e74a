// The adapter instance, its public parameters, the completion routine and
// destruction with work in flight.

#include "adapter_fixture.h"

#include "mtgsignalmanage.h"

#include "KoMeetingApi/KoMeetingApi.h"
#include "testsupport/fakeclock.h"

#include <cstring>
#include <thread>

namespace adaptertest {
namespace {

TEST_F(AdapterTest, OneAdapterUntilDestroyedThenAFreshOne)
{
    EXPECT_EQ(GetMTGSignalInstance(), m_adapter);
    DestroyMTGSignalInstance();
    DestroyMTGSignalInstance(); // nothing left: no effect
    IMTGSignal* fresh = GetMTGSignalInstance();
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(mtgsignal::Instance()->running());
    EXPECT_EQ(MTGSignalTesting_MeetingState(), 0);
}

// The web API receives the public parameters with every request; a meeting
// lookup shows what the adapter handed over (texts cut to their size).
TEST_F(AdapterTest, PublicParametersReachTheWebApi)
{
    struct Case {
        int deviceType;
        const char* product;
        const char* expected;
    } cases[] = {{3, "meeting", "meeting"}, {30, "meeting", "kochat"}, {50, "", "kochat"}, {8, "other", "other"}};
    for (const auto& c : cases) {
        MTGPublicParams p;
        std::memset(&p, 'x', sizeof(p)); // unterminated arrays are cut, not overrun
        p.customer_id = static_cast<int32_t>(m_host);
        p.subscriber_id = -5;
        p.device_type = c.deviceType;
        std::memset(p.product_code, 0, sizeof(p.product_code));
        std::strcpy(p.product_code, c.product);
        ASSERT_TRUE(m_adapter->SetPublicParametor(&p, 1));
        const long long since = m_script->lastSeq();
        MeetingInfoReqParams req{};
        req.customer_id = m_host;
        std::strcpy(req.meeting_id, "1");
        MeetingInfo info{};
        MeetingApi_GetMeetingInfo(&req, &info, nullptr);
        auto seen = m_script->waitForRequest("/meeting/getMeetingInfo", since);
        ASSERT_TRUE(seen);
        const Json::Value pub = (*seen)["body"]["public"];
        EXPECT_EQ(pub["product_code"].asString(), c.expected) << c.deviceType;
        EXPECT_FALSE(pub["token"].asString().empty()); // the cloud's log hides its value
        EXPECT_EQ(pub["device_id"].asString().size(), 63u);
        EXPECT_EQ(pub["app_version"].asString().size(), 31u);
        EXPECT_EQ(pub["subscriber_id"].asInt64(), -5);
    }
    m_sink.clear();
    EXPECT_FALSE(m_adapter->SetPublicParametor(nullptr, 1));
    EXPECT_TRUE(m_sink.logged("MTGSignalManage SetPublicParametor params is null"));
}

TEST_F(AdapterTest, CompletionRoutineReportsAndClearsItsKind)
{
    auto* m = mtgsignal::Instance();
    m->InsertSignalItem(2, nullptr, {}, {}, "n1");
    m->InsertSignalItem(2, nullptr, {}, {}, "n2");
    mtgsignal::MTGSignalManage::WebApiCompletion(2, 0);
    SinkEvent e;
    ASSERT_TRUE(m_sink.waitFor("nickname", &e));
    EXPECT_EQ(e.a, 1);
    EXPECT_EQ(m->RequestCount(2), 0);
    m->InsertSignalItem(10, nullptr, {}, {}, "d");
    mtgsignal::MTGSignalManage::WebApiCompletion(11, 5);
    ASSERT_TRUE(m_sink.waitFor("notes", &e));
    EXPECT_EQ(e.a, 0);
    EXPECT_EQ(m->RequestCount(10), 0);
    m->InsertSignalItem(4, nullptr, {}, {}, "c");
    mtgsignal::MTGSignalManage::WebApiCompletion(4, 0); // not an asynchronous operation
    EXPECT_EQ(m->RequestCount(4), 1);
}

// Destroying while a meeting lookup is under way waits for the worker and
// makes no sink call afterwards.
TEST_F(AdapterTest, DestroyWithALookupInFlight)
{
    ASSERT_TRUE(m_script->injectCode("/meeting/getMeetingInfo", 10004, 600));
    MTGRequestParam r = meetingRequest(m_host, "dev-host", "777000111", 1);
    ASSERT_TRUE(m_adapter->RequestMeeting(&r));
    ASSERT_TRUE(m_script->waitForRequest("/meeting/getMeetingInfo", 0));
    DestroyMTGSignalInstance();
    const size_t after = m_sink.events().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(m_sink.events().size(), after);
    EXPECT_EQ(m_sink.statusCount(101, 10004, 1), 0);
}

// A reconnection waiting on its delay does not hold destruction up, and never
// runs afterwards.
TEST_F(AdapterTest, DestroyWithAReconnectionScheduled)
{
    MTGSignalTesting_UseManualClock(true);
    ASSERT_TRUE(startAsHost());
    const std::string gid = currentGid();
    ASSERT_EQ(m_script->disconnect(gid, m_host, "signal", false), 1);
    ASSERT_TRUE(m_sink.waitForStatus(103, 150, 0));
    ASSERT_TRUE(km::test::waitUntil([] { return MTGSignalTesting_WaitingTasks() >= 1; }));
    const long long since = m_script->lastSeq();
    DestroyMTGSignalInstance();
    EXPECT_EQ(MTGSignalTesting_WaitingTasks(), 0);
    MTGSignalTesting_AdvanceClock(10000);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(m_script->requests("signal:join", since).empty());
}

} // namespace
} // namespace adaptertest
