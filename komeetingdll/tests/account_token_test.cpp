// A session that outlives its access token, through the local cloud: a
// meeting-service call refused for its token refreshes once and goes on; a
// refresh the cloud refuses ends in the sign-out message.
#include <KoMeetingApi/KoMeetingApi.h>

#include <condition_variable>
#include <future>
#include <mutex>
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

// Passes messages on to the fixture's listener, but holds the one that says
// a refresh went through until let go: the completion that posts it is then
// still running while the test goes on.
class HoldingListener final : public IKoMsgListener {
public:
    explicit HoldingListener(IKoMsgListener& next) : m_next(next) {}
    void PostMsg(int msg, uintptr_t wParam, uintptr_t lParam) override
    {
        if (msg == WM_FRESH_TOKEN_SUCCESS) {
            std::unique_lock<std::mutex> g(m_lock);
            m_held = true;
            m_cv.notify_all();
            m_cv.wait(g, [&] { return m_letGo; });
        }
        m_next.PostMsg(msg, wParam, lParam);
    }
    void ToastMsg(QString text, int timeout, int imageId) override { m_next.ToastMsg(text, timeout, imageId); }
    bool WaitHeld()
    {
        std::unique_lock<std::mutex> g(m_lock);
        return m_cv.wait_for(g, std::chrono::seconds(15), [&] { return m_held; });
    }
    void LetGo()
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_letGo = true;
        m_cv.notify_all();
    }

private:
    IKoMsgListener& m_next;
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_held = false;
    bool m_letGo = false;
};

// A refresh whose completion is still running when the next refusal comes:
// that completion ending must not pass for the next refresh's, which is
// still on its way.
TEST_F(TokenTest, ALateCompletionDoesNotEndTheNextRefresh)
{
    HoldingListener holding(listener);
    account().SetListener(&holding);
    struct LetGoAtEnd {
        HoldingListener& h;
        IKoMsgListener& back;
        ~LetGoAtEnd()
        {
            h.LetGo();
            account().SetListener(&back);
        }
    } letGo{holding, listener};

    ExpireAccessToken();
    AttendListInfo info;
    EXPECT_EQ(MeetingApi_GetAttendList(0, &info, nullptr), 0);
    ASSERT_TRUE(holding.WaitHeld()) << "the first refresh never completed";
    const std::string first = account().GetLoginUserToken();

    // The next refresh answers only after the first completion has ended.
    Json::Value slow;
    slow["path"] = "/account/refreshToken";
    slow["delayMs"] = 2000;
    ASSERT_TRUE(script->inject(slow));
    ASSERT_TRUE(script->injectCode("/meeting/getAttendList", 20001));
    const long long since = script->lastSeq();
    auto answer = std::async(std::launch::async, [] {
        AttendListInfo again;
        return MeetingApi_GetAttendList(0, &again, nullptr);
    });
    ASSERT_TRUE(script->waitForRequest("/account/refreshToken", since, 15000)) << "no second refresh";
    holding.LetGo();
    EXPECT_EQ(answer.get(), 0);
    EXPECT_EQ(Refreshes(since), 1u);
    EXPECT_NE(account().GetLoginUserToken(), first);
    EXPECT_EQ(script->requests("/meeting/getAttendList", since).size(), 2u);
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
