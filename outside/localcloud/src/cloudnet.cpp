/*
 * Parses listen addresses, limits connections and request bodies, cuts slow requests and serves
 * TLS with certificates that can be swapped while running. MakeHttpServer wraps each accepted
 * socket in a connection that passes the gate's arrival rate, then its count, then runs under a
 * deadline that one watcher thread enforces. Meanwhile a thread-local names the gate and socket,
 * so request code can move that deadline without being handed either. Certificates go from
 * PrepareCertificate into a process-wide list where MakeTlsSocket finds them, and
 * ReloadCertificates replaces the pair that later handshakes take.
 */
#include "cloudnet.h"

#include "wire/cloudtls.h"

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPServerConnection.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/Net/SSLException.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/TCPServerConnectionFactory.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace localcloud {

// Takes ADDR:PORT with a numeric address; host names are refused. out is written only once
// everything has passed, so a failed parse leaves it as it was.
bool ParseListen(const std::string& text, ListenSpec& out, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    std::string host;
    std::string port;
    // Brackets set an IPv6 address apart from its port: "[::1]:8443" gives the host "::1" and the
    // port "8443". The bracket must be followed by a colon.
    if (!text.empty() && text[0] == '[') {
        const auto close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return fail("not ADDR:PORT: " + text);
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        // The last colon splits the text; a text without one, or with nothing before it, is
        // refused.
        const auto colon = text.rfind(':');
        if (colon == std::string::npos || colon == 0)
            return fail("not ADDR:PORT: " + text);
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    char* end = nullptr;
    const long n = std::strtol(port.c_str(), &end, 10);
    // *end catches trailing characters such as in "80x", and a number too large for long comes
    // back as the largest long and fails the range test. Port 0 is accepted.
    if (port.empty() || *end != 0 || n < 0 || n > 65535)
        return fail("bad port in " + text);
    Poco::Net::IPAddress address;
    if (!Poco::Net::IPAddress::tryParse(host, address))
        return fail("not an IP address: " + host);
    out.host = host;
    out.port = static_cast<int>(n);
    out.loopback = address.isLoopback();
    return true;
}

// Gives the time allowed for a whole request, header and body together. With headerMs 10000 and
// 1000 bytes per second, a body of 2500 bytes is due after 10000 + 2000 + 500 = 12500 ms. Without
// a body, or without a rate, only the header's time counts.
long long DeadlineRule::dueMs(long long bodyBytes) const
{
    constexpr long long kLongest = 24LL * 3600 * 1000; // no announced length buys more
    const long long header = std::max<long long>(headerMs, 0);
    if (bodyBytes <= 0 || bytesPerSecond <= 0)
        return header;
    // Whole seconds and the remainder are worked out apart, so the announced length is not
    // multiplied by 1000 as it stands, yet the part of a second is kept.
    const long long body = bodyBytes / bytesPerSecond * 1000 + bodyBytes % bytesPerSecond * 1000 / bytesPerSecond;
    return std::min(kLongest, header + body);
}

// A caller may pass a clock of its own for the arrival rate; the request deadlines use
// steady_clock whatever is passed.
ConnectionGate::ConnectionGate(int maxConnections, DeadlineRule rule, Clock clock)
    : m_max(maxConnections), m_rule(rule),
      m_clock(clock ? std::move(clock) : Clock([] {
          return std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now().time_since_epoch())
              .count();
      }))
{
}

// A token bucket: time passed adds tokens up to kArrivalBurst, and each arrival takes one or is
// refused. A bucket whose atMs is still 0 has no earlier time to refill from. The caller holds
// m_arrivalMutex.
bool ConnectionGate::takeArrival(Bucket& bucket, long long nowMs)
{
    if (bucket.atMs != 0 && nowMs > bucket.atMs)
        bucket.tokens = std::min<double>(kArrivalBurst, bucket.tokens + (nowMs - bucket.atMs) * kArrivalsPerSecond / 1000.0);
    // The time never moves back: arrives reads the clock before it takes the lock, so a thread may
    // come here with an older reading than the bucket has, and would otherwise cause the same span
    // to be refilled twice.
    bucket.atMs = std::max(bucket.atMs, nowMs);
    if (bucket.tokens < 1)
        return false;
    bucket.tokens -= 1;
    return true;
}

// Tells whether a new connection of this peer keeps to the arrival rate. Loopback peers are not
// limited, and the addresses of one IPv6 /64 share a bucket through PeerKey.
bool ConnectionGate::arrives(const std::string& peer, bool loopbackPeer)
{
    if (loopbackPeer)
        return true;
    const std::string key = PeerKey(peer);
    const long long now = m_clock();
    std::lock_guard<std::mutex> lock(m_arrivalMutex);
    auto it = m_arrivals.find(key);
    if (it == m_arrivals.end() && m_arrivals.size() >= kArrivalPeers && now - m_arrivalsPrunedMs >= 1000) {
        // At most once a second: the peers whose bucket is full again go.
        m_arrivalsPrunedMs = now;
        // The time an empty bucket needs to fill up. A peer silent for that long has nothing left
        // to remember, so its entry can go.
        const long long refillMs = 1000LL * kArrivalBurst / kArrivalsPerSecond;
        for (auto p = m_arrivals.begin(); p != m_arrivals.end();)
            p = now - p->second.atMs >= refillMs ? m_arrivals.erase(p) : std::next(p);
    }
    // With the table still full, a new peer is sent by its hash to one of a fixed set of shared
    // buckets. The table stays bounded, at the price that such peers use up each other's tokens.
    if (it == m_arrivals.end() && m_arrivals.size() >= kArrivalPeers)
        return takeArrival(m_sharedArrivals[std::hash<std::string>()(key) % m_sharedArrivals.size()], now);
    if (it == m_arrivals.end())
        it = m_arrivals.emplace(key, Bucket()).first;
    return takeArrival(it->second, now);
}

ConnectionGate::~ConnectionGate()
{
    {
        // The flag is set under the lock so that the watcher cannot miss it between its test and
        // its wait. The join comes after the lock is released, since the watcher needs the mutex
        // to leave its loop.
        std::lock_guard<std::mutex> lock(m_headerMutex);
        m_headerStop = true;
    }
    m_headerCond.notify_all();
    if (m_headerWatch.joinable())
        m_headerWatch.join();
}

// Starts the deadline for a request's header and replaces the one this socket had. The first
// deadline also starts the watcher thread. Serial 0 marks an entry that disarmSerial never
// removes.
void ConnectionGate::armHeader(int fd)
{
    std::lock_guard<std::mutex> lock(m_headerMutex);
    if (m_headerStop)
        return;
    const auto now = std::chrono::steady_clock::now();
    const auto due = now + std::chrono::milliseconds(m_rule.dueMs(0));
    m_headerDue[fd] = Due{now, due, 0};
    if (!m_headerWatch.joinable())
        m_headerWatch = std::thread([this] { watchHeaders(); });
    // The watcher looks again only for a deadline before the one it waits for.
    if (due < m_nextWake)
        m_headerCond.notify_all();
}

void ConnectionGate::expectBody(int fd, long long bodyBytes)
{
    std::lock_guard<std::mutex> lock(m_headerMutex);
    auto it = m_headerDue.find(fd);
    if (it == m_headerDue.end())
        return; // already cut, or not watched
    // From when the request began: a slow header leaves less for its body.
    it->second.due = it->second.start + std::chrono::milliseconds(m_rule.dueMs(bodyBytes));
    if (it->second.due < m_nextWake)
        m_headerCond.notify_all();
}

// Gives the socket a deadline of its own length in place of its present one, and returns the
// serial by which only this deadline can be lifted. 0 means the gate is stopping and nothing was
// armed.
unsigned long long ConnectionGate::armFor(int fd, long long ms)
{
    std::lock_guard<std::mutex> lock(m_headerMutex);
    if (m_headerStop)
        return 0;
    const auto now = std::chrono::steady_clock::now();
    const unsigned long long serial = m_nextSerial++;
    const auto due = now + std::chrono::milliseconds(std::max<long long>(ms, 0));
    m_headerDue[fd] = Due{now, due, serial};
    if (!m_headerWatch.joinable())
        m_headerWatch = std::thread([this] { watchHeaders(); });
    if (due < m_nextWake)
        m_headerCond.notify_all();
    return serial;
}

void ConnectionGate::disarmHeader(int fd)
{
    std::lock_guard<std::mutex> lock(m_headerMutex);
    m_headerDue.erase(fd);
}

// The serial guards against a late call. If descriptor 7 was armed with serial 5, then closed and
// given to a new connection, the entry now under 7 has another serial and stays.
void ConnectionGate::disarmSerial(int fd, unsigned long long serial)
{
    std::lock_guard<std::mutex> lock(m_headerMutex);
    auto it = m_headerDue.find(fd);
    if (it != m_headerDue.end() && serial != 0 && it->second.serial == serial)
        m_headerDue.erase(it);
}

// The one thread that enforces all deadlines: it sleeps until the earliest, ends the sockets that
// are overdue, and looks again. It holds the mutex except while it waits.
void ConnectionGate::watchHeaders()
{
    std::unique_lock<std::mutex> lock(m_headerMutex);
    while (!m_headerStop) {
        if (m_headerDue.empty()) {
            // With nothing to wait for, the next wake is set to the far end of time, so that
            // whatever deadline is armed next counts as sooner and wakes the thread.
            m_nextWake = std::chrono::steady_clock::time_point::max();
            m_headerCond.wait(lock);
            continue;
        }
        auto first = m_headerDue.begin()->second.due;
        for (const auto& [fd, due] : m_headerDue)
            first = std::min(first, due.due);
        // Woken too by a deadline armed since that is due sooner.
        m_nextWake = first;
        m_headerCond.wait_until(lock, first);
        if (m_headerStop)
            break;
        const auto now = std::chrono::steady_clock::now();
        for (auto it = m_headerDue.begin(); it != m_headerDue.end();) {
            if (it->second.due <= now) {
                // The socket stays open (its connection closes it); only its
                // reads and writes end. Entries leave before the fd closes.
                ::shutdown(it->first, SHUT_RDWR);
                it = m_headerDue.erase(it);
            } else {
                ++it;
            }
        }
    }
}

// Gives the /64 network of an IPv6 peer as text, the same for two addresses that differ only in
// their last 64 bits. IPv4, IPv4 written as IPv6, loopback and unreadable text give an empty
// string, meaning that the peer is counted by its address alone.
std::string Ipv6Network(const std::string& peer)
{
    Poco::Net::IPAddress address;
    if (!Poco::Net::IPAddress::tryParse(peer, address) || address.family() != Poco::Net::IPAddress::IPv6 ||
        address.isIPv4Mapped() || address.isIPv4Compatible() || address.isLoopback())
        return {};
    Poco::Net::IPAddress network = address & Poco::Net::IPAddress(64, Poco::Net::IPAddress::IPv6);
    return network.toString() + "/64";
}

std::string PeerKey(const std::string& peer)
{
    const std::string network = Ipv6Network(peer);
    return network.empty() ? peer : network;
}

BodyBudget::BodyBudget(Shares shares, std::chrono::milliseconds wait) : m_shares(shares), m_wait(wait) {}

// With total 100, reserve 20, perPeer 50, light 10 and 75 in use, a peer holding nothing may take
// 5, which ends at the 80 open to all, or 10, which makes it still a light peer, but not 15. The
// caller holds the mutex.
bool BodyBudget::fits(const std::string& peer, size_t bytes) const
{
    // The subtractions are bounded with min because the sizes are unsigned and would wrap around
    // below zero.
    if (bytes > m_shares.total - std::min(m_used, m_shares.total))
        return false;
    const auto it = m_byPeer.find(peer);
    const size_t mine = (it == m_byPeer.end() ? 0 : it->second) + bytes;
    if (mine > m_shares.perPeer)
        return false;
    return m_used + bytes <= m_shares.total - std::min(m_shares.reserve, m_shares.total) || mine <= m_shares.light;
}

// Tickets only grow, so a smaller one means an older body; take uses this to decide who may wait.
unsigned long long BodyBudget::ticket()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nextTicket++;
}

