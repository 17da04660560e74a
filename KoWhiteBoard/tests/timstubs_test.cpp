// The IM channel through the TIMTunnel stand-in and the local cloud's IM
// socket on a driven clock: a join that waits for the login, the one that
// waits too long, the length limit, kick-out and the group-session relay.

#include "cloudfixture.h"
#include "guiloop.h"
#include "startup.h"
#include "timstubs.h"

#include <Service/timinfo.h>

#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace kowbtest;

namespace {

// Keeps each join result together with the thread it came on. The two vectors grow in step, so the
// same index in both describes the same result.
struct JoinResults {
    std::vector<int> codes;
    std::vector<bool> onGuiThread;
    void onJoin(int code)
    {
        codes.push_back(code);
        // Compared while the result is being delivered, because nothing afterwards could tell
        // which thread it came on.
        onGuiThread.push_back(QThread::currentThread() == qApp->thread());
    }
};

class TimStubTest : public CloudFixture {
protected:
    void SetUp() override
    {
        // A session of an earlier test in this process may have left its IM
        // stub logged in: each test starts from none.
        CTIMEngineStub::ReleaseInstance();
        Util::TIMLogin::Logout();
        Aux::TIMInfo::DoExit();
        CloudFixture::SetUp();
        // Connected last, after the old stub is gone, so a result from an earlier session's
        // clean-up is not counted here.
        Globals::ImJoinEvent().connect(&results, &JoinResults::onJoin);
    }
    void TearDown() override
    {
        // The event is global and holds a pointer to a member of this fixture, so it has to let go
        // before the fixture dies, and before the release below.
        Globals::ImJoinEvent().disconnect(&results);
        CTIMEngineStub::ReleaseInstance();
        Util::TIMLogin::Logout();
        Aux::TIMInfo::DoExit();
        CloudFixture::TearDown();
    }
    JoinResults results;
};

} // namespace

TEST_F(TimStubTest, CachedJoinIsSentOnceTheLoginSucceeds)
{
    JoinRoom(L"room-tim-1");
    CTIMEngineStub* stub = CTIMEngineStub::GetInstance();
    EXPECT_FALSE(stub->IsLoggedIn());
    // Zero means accepted, not joined: the group waits as the pending one and the outcome comes
    // later through the join event.
    EXPECT_EQ(stub->JoinGroup(L"group-1"), 0);
    EXPECT_EQ(std::wstring(stub->PendingGroupId().GetString()), L"group-1");
    ASSERT_TRUE(Pump([&] { return !results.codes.empty(); }));
    EXPECT_EQ(results.codes, std::vector<int>{kowb::IM_JOIN_OK});
    EXPECT_EQ(results.onGuiThread, std::vector<bool>{true});
    EXPECT_TRUE(stub->IsLoggedIn());
    EXPECT_TRUE(stub->PendingGroupId().IsEmpty());
    const auto joins = m_script->requests("im:join");
    ASSERT_EQ(joins.size(), 1u);
    EXPECT_EQ(joins[0]["body"]["groupId"].asString(), "group-1");
    // The countdown stopped: no "waited too long" after 30 s.
    Clock().advance(31000);
    // The condition is never true, so this keeps the loop running for its whole time and gives an
    // unwanted late result the chance to show up.
    Pump([] { return false; }, 200);
    EXPECT_EQ(results.codes.size(), 1u);
    // The same group again is refused without a request.
    EXPECT_EQ(stub->JoinGroup(L"group-1"), kowb::WB_E_IM_ALREADY_IN_GROUP);
    EXPECT_EQ(m_script->requests("im:join").size(), 1u);
}

