// The cloud knows who calls: every meeting, signalling, media and board call
// is taken as the customer (or board user) its token names, whatever the
// body claims. Tried as another local user would: a process of another uid
// (user "nobody" when the test may switch to it) that knows only the port
// and what anyone learns of a meeting.

#include "cloudlogin.h"
#include "cloudprogram.h"
#include "wire/boardsignature.h"
#include "wire/cloudhttp.h"
#include "wire/cloudlocator.h"
#include "localcloud/localcloudscript.h"
#include "localcloud/localcloudserver.h"
#include "testsupport/fakeclock.h"
#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using localcloud::LocalCloudScript;
using localcloud::LocalCloudServer;
using cloudtest::NowMs;

namespace {

// SetUp starts the meeting under this number. BoardUser also builds the board service name from
// it, "board-800100200", so the two have to agree for a board login to reach this meeting.
const char* const kNumber = "800100200";
// The refusal tests compare the stored password with this value to show that nothing was written.
// Only the owner's restart in the host role test replaces it, with "new-pass1".
const char* const kPassword = "pw-123456";

// Fixture that gives each test its own home, its own running cloud and one meeting started by a
// signed-in owner. gtest builds a fresh object per test, so a stored token, a board or a changed
// password does not carry over from one test to the next. The tests begin with the meeting started
// but with nobody joined to its signalling.
class CloudIdentity : public ::testing::Test {
protected:
    // The order is server, owner's account, meeting, because each step uses what the one before it
    // produced. A failed ASSERT here ends SetUp, and gtest then skips the test body, so the tests
    // can rely on gid, key and ownerBoardKey without checking them again.
    void SetUp() override
    {
        std::string error;
        // The HTTP helpers used below are given a path and no port, so the cloud has to be running
        // before the first of them is called.
        ASSERT_TRUE(m_server.start(&error)) << error;
        owner = SignInForReal("13900000001", "主人");
        ASSERT_TRUE(owner.ok());
        // join_type 1 together with a password makes this call start the meeting. The plain
        // lookups further down send the same request without join_type.
        Json::Value body;
        body["meeting_id"] = kNumber;
        body["join_type"] = 1;
        body["meeting_password"] = kPassword;
        Json::Value reply;
        ASSERT_EQ(MeetingCall(owner, "getMeetingInfo", body, reply), 200);
        ASSERT_EQ(reply["code"].asInt(), 0);
        // Three different values come out of the start: the global id, which names the signalling
        // meeting and its board rooms ("wb-" and "cm-" plus gid), the meeting key shown when
        // joining the signalling, and the owner's own board key, which signs board logins.
        gid = reply["data"]["global_meeting_id"].asString();
        key = reply["data"]["meeting_key"].asString();
        ownerBoardKey = reply["data"]["board_service_key"].asString();
        ASSERT_FALSE(gid.empty());
        ASSERT_EQ(key.size(), 32u);
    }

    // The board key a signed-in attendee's own lookup hands it.
    std::string lookUpBoardKey(const CloudLogin& who)
    {
        // Leaves join_type out, so this looks the running meeting up and does not try to restart
        // it. A failed call or a non-zero code gives an empty string. Callers pass the result
        // straight to BoardUser and then check that the login produced a user, which is where such
        // a failure shows.
        Json::Value look;
        look["meeting_id"] = kNumber;
        look["meeting_password"] = kPassword;
        Json::Value reply;
        if (MeetingCall(who, "getMeetingInfo", look, reply) != 200 || reply["code"].asInt() != 0)
            return {};
        return reply["data"]["board_service_key"].asString();
    }

    // Reads the meeting as the cloud has stored it, not as some reply described it, so a test can
    // prove that a refused call left no trace. The status of the read is not checked: after a
    // failure the body is null, its password reads as an empty string, and the comparison with
    // kPassword fails.
    Json::Value storedMeeting()
    {
        Json::Value reply;
        LocalCloudScript script;
        localcloud::GetJson(std::string("/_script/get?kind=meeting&id=") + kNumber, reply);
        return reply["body"];
    }

    // Declared before m_server, so the home exists when the server object is built and is removed
    // only after the server has been destroyed. Swapping the two would take the data folder away
    // from under a live cloud.
    km::test::TempHome m_home;
    LocalCloudServer m_server;
    CloudLogin owner;
    std::string gid;
    std::string key;
    std::string ownerBoardKey;
};

// Runs the intruder as user "nobody" when this process may switch to it,
// else as a plain second process; its one line of JSON.
Json::Value RunIntruder(const std::vector<std::string>& args, bool& switched)
{
    // A separate program is run so that the calls really come from another process, one that
    // shares none of this test's memory, tokens or keys and knows only its arguments.
    const std::string program = km::test::binDir() + "/localcloud_intruder";
    // Only root can change to another user. The flag goes back to the caller because some checks
    // mean something only when the change took place.
    switched = ::geteuid() == 0;
    int out[2];
    if (::pipe(out) != 0)
        return Json::Value();
    // The child sends its standard output into the pipe and becomes the intruder. The parent keeps
    // the reading end and collects what the child prints.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        // The order matters: supplementary groups first, then the group, then the user. Once
        // setuid has given up root, the process may no longer change its groups. If a step fails
        // the child exits with 20, so the intruder never runs with root's rights while the caller
        // believes it switched.
        if (switched && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            _exit(20);
        // execv wants writable char pointers, hence the const_casts. The pointers borrow from
        // `program` and `args`, which stay alive in the child until execv replaces it.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        // execv finds the end of the argument list by this null pointer.
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        // Reached only when execv failed. _exit skips the exit handlers and the stdio buffers
        // inherited from the parent, which would otherwise run or be flushed a second time here.
        _exit(21);
    }
    ::close(out[1]);
    // The parent has closed its own writing end by now. Without that, read would never report the
    // end of the output, because a writer would still be open in this process.
    std::string text;
    char buffer[4096];
    for (;;) {
        // Zero is the end of the output and a negative value an error. Both stop the loop, and
        // cut-off text then has to get past the JSON parser below.
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(out[0]);
    // The child is waited for after its output has been drained. Waiting first could hang both
    // sides: a child that fills the pipe blocks in its write while the parent blocks in waitpid.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Death by a signal, a non-zero exit (20 and 21 from above included) and output that is not
    // JSON all come back as a null value. The caller tells these from a report with isObject().
    Json::Value result;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !localcloud::ParseJsonText(text, result))
        return Json::Value();
    return result;
}

// The intruder is told the port, the data folder, the owner's customer id, the meeting number and
// the global id. It is not told the password, the meeting key or a token of the owner. The owner
// does not join the signalling in this test, which the member count at the end depends on.
TEST_F(CloudIdentity, AnotherUsersProcessCannotPassForTheOwner)
{
    bool switched = false;
    const Json::Value r = RunIntruder({std::to_string(m_server.port()), localcloud::DefaultDataFolder(),
                                       std::to_string(owner.customer), kNumber, gid},
                                      switched);
    ASSERT_TRUE(r.isObject()) << "the intruder ran and reported";
    // A plain second process has the same uid as this test and may read this user's files, so both
    // checks hold only after a real switch.
    if (switched) {
        EXPECT_NE(r["uid"].asInt64(), static_cast<Json::Int64>(::getuid()));
        EXPECT_FALSE(r["keyReadable"].asBool()) << "the scripting key is this user's alone";
    }
    // The intruder signs in with an account of its own. Without this the refusals below could come
    // from a missing login and would say nothing about claiming to be the owner.
    ASSERT_TRUE(r["signedIn"].asBool());
    // Both sides are Json::Value so that one table can hold numbers and strings. JsonCpp compares
    // the type as well: 20000 and "20000" are different. That keeps the numeric codes of the
    // meeting calls apart from the text result codes of the signalling joins.
    struct Expect {
        const char* what;
        Json::Value got;
        Json::Value want;
    } cases[] = {
        {"another's profile with one's own token", r["userInfoAsOwner"], 20000},
        {"a profile without a token", r["userInfoWithoutToken"], 20000},
        {"one's own profile", r["userInfoOwn"], 0},
        {"a restart of the owner's meeting naming the owner", r["restartAsOwner"], 20000},
        {"a restart of the owner's meeting as oneself", r["restartAsSelf"], 100054},
        {"a lookup without the password", r["lookupWithoutPassword"], 100024},
        {"a join naming the owner", r["joinAsOwner"], "20000"},
        {"a join without the meeting's key", r["joinWithoutKey"], "10001"},
        {"a join without a token", r["joinWithoutToken"], "20000"},
        {"a media entry without a token", r["mediaWithoutToken"], 1011},
        {"a media entry with a login token", r["mediaWithLoginToken"], 1011},
        {"a board guest login without the key's signature", r["boardGuest"], 40001},
        {"the scripting interface without the key", r["scriptStatus"], 403},
    };
    for (const Expect& e : cases)
        EXPECT_EQ(e.got, e.want) << e.what;
    // A refusal code alone would not show whether the reply still carried a key, so the intruder
    // reports that separately.
    EXPECT_FALSE(r["restartAsOwnerKey"].asBool());
    EXPECT_FALSE(r["restartAsSelfKey"].asBool()) << "the board key stays with the meeting's members";

    // Nothing changed: the password, the host and the attendees are the owner's.
    const Json::Value m = storedMeeting();
    // A refused restart could still have overwritten the record before answering. These three
    // fields are what a restart by somebody else would change.
    EXPECT_EQ(m["password"].asString(), kPassword);
    EXPECT_EQ(m["host_customer_id"].asInt64(), owner.customer);
    EXPECT_EQ(m["meeting_key"].asString(), key);
    LocalCloudScript script;
    // The owner has not joined either, so even one member here would have to come from the
    // intruder's joins.
    EXPECT_EQ(script.members(gid).size(), 0u) << "no join went through";
}

// One raw signalling socket of a signed-in attendee.
class Attendee {
public:
    // The two callbacks are handed over before the socket is opened, and incoming text goes to
    // take(). The second one, the close notice, is ignored: a lost connection shows as a request
    // that gets no answer.
    explicit Attendee(int port, CloudLogin login, std::string device)
        : login(std::move(login)), device(std::move(device)),
          m_ws([this](const std::string& t) { take(t); }, [](bool) {})
    {
        // A constructor cannot use ASSERT, so a failed open is only remembered. request() then
        // returns null, and the test fails where it compares the result code, since a missing code
        // reads as an empty string and not as "0".
        m_open = m_ws.open("ws://127.0.0.1:" + std::to_string(port) + "/signal", 5000);
    }

