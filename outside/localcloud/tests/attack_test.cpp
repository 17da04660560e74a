// The cloud as an attacker meets it: the real localcloud program in one
// network namespace with a TLS listener, the attacker in another that
// reaches only that port (the certificate pinned), and a second Unix user
// on the cloud's machine. Each attack must be refused and hand over nothing
// of another user's.

#include "routes.h"

#include "cloudlab.h"
#include "derivedboardkey.h"
#include "wire/boardsignature.h"
#include "wire/cloudhttp.h"
#include "wire/cloudtls.h"
#include "wire/jsonread.h"

#include <testsupport/childprocess.h>
#include <testsupport/netlab.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>
#include <json/json.h>

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/Net/WebSocket.h>
#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>
#include <Poco/Net/X509Certificate.h>
#include <Poco/StreamCopier.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using km::test::InNamespace;

int Shell(const std::string& command)
{
    const int rc = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string Text(const Json::Value& v)
{
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    return Json::writeString(b, v);
}

using Answer = km::test::LabAnswer;

// One lab for the whole program: the cloud "c" and the attacker "x".
class Lab {
public:
    static Lab& get()
    {
        static Lab lab;
        return lab;
    }
    bool ready() const { return m_ready; }
    const std::string& why() const { return m_lab.why(); }
    km::test::NetLab& net() { return m_lab.net(); }
    const std::string& host() const { return m_lab.host(); }
    int port() const { return m_lab.port(); }
    const std::string& fingerprint() const { return m_lab.fingerprint(); }
    const std::string& folder() const { return m_folder; }
    const std::string& parent() const { return m_parent; }

    // An HTTPS request from the attacker's namespace, the certificate pinned.
    Answer call(const std::string& method, const std::string& path, const Json::Value* body,
                const std::vector<std::pair<std::string, std::string>>& headers = {})
    {
        const std::string text = body ? Text(*body) : std::string();
        return km::test::LabRequest(m_lab, m_lab.net().ns('x'), method, path, body ? &text : nullptr, headers, 15);
    }
    Answer post(const std::string& path, const Json::Value& body, const std::string& token = {},
                std::vector<std::pair<std::string, std::string>> headers = {})
    {
        if (!token.empty())
            headers.emplace_back("Authorization", "Bearer " + token);
        return call("POST", path, &body, headers);
    }

    // Scripting over the cloud's own loopback, from inside its namespace.
    Json::Value script(const std::string& op, const Json::Value& body) { return m_lab.script(op, body); }

    // An account made by script, signed in over the network: its token and id.
    struct User {
        std::string token, refresh;
        long long id = 0;
    };
    User signIn(const std::string& phone)
    {
        Json::Value account;
        account["phone"] = phone;
        account["password"] = "secret1";
        account["nickname"] = "u" + phone.substr(7);
        script("account", account);
        Json::Value body;
        body["user"] = phone;
        body["password"] = "secret1";
        const Answer a = post("/account/signin", body);
        User u;
        u.token = a.body["response"]["accessToken"].asString();
        u.refresh = a.body["response"]["refreshToken"].asString();
        u.id = std::atoll(a.body["response"]["customerId"].asString().c_str());
        return u;
    }
    // Starts the user's own meeting (its personal number); the meeting's answer.
    Json::Value startMeeting(const User& u, const std::string& number)
    {
        Json::Value body;
        body["meeting_id"] = number;
        body["join_type"] = 1;
        return post("/meeting/getMeetingInfo", body, u.token).body;
    }

private:
    Lab()
    {
        if (!m_lab.setUpNetwork())
            return;
        // A data folder that another user could enter, left open by an
        // earlier program: the cloud must close it.
        m_parent = m_lab.makeFolder("km-attack");
        if (m_parent.empty())
            return;
        ::chmod(m_parent.c_str(), 0755);
        m_folder = m_parent + "/cloud";
        ::mkdir(m_folder.c_str(), 0755);
        std::ofstream(m_folder + "/left-behind.txt") << "open";
        ::chmod((m_folder + "/left-behind.txt").c_str(), 0644);
        if (!m_lab.startCloud(m_folder))
            return;
        Poco::Net::initializeSSL();
        m_ready = true;
    }

    km::test::CloudLab m_lab{"cx", "ka", 217};
    bool m_ready = false;
    std::string m_folder, m_parent;
};

class Attack : public km::test::CloudLabTest<Lab> {
protected:
    static std::string phone() { return CloudLabTest::phone("1370"); }
};

// A WebSocket from the attacker's namespace, the key or token as its bearer.
class Socket : public km::test::LabSocket {
public:
    Socket(Lab& lab, const std::string& path, const std::string& bearer)
        : LabSocket(lab.net().ns('x'), lab.host(), lab.port(), path, bearer)
    {
    }
    void send(const Json::Value& message) { sendText(Text(message)); }
    // Frames up to the first whose "type" is `type`; that one is last. Empty
    // when the socket closes or stays silent for 20 s.
    std::vector<Json::Value> until(const std::string& type)
    {
        std::vector<Json::Value> seen;
        std::string text;
        while (receive(text)) {
            Json::Value frame;
            localcloud::ParseJsonText(text, frame);
            seen.push_back(frame);
            if (localcloud::jsonread::Text(frame, "type") == type)
                return seen;
        }
        return {};
    }
    // The answer of type `type`, or null.
    Json::Value answer(const std::string& type)
    {
        const auto frames = until(type);
        return frames.empty() ? Json::Value() : frames.back();
    }
};

bool Refused(const Answer& a)
{
    if (a.status == 0 || a.status >= 400)
        return true;
    const Json::Value& r = a.body.isMember("response") ? a.body["response"] : a.body;
    return (r.isMember("resultCode") && r["resultCode"].asInt() != 0) || (r.isMember("code") && r["code"].asInt() != 0);
}

// --- sign-in ---------------------------------------------------------------

TEST_F(Attack, QrConfirmTakesTheConfirmerFromTheTokenNotTheBody)
{
    const auto victim = lab().signIn(phone());
    const auto bob = lab().signIn(phone());
    const Answer created = lab().post("/account/qrCreate", Json::Value(Json::objectValue));
    const std::string qr = created.body["qr_id"].asString();
    ASSERT_FALSE(qr.empty()) << created.raw;
    Json::Value confirm;
    confirm["qr_id"] = qr;
    confirm["customer_id"] = static_cast<Json::Int64>(victim.id);
    // Without a token the confirmation is refused outright.
    EXPECT_TRUE(Refused(lab().post("/account/qrConfirm", confirm)));
    // With Bob's token it confirms Bob, whatever the body names.
    lab().post("/account/qrConfirm", confirm, bob.token);
    Json::Value poll;
    poll["qr_id"] = qr;
    const Answer polled = lab().post("/account/qrPoll", poll);
    EXPECT_NE(polled.body["customerId"].asString(), std::to_string(victim.id)) << polled.raw;
}

TEST_F(Attack, SmsCodesAreVoidAfterWrongGuesses)
{
    const std::string target = phone();
    Json::Value ask;
    ask["phone"] = target;
    ASSERT_FALSE(Refused(lab().post("/account/authCode", ask)));
    Json::Value q;
    q["phone"] = target;
    const std::string code = lab().script("sms", q)["sms"].asString();
    ASSERT_EQ(code.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        Json::Value guess;
        guess["phone"] = target;
        guess["code"] = std::string(6, static_cast<char>('0' + (code[0] - '0' + 1 + i % 9) % 10));
        lab().post("/account/regist", guess);
    }
    Json::Value right;
    right["phone"] = target;
    right["code"] = code;
    EXPECT_TRUE(Refused(lab().post("/account/regist", right))) << "the code outlived six wrong guesses";
}

TEST_F(Attack, NoAccountIsReachedByItsNameOrDeviceIdAlone)
{
    struct Row {
        const char* what;
        const char* path;
        Json::Value body;
        const char* idAt; // where the answer names the account
    };
    Json::Value chat;
    chat["name"] = "alice-" + phone();
    Json::Value third;
    third["third_platform"] = "corp";
    third["third_user_id"] = "alice-" + phone();
    Json::Value guest;
    guest["device_id"] = "device-" + phone();
    const Row rows[] = {
        {"chat sign-in by name", "/account/loginAndRegister", chat, "customerId"},
        {"third-party sign-in by name", "/account/thirdBind", third, "loginInfo"},
        {"guest by device id", "/account/anonymous", guest, "customerId"},
    };
    for (const Row& r : rows) {
        auto idOf = [&](const Answer& a) {
            const Json::Value& resp = a.body["response"];
            return std::string(r.idAt) == "loginInfo" ? resp["loginInfo"]["customerId"].asString()
                                                      : resp["customerId"].asString();
        };
        const std::string first = idOf(lab().post(r.path, r.body));  // the victim's own sign-in
        const std::string second = idOf(lab().post(r.path, r.body)); // the attacker, knowing only the name
        EXPECT_TRUE(second.empty() || second != first) << r.what << ": the same account " << first;
    }
}

TEST_F(Attack, TokensEndWithTheirRefreshAndKeepTokenChecksThePair)
{
    const auto a = lab().signIn(phone());
    const auto b = lab().signIn(phone());
    Json::Value keep;
    keep["keep_token"] = true;
    keep["access_token"] = a.token;
    keep["refresh_token"] = b.refresh;
    EXPECT_TRUE(Refused(lab().post("/account/signinWithDatas", keep))) << "an unrelated pair was kept";
    Json::Value refresh;
    refresh["refresh_token"] = a.refresh;
    ASSERT_FALSE(Refused(lab().post("/account/refreshToken", refresh)));
    EXPECT_TRUE(Refused(lab().post("/meeting/getUserInfo", Json::Value(Json::objectValue), a.token)))
        << "the access token outlived its refresh";
}

TEST_F(Attack, MeetingNumbersCannotBeSwept)
{
    const auto bob = lab().signIn(phone());
    int answeredAsUnknown = 0;
    for (int i = 0; i < 30; ++i) {
        Json::Value body;
        body["meeting_id"] = "7" + std::to_string(10000000 + i);
        const Answer a = lab().post("/meeting/getMeetingInfo", body, bob.token);
        answeredAsUnknown += a.body["code"].asInt() == 100047 ? 1 : 0;
    }
    EXPECT_LT(answeredAsUnknown, 30) << "every lookup was answered; none was limited";
}

TEST_F(Attack, NobodyStartsAnothersPersonalRoom)
{
    const auto alice = lab().signIn(phone());
    const auto bob = lab().signIn(phone());
    Json::Value get;
    get["kind"] = "account";
    get["id"] = std::to_string(alice.id);
    const std::string room = lab().script("get", get)["body"]["roomid"].asString();
    ASSERT_FALSE(room.empty());
    const Json::Value started = lab().startMeeting(bob, room);
    EXPECT_NE(started["code"].asInt(), 0) << "Bob started Alice's room";
}

// --- files -------------------------------------------------------------------

TEST_F(Attack, StoredFilesHaveRandomNamesAndNeedALinkOrAMembersToken)
{
    const auto alice = lab().signIn(phone());
    const auto bob = lab().signIn(phone());
    const std::string number = "6" + phone().substr(4);
    ASSERT_EQ(lab().startMeeting(alice, number)["code"].asInt(), 0);
    // Alice's board session in her meeting (as the board login leaves it).
    const std::string boardToken = "bt" + phone();
    Json::Value session;
    session["kind"] = "boardtoken";
    session["id"] = boardToken;
    session["body"]["user_id"] = "alice-board";
    session["body"]["service"] = "board-" + number;
    session["body"]["customer_id"] = static_cast<Json::Int64>(alice.id);
    lab().script("put", session);
    std::vector<std::string> names;
    std::string link;
    for (int i = 0; i < 2; ++i) {
        Json::Value ask;
        ask["ext"] = "pdf";
        const Answer cos = lab().post("/v1/account/cos/file", ask, {}, {{"Token", boardToken}});
        ASSERT_EQ(cos.body["code"].asInt(), 0) << cos.raw;
        Json::Value part;
        part["bucket"] = cos.body["bucket"];
        part["object"] = cos.body["key"];
        part["token"] = cos.body["token"];
        part["offset"] = 0;
        part["data"] = "c2VjcmV0IGRvY3VtZW50"; // "secret document"
        part["last"] = true;
        ASSERT_EQ(lab().post("/v1/oss/put", part).body["code"].asInt(), 0);
        names.push_back(cos.body["key"].asString());
        link = cos.body["file_url"].asString();
    }
    for (const auto& name : names)
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), 32u) << name << ": 128 random bits and the extension";
    EXPECT_NE(names[0].substr(0, 8), names[1].substr(0, 8));
    const std::string path = "/files/" + names[1];
    struct Row {
        const char* who;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string target;
        bool served;
    } rows[] = {
        {"no token", {}, path, false},
        {"a stranger's token", {{"Authorization", "Bearer " + bob.token}}, path, false},
        {"a forged signature", {}, path + "?expires=9999999999&sig=" + std::string(64, 'a'), false},
        {"the owner's token", {{"Authorization", "Bearer " + alice.token}}, path, true},
        {"the link handed out", {}, link.substr(link.find("/files/")), true},
    };
    for (const Row& r : rows) {
        const Answer a = lab().call("GET", r.target, nullptr, r.headers);
        EXPECT_EQ(a.raw == "secret document", r.served) << r.who << ": " << a.status;
    }
}

