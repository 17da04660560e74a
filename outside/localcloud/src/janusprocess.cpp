/*
 * Runs the Janus SFU as a child process of the cloud, with ports, secrets and configuration made
 * anew for each attempt. start() finds the program and its libraries and calls startOnce, which
 * writes the configuration, forks from a supervisor thread and lets waitReady try the sockets. The
 * supervisor drains the child's log and reaps it; kill() ends the child and joins that thread,
 * between attempts as well as in stop(). Media ports, public addresses and state texts are kept by
 * data folder outside the instances, and the first two must be set before a start to take effect.
 */
#include "janusprocess.h"

#include "cloudlog.h"
#include "janussync.h"

#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <fcntl.h>
#include <glob.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>
#include "wire/jsonread.h"

namespace jr = ::localcloud::jsonread;

namespace localcloud {

namespace {
namespace kj = kortc::janus;

// The range for a folder that SetMediaPorts has given none.
constexpr const char* kRtpPortRange = "20000-40000";
constexpr int kReadyTimeoutMs = 10000;
constexpr int kStartAttempts = 3; // a port taken between our look and the program's bind

bool IsFile(const std::string& path)
{
    // stat follows symbolic links, so a link to a regular file counts; a missing path gives false.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A libconfig string.
std::string Quote(const std::string& s)
{
    // The text a"b\c becomes "a\"b\\c". Without the backslashes a quote in a folder's name would
    // end the string early and break the configuration.
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// A TCP port free on `address` at this moment.
int FreeTcpPort(const std::string& address)
{
    const int fd = ::socket(address.find(':') == std::string::npos ? AF_INET : AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    // Stays 0 when bind or getsockname fails, which startOnce takes as "no free port".
    int port = 0;
    if (address.find(':') == std::string::npos) {
        sockaddr_in a {};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
        // The port in the address is still 0, which asks the kernel to choose a free one;
        // getsockname then reads the choice back.
        socklen_t len = sizeof a;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
    } else {
        sockaddr_in6 a {};
        a.sin6_family = AF_INET6;
        ::inet_pton(AF_INET6, address.c_str(), &a.sin6_addr);
        socklen_t len = sizeof a;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin6_port);
    }
    ::close(fd);
    return port;
}


// At most the last 600 bytes: a log of 1000 bytes gives those from offset 400 on. A file that
// cannot be opened gives an empty string.
std::string LogTail(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (all.size() > 600)
        all = all.substr(all.size() - 600);
    return all;
}

bool WriteFile(const std::string& path, const std::string& text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::fchmod(fd, 0600); // an older file keeps its mode otherwise: secrets inside
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // close stands first in the expression so that the descriptor is released even when the write
    // fell short.
    return ::close(fd) == 0 && ok;
}

// Only these two libraries are in the folders the program loads from.
bool LinkOnly(const std::string& folder, const std::string& target)
{
    ::mkdir(folder.c_str(), 0700);
    glob_t g {};
    // Clears what an earlier start linked, so the program does not load a leftover library. A
    // folder that is already empty makes glob return an error, which is no failure here.
    if (::glob((folder + "/*").c_str(), 0, nullptr, &g) == 0) {
        for (size_t i = 0; i < g.gl_pathc; ++i)
            ::unlink(g.gl_pathv[i]);
    }
    ::globfree(&g);
    // No target means the folder stays empty, as wanted for events and loggers.
    if (target.empty())
        return true;
    // The link keeps the library's file name: a target ending in "/plugins/libjanus_videoroom.so"
    // becomes "libjanus_videoroom.so" in the folder.
    const std::string link = folder + "/" + target.substr(target.rfind('/') + 1);
    return ::symlink(target.c_str(), link.c_str()) == 0;
}
} // namespace

namespace {
// One lock for three maps: media ports, public addresses and state texts.
std::mutex g_portsMutex;
// By data folder: a test program runs several clouds, each with its own.
std::map<std::string, std::string>& mediaPorts()
{
    // Allocated and not freed, so the map still exists for a thread or destructor that uses it
    // while the process exits.
    static auto* ports = new std::map<std::string, std::string>();
    return *ports;
}
} // namespace

void JanusProcess::SetMediaPorts(const std::string& folder, int low, int high)
{
    std::lock_guard<std::mutex> lock(g_portsMutex);
    // A low port of 0 or less withdraws the folder's setting, and MediaPortsOf returns the default
    // again. Otherwise 30000 and 30100 are kept as "30000-30100", the form the configuration
    // takes.
    if (low <= 0)
        mediaPorts().erase(folder);
    else
        mediaPorts()[folder] = std::to_string(low) + "-" + std::to_string(high);
}

std::string JanusProcess::MediaPortsOf(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(g_portsMutex);
    const auto it = mediaPorts().find(folder);
    return it == mediaPorts().end() ? std::string(kRtpPortRange) : it->second;
}

namespace {
std::map<std::string, std::string>& states()
{
    static auto* all = new std::map<std::string, std::string>();
    return *all;
}

std::map<std::string, std::string>& publicAddresses()
{
    static auto* addresses = new std::map<std::string, std::string>();
    return *addresses;
}
} // namespace

void JanusProcess::SetPublicAddress(const std::string& folder, const std::string& address)
{
    std::lock_guard<std::mutex> lock(g_portsMutex);
    // An empty address withdraws the setting; writeConfiguration then writes no NAT mapping.
    if (address.empty())
        publicAddresses().erase(folder);
    else
        publicAddresses()[folder] = address;
}

std::string JanusProcess::PublicAddressOf(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(g_portsMutex);
    const auto it = publicAddresses().find(folder);
    return it == publicAddresses().end() ? std::string() : it->second;
}

std::string JanusProcess::StateOf(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(g_portsMutex);
    const auto it = states().find(folder);
    return it == states().end() ? std::string("not started") : it->second;
}

// The supervisor thread calls this as well, so it must not take m_mutex: stop() holds that one
// while it joins the supervisor, and the two would wait for each other.
void JanusProcess::setState(const std::string& state)
{
    std::lock_guard<std::mutex> lock(g_portsMutex);
    states()[m_options.folder] = state;
}

JanusProcess::JanusProcess(Options options) : m_options(std::move(options)), m_dir(m_options.folder + "/janus") {}

JanusProcess::~JanusProcess()
{
    // The supervisor thread uses this object's members, so it has to be joined before they are
    // destroyed.
    stop();
}

// Walks PATH in order and returns the first executable regular file named janus. Empty entries,
// which a shell reads as the current folder, are skipped. An unset PATH gives an empty result, as
// does a search without a match.
std::string JanusProcess::FindProgram()
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty())
            continue;
        const std::string candidate = dir + "/janus";
        if (IsFile(candidate) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

std::string JanusProcess::FindLibraryFolder()
{
    std::vector<std::string> candidates;
    glob_t g {};
    if (::glob("/usr/lib/*/janus", GLOB_ONLYDIR, nullptr, &g) == 0) {
        for (size_t i = 0; i < g.gl_pathc; ++i)
            candidates.push_back(g.gl_pathv[i]);
    }
    ::globfree(&g);
    for (const char* d : {"/usr/lib/janus", "/usr/local/lib/janus", "/opt/janus/lib/janus"})
        candidates.push_back(d);
    // Both libraries must be in the same folder: one holding just the plugin is passed over. The
    // folders found by the pattern are tried before the fixed ones.
    for (const std::string& d : candidates) {
        if (IsFile(d + "/plugins/libjanus_videoroom.so") && IsFile(d + "/transports/libjanus_websockets.so"))
            return d;
    }
    return {};
}

// Lays out the program's folder and writes its three files. The secrets come from m_endpoints, so
// startOnce must fill that first. A repeated call replaces the links and the files, which is how a
// new attempt gets its new ports.
bool JanusProcess::writeConfiguration(const std::string& libraries, int apiPort, int adminPort, std::string* error)
{
    ::mkdir(m_dir.c_str(), 0700);
    ::chmod(m_dir.c_str(), 0700);
    if (!LinkOnly(m_dir + "/plugins", libraries + "/plugins/libjanus_videoroom.so") ||
        !LinkOnly(m_dir + "/transports", libraries + "/transports/libjanus_websockets.so") ||
        !LinkOnly(m_dir + "/events", "") || !LinkOnly(m_dir + "/loggers", "")) {
        if (error)
            *error = "cannot lay out " + m_dir + ": " + std::strerror(errno);
        return false;
    }
    const std::string& address = m_options.address;
    // Picks what the nat section says below: for a loopback or a wildcard address the interface
    // and enforce list are left out, for a specific one both name that address.
    const bool loopback = address.rfind("127.", 0) == 0 || address == "::1";
    const bool everywhere = address == "0.0.0.0" || address == "::";
    const std::string publicAddress = PublicAddressOf(m_options.folder);
    std::ostringstream core;
    // token_auth makes the SFU refuse requests without a known token. The admin_secret opens the
    // admin API, through which waitReady registers the cloud's own token, so the two settings
    // depend on each other.
    core << "general: {\n"
         << "\tconfigs_folder = " << Quote(m_dir) << "\n"
         << "\tplugins_folder = " << Quote(m_dir + "/plugins") << "\n"
         << "\ttransports_folder = " << Quote(m_dir + "/transports") << "\n"
         << "\tevents_folder = " << Quote(m_dir + "/events") << "\n"
         << "\tloggers_folder = " << Quote(m_dir + "/loggers") << "\n"
         // Warnings and worse: the operator's log, not a trace.
         << "\tdebug_level = 3\n"
         << "\tadmin_secret = " << Quote(m_endpoints.adminSecret) << "\n"
         << "\ttoken_auth = true\n"
         << "\thide_dependencies = true\n"
         << "\tsession_timeout = 60\n"
         << "}\n"
         << "certificates: {\n}\n"
         // Sent packets are kept for repair at least this long (ms; 200 by
         // default): a subscriber's buffer asks again for up to 250 ms.
         << "media: {\n\trtp_port_range = " << Quote(MediaPortsOf(m_options.folder)) << "\n\tmin_nack_queue = 500\n}\n"
         << "nat: {\n\tnice_debug = false\n\tignore_mdns = true\n";
    // The SFU never offers loopback candidates: for a cloud on loopback it
    // takes the machine's own addresses (the media stay on this machine),
    // for a cloud on the network the listener's address alone (all of the
    // host's for one listening everywhere). Behind a 1:1 NAT it names the
    // outside address in place of the host's.
    if (!loopback && !everywhere)
        core << "\tinterface = " << Quote(address) << "\n\tice_enforce_list = " << Quote(address) << "\n";
    if (!publicAddress.empty())
        core << "\tnat_1_1_mapping = " << Quote(publicAddress) << "\n";
    core << "}\n"
         << "plugins: {\n}\ntransports: {\n}\nloggers: {\n}\n"
         << "events: {\n\tbroadcast = false\n}\n";
    std::ostringstream ws;
    ws << "general: {\n"
       << "\tjson = \"plain\"\n"
       << "\tws = true\n\tws_port = " << apiPort << "\n\tws_ip = \"127.0.0.1\"\n"
       << "\twss = false\n\tws_logging = \"err\"\n"
       << "}\n"
       << "admin: {\n"
       << "\tadmin_ws = true\n\tadmin_ws_port = " << adminPort << "\n\tadmin_ws_ip = \"127.0.0.1\"\n"
       << "\tadmin_wss = false\n"
       << "}\n";
    std::ostringstream room;
    // string_ids makes room and feed ids strings, the form in which the gate compares them and
    // writes a publisher's id. lock_rtp_forward makes RTP forwarding requests need the admin_key,
    // which members are not given.
    room << "general: {\n"
         << "\tadmin_key = " << Quote(m_endpoints.roomKey) << "\n"
         << "\tlock_rtp_forward = true\n"
         << "\tstring_ids = true\n"
         << "\tevents = false\n"
         << "}\n";
    if (!WriteFile(m_dir + "/janus.jcfg", core.str()) ||
        !WriteFile(m_dir + "/janus.transport.websockets.jcfg", ws.str()) ||
        !WriteFile(m_dir + "/janus.plugin.videoroom.jcfg", room.str())) {
        if (error)
            *error = "cannot write the configuration in " + m_dir;
        return false;
    }
    return true;
}

bool JanusProcess::start(std::string* error)
{
    // Held for the whole start, so a concurrent start or stop waits. That can be long: three
    // attempts that each use up the 10,000 ms of waitReady take about 30 seconds.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_running)
        return true;
    const std::string program = FindProgram();
    if (program.empty()) {
        if (error)
            *error = "the SFU program janus is not installed";
        return false;
    }
    const std::string libraries = FindLibraryFolder();
    if (libraries.empty()) {
        if (error)
            *error = "the SFU's VideoRoom plugin or WebSocket transport is not installed";
        return false;
    }
    std::string why;
    // Each attempt draws new ports and secrets, so a port lost to another program does not fail
    // the next one. The text in why is that of the latest failure.
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        if (startOnce(program, libraries, &why)) {
            setState("running (pid " + std::to_string(m_pid.load()) + ")");
            CloudLog().information("SFU started (pid %d, media udp %s%s)", static_cast<int>(m_pid.load()),
                                   MediaPortsOf(m_options.folder),
                                   PublicAddressOf(m_options.folder).empty()
                                       ? std::string()
                                       : ", 1:1 NAT address " + PublicAddressOf(m_options.folder));
            return true;
        }
        // A failed attempt may leave a living child, and its supervisor is still joinable even if
        // the child has ended. Assigning the next attempt's thread over a joinable one would end
        // the process.
        kill();
    }
    CloudLog().error("SFU did not start: %s", why);
    setState("failed: " + why);
    if (error)
        *error = why;
    return false;
}

bool JanusProcess::startOnce(const std::string& program, const std::string& libraries, std::string* error)
{
    // Members reach the API through the cloud's gate: it listens on loopback
    // alone, whatever address the media take.
    const int apiPort = FreeTcpPort("127.0.0.1");
    const int adminPort = FreeTcpPort("127.0.0.1");
    if (apiPort == 0 || adminPort == 0) {
        if (error)
            *error = "no free port on " + m_options.address;
        return false;
    }
    // The kill() after a failed attempt, or an earlier stop(), leaves this true; the supervisor
    // would then take a crash for a wanted end and not report it.
    m_stopping = false;
    // Set before the configuration is written, which takes the first two. The cloudToken is not in
    // the files; it reaches the SFU over the admin socket in waitReady.
    m_endpoints.adminSecret = m_options.randomHex(16);
    m_endpoints.roomKey = m_options.randomHex(16);
    m_endpoints.cloudToken = m_options.randomHex(16);
    m_endpoints.apiUrl = "ws://127.0.0.1:" + std::to_string(apiPort) + "/";
    m_endpoints.adminUrl = "ws://127.0.0.1:" + std::to_string(adminPort) + "/";
    if (!writeConfiguration(libraries, apiPort, adminPort, error))
        return false;

    // Everything the child needs is made before the fork: after it only
    // async-signal-safe calls.
    const std::string config = m_dir + "/janus.jcfg";
    std::vector<std::string> args = {program, "-C", config, "-F", m_dir, "-o"};
    // These are pointers into args, and the supervisor copies just the pointers. That holds
    // because startOnce waits for the fork's result before args goes away, and the child has its
    // own copy of the memory.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    // The SFU's output goes through the cloud, into a file rotated as the
    // cloud's own log is.
    const std::string logPath = m_dir + "/janus.log";
    // -1 marks an end that was not opened, so that the cleanup below closes no more than what
    // exists.
    int logPipe[2] = {-1, -1};
    const int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Close-on-exec keeps the pipe out of programs that other threads start meanwhile. A stray
    // copy of the write end would hold back the end of file that the log loop waits for.
    if (::pipe2(logPipe, O_CLOEXEC) != 0 || nullFd < 0) {
        for (const int fd : {logPipe[0], logPipe[1], nullFd})
            if (fd >= 0)
                ::close(fd);
        if (error)
            *error = "cannot open the SFU's log pipe";
        return false;
    }
    Poco::AutoPtr<Poco::Channel> logFile = RotatedLogFile(logPath);
    // Taken before the fork, so the child can tell whether its parent died before the death signal
    // was set up.
    const pid_t parent = ::getpid();
    auto forked = std::make_shared<std::promise<pid_t>>();
    auto forkedResult = forked->get_future();
    // Set before the thread starts. Set afterwards, it could overwrite the false left by a child
    // that ended at once, and waitReady would go on polling a dead program until its deadline.
    m_running = true;
    // The child is told to die with the thread that forked it: this one,
    // which lives until stop() (a pool thread could end under it).
    m_supervisor = std::thread([this, forked, argv, logPipe, nullFd, parent, logFile]() mutable {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(1); // the cloud went before the line above
            // The mask survives exec: a thread of the cloud may block what
            // the program must hear (SIGTERM).
            sigset_t none;
            ::sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::dup2(nullFd, 0);
            ::dup2(logPipe[1], 1);
            ::dup2(logPipe[1], 2);
            ::close_range(3, ~0U, 0); // the cloud's sockets and lock stay with the cloud
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(logPipe[1]);
        ::close(nullFd);
        // The promise is fulfilled here too, as startOnce would otherwise wait on it for ever.
        if (pid < 0) {
            ::close(logPipe[0]);
            m_running = false;
            forked->set_value(pid);
            return;
        }
        // Stored before the promise is fulfilled: startOnce goes on from there, and a kill() that
        // follows needs the pid to signal the child.
        m_pid = pid;
        forked->set_value(pid);
        // Until the program's end closes its side.
        if (FILE* in = ::fdopen(logPipe[0], "r")) {
            // A log file that does not open is no reason to leave: an exception escaping the
            // thread would end the process, and a pipe that nobody drains would in time block the
            // SFU's writes.
            try {
                logFile->open();
            } catch (const std::exception&) {
            }
            // getline allocates this buffer, enlarges it as needed and uses it again for the next
            // line, so it is freed once, after the loop.
            char* line = nullptr;
            size_t capacity = 0;
            ssize_t n = 0;
            while ((n = ::getline(&line, &capacity, in)) >= 0) {
                std::string text(line, static_cast<size_t>(n));
                // A line "ready\r\n" is logged as "ready".
                while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                    text.pop_back();
                // The line's own severity is not parsed; each one is logged as a warning.
                logFile->log(Poco::Message("janus", text, Poco::Message::PRIO_WARNING));
            }
            std::free(line);
            std::fclose(in);
            logFile->close();
        } else {
            ::close(logPipe[0]);
        }
        int status = 0;
        // A signal may interrupt the wait, which is then repeated; without a completed wait the
        // child would stay a zombie.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Exit status 0, or an end that kill() asked for, is no failure. If execv fails, for
        // instance, the child exits with 127 and the state becomes "failed: ended with status
        // 127".
        const bool failed = !(WIFEXITED(status) && WEXITSTATUS(status) == 0) && !m_stopping.load();
        if (failed) {
            const std::string how = WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                                        : "status " + std::to_string(WEXITSTATUS(status));
            CloudLog().error("SFU (pid %d) ended: %s", static_cast<int>(pid), how);
            setState("failed: ended with " + how);
        }
        // Once the child is reaped the system may give its number to another process, so it must
        // not stay here for kill() to signal.
        m_pid = 0;
        // Comes last, because kill() and waitReady take it as the sign that the child is gone and
        // the state is written.
        m_running = false;
    });
    // Blocks until the supervisor has forked. On failure the thread is left joinable, and the
    // kill() in start() joins it.
    if (forkedResult.get() < 0) {
        if (error)
            *error = "cannot start the SFU (fork failed)";
        return false;
    }
    if (!waitReady(error)) {
        if (error)
            *error += "; log: " + LogTail(logPath);
        return false;
    }
    return true;
}

// Polls until the admin socket opens, then tries the secret, the cloud's token and the API socket
// in that order. A failed admin connection is retried every 50 ms or so; a failure after that ends
// the wait at once, since the program was already answering.
bool JanusProcess::waitReady(std::string* error)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadyTimeoutMs);
    std::string why = "no answer";
    while (std::chrono::steady_clock::now() < deadline) {
        // The supervisor clears this when the child ends, so an early exit is reported without
        // waiting for the deadline.
        if (!m_running) {
            if (error)
                *error = "the SFU exited at start";
            return false;
        }
        // The admin socket proves it is ours (it knows the secret), and
        // lets the cloud in with a token of its own.
        kj::JanusSocket admin(kj::kAdminProtocol);
        if (!OpenJanusSync(admin, m_endpoints.adminUrl, &why, 1000)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the program is still starting
            continue;
        }
        kj::Incoming status = CallJanusSync(admin, kj::AdminRequest("get_status", "", m_endpoints.adminSecret));
        if (status.isError()) {
            why = "admin API: " + status.reason;
            break;
        }
        // Must come before the API is tried: with token_auth on, the SFU refuses a session for a
        // token it has not been told of.
        kj::Incoming added = CallJanusSync(
            admin, kj::AddTokenRequest("", m_endpoints.adminSecret, m_endpoints.cloudToken, {kj::kVideoRoomPlugin}));
        if (added.isError()) {
            why = "admin API add_token: " + added.reason;
            break;
        }
        kj::JanusSocket api(kj::kApiProtocol);
        if (!OpenJanusSync(api, m_endpoints.apiUrl, &why, 2000)) {
            why = "API socket: " + why;
            break;
        }
        // A trial session shows that the token is accepted on the API port. It is destroyed
        // straight away instead of being left to the 60-second session timeout.
        kj::Incoming session = CallJanusSync(api, kj::CreateSessionRequest("", m_endpoints.cloudToken));
        if (session.isError()) {
            why = "API socket: " + session.reason;
            break;
        }
        CallJanusSync(api, kj::DestroySessionRequest("", jr::UInt64(session.data, "id"), m_endpoints.cloudToken));
        return true;
    }
    if (error)
        *error = "the SFU did not come up: " + why;
    return false;
}

// Takes no lock: start() and stop() call it while they hold m_mutex, and locking again would
// block.
void JanusProcess::kill()
{
    // Set before the signal, so that the supervisor does not record the death by SIGTERM as a
    // failure.
    m_stopping = true;
    const pid_t pid = m_pid.load();
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        // The child gets up to 3 seconds to end in order; the supervisor clears m_running when it
        // has.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (m_running && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The pid is looked at again, as the child may have been reaped during the wait.
        if (m_running && m_pid.load() > 0)
            ::kill(pid, SIGKILL);
    }
    // Also needed when the child ended by itself: m_pid is 0 then, but the finished thread still
    // has to be joined.
    if (m_supervisor.joinable())
        m_supervisor.join();
    m_running = false;
}

void JanusProcess::stop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Read before kill() clears it. A program that had already failed keeps its "failed" text, and
    // one that was not started stays "not started" instead of turning to "stopped".
    const bool wasRunning = m_running.load();
    kill();
    if (wasRunning)
        setState("stopped");
}

} // namespace localcloud