    // `claimed` puts another customer id in the body while the token stays the login's own. Zero
    // means the login's own id. The joinType is passed on as given, so a test can ask for the
    // host's type 1 with a guest's login.
    Json::Value join(const std::string& gid, const std::string& meetingKey, int joinType, long long claimed = 0)
    {
        Json::Value body;
        body["request_id"] = device + "-join";
        body["global_meeting_id"] = gid;
        body["customer_id"] = static_cast<Json::Int64>(claimed ? claimed : login.customer);
        body["device_id"] = device;
        body["device_type"] = 5;
        body["join_type"] = joinType;
        body["meeting_key"] = meetingKey;
        body["token"] = login.token;
        body["nick_name"] = device;
        return request("join", body, "join_resp");
    }

    // Sends one message and returns the body of the first message of type `answer` that arrives
    // afterwards. It matches by type and not by request_id, so two requests awaiting the same
    // answer type must not overlap on one socket. The result is null when the socket is closed,
    // the send fails or ten seconds pass.
    Json::Value request(const std::string& type, Json::Value body, const std::string& answer)
    {
        // The count is taken before sending because the answer may arrive on another thread before
        // send() returns. With three messages already held the search begins at index 3, so an
        // older answer of the same type is not mistaken for this one.
        size_t from = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            from = m_got.size();
        }
        Json::Value m;
        m["type"] = type;
        m["body"] = body;
        if (!m_open || !m_ws.send(localcloud::ToJsonText(m)))
            return Json::Value();
        Json::Value found;
        // The lock is taken anew for every look and dropped in between. Holding it throughout the
        // wait would keep take() from ever storing the answer.
        km::test::waitUntil([&] {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (size_t i = from; i < m_got.size(); ++i)
                if (m_got[i]["type"].asString() == answer) {
                    // A copy, made under the lock: the vector may grow and move its elements as
                    // soon as the lock is released.
                    found = m_got[i]["body"];
                    return true;
                }
            return false;
        }, std::chrono::seconds(10));
        return found;
    }

    // Initialised from parameters of the same names. Inside the initialiser list the bare names
    // mean the parameters, which are moved from, so later code has to read the members.
    const CloudLogin login;
    const std::string device;

private:
    void take(const std::string& text) { cloudtest::KeepJsonMessage(text, m_mutex, m_got); }
    bool m_open = false;
    std::mutex m_mutex;
    std::vector<Json::Value> m_got;
    // Declared last, so it is built after the mutex and the message list its callback writes to,
    // and destroyed before them. Moved further up, a late message could reach members that no
    // longer exist.
    localcloud::WsConnection m_ws;
};

// Roles and restarts are judged by the customer behind the token. The guest here does everything
// right, with the password, a valid key and a completed join, so a refusal can only come from who
// it is.
TEST_F(CloudIdentity, TheHostRoleAndRestartsFollowTheOwnerByToken)
{
    const CloudLogin guest = SignInForReal("13900000002", "客人");
    ASSERT_TRUE(guest.ok());
    // The guest looks the meeting up for real (with its password) and joins
    // with join type 1: it is a viewer all the same.
    Json::Value look;
    look["meeting_id"] = kNumber;
    look["meeting_password"] = kPassword;
    Json::Value reply;
    ASSERT_EQ(MeetingCall(guest, "getMeetingInfo", look, reply), 200);
    ASSERT_EQ(reply["code"].asInt(), 0);
    Attendee host(m_server.port(), owner, "dev-owner");
    Attendee viewer(m_server.port(), guest, "dev-guest");
    // Both join with join_type 1. If the type decided the role, the second join would produce a
    // second host.
    ASSERT_EQ(host.join(gid, key, 1)["result_code"].asString(), "0");
    ASSERT_EQ(viewer.join(gid, reply["data"]["meeting_key"].asString(), 1)["result_code"].asString(), "0");
    LocalCloudScript script;
    // The expected role is worked out from the customer id of each entry, so the test does not
    // depend on the order in which the members are listed.
    const Json::Value members = script.members(gid);
    ASSERT_EQ(members.size(), 2u);
    for (const Json::Value& m : members)
        EXPECT_EQ(m["role"].asString(), m["customer_id"].asInt64() == owner.customer ? "HOST" : "VIEWER")
            << m["customer_id"].asInt64();

    // A host command from the viewer is refused and changes nothing.
    Json::Value event;
    // The parameter carries a password of its own, "taken". Comparing the stored password
    // afterwards shows that the refusal covered the effect too and not just the reply.
    event["request_id"] = "pw";
    event["global_meeting_id"] = gid;
    event["meeting_event"] = "010100";
    event["meeting_event_param"] = R"({"password":"taken"})";
    EXPECT_EQ(viewer.request("meeting_event", event, "meeting_event_resp")["result_code"].asString(), "100051");
    EXPECT_EQ(storedMeeting()["password"].asString(), kPassword);

    // The owner restarts its running meeting; the guest cannot.
    Json::Value restart;
    // The guest and the owner send this same body. The guest has to go first: once the owner's
    // restart has stored "new-pass1", the comparison with kPassword could no longer show that the
    // guest changed nothing.
    restart["meeting_id"] = kNumber;
    restart["join_type"] = 1;
    restart["meeting_password"] = "new-pass1";
    ASSERT_EQ(MeetingCall(guest, "getMeetingInfo", restart, reply), 200);
    EXPECT_EQ(reply["code"].asInt(), 100054);
    EXPECT_EQ(storedMeeting()["password"].asString(), kPassword);
    ASSERT_EQ(MeetingCall(owner, "getMeetingInfo", restart, reply), 200);
    EXPECT_EQ(reply["code"].asInt(), 0);
    EXPECT_EQ(storedMeeting()["password"].asString(), "new-pass1");
}

// An expired token is told apart from a missing or foreign one: the meeting service answers 20001
// here, where the other user's process gets 20000.
TEST_F(CloudIdentity, AnExpiredTokenIsRefusedUntilItIsRefreshed)
{
    // The token's record as the account service keeps it, run out.
    LocalCloudScript script;
    // Writing the record with an expiry one second in the past saves waiting for a real one. It
    // goes under the owner's existing token, so the calls below present a token the cloud knows
    // but whose time has run out.
    Json::Value session;
    session["customer_id"] = static_cast<Json::Int64>(owner.customer);
    session["anonymous"] = false;
    session["platform"] = 1;
    session["expires"] = static_cast<Json::Int64>(NowMs() - 1000);
    ASSERT_TRUE(script.put("token", owner.token, session));

    Json::Value body;
    Json::Value reply;
    ASSERT_EQ(MeetingCall(owner, "getUserInfo", body, reply), 200);
    EXPECT_EQ(reply["code"].asInt(), 20001);
    // The account service has to refuse it too. It answers in another shape, an errorCode inside
    // "response", with HTTP 200 around it, so the status alone tells nothing.
    ASSERT_EQ(localcloud::PostJson("/account/userInfo", body, reply, 10000, localcloud::BearerHeader(owner.token)), 200);
    EXPECT_EQ(reply["response"]["errorCode"].asInt(), 202010);

    // The refresh token gives a new session; the used refresh token is spent.
    Json::Value refresh;
    // This call goes out without a bearer header, as the access token it would carry has expired.
    // The refresh token in the body is what identifies the session.
    refresh["refresh_token"] = owner.refreshToken;
    ASSERT_EQ(localcloud::PostJson("/account/refreshToken", refresh, reply, 10000), 200);
    ASSERT_EQ(reply["response"]["resultCode"].asInt(), 0);
    // A copy, so that the fixture's owner keeps the old token and the two can be compared.
    CloudLogin renewed = owner;
    renewed.token = reply["response"]["accessToken"].asString();
    EXPECT_NE(renewed.token, owner.token);
    EXPECT_GT(reply["response"]["expiresIn"].asInt64(), 0);
    ASSERT_EQ(MeetingCall(renewed, "getUserInfo", body, reply), 200);
    EXPECT_EQ(reply["code"].asInt(), 0);
    // The same body a second time. The first refresh used the token up, so a copy of it can't open
    // another session.
    ASSERT_EQ(localcloud::PostJson("/account/refreshToken", refresh, reply, 10000), 200);
    EXPECT_EQ(reply["response"]["errorCode"].asInt(), 202010);
}

