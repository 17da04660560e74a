// Sign-ins need a secret and have a limit: each way in is tried as an
// attacker would (a body naming another user, guessed codes and passwords,
// a device id seen in a meeting, a stolen pair of tokens) against a cloud
// of the test's own, over its real HTTP port.

#include "attemptlimit.h"
#include "wire/jsonread.h"
#include "cloudlogin.h"
#include "wire/cloudhttp.h"
#include "wire/cloudlocator.h"
#include "wire/cloudtls.h"
#include "localcloud/localcloudscript.h"
#include "localcloud/localcloudserver.h"
#include "testsupport/fakeclock.h"
#include "testsupport/netlab.h"
#include "testsupport/temphome.h"

#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/StreamCopier.h>

#include <unistd.h>

#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using localcloud::AttemptLimit;
using localcloud::LocalCloudScript;
using localcloud::LocalCloudServer;

namespace {

// The account service's answer R and its error code.
struct Answer {
    // Stays 0 when remote() below catches an exception before a response arrives, so a call that
    // never got through can't pass for a 200.
    int status = 0;
    Json::Value r;
    // The fallback of -1 is none of the codes the tests expect. An answer without an error code
    // therefore fails an expected refusal, and one without a result code fails an expected 0.
    int error() const { return localcloud::jsonread::Int32(r, "errorCode", -1); }
    int result() const { return localcloud::jsonread::Int32(r, "resultCode", -1); }
};

// Posts one operation under /account/ and unwraps the answer. The token travels in a header built
// by BearerHeader, never in the body. The ticket helpers below pass a service's key through the
// same parameter.
Answer Account(const std::string& op, const Json::Value& body, const std::string& token = {})
{
    Answer a;
    Json::Value reply;
    a.status = localcloud::PostJson("/account/" + op, body, reply, 10000, localcloud::BearerHeader(token));
    // The useful fields sit under "response" when the reply has that member. Otherwise the reply
    // itself is kept, so a flat answer can still be read through error() and result().
    a.r = reply.isMember("response") ? reply["response"] : reply;
    return a;
}

Answer SignIn(const std::string& user, const std::string& password)
{
    Json::Value body;
    body["user"] = user;
    body["password"] = password;
    return Account("signin", body);
}

// Takes the operation as a parameter because verifyCode and regist accept the same body. The SMS
// test sends one code to both to show that they share its single use and its count of wrong tries.
Answer WithPhoneAndCode(const std::string& op, const std::string& phone, const std::string& code)
{
    Json::Value body;
    body["phone"] = phone;
    body["code"] = code;
    return Account(op, body);
}

Answer RequestCode(const std::string& phone)
{
    Json::Value body;
    body["phone"] = phone;
    body["kind"] = 0;
    return Account("authCode", body);
}

// Reads a stored document back through the script interface, past the account service. It comes
// back null when the reply has no body, which the guest test relies on. Kind and id go into the
// query string unescaped, so pass only plain characters such as digits, letters and hyphens.
Json::Value Stored(const std::string& kind, const std::string& id)
{
    Json::Value reply;
    localcloud::GetJson("/_script/get?kind=" + kind + "&id=" + id, reply);
    return reply["body"];
}

std::string Sha256Hex(const std::string& text)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    std::string out;
    // Room for two hex digits and the terminating zero that snprintf writes.
    char two[3];
    // The zero padding matters: byte 10 must become "0a", not "a". Only then do the 32 bytes give
    // 64 characters and match a stored lowercase hash.
    for (unsigned char b : digest) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

// Gives a code of the usual six digits that is certain to differ from the right one: "482913"
// yields "000000", and "000000" yields "000001". A fixed wrong code would now and then be the
// right one.
std::string WrongCode(const std::string& right)
{
    return right == "000000" ? "000001" : "000000";
}

// GoogleTest builds a new fixture for each test, so every test here has its own home, cloud and
// script. The limits count failures and requests, so sharing a cloud would let one test's tries
// hold up the next.
class CloudSignIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // started server or with a null m_script.
        ASSERT_TRUE(m_server.start(&error)) << error;
        m_script = std::make_unique<LocalCloudScript>();
    }

    // Declared before the server, so it exists when the server is constructed and is destroyed
    // after it. Members go in reverse order: script, server, home. Keep this order when adding
    // members.
    km::test::TempHome m_home;
    LocalCloudServer m_server;
    // Held by pointer because it is created in SetUp once the server has started, not together
    // with the fixture.
    std::unique_ptr<LocalCloudScript> m_script;
};

