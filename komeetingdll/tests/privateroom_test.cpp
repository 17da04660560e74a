// Private rooms, private share codes and the room-range tips.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/koaccounthelper.h"
#include "komeetingdll/kosignalhelper.h"
#include "meetingapibridge.h"
#include "testenv.h"
#include "testhooks.h"
#include "accountfakelib.h"

namespace {

class PrivateRoomTest : public ::testing::Test, public MiddleLayerFixture {
protected:
    // Started after the middle layer (Start()), so the account client sees it.
    FakeAccountLibrary& Fake()
    {
        // Installed on the first call and kept until TearDown, so a test can call Fake()
        // repeatedly to change fields of one and the same library.
        if (!m_fake) {
            m_fake = std::make_unique<FakeAccountLibrary>();
            m_fake->Install();
        }
        return *m_fake;
    }
    void TearDown() override
    {
        // These hooks are set outside the fixture object and would last into the next test. The
        // sources capture locals of the test body by reference, and those are gone by now, so they
        // have to be taken out here.
        m_fake.reset();
        komeeting_test::SetPrivateRoomRangeSource(nullptr);
        komeeting_test::SetAnonymousLoginWait(0);
    }
    std::unique_ptr<FakeAccountLibrary> m_fake;
};

TEST_F(PrivateRoomTest, RangesAreInclusiveAndTheFirstMatchDecides)
{
    CGlobal& g = Start();
    // The second range runs from 500 down to 400 and therefore holds no room: 450 is below its
    // start. The first holds both of its ends, 100000 and 199999.
    g.SetSignalSysCfgPrivateRoomRangeJson(QStringLiteral(R"([{"f":100000,"t":199999},{"f":500,"t":400}])"));
    struct Case {
        const char* room;
        bool isPrivate;
    };
    // "abc" counts as room 0, as the next test shows, and 0 lies below 100000.
    const Case cases[] = {{"100000", true}, {"199999", true}, {"150000", true}, {"99999", false},
                          {"200000", false}, {"450", false},  {"abc", false},   {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(g.IsPrivateRoom(QString::fromLatin1(c.room)), c.isPrivate) << c.room;
}

TEST_F(PrivateRoomTest, OddRangeTexts)
{
    CGlobal& g = Start();
    struct Case {
        const char* ranges;
        const char* room;
        bool isPrivate;
    };
    // A missing or non-numeric bound becomes 0: {"f":5} is the empty range 5 to 0, while "1" to
    // "10" shrinks to 0 to 0 and matches room 0. The last case holds the largest unsigned 64-bit
    // number. Wrapped to -1 it would give the range -1 to 1 and match room 1, so false shows that
    // it does not wrap.
    const Case cases[] = {
        {R"([{"f":0,"t":10}])", "abc", true},             // a non-number is room 0
        {R"([{"f":5}])", "0", false},                     // missing end is 0 ...
        {R"([{"t":0}])", "0", true},                      // ... so only room 0 can match
        {R"({"f":0,"t":10})", "5", false},                // an object, not an array
        {R"([{"f":"1","t":"10"}])", "0", true},           // non-numeric bounds count as 0
        {"not json", "5", false},
        {R"([{"f":1.9,"t":3.7}])", "3", true},            // bounds are truncated
        {R"([{"f":18446744073709551615,"t":1}])", "1", false},
    };
    for (const Case& c : cases) {
        g.SetSignalSysCfgPrivateRoomRangeJson(QString::fromLatin1(c.ranges));
        EXPECT_EQ(g.IsPrivateRoom(QString::fromLatin1(c.room)), c.isPrivate) << c.ranges << " / " << c.room;
    }
}

TEST_F(PrivateRoomTest, EmptyCacheFetchesDirectlyWhenLoggedOn)
{
    CGlobal& g = Start();
    // With this state the account counts as logged on, so the ranges are requested without an
    // anonymous login first; the zero count below checks that.
    Fake().userState = 2;
    std::atomic<int> anonymousLogins{0};
    Fake().onAnonymous = [&](KoasAsynResultEvents*) { ++anonymousLogins; };
    int fetches = 0;
    komeeting_test::SetPrivateRoomRangeSource([&](QString& range) {
        ++fetches;
        range = QStringLiteral(R"([{"f":1,"t":9}])");
        return 0;
    });
    EXPECT_TRUE(g.IsPrivateRoom(QStringLiteral("5")));
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(anonymousLogins.load(), 0);
    EXPECT_EQ(g.GetSignalSysCfgPrivateRoomRangeJson(), QStringLiteral(R"([{"f":1,"t":9}])"));
    EXPECT_FALSE(ReadIni(ProgramUserData(QStringLiteral("sys_cfg.ini")), QStringLiteral("signal/privateroomrange")).isValid())
        << "the fetched ranges are not written to the file";
    // 9 is the inclusive end of the cached range 1 to 9, so this answer needs no second request.
    EXPECT_TRUE(g.IsPrivateRoom(QStringLiteral("9")));
    EXPECT_EQ(fetches, 1) << "the cache is filled now";
}

TEST_F(PrivateRoomTest, FailedFetchGivesFalse)
{
    CGlobal& g = Start();
    Fake().userState = 2;
    komeeting_test::SetPrivateRoomRangeSource([](QString& range) {
        // The text is filled in although the result is a failure, and it would cover room 5. The
        // false answer and the empty cache show that the result code decides and the text is
        // dropped.
        range = QStringLiteral(R"([{"f":0,"t":99}])");
        return 1003;
    });
    EXPECT_FALSE(g.IsPrivateRoom(QStringLiteral("5")));
    EXPECT_TRUE(g.GetSignalSysCfgPrivateRoomRangeJson().isEmpty());
}

TEST_F(PrivateRoomTest, SilentAnonymousLoginIsAwaitedOnlyUpToTheBound)
{
    // Runs alone in its process: no login of this mechanism has answered yet.
    CGlobal& g = Start();
    komeeting_test::SetAnonymousLoginWait(150); // ms; stands for the 5000 ms bound
    std::atomic<int> logins{0};
    // The handler counts the login but does not answer it, so the wait can end only at its bound.
    Fake().onAnonymous = [&](KoasAsynResultEvents*) { ++logins; };
    int fetches = 0;
    komeeting_test::SetPrivateRoomRangeSource([&](QString&) {
        ++fetches;
        // A result other than 0 leaves the cache empty, so the second call has to go through login
        // and request again.
        return 1000;
    });
    for (int call = 0; call < 2; ++call) {
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_FALSE(g.IsPrivateRoom(QStringLiteral("1")));
        // 140 instead of 150 leaves 10 ms for timer inaccuracy.
        EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(140))
            << "no answer yet, so call " << call << " waits out the bound";
    }
    // The first wait ended without an answer, so the second call starts a login of its own and
    // waits again.
    EXPECT_EQ(logins.load(), 2);
    EXPECT_EQ(fetches, 2) << "the request is made after the wait all the same";
}

TEST_F(PrivateRoomTest, AnonymousLoginIsAwaitedOnceAndNeverAgain)
{
    CGlobal& g = Start();
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    std::atomic<int> logins{0};
    std::atomic<bool> firstFormAsked{false};
    // The answering thread is detached and may outlive this handler, so it takes the callback
    // pointer by value and refers to no local of the test.
    Fake().onAnonymous = [&](KoasAsynResultEvents* c) {
        ++logins;
        // The account library answers later, on a thread of its own.
        std::thread([c] {
            // The delay puts the answer after the login call's return, so IsPrivateRoom really has
            // to wait. The 40 ms checked below leaves some slack under these 50.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            FakeAccountLibrary::Answer(c, 200, R"({"response":{"resultCode":0,"customerId":"11"}})");
        }).detach();
    };
    komeeting_test::SetPrivateRoomRangeSource([&](QString&) {
        // The flag was set before the login started and cleared by it.
        firstFormAsked = !account.m_bFirstLoginAns;
        // The failure keeps the cache empty; with ranges cached, the second call below would not
        // reach the login at all.
        return 1000;
    });
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(g.IsPrivateRoom(QStringLiteral("1")));
    const auto waited = std::chrono::steady_clock::now() - begin;
    EXPECT_EQ(logins.load(), 1);
    EXPECT_TRUE(firstFormAsked.load());
    EXPECT_GE(waited, std::chrono::milliseconds(40)) << "the call waited for the answer";
    // Read with no further wait: the answered login must have reached the signalling parameters by
    // the time IsPrivateRoom returns.
    EXPECT_EQ(CKoSignalHelper::GetInstance().m_iLastPublicParamUserType, 1);

    // Answered once: a later call starts a login but does not wait for it.
    Fake().onAnonymous = [&](KoasAsynResultEvents*) { ++logins; };
    const auto begin2 = std::chrono::steady_clock::now();
    EXPECT_FALSE(g.IsPrivateRoom(QStringLiteral("1")));
    // This login gets no answer, so a call that waited would run to the 5000 ms bound and miss the
    // 4000 ms checked here.
    EXPECT_LT(std::chrono::steady_clock::now() - begin2, std::chrono::milliseconds(4000));
    EXPECT_EQ(logins.load(), 2);
}

TEST_F(PrivateRoomTest, ShareCodesCompareTheFirstCharacterCaseSensitively)
{
    CGlobal& g = Start();
    // The text works as a set of allowed first characters, not as one code: "b12" matches through
    // its b, "B12" fails on case, and "zab" fails on its z although a and b follow.
    g.SetSignalSysCfgPrivateShareCodeJson(QStringLiteral("abc"));
    const std::pair<const char*, bool> cases[] = {{"b12", true}, {"B12", false}, {"", false}, {"c", true}, {"zab", false}};
    for (const auto& c : cases)
        EXPECT_EQ(g.IsPrivateShareCode(QString::fromLatin1(c.first)), c.second) << c.first;
    // An empty set matches nothing, not everything.
    g.SetSignalSysCfgPrivateShareCodeJson(QString());
    EXPECT_FALSE(g.IsPrivateShareCode(QStringLiteral("a")));
}

TEST_F(PrivateRoomTest, RoomRangeTips)
{
    CGlobal& g = Start();
    struct Case {
        const char* tips;
        const char* zh;
        const char* en;
    };
    const Case cases[] = {
        {R"({"zh":"私有会议室","en":"Private rooms","x":"y"})", "私有会议室", "Private rooms"},
        {R"({"en":"only"})", "", "only"},
        {"[]", "", ""},
        {"not json", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        // Each text replaces the previous tips completely: "[]" follows a case with an English tip
        // and still has to give two empty strings.
        g.SetSignalSysCfgSelectRoomRangeTips(c.tips);
        // The argument true selects the "zh" text and false the "en" text. A language the object
        // lacks gives an empty string, not the other language.
        EXPECT_EQ(g.GetSignalSysCfgSelectRoomRangeTips(true), QString::fromUtf8(c.zh)) << c.tips;
        EXPECT_EQ(g.GetSignalSysCfgSelectRoomRangeTips(false), QString::fromUtf8(c.en)) << c.tips;
    }
}

} // namespace

// ---- against the local cloud ------------------------------------------------------

#include <KoMeetingApi/KoMeetingApi.h>
#include <localcloud/localcloudscript.h>
#include <localcloud/localcloudserver.h>

#include <cstring>

namespace {

TEST_F(PrivateRoomTest, RangesFetchedFromTheWebApi)
{
    // Declared before the script, so it is destroyed after it.
    localcloud::LocalCloudServer server;
    ASSERT_TRUE(server.start());
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    Json::Value config;
    config["last_version"] = 3;
    // The ranges are stored as a string that holds JSON, not as a nested array, and come back
    // character for character in the last check on the cache.
    config["private_room_range"] = R"([{"f":800000,"t":899999}])";
    ASSERT_TRUE(script.put("config", "sys", config));

    // No range source is set in this test, so IsPrivateRoom goes through the web API, which must
    // be open and have its parameters before the first question.
    ASSERT_EQ(MeetingApi_Init(nullptr), 0);
    MeetingPublicParams params{};
    params.app_env = 1;
    params.customer_id = 1;
    std::strcpy(params.device_id, "device-1");
    std::strcpy(params.token, "token");
    ASSERT_EQ(MeetingApi_SetPublicParameters(&params, 1), 0);

    CGlobal& g = Start();
    Fake().userState = 2;
    EXPECT_TRUE(g.IsPrivateRoom(QStringLiteral("850000")));
    // Answered from the ranges the call before fetched: 900000 is one past their end, 899999.
    EXPECT_FALSE(g.IsPrivateRoom(QStringLiteral("900000")));
    EXPECT_EQ(g.GetSignalSysCfgPrivateRoomRangeJson(), QStringLiteral(R"([{"f":800000,"t":899999}])"));
    // Waits for what the calls left running, then leaves the web API as the
    // signalling client of this process set it up once for all its calls:
    // open, with only the environment and the product in its parameters.
    MeetingApi_Destroy();
    MeetingApi_Init(nullptr);
    MeetingPublicParams initial{};
    initial.app_env = g.GetAppEnv();
    std::strcpy(initial.product_code, "meeting");
    MeetingApi_SetPublicParameters(&initial, 1);
}

} // namespace
