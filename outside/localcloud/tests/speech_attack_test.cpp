// The speech socket as an attacker meets it: the real localcloud program in
// one network namespace behind its TLS listener, every caller in another.
// A start opens recognition only with a pass the configuration handed an
// attendee of a meeting held now, and the socket ends with that attendance.

#include "cloudlab.h"
#include "wire/cloudhttp.h"
#include "wire/cloudtls.h"
#include "wire/jsonread.h"

#include <testsupport/netlab.h>

#include <gtest/gtest.h>
#include <json/json.h>

#include <Poco/Base64Decoder.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/WebSocket.h>
#include <Poco/Net/X509Certificate.h>
#include <Poco/StreamCopier.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using km::test::InNamespace;
namespace jr = localcloud::jsonread;

// The operator's signing secret of this lab's cloud (its settings).
const std::string kSecret = "speech-lab-secret-0123456789abcdefghij";

std::string Text(const Json::Value& v)
{
    return localcloud::ToJsonText(v);
}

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

    // An HTTPS POST from the callers' namespace, the certificate pinned.
    Json::Value post(const std::string& path, const Json::Value& body, const std::string& token = {})
    {
        std::vector<std::pair<std::string, std::string>> headers;
        if (!token.empty())
            headers.emplace_back("Authorization", "Bearer " + token);
        const std::string text = Text(body);
        return km::test::LabRequest(m_lab, m_lab.net().ns('x'), "POST", path, &text, headers, 15).body;
    }
    Json::Value script(const std::string& op, const Json::Value& body) { return m_lab.script(op, body); }

    struct User {
        std::string token;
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
        const Json::Value r = post("/account/signin", body)["response"];
        User u;
        u.token = jr::Text(r, "accessToken");
        u.id = std::atoll(jr::ScalarText(r, "customerId").c_str());
        return u;
    }
    // The meeting service's answer to a lookup of that number (join type 1 starts it).
    Json::Value lookUp(const User& u, const std::string& number, int joinType)
    {
        Json::Value body;
        body["meeting_id"] = number;
        body["join_type"] = joinType;
        return jr::Object(post("/meeting/getMeetingInfo", body, u.token), "data");
    }
    // The speech key the system configuration hands this caller, decoded
    // as the clients decode it.
    std::string speechKey(const std::string& token)
    {
        const Json::Value config = post("/meeting/getSysConfiguration", Json::Value(Json::objectValue), token);
        std::istringstream in(jr::ScalarText(jr::Object(config, "data"), "ms_speech_key"));
        Poco::Base64Decoder decoder(in);
        std::string key;
        try {
            key.assign(std::istreambuf_iterator<char>(decoder), std::istreambuf_iterator<char>());
        } catch (...) {
            key.clear();
        }
        return key;
    }

private:
    Lab()
    {
        if (!m_lab.setUpNetwork())
            return;
        const std::string folder = m_lab.makeFolder("km-speech-attack");
        if (folder.empty() || !m_lab.startCloud(folder, {"--speech-secret", kSecret}))
            return;
        Poco::Net::initializeSSL();
        m_ready = true;
    }

    km::test::CloudLab m_lab{"cx", "ky", 229};
    bool m_ready = false;
};

// A WebSocket from the callers' namespace.
class Socket : public km::test::LabSocket {
public:
    Socket(Lab& lab, const std::string& path, const std::string& bearer = {})
        : LabSocket(lab.net().ns('x'), lab.host(), lab.port(), path, bearer)
    {
    }
    void send(const Json::Value& message) { sendText(Text(message)); }
    // The next frame (null when the socket closed or was silent for 20 s).
    Json::Value next()
    {
        std::string text;
        while (receive(text)) {
            Json::Value frame;
            if (localcloud::ParseJsonText(text, frame) && frame.isObject())
                return frame;
        }
        return Json::Value();
    }
    // Frames up to and with the first of that type; empty when none came
    // within 20 s.
    std::vector<Json::Value> until(const std::string& type)
    {
        std::vector<Json::Value> seen;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (Json::Value f = next(); !f.isNull() && std::chrono::steady_clock::now() < end; f = next()) {
            seen.push_back(f);
            if (jr::Text(f, "type") == type)
                return seen;
        }
        return {};
    }
};