// A board socket of a guest login of the meeting's board service.
class BoardUser {
public:
    // Logs in as a board guest, then opens the board socket. What is passed as `meetingKey` is
    // normally the attendee's board key from its own lookup; one test passes the meeting's key on
    // purpose and expects no user. The socket is not yet tied to the login: the caller still has
    // to send "connect" with the token and then "room.join".
    BoardUser(int port, const std::string& number, const std::string& meetingKey, const std::string& guid)
        : m_ws([this](const std::string& t) { take(t); }, [](bool) {})
    {
        Json::Value guest;
        guest["serviceID"] = std::string("board-") + number;
        guest["guid"] = guid;
        const std::string text = localcloud::ToJsonText(guest);
        Json::Value reply;
        // The body signed as sent: raw, so the signature covers these bytes.
        localcloud::HttpHeaders sign{{"Sign", localcloud::BoardSignature(text, meetingKey)}};
        // PostJson takes a value and not text, so the signed text is parsed back into one. The
        // signature matches only if the post writes that value out as the same bytes that were
        // signed.
        Json::Value parsed;
        localcloud::ParseJsonText(text, parsed);
        if (localcloud::PostJson("/v1/account/guest", parsed, reply, 10000, sign) == 200) {
            user = reply.get("user_id", "").asString();
            token = reply.get("token", "").asString();
        }
        // A refused login leaves the user and token empty and no socket is tried. Tests read an
        // empty `user` as the refusal.
        m_open = !token.empty() && m_ws.open("ws://127.0.0.1:" + std::to_string(port) + "/v2/ws", 5000);
    }

    // A board user whose session the store already holds (`token`).
    BoardUser(int port, const std::string& id, const std::string& sessionToken)
        : m_ws([this](const std::string& t) { take(t); }, [](bool) {})
    {
        // No login happens and nothing is checked here. The session record must already be in the
        // store when the caller sends "connect", because that is when the token is first
        // presented.
        user = id;
        token = sessionToken;
        m_open = m_ws.open("ws://127.0.0.1:" + std::to_string(port) + "/v2/ws", 5000);
    }

    // Sends one command and waits for the frame whose "reply" holds the same id. Ids start at 1
    // and grow with each command. A message the room pushes by itself has no "reply", which reads
    // as 0, so it cannot be taken for an answer. Because of the ids, no starting index is needed
    // as in Attendee::request.
    Json::Value command(Json::Value data)
    {
        const int id = ++m_id;
        Json::Value frame;
        frame["id"] = id;
        frame["data"] = data;
        if (!m_open || !m_ws.send(localcloud::ToJsonText(frame)))
            return Json::Value();
        Json::Value found;
        km::test::waitUntil([&] {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const auto& m : m_got)
                if (m["reply"].asInt() == id) {
                    found = m["data"];
                    return true;
                }
            return false;
        }, std::chrono::seconds(10));
        return found;
    }

    // Writes to whiteboard 1001, on page 1 unless told otherwise. Returns the answer's Result, or
    // -1 when there is none, so a lost answer passes neither for success (0) nor for a refusal
    // (1004). `content` is JSON text carried as a string, and `ts` is the stamp of the whole
    // operation, apart from the "ts" inside its records.
    int operation(const std::string& room, const std::string& type, const std::string& content, long long ts,
                  int page = 1)
    {
        Json::Value d;
        d["CMDNO"] = "room.board.operation";
        d["RoomCode"] = room;
        d["WBID"] = 1001;
        d["PageNO"] = page;
        d["Type"] = type;
        d["Content"] = content;
        d["TimeStamp"] = static_cast<Json::Int64>(ts);
        return command(d).get("Result", -1).asInt();
    }

    std::string user;
    std::string token;

private:
    void take(const std::string& text) { cloudtest::KeepJsonMessage(text, m_mutex, m_got); }
    bool m_open = false;
    // Touched only by command(), on the thread that calls it, so it needs no lock, unlike the
    // messages, which the socket's callback also writes.
    int m_id = 0;
    std::mutex m_mutex;
    std::vector<Json::Value> m_got;
    // Last for the same reason as in Attendee: its callback uses the mutex and the list above it.
    localcloud::WsConnection m_ws;
};

