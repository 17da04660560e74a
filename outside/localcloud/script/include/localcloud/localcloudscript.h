#pragma once
// Test-side scripting of the local cloud: scripted answers, error codes,
// delays and disconnects, broadcasts, seeded accounts and documents, and the
// log of every request the cloud received.

#include <json/json.h>

#include <optional>
#include <string>
#include <vector>

namespace localcloud {

class LocalCloudScript final {
public:
    // Finds (or starts) the cloud of the current data folder.
    LocalCloudScript();

    int port() const { return m_port; }
    bool ok() const { return m_port > 0; }

    // Next `times` requests of `path` ("/meeting/getUserInfo", "/account/signin",
    // "signal:join") answer `code` (no state change) after `delayMs`.
    bool injectCode(const std::string& path, int code, int delayMs = 0, int times = 1);
    // Any injection: {"path", "code", "data", "delayMs", "times", "fail", "close", "lost"}.
    bool inject(const Json::Value& injection);
    // Requests received (optionally only those whose path starts with
    // `prefix`) after sequence number `since`.
    std::vector<Json::Value> requests(const std::string& prefix = {}, long long since = 0);
    long long lastSeq();
    // Waits (polling) until a request with the prefix arrives after `since`.
    std::optional<Json::Value> waitForRequest(const std::string& prefix, long long since, int timeoutMs = 10000);
    void reset();

    std::string smsCode(const std::string& phone);
    Json::Value createAccount(const std::string& phone, const std::string& password, const std::string& nickname,
                              int companyId = 0, const std::string& companyName = {});
    bool confirmQr(const std::string& qrId, long long customerId);
    // A key for a service that vouches for its users ("chat", "third:<platform>"),
    // as an administrator issues it; empty on failure.
    std::string serviceKey(const std::string& service);
    bool put(const std::string& kind, const std::string& id, const Json::Value& body);
    std::optional<Json::Value> get(const std::string& kind, const std::string& id);
    bool putFile(const std::string& name, const std::string& content);
    // Board service: moves a material's conversion one step on ("advance")
    // or fails it ("fail").
    bool conversion(unsigned long long materialId, const std::string& action);

    // Signalling: a raw server message {"type", "body"} to the meeting's
    // sockets (customer 0: all of them); returns the number reached.
    int broadcast(const std::string& globalMeetingId, long long customerId, const std::string& type,
                  const Json::Value& body);
    // Closes sockets ("signal", "message", "all"); returns how many.
    int disconnect(const std::string& globalMeetingId, long long customerId, const std::string& channel,
                   bool requested);
    Json::Value members(const std::string& globalMeetingId);
    // The connections the cloud holds open, in all or from one peer address;
    // -1 when it cannot be asked.
    int connections(const std::string& peer = {});
    // The SFU's record of a room: by member, the packets it took in from
    // that member's publication ({"<member>": {"audio", "video"}}); null
    // on failure or without the SFU's room.
    Json::Value sfuStats(const std::string& room);
    // Board service: closes the board sockets of one board user (every
    // board socket for an empty id); returns how many, -1 on failure.
    int disconnectBoard(const std::string& boardUserId, bool requested);

private:
    bool post(const std::string& op, const Json::Value& body, Json::Value& reply);
    int m_port = -1;
};

} // namespace localcloud