TEST_F(Attack, LogUploadsNeedATokenAndKeepToAQuota)
{
    Json::Value small;
    small["name"] = "a.log";
    small["content"] = "bG9n";
    EXPECT_EQ(lab().post("/meeting/uploadLogFile", small).body["code"].asInt(), 20000) << "no token, no upload";
    const auto bob = lab().signIn(phone());
    Json::Value big;
    big["name"] = "big.log";
    big["content"] = std::string(40u << 20, 'A'); // 30 MiB once decoded
    int accepted = 0;
    for (int i = 0; i < 3; ++i)
        accepted += lab().post("/meeting/uploadLogFile", big, bob.token).body["code"].asInt() == 0 ? 1 : 0;
    EXPECT_EQ(accepted, 2) << "the day's allowance is 64 MiB";
}

// --- seats of one's own ------------------------------------------------------

// Alice hosts a meeting, Bob attends it: what each is handed by the meeting service.
struct SharedMeeting {
    std::string number, gid;
    Json::Value alice, bob; // their getMeetingInfo data
};
SharedMeeting Share(Lab& lab, const Lab::User& alice, const Lab::User& bob, const std::string& number)
{
    SharedMeeting m;
    m.number = number;
    const Json::Value started = lab.startMeeting(alice, number);
    m.alice = started["data"];
    m.gid = m.alice["global_meeting_id"].asString();
    Json::Value join;
    join["meeting_id"] = number;
    m.bob = lab.post("/meeting/getMeetingInfo", join, bob.token).body["data"];
    return m;
}