// Goes through three states of one board: editing closed, where a plain member may write nothing;
// editing open, where its own strokes are taken but other people's elements are not its to change;
// and a room whose board never started, where nobody may write. At the end the stored batches are
// counted against the accepted ones.
TEST_F(CloudIdentity, BoardPagesTakeOnlyWhatTheSendersRoleAllowsAndNameTheSender)
{
    const std::string room = "wb-" + gid;
    // The host leads the board; the member is an attendee without a role.
    Attendee host(m_server.port(), owner, "dev-owner");
    // The owner is joined as host before the board starts. The second account only looks the
    // meeting up for its board key and opens no signalling socket.
    ASSERT_EQ(host.join(gid, key, 1)["result_code"].asString(), "0");
    const CloudLogin plain = SignInForReal("13900000004", "成员");
    ASSERT_TRUE(plain.ok());
    BoardUser presenter(m_server.port(), kNumber, ownerBoardKey, "guid-presenter");
    BoardUser member(m_server.port(), kNumber, lookUpBoardKey(plain), "guid-member");
    ASSERT_FALSE(presenter.user.empty());
    ASSERT_FALSE(member.user.empty());
    // The order is fixed: "connect" ties the socket to the token's user, and "room.join" then
    // enters the room as that user.
    for (BoardUser* u : {&presenter, &member}) {
        Json::Value connect;
        connect["CMDNO"] = "connect";
        connect["Token"] = u->token;
        ASSERT_EQ(u->command(connect)["Result"].asInt(), 0);
        Json::Value join;
        join["CMDNO"] = "room.join";
        join["RoomCode"] = room;
        ASSERT_EQ(u->command(join)["Result"].asInt(), 0);
    }
    Json::Value start;
    start["CMDNO"] = "room.board.start";
    start["RoomCode"] = room;
    // Starting the board makes the presenter its holder, and the switch and vector expected to
    // succeed below depend on that.
    ASSERT_EQ(presenter.command(start)["Result"].asInt(), 0);

    const long long now = NowMs();
    // Element ids have the form user_number, so a user 300005 would own "300005_90". In these
    // literals the quote before the closing bracket belongs to the JSON: `"ID":")"` ends the raw
    // string just after the opening quote of the id, and the user is joined on there. This record
    // clears everyone's elements (clearType 0) under the member's own id, so the id itself is
    // honest.
    const std::string clearAll =
        R"([{"type":"clear","ts":5,"ID":")" + member.user + R"(_90","clearPage":1,"clearType":0}])";
    const std::string line = R"([{"type":"line","ts":5,"ID":")" + presenter.user + R"(_90","end":true,"x":1,"y":1}])";
    struct Case {
        const char* what;
        BoardUser* who;
        const char* type;
        std::string content;
        int result;
    } cases[] = {
        {"a plain member's vector", &member, "vector", clearAll, 1004},
        {"a plain member's page switch", &member, "switchpage", R"({"page":2})", 1004},
        {"a plain member's snapshot", &member, "snapshot", "[]", 1004},
        {"the presenter's vector", &presenter, "vector", line, 0},
        {"the presenter's page switch", &presenter, "switchpage", R"({"page":1})", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.who->operation(room, c.type, c.content, now), c.result) << c.what;

    // Editing opened to everyone: the member's strokes are taken, and named.
    Json::Value edit;
    // Sent by the presenter. The same command from a plain attendee is refused, as the test on who
    // leads the board shows.
    edit["CMDNO"] = "room.board.edit.change";
    edit["RoomCode"] = room;
    edit["OpenEdit"] = true;
    ASSERT_EQ(presenter.command(edit)["Result"].asInt(), 0);
    // The sender it claims inside its records is replaced by its own.
    EXPECT_EQ(member.operation(room, "vector",
                               R"([{"type":"line","ts":5,"ID":")" + member.user +
                                   R"(_91","end":true,"x":1,"y":1,"sender":")" + presenter.user + R"("}])",
                               now + 1),
              0);
    // While editing is open a member draws, but what it does to the others'
    // elements, and whom its records name as their operator, is checked.
    const std::string p = presenter.user, m = member.user;
    // In most rows one detail is wrong and the rest is honest: the record's own ID, the element in
    // rmId, or the user in op_uid. op_uid is written without quotes, as a number. The line "_11"
    // is refused with its spoiled batch and so never stored, yet its removal is accepted
    // afterwards: the right is judged by the owner in the id, not by whether the element is there.
    struct RecordCase {
        const char* what;
        BoardUser* who;
        std::string batch;
        int result;
    } records[] = {
        {"a member's clear-all", &member,
         R"([{"type":"clear","ts":5,"ID":")" + m + R"(_9","clearPage":1,"clearType":0,"op_uid":)" + m + "}]", 1004},
        {"a member's clear naming the presenter as its operator", &member,
         R"([{"type":"clear","ts":5,"ID":")" + m + R"(_9","clearPage":1,"clearType":1,"op_uid":)" + p + "}]", 1004},
        {"a member's clear under the presenter's id", &member,
         R"([{"type":"clear","ts":5,"ID":")" + p + R"(_9","clearPage":1,"clearType":1}])", 1004},
        {"a member's removal of the presenter's line", &member,
         R"([{"type":"remove","ts":5,"ID":")" + m + R"(_10","rmId":")" + p + R"(_1"}])", 1004},
        {"a member's removal under the presenter's id", &member,
         R"([{"type":"remove","ts":5,"ID":")" + p + R"(_10","rmId":")" + p + R"(_1"}])", 1004},
        {"a member's move of the presenter's line", &member,
         R"([{"type":"line","ts":5,"ID":")" + p + R"(_1","end":true,"x":1,"y":1,"offset":[30,0]}])", 1004},
        {"a member's cursor under the presenter's id", &member,
         R"([{"type":"cursor","ts":5,"ID":")" + p + R"(_3","end":false,"x":1,"y":1}])", 1004},
        {"one forged record spoils its batch", &member,
         R"([{"type":"line","ts":5,"ID":")" + m + R"(_11","end":true,"x":1,"y":1},)" +
             R"({"type":"remove","ts":6,"ID":")" + m + R"(_12","rmId":")" + p + R"(_1"}])",
         1004},
        {"a member's clear of its own elements", &member,
         R"([{"type":"clear","ts":5,"ID":")" + m + R"(_13","clearPage":1,"clearType":1,"op_uid":)" + m + "}]", 0},
        {"a member's removal of its own line", &member,
         R"([{"type":"remove","ts":5,"ID":")" + m + R"(_14","rmId":")" + m + R"(_11"}])", 0},
        {"the presenter's removal of the member's line", &presenter,
         R"([{"type":"remove","ts":5,"ID":")" + p + R"(_15","rmId":")" + m + R"(_11"}])", 0},
        {"the presenter's clear naming the member as its operator", &presenter,
         R"([{"type":"clear","ts":5,"ID":")" + p + R"(_16","clearPage":1,"clearType":0,"op_uid":)" + m + "}]", 1004},
    };
    // Counts accepted batches. Two exist here, three rows of the table are accepted (the member's
    // own clear, its own removal, the presenter's removal), and the batch stamped a year ahead
    // makes six. A clear or a removal is stored as one more batch and takes no earlier one out of
    // the list, so the number only grows.
    int stored = 1; // the presenter's first vector
    ++stored;       // the member's vector just above
    for (const RecordCase& c : records) {
        EXPECT_EQ(c.who->operation(room, "vector", c.batch, now + 1), c.result) << c.what;
        if (c.result == 0)
            ++stored;
    }
    EXPECT_EQ(member.operation(room, "snapshot", "[]", now + 2), 1004) << "snapshots stay the presenter's";
    // A stamp a year ahead is taken as the cloud's now.
    EXPECT_EQ(presenter.operation(room, "vector", line, now + 365LL * 24 * 3600 * 1000), 0);

    Json::Value get;
    get["CMDNO"] = "room.board.vector.get";
    get["RoomCode"] = room;
    get["WBID"] = 1001;
    get["PageNO"] = 1;
    get["Start"] = 0;
    const Json::Value vectors = presenter.command(get);
    ASSERT_EQ(vectors["Result"].asInt(), 0);
    // VecList is JSON text inside a JSON string, hence the second parse. It yields a list of
    // batches, each a list of records.
    Json::Value batches;
    ASSERT_TRUE(localcloud::ParseJsonText(vectors["VecList"].asString(), batches));
    ++stored; // the year-ahead one
    ASSERT_EQ(batches.size(), size_t(stored)) << "no refused batch was stored";
    // Runs parallel to the batches: entry i names who sent batch i. With six stored, entry 0 is
    // the presenter's first line, entry 1 the member's line and entry 5 the batch stamped a year
    // ahead.
    const Json::Value& senders = vectors["VecSenders"];
    ASSERT_EQ(senders.size(), size_t(stored));
    EXPECT_EQ(senders[0].asString(), presenter.user);
    EXPECT_EQ(senders[1].asString(), member.user);
    EXPECT_EQ(senders[stored - 1].asString(), presenter.user);
    // The loop also reaches the member's record that claimed the presenter as its sender. The
    // default of 1 for clearType lets records without that field pass, so just a stored clear-all
    // would fail the check.
    for (Json::ArrayIndex i = 0; i < batches.size(); ++i)
        for (const auto& r : batches[i]) {
            EXPECT_NE(r.get("clearType", 1).asInt(), 0) << "no clear-all was stored";
            EXPECT_EQ(r["sender"].asString(), senders[i].asString()) << "each record names its sender";
        }
    // The last accepted operation was stamped 365 days ahead. Had its stamp been kept, the page's
    // time would lie in the future, and this comparison would fail.
    EXPECT_LE(vectors["TimeStamp"].asInt64(), NowMs()) << "no stamp from the future";

    Json::Value page;
    page["CMDNO"] = "room.board.page.get";
    page["RoomCode"] = room;
    // Asked by the member: reading the page is open to it even though switching is not.
    const Json::Value current = member.command(page);
    Json::Value look;
    // The presenter switched to page 1 and the member tried page 2, so the number tells which of
    // the two was kept.
    ASSERT_TRUE(localcloud::ParseJsonText(current["CurPage"].asString(), look));
    EXPECT_EQ(look["page"].asInt(), 1) << "the member's switch changed nothing";
    EXPECT_EQ(look["sender"].asString(), presenter.user) << "the description names who stored it";
    EXPECT_EQ(current["CurPageSender"].asString(), presenter.user);

    // A room of no live meeting whose board was never started (and cannot
    // be while the logins' meeting runs): its pages are nobody's, and the
    // first writer does not become their owner.
    const std::string other = room + "-unstarted";
    // Joining such a room is allowed to both. What is refused is writing, even to the user who
    // presents in the meeting's own room.
    for (BoardUser* u : {&presenter, &member}) {
        Json::Value join;
        join["CMDNO"] = "room.join";
        join["RoomCode"] = other;
        ASSERT_EQ(u->command(join)["Result"].asInt(), 0);
    }
    EXPECT_EQ(presenter.operation(other, "switchpage", R"({"page":7})", now), 1004);
    EXPECT_EQ(member.operation(other, "switchpage", R"({"page":8})", now), 1004);
    EXPECT_EQ(member.operation(other, "vector", clearAll, now), 1004);
    EXPECT_EQ(presenter.operation(other, "snapshot", "[]", now), 1004);
}

