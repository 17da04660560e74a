#pragma once
// The assistant service of the local cloud: the IM socket (/nmconn/v2/ws:
// groups, requests, pushed messages) and the audio socket
// (/nmconn/nmai/ws?...&sign=...), whose signature is checked with the audio
// service key of the system configuration. Both take their caller from the
// upgrade's bearer token and serve only an attendee of a meeting held here.

#include <json/json.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Poco::Net {
class HTTPServerRequest;
class HTTPServerResponse;
} // namespace Poco::Net

namespace localcloud {

class CloudServer;
struct AssistantConnection;

class AssistantHub final {
public:
    explicit AssistantHub(CloudServer& cloud);
    ~AssistantHub();

    // Runs one socket until it closes, on the calling thread.
    void serveIm(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
    void serveAudio(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);

    // Scripting: pushes {"global_meeting_id", "api", "groupId", "userId",
    // "message"} to the IM sockets that joined that group whose accounts
    // attend that meeting now; returns how many got it. `close` ends every
    // socket.
    int push(const Json::Value& message);
    int closeAll(bool requested);
    // Every message type the IM socket takes (its table's rows).
    static std::vector<std::string> MessageTypes();
    // The groups one socket's joins may hold at once.
    static constexpr size_t kMostGroupsPerSocket = 16;

    // The signature the audio address must carry: MD5 (hex) of the keys in
    // their fixed order followed by the key.
    static std::string AudioSignature(const std::vector<std::pair<std::string, std::string>>& query, const std::string& key);

private:
    using ConnPtr = std::shared_ptr<AssistantConnection>;
    void run(const ConnPtr& conn, bool audio);
    void handleIm(const ConnPtr& conn, const Json::Value& message);
    // Whether the socket's account attends a meeting held here now.
    bool attends(const ConnPtr& conn);
    // Whether the message acts only on the account's own chat group (a
    // chat device's terminal join of it, and what follows on that socket).
    bool ownChatGroupAct(const ConnPtr& conn, const Json::Value& message);
    struct Row;
    static const Row kTable[];
    bool onJoin(const ConnPtr& conn, const Json::Value& message, Json::Value& answer);
    bool onLeave(const ConnPtr& conn, const Json::Value& message, Json::Value& answer);
    bool onToken(const ConnPtr& conn, const Json::Value& message, Json::Value& answer);
    bool onSend(const ConnPtr& conn, const Json::Value& message, Json::Value& answer);
    void send(const ConnPtr& conn, const Json::Value& message);
    std::string audioKey();

    CloudServer& m_cloud;
    std::mutex m_mutex;
    std::vector<ConnPtr> m_connections;
};

} // namespace localcloud
