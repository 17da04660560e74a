// The local cloud on its own: discovery, persistence across a restart,
// scripted answers and the request log.

#include "cloudlogin.h"
#include "wire/jsonread.h"
#include "wire/cloudhttp.h"
#include "wire/cloudlocator.h"
#include "localcloud/localcloudscript.h"
#include "localcloud/localcloudserver.h"
#include "testsupport/childprocess.h"
#include "testsupport/scopedenv.h"
#include "testsupport/temphome.h"

#include "testsupport/fakeclock.h"

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include <filesystem>
#include <fstream>

#include <signal.h>
#include <sys/stat.h>

using localcloud::LocalCloudScript;
using localcloud::LocalCloudServer;

namespace {

int post(const std::string& path, const Json::Value& body, Json::Value& reply)
{
    return localcloud::PostJson(path, body, reply, 10000);
}

} // namespace

TEST(LocalCloud, ServerWritesItsPortAndAnswersHealth)
{
    km::test::TempHome home;
    LocalCloudServer server;
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    EXPECT_EQ(localcloud::FindRunning(), server.port());
    std::ifstream in(localcloud::DefaultDataFolder() + "/localcloud.port");
    int port = 0;
    in >> port;
    EXPECT_EQ(port, server.port());

    // A second server for the same folder refuses to start.
    LocalCloudServer second;
    EXPECT_FALSE(second.start(&error));
    EXPECT_NE(error.find("another"), std::string::npos) << error;
}

TEST(LocalCloud, StateSurvivesARestart)
{
    km::test::TempHome home;
    long long customer = 0;
    {
        LocalCloudServer server;
        ASSERT_TRUE(server.start());
        LocalCloudScript script;
        customer = script.createAccount("13800000001", "secret1", "甲").get("customer_id", 0).asInt64();
        ASSERT_GT(customer, 0);
    }
    LocalCloudServer server;
    ASSERT_TRUE(server.start());
    Json::Value body;
    body["user"] = "13800000001";
    body["password"] = "secret1";
    Json::Value reply;
    ASSERT_EQ(post("/account/signin", body, reply), 200);
    EXPECT_EQ(reply["response"]["resultCode"].asInt(), 0);
    EXPECT_EQ(reply["response"]["customerId"].asString(), std::to_string(customer));
    EXPECT_EQ(reply["response"]["nickName"].asString(), "甲");
}

TEST(LocalCloud, ScriptedCodesDelaysAndFailuresApplyOnlyToTheirRequests)
{
    km::test::TempHome home;
    LocalCloudServer server;
    ASSERT_TRUE(server.start());
    LocalCloudScript script;
    const CloudLogin login = SignInForReal("13800000002", "乙", "secret2");
    ASSERT_TRUE(login.ok());
    const long long customer = login.customer;

    ASSERT_TRUE(script.injectCode("/meeting/getUserInfo", 10200, 0, 2));
    Json::Value body;
    body["customer_id"] = static_cast<Json::Int64>(customer);
    Json::Value reply;
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(MeetingCall(login, "getUserInfo", body, reply), 200);
        EXPECT_EQ(reply["code"].asInt(), 10200);
    }
    ASSERT_EQ(MeetingCall(login, "getUserInfo", body, reply), 200);
    EXPECT_EQ(reply["code"].asInt(), 0);
    EXPECT_EQ(reply["data"]["nickname"].asString(), "乙");

    Json::Value fail;
    fail["path"] = "/meeting/getUserInfo";
    fail["fail"] = true;
    ASSERT_TRUE(script.inject(fail));
    EXPECT_EQ(MeetingCall(login, "getUserInfo", body, reply), 503);

    // Every request is logged with its body.
    const auto seen = script.requests("/meeting/getUserInfo");
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0]["body"]["customer_id"].asInt64(), customer);
    const long long last = script.lastSeq();
    EXPECT_TRUE(script.requests("/meeting/", last).empty());
}

