#pragma once
// The real localcloud program behind its TLS listener in a network namespace
// of its own ("c"), its callers in the lab's other namespaces: the set-up the
// namespace attack tests share. Each test program keeps one for its run.

#include <testsupport/childprocess.h>
#include <testsupport/netlab.h>

#include <gtest/gtest.h>
#include <json/json.h>

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/WebSocket.h>
#include <Poco/Net/X509Certificate.h>
#include <Poco/StreamCopier.h>

#include "wire/cloudhttp.h"
#include "wire/cloudtls.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace km::test {

class CloudLab {
public:
    // `options.hosts` must name the cloud's host 'c'.
    explicit CloudLab(NetLab::Options options);
    // Hosts one letter each from the first address on, 'c' among them.
    CloudLab(const std::string& hosts, const std::string& prefix, int subnet)
        : CloudLab([&] {
              NetLab::Options o;
              o.hosts = hosts;
              o.prefix = prefix;
              o.subnet = subnet;
              o.firstAddress = 1;
              return o;
          }())
    {
    }
    ~CloudLab();
    CloudLab(const CloudLab&) = delete;
    CloudLab& operator=(const CloudLab&) = delete;

    // Root and the wire tools, then the namespaces; false with `why()` set.
    bool setUpNetwork();
    // A fresh folder under /tmp ("/tmp/<prefix>-XXXXXX"), removed with the lab.
    std::string makeFolder(const std::string& prefix);
    // Starts the cloud in 'c' listening on its address, its data in `data`,
    // and waits for its address and certificate; false with `why()` set.
    // Clients of the test process then locate that data folder. `extra`
    // options go on the cloud's command line.
    bool startCloud(const std::string& data, const std::vector<std::string>& extra = {});
    void fail(const std::string& why) { m_why = why; }

    const std::string& why() const { return m_why; }
    NetLab& net() { return m_net; }
    const NetLab& net() const { return m_net; }
    const std::string& host() const { return m_host; }
    int port() const { return m_port; }
    const std::string& fingerprint() const { return m_fingerprint; }
    pid_t cloudPid() const { return m_cloud ? m_cloud->pid() : -1; }

    // Scripting over the cloud's own loopback, from inside its namespace.
    Json::Value script(const std::string& op, const Json::Value& body);

private:
    NetLab m_net;
    std::unique_ptr<ChildProcess> m_cloud;
    std::string m_why, m_host, m_fingerprint, m_folder;
    int m_port = 0;
};

// A cloud's answer: its HTTP status (0 for none), text and JSON.
struct LabAnswer {
    int status = 0;
    Json::Value body;
    std::string raw;
};

// An HTTPS request from inside namespace `ns`, the lab's certificate pinned:
// nothing is read from another server. `body`: JSON text, or none.
inline LabAnswer LabRequest(const CloudLab& lab, const std::string& ns, const std::string& method,
                            const std::string& path, const std::string* body,
                            const std::vector<std::pair<std::string, std::string>>& headers, int timeoutS)
{
    LabAnswer a;
    InNamespace in(ns);
    if (!in.ok())
        return a;
    try {
        Poco::Net::Context::Ptr context =
            new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, "", Poco::Net::Context::VERIFY_NONE);
        Poco::Net::HTTPSClientSession session(lab.host(), static_cast<Poco::UInt16>(lab.port()), context);
        session.setTimeout(Poco::Timespan(timeoutS, 0));
        Poco::Net::HTTPRequest request(method, path, Poco::Net::HTTPMessage::HTTP_1_1);
        for (const auto& [k, v] : headers)
            request.set(k, v);
        if (body) {
            request.setContentType("application/json");
            request.setContentLength(static_cast<std::streamsize>(body->size()));
        }
        session.sendRequest(request) << (body ? *body : std::string());
        if (localcloud::CertificateFingerprint(session.serverCertificate().certificate()) != lab.fingerprint())
            return a;
        Poco::Net::HTTPResponse response;
        std::istream& got = session.receiveResponse(response);
        Poco::StreamCopier::copyToString(got, a.raw);
        a.status = static_cast<int>(response.getStatus());
        localcloud::ParseJsonText(a.raw, a.body);
    } catch (const Poco::Exception&) {
    }
    return a;
}

// A WebSocket to the lab's cloud opened from inside namespace `ns`, the key
// or token as its bearer. Any failure closes it for good.
class LabSocket {
public:
    LabSocket(const std::string& ns, const std::string& host, int port, const std::string& path,
              const std::string& bearer)
    {
        InNamespace in(ns);
        if (!in.ok())
            return;
        try {
            Poco::Net::Context::Ptr context =
                new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, "", Poco::Net::Context::VERIFY_NONE);
            Poco::Net::HTTPSClientSession session(host, static_cast<Poco::UInt16>(port), context);
            Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, path, Poco::Net::HTTPMessage::HTTP_1_1);
            if (!bearer.empty())
                request.set("Authorization", "Bearer " + bearer);
            Poco::Net::HTTPResponse response;
            m_ws = std::make_unique<Poco::Net::WebSocket>(session, request, response);
        } catch (const Poco::Exception&) {
            m_ws.reset();
        }
    }
    bool open() const { return m_ws != nullptr; }
    void sendText(const std::string& text)
    {
        if (!m_ws)
            return;
        try {
            m_ws->sendFrame(text.data(), static_cast<int>(text.size()));
        } catch (const Poco::Exception&) {
            m_ws.reset();
        }
    }
    // The next frame's text; false once the socket closed or was silent for 20 s.
    bool receive(std::string& text)
    {
        if (!m_ws)
            return false;
        try {
            m_ws->setReceiveTimeout(Poco::Timespan(20, 0));
            char buffer[65536];
            int flags = 0;
            const int n = m_ws->receiveFrame(buffer, sizeof buffer, flags);
            if (n > 0 && (flags & Poco::Net::WebSocket::FRAME_OP_BITMASK) != Poco::Net::WebSocket::FRAME_OP_CLOSE) {
                text.assign(buffer, static_cast<size_t>(n));
                return true;
            }
        } catch (const Poco::Exception&) {
        }
        m_ws.reset();
        return false;
    }

private:
    std::unique_ptr<Poco::Net::WebSocket> m_ws;
};

// The fixture of a program's tests on its one lab `L` (L::get(), ready(), why()).
template <class L>
class CloudLabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root: network namespaces";
        ASSERT_TRUE(lab().ready()) << lab().why();
    }
    static L& lab() { return L::get(); }
    // A fresh phone number per account after the four digits `lead`, so
    // tests may run in any order.
    static std::string phone(const char* lead)
    {
        static int next = 0;
        char text[32];
        std::snprintf(text, sizeof text, "%.4s%03d%04d", lead, static_cast<int>(::getpid() % 1000), ++next % 10000);
        return text;
    }
};

} // namespace km::test
