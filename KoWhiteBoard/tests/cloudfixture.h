#pragma once
// The ground of the tests that reach the local cloud: a private home, an
// in-process cloud with a board meeting, the HTTPS library and the profile
// store, a driven clock and a pump of this thread's task and Qt events.

#include "globals.h"
#include "logindelegate.h"

#include <Common/path.h>
#include <Common/serverconfig.h>
#include <Common/threadpool.h>
#include <Common/tickcount.h>
#include <Common/overrides.h>
#include <HttpsCom/httpsrequest.h>
#include <Service/netmon.h>
#include <Service/usercache.h>
#include <Service/websocketapi.h>
#include <Store/profilestore.h>
#include <ZedUdidudOre/zedudidudore.h>
#include <wire/boardsignature.h>
#include <localcloud/localcloudscript.h>
#include <localcloud/localcloudserver.h>
#include <testsupport/fakeclock.h>
#include <testsupport/temphome.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace kowbtest {

inline constexpr char kMeeting[] = "725001";
inline constexpr char kBoardKey[] = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
inline constexpr wchar_t kService[] = L"board-725001";
inline constexpr wchar_t kKey[] = L"0f1e2d3c4b5a69788796a5b4c3d2e1f0";

km::test::FakeClock& Clock();

// Runs this thread's task and Qt's events until pred holds (real-time bound).
template <typename Pred>
bool Pump(Pred pred, int limitMs = 15000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        int busy = 0;
        ThreadPoolV4::DispatchInternal(&busy);
        QCoreApplication::processEvents();
        if (pred())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

class CloudFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Util::Tick::OverrideTickSource([] { return Clock().now(); });
        // A session loop run by an earlier test of this process leaves the
        // thread's task loop marked as left; its timers would never run.
        ThreadPoolV4::SetExitLoop(0);
        ASSERT_TRUE(m_server.start());
        m_script = std::make_unique<localcloud::LocalCloudScript>();
        ASSERT_TRUE(m_script->ok());
        Json::Value meeting;
        meeting["meeting_id"] = kMeeting;
        // The board key of an attendee of its own (no account has id 1).
        localcloud::AddBoardKey(meeting, 1, kBoardKey);
        ASSERT_TRUE(m_script->put("meeting", kMeeting, meeting));
        Util::Path::OverrideModuleFolder(std::wstring(m_dir.path().begin(), m_dir.path().end()));
        ServerConfig::DropTable();
        kowb::UseNoImChannel();
        Util::HttpsRequest::DoInit();
        ASSERT_TRUE(Aux::Init::Reg2FS_PreLogin());
        KoBoardStartParm start;
        kowb::SetStartsInSteps(start, false);
        start.isInitiator = 1;
        Globals::SetStartParam(start);
    }
    void TearDown() override
    {
        WebsocketApi::DoExit();
        Aux::CSCenter::DoExit();
        Aux::NetMon::Exit();
        Util::HttpsRequest::DoExit();
        Aux::UserCache::ClearUser();
        Util::Path::OverrideModuleFolder(L"");
        ServerConfig::DropTable();
        Util::Tick::OverrideTickSource(nullptr);
    }
    // Logs this process in (guest, websocket) and joins the room, as a
    // session does.
    void JoinRoom(const wchar_t* room)
    {
        struct Login : CLoginDelegate {
            int code = -99;
            void OnLoginFinished(int c, IXData*, IXData*) override { code = c; }
        };
        auto login = std::make_unique<Login>();
        Login* l = login.get();
        m_login = std::move(login);
        l->ConnectEvents();
        l->StartLogin(room, kService, kKey);
        ASSERT_TRUE(Pump([&] { return l->code != -99; }));
        ASSERT_EQ(l->code, 0);
    }
    size_t Count(const std::string& path, long long since = 0) { return m_script->requests(path, since).size(); }

    km::test::TempHome m_home;
    km::test::TempDir m_dir;
    localcloud::LocalCloudServer m_server;
    std::unique_ptr<localcloud::LocalCloudScript> m_script;
    std::unique_ptr<CLoginDelegate> m_login;
};

} // namespace kowbtest
