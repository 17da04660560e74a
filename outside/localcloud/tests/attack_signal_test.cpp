// Signalling as an attacker uses it: every message acts on the meeting of
// the sender's own socket, in the role the sender has there; share codes
// are secrets; a request is answered by whom it was sent to; a removal holds
// for the meeting's run; a meeting has one host. Run against the cloud
// program on a data folder of its own, over its real sockets on loopback.

#include "cloudlogin.h"
#include "cloudprogram.h"
#include "signalmessages.h"
#include "wire/cloudhttp.h"
#include "wire/cloudlocator.h"
#include "localcloud/localcloudscript.h"
#include "testsupport/childprocess.h"
#include "testsupport/fakeclock.h"
#include "testsupport/scopedenv.h"
#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Drives the cloud program with real signed-in accounts and compares its answers, and what reaches
// the other members, with the rights each sender has. The fixture starts the program, HTTP lookups
// supply meeting ids and keys, and each Peer holds one socket whose callback appends incoming
// messages to a list. Tests take mark() before sending, then wait for or search for messages from
// that index on, so older traffic does not count. To show that nothing was sent, they first let a
// later message arrive and then search the list. A refusal for want of a right is recognised by
// the result code below.
constexpr const char* kNoRight = "100051";

using cloudtest::CloudProgram;

// One signalling socket of one signed-in account; every message it gets is kept.
class Peer {
public:
    // The callbacks capture this, so the socket is opened in the body, once every member exists.
    // The second callback ignores its argument.
    Peer(int port, CloudLogin who, std::string deviceId)
        : login(std::move(who)), device(std::move(deviceId)),
          m_ws([this](const std::string& t) { take(t); }, [](bool) {})
    {
        // A failed sign-in short-circuits here and no socket is opened. This is the one place m_ok
        // is set, so ok() tells whether the opening succeeded, not whether the socket is still up.
        m_ok = login.ok() && m_ws.open("ws://127.0.0.1:" + std::to_string(port) + "/signal", 5000);
    }
    bool ok() const { return m_ok; }
    // The meeting user id the cloud knows the socket by (its device type is 5).
    std::string uuid() const
    {
        // The digest is taken over device, device type and customer number joined without
        // separators: device "a" of customer 12 hashes the text "a512". The "5" must stay equal to
        // the device_type that send() writes, or the id will not match the one the cloud knows.
        Poco::MD5Engine md5;
        md5.update(device + "5" + std::to_string(login.customer));
        return Poco::DigestEngine::digestToHex(md5.digest());
    }

    // Sends a message as a client would (its own ids filled in unless the
    // body names others); the request id it went with.
    std::string send(const std::string& type, Json::Value body)
    {
        // The counter belongs to the Peer, not the account: the first message of customer 42 gets
        // "q42-1", and a second Peer of that account starts at "q42-1" again. It advances even
        // when the body brings its own request id.
        const std::string id = "q" + std::to_string(login.customer) + "-" + std::to_string(++m_request);
        if (!body.isMember("request_id"))
            body["request_id"] = id;
        // Identity fields are filled in only when absent, so a test can claim another customer or
        // device by setting them beforehand.
        if (!body.isMember("customer_id"))
            body["customer_id"] = static_cast<Json::Int64>(login.customer);
        // The token is written for a join alone; any other message that needs one, such as hello,
        // must carry it in its body.
        if (type == "join")
            body["token"] = login.token;
        if (!body.isMember("device_id"))
            body["device_id"] = device;
        // Overwritten whatever the body says, because uuid() is computed for this device type.
        body["device_type"] = 5;
        // The room is empty until a join succeeds, so join() names the meeting itself. Tests that
        // aim at a foreign meeting set this key first and thereby keep the default out.
        if (!body.isMember("global_meeting_id"))
            body["global_meeting_id"] = room;
        Json::Value m;
        m["type"] = type;
        m["body"] = body;
        if (m_ok)
            m_ws.send(localcloud::ToJsonText(m));
        // Read back from the body rather than from id, since a reply carries the id of the request
        // it answers. It is returned even if the socket never opened and nothing was sent.
        return body["request_id"].asString();
    }

    std::string join(const std::string& gid, const std::string& key)
    {
        // Taken before the send, because the answer may already be in the list by the time
        // waitType starts looking.
        const size_t from = mark();
        Json::Value b;
        b["global_meeting_id"] = gid;
        b["join_type"] = 0;
        b["nick_name"] = "n" + std::to_string(login.customer);
        b["meeting_key"] = key;
        send("join", b);
        // Kept whether the join was accepted or refused, so tests can inspect settings and
        // participants afterwards. If no answer comes in time the result code reads as an empty
        // string, which is what join() then returns.
        lastJoin = waitType("join_resp", from);
        // A refused join leaves the previous room in place, so later messages go on naming the
        // meeting the peer was in.
        if (lastJoin["result_code"].asString() == "0")
            room = gid;
        return lastJoin["result_code"].asString();
    }

