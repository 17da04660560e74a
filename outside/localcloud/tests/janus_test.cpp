// The SFU beside the cloud: started when a room first needs it, entered only
// with the tokens the cloud hands its members, gone with the cloud, and
// reachable on nothing but its two WebSocket ports.

#include "janus_fixture.h"
#include "testsupport/fakeclock.h"
#include "testsupport/netlab.h"

#include "KoRTCJanus/videoroomclient.h"

#include <Poco/Buffer.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/WebSocket.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>

#include <future>
#include <map>

namespace {

using namespace janustest;
namespace kj = kortc::janus;

// The answer of a publisher's join with `entry`, through the engine's client.
kj::Incoming JoinWith(const kj::RoomEntry& entry)
{
    kj::VideoRoomClient client({});
    auto done = std::make_shared<std::promise<kj::Incoming>>();
    client.join(entry, [done](const kj::Incoming& in, const std::vector<kj::Publisher>&) { done->set_value(in); });
    auto result = done->get_future();
    if (result.wait_for(std::chrono::seconds(15)) != std::future_status::ready) {
        kj::Incoming none;
        none.errorCode = kj::kErrorTimeout;
        none.reason = "no answer";
        return none;
    }
    kj::Incoming in = result.get();
    client.close();
    return in;
}

kj::RoomEntry EntryOf(const Json::Value& entered)
{
    const Json::Value& j = entered["janus"];
    return kj::RoomEntry{j["url"].asString(), j["room"].asString(), j["token"].asString(), j["feedId"].asString(),
                         j["display"].asString()};
}

TEST(JanusRooms, TheEntryNamesASeatOfItsOwn)
{
    Cloud cloud;
    Member alice(cloud.port()), bob(cloud.port());
    const Json::Value a = alice.enter("room-1", "alice");
    const Json::Value b = bob.enter("room-1", "bob");
    ASSERT_EQ(a["code"].asInt(), 0) << a;
    ASSERT_EQ(b["code"].asInt(), 0) << b;
    const kj::RoomEntry ea = EntryOf(a), eb = EntryOf(b);
    EXPECT_EQ(ea.url.rfind("ws://127.0.0.1:", 0), 0u) << ea.url;
    EXPECT_EQ(ea.feedId, "alice");
    EXPECT_EQ(ea.display, "alice");
    EXPECT_EQ(ea.room, eb.room); // one SFU room per RTC room
    EXPECT_NE(ea.room, "room-1"); // never the name a member chose
    EXPECT_NE(ea.token, eb.token);
    EXPECT_GE(ea.token.size(), 32u);

    const kj::Incoming joined = JoinWith(ea);
    EXPECT_FALSE(joined.isError()) << joined.reason;
    EXPECT_EQ(joined.data["videoroom"].asString(), "joined");
    EXPECT_EQ(joined.data["id"].asString(), "alice");

    // Another room gets its own; the SFU is the one started for the first.
    Member carol(cloud.port());
    const Json::Value c = carol.enter("room-2", "carol");
    ASSERT_EQ(c["code"].asInt(), 0) << c;
    EXPECT_NE(EntryOf(c).room, ea.room);
    EXPECT_EQ(EntryOf(c).url, ea.url);
}

TEST(JanusRooms, OnlyTheCloudsTokensGetIn)
{
    Cloud cloud;
    Member alice(cloud.port()), bob(cloud.port()), gone(cloud.port());
    const kj::RoomEntry a = EntryOf(alice.enter("room-a", "alice"));
    const kj::RoomEntry b = EntryOf(bob.enter("room-b", "bob"));
    const kj::RoomEntry g = EntryOf(gone.enter("room-a", "gone"));
    ASSERT_FALSE(a.token.empty());
    ASSERT_FALSE(b.token.empty());
    ASSERT_FALSE(g.token.empty());
    ASSERT_TRUE(gone.exit());

    struct Case {
        const char* name;
        kj::RoomEntry entry;
        bool admitted;
    } cases[] = {
        {"its own token", a, true},
        {"a token never issued", {a.url, a.room, "0123456789abcdef0123456789abcdef", "mallory", "mallory"}, false},
        {"a token of another room", {a.url, a.room, b.token, "bob", "bob"}, false},
        {"the token of a member that left", {a.url, a.room, g.token, "gone", "gone"}, false},
        {"no token", {a.url, a.room, "", "mallory", "mallory"}, false},
    };
    for (const Case& c : cases) {
        const kj::Incoming in = JoinWith(c.entry);
        EXPECT_EQ(!in.isError(), c.admitted) << c.name << ": " << in.errorCode << " " << in.reason;
        if (!c.admitted) {
            EXPECT_GT(in.errorCode, 0) << c.name << ": refused by the SFU, not lost on the way";
        }
    }
}

TEST(JanusRooms, RoomsAreTheCloudsAlone)
{
    // A member's valid token reaches the plugin; what only the cloud may do
    // is refused without the room's secret or the plugin's key.
    Cloud cloud;
    Member alice(cloud.port());
    const kj::RoomEntry a = EntryOf(alice.enter("room-a", "alice"));
    ASSERT_FALSE(a.token.empty());
    kj::JanusSocket socket(kj::kApiProtocol);
    std::string error;
    ASSERT_TRUE(localcloud::OpenJanusSync(socket, a.url, &error)) << error;
    const kj::Incoming s = localcloud::CallJanusSync(socket, kj::CreateSessionRequest("", a.token));
    ASSERT_FALSE(s.isError()) << s.reason;
    const uint64_t session = s.data["id"].asUInt64();
    const kj::Incoming h =
        localcloud::CallJanusSync(socket, kj::AttachRequest("", session, kj::kVideoRoomPlugin, a.token));
    ASSERT_FALSE(h.isError()) << h.reason;
    const uint64_t handle = h.data["id"].asUInt64();

    auto body = [](const char* request, const char* room) {
        Json::Value b;
        b["request"] = request;
        if (room)
            b["room"] = room;
        return b;
    };
    Json::Value create = body("create", "mine");
    create["is_private"] = false;
    Json::Value join = body("join", nullptr);
    join["room"] = a.room;
    join["ptype"] = "publisher";
    join["id"] = "mallory"; // without the room's token in the body
    Json::Value destroy = body("destroy", nullptr);
    destroy["room"] = a.room;
    Json::Value allowed = body("allowed", nullptr);
    allowed["room"] = a.room;
    allowed["action"] = "disable";
    Json::Value kick = body("kick", nullptr);
    kick["room"] = a.room;
    kick["id"] = "alice";
    Json::Value forward = body("rtp_forward", nullptr);
    forward["room"] = a.room;
    forward["publisher_id"] = "alice";
    forward["host"] = "127.0.0.1";
    const struct {
        const char* name;
        Json::Value body;
    } cases[] = {
        {"a room of one's own", create},
        {"a join without the room's token", join},
        {"the room destroyed", destroy},
        {"the allowed list turned off", allowed},
        {"a member kicked", kick},
        {"media forwarded elsewhere", forward},
    };
    for (const auto& c : cases) {
        const kj::Incoming r =
            localcloud::CallJanusSync(socket, kj::PluginMessage("", session, handle, c.body, kj::Jsep(), a.token));
        EXPECT_TRUE(r.isError()) << c.name << ": " << kj::ToText(r.data);
        EXPECT_GT(r.errorCode, 0) << c.name;
    }
    // The room still stands and still lets its member in.
    EXPECT_FALSE(JoinWith(a).isError());
}

TEST(JanusRooms, TokensAndRoomGoWithTheirMembers)
{
    Cloud cloud;
    Member alice(cloud.port()), bob(cloud.port());
    const kj::RoomEntry a = EntryOf(alice.enter("room-a", "alice"));
    const kj::RoomEntry b = EntryOf(bob.enter("room-a", "bob"));
    ASSERT_FALSE(a.token.empty());
    ASSERT_FALSE(b.token.empty());
    Backdoor sfu(cloud.folder());
    EXPECT_TRUE(sfu.roomExists(a.room));
    // The members hold gate keys; their SFU tokens stay in the cloud.
    EXPECT_FALSE(sfu.tokens().count(a.token));
    const size_t seated = sfu.tokens().size();

    ASSERT_TRUE(alice.exit());
    EXPECT_EQ(sfu.tokens().size(), seated - 1) << "alice's SFU token went with her";
    EXPECT_TRUE(sfu.roomExists(a.room));
    EXPECT_TRUE(JoinWith(a).isError()) << "her gate key went too";

    bob.drop(); // a lost socket leaves like an exit
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (sfu.roomExists(a.room) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(sfu.roomExists(a.room));
    EXPECT_EQ(sfu.tokens().size(), seated - 2);

    // The next entry makes the room afresh.
    Member again(cloud.port());
    const kj::RoomEntry c = EntryOf(again.enter("room-a", "alice"));
    ASSERT_FALSE(c.room.empty());
    EXPECT_NE(c.room, a.room);
    EXPECT_FALSE(JoinWith(c).isError());
}

TEST(JanusRooms, NoSfuNoEntry)
{
    // A folder on PATH with no program, and one whose program fails at start.
    km::test::TempDir bin;
    ::mkdir((bin.path() + "/empty").c_str(), 0700);
    ::mkdir((bin.path() + "/failing").c_str(), 0700);
    km::test::writeFile(bin.path() + "/failing/janus", "#!/bin/sh\necho cannot start >&2\nexit 3\n");
    ::chmod((bin.path() + "/failing/janus").c_str(), 0700);
    const struct {
        const char* name;
        std::string path;
        const char* reason;
    } cases[] = {
        {"not installed", bin.path() + "/empty", "not installed"},
        {"fails at start", bin.path() + "/failing:/usr/bin:/bin", "exited"},
    };
    for (const auto& c : cases) {
        Cloud cloud({{"PATH", c.path}});
        Member alice(cloud.port());
        const Json::Value r = alice.enter("room-a", "alice");
        EXPECT_EQ(r["code"].asInt(), 1010) << c.name << ": " << r;
        EXPECT_NE(r["message"].asString().find(c.reason), std::string::npos) << c.name << ": " << r;
        EXPECT_FALSE(r.isMember("janus")) << c.name;
    }
}

// An SFU slow to answer one room's call holds up no other room's entry: the
// stand-in SFU keeps the first room's creation unanswered until told, and a
// member of another room enters meanwhile.
TEST(JanusRooms, ARoomWaitingForTheSfuHoldsUpNoOtherRoom)
{
    km::test::TempDir bin;
    ASSERT_EQ(::symlink((km::test::binDir() + "/localcloud_slow_sfu").c_str(), (bin.path() + "/janus").c_str()), 0);
    Cloud cloud({{"PATH", bin.path() + ":/usr/bin:/bin"}});
    const std::string sfu = cloud.folder() + "/janus";
    const std::string url = "ws://127.0.0.1:" + std::to_string(cloud.port()) + "/media";
    Member slow(url, MediaRoomKey("room-slow"));
    Member quick(url, MediaRoomKey("room-quick"));
    Json::Value slowAnswer;
    std::thread first([&] { slowAnswer = slow.enter("room-slow", "alice", 20000); });
    const bool held = km::test::waitUntil([&] { return ::access((sfu + "/held").c_str(), F_OK) == 0; },
                                          std::chrono::seconds(20));
    if (held) {
        // Well within the cloud's own wait for an SFU answer (5 s).
        const Json::Value r = quick.enter("room-quick", "bob", 3000);
        EXPECT_EQ(r["code"].asInt(), 0) << "the other room's entry waited for the slow room: " << r;
        EXPECT_NE(r["janus"]["room"].asString(), "") << r;
    }
    km::test::writeFile(sfu + "/release", "go\n");
    first.join();
    ASSERT_TRUE(held) << "the slow room's creation never reached the SFU";
    EXPECT_EQ(slowAnswer["code"].asInt(), 0) << "the slow room's entry, once answered: " << slowAnswer;
}

TEST(JanusRooms, TheSfuEndsWithTheCloud)
{
    // An SFU that answers nothing (stopped here; on a busy machine, late)
    // must not hold the cloud's stop in calls it no longer needs.
    const struct {
        int signal;
        bool sfuAnswers;
    } cases[] = {{SIGKILL, true}, {SIGTERM, true}, {SIGTERM, false}};
    for (const auto& c : cases) {
        Cloud cloud;
        Member alice(cloud.port());
        ASSERT_EQ(alice.enter("room-a", "alice")["code"].asInt(), 0);
        const pid_t janus = JanusChildOf(cloud.pid());
        ASSERT_GT(janus, 0) << "no SFU beside the cloud";
        if (!c.sfuAnswers)
            ::kill(janus, SIGSTOP);
        cloud.process().kill(c.signal);
        EXPECT_TRUE(WaitGone(janus, 10000)) << "the SFU outlived the cloud after signal " << c.signal
                                            << (c.sfuAnswers ? "" : " (the SFU not answering)");
        if (ProcessAlive(janus))
            ::kill(janus, SIGKILL);
    }
}

TEST(JanusRooms, OnlyTwoWebSocketPortsOnLoopback)
{
    Cloud cloud;
    Member alice(cloud.port());
    const kj::RoomEntry a = EntryOf(alice.enter("room-a", "alice"));
    ASSERT_FALSE(a.token.empty());
    const pid_t janus = JanusChildOf(cloud.pid());
    ASSERT_GT(janus, 0);
    const std::string dir = cloud.folder() + "/janus";
    const int apiPort = std::stoi(ConfigValue(dir + "/janus.transport.websockets.jcfg", "ws_port"));
    const int adminPort = std::stoi(ConfigValue(dir + "/janus.transport.websockets.jcfg", "admin_ws_port"));
    const std::set<Listening> expected = {{"127.0.0.1", apiPort}, {"127.0.0.1", adminPort}};
    EXPECT_EQ(ListeningSockets(janus), expected);
    EXPECT_EQ(a.url, "ws://127.0.0.1:" + std::to_string(cloud.port()) + "/janus") << "members come through the cloud";

    // Plain HTTP on either port finds no API and no demo pages.
    for (const int port : {apiPort, adminPort}) {
        for (const char* path : {"/janus", "/admin", "/", "/demos/index.html"}) {
            Poco::Net::HTTPClientSession session("127.0.0.1", Poco::UInt16(port));
            session.setTimeout(Poco::Timespan(5, 0));
            Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, path, Poco::Net::HTTPMessage::HTTP_1_1);
            const std::string body = R"({"janus":"info","transaction":"x"})";
            request.setContentLength(std::streamsize(body.size()));
            std::string answer;
            Poco::Net::HTTPResponse response;
            try {
                session.sendRequest(request) << body;
                std::istream& in = session.receiveResponse(response);
                answer.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            } catch (const Poco::Exception&) {
                continue; // refused or dropped: nothing served
            }
            EXPECT_NE(response.getStatus(), Poco::Net::HTTPResponse::HTTP_OK) << port << path << ": " << answer;
            EXPECT_EQ(answer.find("\"janus\""), std::string::npos) << port << path << ": " << answer;
        }
    }

    // What the SFU says it runs: the VideoRoom and the WebSocket transport only.
    kj::JanusSocket socket(kj::kApiProtocol);
    std::string error;
    ASSERT_TRUE(localcloud::OpenJanusSync(socket, a.url, &error)) << error;
    Json::Value info;
    info["janus"] = "info";
    info["token"] = a.token;
    const kj::Incoming r = localcloud::CallJanusSync(socket, info);
    ASSERT_FALSE(r.isError()) << r.reason;
    EXPECT_EQ(r.data["plugins"].getMemberNames(), std::vector<std::string>{"janus.plugin.videoroom"});
    EXPECT_EQ(r.data["transports"].getMemberNames(), std::vector<std::string>{"janus.transport.websockets"});
    EXPECT_TRUE(r.data["auth_token"].asBool());
    EXPECT_FALSE(r.data["api_secret"].asBool());

    // The secrets are the user's alone.
    for (const char* file : {"janus.jcfg", "janus.plugin.videoroom.jcfg", "janus.transport.websockets.jcfg"}) {
        struct stat st {};
        ASSERT_EQ(::stat((dir + "/" + file).c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_mode & 0077, 0u) << file;
    }
    EXPECT_EQ(ConfigValue(dir + "/janus.jcfg", "admin_secret").size(), 32u);
}

using km::test::InNamespace;

// Two network namespaces of the test's own: "c" for a cloud listening on the
// network, "m" for a member on another machine.
km::test::NetLab::Options MemberNetwork(const std::string& prefix, int subnet)
{
    km::test::NetLab::Options options;
    options.hosts = "cm";
    options.prefix = prefix;
    options.subnet = subnet;
    return options;
}

// A member's settings folder, its row naming the cloud at a base address by
// a certificate's fingerprint; in effect (KM_USER_DATA) while `use` lives.
class MemberSettings {
public:
    MemberSettings() { ::mkdir((m_dir.path() + "/user_data").c_str(), 0700); }
    void name(const std::string& base, const std::string& fingerprint)
    {
        km::test::writeFile(m_dir.path() + "/user_data/sys_cfg.ini",
                            "[system]\nAppEnv=2\n\n[cloud]\nenv2_url=" + base + "\nenv2_fingerprint=" + fingerprint + "\n");
    }
    void use(km::test::ScopedEnv& env) const { env.set("KM_USER_DATA", m_dir.path()); }

private:
    km::test::TempDir m_dir;
};

TEST(JanusRooms, OnTheNetworkListenersAddress)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "network namespaces need root";
    km::test::NetLab lab(MemberNetwork("ks", 215));
    std::string why;
    ASSERT_TRUE(lab.setUp(&why)) << why;
    const std::string address = lab.address('c');
    Cloud cloud({}, {"--listen", address + ":0"}, {"/usr/sbin/ip", "netns", "exec", lab.ns('c')});
    InNamespace inside(lab.ns('c'));
    ASSERT_TRUE(inside.ok());
    Member alice(cloud.port());
    const Json::Value entered = alice.enter("room-n", "alice");
    ASSERT_EQ(entered["code"].asInt(), 0) << entered;
    const kj::RoomEntry a = EntryOf(entered);
    const std::string dir = cloud.folder() + "/janus";
    const int apiPort = std::stoi(ConfigValue(dir + "/janus.transport.websockets.jcfg", "ws_port"));
    const int adminPort = std::stoi(ConfigValue(dir + "/janus.transport.websockets.jcfg", "admin_ws_port"));
    // Members reach the API through the cloud's TLS listener; the SFU's two
    // ports stay on loopback, its media on the listener's address.
    ASSERT_EQ(a.url.rfind("wss://" + address + ":", 0), 0u) << a.url;
    EXPECT_EQ(a.url.substr(a.url.size() - 6), "/janus") << a.url;
    const pid_t janus = JanusChildOf(cloud.pid());
    ASSERT_GT(janus, 0);
    const std::set<Listening> expected = {{"127.0.0.1", apiPort}, {"127.0.0.1", adminPort}};
    EXPECT_EQ(ListeningSockets(janus), expected);
    EXPECT_EQ(ConfigValue(dir + "/janus.jcfg", "ice_enforce_list"), address);

    const std::string fingerprintFile = cloud.folder() + "/localcloud.fingerprint";
    const std::string fingerprint = km::test::readFile(fingerprintFile);
    ASSERT_FALSE(fingerprint.empty());
    const std::string pinned = fingerprint.substr(0, fingerprint.find('\n'));

    // A member on the cloud's own machine, with no row in its settings (the
    // local cloud), is handed the listener's address too: it knows the cloud
    // by the certificate the cloud wrote in its folder, and by nothing else.
    {
        Member bob(cloud.port());
        const Json::Value bobEntered = bob.enter("room-n", "bob");
        ASSERT_EQ(bobEntered["code"].asInt(), 0) << bobEntered;
        const kj::RoomEntry b = EntryOf(bobEntered);
        ASSERT_EQ(b.url, a.url);
        ::unsetenv("KM_USER_DATA");
        km::test::writeFile(fingerprintFile, std::string(pinned.size(), 'A') + "\n");
        const kj::Incoming forged = JoinWith(b);
        EXPECT_TRUE(forged.isError()) << "the folder names another certificate";
        km::test::writeFile(fingerprintFile, fingerprint);
        const kj::Incoming own = JoinWith(b);
        EXPECT_FALSE(own.isError()) << own.reason;
        EXPECT_EQ(own.data["id"].asString(), "bob");
    }

    // A member in another namespace, with the cloud's certificate in its
    // settings, joins over TLS, also when its row names the cloud otherwise
    // than the address the cloud hands out (here the same listener as an
    // IPv4-mapped IPv6 address): the certificate is what it trusts. One with
    // a wrong fingerprint reaches nothing, under either name.
    const std::string port = a.url.substr(a.url.rfind(':') + 1, a.url.size() - 6 - a.url.rfind(':') - 1);
    const std::string byAddress = "https://" + address + ":" + port;
    const std::string byOtherName = "https://[::ffff:" + address + "]:" + port;
    // Each name has a member of its own (a feed joins once).
    Member carol(cloud.port());
    const Json::Value carolEntered = carol.enter("room-n", "carol");
    ASSERT_EQ(carolEntered["code"].asInt(), 0) << carolEntered;
    const std::map<std::string, kj::RoomEntry> entries = {{byAddress, a}, {byOtherName, EntryOf(carolEntered)}};
    MemberSettings settings;
    InNamespace member(lab.ns('m'));
    ASSERT_TRUE(member.ok());
    for (const auto& [base, entry] : entries) {
        for (const bool right : {false, true}) {
            settings.name(base, right ? pinned : std::string(pinned.size(), 'A'));
            kj::Incoming in;
            {
                km::test::ScopedEnv env;
                settings.use(env);
                in = JoinWith(entry);
            }
            EXPECT_EQ(in.isError(), !right)
                << base << ", " << (right ? "the right" : "a wrong") << " certificate: " << in.reason;
            if (right && !in.isError()) {
                EXPECT_EQ(in.data["id"].asString(), entry.feedId);
            }
        }
    }
}

// A cloud on two networks: each member is handed the gate on the listener
// it reached the cloud by, not the first one (which its network may not
// reach), and joins there.
TEST(JanusRooms, AMemberIsHandedTheGateOfTheListenerItCameBy)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "network namespaces need root";
    km::test::NetLab lab(MemberNetwork("kg", 216));
    std::string why;
    ASSERT_TRUE(lab.setUp(&why)) << why;
    const std::string address = lab.address('c');
    // Two network listeners, here two ports of one address.
    Cloud cloud({}, {"--listen", address + ":0", "--listen", address + ":0"},
                {"/usr/sbin/ip", "netns", "exec", lab.ns('c')});
    std::vector<std::string> listeners;
    std::string line;
    while (cloud.process().readLine(line, 10000) && line.rfind("certificate sha256 ", 0) != 0)
        if (line.rfind("listening https://", 0) == 0)
            listeners.push_back(line.substr(std::string("listening https://").size()));
    ASSERT_EQ(listeners.size(), 2u);
    ASSERT_EQ(line.rfind("certificate sha256 ", 0), 0u) << line;
    const std::string fingerprint = line.substr(std::string("certificate sha256 ").size());
    InNamespace inside(lab.ns('c'));
    ASSERT_TRUE(inside.ok());
    const std::string key = MediaRoomKey("room-g");
    ASSERT_FALSE(key.empty());
    MemberSettings settings;
    InNamespace member(lab.ns('m'));
    ASSERT_TRUE(member.ok());
    int n = 0;
    for (const std::string& hostPort : listeners) {
        SCOPED_TRACE(hostPort);
        settings.name("https://" + hostPort, fingerprint);
        km::test::ScopedEnv env;
        settings.use(env);
        Member m("wss://" + hostPort + "/media", key);
        const Json::Value entered = m.enter("room-g", "m" + std::to_string(n++));
        ASSERT_EQ(entered["code"].asInt(), 0) << entered;
        EXPECT_EQ(entered["janus"]["url"].asString(), "wss://" + hostPort + "/janus");
        const kj::Incoming in = JoinWith(EntryOf(entered));
        EXPECT_FALSE(in.isError()) << in.reason;
    }
}