// Reserves memory for a body, waiting up to m_wait if it does not fit now. Only the oldest ticket
// goes on waiting: if 5 waits and 3 comes and does not fit either, 5 wakes and gives up unless its
// bytes fit by then. False means nothing was reserved; after true the same peer and size must go
// to give.
bool BodyBudget::take(const std::string& peer, size_t bytes, unsigned long long ticket)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!fits(peer, bytes)) {
        if (!m_waiting.empty() && *m_waiting.begin() < ticket)
            return false; // an older body waits: this one yields
        m_waiting.insert(ticket);
        m_cond.notify_all(); // a younger waiter yields to this one
        m_cond.wait_for(lock, m_wait, [&] { return fits(peer, bytes) || *m_waiting.begin() != ticket; });
        m_waiting.erase(ticket);
        // With this ticket gone another one is the oldest, and the waiters have to look at that
        // again.
        m_cond.notify_all();
        if (!fits(peer, bytes))
            return false;
    }
    m_used += bytes;
    m_byPeer[peer] += bytes;
    return true;
}

// Returns what take reserved. A peer's entry goes when it reaches zero, so the map holds only
// peers with bytes in use, and all waiters are woken, as the room may suit any of them.
void BodyBudget::give(const std::string& peer, size_t bytes)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_used -= std::min(bytes, m_used);
        auto it = m_byPeer.find(peer);
        if (it != m_byPeer.end()) {
            it->second -= std::min(bytes, it->second);
            if (it->second == 0)
                m_byPeer.erase(it);
        }
    }
    m_cond.notify_all();
}