// Who leads a meeting's board follows the meeting: its hosts and
// administrators, and the sharer of the share the board belongs to. A plain
// attendee's lock, switches, stop and share end are refused and change
// nothing, whatever key or device id its login used.
TEST_F(CloudIdentity, OnlyTheHostsAndTheSharerLeadTheMeetingsBoard)
{
    // The guest takes the regular way in, with the password, its own board key and a signalling
    // join. What it lacks is a role, and later in the test the share gives it one.
    const CloudLogin guest = SignInForReal("13900000003", "成员");
    ASSERT_TRUE(guest.ok());
    Json::Value look;
    look["meeting_id"] = kNumber;
    look["meeting_password"] = kPassword;
    Json::Value reply;
    ASSERT_EQ(MeetingCall(guest, "getMeetingInfo", look, reply), 200);
    ASSERT_EQ(reply["code"].asInt(), 0);
    const std::string guestBoardKey = reply["data"]["board_service_key"].asString();
    ASSERT_EQ(guestBoardKey.size(), 32u);
    EXPECT_NE(guestBoardKey, ownerBoardKey) << "each attendee's board key is its own";
    EXPECT_NE(guestBoardKey, key);
    Attendee host(m_server.port(), owner, "dev-owner");
    Attendee viewer(m_server.port(), guest, "dev-guest");
    ASSERT_EQ(host.join(gid, key, 1)["result_code"].asString(), "0");
    ASSERT_EQ(viewer.join(gid, reply["data"]["meeting_key"].asString(), 1)["result_code"].asString(), "0");

    const std::string room = "wb-" + gid;
    // Four logins that differ in key and device id. The impostor uses the guest's key with the
    // host's guid: the login works, but it gives a user other than the host's, so the device id
    // alone does not pick the board user.
    BoardUser hostBoard(m_server.port(), kNumber, ownerBoardKey, "guid-host");
    BoardUser memberBoard(m_server.port(), kNumber, guestBoardKey, "guid-member");
    BoardUser nobodyBoard(m_server.port(), kNumber, key, "guid-nobody");
    EXPECT_TRUE(nobodyBoard.user.empty()) << "the meeting's own key opens no board session";
    BoardUser impostor(m_server.port(), kNumber, guestBoardKey, "guid-host"); // the host's device id
    for (BoardUser* u : {&hostBoard, &memberBoard, &impostor}) {
        ASSERT_FALSE(u->user.empty());
        Json::Value connect;
        connect["CMDNO"] = "connect";
        connect["Token"] = u->token;
        ASSERT_EQ(u->command(connect)["Result"].asInt(), 0);
        Json::Value join;
        join["CMDNO"] = "room.join";
        join["RoomCode"] = room;
        ASSERT_EQ(u->command(join)["Result"].asInt(), 0);
    }
    EXPECT_NE(impostor.user, hostBoard.user) << "a device id names no other attendee's board user";
    // Sends a command without a payload, or with one boolean field named by `member`. As in
    // operation(), -1 stands for no answer.
    auto command = [&](BoardUser& u, const char* cmd, const char* member = nullptr, bool value = true) {
        Json::Value d;
        d["CMDNO"] = cmd;
        d["RoomCode"] = room;
        if (member)
            d[member] = value;
        return u.command(d).get("Result", -1).asInt();
    };
    ASSERT_EQ(command(hostBoard, "room.board.start"), 0);

    // `member` names the boolean field the command sends, or is null for commands that send none.
    // Every row expects 1004, and the status read afterwards shows that neither the switches nor
    // the holder moved.
    struct Case {
        const char* what;
        BoardUser* who;
        const char* cmd;
        const char* member;
    } refused[] = {
        {"a viewer's lock", &memberBoard, "room.board.lock", nullptr},
        {"a viewer's unlock", &memberBoard, "room.board.unlock", nullptr},
        {"a viewer opening editing", &memberBoard, "room.board.edit.change", "OpenEdit"},
        {"a viewer opening the preview", &memberBoard, "room.board.preview.change", "OpenPreview"},
        {"a viewer's share end", &memberBoard, "room.share.stop", nullptr},
        {"a viewer's board stop", &memberBoard, "room.board.stop", nullptr},
        {"a viewer's board start (taking the holder)", &memberBoard, "room.board.start", nullptr},
        {"a lock by a viewer claiming the host's device", &impostor, "room.board.lock", nullptr},
    };
    for (const Case& c : refused)
        EXPECT_EQ(command(*c.who, c.cmd, c.member), 1004) << c.what;
    Json::Value status;
    status["CMDNO"] = "room.board.status";
    status["RoomCode"] = room;
    // The status is read through the refused member's own socket, so reading stays open to a user
    // who may not lead.
    Json::Value state = memberBoard.command(status);
    EXPECT_EQ(state["BoardStarted"].asInt(), 1) << "the board still runs";
    EXPECT_EQ(state["Locked"].asInt(), 0);
    EXPECT_FALSE(state["OpenEdit"].asBool());
    EXPECT_FALSE(state["OpenPreview"].asBool());
    EXPECT_EQ(state["HolderID"].asString(), hostBoard.user) << "nobody took the board from its holder";
    // Editing never opened: the viewer still cannot draw.
    EXPECT_EQ(memberBoard.operation(room, "vector",
                                    R"([{"type":"line","ts":5,"ID":")" + memberBoard.user +
                                        R"(_1","end":true,"x":1,"y":1}])",
                                    NowMs()),
              1004);

    // The host's own still work.
    EXPECT_EQ(command(hostBoard, "room.board.edit.change", "OpenEdit"), 0);
    EXPECT_EQ(command(hostBoard, "room.board.lock"), 0);
    EXPECT_EQ(command(hostBoard, "room.board.unlock"), 0);
    state = memberBoard.command(status);
    EXPECT_TRUE(state["OpenEdit"].asBool());

    // Once the viewer shares the whiteboard, it leads the board too (the
    // material upload locks it), and ends its share.
    Json::Value share;
    // The share is announced on the signalling socket and not on the board's. The cloud therefore
    // has to connect the signalling customer with the board user of the same account for the lock
    // below to succeed.
    share["request_id"] = "share-board";
    share["global_meeting_id"] = gid;
    share["customer_info_event"] = "030701";
    ASSERT_EQ(viewer.request("info_update", share, "info_update_resp")["result_code"].asString(), "0");
    // The very command this user was refused before. Success also moves the holder from the host
    // to the sharer, which the status asked by the host confirms.
    EXPECT_EQ(command(memberBoard, "room.board.lock"), 0);
    state = hostBoard.command(status);
    EXPECT_EQ(state["Locked"].asInt(), 1);
    EXPECT_EQ(state["HolderID"].asString(), memberBoard.user);
    EXPECT_EQ(command(memberBoard, "room.share.stop"), 0);
    EXPECT_EQ(hostBoard.command(status)["BoardStarted"].asInt(), 0);
}

