/*
 * Runs tests against a cloud server started for each test, with the tick source, clock meter,
 * module folder and server config swapped for test ones. SetUp installs these, the connect and
 * login helpers seed a token in the cloud and then log in with it, and TearDown leaves the
 * sessions first, restores the process-wide state and stops the server last. The driven clock is
 * one static object, so its time carries on from one test to the next.
 */
#include "channelfixture.h"

#include "boardclient.h"

#include <Common/clockmeter.h>
#include <Common/serverconfig.h>
#include <Common/xdata/xdatautil.h>
#include <Common/overrides.h>
#include <HttpsCom/httpsrequest.h>
#include <HttpDownload/httpdownload.h>
#include <wire/cloudhttp.h>

namespace channeltest {

namespace {

uint64_t DrivenTick()
{
    return Clock().now();
}

} // namespace

std::unique_ptr<QApplication> OffscreenApplication()
{
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these are
    // static and outlast this call.
    static int argc = 1;
    static char name[] = "Inkwell_channel_tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance())
        return nullptr;
    // Qt picks its platform while the application is constructed, so the variable has to be set
    // before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QApplication>(argc, argv);
}

km::test::FakeClock& Clock()
{
    static km::test::FakeClock clock(5000000);
    return clock;
}

// With 3 points from t0 = 1000 and x0 = 10, the keys are 1000 to 1002, x runs 10, 11, 12 and
// end_tick is 1002. The y value starts over at 10 every seven dots. Zero points leave an empty
// path and an end_tick one below begin_tick.
std::shared_ptr<IntermediateActionStroke> Stroke(uint32_t uid, uint64_t seq, int points, int64_t t0, float x0)
{
    auto s = std::make_shared<IntermediateActionStroke>(IntermediateObjectID(uid, seq));
    s->state = 1;
    s->color = "#FF0000";
    s->pixel_width = PixelRational(3, 0);
    for (int i = 0; i < points; ++i)
        s->path[t0 + i] = PointOpt(x0 + static_cast<float>(i), 10.0f + static_cast<float>(i % 7));
    s->begin_tick = t0;
    s->end_tick = t0 + points - 1;
    return s;
}

size_t DotCount(const IntermediateActionList& actions)
{
    size_t n = 0;
    for (const auto& a : actions)
        if (auto* s = dynamic_cast<IntermediateActionStroke*>(a.get()))
            n += s->path.size();
    return n;
}

void BoardCloudTest::SetUp()
{
    // Comes before the meter is set up, so that the server time starts from the driven clock and
    // not from the real one.
    Util::Tick::OverrideTickSource(DrivenTick);
    // The server clock runs on the driven tick from here.
    UtilClockMeter::Init();
    UtilClockMeter::ServerTimeMeter::Start();
    UtilClockMeter::ServerTimeMeter::Reset(static_cast<int64_t>(Clock().now()));
    ASSERT_TRUE(m_server.start());
    m_script = std::make_unique<localcloud::LocalCloudScript>();
    ASSERT_TRUE(m_script->ok());
    Util::Path::OverrideModuleFolder(std::wstring(m_home.path().begin(), m_home.path().end()));
    ServerConfig::DropTable();
    Util::HttpsRequest::DoInit();
    // The last test's tear-down shut the download library down.
    Util::HttpDownload::DoInit();
}

void BoardCloudTest::TearDown()
{
    if (m_im_logged_in)
        Util::TIMLogin::Logout();
    if (m_relay) {
        Util::VelmoraIMSession::Disconnect();
        // The session was given a bare pointer to the relay, so the sink is taken out before the
        // relay is destroyed.
        Util::VelmoraIMSession::RemLoginSink(m_relay.get());
        m_relay.reset();
    }
    Aux::CSCenter::DoExit();
    Util::HttpsRequest::DoExit();
    Util::HttpDownload::DoExit();
    Util::Path::OverrideModuleFolder(L"");
    Util::Path::SetIsKoIMChannel(false);
    ServerConfig::DropTable();
    UtilClockMeter::ServerTimeMeter::Stop();
    // The cloud's pings set the server clock to its wall clock, and the meter
    // never hands out a time below one it gave: a meter kept for the next
    // test would stand still on the driven clock.
    UtilClockMeter::UnInit();
    Util::Tick::OverrideTickSource(nullptr);
    // Leftover hops of this test's objects are dropped with them.
    int busy = 0;
    ThreadPoolV4::DispatchInternal(&busy);
    m_server.stop();
}

void BoardCloudTest::ConnectBoard(const std::string& user)
{
    // The counter is shared with ImSignature and grows with each use, so a user who connects twice
    // gets two different tokens.
    const std::string token = "tok-" + user + "-" + std::to_string(++m_tokens);
    Json::Value session;
    session["user_id"] = user;
    // The board login of a signed-in account, as a guest login makes one.
    session["customer_id"] = m_script->createAccount("13600" + user, "board-pw1", "u" + user).get("customer_id", 0);
    ASSERT_TRUE(m_script->put("boardtoken", token, session));
    ASSERT_TRUE(boardclient::ConnectBoard(m_server.port(), user, token));
}

std::string BoardCloudTest::ImSignature(const std::string& user)
{
    const std::string token = "tok-im-" + user + "-" + std::to_string(++m_tokens);
    Json::Value session;
    session["user_id"] = user;
    // An ASSERT can't stand in a function that returns a value, so a failed seed is recorded and
    // the call goes on.
    EXPECT_TRUE(m_script->put("boardtoken", token, session));
    return boardclient::ImSignature(m_server.port(), token);
}

void BoardCloudTest::LogInIm(const std::string& user)
{
    // On failure the ASSERT leaves only this helper, with the flag still false, so TearDown skips
    // the logout.
    ASSERT_TRUE(boardclient::LogInIm(user, ImSignature(user)));
    m_im_logged_in = true;
}

void BoardCloudTest::JoinGroupSession(const std::string& user)
{
    m_relay = std::make_unique<GroupRelay>();
    // The sink is added before Connect, so the answer to the join can't arrive unheard.
    Util::VelmoraIMSession::AddLoginSink(m_relay.get());
    Util::VelmoraIMSession::SetGroupInfo(user.c_str(), "room-1", "board", ImSignature(user).c_str(), "guid-1");
    Util::AssistPublicParam pub{};
    Util::VelmoraIMSession::SetPublicParameters(&pub, 1);
    Util::AssistClientParamV2 client{};
    ASSERT_EQ(Util::VelmoraIMSession::Connect(&client, false), 0);
    // The value -1 means no answer yet. Waiting first and checking for 1 afterwards tells a
    // timeout from a refused join.
    ASSERT_TRUE(km::test::waitUntil([&] { return m_relay->joined != -1; }));
    ASSERT_EQ(m_relay->joined, 1);
}

} // namespace channeltest