size_t BodyBudget::used() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_used;
}

// Raises the soft limit to the hard one, which a process may do without privileges. ConnectionCap
// reads the soft limit, so it gains from this only when called afterwards.
void RaiseOpenFileLimit()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int ConnectionCap()
{
    // Room for the store and its journal, the SFU's process and sockets,
    // logs, listeners, the media relay's sockets and each WebSocket's writer.
    constexpr long long kRoom = 512;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return ConnectionGate::kMaxConnections;
    const long long left = static_cast<long long>(limit.rlim_cur) - kRoom;
    // Half of what is left: a media socket may hold a relay socket beside its own.
    const long long cap = left / 2;
    // A limit of 1024 leaves 512 after the room kept, so the cap is 256 unless kMaxConnections is
    // lower. A limit below 512 makes the figure negative, and the floor of 16 applies.
    return static_cast<int>(std::max<long long>(16, std::min<long long>(ConnectionGate::kMaxConnections, cap)));
}

namespace {
struct ServedConnection {
    ConnectionGate* gate;
    int fd;
};
// Names the connection this thread is serving. GatedConnection sets it for the length of its run;
// on any other thread the gate is null and the request functions below do nothing.
thread_local ServedConnection t_served{nullptr, -1};
} // namespace

// Starts a fresh header deadline after an answer, so a connection kept open must send its next
// request in time or be cut.
void RequestAnswered()
{
    if (t_served.gate)
        t_served.gate->armHeader(t_served.fd);
}

