#include "testsupport/childprocess.h"
#include "testsupport/fakeclock.h"
#include "testsupport/netlab.h"
#include "testsupport/ports.h"
#include "testsupport/scopedenv.h"
#include "testsupport/temphome.h"
#include "testsupport/wavfile.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace km::test;

TEST(TempHome, RedirectsAndRestoresHomeAndXdgFolders)
{
    const std::string before = std::getenv("HOME");
    {
        TempHome home;
        EXPECT_EQ(std::getenv("HOME"), home.path());
        EXPECT_EQ(std::string(std::getenv("XDG_CONFIG_HOME")), home.path() + "/.config");
        EXPECT_TRUE(std::filesystem::is_directory(std::getenv("XDG_RUNTIME_DIR")));
        writeFile(home.file("a/b.txt"), std::string("x\0y", 3));
        EXPECT_EQ(readFile(home.file("a/b.txt")), std::string("x\0y", 3));
    }
    EXPECT_EQ(before, std::getenv("HOME"));
}

// Run by the next test in a program of its own: holds a home and a folder,
// a file in each, says where they are and waits to be killed.
TEST(TempFolders, DISABLED_HeldUntilKilled)
{
    TempHome home;
    TempDir dir;
    writeFile(home.file(".local/share/KoMeeting/localcloud/localcloud.port"), "1");
    writeFile(dir.file("data"), "1");
    std::printf("home %s\ndir %s\n", home.path().c_str(), dir.path().c_str());
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(60));
}

// A program killed whole, as a test runner's time-out kills it, runs no
// destructor: its home and folders still go (and a local cloud in them
// ends once its folder is gone).
TEST(TempFolders, AProgramKilledWholeLeavesNoneBehind)
{
    ChildProcess held(std::filesystem::read_symlink("/proc/self/exe").string(),
                      {"--gtest_also_run_disabled_tests", "--gtest_filter=TempFolders.DISABLED_HeldUntilKilled"});
    std::string home, dir, line;
    while ((home.empty() || dir.empty()) && held.readLine(line, 20000)) {
        if (line.rfind("home ", 0) == 0)
            home = line.substr(5);
        else if (line.rfind("dir ", 0) == 0)
            dir = line.substr(4);
    }
    ASSERT_FALSE(home.empty());
    ASSERT_FALSE(dir.empty());
    ASSERT_TRUE(std::filesystem::exists(home + "/.local/share/KoMeeting/localcloud/localcloud.port"));
    ASSERT_TRUE(std::filesystem::exists(dir + "/data"));
    held.kill(SIGKILL);
    EXPECT_EQ(held.wait(), 128 + SIGKILL);
    bool gone = false;
    for (int i = 0; i < 1000 && !gone; ++i) {
        gone = !std::filesystem::exists(home) && !std::filesystem::exists(dir);
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << home << " " << dir;
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    std::filesystem::remove_all(dir, ec);
}

// Each variable goes back to its value before the first set, however often
// it was set, and one that was unset is unset again.
TEST(ScopedEnv, PutsEachVariableBackAsItWasBeforeTheFirstSet)
{
    ::setenv("KM_SCOPEDENV_SET", "before", 1);
    ::unsetenv("KM_SCOPEDENV_UNSET");
    ::setenv("KM_SCOPEDENV_EMPTY", "", 1);
    {
        ScopedEnv env;
        env.set("KM_SCOPEDENV_SET", "first");
        env.set("KM_SCOPEDENV_SET", "second");
        env.set("KM_SCOPEDENV_UNSET", "now");
        env.set("KM_SCOPEDENV_EMPTY", "full");
        EXPECT_STREQ(std::getenv("KM_SCOPEDENV_SET"), "second");
        EXPECT_STREQ(std::getenv("KM_SCOPEDENV_UNSET"), "now");
        EXPECT_STREQ(std::getenv("KM_SCOPEDENV_EMPTY"), "full");
    }
    EXPECT_STREQ(std::getenv("KM_SCOPEDENV_SET"), "before");
    EXPECT_EQ(std::getenv("KM_SCOPEDENV_UNSET"), nullptr);
    ASSERT_NE(std::getenv("KM_SCOPEDENV_EMPTY"), nullptr) << "set but empty is not unset";
    EXPECT_STREQ(std::getenv("KM_SCOPEDENV_EMPTY"), "");
    ::unsetenv("KM_SCOPEDENV_SET");
    ::unsetenv("KM_SCOPEDENV_EMPTY");
}

// The runtime folder must be the user's alone, or programs under test refuse
// or warn about it.
TEST(ScopedEnv, SetHomePointsHomeAndXdgFoldersIntoTheRootAndPutsThemBack)
{
    const std::string before = std::getenv("HOME");
    TempDir root;
    {
        ScopedEnv env;
        env.setHome(root.path());
        EXPECT_EQ(std::string(std::getenv("HOME")), root.path());
        EXPECT_EQ(std::string(std::getenv("XDG_DATA_HOME")), root.path() + "/.local/share");
        ASSERT_EQ(std::string(std::getenv("XDG_RUNTIME_DIR")), root.path() + "/run");
        const auto perms = std::filesystem::status(root.path() + "/run").permissions();
        EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_all);
    }
    EXPECT_EQ(before, std::getenv("HOME"));
}

