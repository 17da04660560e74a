#include "cloudserver.h"

#include "attemptlimit.h"
#include "cloudlog.h"
#include "accountguards.h"
#include "cloudnet.h"
#include "janusgate.h"
#include "janusprocess.h"
#include "localcloud/boardservice.h"

#include "wire/cloudlocator.h"
#include "wire/jsonread.h"
#include "localcloud/localcloudserver.h"
#include "signalhub.h"
#include "boardhub.h"
#include "assistanthub.h"
#include "imhub.h"
#include "jsonsocket.h"
#include "mediahub.h"
#include "translateservice.h"
#include "speechservice.h"
#include "routes.h"
#include "shortlinks.h"
#include "storedfiles.h"
#include "ossservice.h"
#include "uploadbody.h"

#include <algorithm>
#include <condition_variable>

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/TCPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerRequestImpl.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/StreamCopier.h>
#include <Poco/String.h>
#include <Poco/ThreadPool.h>
#include <Poco/URI.h>

#include <dirent.h>
#include <malloc.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <sstream>
#include <thread>

namespace jr = ::localcloud::jsonread;

namespace localcloud {

namespace {

constexpr size_t kMaxLoggedRequests = 20000;
constexpr size_t kMaxLoggedBytes = 32u << 20; // the whole request log
constexpr size_t kMaxLoggedText = 4096;       // a longer text in a logged body is cut
// The bodies being read at once: those of callers a row admitted by their
// headers, and those of callers nobody knows yet, each pool on its own so
// that strangers never take what signed-in callers need.
constexpr size_t kBodyBudgetBytes = 256u << 20;
constexpr size_t kStrangerBudgetBytes = 64u << 20;
constexpr size_t kBodyCostFactor = 3;              // a body costs its text, and its parse a copy and a half-way copy
constexpr size_t kElementCost = 128;               // a parsed value, with its node in its container
constexpr auto kBodyBudgetWait = std::chrono::seconds(2); // how long a body waits for its share
constexpr size_t kTrimAfterBytes = 1u << 20;       // a request this large gives its memory back to the system
constexpr size_t kUploadBufferCost = 256u << 10;   // an upload's read and decode buffers

class Handler final : public Poco::Net::HTTPRequestHandler {
public:
    Handler(CloudServer& cloud, bool loopback) : m_cloud(cloud), m_loopback(loopback) {}
    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override
    {
        m_cloud.serve(request, response, m_loopback);
    }

private:
    CloudServer& m_cloud;
    const bool m_loopback;
};

class Factory final : public Poco::Net::HTTPRequestHandlerFactory {
public:
    Factory(CloudServer& cloud, bool loopback) : m_cloud(cloud), m_loopback(loopback) {}
    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override
    {
        return new Handler(m_cloud, m_loopback);
    }
    // Ends the connections still open (a stopping server).
    void abortConnections() { serverStopped(this, true); }

private:
    CloudServer& m_cloud;
    const bool m_loopback;
};

BodyBudget& KnownBodies()
{
    // One peer may take most of it (the machine's log uploader sends 64 MiB);
    // the rest is kept for peers that hold little.
    static BodyBudget budget({kBodyBudgetBytes, kBodyBudgetBytes - (32u << 20), 32u << 20, 1u << 20},
                             kBodyBudgetWait);
    return budget;
}

BodyBudget& StrangerBodies()
{
    // A 64 KiB body costs 192 KiB: a quarter is kept for peers with one at most.
    static BodyBudget budget({kStrangerBudgetBytes, 4u << 20, 16u << 20, 256u << 10}, kBodyBudgetWait);
    return budget;
}

// Bytes of uploads being received into the store at once: a peer's
// unfinished uploads cannot fill the disk for everyone (the machine's log
// uploader sends up to 48 MiB).
BodyBudget& IncomingBytes()
{
    static BodyBudget budget({1u << 30, 128u << 20, 64u << 20, 1u << 20}, kBodyBudgetWait);
    return budget;
}

// One request's share of a budget, given back when the request ends.
class BodyShare final {
public:
    BodyShare(BodyBudget& budget, std::string peer)
        : m_budget(budget), m_peer(std::move(peer)), m_ticket(budget.ticket())
    {
    }
    ~BodyShare() { release(); }
    // Gives the share back at once (a refused body, before its answer).
    void release()
    {
        if (m_held)
            m_budget.give(m_peer, m_held);
        m_held = 0;
    }
    BodyShare(const BodyShare&) = delete;
    BodyShare& operator=(const BodyShare&) = delete;
    // Holds `cost` bytes in all (more than before only).
    bool hold(size_t cost)
    {
        if (cost <= m_held)
            return true;
        if (!m_budget.take(m_peer, cost - m_held, m_ticket))
            return false;
        m_held = cost;
        return true;
    }
    size_t held() const { return m_held; }

private:
    BodyBudget& m_budget;
    const std::string m_peer;
    const unsigned long long m_ticket;
    size_t m_held = 0;
};

enum class BodyRead { Whole, TooLarge, Busy, Short };

// Reads a body of at most `limit` bytes (whatever its framing) into memory
// held in `share` as it arrives: an announced length buys nothing before
// its bytes come. TooLarge: longer than `limit` (then only limit + 1 bytes
// were read); Busy: the bodies being read at once left no room; Short: the
// connection ended (or its deadline cut it) before the body was whole.
BodyRead readBody(std::istream& in, std::string& out, size_t limit, long long announced, BodyShare& share)
{
    constexpr size_t kStep = 1u << 20; // shares grow by this much of text at most
    char chunk[64 * 1024];
    const size_t expected = announced > 0 ? static_cast<size_t>(announced) : 0;
    // Large buffers are mapped on their own (KeepLargeBuffersMapped): an
    // announced length's room costs nothing until its bytes are written, so
    // the share follows the bytes, not the room.
    if (expected > 0)
        out.reserve(std::min(expected, limit));
    while (in) {
        in.read(chunk, sizeof chunk);
        const auto n = static_cast<size_t>(in.gcount());
        if (n == 0)
            break;
        if (out.size() + n > limit)
            return BodyRead::TooLarge;
        if (out.size() + n > out.capacity()) {
            // Only a body of unknown length grows its buffer.
            const size_t grown = std::min(std::max({out.capacity() * 2, out.size() + n, sizeof chunk * 4}), limit);
            if (!share.hold(grown * kBodyCostFactor))
                return BodyRead::Busy;
            out.reserve(grown);
        } else if (expected > 0) {
            const size_t upTo = std::min(expected, (out.size() + n + kStep - 1) / kStep * kStep);
            if (!share.hold(upTo * kBodyCostFactor))
                return BodyRead::Busy;
        }
        out.append(chunk, n);
    }
    if (in.bad() || (expected > 0 && out.size() < expected))
        return BodyRead::Short;
    return BodyRead::Whole;
}

bool makeFolders(const std::string& path)
{
    std::string partial;
    std::stringstream in(path);
    std::string piece;
    if (!path.empty() && path[0] == '/')
        partial = "/";
    while (std::getline(in, piece, '/')) {
        if (piece.empty())
            continue;
        partial += piece + "/";
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// The folder 0700 and everything in it 0600 (folders 0700), symbolic links
// left alone; false when the folder itself cannot be changed.
bool keepPrivate(const std::string& folder)
{
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || ::chmod(folder.c_str(), 0700) != 0)
        return false;
    std::vector<std::string> pending{folder};
    while (!pending.empty()) {
        const std::string dir = pending.back();
        pending.pop_back();
        DIR* d = ::opendir(dir.c_str());
        if (!d)
            continue;
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            const std::string path = dir + "/" + name;
            struct stat entry {};
            if (::lstat(path.c_str(), &entry) != 0 || S_ISLNK(entry.st_mode))
                continue;
            if (S_ISDIR(entry.st_mode)) {
                ::chmod(path.c_str(), 0700);
                pending.push_back(path);
            } else {
                ::chmod(path.c_str(), 0600);
            }
        }
        ::closedir(d);
    }
    return true;
}

void writeReply(Poco::Net::HTTPServerResponse& response, int status, const Json::Value& reply)
{
    CountRefusal(status, reply);
    const std::string text = ToJsonText(reply);
    // With its reason phrase: a refusal reads "413 Request Entity Too Large", never "413 OK".
    response.setStatusAndReason(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
    response.setContentType("application/json; charset=utf-8");
    response.setContentLength(static_cast<std::streamsize>(text.size()));
    response.send() << text << std::flush;
}

// A script's delay, then its failure (a 503: a transport failure for the
// client); true when the failure answered.
bool AnsweredByScript(const std::optional<Injection>& injection, Poco::Net::HTTPServerResponse& response)
{
    if (injection && injection->delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(injection->delayMs));
    if (!injection || !injection->fail)
        return false;
    Json::Value reply;
    reply["code"] = 1000;
    writeReply(response, 503, reply);
    return true;
}

} // namespace

CloudServer::CloudServer(std::string folder, CloudListenOptions options)
    : m_folder(std::move(folder)), m_hub(std::make_unique<SignalHub>(*this)), m_options(std::move(options))
{
    m_boardHub = std::make_unique<BoardHub>(*this);
    m_assistant = std::make_unique<AssistantHub>(*this);
    m_media = std::make_unique<MediaHub>(*this);
    m_imHub = std::make_unique<ImHub>(*this);
    m_limits = std::make_unique<SignInLimits>();
    m_guards = std::make_unique<AccountGuards>();
}

CloudServer::~CloudServer()
{
    stop();
}

long long CloudServer::nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void KeepLargeBuffersMapped()
{
    static std::once_flag pinned;
    std::call_once(pinned, [] { ::mallopt(M_MMAP_THRESHOLD, 128 * 1024); });
}

bool CloudServer::start(std::string* error)
{
    KeepLargeBuffersMapped();
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        if (m_lockFd >= 0) {
            ::close(m_lockFd);
            m_lockFd = -1;
        }
        m_store.close();
        return false;
    };
    if (!makeFolders(m_folder))
        return fail("cannot create the data folder " + m_folder);
    // The store holds live tokens: the folder is this user's alone, whatever
    // an earlier run or another program left there.
    if (!keepPrivate(m_folder))
        return fail("cannot make the data folder " + m_folder + " private");
    RaiseOpenFileLimit();
    const std::string lockPath = m_folder + "/localcloud.lock";
    m_lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lockFd < 0)
        return fail("cannot open " + lockPath);
    if (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0)
        return fail("another local cloud serves " + m_folder);
    files::ClearIncoming(m_folder); // uploads an earlier run was cut in
    if (!m_store.open(m_folder + "/localcloud.db", error))
        return fail(error ? *error : "cannot open the database");
    JanusProcess::SetMediaPorts(m_folder, m_options.mediaPortLow, m_options.mediaPortHigh);
    std::vector<ListenSpec> specs;
    for (const auto& text : m_options.listen) {
        ListenSpec spec;
        std::string why;
        if (!ParseListen(text, spec, &why))
            return fail(why);
        specs.push_back(spec);
    }
    std::string certPath = m_options.certFile;
    std::string keyPath = m_options.keyFile;
    bool tls = false;
    std::vector<std::string> hosts;
    for (const auto& spec : specs) {
        tls = tls || !spec.loopback;
        hosts.push_back(spec.host);
    }
    if (tls) {
        std::string why;
        if (!PrepareCertificate(m_folder, certPath, keyPath, hosts, &m_fingerprint, &why))
            return fail(why);
    }
    std::string listening = "loopback";
    try {
        // Chosen before the server runs: its threads read the key.
        m_scriptKey = randomHex(16);
        m_linkSecret = randomHex(32);
        m_gate = std::make_unique<ConnectionGate>(
            m_options.maxConnections > 0 ? std::min(m_options.maxConnections, ConnectionCap()) : ConnectionCap());
        m_pool = MakeConnectionPool(m_gate->maxConnections());
        auto params = [] {
            Poco::Net::HTTPServerParams::Ptr p = new Poco::Net::HTTPServerParams;
            p->setKeepAlive(true);
            // A connection that sends nothing for this long is closed, so
            // idle ones give their thread back.
            p->setTimeout(Poco::Timespan(10, 0));
            p->setKeepAliveTimeout(Poco::Timespan(10, 0));
            return p;
        };
        Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0), 1024);
        m_port = socket.address().port();
        auto serveOn = [&](const Poco::Net::ServerSocket& s, bool loopback) {
            Poco::Net::HTTPRequestHandlerFactory::Ptr shared(new Factory(*this, loopback));
            m_abortConnections.push_back([shared]() mutable { static_cast<Factory*>(shared.get())->abortConnections(); });
            m_http.push_back(MakeHttpServer(shared, *m_pool, s, params(), *m_gate));
        };
        serveOn(socket, true);
        m_listeners.push_back("http://127.0.0.1:" + std::to_string(m_port));
        for (const auto& spec : specs) {
            listening = spec.host + ":" + std::to_string(spec.port);
            Poco::Net::ServerSocket extra =
                spec.loopback
                    ? Poco::Net::ServerSocket(Poco::Net::SocketAddress(spec.host, static_cast<Poco::UInt16>(spec.port)),
                                              128)
                    : MakeTlsSocket(spec, certPath, keyPath);
            const Poco::Net::SocketAddress bound = extra.address();
            const std::string host = bound.family() == Poco::Net::SocketAddress::IPv6
                                         ? "[" + bound.host().toString() + "]"
                                         : bound.host().toString();
            m_listeners.push_back((spec.loopback ? "http://" : "https://") + host + ":" + std::to_string(bound.port()));
            serveOn(extra, spec.loopback);
        }
        for (auto& server : m_http)
            server->start();
    } catch (const Poco::Exception& e) {
        m_http.clear();
        m_pool.reset();
        return fail("cannot listen on " + listening + ": " + e.displayText());
    }
    // The scripting interface can read and change everything: only a caller
    // that can read this user's data folder may use it.
    {
        const std::string keyPath = m_folder + "/localcloud.key";
        const std::string tmpKey = keyPath + ".tmp" + std::to_string(::getpid());
        const int fd = ::open(tmpKey.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return fail("cannot write " + tmpKey);
        const bool written = ::write(fd, m_scriptKey.data(), m_scriptKey.size()) == static_cast<ssize_t>(m_scriptKey.size());
        ::close(fd);
        if (!written || std::rename(tmpKey.c_str(), keyPath.c_str()) != 0)
            return fail("cannot write " + keyPath);
    }
    // Meetings an earlier instance left running wait for their attendees
    // (before the port file lets the first client find this instance).
    adoptLeftRunning();
    // Port file written whole, then renamed, so readers never see half of it.
    const std::string portPath = m_folder + "/localcloud.port";
    const std::string tmpPath = portPath + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(tmpPath, std::ios::trunc);
        out << m_port << "\n" << ::getpid() << "\n";
        if (!out)
            return fail("cannot write " + tmpPath);
    }
    if (std::rename(tmpPath.c_str(), portPath.c_str()) != 0)
        return fail("cannot write " + portPath);
    // Every port the folder's cloud listened on: an address an earlier
    // instance handed out is known as this cloud's when it has moved.
    std::ofstream(m_folder + "/localcloud.ports", std::ios::app) << m_port << "\n";
    touch();
    return true;
}