Answer BoardGuest(Lab& lab, const std::string& number, const std::string& guid, const std::string& key)
{
    Json::Value body;
    body["serviceID"] = "board-" + number;
    body["guid"] = guid;
    return lab.post("/v1/account/guest", body, {}, {{"Sign", localcloud::BoardSignature(Text(body), key)}});
}

TEST_F(Attack, NoAttendeeDerivesAnothersBoardKey)
{
    const auto alice = lab().signIn(phone());
    const auto bob = lab().signIn(phone());
    const SharedMeeting m = Share(lab(), alice, bob, "3" + phone().substr(4));
    ASSERT_FALSE(m.gid.empty()) << Text(m.alice);
    // What every attendee is handed, and the rule the keys were made by.
    const std::string meetingKey = m.bob["meeting_key"].isString() ? m.bob["meeting_key"].asString() : "";
    const std::string derived = DerivedBoardKey(meetingKey, alice.id);
    const Answer stolen = BoardGuest(lab(), m.number, "bob-device", derived);
    EXPECT_TRUE(Refused(stolen)) << "Bob opened a board session as Alice: " << stolen.raw;
    // Alice's own key, handed to her alone, still opens her seat.
    const Answer own = BoardGuest(lab(), m.number, "alice-device", m.alice["board_service_key"].asString());
    EXPECT_FALSE(Refused(own)) << own.raw;
    EXPECT_FALSE(own.body["data"]["token"].asString().empty()) << own.raw;
}

