#pragma once
// The cloud's listeners: which addresses it serves, TLS on the network ones,
// and the gate that bounds the connections each peer may hold open.

#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/TCPServer.h>
#include <Poco/ThreadPool.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <unordered_map>
#include <vector>
#include <thread>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace localcloud {

// "ADDR:PORT" (an IPv6 address in brackets). Loopback addresses are served in
// plain HTTP, every other one in TLS only.
struct ListenSpec {
    std::string host;
    int port = 0;
    bool loopback = true;
};
bool ParseListen(const std::string& text, ListenSpec& out, std::string* error);

// How long a request may take to arrive, header and body together: a floor
// for the header, and the body's bytes at a floor rate on top, counted from
// when the connection started waiting for the request.
struct DeadlineRule {
    long long headerMs = 10000;
    long long bytesPerSecond = 64 * 1024;
    // The time a request of `bodyBytes` may take in all (never less than the
    // header's, and bounded for absurd lengths).
    long long dueMs(long long bodyBytes) const;
};

// Counts the open connections, in all, by peer address and by IPv6 /64
// (one subscriber's network). Every peer has its share, loopback too (a
// larger one: every local user at once); once most of the total is taken,
// a peer that already holds a few is refused, so others still get in.
class ConnectionGate final {
public:
    static constexpr int kMaxConnections = 3000; // at most, when the open-file limit allows it
    static constexpr int kMaxPerPeer = 200;      // one address, or one IPv6 /64
    // The loopback address: the project's own tests hold about 1000 sockets
    // at once, and a local meeting's client a dozen or two.
    static constexpr int kMaxPerLoopback = 1200;
    // Past this share of the total (in quarters), a peer holding kLightPeer
    // connections or more is refused.
    static constexpr int kBusyQuarters = 3;
    static constexpr int kLightPeer = 16;
    // A request's whole header (a WebSocket handshake too) within this,
    // counted from when the connection waits for it.
    static constexpr int kHeaderSeconds = 10;
    // New connections of a peer off this machine (an address, or an IPv6
    // /64): kArrivalBurst at once, kArrivalsPerSecond after that (a bucket
    // refilled at that rate). A TLS handshake costs the cloud more than
    // refusing its connection unread.
    static constexpr int kArrivalBurst = 300;
    static constexpr int kArrivalsPerSecond = 60;
    // Peers counted one by one at most; past it, those whose bucket is full
    // again go, and a newcomer beyond shares one of a fixed set of buckets.
    static constexpr size_t kArrivalPeers = 65536;
    static constexpr size_t kSharedArrivalBuckets = 4096;
    using Clock = std::function<long long()>; // milliseconds, never going back

    explicit ConnectionGate(int maxConnections = kMaxConnections, DeadlineRule rule = {}, Clock clock = {});
    ~ConnectionGate();
    ConnectionGate(const ConnectionGate&) = delete;
    ConnectionGate& operator=(const ConnectionGate&) = delete;
    int maxConnections() const { return m_max; }
    const DeadlineRule& rule() const { return m_rule; }
    // The share of one peer (of the loopback address when `loopbackPeer`).
    int perPeerCap(bool loopbackPeer) const;

    // false: the connection is refused (`why` says which limit).
    bool enter(const std::string& peer, bool loopbackPeer, std::string* why);
    // Whether a new connection of `peer` comes within its pace (loopback
    // peers always do); false: it is closed before anything is read.
    bool arrives(const std::string& peer, bool loopbackPeer);
    void leave(const std::string& peer);
    int total() const;
    // The connections held open by one peer address now.
    int of(const std::string& peer) const;

    // The request deadline of a connection's socket: armed while it waits
    // for a request, moved out by its body's length once the header is in,
    // disarmed once the body is in; an expired one is shut down, which ends
    // the read whatever pace the peer keeps.
    void armHeader(int fd);
    void expectBody(int fd, long long bodyBytes);
    // A deadline `ms` from now (a socket's login).
    // A deadline `ms` from now (a socket's login): its serial, which alone
    // lifts it (the fd may be another connection's by then).
    unsigned long long armFor(int fd, long long ms);
    void disarmHeader(int fd);
    void disarmSerial(int fd, unsigned long long serial);

private:
    void watchHeaders();

    const int m_max;
    const DeadlineRule m_rule;
    const Clock m_clock;
    struct Bucket {
        double tokens = kArrivalBurst;
        long long atMs = 0;
    };
    bool takeArrival(Bucket& bucket, long long nowMs);
    std::mutex m_arrivalMutex;
    std::unordered_map<std::string, Bucket> m_arrivals;
    std::vector<Bucket> m_sharedArrivals = std::vector<Bucket>(kSharedArrivalBuckets);
    long long m_arrivalsPrunedMs = 0;
    mutable std::mutex m_mutex;
    std::map<std::string, int> m_perPeer; // addresses and "/64" networks
    int m_total = 0;

