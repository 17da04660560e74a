// Guest login, websocket login and the room join through the real service
// library, websocket library, profile store and the local cloud; Startup's
// retry budget, its controller wiring and the held-reply wait on a driven
// clock.

#include "cloudfixture.h"
#include "globals.h"
#include "guiloop.h"
#include "logindelegate.h"
#include "sessioncontroller.h"
#include "startup.h"

#include <Common/path.h>
#include <Common/serverconfig.h>
#include <Common/threadpool.h>
#include <Common/tickcount.h>
#include <Common/xdata/xdatavalue.h>
#include <HttpsCom/httpsrequest.h>
#include <Service/accountapi.h>
#include <Service/netmon.h>
#include <Service/usercache.h>
#include <Service/userconfig.h>
#include <Service/websocketapi.h>
#include <Store/profilestore.h>
#include <ZedUdidudOre/zedudidudore.h>
#include <localcloud/localcloudscript.h>
#include <localcloud/localcloudserver.h>
#include <testsupport/fakeclock.h>
#include <testsupport/temphome.h>

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace kowbtest;

struct Outcome {
    int code;
    bool request;
    bool data;
    CString roomId;
};

class RecordingDelegate : public CLoginDelegate {
public:
    bool force = false;
    int started = 0;
    std::vector<Outcome> outcomes;

protected:
    void OnLoginStarted() override { ++started; }
    void CanForceLogin(bool& allowed) override { allowed = force; }
    void OnLoginFinished(int code, IXData* request, IXData* data) override
    {
        outcomes.push_back({code, request != nullptr, data != nullptr,
                            data ? Util::XData::Value(data).GetCString(L"RoomID", CString(), 1, nullptr) : CString()});
    }
};

class LoginTest : public CloudFixture {};

} // namespace

TEST_F(LoginTest, GuestWebsocketAndRoomJoinEndInSuccessWithTheJoinReply)
{
    RecordingDelegate d;
    d.ConnectEvents();
    d.StartLogin(L"123456789", kService, kKey);
    EXPECT_EQ(d.started, 1);
    ASSERT_TRUE(Pump([&] { return !d.outcomes.empty(); }));
    ASSERT_EQ(d.outcomes.size(), 1u);
    EXPECT_EQ(d.outcomes[0].code, 0);
    EXPECT_TRUE(d.outcomes[0].request);
    EXPECT_TRUE(d.outcomes[0].data);
    const auto joins = m_script->requests("board:room.join");
    ASSERT_EQ(joins.size(), 1u);
    EXPECT_EQ(joins[0]["body"]["RoomCode"].asString(), "123456789");
    EXPECT_EQ(std::wstring(Util::Path::GetRoomCode().GetString()), L"123456789");
    // The user and its login item as the login left them.
    const CString user = Aux::UserCache::GetUserIDStr();
    ASSERT_FALSE(user.IsEmpty());
    Util::XData::Value item;
    ASSERT_TRUE(Aux::Profile::Global::GetLoginItem(user, item, 1));
    EXPECT_FALSE(item.GetCString(L"token", CString(), 0, nullptr).IsEmpty());
    int found = 0;
    EXPECT_EQ(std::wstring(item.GetCString(L"phone", L"x", 0, &found).GetString()), L"");
    EXPECT_TRUE(found);
    EXPECT_EQ(std::wstring(item.GetCString(L"region", L"x", 0, nullptr).GetString()), L"");
    EXPECT_EQ(item.GetINT64(L"login_type", -1, 1, nullptr), 0);
    EXPECT_GT(item.GetINT64(L"login_time", 0, 1, nullptr), 1700000000);
    EXPECT_EQ(std::wstring(Util::Path::GetCurrentUIDStr().GetString()), std::wstring(user.GetString()));
    EXPECT_EQ(Util::Path::GetCurrentUID(), kowb::UserIdHash(user));
    EXPECT_NE(Util::Path::GetCurrentUID(), 0u); // without a user no board starts
    // A success keeps the login texts for a later rejoin.
    EXPECT_EQ(d.LoginRoomCode(), CString(L"123456789"));
}

TEST_F(LoginTest, RefusedGuestLoginEndsWithItsCodeAndNoWebsocketLogin)
{
    RecordingDelegate d;
    d.ConnectEvents();
    d.StartLogin(L"123456789", kService, L"not-the-key");
    ASSERT_TRUE(Pump([&] { return !d.outcomes.empty(); }));
    EXPECT_EQ(d.outcomes[0].code, 40001);
    EXPECT_FALSE(d.outcomes[0].request);
    EXPECT_EQ(Count("board:connect"), 0u);
    EXPECT_TRUE(d.LoginRoomCode().IsEmpty());
}

