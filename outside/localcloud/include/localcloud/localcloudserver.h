#pragma once
// The local stand-in of the maker's cloud: one HTTP + WebSocket server on
// loopback holding accounts, the meeting web API, signalling and a scripting
// interface for tests. Its state lives in "localcloud.db" in its data folder;
// "localcloud.port" there tells clients its port. One instance runs per data
// folder (an exclusive lock on "localcloud.lock").

#include <memory>
#include <string>
#include <vector>

namespace localcloud {

class CloudServer;

// Where the cloud listens besides its loopback port. Every address that is
// not loopback is served in TLS only, with the certificate and key named
// (else one made self-signed in the data folder on first start).
struct CloudListenOptions {
    std::vector<std::string> listen; // "ADDR:PORT"
    std::string certFile;
    std::string keyFile;
    // How long meetings an earlier instance left running wait for their
    // attendees to come back before they end; negative: the signalling
    // reconnect time of the system configuration.
    long long returnWaitMs = -1;
    // The address stored links (appointments) name, "https://host:port";
    // empty: the first network listener, else the loopback one.
    std::string publicUrl;
    // The SFU's UDP ports for members' media (0: its default range).
    int mediaPortLow = 0;
    int mediaPortHigh = 0;
    // The operator's program that delivers sign-up codes, run with the
    // phone and code in its environment; empty: the code goes to the log.
    std::string smsCommand;
    long long smsTimeoutMs = 10000;
    // Open connections at most (0: as many as the open-file limit allows).
    int maxConnections = 0;
    // Whether devices may sign in as guests, and guests start meetings.
    bool guestSignIn = true;
    bool guestHosting = true;
    // What all guests one address made may keep stored together (their
    // logs and objects), besides each guest's own allowance.
    long long guestStoredPerAddressBytes = 256LL << 20;
    // Signs the passes the speech service admits; empty: a secret the
    // cloud makes once and keeps in its store.
    std::string speechSecret;
};

class LocalCloudServer final {
public:
    // An empty folder means the user's data folder (DefaultDataFolder()).
    explicit LocalCloudServer(std::string dataFolder = {}, CloudListenOptions options = {});
    ~LocalCloudServer();
    LocalCloudServer(const LocalCloudServer&) = delete;
    LocalCloudServer& operator=(const LocalCloudServer&) = delete;

    // false with a reason when the folder, the database or the socket cannot
    // be set up, or when another instance already serves the folder.
    bool start(std::string* error = nullptr);
    void stop();
    bool running() const;
    int port() const;
    const std::string& dataFolder() const { return m_folder; }
    // Milliseconds since the last request (for the idle exit of the program).
    long long idleMs() const;
    // The listeners as "http://ADDR:PORT" / "https://ADDR:PORT", loopback first.
    std::vector<std::string> listeners() const;
    // SHA-256 fingerprint of the TLS certificate (empty without TLS listeners).
    std::string fingerprint() const;

private:
    std::string m_folder;
    CloudListenOptions m_options;
    std::unique_ptr<CloudServer> m_server;
};

} // namespace localcloud
