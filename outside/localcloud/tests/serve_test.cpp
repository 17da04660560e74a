// The server an operator sets up with scripts/serve.sh, in a network
// namespace of its own, and clients in two others pointed at it with
// scripts/use-server.sh: what the script writes and prints, sign-ups whose
// codes the operator's program gets, a cloud killed by a signal coming back
// by itself, and a health answer that tells the network nothing more.

#include "localcloud/cloudhttp.h"
#include "localcloud/cloudlocator.h"

#include "testsupport/childprocess.h"
#include "testsupport/fakeclock.h"
#include "testsupport/netlab.h"
#include "testsupport/scopedenv.h"
#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kPort = 8443;
constexpr const char* kMediaPorts = "32100-32199";

std::string Script(const std::string& name)
{
    const char* source = std::getenv("KM_TEST_DATA_DIR");
    return std::string(source ? source : ".") + "/scripts/" + name;
}

struct ScriptRun {
    int status = -1;
    std::string out;
};

// A command in a namespace, its whole output (stdout and stderr) and status.
ScriptRun InNs(const std::string& ns, const std::vector<std::string>& command,
         const std::vector<std::pair<std::string, std::string>>& environment = {}, int timeoutMs = 90000)
{
    km::test::TempDir dir;
    km::test::ChildProcess::Options options;
    options.environment = environment;
    options.errorFile = dir.file("err");
    std::vector<std::string> args = {"netns", "exec", ns};
    args.insert(args.end(), command.begin(), command.end());
    km::test::ChildProcess child("/usr/sbin/ip", args, options);
    ScriptRun run;
    std::string line;
    while (child.readLine(line, timeoutMs))
        run.out += line + "\n";
    run.status = child.wait(timeoutMs);
    run.out += km::test::readFile(dir.file("err"));
    return run;
}

std::string LineStartingWith(const std::string& text, const std::string& prefix)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            return line;
    return {};
}

// The cloud's pid, from the port file it writes when it has come up.
int CloudPid(const std::string& folder)
{
    std::ifstream in(folder + "/localcloud.port");
    int port = 0, pid = 0;
    in >> port >> pid;
    return pid;
}

// One server set up by the script, with an operator's delivery program that
// keeps every code it is handed.
class Served {
public:
    static Served& get()
    {
        static Served served;
        return served;
    }
    bool ready() const { return m_ready; }
    const std::string& why() const { return m_why; }
    const km::test::NetLab& lab() const { return m_lab; }
    std::string url() const { return "https://" + m_lab.address('c') + ":" + std::to_string(kPort); }
    const std::string& output() const { return m_output; }
    const std::string& fingerprint() const { return m_fingerprint; }
    std::string data() const { return m_root.file("data"); }
    std::string settings() const { return m_root.file("settings"); }
    std::string codes() const { return m_root.file("codes.txt"); }
    std::string file(const std::string& name) const { return m_root.file(name); }
    ScriptRun serve(const std::vector<std::string>& extra) const
    {
        std::vector<std::string> command = {"bash", Script("serve.sh")};
        command.insert(command.end(), extra.begin(), extra.end());
        command.insert(command.end(), {"--settings", settings()});
        return InNs(m_lab.ns('c'), command);
    }
    // The code the delivery program got last for the phone ("" for none).
    std::string codeFor(const std::string& phone) const
    {
        std::istringstream in(km::test::readFile(codes()));
        std::string p, c, last;
        while (in >> p >> c)
            if (p == phone)
                last = c;
        return last;
    }

private:
    Served()
    {
        if (::geteuid() != 0) {
            m_why = "needs root: network namespaces";
            return;
        }
        if (!m_lab.setUp(&m_why))
            return;
        ::chmod(m_root.path().c_str(), 0755);
        const std::string program = m_root.file("deliver.sh");
        km::test::writeFile(program, "#!/bin/sh\nprintf '%s %s\\n' \"$LOCALCLOUD_SMS_PHONE\" \"$LOCALCLOUD_SMS_CODE\" >> '" +
                                         codes() + "'\n");
        ::chmod(program.c_str(), 0700);
        const ScriptRun run = serve({m_lab.address('c') + ":" + std::to_string(kPort), "--media-ports", kMediaPorts, "--data",
                               data(), "--program", km::test::binDir() + "/localcloud", "--sms-command", program});
        m_output = run.out;
        if (run.status != 0) {
            m_why = "serve.sh failed (" + std::to_string(run.status) + "): " + run.out;
            return;
        }
        const std::string use = LineStartingWith(run.out, "  scripts/use-server.sh ");
        m_fingerprint = use.substr(use.rfind(' ') + 1);
        m_ready = !use.empty();
        if (!m_ready)
            m_why = "serve.sh named no client line: " + run.out;
    }
    ~Served()
    {
        if (m_lab.ns('c').empty())
            return;
        serve({"--stop"});
        m_lab.tearDown();
    }

