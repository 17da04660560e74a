// Losing the signalling socket: the reconnection schedule on the adapter's
// manual clock, re-joining, giving up, requested closes and heartbeats.

#include "adapter_fixture.h"

#include "mtgsignalmanage.h"

#include "testsupport/fakeclock.h"

#include <thread>

namespace adaptertest {
namespace {

class ReconnectTest : public AdapterTest {
protected:
    void SetUp() override
    {
        MTGSignalTesting_UseManualClock(true);
        AdapterTest::SetUp();
    }
    bool start(int reconnectTimeoutSec)
    {
        m_sink.joinOnRequest = m_adapter;
        MTGRequestParam r = meetingRequest(m_host, "dev-host", "888000444", 1);
        r.reconnect_timeout = reconnectTimeoutSec;
        if (!m_adapter->RequestMeeting(&r))
            return false;
        SinkEvent e;
        if (!m_sink.waitFor("joined", &e) || e.text != "0")
            return false;
        gid = e.text2;
        return true;
    }
    int attempts() { return countLogs("MTGSignalManage SignalSocketReconnect begin"); }
    int countLogs(const std::string& part)
    {
        int n = 0;
        for (const auto& l : m_sink.logs())
            n += l.find(part) != std::string::npos;
        return n;
    }
    // Advances the clock once a delayed task waits for it.
    void advance(uint64_t ms)
    {
        ASSERT_TRUE(km::test::waitUntil([] { return MTGSignalTesting_WaitingTasks() >= 1; }));
        MTGSignalTesting_AdvanceClock(ms);
    }
    std::string gid;
};

TEST_F(ReconnectTest, LostInMeetingReconnectsAndRejoins)
{
    ASSERT_TRUE(start(60));
    const long long since = m_script->lastSeq();
    ASSERT_EQ(m_script->disconnect(gid, m_host, "signal", false), 1);
    ASSERT_TRUE(m_sink.waitForStatus(103, 150, 0));
    EXPECT_EQ(MTGSignalTesting_MeetingState(), 7);
    auto* m = mtgsignal::Instance();
    m->InsertSignalItem(mtgsignal::REQ_MTG_PMANAGE, nullptr, "010700", {}, "stale");

    advance(1499);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(attempts(), 0);
    MTGSignalTesting_AdvanceClock(1);
    ASSERT_TRUE(m_sink.waitForStatus(103, 151, 0));
    ASSERT_TRUE(m_sink.waitFor("joined", nullptr, 2));
    EXPECT_TRUE(km::test::waitUntil([&] { return m_sink.statusCount(105, 0, 0) == 2; }));
    EXPECT_EQ(MTGSignalTesting_MeetingState(), 4);
    EXPECT_EQ(m->RequestCount(mtgsignal::REQ_MTG_PMANAGE), 0); // in-meeting requests cleared
    EXPECT_EQ(m->RequestCount(mtgsignal::REQ_REJOIN_MTG), 0);
    EXPECT_EQ(m->RequestCount(mtgsignal::REQ_REQUEST_MTG), 1);

    auto join = m_script->waitForRequest("signal:join", since);
    ASSERT_TRUE(join);
    EXPECT_EQ((*join)["body"]["join_type"].asInt(), 4);
    EXPECT_EQ((*join)["body"]["language_id"].asInt(), 0);
    // The re-join answer reports 103/151 before the join record.
    const auto events = m_sink.events();
    int rejoinedAt = -1, joinedAt = -1;
    for (int i = 0; i < static_cast<int>(events.size()); ++i) {
        if (events[i].name == "status" && events[i].a == 103 && events[i].b == 151)
            rejoinedAt = i;
        if (events[i].name == "joined")
            joinedAt = i;
    }
    EXPECT_LT(rejoinedAt, joinedAt);
}

// With the cloud gone every attempt fails: 1500, 3000, then 3500 ms apart,
// until the reconnect time-out (10 s) is used up.
TEST_F(ReconnectTest, ScheduleUntilTheTimeoutThenGiveUp)
{
    ASSERT_TRUE(start(10));
    ASSERT_EQ(m_script->disconnect(gid, m_host, "signal", false), 1);
    ASSERT_TRUE(m_sink.waitForStatus(103, 150, 0));
    m_server.stop();

    const uint64_t delays[] = {1500, 3000, 3500};
    for (int i = 0; i < 3; ++i) {
        advance(delays[i] - 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(attempts(), i) << i;
        MTGSignalTesting_AdvanceClock(1);
        ASSERT_TRUE(km::test::waitUntil([&] { return attempts() == i + 1; })) << i;
        if (i < 2) {
            ASSERT_TRUE(m_sink.waitForLog("try times:" + std::to_string(i + 2))) << i;
        }
    }
    // The third failure, 8 s after the loss, would wait past the 10 s limit.
    ASSERT_TRUE(m_sink.waitForStatus(104, 501, 0));
    EXPECT_EQ(m_sink.statusCount(103, 151, 0), 1);
    EXPECT_EQ(MTGSignalTesting_MeetingState(), 0);
    EXPECT_FALSE(m_sink.logged("try times:4"));
}

// A link that comes back only to drop again during each re-join: every lost
// re-join is unbooked (the next connect re-joins again), and the time-out
// counts from the first loss, so the flapping ends in giving up.
TEST_F(ReconnectTest, FlappingLinkDuringRejoinsReachesTheTimeout)
{
    ASSERT_TRUE(start(10));
    Json::Value lost;
    lost["path"] = "signal:join";
    lost["close"] = true;
    lost["lost"] = true;
    lost["times"] = -1;
    ASSERT_TRUE(m_script->inject(lost));
    const long long since = m_script->lastSeq();
    ASSERT_EQ(m_script->disconnect(gid, m_host, "signal", false), 1);
    ASSERT_TRUE(m_sink.waitForStatus(103, 150, 0));

    const uint64_t delays[] = {1500, 3000, 3500};
    for (int i = 0; i < 3; ++i) {
        advance(delays[i]);
        // Each attempt connects and re-joins (join type 4); the re-join is lost.
        ASSERT_TRUE(km::test::waitUntil([&] {
            size_t n = 0;
            for (const auto& r : m_script->requests("signal:join", since))
                n += r["body"]["join_type"].asInt() == 4;
            return n == size_t(i + 1);
        })) << i;
        if (i < 2) {
            ASSERT_TRUE(m_sink.waitForLog("try times:" + std::to_string(i + 2))) << i;
        }
    }
    ASSERT_TRUE(m_sink.waitForStatus(104, 501, 0));
    EXPECT_EQ(m_sink.statusCount(103, 150, 0), 1) << "one episode, counted from its first loss";
    EXPECT_EQ(m_sink.statusCount(103, 151, 0), 1);
    EXPECT_EQ(MTGSignalTesting_MeetingState(), 0);
    EXPECT_FALSE(m_sink.logged("JoinMeetingWithPassword IsReqExecuting"));
}

TEST_F(ReconnectTest, GivingUpBeforeTheJoinReportsTheRequestError)
{
    ASSERT_TRUE(start(0));
    // Back to "connected but not joined" and lose the socket from there.
    mtgsignal::Instance()->SetState(2);
    ASSERT_EQ(m_script->disconnect(gid, m_host, "signal", false), 1);
    ASSERT_TRUE(m_sink.waitForStatus(103, 150, 0));
    EXPECT_EQ(MTGSignalTesting_MeetingState(), 6);
    m_server.stop();
    advance(1500);
    ASSERT_TRUE(m_sink.waitForStatus(101, 100006, 1));
    EXPECT_EQ(m_sink.statusCount(104, 501, 0), 0);
    EXPECT_EQ(MTGSignalTesting_MeetingState(), 0);
}

TEST_F(ReconnectTest, LeaveCancelsAScheduledReconnection)
{
    ASSERT_TRUE(start(60));
    ASSERT_EQ(m_script->disconnect(gid, m_host, "signal", false), 1);
    ASSERT_TRUE(m_sink.waitForStatus(103, 150, 0));
    ASSERT_TRUE(km::test::waitUntil([] { return MTGSignalTesting_WaitingTasks() >= 1; }));
    const long long since = m_script->lastSeq();
    m_adapter->LeaveMeetingReq();
    EXPECT_EQ(MTGSignalTesting_MeetingState(), 0);
    MTGSignalTesting_AdvanceClock(5000);
    ASSERT_TRUE(km::test::waitUntil([] { return MTGSignalTesting_WaitingTasks() == 0; }));
    EXPECT_EQ(attempts(), 0);
    EXPECT_TRUE(m_script->requests("signal:join", since).empty());
}

TEST_F(ReconnectTest, ServerClosingTheMeetingSocket)
{
    ASSERT_TRUE(start(60));
    ASSERT_EQ(m_script->disconnect(gid, m_host, "signal", true), 1);
    ASSERT_TRUE(m_sink.waitForStatus(104, 501, 0));
    // The state resets right after the report, on the library's thread.
    EXPECT_TRUE(km::test::waitUntil([] { return MTGSignalTesting_MeetingState() == 0; }));
    EXPECT_EQ(m_sink.statusCount(103, 150, 0), 0);
}

TEST_F(ReconnectTest, LossWhileJoiningResetsSilently)
{
    ASSERT_TRUE(start(60));
    mtgsignal::Instance()->SetState(3);
    ASSERT_EQ(m_script->disconnect(gid, m_host, "signal", false), 1);
    ASSERT_TRUE(m_sink.waitForLog("Debug MTGSignalManage OnDisconnected customer been disconnected"));
    EXPECT_EQ(MTGSignalTesting_MeetingState(), 0);
    EXPECT_EQ(m_sink.statusCount(103, 150, 0), 0);
    EXPECT_EQ(m_sink.statusCount(104, 501, 0), 0);
}

TEST_F(ReconnectTest, HeartbeatAnswerCarriesLevelAndStatisticsInOrder)
{
    ASSERT_TRUE(start(60));
    stNetStats st{{11, 22, 33, 44, 55, 66}};
    m_adapter->UpdateAppNetStats(&st);
    m_sink.netLevel = 3;
    const long long since = m_script->lastSeq();
    Json::Value ping(Json::objectValue);
    ASSERT_EQ(m_script->broadcast(gid, m_host, "ping", ping), 1);
    auto answer = m_script->waitForRequest("signal:heartbeat", since);
    ASSERT_TRUE(answer);
    const Json::Value& b = (*answer)["body"];
    EXPECT_EQ(b["net_level"].asInt(), 3);
    EXPECT_EQ(b["global_meeting_id"].asString(), gid);
    // Sent as this device, under a request id of its own.
    EXPECT_EQ(b["customer_id"].asInt64(), m_host);
    EXPECT_EQ(b["device_id"].asString(), "dev-host");
    EXPECT_EQ(b["device_type"].asInt(), 3);
    EXPECT_EQ(b["session_id"].asInt(), mtgsignal::Instance()->sessionId.load());
    EXPECT_EQ(b["request_id"].asString().rfind(std::to_string(m_host) + "-", 0), 0u) << b["request_id"];
    const int expected[6] = {11, 33, 44, 55, 66, 22};
    ASSERT_TRUE(b["stats"].isArray()) << b.toStyledString();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(b["stats"][i].asInt(), expected[i]) << i;

    // No answer once the meeting is left.
    mtgsignal::Instance()->SetState(5);
    const long long later = m_script->lastSeq();
    ASSERT_EQ(m_script->broadcast(gid, m_host, "ping", ping), 1);
    ASSERT_TRUE(m_sink.waitForLog("MTGSignalManage OnHeartbeatPingRequest has left meeting"));
    EXPECT_TRUE(m_script->requests("signal:heartbeat", later).empty());
}

// A new meeting asked for while the old one is being left: the socket is
// dropped and the request starts again from its close.
TEST_F(ReconnectTest, RequestWhileLeavingRestartsFromTheClose)
{
    ASSERT_TRUE(start(60));
    ASSERT_TRUE(m_script->injectCode("signal:leave", 0, 800)); // the leave answer is slow
    EXPECT_EQ(m_adapter->LeaveMeetingReq(), 0);
    ASSERT_EQ(MTGSignalTesting_MeetingState(), 5);
    MTGRequestParam r = meetingRequest(m_host, "dev-host", "888000444", 1);
    EXPECT_TRUE(m_adapter->RequestMeeting(&r));
    EXPECT_TRUE(m_sink.logged("MTGSignalManage RequestMeeting force to disconnect"));
    SinkEvent e;
    ASSERT_TRUE(m_sink.waitFor("joined", &e, 2));
    EXPECT_EQ(e.text, "0");
    EXPECT_EQ(m_sink.count("request_meeting"), 2);
    EXPECT_EQ(m_sink.statusCount(104, 500, 0), 0);
}

// The leave's answer lands while a new meeting request looks whether one is
// still running: it ends the leaving and drops the old request in one step,
// so the new request goes ahead whichever of the two it sees first.
TEST_F(ReconnectTest, RequestAsTheLeaveIsAnsweredGoesAhead)
{
    ASSERT_TRUE(start(60));
    ASSERT_TRUE(m_script->injectCode("signal:leave", 0, 300));
    EXPECT_EQ(m_adapter->LeaveMeetingReq(), 0);
    ASSERT_EQ(MTGSignalTesting_MeetingState(), 5);
    // Once the request has looked at the running requests, the answer is
    // given time to land before it looks at the state (bounded: a request
    // that holds the answer off meanwhile is what is wanted).
    m_sink.pauseAt("MTGSignalManage IsReqExecuting end", [] {
        km::test::waitUntil([] { return MTGSignalTesting_MeetingState() != 5; }, std::chrono::milliseconds(1500));
    });
    MTGRequestParam r = meetingRequest(m_host, "dev-host", "888000444", 1);
    EXPECT_TRUE(m_adapter->RequestMeeting(&r));
    EXPECT_TRUE(m_sink.paused());
    EXPECT_FALSE(m_sink.logged("MTGSignalManage RequestMeeting  is executing"));
    SinkEvent e;
    ASSERT_TRUE(m_sink.waitFor("joined", &e, 2));
    EXPECT_EQ(e.text, "0");
}

TEST_F(ReconnectTest, ClosedWhileLeavingReportsTheUsersClose)
{
    ASSERT_TRUE(start(60));
    ASSERT_TRUE(m_script->injectCode("signal:leave", 0, 800));
    EXPECT_EQ(m_adapter->LeaveMeetingReq(), 0);
    ASSERT_EQ(m_script->disconnect(gid, m_host, "signal", true), 1);
    ASSERT_TRUE(m_sink.waitForStatus(104, 500, 0));
    // The requests are reset right after the report, on the library's thread.
    EXPECT_TRUE(km::test::waitUntil([] { return MTGSignalTesting_MeetingState() == 0; }));
}

TEST_F(ReconnectTest, MessageChannelIsReopenedAfterALoss)
{
    ASSERT_TRUE(start(60));
    const std::string own = mtgsignal::Instance()->ServiceUrl();
    Json::Value p;
    p["message_url"] = own.substr(0, own.find('/', 6)) + "/channel";
    Json::Value b;
    b["global_meeting_id"] = gid;
    b["customer_id"] = static_cast<Json::Int64>(m_guest);
    b["meeting_event"] = "011001";
    b["meeting_event_param"] = p.toStyledString();
    ASSERT_EQ(m_script->broadcast(gid, m_host, "meeting_event_bc", b), 1);
    ASSERT_TRUE(m_sink.waitFor("channel_opened"));

    // The cloud learns of the channel after it opened.
    ASSERT_TRUE(km::test::waitUntil([&] { return m_script->disconnect(gid, m_host, "message", false) == 1; }));
    ASSERT_TRUE(m_sink.waitForLog("MTGSignalManage MessageSocketReconnect try first"));
    advance(1499);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(m_sink.count("channel_opened"), 1);
    EXPECT_EQ(m_sink.count("channel_closed"), 0); // no report while it is retried
    MTGSignalTesting_AdvanceClock(1);
    ASSERT_TRUE(m_sink.waitFor("channel_opened", nullptr, 2));
    EXPECT_TRUE(m_sink.waitForLog("OnMessageChannelOpened, isReconnect:1"));

    // A requested close reaches the caller at once.
    ASSERT_TRUE(km::test::waitUntil([&] { return m_script->disconnect(gid, m_host, "message", true) == 1; }));
    SinkEvent e;
    ASSERT_TRUE(m_sink.waitFor("channel_closed", &e));
    EXPECT_EQ(e.a, 1);
}

} // namespace
} // namespace adaptertest