void RequestBodyExpected(long long bytes)
{
    if (t_served.gate)
        t_served.gate->expectBody(t_served.fd, bytes);
}

// Lifts the deadline once the request is in, so that the time spent on the answer does not count
// against the client.
void RequestBodyRead()
{
    if (t_served.gate)
        t_served.gate->disarmHeader(t_served.fd);
}

// Sets a deadline for a login on this connection. The ticket holds the gate, the socket and the
// serial, so LoginMet does not depend on t_served and can be called from another thread.
LoginTicket RequestLoginDue(long long ms)
{
    LoginTicket ticket;
    if (!t_served.gate)
        return ticket;
    ticket.gate = t_served.gate;
    ticket.fd = t_served.fd;
    ticket.serial = t_served.gate->armFor(t_served.fd, ms);
    return ticket;
}

void LoginMet(const LoginTicket& ticket)
{
    if (ticket.gate)
        ticket.gate->disarmSerial(ticket.fd, ticket.serial);
}

int ConnectionGate::perPeerCap(bool loopbackPeer) const
{
    // Never more than a share of the total, so one host cannot hold it all.
    return loopbackPeer ? std::max(1, std::min(kMaxPerLoopback, m_max / 2))
                        : std::max(1, std::min(kMaxPerPeer, m_max / 4));
}

// Counts a connection in, or refuses it and says why. Nothing is counted before every test has
// passed, so only an admitted connection may be followed by leave.
bool ConnectionGate::enter(const std::string& peer, bool loopbackPeer, std::string* why)
{
    auto refuse = [&](const char* text) {
        if (why)
            *why = text;
        return false;
    };
    const std::string network = loopbackPeer ? std::string() : Ipv6Network(peer);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_total >= m_max)
        return refuse("too many connections");
    const auto held = [&](const std::string& key) {
        const auto it = m_perPeer.find(key);
        return it == m_perPeer.end() ? 0 : it->second;
    };
    // An IPv6 peer is counted under its address and under its network, and the larger count
    // decides; changing addresses within one /64 gains it nothing.
    const int mine = std::max(held(peer), network.empty() ? 0 : held(network));
    if (mine >= perPeerCap(loopbackPeer))
        return refuse("too many connections from this address");
    // The last quarter is for peers that hold few.
    if (m_total >= m_max / 4 * kBusyQuarters && mine >= kLightPeer)
        return refuse("too many connections from this address");
    ++m_perPeer[peer];
    if (!network.empty())
        ++m_perPeer[network];
    ++m_total;
    return true;
}

// Undoes one enter. The network is derived from the peer again and is empty for loopback, as it
// was in enter, so both drop the same keys. Entries at zero are erased to keep the map small.
void ConnectionGate::leave(const std::string& peer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto drop = [&](const std::string& key) {
        auto it = m_perPeer.find(key);
        if (it != m_perPeer.end() && --it->second <= 0)
            m_perPeer.erase(it);
    };
    drop(peer);
    const std::string network = Ipv6Network(peer);
    if (!network.empty())
        drop(network);
    --m_total;
}