    km::test::NetLab m_lab{[] {
        km::test::NetLab::Options o;
        o.hosts = "cab";
        o.prefix = "ko";
        o.subnet = 219;
        o.firstAddress = 1;
        return o;
    }()};
    km::test::TempDir m_root;
    bool m_ready = false;
    std::string m_why, m_output, m_fingerprint;
};

class ServeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root: network namespaces";
        ASSERT_TRUE(served().ready()) << served().why();
    }
    static Served& served() { return Served::get(); }
    // Points a client of namespace `host` at the server; its user data folder.
    std::string pointClient(char host, const std::string& fingerprint, ScriptRun* run = nullptr,
                            const std::string& label = "client-")
    {
        const std::string folder = served().file(label + host);
        const ScriptRun r = InNs(served().lab().ns(host), {"bash", Script("use-server.sh"), served().url(), fingerprint},
                           {{"KM_USER_DATA", folder}});
        if (run)
            *run = r;
        return folder;
    }
};

// An account call made from namespace `host` by a client whose user data is `folder`.
int AccountCall(const std::string& ns, const std::string& folder, const std::string& op, const Json::Value& body,
                Json::Value& reply, const std::string& token = {})
{
    km::test::InNamespace in(ns);
    if (!in.ok())
        return -2;
    km::test::ScopedEnv env;
    env.set("KM_USER_DATA", folder);
    return localcloud::PostJson("/account/" + op, body, reply, 20000, localcloud::BearerHeader(token));
}

int MeetingCall(const std::string& ns, const std::string& folder, const std::string& token, const std::string& op,
                const Json::Value& body, Json::Value& reply)
{
    km::test::InNamespace in(ns);
    if (!in.ok())
        return -2;
    km::test::ScopedEnv env;
    env.set("KM_USER_DATA", folder);
    return localcloud::PostJson("/meeting/" + op, body, reply, 20000, localcloud::BearerHeader(token));
}

} // namespace

