// IM login information through the real HTTPS library and the local cloud.

#include <Service/serviceevent.h>
#include <Service/timinfo.h>
#include <Service/usercache.h>

#include <Common/path.h>
#include <Common/serverconfig.h>
#include <Common/threadpool.h>
#include <Common/tickcount.h>
#include <HttpsCom/httpsrequest.h>
#include <localcloud/localcloudscript.h>
#include <localcloud/localcloudserver.h>
#include "cloudtest.h"

#include <testsupport/fakeclock.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using servicetest::Pump;

// Used both to script replies and to count requests, so the two refer to the same call.
constexpr char kPath[] = "/v1/conference/tim/logininfo";

// Counts how often the login information is announced. It is connected for its whole lifetime and
// must not be copied or moved, since the signal holds its address.
struct Arrivals {
    std::atomic<int> count{0};
    void on() { ++count; }
    Arrivals() { ServiceEvent::TIMInfoGet().connect(this, &Arrivals::on); }
    ~Arrivals() { ServiceEvent::TIMInfoGet().disconnect(this); }
};

class TimInfoTest : public servicetest::CloudTest {
protected:
    void SetUp() override { StartCloud("tim-token-1", "100007", true, true); }
    // Ends the fetching and its retry before the cloud goes away, so that no request is sent to a
    // stopped server.
    void TearDown() override
    {
        Aux::TIMInfo::DoExit();
        CloudTest::TearDown();
    }
    // Requests to the login path since the last reset of the script, failed ones included.
    size_t Requests() { return m_script->requests(kPath).size(); }
    // Runs this task (the retry timer's) until pred holds.
    void InjectRaw(const std::string& raw)
    {
        // The body is sent as given, so it can be something that is not JSON at all.
        Json::Value j;
        j["path"] = kPath;
        j["data"]["raw"] = raw;
        ASSERT_TRUE(m_script->inject(j));
    }

    Arrivals arrivals;
};

TEST_F(TimInfoTest, OneFetchStoresTheCloudsCredentialsAndRaisesOnce)
{
    Aux::TIMInfo::Update();
    Aux::TIMInfo::Update(); // in flight: no second request
    ASSERT_TRUE(Pump([&] { return arrivals.count == 1; }));
    // Checked after the announcement, when a second request by the repeated Update would already
    // have been sent.
    EXPECT_EQ(Requests(), 1u);
    EXPECT_EQ(std::wstring(Aux::TIMInfo::GetUserID().GetString()), L"100007");
    EXPECT_FALSE(Aux::TIMInfo::GetAppID().IsEmpty());
    EXPECT_FALSE(Aux::TIMInfo::GetAccountType().IsEmpty());
    const std::wstring sig = Aux::TIMInfo::GetUserSign().GetString();
    // The signature is plain ASCII, so copying it character by character gives the key under which
    // the cloud keeps it. Finding the record proves that the client stored the cloud's value
    // unchanged.
    auto stored = m_script->get("imsig", std::string(sig.begin(), sig.end()));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ((*stored)["user_id"].asString(), "100007");
}