void CloudServer::adoptLeftRunning()
{
    long long waitMs = m_options.returnWaitMs;
    if (waitMs < 0) {
        // As long as the clients keep reconnecting.
        const auto sys = m_store.get("config", "sys");
        waitMs = 1000LL * (sys && (*sys)["reconnect_timeout"].isInt() ? jr::Int32((*sys), "reconnect_timeout") : 60);
    }
    const long long deadline =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count() +
        waitMs;
    for (const auto& left : meeting::TakeLeftRunning(*this)) {
        if (waitMs <= 0) {
            meeting::EndUnreturned(*this, left.globalMeetingId);
            continue;
        }
        m_hub->adoptRoles(left.globalMeetingId, left.roles);
        std::lock_guard<std::mutex> lock(m_returnMutex);
        m_unreturned[left.globalMeetingId] = deadline;
    }
    std::lock_guard<std::mutex> lock(m_returnMutex);
    m_returnStop = false;
    if (!m_unreturned.empty())
        m_returnWatch = std::thread([this] { watchReturns(); });
}

void CloudServer::watchReturns()
{
    std::unique_lock<std::mutex> lock(m_returnMutex);
    while (!m_returnStop && !m_unreturned.empty()) {
        long long first = m_unreturned.begin()->second;
        for (const auto& [gid, deadline] : m_unreturned)
            first = std::min(first, deadline);
        const auto when = std::chrono::steady_clock::time_point(std::chrono::milliseconds(first));
        if (m_returnCond.wait_until(lock, when, [this] { return m_returnStop; }))
            break;
        const long long now =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        std::vector<std::string> due;
        for (const auto& [gid, deadline] : m_unreturned)
            if (deadline <= now)
                due.push_back(gid);
        lock.unlock();
        for (const auto& gid : due)
            endIfUnreturned(gid);
        lock.lock();
    }
}