// A signalling socket of `u` joined to the meeting its lookup names; null
// when the join was refused.
std::unique_ptr<Socket> Attend(Lab& lab, const Lab::User& u, const Json::Value& lookup, const std::string& device)
{
    auto s = std::make_unique<Socket>(lab, "/signal", u.token);
    Json::Value m;
    m["type"] = "join";
    Json::Value& b = m["body"];
    b["request_id"] = "r-" + device;
    b["customer_id"] = static_cast<Json::Int64>(u.id);
    b["token"] = u.token;
    b["meeting_key"] = jr::Text(lookup, "meeting_key");
    b["device_id"] = device;
    b["device_type"] = 5;
    b["global_meeting_id"] = jr::Text(lookup, "global_meeting_id");
    b["join_type"] = 0;
    b["nick_name"] = "n" + device;
    s->send(m);
    for (const Json::Value& f : s->until("join_resp"))
        if (jr::Text(f, "type") == "join_resp")
            return jr::ScalarText(jr::Object(f, "body"), "result_code") == "0" ? std::move(s) : nullptr;
    return nullptr;
}

// A host's act on its own meeting over its signalling socket; the answer's result code.
std::string HostAct(Socket& host, const Lab::User& u, const std::string& gid, const std::string& type, Json::Value body)
{
    body["request_id"] = "r-" + type + "-" + std::to_string(u.id);
    body["customer_id"] = static_cast<Json::Int64>(u.id);
    body["global_meeting_id"] = gid;
    Json::Value m;
    m["type"] = type;
    m["body"] = body;
    host.send(m);
    const auto frames = host.until(type + "_resp");
    return frames.empty() ? "none" : jr::ScalarText(jr::Object(frames.back(), "body"), "result_code");
}

// A pass signed with the lab's secret in the form the cloud hands out.
std::string SignedPass(long long customer, long long expiresAtS)
{
    const std::string text = "speech\n" + std::to_string(expiresAtS) + "\n" + std::to_string(customer);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(EVP_sha256(), kSecret.data(), static_cast<int>(kSecret.size()), reinterpret_cast<const unsigned char*>(text.data()),
         text.size(), mac, &size);
    std::string hex;
    char two[3];
    for (unsigned int i = 0; i < size; ++i) {
        std::snprintf(two, sizeof two, "%02x", mac[i]);
        hex += two;
    }
    return "sp1." + std::to_string(customer) + "." + std::to_string(expiresAtS) + "." + hex;
}

long long NowS()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A speech socket that sent a start with `key`: "admitted" when recognition
// events came, else what refused it.
struct Speech {
    std::unique_ptr<Socket> socket;
    std::string outcome;
};
Speech Start(Lab& lab, const std::string& key, const std::string& region)
{
    Speech s;
    s.socket = std::make_unique<Socket>(lab, "/speech/recognition");
    Json::Value start;
    start["type"] = "start";
    start["language"] = "zh-CN";
    start["region"] = region;
    if (!key.empty())
        start["key"] = key;
    s.socket->send(start);
    const Json::Value first = s.socket->next();
    const std::string type = jr::Text(first, "type");
    if (type == "recognizing" || type == "recognized")
        s.outcome = "admitted";
    else
        s.outcome = type + " " + jr::ScalarText(first, "code") + " " + jr::Text(first, "detail");
    return s;
}

class SpeechAttack : public km::test::CloudLabTest<Lab> {
protected:
    static std::string phone() { return CloudLabTest::phone("1371"); }
    static std::string number() { return "5" + phone().substr(4); }
};

// Alice hosts meeting A, Bob attends it, Dan attended it and was removed;
// Olga hosts meeting B; a stranger is signed in and attends nothing.
TEST_F(SpeechAttack, AStartOpensOnlyWithThePassOfAnAttendeeOfAMeetingHeldNow)
{
    const auto alice = lab().signIn(phone());
    const auto bob = lab().signIn(phone());
    const auto dan = lab().signIn(phone());
    const auto olga = lab().signIn(phone());
    const auto stranger = lab().signIn(phone());
    const std::string numberA = number();
    const Json::Value aliceSeat = lab().lookUp(alice, numberA, 1);
    const std::string gidA = jr::Text(aliceSeat, "global_meeting_id");
    ASSERT_FALSE(gidA.empty()) << Text(aliceSeat);
    auto aliceIn = Attend(lab(), alice, aliceSeat, "dev-a");
    auto bobIn = Attend(lab(), bob, lab().lookUp(bob, numberA, 0), "dev-b");
    auto danIn = Attend(lab(), dan, lab().lookUp(dan, numberA, 0), "dev-d");
    auto olgaIn = Attend(lab(), olga, lab().lookUp(olga, number(), 1), "dev-o");
    ASSERT_TRUE(aliceIn && bobIn && danIn && olgaIn);
    // Dan's pass, read while he attended, outlives his removal.
    const std::string danPass = lab().speechKey(dan.token);
    Json::Value removal;
    removal["customer_event"] = "020500";
    removal["target_customer_id"] = static_cast<Json::Int64>(dan.id);
    removal["target_device_id"] = "dev-d";
    ASSERT_EQ(HostAct(*aliceIn, alice, gidA, "customer_event", removal), "0");

    const std::string bobPass = lab().speechKey(bob.token);
    ASSERT_FALSE(bobPass.empty()) << "a signed-in caller is handed a pass";
    // Bob's pass with Alice's account in it, its signature Bob's.
    std::string renamed = bobPass;
    const std::string bobId = std::to_string(bob.id);
    const size_t at = renamed.find(bobId);
    if (at != std::string::npos)
        renamed.replace(at, bobId.size(), std::to_string(alice.id));

    struct Row {
        const char* who;
        std::string key;
        bool admitted;
    } rows[] = {
        {"no token: what the configuration hands anyone", lab().speechKey(""), false},
        {"the old public key alone", "local-speech-key", false},
        {"a stranger's pass", lab().speechKey(stranger.token), false},
        {"a stranger's access token as the key", stranger.token, false},
        {"a removed member's pass", danPass, false},
        {"a member's pass naming another account", renamed, false},
        {"an expired pass", SignedPass(bob.id, NowS() - 60), false},
        {"an unexpired pass signed as the cloud signs", SignedPass(bob.id, NowS() + 600), true},
        {"a member of another meeting, for that meeting", lab().speechKey(olga.token), true},
        {"a member", bobPass, true},
    };
    int i = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.who);
        const Speech s = Start(lab(), r.key, "row" + std::to_string(++i));
        if (r.admitted)
            EXPECT_EQ(s.outcome, "admitted");
        else
            EXPECT_EQ(s.outcome.substr(0, 10), "canceled 1") << s.outcome;
    }
}

