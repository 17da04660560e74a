// Linked into every test program (km_add_gtest): a test program never uses
// the real home, and ends what it started before it exits.
//
// Run straight (without the folders the test registration gives, named by
// KM_TEST_HOME), the program makes its own home, config, data, cache,
// runtime and temp folders in one new temporary folder and starts itself
// again with them, so that every library it loads sees them from its first
// line. That folder goes when the program ends, however it ends (the folder
// reaper removes it after a kill).
//
// Every program marks what it starts with KM_TEST_STARTED_BY in the
// environment; at its exit every process still running with its mark is
// ended, wherever it went (a local cloud double-forks). Under the test
// registration the cloud of the suite's home is shared by the suite's tests
// and ended by the suite's own clean-up: what names that home is left.
#include "programfolders.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace km::test {

namespace {

const char kOwnFolders[] = "KM_TEST_OWN_FOLDERS";

// Set before the program's own initialisers run, so never objects that
// those would construct again: pointers, made once and kept.
const std::string* g_mark = nullptr;       // KM_TEST_STARTED_BY=<this program>
const std::string* g_ownRoot = nullptr;    // the folders this program made, when run straight
const std::string* g_sharedHome = nullptr; // the suite's home under the test registration
pid_t g_program = 0;                       // a forked child's exit is not the program's

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The process's start time in clock ticks since boot (field 22 of its stat
// line): with the pid it names one process for the machine's uptime.
std::string startTime(pid_t pid)
{
    const std::string stat = readAll("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return "0";
    size_t at = close + 2;
    for (int field = 3; field < 22 && at < stat.size(); ++field) {
        at = stat.find(' ', at);
        if (at == std::string::npos)
            return "0";
        ++at;
    }
    return stat.substr(at, stat.find(' ', at) - at);
}

bool makeFolder(const std::string& path)
{
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// The program's own folders, as the test registration sets them; empty when
// they cannot be made.
std::string makeOwnFolders()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/km-run-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return {};
    const std::string& root = pattern;
    const std::string home = root + "/home";
    for (const std::string& folder : {home, home + "/.config", home + "/.local", home + "/.local/share",
                                      home + "/.cache", root + "/run", root + "/tmp"})
        if (!makeFolder(folder))
            return {};
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
    ::setenv("TMPDIR", (root + "/tmp").c_str(), 1);
    // No display: the offscreen platform, as under the registration.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return root;
}

bool marked(const std::string& environment)
{
    size_t at = 0;
    while (at < environment.size()) {
        const size_t end = environment.find('\0', at);
        const size_t len = (end == std::string::npos ? environment.size() : end) - at;
        if (len == g_mark->size() && environment.compare(at, len, *g_mark) == 0)
            return true;
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return false;
}

// The processes this program started that still run, left out what the
// suite's home keeps for its next test.
std::vector<pid_t> startedHere()
{
    std::vector<pid_t> found;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return found;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end || pid == self)
            continue;
        const std::string dir = std::string("/proc/") + entry->d_name;
        if (!marked(readAll(dir + "/environ")))
            continue;
        if (g_sharedHome && readAll(dir + "/cmdline").find(*g_sharedHome) != std::string::npos)
            continue;
        found.push_back(pid_t(pid));
    }
    ::closedir(proc);
    return found;
}

// Ends them: TERM, then KILL what still runs after a few seconds. Bounded.
void endWhatItStarted()
{
    std::vector<pid_t> left = startedHere();
    for (pid_t pid : left)
        ::kill(pid, SIGTERM);
    for (int round = 0; !left.empty() && round < 250; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        left = startedHere();
        if (round == 150)
            for (pid_t pid : left)
                ::kill(pid, SIGKILL);
    }
}

void removeOwnFolders()
{
    for (int i = 0; i < 100; ++i) {
        std::error_code ec;
        fs::remove_all(*g_ownRoot, ec);
        if (!fs::exists(*g_ownRoot, ec))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    releaseFolder(*g_ownRoot);
}

void atEnd()
{
    if (::getpid() != g_program)
        return;
    endWhatItStarted();
    if (g_ownRoot)
        removeOwnFolders();
}

// Before any other initialiser of the program: the folders are in place
// before anything reads them.
__attribute__((constructor(101))) void setUpProgramFolders(int, char** argv, char**)
{
    const char* registered = std::getenv("KM_TEST_HOME");
    const char* own = std::getenv(kOwnFolders);
    if (registered && *registered) {
        g_sharedHome = new std::string(registered);
    } else if (!own) {
        const std::string root = makeOwnFolders();
        if (!root.empty()) {
            // Owned by this pid, which exec keeps.
            ::setenv(kOwnFolders, (root + ":" + std::to_string(::getpid())).c_str(), 1);
            ::execv("/proc/self/exe", argv);
            std::fprintf(stderr, "cannot start again in its own folders: %s\n", std::strerror(errno));
        }
    } else {
        const std::string value = own;
        const size_t colon = value.rfind(':');
        if (colon != std::string::npos && value.substr(colon + 1) == std::to_string(::getpid())) {
            g_ownRoot = new std::string(value.substr(0, colon));
            holdFolder(*g_ownRoot);
        }
    }
    g_program = ::getpid();
    const std::string value = std::to_string(g_program) + ":" + startTime(g_program);
    g_mark = new std::string("KM_TEST_STARTED_BY=" + value);
    ::setenv("KM_TEST_STARTED_BY", value.c_str(), 1);
    std::atexit(atEnd);
}

} // namespace

} // namespace km::test