void CloudServer::returned(const std::string& globalMeetingId)
{
    std::lock_guard<std::mutex> lock(m_returnMutex);
    m_unreturned.erase(globalMeetingId);
}

bool CloudServer::endIfUnreturned(const std::string& globalMeetingId)
{
    // The meeting lock first, as a join takes it while it reads the meeting:
    // a join either finds the meeting ended or marks it returned first.
    std::lock_guard<MeetingLocks> meetingGuard(m_meetingLock);
    {
        std::lock_guard<std::mutex> lock(m_returnMutex);
        if (m_unreturned.erase(globalMeetingId) == 0)
            return false;
    }
    meeting::EndUnreturned(*this, globalMeetingId);
    return true;
}

void CloudServer::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_returnMutex);
        m_returnStop = true;
    }
    m_returnCond.notify_all();
    if (m_returnWatch.joinable())
        m_returnWatch.join();
    if (!m_http.empty()) {
        m_assistant->closeAll(true);
        m_media->endSfu();
        m_media->closeAll(true);
        m_hub->closeAll();
        for (auto& server : m_http)
            server->stop();
        for (auto& abort : m_abortConnections)
            abort();
        m_hub->closeAll(); // sockets accepted while stopping
        m_boardHub->closeAll();
        m_imHub->disconnect({}, true);
        {
            std::unique_lock<std::mutex> lock(m_activeMutex);
            m_activeCond.wait(lock, [this] { return m_active == 0; });
        }
        m_http.clear();
        m_abortConnections.clear();
        m_pool->joinAll();
        m_pool.reset();
        const std::string portPath = m_folder + "/localcloud.port";
        // Only our own port file goes; a later instance may have written its own.
        std::ifstream in(portPath);
        int port = 0;
        in >> port;
        if (port == m_port)
            std::remove(portPath.c_str());
    }
    m_store.close();
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}

