#include "cloudnet.h"

#include "localcloud/cloudtls.h"

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPServerConnection.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/TCPServerConnectionFactory.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace localcloud {

bool ParseListen(const std::string& text, ListenSpec& out, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    std::string host;
    std::string port;
    if (!text.empty() && text[0] == '[') {
        const auto close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return fail("not ADDR:PORT: " + text);
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        const auto colon = text.rfind(':');
        if (colon == std::string::npos || colon == 0)
            return fail("not ADDR:PORT: " + text);
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    char* end = nullptr;
    const long n = std::strtol(port.c_str(), &end, 10);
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

long long DeadlineRule::dueMs(long long bodyBytes) const
{
    constexpr long long kLongest = 24LL * 3600 * 1000; // no announced length buys more
    const long long header = std::max<long long>(headerMs, 0);
    if (bodyBytes <= 0 || bytesPerSecond <= 0)
        return header;
    const long long body = bodyBytes / bytesPerSecond * 1000 + bodyBytes % bytesPerSecond * 1000 / bytesPerSecond;
    return std::min(kLongest, header + body);
}

ConnectionGate::ConnectionGate(int maxConnections, DeadlineRule rule) : m_max(maxConnections), m_rule(rule) {}

ConnectionGate::~ConnectionGate()
{
    {
        std::lock_guard<std::mutex> lock(m_headerMutex);
        m_headerStop = true;
    }
    m_headerCond.notify_all();
    if (m_headerWatch.joinable())
        m_headerWatch.join();
}

void ConnectionGate::armHeader(int fd)
{
    std::lock_guard<std::mutex> lock(m_headerMutex);
    if (m_headerStop)
        return;
    const auto now = std::chrono::steady_clock::now();
    m_headerDue[fd] = Due{now, now + std::chrono::milliseconds(m_rule.dueMs(0)), 0};
    if (!m_headerWatch.joinable())
        m_headerWatch = std::thread([this] { watchHeaders(); });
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
    m_headerCond.notify_all();
}

unsigned long long ConnectionGate::armFor(int fd, long long ms)
{
    std::lock_guard<std::mutex> lock(m_headerMutex);
    if (m_headerStop)
        return 0;
    const auto now = std::chrono::steady_clock::now();
    const unsigned long long serial = m_nextSerial++;
    m_headerDue[fd] = Due{now, now + std::chrono::milliseconds(std::max<long long>(ms, 0)), serial};
    if (!m_headerWatch.joinable())
        m_headerWatch = std::thread([this] { watchHeaders(); });
    m_headerCond.notify_all();
    return serial;
}

void ConnectionGate::disarmHeader(int fd)
{
    std::lock_guard<std::mutex> lock(m_headerMutex);
    m_headerDue.erase(fd);
}

void ConnectionGate::disarmSerial(int fd, unsigned long long serial)
{
    std::lock_guard<std::mutex> lock(m_headerMutex);
    auto it = m_headerDue.find(fd);
    if (it != m_headerDue.end() && serial != 0 && it->second.serial == serial)
        m_headerDue.erase(it);
}

void ConnectionGate::watchHeaders()
{
    std::unique_lock<std::mutex> lock(m_headerMutex);
    while (!m_headerStop) {
        if (m_headerDue.empty()) {
            m_headerCond.wait(lock);
            continue;
        }
        auto first = m_headerDue.begin()->second.due;
        for (const auto& [fd, due] : m_headerDue)
            first = std::min(first, due.due);
        // Woken by any change too: a deadline armed since may be due sooner.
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

bool BodyBudget::fits(const std::string& peer, size_t bytes) const
{
    if (bytes > m_shares.total - std::min(m_used, m_shares.total))
        return false;
    const auto it = m_byPeer.find(peer);
    const size_t mine = (it == m_byPeer.end() ? 0 : it->second) + bytes;
    if (mine > m_shares.perPeer)
        return false;
    return m_used + bytes <= m_shares.total - std::min(m_shares.reserve, m_shares.total) || mine <= m_shares.light;
}

unsigned long long BodyBudget::ticket()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nextTicket++;
}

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
        m_cond.notify_all();
        if (!fits(peer, bytes))
            return false;
    }
    m_used += bytes;
    m_byPeer[peer] += bytes;
    return true;
}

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
    return static_cast<int>(std::max<long long>(16, std::min<long long>(ConnectionGate::kMaxConnections, cap)));
}

namespace {
struct ServedConnection {
    ConnectionGate* gate;
    int fd;
};
thread_local ServedConnection t_served{nullptr, -1};
} // namespace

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

void RequestBodyRead()
{
    if (t_served.gate)
        t_served.gate->disarmHeader(t_served.fd);
}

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
const Poco::Timespan kDispatcherIdle(0, 200 * 1000); // see MakeHttpServer
constexpr int kStackBytes = 1 << 20;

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
        std::string why;
        if (!m_gate.enter(peer, loopbackPeer, &why)) {
            refuse(why);
            return;
        }
        const int fd = socket().impl()->sockfd();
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
        const std::string body = "{\"code\":1001,\"message\":\"" + why + "\"}";
        const std::string text = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\n"
                                 "Content-Length: " +
                                 std::to_string(body.size()) + "\r\nConnection: close\r\nRetry-After: 1\r\n\r\n" + body;
        try {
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
        return new GatedConnection(socket, m_params, m_factory, m_gate);
    }

private:
    Poco::Net::HTTPServerParams::Ptr m_params;
    Poco::Net::HTTPRequestHandlerFactory::Ptr m_factory;
    ConnectionGate& m_gate;
};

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

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A self-signed certificate (P-256, ten years) naming the listen addresses.
bool makeSelfSigned(const std::string& certPath, const std::string& keyPath, const std::vector<std::string>& hosts,
                    std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    if (!key || !cert)
        return fail("cannot make a key");
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1)
        return fail("no random source for the certificate");
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600);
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
    if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, san.c_str())) {
        X509_add_ext(cert.get(), ext, -1);
        X509_EXTENSION_free(ext);
    }
    if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_basic_constraints, "critical,CA:TRUE")) {
        X509_add_ext(cert.get(), ext, -1);
        X509_EXTENSION_free(ext);
    }
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0)
        return fail("cannot sign the certificate");

    auto pem = [](auto write) {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
        write(bio.get());
        char* data = nullptr;
        const long n = BIO_get_mem_data(bio.get(), &data);
        return std::string(data, static_cast<size_t>(n));
    };
    const std::string keyPem =
        pem([&](BIO* b) { PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
    const std::string certPem = pem([&](BIO* b) { PEM_write_bio_X509(b, cert.get()); });
    if (!writePrivate(keyPath, keyPem) || !writePrivate(certPath, certPem))
        return fail("cannot write " + certPath);
    ::chmod(certPath.c_str(), 0644);
    return true;
}

} // namespace

