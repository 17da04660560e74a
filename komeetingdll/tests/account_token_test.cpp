// A session that outlives its access token, through the local cloud: a
// meeting-service call refused for its token refreshes once and goes on; a
// refresh the cloud refuses ends in the sign-out message.
#include <KoMeetingApi/KoMeetingApi.h>

#include <thread>

#include "accounttestenv.h"
#include "komeetingdll/kosignalhelper.h"

namespace {

class TokenTest : public AccountFixture {
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        CreateUser();
        LoginUser();
        // The meeting service's calls go as this user (the renewer is installed with the helper).
        CKoSignalHelper::GetInstance().SetPublicParam(2);
        // As the client does after each sign-in message.
        account().SetRefreshTokenEvents();
        ASSERT_FALSE(account().GetLoginUserToken().empty());
    }
    // Ends the current access token as time would.
    void ExpireAccessToken()
    {
        const std::string token = account().GetLoginUserToken();
        auto doc = script->get("token", token);
        ASSERT_TRUE(doc && doc->isObject());
        (*doc)["expires"] = 1;
        ASSERT_TRUE(script->put("token", token, *doc));
    }
    size_t Refreshes(long long since) { return script->requests("/account/refreshToken", since).size(); }
};

TEST_F(TokenTest, ARefusedTokenIsRefreshedOnceAndTheCallGoesOn)
{
    struct Case {
        const char* name;
        bool expire;     // the token ran out in the cloud
        bool injectOnce; // or the service refused it once
    };
    const Case cases[] = {{"expired", true, false}, {"refused once", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = account().GetLoginUserToken();
        if (c.expire)
            ExpireAccessToken();
        if (c.injectOnce)
            ASSERT_TRUE(script->injectCode("/meeting/getAttendList", 20001));
        listener.Clear();
        const long long since = script->lastSeq();
        AttendListInfo info;
        EXPECT_EQ(MeetingApi_GetAttendList(0, &info, nullptr), 0);
        EXPECT_EQ(Refreshes(since), 1u);
        const std::string after = account().GetLoginUserToken();
        EXPECT_FALSE(after.empty());
        EXPECT_NE(after, before);
        // The repeated call carried the new token; nothing told the user to sign in.
        const auto calls = script->requests("/meeting/getAttendList", since);
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(listener.Count(WM_ACCOUNT_REFRESHTOKEN_FAILD), 0u);
        EXPECT_EQ(listener.Count(WM_SIGNAL_TOKEN_INVALID), 0u);
        // The next call needs no refresh.
        const long long next = script->lastSeq();
        EXPECT_EQ(MeetingApi_GetAttendList(0, &info, nullptr), 0);
        EXPECT_EQ(Refreshes(next), 0u);
    }
}

TEST_F(TokenTest, CallsRefusedTogetherShareOneRefresh)
{
    ExpireAccessToken();
    const long long since = script->lastSeq();
    int answers[4] = {-1, -1, -1, -1};
    std::vector<std::thread> callers;
    for (int& answer : answers)
        callers.emplace_back([&answer] {
            AttendListInfo info;
            answer = MeetingApi_GetAttendList(0, &info, nullptr);
        });
    for (auto& t : callers)
        t.join();
    for (int answer : answers)
        EXPECT_EQ(answer, 0);
    EXPECT_EQ(Refreshes(since), 1u);
}

TEST_F(TokenTest, ARefusedRefreshSignsOut)
{
    ExpireAccessToken();
    ASSERT_TRUE(script->injectCode("/account/refreshToken", 202010));
    listener.Clear();
    AttendListInfo info;
    EXPECT_EQ(MeetingApi_GetAttendList(0, &info, nullptr), 20001);
    EXPECT_TRUE(listener.WaitMsg(WM_ACCOUNT_REFRESHTOKEN_FAILD));
}

} // namespace
