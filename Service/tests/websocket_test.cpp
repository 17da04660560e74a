// The websocket session through the real websocket library and the local
// cloud's board socket, on a driven clock.

#include "net/websocketmgr.h"

#include <Service/meetingcenterapi.h>
#include <Service/netmon.h>
#include <Service/serviceevent.h>
#include <Service/usercache.h>
#include <Service/websocketapi.h>
#include <ZedUdidudOre/zedudidudore.h>

#include <Common/path.h>
#include <Common/serverconfig.h>
#include <Common/threadpool.h>
#include <Common/tickcount.h>
#include <Common/xdata/xdatautil.h>
#include <wire/jsonread.h>
#include <wire/cloudhttp.h>
#include <localcloud/localcloudscript.h>
#include <localcloud/localcloudserver.h>
#include <testsupport/childprocess.h>
#include "cloudtest.h"

#include <testsupport/fakeclock.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using servicetest::Pump;

constexpr char kTokenA[] = "tok-a-0123456789";
constexpr char kTokenB[] = "tok-b-0123456789";

struct Results {
    std::vector<int> codes;
    int logouts = 0;
    void onLogin(const int& code) { codes.push_back(code); }
    void onLogout() { ++logouts; }
    Results()
    {
        ServiceEvent::LoginResult().connect(this, &Results::onLogin);
        ServiceEvent::LogoutResult().connect(this, &Results::onLogout);
    }
    ~Results()
    {
        ServiceEvent::LoginResult().disconnect(this);
        ServiceEvent::LogoutResult().disconnect(this);
    }
};

// A board-message receiver as the window library registers one.
class Receiver final : public Aux::S2CCenter::CS2CenterSink {
public:
    std::vector<std::pair<int64_t, std::wstring>> got; // (MsgSeq, SenderID)
    void OnMsgCome(IXData* n) override
    {
        CString sender;
        Util::XData::GetIXDataStr(n, L"SenderID", sender);
        got.emplace_back(Util::XData::GetINT64(n, L"MsgSeq", 0, 1, nullptr), sender.GetString());
    }
};

// A room command as the window library sends one, through its own sink.
class RoomCommand final : public CLifeValidBase {
public:
    RoomCommand() { sink.evtRecvReply.AddHandler(this, &RoomCommand::onReply); }
    ~RoomCommand() override { sink.evtRecvReply.RemoveHandlers(this); }
    void onReply(IXData* reply, IXData*) { results.push_back(Util::XData::GetINT64(reply, L"Result", -1, 1, nullptr)); }
    int send(const wchar_t* cmd, const wchar_t* room, const wchar_t* claimedSender = nullptr)
    {
        IXData* tree = nullptr;
        Util::XData::CreateIXData(&tree, 0);
        Util::XData::SetIXDataStr(tree, L"CMDNO", cmd);
        Util::XData::SetIXDataStr(tree, L"RoomCode", room);
        if (claimedSender)
            Util::XData::SetIXDataStr(tree, L"SenderID", claimedSender);
        const int ok = sink.Send(tree, nullptr);
        tree->Release();
        return ok;
    }
    CCSSinkHelper sink;
    std::vector<int64_t> results;
};

// A second board client speaking the cloud's board socket directly.
class RawClient {
public:
    explicit RawClient(int port)
        : m_conn([this](const std::string& t) { onText(t); }, [](bool) {})
    {
        m_open = m_conn.open("ws://127.0.0.1:" + std::to_string(port) + "/v1/ws", 5000);
    }
    bool open() const { return m_open; }
    Json::Value call(Json::Value data)
    {
        Json::Value frame;
        const int id = ++m_nextId;
        frame["id"] = id;
        frame["data"] = data;
        m_conn.send(localcloud::ToJsonText(frame));
        Json::Value reply;
        km::test::waitUntil([&] {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const auto& f : m_frames)
                if (localcloud::jsonread::Int32(f, "reply", -1) == id)
                    reply = localcloud::jsonread::Object(f, "data");
            return reply.isObject();
        });
        return reply;
    }

private:
    void onText(const std::string& text)
    {
        Json::Value f;
        if (localcloud::ParseJsonText(text, f)) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_frames.push_back(f);
        }
    }
    std::mutex m_mutex;
    std::vector<Json::Value> m_frames;
    int m_nextId = 0;
    localcloud::WsConnection m_conn;
    bool m_open = false;
};

