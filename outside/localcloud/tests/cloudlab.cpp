/*
 * Runs the cloud program inside one namespace of a virtual network and sends it script requests
 * from that same namespace. The network has to be up before the cloud starts, because the child's
 * command line takes its namespace and listen address from it. Setup steps that fail leave their
 * reason in m_why.
 */
#include "cloudlab.h"

#include "wire/cloudhttp.h"

#include <testsupport/temphome.h>

#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace km::test {

namespace {

int Shell(const std::string& command)
{
    const int rc = std::system((command + " >/dev/null 2>&1").c_str());
    // A command ended by a signal gives -1, which callers testing for nonzero also take as
    // failure.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

} // namespace

CloudLab::CloudLab(NetLab::Options options) : m_net(std::move(options)) {}

CloudLab::~CloudLab()
{
    // The cloud is stopped before the network it runs in is torn down.
    if (m_cloud) {
        m_cloud->kill(SIGTERM);
        if (m_cloud->wait(5000) < 0)
            m_cloud->kill(SIGKILL);
        m_cloud->wait(5000);
    }
    m_net.tearDown();
    if (!m_folder.empty())
        Shell("rm -rf " + m_folder);
}

bool CloudLab::setUpNetwork()
{
    if (::geteuid() != 0) {
        m_why = "needs root: network namespaces";
        return false;
    }
    if (Shell("command -v vde_switch") || Shell("command -v wirefilter")) {
        m_why = "needs vde_switch and wirefilter";
        return false;
    }
    return m_net.setUp(&m_why);
}

std::string CloudLab::makeFolder(const std::string& prefix)
{
    std::string templ = "/tmp/" + prefix + "-XXXXXX";
    std::vector<char> name(templ.begin(), templ.end());
    // mkdtemp fills in the X's in place, so it needs a writable, null-terminated buffer.
    name.push_back('\0');
    if (!::mkdtemp(name.data())) {
        m_why = "cannot make a folder under /tmp";
        return {};
    }
    m_folder = name.data();
    return m_folder;
}

bool CloudLab::startCloud(const std::string& data, const std::vector<std::string>& extra)
{
    // Port 0 lets the system pick a free port; the real one is read from the child's output.
    std::vector<std::string> args{"netns", "exec", m_net.ns('c'), binDir() + "/localcloud", "--data",
                                  data, "--idle-exit", "900", "--listen", m_net.address('c') + ":0"};
    args.insert(args.end(), extra.begin(), extra.end());
    m_cloud = std::make_unique<ChildProcess>("/usr/sbin/ip", args);
    std::string line, url;
    // Reading stops at the fingerprint, so the listening line must come before it, both within
    // five lines.
    for (int i = 0; i < 5 && m_fingerprint.empty(); ++i) {
        if (!m_cloud->readLine(line, 15000))
            break;
        if (line.rfind("listening https://", 0) == 0)
            url = line.substr(18);
        if (line.rfind("certificate sha256 ", 0) == 0)
            m_fingerprint = line.substr(19);
    }
    if (url.empty() || m_fingerprint.empty()) {
        m_why = "the cloud did not start";
        return false;
    }
    // Splits at the last colon: "host:4433" gives "host" and 4433.
    m_host = url.substr(0, url.rfind(':'));
    m_port = std::atoi(url.substr(url.rfind(':') + 1).c_str());
    ::setenv("KM_LOCALCLOUD_DIR", data.c_str(), 1);
    return true;
}

Json::Value CloudLab::script(const std::string& op, const Json::Value& body)
{
    InNamespace in(m_net.ns('c'));
    Json::Value reply;
    localcloud::PostJson("/_script/" + op, body, reply, 10000);
    return reply;
}

} // namespace km::test