int ConnectionGate::total() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_total;
}

int ConnectionGate::of(const std::string& peer) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_perPeer.find(peer);
    return it == m_perPeer.end() ? 0 : it->second;
}

namespace {

// The refused get a few more threads than the admitted, so that a refusal
// never waits for an admitted connection to end.
constexpr int kRefusalThreads = 64;
// 0 seconds and 200,000 microseconds, which is 200 ms.
const Poco::Timespan kDispatcherIdle(0, 200 * 1000); // see MakeHttpServer
constexpr int kStackBytes = 1 << 20;

// Serves one accepted connection on a pool thread, putting the gate's checks before Poco's HTTP
// handling. The gate is held by reference and must outlive every connection.
class GatedConnection final : public Poco::Net::HTTPServerConnection {
public:
    GatedConnection(const Poco::Net::StreamSocket& socket, Poco::Net::HTTPServerParams::Ptr params,
                    Poco::Net::HTTPRequestHandlerFactory::Ptr factory, ConnectionGate& gate)
        : HTTPServerConnection(socket, params, factory), m_gate(gate)
    {
    }

    void run() override
    {
        std::string peer;
        bool loopbackPeer = false;
        try {
            const Poco::Net::SocketAddress address = socket().peerAddress();
            peer = address.host().toString();
            loopbackPeer = address.host().isLoopback();
        } catch (...) {
            return; // gone before it was served
        }
        // The arrival rate is checked first, as its refusal costs no handshake and no answer,
        // while a refusal by enter writes a reply.
        if (!m_gate.arrives(peer, loopbackPeer)) {
            // Closed at once, before its handshake: a reset, no answer.
            try {
                // Lingering for zero seconds makes the close send a reset.
                socket().setLinger(true, 0);
            } catch (...) {
            }
            return;
        }
        std::string why;
        if (!m_gate.enter(peer, loopbackPeer, &why)) {
            refuse(why);
            return;
        }
        const int fd = socket().impl()->sockfd();
        // Runs its steps however run() ends, by an exception too. The deadline goes first, while
        // the socket is still open, and t_served is cleared because the pool gives this thread to
        // other connections.
        struct Leave {
            ConnectionGate& gate;
            const std::string& peer;
            int fd;
            ~Leave()
            {
                gate.disarmHeader(fd);
                t_served = {nullptr, -1};
                gate.leave(peer);
            }
        } leave{m_gate, peer, fd};
        t_served = {&m_gate, fd};
        m_gate.armHeader(fd); // the TLS handshake and the first header count from here
        HTTPServerConnection::run();
    }

private:
    // A plain answer written before any of the request is read.
    void refuse(const std::string& why)
    {
        // The reason is put into the JSON without escaping, so the texts passed in must hold no
        // quotes or backslashes.
        const std::string body = "{\"code\":1001,\"message\":\"" + why + "\"}";
        const std::string text = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\n"
                                 "Content-Length: " +
                                 std::to_string(body.size()) + "\r\nConnection: close\r\nRetry-After: 1\r\n\r\n" + body;
        try {
            // Bounds the wait for a client that does not read to two seconds per operation, since
            // it holds one of the refusal threads.
            socket().setSendTimeout(Poco::Timespan(2, 0));
            socket().setReceiveTimeout(Poco::Timespan(2, 0));
            socket().sendBytes(text.data(), static_cast<int>(text.size()));
            socket().shutdownSend();
        } catch (...) {
        }
    }

    ConnectionGate& m_gate;
};

class GatedFactory final : public Poco::Net::TCPServerConnectionFactory {
public:
    GatedFactory(Poco::Net::HTTPServerParams::Ptr params, Poco::Net::HTTPRequestHandlerFactory::Ptr factory,
                 ConnectionGate& gate)
        : m_params(std::move(params)), m_factory(std::move(factory)), m_gate(gate)
    {
    }
    Poco::Net::TCPServerConnection* createConnection(const Poco::Net::StreamSocket& socket) override
    {
        // The server that asked for the connection takes ownership of it.
        return new GatedConnection(socket, m_params, m_factory, m_gate);
    }

private:
    Poco::Net::HTTPServerParams::Ptr m_params;
    Poco::Net::HTTPRequestHandlerFactory::Ptr m_factory;
    ConnectionGate& m_gate;
};

// Writes a temporary file beside the target and renames it over it, so a reader finds the old
// content or the new, never a part. The file is created readable by its owner only, and a failed
// or short write leaves the target as it was.
bool writePrivate(const std::string& path, const std::string& text)
{
    const std::string tmp = path + ".tmp" + std::to_string(::getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok && std::rename(tmp.c_str(), path.c_str()) == 0;
}

// A file that cannot be opened reads as empty text, which readKey turns into a null key and
// readChain into an empty chain.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

// The cloud's own certificate lives about a year and is made again, with the
// same key, a month before it ends: clients pin the key, so they keep it.
constexpr long kOwnCertificateDays = 397;
constexpr int kRenewBeforeDays = 30;

std::string pemOf(const std::function<void(BIO*)>& write)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    write(bio.get());
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    // The text is copied out here because the buffer belongs to the BIO and goes with it.
    return std::string(data, static_cast<size_t>(n));
}

KeyPtr readKey(const std::string& path)
{
    const std::string text = readAll(path);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())), BIO_free);
    return KeyPtr(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
}