TEST_F(Attack, NobodyTakesAnothersMediaSeat)
{
    const auto alice = lab().signIn(phone());
    const auto bob = lab().signIn(phone());
    const SharedMeeting m = Share(lab(), alice, bob, "4" + phone().substr(4));
    ASSERT_FALSE(m.gid.empty()) << Text(m.alice);
    const std::string aliceId = std::to_string(alice.id);
    auto enter = [&](Socket& s, const std::string& userId) {
        Json::Value e;
        e["type"] = "enter";
        e["room"] = m.number;
        e["userId"] = userId;
        e["userName"] = "u" + userId;
        s.send(e);
        return s.answer("entered");
    };
    // Alice takes her own seat with what she was handed.
    Socket real(lab(), "/media", m.alice["service_key"].asString());
    ASSERT_TRUE(real.open());
    const Json::Value mine = enter(real, aliceId);
    ASSERT_EQ(mine["code"].asInt(), 0) << Text(mine);
    // Bob, with what he was handed, claims Alice's id.
    Socket impostor(lab(), "/media", m.bob["service_key"].asString());
    const Json::Value taken = impostor.open() ? enter(impostor, aliceId) : Json::Value();
    EXPECT_TRUE(taken.isNull() || taken["code"].asInt() != 0) << "Bob entered as Alice: " << Text(taken);
    if (!taken.isNull() && taken["code"].asInt() == 0) {
        Json::Value exit;
        exit["type"] = "exit";
        impostor.send(exit);
        impostor.until("exited"); // the room has heard of the impostor's leave
    }
    // Alice's seat is untouched: nobody entered or left under her id.
    Json::Value probe;
    probe["type"] = "probe";
    probe["seq"] = 7;
    real.send(probe);
    const auto frames = real.until("probed");
    ASSERT_FALSE(frames.empty()) << "Alice's seat was closed";
    for (const Json::Value& f : frames) {
        const bool aboutSeat = f["type"] == "userEnter" || f["type"] == "userExit";
        EXPECT_FALSE(aboutSeat && f["userId"].asString() == aliceId) << "Alice's room was told: " << Text(f);
    }
}

TEST_F(Attack, NoStrangerJoinsAnotherMeetingsBoardGroup)
{
    const auto alice = lab().signIn(phone());
    const auto bob = lab().signIn(phone());
    const std::string numberA = "2" + phone().substr(4), numberB = "2" + phone().substr(4);
    const std::string gidA = lab().startMeeting(alice, numberA)["data"]["global_meeting_id"].asString();
    const std::string gidB = lab().startMeeting(bob, numberB)["data"]["global_meeting_id"].asString();
    ASSERT_FALSE(gidA.empty());
    ASSERT_FALSE(gidB.empty());
    // Each one's board session in its own meeting, as the board login leaves it.
    struct Seat {
        std::string user, number, gid;
        long long customer;
        std::unique_ptr<Socket> im;
    } seats[] = {{"a" + phone(), numberA, gidA, alice.id, nullptr}, {"b" + phone(), numberB, gidB, bob.id, nullptr}};
    for (Seat& seat : seats) {
        Json::Value session;
        session["kind"] = "boardtoken";
        session["id"] = "bt" + seat.user;
        session["body"]["user_id"] = seat.user;
        session["body"]["service"] = "board-" + seat.number;
        session["body"]["customer_id"] = static_cast<Json::Int64>(seat.customer);
        lab().script("put", session);
        const Answer info = lab().post("/v1/conference/tim/logininfo", Json::Value(Json::objectValue), {},
                                       {{"Token", "bt" + seat.user}});
        const std::string sig = info.body["user_sig"].asString();
        ASSERT_FALSE(sig.empty()) << info.raw;
        seat.im = std::make_unique<Socket>(lab(), "/im/ws", sig);
        ASSERT_TRUE(seat.im->open());
        Json::Value login;
        login["type"] = "login";
        login["userId"] = seat.user;
        login["sig"] = sig;
        seat.im->send(login);
        ASSERT_EQ(seat.im->answer("login")["code"].asInt(), 0);
    }
    Socket& a = *seats[0].im;
    Socket& b = *seats[1].im;
    const std::string group = "wb-" + gidA;
    Json::Value join;
    join["type"] = "join";
    join["groupId"] = group;
    a.send(join);
    EXPECT_EQ(a.answer("join")["code"].asInt(), 0) << "Alice could not join her own meeting's group";
    b.send(join);
    const Json::Value joined = b.answer("join");
    EXPECT_NE(joined["code"].asInt(), 0) << "Bob joined Alice's board group: " << Text(joined);
    // Nothing passes between them: Bob's record does not reach Alice, hers not him.
    Json::Value inject;
    inject["type"] = "send";
    inject["groupId"] = group;
    inject["id"] = "x1";
    inject["text"] = "{\"injected\":true}";
    b.send(inject);
    b.answer("send");
    Json::Value record = inject;
    record["id"] = "a1";
    record["text"] = "alice's record";
    a.send(record);
    for (const Json::Value& f : a.until("send"))
        EXPECT_NE(f["type"].asString(), "message") << "Alice got " << Text(f);
    Json::Value own;
    own["type"] = "join";
    own["groupId"] = "wb-" + gidB;
    b.send(own);
    for (const Json::Value& f : b.until("join"))
        EXPECT_NE(f["type"].asString(), "message") << "Bob read " << Text(f);
}