// Two users are signed in so that the one named in the body and the one behind the token differ.
// The final customer id then shows which of them the cloud used.
TEST_F(CloudSignIn, AQrCodeIsConfirmedForTheUserOfTheScanningPhonesTokenNeverOneTheBodyNames)
{
    const CloudLogin victim = SignInForReal(TestPhone(1), "受害者");
    const CloudLogin phone = SignInForReal(TestPhone(2), "扫码者");
    ASSERT_TRUE(victim.ok());
    ASSERT_TRUE(phone.ok());
    const Answer created = Account("qrCreate", Json::Value(Json::objectValue));
    const std::string qr = created.r.get("qr_id", "").asString();
    ASSERT_FALSE(qr.empty());

    Json::Value claim;
    claim["qr_id"] = qr;
    claim["customer_id"] = static_cast<Json::Int64>(victim.customer);
    EXPECT_EQ(Account("qrConfirm", claim).error(), 202010) << "no token confirms nothing";
    Json::Value poll;
    poll["qr_id"] = qr;
    // The refused confirm must leave the code unclaimed. It is still waiting, so the later confirm
    // with a token can use the same code.
    EXPECT_TRUE(Account("qrPoll", poll).r.get("waiting", false).asBool());

    // Signed in, the body's id is ignored: the login goes to the phone's user.
    ASSERT_EQ(Account("qrConfirm", claim, phone.token).result(), 0);
    const Answer login = Account("qrPoll", poll);
    EXPECT_EQ(login.result(), 0);
    EXPECT_EQ(login.r.get("customerId", "").asString(), std::to_string(phone.customer));
}

// One number goes through three codes: one spent by a check, one by a sign-in, one by wrong tries.
// Three requests stay below the five an hour a number may make, so none of them is refused for
// that.
TEST_F(CloudSignIn, AnSmsCodeSignsInOnceAndDiesAfterFiveWrongTries)
{
    const std::string phone = TestPhone(10);
    ASSERT_EQ(RequestCode(phone).result(), 0);
    std::string code = m_script->smsCode(phone);
    ASSERT_EQ(code.size(), 6u);
    EXPECT_EQ(WithPhoneAndCode("verifyCode", phone, code).result(), 0);
    // A spent code gets 201077, the same error as a wrong one; the answer does not tell the two
    // apart.
    EXPECT_EQ(WithPhoneAndCode("regist", phone, code).error(), 201077) << "the check used the code up";

    ASSERT_EQ(RequestCode(phone).result(), 0);
    code = m_script->smsCode(phone);
    ASSERT_EQ(WithPhoneAndCode("regist", phone, code).result(), 0);
    EXPECT_EQ(WithPhoneAndCode("regist", phone, code).error(), 201077) << "a sign-in used the code up";

    ASSERT_EQ(RequestCode(phone).result(), 0);
    code = m_script->smsCode(phone);
    // Counting starts at 1 so that i is the number of the try: tries 1 to 4 answer 201077, and the
    // fifth already answers 201508.
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(WithPhoneAndCode("regist", phone, WrongCode(code)).error(), i < 5 ? 201077 : 201508) << i;
    EXPECT_EQ(WithPhoneAndCode("regist", phone, code).error(), 201508) << "the sixth try, though right";
    // The wrong tries were made through regist, yet verifyCode is refused too: the count belongs
    // to the code, not to the operation.
    EXPECT_EQ(WithPhoneAndCode("verifyCode", phone, code).error(), 201508);
}

TEST_F(CloudSignIn, CodeRequestsArePerPhoneNumberFiveAnHour)
{
    const std::string phone = TestPhone(20);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(RequestCode(phone).result(), 0) << i;
    // Kept so that the refused sixth request can be shown to leave the fifth code in place.
    const std::string last = m_script->smsCode(phone);
    EXPECT_EQ(RequestCode(phone).error(), 201076);
    EXPECT_EQ(m_script->smsCode(phone), last) << "no new code was sent";
    EXPECT_EQ(RequestCode(TestPhone(21)).result(), 0) << "another number is not held up";
}