// The certificates of a PEM file, the server's own first (a full chain).
std::vector<CertPtr> readChain(const std::string& path)
{
    std::vector<CertPtr> out;
    const std::string text = readAll(path);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())), BIO_free);
    // Stops at the first block that does not read as a certificate, so the end of the file and an
    // unreadable file both end the loop.
    while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr))
        out.emplace_back(cert, X509_free);
    return out;
}

// Whether the certificate ends within `days` (or is unreadable).
bool endsWithin(const X509* cert, int days)
{
    int left = 0, seconds = 0;
    // Counts whole days: for 30, a certificate with 29 days and 23 hours left gives true, one with
    // 30 days and an hour gives false. One already expired gives true.
    return !cert || ASN1_TIME_diff(&left, &seconds, nullptr, X509_get0_notAfter(cert)) != 1 || left < days;
}

// A self-signed server certificate (not a CA) for the key, naming the listen
// addresses; a new P-256 key is made when the key file is missing.
bool makeSelfSigned(const std::string& certPath, const std::string& keyPath, const std::vector<std::string>& hosts,
                    std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    struct stat st {};
    const bool haveKey = ::stat(keyPath.c_str(), &st) == 0;
    // A key that exists is used again, and one that exists but cannot be read is an error: a new
    // key in its place would break the clients that pinned the old one.
    KeyPtr key = haveKey ? readKey(keyPath) : KeyPtr(EVP_EC_gen("P-256"), EVP_PKEY_free);
    CertPtr cert(X509_new(), X509_free);
    if (!key)
        return fail(haveKey ? "cannot read the key " + keyPath : "cannot make a key");
    if (!cert)
        return fail("cannot make a certificate");
    // The field counts from zero, so 2 means X.509 version 3, which extensions require.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1)
        return fail("no random source for the certificate");
    // Clears the top bit so that the serial number is positive.
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Valid from an hour ago, so that a client whose clock is a little slow accepts it.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), kOwnCertificateDays * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localcloud"), -1, -1,
                               0);
    X509_set_issuer_name(cert.get(), name);
    std::string san = "DNS:localhost";
    for (const auto& h : hosts) {
        Poco::Net::IPAddress a;
        if (Poco::Net::IPAddress::tryParse(h, a) && !a.isWildcard())
            san += ",IP:" + h;
    }
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
    const std::pair<int, std::string> extensions[] = {
        {NID_subject_alt_name, san},
        {NID_basic_constraints, "critical,CA:FALSE"},
        {NID_key_usage, "critical,digitalSignature"},
        {NID_ext_key_usage, "serverAuth"},
    };
    for (const auto& [nid, value] : extensions) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
        if (!ext)
            return fail("cannot make the certificate's extensions");
        X509_add_ext(cert.get(), ext, -1);
        X509_EXTENSION_free(ext);
    }
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0)
        return fail("cannot sign the certificate");

    const std::string certPem = pemOf([&](BIO* b) { PEM_write_bio_X509(b, cert.get()); });
    // The key is written before the certificate. If the second write fails, the next start finds
    // the key and makes a certificate for it; a valid certificate without its key would not be
    // made again by loadPair.
    if (!haveKey) {
        const std::string keyPem =
            pemOf([&](BIO* b) { PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
        if (!writePrivate(keyPath, keyPem))
            return fail("cannot write " + keyPath);
    }
    if (!writePrivate(certPath, certPem))
        return fail("cannot write " + certPath);
    ::chmod(certPath.c_str(), 0644);
    return true;
}

// What a TLS listener hands out, swapped whole on a reload: handshakes under
// way keep the pair they took, open connections are not touched.
struct ServedPair {
    KeyPtr key{nullptr, EVP_PKEY_free};
    std::vector<CertPtr> chain;
};

struct CertificateSource {
    std::string folder, certPath, keyPath;
    std::vector<std::string> hosts;
    bool own = false; // made here (renewed here), not the operator's
    // Read and replaced under g_sourcesMutex. The pair itself is const and is never altered, only
    // exchanged for another.
    std::shared_ptr<const ServedPair> current;
};

std::mutex g_sourcesMutex;
std::vector<std::shared_ptr<CertificateSource>>& sources()
{
    // Never freed, so handshakes still running as the process exits find the list in place.
    static auto* all = new std::vector<std::shared_ptr<CertificateSource>>();
    return *all;
}

// Reads the pair from the source's files (made or renewed first when they
// are the cloud's own), checks that the key is the certificate's, and
// writes the pins the operator hands to clients.
bool loadPair(CertificateSource& source, std::shared_ptr<const ServedPair>& out, std::string* fingerprint,
              std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (source.own) {
        struct stat st {};
        // The cloud's own certificate is made again when it is missing, unreadable or has fewer
        // than 30 whole days left. An operator's files are only read.
        const auto chain = readChain(source.certPath);
        if ((::stat(source.certPath.c_str(), &st) != 0 || chain.empty() || endsWithin(chain.front().get(), kRenewBeforeDays)) &&
            !makeSelfSigned(source.certPath, source.keyPath, source.hosts, error))
            return false;
    }
    auto pair = std::make_shared<ServedPair>();
    pair->chain = readChain(source.certPath);
    if (pair->chain.empty())
        return fail("cannot read the certificate " + source.certPath);
    pair->key = readKey(source.keyPath);
    if (!pair->key)
        return fail("cannot read the key " + source.keyPath);
    if (X509_check_private_key(pair->chain.front().get(), pair->key.get()) != 1)
        return fail("the key " + source.keyPath + " is not the key of the certificate " + source.certPath);
    const std::string print = CertificateFingerprint(pair->chain.front().get());
    const std::string pin = PublicKeyPin(pair->chain.front().get());
    // The pins are written only after the pair has proved to match, and out is set last, so a
    // failure at any step leaves the caller's pair as it was.
    if (!writePrivate(source.folder + "/localcloud.fingerprint", print + "\n") ||
        !writePrivate(source.folder + "/localcloud.keypin", pin + "\n"))
        return fail("cannot write the pins in " + source.folder);
    if (fingerprint)
        *fingerprint = print;
    out = pair;
    return true;
}

// Each handshake takes the pair current as it starts.
int useCurrentPair(SSL* ssl, void* arg)
{
    auto* source = static_cast<CertificateSource*>(arg);
    std::shared_ptr<const ServedPair> pair;
    {
        std::lock_guard<std::mutex> lock(g_sourcesMutex);
        pair = source->current;
    }
    if (!pair || pair->chain.empty())
        return 0;
    if (SSL_use_certificate(ssl, pair->chain.front().get()) != 1 || SSL_use_PrivateKey(ssl, pair->key.get()) != 1)
        return 0;
    // The chain left from before is cleared first, or certificates of the old pair would be sent
    // with the new one. The loop starts at 1 because the server's own certificate is already set.
    SSL_clear_chain_certs(ssl);
    for (size_t i = 1; i < pair->chain.size(); ++i)
        if (SSL_add1_chain_cert(ssl, pair->chain[i].get()) != 1)
            return 0;
    return 1;
}

} // namespace