Json::Value Cmd(const char* cmd)
{
    Json::Value v;
    v["CMDNO"] = cmd;
    return v;
}

class WebsocketTest : public servicetest::CloudTest {
protected:
    void SetUp() override
    {
        StartCloud(kTokenA, "100001", true, true); // a guest keeps its token in memory
        // Both board users are signed-in accounts': the first board start in a
        // room of no meeting makes its starter the room's owner, who leads it.
        Json::Value own;
        own["user_id"] = "100001";
        own["customer_id"] = 9001;
        ASSERT_TRUE(m_script->put("boardtoken", kTokenA, own));
        Json::Value session;
        session["user_id"] = "100002";
        session["customer_id"] = 9002;
        ASSERT_TRUE(m_script->put("boardtoken", kTokenB, session));
        MeetingCenterApi::SetRoomCode(L"room-1");
    }
    void TearDown() override
    {
        WebsocketApi::DoExit();
        Aux::CSCenter::DoExit();
        Aux::NetMon::Exit();
        CloudTest::TearDown();
    }

    // Runs this task's inbox and timers until pred holds (real-time bound).
    void Advance(uint64_t ms)
    {
        servicetest::Clock().advance(ms);
        int busy = 0;
        ThreadPoolV4::DispatchInternal(&busy);
    }
    int State() { return WebsocketApi::Session() ? WebsocketApi::Session()->ChannelState() : -1; }
    // Waits for a request while this task runs: queued commands go out from it.
    bool WaitRequest(const std::string& prefix, long long since)
    {
        return Pump([&] { return !m_script->requests(prefix, since).empty(); });
    }
    bool WaitCodes(size_t n) { return Pump([&] { return results.codes.size() >= n; }); }
    // Logs in and waits for the first ping to go out.
    void LoggedIn()
    {
        const long long since = m_script->lastSeq();
        WebsocketApi::Login(1);
        ASSERT_TRUE(WaitCodes(1));
        ASSERT_EQ(results.codes.back(), WebsocketApi::kLoginOk);
        ASSERT_TRUE(WaitRequest("board:ping", since));
        results.codes.clear();
    }
    std::vector<int> PingTimeouts(long long since)
    {
        std::vector<int> out;
        for (const auto& r : m_script->requests("board:ping", since))
            out.push_back(localcloud::jsonread::Int32(localcloud::jsonread::Object(r, "body"), "Timeout", -1));
        return out;
    }

    Results results;
};

TEST_F(WebsocketTest, LoginReachesTheCloudWithTokenAndVersionAndPingsAtOnce)
{
    const long long since = m_script->lastSeq();
    LoggedIn();
    EXPECT_EQ(State(), WCS_NORMAL);
    EXPECT_EQ(Aux::NetMon::GetWsChannelState(), WsNetSmooth);
    const auto logins = m_script->requests("board:connect", since);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0]["body"]["Token"].asString(), "***"); // the cloud logs no token
    EXPECT_TRUE(logins[0]["body"].isMember("AppVersion"));
    EXPECT_EQ(PingTimeouts(since), std::vector<int>{8000});
}