TEST_F(CloudSignIn, WrongPasswordsBackOffTheAccountUntilEvenTheRightOneWaits)
{
    const std::string victim = TestPhone(30);
    const std::string other = TestPhone(31);
    ASSERT_NE(m_script->createAccount(victim, "right-pw1", "甲").get("customer_id", 0).asInt64(), 0);
    ASSERT_NE(m_script->createAccount(other, "other-pw1", "乙").get("customer_id", 0).asInt64(), 0);
    // Comes before the guesses on purpose. If this sign-in counted as a try, the wait would begin
    // one guess early and the last pass of the loop would see 202013 instead of 202012.
    ASSERT_EQ(SignIn(victim, "right-pw1").result(), 0) << "a success leaves no count behind";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(SignIn(victim, "guess-" + std::to_string(i)).error(), 202012) << i;
    // 202013 means wait, where 202012 means a wrong password. The right password gets the former,
    // so during the wait the answer does not reveal whether a guess was right.
    EXPECT_EQ(SignIn(victim, "right-pw1").error(), 202013);
    EXPECT_EQ(SignIn(other, "other-pw1").result(), 0) << "another account signs in";
}

// Two separate counts are at work: wrong passwords are counted for the meeting, lookups that lead
// nowhere for the caller. The member, who has guessed nothing, shows the difference in both
// halves.
TEST_F(CloudSignIn, AMeetingPasswordBacksOffAfterFiveWrongOnesAndLookupsOfEmptyNumbersRunOut)
{
    const CloudLogin host = SignInForReal(TestPhone(40), "主持人");
    const CloudLogin guesser = SignInForReal(TestPhone(41), "猜测者");
    const CloudLogin member = SignInForReal(TestPhone(42), "成员");
    ASSERT_TRUE(host.ok() && guesser.ok() && member.ok());
    Json::Value start;
    start["meeting_id"] = "800300400";
    start["join_type"] = 1;
    start["meeting_password"] = "4321";
    Json::Value reply;
    ASSERT_EQ(MeetingCall(host, "getMeetingInfo", start, reply), 200);
    ASSERT_EQ(reply["code"].asInt(), 0);

    // Returns the service's code, or -1 when the HTTP status is not 200, so a failed call can't
    // match an expected code.
    auto lookUp = [](const CloudLogin& who, const std::string& number, const std::string& password) {
        Json::Value body;
        body["meeting_id"] = number;
        body["meeting_password"] = password;
        Json::Value out;
        return MeetingCall(who, "getMeetingInfo", body, out) == 200 ? out["code"].asInt() : -1;
    };
    // Tries "0000" to "0004", none of which is the meeting's "4321".
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(lookUp(guesser, "800300400", "000" + std::to_string(i)), 100024) << i;
    EXPECT_EQ(lookUp(member, "800300400", "4321"), 100032) << "the meeting's password waits for everyone";

    // A sweep of numbers: ten that lead nowhere, then even a real one waits.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(lookUp(guesser, "8007000" + std::to_string(10 + i), ""), 100047) << i;
    EXPECT_EQ(lookUp(guesser, "800300400", "4321"), 100032);
    // Asks for 800700010, which the guesser has already tried. The member still gets 100047, not
    // the 100032 of a wait, so neither the number nor the guesser's count holds others up.
    EXPECT_EQ(lookUp(member, "8007000" + std::to_string(10), ""), 100047) << "another caller still looks up";
}

