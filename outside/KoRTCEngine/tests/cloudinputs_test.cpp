/*
 * Checks what CloudInputs answers, logs and reports as it is initialised, asked whether a room may
 * be entered, and uninitialised, and how it picks the media address. Tests that need an instance
 * give it a Host, whose hooks turn log openings, log lines and reports into plain strings for
 * comparison. These hooks run within the call that triggers them, so expectations follow at once,
 * without waiting. The media address test needs no instance and walks a table of targets and room
 * servers.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cloudinputs.h"
#include "wire/cloudlocator.h"

namespace {

using kortc::CloudInputs;

// What the inputs told: the log file opened, the log's lines, the reports
// (run at once on a recorder of their own).
struct Host final : public IKoCloudRTCEngineCallback {
    void OnError(int code, const char* text) override
    {
        // A null text is recorded as an empty one, since adding a null char pointer to a
        // std::string is undefined.
        told.push_back("error " + std::to_string(code) + " " + (text ? text : ""));
    }
    void OnEnterRoom(bool success, int64_t result) override
    {
        told.push_back(std::string(success ? "entered " : "not entered ") + std::to_string(result));
    }
    // The hooks capture this Host's address, so it must stay where it is and outlive the inputs
    // made from it; the tests declare it first for that reason.
    CloudInputs::Neighbours Make()
    {
        CloudInputs::Neighbours n;
        n.openLog = [this](const std::string& file) { opened.push_back(file); };
        n.log = [this](const std::string& line) { lines.push_back(line); };
        n.report = [this](CloudInputs::Report r) { r(this); };
        return n;
    }
    std::vector<std::string> opened, lines, told;
};

// A folder of the test's own, removed at its end.
struct Folder {
    Folder()
    {
        // mkdtemp writes the chosen name over the X's, hence a writable array and not a pointer to
        // a literal. On failure it returns null and the path stays empty, which the test asserts
        // against.
        char name[] = "/tmp/cloudinputs_XXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    ~Folder()
    {
        if (!path.empty())
            std::filesystem::remove_all(path);
    }
    std::string path;
};

// One refused entry gives both lines, in this order; comparing whole vectors also catches a line
// told twice.
const std::vector<std::string> kNotInitialised = {"error -1002 engine not initialised", "not entered -1002"};

TEST(CloudInputsTest, InitNeedsAnAppIdOpensTheDaysLogAndKeepsTheServiceKey)
{
    Folder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string logs = folder.path + "/logs/engine"; // made on the way
    struct Case {
        const char* what;
        const char* appId;
        const char* productId;
        int mode;
        bool withFolder;
        int result;
        bool opened;          // a log (file or none) opened
        std::string line;     // empty: none
        std::string key;
    } cases[] = {
        {"no app id", nullptr, "key", 1, true, CloudInputs::kErrNotInitialised, false, "", ""},
        {"an empty app id", "", "key", 1, true, CloudInputs::kErrNotInitialised, false, "", ""},
        {"with a product and a folder", "app", "key", 2, true, 0, true, "Init app:app mode:2", "key"},
        {"without a product or a folder", "app", nullptr, 0, false, 0, true, "Init app:app mode:0 (no product)", ""},
        {"an empty product", "app", "", 3, false, 0, true, "Init app:app mode:3 (no product)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Host host;
        CloudInputs inputs(host.Make());
        EXPECT_EQ(inputs.Init(c.appId, c.productId, c.mode, c.withFolder ? logs.c_str() : nullptr), c.result);
        EXPECT_EQ(host.lines, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
        EXPECT_EQ(inputs.ServiceKey(), c.key);
        EXPECT_EQ(inputs.ReadyToEnter(), c.result == 0);
        // The two lines come from ReadyToEnter() just above, not from Init(): a refused Init()
        // returns its code alone, and a report of its own would make this list longer.
        EXPECT_EQ(host.told, c.result == 0 ? std::vector<std::string>{} : kNotInitialised);
        ASSERT_EQ(host.opened.size(), c.opened ? 1u : 0u);
        // Past this point opened[0] is read, which exists only for the cases that opened a log.
        if (!c.opened)
            continue;
        const std::string& file = host.opened[0];
        if (!c.withFolder) {
            // Without a folder the log is still opened, under an empty name, so the hook is called
            // once here too.
            EXPECT_EQ(file, "");
            continue;
        }
        // "<folder>/kortc_YYYYMMDD.log", the folder made.
        const std::string head = logs + "/kortc_";
        // Eight digits of date and four characters of ".log". Asserted, not expected, because the
        // substr and index calls below rely on this length.
        ASSERT_EQ(file.size(), head.size() + 8 + 4) << file;
        EXPECT_EQ(file.substr(0, head.size()), head);
        EXPECT_EQ(file.substr(file.size() - 4), ".log");
        // Checks for digits and not for today's date, so a run across midnight still passes. The
        // cast is there because isdigit is undefined for negative char values.
        for (size_t i = head.size(); i < head.size() + 8; ++i)
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(file[i]))) << file;
        EXPECT_TRUE(std::filesystem::is_directory(logs));
    }
}

TEST(CloudInputsTest, AnEntryNeedsTheEngineInitialisedAndNotUninitialised)
{
    Host host;
    CloudInputs inputs(host.Make());
    EXPECT_FALSE(inputs.ReadyToEnter());
    // Empties the record while comparing it, so the later checks see just what was told since.
    EXPECT_EQ(std::exchange(host.told, {}), kNotInitialised);
    ASSERT_EQ(inputs.Init("app", "key", 0, nullptr), 0);
    EXPECT_TRUE(inputs.ReadyToEnter());
    EXPECT_TRUE(host.told.empty());
    inputs.Uninit();
    EXPECT_FALSE(inputs.ReadyToEnter());
    EXPECT_EQ(host.told, kNotInitialised);
    EXPECT_EQ(inputs.ServiceKey(), "key") << "the key stays for a later Init to replace";

    // The callback the reports go to, until replaced.
    EXPECT_EQ(inputs.Callback(), nullptr);
    // Setting a callback does not redirect this test's reports: the hook from Make() hands them to
    // the Host whatever is set here.
    inputs.SetCallback(&host);
    EXPECT_EQ(inputs.Callback(), &host);
    inputs.SetCallback(nullptr);
    EXPECT_EQ(inputs.Callback(), nullptr);
}

TEST(CloudInputsTest, TheServerEnvironmentIsLoggedWithEmptyTextsForNone)
{
    Host host;
    CloudInputs inputs(host.Make());
    // The first and last arguments are null and must show as nothing after "net:" and "lb:".
    inputs.SetServerEnv(nullptr, "cn", "area.example", "media.example:9000", nullptr);
    EXPECT_EQ(host.lines, (std::vector<std::string>{
                              "SetServerEnv net: area:cn areaServer:area.example room:media.example:9000 lb:"}));
}

// The media socket's address: a plain "host:port" named by the meeting is
// taken for a remote cloud only (over TLS where the cloud is); anything
// else goes to the cloud's own.
TEST(CloudInputsTest, TheMediaAddressTakesAPlainRoomServerOfARemoteCloudOnly)
{
    localcloud::CloudTarget local;
    local.host = "127.0.0.1";
    local.port = 5000;
    // Each target is copied from the one before: remote keeps port 5000, and secure keeps
    // cloud.example as well. That is why the fallback addresses below end in cloud.example:5000.
    localcloud::CloudTarget remote = local;
    remote.remote = true;
    remote.host = "cloud.example";
    localcloud::CloudTarget secure = remote;
    secure.tls = true;
    struct Case {
        const char* what;
        // Held by reference, so the three targets must live as long as the table.
        const localcloud::CloudTarget& target;
        std::string room, url;
    } cases[] = {
        {"the local cloud keeps its own", local, "media.example:9000", "ws://127.0.0.1:5000/media"},
        {"remote, a plain host and port", remote, "media.example:9000", "ws://media.example:9000/media"},
        {"remote over TLS", secure, "media.example:9000", "wss://media.example:9000/media"},
        {"remote, an address in brackets", remote, "[::1]:9000", "ws://[::1]:9000/media"},
        {"remote, none named", remote, "", "ws://cloud.example:5000/media"},
        {"remote, no port", remote, "media.example", "ws://cloud.example:5000/media"},
        {"remote, a path in it", secure, "media.example:9000/x", "wss://cloud.example:5000/media"},
        {"remote, a scheme in it", remote, "ws://media.example:9000", "ws://cloud.example:5000/media"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CloudInputs::MediaUrlFor(c.target, c.room), c.url) << c.what;
}

} // namespace