// --- the assistant's sockets ------------------------------------------------

// A signalling socket of `u` joined to the meeting its lookup answer names
// (held open while the test runs); null when the join was refused (with
// the answer in `why`).
std::unique_ptr<Socket> Attend(Lab& lab, const Lab::User& u, const Json::Value& lookup, const std::string& device,
                               std::string& why)
{
    auto s = std::make_unique<Socket>(lab, "/signal", u.token);
    Json::Value m;
    m["type"] = "join";
    Json::Value& b = m["body"];
    b["request_id"] = "r-" + device;
    b["customer_id"] = static_cast<Json::Int64>(u.id);
    b["token"] = u.token;
    b["meeting_key"] = localcloud::jsonread::Text(lookup, "meeting_key");
    b["device_id"] = device;
    b["device_type"] = 5;
    b["global_meeting_id"] = localcloud::jsonread::Text(lookup, "global_meeting_id");
    b["join_type"] = 0;
    b["nick_name"] = "n" + device;
    s->send(m);
    const Json::Value answer = s->answer("join_resp");
    if (localcloud::jsonread::ScalarText(localcloud::jsonread::Object(answer, "body"), "result_code") != "0") {
        why += device + ": " + Text(lookup) + " -> " + Text(answer) + "\n";
        return nullptr;
    }
    return s;
}

// The assistant's audio address for a room, signed with the service's key.
std::string AudioPath(const std::string& room, const std::string& key)
{
    const std::string signedText = "format=1&language=zh&nickname=n&rate=16&rightId=0&roomId=" + room +
                                   "&serviceId=svc&timestamp=1&uuId=u";
    Poco::MD5Engine md5;
    md5.update(signedText + key);
    return "/nmconn/nmai/ws?" + signedText + "&sign=" + Poco::DigestEngine::digestToHex(md5.digest());
}

