#include "testsupport/netlab.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <glob.h>
#include <mutex>
#include <sstream>
#include <thread>

namespace km::test {

namespace {

int Shell(const std::string& command)
{
    const int rc = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// What a lab leaves in its folder, so that its namespaces, links and wire
// processes can be removed without it: by its destructor, on a signal, or
// by the next lab once this one's owner is gone. "made" lists each
// namespace and link before it is made; a wire process is ended only while
// its command line still names the folder (its pid may be another's now).
const char kTearDownScript[] = R"(d=$(dirname "$0")
for f in "$d"/*.wfpid "$d"/*.swpid; do
  [ -f "$f" ] || continue
  pid=$(cat "$f")
  [ -n "$pid" ] && tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF "$d/" || continue
  case "$f" in *.wfpid) kill -TERM "-$pid" ;; *) kill -TERM "$pid" ;; esac
done 2>/dev/null
if [ -f "$d/made" ]; then
  grep '^ns ' "$d/made" | while read -r _ name; do ip netns del "$name"; done
  grep '^link ' "$d/made" | while read -r _ name; do ip link del "$name"; done
fi >/dev/null 2>&1
rm -rf "$d"
)";

// A process's start time (field 22 of /proc/<pid>/stat): with the pid, it
// names one process for good.
std::string StartTime(long pid)
{
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return {};
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i)
        if (i == 22)
            return field;
    return {};
}

// The labs of this process that are set up, for the signal handler: fixed
// slots of their tear-down scripts' paths, as a handler cannot allocate.
constexpr int kSlots = 32;
char g_scripts[kSlots][96];
volatile sig_atomic_t g_used[kSlots];
std::mutex g_slotsMutex;
struct sigaction g_previous[NSIG];

void TearDownOnSignal(int sig)
{
    for (int i = 0; i < kSlots; ++i) {
        if (!g_used[i])
            continue;
        const pid_t child = ::fork();
        if (child == 0) {
            char* const argv[] = {const_cast<char*>("sh"), g_scripts[i], nullptr};
            ::execv("/bin/sh", argv);
            ::_exit(127);
        }
        if (child > 0)
            ::waitpid(child, nullptr, 0);
    }
    // Then whatever was there before: the test framework's, or the end.
    ::sigaction(sig, &g_previous[sig], nullptr);
    ::raise(sig);
}

int Register(const std::string& script)
{
    static std::once_flag handlers;
    std::call_once(handlers, [] {
        for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
            struct sigaction ours {};
            ours.sa_handler = TearDownOnSignal;
            sigemptyset(&ours.sa_mask);
            ::sigaction(sig, &ours, &g_previous[sig]);
        }
    });
    if (script.size() >= sizeof g_scripts[0])
        return -1;
    std::lock_guard<std::mutex> lock(g_slotsMutex);
    for (int i = 0; i < kSlots; ++i)
        if (!g_used[i]) {
            std::memcpy(g_scripts[i], script.c_str(), script.size() + 1);
            g_used[i] = 1;
            return i;
        }
    return -1;
}

void Unregister(int slot)
{
    if (slot < 0)
        return;
    std::lock_guard<std::mutex> lock(g_slotsMutex);
    g_used[slot] = 0;
}

} // namespace

int NetLab::SweepLeftovers()
{
    int swept = 0;
    glob_t found{};
    if (::glob("/tmp/km-netlab-*/owner", 0, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i) {
            const std::string owner = found.gl_pathv[i];
            const std::string dir = owner.substr(0, owner.size() - std::strlen("/owner"));
            std::istringstream in(ReadFile(owner));
            long pid = 0;
            std::string started;
            // A folder whose owner file is still being written is a lab
            // being made: only a whole record of a gone owner is swept.
            if (!(in >> pid >> started) || pid <= 0)
                continue;
            if (StartTime(pid) == started)
                continue;
            if (Shell("sh " + dir + "/teardown.sh") == 0)
                ++swept;
        }
    }
    ::globfree(&found);
    return swept;
}

NetLab::NetLab(Options options) : m_options(std::move(options)), m_tag(std::to_string(::getpid()))
{
    m_subnet = "10." + std::to_string(m_options.subnet) + "." + std::to_string(::getpid() % 200 + 20);
    char dir[] = "/tmp/km-netlab-XXXXXX";
    if (!::mkdtemp(dir))
        return;
    m_dir = dir;
    std::ofstream(m_dir + "/teardown.sh") << kTearDownScript;
    // Written whole under another name first: a sweeper reads either
    // nothing or all of it.
    const std::string self = std::to_string(::getpid());
    std::ofstream(m_dir + "/owner.new") << self << ' ' << StartTime(::getpid()) << '\n';
    std::rename((m_dir + "/owner.new").c_str(), (m_dir + "/owner").c_str());
}

NetLab::~NetLab() { tearDown(); }

std::string NetLab::ns(char host) const { return m_options.prefix + m_tag + host; }

std::string NetLab::address(char host) const
{
    const size_t i = m_options.hosts.find(host);
    return m_subnet + "." + std::to_string(m_options.firstAddress + int(i == std::string::npos ? 0 : i));
}

