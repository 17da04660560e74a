// The older login through the older service library and the local cloud:
// the four-argument guest login, 1004 logging in again by force, 0 and
// 30000001 joining the room, every other websocket code reported as it came.
#include "cloudfixture.h"
#include "logindelegate.h"

#include <Common/xdata/xdatavalue.h>
#include <Service/websocketapi.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace kowbtest;

class RecordingDelegate : public CLoginDelegate {
public:
    std::vector<int> codes;

protected:
    // The older login never asks: a refusal here must not matter.
    void CanForceLogin(bool& allowed) override { allowed = false; }
    void OnLoginFinished(int code, IXData*, IXData*) override { codes.push_back(code); }
};

class LoginV1Test : public CloudFixture {};

} // namespace

TEST_F(LoginV1Test, GuestLoginWebsocketAndJoin)
{
    RecordingDelegate d;
    d.ConnectEvents();
    d.StartLogin(L"123456789", kService, kKey);
    ASSERT_TRUE(Pump([&] { return !d.codes.empty(); }));
    EXPECT_EQ(d.codes, std::vector<int>{0});
    const auto guests = m_script->requests("/v1/account/guest");
    ASSERT_EQ(guests.size(), 1u);
    const auto joins = m_script->requests("board:room.join");
    ASSERT_EQ(joins.size(), 1u);
    EXPECT_EQ(joins[0]["body"]["RoomCode"].asString(), "123456789");
}

TEST_F(LoginV1Test, WebsocketResultsOfTheCloud)
{
    const struct {
        int cloudResult;
        std::vector<int> finished;
        size_t connects;
        size_t joins;
    } cases[] = {
        // Logged in again by force, then joined.
        {1004, {0}, 2, 1},
        // The service's own code for a refused login, passed on unchanged.
        {1001, {WebsocketApi::kLoginNetDown}, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cloudResult);
        const long long since = m_script->lastSeq();
        ASSERT_TRUE(m_script->injectCode("board:connect", c.cloudResult));
        RecordingDelegate d;
        d.ConnectEvents();
        d.StartLogin(L"555000111", kService, kKey);
        ASSERT_TRUE(Pump([&] { return !d.codes.empty(); }));
        EXPECT_EQ(d.codes, c.finished);
        EXPECT_EQ(Count("board:connect", since), c.connects);
        EXPECT_EQ(Count("board:room.join", since), c.joins);
        WebsocketApi::DoExit();
        Aux::CSCenter::DoExit();
    }
}

TEST_F(LoginV1Test, LaterResultsJoinAgainOrEndAsTheyCame)
{
    RecordingDelegate d;
    d.ConnectEvents();
    d.StartLogin(L"123456789", kService, kKey);
    ASSERT_TRUE(Pump([&] { return !d.codes.empty(); }));
    ASSERT_EQ(d.codes, std::vector<int>{0});

    // A relogin joins the same room again.
    long long since = m_script->lastSeq();
    d.OnWebsocketLoginResult(WebsocketApi::kReloginOk);
    ASSERT_TRUE(Pump([&] { return d.codes.size() >= 2; }));
    EXPECT_EQ(d.codes[1], 0);
    EXPECT_EQ(Count("board:room.join", since), 1u);

    // 1003 and 1002 are reported unchanged: no new login, no join.
    since = m_script->lastSeq();
    for (int code : {1003, 1002, WebsocketApi::kReloginTimeout}) {
        SCOPED_TRACE(code);
        const size_t before = d.codes.size();
        d.SetRoomCode(L"123456789");
        d.OnWebsocketLoginResult(code);
        ASSERT_TRUE(Pump([&] { return d.codes.size() > before; }));
        EXPECT_EQ(d.codes.back(), code);
    }
    EXPECT_EQ(Count("/v1/account/guest", since), 0u);
    EXPECT_EQ(Count("board:connect", since), 0u);
    EXPECT_EQ(Count("board:room.join", since), 0u);

    // Once an attempt ended, its room code is gone: a relogin cannot join.
    d.OnWebsocketLoginResult(WebsocketApi::kLoginOk);
    ASSERT_FALSE(d.codes.empty());
    EXPECT_EQ(d.codes.back(), kowb::LOGIN_ERR_NOT_STARTED);
}