long long CloudServer::idleMs() const
{
    return nowMs() - m_lastRequestMs.load();
}

void CloudServer::touch()
{
    m_lastRequestMs.store(nowMs());
}

namespace {
// The listener address of the request this thread serves (empty: loopback).
// Plain bytes: a thread-local with a destructor would be registered with
// the C library for every server thread, still alive at exit.
struct RequestHostPort {
    char text[320];
    size_t size;
    bool empty() const { return size == 0; }
    void clear() { size = 0; }
    std::string str() const { return std::string(text, size); }
    void set(const std::string& value)
    {
        size = std::min(value.size(), sizeof text);
        std::memcpy(text, value.data(), size);
    }
};
thread_local RequestHostPort t_requestHostPort{};
thread_local bool t_requestSecure = false;
thread_local RequestHostPort t_requestPeer{}; // empty: a loopback peer

bool plainHostPort(const std::string& text)
{
    if (text.empty() || text.size() > 255)
        return false;
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != ':' && c != '-' && c != '[' && c != ']')
            return false;
    return true;
}
} // namespace

std::string CloudServer::requestPeer()
{
    return t_requestPeer.str();
}

std::string CloudServer::hostPort() const
{
    return t_requestHostPort.empty() ? "127.0.0.1:" + std::to_string(m_port) : t_requestHostPort.str();
}

bool CloudServer::secureRequest() const
{
    return !t_requestHostPort.empty() && t_requestSecure;
}

std::string CloudServer::publicUrl() const
{
    if (!m_options.publicUrl.empty())
        return m_options.publicUrl;
    for (const auto& url : m_listeners)
        if (url.rfind("https://", 0) == 0)
            return url;
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::string CloudServer::baseUrl() const
{
    return (secureRequest() ? "https://" : "http://") + hostPort();
}

std::string CloudServer::wsUrl(const std::string& path) const
{
    return (secureRequest() ? "wss://" : "ws://") + hostPort() + path;
}

namespace {

// Secrets never enter the request log: their values become "***".
Json::Value redacted(const Json::Value& value)
{
    static const char* secrets[] = {"password",    "meeting_password", "old",          "new",
                                    "token",       "refresh_token",    "code",         "meeting_key",
                                    "service_key", "board_service_key", "access_token", "Token",
                                    "sig",         "user_sig",         "accessToken",  "refreshToken",
                                    "ticket",      "device_secret"};
    if (value.isArray()) {
        Json::Value out(Json::arrayValue);
        for (const auto& v : value)
            out.append(redacted(v));
        return out;
    }
    if (!value.isObject())
        return value;
    Json::Value out(Json::objectValue);
    for (const auto& key : value.getMemberNames()) {
        bool secret = false;
        for (const char* s : secrets)
            secret = secret || key == s;
        out[key] = secret && value[key].isString() && !value[key].asString().empty() ? Json::Value("***")
                                                                                      : redacted(value[key]);
    }
    return out;
}

// Long texts are kept in the log by their head only (cut on a character
// boundary) and their length.
Json::Value shortened(const Json::Value& value)
{
    if (value.isString()) {
        const std::string text = value.asString();
        if (text.size() <= kMaxLoggedText)
            return value;
        size_t cut = kMaxLoggedText;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        return Json::Value(text.substr(0, cut) + "...(" + std::to_string(text.size()) + " bytes)");
    }
    if (value.isArray()) {
        Json::Value out(Json::arrayValue);
        for (const auto& v : value)
            out.append(shortened(v));
        return out;
    }
    if (value.isObject()) {
        Json::Value out(Json::objectValue);
        for (const auto& key : value.getMemberNames())
            out[key] = shortened(value[key]);
        return out;
    }
    return value;
}

} // namespace

void CloudServer::logRequest(const std::string& path, const Json::Value& body)
{
    touch();
    Json::Value entry;
    entry["path"] = path.size() > kMaxLoggedText ? path.substr(0, kMaxLoggedText) : path;
    entry["body"] = shortened(redacted(body));
    entry["time"] = static_cast<Json::Int64>(nowMs());
    const size_t bytes = ToJsonText(entry).size() + 32;
    std::lock_guard<std::mutex> lock(m_mutex);
    entry["seq"] = static_cast<Json::Int64>(m_nextSeq++);
    m_requests.push_back(std::move(entry));
    m_requestBytes.push_back(bytes);
    m_loggedBytes += bytes;
    while (m_requests.size() > kMaxLoggedRequests || (m_loggedBytes > kMaxLoggedBytes && m_requests.size() > 1)) {
        m_loggedBytes -= m_requestBytes.front();
        m_requestBytes.pop_front();
        m_requests.pop_front();
    }
}

bool CloudServer::hasInjection(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Injection& i : m_injections)
        if (i.path == path)
            return true;
    return false;
}

std::optional<Injection> CloudServer::takeInjection(const std::string& path)
{
    return takeInjection(path, [](const Injection&) { return true; });
}

std::optional<Injection> CloudServer::takeInjection(const std::string& path,
                                                    const std::function<bool(const Injection&)>& fits)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_injections.begin(); it != m_injections.end(); ++it) {
        if (it->path != path || !fits(*it))
            continue;
        Injection found = *it;
        if (it->times > 0 && --it->times == 0)
            m_injections.erase(it);
        return found;
    }
    return std::nullopt;
}

void CloudServer::rememberSmsCode(const std::string& phone, const std::string& code)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_smsCodes[phone] = code;
}

std::string CloudServer::smsCode(const std::string& phone)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_smsCodes.find(phone);
    return it == m_smsCodes.end() ? std::string() : it->second;
}