// Every record kind, each sender, through the board socket: the board's
// rights table decides, as every board does. The records act on the plain
// member `author`'s element; the sharer holds the board (the presenter), the
// host leads without holding it, and the stranger signed in but attends
// nothing. Editing is open, so only the table stands between them.
TEST_F(CloudIdentity, EveryBoardRecordKindFollowsTheRightsTable)
{
    // Five people stand for five positions: the author of the element, another member, the sharer
    // who holds the board, the host who leads without holding it, and an account that looked the
    // meeting up but never joined. The preparation has to leave the board unlocked, open for
    // editing and held by the sharer, or the table's columns would not mean what they say.
    const std::string room = "wb-" + gid;
    const CloudLogin sharerLogin = SignInForReal("13900000005", "共享");
    const CloudLogin authorLogin = SignInForReal("13900000006", "作者");
    const CloudLogin memberLogin = SignInForReal("13900000007", "成员");
    const CloudLogin strangerLogin = SignInForReal("13900000008", "外人");
    for (const CloudLogin* l : {&sharerLogin, &authorLogin, &memberLogin, &strangerLogin})
        ASSERT_TRUE(l->ok());
    Attendee host(m_server.port(), owner, "dev-owner");
    ASSERT_EQ(host.join(gid, key, 1)["result_code"].asString(), "0");
    Attendee sharer(m_server.port(), sharerLogin, "dev-sharer");
    Attendee author(m_server.port(), authorLogin, "dev-author");
    Attendee member(m_server.port(), memberLogin, "dev-member");
    // The stranger is left out on purpose. It gets a board key from its lookup and can enter the
    // room, but the meeting doesn't have it as an attendee.
    for (Attendee* a : {&sharer, &author, &member})
        ASSERT_EQ(a->join(gid, key, 1)["result_code"].asString(), "0");
    BoardUser hostBoard(m_server.port(), kNumber, ownerBoardKey, "guid-host");
    BoardUser sharerBoard(m_server.port(), kNumber, lookUpBoardKey(sharerLogin), "guid-sharer");
    BoardUser authorBoard(m_server.port(), kNumber, lookUpBoardKey(authorLogin), "guid-author");
    BoardUser memberBoard(m_server.port(), kNumber, lookUpBoardKey(memberLogin), "guid-member");
    BoardUser strangerBoard(m_server.port(), kNumber, lookUpBoardKey(strangerLogin), "guid-stranger");
    BoardUser* const everyone[] = {&hostBoard, &sharerBoard, &authorBoard, &memberBoard, &strangerBoard};
    for (BoardUser* u : everyone) {
        ASSERT_FALSE(u->user.empty());
        Json::Value connect;
        connect["CMDNO"] = "connect";
        connect["Token"] = u->token;
        ASSERT_EQ(u->command(connect)["Result"].asInt(), 0);
        Json::Value join;
        join["CMDNO"] = "room.join";
        join["RoomCode"] = room;
        ASSERT_EQ(u->command(join)["Result"].asInt(), 0);
    }
    auto command = [&](BoardUser& u, const char* cmd, const char* member = nullptr, bool value = true) {
        Json::Value d;
        d["CMDNO"] = cmd;
        d["RoomCode"] = room;
        if (member)
            d[member] = value;
        return u.command(d).get("Result", -1).asInt();
    };
    ASSERT_EQ(command(hostBoard, "room.board.start"), 0);
    const long long now = NowMs();
    // The host's page, switched while it held the board.
    ASSERT_EQ(hostBoard.operation(room, "switchpage", R"({"page":4})", now), 0);
    ASSERT_EQ(command(hostBoard, "room.board.edit.change", "OpenEdit"), 0);
    Json::Value share;
    share["request_id"] = "share-board";
    share["global_meeting_id"] = gid;
    share["customer_info_event"] = "030701";
    ASSERT_EQ(sharer.request("info_update", share, "info_update_resp")["result_code"].asString(), "0");
    // The sharer takes the board (its lock names it the holder) and opens it again.
    ASSERT_EQ(command(sharerBoard, "room.board.lock"), 0);
    // The lock was needed just to become the holder. Left in place it would keep the board locked
    // during the table below.
    ASSERT_EQ(command(sharerBoard, "room.board.unlock"), 0);

    const std::string a = authorBoard.user;
    // Source of fresh record numbers. The first one used is 101, well clear of the small fixed
    // numbers such as _1, _2 and _7 that other records refer to.
    int seq = 100;
    // The record `sender` makes for each kind, on the author's element.
    using Make = std::function<std::string(const std::string& sender)>;
    // Makes a record about the author's element "_1" and ignores who sends it, so from another
    // sender it is a change to somebody else's element. The inner lambda copies what it uses:
    // `extra` is a reference that may point to a temporary, and the maker is called long after
    // that is gone.
    auto element = [&](const char* type, const std::string& extra = "") -> Make {
        return [=](const std::string&) {
            return std::string(R"([{"type":")") + type + R"(","ts":5,"ID":")" + a + R"(_1")" + extra + "}]";
        };
    };
    // Makes a record under the sender's own id, so the answer depends on what the record does and
    // not on a false id. `seq` is captured by reference, so each call moves the shared counter on
    // and no two records get the same id.
    auto own = [&](const std::string& body) -> Make {
        return [&seq, body](const std::string& sender) {
            return R"([{"ts":5,"ID":")" + sender + "_" + std::to_string(++seq) + "\"," + body + "}]";
        };
    };
    // Each letter of `expected` belongs to one sender, y for taken (0) and n for refused (1004).
    // "ynynn" lets the author and the presenter through. For the cursor and the magnifier,
    // "ynnnn", even the presenter is refused. Rows run from top to bottom and some build on
    // earlier ones, so a recover must come after the removal or clear it undoes.
    const struct {
        const char* what;
        Make make;
        const char* expected; // author, member, presenter, host, stranger
    } rows[] = {
        {"stroke", element("line", R"(,"end":true,"x":1,"y":1)"), "ynynn"},
        {"marker", element("markerPen", R"(,"end":true,"x":1,"y":1)"), "ynynn"},
        {"text", element("text", R"(,"x":1,"y":1)"), "ynynn"},
        {"shape", element("diagram", R"(,"kind":"rectangle")"), "ynynn"},
        {"picture", element("image", R"(,"x":1,"y":1)"), "ynynn"},
        {"eraser", element("eraser"), "ynynn"},
        {"cursor", element("cursor", R"(,"end":false,"x":1,"y":1)"), "ynnnn"},
        {"magnifier", element("magnifier"), "ynnnn"},
        {"media", element("media", R"(,"owner":)" + a), "ynynn"},
        {"media list", element("mediaList", R"(,"owner":)" + a + R"(,"list":[])"), "ynynn"},
        {"move", element("line", R"(,"end":true,"offset":[30,0])"), "ynynn"},
        {"select", element("sel"), "ynynn"},
        {"remove", own(R"("type":"remove","rmId":")" + a + R"(_1")"), "ynynn"},
        // A recover needs the right of what it undoes: the author's removal
        // above, and the author's clear of its own elements here.
        {"recover of an element", own(R"("type":"recover","doId":")" + a + R"(_1","doFor":"undef")"), "ynynn"},
        {"a clear of one's own, as id 2",
         [](const std::string& sender) {
             // Written out with the fixed number 2 and not made by own(), because the next row has
             // to name the author's clear as "_2". With a number from the counter that row could
             // not know what to undo.
             return R"([{"type":"clear","ts":5,"ID":")" + sender + R"(_2","clearPage":1,"clearType":1}])";
         },
         "yyyyy"},
        {"recover of a clear", own(R"("type":"recover","doId":")" + a + R"(_2","doFor":"clear")"), "ynynn"},
        {"clear of the sender's own", own(R"("type":"clear","clearPage":1,"clearType":1)"), "yyyyy"},
        {"clear of all", own(R"("type":"clear","clearPage":1,"clearType":-1)"), "nnynn"},
    };
    // This order has to match the letters in `expected`: author, member, presenter, host,
    // stranger. It differs from the order of `everyone`.
    BoardUser* const senders[] = {&authorBoard, &memberBoard, &sharerBoard, &hostBoard, &strangerBoard};
    for (const auto& row : rows)
        for (size_t i = 0; i < 5; ++i) {
            // Built once and used for both the call and the failure message. Calling make a second
            // time would advance the counter, and the message would show a record that was not
            // sent.
            const std::string batch = row.make(senders[i]->user);
            EXPECT_EQ(senders[i]->operation(room, "vector", batch, now + 1), row.expected[i] == 'y' ? 0 : 1004)
                << row.what << " by sender " << i << ": " << batch;
        }

    // A recover under another's id, or naming another as operator, is forged.
    const std::string p = sharerBoard.user, m = memberBoard.user;
    // All four are sent by a plain member. The second is honest except for op_uid: the record and
    // the element it restores are the member's own, so the refusal comes from the operator it
    // names. The third has an honest id but undoes a clear that belongs to the presenter.
    const struct {
        const char* what;
        std::string batch;
    } forged[] = {
        {"a recover under the presenter's id",
         R"([{"type":"recover","ts":5,"ID":")" + p + R"(_7","doId":")" + p + R"(_1","doFor":"undef"}])"},
        {"a recover naming the presenter as operator",
         R"([{"type":"recover","ts":5,"ID":")" + m + R"(_7","doId":")" + m + R"(_1","doFor":"undef","op_uid":)" + p +
             "}]"},
        {"a member's recover of the presenter's clear",
         R"([{"type":"recover","ts":5,"ID":")" + m + R"(_8","doId":")" + p + R"(_2","doFor":"clear"}])"},
        {"a clear-all under the presenter's id",
         R"([{"type":"clear","ts":5,"ID":")" + p + R"(_9","clearPage":1,"clearType":-1}])"},
    };
    for (const auto& f : forged)
        EXPECT_EQ(memberBoard.operation(room, "vector", f.batch, now + 2), 1004) << f.what;

    // Switches, snapshots and lead commands, by each sender.
    const struct {
        const char* what;
        std::function<int(BoardUser&)> run;
        const char* expected; // author, member, presenter, host, stranger
    } others[] = {
        {"page switch", [&](BoardUser& u) { return u.operation(room, "switchpage", R"({"page":2})", now + 3); },
         "nnynn"},
        {"snapshot", [&](BoardUser& u) { return u.operation(room, "snapshot", "[]", now + 3); }, "nnynn"},
        {"preview change", [&](BoardUser& u) { return command(u, "room.board.preview.change", "OpenPreview"); },
         "nnyyn"},
        {"edit change", [&](BoardUser& u) { return command(u, "room.board.edit.change", "OpenEdit"); }, "nnyyn"},
        {"lock", [&](BoardUser& u) { return command(u, "room.board.lock"); }, "nnyyn"},
    };
    for (const auto& o : others)
        for (size_t i = 0; i < 5; ++i) {
            const int got = o.run(*senders[i]);
            EXPECT_EQ(got, o.expected[i] == 'y' ? 0 : 1004) << o.what << " by sender " << i;
            // An accepted lock is undone at once by whoever made it, so the next sender meets an
            // unlocked board and is judged by its role alone.
            if (got == 0 && std::string(o.what) == "lock") {
                ASSERT_EQ(command(*senders[i], "room.board.unlock"), 0);
            }
        }

    // The host's lock above took the board from the sharer; the page the
    // sharer switched to while it held the board stays the room's.
    Json::Value status;
    status["CMDNO"] = "room.board.status";
    status["RoomCode"] = room;
    // The sharer locks first and the host after it, and the stranger's lock is refused, so the
    // host is the last to have taken the board.
    ASSERT_EQ(strangerBoard.command(status)["HolderID"].asString(), hostBoard.user);
    Json::Value page;
    page["CMDNO"] = "room.board.page.get";
    page["RoomCode"] = room;
    const Json::Value current = strangerBoard.command(page);
    ASSERT_EQ(current["Result"].asInt(), 0);
    Json::Value look;
    ASSERT_TRUE(localcloud::ParseJsonText(current["CurPage"].asString(), look));
    // Page 2 with the sharer's name: the host's earlier page 4 was replaced, and taking the board
    // back did not bring it back or change who is named.
    EXPECT_EQ(look["page"].asInt(), 2);
    EXPECT_EQ(look["sender"].asString(), sharerBoard.user);
    // The holder's switch to another page: the board list names it, for a
    // board that starts from the list.
    ASSERT_EQ(hostBoard.operation(room, "switchpage", R"({"page":3})", now + 4, 3), 0);
    EXPECT_EQ(memberBoard.operation(room, "switchpage", R"({"page":5})", now + 4, 5), 1004);
    Json::Value boards;
    ASSERT_TRUE(localcloud::ParseJsonText(strangerBoard.command(status)["board_list"].asString(), boards));
    ASSERT_EQ(boards.size(), 1u);
    EXPECT_EQ(boards[0]["wb_id"].asInt64(), 1001);
    EXPECT_EQ(boards[0]["cur_page_no"].asInt64(), 3);
}