// Through the gate a member publishes only as the feed the cloud assigned
// it, in its own room, on sessions its own socket made; the key it holds is
// no token of the SFU.
TEST(JanusRooms, AMemberPublishesOnlyAsItsOwnFeed)
{
    Cloud cloud;
    Member alice(cloud.port()), bob(cloud.port()), carol(cloud.port());
    const kj::RoomEntry a = EntryOf(alice.enter("room-a", "alice"));
    const kj::RoomEntry b = EntryOf(bob.enter("room-a", "bob"));
    const kj::RoomEntry c = EntryOf(carol.enter("room-c", "carol"));
    ASSERT_FALSE(a.token.empty());
    ASSERT_FALSE(b.token.empty());
    ASSERT_FALSE(c.token.empty());
    struct Case {
        const char* name;
        kj::RoomEntry entry;
        bool admitted;
    } cases[] = {
        {"alice as bob", {a.url, a.room, a.token, "bob", "bob"}, false},
        {"alice as a feed nobody has", {a.url, a.room, a.token, "mallory", "mallory"}, false},
        {"carol in alice's room as alice", {a.url, a.room, c.token, "alice", "alice"}, false},
        {"bob as himself", b, true},
        {"alice as herself", a, true},
    };
    for (const Case& k : cases) {
        const kj::Incoming in = JoinWith(k.entry);
        EXPECT_EQ(!in.isError(), k.admitted) << k.name << ": " << in.errorCode << " " << in.reason;
        if (k.admitted) {
            EXPECT_EQ(in.data["id"].asString(), k.entry.feedId) << k.name;
        } else {
            EXPECT_GT(in.errorCode, 0) << k.name;
        }
    }

    // The gate key opens nothing at the SFU itself.
    Backdoor sfu(cloud.folder());
    {
        kj::JanusSocket direct(kj::kApiProtocol);
        std::string error;
        ASSERT_TRUE(localcloud::OpenJanusSync(direct, sfu.apiUrl(), &error)) << error;
        const kj::Incoming s = localcloud::CallJanusSync(direct, kj::CreateSessionRequest("", a.token));
        EXPECT_TRUE(s.isError()) << "a gate key is no SFU token";
    }

    // Bob's session, named on alice's socket, is not hers to use.
    kj::JanusSocket bobs(kj::kApiProtocol), alices(kj::kApiProtocol);
    std::string error;
    ASSERT_TRUE(localcloud::OpenJanusSync(bobs, b.url, &error)) << error;
    ASSERT_TRUE(localcloud::OpenJanusSync(alices, a.url, &error)) << error;
    const kj::Incoming sb = localcloud::CallJanusSync(bobs, kj::CreateSessionRequest("", b.token));
    ASSERT_FALSE(sb.isError()) << sb.reason;
    const uint64_t bobSession = sb.data["id"].asUInt64();
    const kj::Incoming stolen =
        localcloud::CallJanusSync(alices, kj::AttachRequest("", bobSession, kj::kVideoRoomPlugin, a.token));
    EXPECT_TRUE(stolen.isError()) << "attached on another socket's session";
    // Nor does a socket that spoke for alice speak for bob afterwards.
    const kj::Incoming sa = localcloud::CallJanusSync(alices, kj::CreateSessionRequest("", a.token));
    ASSERT_FALSE(sa.isError()) << sa.reason;
    const kj::Incoming swap = localcloud::CallJanusSync(alices, kj::CreateSessionRequest("", b.token));
    EXPECT_TRUE(swap.isError()) << "one socket, one member";
}