// A chat-app or enterprise sign-in needs the one-time ticket the user's own
// service asked for with its key; a name alone, another user's ticket or a
// used one opens nothing.
TEST_F(CloudSignIn, ChatAndEnterpriseSignInsRedeemATicketOfTheirUsersServiceOnce)
{
    // Read once and kept, because asking for a service's key again replaces it, as the end of this
    // test shows. A second call placed earlier would make the tickets below fail.
    const std::string chatKey = m_script->serviceKey("chat");
    const std::string platformKey = m_script->serviceKey("third:wework");
    ASSERT_FALSE(chatKey.empty());
    ASSERT_FALSE(platformKey.empty());
    EXPECT_TRUE(m_script->serviceKey("mail").empty()) << "only services that vouch for users";
    auto chatTicket = [](const std::string& name, const std::string& key) {
        Json::Value body;
        body["name"] = name;
        return Account("chatTicket", body, key);
    };
    auto thirdTicket = [](const std::string& platform, const std::string& user, const std::string& key) {
        Json::Value body;
        body["third_platform"] = platform;
        body["third_user_id"] = user;
        return Account("thirdTicket", body, key);
    };
    // An empty ticket leaves the member out of the body altogether, so the rows for a name or user
    // alone test a missing ticket.
    auto chatSignIn = [](const std::string& name, const std::string& ticket) {
        Json::Value body;
        body["name"] = name;
        if (!ticket.empty())
            body["ticket"] = ticket;
        return Account("loginAndRegister", body);
    };
    auto thirdSignIn = [](const std::string& user, const std::string& ticket) {
        Json::Value body;
        body["third_platform"] = "wework";
        body["third_user_id"] = user;
        body["company_code"] = "c-1";
        if (!ticket.empty())
            body["ticket"] = ticket;
        return Account("thirdBind", body);
    };

    // Tickets are issued only to the service's own key; no key at all is
    // refused as a missing token, before the service looks.
    EXPECT_EQ(chatTicket("alice", "").error(), 202010);
    // A key that is valid for another service is refused with the service's own error: 202025 from
    // chat, 201607 from the third-party sign-in. A missing key gets 202010 instead.
    EXPECT_EQ(chatTicket("alice", platformKey).error(), 202025);
    EXPECT_EQ(thirdTicket("wework", "bob", chatKey).error(), 201607);
    EXPECT_EQ(thirdTicket("dingtalk", "bob", platformKey).error(), 201607) << "another platform's users";

    const std::string alice = chatTicket("alice", chatKey).r.get("ticket", "").asString();
    const std::string bob = thirdTicket("wework", "bob", platformKey).r.get("ticket", "").asString();
    ASSERT_FALSE(alice.empty());
    ASSERT_FALSE(bob.empty());
    // The calls are wrapped in functions so that they run one by one in the loop, not while the
    // table is built. Their order counts: the rows without a ticket leave alice's and bob's
    // tickets unused for the rows that present them under mallory's name.
    struct Case {
        const char* what;
        std::function<Answer()> signIn;
        int error;
    } refused[] = {
        {"chat: the name alone", [&] { return chatSignIn("alice", ""); }, 202025},
        {"chat: alice's ticket for mallory", [&] { return chatSignIn("mallory", alice); }, 202025},
        {"third: the user alone", [&] { return thirdSignIn("bob", ""); }, 201607},
        {"third: bob's ticket for mallory", [&] { return thirdSignIn("mallory", bob); }, 201607},
    };
    for (const Case& c : refused)
        EXPECT_EQ(c.signIn().error(), c.error) << c.what;

    // A ticket tried for another user is gone: the service asks again.
    const std::string alice2 = chatTicket("alice", chatKey).r.get("ticket", "").asString();
    // Uses a second ticket, since the first was spent on mallory's refused attempt. Presenting
    // alice's first ticket here would be refused.
    const Answer chat = chatSignIn("alice", alice2);
    ASSERT_EQ(chat.result(), 0);
    EXPECT_FALSE(chat.r.get("accessToken", "").asString().empty());
    EXPECT_EQ(chatSignIn("alice", alice2).error(), 202025) << "a ticket serves once";

    const std::string bob2 = thirdTicket("wework", "bob", platformKey).r.get("ticket", "").asString();
    const Answer third = thirdSignIn("bob", bob2);
    ASSERT_EQ(third.result(), 0);
    // The third-party answer nests its tokens in loginInfo, while the chat answer carries
    // accessToken at the top level.
    EXPECT_FALSE(third.r["loginInfo"].get("accessToken", "").asString().empty());
    EXPECT_EQ(thirdSignIn("bob", bob2).error(), 201607);

    // A new key replaces the old one.
    ASSERT_FALSE(m_script->serviceKey("chat").empty());
    // The error is 202010, as for a missing token, and not the 202025 that another service's valid
    // key gets: the replaced key is no longer recognised as a key at all.
    EXPECT_EQ(chatTicket("alice", chatKey).error(), 202010) << "the replaced key is nobody's";
}