// A board room of no live meeting belongs to who made its board: once the
// owner wrote its page, a member's start, lock, switch and snapshot are
// refused, before and after the owner starts the board, and the owner's
// strokes stay the page's for a late reader.
TEST_F(CloudIdentity, ABoardRoomWithoutALiveMeetingKeepsItsOwner)
{
    // The room name has no meeting's id in it, so no host or sharer can decide who leads.
    // Ownership has to come from the room itself, and the test follows it from before the first
    // start to after the stop.
    const std::string room = "free-room-1";
    // Board sessions of no meeting, as a board of its own logs in, each of
    // a signed-in account.
    LocalCloudScript script;
    const CloudLogin other = SignInForReal("13900000009", "成员");
    ASSERT_TRUE(other.ok());
    // Writes two board sessions straight into the store, since a guest login would tie them to a
    // meeting. Both carry a customer id, and the ids 300001 and 300002 become the users that the
    // element ids below begin with.
    for (const auto& [id, customer] : {std::make_pair("300001", owner.customer), std::make_pair("300002", other.customer)}) {
        Json::Value session;
        session["user_id"] = id;
        session["customer_id"] = static_cast<Json::Int64>(customer);
        ASSERT_TRUE(script.put("boardtoken", std::string("tok-free-") + id, session));
    }
    BoardUser ownerBoard(m_server.port(), "300001", "tok-free-300001");
    BoardUser memberBoard(m_server.port(), "300002", "tok-free-300002");
    for (BoardUser* u : {&ownerBoard, &memberBoard}) {
        ASSERT_FALSE(u->user.empty());
        Json::Value connect;
        connect["CMDNO"] = "connect";
        connect["Token"] = u->token;
        ASSERT_EQ(u->command(connect)["Result"].asInt(), 0);
        Json::Value join;
        join["CMDNO"] = "room.join";
        join["RoomCode"] = room;
        ASSERT_EQ(u->command(join)["Result"].asInt(), 0);
    }
    auto command = [&](BoardUser& u, const char* cmd, const char* member = nullptr, bool value = true) {
        Json::Value d;
        d["CMDNO"] = cmd;
        d["RoomCode"] = room;
        if (member)
            d[member] = value;
        return u.command(d).get("Result", -1).asInt();
    };
    const long long now = NowMs();
    // The owner's first stroke is sent after the member's attempts have been refused and the owner
    // has started the board. Together with a second stroke later it makes the two batches read
    // back at the end.
    const std::string stroke =
        R"([{"type":"line","ts":5,"ID":")" + ownerBoard.user + R"(_1","end":true,"x":1,"y":1}])";
    // Before any board start nobody owns the room: no write makes its
    // writer the owner.
    EXPECT_EQ(memberBoard.operation(room, "vector",
                                    R"([{"type":"line","ts":5,"ID":")" + memberBoard.user +
                                        R"(_1","end":true,"x":1,"y":1}])",
                                    now),
              1004);
    EXPECT_EQ(memberBoard.operation(room, "snapshot", "[]", now), 1004);
    EXPECT_EQ(memberBoard.operation(room, "switchpage", R"({"page":5})", now), 1004);
    // The first start makes the owner; then the owner's page is its own.
    EXPECT_EQ(command(ownerBoard, "room.board.start"), 0);
    EXPECT_EQ(ownerBoard.operation(room, "vector", stroke, now), 0);
    // Besides the single switches this has a second start and a stop, which would take the board
    // over or end it. The holder and the lock are read afterwards to show that nothing moved.
    const struct {
        const char* what;
        const char* cmd;
        const char* member;
    } refused[] = {
        {"a member's start (taking the holder)", "room.board.start", nullptr},
        {"a member's lock", "room.board.lock", nullptr},
        {"a member's unlock", "room.board.unlock", nullptr},
        {"a member opening editing", "room.board.edit.change", "OpenEdit"},
        {"a member opening the preview", "room.board.preview.change", "OpenPreview"},
        {"a member's stop", "room.board.stop", nullptr},
        {"a member's share end", "room.share.stop", nullptr},
    };
    for (const auto& c : refused)
        EXPECT_EQ(command(memberBoard, c.cmd, c.member), 1004) << c.what;
    EXPECT_EQ(memberBoard.operation(room, "snapshot", "[]", now + 1), 1004) << "no empty snapshot hides the page";
    EXPECT_EQ(memberBoard.operation(room, "switchpage", R"({"page":5})", now + 1), 1004);
    // The owner still holds the board: its next stroke is taken.
    EXPECT_EQ(ownerBoard.operation(room, "vector",
                                   R"([{"type":"line","ts":6,"ID":")" + ownerBoard.user +
                                       R"(_2","end":true,"x":1,"y":1}])",
                                   now + 2),
              0);
    // Read after the owner's second stroke. The holder is still the owner, and the member's
    // refused lock and unlock left the board unlocked.
    Json::Value status;
    status["CMDNO"] = "room.board.status";
    status["RoomCode"] = room;
    const Json::Value state = memberBoard.command(status);
    EXPECT_EQ(state["HolderID"].asString(), ownerBoard.user);
    EXPECT_EQ(state["Locked"].asInt(), 0);
    Json::Value page;
    page["CMDNO"] = "room.board.page.get";
    page["RoomCode"] = room;
    page["WBID"] = 1001;
    // With a board and a page given, the answer also carries that page's strokes as JSON text. A
    // count of 2 means the owner's strokes are both there and the member's refused one is not.
    page["PageNO"] = 1;
    const Json::Value read = memberBoard.command(page);
    Json::Value batches;
    ASSERT_TRUE(localcloud::ParseJsonText(read["VecList"].asString(), batches));
    EXPECT_EQ(batches.size(), 2u) << "both of the owner's strokes stay the page's";
    // The owner leads: lock and stop are its own.
    EXPECT_EQ(command(ownerBoard, "room.board.lock"), 0);
    EXPECT_EQ(command(ownerBoard, "room.board.unlock"), 0);
    EXPECT_EQ(command(ownerBoard, "room.board.stop"), 0);
    EXPECT_EQ(command(memberBoard, "room.board.start"), 1004) << "a stopped board's room keeps its owner";
}

// Numbers of any size and sign in a board command are read as numbers or
// refused: each command gets its answer, and the socket stays.
TEST_F(CloudIdentity, BoardCommandsWithOutOfRangeNumbersAreAnswered)
{
    // A stored session in a room of no meeting makes this user the owner after one start. Refusals
    // for a missing right then do not get in the way, and the answers show how the numbers
    // themselves are handled.
    LocalCloudScript script;
    Json::Value session;
    session["user_id"] = "300011";
    session["customer_id"] = static_cast<Json::Int64>(owner.customer);
    ASSERT_TRUE(script.put("boardtoken", "tok-range-300011", session));
    BoardUser u(m_server.port(), "300011", "tok-range-300011");
    Json::Value connect;
    connect["CMDNO"] = "connect";
    connect["Token"] = u.token;
    ASSERT_EQ(u.command(connect)["Result"].asInt(), 0);
    const std::string room = "range-room";
    const long long now = NowMs();
    Json::Value start;
    start["CMDNO"] = "room.board.start";
    start["RoomCode"] = room;
    ASSERT_EQ(u.command(start)["Result"].asInt(), 0) << "the room's first start makes its owner";
    ASSERT_EQ(u.operation(room, "vector", R"([{"type":"line","ts":5,"ID":"300011_1","end":true}])", now), 0);
    // 18446744073709551616 is 2 to the 64th, one more than an unsigned 64-bit number can hold.
    // 4294967297 is 2 to the 32nd plus 1, so cut to 32 bits it would look like clear type 1. The
    // operator -5 is refused since it is not the sender; the other rows are taken because the
    // room's owner may change and clear what is on its board.
    const struct {
        const char* what;
        std::string batch;
        int result;
    } records[] = {
        // Owned by nobody it can be; the room's presenter may change it.
        {"a media owner below zero", R"([{"type":"media","ts":5,"ID":"300011_2","owner":-1}])", 0},
        {"a media owner beyond 64 bits", R"([{"type":"media","ts":5,"ID":"300011_2","owner":18446744073709551616}])",
         0},
        {"an operator below zero", R"([{"type":"clear","ts":5,"ID":"300011_3","clearType":1,"op_uid":-5}])", 1004},
        {"a clear type beyond 32 bits", R"([{"type":"clear","ts":5,"ID":"300011_4","clearType":4294967297}])", 0},
    };
    for (const auto& r : records)
        EXPECT_EQ(u.operation(room, "vector", r.batch, now), r.result) << r.what;
    // The largest unsigned 64-bit number, which does not fit a signed one, and a negative number
    // where a page or a start index is expected.
    const char* const huge[] = {"18446744073709551615", "-1"};
    for (const char* n : huge) {
        for (const char* cmd : {"room.board.page.get", "room.board.vector.get", "room.board.resource.get"}) {
            // The command is put together as text and then parsed, so the numbers go through the
            // JSON parser as they would from the wire. For -1 it contains
            // "WBID":-1,"PageNO":-1,"Start":-1.
            const std::string text = std::string(R"({"CMDNO":")") + cmd + R"(","RoomCode":")" + room +
                                     R"(","WBID":)" + n + R"(,"PageNO":)" + n + R"(,"Start":)" + n + "}";
            Json::Value d;
            ASSERT_TRUE(localcloud::ParseJsonText(text, d));
            // Any Result counts, a refusal as much as a success. What has to hold is that an
            // answer comes, and that the same socket goes on answering the commands that follow.
            EXPECT_TRUE(u.command(d).isMember("Result")) << cmd << " with " << n;
        }
        // Here a number stands where the command otherwise gets a boolean. Both values are
        // accepted, so the switch is not refused for the type of its field.
        const std::string edit = std::string(R"({"CMDNO":"room.board.edit.change","RoomCode":")") + room +
                                 R"(","OpenEdit":)" + n + "}";
        Json::Value d;
        ASSERT_TRUE(localcloud::ParseJsonText(edit, d));
        EXPECT_EQ(u.command(d).get("Result", -1).asInt(), 0) << "the owner's edit switch with " << n;
    }
}