TEST_F(TimStubTest, JoinWithoutLoginGivesUpAfterThirtySecondsOnce)
{
    JoinRoom(L"room-tim-2");
    // The IM login information never comes.
    Json::Value fail;
    fail["path"] = "/v1/conference/tim/logininfo";
    fail["fail"] = true;
    fail["times"] = -1;
    ASSERT_TRUE(m_script->inject(fail));
    CTIMEngineStub* stub = CTIMEngineStub::GetInstance();
    EXPECT_EQ(stub->JoinGroup(L"group-a"), 0);
    Clock().advance(20000);
    Pump([] { return false; }, 100);
    // Another group restarts the countdown; the same one does not.
    EXPECT_EQ(stub->JoinGroup(L"group-b"), 0);
    // On the driven clock group-a was asked for at 0 s and group-b at 20 s, so this reaches 40 s,
    // past the first deadline of 30 s, and still nothing may be reported. The step of 10001 ms
    // below passes 50 s, group-b's deadline. Had the repeated request for group-b restarted the
    // countdown, the result would not come before 70 s.
    Clock().advance(20000);
    Pump([] { return false; }, 100);
    EXPECT_EQ(stub->JoinGroup(L"group-b"), 0);
    EXPECT_TRUE(results.codes.empty());
    Clock().advance(10001);
    ASSERT_TRUE(Pump([&] { return !results.codes.empty(); }));
    EXPECT_EQ(results.codes, std::vector<int>{kowb::IM_JOIN_TIMEOUT});
    EXPECT_TRUE(stub->PendingGroupId().IsEmpty());
    // Twice the waiting time again shows that the timeout ended the countdown and does not repeat.
    Clock().advance(60000);
    Pump([] { return false; }, 100);
    EXPECT_EQ(results.codes.size(), 1u);
    EXPECT_TRUE(m_script->requests("im:join").empty());
}