std::unique_ptr<Poco::ThreadPool> MakeConnectionPool(int maxConnections)
{
    return std::make_unique<Poco::ThreadPool>(4, maxConnections + kRefusalThreads, 60, kStackBytes);
}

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

bool PrepareCertificate(const std::string& folder, std::string& certPath, std::string& keyPath,
                        const std::vector<std::string>& hosts, std::string* fingerprint, std::string* error)
{
    if (certPath.empty() != keyPath.empty()) {
        if (error)
            *error = "--cert and --key go together";
        return false;
    }
    if (certPath.empty()) {
        certPath = folder + "/localcloud.crt";
        keyPath = folder + "/localcloud-key.pem";
        struct stat st {};
        if ((::stat(certPath.c_str(), &st) != 0 || ::stat(keyPath.c_str(), &st) != 0) &&
            !makeSelfSigned(certPath, keyPath, hosts, error))
            return false;
    }
    const std::string pemText = readAll(certPath);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pemText.data(), static_cast<int>(pemText.size())),
                                                  BIO_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr),
                                                     X509_free);
    if (!cert) {
        if (error)
            *error = "cannot read the certificate " + certPath;
        return false;
    }
    const std::string print = CertificateFingerprint(cert.get());
    if (fingerprint)
        *fingerprint = print;
    std::ofstream out(folder + "/localcloud.fingerprint", std::ios::trunc);
    out << print << "\n";
    return true;
}

Poco::Net::ServerSocket MakeTlsSocket(const ListenSpec& spec, const std::string& certPath, const std::string& keyPath)
{
    Poco::Net::Context::Params params;
    params.privateKeyFile = keyPath;
    params.certificateFile = certPath;
    params.verificationMode = Poco::Net::Context::VERIFY_NONE;
    params.loadDefaultCAs = false;
    // TLS 1.2: forward secrecy and AEAD only (no CBC, no CCM); TLS 1.3 keeps
    // OpenSSL's suites, which are all AEAD.
    params.cipherList = "ECDHE+AESGCM:ECDHE+CHACHA20:!aNULL:!eNULL";
    Poco::Net::Context::Ptr context = new Poco::Net::Context(Poco::Net::Context::TLS_SERVER_USE, params);
    context->disableProtocols(Poco::Net::Context::PROTO_SSLV2 | Poco::Net::Context::PROTO_SSLV3 |
                              Poco::Net::Context::PROTO_TLSV1 | Poco::Net::Context::PROTO_TLSV1_1);
    return Poco::Net::SecureServerSocket(Poco::Net::SocketAddress(spec.host, static_cast<Poco::UInt16>(spec.port)), 1024,
                                         context);
}

} // namespace localcloud