TEST_F(Attack, TheAssistantSocketsAdmitOnlyAnAttendeeAndItsPushesReachOnlyTheirMeeting)
{
    const auto alice = lab().signIn(phone());
    const auto bob = lab().signIn(phone());
    const auto dan = lab().signIn(phone());
    const auto olga = lab().signIn(phone());
    const auto stranger = lab().signIn(phone());
    const std::string numberA = "2" + phone().substr(4), numberB = "2" + phone().substr(4);
    const SharedMeeting a = Share(lab(), alice, bob, numberA);
    ASSERT_FALSE(a.gid.empty());
    // Dan enters with what Bob was told (the meeting's key is the meeting's):
    // the sweep rows before this one leave this address few lookups.
    const Json::Value& danSeat = a.bob;
    const Json::Value olgaSeat = lab().startMeeting(olga, numberB)["data"];
    std::string why;
    auto aliceIn = Attend(lab(), alice, a.alice, "dev-a", why);
    auto bobIn = Attend(lab(), bob, a.bob, "dev-b", why);
    auto danIn = Attend(lab(), dan, danSeat, "dev-d", why);
    auto olgaIn = Attend(lab(), olga, olgaSeat, "dev-o", why);
    ASSERT_TRUE(aliceIn && bobIn && danIn && olgaIn) << why;
    // The host removes Dan.
    Json::Value removal;
    removal["type"] = "customer_event";
    removal["body"]["request_id"] = "r-removal";
    removal["body"]["customer_id"] = static_cast<Json::Int64>(alice.id);
    removal["body"]["global_meeting_id"] = a.gid;
    removal["body"]["customer_event"] = "020500";
    removal["body"]["target_customer_id"] = static_cast<Json::Int64>(dan.id);
    removal["body"]["target_device_id"] = "dev-d";
    aliceIn->send(removal);
    ASSERT_EQ(aliceIn->answer("customer_event_resp")["body"].get("result_code", "").asString(), "0");

    // Every socket joins the same group, as one that learnt its name would.
    const std::string group = "q-" + a.gid;
    const std::string joinText = R"({"groups":[{"groupId":")" + group + R"(","userId":"au"}]})";
    struct Row {
        const char* who;
        std::string token;
        bool admitted, reached;
        std::unique_ptr<Socket> im;
    } rows[] = {
        {"no token", "", false, false, nullptr},
        {"a stranger's token", stranger.token, false, false, nullptr},
        {"a removed member's token", dan.token, false, false, nullptr},
        {"a member of another meeting", olga.token, true, false, nullptr},
        {"a member", bob.token, true, true, nullptr},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.who);
        r.im = std::make_unique<Socket>(lab(), "/nmconn/v2/ws", r.token);
        ASSERT_TRUE(r.im->open());
        Json::Value join;
        join["type"] = "join";
        join["message"] = joinText;
        r.im->send(join);
        EXPECT_EQ(r.im->answer("join").get("code", -1).asInt(), r.admitted ? 0 : 1004);
        Json::Value token;
        token["type"] = "token";
        token["seq"] = 1;
        if (!r.admitted) {
            // The refusal closed the socket: nothing more is answered on it.
            r.im->send(token);
            EXPECT_TRUE(r.im->answer("token").isNull()) << "the refused socket stays open";
        }
        // Nor is a type the table lacks: refused, and only an attendee's
        // socket stays open after it.
        Socket unknown(lab(), "/nmconn/v2/ws", r.token);
        Json::Value kick;
        kick["type"] = "kick";
        unknown.send(kick);
        EXPECT_EQ(unknown.answer("kick").get("code", -1).asInt(), 1004);
        unknown.send(token);
        EXPECT_EQ(unknown.answer("token").isNull(), !r.admitted) << "open after a type the table lacks";
        // A token request is no way in either.
        Socket again(lab(), "/nmconn/v2/ws", r.token);
        again.send(token);
        const Json::Value got = again.answer("token");
        EXPECT_EQ(got.get("code", -1).asInt(), r.admitted ? 0 : 1004);
        EXPECT_EQ(got.isMember("token"), r.admitted);
    }

    Json::Value push;
    push["global_meeting_id"] = a.gid;
    push["api"] = "speech.msg.push";
    push["groupId"] = group;
    push["message"] = "for meeting A";
    EXPECT_EQ(lab().script("assistantPush", push).get("sent", -1).asInt(), 1);
    for (Row& r : rows) {
        if (!r.admitted)
            continue;
        SCOPED_TRACE(r.who);
        Json::Value token;
        token["type"] = "token";
        token["seq"] = 2;
        r.im->send(token);
        bool got = false;
        for (const Json::Value& f : r.im->until("token"))
            got = got || (f["type"].asString() == "message" && f["message"].asString() == "for meeting A");
        EXPECT_EQ(got, r.reached);
    }

    // The audio socket: a signed address opens only with an attendee's token.
    Json::Value none, config;
    config = lab().post("/meeting/getSysConfiguration", none).body;
    Json::Value sys = config.isMember("data") ? config["data"] : config;
    ASSERT_TRUE(sys.isObject());
    sys["translation_service"] = R"({"serviceId":"svc","serviceKey":"k-attack"})";
    Json::Value put;
    put["kind"] = "config";
    put["id"] = "sys";
    put["body"] = sys;
    lab().script("put", put);
    const std::string path = AudioPath("r-" + a.gid, "k-attack");
    EXPECT_FALSE(Socket(lab(), path, "").open()) << "no token";
    EXPECT_FALSE(Socket(lab(), path, stranger.token).open()) << "a stranger's token";
    EXPECT_FALSE(Socket(lab(), path, dan.token).open()) << "a removed member's token";
    EXPECT_FALSE(Socket(lab(), AudioPath("r-" + a.gid, "k-guessed"), bob.token).open()) << "a wrong signature";
    EXPECT_TRUE(Socket(lab(), path, bob.token).open()) << "a member's token";
}

// Outside any meeting a chat device joins, as a "terminal", the chat group
// its user information named: its own account's, and nothing else.
TEST_F(Attack, OutsideAMeetingTheAssistantOpensOnlyTheAccountsOwnChatGroup)
{
    const auto carl = lab().signIn(phone());
    const auto other = lab().signIn(phone());
    for (const Lab::User* u : {&carl, &other}) {
        Json::Value get;
        get["kind"] = "account";
        get["id"] = std::to_string(u->id);
        Json::Value put = get;
        put["body"] = lab().script("get", get)["body"];
        ASSERT_TRUE(put["body"].isObject());
        put["body"]["group_id"] = "cg-" + std::to_string(u->id);
        lab().script("put", put);
    }
    const std::string own = "cg-" + std::to_string(carl.id), others = "cg-" + std::to_string(other.id);
    auto terminalJoin = [](const std::string& group) {
        Json::Value join;
        join["type"] = "join";
        join["kind"] = "terminal";
        join["guid"] = group;
        join["message"] = "";
        return join;
    };
    Json::Value history;
    history["type"] = "send";
    history["id"] = "h1";
    history["api"] = "kochat.history.msg";
    history["msgType"] = "req";
    history["groupId"] = own;
    history["message"] = "{}";

    Socket im(lab(), "/nmconn/v2/ws", carl.token);
    im.send(terminalJoin(own));
    EXPECT_EQ(im.answer("join").get("code", -1).asInt(), 0) << "its own chat group";
    im.send(history);
    EXPECT_EQ(im.answer("send").get("code", -1).asInt(), 0) << "its own chat group's history";
    Json::Value client;
    client["type"] = "join";
    client["kind"] = "client";
    client["message"] = R"({"groups":[{"groupId":"q-somewhere"}]})";
    im.send(client);
    EXPECT_EQ(im.answer("join").get("code", -1).asInt(), 1004) << "a meeting's group, outside any meeting";
    im.send(history);
    EXPECT_TRUE(im.answer("send").isNull()) << "the socket stays open after the refusal";

    struct Row {
        const char* what;
        std::string token, group;
    } rows[] = {
        {"another account's chat group", carl.token, others},
        {"its chat group under no token", "", own},
        {"its chat group under another's token", other.token, own},
    };
    for (const Row& r : rows) {
        Socket s(lab(), "/nmconn/v2/ws", r.token);
        s.send(terminalJoin(r.group));
        EXPECT_EQ(s.answer("join").get("code", -1).asInt(), 1004) << r.what;
    }
}