// A board login belongs to the meeting whose key signed it: another
// meeting's board rooms are closed to it, however it names them, and it
// reads and joins nothing there; its own meeting's rooms and rooms of no
// meeting stay open.
TEST_F(CloudIdentity, ABoardLoginEntersOnlyTheBoardRoomsOfItsOwnMeeting)
{
    // The second account starts a meeting of its own, so both meetings are live at once and each
    // login has one where it belongs. The outsider is no guest without rights but the owner of the
    // other meeting.
    const CloudLogin stranger = SignInForReal("13900000004", "外人");
    ASSERT_TRUE(stranger.ok());
    const char* const otherNumber = "800100300";
    Json::Value start;
    start["meeting_id"] = otherNumber;
    start["join_type"] = 1;
    start["meeting_password"] = "pw-other";
    Json::Value reply;
    ASSERT_EQ(MeetingCall(stranger, "getMeetingInfo", start, reply), 200);
    ASSERT_EQ(reply["code"].asInt(), 0);
    const std::string otherGid = reply["data"]["global_meeting_id"].asString();
    ASSERT_FALSE(otherGid.empty());
    ASSERT_NE(otherGid, gid);

    Attendee host(m_server.port(), owner, "dev-owner");
    ASSERT_EQ(host.join(gid, key, 1)["result_code"].asString(), "0");
    // Each login pairs a meeting's number with a board key from that same meeting: the number
    // picks the board service and the key signs the login for it.
    BoardUser insider(m_server.port(), kNumber, ownerBoardKey, "guid-insider");
    BoardUser outsider(m_server.port(), otherNumber, reply["data"]["board_service_key"].asString(), "guid-outsider");
    for (BoardUser* u : {&insider, &outsider}) {
        ASSERT_FALSE(u->user.empty());
        Json::Value connect;
        connect["CMDNO"] = "connect";
        connect["Token"] = u->token;
        ASSERT_EQ(u->command(connect)["Result"].asInt(), 0);
    }
    // Returns the whole answer and not just the code, because a refusal must also be free of
    // messages and tokens. "reconnect" presents the token again, and "pull.msg" asks for messages
    // 1 to 100.
    auto inRoom = [](BoardUser& u, const std::string& cmd, const std::string& room) {
        Json::Value d;
        d["CMDNO"] = cmd;
        d["RoomCode"] = room;
        if (cmd == "reconnect")
            d["Token"] = u.token;
        if (cmd == "pull.msg") {
            d["StartSeq"] = 1;
            d["EndSeq"] = 100;
        }
        return u.command(d);
    };
    const std::string board = "wb-" + gid;
    const std::string annotation = "cm-" + gid + "-1";
    ASSERT_EQ(inRoom(insider, "room.join", board)["Result"].asInt(), 0);
    // Leaves a message in the room before the outsider tries anything. In an empty room a pull
    // with no messages would prove nothing.
    const Json::Value sent = inRoom(insider, "room.board.preview.change", board);
    ASSERT_EQ(sent["Result"].asInt(), 0);
    ASSERT_GT(sent["MsgSeq"].asInt64(), 0) << "the meeting's board room holds a message";

    // Five ways to name the other meeting's rooms: joining either kind, logging in again, pulling
    // messages and asking for the status. Checking the join alone would miss commands that name a
    // room without having joined it.
    struct Case {
        const char* what;
        const char* cmd;
        std::string room;
    } refused[] = {
        {"joining another meeting's whiteboard", "room.join", board},
        {"joining another meeting's annotation", "room.join", annotation},
        {"a relogin into another meeting's board", "reconnect", board},
        {"pulling another meeting's board messages", "pull.msg", board},
        {"a board status of another meeting", "room.board.status", board},
    };
    for (const Case& c : refused) {
        const Json::Value answer = inRoom(outsider, c.cmd, c.room);
        EXPECT_EQ(answer["Result"].asInt(), 1004) << c.what;
        EXPECT_FALSE(answer.isMember("MsgList")) << c.what;
        EXPECT_FALSE(answer.isMember("group_token")) << c.what;
    }
    // None of it put the outsider in the room: it sees nothing of it, and
    // the room's next message does not reach it.
    Json::Value ping;
    // Sent without a room, so the answer is about whatever room the socket is in. Zero means that
    // none of the refused commands entered it into one.
    ping["CMDNO"] = "ping";
    EXPECT_EQ(outsider.command(ping)["LastMsgSeq"].asInt64(), 0);
    Json::Value pull;
    pull["CMDNO"] = "pull.msg";
    pull["StartSeq"] = 1;
    pull["EndSeq"] = 100;
    EXPECT_EQ(outsider.command(pull)["MsgList"].size(), 0u);
    const std::string freeRoom = "room-of-no-meeting";
    ASSERT_EQ(inRoom(outsider, "room.join", freeRoom)["Result"].asInt(), 0);
    // The insider's second message must get a higher number than the first, which shows it was
    // really added. Only then does the outsider's empty pull from its own room mean that the
    // message stayed where it belongs.
    ASSERT_GT(inRoom(insider, "room.board.preview.change", board)["MsgSeq"].asInt64(), sent["MsgSeq"].asInt64());
    EXPECT_EQ(inRoom(outsider, "pull.msg", freeRoom)["MsgList"].size(), 0u) << "its room is not the meeting's";

    // What stays open: the login's own meeting's rooms, and rooms of none.
    struct Open {
        const char* what;
        BoardUser* who;
        const char* cmd;
        std::string room;
    } open[] = {
        {"the own meeting's whiteboard", &outsider, "room.join", "wb-" + otherGid},
        {"the own meeting's annotation", &outsider, "room.join", "cm-" + otherGid + "-3"},
        {"a relogin into the own meeting's board", &outsider, "reconnect", "wb-" + otherGid},
        {"the own meeting's annotation, for the first meeting", &insider, "room.join", annotation},
        {"the first meeting's whiteboard again", &insider, "room.join", board},
        {"a room of no meeting", &insider, "room.join", freeRoom},
        {"a board-like room of no meeting", &outsider, "room.join", "wb-g0-none"},
    };
    for (const Open& c : open)
        EXPECT_EQ(inRoom(*c.who, c.cmd, c.room)["Result"].asInt(), 0) << c.what;
    // The two messages are the insider's two preview changes. Joins and the outsider's refused
    // commands added none. The insider entered the free room last, but this pull names the board
    // room and still reads it.
    EXPECT_EQ(inRoom(insider, "pull.msg", board)["MsgList"].size(), 2u) << "the meeting's own login reads its board";
}

// Two checks in a row: the bearer signature decides whether the socket opens at all, and the login
// message must then name the user that signature was issued for.
TEST_F(CloudIdentity, AnImSocketOpensOnlyForASignatureTheCloudIssuedAndLogsInOnlyAsItsUser)
{
    const std::string sigA = ImSignatureForReal("700001");
    const std::string sigB = ImSignatureForReal("700002");
    ASSERT_FALSE(sigA.empty());
    ASSERT_FALSE(sigB.empty());
    // Rows that do not open leave the login fields empty, and the loop stops before using them.
    // The last row opens with the first user's signature and logs in with the second user's name
    // and signature. Both signatures are real, so what gets refused is the mismatch with the
    // socket.
    struct Case {
        const char* what;
        const char* path;
        std::string bearer;
        bool opens;
        std::string loginUser; // IM: logged in as, on an opened socket
        std::string loginSig;
        int loginCode;
    } cases[] = {
        {"IM: no signature", "/im/ws", "", false, "", "", 0},
        {"IM: a signature the cloud never issued", "/im/ws", std::string(48, 'a'), false, "", "", 0},
        {"IM: a login token instead of a signature", "/im/ws", owner.token, false, "", "", 0},
        {"IM: its own signature, logged in as its user", "/im/ws", sigA, true, "700001", sigA, 0},
        {"IM: its own signature, logged in as another", "/im/ws", sigA, true, "700002", sigB, 70001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the connection, whose callback refers to all three, so they outlive it.
        // Each row gets fresh ones, and got[0] is therefore the answer to this row's login.
        std::mutex mutex;
        std::condition_variable cond;
        std::vector<Json::Value> got;
        localcloud::WsConnection ws(
            [&](const std::string& text) {
                Json::Value v;
                localcloud::ParseJsonText(text, v);
                std::lock_guard<std::mutex> lock(mutex);
                got.push_back(v);
                cond.notify_all();
            },
            [](bool) {});
        std::string error;
        const bool opened = ws.open("ws://127.0.0.1:" + std::to_string(m_server.port()) + c.path, 5000, &error, 0,
                                    localcloud::BearerHeader(c.bearer));
        EXPECT_EQ(opened, c.opens) << error;
        // open() also fails when the cloud cannot be reached. Asking refused() as well keeps a row
        // that expects a refusal from passing for that other reason.
        EXPECT_EQ(ws.refused(), !c.opens) << "a refusal, not a cloud out of reach";
        if (!opened || c.loginUser.empty())
            continue;
        Json::Value login;
        login["type"] = "login";
        login["seq"] = 1;
        login["userId"] = c.loginUser;
        login["sig"] = c.loginSig;
        ASSERT_TRUE(ws.send(localcloud::ToJsonText(login)));
        // The condition is checked before the first wait, so an answer that arrived already is not
        // missed. The lock stays held while got[0] is read, and it is released before the
        // connection is destroyed because it was declared after it.
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(cond.wait_for(lock, std::chrono::seconds(10), [&] { return !got.empty(); }));
        EXPECT_EQ(got[0]["type"].asString(), "login");
        EXPECT_EQ(got[0]["code"].asInt(), c.loginCode);
    }
}

} // namespace