    // Gives the index the next message will get, which makes it a starting point for waitFor and
    // got. The lock is needed because the socket's callback appends to the same list.
    size_t mark()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_got.size();
    }
    // Rescans the list from the given index until a message fits or the time runs out, and returns
    // a copy of the oldest match, or a null value on timeout. The predicate runs with m_mutex
    // held, so it must not call mark(), got() or another wait on the same peer: the mutex is not
    // recursive and would deadlock.
    Json::Value waitFor(size_t from, const std::function<bool(const Json::Value&)>& fits, int seconds = 10)
    {
        Json::Value found;
        km::test::waitUntil([&] {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (size_t i = from; i < m_got.size(); ++i)
                if (fits(m_got[i])) {
                    found = m_got[i];
                    return true;
                }
            return false;
        }, std::chrono::seconds(seconds));
        return found;
    }
    Json::Value waitType(const std::string& type, size_t from, int seconds = 10)
    {
        // Only the body is handed back. On timeout it is null, and its fields then read as empty
        // strings, so a comparison with an expected result code fails instead of throwing.
        return waitFor(from, [&](const Json::Value& m) { return m["type"].asString() == type; }, seconds)["body"];
    }
    // Whether a message of that type (and event code, when given) came after `from`.
    bool got(const std::string& type, size_t from, const std::string& code = {})
    {
        // Looks once at what has arrived so far and does not wait. A caller that wants to show
        // absence must first wait for something sent later.
        std::lock_guard<std::mutex> lock(m_mutex);
        for (size_t i = from; i < m_got.size(); ++i) {
            // The const reference matters: reading a key the body lacks yields null, which reads
            // as empty text, and adds nothing to the kept message. The rfind with position 0 is a
            // prefix test, so ids "after" and "after-hello" are skipped while "x1" counts.
            const Json::Value& b = m_got[i]["body"];
            // The tests' own probes ("after...") are no answer to anything.
            if (m_got[i]["type"].asString() != type || b["message_id"].asString().rfind("after", 0) == 0)
                continue;
            // The event code may sit under any of three keys depending on the message type, so all
            // three are compared. An empty code accepts every message of the type.
            if (code.empty() || b["meeting_event"].asString() == code || b["customer_event"].asString() == code ||
                b["customer_info_event"].asString() == code)
                return true;
        }
        return false;
    }

    const CloudLogin login;
    const std::string device;
    std::string room;
    Json::Value lastJoin;

private:
    void take(const std::string& text) { cloudtest::KeepJsonMessage(text, m_mutex, m_got); }

    bool m_ok = false;
    int m_request = 0;
    std::mutex m_mutex;
    std::vector<Json::Value> m_got;
    // Declared last so that it is constructed after, and destroyed before, the list and mutex its
    // callback uses. Moving it up would let the callback touch members that do not exist.
    localcloud::WsConnection m_ws;
};

// Result of one HTTP lookup. A code of -1 means there was no answer with status 200, or one
// without a code; the data is then null or whatever the answer held.
struct Lookup {
    int code = -1;
    Json::Value data;
};

// The early return keeps a failed HTTP call apart from a refusal by the cloud: the first leaves
// -1, the second carries the cloud's own code.
Lookup LookUp(const CloudLogin& who, const std::string& op, Json::Value body)
{
    Lookup l;
    Json::Value reply;
    if (MeetingCall(who, op, body, reply) != 200)
        return l;
    l.code = reply.get("code", -1).asInt();
    l.data = reply["data"];
    return l;
}

// The device id is derived from the account, for example "dev-42", and so differs from the short
// device name the Peer later joins with. An empty password is left out of the body altogether
// rather than sent as an empty field.
Lookup Enter(const CloudLogin& who, const std::string& number, const std::string& password = {})
{
    Json::Value body;
    body["meeting_id"] = number;
    body["join_type"] = 0;
    body["device_id"] = "dev-" + std::to_string(who.customer);
    if (!password.empty())
        body["meeting_password"] = password;
    return LookUp(who, "getMeetingInfo", body);
}

