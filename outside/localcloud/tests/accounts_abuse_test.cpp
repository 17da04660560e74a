// What a stranger may cost the cloud's accounts and who a stranger may keep
// out: the real localcloud program behind its TLS listener in one network
// namespace; a guesser, a flooder and the owner each in a namespace (and at
// an address) of their own.

#include "cloudlab.h"

#include "wire/cloudhttp.h"
#include "wire/jsonread.h"
#include "wire/cloudtls.h"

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
#include <Poco/Net/X509Certificate.h>
#include <Poco/StreamCopier.h>

#include <sqlite3.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using km::test::InNamespace;

// Adds the two answer shapes of the cloud's services to the plain HTTP answer of the lab.
struct Reply : km::test::LabAnswer {
    // The account service's answer R (nested or at the top), or the meeting service's.
    const Json::Value& r() const { return body.isMember("response") ? body["response"] : body; }
    // A missing code reads as -1, so an empty or foreign body never looks like a success, whose
    // result code is 0.
    int error() const { return localcloud::jsonread::Int32(r(), "errorCode", -1); }
    bool ok() const { return status == 200 && localcloud::jsonread::Int32(r(), "resultCode", -1) == 0; }
};

// The cloud "c"; callers "g" (a guesser), "f" (a flooder), "o" (the owner),
// "h" and "p" (users that hash over and over).
class Lab {
public:
    // One cloud serves the whole suite and is started at the first call. What a test stores or
    // uses up stays for the next one, so tests take phone numbers of their own and compare row
    // counts before and after.
    static Lab& get()
    {
        static Lab lab;
        return lab;
    }
    // False when a step of the set-up failed; why() then gives the lab's reason.
    bool ready() const { return m_ready; }
    const std::string& why() const { return m_lab.why(); }

    // The letter picks the namespace the request leaves from, and with it the address the cloud
    // sees. An empty token sends no Authorization header, as a caller who is not signed in would.
    Reply post(char from, const std::string& path, const Json::Value& body, const std::string& token = {})
    {
        std::vector<std::pair<std::string, std::string>> headers;
        if (!token.empty())
            headers.emplace_back("Authorization", "Bearer " + token);
        const std::string text = localcloud::ToJsonText(body);
        Reply a;
        // LabRequest returns the base type, so only that part of the Reply is assigned; r(),
        // error() and ok() then read it.
        static_cast<km::test::LabAnswer&>(a) =
            km::test::LabRequest(m_lab, m_lab.net().ns(from), "POST", path, &text, headers, 20);
        return a;
    }

    // Scripting over the cloud's own loopback, from inside its namespace.
    Json::Value script(const std::string& op, const Json::Value& body) { return m_lab.script(op, body); }

    // An account made by script (as an operator would).
    void account(const std::string& phone, const std::string& password)
    {
        Json::Value a;
        a["phone"] = phone;
        a["password"] = password;
        // Needs a phone of at least 7 characters, since substr throws beyond the end. The script's
        // answer is not looked at: an account that was not made shows when its sign-in fails.
        a["nickname"] = "u" + phone.substr(7);
        script("account", a);
    }

    // Returns the answer unchecked, because some tests want the refusal.
    Reply signIn(char from, const std::string& phone, const std::string& password)
    {
        Json::Value body;
        body["user"] = phone;
        body["password"] = password;
        return post(from, "/account/signin", body);
    }

    // Documents of each kind in the cloud's store and their bytes, read from
    // its database file beside the running program.
    struct Rows {
        long long count = 0;
        long long bytes = 0;
    };
    // A kind without documents is missing from the map, and the callers' operator[] then gives a
    // count and size of 0. A database that cannot be opened gives an empty map.
    std::map<std::string, Rows> rows()
    {
        std::map<std::string, Rows> out;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(databasePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            // SQLite may hand out a connection even when the open fails, so it is closed here as
            // well.
            sqlite3_close(db);
            return out;
        }
        // The running program may hold a lock on the database; the query then waits up to 5
        // seconds instead of failing at once.
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT kind, COUNT(*), SUM(LENGTH(body)) FROM docs GROUP BY kind", -1, &s,
                               nullptr) == SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW)
                out[reinterpret_cast<const char*>(sqlite3_column_text(s, 0))] = {sqlite3_column_int64(s, 1),
                                                                                sqlite3_column_int64(s, 2)};
        // The statement goes before the connection, as sqlite3_close refuses to close while a
        // statement is still open.
        sqlite3_finalize(s);
        sqlite3_close(db);
        return out;
    }