bool NetLab::setUp(std::string* why)
{
    auto fail = [&](const std::string& what) {
        *why = what;
        return false;
    };
    if (m_dir.empty())
        return fail("no folder for the switches");
    // Whatever a test ended before its cleanup left: its names may be ours.
    SweepLeftovers();
    m_slot = Register(m_dir + "/teardown.sh");
    std::ofstream made(m_dir + "/made", std::ios::app);
    const auto record = [&](const char* kind, const std::string& name) { made << kind << ' ' << name << std::endl; };
    const std::string& p = m_options.prefix;
    const std::string shared = p + "b" + m_tag;
    record("link", shared);
    // The links on the machine's side carry frames only: without an
    // address of their own (the kernel gives every link that comes up an
    // IPv6 link-local one), so labs running side by side do not pile up the
    // machine's addresses, which every ICE agent there gathers (libnice
    // aborts past 64).
    const auto bare = [](const std::string& link) { return "ip link set dev " + link + " addrgenmode none"; };
    if (Shell("ip link add " + shared + " type bridge") || Shell(bare(shared)) || Shell("ip link set " + shared + " up"))
        return fail("cannot make the bridge");
    for (const char host : m_options.hosts) {
        const std::string n = ns(host);
        const std::string own = p + "b" + m_tag + host;
        const std::string vethRoot = p + "v" + m_tag + host;
        const std::string vethNs = p + "n" + m_tag + host;
        const std::string tapA = p + "t" + m_tag + host + "a";
        const std::string tapB = p + "t" + m_tag + host + "b";
        record("ns", n);
        for (const auto& link : {own, vethRoot, tapA, tapB})
            record("link", link);
        const std::string sock = m_dir + "/" + host + ".sw";
        const std::string filter = m_options.shape.count(host) ? m_options.shape.at(host) : m_options.wire;
        const std::string mgmt = m_options.management ? " -M " + m_dir + "/" + host + ".mgmt" : "";
        const std::vector<std::string> steps = {
            "ip netns add " + n,
            "ip netns exec " + n + " ip link set lo up",
            "ip link add " + vethRoot + " type veth peer name " + vethNs,
            "ip link set " + vethNs + " netns " + n,
            "ip netns exec " + n + " ip addr add " + address(host) + "/24 dev " + vethNs,
            "ip netns exec " + n + " ip link set " + vethNs + " up",
            bare(vethRoot),
            "ip link add " + own + " type bridge",
            bare(own),
            "ip link set " + own + " up",
            "ip link set " + vethRoot + " master " + own,
            "ip link set " + vethRoot + " up",
            "ip tuntap add " + tapA + " mode tap",
            "ip tuntap add " + tapB + " mode tap",
            bare(tapA),
            bare(tapB),
            "ip link set " + tapA + " master " + own,
            "ip link set " + tapB + " master " + shared,
            "ip link set " + tapA + " up",
            "ip link set " + tapB + " up",
            "vde_switch --daemon --hub --tap " + tapA + " --sock " + sock + " --pidfile " + m_dir + "/" + host
                + ".swpid </dev/null",
            "setsid -f sh -c 'echo $$ > " + m_dir + "/" + host + ".wfpid; sleep infinity | wirefilter -v " + sock
                + ":tap://" + tapB + mgmt + " " + filter + "' </dev/null >" + m_dir + "/" + host + ".wf.log 2>&1",
            // The namespace's own filter table, for loss and blackouts.
            "ip netns exec " + n + " nft add table inet kmwire",
            "ip netns exec " + n + " nft 'add chain inet kmwire in { type filter hook input priority 0 ; }'",
        };
        for (const auto& step : steps)
            if (Shell(step) != 0)
                return fail("set-up step failed: " + step);
    }
    // The wire filters attach a moment after they start.
    for (int i = 0; i < 100; ++i) {
        bool all = true;
        for (const char host : m_options.hosts)
            all = all && !ReadFile(m_dir + "/" + host + ".wfpid").empty();
        if (all)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return fail("the wire filters did not start");
}

bool NetLab::shape(char host, const std::string& command)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = m_dir + "/" + host + ".mgmt";
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    bool ok = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        const std::string line = command + "\n";
        ok = ::write(fd, line.data(), line.size()) == ssize_t(line.size());
        std::string answer;
        char buf[512];
        // The prompt comes first, then the command's answer.
        for (int i = 0; ok && i < 20 && answer.find("1000 Success") == std::string::npos; ++i) {
            pollfd pfd{fd, POLLIN, 0};
            if (::poll(&pfd, 1, 100) > 0) {
                const ssize_t n = ::read(fd, buf, sizeof buf);
                if (n <= 0)
                    break;
                answer.append(buf, size_t(n));
            }
        }
        ok = ok && answer.find("1000 Success") != std::string::npos;
    }
    ::close(fd);
    return ok;
}

bool NetLab::dropIncoming(char host, int percent)
{
    const std::string n = ns(host);
    if (Shell("ip netns exec " + n + " nft flush chain inet kmwire in"))
        return false;
    if (percent <= 0)
        return true;
    if (percent >= 100)
        return Shell("ip netns exec " + n + " nft add rule inet kmwire in meta l4proto '{ udp, tcp }' drop") == 0;
    return Shell("ip netns exec " + n + " nft add rule inet kmwire in meta l4proto udp numgen random mod 100 lt "
                 + std::to_string(percent) + " drop")
        == 0;
}

void NetLab::tearDown()
{
    Unregister(m_slot);
    m_slot = -1;
    if (!m_dir.empty())
        Shell("sh " + m_dir + "/teardown.sh");
    m_dir.clear();
}

InNamespace::InNamespace(const std::string& name)
{
    m_home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int target = ::open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    m_ok = m_home >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
    if (target >= 0)
        ::close(target);
}

InNamespace::~InNamespace()
{
    if (m_home >= 0) {
        ::setns(m_home, CLONE_NEWNET);
        ::close(m_home);
    }
}

} // namespace km::test