// GoogleTest builds a new fixture for each test, so each gets its own cloud program and no meeting
// or limit carries over. Peers are locals of the test body and are therefore destroyed before the
// program they are connected to.
class SignalAttack : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no peer tries to connect to
        // a program without a port.
        ASSERT_GT(m_cloud.port(), 0);
    }
    // A signed-in account of its own for each label.
    CloudLogin account(int label)
    {
        // The process id spreads numbers between runs and the label separates accounts within one:
        // process 12345 with label 21 gives 345 * 1000 + 21 = 345021. Labels must stay below 1000
        // and be distinct within a test, or two accounts would share a number.
        const CloudLogin l = SignInForReal(TestPhone(static_cast<long long>(::getpid() % 1000) * 1000 + label),
                                           "u" + std::to_string(label));
        EXPECT_TRUE(l.ok());
        return l;
    }
    std::unique_ptr<Peer> peer(const CloudLogin& who, const std::string& device)
    {
        // The login is copied into the Peer, so one account can have several sockets. Tests use
        // this to bring an account back on the same device name or on another.
        auto p = std::make_unique<Peer>(m_cloud.port(), who, device);
        EXPECT_TRUE(p->ok());
        return p;
    }
    // Starts the meeting of `number` as `host` and joins it; the meeting's key.
    std::string host(Peer& p, const std::string& number)
    {
        // The checks below are not fatal, so the key is returned even if the start or the join
        // failed. A successful join also sets the peer's room, which its later messages name by
        // default.
        const CloudMeeting m = StartMeetingForReal(p.login, number);
        EXPECT_EQ(m.code, 0);
        EXPECT_EQ(p.join(m.globalId, m.key), "0");
        return m.key;
    }
    // Looks the meeting up and joins it as an attendee.
    void attend(Peer& p, const std::string& number)
    {
        // The fatal checks leave only this helper, not the calling test, and they require it to
        // return void.
        const Lookup l = Enter(p.login, number);
        ASSERT_EQ(l.code, 0);
        ASSERT_EQ(p.join(l.data["global_meeting_id"].asString(), l.data["meeting_key"].asString()), "0");
    }
    Json::Value meetingEvent(const std::string& code, const Json::Value& param = Json::Value())
    {
        Json::Value b;
        b["meeting_event"] = code;
        // The parameter travels as JSON text inside a string, not as a nested object, so a
        // password parameter becomes a string holding {"password":"8642"}. A null parameter
        // becomes an empty string.
        b["meeting_event_param"] = param.isNull() ? std::string() : localcloud::ToJsonText(param);
        return b;
    }

    CloudProgram m_cloud;
};

// --- another meeting's host -------------------------------------------------

