// The cloud as an operator runs it: its settings file under the command
// line, sign-up codes handed to the operator's program, the status page,
// what the program refuses to start with (a store of an unknown schema
// among it), and the SFU's configuration and log.

#include "cloudlogin.h"
#include "cloudsettings.h"
#include "cloudstore.h"
#include "janusprocess.h"
#include "smsdelivery.h"

#include "wire/cloudhttp.h"
#include "wire/cloudlocator.h"
#include "localcloud/localcloudscript.h"
#include "localcloud/localcloudserver.h"

#include "testsupport/childprocess.h"
#include "testsupport/fakeclock.h"
#include "testsupport/scopedenv.h"
#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>

#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

using localcloud::CloudSettings;
using localcloud::LocalCloudScript;
using localcloud::LocalCloudServer;

namespace {

// A script the delivery program runs as; `body` after the shebang line.
std::string WriteProgram(const km::test::TempDir& dir, const std::string& name, const std::string& body)
{
    const std::string path = dir.file(name);
    km::test::writeFile(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0700);
    return path;
}

// GET on the loopback listener, with the data folder's scripting key when asked.
int GetLocal(int port, const std::string& path, bool withKey, Json::Value& reply)
{
    Poco::Net::HTTPClientSession session("127.0.0.1", static_cast<Poco::UInt16>(port));
    session.setTimeout(Poco::Timespan(10, 0));
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, path, Poco::Net::HTTPMessage::HTTP_1_1);
    // The key is read from the folder DefaultDataFolder() gives at the moment of the call, so the
    // server under test has to be the one serving that folder. Without the key the header is left
    // out altogether rather than sent empty.
    if (withKey)
        request.set("X-Script-Key", km::test::readFile(localcloud::DefaultDataFolder() + "/localcloud.key"));
    session.sendRequest(request);
    Poco::Net::HTTPResponse response;
    std::istream& in = session.receiveResponse(response);
    // The extra parentheses round the first iterator keep this a variable; without them C++ would
    // read the line as a function declaration. The body is read to the end of the stream.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Tests pass the same value in again and again, so it is emptied first. Otherwise a member of
    // an earlier answer could satisfy a check on this one. The result of the parse below is not
    // looked at; the status is returned either way.
    reply = Json::Value();
    localcloud::ParseJsonText(text, reply);
    return static_cast<int>(response.getStatus());
}

// Asks the cloud for a sign-up code and returns the whole reply. The HTTP status is dropped, so
// callers judge by the resultCode in the body. No address is passed, which means the home folder
// or KM_LOCALCLOUD_DIR must already lead to the cloud under test.
Json::Value RequestCode(const std::string& phone)
{
    Json::Value body;
    body["phone"] = phone;
    body["kind"] = 0;
    Json::Value reply;
    localcloud::PostJson("/account/authCode", body, reply, 20000);
    return reply;
}

} // namespace