TEST_F(LoginTest, NoSignatureMeansNotStarted)
{
    RecordingDelegate d;
    d.ConnectEvents();
    d.StartLogin(L"123456789", kService, L"");
    ASSERT_EQ(d.outcomes.size(), 1u);
    EXPECT_EQ(d.outcomes[0].code, kowb::LOGIN_ERR_NOT_STARTED);
    EXPECT_EQ(d.started, 0);
}

TEST_F(LoginTest, WebsocketLoginResults)
{
    const struct {
        int cloudResult;
        bool force;
        int finished;
        size_t connects;
    } cases[] = {
        {1004, false, kowb::LOGIN_ERR_REFUSED, 1},
        {1004, true, 0, 2}, // forced: the second login goes through
        {1001, false, WebsocketApi::kLoginNetDown, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cloudResult);
        const long long since = m_script->lastSeq();
        ASSERT_TRUE(m_script->injectCode("board:connect", c.cloudResult));
        RecordingDelegate d;
        d.force = c.force;
        d.ConnectEvents();
        d.StartLogin(L"555000111", kService, kKey);
        ASSERT_TRUE(Pump([&] { return !d.outcomes.empty(); }));
        EXPECT_EQ(d.outcomes[0].code, c.finished);
        EXPECT_EQ(Count("board:connect", since), c.connects);
        if (c.finished == kowb::LOGIN_ERR_REFUSED) {
            EXPECT_TRUE(Aux::UserCache::GetUserIDStr().IsEmpty());
        }
        WebsocketApi::DoExit();
        Aux::CSCenter::DoExit();
    }
}

TEST_F(LoginTest, Result1003StartsTheWholeLoginAgainWithTheSavedTexts)
{
    RecordingDelegate d;
    d.ConnectEvents();
    d.StartLogin(L"123456789", kService, L"not-the-key");
    ASSERT_TRUE(Pump([&] { return !d.outcomes.empty(); }));
    EXPECT_TRUE(d.LoginRoomCode().IsEmpty()); // cleared by the failure
    const long long since = m_script->lastSeq();
    d.OnWebsocketLoginResult(1003);
    ASSERT_TRUE(Pump([&] { return d.outcomes.size() >= 2; }));
    EXPECT_EQ(Count("/v1/account/guest", since), 1u);
    EXPECT_EQ(d.outcomes[1].code, 40001);
    // 1002 does nothing at all.
    d.OnWebsocketLoginResult(1002);
    EXPECT_EQ(d.outcomes.size(), 2u);
}

TEST_F(LoginTest, JoinFailuresAndRejoins)
{
    RecordingDelegate d;
    d.ConnectEvents();
    ASSERT_TRUE(m_script->injectCode("board:room.join", 7));
    d.StartLogin(L"123456789", kService, kKey);
    ASSERT_TRUE(Pump([&] { return !d.outcomes.empty(); }));
    EXPECT_EQ(d.outcomes[0].code, 7);
    EXPECT_TRUE(d.outcomes[0].request);
    EXPECT_TRUE(d.outcomes[0].data);
    EXPECT_TRUE(d.LoginRoomCode().IsEmpty());
    // With the room code gone, a relogin cannot join: nothing is sent.
    long long since = m_script->lastSeq();
    d.OnWebsocketLoginResult(WebsocketApi::kReloginOk);
    ASSERT_EQ(d.outcomes.size(), 2u);
    EXPECT_EQ(d.outcomes[1].code, kowb::LOGIN_ERR_NOT_STARTED);
    EXPECT_EQ(Count("board:room.join", since), 0u);

    // A relogin after a success joins the same room again, on the websocket
    // channel only.
    d.SetRoomCode(L"222333444");
    d.OnWebsocketLoginResult(WebsocketApi::kLoginOk);
    ASSERT_TRUE(Pump([&] { return d.outcomes.size() >= 3; }));
    EXPECT_EQ(d.outcomes[2].code, 0);
    since = m_script->lastSeq();
    d.OnWebsocketLoginResult(WebsocketApi::kReloginOk);
    ASSERT_TRUE(Pump([&] { return d.outcomes.size() >= 4; }));
    EXPECT_EQ(d.outcomes[3].code, 0);
    const auto joins = m_script->requests("board:room.join", since);
    ASSERT_EQ(joins.size(), 1u);
    EXPECT_EQ(joins[0]["body"]["RoomCode"].asString(), "222333444");
    Util::Path::SetIsKoIMChannel(true);
    d.OnWebsocketLoginResult(WebsocketApi::kReloginOk);
    Util::Path::SetIsKoIMChannel(false);
    EXPECT_EQ(d.outcomes.size(), 4u);
    // Other websocket codes pass through.
    d.OnWebsocketLoginResult(WebsocketApi::kReloginTimeout);
    ASSERT_EQ(d.outcomes.size(), 5u);
    EXPECT_EQ(d.outcomes[4].code, WebsocketApi::kReloginTimeout);
}