TEST_F(SignalAttack, AHostOfAnotherMeetingActsOnNothingButItsOwn)
{
    auto alice = peer(account(1), "a");
    auto bob = peer(account(2), "b");
    auto mallory = peer(account(3), "m");
    host(*alice, "810000001");
    attend(*bob, "810000001");
    // Being a host somewhere is the point: a refusal must then come from which meeting the sender
    // is in, not from its lacking the host role altogether.
    host(*mallory, "810000002"); // a meeting of its own
    const std::string victim = alice->room;
    struct Row {
        const char* what;
        std::string type;
        Json::Value body;
        const char* answer;
        const char* broadcast; // what the victim's attendees would have heard
    };
    Json::Value end = meetingEvent("010300");
    Json::Value remove;
    remove["customer_event"] = "020500";
    remove["target_customer_id"] = static_cast<Json::Int64>(bob->login.customer);
    remove["target_device_id"] = bob->device;
    Json::Value code;
    code["customer_info_event"] = "030800";
    code["customer_info_event_param"] = "";
    Json::Value apply;
    apply["meeting_event"] = "040400";
    apply["meeting_event_param"] = "";
    Json::Value message;
    message["message_id"] = "x1";
    message["items"] = Json::Value(Json::arrayValue);
    const Row rows[] = {
        {"ending it", "meeting_event", end, "meeting_event_resp", "meeting_event_bc"},
        {"removing its member", "customer_event", remove, "customer_event_resp", "customer_event_bc"},
        {"asking its share code", "info_update", code, "info_update_resp", "info_update_bc"},
        {"applying to its host", "apply", apply, "apply_resp", "apply"},
        {"speaking in it", "message", message, "message_resp", "message_bc"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // All three marks are renewed for each row and taken before the send, so a broadcast from
        // an earlier row cannot be blamed on this one.
        const size_t from = mallory->mark(), aliceFrom = alice->mark(), bobFrom = bob->mark();
        Json::Value body = r.body;
        // Set before send(), which would otherwise fill in the sender's own meeting.
        body["global_meeting_id"] = victim;
        mallory->send(r.type, body);
        const Json::Value answer = mallory->waitType(r.answer, from);
        EXPECT_EQ(answer["result_code"].asString(), kNoRight);
        EXPECT_FALSE(answer.isMember("share_code")) << localcloud::ToJsonText(answer);
        // A message of Alice's afterwards shows nothing else was on its way.
        const size_t probe = bob->mark();
        // The id has to begin with "after". The last row searches for message_bc itself, and got()
        // would otherwise take this probe for the foreign message it is looking for.
        Json::Value hello;
        hello["message_id"] = "after";
        hello["items"] = Json::Value(Json::arrayValue);
        alice->send("message", hello);
        bob->waitType("message_bc", probe);
        EXPECT_FALSE(alice->got(r.broadcast, aliceFrom)) << "the host heard it";
        EXPECT_FALSE(bob->got(r.broadcast, bobFrom)) << "the attendee heard it";
    }
    // A hello on its signalling socket does not move it into the meeting it names.
    Json::Value hello;
    hello["global_meeting_id"] = victim;
    hello["token"] = mallory->login.token;
    // No answer is awaited. The event below goes out on the same socket after it, so it is judged
    // with the hello already sent.
    mallory->send("hello", hello);
    const size_t from = mallory->mark(), bobFrom = bob->mark();
    Json::Value again = end;
    again["global_meeting_id"] = victim;
    mallory->send("meeting_event", again);
    EXPECT_EQ(mallory->waitType("meeting_event_resp", from)["result_code"].asString(), kNoRight);
    const size_t probe = bob->mark();
    Json::Value after;
    after["message_id"] = "after-hello";
    after["items"] = Json::Value(Json::arrayValue);
    alice->send("message", after);
    bob->waitType("message_bc", probe);
    EXPECT_FALSE(bob->got("meeting_event_bc", bobFrom, "010300")) << "the meeting was ended after a hello";
    Json::Value script = localcloud::LocalCloudScript().members(victim);
    // Two are Alice and Bob. The count catches both a lost attendee and a sender that the hello
    // had moved into this meeting.
    EXPECT_EQ(script.size(), 2u) << "the meeting lost an attendee: " << localcloud::ToJsonText(script);
}

// --- share codes ------------------------------------------------------------

TEST_F(SignalAttack, ShareCodesAreLongAndKeepThePrivateFirstCharacterRule)
{
    auto alice = peer(account(11), "a");
    host(*alice, "810000011");
    // The private ranges an operator may configure: no code starts with one of theirs.
    const char* const ranges[] = {"", "23456789", "ABCDEFGHJKMNPQRSTUVWXYZ"};
    localcloud::LocalCloudScript script;
    for (const char* range : ranges) {
        SCOPED_TRACE(range);
        Json::Value config;
        config["private_sharecode_range"] = range;
        // The setting changes while the program and the meeting keep running, so each round also
        // checks that the next codes follow the new range.
        ASSERT_TRUE(script.put("config", "sys", config));
        std::set<std::string> codes;
        for (int i = 0; i < 8; ++i) {
            const size_t from = alice->mark();
            Json::Value b;
            b["customer_info_event"] = "030800";
            b["customer_info_event_param"] = "";
            alice->send("info_update", b);
            const std::string code = alice->waitType("info_update_resp", from)["share_code"].asString();
            // Fatal, because the checks below read code[0], and a missing answer would give an
            // empty string.
            ASSERT_EQ(code.size(), 10u) << code;
            EXPECT_EQ(code.find_first_not_of("23456789ABCDEFGHJKMNPQRSTUVWXYZ"), std::string::npos) << code;
            // With the range "23456789" a code starting with 7 is found at index 5 and fails,
            // while one starting with K passes. The empty range contains nothing, so in that round
            // this check holds for any code.
            EXPECT_EQ(std::string(range).find(code[0]), std::string::npos) << code << " reads as private";
            codes.insert(code);
        }
        EXPECT_EQ(codes.size(), 8u);
    }
}

TEST_F(SignalAttack, ShareCodesOpenOnlyAScreenShareEntryUnderTheMeetingsOwnChecks)
{
    const CloudLogin aliceLogin = account(21);
    auto alice = peer(aliceLogin, "a");
    host(*alice, "810000021");
    const CloudLogin guesser = account(22);
    // Wrong codes count against the caller: a sweep is held back.
    int answered = 0;
    // The guesses run from ZZZZZZZ100 to ZZZZZZZ129. They have the ten characters of a real code,
    // but the digit 1 is not in the alphabet checked in the test above, so none can hit an issued
    // code by chance.
    for (int i = 0; i < 30; ++i) {
        Json::Value body;
        body["share_code"] = "ZZZZZZZ" + std::to_string(100 + i);
        // Only the answer for an unknown code is counted. The check asks that fewer than all 30
        // get it, without fixing where the limit begins.
        answered += LookUp(guesser, "getSharedMeetingInfo", body).code == 100031 ? 1 : 0;
    }
    EXPECT_LT(answered, 30) << "every wrong code was answered; none was limited";
    // Appointment codes are limited alike.
    const CloudLogin appointmentGuesser = account(25);
    int unknown = 0;
    for (int i = 0; i < 30; ++i) {
        Json::Value body;
        // Runs from ap10000 to ap300000.
        body["code"] = "ap" + std::to_string(1 + i) + "0000";
        unknown += LookUp(appointmentGuesser, "getAppointInfoByUnicode", body).code == 10207 ? 1 : 0;
    }
    EXPECT_LT(unknown, 30) << "every wrong appointment code was answered";

    // A password meeting: the code does not stand in for its password.
    Json::Value pw;
    pw["password"] = "8642";
    const size_t from = alice->mark();
    alice->send("meeting_event", meetingEvent("010100", pw));
    ASSERT_EQ(alice->waitType("meeting_event_resp", from)["result_code"].asString(), "0");
    const size_t asked = alice->mark();
    Json::Value b;
    b["customer_info_event"] = "030800";
    b["customer_info_event_param"] = "";
    alice->send("info_update", b);
    const std::string code = alice->waitType("info_update_resp", asked)["share_code"].asString();
    ASSERT_FALSE(code.empty());
    // Another fresh account: the guesser has used up tries, and a held-back lookup would hide the
    // password result this part is after.
    const CloudLogin sharer = account(23);
    struct Row {
        const char* what;
        std::string code, password;
        int expected;
    } rows[] = {
        {"without the password", code, "", 100024},
        {"a wrong password", code, "1111", 100024},
        {"the password, the code typed small", code, "8642", 0},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Only the row meant to succeed is lowered, so the two refusals rest on the password and
        // not on the spelling. The cast to unsigned char is needed because tolower is undefined
        // for negative char values.
        if (r.expected == 0)
            for (char& c : r.code)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        Json::Value body;
        body["share_code"] = r.code;
        body["device_id"] = "screen";
        if (!r.password.empty())
            body["meeting_password"] = r.password;
        const Lookup l = LookUp(sharer, "getSharedMeetingInfo", body);
        EXPECT_EQ(l.code, r.expected);
        if (l.code == 0) {
            EXPECT_FALSE(l.data.isMember("board_service_key")) << "a screen shown by code got a board seat";
            EXPECT_FALSE(l.data["service_key"].asString().empty());
        }
    }

    // Nobody but the host is told the password.
    auto bob = peer(account(24), "b");
    // Bob proves he knows the password to get in, and his join answer still has to leave it blank.
    const Lookup l = Enter(bob->login, "810000021", "8642");
    ASSERT_EQ(l.code, 0);
    ASSERT_EQ(bob->join(l.data["global_meeting_id"].asString(), l.data["meeting_key"].asString()), "0");
    EXPECT_EQ(bob->lastJoin["settings"]["meeting_pwd"].asString(), "") << "an attendee's join answer";
    // The host, back on its own device, is.
    const std::string gid = alice->room;
    const size_t left = alice->mark();
    alice->send("leave", Json::Value(Json::objectValue));
    // The leave is confirmed before the same account and device join again, so the two cannot
    // cross on their separate sockets. Bob is still in the meeting meanwhile.
    alice->waitType("leave_resp", left);
    auto back = peer(aliceLogin, "a");
    ASSERT_EQ(back->join(gid, l.data["meeting_key"].asString()), "0");
    EXPECT_EQ(back->lastJoin["settings"]["meeting_pwd"].asString(), "8642") << "the host's join answer";
    Json::Value appointment;
    appointment["theme"] = "review";
    appointment["meeting_password"] = "9753";
    appointment["start_time"] = static_cast<Json::Int64>(1900000000000LL);
    appointment["end_time"] = static_cast<Json::Int64>(1900003600000LL);
    const Lookup made = LookUp(aliceLogin, "addAppointment", appointment);
    ASSERT_EQ(made.code, 0);
    Json::Value byCode;
    byCode["code"] = made.data["appointments"][0]["unicode"];
    const Lookup invitee = LookUp(bob->login, "getAppointInfoByUnicode", byCode);
    ASSERT_EQ(invitee.code, 0);
    // Here the key must be missing altogether, whereas the attendee's join answer above is only
    // required to read as empty.
    EXPECT_FALSE(invitee.data.isMember("meeting_password")) << localcloud::ToJsonText(invitee.data);
    const Lookup owner = LookUp(aliceLogin, "getAppointInfoByUnicode", byCode);
    ASSERT_EQ(owner.code, 0);
    EXPECT_EQ(owner.data["meeting_password"].asString(), "9753");
}

// --- requests answered by their addressee --------------------------------------

TEST_F(SignalAttack, AnApplicationIsTheCloudsAndAnsweredByAHostAlone)
{
    auto alice = peer(account(31), "a");
    auto bob = peer(account(32), "b");
    auto carol = peer(account(33), "c");
    host(*alice, "810000031");
    attend(*bob, "810000031");
    attend(*carol, "810000031");
    // Bob applies to speak, the body claiming Carol's name and a text of its own.
    size_t hostFrom = alice->mark();
    Json::Value apply;
    apply["meeting_event"] = "040400";
    apply["meeting_event_param"] = "{\"text\":\"please approve\"}";
    // send() leaves these two fields alone because they are present, so the false identity really
    // reaches the cloud. The host must still be shown Bob, the account of the sending socket.
    apply["customer_id"] = static_cast<Json::Int64>(carol->login.customer);
    apply["device_id"] = carol->device;
    // The id is kept because a reply names the application by it.
    const std::string request = bob->send("apply", apply);
    const Json::Value shown = alice->waitType("apply", hostFrom);
    EXPECT_EQ(shown["customer_id"].asInt64(), bob->login.customer) << "the host was shown another applicant";
    EXPECT_EQ(shown["device_id"].asString(), bob->device);
    EXPECT_EQ(shown["meeting_event_param"].asString(), "") << "the host was shown the applicant's own text";
    // Replies that are not the addressee's answer nothing and take nothing.
    struct Row {
        const char* what;
        Peer* who;
        std::string request, code;
    } rows[] = {
        {"the applicant itself", bob.get(), request, "000000"},
        {"another attendee", carol.get(), request, "000000"},
        {"the host, with no result code", alice.get(), request, "agreed"},
        {"the host, naming no request", alice.get(), "no-such-request", "000000"},
    };
    // The replies that must have no effect come first, while the application is still open; the
    // valid one after the loop then shows that none of them used it up.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const size_t from = bob->mark();
        Json::Value reply;
        reply["request_id"] = r.request;
        reply["result_code"] = r.code;
        r.who->send("reply", reply);
        // A message after it shows nothing else was on its way.
        Json::Value hello;
        hello["message_id"] = std::string("after-") + r.what;
        hello["items"] = Json::Value(Json::arrayValue);
        alice->send("message", hello);
        bob->waitType("message_bc", from);
        EXPECT_FALSE(bob->got("apply_resp", from)) << "the application was answered";
        EXPECT_FALSE(bob->got("apply_bc", from));
    }
    // The host's own reply still answers it, once.
    const size_t from = bob->mark();
    Json::Value reply;
    reply["request_id"] = request;
    reply["result_code"] = "000000";
    alice->send("reply", reply);
    EXPECT_EQ(bob->waitType("apply_resp", from)["result_code"].asString(), "000000");
    const size_t twice = bob->mark();
    // The identical reply goes out again. Its request was settled by the first one, so the
    // applicant must hear nothing more.
    alice->send("reply", reply);
    Json::Value hello;
    hello["message_id"] = "after-twice";
    hello["items"] = Json::Value(Json::arrayValue);
    alice->send("message", hello);
    bob->waitType("message_bc", twice);
    EXPECT_FALSE(bob->got("apply_resp", twice)) << "a request was answered twice";
}