TEST_F(CloudSignIn, AGuestAccountOpensOnlyForTheDeviceSecretNeverForTheDeviceId)
{
    // Returns only the guest's customer id, as text, so two calls can be compared to see whether
    // they opened the same account. An empty string means no id came back.
    auto guest = [](const std::string& device, const std::string& secret) {
        Json::Value body;
        body["device_id"] = device;
        if (!secret.empty())
            body["device_secret"] = secret;
        return Account("anonymous", body).r.get("customerId", "").asString();
    };
    // The same 64 characters are used with both device ids, which separates the two inputs: if the
    // id played a part, device-2 would open another account.
    const std::string secret(64, 'a');
    const std::string own = guest("device-1", secret);
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(guest("device-1", secret), own) << "the device's own secret opens its guest account again";
    EXPECT_EQ(guest("device-2", secret), own) << "the secret alone decides";
    struct Case {
        const char* what;
        std::string device;
        std::string secret;
    } cases[] = {
        {"the device id alone", "device-1", ""},
        {"the device id with another secret", "device-1", std::string(64, 'b')},
        {"a short secret", "device-1", "aaaa"},
    };
    // These requests are not refused. Each must still get a guest account, only a different one
    // from the secret's owner, so both checks are needed: an empty id would also differ from own.
    for (const Case& c : cases) {
        const std::string other = guest(c.device, c.secret);
        EXPECT_FALSE(other.empty()) << c.what;
        EXPECT_NE(other, own) << c.what;
    }
    EXPECT_TRUE(Stored("anon", "device-1").isNull()) << "nothing is kept under the device id";
}

TEST_F(CloudSignIn, ARefreshEndsTheOldAccessTokenAndAStoredLoginMustBeOnePair)
{
    const CloudLogin a = SignInForReal(TestPhone(50), "甲");
    const CloudLogin b = SignInForReal(TestPhone(51), "乙");
    ASSERT_TRUE(a.ok() && b.ok());

    Json::Value pair;
    pair["keep_token"] = true;
    pair["access_token"] = a.token;
    pair["refresh_token"] = b.refreshToken;
    // The mismatch is refused without ending either login, because the next call succeeds with the
    // very access token used here.
    EXPECT_EQ(Account("signinWithDatas", pair).error(), 202010) << "A's access beside B's refresh";
    pair["refresh_token"] = a.refreshToken;
    const Answer kept = Account("signinWithDatas", pair);
    ASSERT_EQ(kept.result(), 0);
    EXPECT_EQ(kept.r.get("customerId", "").asString(), std::to_string(a.customer));

    Json::Value refresh;
    // The refresh token is the one just sent to signinWithDatas. That it still works shows that
    // the sign-in with keep_token left the pair as it was.
    refresh["refresh_token"] = a.refreshToken;
    const Answer renewed = Account("refreshToken", refresh);
    ASSERT_EQ(renewed.result(), 0);
    const std::string fresh = renewed.r.get("accessToken", "").asString();
    EXPECT_EQ(Account("userInfo", Json::Value(Json::objectValue), a.token).error(), 202010) << "the old token ended";
    // Proves that the refusal above came from the old token, since the same call with the new one
    // succeeds.
    EXPECT_EQ(Account("userInfo", Json::Value(Json::objectValue), fresh).result(), 0);
    EXPECT_EQ(Account("refreshToken", refresh).error(), 202010) << "a refresh token serves once";
    // pair still holds the tokens from before the refresh; both of them have been replaced by now.
    EXPECT_EQ(Account("signinWithDatas", pair).error(), 202010) << "the old pair is gone";
}

TEST_F(CloudSignIn, APasswordStoredAsOneSha256SignsInOnceAndIsThenKeptWithScrypt)
{
    const std::string phone = TestPhone(60);
    Json::Value account = m_script->createAccount(phone, "", "旧账号");
    const long long id = account.get("customer_id", 0).asInt64();
    ASSERT_NE(id, 0);
    // The whole document is read, two fields are changed and it is written back, so everything
    // else the cloud keeps about the account survives.
    Json::Value doc = Stored("account", std::to_string(id));
    ASSERT_TRUE(doc.isObject());
    // As earlier versions stored it: one SHA-256 of "salt:password".
    doc["salt"] = "0011223344556677";
    // The salt enters the hash as its text, not as the bytes its hex digits spell, followed by a
    // colon and the password.
    doc["password_hash"] = Sha256Hex("0011223344556677:old-pass1");
    ASSERT_TRUE(m_script->put("account", std::to_string(id), doc));

    // A wrong password comes first, while the old hash is still stored, to show that the old form
    // is really compared and not just accepted and converted.
    EXPECT_EQ(SignIn(phone, "old-pass2").error(), 202012);
    ASSERT_EQ(SignIn(phone, "old-pass1").result(), 0);
    const Json::Value upgraded = Stored("account", std::to_string(id));
    // rfind with position 0 can match only at the start of the string, so a result of 0 means
    // "begins with scrypt$". A prefix found further on does not count.
    EXPECT_EQ(upgraded.get("password_hash", "").asString().rfind("scrypt$", 0), 0u)
        << upgraded.get("password_hash", "").asString();
    EXPECT_NE(upgraded.get("password_hash", "").asString().find("$14$8$1$"), std::string::npos) << "the cost";
    // The separate salt field must go with the old hash; left behind, it would describe a hash
    // that is no longer stored.
    EXPECT_FALSE(upgraded.isMember("salt"));
    EXPECT_EQ(SignIn(phone, "old-pass1").result(), 0) << "the upgraded hash signs in";
    EXPECT_EQ(SignIn(phone, "old-pass2").error(), 202012);
}