private:
    std::string databasePath() const { return m_folder + "/localcloud.db"; }

    Lab()
    {
        // Each step needs the one before it, and a failure leaves m_ready false without throwing.
        if (!m_lab.setUpNetwork())
            return;
        const std::string parent = m_lab.makeFolder("km-abuse");
        if (parent.empty())
            return;
        m_folder = parent + "/cloud";
        ::mkdir(m_folder.c_str(), 0700);
        if (!m_lab.startCloud(m_folder))
            return;
        Poco::Net::initializeSSL();
        m_ready = true;
    }

    // The letters of the first string are the namespaces that post can name, with c for the cloud
    // itself. A new caller needs its letter here.
    km::test::CloudLab m_lab{"cgfohp", "kb", 223};
    bool m_ready = false;
    std::string m_folder;
};

class AccountAbuse : public km::test::CloudLabTest<Lab> {
protected:
    static std::string phone() { return CloudLabTest::phone("1360"); }
};

// --- lockouts ----------------------------------------------------------------

TEST_F(AccountAbuse, TheOwnersRightPasswordOpensAfterAGuessersTriesAndTheGuesserIsHeldBack)
{
    const std::string victim = phone();
    // The account exists before the guesses, so they are tried against a real password.
    lab().account(victim, "owner-pw1");
    // The guesser is held back: of a dozen quick tries some are not made
    // (each further one waits twice as long as the one before)...
    int heldBack = 0;
    // Counts the answers with error 202013, by which these tests know a try that was held back
    // from a password that was merely wrong.
    for (int i = 0; i < 12; ++i)
        heldBack += lab().signIn('g', victim, "guess-" + std::to_string(i)).error() == 202013 ? 1 : 0;
    // No exact number is asked for, since the waits run on real time and the count depends on how
    // fast the requests go.
    EXPECT_GT(heldBack, 0);
    // ...and the owner, from an address that never failed, is not.
    const Reply owner = lab().signIn('o', victim, "owner-pw1");
    EXPECT_TRUE(owner.ok()) << owner.raw;
}

TEST_F(AccountAbuse, AnAttendeeWithAMeetingsPasswordEntersAfterAGuessersTries)
{
    const std::string host = phone();
    const std::string attendee = phone();
    lab().account(host, "host-pw1");
    lab().account(attendee, "attendee-pw1");
    // Host and attendee both sign in from o, an address that makes no wrong guess in this test.
    const Reply hostIn = lab().signIn('o', host, "host-pw1");
    const Reply attendeeIn = lab().signIn('o', attendee, "attendee-pw1");
    ASSERT_TRUE(hostIn.ok() && attendeeIn.ok()) << hostIn.raw << attendeeIn.raw;
    // Derived from the host's phone so that each host gets a meeting number of its own: 1360
    // followed by 1234567 gives 831234567.
    const std::string number = "83" + host.substr(4);
    Json::Value start;
    start["meeting_id"] = number;
    // The host's call sends 1 and sets the password; the calls of those who want to enter send 0
    // below.
    start["join_type"] = 1;
    start["meeting_password"] = "room-pw";
    const Reply started = lab().post('o', "/meeting/getMeetingInfo", start, hostIn.r()["accessToken"].asString());
    ASSERT_EQ(started.body.get("code", -1).asInt(), 0) << started.raw;

    // The guesser signs in as a guest of its own and guesses the password.
    const Reply guest = lab().post('g', "/account/anonymous", Json::Value(Json::objectValue));
    ASSERT_TRUE(guest.ok()) << guest.raw;
    Json::Value lookup;
    lookup["meeting_id"] = number;
    lookup["join_type"] = 0;
    for (int i = 0; i < 8; ++i) {
        lookup["meeting_password"] = "guess-" + std::to_string(i);
        // The answers are not checked here; the tries only use up what the guesser's address is
        // allowed.
        lab().post('g', "/meeting/getMeetingInfo", lookup, guest.r()["accessToken"].asString());
    }
    lookup["meeting_password"] = "room-pw";
    const Reply entered = lab().post('o', "/meeting/getMeetingInfo", lookup, attendeeIn.r()["accessToken"].asString());
    EXPECT_EQ(entered.body.get("code", -1).asInt(), 0) << entered.raw;
    // The guesser now sends the right password and is still refused, which shows that its address
    // is held back and that the answer does not give the password away.
    const Reply guessed = lab().post('g', "/meeting/getMeetingInfo", lookup, guest.r()["accessToken"].asString());
    EXPECT_EQ(guessed.body.get("code", -1).asInt(), 100032) << guessed.raw;
}

