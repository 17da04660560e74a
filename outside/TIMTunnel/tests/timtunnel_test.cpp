// The IM tunnel against a real local cloud: logins checked by the cloud,
// group messages relayed and stamped with the sender's login, the length
// limit, dropped sockets, and a second process on the same cloud.

#include "TIMTunnel/TIMTunnel.h"

#include "wire/cloudhttp.h"
#include "localcloud/localcloudscript.h"
#include "localcloud/localcloudserver.h"
#include "testsupport/childprocess.h"
#include "testsupport/temphome.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Test text is plain ASCII; any wider character becomes a single '?', so "a", U+4E2D, "b" gives
// "a?b". A null pointer gives an empty string.
std::string Narrow(const wchar_t* w)
{
    std::string s;
    for (; w && *w; ++w)
        s += *w < 0x80 ? char(*w) : '?';
    return s;
}

// Every callback of both sessions as one line of text, with the thread it ran on.
class Recorder final : public Util::TIMLogin::ILoginSink,
                       public Util::TIMSession::IMessageSink,
                       public Util::VelmoraIMSession::VelmoraIMJoinSink {
public:
    void OnLogin(bool ok, const wchar_t* reason) override { add("login " + std::to_string(ok) + " " + Narrow(reason)); }
    void OnReconnect(bool ok, const wchar_t*) override { add("reconnect " + std::to_string(ok)); }
    void OnRelogin(bool ok, const wchar_t*) override { add("relogin " + std::to_string(ok)); }
    void OnDisconnected(int code, const wchar_t*) override { add("disconnected " + std::to_string(code)); }
    void OnConnected() override { add("connected"); }
    void OnUserSigExpired() override { add("expired"); }
    void OnKickout() override { add("kickout"); }
    void OnJoinResult(bool ok, const wchar_t* group) override
    {
        add("join " + std::to_string(ok) + " " + Narrow(group));
    }
    void OnNetworkWeak(bool) override { add("weak"); }

    void OnNewMessage(Util::TIMSession::MessagePtr m) override
    {
        // Fields in order: sender, group, validity as 0 or 1, first text. A message without
        // elements ends in an empty text, so element 0 is read only after the count has been
        // checked.
        add("new " + m->GetSender() + " " + m->GetGroupId() + " " + std::to_string(m->IsValid()) + " " +
            (m->GetElemCount() > 0 ? m->GetElemText(0) : std::string()));
    }
    void OnReply(int id, Util::TIMSession::MessagePtr m, int code) override
    {
        // The first number is 1 when the id passed to the callback is the message's own id. "reply
        // 1 0" therefore means the right message with result code 0.
        add("reply " + std::to_string(id == m->GetId()) + " " + std::to_string(code));
    }

    void OnJoinGroup(bool ok, const char* group) override { add("gjoin " + std::to_string(ok) + " " + group); }
    void OnRejoinGroup(bool ok, const char*) override { add("grejoin " + std::to_string(ok)); }
    void OnSendResult(const char* mid, const char*, const char* group, const char* uid, int code, const char*,
                      const char* message) override
    {
        add(std::string("gsent ") + mid + " " + group + " " + uid + " " + std::to_string(code) + " " + message);
    }
    void OnGroupMessage(const char*, const char*, const char* group, const char*, const char* sender, int64_t time,
                        const char* message) override
    {
        // The time stamp can't be predicted, so it is reduced to whether it is set: 1 for a
        // positive time, otherwise 0.
        add(std::string("gmsg ") + sender + " " + group + " " + std::to_string(time > 0) + " " + message);
    }
    void OnDisconnect(bool byUser) override { add("gclosed " + std::to_string(byUser)); }

    // The first event starting with `prefix` not taken before.
    bool waitFor(const std::string& prefix, std::string* event = nullptr, int timeoutMs = 10000)
    {
        // The predicate does the work. It runs under the lock, removes the first match and returns
        // true, which ends the wait at once, so one call takes one event. Events that don't match
        // stay queued for later calls, so waiting for "reply" and then "login" works whichever
        // came first. Matching is by prefix only: "join 1 room-1" would also take an event for
        // room-10. On a time-out `event` is left as it was.
        std::unique_lock<std::mutex> lock(m_mutex);
        const bool found = m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (size_t i = 0; i < m_events.size(); ++i) {
                if (m_events[i].rfind(prefix, 0) == 0) {
                    if (event)
                        *event = m_events[i];
                    m_events.erase(m_events.begin() + long(i));
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    bool anyOnCallerThread()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_onCaller;
    }

private:
    void add(std::string e)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Sticky: one callback on the constructing thread is enough to keep this true for the rest
        // of the test.
        m_onCaller = m_onCaller || std::this_thread::get_id() == m_caller;
        m_events.push_back(std::move(e));
        m_cond.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<std::string> m_events;
    // Taken when the fixture is constructed, which gtest does on the thread that also runs the
    // test body. It stands for the thread that calls the library.
    std::thread::id m_caller = std::this_thread::get_id();
    bool m_onCaller = false;
};

// Each test gets its own home, local cloud and recorder. The library's sessions are reached
// through static calls and outlive the fixture, so TearDown has to log them out and take the
// recorder off their sink lists.
class TimTunnelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start());
        // Held by pointer so that it is constructed after the server has started and not together
        // with the members.
        m_script = std::make_unique<localcloud::LocalCloudScript>();
        ASSERT_TRUE(m_script->ok());
        Util::TIMLogin::AddLoginSink(&m_rec);
        // The recorder goes on both message lists, so a message is recorded whether it is
        // delivered as a board message or as a normal one.
        Util::TIMSession::AddWhiteboardMsgSink(&m_rec);
        Util::TIMSession::AddNormalMsgSink(&m_rec);
        Util::VelmoraIMSession::AddLoginSink(&m_rec);
    }
    // gtest runs this after a failed ASSERT too. The sessions are closed while the server still
    // runs and the recorder is still registered. The sinks come off before m_rec is destroyed,
    // since the library was given its address.
    void TearDown() override
    {
        Util::TIMLogin::Logout();
        Util::VelmoraIMSession::Disconnect();
        Util::TIMLogin::RemLoginSink(&m_rec);
        Util::TIMSession::RemWhiteboardMsgSink(&m_rec);
        Util::TIMSession::RemNormalMsgSink(&m_rec);
        Util::VelmoraIMSession::RemLoginSink(&m_rec);
        m_server.stop();
    }

    // A signature for `user` as the IM login information hands it out: a
    // board token of the user, then "/v1/conference/tim/logininfo".
    std::string grant(const std::string& user)
    {
        // The counter keeps tokens distinct when one user asks twice: "tok-4004-4" and then
        // "tok-4004-5".
        const std::string token = "tok-" + user + "-" + std::to_string(++m_grants);
        Json::Value session;
        session["user_id"] = user;
        // EXPECT and not ASSERT: a fatal gtest assertion returns without a value, which a function
        // returning a string can't do.
        EXPECT_TRUE(m_script->put("boardtoken", token, session));
        Poco::Net::HTTPClientSession http("127.0.0.1", Poco::UInt16(m_server.port()));
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, "/v1/conference/tim/logininfo",
                                       Poco::Net::HTTPMessage::HTTP_1_1);
        request.set("token", token);
        request.setContentType("application/json");
        // The length of the "{}" body sent below.
        request.setContentLength(2);
        http.sendRequest(request) << "{}";
        Poco::Net::HTTPResponse response;
        std::string text;
        Poco::StreamCopier::copyToString(http.receiveResponse(response), text);
        Json::Value reply;
        EXPECT_TRUE(localcloud::ParseJsonText(text, reply)) << text;
        EXPECT_EQ(reply["user_id"].asString(), user) << text;
        return reply["user_sig"].asString();
    }

    // Widens char by char without decoding UTF-8, so it suits only the ASCII ids, groups and
    // signatures used here.
    static std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

    // Login and JoinGroup return true once the request is accepted; the outcome arrives later as
    // an event, so each step waits for its event before the next begins. A failed ASSERT leaves
    // only this helper, and the calling test goes on.
    void loginAndJoin(const std::string& user, const std::string& group)
    {
        ASSERT_TRUE(Util::TIMLogin::Login(L"1400000001", L"36862", W(user).c_str(), W(grant(user)).c_str()));
        ASSERT_TRUE(m_rec.waitFor("login 1"));
        ASSERT_TRUE(Util::TIMLogin::JoinGroup(W(group).c_str()));
        ASSERT_TRUE(m_rec.waitFor("join 1 " + group));
        EXPECT_EQ(Narrow(Util::TIMLogin::GetGroupId()), group);
        EXPECT_EQ(Narrow(Util::TIMLogin::GetUsrId()), user);
    }

    // The counterpart of loginAndJoin for the group session. The user, group and signature are set
    // before Connect, and this session has no separate join call: "gjoin 1" reports that it is in
    // the group.
    void groupJoin(const std::string& user, const std::string& group)
    {
        Util::VelmoraIMSession::SetGroupInfo(user.c_str(), group.c_str(), "board", grant(user).c_str(), "guid-1");
        Util::AssistPublicParam pub{};
        ASSERT_EQ(Util::VelmoraIMSession::SetPublicParameters(&pub, 1), 0);
        Util::AssistClientParamV2 client{};
        ASSERT_EQ(Util::VelmoraIMSession::Connect(&client, false), 0);
        ASSERT_TRUE(m_rec.waitFor("gjoin 1 " + group));
    }

    // Adds one text element per string. An empty list gives a message with attributes but no
    // elements, which the length test uses as its "empty" case.
    static Util::TIMSession::MessagePtr BoardMessage(const std::vector<std::string>& texts)
    {
        auto m = Util::TIMSession::CreateMessage();
        m->SetAttribute(Util::TIMSession::ITIMMessage::kAttrOnlineOnly, 1);
        m->SetAttribute(Util::TIMSession::ITIMMessage::kAttrWhiteboard, 1);
        for (const auto& t : texts)
            m->AddTextElem(t.c_str());
        return m;
    }

    km::test::TempHome m_home;
    localcloud::LocalCloudServer m_server;
    std::unique_ptr<localcloud::LocalCloudScript> m_script;
    Recorder m_rec;
    int m_grants = 0;
};