// A message may cross the gate in fragments: it reaches the SFU whole, and
// the answer comes back whole. A request of the wrong shape is refused and
// the socket goes on.
TEST(JanusRooms, AMessageInFragmentsCrossesTheGateWhole)
{
    Cloud cloud;
    Member alice(cloud.port());
    const kj::RoomEntry a = EntryOf(alice.enter("room-a", "alice"));
    ASSERT_FALSE(a.token.empty());
    Poco::Net::HTTPClientSession session("127.0.0.1", Poco::UInt16(cloud.port()));
    session.setTimeout(Poco::Timespan(5, 0));
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/janus", Poco::Net::HTTPMessage::HTTP_1_1);
    request.set("Sec-WebSocket-Protocol", kj::kApiProtocol);
    Poco::Net::HTTPResponse response;
    Poco::Net::WebSocket ws(session, request, response);
    EXPECT_EQ(response.get("Sec-WebSocket-Protocol", ""), kj::kApiProtocol);
    ws.setReceiveTimeout(Poco::Timespan(5, 0));
    const std::string create = R"({"janus":"create","transaction":"frag-1","token":")" + a.token + R"("})";
    const size_t half = create.size() / 2;
    ws.sendFrame(create.data(), int(half), Poco::Net::WebSocket::FRAME_OP_TEXT);
    ws.sendFrame(create.data() + half, int(create.size() - half),
                 Poco::Net::WebSocket::FRAME_OP_CONT | Poco::Net::WebSocket::FRAME_FLAG_FIN);
    std::string answer;
    for (int i = 0; i < 5 && answer.find("frag-1") == std::string::npos; ++i) {
        Poco::Buffer<char> buffer(0);
        int flags = 0;
        ws.receiveFrame(buffer, flags);
        answer.assign(buffer.begin(), buffer.size());
    }
    Json::Value m;
    ASSERT_TRUE(localcloud::ParseJsonText(answer, m)) << answer;
    EXPECT_EQ(m["janus"].asString(), "success") << answer;
    ASSERT_TRUE(m["data"]["id"].isUInt64()) << answer;
    const std::string sessionId = std::to_string(m["data"]["id"].asUInt64());

    // Members of the wrong type are refused, and the socket goes on.
    auto ask = [&](const std::string& request, const std::string& transaction) {
        ws.sendFrame(request.data(), int(request.size()));
        for (int i = 0; i < 5; ++i) {
            Poco::Buffer<char> buffer(0);
            int flags = 0;
            ws.receiveFrame(buffer, flags);
            Json::Value a;
            if (localcloud::ParseJsonText(std::string(buffer.begin(), buffer.size()), a) &&
                a["transaction"].asString() == transaction)
                return a;
        }
        return Json::Value();
    };
    const Json::Value odd = ask(R"({"janus":"attach","transaction":"odd","session_id":)" + sessionId +
                                    R"(,"token":")" + a.token + R"(","plugin":{"name":1}})",
                                "odd");
    EXPECT_EQ(odd["janus"].asString(), "error") << odd;
    EXPECT_EQ(odd["error"]["code"].asInt(), 403) << odd;
    const Json::Value attached = ask(R"({"janus":"attach","transaction":"ok","session_id":)" + sessionId +
                                         R"(,"token":")" + a.token + R"(","plugin":"janus.plugin.videoroom"})",
                                     "ok");
    EXPECT_EQ(attached["janus"].asString(), "success") << attached;
}

