#include "sessionbus.h"

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace e2e {

namespace {

// A process's /proc file read while the process ends fails with ESRCH,
// which the stream library throws: that process is simply gone.
std::string ReadWhole(const std::string& path)
{
    try {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

bool IsRunning(pid_t pid)
{
    // A zombie has ended: only its parent's reaping is missing.
    const std::string stat = ReadWhole("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

namespace {

// Ends the processes one by one by id: SIGTERM, then SIGKILL for those
// still there after a grace period.
void EndProcesses(const std::vector<pid_t>& pids)
{
    for (pid_t pid : pids)
        ::kill(pid, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (pid_t pid : pids) {
        while (IsRunning(pid) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (IsRunning(pid))
            ::kill(pid, SIGKILL);
    }
}

} // namespace

std::vector<pid_t> ProcessesWithEnvironment(const std::string& entry)
{
    std::vector<pid_t> found;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return found;
    const uid_t me = ::getuid();
    while (dirent* e = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (!end || *end || pid <= 0 || pid == ::getpid())
            continue;
        const std::string base = std::string("/proc/") + e->d_name;
        struct stat st {};
        if (::stat(base.c_str(), &st) != 0 || st.st_uid != me)
            continue;
        const std::string environ = ReadWhole(base + "/environ");
        size_t at = 0;
        while (at < environ.size()) {
            const size_t next = environ.find('\0', at);
            const size_t len = (next == std::string::npos ? environ.size() : next) - at;
            if (environ.compare(at, len, entry) == 0) {
                found.push_back(pid_t(pid));
                break;
            }
            if (next == std::string::npos)
                break;
            at = next + 1;
        }
    }
    ::closedir(proc);
    return found;
}

SessionBus::SessionBus(const std::string& runtimeFolder, const std::string& errorFile)
{
    ::mkdir(runtimeFolder.c_str(), 0700);
    ::chmod(runtimeFolder.c_str(), 0700);
    km::test::ChildProcess::Options options;
    options.errorFile = errorFile;
    options.environment = {{"XDG_RUNTIME_DIR", runtimeFolder}, {"DISPLAY", ""}};
    m_daemon = std::make_unique<km::test::ChildProcess>(
        "/usr/bin/dbus-daemon", std::vector<std::string>{"--session", "--nofork", "--print-address=1"}, options);
    std::string line;
    if (m_daemon->started() && m_daemon->readLine(line, 20000))
        m_address = line;
}

SessionBus::~SessionBus()
{
    if (!m_daemon || !m_daemon->started())
        return;
    // What the bus started (the accessibility bus launcher, its bus and
    // registry) leaves the process tree but carries the bus's address as
    // its starter.
    const std::vector<pid_t> started =
        m_address.empty() ? std::vector<pid_t>() : ProcessesWithEnvironment("DBUS_STARTER_ADDRESS=" + m_address);
    m_daemon->kill(SIGTERM);
    if (m_daemon->wait(10000) < 0)
        m_daemon->kill(SIGKILL);
    EndProcesses(started);
}

std::string SessionBus::accessibilityAddress() const
{
    if (!ok())
        return {};
    km::test::ChildProcess::Options options;
    options.environment = {{"DBUS_SESSION_BUS_ADDRESS", m_address}};
    km::test::ChildProcess ask("/usr/bin/dbus-send",
                               {"--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                                "org.a11y.Bus.GetAddress"},
                               options);
    // "method return ..." then `   string "<address>"`.
    std::string line;
    while (ask.readLine(line, 20000)) {
        const size_t open = line.find("string \"");
        const size_t close = line.rfind('"');
        if (open != std::string::npos && close > open + 8) {
            ask.wait(5000);
            return line.substr(open + 8, close - open - 8);
        }
    }
    return {};
}

} // namespace e2e
