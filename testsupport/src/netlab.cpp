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
#include <fstream>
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

} // namespace

NetLab::NetLab(Options options) : m_options(std::move(options)), m_tag(std::to_string(::getpid() % 100000))
{
    m_subnet = "10." + std::to_string(m_options.subnet) + "." + std::to_string(::getpid() % 200 + 20);
    char dir[] = "/tmp/km-netlab-XXXXXX";
    if (::mkdtemp(dir))
        m_dir = dir;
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
    const std::string& p = m_options.prefix;
    const std::string shared = p + "b" + m_tag;
    m_links.push_back(shared);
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
        m_namespaces.push_back(n);
        m_links.insert(m_links.end(), {own, vethRoot, tapA, tapB});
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
    for (const char host : m_options.hosts) {
        if (m_dir.empty())
            break;
        const int wf = std::atoi(ReadFile(m_dir + "/" + host + ".wfpid").c_str());
        if (wf > 1)
            ::kill(-wf, SIGTERM);
        const int sw = std::atoi(ReadFile(m_dir + "/" + host + ".swpid").c_str());
        if (sw > 1)
            ::kill(sw, SIGTERM);
    }
    for (const auto& n : m_namespaces)
        Shell("ip netns del " + n);
    for (const auto& l : m_links)
        Shell("ip link del " + l);
    m_namespaces.clear();
    m_links.clear();
    if (!m_dir.empty())
        Shell("rm -rf " + m_dir);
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