void CloudServer::randomBytes(void* out, size_t size)
{
    // Every key, token, code and signature comes from the kernel's generator:
    // no answer tells anything about another.
    auto* p = static_cast<unsigned char*>(out);
    while (size > 0) {
        const ssize_t n = ::getrandom(p, size, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("the system's random source failed");
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
}

std::string CloudServer::randomDigits(int count)
{
    std::string out;
    while (static_cast<int>(out.size()) < count) {
        unsigned char bytes[32];
        randomBytes(bytes, sizeof bytes);
        for (unsigned char b : bytes) {
            if (b >= 250 || static_cast<int>(out.size()) >= count)
                continue; // 250 = 25 * 10: what is left keeps every digit equally likely
            out += static_cast<char>('0' + b % 10);
        }
    }
    return out;
}

std::string CloudServer::randomHex(int bytes)
{
    static const char* digits = "0123456789abcdef";
    std::vector<unsigned char> raw(static_cast<size_t>(bytes > 0 ? bytes : 0));
    randomBytes(raw.data(), raw.size());
    std::string out;
    out.reserve(raw.size() * 2);
    for (unsigned char v : raw) {
        out += digits[v >> 4];
        out += digits[v & 15];
    }
    return out;
}

bool SameSecret(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

Caller CloudServer::caller(const std::string& accessToken)
{
    Caller c;
    if (accessToken.empty())
        return c;
    auto session = m_store.get("token", accessToken);
    if (!session || !(*session).isObject())
        return c;
    if (jr::Int((*session), "expires") < nowMs()) {
        c.expired = true;
        return c;
    }
    c.customerId = jr::Int((*session), "customer_id");
    if (c.known()) {
        c.kind = Caller::Kind::Account;
        c.token = accessToken;
    }
    return c;
}

std::string CloudServer::BearerToken(const Poco::Net::HTTPServerRequest& request)
{
    const std::string value = request.get("Authorization", "");
    static const std::string scheme = "Bearer ";
    if (value.size() <= scheme.size() || Poco::icompare(value.substr(0, scheme.size()), scheme) != 0)
        return {};
    return value.substr(scheme.size());
}

void CloudServer::serve(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                        bool loopbackListener)
{
    {
        std::lock_guard<std::mutex> lock(m_activeMutex);
        ++m_active;
    }
    // The header is in; the request's deadline runs on through its body.
    struct Done {
        CloudServer& server;
        bool large = false; // a large body was read: its memory goes back to the system
        ~Done()
        {
            if (large)
                ::malloc_trim(0);
            RequestAnswered();
            std::lock_guard<std::mutex> lock(server.m_activeMutex);
            --server.m_active;
            server.m_activeCond.notify_all();
        }
    } done{*this};
    // The answer's status line is ours: never a version text the caller made up.
    if (request.getVersion() != Poco::Net::HTTPMessage::HTTP_1_0)
        response.setVersion(Poco::Net::HTTPMessage::HTTP_1_1);
    // A network listener's answers name the address the caller reached it by.
    t_requestHostPort.clear();
    t_requestSecure = !loopbackListener;
    t_requestPeer.clear();
    {
        const Poco::Net::IPAddress peer = request.clientAddress().host();
        if (!peer.isLoopback() && !(peer.family() == Poco::Net::IPAddress::IPv6 && peer.isIPv4Mapped() &&
                                    peer.toString().rfind("::ffff:127.", 0) == 0))
            t_requestPeer.set(peer.toString());
    }
    if (!loopbackListener) {
        const std::string host = request.getHost();
        const Poco::Net::SocketAddress local = request.serverAddress();
        if (plainHostPort(host))
            t_requestHostPort.set(host.find(':') == std::string::npos || host.back() == ']'
                                      ? host + ":" + std::to_string(local.port())
                                      : host);
        else
            t_requestHostPort.set(local.toString());
    }
    Poco::URI uri(request.getURI());
    const std::string path = uri.getPath();
    try {
        const Route* route = FindRoute(path);
        if (!route) {
            Json::Value reply;
            reply["code"] = 10004;
            reply["message"] = "no such service";
            writeReply(response, 404, reply);
            return;
        }
        if (route->need == Need::Loopback && !loopbackListener) {
            // Off the loopback listener, scripting does not exist.
            Json::Value reply;
            reply["code"] = 10004;
            reply["message"] = "no such service";
            writeReply(response, 404, reply);
            return;
        }
        if (route->need == Need::SocketLogin) {
            // The upgrade lifts the deadline (AcceptWebSocket); its login has its own.
            serveSocket(*route, request, response);
            return;
        }
        const std::string peer = PeerKey(request.clientAddress().host().toString());
        bool knownCaller = false;
        size_t limit = 0;
        if (request.getMethod() == "POST")
            limit = BodyCap(*this, *route, request, loopbackListener, m_scriptKey, &knownCaller);
        // Bodies of callers the headers named go to their budget; the others
        // to the strangers' one, which they cannot take from the known.
        BodyShare share(knownCaller ? KnownBodies() : StrangerBodies(), peer); // outlives the body it holds
        std::string text;
        Json::Value body(Json::objectValue);
        // An upload's long text goes to a file of the store as it arrives,
        // its few fields alone are parsed; the file is placed when whole.
        std::unique_ptr<files::Incoming> upload;
        BodyShare stored(IncomingBytes(), peer);
        if (request.getMethod() == "POST" && !route->upload.empty()) {
            const auto announced = request.getContentLength64();
            files::UploadRead read = files::UploadRead::TooLarge;
            if (announced == Poco::Net::HTTPMessage::UNKNOWN_CONTENT_LENGTH ||
                static_cast<unsigned long long>(announced) <= limit) {
                RequestBodyExpected(announced == Poco::Net::HTTPMessage::UNKNOWN_CONTENT_LENGTH
                                        ? static_cast<long long>(limit)
                                        : static_cast<long long>(announced));
                upload = std::make_unique<files::Incoming>(m_folder);
                files::UploadLimits limits;
                limits.body = limit;
                limits.elements = route->maxElements;
                read = files::ReadUpload(request.stream(), announced, route->upload, limits, *upload, body,
                                         [&](size_t fields, size_t bytes) {
                                             return share.hold(kUploadBufferCost + fields * kBodyCostFactor) &&
                                                    stored.hold(bytes);
                                         });
            }
            if (read == files::UploadRead::Short) {
                response.setKeepAlive(false);
                return;
            }
            if (read != files::UploadRead::Whole) {
                upload.reset(); // nothing of it stays
                share.release();
                stored.release();
                Json::Value reply;
                int status = 413;
                switch (read) {
                case files::UploadRead::Busy:
                    status = 503;
                    reply["code"] = 1001;
                    reply["message"] = "too many request bodies at once";
                    break;
                case files::UploadRead::StoreFailed:
                    // In the service's own form of a change it could not store.
                    status = 200;
                    if (route->refusal == Refusal::Board) {
                        reply["code"] = 50000;
                        reply["message"] = "not stored";
                    } else {
                        reply["code"] = 1000;
                        reply["data"] = Json::Value(Json::objectValue);
                    }
                    break;
                case files::UploadRead::BadContent:
                    // As the service answers a bad argument.
                    status = 200;
                    if (route->refusal == Refusal::Board) {
                        reply["code"] = 40000;
                        reply["message"] = "refused";
                    } else {
                        reply["code"] = 100001;
                        reply["data"] = Json::Value(Json::objectValue);
                    }
                    break;
                case files::UploadRead::NotJson:
                    status = 400;
                    reply["code"] = 1003;
                    reply["message"] = "the request is not JSON";
                    break;
                default:
                    reply["code"] = 1003;
                    reply["message"] = "the request body is larger than " + std::to_string(limit) + " bytes";
                    break;
                }
                RequestBodyRead();
                response.setKeepAlive(false);
                writeReply(response, status, reply);
                DrainAndShutdown(static_cast<Poco::Net::HTTPServerRequestImpl&>(request).socket().impl()->sockfd());
                return;
            }
        } else if (request.getMethod() == "POST") {
            // Refused by its announced length before any of it is read, or
            // as soon as a chunked one grows past the limit; the connection
            // then closes, as the rest of the body is never read. The limit
            // is small until the headers name a caller the row admits.
            const auto announced = request.getContentLength64();
            BodyRead read = BodyRead::TooLarge;
            if (announced == Poco::Net::HTTPMessage::UNKNOWN_CONTENT_LENGTH ||
                static_cast<unsigned long long>(announced) <= limit) {
                // Header and body within one deadline, by the length announced
                // (by the row's cap for one of unknown length).
                RequestBodyExpected(announced == Poco::Net::HTTPMessage::UNKNOWN_CONTENT_LENGTH
                                        ? static_cast<long long>(limit)
                                        : static_cast<long long>(announced));
                read = readBody(request.stream(), text, limit, announced, share);
            }
            done.large = share.held() >= kTrimAfterBytes;
            if (read == BodyRead::Short) {
                // Cut by its deadline or gone: nobody waits for an answer.
                response.setKeepAlive(false);
                return;
            }
            if (read != BodyRead::Whole) {
                Json::Value reply;
                int status = 413;
                if (read == BodyRead::Busy) {
                    share.release(); // for the bodies that wait
                    std::string().swap(text);
                    status = 503;
                    reply["code"] = 1001;
                    reply["message"] = "too many request bodies at once";
                } else {
                    reply["code"] = 1003;
                    reply["message"] = "the request body is larger than " + std::to_string(limit) + " bytes";
                }
                RequestBodyRead();
                response.setKeepAlive(false);
                writeReply(response, status, reply);
                DrainAndShutdown(static_cast<Poco::Net::HTTPServerRequestImpl&>(request).socket().impl()->sockfd());
                return;
            }
        }
        RequestBodyRead();
        if (!text.empty()) {
            // The parse is paid for before it runs: its values at their cost.
            const size_t values = jr::CountValues(text.data(), text.data() + text.size(), route->maxElements);
            if (values > route->maxElements) {
                Json::Value reply;
                reply["code"] = 1003;
                reply["message"] = "the request holds more than " + std::to_string(route->maxElements) + " values";
                writeReply(response, 413, reply);
                return;
            }
            if (!share.hold(text.size() * kBodyCostFactor + values * kElementCost)) {
                share.release();
                std::string().swap(text);
                Json::Value reply;
                reply["code"] = 1001;
                reply["message"] = "too many request bodies at once";
                writeReply(response, 503, reply);
                return;
            }
            if (!jr::Parse(text, body, limit, jr::kMaxDepth, route->maxElements)) {
                Json::Value reply;
                reply["code"] = 1003;
                reply["message"] = "the request is not JSON";
                writeReply(response, 400, reply);
                return;
            }
            // Only the board's handler reads the text itself (its signature).
            if (route->action != Action::Board)
                std::string().swap(text);
        }
        if (route->action == Action::Health) {
            Json::Value reply;
            reply["code"] = 0;
            reply["service"] = "localcloud";
            // Only this machine's clients learn which folder and process
            // answer (they check it is their own cloud); the network, that it is up.
            if (loopbackListener) {
                reply["pid"] = static_cast<int>(::getpid());
                reply["folder"] = m_folder;
                reply["checks"] = static_cast<Json::Int64>(++m_healthChecks);
                addHealthChecks(reply);
            }
            writeReply(response, 200, reply);
            return;
        }
        if (route->action == Action::Status) {
            const Admission admission = Admit(*this, *route, request, body, loopbackListener, m_scriptKey);
            if (!admission.admitted) {
                const RefusalAnswer refused = RefusalFor(*route, admission);
                writeReply(response, refused.status, refused.body);
                return;
            }
            writeReply(response, 200, statusReport());
            return;
        }
        if (route->action == Action::Script) {
            touch();
            const Admission admission = Admit(*this, *route, request, body, loopbackListener, m_scriptKey);
            if (!admission.admitted) {
                const RefusalAnswer refused = RefusalFor(*route, admission);
                writeReply(response, refused.status, refused.body);
                return;
            }
            Json::Value reply(Json::objectValue);
            serveScript(path.substr(9), request, body, reply);
            writeReply(response, 200, reply);
            return;
        }
        if (route->action == Action::Files) {
            logRequest(path, Json::Value(Json::objectValue));
            const std::string name = path.substr(7);
            if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) {
                response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_BAD_REQUEST);
                response.send();
                return;
            }
            // A name that holds no file is not found, for anyone (an
            // upgrade check reads that answer); one that does is read only
            // with its right.
            struct stat held{};
            if (::stat((m_folder + "/files/" + name).c_str(), &held) != 0 && !hasInjection(path)) {
                response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_NOT_FOUND);
                response.send();
                return;
            }
            const Admission admission = Admit(*this, *route, request, body, loopbackListener, m_scriptKey);
            if (!admission.admitted) {
                const RefusalAnswer refused = RefusalFor(*route, admission);
                writeReply(response, refused.status, refused.body);
                return;
            }
            // A script may hold a file back or fail it, as for the other routes.
            if (AnsweredByScript(takeInjection(path), response))
                return;
            serveFile(name, response);
            return;
        }
        logRequest(path, body);
        // The row admits first; only then may a script answer in its place.
        const Admission admission = Admit(*this, *route, request, body, loopbackListener, m_scriptKey);
        if (!admission.admitted) {
            const RefusalAnswer refused = RefusalFor(*route, admission);
            writeReply(response, refused.status, refused.body);
            return;
        }
        // Past the public rows a body is an object, whatever came in; the
        // caller is the admission's, handed to the handler beside it.
        if (route->need != Need::Public && !body.isObject())
            body = Json::Value(Json::objectValue);
        const Caller& caller = admission.caller;
        std::optional<Injection> injection = takeInjection(path);
        if (AnsweredByScript(injection, response))
            return;
        const bool scripted = injection && injection->hasCode;
        if (route->action == Action::Board) {
            // The board service (whiteboard API). An injection's "raw" text is
            // answered as it stands (replies that are not JSON, or lack "code").
            if (injection && injection->data.isObject() && injection->data["raw"].isString()) {
                const std::string raw = jr::ScalarText(injection->data, "raw");
                response.setContentType("application/json");
                response.setContentLength(static_cast<std::streamsize>(raw.size()));
                response.send() << raw;
                return;
            }
            Json::Value reply(Json::objectValue);
            int status = 200;
            if (scripted) {
                reply["code"] = injection->code;
            } else if (upload) {
                const int code = oss::PutPart(*this, body, *upload, reply);
                reply["code"] = code;
                if (code != 0)
                    reply["message"] = code == 40100 ? "token invalid" : code == 50000 ? "not stored" : "refused";
            } else {
                status = board::Handle(*this, path, caller, text, body, {{"sign", request.get("Sign", "")}}, reply);
            }
            if (injection)
                injection->mergeInto(reply);
            writeReply(response, status, reply);
            return;
        }
        if (route->action == Action::ShortLink) {
            ServeShortLink(*this, path, response);
            return;
        }
        if (route->action == Action::Translate) {
            ServeTranslate(*this, request, body, injection, response);
            return;
        }
        const std::string op = path.substr(9);
        Json::Value reply;
        if (route->action == Action::Meeting) {
            Json::Value data(Json::objectValue);
            int code = 0;
            if (scripted)
                code = injection->code;
            else if (upload)
                code = files::StoreLog(*this, caller, body, *upload, data);
            else
                code = meeting::Handle(*this, op, caller, body, data);
            if (injection)
                injection->mergeInto(data);
            reply["code"] = code;
            reply["data"] = data;
        } else {
            if (scripted) {
                Json::Value inner(Json::objectValue);
                inner["resultCode"] = injection->code == 0 ? 0 : 1;
                inner["errorCode"] = injection->code;
                reply["response"] = inner;
            } else {
                account::Handle(*this, op, caller, body, reply);
            }
            if (injection && injection->data.isObject()) {
                if (!reply["response"].isObject())
                    reply["response"] = Json::Value(Json::objectValue);
                injection->mergeInto(reply["response"]);
            }
        }
        writeReply(response, 200, reply);
    } catch (const std::exception& e) {
        if (!response.sent()) {
            Json::Value reply;
            reply["code"] = 1000;
            reply["message"] = e.what();
            writeReply(response, 500, reply);
        }
    }
}