TEST(TempDir, RemovedWithContents)
{
    std::string path;
    {
        TempDir dir;
        path = dir.path();
        writeFile(dir.file("sub/f"), "data");
        ASSERT_TRUE(std::filesystem::exists(dir.file("sub/f")));
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(FakeClock, MovesOnlyWhenAdvanced)
{
    FakeClock clock(500);
    EXPECT_EQ(clock.now(), 500u);
    clock.advance(1500);
    EXPECT_EQ(clock.now(), 2000u);
}

TEST(ChildProcess, ArgumentsPassUnchangedWithoutAShell)
{
    ChildProcess child(testChildPath(), {"echo", "a b", "$(id)", "*"});
    ASSERT_TRUE(child.started());
    std::string line;
    ASSERT_TRUE(child.readLine(line));
    EXPECT_EQ(line, "a b");
    ASSERT_TRUE(child.readLine(line));
    EXPECT_EQ(line, "$(id)");
    ASSERT_TRUE(child.readLine(line));
    EXPECT_EQ(line, "*");
    EXPECT_EQ(child.wait(), 0);
}

TEST(ChildProcess, ExitCodeAndKill)
{
    ChildProcess exits(testChildPath(), {"exit", "7"});
    EXPECT_EQ(exits.wait(), 7);

    ChildProcess sleeper(testChildPath(), {"sleep", "60000"});
    std::string line;
    ASSERT_TRUE(sleeper.readLine(line));
    EXPECT_EQ(line, "ready");
    EXPECT_EQ(sleeper.wait(50), -1);
    sleeper.kill(SIGKILL);
    EXPECT_EQ(sleeper.wait(), 128 + SIGKILL);
}

TEST(ChildProcess, StandardErrorAppendsToTheNamedFile)
{
    TempDir dir;
    const std::string log = dir.file("child.err");
    writeFile(log, "before\n");
    ChildProcess::Options options;
    options.errorFile = log;
    ChildProcess first(testChildPath(), {"stderr", "first"}, options);
    EXPECT_EQ(first.wait(), 0);
    ChildProcess second(testChildPath(), {"stderr", "second"}, options);
    EXPECT_EQ(second.wait(), 0);
    EXPECT_EQ(readFile(log), "before\nfirst\nsecond\n");

    // A file that cannot be opened stops the child before it runs.
    options.errorFile = dir.file("missing/child.err");
    ChildProcess refused(testChildPath(), {"echo", "never"}, options);
    std::string line;
    EXPECT_FALSE(refused.readLine(line, 2000));
    EXPECT_EQ(refused.wait(), 126);
}

TEST(ChildProcess, InputPipeAndEnvironment)
{
    ::setenv("KM_TEST_DROPPED", "parent", 1);
    ChildProcess::Options options;
    options.environment = {{"KM_TEST_SET", "child value"}, {"KM_TEST_DROPPED", ""}};
    ChildProcess set(testChildPath(), {"env", "KM_TEST_SET"}, options);
    ChildProcess dropped(testChildPath(), {"env", "KM_TEST_DROPPED"}, options);
    std::string line;
    ASSERT_TRUE(set.readLine(line));
    EXPECT_EQ(line, "child value");
    ASSERT_TRUE(dropped.readLine(line));
    EXPECT_EQ(line, "<unset>");
    ::unsetenv("KM_TEST_DROPPED");

    options.pipeInput = true;
    ChildProcess upper(testChildPath(), {"upper"}, options);
    ASSERT_TRUE(upper.writeLine("first line"));
    ASSERT_TRUE(upper.readLine(line));
    EXPECT_EQ(line, "FIRST LINE");
    ASSERT_TRUE(upper.writeLine("second"));
    ASSERT_TRUE(upper.readLine(line));
    EXPECT_EQ(line, "SECOND");
    upper.closeInput();
    EXPECT_EQ(upper.wait(), 0);
    EXPECT_FALSE(upper.writeLine("after the end"));

    // Without an input pipe there is nothing to write to.
    ChildProcess noInput(testChildPath(), {"exit", "0"});
    EXPECT_FALSE(noInput.writeLine("x"));
}

TEST(FreeUdpPort, NamesAPortThatCanBeBoundOnLoopback)
{
    const int port = km::test::freeUdpPort();
    ASSERT_GT(port, 0);
    ASSERT_LT(port, 65536);
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << "port " << port;
    // While it is held, the next answer is another port.
    EXPECT_NE(km::test::freeUdpPort(), port);
    ::close(fd);
    // Never one the kernel hands to a socket bound to port 0.
    int low = 0, high = 0;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
    if (low > 10001) {
        EXPECT_LT(port, low);
    }
}

TEST(WavFile, SamplesComeBackAndChunksBeforeTheDataArePassedOver)
{
    TempDir dir;
    const std::vector<int16_t> samples = {0, 1, -1, 32767, -32768, 1234};
    const std::string plain = dir.file("plain.wav");
    WriteWav(plain, 48000, samples);
    EXPECT_EQ(ReadWav(plain), samples);

    std::ifstream in(plain, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 44u + samples.size() * 2);
    // The RIFF size counts everything after its own field; the rate is 48 kHz.
    EXPECT_EQ(static_cast<unsigned char>(bytes[4]) | static_cast<unsigned char>(bytes[5]) << 8, 36 + 12);
    EXPECT_EQ(static_cast<unsigned char>(bytes[24]) | static_cast<unsigned char>(bytes[25]) << 8 |
                  static_cast<unsigned char>(bytes[26]) << 16,
              48000);

    // An odd-sized chunk (padded to even) between "fmt " and "data".
    bytes.insert(36, std::string("LIST\x03\x00\x00\x00" "abc\x00", 12));
    const std::string listed = dir.file("listed.wav");
    std::ofstream(listed, std::ios::binary) << bytes;
    EXPECT_EQ(ReadWav(listed), samples);
    EXPECT_TRUE(ReadWav(dir.file("missing.wav")).empty());
}

// A lab's links on the machine's own side carry no address: labs side by
// side would otherwise give the machine one IPv6 address per link, and an
// ICE agent gathering there gives up (or aborts) past 64.
TEST(NetLab, TheLinksOnTheMachinesSideHaveNoAddress)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for network namespaces";
    NetLab::Options options;
    options.hosts = "ab";
    options.prefix = "kz";
    NetLab lab(options);
    std::string why;
    ASSERT_TRUE(lab.setUp(&why)) << why;
    const std::string ours = "kz" + std::to_string(::getpid());
    std::vector<std::string> links, addressed;
    FILE* out = ::popen("ip -o link show; ip -o addr show", "r");
    ASSERT_NE(out, nullptr);
    char line[1024];
    bool addresses = false;
    while (std::fgets(line, sizeof line, out)) {
        // "N: name[@peer]: ..." for links, "N: name inet6 ..." for addresses.
        std::string text = line;
        const size_t from = text.find(": ") + 2;
        std::string name = text.substr(from, text.find_first_of(" :@", from) - from);
        const bool isOurs = name.size() > 3 && name.compare(0, 2, "kz") == 0 && name.find(ours.substr(2)) == 3;
        if (text.find(" inet") != std::string::npos)
            addresses = true;
        if (!isOurs)
            continue;
        (addresses ? addressed : links).push_back(name);
    }
    ::pclose(out);
    EXPECT_GE(links.size(), 9u) << "the lab's bridge, and per host its bridge, veth end and two taps";
    EXPECT_TRUE(addressed.empty()) << addressed.size() << " addresses, the first on " << addressed.front();
}

namespace {

bool NetLabRuns(std::string* why)
{
    if (::geteuid() != 0)
        return *why = "needs root for network namespaces", false;
    for (const char* tool : {"ip", "nft", "vde_switch", "wirefilter"})
        if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0)
            return *why = std::string(tool) + " is missing (scripts/install-deps.sh installs it)", false;
    return true;
}

bool NamespaceExists(const std::string& name)
{
    return std::filesystem::exists("/var/run/netns/" + name);
}

bool LinkExists(const std::string& name)
{
    return std::filesystem::exists("/sys/class/net/" + name);
}

// Processes whose command line names the folder: a lab's switch and wire.
int ProcessesNaming(const std::string& folder)
{
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos || std::stoi(name) == ::getpid())
            continue;
        std::string cmdline = readFile(entry.path() / "cmdline");
        for (char& c : cmdline)
            if (c == '\0')
                c = ' ';
        n += cmdline.find(folder + "/") != std::string::npos;
    }
    return n;
}