// --- removal -----------------------------------------------------------------

TEST_F(SignalAttack, ARemovalHoldsForTheMeetingsRun)
{
    const CloudLogin removedLogin = account(41);
    auto alice = peer(account(40), "a");
    auto bob = peer(account(42), "b");
    auto rex = peer(removedLogin, "r");
    host(*alice, "810000041");
    attend(*bob, "810000041");
    // Done by hand instead of through attend(), because the test needs the key as it was before
    // the removal.
    const Lookup before = Enter(removedLogin, "810000041");
    ASSERT_EQ(before.code, 0);
    const std::string oldKey = before.data["meeting_key"].asString();
    ASSERT_EQ(rex->join(alice->room, oldKey), "0");
    const size_t from = alice->mark();
    Json::Value remove;
    remove["customer_event"] = "020500";
    remove["target_customer_id"] = static_cast<Json::Int64>(removedLogin.customer);
    remove["target_device_id"] = rex->device;
    alice->send("customer_event", remove);
    ASSERT_EQ(alice->waitType("customer_event_resp", from)["result_code"].asString(), "0");
    // Back in by every way it knows: none opens.
    EXPECT_NE(Enter(removedLogin, "810000041").code, 0) << "the removed account looked the meeting up again";
    auto back = peer(removedLogin, "r");
    EXPECT_NE(back->join(alice->room, oldKey), "0") << "it joined again with the key it held";
    // The device differs but the account does not, so this checks that the removal holds for the
    // account and not just for the device it named.
    auto otherDevice = peer(removedLogin, "r2");
    EXPECT_NE(otherDevice->join(alice->room, oldKey), "0") << "it joined again from another device";
    // The key it held lets nobody new in; those who were in come back with it.
    auto friendOf = peer(account(43), "f");
    // The exact code is compared, as this account was never removed and only its key is out of
    // date. The same peer gets in at the end with the new key, which rules out the account as the
    // cause.
    EXPECT_EQ(friendOf->join(alice->room, oldKey), "10001") << "a newcomer entered with the removed one's key";
    auto bobAgain = peer(bob->login, "b");
    EXPECT_EQ(bobAgain->join(alice->room, oldKey), "0") << "an attendee could not come back";
    // The meeting's own lookup hands newcomers the new key.
    const Lookup fresh = Enter(friendOf->login, "810000041");
    ASSERT_EQ(fresh.code, 0);
    EXPECT_NE(fresh.data["meeting_key"].asString(), oldKey);
    EXPECT_EQ(friendOf->join(alice->room, fresh.data["meeting_key"].asString()), "0");
}