TEST_F(TimInfoTest, FailuresAreRetriedAfterHalfASecondAndNeverAnnounced)
{
    const struct {
        const char* name;
        std::function<void()> inject;
    } cases[] = {
        {"failure code", [&] { ASSERT_TRUE(m_script->injectCode(kPath, 50300)); }},
        {"not JSON", [&] { InjectRaw("<html>busy</html>"); }},
        {"transport", [&] {
             Json::Value j;
             j["path"] = kPath;
             j["fail"] = true;
             ASSERT_TRUE(m_script->inject(j));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from nothing: the credentials fetched by the previous case are dropped,
        // or the check for an empty signature below would fail, and the counters return to zero.
        Aux::TIMInfo::DoExit();
        arrivals.count = 0;
        m_script->reset();
        c.inject();
        Aux::TIMInfo::Update();
        ASSERT_TRUE(Pump([&] { return Requests() == 1; }));
        // The failed result arrives; the retry waits for 500 ms of the clock.
        EXPECT_FALSE(Pump([&] { return Requests() > 1; }, 150));
        EXPECT_EQ(arrivals.count, 0);
        EXPECT_TRUE(Aux::TIMInfo::GetUserSign().IsEmpty());
        // The retry follows the test clock, which stands still until it is advanced. The 150 ms of
        // real waiting above therefore cannot set it off, while this step reaches the 500 ms
        // exactly.
        servicetest::Clock().advance(500);
        ASSERT_TRUE(Pump([&] { return arrivals.count == 1; }));
        // One request met the scripted failure and one was the retry. A scripted reply is used
        // once, so the second got the normal answer.
        EXPECT_EQ(Requests(), 2u);
        EXPECT_EQ(std::wstring(Aux::TIMInfo::GetUserID().GetString()), L"100007");
    }
}

TEST_F(TimInfoTest, ARefusedTokenIsReportedOnceAndNotAskedAgainUntilTheNextUpdate)
{
    // Both codes mean a refused token and are handled alike; GetRefusal returns the very code that
    // was received.
    for (int code : {401, 40100}) {
        SCOPED_TRACE(code);
        Aux::TIMInfo::DoExit();
        arrivals.count = 0;
        m_script->reset();
        ASSERT_TRUE(m_script->injectCode(kPath, code));
        Aux::TIMInfo::Update();
        ASSERT_TRUE(Pump([&] { return Aux::TIMInfo::GetRefusal() == code; }));
        // Four steps of 500 ms cover several retry times. An ordinary failure would have been
        // asked again at the first.
        for (int i = 0; i < 4; ++i) {
            servicetest::Clock().advance(500);
            EXPECT_FALSE(Pump([&] { return Requests() > 1; }, 100));
        }
        EXPECT_EQ(Requests(), 1u);
        EXPECT_EQ(arrivals.count, 0);
        // A new Update asks again; its good answer clears the refusal.
        Aux::TIMInfo::Update();
        ASSERT_TRUE(Pump([&] { return arrivals.count == 1; }));
        // The refusal does not outlast a good answer, so callers can take 0 to mean that the last
        // token was accepted.
        EXPECT_EQ(Aux::TIMInfo::GetRefusal(), 0);
        EXPECT_EQ(std::wstring(Aux::TIMInfo::GetUserID().GetString()), L"100007");
    }
}

TEST_F(TimInfoTest, AfterARefusalANewTokenIsAskedForAtTheNextTick)
{
    // Asked before the login stored a token the service knows.
    Aux::UserCache::SetToken(CString(L"not-yet"));
    Aux::TIMInfo::Update();
    ASSERT_TRUE(Pump([&] { return Aux::TIMInfo::GetRefusal() != 0; }));
    // A tick with the same refused token sends nothing.
    servicetest::Clock().advance(500);
    EXPECT_FALSE(Pump([&] { return Requests() > 1; }, 100));
    // Changing the token is enough to have it asked for again. No Update is called here; the next
    // tick notices the difference.
    Aux::UserCache::SetToken(CString(L"tim-token-1"));
    servicetest::Clock().advance(500);
    ASSERT_TRUE(Pump([&] { return arrivals.count == 1; }));
    // One request with the refused token and one with the new token; the tick between them added
    // none.
    EXPECT_EQ(Requests(), 2u);
    EXPECT_EQ(Aux::TIMInfo::GetRefusal(), 0);
}

// A reply without a "code" member counts as success, so it is announced even though it carries no
// credentials. Listeners must therefore be ready for empty texts.
TEST_F(TimInfoTest, AnEmptyObjectStoresEmptyTextsAndIsAnnounced)
{
    InjectRaw("{}");
    Aux::TIMInfo::Update();
    ASSERT_TRUE(Pump([&] { return arrivals.count == 1; }));
    EXPECT_TRUE(Aux::TIMInfo::GetUserID().IsEmpty());
    EXPECT_TRUE(Aux::TIMInfo::GetUserSign().IsEmpty());
}

} // namespace