// --- connections and secrets -------------------------------------------------

TEST_F(Attack, ASlowHeaderIsCutOffAfterTenSecondsInAll)
{
    InNamespace in(lab().net().ns('x'));
    ASSERT_TRUE(in.ok());
    Poco::Net::Context::Ptr context =
        new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, "", Poco::Net::Context::VERIFY_NONE);
    Poco::Net::SecureStreamSocket socket(
        Poco::Net::SocketAddress(lab().host(), static_cast<Poco::UInt16>(lab().port())), context);
    const auto start = std::chrono::steady_clock::now();
    std::string sent = "GET /_health HTTP/1.1\r\n";
    bool closed = false;
    // One header line every 2 s: each read alone is well inside any per-read limit.
    for (int i = 0; i < 12 && !closed; ++i) {
        try {
            const std::string line = "X-Slow-" + std::to_string(i) + ": 1\r\n";
            socket.sendBytes((i == 0 ? sent : line).data(), static_cast<int>((i == 0 ? sent : line).size()));
            socket.setReceiveTimeout(Poco::Timespan(2, 0));
            char c;
            closed = socket.receiveBytes(&c, 1) <= 0;
        } catch (const Poco::TimeoutException&) {
        } catch (const Poco::Exception&) {
            closed = true;
        }
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(closed) << "a header trickled in for 24 s";
    EXPECT_LT(took, std::chrono::seconds(16));
}

TEST_F(Attack, TlsOneTwoOffersOnlyForwardSecretAeadSuites)
{
    struct Row {
        const char* suites;
        bool accepted;
    } rows[] = {
        {"ECDHE-ECDSA-AES128-SHA:ECDHE-ECDSA-AES256-SHA:ECDHE-RSA-AES128-SHA", false},
        {"ECDHE-ECDSA-AES128-SHA256:ECDHE-ECDSA-AES256-SHA384", false},
        {"ECDHE-ECDSA-AES128-CCM8:ECDHE-ECDSA-AES128-CCM:AES128-CCM8", false},
        {"AES128-GCM-SHA256:AES256-GCM-SHA384", false},
        {"ECDHE-ECDSA-AES128-GCM-SHA256", true},
        {"ECDHE-ECDSA-CHACHA20-POLY1305", true},
    };
    InNamespace in(lab().net().ns('x'));
    ASSERT_TRUE(in.ok());
    for (const Row& r : rows) {
        std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
        SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
        SSL_CTX_set_max_proto_version(ctx.get(), TLS1_2_VERSION);
        SSL_CTX_set_security_level(ctx.get(), 0);
        ASSERT_EQ(SSL_CTX_set_cipher_list(ctx.get(), r.suites), 1) << r.suites;
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(lab().port()));
        ::inet_pton(AF_INET, lab().host().c_str(), &addr.sin_addr);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        SSL* ssl = SSL_new(ctx.get());
        SSL_set_fd(ssl, fd);
        const bool ok = SSL_connect(ssl) == 1;
        SSL_free(ssl);
        ::close(fd);
        EXPECT_EQ(ok, r.accepted) << r.suites;
    }
}

