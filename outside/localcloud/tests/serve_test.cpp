// The server an operator sets up with scripts/serve.sh, in a network
// namespace of its own, and clients in two others pointed at it with
// scripts/use-server.sh: what the script writes and prints, sign-ups whose
// codes the operator's program gets, a cloud killed by a signal coming back
// by itself, a health answer that tells the network nothing more, the
// settings files of installed and built clients, a certificate renewed
// under a connected client, a supervisor killed under its cloud, a backup
// of the live store restored elsewhere, and the system unit's hardening.

#include "cloudlogin.h"

#include "wire/cloudhttp.h"
#include "wire/cloudlocator.h"
#include "wire/cloudtls.h"

#include "installjob.h"
#include "payload.h"

#include "testsupport/childprocess.h"
#include "testsupport/fakeclock.h"
#include "testsupport/netlab.h"
#include "testsupport/scopedenv.h"
#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/Net/X509Certificate.h>
#include <Poco/URI.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The shared server's ports. The other servers of this suite take 8444 to 8447 and media ranges
// from 32200 upwards, so that they can run beside this one; a new test needs a port and a range of
// its own.
constexpr int kPort = 8443;
constexpr const char* kMediaPorts = "32100-32199";

// The scripts are looked up below KM_TEST_DATA_DIR, or below the current folder when that is not
// set.
std::string Script(const std::string& name)
{
    const char* source = std::getenv("KM_TEST_DATA_DIR");
    return std::string(source ? source : ".") + "/scripts/" + name;
}

// The status stays -1 until a command has been waited for, so a run that was never finished cannot
// pass for success.
struct ScriptRun {
    int status = -1;
    std::string out;
};

// A command in a namespace, its whole output (stdout and stderr) and status.
ScriptRun InNs(const std::string& ns, const std::vector<std::string>& command,
         const std::vector<std::pair<std::string, std::string>>& environment = {}, int timeoutMs = 90000)
{
    // Holds the error output and lends its name to a build folder that does not exist. It is
    // removed when the call returns, so nothing in the result may point into it.
    km::test::TempDir dir;
    km::test::ChildProcess::Options options;
    options.environment = environment;
    // The checkout's own build is the suite's: a script run here never takes
    // it for a client to point (its settings would send every later test
    // program of the build to this test's server).
    bool buildNamed = false;
    // A BUILD_DIR given by the caller wins; the test of installed and built clients passes one to
    // have its own laid-out build found. Otherwise the variable is set to a path with nothing
    // there.
    for (const auto& [name, value] : environment)
        buildNamed = buildNamed || name == "BUILD_DIR";
    if (!buildNamed)
        options.environment.push_back({"BUILD_DIR", dir.file("no-build")});
    // Standard error goes to a file and is appended after the process has ended. The result
    // therefore has all of stdout first and stderr behind it, not the order in which the lines
    // were printed.
    options.errorFile = dir.file("err");
    std::vector<std::string> args = {"netns", "exec", ns};
    args.insert(args.end(), command.begin(), command.end());
    km::test::ChildProcess child("/usr/sbin/ip", args, options);
    ScriptRun run;
    std::string line;
    // The timeout is handed to each line's wait and again to the final wait, so a command that
    // keeps printing may take longer than timeoutMs in total.
    while (child.readLine(line, timeoutMs))
        run.out += line + "\n";
    run.status = child.wait(timeoutMs);
    run.out += km::test::readFile(dir.file("err"));
    return run;
}

// Returns the first line that begins with the prefix, without its line end, or an empty string.
// Callers take the pin from such a line as the text after its last space.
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
    // The file holds the port and then the pid; the port is read just to get past it. When the
    // file is absent or cut short the pid stays 0, which callers treat as no cloud.
    std::ifstream in(folder + "/localcloud.port");
    int port = 0, pid = 0;
    in >> port >> pid;
    return pid;
}

// One server set up by the script, with an operator's delivery program that
// keeps every code it is handed.
class Served {
public:
    // Built on first use and shared by every test of the process, then stopped at exit. Accounts,
    // codes and client folders therefore persist from one test to the next, which is why the tests
    // use different phone numbers.
    static Served& get()
    {
        static Served served;
        return served;
    }
    bool ready() const { return m_ready; }
    const std::string& why() const { return m_why; }
    const km::test::NetLab& lab() const { return m_lab; }
    // The lab's hosts are known by letters: c runs the servers, a and b are the clients. The
    // address is that of c inside the lab, so the url works from the lab's namespaces.
    std::string url() const { return "https://" + m_lab.address('c') + ":" + std::to_string(kPort); }
    const std::string& output() const { return m_output; }
    const std::string& fingerprint() const { return m_fingerprint; }
    std::string data() const { return m_root.file("data"); }
    std::string settings() const { return m_root.file("settings"); }
    std::string codes() const { return m_root.file("codes.txt"); }
    std::string file(const std::string& name) const { return m_root.file(name); }
    // serve.sh in the server's namespace for another server of the same
    // host, with settings of its own.
    ScriptRun serveOther(const std::string& settingsDir, const std::vector<std::string>& extra) const
    {
        // The settings folder is what tells one server from another, so every later command for
        // that server (--status, --reload, --stop) must name the same folder as its start did.
        std::vector<std::string> command = {"bash", Script("serve.sh")};
        command.insert(command.end(), extra.begin(), extra.end());
        command.insert(command.end(), {"--settings", settingsDir});
        return InNs(m_lab.ns('c'), command);
    }
    ScriptRun serve(const std::vector<std::string>& extra) const
    {
        // The same for the shared server: the caller's options first, then its own settings
        // folder. The constructor starts the server through this, and the tests ask for its status
        // or a backup.
        std::vector<std::string> command = {"bash", Script("serve.sh")};
        command.insert(command.end(), extra.begin(), extra.end());
        command.insert(command.end(), {"--settings", settings()});
        return InNs(m_lab.ns('c'), command);
    }
    // The code the delivery program got last for the phone ("" for none).
    std::string codeFor(const std::string& phone) const
    {
        // The file is read anew on each call and holds one "phone code" pair per line, appended in
        // order of delivery. Taking the last match gives the current code when a phone has asked
        // more than once.
        std::istringstream in(km::test::readFile(codes()));
        std::string p, c, last;
        while (in >> p >> c)
            if (p == phone)
                last = c;
        return last;
    }

private:
    // Each step that fails leaves its reason in m_why and returns with m_ready still false;
    // ServeTest's SetUp then fails with that text. Nothing is thrown, so the constructor is not
    // run again for the next test.
    Served()
    {
        if (::geteuid() != 0) {
            m_why = "needs root: network namespaces";
            return;
        }
        if (!m_lab.setUp(&m_why))
            return;
        ::chmod(m_root.path().c_str(), 0755);
        // The operator's program is a shell script that gets phone and code in two environment
        // variables and appends them as one line. The file it writes is the one codeFor reads; the
        // output path is fixed in the script's text, inside single quotes.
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
        // The pin is the last word of the client line. Should the line be absent, rfind gives
        // npos, npos + 1 wraps to 0 and the substring of the empty text is empty, so nothing
        // throws and the check below reports it.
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
        // The server is stopped before the lab goes, because the stop command itself has to run
        // inside the server's namespace.
        serve({"--stop"});
        m_lab.tearDown();
    }

    // The options are filled by a lambda because the lab takes them at construction. The letters
    // in hosts are the very ones ns() and address() are asked for. The lab is declared before
    // m_root, so the folder is removed first and the lab object last.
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
        // The check for root comes before served() is touched: without root the tests are skipped
        // and the shared server is never built. With root, a server that did not come up fails
        // every test and says why.
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root: network namespaces";
        ASSERT_TRUE(served().ready()) << served().why();
    }
    static Served& served() { return Served::get(); }
    // Points a client of namespace `host` at the server; its user data folder.
    std::string pointClient(char host, const std::string& fingerprint, ScriptRun* run = nullptr,
                            const std::string& label = "client-")
    {
        // The folder is named after label and host, so tests that point host a with the default
        // label write to the same client-a folder. Pass another label when a test depends on a
        // folder nothing has written to.
        const std::string folder = served().file(label + host);
        const ScriptRun r = InNs(served().lab().ns(host), {"bash", Script("use-server.sh"), served().url(), fingerprint},
                           {{"KM_USER_DATA", folder}});
        // The script's result is handed back only to a caller that asks for it; without run a
        // failed pointing shows up later, in the first call that uses the folder.
        if (run)
            *run = r;
        return folder;
    }
};