// A lab set up by a child process of its own, which then waits to be ended.
struct ChildLab {
    pid_t pid = -1;
    std::string ns, bridge, folder;
};

ChildLab StartChildLab(const std::string& prefix)
{
    int out[2];
    if (::pipe(out) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        NetLab::Options options;
        options.hosts = "a";
        options.prefix = prefix;
        NetLab lab(options);
        std::string why;
        const std::string line = lab.setUp(&why) ? lab.ns('a') + " " + lab.folder() + "\n" : "failed " + why + "\n";
        (void)!::write(out[1], line.data(), line.size());
        for (;;)
            ::pause();
    }
    ::close(out[1]);
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(out[0]);
    ChildLab lab;
    lab.pid = pid;
    const size_t space = line.find(' ');
    lab.ns = line.substr(0, space);
    lab.folder = space == std::string::npos ? "" : line.substr(space + 1);
    lab.bridge = prefix + "b" + std::to_string(pid);
    return lab;
}

// Ends the child however the test leaves, unless the test reaped it.
struct Reaper {
    pid_t pid;
    ~Reaper()
    {
        if (pid > 0 && ::kill(pid, SIGTERM) == 0)
            ::waitpid(pid, nullptr, 0);
    }
};

} // namespace

// What a lab made goes with it however its test ends: on a signal the test
// can see, by the lab itself; on SIGKILL (a time-out), by the next lab's
// set-up, which sweeps what labs of ended processes left.
TEST(NetLab, WhatALabMadeGoesWhenItsTestIsEnded)
{
    std::string why;
    if (!NetLabRuns(&why))
        GTEST_SKIP() << why;
    struct Case {
        const char* name;
        int signal;
        bool leftUntilTheNextLab;
    };
    for (const Case& c : {Case{"SIGKILL", SIGKILL, true}, Case{"SIGTERM", SIGTERM, false}, Case{"SIGINT", SIGINT, false}}) {
        SCOPED_TRACE(c.name);
        const ChildLab child = StartChildLab("ky");
        Reaper reaper{child.pid};
        ASSERT_GT(child.pid, 0);
        ASSERT_NE(child.ns, "failed") << child.folder;
        ASSERT_TRUE(NamespaceExists(child.ns));
        ASSERT_TRUE(LinkExists(child.bridge));
        ASSERT_GT(ProcessesNaming(child.folder), 0) << "the lab's switch and wire";

        ::kill(child.pid, c.signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child.pid, &status, 0), child.pid);
        reaper.pid = -1;
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), c.signal) << "the signal still ends the process";
        if (c.leftUntilTheNextLab) {
            // Nothing runs in a process killed outright: the next lab sweeps.
            NetLab::Options options;
            options.hosts = "a";
            options.prefix = "kx";
            NetLab next(options);
            ASSERT_TRUE(next.setUp(&why)) << why;
        }
        EXPECT_FALSE(NamespaceExists(child.ns));
        EXPECT_FALSE(LinkExists(child.bridge));
        EXPECT_FALSE(LinkExists("kyt" + std::to_string(child.pid) + "aa"));
        EXPECT_EQ(ProcessesNaming(child.folder), 0);
        EXPECT_FALSE(std::filesystem::exists(child.folder));
    }
}

// A lab whose owner still runs is not another's to sweep.
TEST(NetLab, ALabOfARunningProcessIsNotSwept)
{
    std::string why;
    if (!NetLabRuns(&why))
        GTEST_SKIP() << why;
    const ChildLab child = StartChildLab("kv");
    Reaper reaper{child.pid};
    ASSERT_GT(child.pid, 0);
    ASSERT_NE(child.ns, "failed") << child.folder;
    NetLab::SweepLeftovers();
    EXPECT_TRUE(NamespaceExists(child.ns));
    EXPECT_TRUE(LinkExists(child.bridge));
    EXPECT_GT(ProcessesNaming(child.folder), 0);
    ::kill(child.pid, SIGTERM);
    ::waitpid(child.pid, nullptr, 0);
    reaper.pid = -1;
    EXPECT_FALSE(NamespaceExists(child.ns));
    EXPECT_EQ(ProcessesNaming(child.folder), 0);
}