void CloudServer::serveSocket(const Route& route, Poco::Net::HTTPServerRequest& request,
                              Poco::Net::HTTPServerResponse& response)
{
    // The upgrade is open to all; the hub named in the row admits the
    // socket by its first (login) message.
    const std::string path = route.path;
    switch (route.action) {
    case Action::Media:
        touch();
        m_media->serve(request, response);
        return;
    case Action::Janus:
        touch();
        ServeJanusGate(request, response);
        return;
    case Action::Speech:
        touch();
        ServeSpeech(*this, request, response);
        return;
    case Action::AssistantIm:
        touch();
        m_assistant->serveIm(request, response);
        return;
    case Action::AssistantAudio:
        touch();
        m_assistant->serveAudio(request, response);
        return;
    case Action::Signal:
    case Action::Channel:
        logRequest("connect:" + path.substr(1), Json::Value(Poco::URI(request.getURI()).getRawQuery()));
        m_hub->serveSocket(request, response, route.action == Action::Channel);
        return;
    case Action::Im:
        touch();
        logRequest("connect:im", Json::Value(path));
        m_imHub->serveSocket(request, response);
        return;
    case Action::BoardSocket:
        logRequest("connect:board", Json::Value(path));
        m_boardHub->serveSocket(request, response);
        return;
    default:
        break;
    }
    Json::Value reply;
    reply["code"] = 10004;
    reply["message"] = "no such service";
    writeReply(response, 404, reply);
}