    struct Due {
        std::chrono::steady_clock::time_point start; // the wait for the request began
        std::chrono::steady_clock::time_point due;
        unsigned long long serial = 0;
    };
    unsigned long long m_nextSerial = 1;
    std::mutex m_headerMutex;
    std::condition_variable m_headerCond;
    std::map<int, Due> m_headerDue;
    std::chrono::steady_clock::time_point m_nextWake = std::chrono::steady_clock::time_point::max();
    bool m_headerStop = false;
    std::thread m_headerWatch;
};

// The key of a peer's IPv6 /64 ("2001:db8:1:2::/64"); empty for IPv4 (a
// mapped one too) and for what is no address.
std::string Ipv6Network(const std::string& peer);

// Memory of request bodies being read at once, shared by the connections of
// a process and counted per peer: a share is taken as bytes arrive, waits a
// little when there is no room, then is refused. A peer takes at most
// `perPeer`; the last `reserve` bytes go only to peers that hold less than
// `light` with it, so many peers holding much leave room for one more.
class BodyBudget final {
public:
    struct Shares {
        size_t total = 0;
        size_t perPeer = 0;
        size_t reserve = 0;
        size_t light = 0;
    };
    BodyBudget(Shares shares, std::chrono::milliseconds wait);
    // The order of the bodies: an earlier one is older.
    unsigned long long ticket();
    // Bodies growing at once could each hold a part and wait for the rest:
    // only the oldest body waits; a younger one that finds no room is
    // refused at once (and one waiting gives up when an older one waits), so
    // what the refused give back lets the oldest finish.
    bool take(const std::string& peer, size_t bytes, unsigned long long ticket);
    bool take(const std::string& peer, size_t bytes) { return take(peer, bytes, ticket()); }
    void give(const std::string& peer, size_t bytes);
    size_t used() const;

private:
    bool fits(const std::string& peer, size_t bytes) const;

    const Shares m_shares;
    const std::chrono::milliseconds m_wait;
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    size_t m_used = 0;
    std::map<std::string, size_t> m_byPeer;
    unsigned long long m_nextTicket = 1;
    std::set<unsigned long long> m_waiting;
};

// The key a peer is counted by: its IPv6 /64, else its address.
std::string PeerKey(const std::string& peer);

// Raises the soft open-file limit to the hard one (at start).
void RaiseOpenFileLimit();
// The connections the open-file limit leaves room for: the limit less what
// the store, the SFU, logs and listeners need, never above kMaxConnections.
int ConnectionCap();

// The connection the calling thread serves: its answer went out (it waits
// for the next request, whose header's deadline runs from now).
void RequestAnswered();
// The header announced a body of this many bytes (the row's cap for one of
// unknown length): the request's deadline grows by its time.
void RequestBodyExpected(long long bytes);
// The body is in (or there is none): the handler is not hurried.
void RequestBodyRead();
// A socket's login: the calling thread's connection must log in within
// `ms` (it ends otherwise, whatever pace its peer keeps); the ticket, given
// to LoginMet from any thread, lifts that deadline of that connection only.
struct LoginTicket {
    ConnectionGate* gate = nullptr;
    int fd = -1;
    unsigned long long serial = 0;
};
LoginTicket RequestLoginDue(long long ms);
void LoginMet(const LoginTicket& ticket);

// Threads for the connections: each open connection (a WebSocket among them)
// holds one, so there are as many as the gate lets in, with small stacks.
std::unique_ptr<Poco::ThreadPool> MakeConnectionPool(int maxConnections = ConnectionGate::kMaxConnections);

// An HTTP server on `socket` whose connections pass `gate` first; one over a
// limit is answered 503 and closed without its request being read.
std::unique_ptr<Poco::Net::TCPServer> MakeHttpServer(Poco::Net::HTTPRequestHandlerFactory::Ptr factory,
                                                     Poco::ThreadPool& pool, const Poco::Net::ServerSocket& socket,
                                                     Poco::Net::HTTPServerParams::Ptr params, ConnectionGate& gate);

// The server certificate of a TLS listener: `certPath`/`keyPath` when given,
// else "localcloud.crt" / "localcloud-key.pem" in the data folder, made
// self-signed on first use (naming `hosts` as its addresses; a server
// certificate of about a year, made again with the same key a month before
// its end). `fingerprint` gets its SHA-256 fingerprint ("AB:CD:..."), also
// written to "localcloud.fingerprint" in the folder, and the SHA-256 of its
// public key, the pin clients keep, goes to "localcloud.keypin".
bool PrepareCertificate(const std::string& folder, std::string& certPath, std::string& keyPath,
                        const std::vector<std::string>& hosts, std::string* fingerprint, std::string* error);
// Reads every prepared certificate again (an operator's renewed one, or the
// cloud's own when it is due): new handshakes get it, open connections keep
// theirs. A pair that does not read whole keeps the one served (false).
bool ReloadCertificates(std::string* fingerprint, std::string* error);
// A TLS listening socket with the prepared certificate.
Poco::Net::ServerSocket MakeTlsSocket(const ListenSpec& spec, const std::string& certPath, const std::string& keyPath);

} // namespace localcloud
