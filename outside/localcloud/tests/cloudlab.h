#pragma once
// The real localcloud program behind its TLS listener in a network namespace
// of its own ("c"), its callers in the lab's other namespaces: the set-up the
// namespace attack tests share. Each test program keeps one for its run.

#include <testsupport/childprocess.h>
#include <testsupport/netlab.h>

#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

namespace km::test {

class CloudLab {
public:
    // `options.hosts` must name the cloud's host 'c'.
    explicit CloudLab(NetLab::Options options);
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

} // namespace km::test