// The command line over the settings file, and every value that is not
// what its option takes refused with a message that names it.
TEST(CloudSettings, FileAndCommandLineMakeOneSettingAndBadValuesAreRefused)
{
    km::test::TempDir dir;
    const std::string file = dir.file("cloud.ini");
    // One file holds the awkward forms together: a list with spaces after its comma, comments
    // begun with ; and with #, a key with nothing after the equals sign, a port range and a size
    // with a suffix. The second case reads each of them back.
    km::test::writeFile(file, "[cloud]\n"
                              "data = /srv/meet\n"
                              "listen = 10.1.2.3:8443, 127.0.0.1:9000\n"
                              "idle_exit = 60   ; a minute\n"
                              "max_connections = 500\n"
                              "return_wait =\n"
                              "[media]\n"
                              "ports = 30000-30999\n"
                              "[sms]\n"
                              "command = /usr/local/bin/send-code # by mail\n"
                              "timeout = 4\n"
                              "[log]\n"
                              "target = stderr\n"
                              "max_size = 2M\n"
                              "keep = 3\n");
    // The last two letters of the key are swapped. The row that reads this file expects the name
    // with its section, cloud.idle_exti, so a misspelt key is reported and not passed over.
    const std::string typo = dir.file("typo.ini");
    km::test::writeFile(typo, "[cloud]\nidle_exti = 5\n");
    const std::string badNumber = dir.file("bad.ini");
    // The low end is a good number and the high end is not. The expected message names the high
    // half, which shows the two ends are checked one by one.
    km::test::writeFile(badNumber, "[media]\nports = 30000-3x\n");

    using Check = std::function<void(const CloudSettings&)>;
    // One run of the settings reader. With error null the arguments must be accepted and check
    // then looks at the result; otherwise they must be refused, error is a part of the message to
    // find, and check is null and never called.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* error; // nullptr: accepted
        Check check;
    };
    const Case cases[] = {
        {"nothing given", {}, nullptr,
         [](const CloudSettings& s) {
             EXPECT_EQ(s.folder, "");
             // Settings give seconds and the program works in milliseconds: the default of 15
             // minutes is 15 * 60 * 1000 = 900000.
             EXPECT_EQ(s.idleExitMs(), 15LL * 60 * 1000);
             // Zero means that no range was chosen. The SFU test below passes 0 and 0 as well and
             // gets the default range of 20000-40000.
             EXPECT_EQ(s.listen.mediaPortLow, 0);
             EXPECT_EQ(s.listen.smsCommand, "");
         }},
        {"the file alone", {"--config", file}, nullptr,
         [](const CloudSettings& s) {
             EXPECT_EQ(s.folder, "/srv/meet");
             EXPECT_EQ(s.listen.listen, (std::vector<std::string>{"10.1.2.3:8443", "127.0.0.1:9000"}));
             EXPECT_EQ(s.idleExitMs(), 60000);
             EXPECT_EQ(s.listen.maxConnections, 500);
             // The default is -1 and not 0, because 0 is itself a value the option accepts, as the
             // message "must be from 0" in a later row shows.
             EXPECT_EQ(s.listen.returnWaitMs, -1) << "an empty value is the default";
             EXPECT_EQ(s.listen.mediaPortLow, 30000);
             EXPECT_EQ(s.listen.mediaPortHigh, 30999);
             EXPECT_EQ(s.listen.smsCommand, "/usr/local/bin/send-code");
             EXPECT_EQ(s.listen.smsTimeoutMs, 4000);
             EXPECT_EQ(s.logTarget, localcloud::LogTarget::Stderr);
             // The suffix M counts in powers of two: 2M is 2 * 1048576 = 2097152 bytes.
             EXPECT_EQ(s.logMaxBytes, 2LL << 20);
             EXPECT_EQ(s.logKeep, 3);
         }},
        {"the command line over the file",
         {"--config", file, "--data", "/tmp/other", "--listen", "10.9.9.9:443", "--media-ports", "40000-40010",
          "--idle-exit=0", "--sms-timeout", "9"},
         nullptr,
         [](const CloudSettings& s) {
             EXPECT_EQ(s.folder, "/tmp/other");
             EXPECT_EQ(s.listen.listen, std::vector<std::string>{"10.9.9.9:443"}) << "the file's listeners are replaced";
             EXPECT_EQ(s.listen.mediaPortLow, 40000);
             EXPECT_EQ(s.listen.mediaPortHigh, 40010);
             // This option was given as --idle-exit=0 while the others have their value as a
             // separate argument, so the row covers both spellings. The zero overrides the file's
             // 60 seconds.
             EXPECT_EQ(s.idleExitMs(), 0);
             EXPECT_EQ(s.listen.smsTimeoutMs, 9000);
             EXPECT_EQ(s.listen.smsCommand, "/usr/local/bin/send-code") << "what the line leaves stays the file's";
         }},
        {"a network listener serves with no idle exit", {"--listen", "10.1.1.1:8443"}, nullptr,
         [](const CloudSettings& s) { EXPECT_EQ(s.idleExitMs(), 0); }},
        {"a loopback listener keeps it", {"--listen", "127.0.0.1:8443"}, nullptr,
         [](const CloudSettings& s) { EXPECT_EQ(s.idleExitMs(), 15LL * 60 * 1000); }},
        {"an idle exit given is kept with a network listener", {"--listen", "10.1.1.1:8443", "--idle-exit", "30"},
         nullptr, [](const CloudSettings& s) { EXPECT_EQ(s.idleExitMs(), 30000); }},
        {"letters for seconds", {"--idle-exit", "abc"}, "--idle-exit needs a whole number", nullptr},
        {"a number with a tail", {"--idle-exit", "12x"}, "--idle-exit needs a whole number", nullptr},
        {"a negative time", {"--return-wait", "-5"}, "--return-wait must be from 0", nullptr},
        {"a number past its range", {"--idle-exit", "99999999999999999999"}, "--idle-exit needs a whole number",
         nullptr},
        {"a value missing", {"--idle-exit"}, "idle-exit", nullptr},
        {"an unknown option", {"--idle-exitt", "5"}, "idle-exitt", nullptr},
        {"a stray argument", {"8443"}, "unexpected argument", nullptr},
        {"ports high to low", {"--media-ports", "40000-30000"}, "from low to high", nullptr},
        {"ports without a range", {"--media-ports", "30000"}, "LOW-HIGH", nullptr},
        {"ports below 1024", {"--media-ports", "80-90"}, "must be from 1024", nullptr},
        {"a listener that is no address", {"--listen", "nowhere"}, "--listen", nullptr},
        {"a relative program", {"--sms-command", "send-code"}, "absolute path", nullptr},
        {"no time for the program", {"--sms-timeout", "0"}, "--sms-timeout must be from 1", nullptr},
        {"an unknown log target", {"--log", "syslog"}, "auto, file or stderr", nullptr},
        {"a certificate without its key", {"--cert", "/etc/c.pem"}, "needs its key", nullptr},
        {"a settings file that is not there", {"--config", dir.file("missing.ini")}, "cannot read the settings file",
         nullptr},
        {"a mistyped key in the file", {"--config", typo}, "unknown setting cloud.idle_exti", nullptr},
        {"a bad number in the file", {"--config", badNumber}, "media-ports (high) needs a whole number", nullptr},
    };
    // The rows share no state: each reads into fresh settings and a fresh error text, so an option
    // set by one cannot leak into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloudSettings s;
        std::string error;
        const bool ok = localcloud::ReadCloudSettings(c.args, s, error);
        if (c.error) {
            EXPECT_FALSE(ok);
            // A part of the message is enough. The wording round it may change as long as the
            // option or the reason is still named.
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        } else {
            // A refusal here ends the whole test, not just this row, so check is never run on
            // settings that were left half read.
            ASSERT_TRUE(ok) << error;
            c.check(s);
        }
    }
}