// --- one host ----------------------------------------------------------------

TEST_F(SignalAttack, TheOwnerComesBackAsWhatItIsAfterAHandOver)
{
    const CloudLogin aliceLogin = account(51);
    auto alice = peer(aliceLogin, "a");
    auto bob = peer(account(52), "b");
    const std::string key = host(*alice, "810000051");
    attend(*bob, "810000051");
    const std::string gid = alice->room;
    // Reads the member list through the script interface rather than from any peer's messages. It
    // returns the first entry's role, and "absent" if there is none, so a missing member shows up
    // plainly in a failed comparison.
    auto roleOf = [&](long long customer) {
        for (const auto& m : localcloud::LocalCloudScript().members(gid))
            if (m["customer_id"].asInt64() == customer)
                return m["role"].asString();
        return std::string("absent");
    };
    auto hosts = [](const Json::Value& participants) {
        int n = 0;
        for (const auto& p : participants)
            n += p["role"].asString() == "HOST" ? 1 : 0;
        return n;
    };
    // Kept as a template: the loop below copies it, once with the target changed to the owner and
    // once unchanged to give the role to Bob again.
    Json::Value handOver;
    handOver["customer_event"] = "020100";
    handOver["target_customer_id"] = static_cast<Json::Int64>(bob->login.customer);
    handOver["target_device_id"] = bob->device;
    size_t from = alice->mark();
    alice->send("customer_event", handOver);
    ASSERT_EQ(alice->waitType("customer_event_resp", from)["result_code"].asString(), "0");
    ASSERT_EQ(roleOf(bob->login.customer), "HOST");
    // The owner leaves and comes back, on the same device and on another.
    from = alice->mark();
    alice->send("leave", Json::Value(Json::objectValue));
    alice->waitType("leave_resp", from);
    // The order matters. The first round takes the role back and hands it over again, so the
    // second round also starts with Bob as host. Each round's socket is closed when back goes out
    // of scope.
    for (const char* device : {"a", "a-phone"}) {
        SCOPED_TRACE(device);
        auto back = peer(aliceLogin, device);
        ASSERT_EQ(back->join(gid, key), "0");
        // The count is checked both in what the returning owner is told and, below, in the cloud's
        // member list, since the two could disagree.
        EXPECT_EQ(hosts(back->lastJoin["participants"]), 1) << localcloud::ToJsonText(back->lastJoin["participants"]);
        EXPECT_EQ(roleOf(bob->login.customer), "HOST");
        EXPECT_EQ(hosts(localcloud::LocalCloudScript().members(gid)), 1);
        if (std::string(device) == "a") {
            // The owner takes the role back only by asking for it, for itself.
            Json::Value takeBack = handOver;
            takeBack["target_customer_id"] = static_cast<Json::Int64>(aliceLogin.customer);
            takeBack["target_device_id"] = back->device;
            from = back->mark();
            back->send("customer_event", takeBack);
            EXPECT_EQ(back->waitType("customer_event_resp", from)["result_code"].asString(), "0");
            EXPECT_EQ(hosts(localcloud::LocalCloudScript().members(gid)), 1);
            // Hand it over once more, for the second device's round.
            Json::Value again = handOver;
            from = back->mark();
            back->send("customer_event", again);
            EXPECT_EQ(back->waitType("customer_event_resp", from)["result_code"].asString(), "0");
        }
    }
}