TEST_F(AccountAbuse, TheOwnerGetsAndUsesAnSmsCodeAfterAStrangersRequestsAndGuesses)
{
    const std::string victim = phone();
    lab().account(victim, "owner-pw1");
    Json::Value ask;
    ask["phone"] = victim;
    int sent = 0;
    // The stranger asks first, so the owner's request below comes when the rationing for this
    // phone has already set in.
    for (int i = 0; i < 6; ++i)
        sent += lab().post('g', "/account/authCode", ask).ok() ? 1 : 0;
    EXPECT_LT(sent, 6) << "the stranger's requests are rationed";
    // The owner still gets a code...
    const Reply asked = lab().post('o', "/account/authCode", ask);
    ASSERT_TRUE(asked.ok()) << asked.raw;
    Json::Value q;
    q["phone"] = victim;
    // No message reaches a phone in the lab; the script interface hands over the code that was
    // sent.
    const std::string code = lab().script("sms", q)["sms"].asString();
    ASSERT_EQ(code.size(), 6u);
    // ...which the stranger's wrong guesses do not spend.
    Json::Value guess;
    guess["phone"] = victim;
    // Picks a guess that is wrong whatever the code is: 000000, or 000001 when the code happens to
    // be 000000.
    guess["code"] = code == "000000" ? "000001" : "000000";
    for (int i = 0; i < 6; ++i)
        lab().post('g', "/account/regist", guess);
    Json::Value right;
    right["phone"] = victim;
    right["code"] = code;
    // Comes before the owner's use of the code, so a refusal here cannot be due to a code already
    // spent.
    EXPECT_FALSE(lab().post('g', "/account/regist", right).ok()) << "the guesser is refused even the right code";
    const Reply in = lab().post('o', "/account/regist", right);
    EXPECT_TRUE(in.ok()) << in.raw;
}

// --- password hashes ----------------------------------------------------------

TEST_F(AccountAbuse, EveryPasswordHashCountsForItsAccountAndAddressRightOrWrong)
{
    // Right passwords from one address over and over: each is a hash, and a
    // success does not start the count again.
    struct Row {
        const char* what;
        bool change; // modPasswd with the right old password, else a sign-in
        char from;
    };
    // Each row has a caller of its own, so the hashes of the sign-ins do not count against the
    // address that changes passwords.
    const Row rows[] = {{"sign-in", false, 'h'}, {"password change", true, 'p'}};
    // Well above the 25 successes allowed below, so a cloud that did not count right passwords
    // would fail the test.
    constexpr int kTries = 40;
    for (const Row& r : rows) {
        const std::string user = phone();
        lab().account(user, "secret-0");
        // This sign-in is a hash too but is not in the count below, which starts with the loop.
        const Reply in = lab().signIn(r.from, user, "secret-0");
        ASSERT_TRUE(in.ok()) << in.raw;
        const std::string token = in.r()["accessToken"].asString();
        int hashed = 0;
        int refused = 0;
        for (int i = 0; i < kTries; ++i) {
            Reply a;
            if (r.change) {
                Json::Value body;
                // The count of successes names the current password: after 3 changes it is
                // secret-3 and the next try goes to secret-4. A refused change leaves the count,
                // so the old password sent next is still the right one.
                body["old"] = "secret-" + std::to_string(hashed);
                body["new"] = "secret-" + std::to_string(hashed + 1);
                a = lab().post(r.from, "/account/modPasswd", body, token);
            } else {
                a = lab().signIn(r.from, user, "secret-0");
            }
            hashed += a.ok() ? 1 : 0;
            refused += a.error() == 202013 ? 1 : 0;
        }
        EXPECT_LE(hashed, 25) << r.what;
        // Rules out a third kind of answer, such as a wrong password or a failed request, which
        // would keep the number of hashes low for another reason.
        EXPECT_EQ(hashed + refused, kTries) << r.what << ": every try answered one way or the other";
    }
}