void CloudServer::serveFile(const std::string& name, Poco::Net::HTTPServerResponse& response)
{
    std::ifstream in(m_folder + "/files/" + name, std::ios::binary);
    if (!in) {
        response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_NOT_FOUND);
        response.setContentLength(0);
        response.send();
        return;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    response.setContentType("application/octet-stream");
    response.setContentLength(static_cast<std::streamsize>(bytes.size()));
    response.send() << bytes;
}

void CloudServer::serveScript(const std::string& op, Poco::Net::HTTPServerRequest& request, const Json::Value& body,
                              Json::Value& reply)
{
    Poco::URI uri(request.getURI());
    std::map<std::string, std::string> query;
    for (const auto& [key, value] : uri.getQueryParameters())
        query[key] = value;
    reply["code"] = 0;
    if (op == "assistantPush") {
        reply["sent"] = m_assistant->push(body);
        return;
    }
    if (op == "connections") {
        // The connections the gate counts (of one peer address when named):
        // what a caller waits on before it expects a limit to hold.
        const std::string peer = query.count("peer") ? query["peer"] : jr::ScalarText(body, "peer");
        reply["connections"] = m_gate ? (peer.empty() ? m_gate->total() : m_gate->of(peer)) : 0;
        return;
    }
    if (op == "sfuStats") {
        reply["members"] = m_media->sfuStatsOf(jr::ScalarText(body, "room"));
        return;
    }
    if (op == "assistantClose") {
        reply["closed"] = m_assistant->closeAll(jr::Bool(body, "requested", true));
        return;
    }
    if (op == "inject") {
        Injection inj;
        inj.path = jr::ScalarText(body, "path");
        inj.hasCode = body.isMember("code");
        inj.code = jr::Int32(body, "code", 0);
        inj.data = body.get("data", Json::Value());
        inj.delayMs = jr::Int32(body, "delayMs", 0);
        inj.times = jr::Int32(body, "times", 1);
        inj.fail = jr::Bool(body, "fail", false);
        inj.close = jr::Bool(body, "close", false);
        inj.lost = jr::Bool(body, "lost", false);
        if (inj.path.empty() || inj.times == 0) {
            reply["code"] = 1003;
            return;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_injections.push_back(inj);
    } else if (op == "requests") {
        const std::string prefix = query.count("path") ? query["path"] : std::string();
        const long long since = query.count("since") ? std::atoll(query["since"].c_str()) : 0;
        Json::Value list(Json::arrayValue);
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& entry : m_requests) {
            if (jr::Int(entry, "seq") <= since)
                continue;
            if (!prefix.empty() && jr::ScalarText(entry, "path").rfind(prefix, 0) != 0)
                continue;
            list.append(entry);
        }
        reply["requests"] = list;
        reply["last"] = static_cast<Json::Int64>(m_nextSeq - 1);
    } else if (op == "reset") {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_injections.clear();
        m_requests.clear();
        m_requestBytes.clear();
        m_loggedBytes = 0;
    } else if (op == "sms") {
        const std::string code = smsCode(query.count("phone") ? query["phone"] : jr::ScalarText(body, "phone"));
        reply["sms"] = code;
        if (code.empty())
            reply["code"] = 10004;
    } else if (op == "broadcast") {
        reply["sent"] = m_hub->broadcast(jr::ScalarText(body, "meeting"),
                                         jr::Int(body, "customer_id", 0), body["message"]);
    } else if (op == "disconnect" && jr::ScalarText(body, "channel") == "im") {
        reply["closed"] = m_imHub->disconnect(jr::ScalarText(body, "user_id"), jr::Bool(body, "requested", false));
    } else if (op == "disconnect" && jr::ScalarText(body, "channel") == "board") {
        reply["closed"] = m_boardHub->disconnect(jr::ScalarText(body, "user_id"), jr::Bool(body, "requested", false));
    } else if (op == "disconnect") {
        reply["closed"] = m_hub->disconnect(jr::ScalarText(body, "meeting"), jr::Int(body, "customer_id", 0),
                                            jr::ScalarText(body, "channel", "all"), jr::Bool(body, "requested", false));
    } else if (op == "members") {
        reply["members"] = m_hub->members(query.count("meeting") ? query["meeting"] : jr::ScalarText(body, "meeting"));
    } else if (op == "account") {
        reply["account"] = account::CreateAccount(*this, body);
    } else if (op == "serviceKey") {
        const std::string key = account::IssueServiceKey(*this, jsonread::Text(body, "service"));
        if (key.empty())
            reply["code"] = 1003;
        else
            reply["key"] = key;
    } else if (op == "qrConfirm") {
        if (!account::ConfirmQr(*this, jsonread::Text(body, "qr_id"), jsonread::Id(body, "customer_id")))
            reply["code"] = 201012;
    } else if (op == "put") {
        // Seeds or replaces one stored document (accounts, meetings, configuration).
        const std::string kind = jr::ScalarText(body, "kind");
        const std::string id = jr::ScalarText(body, "id");
        if (kind.empty() || id.empty() || !m_store.put(kind, id, body["body"]))
            reply["code"] = 1003;
    } else if (op == "get") {
        const std::string kind = query.count("kind") ? query["kind"] : jr::ScalarText(body, "kind");
        const std::string id = query.count("id") ? query["id"] : jr::ScalarText(body, "id");
        auto doc = m_store.get(kind, id);
        if (doc)
            reply["body"] = *doc;
        else
            reply["code"] = 10004;
    } else if (op == "file") {
        // A file served under /files/<name> (upgrade packages).
        const std::string name = jr::ScalarText(body, "name");
        if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) {
            reply["code"] = 1003;
            return;
        }
        makeFolders(m_folder + "/files");
        std::ofstream out(m_folder + "/files/" + name, std::ios::binary | std::ios::trunc);
        out << jr::ScalarText(body, "content");
        if (!out || !files::RecordPublic(*this, name))
            reply["code"] = 1000;
    } else if (op == "conversion") {
        reply["code"] = board::ScriptConversion(*this, body, reply);
    } else {
        reply["code"] = 10004;
    }
}