TEST_F(TimTunnelTest, LoginIsCheckedByTheCloud)
{
    const std::string good = grant("1001");
    const std::string othersSig = grant("2002");
    struct Case {
        const char* name;
        std::string user, sig;
        bool ok;
        bool opens; // a signature the cloud never issued opens no socket
    } cases[] = {
        {"wrong signature", "1001", "sig-made-up", false, false},
        {"another user's signature", "1001", othersSig, false, true},
        {"own signature", "1001", good, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Marks the request log, so that the counts below cover this case's requests and not those
        // of earlier cases.
        const long long since = m_script->lastSeq();
        // True even for the signatures that will be refused: the return value says only that the
        // attempt began, and the verdict comes in the "login" event.
        ASSERT_TRUE(Util::TIMLogin::Login(L"1400000001", L"36862", W(c.user).c_str(), W(c.sig).c_str()));
        std::string e;
        ASSERT_TRUE(m_rec.waitFor("login ", &e));
        EXPECT_EQ(e.rfind(c.ok ? "login 1" : "login 0 login refused", 0), 0u) << e;
        EXPECT_EQ(Narrow(Util::TIMLogin::GetUsrId()), c.ok ? c.user : "");
        // A refused login may not send into a group either.
        EXPECT_EQ(Util::TIMLogin::JoinGroup(L"room-1"), c.ok);
        if (c.ok) {
            ASSERT_TRUE(m_rec.waitFor("join 1 room-1"));
        }
        // The signature never reaches the request log in the clear.
        const auto logged = m_script->requests("im:login", since);
        // A signature the cloud never issued leaves one "im:refused" record and no "im:login".
        // Another user's signature is known to the cloud, so the socket opens and the login frame
        // is logged before it is refused.
        ASSERT_EQ(logged.size(), c.opens ? 1u : 0u);
        if (c.opens)
            EXPECT_EQ(logged[0]["body"]["sig"].asString(), "***");
        else
            EXPECT_EQ(m_script->requests("im:refused", since).size(), 1u);
    }
    // An empty signature fails in the call itself, unlike the refusals above.
    EXPECT_FALSE(Util::TIMLogin::Login(L"1", L"2", L"1001", L""));
    // Checked last, so that it covers the callbacks of all three cases.
    EXPECT_FALSE(m_rec.anyOnCallerThread());
}

TEST_F(TimTunnelTest, GroupMessageIsRelayedStampedWithTheSender)
{
    loginAndJoin("1001", "room-7");
    groupJoin("2002", "room-7");

    // Board message from the login session reaches the group session.
    auto m = BoardMessage({"{\"type\":\"vector\"}"});
    ASSERT_EQ(Util::TIMSession::SendMessageW(m), 0);
    ASSERT_TRUE(m_rec.waitFor("reply 1 0"));
    std::string e;
    ASSERT_TRUE(m_rec.waitFor("gmsg ", &e));
    EXPECT_EQ(e.rfind("gmsg 1001 room-7 1 ", 0), 0u) << e;
    // The group session gets the tunnel's wrapped text, in which the board's JSON is a string
    // inside other JSON. Its quotes therefore arrive escaped with backslashes.
    EXPECT_NE(e.find("{\\\"type\\\":\\\"vector\\\"}"), std::string::npos) << e;

    // A board record of the group session: its send result, and the login
    // session sees a message stamped with the group session's user.
    ASSERT_EQ(Util::VelmoraIMSession::SendMessageW("0", "{\"type\":\"plain\"}"), 0);
    ASSERT_TRUE(m_rec.waitFor("gsent 0 room-7 2002 0 {\"type\":\"plain\"}"));
    // Not in the tunnel's own format: an invalid message, to the normal sinks.
    ASSERT_TRUE(m_rec.waitFor("new 2002 room-7 0", &e)) << e;
    // A text no board reads (not JSON) is refused by the cloud and reaches nobody.
    ASSERT_EQ(Util::VelmoraIMSession::SendMessageW("1", "plain"), 0);
    ASSERT_TRUE(m_rec.waitFor("gsent 1 room-7 2002 10004 plain"));
    // Absence can only be shown by waiting. The sender's refusal has already arrived, and one more
    // second is given for a relayed message to turn up.
    EXPECT_FALSE(m_rec.waitFor("new ", &e, 1000)) << e;
    // An empty message id is turned down at once with -1 and, unlike the refused text above, gets
    // no result code from the cloud.
    EXPECT_EQ(Util::VelmoraIMSession::SendMessageW("", "no key"), -1);

    // Nothing goes to a group the session is not in, and nothing after leaving.
    Util::TIMLogin::QuitGroup();
    EXPECT_EQ(Narrow(Util::TIMLogin::GetGroupId()), "");
    EXPECT_EQ(Util::TIMSession::SendMessageW(BoardMessage({"x"})), Util::TIMSession::kErrNoGroup);
    EXPECT_FALSE(m_rec.anyOnCallerThread());
}

// A message sink whose first reply waits, inside the call, until the
// removal it races with has returned or a second has passed.
class HeldReplySink final : public Util::TIMSession::IMessageSink {
public:
    void OnNewMessage(Util::TIMSession::MessagePtr) override {}
    void OnReply(int, Util::TIMSession::MessagePtr, int) override
    {
        // wait_for releases this mutex while it waits, so the test can take it and read `inside`
        // in the middle of the call. Only the first call is held; a later one would just be
        // counted.
        std::unique_lock<std::mutex> lock(mutex);
        ++calls;
        inside = true;
        changed.notify_all();
        if (calls == 1) {
            changed.wait_for(lock, 1s, [this] { return removed; });
            // Stays false when the removal waits for the call to finish, because `removed` is then
            // set only after this call has ended. A removal that returned early would set it
            // during the wait and be caught here.
            removedWhileInside = removed;
        }
        inside = false;
    }
    std::mutex mutex;
    std::condition_variable changed;
    int calls = 0;
    bool inside = false;
    bool removed = false;
    bool removedWhileInside = false;
};

TEST_F(TimTunnelTest, ARemovedSinkIsNoLongerBeingCalledWhenTheRemovalReturns)
{
    loginAndJoin("1001", "room-7");
    HeldReplySink sink;
    Util::TIMSession::AddWhiteboardMsgSink(&sink);
    ASSERT_EQ(Util::TIMSession::SendMessageW(BoardMessage({"{\"type\":\"vector\"}"})), 0);
    {
        std::unique_lock<std::mutex> lock(sink.mutex);
        ASSERT_TRUE(sink.changed.wait_for(lock, 10s, [&] { return sink.inside; }));
    }
    // Its owner could delete it as soon as this returns.
    Util::TIMSession::RemWhiteboardMsgSink(&sink);
    {
        std::lock_guard<std::mutex> lock(sink.mutex);
        sink.removed = true;
        EXPECT_FALSE(sink.inside) << "the removal returned while the sink was being called";
        sink.changed.notify_all();
    }
    ASSERT_TRUE(m_rec.waitFor("reply 1 0"));
    // The second send shows that replies are still delivered after the removal: the recorder gets
    // this one, while the removed sink's count must stay at 1.
    ASSERT_EQ(Util::TIMSession::SendMessageW(BoardMessage({"{\"type\":\"vector\"}"})), 0);
    ASSERT_TRUE(m_rec.waitFor("reply 1 0"));
    std::lock_guard<std::mutex> lock(sink.mutex);
    EXPECT_FALSE(sink.removedWhileInside);
    EXPECT_EQ(sink.calls, 1) << "nothing reaches a removed sink";
}

TEST_F(TimTunnelTest, LengthLimitIs7500Utf8Bytes)
{
    std::string han;
    // 2500 characters of three bytes make exactly 7500 bytes, so a limit counted in characters
    // would wrongly pass the case with one more byte.
    for (int i = 0; i < 2500; ++i)
        han += "\xE4\xB8\xAD"; // three bytes each
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        int fits;
    } cases[] = {
        {"7500 ASCII", {std::string(7500, 'a')}, 1},
        {"7501 ASCII", {std::string(7501, 'a')}, 0},
        {"7500 in three-byte characters", {han}, 1},
        {"7501 with one more byte", {han + "a"}, 0},
        {"two texts of 7500 together", {std::string(7000, 'a'), std::string(500, 'b')}, 1},
        {"two texts of 7501 together", {std::string(7000, 'a'), std::string(501, 'b')}, 0},
        {"empty", {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Util::TIMSession::CheckLength(BoardMessage(c.texts)), c.fits);
    }
    EXPECT_EQ(Util::TIMSession::CheckLength(nullptr), 0);

    // A message over the limit is refused before anything is sent.
    loginAndJoin("1001", "room-8");
    const long long since = m_script->lastSeq();
    EXPECT_EQ(Util::TIMSession::SendMessageW(BoardMessage({std::string(7501, 'a')})), Util::TIMSession::kErrTooLong);
    EXPECT_EQ(Util::TIMSession::SendMessageW(BoardMessage({std::string(7500, 'a')})), 0);
    ASSERT_TRUE(m_rec.waitFor("reply 1 0"));
    // Two sends were tried but one request was logged: the 7501-byte message never left the
    // process. The reply is awaited first, so the accepted send is in the log by now.
    EXPECT_EQ(m_script->requests("im:send", since).size(), 1u);
}

TEST_F(TimTunnelTest, DroppedSocketsAreReported)
{
    loginAndJoin("1001", "room-9");
    groupJoin("2002", "room-9");

    // A send whose socket is dropped instead of answered still gets a result.
    Json::Value inj;
    inj["path"] = "im:send";
    inj["close"] = true;
    inj["lost"] = true;
    ASSERT_TRUE(m_script->inject(inj));
    ASSERT_EQ(Util::TIMSession::SendMessageW(BoardMessage({"lost"})), 0);
    // The pending send gets its result as well as the session its disconnect report, both with
    // code 6201.
    ASSERT_TRUE(m_rec.waitFor("reply 1 6201"));
    ASSERT_TRUE(m_rec.waitFor("disconnected 6201"));
    EXPECT_EQ(Narrow(Util::TIMLogin::GetGroupId()), "");
    // A dropped socket ends the login and not just the group membership, so the error is
    // kErrNotLoggedIn and not kErrNoGroup.
    EXPECT_EQ(Util::TIMSession::SendMessageW(BoardMessage({"after"})), Util::TIMSession::kErrNotLoggedIn);

    // Reconn repeats the last login.
    ASSERT_TRUE(Util::TIMLogin::Reconn());
    ASSERT_TRUE(m_rec.waitFor("reconnect 1"));

    // The cloud drops the group session's socket.
    Json::Value body, reply;
    body["channel"] = "im";
    body["user_id"] = "2002";
    body["requested"] = false;
    ASSERT_EQ(localcloud::PostJson("/_script/disconnect", body, reply), 200);
    // User 1001 is connected again by now, so a count of 1 shows that only the group session's
    // socket was closed.
    EXPECT_EQ(reply["closed"].asInt(), 1);
    ASSERT_TRUE(m_rec.waitFor("gclosed 0"));
    EXPECT_EQ(Util::VelmoraIMSession::SendMessageW("1", "gone"), -1);
}

TEST_F(TimTunnelTest, AnUnansweredSendIsAnsweredOnceWhenItsTimeIsUp)
{
    loginAndJoin("1001", "room-10");
    groupJoin("2002", "room-10");
    // The cloud answers both sessions' next sends only after 11.5 s.
    Json::Value inj;
    inj["path"] = "im:send";
    inj["delayMs"] = 11500;
    // One delayed answer for each of the two sends below.
    inj["times"] = 2;
    ASSERT_TRUE(m_script->inject(inj));
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(Util::TIMSession::SendMessageW(BoardMessage({"held"})), 0);
    ASSERT_EQ(Util::VelmoraIMSession::SendMessageW("7", "held too"), 0);
    // The 11 s allowed here is shorter than the 11.5 s delay, so only the library's own time limit
    // can produce this reply. With the 9.9 s lower bound below, that limit is pinned to roughly 10
    // s.
    ASSERT_TRUE(m_rec.waitFor("reply 1 6202", nullptr, 11000));
    ASSERT_TRUE(m_rec.waitFor("gsent 7 room-10 2002 6202 held too", nullptr, 2000));
    const auto waited = std::chrono::steady_clock::now() - sent;
    EXPECT_GE(waited, std::chrono::milliseconds(9900));
    // The late answers are dropped: each send had its one result.
    EXPECT_FALSE(m_rec.waitFor("reply", nullptr, 2500));
    EXPECT_FALSE(m_rec.waitFor("gsent", nullptr, 100));
}

TEST_F(TimTunnelTest, RefusedJoinEndsInAReport)
{
    ASSERT_TRUE(Util::TIMLogin::Login(L"1400000001", L"36862", L"1001", W(grant("1001")).c_str()));
    ASSERT_TRUE(m_rec.waitFor("login 1"));
    ASSERT_TRUE(m_script->injectCode("im:join", 10015));
    // Accepted here, because the injected refusal is the cloud's answer and comes back through
    // OnJoinResult.
    ASSERT_TRUE(Util::TIMLogin::JoinGroup(L"room-x"));
    ASSERT_TRUE(m_rec.waitFor("join 0 room-x"));
    EXPECT_EQ(Narrow(Util::TIMLogin::GetGroupId()), "");
}

// Two processes on one cloud: a board message of the peer reaches this
// process stamped with the peer's id, and a frame claiming another sender is
// stamped with the login of the socket that sent it.
TEST_F(TimTunnelTest, TwoProcessesShareTheGroupAndSendersAreStamped)
{
    loginAndJoin("1001", "room-2p");
    km::test::ChildProcess::Options options;
    options.pipeInput = true;
    km::test::ChildProcess peer(km::test::binDir() + "/timtunnel_peer", {"3003", grant("3003"), "room-2p"}, options);
    ASSERT_TRUE(peer.started());
    std::string line;
    // Both lines are read before any command is written, so the peer is in the group before it
    // sends and before this process sends to it.
    ASSERT_TRUE(peer.readLine(line));
    EXPECT_EQ(line, "login 1");
    ASSERT_TRUE(peer.readLine(line));
    EXPECT_EQ(line, "joined 1");

    ASSERT_TRUE(peer.writeLine("send hello-from-peer"));
    // The reply comes on the library's thread and may be printed before the
    // send's own result: both, in either order.
    std::multiset<std::string> sendLines;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(peer.readLine(line));
        sendLines.insert(line);
    }
    EXPECT_EQ(sendLines, (std::multiset<std::string>{"reply 0", "sent 0"}));
    ASSERT_TRUE(m_rec.waitFor("new 3003 room-2p 1 hello-from-peer"));

    // This process sends with the library: the peer sees our id.
    ASSERT_EQ(Util::TIMSession::SendMessageW(BoardMessage({"hello-from-test"})), 0);
    ASSERT_TRUE(peer.readLine(line));
    EXPECT_EQ(line, "msg 1001 hello-from-test");

    // A raw socket logged in as 4004 claims to be 3003 and 1001.
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<std::string> answers;
    // Declared after the mutex, condition and answers that its callback uses, so it is destroyed
    // before them if an ASSERT leaves the test early.
    localcloud::WsConnection raw(
        [&](const std::string& text) {
            std::lock_guard<std::mutex> lock(mutex);
            answers.push_back(text);
            cond.notify_all();
        },
        [](bool) {});
    const std::string sig4004 = grant("4004");
    ASSERT_TRUE(raw.open("ws://127.0.0.1:" + std::to_string(m_server.port()) + "/im/ws", 5000, nullptr, 0,
                         localcloud::BearerHeader(sig4004)));
    // Sends one frame and takes the first text that arrives afterwards as its answer. The count is
    // read before sending, so a quick answer isn't missed, and the lock is released during the
    // send so that the callback can store it. If nothing comes, the reply stays null and its code
    // reads as 0; the failed wait is what reports that.
    auto ask = [&](Json::Value frame) {
        std::unique_lock<std::mutex> lock(mutex);
        const size_t before = answers.size();
        lock.unlock();
        EXPECT_TRUE(raw.send(localcloud::ToJsonText(frame)));
        lock.lock();
        EXPECT_TRUE(cond.wait_for(lock, 10s, [&] { return answers.size() > before; }));
        Json::Value reply;
        if (answers.size() > before)
            localcloud::ParseJsonText(answers[before], reply);
        return reply;
    };
    Json::Value login;
    login["type"] = "login";
    login["userId"] = "4004";
    login["sig"] = grant("4004");
    EXPECT_EQ(ask(login)["code"].asInt(), 0);
    Json::Value join;
    join["type"] = "join";
    join["groupId"] = "room-2p";
    EXPECT_EQ(ask(join)["code"].asInt(), 0);
    Json::Value spoof;
    spoof["type"] = "send";
    spoof["groupId"] = "room-2p";
    spoof["id"] = "9";
    spoof["sender"] = "3003";
    spoof["userId"] = "1001";
    // Written in the tunnel's own format, so it arrives as a valid message (the 1 in "new 4004
    // room-2p 1") and the test turns on the sender alone.
    spoof["text"] = "{\"attrs\":[1,1],\"elems\":[{\"type\":\"text\",\"text\":\"spoofed\"}]}";
    EXPECT_EQ(ask(spoof)["code"].asInt(), 0);
    ASSERT_TRUE(peer.readLine(line));
    EXPECT_EQ(line, "msg 4004 spoofed");
    ASSERT_TRUE(m_rec.waitFor("new 4004 room-2p 1 spoofed"));
    raw.close();

    // Closed before the wait: the peer is expected to end when its input does, with exit code 0.
    peer.closeInput();
    EXPECT_EQ(peer.wait(), 0);
}

} // namespace