// --- public rows -------------------------------------------------------------

TEST_F(AccountAbuse, AFloodOfEachPublicRowLeavesTheStoreSmall)
{
    struct Row {
        const char* path;
        const char* kind; // what the row stores
        Json::Value body;
    };
    Json::Value link;
    link["long_url"] = "https://example.invalid/?x=" + std::string(1900, 'a');
    Json::Value huge;
    // Far longer than a usual link, so the row tests the bytes stored and not only the number of
    // documents.
    huge["long_url"] = "https://example.invalid/?x=" + std::string(60 << 10, 'b');
    const Row rows[] = {
        {"/account/shortSigninUrl", "shorturl", link},
        {"/account/shortSigninUrl", "shorturl", huge},
        {"/account/anonymous", "account", Json::Value(Json::objectValue)},
        {"/account/qrCreate", "qr", Json::Value(Json::objectValue)},
    };
    constexpr int kFlood = 150;
    for (const Row& r : rows) {
        // The store is shared with the other tests and rows, so only the growth during this flood
        // is judged.
        const auto before = lab().rows()[r.kind];
        int answered = 0;
        // Looks at the HTTP status and not at ok(), because a refusal sent in the body is an
        // answer too.
        for (int i = 0; i < kFlood; ++i)
            answered += lab().post('f', r.path, r.body).status == 200 ? 1 : 0;
        // Without this the limits below would also hold for a cloud that was down.
        ASSERT_GT(answered, 0) << r.path << ": the cloud answered nothing";
        const auto after = lab().rows()[r.kind];
        // An address makes a few dozen at most, whatever it sends.
        EXPECT_LE(after.count - before.count, 40) << r.path << " made " << after.count - before.count << " " << r.kind;
        // The bound is 163840 bytes. Three stored links of 60 KiB would already make 184320, so
        // this fails even where the count of 40 is kept.
        EXPECT_LE(after.bytes - before.bytes, 40LL * 4096) << r.path << " stored " << after.bytes - before.bytes << " bytes";
    }
}

TEST_F(AccountAbuse, StoredShortSigninLinksAndQrCodesCarryTheirEnd)
{
    Json::Value link;
    link["long_url"] = "https://example.invalid/?n=1";
    const Reply shortened = lab().post('o', "/account/shortSigninUrl", link);
    ASSERT_TRUE(shortened.ok()) << shortened.raw;
    const std::string url = shortened.body["data"].asString();
    // The stored document is found by the last part of the short link, after its final slash.
    const std::string code = url.substr(url.rfind('/') + 1);
    const Reply qr = lab().post('o', "/account/qrCreate", Json::Value(Json::objectValue));
    ASSERT_TRUE(qr.ok()) << qr.raw;
    // Taken after both documents were made and cut to whole seconds, so an end set 31 days from
    // their making still lies within the upper bound.
    const long long nowMs = static_cast<long long>(std::time(nullptr)) * 1000;
    for (const auto& [kind, id] : {std::pair<std::string, std::string>{"shorturl", code}, {"qr", qr.body["qr_id"].asString()}}) {
        Json::Value q;
        q["kind"] = kind;
        q["id"] = id;
        Json::Value reply;
        {
            // The stored document as the script reads it.
            const Json::Value got = lab().script("get", q);
            // Takes the document from the body member when the answer has one, else the answer
            // itself.
            reply = got.isMember("body") ? got["body"] : got;
        }
        ASSERT_TRUE(reply.isObject()) << kind << ": " << localcloud::ToJsonText(reply);
        // A document without an end reads as 0 and fails the first check below.
        const long long expires = reply.get("expires", 0).asInt64();
        EXPECT_GT(expires, nowMs) << kind;
        // 31 days are 2678400000 ms, more than a 32-bit int holds, hence the LL.
        EXPECT_LE(expires, nowMs + 31LL * 24 * 3600 * 1000) << kind;
    }
}