TEST_F(CloudSignIn, BodiesOfTheWrongShapeAreRefusedNotThrownOn)
{
    // Each body is valid JSON with a member of the wrong type: an object, an array or a number
    // where text belongs. The expected errors are ordinary ones, for example 201077, which regist
    // also gives for a wrong code.
    struct Case {
        const char* op;
        const char* body;
        int error;
    } cases[] = {
        {"signin", R"({"user": {"a": 1}, "password": [1]})", 202011},
        {"regist", R"({"phone": 13900000000, "code": {"x": 1}})", 201077},
        {"authCode", R"({"phone": ["13900000000"]})", 201005},
        {"signinWithDatas", R"({"keep_token": true, "access_token": 7, "refresh_token": {}})", 202010},
        {"refreshToken", R"({"refresh_token": [null]})", 202010},
        {"userInfo", R"({"token": {"t": 1}})", 202010},
    };
    for (const Case& c : cases) {
        Json::Value body;
        // Parsing has to succeed here, or the row would test broken syntax instead of a wrong
        // type.
        ASSERT_TRUE(localcloud::ParseJsonText(c.body, body)) << c.op;
        const Answer a = Account(c.op, body);
        // A refusal travels inside a normal 200 answer, so an exception that ended in an HTTP
        // error status would show up here.
        EXPECT_EQ(a.status, 200) << c.op;
        EXPECT_EQ(a.error(), c.error) << c.op;
    }
}

