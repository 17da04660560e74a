#pragma once
// The SFU beside the cloud: its configuration written into the cloud's
// data folder (fresh secrets on every start), the program started as a
// child that dies with the cloud, and the addresses and secrets the cloud
// reaches it with.

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace localcloud {

class JanusProcess final {
public:
    struct Options {
        std::string folder;  // the cloud's data folder; the configuration goes to <folder>/janus
        std::string address; // where members' media reach it: loopback or the cloud's network listener
        std::function<std::string(int bytes)> randomHex;
    };
    // What the cloud knows of a running instance.
    struct Endpoints {
        std::string apiUrl;   // ws://127.0.0.1:<port>/ (the cloud, and members through its gate)
        std::string adminUrl; // ws://127.0.0.1:<port>/ (the cloud only)
        std::string adminSecret;
        std::string roomKey;  // the VideoRoom's admin_key: only the cloud creates rooms
        std::string cloudToken;
    };

    explicit JanusProcess(Options options);
    ~JanusProcess(); // stops the child
    JanusProcess(const JanusProcess&) = delete;
    JanusProcess& operator=(const JanusProcess&) = delete;

    // Writes the configuration, starts the program and waits until it
    // answers the cloud on both sockets; false with the reason otherwise.
    bool start(std::string* error);
    bool running() const { return m_running.load(); }
    void stop();
    pid_t pid() const { return m_pid.load(); }
    const Endpoints& endpoints() const { return m_endpoints; }

    // The UDP ports the SFU of the cloud serving `folder` gives members'
    // media (its settings); low 0 takes the default range back.
    static void SetMediaPorts(const std::string& folder, int low, int high);
    // "LOW-HIGH" for that folder's SFU.
    static std::string MediaPortsOf(const std::string& folder);
    // The address outside a NAT that maps 1:1 onto this host's, which the
    // SFU gives members for its media ("" for none).
    static void SetPublicAddress(const std::string& folder, const std::string& address);
    static std::string PublicAddressOf(const std::string& folder);
    // The SFU of that folder's cloud: "not started", "running (pid N)",
    // "stopped", or "failed: <why>".
    static std::string StateOf(const std::string& folder);

    // The program on PATH ("" when there is none).
    static std::string FindProgram();
    // The folder of the packaged VideoRoom plugin and WebSocket transport.
    static std::string FindLibraryFolder();

private:
    bool startOnce(const std::string& program, const std::string& libraries, std::string* error);
    bool writeConfiguration(const std::string& libraries, int apiPort, int adminPort, std::string* error);
    bool waitReady(std::string* error);
    void kill();
    void setState(const std::string& state);

    Options m_options;
    std::string m_dir;
    Endpoints m_endpoints;
    std::atomic<pid_t> m_pid{0};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopping{false}; // an end asked for is no failure
    std::thread m_supervisor; // forks the child and reaps it; the child dies with this thread
    std::mutex m_mutex;
};

} // namespace localcloud
