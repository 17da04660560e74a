/*
 * Checks what shutdown cuts off and what goes on working. The first test holds three account
 * requests open on the local cloud, calls DoExit and then sends one more, whose answer shows both
 * that delivery still works and that the earlier callbacks stayed silent. A second, separate test
 * follows the event tracking sink through Init and DoExit.
 */
#include <Service/accountapi.h>
#include <Service/conference.h>
#include <Service/coreexit.h>
#include <Service/eventtracking.h>
#include <Service/picdownloadapi.h>
#include <Service/serviceevent.h>

#include <Common/path.h>
#include <Common/overrides.h>
#include <HttpsCom/httpsrequest.h>
#include <localcloud/localcloudscript.h>
#include <localcloud/localcloudserver.h>
#include <testsupport/fakeclock.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Widens byte by byte, which is right for ASCII text only.
std::wstring W(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

class CoreExitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start());
        m_script = std::make_unique<localcloud::LocalCloudScript>();
        ASSERT_TRUE(m_script->ok());
        Util::Path::OverrideModuleFolder(W(m_dir.path()));
        Util::HttpsRequest::DoInit();
    }
    void TearDown() override { Util::Path::OverrideModuleFolder(L""); }
    km::test::TempHome m_home;
    km::test::TempDir m_dir;
    localcloud::LocalCloudServer m_server;
    std::unique_ptr<localcloud::LocalCloudScript> m_script;
};

// The counter is atomic because it may be raised on a thread other than the test's.
struct Counter {
    std::atomic<int> calls{0};
    void on(int, unsigned, unsigned, IXData*) { ++calls; }
};

TEST_F(CoreExitTest, NothingIsCalledAfterShutdownWithRequestsInFlight)
{
    Json::Value slow;
    slow["path"] = "/v1/account/material/detail";
    slow["delayMs"] = 2000; // far longer than the way to DoExit, even on a loaded machine
    slow["times"] = -1;
    ASSERT_TRUE(m_script->inject(slow));
    // A script answers only a caller its row admits: a board session "t".
    Json::Value session;
    session["user_id"] = "exit-user";
    ASSERT_TRUE(m_script->put("boardtoken", "t", session));
    Counter signal;
    ServiceEvent::ServiceApiEvent().connect(&signal, &Counter::on);
    std::atomic<int> callbacks{0};
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(AccountApi::GetMaterialDetail(L"t", 1 + i,
                                                [&](int, unsigned, unsigned, IXData*) { ++callbacks; }),
                  0u);
    // Waits until the cloud has logged all three requests, so that DoExit meets them while their
    // answers are still being held back.
    ASSERT_TRUE(km::test::waitUntil([&] { return m_script->requests("/v1/account/material/detail").size() == 3; }));
    Aux::Core::DoExit();
    Aux::Core::DoExit(); // a second call ends nothing more
    // Each request is answered by now; a fresh request proves the library
    // still delivers to a live sink.
    std::atomic<int> fresh{0};
    // Sent after the other three and to the same delayed path, so by the time its answer arrives
    // theirs are due too, and a leaked callback would already have been counted.
    AccountApi::GetMaterialDetail(L"t", 9, [&](int, unsigned, unsigned, IXData*) { ++fresh; });
    ASSERT_TRUE(km::test::waitUntil([&] { return fresh.load() == 1; }));
    EXPECT_EQ(callbacks.load(), 0);
    // The signal stays connected through DoExit, so a late answer to an old request would show
    // here as a count above 1.
    EXPECT_EQ(signal.calls.load(), 1) << "only the fresh request";
    ServiceEvent::ServiceApiEvent().disconnect(&signal);

    // Picture downloads stay off for the rest of the process.
    ASSERT_TRUE(m_script->putFile("p.png", "x"));
    PicDownloadApi::AppendTask(UniKey(E_KEY_USERHEAD, 1),
                               W("http://127.0.0.1:" + std::to_string(m_script->port()) + "/files/p.png").c_str());
    EXPECT_TRUE(m_script->requests("/files/").empty());
}

TEST(EventTracking, ReporterLivesFromInitToExit)
{
    EXPECT_EQ(Aux::EventTracking::GetSink(), nullptr);
    // An exit without an Init must do no harm; the Init after it still creates a sink.
    Aux::EventTracking::DoExit();
    Aux::EventTracking::Init();
    auto* first = Aux::EventTracking::GetSink();
    ASSERT_NE(first, nullptr);
    // A second Init keeps the existing reporter, so pointers handed out earlier stay good, and one
    // DoExit is enough to end it.
    Aux::EventTracking::Init();
    EXPECT_EQ(Aux::EventTracking::GetSink(), first);
    Aux::EventTracking::DoExit();
    EXPECT_EQ(Aux::EventTracking::GetSink(), nullptr);
}

} // namespace