TEST_F(LoginTest, JoinTimeOutOnTheDrivenClock)
{
    RecordingDelegate d;
    d.ConnectEvents();
    Json::Value hold;
    hold["path"] = "board:room.join";
    hold["code"] = 0;
    hold["delayMs"] = 1500; // real time; the time-out runs on the driven clock
    ASSERT_TRUE(m_script->inject(hold));
    d.StartLogin(L"123456789", kService, kKey);
    ASSERT_TRUE(Pump([&] { return Count("board:room.join") == 1; }));
    EXPECT_TRUE(d.outcomes.empty());
    Clock().advance(10001);
    ASSERT_TRUE(Pump([&] { return !d.outcomes.empty(); }));
    EXPECT_EQ(d.outcomes[0].code, kowb::LOGIN_ERR_JOIN_TIMEOUT);
    EXPECT_TRUE(d.outcomes[0].request);
    EXPECT_FALSE(d.outcomes[0].data);
    EXPECT_TRUE(d.LoginRoomCode().IsEmpty());
}

namespace {
class TestController : public SessionController {
public:
    CString roomCode, roomId;
    int boards = 0;
    std::vector<int> updates;
    uint64_t canvasWindow() const override { return 0x5150; }
    void exit() override { Q_EMIT triggerExitAction(); }
    void StartRoomBoard() override { ++boards; }
    void foldToolbar(bool) override {}
    void onUpdateUI(int32_t commentable, int32_t sharable, int32_t exitable, int32_t, int32_t hidden, CString,
                    CString) override
    {
        updates = {commentable, sharable, exitable, hidden};
    }
    void onUpdateSettings(bool, int) override {}
    void onShow(bool) override {}
};

std::vector<OnBoardNotifyParm>& Notices()
{
    static std::vector<OnBoardNotifyParm> notices;
    return notices;
}
} // namespace

TEST_F(LoginTest, FirstSuccessCreatesAndWiresTheControllerOnce)
{
    TestController* made = nullptr;
    int factoryCalls = 0;
    Startup s([&](const CString& room, const CString& roomId, IXData*) {
        ++factoryCalls;
        made = new TestController();
        made->roomCode = room;
        made->roomId = roomId;
        return made;
    });
    s.ConnectEvents();
    s.SetIsCommentable(1);
    s.SetIsSharable(0);
    s.SetIsExitable(1);
    s.StartLogin(L"123456789", kService, kKey);
    ASSERT_TRUE(Pump([&] { return !s.IsMainControlEmpty(); }));
    EXPECT_EQ(factoryCalls, 1);
    EXPECT_EQ(made->roomCode, CString(L"123456789"));
    EXPECT_EQ(made->boards, 0); // the websocket channel starts its board after the group join
    s.Update(0, 1, L"u", L"n");
    EXPECT_EQ(made->updates, (std::vector<int>{1, 0, 1, 1}));
    // A later success (a rejoin) makes nothing new.
    Util::XData::Value reply = Util::XData::ValueBase::CreateObject(0);
    s.OnLoginFinished(0, nullptr, reply);
    EXPECT_EQ(factoryCalls, 1);
    EXPECT_EQ(s.LoginRetriesLeft(), Startup::kLoginBudget);
    delete made;
}

TEST_F(LoginTest, RetryBudgetThenTheFailureBoxQuitAndExitNotice)
{
    std::vector<int> boxes;
    kowb::GuiLoop::ResetQuit();
    Startup s(nullptr, [&](int code) { boxes.push_back(code); });
    s.ConnectEvents();
    s.SetIsInitiator(1);
    Notices().clear();
    // The whole path: the worker's loop runs as this thread's loop and ends
    // with the quit the failure asks for.
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] { kowb::GuiLoop::RequestQuit(); });
    safety.start(30000);
    s.Start(L"123456789", kService, L"not-the-key", [](OnBoardNotifyParm& p) { Notices().push_back(p); });
    ASSERT_TRUE(Pump([&] { return !boxes.empty() && kowb::GuiLoop::QuitRequested(); }, 40000));
    EXPECT_EQ(boxes, std::vector<int>{40001});
    EXPECT_EQ(Count("/v1/account/guest"), 3u); // the first try and two retries
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_EQ(Notices()[0].code, BOARD_NOTIFY_EXIT);
    // The session's libraries were shut down by the loop's end; bring HTTPS
    // back for the fixture's tear-down.
    Util::HttpsRequest::DoInit();
}