// ---------------------------------------------------------------------------

LocalCloudServer::LocalCloudServer(std::string dataFolder, CloudListenOptions options)
    : m_folder(std::move(dataFolder)), m_options(std::move(options))
{
}

LocalCloudServer::~LocalCloudServer()
{
    stop();
}

bool LocalCloudServer::start(std::string* error)
{
    if (m_server)
        return true;
    if (m_folder.empty())
        m_folder = DefaultDataFolder();
    auto server = std::make_unique<CloudServer>(m_folder, m_options);
    if (!server->start(error))
        return false;
    m_server = std::move(server);
    return true;
}

void LocalCloudServer::stop()
{
    if (m_server) {
        m_server->stop();
        m_server.reset();
    }
}

bool LocalCloudServer::running() const
{
    return m_server != nullptr;
}

int LocalCloudServer::port() const
{
    return m_server ? m_server->port() : 0;
}

long long LocalCloudServer::idleMs() const
{
    return m_server ? m_server->idleMs() : 0;
}

std::vector<std::string> LocalCloudServer::listeners() const
{
    return m_server ? m_server->listeners() : std::vector<std::string>();
}

std::string LocalCloudServer::fingerprint() const
{
    return m_server ? m_server->fingerprint() : std::string();
}

} // namespace localcloud