// From another host (a network namespace of the test's own, over the TLS
// listener) an address has its share of code requests and password tries,
// whichever numbers and accounts it names; the cloud's own machine keeps
// its share by subject only.
TEST(CloudSignInFromTheNetwork, AnAddressGetsItsShareOfCodeRequestsAndPasswordTries)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "network namespaces need root";
    km::test::TempHome home;
    km::test::NetLab::Options options;
    // One letter for each host: the cloud runs in "c", the calling machine is "m". ns() and
    // address() take the same letters.
    options.hosts = "cm";
    options.prefix = "kq";
    options.subnet = 217;
    km::test::NetLab lab(options);
    std::string why;
    ASSERT_TRUE(lab.setUp(&why)) << why;
    std::unique_ptr<LocalCloudServer> server;
    std::unique_ptr<LocalCloudScript> script;
    localcloud::CloudTarget target;
    {
        // On Linux a socket belongs to the network namespace of the thread that creates it, so the
        // server has to be started while this guard is alive. The braces end its life before the
        // calls below choose their own side.
        km::test::InNamespace in(lab.ns('c'));
        ASSERT_TRUE(in.ok());
        localcloud::CloudListenOptions listen;
        // Port 0 lets the system choose a free port; the real one is read back from the listener's
        // URL.
        listen.listen = {lab.address('c') + ":0"};
        server = std::make_unique<LocalCloudServer>(std::string(), listen);
        ASSERT_TRUE(server->start(&why)) << why;
        ASSERT_EQ(server->listeners().size(), 2u);
        const std::string url = server->listeners()[1];
        target.remote = true;
        target.tls = true;
        target.host = lab.address('c');
        target.port = std::stoi(url.substr(url.rfind(':') + 1));
        target.fingerprint = server->fingerprint();
        script = std::make_unique<LocalCloudScript>();
        ASSERT_NE(script->createAccount(TestPhone(70), "right-pw1", "甲").get("customer_id", 0).asInt64(), 0);
    }
    // Sends from the other machine's side with a new TLS session for each call, checked against
    // the target set up above. The answer is unwrapped the same way as in Account, so the results
    // can be compared directly.
    auto remote = [&](const std::string& op, const Json::Value& body) {
        km::test::InNamespace in(lab.ns('m'));
        Answer a;
        try {
            Poco::Net::HTTPSClientSession tls(target.host, static_cast<Poco::UInt16>(target.port),
                                              localcloud::ClientContext(target));
            Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, "/account/" + op,
                                           Poco::Net::HTTPMessage::HTTP_1_1);
            const std::string text = localcloud::ToJsonText(body);
            request.setContentType("application/json");
            // The length is that of the serialized text in bytes, and it must be set before
            // sendRequest writes the headers.
            request.setContentLength(static_cast<std::streamsize>(text.size()));
            tls.sendRequest(request) << text;
            Poco::Net::HTTPResponse response;
            std::string answer;
            Poco::StreamCopier::copyToString(tls.receiveResponse(response), answer);
            a.status = response.getStatus();
            Json::Value reply;
            localcloud::ParseJsonText(answer, reply);
            a.r = reply.isMember("response") ? reply["response"] : reply;
        } catch (const std::exception& e) {
            ADD_FAILURE() << op << ": " << e.what();
        }
        return a;
    };
    // The same operations from the cloud's own namespace, through Account. Comparing the two shows
    // whether the address or the subject is held up.
    auto local = [&](const std::string& op, const Json::Value& body) {
        km::test::InNamespace in(lab.ns('c'));
        return Account(op, body);
    };
    auto codeFor = [](const std::string& phone) {
        Json::Value body;
        body["phone"] = phone;
        return body;
    };
    auto password = [](const std::string& user, const std::string& secret) {
        Json::Value body;
        body["user"] = user;
        body["password"] = secret;
        return body;
    };

    // Five different numbers with one request each, so no number comes near its own limit of five.
    // Only the count of the address can cause the refusal that follows.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(remote("authCode", codeFor(TestPhone(80 + i))).result(), 0) << i;
    EXPECT_EQ(remote("authCode", codeFor(TestPhone(90))).error(), 201076) << "a sixth number from that address";
    EXPECT_EQ(local("authCode", codeFor(TestPhone(90))).result(), 0) << "the number itself is not held up";

    // These accounts don't exist, hence 202011 and not the 202012 of a wrong password. Each is
    // tried once, so it is again the address that collects the five failures.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(remote("signin", password(TestPhone(100 + i), "guess")).error(), 202011) << i;
    EXPECT_EQ(remote("signin", password(TestPhone(70), "right-pw1")).error(), 202013)
        << "the address waits, even with the right password";
    EXPECT_EQ(local("signin", password(TestPhone(70), "right-pw1")).result(), 0) << "the account is not held up";
    {
        // The script is dropped before the server it talks to stops, and both inside the namespace
        // where they were made.
        km::test::InNamespace in(lab.ns('c'));
        script.reset();
        server->stop();
    }
}

// The limiter on its own, with a clock the test moves.
TEST(AttemptLimit, FreeTriesThenDoublingWaitsUpToTheCapAndASuccessOrQuietForgets)
{
    km::test::FakeClock clock(0);
    // The steps below show what the numbers do: the third failure starts a wait of 1000 ms, each
    // further one doubles it up to 5000, and 60000 ms without a failure clears the count.
    AttemptLimit limit({3, 1000, 5000, 60000}, [&] { return static_cast<long long>(clock.now()); });
    // All rows work on one limiter, so each starts from the count and time the row before left.
    // Inserting or moving a row changes what the later ones must expect.
    struct Step {
        const char* what;
        long long advanceMs;
        int failures; // counted before the check
        bool succeed;
        long long waitMs;
    } steps[] = {
        {"fresh key", 0, 0, false, 0},
        {"two failures are free", 0, 2, false, 0},
        {"the third starts the wait", 0, 1, false, 1000},
        {"part of the wait is gone", 400, 0, false, 600},
        {"the fourth doubles it", 600, 1, false, 2000},
        {"the fifth doubles again", 2000, 1, false, 4000},
        {"the sixth is capped", 4000, 1, false, 5000},
        {"the seventh stays at the cap", 5000, 1, false, 5000},
        {"a success forgets", 5000, 0, true, 0},
        {"counting starts again", 0, 3, false, 1000},
        {"an hour of quiet forgets", 60000, 0, false, 0},
        {"and the next failure is the first", 0, 1, false, 0},
    };
    // The clock moves first, then the failures are counted, then the success, and the wait is read
    // last. For the doubling rows that gives 1000, 2000, 4000, and then 5000 because 8000 is over
    // the cap.
    for (const Step& s : steps) {
        clock.advance(static_cast<uint64_t>(s.advanceMs));
        for (int i = 0; i < s.failures; ++i)
            limit.failed("k");
        if (s.succeed)
            limit.succeeded("k");
        EXPECT_EQ(limit.waitMs("k"), s.waitMs) << s.what;
        EXPECT_EQ(limit.allowed("other"), true) << s.what << ": keys are counted apart";
    }
}