TEST_F(LoginTest, RefusedLoginResetsTheBudgetAndAnAnnotationForgetsItsCode)
{
    std::vector<int> boxes;
    const Startup::FailureBox box = [&](int code) { boxes.push_back(code); };
    Startup s(nullptr, box);
    s.OnLoginFinished(kowb::LOGIN_ERR_REFUSED, nullptr, nullptr);
    EXPECT_EQ(s.LoginRetriesLeft(), 0);
    EXPECT_TRUE(boxes.empty());
    s.OnLoginFinished(20000000, nullptr, nullptr);
    EXPECT_EQ(boxes, std::vector<int>{20000000});

    Startup a(nullptr, box);
    KoBoardStartParm start = Globals::GetStartParam();
    start.isAnnotate = 1;
    Globals::SetStartParam(start);
    a.ConnectEvents();
    a.SetIsInitiator(1);
    Util::Path::SetIsKoIMChannel(true);
    a.Start(L"987654321", kService, L"not-the-key", nullptr);
    // Only the start was queued; the first failure clears the code.
    a.OnLoginFinished(20000000, nullptr, nullptr);
    EXPECT_TRUE(a.RoomCode().IsEmpty());
    EXPECT_EQ(a.LoginRetriesLeft(), Startup::kLoginBudget - 1);
    Util::Path::SetIsKoIMChannel(false);
}

TEST_F(LoginTest, ContinueSignalWaitsForTheHeldReplyOnItsTimer)
{
    KoBoardStartParm start = Globals::GetStartParam();
    start.isAnnotate = 1;
    start.isStartupByMultiSteps = true;
    Globals::SetStartParam(start);
    Startup s;
    s.ConnectEvents();
    // The login's reply is held back by the cloud, so nothing is held here
    // while the codes come (on a loaded machine it came between them).
    Json::Value later;
    later["path"] = "/v1/account/guest";
    later["delayMs"] = 3000;
    ASSERT_TRUE(m_script->inject(later));
    s.StartLogin(L"", kService, kKey);
    // Nothing is held yet: the code waits and the timer runs.
    s.SetRoomCode(L"111222333");
    s.ContinueSignal(L"111222333");
    EXPECT_EQ(s.PendingRoomCode(), CString(L"111222333"));
    EXPECT_TRUE(s.ContinueTimerActive());
    // A second code replaces the pending one.
    s.SetRoomCode(L"444555666");
    s.ContinueSignal(L"444555666");
    EXPECT_EQ(s.PendingRoomCode(), CString(L"444555666"));
    ASSERT_TRUE(Pump([] { return !AccountApi::isResponseEmpty(); }));
    EXPECT_EQ(Count("board:connect"), 0u);
    // The next tick of the driven clock takes the held reply.
    Clock().advance(500);
    ASSERT_TRUE(Pump([&] { return Count("board:room.join") == 1; }));
    EXPECT_FALSE(s.ContinueTimerActive());
    EXPECT_TRUE(s.PendingRoomCode().IsEmpty());
    EXPECT_EQ(s.RoomCode(), CString(L"444555666"));
    EXPECT_EQ(m_script->requests("board:room.join")[0]["body"]["RoomCode"].asString(), "444555666");
    // The same code again is ignored: no second join (the first join's own
    // follow-up requests may still be arriving).
    const long long since = m_script->lastSeq();
    s.ContinueSignal(L"444555666");
    EXPECT_FALSE(s.ContinueTimerActive());
    Pump([] { return false; }, 200);
    EXPECT_EQ(Count("board:room.join", since), 0u);
    // The login made the session's controller, which the start keeps for the
    // process's life: it ends with this test, or it would answer later
    // tests' IM joins.
    delete s.MainControl();
}

TEST(UserIdHash, UuidsMapToTheirHashDecimalIdsToTheirNumberOtherTextsToZero)
{
    const CString a(L"3f2504e0-4f89-11d3-9a0c-0305e82c3301");
    const CString b(L"{3f2504e0-4f89-11d3-9a0c-0305e82c3301}");
    EXPECT_EQ(kowb::UserIdHash(a), kowb::UserIdHash(b));
    EXPECT_NE(kowb::UserIdHash(a), 0u);
    EXPECT_NE(kowb::UserIdHash(a), kowb::UserIdHash(CString(L"3f2504e0-4f89-11d3-9a0c-0305e82c3302")));
    const struct {
        const wchar_t* id;
        uint32_t expected;
    } cases[] = {
        {L"100001", 100001u},     {L"4294967295", 4294967295u}, {L"4294967296", 0u}, {L"guest-7", 0u},
        {L"", 0u},                {L"-5", 0u},                  {L"+5", 0u},         {L" 5", 0u},
        {L"12a", 0u},             {L"0", 0u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kowb::UserIdHash(CString(c.id)), c.expected) << QString::fromWCharArray(c.id).toStdString();
}
