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
#include <map>
#include <thread>
#include <memory>
#include <mutex>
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

// Counts the open connections, in all and by peer address. Loopback peers
// are all local users at once, so only the total bounds them.
class ConnectionGate final {
public:
    static constexpr int kMaxConnections = 3000; // at most, when the open-file limit allows it
    static constexpr int kMaxPerPeer = 200;
    // A request's whole header (a WebSocket handshake too) within this,
    // counted from when the connection waits for it.
    static constexpr int kHeaderSeconds = 10;

    explicit ConnectionGate(int maxConnections = kMaxConnections);
    ~ConnectionGate();
    ConnectionGate(const ConnectionGate&) = delete;
    ConnectionGate& operator=(const ConnectionGate&) = delete;
    int maxConnections() const { return m_max; }

    // false: the connection is refused (`why` says which limit).
    bool enter(const std::string& peer, bool loopbackPeer, std::string* why);
    void leave(const std::string& peer);
    int total() const;
    // The connections held open by one peer address now.
    int of(const std::string& peer) const;

    // The header deadline of a connection's socket: armed while it waits
    // for a request, disarmed once the header is in; an expired one is shut
    // down, which ends the read whatever pace the peer keeps.
    void armHeader(int fd);
    void disarmHeader(int fd);

private:
    void watchHeaders();

    const int m_max;
    mutable std::mutex m_mutex;
    std::map<std::string, int> m_perPeer;
    int m_total = 0;

    std::mutex m_headerMutex;
    std::condition_variable m_headerCond;
    std::map<int, std::chrono::steady_clock::time_point> m_headerDue;
    bool m_headerStop = false;
    std::thread m_headerWatch;
};

// Raises the soft open-file limit to the hard one (at start).
void RaiseOpenFileLimit();
// The connections the open-file limit leaves room for: the limit less what
// the store, the SFU, logs and listeners need, never above kMaxConnections.
int ConnectionCap();

// The connection the calling thread serves: its header arrived (the
// handler runs) or its answer went out (it waits for the next request).
void RequestHeaderArrived();
void RequestAnswered();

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