// Taking checks and counts in one step; a refused take counts nothing, and a
// refund takes one count back. Two keys are taken together or not at all.
TEST(AttemptLimit, TakesCountAtOnceAndTwoKeysAreTakenTogetherOrNotAtAll)
{
    km::test::FakeClock clock(0);
    // Two attempts fill the allowance: the first leaves no wait, the second starts one of 1000 ms.
    // The clock is never moved in this test, so the waits stay exact.
    AttemptLimit limit({2, 1000, 8000, 60000}, [&] { return static_cast<long long>(clock.now()); });
    struct Step {
        const char* what;
        const char* op; // "take", "refund", "both"
        const char* subject;
        const char* address;
        bool taken;
        long long subjectWait;
        long long addressWait;
    } steps[] = {
        {"first take", "take", "s", "", true, 0, 0},
        {"second take starts the wait", "take", "s", "", true, 1000, 0},
        {"a take while waiting is refused", "take", "s", "", false, 1000, 0},
        {"a refund takes one back", "refund", "s", "", true, 0, 0},
        {"both free", "both", "s", "a", true, 1000, 0},
        {"the subject waits: the address is not counted", "both", "s", "a", false, 1000, 0},
        {"another subject from the address", "both", "t", "a", true, 0, 1000},
        {"the address waits: the new subject is not counted", "both", "u", "a", false, 0, 1000},
    };
    // Traced for "a": the take together with "s" counts 1, the refused one adds nothing, and the
    // one with "t" makes 2 and starts the wait of 1000. Had the refused take been counted, "a"
    // would already be waiting in that row.
    for (const Step& st : steps) {
        const std::string op = st.op;
        // Stays true for a refund, which reports no outcome of its own here; the table expects
        // true in that row.
        bool taken = true;
        if (op == "take")
            taken = limit.take(st.subject);
        else if (op == "refund")
            limit.refund(st.subject);
        else
            taken = localcloud::TakeBoth(limit, st.subject, st.address);
        EXPECT_EQ(taken, st.taken) << st.what;
        EXPECT_EQ(limit.waitMs(st.subject), st.subjectWait) << st.what;
        EXPECT_EQ(limit.waitMs("a"), st.addressWait) << st.what;
    }
    EXPECT_EQ(limit.waitMs("u"), 0) << "nothing was counted for u";
    // A wait of 0 alone would also fit one counted attempt. Taking once more settles it: if the
    // refused take had been counted, this would be the second and the wait would be 1000.
    EXPECT_TRUE(limit.take("u"));
    EXPECT_EQ(limit.waitMs("u"), 0) << "u's first attempt";
}

TEST(AttemptLimit, ASweepOfKeysKeepsTheTableBoundedAndTheQuietestKeepsItsCount)
{
    km::test::FakeClock clock(0);
    // With an allowance of one, a single failure starts a wait, so a wait above 0 tells that a
    // key's failure is remembered. The last argument limits the table to three keys.
    AttemptLimit limit({1, 1000, 1000, 60000}, [&] { return static_cast<long long>(clock.now()); }, 3);
    limit.failed("old");
    clock.advance(10);
    limit.failed("a");
    limit.failed("b");
    clock.advance(10);
    limit.failed("c"); // the table is full: the quietest ("old") leaves it, its count kept
    EXPECT_LE(limit.keys(), 3u);
    // Only 20 of the 1000 ms have passed since "old" failed, so its wait can't have run out. A
    // wait of 0 would mean that its count was lost when it left the table.
    EXPECT_GT(limit.waitMs("old"), 0);
    EXPECT_GT(limit.waitMs("a"), 0);
    EXPECT_GT(limit.waitMs("c"), 0);
}

} // namespace