// The limit counts encoded bytes, not characters: 2500 characters of three bytes fill it exactly
// as 7500 letters do, and one more letter takes either to 7501. An empty text fits.
TEST_F(TimStubTest, TextLengthLimitInUtf8Bytes)
{
    const struct {
        std::wstring text;
        bool fits;
    } cases[] = {
        {std::wstring(7500, L'a'), true},
        {std::wstring(7501, L'a'), false},
        {std::wstring(2500, L'白'), true},           // 3 bytes each: 7500
        {std::wstring(2500, L'白') + L"a", false},
        {std::wstring(), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CTIMEngineStub::CheckTextLength(CString(c.text.c_str())), c.fits) << c.text.size();
}

TEST_F(TimStubTest, KickoutEndsTheSessionOnTheGuiThreadWithNoticeThree)
{
    std::vector<int> notices;
    bool onGui = false;
    kowb::GuiLoop::ResetQuit();
    // The handler given here is what this instance runs on a kick-out, so it has to ask the loop
    // to quit itself; the checks below rely on that.
    CTIMEngineStub* stub = CTIMEngineStub::MakeInstance([&] {
        onGui = QThread::currentThread() == qApp->thread();
        kowb::GuiLoop::RequestQuit();
        notices.push_back(BOARD_NOTIFY_EXIT);
    });
    std::thread tunnel([stub] { stub->OnKickout(); });
    // Waiting for the thread to end first makes the empty list mean something: the kick-out call
    // has returned by then, and its handler is only queued.
    tunnel.join();
    EXPECT_TRUE(notices.empty()); // nothing ran on the tunnel's thread
    ASSERT_TRUE(Pump([&] { return !notices.empty(); }));
    EXPECT_TRUE(onGui);
    EXPECT_TRUE(kowb::GuiLoop::QuitRequested());
    EXPECT_FALSE(stub->IsLoggedIn());
    // The instance as the session makes it: its loop is asked to quit.
    CTIMEngineStub::ReleaseInstance();
    // This is a new stub without the handler above, which is why the count of notices stays at 1
    // while the quit flag is set again.
    stub = CTIMEngineStub::GetInstance();
    kowb::GuiLoop::ResetQuit();
    std::thread again([stub] { stub->OnKickout(); });
    again.join();
    EXPECT_TRUE(Pump([] { return kowb::GuiLoop::QuitRequested(); }));
    EXPECT_EQ(notices.size(), 1u);
    kowb::GuiLoop::ResetQuit();
}

TEST_F(TimStubTest, DefaultKickoutSendsTheExitNoticeToTheHost)
{
    // Static so that the host callback below can reach it without a capture, and because the
    // process-wide start object may outlive this test.
    static std::vector<OnBoardNotifyParm> notices;
    Startup::Instance().ConnectEvents();
    Util::Path::SetIsKoIMChannel(true);
    Startup::Instance().SetIsInitiator(1);
    Startup::Instance().Start(L"123456789", kService, kKey, [](OnBoardNotifyParm& p) { notices.push_back(p); });
    // The queued session loop is not run here.
    QCoreApplication::removePostedEvents(nullptr, QEvent::MetaCall);
    // The flag is shared by the process. Cleared here, it can only be set by the kick-out; cleared
    // again below, it does not stop a later test's loop.
    kowb::GuiLoop::ResetQuit();
    CTIMEngineStub* stub = CTIMEngineStub::GetInstance();
    std::thread tunnel([stub] { stub->OnKickout(); });
    tunnel.join();
    ASSERT_TRUE(Pump([&] { return !notices.empty(); }));
    EXPECT_EQ(notices[0].code, BOARD_NOTIFY_EXIT);
    EXPECT_TRUE(kowb::GuiLoop::QuitRequested());
    kowb::GuiLoop::ResetQuit();
    Util::Path::SetIsKoIMChannel(false);
    // The process's start object would go on taking later tests' logins.
    Startup::Instance().StopLogin();
}

TEST_F(TimStubTest, ReleasedStubsLeaveNothingBehind)
{
    CTIMEngineStub* stub = CTIMEngineStub::GetInstance();
    EXPECT_EQ(CTIMEngineStub::GetInstance(), stub);
    std::thread tunnel([stub] { stub->OnJoinResult(true, L"g"); });
    // Joining the thread guarantees that the result has been queued, not that it was delivered:
    // the GUI thread has not run its loop since.
    tunnel.join();
    // Released before the queued callback ran: it never runs.
    CTIMEngineStub::ReleaseInstance();
    Pump([] { return false; }, 100);
    EXPECT_TRUE(results.codes.empty());
    EXPECT_NE(CTIMEngineStub::GetInstance(), nullptr);
}

namespace {
// Turns each event into one line of text in a single list, so that the order across four different
// events is checked along with their values.
struct Relay {
    std::vector<std::string> seen;
    void onMessage(const char* mid, const char*, const char* group, const char*, const char* sender, int64_t time,
                   const char* text)
    {
        seen.push_back(std::string(mid) + "|" + group + "|" + sender + "|" + std::to_string(time) + "|" + text);
    }
    void onSend(const char* mid, const char*, const char*, const char*, int code, const char*, const char*)
    {
        seen.push_back(std::string("send ") + mid + " " + std::to_string(code));
    }
    // The flag arrives as a number, so a disconnect by the user reads "disconnect 1".
    void onDisconnect(unsigned byUser) { seen.push_back("disconnect " + std::to_string(byUser)); }
    void onRejoin(int code) { seen.push_back("rejoin " + std::to_string(code)); }
};
} // namespace

// Success becomes code 0 and failure code 1, for joins and rejoins alike. The results are read
// without running the loop, so each callback has to reach its listeners before it returns.
TEST(VelmoraIMStub, CallbacksBecomeTheLibrarysChannels)
{
    Relay relay;
    JoinResults joins;
    Globals::ImMessageEvent().connect(&relay, &Relay::onMessage);
    Globals::ImSendEvent().connect(&relay, &Relay::onSend);
    Globals::ImDisconnectEvent().connect(&relay, &Relay::onDisconnect);
    Globals::ImRejoinEvent().connect(&relay, &Relay::onRejoin);
    Globals::ImJoinEvent().connect(&joins, &JoinResults::onJoin);
    CVelmoraIMStub* stub = CVelmoraIMStub::GetInstance();
    stub->OnJoinGroup(true, "g");
    stub->OnJoinGroup(false, "g");
    stub->OnRejoinGroup(false, "g");
    stub->OnGroupMessage("m1", "", "g", "g", "u7", 42, "hello");
    stub->OnSendResult("m2", "", "g", "g", 10007, "no", "x");
    stub->OnDisconnect(true);
    EXPECT_EQ(joins.codes, (std::vector<int>{0, 1}));
    EXPECT_EQ(relay.seen, (std::vector<std::string>{"rejoin 1", "m1|g|u7|42|hello", "send m2 10007", "disconnect 1"}));
    CVelmoraIMStub::ReleaseInstance();
    // Both listeners are locals of this test, and the global events would keep pointers to them
    // after it returns.
    Globals::ImMessageEvent().disconnect(&relay);
    Globals::ImSendEvent().disconnect(&relay);
    Globals::ImDisconnectEvent().disconnect(&relay);
    Globals::ImRejoinEvent().disconnect(&relay);
    Globals::ImJoinEvent().disconnect(&joins);
}
