/*
 * Queues reachability tests and runs them in order on one thread, which the first test starts and
 * Stop joins. A test splits its target into host and port, decides whether that host may be
 * contacted at all, then tries a TCP connection or, for a cloud with TLS, a full handshake. The
 * queue, the last id and the stopping flag share one mutex, which is released while a test runs
 * and while its outcome is reported.
 */
#include "reachprobe.h"

#include "wire/cloudlocator.h"
#include "wire/cloudtls.h"

#include <Poco/Exception.h>
#include <Poco/Net/DNS.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace kortc {

namespace {

// "host", "host:port", "[v6]" or "[v6]:port"; port 0 when none is given.
bool SplitTarget(const std::string& target, std::string& host, int& port)
{
    port = 0;
    std::string rest;
    if (!target.empty() && target.front() == '[') {
        const auto close = target.find(']');
        if (close == std::string::npos)
            return false;
        host = target.substr(1, close - 1);
        rest = target.substr(close + 1);
    } else {
        const auto colon = target.find(':');
        // Two colons without brackets mean a bare IPv6 address, which cannot carry a port: "::1"
        // stays whole with port 0, while "host:443" splits into "host" and ":443".
        const bool v6 = colon != std::string::npos && target.find(':', colon + 1) != std::string::npos;
        host = v6 || colon == std::string::npos ? target : target.substr(0, colon);
        rest = v6 || colon == std::string::npos ? std::string() : target.substr(colon);
    }
    if (!rest.empty()) {
        // The rest still has its colon, so six characters allow five digits. With length and
        // digits checked first, atoi cannot overflow, and 99999 is left to the range check below.
        if (rest.front() != ':' || rest.size() < 2 || rest.size() > 6
            || rest.find_first_not_of("0123456789", 1) != std::string::npos)
            return false;
        port = std::atoi(rest.c_str() + 1);
        if (port <= 0 || port > 65535)
            return false;
    }
    return !host.empty();
}

bool IsLoopback(const std::string& host)
{
    if (host == "localhost")
        return true;
    // Only a literal address is parsed; no name is looked up, so a name that merely resolves to
    // loopback is not accepted.
    Poco::Net::IPAddress address;
    return Poco::Net::IPAddress::tryParse(host, address) && address.isLoopback();
}

} // namespace

ReachProbe::ReachProbe(Done done) : m_done(std::move(done)) {}

ReachProbe::~ReachProbe()
{
    Stop();
}

void ReachProbe::Stop()
{
    std::lock_guard<std::mutex> stopping(m_stopMu);
    {
        // This lock must be released before the join, since the thread needs it to see the flag.
        // Done must not call Stop, because the thread would then join itself.
        std::lock_guard<std::mutex> lock(m_mu);
        m_stopping = true;
        m_tests.clear();
    }
    m_cv.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

uint32_t ReachProbe::Start(const std::string& target, int timeoutMs)
{
    uint32_t id;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        id = ++m_lastId;
        if (m_stopping)
            return id;
        m_tests.push_back({id, target, timeoutMs > 0 ? timeoutMs : 10000});
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_cv.notify_all();
    return id;
}

void ReachProbe::run()
{
    std::unique_lock<std::mutex> lock(m_mu);
    for (;;) {
        m_cv.wait(lock, [this] { return m_stopping || !m_tests.empty(); });
        if (m_stopping)
            return;
        // Copied out so that Start and Stop can use the queue during a slow test. Done also runs
        // unlocked and may therefore queue another test.
        const Test test = m_tests.front();
        m_tests.pop_front();
        lock.unlock();
        const auto begin = std::chrono::steady_clock::now();
        const bool reached = Reach(test.target, test.timeoutMs);
        const int cost = int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count());
        m_done(test.id, test.target, reached, cost);
        lock.lock();
    }
}

bool ReachProbe::Reach(const std::string& target, int timeoutMs)
{
    std::string host;
    int port = 0;
    if (!SplitTarget(target, host, port))
        return false;
    // A cloud the settings name is read from them, not contacted; the local
    // cloud is on loopback (and is not started for a check).
    localcloud::CloudTarget cloud;
    const bool haveCloud = localcloud::SettingsNameACloud() && localcloud::CurrentCloud(cloud);
    // A bare host of the cloud's is the cloud itself, at its own port.
    const bool isCloud = haveCloud && (port == 0 ? host == cloud.host : cloud.names(host, port));
    if (!isCloud && !IsLoopback(host))
        return false;
    if (port == 0)
        port = isCloud ? cloud.port : 80;
    // Poco counts microseconds: 10000 ms becomes 10,000,000 here, and each TLS half below gets
    // 5,000,000.
    const Poco::Timespan timeout(int64_t(std::max(1, timeoutMs)) * 1000);
    try {
        const Poco::Net::SocketAddress address(host, Poco::UInt16(port));
        if (isCloud && cloud.tls) {
            // Reached means the cloud itself answered: its certificate is checked in the handshake.
            Poco::Net::Context::Ptr context = localcloud::ClientContext(cloud);
            if (!context)
                return false;
            // The connection and the handshake each wait up to their time
            // (a silent listener has both run out): half the test's each.
            const Poco::Timespan half(int64_t(std::max(1, timeoutMs)) * 500);
            Poco::Net::SecureStreamSocket socket(context);
            // Lazy keeps connect to the TCP part, so the handshake runs in completeHandshake,
            // after the receive and send limits are set.
            socket.setLazyHandshake(true);
            socket.connect(address, half);
            socket.setReceiveTimeout(half);
            socket.setSendTimeout(half);
            socket.completeHandshake();
            socket.close();
            return true;
        }
        Poco::Net::StreamSocket socket;
        socket.connect(address, timeout);
        socket.close();
        return true;
    } catch (const Poco::Exception&) {
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace kortc
