#pragma once
// The local stand-in of the maker's cloud: one HTTP + WebSocket server on
// loopback holding accounts, the meeting web API, signalling and a scripting
// interface for tests. Its state lives in "localcloud.db" in its data folder;
// "localcloud.port" there tells clients its port. One instance runs per data
// folder (an exclusive lock on "localcloud.lock").

#include <memory>
#include <string>

namespace localcloud {

class CloudServer;

class LocalCloudServer final {
public:
    // An empty folder means the user's data folder (DefaultDataFolder()).
    explicit LocalCloudServer(std::string dataFolder = {});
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

private:
    std::string m_folder;
    std::unique_ptr<CloudServer> m_server;
};

} // namespace localcloud