// --- the walk over every message of the table --------------------------------

TEST_F(SignalAttack, EveryMessageAdmitsOnlyTheSenderItsRowNames)
{
    using localcloud::SignalNeed;
    auto owner = peer(account(61), "h");
    auto attendee = peer(account(62), "v");
    auto removed = peer(account(63), "r");
    auto otherHost = peer(account(64), "oh");
    auto otherMember = peer(account(65), "om");
    auto stranger = peer(account(66), "s");
    auto guest = peer(GuestSignIn("guest-device-" + std::to_string(::getpid())), "g");
    const std::string key = host(*owner, "810000061");
    attend(*attendee, "810000061");
    attend(*removed, "810000061");
    host(*otherHost, "810000062");
    attend(*otherMember, "810000062");
    const std::string gid = owner->room;
    {
        const size_t from = owner->mark();
        Json::Value remove;
        remove["customer_event"] = "020500";
        remove["target_customer_id"] = static_cast<Json::Int64>(removed->login.customer);
        remove["target_device_id"] = removed->device;
        owner->send("customer_event", remove);
        ASSERT_EQ(owner->waitType("customer_event_resp", from)["result_code"].asString(), "0");
    }
    // The removed member tries its way back in; the stranger and the guest
    // try a join without the key: each ends up signed in on its socket.
    auto removedAgain = peer(removed->login, "r");
    removedAgain->join(gid, key);
    stranger->join(gid, "");
    guest->join(gid, "");
    // What a sender is to the walked meeting; together with a row's need it decides the expected
    // result.
    enum class Kind { Outsider, OtherMeeting, Attendee, Host };
    struct Sender {
        const char* who;
        Peer* peer;
        Kind kind;
    } senders[] = {
        {"a stranger", stranger.get(), Kind::Outsider},
        {"a guest", guest.get(), Kind::Outsider},
        {"the removed member", removedAgain.get(), Kind::Outsider},
        {"another meeting's member", otherMember.get(), Kind::OtherMeeting},
        {"another meeting's host", otherHost.get(), Kind::OtherMeeting},
        {"an attendee", attendee.get(), Kind::Attendee},
        {"the host", owner.get(), Kind::Host},
    };
    // Gives the expected verdict independently of the cloud. The three needs above Member come to
    // the same here, because the one host also started the meeting and nobody else was given a
    // role.
    auto admits = [](SignalNeed need, Kind kind) {
        switch (need) {
        case SignalNeed::Anyone:
            return true;
        case SignalNeed::Member:
            return kind == Kind::Attendee || kind == Kind::Host;
        case SignalNeed::Manager:
        case SignalNeed::Host:
        case SignalNeed::HostOrOwner:
            return kind == Kind::Host;
        case SignalNeed::Addressee:
            return false; // nothing was sent to anyone here
        }
        return false;
    };
    // Rows that end what the walk stands on go last: a leave (the host's
    // would end the meeting: its right is a member's, walked in the other
    // rows), then the meeting's end.
    std::vector<localcloud::SignalRow> rows = localcloud::SignalRows();
    std::stable_partition(rows.begin(), rows.end(),
                          [](const localcloud::SignalRow& r) { return r.type != "leave" && r.probe != "010300"; });
    // Two passes give the order: other rows, then leave, then 010300. For example 010300, leave, A
    // becomes A, 010300, leave after the first and A, leave, 010300 after this one. Rows without
    // an answer need the attendee still present to receive the probe, which is why leave must
    // wait.
    std::stable_partition(rows.begin(), rows.end(), [](const localcloud::SignalRow& r) { return r.probe != "010300"; });
    for (const auto& row : rows) {
        if (row.need == SignalNeed::Anyone)
            continue; // the socket's own login: the tests of sign-in and joins
        for (const Sender& s : senders) {
            if (row.type == "leave" && s.kind == Kind::Host)
                continue;
            SCOPED_TRACE(row.type + " " + row.probe + " from " + s.who);
            Json::Value body;
            // A type without an event code yields an empty text, whose first character ends the
            // condition, so no key is added.
            if (const char* eventKey = localcloud::SignalEventKey(row.type); *eventKey)
                body[eventKey] = row.probe;
            // The parameter of a self-placement names the sender itself.
            Json::Value param;
            if (row.probe == "013511")
                param["uuid"] = s.peer->uuid();
            // All four parameter keys are set whatever the type, so one body serves every row.
            for (const char* p : {"meeting_event_param", "customer_event_param", "customer_info_event_param",
                                  "discuss_event_param"})
                body[p] = param.isNull() ? std::string() : localcloud::ToJsonText(param);
            body["message_id"] = "w";
            body["items"] = Json::Value(Json::arrayValue);
            // Gives a reply row a result code. Its request id is the fresh one from send(), which
            // matches no application, so the reply is nobody's to give.
            body["result_code"] = "000000";
            body["global_meeting_id"] = gid; // every sender names the walked meeting
            const size_t from = s.peer->mark();
            const size_t ownerFrom = owner->mark();
            s.peer->send(row.type, body);
            const bool admitted = admits(row.need, s.kind);
            if (!row.answer) {
                // No answer: its effect is what shows (a reply answers an applicant).
                const size_t probe = attendee->mark();
                Json::Value hello;
                hello["message_id"] = "after";
                hello["items"] = Json::Value(Json::arrayValue);
                owner->send("message", hello);
                attendee->waitType("message_bc", probe);
                for (const char* answer : {"apply_resp", "customer_event_resp", "discuss_apply_resp"})
                    EXPECT_FALSE(s.peer->got(answer, from)) << "a reply nobody asked for was answered";
                continue;
            }
            // Only the attendee's application is handled here, since it stays open until the host
            // replies. One sent by the host itself goes on to the check below and must be answered
            // directly.
            if (admitted && s.kind == Kind::Attendee && (row.type == "apply" || row.type == "discuss_apply")) {
                // An application waits for the host's reply: the host has it.
                EXPECT_FALSE(owner->waitType(row.type, ownerFrom).isNull()) << "the host got no application";
                continue;
            }
            const Json::Value answer = s.peer->waitType(row.answer, from, 10);
            ASSERT_FALSE(answer.isNull()) << "no answer";
            // Admitted means merely that the refusal code is absent. Most bodies carry empty
            // parameters, so another error code is acceptable and only the right to send is
            // judged.
            if (admitted)
                EXPECT_NE(answer["result_code"].asString(), kNoRight) << localcloud::ToJsonText(answer);
            else
                EXPECT_EQ(answer["result_code"].asString(), kNoRight) << localcloud::ToJsonText(answer);
        }
    }
    // A code with no row is refused whoever sends it, the host included.
    for (const char* type : {"meeting_event", "customer_event", "info_update", "apply", "discuss_apply"}) {
        SCOPED_TRACE(type);
        Json::Value body;
        body[localcloud::SignalEventKey(type)] = "990000";
        const size_t from = owner->mark();
        owner->send(type, body);
        // The answer's type is the request's with _resp added, so info_update waits for
        // info_update_resp.
        EXPECT_EQ(owner->waitType(std::string(type) + "_resp", from)["result_code"].asString(), kNoRight);
    }
}

} // namespace