std::unique_ptr<Poco::ThreadPool> MakeConnectionPool(int maxConnections)
{
    // Starts with 4 threads and lets idle ones go after 60 seconds. For 100 connections the pool
    // grows to 164 threads, the number MakeHttpServer also sets for its server.
    return std::make_unique<Poco::ThreadPool>(4, maxConnections + kRefusalThreads, 60, kStackBytes);
}

// Builds the server without starting it. The pool and the gate are only referred to and must
// outlive it, while the factory made here belongs to it.
std::unique_ptr<Poco::Net::TCPServer> MakeHttpServer(Poco::Net::HTTPRequestHandlerFactory::Ptr factory,
                                                     Poco::ThreadPool& pool, const Poco::Net::ServerSocket& socket,
                                                     Poco::Net::HTTPServerParams::Ptr params, ConnectionGate& gate)
{
    params->setMaxThreads(gate.maxConnections() + kRefusalThreads);
    params->setMaxQueued(gate.maxConnections() + kRefusalThreads);
    // Poco's dispatcher threads see the server's stop only as they start
    // waiting for a connection: one between two waits as the server stops
    // sleeps its whole idle time (10 s by default), and the pool's join at
    // shutdown with it. A short idle time bounds that.
    params->setThreadIdleTime(kDispatcherIdle);
    return std::make_unique<Poco::Net::TCPServer>(new GatedFactory(params, factory, gate), pool, socket, params);
}