TEST_F(WebsocketTest, LoginReplyCodesMapToResultsAndStates)
{
    const struct {
        int result;
        int raised;
        int state;
    } cases[] = {
        {1004, 1004, WCS_CONNECTED},
        {1001, WebsocketApi::kLoginNetDown, WCS_DISCONNECTED_WITH_AUTORECON},
        {0, WebsocketApi::kLoginOk, WCS_NORMAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        results.codes.clear();
        ASSERT_TRUE(m_script->injectCode("board:connect", c.result));
        WebsocketApi::Login(0);
        ASSERT_TRUE(WaitCodes(1));
        EXPECT_EQ(results.codes, std::vector<int>{c.raised});
        EXPECT_EQ(State(), c.state);
        if (c.state == WCS_CONNECTED) {
            // Only logins pass the gate before the login is answered.
            EXPECT_EQ(WebsocketApi::Session()->CanSendCmd(L"RECONNECT"), 1);
            EXPECT_EQ(WebsocketApi::Session()->CanSendCmd(L"room.join"), 0);
        }
        WebsocketApi::DoExit();
        Aux::CSCenter::DoExit();
    }
}

TEST_F(WebsocketTest, ALoginGoesOutThoughAnEarlierSessionsQueueReleaseNeverRan)
{
    // The earlier session lives on a task that ends right after its login is
    // answered: the queue release its reply asked for stays posted there and
    // never runs. The next connection's queued login must still go out.
    ASSERT_TRUE(m_script->injectCode("board:connect", 1004));
    bool answered = false;
    std::thread earlier([&] {
        WebsocketApi::Login(0);
        answered = WaitCodes(1);
        WebsocketApi::DoExit();
        Aux::CSCenter::DoExit();
    });
    earlier.join();
    ASSERT_TRUE(answered);
    ASSERT_EQ(results.codes, std::vector<int>{1004});

    results.codes.clear();
    const long long since = m_script->lastSeq();
    WebsocketApi::Login(0);
    ASSERT_TRUE(WaitCodes(1));
    EXPECT_EQ(results.codes, std::vector<int>{WebsocketApi::kLoginOk});
    EXPECT_EQ(State(), WCS_NORMAL);
    EXPECT_EQ(m_script->requests("board:connect", since).size(), 1u);
}

TEST_F(WebsocketTest, SocketLostDuringLoginEndsInATimeOutReport)
{
    ASSERT_TRUE(m_script->inject([] {
        Json::Value j;
        j["path"] = "board:connect";
        j["close"] = true;
        j["lost"] = true;
        return j;
    }()));
    WebsocketApi::Login(0);
    ASSERT_TRUE(WaitRequest("board:connect", 0));
    Advance(9999);
    EXPECT_FALSE(Pump([&] { return !results.codes.empty(); }, 50));
    Advance(1);
    ASSERT_TRUE(WaitCodes(1));
    EXPECT_EQ(results.codes, std::vector<int>{WebsocketApi::kLoginTimeout});
    EXPECT_EQ(State(), WCS_DISCONNECTED_WITH_AUTORECON);
    // Before any successful login nothing reconnects by itself.
    const long long since = m_script->lastSeq();
    Advance(3000);
    Advance(3000);
    EXPECT_TRUE(m_script->requests("connect:board", since).empty());
}

TEST_F(WebsocketTest, ReloginReplyCodesAfterARestart)
{
    const struct {
        int result;
        std::vector<int> raised;
        int state;
    } cases[] = {
        {0, {WebsocketApi::kReloginOk}, WCS_NORMAL},
        {1002, {1002}, WCS_CONNECTED},
        {1003, {1003}, WCS_CONNECTED},
        {1004, {1004}, WCS_CONNECTED},
        {1005, {WebsocketApi::kLoginOk}, WCS_NORMAL}, // a full login follows, and succeeds
        {31, {WebsocketApi::kReloginFailed}, WCS_DISCONNECTED_WITH_AUTORECON},
    };
    LoggedIn();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        results.codes.clear();
        const long long since = m_script->lastSeq();
        ASSERT_TRUE(m_script->injectCode("board:reconnect", c.result));
        WebsocketApi::Restart();
        ASSERT_TRUE(WaitCodes(c.raised.size()));
        EXPECT_EQ(results.codes, c.raised);
        EXPECT_EQ(State(), c.state);
        const auto relogins = m_script->requests("board:reconnect", since);
        ASSERT_EQ(relogins.size(), 1u);
        EXPECT_EQ(relogins[0]["body"]["RoomCode"].asString(), "room-1");
        EXPECT_EQ(m_script->requests("board:connect", since).size(), c.result == 1005 ? 1u : 0u);
    }
    // 1000 is ignored: nothing raised, the state stays.
    results.codes.clear();
    const long long since = m_script->lastSeq();
    ASSERT_TRUE(m_script->injectCode("board:reconnect", 1000));
    WebsocketApi::Restart();
    ASSERT_TRUE(WaitRequest("board:reconnect", since));
    EXPECT_FALSE(Pump([&] { return !results.codes.empty(); }, 200));
    EXPECT_EQ(State(), WCS_CONNECTED);
}