TEST(JanusRooms, AnSfuThatDiesIsReportedAndTheNextEntryStartsAnother)
{
    Cloud cloud;
    Member alice(cloud.port());
    const kj::RoomEntry a = EntryOf(alice.enter("room-a", "alice"));
    ASSERT_FALSE(a.token.empty());
    auto closed = std::make_shared<std::promise<std::string>>();
    kj::VideoRoomClient::Listener l;
    l.closed = [closed](const std::string& why) { closed->set_value(why); };
    kj::VideoRoomClient client(l);
    auto joined = std::make_shared<std::promise<kj::Incoming>>();
    client.join(a, [joined](const kj::Incoming& in, const std::vector<kj::Publisher>&) { joined->set_value(in); });
    auto jf = joined->get_future();
    ASSERT_EQ(jf.wait_for(std::chrono::seconds(15)), std::future_status::ready);
    ASSERT_FALSE(jf.get().isError());

    const pid_t first = JanusChildOf(cloud.pid());
    ASSERT_GT(first, 0);
    ::kill(first, SIGKILL);
    auto cf = closed->get_future();
    EXPECT_EQ(cf.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the member never heard";

    // The next entry finds the program gone and starts it afresh.
    ASSERT_TRUE(WaitGone(first, 10000));
    Member bob(cloud.port());
    const Json::Value b = bob.enter("room-a", "bob");
    ASSERT_EQ(b["code"].asInt(), 0) << b;
    const pid_t second = JanusChildOf(cloud.pid());
    EXPECT_GT(second, 0);
    EXPECT_NE(second, first);
    EXPECT_NE(EntryOf(b).room, a.room); // the old room went with the old program
    EXPECT_FALSE(JoinWith(EntryOf(b)).isError());
}

} // namespace