TEST_F(ServeTest, TheScriptWritesTheSettingsStartsTheServiceAndSaysWhatClientsNeed)
{
    const std::string& out = served().output();
    // What must be reachable, and the two lines a client needs.
    EXPECT_NE(out.find("  tcp " + std::to_string(kPort) + " on " + served().lab().address('c')), std::string::npos)
        << out;
    EXPECT_NE(out.find(std::string("  udp ") + kMediaPorts), std::string::npos) << out;
    EXPECT_NE(out.find("env2_url=" + served().url() + "  env2_fingerprint=" + served().fingerprint()), std::string::npos)
        << out;
    EXPECT_EQ(served().fingerprint(), km::test::readFile(served().data() + "/localcloud.fingerprint").substr(0, 95));

    const std::string settings = km::test::readFile(served().settings() + "/localcloud.ini");
    EXPECT_NE(settings.find("idle_exit = 0"), std::string::npos) << settings;
    EXPECT_NE(settings.find(std::string("ports = ") + kMediaPorts), std::string::npos) << settings;
    struct stat st {};
    ASSERT_EQ(::stat(served().data().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The service as --status sees it, with the range the cloud serves.
    const ScriptRun status = served().serve({"--status"});
    EXPECT_EQ(status.status, 0) << status.out;
    EXPECT_NE(status.out.find(std::string("\"media_ports\":\"") + kMediaPorts + "\""), std::string::npos) << status.out;
    if (::access("/run/systemd/system", F_OK) != 0) {
        EXPECT_NE(out.find("no systemd runs here"), std::string::npos) << out;
        EXPECT_NE(status.out.find("running under the supervisor"), std::string::npos) << status.out;
    }
}

TEST_F(ServeTest, UnderSystemdTheUnitRestartsOnFailure)
{
    if (::access("/run/systemd/system", F_OK) != 0)
        GTEST_SKIP() << "no systemd runs as PID 1 here: the unit is not tried (the supervisor serves instead)";
    const ScriptRun show = InNs(served().lab().ns('c'), {"systemctl", "show", "-p", "Restart", "-p", "ActiveState",
                                                   "localcloud.service"});
    EXPECT_NE(show.out.find("Restart=on-failure"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("ActiveState=active"), std::string::npos) << show.out;
}

TEST_F(ServeTest, ClientsInOtherNamespacesSignUpWithTheDeliveredCodeAndMeet)
{
    ScriptRun pointed;
    const std::string a = pointClient('a', served().fingerprint(), &pointed);
    ASSERT_EQ(pointed.status, 0) << pointed.out;
    EXPECT_NE(pointed.out.find("the fingerprint matches"), std::string::npos) << pointed.out;
    const std::string b = pointClient('b', served().fingerprint());

    struct Member {
        std::string ns, folder, phone, token;
    };
    Member members[] = {{served().lab().ns('a'), a, "13700000021", {}}, {served().lab().ns('b'), b, "13700000022", {}}};
    for (Member& m : members) {
        SCOPED_TRACE(m.phone);
        Json::Value ask;
        ask["phone"] = m.phone;
        ask["kind"] = 0;
        Json::Value reply;
        ASSERT_EQ(AccountCall(m.ns, m.folder, "authCode", ask, reply), 200);
        ASSERT_EQ(reply["response"]["resultCode"].asInt(), 0) << localcloud::ToJsonText(reply);
        const std::string code = served().codeFor(m.phone);
        ASSERT_EQ(code.size(), 6u) << "the operator's program got no code";
        EXPECT_EQ(localcloud::ToJsonText(reply).find(code), std::string::npos) << "the caller never sees the code";
        Json::Value signUp;
        signUp["phone"] = m.phone;
        signUp["code"] = code;
        ASSERT_EQ(AccountCall(m.ns, m.folder, "regist", signUp, reply), 200);
        ASSERT_EQ(reply["response"]["resultCode"].asInt(), 0) << localcloud::ToJsonText(reply);
        m.token = reply["response"]["accessToken"].asString();
        ASSERT_FALSE(m.token.empty());
    }
    // The first one's own meeting, then the second one in it.
    Json::Value info;
    ASSERT_EQ(MeetingCall(members[0].ns, members[0].folder, members[0].token, "getUserInfo",
                          Json::Value(Json::objectValue), info),
              200);
    const std::string room = info["data"].get("roomid", "").asString();
    ASSERT_FALSE(room.empty()) << localcloud::ToJsonText(info);
    Json::Value body;
    body["meeting_id"] = room;
    body["join_type"] = 1;
    Json::Value started;
    ASSERT_EQ(MeetingCall(members[0].ns, members[0].folder, members[0].token, "getMeetingInfo", body, started), 200);
    ASSERT_EQ(started["code"].asInt(), 0) << localcloud::ToJsonText(started);
    body["join_type"] = 0;
    Json::Value joined;
    ASSERT_EQ(MeetingCall(members[1].ns, members[1].folder, members[1].token, "getMeetingInfo", body, joined), 200);
    ASSERT_EQ(joined["code"].asInt(), 0) << localcloud::ToJsonText(joined);
    EXPECT_EQ(joined["data"]["global_meeting_id"], started["data"]["global_meeting_id"]);
    EXPECT_FALSE(joined["data"].get("global_meeting_id", "").asString().empty());
}

// Without a user data folder of its own the row goes where the client reads
// it, the user's config folder, beside what the client wrote there.
TEST_F(ServeTest, TheClientRowGoesIntoTheUsersSettingsBesideWhatIsThere)
{
    const std::string config = served().file("xdg-config");
    const std::string file = config + "/KoMeeting/user_data/sys_cfg.ini";
    ::mkdir(config.c_str(), 0700);
    ::mkdir((config + "/KoMeeting").c_str(), 0700);
    ::mkdir((config + "/KoMeeting/user_data").c_str(), 0700);
    km::test::writeFile(file, "[system]\nAppEnv=1\nLanguage=zh\n\n[cloud]\nenv2_url=https://old.example:1\n\n[ui]\nskin=dark\n");
    const ScriptRun run = InNs(served().lab().ns('a'), {"bash", Script("use-server.sh"), served().url(), served().fingerprint()},
                               {{"KM_USER_DATA", ""}, {"XDG_CONFIG_HOME", config}});
    ASSERT_EQ(run.status, 0) << run.out;
    {
        // A program folder that is not the user's (an installed client) holds no user data.
        const std::string program = served().file("installed-client");
        ::mkdir(program.c_str(), 0755);
        ASSERT_EQ(::chown(program.c_str(), 65534, 65534), 0);
        km::test::ScopedEnv env;
        env.set("XDG_CONFIG_HOME", config);
        EXPECT_EQ(localcloud::CloudSettingsFileFor(program), file);
    }
    const std::string written = km::test::readFile(file);
    const std::vector<std::string> lines = {"AppEnv=2", "Language=zh", "env2_url=" + served().url(),
                                            "env2_fingerprint=" + served().fingerprint(), "skin=dark"};
    for (const std::string& line : lines)
        EXPECT_NE(written.find(line + "\n"), std::string::npos) << line << " in\n" << written;
    EXPECT_EQ(written.find("old.example"), std::string::npos) << written;
    EXPECT_EQ(written.find("AppEnv=1"), std::string::npos) << written;
    // The client reading it reaches the server.
    km::test::InNamespace in(served().lab().ns('a'));
    ASSERT_TRUE(in.ok());
    km::test::ScopedEnv env;
    env.set("KM_USER_DATA", config + "/KoMeeting");
    Json::Value reply;
    EXPECT_EQ(localcloud::GetJson("/_health", reply, 10000), 200);
}

TEST_F(ServeTest, AWrongFingerprintIsRefusedAndTheClientLogNamesTheMismatch)
{
    std::string wrong = served().fingerprint();
    wrong[0] = wrong[0] == 'A' ? 'B' : 'A';
    ScriptRun run;
    const std::string folder = pointClient('a', wrong, &run, "mismatched-");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("does NOT match"), std::string::npos) << run.out;
    struct stat st {};
    EXPECT_NE(::stat((folder + "/user_data/sys_cfg.ini").c_str(), &st), 0) << "nothing is written for a mismatch";

    // A client whose settings hold the wrong pin: its call fails, and its log says why.
    const std::string pinned = served().file("client-wrong-pin");
    ::mkdir(pinned.c_str(), 0700);
    ::mkdir((pinned + "/user_data").c_str(), 0700);
    km::test::writeFile(pinned + "/user_data/sys_cfg.ini",
                        "[system]\nAppEnv=2\n\n[cloud]\nenv2_url=" + served().url() + "\nenv2_fingerprint=" + wrong + "\n");
    testing::internal::CaptureStderr();
    Json::Value reply;
    const int status = AccountCall(served().lab().ns('a'), pinned, "authCode", Json::Value(Json::objectValue), reply);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, -1);
    EXPECT_NE(said.find("certificate mismatch"), std::string::npos) << said;
    EXPECT_NE(said.find(served().fingerprint()), std::string::npos) << "it names the certificate met: " << said;
}

TEST_F(ServeTest, TheCloudKilledBySignalIsBackByItself)
{
    const std::string client = pointClient('a', served().fingerprint());
    const int before = CloudPid(served().data());
    ASSERT_GT(before, 0);
    ASSERT_EQ(::kill(before, SIGKILL), 0);
    auto healthy = [&] {
        km::test::InNamespace in(served().lab().ns('a'));
        km::test::ScopedEnv env;
        env.set("KM_USER_DATA", client);
        Json::Value reply;
        return localcloud::GetJson("/_health", reply, 3000) == 200;
    };
    ASSERT_TRUE(km::test::waitUntil(
        [&] {
            const int now = CloudPid(served().data());
            return now > 0 && now != before && healthy();
        },
        std::chrono::seconds(30)))
        << km::test::readFile(served().settings() + "/supervisor.log");
}

TEST_F(ServeTest, HealthOnTheNetworkListenerSaysOnlyThatItIsUp)
{
    const std::string client = pointClient('b', served().fingerprint());
    km::test::InNamespace in(served().lab().ns('b'));
    ASSERT_TRUE(in.ok());
    km::test::ScopedEnv env;
    env.set("KM_USER_DATA", client);
    Json::Value reply;
    ASSERT_EQ(localcloud::GetJson("/_health", reply, 10000), 200);
    EXPECT_EQ(reply.getMemberNames(), (std::vector<std::string>{"code", "service"})) << localcloud::ToJsonText(reply);
    EXPECT_EQ(reply["code"].asInt(), 0);
    // The operator's counts are the loopback listener's only.
    EXPECT_EQ(localcloud::GetJson("/_status", reply, 10000), 404) << localcloud::ToJsonText(reply);
}