// --- sessions ----------------------------------------------------------------

TEST_F(AccountAbuse, LogoutAndPasswordChangesEndTheSessionsTheyShould)
{
    // Session A carries out the operation; session B, of the same user, shows what happens to the
    // others.
    struct Row {
        const char* what;
        const char* op;   // done with session A
        bool aGoesOn;     // session A itself after it
    };
    const Row rows[] = {
        {"logout", "logout", false},
        {"password change", "modPasswd", true},
        {"password reset by code", "resetPasswd", false},
        {"password change by code, signed in", "modPasswdByCode", true},
    };
    for (const Row& r : rows) {
        // A new user for each row, so a password changed or a code asked for in one row does not
        // touch the next.
        const std::string user = phone();
        lab().account(user, "first-pw1");
        // Two sign-ins of the same user from the same address, so the sessions differ in nothing
        // but their tokens.
        const Reply a = lab().signIn('o', user, "first-pw1");
        const Reply b = lab().signIn('o', user, "first-pw1");
        ASSERT_TRUE(a.ok() && b.ok()) << a.raw << b.raw;
        const std::string tokenA = a.r()["accessToken"].asString();
        Json::Value body(Json::objectValue);
        if (std::string(r.op) == "modPasswd") {
            body["old"] = "first-pw1";
            body["new"] = "second-pw2";
        } else if (std::string(r.op) != "logout") {
            Json::Value ask;
            ask["phone"] = user;
            // The code has to be asked for before the script can read it, and a refusal here would
            // make the rest of the row meaningless.
            ASSERT_TRUE(lab().post('o', "/account/authCode", ask).ok());
            Json::Value q;
            q["phone"] = user;
            body["phone"] = user;
            body["code"] = lab().script("sms", q)["sms"].asString();
            body["password"] = "second-pw2";
            if (std::string(r.op) == "modPasswdByCode")
                body["token"] = tokenA; // as the signed-in client sends it
        }
        // A's token goes with each operation, the reset by code too, and that one is still
        // expected to end A.
        const Reply done = lab().post('o', "/account/" + std::string(r.op), body, tokenA);
        ASSERT_TRUE(done.ok()) << r.what << ": " << done.raw;

        auto works = [&](const std::string& token) {
            return lab().post('o', "/account/userInfo", Json::Value(Json::objectValue), token).ok();
        };
        // Sends no access token, so the refresh token is judged alone: a session whose access
        // token is refused would live on if it could still be refreshed.
        auto refreshes = [&](const Reply& session) {
            Json::Value q;
            q["refresh_token"] = session.r()["refreshToken"].asString();
            return lab().post('o', "/account/refreshToken", q).ok();
        };
        const bool logout = std::string(r.op) == "logout";
        // B: ended by a change or reset of the password, kept by A's logout.
        EXPECT_EQ(works(b.r()["accessToken"].asString()), logout) << r.what << ": session B";
        // Both access tokens are tried before any refresh, so nothing a refresh does to a session
        // can change these answers.
        EXPECT_EQ(works(tokenA), r.aGoesOn) << r.what << ": session A";
        EXPECT_EQ(refreshes(a), r.aGoesOn) << r.what << ": A's refresh token";
        EXPECT_EQ(refreshes(b), logout) << r.what << ": B's refresh token";
    }
}

} // namespace