TEST(LocalCloud, ScriptingNeedsTheFolderKeyAndTheLogHoldsNoSecrets)
{
    km::test::TempHome home;
    LocalCloudServer server;
    ASSERT_TRUE(server.start());
    LocalCloudScript script;
    script.createAccount("13800000005", "secret5", "丁");

    // Without the key of the data folder the scripting interface refuses.
    Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(server.port()));
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/_script/requests",
                                   Poco::Net::HTTPMessage::HTTP_1_1);
    session.sendRequest(request);
    Poco::Net::HTTPResponse response;
    std::istream& in = session.receiveResponse(response);
    std::string ignored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(response.getStatus(), Poco::Net::HTTPResponse::HTTP_FORBIDDEN);
    struct stat st {};
    ASSERT_EQ(::stat((server.dataFolder() + "/localcloud.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u) << "the key file is private";

    Json::Value body;
    body["user"] = "13800000005";
    body["password"] = "secret5";
    body["public"]["token"] = "t0k3n";
    body["extra"]["meeting_password"] = "mpw-5"; // appointments carry meeting passwords
    Json::Value reply;
    ASSERT_EQ(post("/account/signin", body, reply), 200);
    const auto seen = script.requests("/account/signin");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["body"]["user"].asString(), "13800000005");
    EXPECT_EQ(seen[0]["body"]["password"].asString(), "***");
    EXPECT_EQ(seen[0]["body"]["public"]["token"].asString(), "***");
    EXPECT_EQ(seen[0]["body"]["extra"]["meeting_password"].asString(), "***");
}

TEST(LocalCloud, SmsCodesAreReadableAndSingleUse)
{
    km::test::TempHome home;
    LocalCloudServer server;
    ASSERT_TRUE(server.start());
    LocalCloudScript script;
    Json::Value body;
    body["phone"] = "13900000003";
    Json::Value reply;
    ASSERT_EQ(post("/account/authCode", body, reply), 200);
    ASSERT_EQ(reply["response"]["resultCode"].asInt(), 0);
    const std::string code = script.smsCode("13900000003");
    ASSERT_EQ(code.size(), 6u);

    Json::Value login;
    login["phone"] = "13900000003";
    login["code"] = code == "000000" ? "111111" : "000000";
    ASSERT_EQ(post("/account/regist", login, reply), 200);
    EXPECT_EQ(reply["response"]["errorCode"].asInt(), 201077);
    login["code"] = code;
    ASSERT_EQ(post("/account/regist", login, reply), 200);
    EXPECT_EQ(reply["response"]["resultCode"].asInt(), 0);
    ASSERT_EQ(post("/account/regist", login, reply), 200);
    EXPECT_EQ(reply["response"]["errorCode"].asInt(), 201077) << "a used code is refused";

    body["phone"] = "2390000000";
    ASSERT_EQ(post("/account/authCode", body, reply), 200);
    EXPECT_EQ(reply["response"]["errorCode"].asInt(), 201005);
}

TEST(LocalCloud, ClientStartsTheProgramWhenNoneRuns)
{
    km::test::TempHome home;
    ASSERT_EQ(localcloud::FindRunning(), -1);
    const int port = localcloud::EnsureRunning();
    ASSERT_GT(port, 0);
    EXPECT_EQ(localcloud::FindRunning(), port);
    // A second call shares the running instance.
    EXPECT_EQ(localcloud::EnsureRunning(), port);
    // The program serves from its own process: it is not this one.
    Json::Value reply;
    ASSERT_EQ(localcloud::GetJson("/_health", reply), 200);
    EXPECT_NE(reply["pid"].asInt(), static_cast<int>(::getpid()));
    LocalCloudScript script;
    EXPECT_EQ(script.disconnect("", 0, "all", true), 0);
}

// A client left running after its home was removed (the home of a test,
// gone with it) makes neither the home nor a cloud there again: that cloud
// would serve nobody, and nobody would end it.
TEST(LocalCloud, AClientOfARemovedHomeStartsNoCloudThere)
{
    for (bool sharedFolder : {false, true}) {
        SCOPED_TRACE(sharedFolder ? "KM_LOCALCLOUD_DIR" : "the home's own folder");
        km::test::TempHome home;
        km::test::ScopedEnv env;
        const std::string removed = home.file("gone");
        ASSERT_EQ(::mkdir(removed.c_str(), 0700), 0);
        if (sharedFolder)
            env.set("KM_LOCALCLOUD_DIR", removed + "/cloud");
        else
            env.setHome(removed);
        ASSERT_GT(localcloud::EnsureRunning(), 0);
        int port = 0, pid = 0;
        {
            std::ifstream in(localcloud::DefaultDataFolder() + "/localcloud.port");
            in >> port >> pid;
        }
        ASSERT_GT(pid, 0);
        std::error_code ec;
        std::filesystem::remove_all(removed, ec);
        // The cloud ends with its folder.
        ASSERT_TRUE(km::test::waitUntil([&] { return ::kill(pid, 0) != 0; }, std::chrono::seconds(20)));
        std::string error;
        EXPECT_EQ(localcloud::EnsureRunning(&error), -1);
        EXPECT_NE(error.find("gone"), std::string::npos) << error;
        EXPECT_FALSE(std::filesystem::exists(removed)) << "the removed home was made again";
        localcloud::ForgetKnownPort();
    }
}

TEST(LocalCloud, ProcessesStartingAtOnceShareOneInstance)
{
    km::test::TempHome home;
    std::vector<std::unique_ptr<km::test::ChildProcess>> probes;
    for (int i = 0; i < 4; ++i)
        probes.push_back(std::make_unique<km::test::ChildProcess>(km::test::binDir() + "/localcloud_probe",
                                                                  std::vector<std::string>{}));
    std::set<std::string> answers;
    for (auto& p : probes) {
        std::string line;
        ASSERT_TRUE(p->readLine(line, 20000));
        answers.insert(line);
        EXPECT_EQ(p->wait(), 0);
    }
    ASSERT_EQ(answers.size(), 1u) << *answers.begin();
    EXPECT_EQ(*answers.begin(), "port " + std::to_string(localcloud::FindRunning()));
}

TEST(LocalCloud, MalformedRequestsAreRefusedAndTheServerGoesOn)
{
    km::test::TempHome home;
    LocalCloudServer server;
    ASSERT_TRUE(server.start());
    LocalCloudScript script;
    const CloudLogin login = SignInForReal("13800000009", "丙", "secret9");
    ASSERT_TRUE(login.ok());
    const long long customer = login.customer;
    const std::string self = std::to_string(customer);

    struct Case {
        const char* path;
        std::string body;
        int status;
    } cases[] = {
        {"/meeting/getUserInfo", "{not json", 400},
        {"/meeting/noSuchThing", "{}", 200}, // answered with code 10004
        {"/nothing/here", "{}", 404},
        {"/meeting/getUserInfo", R"({"customer_id":{"deep":[1,2]}})", 200},
        // a member of the wrong type reads as missing: refused with a code
        {"/meeting/modifyNickname", R"({"customer_id":)" + self + R"(,"nickname":["x"]})", 200},
        {"/account/signin", R"({"user":5,"password":null})", 200},
    };
    for (const auto& c : cases) {
        // Raw text, so that broken JSON reaches the server as sent.
        const int status = [&] {
            std::string text = c.body;
            Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(server.port()));
            Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, c.path, Poco::Net::HTTPMessage::HTTP_1_1);
            request.set("Authorization", "Bearer " + login.token);
            request.setContentLength(static_cast<std::streamsize>(text.size()));
            session.sendRequest(request) << text;
            Poco::Net::HTTPResponse response;
            std::istream& in = session.receiveResponse(response);
            std::string answer((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            Json::Value parsed;
            EXPECT_TRUE(localcloud::ParseJsonText(answer, parsed)) << "every answer is JSON";
            return static_cast<int>(response.getStatus());
        }();
        EXPECT_EQ(status, c.status) << c.path << " " << c.body;
    }
    std::string bytes;
    EXPECT_EQ(localcloud::GetBytes("/files/..%2Flocalcloud.db", bytes), 400);
    // A name that holds no file is not found (an upgrade check reads that
    // answer); one stored for nobody is refused (the object walk's row).
    EXPECT_EQ(localcloud::GetBytes("/files/missing.bin", bytes), 404);
    Json::Value bad;
    bad["times"] = 1;
    EXPECT_FALSE(script.inject(bad)) << "an injection needs a path";

    // A malformed signalling message is dropped, one with a member of the
    // wrong type is refused as a bad request; the socket stays usable.
    std::mutex mutex;
    std::vector<std::string> got;
    localcloud::WsConnection ws([&](const std::string& t) {
        std::lock_guard<std::mutex> lock(mutex);
        got.push_back(t);
    }, [](bool) {});
    ASSERT_TRUE(ws.open("ws://127.0.0.1:" + std::to_string(server.port()) + "/signal", 5000));
    ASSERT_TRUE(ws.send("not json"));
    ASSERT_TRUE(ws.send(R"({"type":"join","body":"oops"})"));
    ASSERT_TRUE(ws.send(R"({"type":"join","body":{"global_meeting_id":["x"],"device_id":"d"}})"));
    ASSERT_TRUE(ws.send(R"({"type":"heartbeat","body":{"request_id":"hb"}})"));
    ASSERT_TRUE(km::test::waitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return got.size() >= 2;
    }, std::chrono::seconds(10)));
    Json::Value refused, pong;
    {
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_EQ(got.size(), 2u);
        for (const std::string& text : got) {
            Json::Value m;
            ASSERT_TRUE(localcloud::ParseJsonText(text, m));
            (localcloud::jsonread::ScalarText(m, "type") == "pong" ? pong : refused) = m;
        }
    }
    EXPECT_EQ(localcloud::jsonread::ScalarText(refused, "type"), "join_resp");
    EXPECT_EQ(localcloud::jsonread::ScalarText(localcloud::jsonread::Member(refused, "body"), "result_code"), "100001");
    EXPECT_EQ(pong["type"].asString(), "pong");
    EXPECT_EQ(pong["body"]["request_id"].asString(), "hb");

    // And the server still answers HTTP.
    Json::Value body;
    body["customer_id"] = static_cast<Json::Int64>(customer);
    Json::Value reply;
    ASSERT_EQ(MeetingCall(login, "getUserInfo", body, reply), 200);
    EXPECT_EQ(reply["data"]["nickname"].asString(), "丙");
}

