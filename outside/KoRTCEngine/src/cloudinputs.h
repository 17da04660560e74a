#pragma once

// What the host tells the engine before and beside a room: the callback the
// reports go to, whether it initialised the engine and with which service
// key (the media socket's bearer), and the room server it named. Its lock
// is a leaf, held only to read or write these: never while the log is
// written, a report is made or the cloud is looked for.
#include <functional>
#include <mutex>
#include <string>

#include "KoRTCEngine/IKoCloudRTCEngine.h"

namespace localcloud {
struct CloudTarget;
}

namespace kortc {

class CloudInputs final {
public:
    using Report = std::function<void(IKoCloudRTCEngineCallback*)>;
    struct Neighbours {
        // The log's file (empty: none) and a line in it.
        std::function<void(const std::string& file)> openLog;
        std::function<void(const std::string& line)> log;
        std::function<void(Report)> report;
    };
    static constexpr int kErrNotInitialised = -1002;

    explicit CloudInputs(Neighbours neighbours);
    CloudInputs(const CloudInputs&) = delete;
    CloudInputs& operator=(const CloudInputs&) = delete;

    // kErrNotInitialised without an app id, and nothing changes; else the
    // log opened in `logFolder` (a file a day; none without a folder), 0.
    int Init(const char* appId, const char* productId, int mode, const char* logFolder);
    void Uninit();
    void SetServerEnv(const char* netType, const char* areaCode, const char* areaServer, const char* roomServer,
                      const char* loadBalance);
    void SetCallback(IKoCloudRTCEngineCallback* callback);
    IKoCloudRTCEngineCallback* Callback() const;
    // True once initialised; else the user is told the entry failed.
    bool ReadyToEnter();
    std::string ServiceKey() const;
    // The media socket's address: the room server the meeting named (or the
    // settings' room address), over TLS when the cloud is a remote one.
    std::string MediaUrl(std::string* error) const;
    // The same for the cloud `target` and the room server `room`.
    static std::string MediaUrlFor(const localcloud::CloudTarget& target, const std::string& room);

private:
    const Neighbours m_n;
    mutable std::mutex m_mu;
    IKoCloudRTCEngineCallback* m_callback = nullptr;
    bool m_initialised = false;
    std::string m_serviceKey;
    std::string m_roomServer; // "host:port" of the media service
};

} // namespace kortc