// Loads a certificate and enters it in the list. Both paths empty means the cloud's own files, and
// the paths chosen are written back, as MakeTlsSocket has to be called with the same ones.
bool PrepareCertificate(const std::string& folder, std::string& certPath, std::string& keyPath,
                        const std::vector<std::string>& hosts, std::string* fingerprint, std::string* error)
{
    if (certPath.empty() != keyPath.empty()) {
        if (error)
            *error = "--cert and --key go together";
        return false;
    }
    CertificateSource fresh;
    fresh.folder = folder;
    fresh.hosts = hosts;
    fresh.own = certPath.empty();
    if (fresh.own) {
        certPath = folder + "/localcloud.crt";
        keyPath = folder + "/localcloud-key.pem";
    }
    fresh.certPath = certPath;
    fresh.keyPath = keyPath;
    std::shared_ptr<const ServedPair> pair;
    if (!loadPair(fresh, pair, fingerprint, error))
        return false;
    fresh.current = pair;
    std::lock_guard<std::mutex> lock(g_sourcesMutex);
    // A source lives as long as the process: the contexts of earlier
    // listeners of the same files point at it.
    for (auto& known : sources())
        if (known->certPath == certPath && known->keyPath == keyPath) {
            *known = fresh;
            return true;
        }
    sources().push_back(std::make_shared<CertificateSource>(std::move(fresh)));
    return true;
}

// Reloads every source and goes on past a failure, so one bad file does not hold up the others;
// false means at least one kept its old pair. fingerprint ends up as that of the last source
// loaded.
bool ReloadCertificates(std::string* fingerprint, std::string* error)
{
    std::vector<std::shared_ptr<CertificateSource>> all;
    {
        std::lock_guard<std::mutex> lock(g_sourcesMutex);
        all = sources();
    }
    bool ok = true;
    for (const auto& source : all) {
        CertificateSource files;
        {
            // Works on a copy, because loadPair reads files and may make a certificate, and
            // holding the mutex that long would stall handshakes.
            std::lock_guard<std::mutex> lock(g_sourcesMutex);
            files = *source;
        }
        std::shared_ptr<const ServedPair> pair;
        // A renewal half written (the key not yet the certificate's) keeps
        // the pair served until the next reload.
        if (!loadPair(files, pair, fingerprint, error)) {
            ok = false;
            continue;
        }
        std::lock_guard<std::mutex> lock(g_sourcesMutex);
        source->current = pair;
    }
    return ok;
}

// Opens a TLS listener for files already passed to PrepareCertificate, and throws when the two
// paths are not in the list.
Poco::Net::ServerSocket MakeTlsSocket(const ListenSpec& spec, const std::string& certPath, const std::string& keyPath)
{
    std::shared_ptr<CertificateSource> source;
    {
        std::lock_guard<std::mutex> lock(g_sourcesMutex);
        for (const auto& known : sources())
            if (known->certPath == certPath && known->keyPath == keyPath)
                source = known;
    }
    if (!source)
        throw Poco::Net::SSLException("no certificate prepared for " + certPath);
    Poco::Net::Context::Params params;
    params.privateKeyFile = keyPath;
    params.certificateFile = certPath;
    // Clients are not asked for a certificate, so no authorities are loaded either.
    params.verificationMode = Poco::Net::Context::VERIFY_NONE;
    params.loadDefaultCAs = false;
    // TLS 1.2: forward secrecy and AEAD only (no CBC, no CCM); TLS 1.3 keeps
    // OpenSSL's suites, which are all AEAD.
    params.cipherList = "ECDHE+AESGCM:ECDHE+CHACHA20:!aNULL:!eNULL";
    Poco::Net::Context::Ptr context = new Poco::Net::Context(Poco::Net::Context::TLS_SERVER_USE, params);
    context->disableProtocols(Poco::Net::Context::PROTO_SSLV2 | Poco::Net::Context::PROTO_SSLV3 |
                              Poco::Net::Context::PROTO_TLSV1 | Poco::Net::Context::PROTO_TLSV1_1);
    // The files as read at start are the context's; a reload's pair is set
    // on each handshake, so a renewal needs no new listener.
    SSL_CTX_set_cert_cb(context->sslContext(), useCurrentPair, source.get());
    return Poco::Net::SecureServerSocket(Poco::Net::SocketAddress(spec.host, static_cast<Poco::UInt16>(spec.port)), 1024,
                                         context);
}

} // namespace localcloud