// The program stops at a bad value with status 2 and the reason, before it
// makes a data folder or listens anywhere.
TEST(CloudSettings, TheProgramRefusesBadNumbersWithStatusTwo)
{
    km::test::TempDir dir;
    // This is only a path; nothing creates the folder. All rows share it, so a folder made by one
    // row would also fail the rows after it.
    const std::string folder = dir.file("data");
    // Each row has a different way to be wrong: a word, a number in exponent form, a range with
    // one bad end, and a negative count. The option names differ too, so a message about one row's
    // option cannot pass for another's.
    const std::vector<std::vector<std::string>> rows = {
        {"--idle-exit", "soon"},
        {"--return-wait", "1e3"},
        {"--media-ports", "20000-x"},
        {"--max-connections", "-1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row[0] + " " + row[1]);
        std::vector<std::string> args = {"--data", folder};
        args.insert(args.end(), row.begin(), row.end());
        km::test::ChildProcess::Options options;
        options.errorFile = dir.file("stderr");
        km::test::ChildProcess cloud(km::test::binDir() + "/localcloud", args, options);
        ASSERT_TRUE(cloud.started());
        // Waiting for the exit is itself part of the check: a program that took the value and
        // began to serve would not end with status 2.
        EXPECT_EQ(cloud.wait(10000), 2);
        const std::string said = km::test::readFile(dir.file("stderr"));
        EXPECT_NE(said.find(row[0]), std::string::npos) << said;
        struct stat st {};
        EXPECT_NE(::stat(folder.c_str(), &st), 0) << "no folder made for a run that never started";
    }
}

// The delivery program gets the phone and code as values, never through a
// shell, and its failures are told apart.
TEST(SmsDelivery, TheProgramGetsPhoneAndCodeAndItsFailuresAreReported)
{
    km::test::TempDir dir;
    const std::string got = dir.file("got");
    const std::string marker = dir.file("ran-by-a-shell");
    // The script writes the phone, a space and the code, with no newline, which is the exact text
    // compared below. Its variables are in double quotes, so the script's own shell does not split
    // them, and printf takes them as data because the format is a fixed '%s %s'.
    const std::string writes = WriteProgram(dir, "writes.sh", "printf '%s %s' \"$LOCALCLOUD_SMS_PHONE\" "
                                                              "\"$LOCALCLOUD_SMS_CODE\" > '" + got + "'\n");
    const std::string refuses = WriteProgram(dir, "refuses.sh", "echo 'gateway says no' >&2\nexit 3\n");
    // Thirty seconds against a limit of 300 ms in its row, so the time limit is what ends the
    // wait, not the script.
    const std::string hangs = WriteProgram(dir, "hangs.sh", "sleep 30\n");
    // $$ is the process id of the shell running the script, so the program itself dies by the
    // signal instead of returning an exit status.
    const std::string killed = WriteProgram(dir, "killed.sh", "kill -9 $$\n");
    struct Case {
        const char* name;
        std::string program;
        std::string phone;
        long long timeoutMs;
        bool delivered;
        const char* why;
    };
    // In the second row the phone is $(touch MARKER). Were it put into a shell command line, the
    // marker file would appear and the phone would come out empty; passed as a value, it reaches
    // the script letter for letter.
    const Case cases[] = {
        {"delivered", writes, "13800000001", 5000, true, ""},
        {"a phone that would run a command in a shell", writes, "$(touch " + marker + ")", 5000, true, ""},
        {"a refusal with its words", refuses, "13800000001", 5000, false, "status 3; it said: gateway says no"},
        {"a program that hangs", hangs, "13800000001", 300, false, "longer than 300 ms"},
        {"a program that is killed", killed, "13800000001", 5000, false, "signal 9"},
        {"no such program", dir.file("absent"), "13800000001", 5000, false, "cannot run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(got.c_str());
        const localcloud::SmsDelivery sent = localcloud::RunSmsProgram(c.program, c.timeoutMs, c.phone, "493817");
        EXPECT_EQ(sent.delivered, c.delivered) << sent.why;
        EXPECT_NE(sent.why.find(c.why), std::string::npos) << sent.why;
        if (c.delivered) {
            // The file is removed before every run, so matching text must come from this row's
            // program and not from an earlier delivery.
            EXPECT_EQ(km::test::readFile(got), c.phone + " 493817");
        }
    }
    struct stat st {};
    // The marker is looked for once, after all rows, since nothing removes it in between.
    EXPECT_NE(::stat(marker.c_str(), &st), 0) << "the phone number ran as a command";
}

// A code request reaches the operator's program; when the program fails the
// caller hears it failed and no code was kept to sign in with.
TEST(SmsDelivery, ACodeRequestIsAnsweredByWhatTheProgramDid)
{
    // The temporary home comes before the server because the server is given no folder and settles
    // in the default one. Being declared first, it is also destroyed last, after the server has
    // gone.
    km::test::TempHome home;
    km::test::TempDir dir;
    const std::string got = dir.file("got");
    // For the number ending in 99 the script exits with 1 before it reaches printf, so that
    // request leaves the file untouched. Any other phone has its code written there without a
    // newline.
    const std::string program =
        WriteProgram(dir, "send.sh", "case \"$LOCALCLOUD_SMS_PHONE\" in 13800000099) exit 1;; esac\n"
                                     "printf '%s' \"$LOCALCLOUD_SMS_CODE\" > '" + got + "'\n");
    localcloud::CloudListenOptions options;
    options.smsCommand = program;
    LocalCloudServer server({}, options);
    ASSERT_TRUE(server.start());
    LocalCloudScript script;

    Json::Value reply = RequestCode("13800000098");
    EXPECT_EQ(reply["response"]["resultCode"].asInt(), 0) << localcloud::ToJsonText(reply);
    const std::string code = km::test::readFile(got);
    ASSERT_EQ(code.size(), 6u);
    // The code is compared from two sides: what the program was handed and what the cloud tells
    // the holder of its scripting access. They must be the same six characters.
    EXPECT_EQ(script.smsCode("13800000098"), code);
    EXPECT_EQ(localcloud::ToJsonText(reply).find(code), std::string::npos) << "the caller never sees the code";
    Json::Value login;
    login["phone"] = "13800000098";
    login["code"] = code;
    // Registering with the code from the program's file shows that the delivered code is the one
    // the cloud accepts, not just one of the right length.
    ASSERT_EQ(localcloud::PostJson("/account/regist", login, reply, 10000), 200);
    EXPECT_EQ(reply["response"]["resultCode"].asInt(), 0) << localcloud::ToJsonText(reply);

    reply = RequestCode("13800000099");
    EXPECT_EQ(reply["response"]["resultCode"].asInt(), 1);
    EXPECT_EQ(reply["response"]["errorCode"].asInt(), 100003);
    // After the failed delivery even the scripting access finds no code for this phone, so there
    // is nothing left to sign in with.
    EXPECT_EQ(script.smsCode("13800000099"), "") << "no code was handed out";
}

// The status page counts what the cloud serves, on the loopback listener
// with the key only; health there still names the folder for the clients.
TEST(CloudStatus, CountsMeetingsAndConnectionsForTheKeyHolderOnly)
{
    km::test::TempHome home;
    localcloud::CloudListenOptions options;
    options.mediaPortLow = 31000;
    options.mediaPortHigh = 31200;
    LocalCloudServer server({}, options);
    ASSERT_TRUE(server.start());
    Json::Value reply;
    EXPECT_EQ(GetLocal(server.port(), "/_status", false, reply), 403);
    // The status alone would not show a leak, so the body of the refusal is searched too: it must
    // not carry the counts.
    EXPECT_FALSE(reply.isMember("meetings"));
    ASSERT_EQ(GetLocal(server.port(), "/_status", true, reply), 200);
    EXPECT_EQ(reply["meetings"].asInt(), 0);
    // At least one, because the request that asks is itself a connection. An exact count would
    // depend on other connections still open.
    EXPECT_GE(reply["connections"].asInt(), 1);
    EXPECT_EQ(reply["media_ports"].asString(), "31000-31200");
    // Only presence and type are checked here. A missing member reads as null in jsoncpp, for
    // which isInt() is false, so a dropped key fails.
    for (const char* key : {"members", "sfu_rooms", "sfu_seats"})
        EXPECT_TRUE(reply[key].isInt()) << key;

    const CloudLogin host = SignInForReal("13800000097", "主持人");
    ASSERT_TRUE(host.ok());
    LocalCloudScript script;
    // The account is made for the phone that has just signed in, and its reply carries the room
    // number which that host then starts a meeting in. The count of meetings goes from 0 to 1 by
    // this.
    const std::string room = script.createAccount("13800000097", "secret-pw1", "主持人")["roomid"].asString();
    ASSERT_EQ(StartMeetingForReal(host, room).code, 0);
    ASSERT_EQ(GetLocal(server.port(), "/_status", true, reply), 200);
    EXPECT_EQ(reply["meetings"].asInt(), 1);

    // Health is asked without the key and still answers 200, unlike the status page above.
    ASSERT_EQ(GetLocal(server.port(), "/_health", false, reply), 200);
    EXPECT_EQ(reply["folder"].asString(), server.dataFolder());
    // This machine's health answer asks the store and tells the SFU's state.
    EXPECT_EQ(reply["store"].asString(), "ok") << localcloud::ToJsonText(reply);
    const std::string sfu = reply["sfu"].asString();
    // rfind(text, 0) == 0 tests for a prefix. Which state is found depends on the machine, so
    // three are accepted, but a failed SFU must also show as code 1 in the same answer.
    EXPECT_TRUE(sfu == "not started" || sfu.rfind("running (pid ", 0) == 0 ||
                (sfu.rfind("failed: ", 0) == 0 && reply["code"].asInt() == 1))
        << localcloud::ToJsonText(reply);
}

// The SFU takes members' media on the ports the settings give its cloud's
// folder, and on its default range for any other folder; behind a 1:1 NAT
// it names the outside address, on every address it binds them all; it
// logs warnings and worse, into a file of the cloud's rotation.
TEST(CloudMediaPorts, TheSfuConfigurationFollowsTheSettings)
{
    if (localcloud::JanusProcess::FindProgram().empty() || localcloud::JanusProcess::FindLibraryFolder().empty())
        GTEST_SKIP() << "needs Debian's janus with its VideoRoom plugin";
    km::test::TempDir dir;
    // Each row is a folder with its own settings, and lines that must or must not be in the
    // written configuration. The first has a chosen range, the second 0 and 0 for the default, the
    // third a public address while binding 0.0.0.0.
    const struct {
        std::string folder;
        int low, high;
        std::string range;
        std::string address, publicAddress;
        std::vector<std::string> present, absent;
    } rows[] = {
        {dir.file("chosen"), 31500, 31600, "31500-31600", "127.0.0.1", "", {}, {"nat_1_1_mapping", "interface ="}},
        {dir.file("default"), 0, 0, "20000-40000", "127.0.0.1", "", {}, {"nat_1_1_mapping"}},
        {dir.file("natted"), 31700, 31800, "31700-31800", "0.0.0.0", "203.0.113.7",
         {"nat_1_1_mapping = \"203.0.113.7\""}, {"interface =", "ice_enforce_list"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.range);
        ::mkdir(row.folder.c_str(), 0700);
        // Ports and public address are kept per folder, outside any JanusProcess object. They have
        // to be set before start(), since the configuration read below is there once it has
        // returned.
        localcloud::JanusProcess::SetMediaPorts(row.folder, row.low, row.high);
        localcloud::JanusProcess::SetPublicAddress(row.folder, row.publicAddress);
        EXPECT_EQ(localcloud::JanusProcess::MediaPortsOf(row.folder), row.range);
        localcloud::JanusProcess::Options options;
        options.folder = row.folder;
        options.address = row.address;
        // Stands in for the random source with a fixed text of the right length: two hex digits
        // for each byte, so 16 bytes give 32 times the letter a.
        options.randomHex = [](int bytes) { return std::string(static_cast<size_t>(bytes) * 2, 'a'); };
        localcloud::JanusProcess sfu(options);
        std::string why;
        ASSERT_TRUE(sfu.start(&why)) << why;
        const std::string written = km::test::readFile(row.folder + "/janus/janus.jcfg");
        EXPECT_NE(written.find("rtp_port_range = \"" + row.range + "\""), std::string::npos) << written;
        EXPECT_NE(written.find("debug_level = 3\n"), std::string::npos) << written;
        for (const auto& line : row.present)
            EXPECT_NE(written.find(line), std::string::npos) << line << " in\n" << written;
        for (const auto& line : row.absent)
            EXPECT_EQ(written.find(line), std::string::npos) << line << " in\n" << written;
        sfu.stop();
        struct stat st {};
        ASSERT_EQ(::stat((row.folder + "/janus/janus.log").c_str(), &st), 0);
        // The mask 077 covers all the permission bits of group and others, so zero means that only
        // the owner can reach the log.
        EXPECT_EQ(st.st_mode & 077, 0u);
        // The values belong to the process and not to the stopped SFU, so they are put back to the
        // default by hand.
        localcloud::JanusProcess::SetMediaPorts(row.folder, 0, 0);
        localcloud::JanusProcess::SetPublicAddress(row.folder, "");
    }
}

// Without a delivery program a code goes to the cloud's own log at warning
// level, and the log is rotated at its size with only its count kept.
TEST(CloudLog, CodesWithoutAProgramGoToTheRotatedLog)
{
    km::test::TempHome home;
    const std::string folder = home.file("served");
    // The real program is run here, with a log limit of 4096 bytes and two old files to keep, so
    // that a modest number of requests is enough to rotate it several times.
    km::test::ChildProcess cloud(km::test::binDir() + "/localcloud",
                                 {"--data", folder, "--log", "file", "--log-max-size", "4096", "--log-keep", "2"});
    std::string line;
    // The program's first line of output is taken as the sign that it is up. Requests sent before
    // it could find nobody listening.
    ASSERT_TRUE(cloud.readLine(line, 15000)) << "the cloud did not start";
    km::test::ScopedEnv env;
    // The child was told its folder on the command line; this setting is for the test's own client
    // calls, which must find the same cloud.
    env.set("KM_LOCALCLOUD_DIR", folder);
    const std::string first = "13600000000";
    Json::Value reply = RequestCode(first);
    ASSERT_EQ(reply["response"]["resultCode"].asInt(), 0) << localcloud::ToJsonText(reply);
    LocalCloudScript script;
    const std::string code = script.smsCode(first);
    ASSERT_EQ(code.size(), 6u);
    EXPECT_EQ(localcloud::ToJsonText(reply).find(code), std::string::npos) << "the caller never sees the code";
    const std::string log = km::test::readFile(folder + "/localcloud.log");
    EXPECT_NE(log.find("Warning sign-up code for " + first + ": " + code), std::string::npos) << log;

    // Enough lines for several files of 4 KiB.
    for (int i = 1; i < 150; ++i)
        RequestCode("1360000" + std::to_string(1000 + i));
    // Rotated files are named by the time they were rotated at.
    std::vector<std::string> rotated;
    // The prefix ends in a dot, so the current localcloud.log is not counted among the rotated
    // files.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("localcloud.log.", 0) == 0)
            rotated.push_back(name);
    }
    // The names carry the time of rotation, so sorting by name puts the older file at 0 and the
    // newer at 1.
    std::sort(rotated.begin(), rotated.end());
    EXPECT_EQ(rotated.size(), 2u) << "only two rotated files are kept";
    // The newest two: the last lines of the older one come just before the newer one's first.
    const std::string last = km::test::readFile(folder + "/localcloud.log");
    // The loop ends at i = 149, and 1000 + 149 after 1360000 makes 13600001149, the last phone
    // asked for.
    EXPECT_NE(last.find("13600001149"), std::string::npos) << "the current file has the latest lines";
    if (rotated.size() == 2) {
        const std::string newer = km::test::readFile(folder + "/" + rotated[1]);
        const std::string older = km::test::readFile(folder + "/" + rotated[0]);
        // Returns the last four digits of the first or last phone in a log, or -1 if there is
        // none. The searched text is 24 characters long, so the digits start at at + 24: for
        // 13600001087 the result is 1087.
        const auto phoneAt = [](const std::string& text, bool lastOne) {
            const auto at = lastOne ? text.rfind("sign-up code for 1360000") : text.find("sign-up code for 1360000");
            return at == std::string::npos ? -1 : std::atoi(text.substr(at + 24, 4).c_str());
        };
        // Requests are made one after another with rising numbers. If the older file ends with
        // 1087, the newer must begin with 1088; a larger step would mean that a file between them
        // was deleted in place of an older one.
        EXPECT_EQ(phoneAt(older, true) + 1, phoneAt(newer, false)) << "no rotated file between the kept two is gone";
    }
    struct stat st {};
    ASSERT_EQ(::stat((folder + "/localcloud.log").c_str(), &st), 0);
    // The limit is not exact to the byte: the current file may be up to 512 bytes over it.
    EXPECT_LE(st.st_size, 4096 + 512);
    EXPECT_EQ(st.st_mode & 077, 0u) << "the log holds codes: this user's only";
    cloud.kill(SIGTERM);
    EXPECT_EQ(cloud.wait(10000), 0);
}

// The store carries its schema version: one of an earlier cloud (none
// written) is taken and marked, this cloud's is taken, and one a later
// cloud wrote is refused with the reason before anything of it is changed.
TEST(CloudStore, TheProgramRefusesAStoreOfASchemaVersionItDoesNotKnow)
{
    // SQLite reports user_version 0 for a database where it was never set, which is how a store
    // with no version looks. The last column is what must be in the file after the run: 0 becomes
    // this cloud's version, a later version stays as it was.
    const struct {
        int version;
        bool starts;
        int versionAfter;
    } rows[] = {{0, true, localcloud::kSchemaVersion},
                {localcloud::kSchemaVersion, true, localcloud::kSchemaVersion},
                {localcloud::kSchemaVersion + 1, false, localcloud::kSchemaVersion + 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.version);
        km::test::TempHome home;
        const std::string folder = home.file("served");
        // The folder is made by hand because the database has to be in it before the program first
        // starts.
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        const std::string db = folder + "/localcloud.db";
        // Opens, runs and closes in a single call, so the test holds no handle on the file while
        // the program uses it. The error text is allocated by SQLite and must go back through
        // sqlite3_free, which accepts null.
        auto exec = [&](const std::string& sql) {
            sqlite3* handle = nullptr;
            EXPECT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
            char* message = nullptr;
            EXPECT_EQ(sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
                << (message ? message : "");
            sqlite3_free(message);
            sqlite3_close(handle);
        };
        auto scalar = [&](const std::string& sql) {
            sqlite3* handle = nullptr;
            sqlite3_open(db.c_str(), &handle);
            sqlite3_stmt* statement = nullptr;
            std::string out;
            // The text belongs to the statement and is gone once that is finalized, so it is
            // copied into out first. A query that fails or has no row gives an empty string, which
            // matches none of the values expected below.
            if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW)
                out = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            sqlite3_finalize(statement);
            sqlite3_close(handle);
            return out;
        };
        exec("CREATE TABLE docs(kind TEXT NOT NULL, id TEXT NOT NULL, body TEXT NOT NULL, PRIMARY KEY(kind, id));"
             "INSERT INTO docs VALUES('account', '7', '{\"phone\":\"13600000077\"}');"
             "PRAGMA user_version=" + std::to_string(row.version) + ";");
        km::test::TempDir dir;
        km::test::ChildProcess::Options options;
        options.errorFile = dir.file("err");
        km::test::ChildProcess cloud(km::test::binDir() + "/localcloud", {"--data", folder}, options);
        std::string line;
        // A store that is taken leads to the usual first line. A refused one ends the program
        // without a line, so the read comes back false.
        const bool started = cloud.readLine(line, 15000);
        EXPECT_EQ(started, row.starts) << line << km::test::readFile(dir.file("err"));
        if (started) {
            cloud.kill(SIGTERM);
            EXPECT_EQ(cloud.wait(10000), 0);
        } else {
            // A store it cannot use ends the program with 3, apart from the 2 for a bad setting,
            // so the caller can tell the two.
            EXPECT_EQ(cloud.wait(10000), 3);
            const std::string said = km::test::readFile(dir.file("err"));
            EXPECT_NE(said.find("schema version " + std::to_string(row.version)), std::string::npos) << said;
        }
        EXPECT_EQ(scalar("PRAGMA user_version"), std::to_string(row.versionAfter));
        // Checked for all three rows: neither marking an old store nor refusing a later one may
        // touch the documents in it.
        EXPECT_EQ(scalar("SELECT body FROM docs WHERE kind = 'account' AND id = '7'"), "{\"phone\":\"13600000077\"}");
    }
}

// The operator's log tells meetings started and ended, and counts the
// refusals by kind (a line when the cloud stops, else each minute).
TEST(CloudLog, MeetingsAndRefusalsByKindAreInTheLog)
{
    km::test::TempHome home;
    const std::string folder = home.file("served");
    km::test::ScopedEnv env;
    env.set("KM_LOCALCLOUD_DIR", folder);
    // Declared outside the block because the second run looks for the end of this same meeting.
    // The block makes sure the first program is gone before another opens the folder.
    std::string room;
    {
        km::test::ChildProcess cloud(km::test::binDir() + "/localcloud", {"--data", folder, "--log", "file"});
        std::string line;
        ASSERT_TRUE(cloud.readLine(line, 15000)) << "the cloud did not start";
        const CloudLogin host = SignInForReal("13800000091", "主持人");
        ASSERT_TRUE(host.ok());
        LocalCloudScript script;
        room = script.createAccount("13800000091", "secret-pw1", "主持人")["roomid"].asString();
        ASSERT_EQ(StartMeetingForReal(host, room).code, 0);
        // Two refusals of one kind, one of another.
        Json::Value body;
        body["meeting_id"] = "999999999";
        body["join_type"] = 0;
        Json::Value reply;
        std::set<int> codes;
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(MeetingCall(host, "getMeetingInfo", body, reply), 200);
            codes.insert(reply["code"].asInt());
        }
        // A set of one shows that both calls were refused with the same code, which the x2 below
        // relies on; the next check rules out 0, which would be a success.
        ASSERT_EQ(codes.size(), 1u);
        ASSERT_NE(*codes.begin(), 0);
        // The port is read out of the program's first line, from its twelfth character on; atoi
        // stops at the first character that is not a digit.
        EXPECT_EQ(GetLocal(std::atoi(line.substr(11).c_str()), "/_status", false, reply), 403);
        // The log may count this refusal by the code in its body or, where the body has none, by
        // the HTTP status. The expected words follow whichever the reply had.
        const std::string keyless = reply.isMember("code") ? "code " + std::to_string(reply["code"].asInt()) : "http 403";
        // Stopping the program makes it write the count at once, so the test need not wait out the
        // minute.
        cloud.kill(SIGTERM);
        ASSERT_EQ(cloud.wait(10000), 0);
        const std::string log = km::test::readFile(folder + "/localcloud.log");
        EXPECT_NE(log.find("meeting " + room + " started"), std::string::npos) << log;
        const auto counted = log.find("refusals since the last count: ");
        ASSERT_NE(counted, std::string::npos) << log;
        // Cuts out just the count's own line, from its opening words up to the newline, so that
        // the same words elsewhere in the log cannot satisfy the checks.
        const std::string counts = log.substr(counted, log.find('\n', counted) - counted);
        EXPECT_NE(counts.find("code " + std::to_string(*codes.begin()) + " x2"), std::string::npos) << counts;
        EXPECT_NE(counts.find(keyless + " x1"), std::string::npos) << counts;
    }
    // The next run waits a second for the attendees: the meeting left
    // running ends.
    km::test::ChildProcess again(km::test::binDir() + "/localcloud",
                                 {"--data", folder, "--log", "file", "--return-wait", "1"});
    std::string line;
    ASSERT_TRUE(again.readLine(line, 15000));
    // The log is read afresh on each try, for up to 15 seconds against a return wait of one.
    // Nobody ends the meeting by a call; the second run has to know of it from the folder and end
    // it by itself.
    ASSERT_TRUE(km::test::waitUntil(
        [&] { return km::test::readFile(folder + "/localcloud.log").find("meeting " + room + " ended") != std::string::npos; },
        std::chrono::seconds(15)))
        << km::test::readFile(folder + "/localcloud.log");
    again.kill(SIGTERM);
    EXPECT_EQ(again.wait(10000), 0);
}