TEST_F(WebsocketTest, ReloginTimeOutReports30000003)
{
    LoggedIn();
    Json::Value lost;
    lost["path"] = "board:reconnect";
    lost["close"] = true;
    lost["lost"] = true;
    ASSERT_TRUE(m_script->inject(lost));
    const long long since = m_script->lastSeq();
    WebsocketApi::Restart();
    ASSERT_TRUE(WaitRequest("board:reconnect", since));
    Advance(10000);
    ASSERT_TRUE(WaitCodes(1));
    EXPECT_EQ(results.codes, std::vector<int>{WebsocketApi::kReloginTimeout});
    EXPECT_EQ(State(), WCS_DISCONNECTED_WITH_AUTORECON);
}

TEST_F(WebsocketTest, TwoPingFailuresDropTheLinkAndItReconnectsEveryThreeSeconds)
{
    const long long since = m_script->lastSeq();
    ASSERT_TRUE(m_script->injectCode("board:ping", 5, 0, 2));
    LoggedIn();
    ASSERT_TRUE(Pump([&] { return State() == WCS_DISCONNECTED_WITH_AUTORECON; }));
    EXPECT_EQ(WebsocketApi::Session()->PingFailures(), 2u);
    EXPECT_EQ(PingTimeouts(since), (std::vector<int>{8000, 5000}));
    EXPECT_EQ(Aux::NetMon::GetWsChannelState(), WsNetWeak);
    // Reconnection 3000 ms after the drop, then a relogin.
    const long long dropped = m_script->lastSeq();
    Advance(2999);
    EXPECT_FALSE(Pump([&] { return !m_script->requests("connect:board", dropped).empty(); }, 100));
    Advance(1);
    ASSERT_TRUE(WaitCodes(1));
    EXPECT_EQ(results.codes, std::vector<int>{WebsocketApi::kReloginOk});
    // The failure count survives the relogin: the next ping waits 3000 ms.
    Advance(20000);
    ASSERT_TRUE(Pump([&] { return PingTimeouts(since).size() == 3; }));
    EXPECT_EQ(PingTimeouts(since), (std::vector<int>{8000, 5000, 3000}));
}

TEST_F(WebsocketTest, PingTimeOutsUseTheDrivenClock)
{
    Json::Value lost;
    lost["path"] = "board:ping";
    lost["close"] = true;
    lost["lost"] = true;
    ASSERT_TRUE(m_script->inject(lost));
    LoggedIn();
    Advance(7999);
    EXPECT_FALSE(Pump([&] { return WebsocketApi::Session()->PingFailures() > 0; }, 50));
    Advance(1);
    ASSERT_TRUE(Pump([&] { return WebsocketApi::Session()->PingFailures() == 1; }));
    Advance(5000); // the second ping had no connection: its time-out ends it
    ASSERT_TRUE(Pump([&] { return State() == WCS_DISCONNECTED_WITH_AUTORECON; }));
}