// The socket serves the attendance it was opened for: a removal or the
// meeting's end closes it, while another attendee's goes on.
TEST_F(SpeechAttack, TheSocketEndsWithItsHoldersAttendance)
{
    const auto alice = lab().signIn(phone());
    const auto bob = lab().signIn(phone());
    const auto carl = lab().signIn(phone());
    const auto olga = lab().signIn(phone());
    const std::string numberA = number(), numberB = number();
    const Json::Value aliceSeat = lab().lookUp(alice, numberA, 1);
    const Json::Value olgaSeat = lab().lookUp(olga, numberB, 1);
    const std::string gidA = jr::Text(aliceSeat, "global_meeting_id"), gidB = jr::Text(olgaSeat, "global_meeting_id");
    auto aliceIn = Attend(lab(), alice, aliceSeat, "dev-a2");
    auto bobIn = Attend(lab(), bob, lab().lookUp(bob, numberA, 0), "dev-b2");
    auto carlIn = Attend(lab(), carl, lab().lookUp(carl, numberA, 0), "dev-c2");
    auto olgaIn = Attend(lab(), olga, olgaSeat, "dev-o2");
    ASSERT_TRUE(aliceIn && bobIn && carlIn && olgaIn);

    Speech bob1 = Start(lab(), lab().speechKey(bob.token), "ends-bob");
    Speech carl1 = Start(lab(), lab().speechKey(carl.token), "ends-carl");
    Speech olga1 = Start(lab(), lab().speechKey(olga.token), "ends-olga");
    ASSERT_EQ(bob1.outcome, "admitted");
    ASSERT_EQ(carl1.outcome, "admitted");
    ASSERT_EQ(olga1.outcome, "admitted");

    struct Row {
        const char* what;
        std::function<std::string()> act;
        Speech* ended;
    } rows[] = {
        {"the host removes Carl",
         [&] {
             Json::Value removal;
             removal["customer_event"] = "020500";
             removal["target_customer_id"] = static_cast<Json::Int64>(carl.id);
             removal["target_device_id"] = "dev-c2";
             return HostAct(*aliceIn, alice, gidA, "customer_event", removal);
         },
         &carl1},
        {"Olga ends her meeting",
         [&] {
             Json::Value end;
             end["meeting_event"] = "010300";
             end["meeting_event_param"] = "";
             return HostAct(*olgaIn, olga, gidB, "meeting_event", end);
         },
         &olga1},
    };
    for (Row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(r.act(), "0");
        const auto frames = r.ended->socket->until("canceled");
        ASSERT_FALSE(frames.empty()) << "the socket goes on";
        EXPECT_EQ(jr::Int32(frames.back(), "code", -1), 1);
        EXPECT_TRUE(r.ended->socket->next().isNull()) << "the socket stays open";
    }
    // Bob still attends meeting A: his recognition goes on.
    std::string type;
    for (int n = 0; n < 20 && type != "recognized"; ++n)
        type = jr::Text(bob1.socket->next(), "type");
    EXPECT_EQ(type, "recognized") << "Bob's socket ended with another's attendance";
}

} // namespace