TEST_F(Attack, TheStoreIsUnreadableByAnotherUserOfTheMachine)
{
    lab().signIn(phone()); // live tokens in the store
    struct stat st {};
    ASSERT_EQ(::stat(lab().folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The store's write-ahead log holds its latest changes until they are
    // copied into the file itself.
    for (const char* name : {"localcloud.db", "localcloud.db-wal", "localcloud.db-shm", "left-behind.txt",
                             "localcloud.key", "localcloud-key.pem"}) {
        const std::string path = lab().folder() + "/" + name;
        ASSERT_EQ(::stat(path.c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
        // Read as user "nobody": nothing comes out.
        const int rc = Shell("setpriv --reuid=65534 --regid=65534 --clear-groups cat " + path);
        EXPECT_NE(rc, 0) << name << " was readable by another user";
    }
}

TEST_F(Attack, StoredLinksNameTheCloudNotTheCallersHost)
{
    const auto bob = lab().signIn(phone());
    Json::Value body;
    body["theme"] = "review";
    body["start_time"] = 1900000000;
    body["end_time"] = 1900003600;
    const Answer a = lab().post("/meeting/addAppointment", body, bob.token, {{"Host", "evil.example:443"}});
    ASSERT_EQ(a.body["code"].asInt(), 0) << a.raw;
    const std::string link = a.body["data"]["appointments"][0]["short_url"].asString();
    EXPECT_EQ(link.rfind("https://" + lab().host() + ":" + std::to_string(lab().port()) + "/a/", 0), 0u) << link;
}

// --- the walk over every route ------------------------------------------------

TEST_F(Attack, EveryRouteAdmitsOnlyTheCallerItsRowNames)
{
    const auto stranger = lab().signIn(phone());
    const auto other = lab().signIn(phone());
    ASSERT_EQ(lab().startMeeting(other, "5" + phone().substr(4))["code"].asInt(), 0); // another meeting's member
    struct Caller {
        const char* who;
        std::string token;
    } callers[] = {{"no token", ""}, {"a stranger", stranger.token}, {"another meeting's member", other.token}};
    std::vector<std::thread> sockets;
    std::vector<std::string> socketFaults(localcloud::Routes().size() * 3);
    size_t index = 0;
    for (const localcloud::Route& row : localcloud::Routes()) {
        const std::string path = row.prefix ? row.path + "probe" : row.path;
        switch (row.need) {
        case localcloud::Need::Public:
            EXPECT_FALSE(row.why.empty()) << row.path << ": a public row says why";
            for (const Caller& c : callers) {
                const Answer a = lab().post(path, Json::Value(Json::objectValue), c.token);
                // Answered by the service itself (a sign-in start may still
                // refuse an empty body in the service's own words).
                EXPECT_NE(a.status, 0) << row.path << " for " << c.who;
            }
            break;
        case localcloud::Need::Token:
        case localcloud::Need::TokenOrLocal: {
            // Fresh tokens for each row: a row may end its caller's session (logout).
            const auto mine = lab().signIn(phone());
            const auto member = lab().signIn(phone());
            lab().startMeeting(member, "5" + phone().substr(4));
            const Caller fresh[] = {{"no token", ""}, {"a stranger", mine.token}, {"another meeting's member", member.token}};
            for (const Caller& c : fresh) {
                const Answer a = lab().post(path, Json::Value(Json::objectValue), c.token);
                if (c.token.empty())
                    EXPECT_EQ(a.body, localcloud::RefusalFor(row, {}).body) << row.path << " let in " << c.who;
                else
                    EXPECT_NE(a.body, localcloud::RefusalFor(row, {}).body) << row.path << " refused " << c.who;
            }
            break;
        }
        case localcloud::Need::ServiceKey: // a user's token is no service's key
        case localcloud::Need::BoardSession:
        case localcloud::Need::SeatKey:
        case localcloud::Need::UploadGrant:
            for (const Caller& c : callers) {
                const Answer a = lab().post(path, Json::Value(Json::objectValue), c.token, {{"Token", c.token}});
                EXPECT_EQ(a.body, localcloud::RefusalFor(row, {}).body) << row.path << " let in " << c.who;
            }
            break;
        case localcloud::Need::SignedLink: {
            // A stored file of a meeting none of them attends.
            const std::string name = "0123456789abcdef0123456789abcdef.bin";
            Json::Value file;
            file["name"] = name;
            file["content"] = "kept";
            lab().script("file", file);
            Json::Value record;
            record["kind"] = "storedfile";
            record["id"] = name;
            record["body"]["meeting_id"] = "40000000";
            record["body"]["customer_id"] = 1;
            lab().script("put", record);
            for (const Caller& c : callers) {
                std::vector<std::pair<std::string, std::string>> h;
                if (!c.token.empty())
                    h.emplace_back("Authorization", "Bearer " + c.token);
                const Answer a = lab().call("GET", row.path + name, nullptr, h);
                EXPECT_EQ(a.status, 403) << row.path << " served " << c.who;
                EXPECT_NE(a.raw, "kept");
            }
            break;
        }
        case localcloud::Need::Loopback:
            for (const Caller& c : callers)
                EXPECT_EQ(lab().post(path, Json::Value(Json::objectValue), c.token).status, 404)
                    << row.path << " answered off loopback to " << c.who;
            break;
        case localcloud::Need::SocketLogin:
            EXPECT_FALSE(row.login.empty()) << row.path << ": a socket row names its login";
            // Opened with each caller's token and no login: the socket gets
            // nothing but its close.
            for (const Caller& c : callers) {
                const size_t slot = index++;
                sockets.emplace_back([&, slot, path, token = c.token, who = std::string(c.who)] {
                    InNamespace in(lab().net().ns('x'));
                    try {
                        Poco::Net::Context::Ptr context = new Poco::Net::Context(
                            Poco::Net::Context::TLS_CLIENT_USE, "", Poco::Net::Context::VERIFY_NONE);
                        Poco::Net::HTTPSClientSession session(lab().host(), static_cast<Poco::UInt16>(lab().port()),
                                                              context);
                        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, path,
                                                       Poco::Net::HTTPMessage::HTTP_1_1);
                        if (!token.empty())
                            request.set("Authorization", "Bearer " + token);
                        Poco::Net::HTTPResponse response;
                        Poco::Net::WebSocket ws(session, request, response);
                        ws.setReceiveTimeout(Poco::Timespan(20, 0));
                        char buffer[4096];
                        int flags = 0;
                        const int n = ws.receiveFrame(buffer, sizeof buffer, flags);
                        if (n > 0 && (flags & Poco::Net::WebSocket::FRAME_OP_BITMASK) != Poco::Net::WebSocket::FRAME_OP_CLOSE)
                            socketFaults[slot] = path + " sent " + who + " a frame before any login: " +
                                                 std::string(buffer, static_cast<size_t>(n));
                    } catch (const Poco::TimeoutException&) {
                        socketFaults[slot] = path + " kept " + who + "'s socket open without a login";
                    } catch (const Poco::Exception&) {
                        // refused at the upgrade, or closed: nothing handed over
                    }
                });
            }
            break;
        }
    }
    for (auto& t : sockets)
        t.join();
    for (const auto& fault : socketFaults)
        EXPECT_TRUE(fault.empty()) << fault;
}

} // namespace