TEST_F(WebsocketTest, MissedRoomMessagesArePulledFromLocalPlusOneToTheServersLast)
{
    LoggedIn();
    Receiver receiver;
    for (const wchar_t* cmd : {L"room.board.started", L"room.board.preview.change"})
        Aux::S2CCenter::RegSink(cmd, &receiver);
    RoomCommand room;
    ASSERT_TRUE(room.send(L"room.join", L"r1"));
    ASSERT_TRUE(Pump([&] { return room.results.size() == 1; }));

    RawClient peer(m_script->port());
    ASSERT_TRUE(peer.open());
    Json::Value login = Cmd("connect");
    login["Token"] = kTokenB;
    ASSERT_EQ(localcloud::jsonread::Int32(peer.call(login), "Result", -1), 0);
    Json::Value join = Cmd("room.join");
    join["RoomCode"] = "r1";
    ASSERT_EQ(localcloud::jsonread::Int32(peer.call(join), "Result", -1), 0);
    // The peer starts the room's board (and so leads the room), claiming to
    // be the other user.
    Json::Value start = Cmd("room.board.start");
    start["SenderID"] = "100001";
    ASSERT_EQ(localcloud::jsonread::Int32(peer.call(start), "Result", -1), 0);
    ASSERT_TRUE(Pump([&] { return receiver.got.size() == 1; }));
    EXPECT_EQ(receiver.got[0], (std::pair<int64_t, std::wstring>{1, L"100002"}));
    EXPECT_EQ(Aux::S2CCenter::GetLastMsgID(), 1);

    // Away from the room while five messages go by.
    ASSERT_TRUE(room.send(L"room.join", L"elsewhere"));
    ASSERT_TRUE(Pump([&] { return room.results.size() == 2; }));
    Json::Value change = Cmd("room.board.preview.change");
    change["SenderID"] = "100001";
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(localcloud::jsonread::Int32(peer.call(change), "Result", -1), 0);
    ASSERT_TRUE(room.send(L"room.join", L"r1"));
    ASSERT_TRUE(Pump([&] { return room.results.size() == 3; }));
    EXPECT_EQ(receiver.got.size(), 1u);

    const long long since = m_script->lastSeq();
    Advance(20000); // the next ping finds the server ahead
    ASSERT_TRUE(Pump([&] { return receiver.got.size() == 6; }));
    const auto pulls = m_script->requests("board:pull.msg", since);
    ASSERT_EQ(pulls.size(), 1u);
    EXPECT_EQ(pulls[0]["body"]["StartSeq"].asInt64(), 2);
    EXPECT_EQ(pulls[0]["body"]["EndSeq"].asInt64(), 6);
    EXPECT_EQ(Aux::S2CCenter::GetLastMsgID(), 6);
    for (size_t i = 0; i < receiver.got.size(); ++i)
        EXPECT_EQ(receiver.got[i], (std::pair<int64_t, std::wstring>{static_cast<int64_t>(i + 1), L"100002"}));
    for (const wchar_t* cmd : {L"room.board.started", L"room.board.preview.change"})
        Aux::S2CCenter::UnRegSink(cmd, &receiver);
}

TEST_F(WebsocketTest, NoHandlerRunsAfterTheSessionIsGone)
{
    Json::Value slow;
    slow["path"] = "board:connect";
    slow["delayMs"] = 200;
    ASSERT_TRUE(m_script->inject(slow));
    WebsocketApi::Login(0);
    ASSERT_TRUE(WaitRequest("board:connect", 0));
    WebsocketApi::DoExit(); // the reply is still on its way
    EXPECT_FALSE(Pump([&] { return !results.codes.empty(); }, 600));
    Advance(20000); // nor its time-out
    EXPECT_FALSE(Pump([&] { return !results.codes.empty(); }, 50));
}

TEST_F(WebsocketTest, LogoutRaisesLogoutResultOnReply)
{
    LoggedIn();
    WebsocketApi::Logout();
    ASSERT_TRUE(Pump([&] { return results.logouts == 1; }));
    EXPECT_EQ(m_script->requests("board:disconnect").size(), 1u);
}

TEST_F(WebsocketTest, TwoProcessesShareARoomAndEveryMessageCarriesItsRealSender)
{
    LoggedIn();
    Receiver receiver;
    Aux::S2CCenter::RegSink(L"room.board.preview.change", &receiver);
    RoomCommand room;
    ASSERT_TRUE(room.send(L"room.join", L"shared"));
    ASSERT_TRUE(Pump([&] { return room.results.size() == 1; }));

    // The peer claims to be user 100001 (this process's user) in a change
    // of a room it does not lead: refused, it reaches nobody.
    km::test::ChildProcess peer(km::test::binDir() + "/service_board_peer", {kTokenB, "shared", "100001"});
    ASSERT_TRUE(peer.started());
    std::string line;
    ASSERT_TRUE(peer.readLine(line));
    EXPECT_EQ(line, "ready");
    ASSERT_TRUE(peer.readLine(line));
    EXPECT_EQ(line, "refused 1004");

    // This process starts the room's board claiming to be the peer; the peer
    // gets it under this process's own user.
    ASSERT_TRUE(room.send(L"room.board.start", L"shared", L"100002"));
    ASSERT_TRUE(Pump([&] { return room.results.size() == 2; }));
    EXPECT_EQ(room.results[1], 0);
    ASSERT_TRUE(peer.readLine(line));
    EXPECT_EQ(line, "got 1 100001");
    EXPECT_EQ(peer.wait(), 0);
    EXPECT_TRUE(receiver.got.empty()) << "the peer's refused change reached this process";
    Aux::S2CCenter::UnRegSink(L"room.board.preview.change", &receiver);
}

} // namespace