// An account call made from namespace `host` by a client whose user data is `folder`.
int AccountCall(const std::string& ns, const std::string& folder, const std::string& op, const Json::Value& body,
                Json::Value& reply, const std::string& token = {})
{
    // -2 says that the namespace could not be entered, which keeps it apart from the -1 of a
    // failed call and from HTTP statuses. Namespace and environment are both put back when the
    // function returns, so calls for different clients can alternate freely.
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
    // Works as AccountCall does, with the same -2, for the meeting service; here the token has no
    // default, as the meeting calls are made by someone signed in.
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
    // The row for the clients' settings must name exactly the url and pin the use-server.sh line
    // has, since the fingerprint used here was taken from that line.
    EXPECT_NE(out.find("env2_url=" + served().url() + "  env2_fingerprint=" + served().fingerprint()), std::string::npos)
        << out;
    // The pin printed is the key's, which a renewal with the same key keeps.
    EXPECT_EQ(served().fingerprint(), km::test::readFile(served().data() + "/localcloud.keypin").substr(0, 95));
    EXPECT_NE(served().fingerprint(), km::test::readFile(served().data() + "/localcloud.fingerprint").substr(0, 95));

    const std::string settings = km::test::readFile(served().settings() + "/localcloud.ini");
    EXPECT_NE(settings.find("idle_exit = 0"), std::string::npos) << settings;
    EXPECT_NE(settings.find(std::string("ports = ") + kMediaPorts), std::string::npos) << settings;
    struct stat st {};
    // The mask keeps the permission bits alone; the data folder has to be closed to group and
    // others.
    ASSERT_EQ(::stat(served().data().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The service as --status sees it, with the range the cloud serves.
    const ScriptRun status = served().serve({"--status"});
    EXPECT_EQ(status.status, 0) << status.out;
    EXPECT_NE(status.out.find(std::string("\"media_ports\":\"") + kMediaPorts + "\""), std::string::npos) << status.out;
    // systemd makes this folder when it runs as the system's first process, so its presence tells
    // which of the two ways of serving the script has taken. The supervisor's wording is expected
    // in the other case only.
    if (::access("/run/systemd/system", F_OK) != 0) {
        EXPECT_NE(out.find("no systemd runs here"), std::string::npos) << out;
        EXPECT_NE(status.out.find("running under the supervisor"), std::string::npos) << status.out;
    }
}

TEST_F(ServeTest, UnderSystemdTheUnitRestartsOnFailure)
{
    if (::access("/run/systemd/system", F_OK) != 0)
        GTEST_SKIP() << "no systemd runs as PID 1 here: the unit is not tried (the supervisor serves instead)";
    // Both properties are read in one call: that a failed service would be started again, and that
    // it is running now.
    const ScriptRun show = InNs(served().lab().ns('c'), {"systemctl", "show", "-p", "Restart", "-p", "ActiveState",
                                                   "localcloud.service"});
    EXPECT_NE(show.out.find("Restart=on-failure"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("ActiveState=active"), std::string::npos) << show.out;
}

TEST_F(ServeTest, ClientsInOtherNamespacesSignUpWithTheDeliveredCodeAndMeet)
{
    // The first client's run is kept to see that the script reports the match; the second is
    // pointed without looking at the output, and its calls below would fail if that had gone
    // wrong.
    ScriptRun pointed;
    const std::string a = pointClient('a', served().fingerprint(), &pointed);
    ASSERT_EQ(pointed.status, 0) << pointed.out;
    EXPECT_NE(pointed.out.find("the fingerprint matches"), std::string::npos) << pointed.out;
    const std::string b = pointClient('b', served().fingerprint());

    struct Member {
        std::string ns, folder, phone, token;
    };
    // Each member has a namespace and a user data folder of its own, and the token is filled in by
    // the loop. The loop must take them by reference, or the tokens would be lost before the
    // meeting calls.
    Member members[] = {{served().lab().ns('a'), a, "13700000021", {}}, {served().lab().ns('b'), b, "13700000022", {}}};
    for (Member& m : members) {
        SCOPED_TRACE(m.phone);
        Json::Value ask;
        ask["phone"] = m.phone;
        ask["kind"] = 0;
        Json::Value reply;
        ASSERT_EQ(AccountCall(m.ns, m.folder, "authCode", ask, reply), 200);
        ASSERT_EQ(reply["response"]["resultCode"].asInt(), 0) << localcloud::ToJsonText(reply);
        // Read as soon as the reply is in, with no wait: the test counts on the program having
        // written the code before the cloud answers the request. The code has to be six characters
        // long, and the reply may not contain it.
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
    // 1 starts the first member's own room, and the same body with 0 then enters it as the second
    // member. The order matters, as there has to be a running meeting for the second call to
    // enter.
    body["join_type"] = 1;
    Json::Value started;
    ASSERT_EQ(MeetingCall(members[0].ns, members[0].folder, members[0].token, "getMeetingInfo", body, started), 200);
    ASSERT_EQ(started["code"].asInt(), 0) << localcloud::ToJsonText(started);
    body["join_type"] = 0;
    Json::Value joined;
    ASSERT_EQ(MeetingCall(members[1].ns, members[1].folder, members[1].token, "getMeetingInfo", body, joined), 200);
    ASSERT_EQ(joined["code"].asInt(), 0) << localcloud::ToJsonText(joined);
    EXPECT_EQ(joined["data"]["global_meeting_id"], started["data"]["global_meeting_id"]);
    // Checked apart from the equality above, because two replies that both lacked the id would be
    // equal too.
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
    // The file mixes keys the script has to replace (AppEnv and the old env2_url) with some it
    // must leave alone (Language, and skin in a section after the cloud's). The section order
    // shows whether the new keys end up where they belong without cutting off what follows.
    km::test::writeFile(file, "[system]\nAppEnv=1\nLanguage=zh\n\n[cloud]\nenv2_url=https://old.example:1\n\n[ui]\nskin=dark\n");
    const ScriptRun run = InNs(served().lab().ns('a'), {"bash", Script("use-server.sh"), served().url(), served().fingerprint()},
                               {{"KM_USER_DATA", ""}, {"XDG_CONFIG_HOME", config}});
    ASSERT_EQ(run.status, 0) << run.out;
    {
        // A program folder that is not the user's (an installed client) holds no user data.
        const std::string program = served().file("installed-client");
        ::mkdir(program.c_str(), 0755);
        // Giving the folder to another user id is what makes it a folder that is not the user's;
        // this needs root, which SetUp has made sure of. The client's own rule must then name the
        // same file the script wrote.
        ASSERT_EQ(::chown(program.c_str(), 65534, 65534), 0);
        km::test::ScopedEnv env;
        env.set("XDG_CONFIG_HOME", config);
        EXPECT_EQ(localcloud::CloudSettingsFileFor(program), file);
    }
    const std::string written = km::test::readFile(file);
    const std::vector<std::string> lines = {"AppEnv=2", "Language=zh", "env2_url=" + served().url(),
                                            "env2_fingerprint=" + served().fingerprint(), "skin=dark"};
    // Each expected line is searched with its line end, so a value with something left behind it
    // would not match. The two checks below make sure the old url and AppEnv=1 were replaced and
    // not merely followed by new lines.
    for (const std::string& line : lines)
        EXPECT_NE(written.find(line + "\n"), std::string::npos) << line << " in\n" << written;
    EXPECT_EQ(written.find("old.example"), std::string::npos) << written;
    EXPECT_EQ(written.find("AppEnv=1"), std::string::npos) << written;
    // The client reading it reaches the server.
    km::test::InNamespace in(served().lab().ns('a'));
    ASSERT_TRUE(in.ok());
    km::test::ScopedEnv env;
    // KM_USER_DATA names the folder above user_data, so the client arrives at
    // user_data/sys_cfg.ini, the file just examined.
    env.set("KM_USER_DATA", config + "/KoMeeting");
    Json::Value reply;
    EXPECT_EQ(localcloud::GetJson("/_health", reply, 10000), 200);
}

TEST_F(ServeTest, AWrongFingerprintIsRefusedAndTheClientLogNamesTheMismatch)
{
    std::string wrong = served().fingerprint();
    // Only the first digit changes: A becomes B, and anything else becomes A. The pin keeps its
    // length and form, so it is refused because it does not match and not because it cannot be
    // read.
    wrong[0] = wrong[0] == 'A' ? 'B' : 'A';
    ScriptRun run;
    // The label gives this attempt a folder no other test points, so the settings file not being
    // there afterwards shows that the script wrote none.
    const std::string folder = pointClient('a', wrong, &run, "mismatched-");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("does NOT match"), std::string::npos) << run.out;
    struct stat st {};
    EXPECT_NE(::stat((folder + "/user_data/sys_cfg.ini").c_str(), &st), 0) << "nothing is written for a mismatch";

    // A client whose settings hold the wrong pin: its call fails, and its log says why.
    const std::string pinned = served().file("client-wrong-pin");
    ::mkdir(pinned.c_str(), 0700);
    ::mkdir((pinned + "/user_data").c_str(), 0700);
    // Written by hand, because the script has just been shown to refuse this pin and would not
    // produce such a file.
    km::test::writeFile(pinned + "/user_data/sys_cfg.ini",
                        "[system]\nAppEnv=2\n\n[cloud]\nenv2_url=" + served().url() + "\nenv2_fingerprint=" + wrong + "\n");
    // The call is made in the test's own process, so its message can be caught here. Each capture
    // has to be ended by GetCapturedStderr before any check that could leave the test. The status
    // -1 means that no HTTP answer was accepted at all.
    testing::internal::CaptureStderr();
    Json::Value reply;
    const int status = AccountCall(served().lab().ns('a'), pinned, "authCode", Json::Value(Json::objectValue), reply);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, -1);
    EXPECT_NE(said.find("certificate mismatch"), std::string::npos) << said;
    EXPECT_NE(said.find(served().fingerprint()), std::string::npos) << "it names the certificate met: " << said;
    // The user sees a dead link; the daily log the client uploads says why,
    // with the pin met and the one expected.
    char day[16];
    // The daily log carries the local date in its name, so the name is built with localtime_r and
    // not in UTC. The eight digits and the closing null fit in the 16 bytes.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::strftime(day, sizeof day, "%Y%m%d", &local);
    const std::string log = km::test::readFile(pinned + "/log/KoMeeting_" + day + ".txt");
    EXPECT_NE(log.find("certificate mismatch"), std::string::npos) << log;
    EXPECT_NE(log.find(served().fingerprint()), std::string::npos) << log;
    EXPECT_NE(log.find(wrong), std::string::npos) << log;
}

TEST_F(ServeTest, TheCloudKilledBySignalIsBackByItself)
{
    const std::string client = pointClient('a', served().fingerprint());
    const int before = CloudPid(served().data());
    ASSERT_GT(before, 0);
    // SIGKILL cannot be caught, so the cloud gets no chance to tidy up. Its port file may go on
    // naming the dead pid for a while, which is why the wait below asks for a pid that differs
    // from the old one.
    ASSERT_EQ(::kill(before, SIGKILL), 0);
    // Namespace and settings are entered for each probe and left again at its end, so the polling
    // in between runs in the suite's own surroundings.
    auto healthy = [&] {
        km::test::InNamespace in(served().lab().ns('a'));
        km::test::ScopedEnv env;
        env.set("KM_USER_DATA", client);
        Json::Value reply;
        return localcloud::GetJson("/_health", reply, 3000) == 200;
    };
    ASSERT_TRUE(km::test::waitUntil(
        [&] {
            // A new pid in the port file is not enough: the health call has to succeed through the
            // network as well, with the pin the client was given before the kill. On a timeout the
            // supervisor's log is shown.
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
    // jsoncpp returns member names sorted, so the list can be compared as it stands, and any third
    // field in the answer makes it fail.
    EXPECT_EQ(reply.getMemberNames(), (std::vector<std::string>{"code", "service"})) << localcloud::ToJsonText(reply);
    EXPECT_EQ(reply["code"].asInt(), 0);
    // The operator's counts are the loopback listener's only.
    EXPECT_EQ(localcloud::GetJson("/_status", reply, 10000), 404) << localcloud::ToJsonText(reply);
}

namespace {

// A program folder as the setup package lays one out: the client program
// (here any executable file: only its place counts) in <root>/<version>,
// the install folder's marker beside the versions.
void LayOutVersion(const std::string& root, const std::string& version, mode_t mode = 0755)
{
    ::mkdir(root.c_str(), 0700);
    km::test::writeFile(root + "/.komeeting-install", "version=" + version + "\n");
    // The umask takes bits away from mkdir's mode: 0777 under a umask of 022 would come out as
    // 0755. The chmod after it sets the mode exactly, and the case of a folder others may write
    // depends on that.
    const std::string folder = root + "/" + version;
    ::mkdir(folder.c_str(), mode);
    ::chmod(folder.c_str(), mode);
    km::test::writeFile(folder + "/KoMeeting", "#!/bin/sh\n");
    ::chmod((folder + "/KoMeeting").c_str(), 0755);
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

} // namespace

// Each client finds its settings where its own rule puts them: the row goes
// into every one, the script says which files it wrote, and the client
// reading that file reaches the server.
TEST_F(ServeTest, TheRowGoesWhereEachInstalledOrBuiltClientReads)
{
    struct Case {
        const char* name;
        // Lays out the clients below `home`; the script to run.
        std::function<std::string(const std::string& home)> layOut;
        // Where the settings of each of these folders belong is not written in the table: the
        // client's own CloudSettingsFileFor is asked for it, and the script must have come to the
        // same path.
        std::vector<std::string> programFolders; // below home
    };
    // Kept as a path so that a layout can copy the script. Where the copy lies is part of the
    // case: run from beside a client, or from a checkout's scripts folder, it has to find the
    // client that belongs there.
    const std::string script = Script("use-server.sh");
    const std::vector<Case> cases = {
        {"two installed versions",
         [](const std::string& home) {
             // Both versions lie below the XDG data folder set for the run, and both must get the
             // row, not just the newer one.
             LayOutVersion(home + "/share/KoMeeting", "3.0.0.4");
             LayOutVersion(home + "/share/KoMeeting", "3.0.0.5");
             return Script("use-server.sh");
         },
         {"share/KoMeeting/3.0.0.4", "share/KoMeeting/3.0.0.5"}},
        {"the copy shipped beside an installed client, in a folder of its own",
         [script](const std::string& home) {
             LayOutVersion(home + "/apps", "3.0.0.5");
             const std::string copy = home + "/apps/3.0.0.5/use-server.sh";
             km::test::writeFile(copy, km::test::readFile(script));
             ::chmod(copy.c_str(), 0755);
             return copy;
         },
         {"apps/3.0.0.5"}},
        {"a checkout's build that run.sh starts",
         [script](const std::string& home) {
             // The list goes from parent to child, as mkdir makes one level at a time. The
             // checkout needs its run.sh as well as the built client, both mere placeholders for
             // their place in the tree.
             for (const char* d : {"/src", "/src/scripts", "/src/build", "/src/build/bin"})
                 ::mkdir((home + d).c_str(), 0700);
             km::test::writeFile(home + "/src/scripts/run.sh", "#!/bin/sh\n");
             km::test::writeFile(home + "/src/build/bin/KoMeeting", "#!/bin/sh\n");
             ::chmod((home + "/src/build/bin/KoMeeting").c_str(), 0755);
             const std::string copy = home + "/src/scripts/use-server.sh";
             km::test::writeFile(copy, km::test::readFile(script));
             return copy;
         },
         {"src/build/bin"}},
        {"an installed version others may write holds no user data",
         [](const std::string& home) {
             // Mode 0777 lets others write to the program folder. The settings are then expected
             // outside it, at the path the client's rule names for such a folder.
             LayOutVersion(home + "/share/KoMeeting", "3.0.0.5", 0777);
             return Script("use-server.sh");
         },
         {"share/KoMeeting/3.0.0.5"}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // Every case gets a home of its own, so a client laid out for one is not found, and
        // written to, by the next.
        const std::string home = served().file("home-" + std::to_string(i));
        ::mkdir(home.c_str(), 0700);
        const std::string run = c.layOut(home);
        const std::vector<std::pair<std::string, std::string>> environment = {
            {"KM_USER_DATA", ""}, {"HOME", home}, {"XDG_DATA_HOME", home + "/share"}, {"XDG_CONFIG_HOME", home + "/config"},
            // only a checkout laid out below home has this build
            {"BUILD_DIR", home + "/src/build"}};
        const ScriptRun r = InNs(served().lab().ns('a'), {"bash", run, served().url(), served().fingerprint()}, environment);
        ASSERT_EQ(r.status, 0) << r.out;
        for (const std::string& relative : c.programFolders) {
            const std::string folder = home + "/" + relative;
            std::string file;
            {
                // The client's rule is asked inside this process, so it needs the environment the
                // script ran with. The block ends before the health call, which sets an
                // environment of its own.
                km::test::ScopedEnv env;
                for (const auto& [k, v] : environment)
                    env.set(k, v);
                file = localcloud::CloudSettingsFileFor(folder);
            }
            ASSERT_FALSE(file.empty());
            EXPECT_TRUE(Contains(r.out, "written to " + file + ":")) << file << " in\n" << r.out;
            const std::string written = km::test::readFile(file);
            EXPECT_TRUE(Contains(written, "env2_url=" + served().url() + "\n")) << file << ":\n" << written;
            EXPECT_TRUE(Contains(written, "AppEnv=2\n")) << written;
            // The client of that folder reaches the server through it.
            const std::string userData = file.substr(0, file.rfind("/user_data/"));
            km::test::InNamespace in(served().lab().ns('a'));
            ASSERT_TRUE(in.ok());
            km::test::ScopedEnv env;
            env.set("KM_USER_DATA", userData);
            Json::Value reply;
            EXPECT_EQ(localcloud::GetJson("/_health", reply, 10000), 200) << userData;
        }
    }
}

namespace {

// Runs a shell command line on this host (openssl for the test's own CA).
int Shell(const std::string& line)
{
    // Unlike InNs this enters no namespace by itself; the shell runs wherever the calling thread
    // is. A failure is reported with the command's output and the status is still returned, so
    // that the caller's ASSERT can end the test.
    const ScriptRun r = [&] {
        km::test::TempDir dir;
        km::test::ChildProcess::Options options;
        options.errorFile = dir.file("err");
        km::test::ChildProcess child("/bin/sh", {"-c", line}, options);
        ScriptRun run;
        std::string l;
        while (child.readLine(l, 30000))
            run.out += l + "\n";
        run.status = child.wait(30000);
        run.out += km::test::readFile(dir.file("err"));
        return run;
    }();
    if (r.status != 0)
        ADD_FAILURE() << line << ":\n" << r.out;
    return r.status;
}

// The certificate a TLS handshake with the cloud shows now, seen from
// namespace `ns` ("" when none answers).
std::string CertificateSeen(const std::string& ns, const std::string& hostPort)
{
    // Every call makes a new handshake, so it shows what a new connection gets, whatever older
    // connections still hold. The empty input makes s_client leave after the handshake.
    const ScriptRun r = InNs(ns, {"sh", "-c", "openssl s_client -connect " + hostPort +
                                                  " </dev/null 2>/dev/null | openssl x509 -noout -fingerprint -sha256"},
                             {}, 20000);
    // openssl prints a label, an equals sign and the fingerprint, of which the 95 characters are
    // taken. Without an equals sign nobody answered, and the result is empty; callers test the
    // size before they compare.
    const auto eq = r.out.find('=');
    return eq == std::string::npos ? std::string() : r.out.substr(eq + 1, 95);
}

// The peer certificate of a session's open connection.
std::string PeerFingerprint(Poco::Net::HTTPClientSession& session)
{
    // Wraps the session's socket without opening another connection, so it shows the certificate
    // this very connection was set up with. On an error the text begins with "none: " and cannot
    // equal a fingerprint.
    try {
        Poco::Net::SecureStreamSocket secure(session.socket());
        return localcloud::CertificateFingerprint(secure.peerCertificate().certificate());
    } catch (const Poco::Exception& e) {
        return "none: " + e.displayText();
    }
}

// One keep-alive GET on the session: the status.
int KeepAliveGet(Poco::Net::HTTPClientSession& session, const std::string& path)
{
    try {
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, path, Poco::Net::HTTPMessage::HTTP_1_1);
        request.setKeepAlive(true);
        session.sendRequest(request);
        Poco::Net::HTTPResponse response;
        std::istream& in = session.receiveResponse(response);
        // The body is read to its end, as the next answer on a kept connection can be read only
        // after this one is used up. A 200 does not prove that the connection is the old one,
        // since Poco's session may reconnect by itself; the test compares the peer certificate for
        // that.
        std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return response.getStatus();
    } catch (const Poco::Exception&) {
        return -1;
    }
}

} // namespace

// An operator's certificate (as an ACME client renews it: a new certificate
// for the same key) is read again on --reload: the connected client goes on
// on its connection, a new connection gets the new certificate, and the
// client's key pin still holds; a certificate with another key does not.
TEST_F(ServeTest, ARenewalWithTheSameKeyKeepsAConnectedClient)
{
    const std::string tls = served().file("operator-tls");
    ::mkdir(tls.c_str(), 0700);
    const std::string ip = served().lab().address('c');
    // Makes a small CA: one EC key and a self-signed certificate of 30 days. The server's leaf
    // certificates below are signed with it, and the client that trusts the CA gets ca.pem.
    const std::string make = "cd '" + tls + "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes "
                             "-keyout key.pem -out ca.pem -days 30 -subj /CN=operator-ca 2>/dev/null";
    ASSERT_EQ(Shell(make), 0);
    // A leaf for `key` signed by the CA, `days` long.
    auto leaf = [&](const std::string& key, const std::string& out, int days) {
        // The address is put into the request as a subjectAltName, and copy_extensions carries it
        // over to the certificate; signing a request would otherwise drop it. A client that checks
        // by CA compares the address it dials with that name.
        return Shell("cd '" + tls + "' && openssl req -new -key " + key + " -subj /CN=" + ip + " -addext subjectAltName=IP:" + ip +
                     " 2>/dev/null | openssl x509 -req -CA ca.pem -CAkey key.pem -CAcreateserial -days " +
                     std::to_string(days) + " -copy_extensions copy -out " + out + " 2>/dev/null");
    };
    ASSERT_EQ(Shell("cd '" + tls + "' && openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out server.key"), 0);
    ASSERT_EQ(leaf("server.key", "server.pem", 30), 0);
    const std::string settings = served().file("renewing-settings");
    const std::string hostPort = ip + ":8444";
    const ScriptRun up = served().serveOther(
        settings, {hostPort, "--media-ports", "32200-32299", "--data", served().file("renewing-data"), "--program",
                   km::test::binDir() + "/localcloud", "--cert", tls + "/server.pem", "--key", tls + "/server.key"});
    ASSERT_EQ(up.status, 0) << up.out;
    // Stops this server on every way out of the test, including an ASSERT that returns early. It
    // is declared right after the start has succeeded, and holds the settings path by value.
    struct Stop {
        const Served& s;
        std::string settings;
        ~Stop() { s.serveOther(settings, {"--stop"}); }
    } stop{served(), settings};
    const std::string line = LineStartingWith(up.out, "  scripts/use-server.sh ");
    const std::string pin = line.substr(line.rfind(' ') + 1);
    const std::string url = "https://" + hostPort;

    // One client pinned to the key, one trusting the CA.
    const std::string pinned = served().file("renewing-pinned");
    const std::string trusting = served().file("renewing-ca");
    // The two clients trust in different ways: one by the pin of the key, one by the CA file with
    // no pin. The test later swaps certificate and key to see which of them each change affects.
    ScriptRun r = InNs(served().lab().ns('a'), {"bash", Script("use-server.sh"), url, pin}, {{"KM_USER_DATA", pinned}});
    ASSERT_EQ(r.status, 0) << r.out;
    r = InNs(served().lab().ns('a'), {"bash", Script("use-server.sh"), url, "--ca", tls + "/ca.pem"},
             {{"KM_USER_DATA", trusting}});
    ASSERT_EQ(r.status, 0) << r.out;

    const std::string before = CertificateSeen(served().lab().ns('a'), hostPort);
    ASSERT_EQ(before.size(), 95u);
    // The test stays in the client's namespace from here to its end. The script calls still work,
    // since each of them enters the namespace it needs through ip netns exec.
    km::test::InNamespace in(served().lab().ns('a'));
    ASSERT_TRUE(in.ok());
    km::test::ScopedEnv env;
    env.set("KM_USER_DATA", pinned);
    std::string why;
    auto session = localcloud::OpenCloudSession(Poco::URI(url), &why);
    ASSERT_TRUE(session) << why;
    session->setKeepAlive(true);
    ASSERT_EQ(KeepAliveGet(*session, "/_health"), 200);
    // This ties the two ways of looking together: the open connection and a fresh handshake show
    // the same certificate before the renewal, so a later difference comes from the renewal.
    ASSERT_EQ(PeerFingerprint(*session), before);
    {
        // A row written before key pins (the whole certificate's) still holds.
        const std::string legacy = served().file("renewing-legacy");
        ::mkdir(legacy.c_str(), 0700);
        ::mkdir((legacy + "/user_data").c_str(), 0700);
        km::test::writeFile(legacy + "/user_data/sys_cfg.ini",
                            "[system]\nAppEnv=2\n\n[cloud]\nenv2_url=" + url + "\nenv2_fingerprint=" + before + "\n");
        km::test::ScopedEnv old;
        old.set("KM_USER_DATA", legacy);
        Json::Value reply;
        EXPECT_EQ(localcloud::GetJson("/_health", reply, 10000), 200);
    }

    // The renewal: a new certificate of the same key in the same file.
    ASSERT_EQ(leaf("server.key", "renewed.pem", 60), 0);
    // rename replaces the file in one step, so the cloud finds either the old certificate or the
    // new one whole, never a part. The key file is left as it is.
    ASSERT_EQ(::rename((tls + "/renewed.pem").c_str(), (tls + "/server.pem").c_str()), 0);
    r = served().serveOther(settings, {"--reload"});
    ASSERT_EQ(r.status, 0) << r.out;
    std::string after;
    // Each round's request keeps the connection from its idle end.
    ASSERT_TRUE(km::test::waitUntil(
        [&] {
            // A failed handshake gives an empty text, which also differs from the old fingerprint;
            // the length test keeps it from being taken for the renewal.
            EXPECT_EQ(KeepAliveGet(*session, "/_health"), 200);
            after = CertificateSeen(served().lab().ns('a'), hostPort);
            return after.size() == 95 && after != before;
        },
        std::chrono::seconds(20)))
        << "the renewed certificate is never served";
    EXPECT_EQ(KeepAliveGet(*session, "/_health"), 200);
    // The kept connection still shows the old certificate while new ones get the new one, so the
    // reload did not cut it off and the session did not reconnect.
    EXPECT_EQ(PeerFingerprint(*session), before) << "the connected client's connection was not the one it had";
    Json::Value reply;
    // This call opens a connection of its own and meets the new certificate under the old pin,
    // which holds because the pin is the key's. The CA client is tried next by pointing
    // KM_USER_DATA at its folder.
    EXPECT_EQ(localcloud::GetJson("/_health", reply, 10000), 200) << "the pinned key no longer holds";
    env.set("KM_USER_DATA", trusting);
    EXPECT_EQ(localcloud::GetJson("/_health", reply, 10000), 200) << "the CA's renewed certificate is not trusted";

    // Another key breaks the pin (the CA still vouches for it).
    ASSERT_EQ(Shell("cd '" + tls + "' && openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out other.key"), 0);
    ASSERT_EQ(leaf("other.key", "other.pem", 60), 0);
    // Key and certificate take two renames, and --reload comes after both, so the pair the cloud
    // is asked to read belongs together.
    ASSERT_EQ(::rename((tls + "/other.key").c_str(), (tls + "/server.key").c_str()), 0);
    ASSERT_EQ(::rename((tls + "/other.pem").c_str(), (tls + "/server.pem").c_str()), 0);
    r = served().serveOther(settings, {"--reload"});
    ASSERT_EQ(r.status, 0) << r.out;
    // The certificate of the first renewal becomes the new baseline; comparing with the very first
    // one would end the wait at once, before the second reload had taken effect.
    const std::string renewed = after;
    ASSERT_TRUE(km::test::waitUntil(
        [&] {
            after = CertificateSeen(served().lab().ns('a'), hostPort);
            return after.size() == 95 && after != renewed;
        },
        std::chrono::seconds(20)));
    // The environment still names the CA client, which accepts the new key. The pinned client then
    // gets -1, meaning the connection was refused before any HTTP status came back.
    EXPECT_EQ(localcloud::GetJson("/_health", reply, 10000), 200) << "the CA vouches for the new key";
    env.set("KM_USER_DATA", pinned);
    EXPECT_EQ(localcloud::GetJson("/_health", reply, 10000), -1) << "a pin of the old key must not pass";
}

// The supervisor's cloud holds the serving lock: after the supervisor is
// killed --status says the cloud serves alone, a second serve.sh refuses
// (and prints no range nobody serves), and --stop ends the cloud.
TEST_F(ServeTest, StatusAndStopTellTheTruthAfterTheSupervisorIsKilled)
{
    if (::access("/run/systemd/system", F_OK) == 0)
        GTEST_SKIP() << "systemd runs here: the unit serves, not the supervisor";
    const std::string settings = served().file("orphan-settings");
    const std::string data = served().file("orphan-data");
    const std::string hostPort = served().lab().address('c') + ":8445";
    // What both starts below have in common; they differ in the media range alone, so the second
    // is an attempt on the data folder the first one's cloud holds.
    const std::vector<std::string> common = {"--data", data, "--program", km::test::binDir() + "/localcloud"};
    std::vector<std::string> args = {hostPort, "--media-ports", "32300-32399"};
    args.insert(args.end(), common.begin(), common.end());
    ScriptRun r = served().serveOther(settings, args);
    ASSERT_EQ(r.status, 0) << r.out;
    struct Stop {
        const Served& s;
        std::string settings;
        ~Stop() { s.serveOther(settings, {"--stop"}); }
    } stop{served(), settings};
    // Both pids are read before the kill and must be positive: kill with 0 or a negative number
    // would address a whole process group.
    const int supervisor = std::atoi(km::test::readFile(settings + "/supervisor.pid").c_str());
    const int cloud = CloudPid(data);
    ASSERT_GT(supervisor, 0);
    ASSERT_GT(cloud, 0);
    ASSERT_EQ(::kill(supervisor, SIGKILL), 0);
    // Signal 0 sends nothing and only asks whether the process exists. A killed process still
    // counts until its parent has collected it, hence the wait.
    ASSERT_TRUE(km::test::waitUntil([&] { return ::kill(supervisor, 0) != 0; }, std::chrono::seconds(10)));

    r = served().serveOther(settings, {"--status"});
    // The status is still 0, as a cloud does serve; the text is what tells the operator that no
    // supervisor stands behind it. The pid and the range must be those of the cloud started above.
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Contains(r.out, "WITHOUT its supervisor")) << r.out;
    EXPECT_TRUE(Contains(r.out, "pid " + std::to_string(cloud))) << r.out;
    EXPECT_TRUE(Contains(r.out, "\"media_ports\":\"32300-32399\"")) << r.out;

    // A range different from the running one makes a false report visible: 32400-32499 could
    // appear in the output only if the refused start printed it. The first cloud must survive the
    // attempt.
    args = {hostPort, "--media-ports", "32400-32499"};
    args.insert(args.end(), common.begin(), common.end());
    r = served().serveOther(settings, args);
    EXPECT_NE(r.status, 0) << r.out;
    EXPECT_FALSE(Contains(r.out, "udp 32400-32499")) << r.out;
    EXPECT_EQ(::kill(cloud, 0), 0) << "the serving cloud was left alone";

    r = served().serveOther(settings, {"--stop"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Contains(r.out, "stopped")) << r.out;
    // The script's word is checked against the process itself, by the pid noted before the
    // supervisor was killed. --status has to agree and now returns a failure.
    EXPECT_TRUE(km::test::waitUntil([&] { return ::kill(cloud, 0) != 0; }, std::chrono::seconds(10)))
        << "the cloud still runs after --stop";
    r = served().serveOther(settings, {"--status"});
    EXPECT_NE(r.status, 0) << r.out;
    EXPECT_TRUE(Contains(r.out, "not running")) << r.out;
}

// A backup of the live server, restored into a new folder another server
// serves, keeps the accounts and the meetings scheduled.
TEST_F(ServeTest, ABackupOfTheLiveServerRestoredElsewhereKeepsAccountsAndSchedules)
{
    const std::string client = pointClient('a', served().fingerprint());
    const std::string ns = served().lab().ns('a');
    // This number is used by no other test here, because the accounts on the shared server outlive
    // each test and the sign-up has to be a new one.
    const std::string phone = "13700000031";
    Json::Value ask;
    ask["phone"] = phone;
    ask["kind"] = 0;
    Json::Value reply;
    ASSERT_EQ(AccountCall(ns, client, "authCode", ask, reply), 200);
    Json::Value signUp;
    signUp["phone"] = phone;
    signUp["code"] = served().codeFor(phone);
    ASSERT_EQ(AccountCall(ns, client, "regist", signUp, reply), 200);
    ASSERT_EQ(reply["response"]["resultCode"].asInt(), 0) << localcloud::ToJsonText(reply);
    const std::string token = reply["response"]["accessToken"].asString();
    Json::Value info;
    ASSERT_EQ(MeetingCall(ns, client, token, "getUserInfo", Json::Value(Json::objectValue), info), 200);
    const Json::Value customer = info["data"]["customer_id"];
    Json::Value plan;
    plan["customer_id"] = customer;
    plan["theme"] = "kept across a restore";
    // The service takes milliseconds: now + 86400 s is this time tomorrow, and 90000 s is one hour
    // after that. The cast makes the multiplication by 1000 a 64-bit one.
    plan["start_time"] = static_cast<Json::Int64>(std::time(nullptr) + 86400) * 1000;
    plan["end_time"] = static_cast<Json::Int64>(std::time(nullptr) + 90000) * 1000;
    Json::Value added;
    ASSERT_EQ(MeetingCall(ns, client, token, "addAppointment", plan, added), 200);
    ASSERT_EQ(added["code"].asInt(), 0) << localcloud::ToJsonText(added);

    // Taken while the server serves.
    const std::string file = served().file("backup.db");
    ScriptRun r = served().serve({"--backup", file});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Contains(r.out, "schema version 1")) << r.out;

    const std::string settings = served().file("restored-settings");
    const std::string data = served().file("restored-data");
    // The restore is a run of its own into a data folder nothing serves yet, and the server is
    // started on that folder afterwards. The order matters, as a cloud started first would have
    // begun a store of its own there.
    r = served().serveOther(settings, {"--restore", file, "--data", data});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string hostPort = served().lab().address('c') + ":8446";
    r = served().serveOther(settings, {hostPort, "--media-ports", "32500-32599", "--data", data, "--program",
                                       km::test::binDir() + "/localcloud"});
    ASSERT_EQ(r.status, 0) << r.out;
    struct Stop {
        const Served& s;
        std::string settings;
        ~Stop() { s.serveOther(settings, {"--stop"}); }
    } stop{served(), settings};
    // The pin is read from this server's own output instead of being taken over from the shared
    // one, so the test assumes nothing about whether a backup carries the certificate's key.
    const std::string line = LineStartingWith(r.out, "  scripts/use-server.sh ");
    const std::string moved = served().file("restored-client");
    r = InNs(ns, {"bash", Script("use-server.sh"), "https://" + hostPort, line.substr(line.rfind(' ') + 1)},
             {{"KM_USER_DATA", moved}});
    ASSERT_EQ(r.status, 0) << r.out;

    // The account signs in with a new code, and finds its schedule.
    ask["kind"] = 1;
    ASSERT_EQ(AccountCall(ns, moved, "authCode", ask, reply), 200);
    ASSERT_EQ(reply["response"]["resultCode"].asInt(), 0) << localcloud::ToJsonText(reply);
    Json::Value again;
    ASSERT_EQ(MeetingCall(ns, moved, token, "getUserInfo", Json::Value(Json::objectValue), again), 200);
    // The same customer_id proves that this is the old account and not a new one under the same
    // phone. The schedule is then found by its theme, a text nothing else on the server has.
    EXPECT_EQ(again["data"]["customer_id"], customer) << localcloud::ToJsonText(again);
    Json::Value listed;
    Json::Value query;
    query["customer_id"] = customer;
    ASSERT_EQ(MeetingCall(ns, moved, token, "getAppointments", query, listed), 200);
    EXPECT_TRUE(Contains(localcloud::ToJsonText(listed), "kept across a restore")) << localcloud::ToJsonText(listed);
}

// The unit --system installs, as systemd's own review scores it offline.
TEST(ServeUnit, TheSystemUnitIsHardenedAsSystemdScoresIt)
{
    km::test::TempDir dir;
    km::test::ChildProcess::Options options;
    options.errorFile = dir.file("err");
    // The unit is only printed, not installed, so this test needs neither root nor the shared
    // server; it is a plain TEST for that reason.
    km::test::ChildProcess print("/bin/bash", {Script("serve.sh"), "--print-unit", "--system", "10.1.2.3:8443"}, options);
    std::string unit, line;
    while (print.readLine(line, 20000))
        unit += line + "\n";
    ASSERT_EQ(print.wait(20000), 0) << unit << km::test::readFile(dir.file("err"));
    // The line end belongs to most entries, so a longer value would not match; for
    // CapabilityBoundingSet it shows that the set is empty. ExecStart ends in a space instead, as
    // arguments follow it.
    for (const char* wanted : {"User=komeeting-cloud\n", "ExecStart=/usr/local/lib/komeeting-cloud/localcloud ",
                               "ReadWritePaths=/var/lib/komeeting-cloud\n", "NoNewPrivileges=yes\n",
                               "ProtectSystem=strict\n", "ProtectHome=yes\n", "PrivateTmp=yes\n",
                               "CapabilityBoundingSet=\n"})
        EXPECT_TRUE(Contains(unit, wanted)) << wanted << " in\n" << unit;
    if (::access("/usr/bin/systemd-analyze", X_OK) != 0)
        GTEST_SKIP() << "no systemd-analyze here: the unit's score is not read";
    // The file name is not free to choose: systemd-analyze names the unit after it, and the line
    // with the score is searched for by that name.
    const std::string path = dir.file("komeeting-cloud.service");
    km::test::writeFile(path, unit);
    km::test::ChildProcess analyze("/usr/bin/systemd-analyze", {"security", "--offline=yes", path}, options);
    std::string said;
    while (analyze.readLine(line, 20000))
        said += line + "\n";
    // The exit status is not looked at; the score line decides, and its absence fails the test
    // with both outputs shown.
    analyze.wait(20000);
    const std::string mark = "Overall exposure level for komeeting-cloud.service: ";
    const auto at = said.find(mark);
    ASSERT_NE(at, std::string::npos) << said << km::test::readFile(dir.file("err"));
    // atof reads the number and stops at the text behind it, and gives 0 where there is none,
    // which is why the score must also be above 0. Lower is better on this scale.
    const double score = std::atof(said.c_str() + at + mark.size());
    EXPECT_GT(score, 0.0) << said.substr(at);
    EXPECT_LE(score, 4.0) << said.substr(at);
}

// A host behind a NAT: the server's namespace is the router, whose address is
// the public one, forwarding the cloud's TCP port and the media range to a
// host of private addresses. The cloud there listens on every address,
// clients outside reach it at the public address, and its SFU names that
// address for the media.
TEST_F(ServeTest, BehindANatTheCloudIsReachedAtThePublicAddressItNames)
{
    const std::string router = served().lab().ns('c');
    const std::string publicAddress = served().lab().address('c');
    // The pid keeps two runs of the suite on one machine from using the same namespace name.
    const std::string host = "konat" + std::to_string(::getpid());
    // Declared before the namespace is made, so a set-up that fails halfway is cleaned up too.
    // Deleting the namespace also removes the nat1 end, and with it the whole veth pair.
    struct Namespace {
        std::string name;
        ~Namespace() { (void)std::system(("ip netns del " + name + " 2>/dev/null").c_str()); }
    } behind{host};
    auto ip = [](const std::string& args) {
        const int rc = std::system(("ip " + args + " >/dev/null 2>&1").c_str());
        EXPECT_EQ(rc, 0) << "ip " << args;
        return rc == 0;
    };
    ASSERT_TRUE(ip("netns add " + host));
    // The pair is the private link: nat0 stays with the router and nat1 lies in the new namespace.
    // Answers to outside clients go back through the router because it is the host's default
    // route, which lets the router undo the address change.
    ASSERT_TRUE(ip("-n " + router + " link add nat0 type veth peer name nat1 netns " + host));
    ASSERT_TRUE(ip("-n " + router + " addr add 192.168.77.1/24 dev nat0"));
    ASSERT_TRUE(ip("-n " + router + " link set nat0 up"));
    ASSERT_TRUE(ip("-n " + host + " addr add 192.168.77.2/24 dev nat1"));
    ASSERT_TRUE(ip("-n " + host + " link set nat1 up"));
    ASSERT_TRUE(ip("-n " + host + " link set lo up"));
    ASSERT_TRUE(ip("-n " + host + " route add default via 192.168.77.1"));
    // Two chains rewrite addresses: what arrives for the public address on the cloud's port or the
    // media range goes to the host behind, ports unchanged, and what that host sends elsewhere
    // leaves under the router's address. The third chain filters what is forwarded.
    const std::string rules =
        "table ip konat {\n"
        " chain pre { type nat hook prerouting priority -100;\n"
        "  ip daddr " + publicAddress + " tcp dport 8447 dnat to 192.168.77.2\n"
        "  ip daddr " + publicAddress + " udp dport 32600-32699 dnat to 192.168.77.2\n }\n"
        " chain post { type nat hook postrouting priority 100; ip saddr 192.168.77.0/24 oifname != \"nat0\" masquerade\n }\n"
        // As a router's port forward: in only what is forwarded (or answers),
        // and no UDP flow the host behind starts; the media must come
        // through the public address.
        " chain through { type filter hook forward priority 0; policy accept;\n"
        "  oifname \"nat0\" ct state established,related accept\n"
        "  oifname \"nat0\" ct status dnat accept\n"
        "  oifname \"nat0\" drop\n"
        "  iifname \"nat0\" meta l4proto udp ct state new drop\n }\n"
        "}\n";
    const std::string rulesFile = served().file("nat.nft");
    km::test::writeFile(rulesFile, rules);
    ScriptRun r = InNs(router, {"sh", "-c", "sysctl -qw net.ipv4.ip_forward=1 && nft -f " + rulesFile});
    ASSERT_EQ(r.status, 0) << r.out;
    // The table lies in the shared server's namespace, so it must not outlast this test. Declared
    // after the private namespace's guard, it is removed before that one.
    struct Rules {
        std::string ns;
        ~Rules() { InNs(ns, {"nft", "delete", "table", "ip", "konat"}); }
    } dropRules{router};

    const std::string settings = served().file("nat-settings");
    const std::string data = served().file("nat-data");
    // Without the public address every address is refused.
    r = InNs(host, {"bash", Script("serve.sh"), "0.0.0.0:8447", "--settings", settings, "--data", data, "--program",
                    km::test::binDir() + "/localcloud", "--media-ports", "32600-32699"});
    EXPECT_NE(r.status, 0) << r.out;
    EXPECT_TRUE(Contains(r.out, "--public-address")) << r.out;
    r = InNs(host, {"bash", Script("serve.sh"), "0.0.0.0:8447", "--public-address", publicAddress, "--settings", settings,
                    "--data", data, "--program", km::test::binDir() + "/localcloud", "--media-ports", "32600-32699"});
    ASSERT_EQ(r.status, 0) << r.out;
    // Declared last of the three guards and so run first, while the private namespace the stop
    // command has to enter still exists.
    struct Stop {
        std::string ns, settings;
        ~Stop() { InNs(ns, {"bash", Script("serve.sh"), "--stop", "--settings", settings}); }
    } stop{host, settings};
    const std::string url = "https://" + publicAddress + ":8447";
    EXPECT_TRUE(Contains(r.out, "  udp 32600-32699 on " + publicAddress)) << r.out;
    EXPECT_TRUE(Contains(r.out, "forward tcp 8447 and udp 32600-32699 of " + publicAddress)) << r.out;
    // The prefix includes the whole url, so the line is found only if the script tells clients the
    // public address and not the wildcard it listens on.
    const std::string line = LineStartingWith(r.out, "  scripts/use-server.sh " + url + " ");
    ASSERT_FALSE(line.empty()) << r.out;
    const std::string ini = km::test::readFile(settings + "/localcloud.ini");
    EXPECT_TRUE(Contains(ini, "public_address = " + publicAddress + "\n")) << ini;

    // A colleague outside signs up through the forwarded port and starts a meeting.
    const std::string client = served().file("nat-client");
    r = InNs(served().lab().ns('a'), {"bash", Script("use-server.sh"), url, line.substr(line.rfind(' ') + 1)},
             {{"KM_USER_DATA", client}});
    ASSERT_EQ(r.status, 0) << r.out;
    Json::Value reply;
    Json::Value ask;
    ask["phone"] = "13700000041";
    ask["kind"] = 0;
    ASSERT_EQ(AccountCall(served().lab().ns('a'), client, "authCode", ask, reply), 200);
    ASSERT_EQ(reply["response"]["resultCode"].asInt(), 0) << localcloud::ToJsonText(reply);
    // The cloud log of the NAT'd host has the code (no delivery program).
    std::string code;
    ASSERT_TRUE(km::test::waitUntil(
        [&] {
            const std::string log = km::test::readFile(data + "/localcloud.log");
            // The code starts 30 characters on: 17 for the words before the phone, 11 for its
            // digits and 2 for the colon and space. The log is read again each round until the
            // line is there.
            const auto at = log.find("sign-up code for 13700000041: ");
            if (at != std::string::npos)
                code = log.substr(at + 30, 6);
            return !code.empty();
        },
        std::chrono::seconds(10)));
    Json::Value signUp;
    signUp["phone"] = "13700000041";
    signUp["code"] = code;
    ASSERT_EQ(AccountCall(served().lab().ns('a'), client, "regist", signUp, reply), 200);
    ASSERT_EQ(reply["response"]["resultCode"].asInt(), 0) << localcloud::ToJsonText(reply);
    const std::string token = reply["response"]["accessToken"].asString();
    Json::Value info;
    ASSERT_EQ(MeetingCall(served().lab().ns('a'), client, token, "getUserInfo", Json::Value(Json::objectValue), info), 200);
    Json::Value body;
    body["meeting_id"] = info["data"].get("roomid", "").asString();
    body["join_type"] = 1;
    Json::Value started;
    ASSERT_EQ(MeetingCall(served().lab().ns('a'), client, token, "getMeetingInfo", body, started), 200);
    ASSERT_EQ(started["code"].asInt(), 0) << localcloud::ToJsonText(started);
    // The addresses handed out are the public one.
    EXPECT_EQ(started["data"]["rtc_room_server"].asString(), publicAddress + ":8447") << localcloud::ToJsonText(started);
    // The field above is compared exactly; this looks through the entire answer, so that an
    // address of the private network in any other field is found as well.
    if (localcloud::ToJsonText(started).find("192.168.77.") != std::string::npos)
        ADD_FAILURE() << "the private address is handed out: " << localcloud::ToJsonText(started);

    // Two engines outside exchange pictures through the SFU behind the NAT.
    if (::access("/usr/bin/janus", X_OK) != 0 || ::access((km::test::binDir() + "/kortc_peer").c_str(), X_OK) != 0)
        GTEST_SKIP() << "needs Debian's janus and the engine's kortc_peer: the media through the NAT are not tried";
    const std::string room = "nat-" + std::to_string(::getpid());
    std::string key;
    {
        // The room's meeting is started on the cloud's own loopback (its
        // scripting interface answers there only).
        km::test::InNamespace inHost(host);
        // The block confines the stay in the private namespace and the owner's environment to this
        // one call. KM_LOCALCLOUD_DIR names the data folder of the cloud behind the NAT, not the
        // shared server's.
        ASSERT_TRUE(inHost.ok());
        km::test::ScopedEnv env;
        env.set("KM_LOCALCLOUD_DIR", data);
        env.set("KM_USER_DATA", served().file("nat-owner"));
        key = MediaRoomKey(room);
    }
    ASSERT_FALSE(key.empty());
    // Starts one engine in a client's namespace, with a home, a pin and a table of one camera of
    // its own. Its input is a pipe the test keeps open, and closing it is the sign to leave; each
    // engine watches the other's user id.
    auto start = [&](char at, const std::string& user, const std::string& watch) {
        const std::string home = served().file(std::string("nat-engine-") + at);
        ::mkdir(home.c_str(), 0700);
        ScriptRun pointed = InNs(served().lab().ns(at), {"bash", Script("use-server.sh"), url, line.substr(line.rfind(' ') + 1)},
                                 {{"KM_USER_DATA", home}});
        EXPECT_EQ(pointed.status, 0) << pointed.out;
        const std::string table = home + "/devices.json";
        km::test::writeFile(table, R"({"cameras":[{"name":"Cam","id":"cam"}]})");
        km::test::ChildProcess::Options options;
        options.environment = {{"HOME", home},
                               {"KORTC_DEVICE_TABLE", table},
                               {"KM_USER_DATA", home},
                               {"KM_LOCALCLOUD_DIR", home + "/localcloud"},
                               {"KORTC_PEER_SERVICE_KEY", key},
                               {"KORTC_PEER_WATCH", watch},
                               {"KORTC_PEER_SAY_SEEN", "25"},
                               {"KORTC_PEER_LEAVE_ON_INPUT", "1"}};
        options.pipeInput = true;
        return std::make_unique<km::test::ChildProcess>(
            "/usr/sbin/ip",
            std::vector<std::string>{"netns", "exec", served().lab().ns(at), km::test::binDir() + "/kortc_peer", room, user,
                                     "0", "video"},
            options);
    };
    // Each stays until it has seen the other's pictures (bounded).
    auto seen = [](km::test::ChildProcess& p) {
        // The whole wait is bounded at 60 seconds, in steps of one. When no line came, wait(0)
        // tells a silent engine (-1) from one that has ended, and for the latter it gives up at
        // once.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::string l;
        while (std::chrono::steady_clock::now() < end) {
            if (p.readLine(l, 1000)) {
                if (l == "seen 25")
                    return true;
            } else if (p.wait(0) != -1) {
                return false;
            }
        }
        return false;
    };
    auto a = start('a', "ua", "ub");
    std::string said;
    // The first engine must report ready before the second is started, so that b finds a already
    // in the room.
    ASSERT_TRUE(a->readLine(said, 20000));
    ASSERT_EQ(said, "ready");
    auto b = start('b', "ub", "ua");
    ASSERT_TRUE(b->readLine(said, 20000));
    ASSERT_EQ(said, "ready");
    // Both results are taken before either input is closed. An engine told to leave after its own
    // success would stop sending, and the other might not have its 25 pictures yet.
    const bool aSaw = seen(*a), bSaw = seen(*b);
    a->closeInput();
    b->closeInput();
    EXPECT_TRUE(aSaw) << "a never saw 25 of b's pictures through the NAT";
    EXPECT_TRUE(bSaw) << "b never saw 25 of a's pictures through the NAT";
    EXPECT_EQ(a->wait(30000), 0);
    EXPECT_EQ(b->wait(30000), 0);
    // Also checks the cause in the SFU's settings: the public address has to be written there as
    // its mapping, or it would offer media at an address outsiders cannot reach.
    const std::string sfu = km::test::readFile(data + "/janus/janus.jcfg");
    EXPECT_TRUE(Contains(sfu, "nat_1_1_mapping = \"" + publicAddress + "\"")) << sfu;
}

// A client the setup installed (its file work, from a payload holding the
// client and use-server.sh beside it) is pointed once with the copy it
// ships; the upgrade to the next version keeps the row, and the new
// version's client reaches the server.
TEST_F(ServeTest, AnInstalledClientPointedOnceKeepsItsServerAcrossAnUpgrade)
{
    const std::string home = served().file("installed-home");
    const std::string stage = served().file("installed-stage");
    for (const std::string& d : {home, home + "/share", stage})
        ::mkdir(d.c_str(), 0700);
    km::test::writeFile(stage + "/KoMeeting", "#!/bin/sh\n");
    ::chmod((stage + "/KoMeeting").c_str(), 0755);
    km::test::writeFile(stage + "/use-server.sh", km::test::readFile(Script("use-server.sh")));
    ::chmod((stage + "/use-server.sh").c_str(), 0755);
    std::string error;
    const std::string zip = served().file("installed.zip");
    // The payload is made once and serves both installs, so the two versions differ in nothing but
    // their number. The executable bits set on the stage matter, as the installed script is run
    // directly later.
    ASSERT_TRUE(setup::WritePayload(stage, zip, false, error)) << error;
    const std::string root = home + "/share/KoMeeting";
    // Runs the real installation into the same root for either version and returns the folder it
    // reports. Progress is ignored and cancel stays false; a failure is reported here, and the
    // caller's ASSERT on the folder then ends the test.
    auto install = [&](const std::string& version, const std::string& replaced) {
        setup::Payload payload;
        EXPECT_TRUE(payload.open(zip)) << payload.error();
        setup::InstallRequest request;
        request.folder = root;
        request.version = version;
        request.replacedVersion = replaced;
        request.applicationsDir = home + "/share/applications";
        std::atomic<bool> cancel{false};
        const setup::InstallResult result = setup::RunInstall(request, payload, [](int) {}, cancel);
        EXPECT_TRUE(result.ok) << result.error;
        return result.programFolder;
    };
    const std::string first = install("3.0.0.4", "");
    ASSERT_EQ(first, root + "/3.0.0.4");
    const std::vector<std::pair<std::string, std::string>> environment = {
        {"KM_USER_DATA", ""}, {"HOME", home}, {"XDG_DATA_HOME", home + "/share"}, {"XDG_CONFIG_HOME", home + "/config"}};
    // The script is started by its own path and not through bash, so this also shows that the
    // installed copy is still executable.
    const ScriptRun r = InNs(served().lab().ns('a'), {first + "/use-server.sh", served().url(), served().fingerprint()},
                             environment);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Contains(r.out, "written to " + first + "/user_data/sys_cfg.ini:")) << r.out;

    // The folder of the first version is passed as the one replaced, which tells the installer
    // where the settings to carry over are. The script is not run again after this, so a row found
    // in the new folder came from the upgrade.
    const std::string next = install("3.0.0.5", first);
    ASSERT_EQ(next, root + "/3.0.0.5");
    std::string file;
    {
        km::test::ScopedEnv env;
        for (const auto& [k, v] : environment)
            env.set(k, v);
        file = localcloud::CloudSettingsFileFor(next);
    }
    // The client's rule must name a file inside the new version's own folder; were it still the
    // old version's, the row would be found there without having been carried over.
    ASSERT_EQ(file, next + "/user_data/sys_cfg.ini");
    const std::string written = km::test::readFile(file);
    EXPECT_TRUE(Contains(written, "env2_url=" + served().url())) << written;
    km::test::InNamespace in(served().lab().ns('a'));
    ASSERT_TRUE(in.ok());
    km::test::ScopedEnv env;
    env.set("KM_USER_DATA", next);
    Json::Value reply;
    EXPECT_EQ(localcloud::GetJson("/_health", reply, 10000), 200);
}