// Calls reach a cloud already found healthy without another health check;
// a refused connection (the cloud gone, another one on a new port) leads to
// a fresh lookup.
TEST(LocalCloud, CallsNeedNoHealthCheckEachTime)
{
    km::test::TempHome home;
    auto checks = [] {
        Json::Value reply;
        EXPECT_EQ(localcloud::GetJson("/_health", reply), 200);
        return reply["checks"].asInt64();
    };
    auto first = std::make_unique<LocalCloudServer>();
    std::string error;
    ASSERT_TRUE(first->start(&error)) << error;
    const long long before = checks();
    Json::Value reply;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(post("/meeting/getSysConfiguration", Json::Value(Json::objectValue), reply), 200);
    EXPECT_EQ(checks(), before + 1) << "only the counting call itself";

    // The cloud goes and another starts on a new port: the next call finds it.
    first.reset();
    LocalCloudServer second;
    ASSERT_TRUE(second.start(&error)) << error;
    EXPECT_EQ(post("/meeting/getSysConfiguration", Json::Value(Json::objectValue), reply), 200);
    EXPECT_EQ(localcloud::KnownPort(), second.port());
}

TEST(LocalCloud, AttendListPagesFollowTheLatestStartTheClientSends)
{
    km::test::TempHome home;
    LocalCloudServer server;
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    const CloudLogin login = SignInForReal("13800000777", "约");
    ASSERT_TRUE(login.ok());
    const int64_t customer = login.customer;
    const int64_t t0 = 1924992000000LL; // 2031-01-01
    std::vector<int64_t> starts;
    for (int i = 0; i < 25; ++i) {
        Json::Value body, reply;
        body["customer_id"] = static_cast<Json::Int64>(customer);
        body["theme"] = "M" + std::to_string(i);
        // Added out of order: the pages follow the start times.
        const int64_t start = t0 + int64_t((i * 7) % 25) * 3600000;
        body["start_time"] = static_cast<Json::Int64>(start);
        body["end_time"] = static_cast<Json::Int64>(start + 1800000);
        body["meeting_id_type"] = 1;
        ASSERT_EQ(MeetingCall(login, "addAppointment", body, reply), 200);
        starts.push_back(start);
    }
    std::sort(starts.begin(), starts.end());
    struct Case {
        const char* what;
        int64_t cursor;
        int firstIndex; // of the sorted starts; -1: empty page
        int count;
        int64_t next;
    };
    const Case cases[] = {
        {"first page", 0, 0, 20, 20},
        {"after the twentieth start", starts[19], 20, 5, 0},
        {"after the third start", starts[2], 3, 20, starts[22]},
        {"after the last start", starts[24], -1, 0, 0},
        {"an index", 2, 2, 20, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json::Value query, reply;
        query["public"]["customer_id"] = static_cast<Json::Int64>(customer);
        query["cursor"] = static_cast<Json::Int64>(c.cursor);
        ASSERT_EQ(MeetingCall(login, "getAttendList", query, reply), 200);
        const Json::Value& data = reply.isMember("data") ? reply["data"] : reply;
        const Json::Value& entries = data["entries"];
        ASSERT_EQ(static_cast<int>(entries.size()), c.count);
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(entries[i]["start_time"].asInt64(), starts[c.firstIndex + i]) << i;
        EXPECT_EQ(data["next_cursor"].asInt64(), c.next);
    }
}

// The script drops the board sockets of one board user and leaves the
// others' alone: a dropped socket is lost (no close frame), a requested one
// closed.
TEST(LocalCloud, ScriptDropsTheBoardSocketsOfOneBoardUser)
{
    km::test::TempHome home;
    LocalCloudServer server;
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    LocalCloudScript script;
    ASSERT_TRUE(script.ok());

    struct Board {
        std::mutex mutex;
        std::vector<Json::Value> replies;
        int closed = 0; // 1 requested, 2 lost
        std::unique_ptr<localcloud::WsConnection> ws;
        size_t replyCount()
        {
            std::lock_guard<std::mutex> lock(mutex);
            return replies.size();
        }
        int closedHow()
        {
            std::lock_guard<std::mutex> lock(mutex);
            return closed;
        }
    };
    const std::string users[] = {"100001", "100001", "100002"};
    Board boards[3];
    for (int i = 0; i < 3; ++i) {
        Board& b = boards[i];
        const std::string token = "tok" + std::to_string(i);
        Json::Value session;
        session["user_id"] = users[i];
        ASSERT_TRUE(script.put("boardtoken", token, session));
        b.ws = std::make_unique<localcloud::WsConnection>(
            [&b](const std::string& text) {
                Json::Value v;
                std::lock_guard<std::mutex> lock(b.mutex);
                if (localcloud::ParseJsonText(text, v))
                    b.replies.push_back(v);
            },
            [&b](bool requested) {
                std::lock_guard<std::mutex> lock(b.mutex);
                b.closed = requested ? 1 : 2;
            });
        ASSERT_TRUE(b.ws->open("ws://127.0.0.1:" + std::to_string(server.port()) + "/v2/ws", 5000, &error)) << error;
        ASSERT_TRUE(b.ws->send(R"({"id":1,"data":{"CMDNO":"connect","Token":")" + token + R"("}})"));
        ASSERT_TRUE(km::test::waitUntil([&] { return b.replyCount() == 1; }));
        std::lock_guard<std::mutex> lock(b.mutex);
        EXPECT_EQ(b.replies[0]["data"]["Result"].asInt(), 0);
    }

    EXPECT_EQ(script.disconnectBoard("100001", false), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(km::test::waitUntil([&] { return boards[i].closedHow() == 2; })) << "socket " << i;
    // The other user's socket is untouched: it still answers.
    ASSERT_TRUE(boards[2].ws->send(R"({"id":2,"data":{"CMDNO":"ping"}})"));
    EXPECT_TRUE(km::test::waitUntil([&] { return boards[2].replyCount() == 2; }));
    EXPECT_EQ(boards[2].closedHow(), 0);
    // The hub forgets a dropped socket when its reader sees the end, which
    // may come after the client's side has seen it; a call only closes what
    // is still listed, so asking again counts what is left.
    EXPECT_TRUE(km::test::waitUntil([&] { return script.disconnectBoard("100001", true) == 0; }))
        << "nothing of that user is left";
    EXPECT_EQ(script.disconnectBoard("100002", true), 1);
    EXPECT_TRUE(km::test::waitUntil([&] { return boards[2].closedHow() == 1; }));
}

// Clients read the cloud's row where the client keeps its user data: beside
// the program only when that folder is the user's alone.
TEST(LocalCloud, TheSettingsFileIsWhereTheClientKeepsItsUserData)
{
    km::test::TempHome home;
    km::test::ScopedEnv env;
    env.set("XDG_CONFIG_HOME", home.path() + "/config");
    const std::string inConfig = home.path() + "/config/KoMeeting/user_data/sys_cfg.ini";
    struct Row {
        const char* name;
        mode_t mode;
        bool othersOwnIt;
        bool beside;
    } rows[] = {
        {"own", 0700, false, true},
        {"readable", 0755, false, true},
        {"group-writable", 0775, false, false},
        {"everyone's", 0777, false, false},
        {"another user's", 0755, true, false},
    };
    for (const Row& r : rows) {
        const std::string folder = home.path() + "/program-" + std::to_string(&r - rows);
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0) << folder;
        ASSERT_EQ(::chmod(folder.c_str(), r.mode), 0);
        if (r.othersOwnIt) {
            if (::geteuid() != 0)
                continue; // only root can give a folder away
            ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        }
        EXPECT_EQ(localcloud::CloudSettingsFileFor(folder), r.beside ? folder + "/user_data/sys_cfg.ini" : inConfig)
            << r.name;
    }
    env.set("KM_USER_DATA", home.path() + "/named");
    EXPECT_EQ(localcloud::CloudSettingsFile(), home.path() + "/named/user_data/sys_cfg.ini");
}

// The cloud's row as the client's settings write it (QSettings' INI form),
// and rows a hand may have spoiled.
TEST(LocalCloud, TheSettingsRowNamesTheCloudOrSaysWhyNot)
{
    km::test::TempHome home;
    km::test::ScopedEnv env;
    env.set("KM_USER_DATA", home.path());
    ASSERT_EQ(::mkdir((home.path() + "/user_data").c_str(), 0700), 0);
    struct Row {
        const char* name;
        const char* text;
        const char* host; // nullptr: refused
        int port;
        const char* fingerprint;
        const char* caFile;
        const char* why;
    } rows[] = {
        {"written by the client", "[system]\nAppEnv=2\nLanguage=zh\n\n[cloud]\nenv2_url=https://10.9.8.7:8443/api\nenv2_fingerprint=AB:CD\n",
         "10.9.8.7", 8443, "AB:CD", "", ""},
        {"spaces, CRLF and a quoted value", "; kept by hand\r\n[cloud]\r\nenv1_url = wss://h.example:443\r\nenv1_ca_file = \"/a, b/ca.pem\"\r\n",
         "h.example", 443, "", "/a, b/ca.pem", ""},
        {"an environment that is no number", "[system]\nAppEnv=abc\n[cloud]\nenv1_url=https://h:9\nenv1_fingerprint=F\n",
         "h", 9, "F", "", ""},
        {"a port with letters", "[cloud]\nenv1_url=https://h:84x3\nenv1_fingerprint=F\n", nullptr, 0, "", "", "not usable"},
        {"a port beyond the range", "[cloud]\nenv1_url=https://h:99999999999\nenv1_fingerprint=F\n", nullptr, 0, "", "", "not usable"},
        {"plain text", "[cloud]\nenv1_url=http://h:80\nenv1_fingerprint=F\n", nullptr, 0, "", "", "not reached over TLS"},
        {"no way to know the certificate", "[cloud]\nenv1_url=https://h:443\n", nullptr, 0, "", "", "no certificate"},
    };
    for (const Row& r : rows) {
        km::test::writeFile(home.path() + "/user_data/sys_cfg.ini", r.text);
        localcloud::CloudTarget target;
        std::string why;
        const bool ok = localcloud::CurrentCloud(target, &why);
        if (!r.host) {
            EXPECT_FALSE(ok) << r.name;
            EXPECT_NE(why.find(r.why), std::string::npos) << r.name << ": " << why;
            continue;
        }
        ASSERT_TRUE(ok) << r.name << ": " << why;
        EXPECT_TRUE(target.remote) << r.name;
        EXPECT_TRUE(target.tls) << r.name;
        EXPECT_EQ(target.host, r.host) << r.name;
        EXPECT_EQ(target.port, r.port) << r.name;
        EXPECT_EQ(target.fingerprint, r.fingerprint) << r.name;
        EXPECT_EQ(target.caFile, r.caFile) << r.name;
    }
}
